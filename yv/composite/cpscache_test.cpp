// The composites' texture cache over a scratch archive: which file each
// mode reads, which requests share a node, and the scaled stand-in of a
// full-resolution file that has not arrived yet.
#include "yv/composite/cpscache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testing/grfakefiles.h"
#include "testing/files.h"

namespace {

// The result doubles as the key of the fake loader's open counts, so it has to be built by the
// same FileIdToPath call the cache uses.
std::u16string IdPath(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return path;
}

// A DDS file of ARGB pixels, left half `left`, right half `right`.
std::vector<uint8_t> Dds(Coord2u dims, uint32_t left, uint32_t right) {
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  // One little-endian word per pixel at byte offset 4 * (y * width + x). For a width of 4, columns
  // 0 and 1 get `left`, columns 2 and 3 `right`.
  for (uint32_t y = 0; y < dims.y; ++y)
    for (uint32_t x = 0; x < dims.x; ++x)
      BytePutLe32((uint8_t *)bits[0] + 4 * (y * dims.x + x), x < dims.x / 2 ? left : right);
  TArray<uint8_t> file;
  EXPECT_TRUE(GrImageEncode(&file, u"dds", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1));
  GrImageFree(bits);
  return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

class CompositeCacheTest : public testing::Test {
protected:
  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
  LogQueue *m_log = nullptr;
  FakeFiles m_textures;  // what the texture loader opens
  std::vector<HGrTexture> m_made;

  void SetUp() override {
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    // The cache asks for files with a null archive, so the scratch one has to be the default
    // before the first Get.
    FileSetDefaultArchive(m_archive);
    m_textures.Install();
    m_log = LogQueueOpen(0);
  }
  void TearDown() override {
    // These are the test's own duplicates; the cache holds separate handles, closed by the clear
    // below. The cache is static and outlives the fixture, so without that clear the next test
    // could find nodes of this one.
    for (HGrTexture t : m_made)
      HandleClose(t);
    CompositeTextureCacheClear();
    LogQueueClose(m_log);
    m_textures.Restore();
    // Null when the open in SetUp failed, as googletest runs TearDown even then.
    if (m_archive)
      HandleClose(m_archive);
  }
  // Closes the file before returning, so that a following Get sees it as arrived. A failed
  // ASSERT_TRUE leaves only this helper; the test itself goes on.
  static void Store(uint32_t fileId, const std::vector<uint8_t> &bytes) {
    HFile file = FileOpenId(fileId, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
  }
  HGrTexture Get(uint32_t fileId, uint32_t mode, bool *substitute) {
    HGrTexture t = CompositeTextureCacheGet(fileId, mode, substitute);
    EXPECT_TRUE(t);
    m_made.push_back(t);
    return t;
  }
  // Duplicates are objects of their own over one texture record.
  static const void *Object(HGrTexture t) { return GrTextureFromHandle(t)->m_data; }
  int Opens(uint32_t fileId) { return m_textures.opens[IdPath(fileId)]; }
  // Reading empties the queue, so a second call returns only what was logged in between.
  // Severities other than 2, the one the cache logs missing files with, are dropped.
  std::vector<std::string> Logged() {
    std::vector<std::string> out;
    unsigned severity;
    while (const char16_t *message = LogQueueRead(m_log, &severity)) {
      std::string line;
      for (const char16_t *c = message; *c; ++c)
        line += (char)*c;
      if (severity == 2)
        out.push_back(line);
    }
    return out;
  }
};

TEST_F(CompositeCacheTest, ModesReadTheirFilesIntoTheirOwnNodes) {
  Store(1000, Dds({8, 8}, 0xff0000ff, 0xff0000ff));
  Store(1001, Dds({4, 4}, 0xff00ff00, 0xff00ff00));
  // Starts as the opposite of the expected answer, so the check also proves that the call wrote
  // it.
  bool substitute = true;
  HGrTexture half = Get(1000, COMPOSITE_CACHE_HALF, &substitute);
  EXPECT_FALSE(substitute);
  EXPECT_EQ(Opens(1001), 1);  // the reduced companion
  HGrTexture dropped = Get(1000, COMPOSITE_CACHE_HALF_DROP, &substitute);
  EXPECT_FALSE(substitute);
  EXPECT_EQ(Opens(1000), 1);  // the file itself
  HGrTexture full = Get(1000, COMPOSITE_CACHE_FULL, &substitute);
  EXPECT_FALSE(substitute);
  // The three keys for id 1000 (0x3e8) are 0x800003e8 for half, 0x1800003e8 for the dropped level
  // and 0x3e8 for full.
  EXPECT_EQ(CompositeTextureCacheCount(), 3u);
  EXPECT_NE(Object(half), Object(dropped));
  EXPECT_NE(Object(full), Object(dropped));

  // Asked again, each mode gets its node back.
  EXPECT_EQ(Object(Get(1000, COMPOSITE_CACHE_HALF, nullptr)), Object(half));
  EXPECT_EQ(Object(Get(1000, COMPOSITE_CACHE_HALF_DROP, nullptr)), Object(dropped));
  EXPECT_EQ(Object(Get(1000, COMPOSITE_CACHE_FULL, nullptr)), Object(full));
  EXPECT_EQ(CompositeTextureCacheCount(), 3u);
  EXPECT_TRUE(Logged().empty());

  // The handles in m_made stay open here; only the cache's own are closed.
  CompositeTextureCacheClear();
  EXPECT_EQ(CompositeTextureCacheCount(), 0u);
}

TEST_F(CompositeCacheTest, MissingFullFileShowsItsCompanionScaledUntilItArrives) {
  Store(2001, Dds({4, 8}, 0xffff0000, 0xff0000ff));
  bool substitute = false;
  HGrTexture stand = Get(2000, COMPOSITE_CACHE_FULL, &substitute);
  EXPECT_TRUE(substitute);
  uint32_t dims[2], levels, flags;
  DdiTextureDescribe((uint32_t)GrTextureGetId(GrTextureFromHandle(stand)), dims, &levels, &flags);
  // The 4 x 8 companion doubled on both sides.
  EXPECT_EQ(dims[0], 8u);
  EXPECT_EQ(dims[1], 16u);
  std::vector<uint32_t> texels(dims[0] * dims[1]);
  DdiTextureBlt((uint32_t)GrTextureGetId(GrTextureFromHandle(stand)), texels.data(), GR_FORMAT_ARGB8888,
                4 * dims[0], 0);
  // The halves stay apart (the filter may blend their edges).
  uint32_t left = texels[8 * 8 + 2], right = texels[8 * 8 + 5];
  // Row 8 is sampled at column 2, inside the left half (columns 0 to 3), and at column 5, inside
  // the right half. Comparing red with blue instead of exact values leaves room for the filter.
  EXPECT_GT((left >> 16) & 0xff, left & 0xff) << std::hex << left;
  EXPECT_GT(right & 0xff, (right >> 16) & 0xff) << std::hex << right;
  // The companion is decoded as an image and scaled, so the texture loader is not asked for file
  // 2000.
  EXPECT_EQ(Opens(2000), 0);

  // Still missing: the same stand-in, nothing loaded.
  substitute = false;
  EXPECT_EQ(Object(Get(2000, COMPOSITE_CACHE_FULL, &substitute)), Object(stand));
  EXPECT_TRUE(substitute);
  EXPECT_EQ(Opens(2000), 0);

  // Arrived: the file itself replaces the stand-in.
  Store(2000, Dds({8, 16}, 0xff00ff00, 0xff00ff00));
  HGrTexture real = Get(2000, COMPOSITE_CACHE_FULL, &substitute);
  EXPECT_FALSE(substitute);
  EXPECT_EQ(Opens(2000), 1);
  EXPECT_NE(Object(real), Object(stand));
  EXPECT_EQ(CompositeTextureCacheCount(), 1u);
  EXPECT_TRUE(Logged().empty());
}

// The rows use ids of their own, because a second request for a cached id and mode would return
// the node without logging.
TEST_F(CompositeCacheTest, MissingFilesGiveALoggedPlaceholder) {
  struct Case {
    const char *name;
    uint32_t fileId, mode;
    const char *line;
  } cases[] = {
      {"full without companion", 3000, COMPOSITE_CACHE_FULL, "Composite texture file 3000 missing."},
      {"half", 3100, COMPOSITE_CACHE_HALF, "Composite texture file 3101 missing."},
      {"dropped level", 3200, COMPOSITE_CACHE_HALF_DROP, "Composite texture file 3200 missing."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool substitute = true;
    Get(c.fileId, c.mode, &substitute);
    // Only a scaled companion counts as a substitute; the loader's placeholder does not.
    EXPECT_FALSE(substitute);
    EXPECT_EQ(Logged(), std::vector<std::string>({c.line}));
  }
  // A corrupt companion is no stand-in either.
  Store(3301, {1, 2, 3});
  bool substitute = true;
  // File 3301 exists, but its three bytes do not decode, so the request ends in the same
  // placeholder path as the first row above.
  Get(3300, COMPOSITE_CACHE_FULL, &substitute);
  EXPECT_FALSE(substitute);
  EXPECT_EQ(Logged(), std::vector<std::string>({"Composite texture file 3300 missing."}));
}

}  // namespace
