// The ground's path map of walled maps, as the conversion builds it, read
// back by Python and measured against the rooms the walls enclose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/path/pathapi.h"

namespace {

// Reads the Path chunk on stdin and checks map 0 against the fixture's rooms
// with plain polygon arithmetic: its trapezoids lie inside the rooms and
// outside their holes, do not overlap and add up to the rooms' area; the
// stored seeds are the fixture's snapped to multiples of 4 and each lies in
// a trapezoid. Prints "ok" and the trapezoid count, or what is wrong.
const char *const ORACLE = R"(import math, struct, sys
import mapfixture as m
name, hexbytes = sys.stdin.read().split()
b = bytes.fromhex(hexbytes)
at, subs = 12, {}
while at < len(b):
    tag, n = struct.unpack_from('<BI', b, at)
    subs[tag] = b[at + 5:at + 5 + n]
    at += 5 + n
s8 = subs[8]
at, maps = 4, struct.unpack_from('<I', s8, 0)[0]
assert maps >= 1, maps
body = {}
while len(body) < 10:
    tag, n = struct.unpack_from('<BI', s8, at)
    if tag == 0:
        counts = struct.unpack_from('<8I', s8, at + 5)
    if tag == 11:
        n = 8 * counts[0]
    body[tag] = s8[at + 5:at + 5 + n]
    at += 5 + n
seeds = [struct.unpack_from('<ff', body[11], 8 * i) for i in range(counts[0])]
traps = []
for i in range(counts[2]):
    f = struct.unpack_from('<4i2H6f', body[2], 44 * i)
    top, bottom, tl, tr, bl, br = f[6:]
    traps.append(((bl, bottom), (br, bottom), (tr, top), (tl, top)))

def area(poly):
    return 0.5 * sum(poly[i - 1][0] * p[1] - p[0] * poly[i - 1][1] for i, p in enumerate(poly))

def ccw(poly):
    return poly if area(poly) >= 0 else poly[::-1]

def clip(subject, window):
    # Sutherland-Hodgman: the part of a polygon inside a convex window.
    out = list(subject)
    window = ccw(window)
    for i, b2 in enumerate(window):
        a2 = window[i - 1]
        side = lambda p: (b2[0] - a2[0]) * (p[1] - a2[1]) - (b2[1] - a2[1]) * (p[0] - a2[0])
        points, out = out, []
        for k, q in enumerate(points):
            p = points[k - 1]
            if side(q) >= 0:
                if side(p) < 0:
                    t = side(p) / (side(p) - side(q))
                    out.append((p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])))
                out.append(q)
            elif side(p) >= 0:
                t = side(p) / (side(p) - side(q))
                out.append((p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])))
        if not out:
            break
    return out

def overlap(a, b):
    part = clip(a, b)
    return abs(area(part)) if len(part) >= 3 else 0.0

def inside(p, poly, slack=1e-6):
    poly = ccw(poly)
    return all((q[0] - o[0]) * (p[1] - o[1]) - (q[1] - o[1]) * (p[0] - o[0]) >= -slack
               for o, q in zip(poly[-1:] + poly[:-1], poly))

rooms, given = m.WALLED_ROOMS[name]
problems = []
for t in traps:
    if t[2][1] < t[0][1] or t[1][0] < t[0][0] or t[2][0] < t[3][0]:
        problems.append('inverted %r' % (t,))
    home = [r for r in rooms if all(inside(p, r[0]) for p in t)]
    if not home:
        problems.append('outside the rooms %r' % (t,))
    for outline, holes in home:
        for hole in holes:
            if overlap(t, hole) > 1e-6:
                problems.append('in a hole %r' % (t,))
for i in range(len(traps)):
    for j in range(i):
        if overlap(traps[i], traps[j]) > 1e-6:
            problems.append('overlap %r %r' % (traps[i], traps[j]))
region = sum(abs(area(o)) - sum(abs(area(h)) for h in holes) for o, holes in rooms)
built = sum(abs(area(t)) for t in traps)
if abs(built - region) >= 1e-3:
    problems.append('area %r against %r' % (built, region))
snap = lambda v: math.trunc(round(struct.unpack('<f', struct.pack('<f', v))[0]) / 4) * 4
want = [(float(snap(x)), float(snap(y))) for x, y in given]
if seeds != want:
    problems.append('seeds %r against %r' % (seeds, want))
for p in seeds:
    if not any(inside(p, t, 0) for t in traps):
        problems.append('seed %r in no trapezoid' % (p,))
print('\n'.join(problems) if problems else 'ok %d' % len(traps))
)";

// Both tests go through ConvertedPath: Python generates a Stripped map, the conversion under test
// bloats it, and the Path chunk is copied out of the result. What differs is the judge, the Python
// geometry check in one test and a second conversion in the other.
class MapPathBuild : public testing::Test {
protected:
  // Built with the fixture, so it exists before SetUp and before any conversion, and it lasts
  // until the test is over.
  MapFakeModels m_models;
  MsProgress m_progress;

  void SetUp() override {
    // GTEST_SKIP returns from SetUp here and gtest then leaves out the test body, so no test
    // reaches ConvertedPath with m_progress uninitialised.
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
    MsProgressInit(&m_progress, nullptr, nullptr);
  }

  // The Bloated Path chunk of a Stripped fixture converted here.
  std::vector<uint8_t> ConvertedPath(const std::string &expr) {
    std::vector<uint8_t> file = MapGen(expr);
    TArray<uint8_t> out;
    // EXPECT and not ASSERT: gtest's fatal assertions return without a value, which a function
    // returning a vector cannot do. After a failed conversion the code therefore runs on to the
    // opening below.
    EXPECT_TRUE(MapDataConvert(u"W.map", (uint32_t)file.size(), file.data(), MAP_TYPE_CLIENT,
                               MAP_STAGE_BLOAT, &m_progress, &out, nullptr, nullptr));
    // Stays empty when the output does not open or has no such chunk. Callers have to check for
    // that, since nothing is reported here.
    std::vector<uint8_t> chunk;
    // The file is opened over the memory of out, so out has to stay alive and unchanged until the
    // handle is closed.
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, out.Count(), out.Ptr());
    if (!riff)
      return chunk;
    uint32_t id = MapChunkId(MAP_CHUNK_PATH, MAP_CHUNK_TYPE_DATA, MAP_STAGE_BLOAT), bytes;
    if (const void *p = RiffChunkReadLock(riff, id, &bytes)) {
      // Copied while the chunk is still locked; the pointer leads into data that ends with this
      // function, so it must not be returned itself.
      chunk.assign((const uint8_t *)p, (const uint8_t *)p + bytes);
      RiffChunkReadUnlock(riff, id);
    }
    HandleClose(riff);
    return chunk;
  }
};

TEST_F(MapPathBuild, TrapezoidsTileTheWalledRooms) {
  for (const char *name : {"room", "pillars", "rooms"}) {
    SCOPED_TRACE(name);
    // The fixture's name is used twice: here it selects the map to build, and below it tells the
    // script which rooms to measure against.
    std::vector<uint8_t> chunk =
        ConvertedPath(std::string("m.make('") + name + "', m.STAGE_STRIP)");
    ASSERT_FALSE(chunk.empty());
    // The path line has to come ahead of the script, whose import of mapfixture would otherwise
    // not find the module. The script splits its input at white space into two parts, so the name
    // must not contain any and the hex has to be one unbroken run.
    std::vector<std::string> lines =
        PythonRun("import sys\nsys.path.insert(0, '" + SourcePath("tools/mapfixture") + "')\n" + ORACLE,
                  name + std::string(" ") + HexBytes(chunk.data(), chunk.size()));
    // A script that stops early, for instance on its own assert, may print nothing, and lines[0]
    // would then be out of bounds.
    ASSERT_FALSE(lines.empty());
    // Success is a single line such as "ok 12", whose first three characters are compared.
    // Otherwise the output has one line per problem, and all of them go into the failure message.
    EXPECT_EQ(lines[0].substr(0, 3), "ok ") << ::testing::PrintToString(lines);
  }
}

// A wall lying wholly on an earlier one changes nothing that is stored.
TEST_F(MapPathBuild, ACoveredWallAddsNothing) {
  // The rooms fixture has the covered wall unless covered=False takes it out, so the two maps
  // differ in that wall alone.
  std::vector<uint8_t> with = ConvertedPath("m.make('rooms', m.STAGE_STRIP)");
  std::vector<uint8_t> without =
      ConvertedPath("m.build(m.fixture_rooms(m.STAGE_STRIP, covered=False), m.STAGE_STRIP)");
  // Two empty chunks would compare equal and pass the test without proving anything. Checking one
  // is enough, because an empty second chunk then differs from it.
  ASSERT_FALSE(with.empty());
  // Compares the whole chunk byte by byte, so the order of the stored records counts as well as
  // their geometry.
  EXPECT_EQ(with, without);
}

}  // namespace
