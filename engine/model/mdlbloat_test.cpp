/*
 * Runs the bloater against a scratch archive that is made the default, then reads the written
 * streams back and checks their chunks. Input containers are built by hand with Riff and Words, or
 * generated by Python tools; the tests that need the tools are skipped when Python is absent.
 * Parse splits an output container into its chunks so that both contents and order can be
 * compared. LogCapture collects the messages, since failures show up there as well as in the
 * return value. The geometry limits are tested by calling MdlDecompGeometry directly.
 */
#include "engine/model/mdlbloat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/services/riff.h"
#include "engine/model/mdldecomp_internal.h"
#include "engine/model/mdltest_test.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"

namespace {

using mdltest::Bytes;
using mdltest::LogCapture;
using mdltest::Put32;
typedef std::vector<std::string> Lines;

// Ends in a slash because script names are appended to it directly.
const std::string kTool = SourcePath("tools/mdlgen/");

// Runs one of the model file tools with its arguments, in the shared interpreter.
Lines Tool(const char *script, const std::vector<std::string> &args, const std::string &input = "") {
  // Builds a short Python program that sets sys.argv and runs the script as __main__, so that its
  // main block executes. The arguments go between single quotes unescaped and must therefore hold
  // no quotes or backslashes.
  std::string code = "import runpy, sys\nsys.argv = ['" + std::string(script) + "'";
  for (const std::string &a : args)
    code += ", '" + a + "'";
  code += "]\nrunpy.run_path('" + kTool + script + "', run_name='__main__')\n";
  return PythonRunShared(code, input);
}

// The tool prints the file as hex on its first line. No output gives empty bytes, which callers
// can test for.
Bytes Generated(const std::string &kind, const std::string &name) {
  Lines lines = Tool("mdlgen.py", {kind, name});
  return lines.empty() ? Bytes() : FromHex(lines[0]);
}

// Builds a container: four fixed bytes and the type, then id, size and data for each chunk with no
// padding. One 48-byte chunk makes 5 + 8 + 48 = 61 bytes.
Bytes Riff(uint8_t type, const std::vector<std::pair<uint32_t, Bytes>> &chunks) {
  Bytes out = {'f', 'f', 'l', 'q', type};
  for (const auto &[id, data] : chunks) {
    Put32(&out, id);
    Put32(&out, (uint32_t)data.size());
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words)
    Put32(&out, w);
  return out;
}

// The chunks of a container, by id; "order" lists the ids as stored.
struct Chunks {
  uint8_t type = 0;
  std::vector<uint32_t> order;
  std::map<uint32_t, Bytes> data;
};

// Input shorter than the 5-byte header gives type 0 and no chunks, so a stream that was not
// written fails the comparisons instead of crashing the test. The walk ends when fewer than 8
// bytes are left for a chunk head.
Chunks Parse(const Bytes &b) {
  Chunks c;
  if (b.size() < 5)
    return c;
  c.type = b[4];
  for (size_t at = 5; at + 8 <= b.size();) {
    uint32_t id = mdltest::Get32(b, at), n = mdltest::Get32(b, at + 4);
    c.order.push_back(id);
    c.data[id] = Bytes(b.begin() + at + 8, b.begin() + at + 8 + n);
    at += 8 + n;
  }
  return c;
}

// Gives each test a fresh archive that it can write to.
class MdlBloatTest : public testing::Test {
protected:
  void SetUp() override { Open(FILE_OPEN_READ | FILE_OPEN_WRITE); }
  void TearDown() override {
    if (m_archive)
      HandleClose(m_archive);
  }
  // Closes the archive already held before opening the same path again, so a test can switch to
  // other access flags. It returns void because ASSERT_TRUE needs that.
  void Open(uint32_t flags) {
    if (m_archive)
      HandleClose(m_archive);
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("data.dat").c_str(), flags, &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    // The bloater and the helpers below pass a null archive, so the scratch archive has to be the
    // default one.
    FileSetDefaultArchive(m_archive);
  }

  bool Has(uint32_t id, uint32_t stream) { return FileArchiveExists(nullptr, id, stream); }
  // A missing stream and an empty one both read as empty bytes; Has tells them apart.
  Bytes Read(uint32_t id, uint32_t stream) {
    HFile file = FileOpenArchiveId(nullptr, id, stream, FILE_OPEN_READ, nullptr);
    if (!file)
      return Bytes();
    uint32_t bytes = 0;
    const uint8_t *data = (const uint8_t *)FileLock(file, &bytes);
    Bytes out(data, data + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return out;
  }
  void Write(uint32_t id, uint32_t stream, const Bytes &data) {
    HFile file = FileOpenArchiveId(nullptr, id, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, data.data(), (uint32_t)data.size());
    HandleClose(file);
  }
  bool Bloat(uint32_t id, const Bytes &stored, MdlBloatState **state = nullptr) {
    return IMdlDecompBloat(id, (uint32_t)stored.size(), stored.data(), state);
  }

  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
};

TEST_F(MdlBloatTest, GeneratedFilesReadBackByTheirLayouts) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  // Incremented before each use, so the names get 0x101 onwards in list order and "ui" is 0x102,
  // the id checked after the loop.
  uint32_t id = 0x100;
  for (const char *name : {"full", "ui", "geometry", "animation", "grid", "small"}) {
    SCOPED_TRACE(name);
    Bytes stored = Generated("gen", name);
    ASSERT_FALSE(stored.empty());
    LogCapture log;
    EXPECT_TRUE(Bloat(++id, stored));
    // The checker takes two lines of hex on its input, first the model stream and then the
    // collision stream, and prints ok when both match the named file.
    Lines check = Tool("mdlread.py", {"check", name},
                       HexBytes(Read(id, 2).data(), Read(id, 2).size()) + "\n" +
                           HexBytes(Read(id, 11).data(), Read(id, 11).size()) + "\n");
    EXPECT_EQ(check, Lines{"ok"});
    // The generated sound effects name one missing variant.
    bool anim = !strcmp(name, "full") || !strcmp(name, "ui") || !strcmp(name, "animation");
    char missing[80];
    snprintf(missing, sizeof(missing), "Model (%#08x): Sound effect missing sequence 9:2", id);
    EXPECT_EQ(log.Lines(), anim ? Lines{missing} : Lines{});
    // Of these files, "ui" alone should gain a UI image stream.
    EXPECT_EQ(Has(id, 1), !strcmp(name, "ui"));
  }
  // Type 5 gives its UI images their streams, byte for byte.
  EXPECT_EQ(Read(0x102, 1), Bytes({'f', 'i', 'r', 's', 't', ' ', 'i', 'm', 'a', 'g', 'e'}));
  EXPECT_EQ(Read(0x102, 12).size(), 12u);
}

TEST_F(MdlBloatTest, GeometryLevelsKeepTheFullListUnlessTheyHalveIt) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  // The generated geoset's first level only takes free collapses and keeps
  // over 90 % of its indices; the second goes far below.
  Chunks stored = Parse(Generated("gen", "geometry"));
  const Bytes &geometry = stored.data[3000];
  TArray<uint8_t> out;
  uint32_t classFlags = 0;
  ASSERT_TRUE(MdlDecompGeometry(geometry.data(), geometry.data() + geometry.size(), &out, &classFlags));
  EXPECT_EQ(classFlags, 0x1234u);
  // The first geoset follows the cloth section, whose size the header gives.
  Bytes bloated(out.Ptr(), out.Ptr() + out.Count());
  // Skips the sections before the cloth section: the 84-byte expanded header and the fixed parts
  // after it, 282 bytes in all. These sizes hold for this generated file, so a change to the
  // generator needs a matching change here.
  size_t at = 84 + 56 + (24 + 7 + 16) + 16 + 27 + 3 + 9 + 8 + 16 + 8 + 8;
  at += 8 + mdltest::Get32(bloated, at);
  at += 16 + 24 + 48;
  uint32_t I = mdltest::Get32(bloated, at + 4), L1 = mdltest::Get32(bloated, at + 8),
           L2 = mdltest::Get32(bloated, at + 12);
  EXPECT_EQ(I, 216u);
  // The first level reports the full count of 216, which shows that its slightly shorter list was
  // not kept.
  EXPECT_EQ(L1, I);
  // The limit is 0.9 * 216 = 194.4, and since the count must also divide by 3, the largest that
  // passes is 192.
  EXPECT_LT(L2, 0.9 * I);
  EXPECT_EQ(L2 % 3, 0u);
}

TEST_F(MdlBloatTest, SmallChunksAndTheFailureReport) {
  LogCapture log;
  // Each chunk takes a different path: 3000 is tiny but valid and yields nothing, 3004 has a wrong
  // version, 3003 loses its version word, 3006 keeps it, 3002 is too short and is passed over, and
  // 3007 has no groups. The failures of 3004 and 3007 make the result false.
  Bytes stored = Riff(2, {{3000, Bytes(3, 0)},
                          {3004, Words({2, 5})},
                          {3003, Words({1, 7, 9})},
                          {3006, Words({1, 7, 9})},
                          {3002, Bytes(6, 0)},
                          {3007, Words({1, 0})}});
  EXPECT_FALSE(Bloat(0x200, stored));
  Chunks model = Parse(Read(0x200, 2)), collision = Parse(Read(0x200, 11));
  EXPECT_EQ(model.type, 2);
  // The good chunks are still written, while the failed 3004 leaves no 4006 behind.
  EXPECT_EQ(model.order, (std::vector<uint32_t>{4005, 4009}));
  EXPECT_EQ(model.data[4005], Words({7, 9}));
  EXPECT_EQ(model.data[4009], Words({1, 7, 9}));
  // The class flags chunk is there although neither geometry nor animation supplied flags.
  EXPECT_EQ(collision.order, std::vector<uint32_t>{4012});
  EXPECT_EQ(collision.data[4012], Words({1, 0, 0}));
  EXPECT_EQ(log.Lines(), (Lines{"Model Decomp failed on '0x000200' chunk 3004 size 8 flags 0",
                                "checksum " + [] {
                                  char t[16];
                                  Bytes b = Words({2, 5});
                                  snprintf(t, sizeof(t), "%x", MdlDecompChecksum(b.data(), 8));
                                  return std::string(t);
                                }(),
                                "Model Decomp failed on '0x000200' chunk 3007 size 8 flags 0",
                                "checksum " + [] {
                                  char t[16];
                                  Bytes b = Words({1, 0});
                                  snprintf(t, sizeof(t), "%x", MdlDecompChecksum(b.data(), 8));
                                  return std::string(t);
                                }()}));
  const uint8_t abc[] = {'a', 'b', 'c'};
  // Starting from the seed, the sum is 0x4416AE20 after 'a', 0x882D5F94 after 'b' and 0x105ABCF6
  // after 'c'.
  EXPECT_EQ(MdlDecompChecksum(abc, 3), 0x105ABCF6u);

  // Only a geometry chunk: 4000 alone, 4012 with its class flags.
  Bytes header(48, 0);
  // This header byte comes back as the geometry word of chunk 4012.
  header[36] = 0x21;
  EXPECT_TRUE(Bloat(0x201, Riff(2, {{3000, header}, {3002, Words({2, 0})}})));
  model = Parse(Read(0x201, 2));
  collision = Parse(Read(0x201, 11));
  EXPECT_EQ(model.order, std::vector<uint32_t>{4000});
  Bytes want = header;
  // The 48 stored bytes grow to 84, and with this nearly empty header the added 36 are zero.
  want.resize(84, 0);
  EXPECT_EQ(model.data[4000], want);
  EXPECT_EQ(collision.data[4012], Words({1, 0x21, 0}));
  EXPECT_EQ(collision.data[4004], Words({2, 0}));
}

TEST_F(MdlBloatTest, OtherTypesAreLeftAlone) {
  // Not a model: nothing written, true.
  EXPECT_TRUE(Bloat(0x300, Riff(1, {{3000, Bytes(48, 0)}})));
  // One byte is too short to hold a type, and is treated like any other data that is not a model.
  EXPECT_TRUE(Bloat(0x300, Bytes{'x'}));
  EXPECT_FALSE(Has(0x300, 2));
  EXPECT_FALSE(Has(0x300, 11));
}

TEST_F(MdlBloatTest, ReadOnlyArchiveStoresNothing) {
  // SetUp has already created the archive with write access, so it exists and can be reopened for
  // reading.
  Open(FILE_OPEN_READ);
  LogCapture log;
  EXPECT_FALSE(Bloat(0x310, Riff(2, {{3002, Words({2, 0})}})));
  EXPECT_FALSE(Has(0x310, 2));
  EXPECT_FALSE(Has(0x310, 11));
  Lines lines = log.Lines();
  // Stops the test here if nothing was logged, because back() on an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "MdlBloat: unable to open the streams of file 310 for writing");
}

TEST_F(MdlBloatTest, SplitBloatWritesTheImagesSecond) {
  Bytes stored = Riff(5, {{3003, Words({1, 7})}, {4003, Bytes{1, 2, 3}}, {4010, Bytes{4, 5}}});
  // The record reads this test's stored bytes in place, so they have to outlive the second call.
  MdlBloatState *state = nullptr;
  EXPECT_TRUE(Bloat(0x400, stored, &state));
  EXPECT_TRUE(state);
  EXPECT_TRUE(Has(0x400, 2));
  EXPECT_TRUE(Has(0x400, 11));
  EXPECT_FALSE(Has(0x400, 1));
  // Zero bytes and null data are enough here, because the record still has the stored container
  // open.
  EXPECT_TRUE(IMdlDecompBloat(0x400, 0, nullptr, &state));
  EXPECT_FALSE(state);
  EXPECT_EQ(Read(0x400, 1), (Bytes{1, 2, 3}));
  EXPECT_EQ(Read(0x400, 12), (Bytes{4, 5}));
  EXPECT_EQ(Parse(Read(0x400, 2)).type, 5);

  // Type 2 is done in the first call; type 5 without images writes none.
  EXPECT_TRUE(Bloat(0x401, Riff(2, {{3003, Words({1, 7})}}), &state));
  // The second call above had cleared the pointer, so this bloat began with a new record and freed
  // it again within one call.
  EXPECT_FALSE(state);
  EXPECT_TRUE(Bloat(0x402, Riff(5, {{3003, Words({1, 7})}})));
  // Missing images do not turn the result of a type 5 bloat into false.
  EXPECT_FALSE(Has(0x402, 1));
  EXPECT_FALSE(Has(0x402, 12));

  // The impostor unpacker reads stream 0 itself.
  EXPECT_FALSE(IMdlDecompUnpackUiImpostor(0x403));
  // Before this write the file had no stream 0 and the unpacker returned false.
  Write(0x403, 0, stored);
  EXPECT_TRUE(IMdlDecompUnpackUiImpostor(0x403));
  EXPECT_EQ(Read(0x403, 12), (Bytes{4, 5}));
}

TEST_F(MdlBloatTest, GeometryChunkLimits) {
  struct Case {
    const char *what;
    Bytes chunk;
    bool ok;
    size_t bytes;
  } cases[] = {
      {"three bytes", Bytes(3, 0), true, 0},
      {"bare header", Bytes(48, 0), true, 84},
      {"trailing byte", Bytes(49, 0), false, 0},
      {"short header", Bytes(20, 0), false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TArray<uint8_t> out;
    uint32_t classFlags = 7;
    EXPECT_EQ(MdlDecompGeometry(c.chunk.data(), c.chunk.data() + c.chunk.size(), &out, &classFlags), c.ok);
    // Size is compared for accepted chunks alone; after a failure the output has no defined
    // contents, and the bloater empties it.
    if (c.ok) {
      EXPECT_EQ(out.Count(), c.bytes);
    }
  }
  // Five lights are one too many; a header count of 255 is invalid.
  Bytes lights(48, 0);
  lights[8] = 0x02;
  // Appended after the 48-byte header, and the resize adds five records of 28 bytes, giving 48 + 4
  // + 140 = 192. The data is long enough for its count, so the count itself is what gets refused.
  Put32(&lights, 5);
  lights.resize(lights.size() + 5 * 28);
  Bytes materials(48, 0);
  materials[24] = 255;
  for (const Bytes &chunk : {lights, materials}) {
    TArray<uint8_t> out;
    uint32_t classFlags;
    EXPECT_FALSE(MdlDecompGeometry(chunk.data(), chunk.data() + chunk.size(), &out, &classFlags));
  }
}

}  // namespace
