// The Props chunk in both stages and the props interface. The Bloated
// layout is checked against Python's struct, written independently.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/map/props/props.h"
#include "engine/map/props/props_internal.h"
#include "testing/python.h"

namespace {

// Index 0 is rock, 1 HOUSE and 2 door. The literal's own terminator follows the last \0, so the
// list ends in an empty name, and index 3 is the first one past it. The upper-case entry lets a
// test see that the stored file name keeps its case although model data is keyed by lower-case
// name.
const char16_t NAMES[] = u"rock.mdl\0HOUSE.mdl\0door.mdl\0";
// Four partition cells of 1536 units on a side.
const float RECT[4] = {0.0f, 0.0f, 6144.0f, 6144.0f};

// Little-endian byte writer for hand-made chunks.
struct Bytes {
  // Grows at the end; the writers return the object so that calls chain in chunk order.
  std::vector<uint8_t> b;
  // The cast keeps the low byte, so the wider writers can pass shifted values without masking.
  // U32(0x39583392) gives the bytes 92 33 58 39.
  Bytes &U8(uint32_t v) { b.push_back((uint8_t)v); return *this; }
  Bytes &U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Bytes &U32(uint32_t v) { return U16(v).U16(v >> 16); }
  // Goes through the float's bits, so the value reaches the chunk without any rounding.
  Bytes &F32(float f) { uint32_t u; memcpy(&u, &f, 4); return U32(u); }
  // A Bloated sub-chunk: tag, u32 length, body.
  Bytes &Sub(uint32_t tag, const Bytes &body) {
    // The length counts the body alone, not the five bytes of tag and length before it.
    U8(tag).U32((uint32_t)body.b.size());
    b.insert(b.end(), body.b.begin(), body.b.end());
    return *this;
  }
};

// A prop as the tests vary it. Facing and scale are not here: Write gives all props the same ones.
// The points are absolute map positions, as the Bloated stage stores them.
struct BloatProp {
  uint16_t file;
  float x, y, z;
  float radius;
  uint8_t flags;
  std::vector<PropPoint> points;
};

// Describes a Bloated chunk whose defaults are valid, so a test can break one field and know what
// caused the failure. Write turns it into bytes.
struct BloatChunk {
  uint32_t magic = 0x39583392;
  uint32_t version = 17;
  std::vector<BloatProp> props;
  // Row counts only; Write makes up the rows from their index, which lets a test predict any of
  // them.
  uint32_t collisionCount = 0, tableCount = 0, portalCount = 0;
  // Each pair is an id, then the index of the prop that has it.
  std::vector<std::pair<uint16_t, uint16_t>> ids;
  bool textures = false;
  // Each pair is a prop index, then an index into the name list.
  std::vector<std::pair<uint16_t, uint16_t>> textureEntries;
  // False leaves out the closing sub-chunk, tag 255.
  bool end = true;

  std::vector<uint8_t> Write() const {
    Bytes out;
    out.U32(magic).U8(version);
    Bytes p;
    p.U16((uint32_t)props.size());
    for (const BloatProp &r : props) {
      p.U16(r.file).F32(r.x).F32(r.y).F32(r.z);
      // Up is (0, 0, -1), since height grows toward negative z, then forward (0, 1, 0), scale 1
      // and the stored radius. Up comes before forward in the record.
      p.F32(0).F32(0).F32(-1).F32(0).F32(1).F32(0).F32(1.0f).F32(r.radius);
      // The point count is one byte, so a prop given more than 255 points would get a wrapped
      // count and an unreadable record.
      p.U8(r.flags).U8((uint32_t)r.points.size());
      for (const PropPoint &pt : r.points)
        p.F32(pt.x).F32(pt.y);
    }
    out.Sub(0, p);
    Bytes c;
    c.U32(collisionCount);
    // x is 1.5 times the index, so point 2 has x 3.0; the remaining fields are the same in each
    // 24-byte row.
    for (uint32_t i = 0; i < collisionCount; ++i)
      c.F32(1.5f * i).F32(2.0f).F32(0).U32(1).U32(2).U16(7).U16(0);
    out.Sub(1, c);
    Bytes t;
    t.U32(tableCount);
    for (uint32_t i = 0; i < tableCount; ++i)
      t.U16(i);
    out.Sub(2, t);
    Bytes q;
    q.U32(portalCount);
    // y is 20 plus the index, so portal point 1 lies at y 21.
    for (uint32_t i = 0; i < portalCount; ++i)
      q.F32(10.0f).F32(20.0f + i);
    out.Sub(3, q);
    Bytes id;
    id.U16((uint32_t)ids.size());
    for (auto &e : ids)
      id.U16(e.first).U16(e.second);
    out.Sub(4, id);
    // The texture sub-chunk is optional. Its body starts with a zero byte ahead of the count.
    if (textures) {
      Bytes tx;
      tx.U8(0).U16((uint32_t)textureEntries.size());
      for (auto &e : textureEntries)
        tx.U16(e.first).U16(e.second);
      out.Sub(6, tx);
    }
    if (end)
      out.Sub(255, Bytes());
    return out.b;
  }
};

Props *Import(const std::vector<uint8_t> &chunk, uint32_t keep = 0) {
  return PropsImport(RECT, (uint32_t)chunk.size(), chunk.data(), NAMES, keep);
}

// One prop for each kind of placement: a stored radius of 50, no radius, and flag 2 for always
// visible. Props 1 and 2 have ids and prop 0 has none, so both outcomes of an id lookup can be
// tested on the same chunk.
BloatChunk ThreeProps() {
  BloatChunk c;
  c.props = {{0, 100, 200, -5, 50, 0, {}},
             {1, 1400, 1000, 0, 0, 4, {{1, 2}, {3, 4}}},
             {2, 3000, 10, 0, 0, 2, {{5, 6}}}};
  c.ids = {{40, 1}, {41, 2}};
  return c;
}

// ---------------------------------------------------------------------------
// Bloat

// The Stripped records of the layout test: name, position, three angle
// bytes, scale byte, flags and the (dx, dy) offsets.
const char *const STRIPPED_PROPS =
    "props = [\n"
    "  (0, (100.0, 200.0, -5.0), (0, 0, 0), 0, 0, []),\n"
    "  (1, (-50.5, 3000.25, 12.0), (0, 0, 64), 128, 4, [(-3, 7), (32767, -32768)]),\n"
    "  (2, (1.0, 2.0, 3.0), (17, 200, 91), 255, 0x81, [(1, 1)]),\n"
    "]\n"
    "ids = [(9, 1), (65535, 2)]\n"
    "textures = [(2, 1)]\n";

// Builds both stages from the same records. The Stripped parts carry no lengths, while the Bloated
// ones go through sub(). The results are compared byte for byte, so f32 must round to single
// precision at the same steps as the bloat. Offsets are added to the position: (-3, 7) on a prop
// at (-50.5, 3000.25) gives (-53.5, 3007.25). End flag 2 marks the last point of each prop's
// polyline. The radius is written as 0.
const char *const PACKERS =
    "import struct, math\n"
    "def f32(v): return struct.unpack('<f', struct.pack('<f', v))[0]\n"
    "def sub(tag, body): return struct.pack('<BI', tag, len(body)) + body\n"
    "def stripped(props, ids, textures):\n"
    "  b = struct.pack('<IB', 0x39583392, 18) + bytes([0]) + struct.pack('<H', len(props))\n"
    "  for name, pos, ang, scale, flags, pts in props:\n"
    "    b += struct.pack('<H3f6B', name, *pos, *ang, scale, flags, len(pts))\n"
    "    for dx, dy in pts: b += struct.pack('<hh', dx, dy)\n"
    "  b += bytes([4]) + struct.pack('<H', len(ids)) + b''.join(struct.pack('<HH', *e) for e in ids)\n"
    "  if textures is not None:\n"
    "    b += bytes([6, 0]) + struct.pack('<H', len(textures))\n"
    "    b += b''.join(struct.pack('<HH', *e) for e in textures)\n"
    "  return b + bytes([255])\n"
    "def bloated(props, ids, textures):\n"
    "  unit = f32(6.2831854820251465 / 256)\n"
    "  body = struct.pack('<H', len(props))\n"
    "  for name, pos, ang, scale, flags, pts in props:\n"
    "    a = [f32(k * unit) for k in ang]\n"
    "    s = [math.sin(v) for v in a]; c = [math.cos(v) for v in a]\n"
    "    fwd = (s[2]*c[1] - c[2]*s[0]*s[1], c[2]*c[0], -s[2]*s[1] - c[2]*s[0]*c[1])\n"
    "    up = (-s[1]*c[0], -s[0], -c[0]*c[1])\n"
    "    sc = f32(scale * (1.9921875 / 256) + 0.0078125)\n"
    "    body += struct.pack('<H3f3f3fffBB', name, *pos, *up, *fwd, sc, 0.0, flags, len(pts))\n"
    "    for dx, dy in pts: body += struct.pack('<ff', f32(pos[0] + dx), f32(pos[1] + dy))\n"
    "  b = struct.pack('<IB', 0x39583392, 17) + sub(0, body)\n"
    "  # Without model pathing data the extra points alone make ground polylines.\n"
    "  ground = []\n"
    "  for name, pos, ang, scale, flags, pts in props:\n"
    "    for i, (dx, dy) in enumerate(pts):\n"
    "      end = 2 if i == len(pts) - 1 else 0\n"
    "      ground.append(struct.pack('<3fIIHH', f32(pos[0] + dx), f32(pos[1] + dy), 0, 0, end, 0, 0))\n"
    "  b += sub(1, struct.pack('<I', len(ground)) + b''.join(ground))\n"
    "  for tag in (2, 3): b += sub(tag, struct.pack('<I', 0))\n"
    "  b += sub(4, struct.pack('<H', len(ids)) + b''.join(struct.pack('<HH', *e) for e in ids))\n"
    "  if textures is not None:\n"
    "    b += sub(6, bytes([0]) + struct.pack('<H', len(textures)) +\n"
    "             b''.join(struct.pack('<HH', *e) for e in textures))\n"
    "  return b + sub(255, b'')\n";

// The textures argument is a Python expression, either the list's name or None. The first result
// is decoded to bytes for the bloat; the second stays hex text, so a mismatch prints readably.
std::pair<std::vector<uint8_t>, std::string> StrippedAndBloated(const std::string &cases,
                                                                const std::string &textures) {
  std::vector<std::string> lines = PythonRun(
      std::string(PACKERS) + cases + "print(stripped(props, ids, " + textures + ").hex())\n" +
      "print(bloated(props, ids, " + textures + ").hex())\n");
  EXPECT_EQ(lines.size(), 2u);
  // EXPECT_EQ does not stop the function, so this return keeps the indexing below within the
  // vector.
  if (lines.size() != 2)
    return {};
  return {FromHex(lines[0]), lines[1]};
}

TEST(PropsBloat, LayoutMatchesStructPack) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // None drops the texture part from the input and from the expected output alike, which checks
  // that the bloat does not invent an empty one.
  for (const char *textures : {"textures", "None"}) {
    SCOPED_TRACE(textures);
    auto [stripped, expect] = StrippedAndBloated(STRIPPED_PROPS, textures);
    TArray<uint8_t> out;
    ASSERT_TRUE(PropsBloat((uint32_t)stripped.size(), stripped.data(), NAMES, nullptr, &out));
    EXPECT_EQ(HexBytes(out.Ptr(), out.Count()), expect);
    // What the bloat wrote loads.
    Props *props = PropsImport(RECT, out.Count(), out.Ptr(), NAMES, 0);
    ASSERT_NE(props, nullptr);
    ASSERT_EQ(PropsGetCount(props), 3u);
    // 65535 is the largest id the 16-bit field can hold and must stay distinct from the 0xFFFFFFFF
    // that means no id.
    EXPECT_EQ(PropsFindById(props, 65535), 2);
    PropsDestroy(props);
  }
}

TEST(PropsBloat, AnglesAndScales) {
  // Record 1: angle byte 64 and scale byte 128; record 2: scale byte 255.
  const uint8_t angles[3][3] = {{0, 0, 0}, {0, 0, 64}, {0, 0, 0}};
  // Scale is byte x 1.9921875 / 256 + 0.0078125. Byte 0 thus gives 0.0078125 rather than zero, 128
  // gives 0.99609375 + 0.0078125 = 1.00390625, and 255 gives 1.992218017578125.
  const uint8_t scales[3] = {0, 128, 255};
  Bytes s;
  // Version 17 here and 18 in the Python packer: the bloat takes both for Stripped data.
  s.U32(0x39583392).U8(17).U8(0).U16(3);
  for (uint32_t i = 0; i < 3; ++i)
    s.U16(0).F32(0).F32(0).F32(0).U8(angles[i][0]).U8(angles[i][1]).U8(angles[i][2])
        .U8(scales[i]).U8(0).U8(0);
  s.U8(4).U16(0).U8(255);
  TArray<uint8_t> out;
  ASSERT_TRUE(PropsBloat((uint32_t)s.b.size(), s.b.data(), NAMES, nullptr, &out));
  Props *props = Import(std::vector<uint8_t>(out.Ptr(), out.Term()));
  ASSERT_NE(props, nullptr);
  const float expectScale[3] = {0.0078125f, 1.00390625f, 1.992218017578125f};
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(props->propArray[i]->scale, expectScale[i]) << i;
  const IProps::Prop *zero = props->propArray[0];
  // Exact comparison is fine at angle 0, where the sine is exactly 0 and the cosine exactly 1.
  EXPECT_EQ(zero->forward[0], 0.0f);
  EXPECT_EQ(zero->forward[1], 1.0f);
  EXPECT_EQ(zero->up[2], -1.0f);
  const IProps::Prop *turned = props->propArray[1];
  // Byte 64 of 256 is a quarter turn, which swings forward from +y to +x. The float nearest to
  // half pi is not half pi itself, so its cosine leaves about -4.37e-8 in y instead of 0.
  EXPECT_FLOAT_EQ(turned->forward[0], 1.0f);
  EXPECT_NEAR(turned->forward[1], -4.371139e-8f, 1e-12f);
  EXPECT_EQ(turned->forward[2], 0.0f);
  PropsDestroy(props);
}

TEST(PropsBloat, ZeroPropsImportEmptyWithEmptyPathing) {
  Bytes s;
  s.U32(0x39583392).U8(17).U8(0).U16(0).U8(4).U16(0).U8(255);
  TArray<uint8_t> out;
  ASSERT_TRUE(PropsBloat((uint32_t)s.b.size(), s.b.data(), NAMES, nullptr, &out));
  Bytes expect;
  expect.U32(0x39583392).U8(17);
  // Tags 0 to 4 are written even when empty, each with a zero count. Tag 6 is absent because the
  // Stripped data had none.
  expect.Sub(0, Bytes().U16(0)).Sub(1, Bytes().U32(0)).Sub(2, Bytes().U32(0));
  expect.Sub(3, Bytes().U32(0)).Sub(4, Bytes().U16(0)).Sub(255, Bytes());
  EXPECT_EQ(HexBytes(out.Ptr(), out.Count()), HexBytes(expect.b.data(), expect.b.size()));
  // Pathing data is kept here, so the zero count below comes from the chunk and not from the
  // import dropping the table.
  Props *props = PropsImport(RECT, out.Count(), out.Ptr(), NAMES, 1);
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(PropsGetCount(props), 0u);
  // Starts at 1 so that a call that left the count untouched would be noticed.
  uint32_t count = 1;
  PropsGetMapTable(props, &count);
  EXPECT_EQ(count, 0u);
  PropsDestroy(props);
}

TEST(PropsBloat, DamagedStrippedFails) {
  // Byte offsets used by the cases: magic 0, version 4, props tag 5, prop record 8, its extra
  // point 28 to 31, ids tag 32, texture tag 39, the zero byte after it 40, end tag 43.
  Bytes good;
  good.U32(0x39583392).U8(17).U8(0).U16(1);
  good.U16(0).F32(0).F32(0).F32(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(1).U16(1).U16(1);
  good.U8(4).U16(1).U16(5).U16(0).U8(6).U8(0).U16(0).U8(255);
  {
    TArray<uint8_t> out;
    // The unchanged bytes must bloat first; otherwise the failures below would prove nothing about
    // the single change each case makes.
    ASSERT_TRUE(PropsBloat((uint32_t)good.b.size(), good.b.data(), NAMES, nullptr, &out));
  }
  struct Case {
    const char *name;
    // A cut to 30 ends the data in the middle of the extra point, and a cut to 4 leaves the magic
    // without a version.
    size_t at;  // byte to change, or the length to cut to
    int value;  // -1: cut
  } cases[] = {
      {"magic", 0, 0x91},
      {"version 16", 4, 16},
      {"props tag", 5, 1},
      {"extra point cut", 30, -1},
      {"ids tag", 32, 3},
      {"texture byte not 0", 40, 1},
      {"no end", good.b.size() - 1, -1},
      {"short header", 4, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good.b;
    if (c.value < 0)
      bad.resize(c.at);
    else
      bad[c.at] = (uint8_t)c.value;
    // A new buffer for each case, because a failed bloat may leave part of a chunk behind.
    TArray<uint8_t> out;
    EXPECT_FALSE(PropsBloat((uint32_t)bad.size(), bad.data(), NAMES, nullptr, &out));
  }
}

// ---------------------------------------------------------------------------
// Import

TEST(PropsImport, ReadsPropsIdsAndTextures) {
  BloatChunk c = ThreeProps();
  // The import accepts version 18 as well as the 17 that the other chunks carry.
  c.version = 18;
  c.textures = true;
  c.textureEntries = {{2, 0}, {0, 99}};
  Props *props = Import(c.Write());
  ASSERT_NE(props, nullptr);
  ASSERT_EQ(PropsGetCount(props), 3u);
  const IProps::Prop *p0 = props->propArray[0], *p1 = props->propArray[1],
                     *p2 = props->propArray[2];
  EXPECT_EQ(p0->position[1], 200.0f);
  EXPECT_EQ(p0->opacity, 1.0f);
  EXPECT_EQ(p0->fadeTimer, 1.5f);
  EXPECT_EQ(p0->viewStamp, 0xFFFFFFFFu);
  // Flag 4 keeps distance fading: no 0x10 for its id. Without an id no 0x10.
  EXPECT_EQ(p0->flags, 0u);
  EXPECT_EQ(p1->flags, 4u);
  EXPECT_EQ(p2->flags, 2u | 0x10u);
  EXPECT_EQ(PropsFindById(props, 40), 1);
  EXPECT_EQ(PropsFindById(props, 41), 2);
  EXPECT_EQ(PropsFindById(props, 42), -1);
  // Extra points land in the shared store, one run per prop.
  ASSERT_EQ(p1->pointCount, 2u);
  // Prop 1 has the points (1, 2) and (3, 4), so the second entry of its run has y 4. Indexes must
  // go through firstPoint, as the store is common to all props.
  EXPECT_EQ(props->points[p1->firstPoint + 1].y, 4.0f);
  EXPECT_EQ(props->points[p2->firstPoint].x, 5.0f);
  // Texture names; an invalid name index gives none.
  ASSERT_NE(p2->textureName, nullptr);
  EXPECT_EQ(std::u16string(p2->textureName), u"rock.mdl");
  EXPECT_EQ(p0->textureName, nullptr);
  // The model data is shared by name, whatever its case.
  EXPECT_EQ(std::u16string(p1->modelData->fileName), u"HOUSE.mdl");
  // Never drawn: no model and no name.
  EXPECT_EQ(PropsGetName(props, 1), nullptr);
  EXPECT_EQ(PropsGetModel(props, 1), nullptr);

  TArray<PropSightRecord> sight;
  PropsGetSightList(props, &sight);
  ASSERT_EQ(sight.Count(), 3u);
  EXPECT_EQ(sight[0].id, 0xFFFFFFFFu);
  EXPECT_EQ(sight[2].id, 41u);
  EXPECT_EQ(sight[2].propIndex, 2u);
  // The sight list names the file even for a prop that was never drawn, unlike PropsGetName, which
  // gives none until there is a model.
  EXPECT_EQ(std::u16string(sight[2].fileName), u"door.mdl");
  PropsDestroy(props);
}

TEST(PropsImport, PathingDataKeptOnlyForBloat) {
  BloatChunk c = ThreeProps();
  c.collisionCount = 3;
  c.tableCount = 2;
  c.portalCount = 2;
  std::vector<uint8_t> chunk = c.Write();
  // The same chunk is loaded both ways, so the differing counts can only come from the keep
  // argument.
  for (uint32_t keep = 0; keep < 2; ++keep) {
    SCOPED_TRACE(keep);
    Props *props = Import(chunk, keep);
    ASSERT_NE(props, nullptr);
    TArray<PropPathPoint> points;
    TArray<PropPoint> portals;
    PropsGetPathData(props, &points, &portals);
    uint32_t count;
    const uint16_t *table = PropsGetMapTable(props, &count);
    EXPECT_EQ(points.Count(), keep ? 3u : 0u);
    EXPECT_EQ(portals.Count(), keep ? 2u : 0u);
    EXPECT_EQ(count, keep ? 2u : 0u);
    // Without kept data there are no rows to index.
    if (keep) {
      EXPECT_EQ(points[2].x, 3.0f);
      EXPECT_EQ(points[2].flags, 2u);
      EXPECT_EQ(points[2].portalId, 7u);
      EXPECT_EQ(table[1], 1u);
      EXPECT_EQ(portals[1].y, 21.0f);
    }
    PropsDestroy(props);
  }
}

TEST(PropsImport, DamagedChunksFail) {
  struct Case {
    const char *name;
    // The lambdas capture nothing, so they convert to this plain function pointer.
    void (*change)(BloatChunk *c);
  } cases[] = {
      {"magic", [](BloatChunk *c) { c->magic = 0x39583393; }},
      {"version 16", [](BloatChunk *c) { c->version = 16; }},
      {"name index past the list", [](BloatChunk *c) { c->props[1].file = 3; }},
      // Damaged data, not a caller's fault: the load fails instead of
      // stopping the program.
      {"id of a missing prop", [](BloatChunk *c) { c->ids.push_back({50, 3}); }},
      {"texture of a missing prop", [](BloatChunk *c) {
         c->textures = true;
         c->textureEntries = {{7, 0}};
       }},
      {"no end", [](BloatChunk *c) { c->end = false; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BloatChunk chunk = ThreeProps();
    c.change(&chunk);
    EXPECT_EQ(Import(chunk.Write()), nullptr);
  }

  // Cut anywhere, the chunk fails; and lengths past the data are caught.
  std::vector<uint8_t> good = ThreeProps().Write();
  // Starts at 1 because zero bytes trip an assertion instead of failing the load. The last cut
  // removes one byte of the end sub-chunk's length, so even that must be complete.
  for (size_t cut = 1; cut < good.size(); ++cut) {
    std::vector<uint8_t> bad(good.begin(), good.begin() + cut);
    Props *props = Import(bad);
    EXPECT_EQ(props, nullptr) << cut;
    if (props)
      PropsDestroy(props);
  }
  std::vector<uint8_t> bad = good;
  // The five header bytes and the tag put the low length byte at 6. The true length is 2 + 3 x 48
  // + 3 x 8 = 170; 255 would run to byte 265 of a 227-byte chunk.
  bad[5 + 1] = 0xFF;  // props sub-chunk length
  EXPECT_EQ(Import(bad), nullptr);
}

// ---------------------------------------------------------------------------
// Interface

TEST(Props, TintAndCallbackTables) {
  Props *props = Import(ThreeProps().Write());
  ASSERT_NE(props, nullptr);
  const float red[5] = {1, 2, 3, 4, 5};
  // Same XOR key as red (two words swapped), different floats.
  const float swapped[5] = {2, 1, 3, 4, 5};
  // Entry 0 of the table stands for no tint, so the first color gets index 1. An equal color
  // shares that entry, while one that merely has the same key needs its own: the lookup must
  // compare the floats too. That makes three entries in all.
  PropsSetColor(props, 0, red);
  PropsSetColor(props, 1, red);
  PropsSetColor(props, 2, swapped);
  EXPECT_EQ(props->propArray[0]->tintIndex, 1u);
  EXPECT_EQ(props->propArray[1]->tintIndex, 1u);
  EXPECT_EQ(props->propArray[2]->tintIndex, 2u);
  EXPECT_EQ(props->tints.Count(), 3u);

  auto a = [](HGrTexture, uint32_t, uint32_t) {};
  auto b = [](HGrTexture, uint32_t, uint32_t) {};
  // Callbacks are shared by key alone, with entry 0 again meaning none.
  PropsSetCallback(props, 0, 7, a);
  PropsSetCallback(props, 1, 7, b);  // the entry keeps its first callback
  EXPECT_EQ(props->propArray[1]->callbackIndex, 1u);
  EXPECT_EQ(props->callbacks[1].callback, (PropCallbackProc)a);
  // Key 0 detaches the prop whatever callback is passed. The entry for key 7 stays in the table,
  // since prop 1 still uses it.
  PropsSetCallback(props, 0, 0, b);
  EXPECT_EQ(props->propArray[0]->callbackIndex, 0u);
  EXPECT_EQ(props->callbacks.Count(), 2u);

  // The prop has no model yet; the sequence is remembered on the prop itself.
  PropsPlaySequence(props, 2, 5, 1);
  EXPECT_EQ(props->propArray[2]->sequenceId, 5u);
  PropsDestroy(props);
}

TEST(Props, VisModeDetailAndFade) {
  Props *props = PropsCreate(RECT);
  EXPECT_EQ(props->visMode, 6u);
  // There are seven modes, 0 to 6. A new object starts at the last, so the first step wraps to 0.
  for (uint32_t expect : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 0u}) {
    PropsCycleVisMode(props);
    EXPECT_EQ(props->visMode, expect);
  }
  EXPECT_EQ(props->viewDistance, 21504.0f);
  // The field holds the opposite of the argument: disabling the fade sets fadeSuppressed.
  PropsSetFadeEnabled(props, 0);
  EXPECT_EQ(props->fadeSuppressed, 1u);
  PropsSetFadeEnabled(props, 1);
  EXPECT_EQ(props->fadeSuppressed, 0u);
  PropsDestroy(props);
  // Factor 2 would give 43008 and factor 3 64512, and both are capped at 36864. Factor 0 counts as
  // 1 and keeps 21504.
  for (auto [factor, distance] : {std::pair{2.0f, 36864.0f}, {0.0f, 21504.0f}, {3.0f, 36864.0f}}) {
    PropsSetDetail(factor);
    // The factor is read when the object is made, so each one needs a fresh object.
    props = PropsCreate(RECT);
    EXPECT_EQ(props->viewDistance, distance) << factor;
    PropsDestroy(props);
  }
  // The factor is process-wide and would carry over into the tests that run after this one.
  PropsSetDetail(1.0f);
}

TEST(Props, PlacementRadius) {
  // Radius 50 stored; radius 0 with unknown bounds: 200; always visible:
  // not in the partition.
  Props *props = Import(ThreeProps().Write());
  ASSERT_NE(props, nullptr);
  auto width = [&](uint32_t i) {
    // Elements 0 and 2 are the first column and the one past the last, so a prop within one cell
    // has width 1. Prop 1 reaches x 1400 + 200 = 1600, past the cell edge at 1536.
    const uint8_t *r = props->propArray[i]->node.range;
    return (uint32_t)(r[2] - r[0]);
  };
  // A cell is 1536 units: the 200 circle at x 1400 reaches into the next
  // cell; the 50 circle at 100 stays in one.
  EXPECT_EQ(width(0), 1u);
  EXPECT_EQ(width(1), 2u);
  EXPECT_EQ(props->propArray[2]->node.head, nullptr);
  EXPECT_EQ(props->alwaysVisible.Count(), 1u);
  PropsDestroy(props);
}

TEST(PropsDeathTest, IndexOutOfRangeAsserts) {
  Props *props = PropsCreate(RECT);
  // The statement dies in a child process, so props is still alive here and has to be destroyed
  // below. The pattern matches the text of the assertion, so rewording that condition breaks the
  // test.
  EXPECT_DEATH(PropsGetName(props, 0), "propIndex < props->propArray.Count");
  // An empty chunk is the caller's mistake and asserts, whereas damaged bytes make the import
  // return null.
  EXPECT_DEATH(PropsImport(RECT, 0, nullptr, NAMES, 0), "dataBytes");
  PropsDestroy(props);
}

}  // namespace

namespace {

TEST(PropsIntersect, BoundingCylinder) {
  // One prop at the origin: radius 10, from z 0 up to z -100.
  BloatChunk c;
  c.props = {{0, 0, 0, 0, 0, 0, {}}};
  Props *props = Import(c.Write());
  ASSERT_NE(props, nullptr);
  // The bounds are filled in by hand, as there is no model file to read them from; flag 1 marks
  // them as read.
  PropModelData *data = props->propArray[0]->modelData;
  data->radius = 10.0f;
  data->top = 100.0f;
  data->bottom = 0.0f;
  data->flags = 1;
  props->propArray[0]->scale = 1.0f;
  struct Case {
    const char *name;
    // The side is entered at x -10, so a start at -100 gives 90. The 0.05 segment would reach x
    // -9.96, inside the radius, and is refused for its length alone. The vertical ray covers no
    // horizontal distance, hence 0. The slanted ray reaches x -10 after 83.3 units at z -93.3,
    // between the two ends, and reports the horizontal 50, not 83.3.
    float start[3], dir[3], distance;
    bool hit;
    float entry;
  } cases[] = {
      {"through the side", {-100, 0, -50}, {1, 0, 0}, 200, true, 90},
      {"above the top", {-100, 0, -150}, {1, 0, 0}, 200, false, 0},
      {"below the bottom", {-100, 0, 10}, {1, 0, 0}, 200, false, 0},
      {"stops short", {-100, 0, -50}, {1, 0, 0}, 50, false, 0},
      {"passes beside", {-100, 20, -50}, {1, 0, 0}, 200, false, 0},
      {"shorter than 0.1", {-10.01f, 0, -50}, {1, 0, 0}, 0.05f, false, 0},
      {"straight down the column", {0, 0, -200}, {0, 0, 1}, 300, true, 0},
      {"down through the top, starting off to the side", {-60, 0, -160}, {0.6f, 0, 0.8f}, 200,
       true, 50},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // A copy, because the call overwrites the distance on a hit.
    float distance = k.distance;
    EXPECT_EQ(PropsIntersectBounds(props, 0, k.start, k.dir, &distance), k.hit);
    if (k.hit) {
      EXPECT_NEAR(distance, k.entry, 1e-3f);
    }
  }
  // Never drawn: no model hit.
  float distance = 1000;
  const float start[3] = {-100, 0, -50}, dir[3] = {1, 0, 0};
  // The ray and the bounds would meet, but this query tests drawn graphics models, and this prop
  // has none.
  EXPECT_FALSE(PropsIntersectModels(props, 0, start, dir, &distance));
  PropsDestroy(props);
}

}  // namespace
