/*
 * Checks how material files in the QMAT format become materials. The tests hand Python expressions
 * to Make, which runs them through the FILES script and returns the bytes of one file per
 * expression. Those bytes reach the loader through FakeFiles, which stands in for the file system,
 * or straight from memory through FromData. The fixture installs the fake procedures, opens a log
 * queue and collects handles, then undoes this after the test. Results are judged by validity, by
 * the log lines and by the records the back end reads.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/utf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmat_internal.h"
#include "engine/gr/grtex2d.h"
#include "testing/python.h"

namespace {

// Material files written by Python's struct, one hex line per call of
// `make(...)` in the script's cases.
const char *FILES = R"(
import struct, sys
def chunk(tag, data): return tag + struct.pack('<I', len(data)) + data
def grmt(textures=0, arrays=0, transforms=0, sort=1, flags=0, types=0, masks=(1, 2, 3, 4)):
    return chunk(b'GRMT', struct.pack('<BBBBHH4I', arrays, textures, transforms, sort, flags,
                                      types, *masks))
def grsn(ops, arrays, transforms, flags, layers, shift=0):
    n = len(ops)
    head = 8 + 4 + 20
    data = struct.pack('<I', n)
    offs = []
    for i in range(5):
        field = 12 + 4 * i
        offs.append(head + 4 * n * i - field + (shift if i == 1 else 0))
    data += struct.pack('<5I', *offs)
    for a in (ops, arrays, transforms, flags, layers):
        data += struct.pack('<%di' % n, *a)
    return chunk(b'GRSN', data)
def qmat(*chunks, version=4): return b'QMAT' + struct.pack('<I', version) + b''.join(chunks)
for line in sys.stdin:
    print(eval(line).hex())
)";

// The script prints one hex line per input line, so file i belongs to exprs[i] only while the two
// counts agree.
std::vector<std::vector<uint8_t>> Make(const std::vector<std::string> &exprs) {
  std::string input;
  for (const std::string &e : exprs)
    input += e + "\n";
  std::vector<std::vector<uint8_t>> files;
  for (const std::string &hex : PythonRun(FILES, input))
    files.push_back(FromHex(hex));
  EXPECT_EQ(files.size(), exprs.size());
  return files;
}

// In-memory files keyed by path. A handle is the index in open plus one: the first Open returns 1
// and Lock subtracts the one again, which leaves null free to mean an unknown path. Closing
// removes nothing, so earlier handles keep their numbers.
struct FakeFiles {
  static std::map<std::u16string, std::vector<uint8_t>> files;
  static std::vector<std::u16string> open;
  static HFile Open(const char16_t *path, uint32_t, uint32_t *) {
    if (!files.count(path))
      return nullptr;
    open.push_back(path);
    return (HFile)(uintptr_t)open.size();
  }
  static bool IsReadComplete(HFile) { return true; }
  static const void *Lock(HFile file, uint32_t *bytes) {
    const std::vector<uint8_t> &d = files[open[(uintptr_t)file - 1]];
    *bytes = (uint32_t)d.size();
    return d.data();
  }
  static void Unlock(HFile, const void *) {}
  static void Close(HFile) {}
};
std::map<std::u16string, std::vector<uint8_t>> FakeFiles::files;
std::vector<std::u16string> FakeFiles::open;

class GrMaterialFileTest : public testing::Test {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python";
    prev = GrMaterialSetFileProcs({FakeFiles::Open, FakeFiles::IsReadComplete, FakeFiles::Lock,
                                   FakeFiles::Unlock, FakeFiles::Close});
    log = LogQueueOpen(0);
  }
  void TearDown() override {
    // Handles are closed while the fake procedures and the log queue are still in place, oldest
    // first, so textures go before the material made from them.
    for (HHandle h : handles)
      HandleClose(h);
    // TearDown also runs after a skip. Then prev holds only its default nulls, and installing them
    // would replace the procedures that are in use.
    if (log) {
      LogQueueClose(log);
      GrMaterialSetFileProcs(prev);
    }
  }
  HHandle Keep(HHandle h) {
    if (h)
      handles.push_back(h);
    return h;
  }
  std::vector<HGrTexture> Textures(size_t n) {
    std::vector<HGrTexture> v;
    for (size_t i = 0; i < n; ++i) {
      Coord2u dims(4, 4);
      void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
      // Sixteen pixels of four bytes make the 64 bytes. The fill value follows the size of
      // handles, which Keep extends after each texture, so neighbouring textures differ in
      // content.
      memset(bits[0], (int)(handles.size() + 1), 64);
      v.push_back(Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0)));
      GrImageFree(bits);
    }
    return v;
  }
  HGrMaterial FromData(const std::vector<uint8_t> &file, size_t textures,
                       std::vector<uint32_t> transforms = {}) {
    std::vector<HGrTexture> t = Textures(textures);
    return Keep(GrMaterialCreateFromData((uint32_t)file.size(), file.data(), (uint32_t)textures,
                                         t.data(), (uint32_t)transforms.size(),
                                         transforms.data(), 0));
  }
  // Reading empties the queue, so a call returns just the lines logged since the previous call.
  std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(log, &severity)) {
      // A UTF-16 unit needs at most three bytes in UTF-8; a surrogate pair needs four for its two
      // units.
      char utf8[LOG_MAX_CHARS * 3];
      UtfToUtf8(utf8, text, sizeof utf8);
      lines.push_back(utf8);
    }
    return lines;
  }
  CGrMaterial *M(HGrMaterial h) { return IGrMaterialFromHandle(h); }
  // Records of pass 0 through the back end's slot.
  std::vector<int32_t> Pass0(HGrMaterial h, uint32_t *count) {
    std::vector<int32_t> w(8 * DDI_STAGE_WORDS);
    // counts[0] goes in as 8, the records w has room for, and is read back as the number of
    // records in the pass.
    uint32_t counts[] = {8}, flags, last;
    GrCoreCallbacks()->shaderGetPass((uint32_t)M(h)->m_shader->m_id, 0, counts,
                                     (uint32_t *)w.data(), &flags, &last);
    *count = counts[0];
    return w;
  }

  GrMaterialFileProcs prev{};
  LogQueue *log = nullptr;
  std::vector<HHandle> handles;
};

// A bare qmat() is 8 bytes, so cutting it to 7 leaves the header one byte short, and versions 3
// and 5 sit on either side of the accepted 4. A header without chunks logs nothing, yet the
// material is still invalid.
TEST_F(GrMaterialFileTest, BadHeadersAreLoggedAndTheMaterialIsNotDrawn) {
  std::vector<std::vector<uint8_t>> f =
      Make({"qmat()[:7]", "qmat(version=3)", "qmat(version=5)", "b'XMAT' + qmat()[4:]", "qmat()"});
  struct Case {
    const char16_t *name;
    const char *message;
  } cases[] = {
      {u"short.mat", "Failed to load material from 'short.mat': No or insufficient data"},
      {u"v3.mat", "Failed to load material from 'v3.mat': Incorrect version"},
      {u"v5.mat", "Failed to load material from 'v5.mat': Incorrect version"},
      {u"sig.mat", "Failed to load material from 'sig.mat': Incorrect signature"},
      {u"empty.mat", nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].message ? cases[i].message : "no chunks");
    FakeFiles::files[cases[i].name] = f[i];
    HGrMaterial m = Keep(GrMaterialLoad(cases[i].name, 0, nullptr, 0, nullptr, 0));
    EXPECT_FALSE(IGrMaterialIsValid(M(m)));
    std::vector<std::string> expected;
    if (cases[i].message)
      expected.push_back(cases[i].message);
    EXPECT_EQ(Logged(), expected);
  }
  HGrMaterial missing = Keep(GrMaterialLoad(u"none.mat", 0, nullptr, 0, nullptr, 0));
  EXPECT_FALSE(IGrMaterialIsValid(M(missing)));
  HGrMaterial outside = Keep(GrMaterialLoad(u"../secret.mat", 0, nullptr, 0, nullptr, 0));
  EXPECT_FALSE(IGrMaterialIsValid(M(outside)));
  EXPECT_EQ(Logged(), (std::vector<std::string>{"Material 'none.mat' file not found",
                                                "Material '../secret.mat' file not found"}));
}

// Surplus textures or transform indices are logged but tolerated, while missing ones make the
// material invalid. The GRMT body packs to 4 + 2 * 2 + 4 * 4 = 24 bytes, so the chunk of 23 is one
// short; it is refused without a message.
TEST_F(GrMaterialFileTest, SettingsChunkChecksTexturesSortAndRanges) {
  std::vector<std::vector<uint8_t>> f = Make({
      "qmat(grmt(textures=2, sort=4))",
      "qmat(grmt(textures=2, sort=12))",
      "qmat(grmt(textures=0, transforms=1))",
      "qmat(grmt(textures=0, flags=0x81))",
      "qmat(chunk(b'GRMT', b'\\x00' * 23))",
      "qmat(grmt(arrays=9))",
  });
  struct Case {
    const char *name;
    size_t file, textures, transforms;
    bool valid;
    // Sort code 4 becomes 7 in a valid material only: the second case uses the same file with too
    // few textures and gets 2, as the other rejected cases do.
    uint32_t sortOrder;
    std::vector<std::string> messages;
  } cases[] = {
      {"more textures than expected", 0, 3, 0, true, 7,
       {"Material expected 2 textures but got 3."}},
      {"fewer textures than expected", 0, 1, 0, false, 2,
       {"Material expected 2 textures but got 1."}},
      {"sort code 12", 1, 2, 0, true, 2, {}},
      {"a transform too few", 2, 0, 0, false, 2,
       {"Embedded material expected 1 texture transform indices but got 0."}},
      {"a transform too many", 2, 0, 2, true, 2,
       {"Embedded material expected 1 texture transform indices but got 2."}},
      {"translucent by flag", 3, 0, 0, true, 2, {}},
      {"a short chunk", 4, 0, 0, false, 2, {}},
      {"too many arrays", 5, 0, 0, false, 2, {"Material texArrayRange 9 invalid."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HGrMaterial m = FromData(f[c.file], c.textures, std::vector<uint32_t>(c.transforms, 0));
    EXPECT_EQ(IGrMaterialIsValid(M(m)), c.valid);
    EXPECT_EQ(M(m)->m_sortOrder, c.sortOrder);
    EXPECT_EQ(Logged(), c.messages);
  }
  // The file's 0x81 must arrive as both of these shader flags; the mask ignores any others the
  // shader carries.
  HGrMaterial flagged = FromData(f[3], 0);
  EXPECT_EQ(M(flagged)->m_shader->m_flags & (GR_SHADER_TRANSLUCENT | 0x4000),
            GR_SHADER_TRANSLUCENT | 0x4000u);
}

// The records must hold converted values, not the file's own. Flags 0x400 become 0x800, for
// example, and the layer's transform 0 is a position in the caller's list {6}, so the back end
// sees 6.
TEST_F(GrMaterialFileTest, LayersReachTheBackEndConverted) {
  std::vector<std::vector<uint8_t>> f = Make({
      // One layer each: file op 0, flags, texArray, transform -1, texture 1.
      "qmat(grmt(textures=2), grsn([0], [-5], [-1], [0x11], [1]))",
      "qmat(grmt(textures=2), grsn([0], [-3], [-1], [0x3], [1]))",
      "qmat(grmt(textures=2, transforms=1), grsn([0], [0], [0], [0x400], [0]))",
  });
  struct Case {
    const char *name;
    size_t file;
    std::vector<uint32_t> transforms;
    int32_t texArray, texFlags, texTransform, texLayer;
  } cases[] = {
      {"texArray -5 is -2, flags 0x11 are 0x21", 0, {}, -2, 0x1000021, -1, 1},
      {"texArray -3 stays, flags 0x3 are 0", 1, {}, -3, 0x1000000, -1, 1},
      {"a transform index is the caller's", 2, {6}, 0, 0x800, 6, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HGrMaterial m = FromData(f[c.file], 2, c.transforms);
    ASSERT_TRUE(IGrMaterialIsValid(M(m)));
    uint32_t count;
    std::vector<int32_t> w = Pass0(m, &count);
    ASSERT_GE(count, 2u);
    // The record that reads the texture.
    int32_t *r = nullptr;
    for (uint32_t i = 0; i < count && !r; ++i)
      if (w[i * DDI_STAGE_WORDS + DDI_STAGE_TEX_LAYER] != -1)
        r = &w[i * DDI_STAGE_WORDS];
    ASSERT_TRUE(r);
    EXPECT_EQ(r[DDI_STAGE_TEX_LAYER], c.texLayer);
    EXPECT_EQ(r[DDI_STAGE_TEX_ARRAY], c.texArray);
    // Bit 0x1000000 is cleared on both sides, so it may be set or not: 0x1000021 is compared as
    // 0x21.
    EXPECT_EQ(r[DDI_STAGE_TEX_FLAGS] & ~0x1000000, c.texFlags & ~0x1000000);
    EXPECT_EQ(r[DDI_STAGE_TEX_TRANSFORM], c.texTransform);
  }
}

// With one layer the GRSN chunk is 52 bytes: 8 of tag and size, 4 of count, 20 of offsets and 20
// of arrays. Offsets count from their own field, so the texArray offset at byte 16 normally holds
// 20 and leads to 36; the shift moves it to 56. That is past the chunk but inside the file,
// because 64 zero bytes follow.
TEST_F(GrMaterialFileTest, MalformedLayersMakeTheMaterialInvalid) {
  std::vector<std::vector<uint8_t>> f = Make({
      // The texArray offset points past the chunk.
      "qmat(grmt(), grsn([0], [0], [-1], [0], [0], shift=20), b'\\0' * 64)",
      // A transform index past the caller's one index.
      "qmat(grmt(transforms=1), grsn([0], [0], [3], [0x400], [0]))",
      // No layers at all: the back end gets the fallback pass.
      "qmat(grmt())",
  });
  EXPECT_FALSE(IGrMaterialIsValid(M(FromData(f[0], 0))));
  // One index is expected and one is given, so the counts agree; it is the layer's 3 that is out
  // of range, as 0 is the only position.
  EXPECT_FALSE(IGrMaterialIsValid(M(FromData(f[1], 0, {0}))));
  HGrMaterial plain = FromData(f[2], 0);
  EXPECT_TRUE(IGrMaterialIsValid(M(plain)));
  uint32_t count;
  std::vector<int32_t> w = Pass0(plain, &count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(w[0], 0x10);
}

// Transform indices are part of a shader's identity: a and c both pass {1} and get the same
// object, while b passes {2} and gets its own. The file bytes are equal, so a and b still share
// m_source. The handles stay open until TearDown, so the first shader is alive when c is made.
TEST_F(GrMaterialFileTest, BinaryShadersShareOnlyWithEqualTransforms) {
  std::vector<std::vector<uint8_t>> f = Make({"qmat(grmt(transforms=1))"});
  HGrMaterial a = FromData(f[0], 0, {1});
  HGrMaterial b = FromData(f[0], 0, {2});
  HGrMaterial c = FromData(f[0], 0, {1});
  EXPECT_NE(M(a)->m_shader, M(b)->m_shader);
  EXPECT_EQ(M(a)->m_shader, M(c)->m_shader);
  EXPECT_EQ(static_cast<CGrShaderBinary *>(M(a)->m_shader)->m_source,
            static_cast<CGrShaderBinary *>(M(b)->m_shader)->m_source);
}

}  // namespace
