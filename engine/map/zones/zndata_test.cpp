/*
 * Takes a small zone chunk through both of its stages and checks the result. StripChunk::Write
 * produces the first bytes, ZnBloat expands them and works out the coverage, and ZnLoad builds a
 * Zones from the expanded bytes and a list of model names. One test compares the stored coverage
 * with that of zones added directly; others shorten or alter the bytes and expect a refusal. Tests
 * edit the zones of Sample() by index, so their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/map/zones/zones_internal.h"

namespace {

// Bloating, loading and the fresh computation share this rectangle, so that their coverage can be
// compared.
const float kDataRect[4] = {-3072, -3072, 3072, 3072};

// unique_ptr skips the deleter for a null pointer, so a refused load never reaches ZnDestroy,
// which asserts on null.
struct DataZonesDeleter {
  void operator()(Zones *zones) const { ZnDestroy(zones); }
};
using DataZonesPtr = std::unique_ptr<Zones, DataZonesDeleter>;

// Writes chunk bytes by hand, field by field, as the map editor does.
struct Writer {
  std::vector<uint8_t> b;
  void U8(uint32_t v) { b.push_back((uint8_t)v); }
  void U16(uint32_t v) {
    U8(v & 0xFF);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void F32(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    U32(v);
  }
  // The test comes after the write, so the ending zero is written too and an empty string still
  // takes two bytes.
  void Str(const char16_t *s) {
    do
      U16(*s);
    while (*s++);
  }
};

struct StripZone {
  uint32_t defId;
  uint8_t seed;
  uint16_t altitudeCode;
  std::vector<ZoneVertex> vertices;
};

struct StripChunk {
  uint32_t defId = 7;
  uint32_t modelCount = 16;  // one layer
  uint8_t pattern = 2;
  float scale = 0.25f;
  uint32_t groundcoverCount = 15;
  // Added to each model name index; with 15 entries a bias of 2 makes the last index 16, one past
  // the end of 16 names.
  uint32_t groundcoverIndexBias = 0;
  std::vector<StripZone> zones;

  std::vector<uint8_t> Write() const {
    Writer w;
    w.U32(0x59220320);
    w.U8(10);
    w.U8(1);
    w.U32(1);
    w.U32(defId);
    w.Str(u"meadow");
    w.U32(1);
    w.U32(modelCount);
    w.U32(1);         // fade class
    w.F32(4);         // radius: level 0
    w.F32(0);         // spacing
    w.F32(0.75f);     // density
    w.F32(scale);
    w.U8(pattern);
    w.U32(modelCount);
    // Cumulative probabilities: 16 models give 1/16, 2/16 and so on, ending at exactly 1.
    for (uint32_t i = 0; i < modelCount; ++i)
      w.F32((float)(i + 1) / (float)modelCount);
    for (uint32_t i = 0; i < modelCount; ++i)
      w.U32(i & 1 ? (uint32_t)ZONE_MODEL_ANY_HEIGHT : 0u);
    // Groundcover list; it keeps its length in both stages.
    w.U8(2);
    // Two size codes share a byte, rounded up: 15 entries need 8 bytes, and the body is 1 + 60 + 8
    // = 69 bytes. With no entries just the count byte remains.
    uint32_t codeBytes = (groundcoverCount + 1) / 2;
    w.U32(1 + 4 * groundcoverCount + codeBytes);
    w.U8(groundcoverCount);
    for (uint32_t i = 0; i < groundcoverCount; ++i)
      w.U32(i + groundcoverIndexBias);
    // Entry i gets code i, even entries in the low nibble and odd ones in the high. The eighth
    // byte is 14 | 15 << 4, and its 15 belongs to no entry.
    for (uint32_t i = 0; i < codeBytes; ++i)
      w.U8((2 * i) % 16 | ((2 * i + 1) % 16) << 4);
    w.U8(3);
    w.U32((uint32_t)zones.size());
    for (const StripZone &z : zones) {
      w.U32(z.defId);
      w.U8(z.seed);
      w.U16(z.altitudeCode);
      w.U32((uint32_t)z.vertices.size());
      for (const ZoneVertex &v : z.vertices) {
        w.F32(v.x);
        w.F32(v.y);
      }
    }
    // The end sub-chunk is five bytes, an id and a zero length. CoveragePastTheBytesFails counts
    // on the same five at the end of the bloated chunk.
    w.U8(255);
    w.U32(0);
    return w.b;
  }
};

// Model names as the dependency list holds them, ended by an empty one.
std::u16string DependencyNames(uint32_t count) {
  std::u16string list;
  for (uint32_t i = 0; i < count; ++i) {
    list += u"grass";
    list += (char16_t)(u'a' + i);
    list += u".mdl";
    list += char16_t(0);
  }
  list += char16_t(0);
  return list;
}

std::vector<ZoneVertex> Square(float x0, float y0, float size) {
  return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

std::vector<ZoneVertex> Circle(uint32_t n) {
  std::vector<ZoneVertex> v;
  for (uint32_t i = 0; i < n; ++i) {
    double a = 6.283185307179586 * i / n;
    v.push_back({(float)(1000 * std::cos(a)), (float)(1000 * std::sin(a))});
  }
  return v;
}

// Bloating drops the 101-vertex zone, so the third zone here has index 1 once loaded. Both zones
// that are kept use definition 7.
StripChunk Sample() {
  StripChunk chunk;
  chunk.zones.push_back({7, 11, 0, Square(-500, -500, 1000)});
  chunk.zones.push_back({0, 200, 32768, Circle(101)});  // skipped
  chunk.zones.push_back({7, 3, 40000, Circle(100)});
  return chunk;
}

std::vector<uint8_t> Bloat(const std::vector<uint8_t> &strip) {
  TArray<uint8_t> out;
  if (!ZnBloat(kDataRect, 0, (uint32_t)strip.size(), strip.data(), &out))
    return {};
  return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

Zones *Load(const std::vector<uint8_t> &bloated, const std::u16string &names) {
  return ZnLoad(kDataRect, 0, (uint32_t)bloated.size(), bloated.data(), names.c_str());
}

TEST(ZnData, BloatThenLoadKeepsEveryRecord) {
  std::vector<uint8_t> strip = Sample().Write();
  // Opened before bloating, since the skipped zone is reported while the strip is being expanded.
  LogQueue *log = LogQueueOpen(0);
  std::vector<uint8_t> bloated = Bloat(strip);
  ASSERT_FALSE(bloated.empty());
  bool skipped = false;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(log, &severity))
    skipped |= std::u16string(text) == u"Zone vertex count exceeded 100" && severity == 2;
  LogQueueClose(log);
  EXPECT_TRUE(skipped);

  std::u16string names = DependencyNames(16);
  DataZonesPtr zones(Load(bloated, names));
  ASSERT_TRUE(zones);

  // The Stripped name is dropped; the definition keeps its id.
  ASSERT_EQ(zones->m_defArray.Count(), 8u);
  const ZoneDef *def = zones->m_defArray[7];
  ASSERT_TRUE(def);
  EXPECT_EQ(def->name, nullptr);
  ASSERT_EQ(def->layerCount, 1u);
  const ZoneLayer &layer = def->layers[0];
  EXPECT_EQ(layer.level, 0u);
  EXPECT_EQ(layer.pattern, 2u);
  EXPECT_EQ(layer.scale, 0.25f);
  EXPECT_EQ(layer.modelCount, 16u);
  EXPECT_EQ(std::u16string(layer.names[15]), u"grassp.mdl");
  EXPECT_EQ(layer.flags[1], ZONE_MODEL_ANY_HEIGHT);
  EXPECT_EQ(def->refCount, 2u);

  // Fifteen entries read eight bytes of size codes; the last high nibble is
  // never read, and the zones sub-chunk follows.
  ASSERT_EQ(zones->m_groundcover.Count(), 15u);
  // Record indices start at 1. Rising codes double the width and the height in turn: code 3 gives
  // 8 << 2 = 32 by 8 << 1 = 16.
  for (uint32_t i = 0; i < 15; ++i) {
    const ZoneGroundcover *g = zones->m_groundcover[i];
    EXPECT_EQ(g->index, i + 1);
    EXPECT_EQ(g->width, 8u << ((i + 1) >> 1)) << i;
    EXPECT_EQ(g->height, 8u << (i >> 1)) << i;
  }

  const ZoneStore &store = zones->m_store;
  ASSERT_EQ(store.m_zones.Count(), 2u);
  EXPECT_EQ(store.m_zones[0]->refAltitude, -25000.0f);
  EXPECT_EQ(store.m_zones[0]->seed, 11);
  EXPECT_EQ(store.m_zones[1]->vertexCount, 100u);
  // 40000 * 50000 / 65536 - 25000 = 5517.578..., rounded on load.
  EXPECT_EQ(store.m_zones[1]->refAltitude, 5518.0f);

  // The stored coverage is what a fresh computation gives.
  DataZonesPtr fresh(ZnCreate(kDataRect, 0));
  // Same order and same vertex limit as in the bloat, so the offsets line up. Offset -1 with no
  // rectangle asks for new coverage; definition, seed and altitude can be 0 because just the
  // coverage is compared.
  for (const StripZone &z : Sample().zones)
    if (z.vertices.size() <= 100)
      ZnZoneAdd(fresh.get(), 0, z.vertices.data(), (uint32_t)z.vertices.size(), 0, 0, -1, nullptr);
  ASSERT_EQ(store.m_coverage.Count(), fresh->m_store.m_coverage.Count());
  EXPECT_EQ(0, memcmp(store.m_coverage.Ptr(), fresh->m_store.m_coverage.Ptr(), store.m_coverage.Count()));
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(store.m_zones[i]->coverageOffset, fresh->m_store.m_zones[i]->coverageOffset);
    EXPECT_EQ(0, memcmp(store.m_zones[i]->coverageRect, fresh->m_store.m_zones[i]->coverageRect, 16));
  }
  // Bloating again gives the same bytes.
  EXPECT_EQ(Bloat(strip), bloated);
}

TEST(ZnData, AltitudeCodes) {
  // For 65535 the exact result is 24999.23706. The expected value comes from rounding 49999.23706
  // to the nearest 1/256, the float spacing at that size, before 25000 is subtracted.
  struct {
    uint32_t code;
    float altitude;
  } cases[] = {{0, -25000}, {32768, 0}, {65535, 24999.23828125f}};
  for (const auto &c : cases)
    EXPECT_EQ(ZnAltitudeFromCode(c.code), c.altitude) << c.code;
}

TEST(ZnData, EmptyGroundcoverListRegistersNothing) {
  StripChunk chunk = Sample();
  chunk.groundcoverCount = 0;
  std::vector<uint8_t> bloated = Bloat(chunk.Write());
  ASSERT_FALSE(bloated.empty());
  DataZonesPtr zones(Load(bloated, DependencyNames(16)));
  ASSERT_TRUE(zones);
  EXPECT_EQ(zones->m_groundcover.Count(), 0u);
  EXPECT_EQ(zones->m_store.m_zones.Count(), 2u);
}

// Every truncation of a good chunk fails cleanly, in both stages.
TEST(ZnData, TruncatedChunksFail) {
  std::vector<uint8_t> strip = Sample().Write();
  std::vector<uint8_t> bloated = Bloat(strip);
  std::u16string names = DependencyNames(16);
  // Stops one byte short of the full size, so even a chunk that lacks just its last byte must be
  // refused.
  for (size_t n = 0; n < strip.size(); ++n) {
    TArray<uint8_t> out;
    // A byte already in the output shows that a refused bloat adds nothing to it.
    out.Add(0xAB);
    EXPECT_FALSE(ZnBloat(kDataRect, 0, (uint32_t)n, strip.data(), &out)) << n;
    EXPECT_EQ(out.Count(), 1u);
  }
  for (size_t n = 0; n < bloated.size(); ++n) {
    std::vector<uint8_t> part(bloated.begin(), bloated.begin() + (ptrdiff_t)n);
    EXPECT_EQ(Load(part, names), nullptr) << n;
  }
}

// Content the definition and zone code would assert on is refused as damage.
TEST(ZnData, DamagedContentFailsTheLoad) {
  // The huge id also moves the third zone to definition 0. No zone then names an unknown
  // definition, which leaves the size of the id as the reason for the refusal.
  struct {
    const char *what;
    void (*change)(StripChunk *);
    uint32_t names;
  } cases[] = {
      {"unknown definition id", [](StripChunk *c) { c->zones[0].defId = 9; }, 16},
      {"groundcover index past the names", [](StripChunk *c) { c->groundcoverIndexBias = 2; }, 16},
      {"pattern above 4", [](StripChunk *c) { c->pattern = 5; }, 16},
      {"scale above 0.5", [](StripChunk *c) { c->scale = 0.75f; }, 16},
      {"too few model names", [](StripChunk *) {}, 15},
      {"huge definition id", [](StripChunk *c) { c->defId = 0xFFFFFFF0; c->zones[0].defId = 0xFFFFFFF0; c->zones[2].defId = 0; }, 16},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    StripChunk chunk = Sample();
    c.change(&chunk);
    // Bloating has to succeed here: these errors are left for the load to find.
    std::vector<uint8_t> bloated = Bloat(chunk.Write());
    ASSERT_FALSE(bloated.empty());
    EXPECT_EQ(Load(bloated, DependencyNames(c.names)), nullptr);
  }
}

// Coverage offsets and rectangles come from the file too.
TEST(ZnData, CoveragePastTheBytesFails) {
  std::vector<uint8_t> bloated = Bloat(Sample().Write());
  ASSERT_FALSE(bloated.empty());
  // The coverage sub-chunk is the one whose body ends at the end sub-chunk;
  // the last zone record's offset and rectangle (20 bytes) precede it.
  size_t coverageHeader = 0;
  // A byte of 4 can turn up inside other data, so the length after it must also lead exactly to
  // the five-byte end sub-chunk.
  for (size_t p = 0; p + 5 <= bloated.size(); ++p)
    if (bloated[p] == 4 && p + 5 + ByteGetLe32(&bloated[p + 1]) == bloated.size() - 5) {
      coverageHeader = p;
      break;
    }
  // The record holds the offset at 0 and the rectangle's four values at 4, 8, 12 and 16, with the
  // upper bounds in the last two.
  size_t record = coverageHeader - 20;
  // 0xFFFFFFF0 is -16 as a signed offset, not the -1 that ZnZoneAdd takes as a request to compute
  // coverage.
  struct {
    const char *what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"offset past the bytes", record, 0x7FFFFFF0},
      {"negative offset", record, 0xFFFFFFF0},
      {"rectangle too tall", record + 16, 0x7FFFFFF0},
      {"width not a multiple of 4", record + 12, ByteGetLe32(&bloated[record + 12]) + 1},
      {"upside-down rectangle", record + 16, ByteGetLe32(&bloated[record + 8]) - 1},
  };
  std::u16string names = DependencyNames(16);
  // Loading the untouched bytes first shows that the refusals below come from the four changed
  // bytes.
  DataZonesPtr good(Load(bloated, names));
  ASSERT_TRUE(good);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> damaged = bloated;
    BytePutLe32(&damaged[c.at], c.value);
    EXPECT_EQ(Load(damaged, names), nullptr);
  }
}

TEST(ZnData, WrongHeaderFails) {
  std::vector<uint8_t> strip = Sample().Write();
  std::vector<uint8_t> bloated = Bloat(strip);
  std::u16string names = DependencyNames(16);
  // Byte 0 belongs to the signature and byte 4 is the one after it. Each stage gets its own
  // damaged copy, so neither relies on the other's check.
  for (size_t at : {size_t(0), size_t(4)}) {
    std::vector<uint8_t> s = strip, b = bloated;
    s[at] ^= 1;
    b[at] ^= 1;
    EXPECT_TRUE(Bloat(s).empty()) << at;
    EXPECT_EQ(Load(b, names), nullptr) << at;
  }
}

}  // namespace
