/*
 * These tests run the texture cache through its public calls and judge it by record count,
 * reference counts, use order and the files opened. Each test has its own local cache, whose
 * destructor asserts that nothing is referenced. That is why the tests that should pass release
 * whatever they acquired before they end, and close their texture handles separately. The death
 * tests break these rules on purpose.
 */
#include "yv/ui/game/controls/gmctltexturecache.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/frame/frplace.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/grtex.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uiicongen_test.h"

namespace {

class GmCtlTextureCacheTest : public UiCtlTest {
protected:
  // The vector is sized from the record count, so the whole order fits, least recently used first.
  std::vector<uint32_t> Order(const GmCtlTextureCache &cache) {
    std::vector<uint32_t> ids(cache.GetTextureCount());
    cache.GetUseOrder(ids.data(), (uint32_t)ids.size());
    return ids;
  }
};

TEST_F(GmCtlTextureCacheTest, ReleasedTextureIsFoundAgainWithoutLoading) {
  GmCtlTextureCache cache;
  HGrTexture first = nullptr, second = nullptr;
  cache.AcquireTexture(5000, &first);
  ASSERT_TRUE(first);
  EXPECT_EQ(Opened({5000}), std::set<uint32_t>{5000});
  cache.ReleaseTexture(5000);
  EXPECT_EQ(cache.GetTextureCount(), 1u);
  cache.AcquireTexture(5000, &second);
  // Gives a background load the chance to show up before the check that the file was not opened a
  // second time.
  Steps();
  EXPECT_TRUE(Opened({5000}).empty());
  // Each acquire hands out its own handle, so the textures behind the handles are compared, not
  // the handles.
  EXPECT_EQ(GrTextureFromHandle(first), GrTextureFromHandle(second));
  EXPECT_EQ(cache.GetReferenceCount(5000), 1u);
  HandleClose(first);
  HandleClose(second);
  cache.ReleaseTexture(5000);
}

// Use order: acquiring and fetching move a record last; releasing and
// preloading leave it in place; trimming frees from the front, skipping
// referenced records.
TEST_F(GmCtlTextureCacheTest, UseOrderAndTrim) {
  GmCtlTextureCache cache;
  for (uint32_t id : {1u, 2u, 3u})
    cache.AcquireTexture(id, nullptr);
  cache.PreloadTexture(4);
  cache.PreloadTexture(1);  // present: neither counted nor moved
  EXPECT_EQ(cache.GetReferenceCount(1), 1u);
  HGrTexture t;
  // Moves 1 from the front to the end: 1, 2, 3, 4 becomes 2, 3, 4, 1.
  cache.GetTexture(1, &t);
  HandleClose(t);
  cache.ReleaseTexture(2);
  EXPECT_EQ(Order(cache), (std::vector<uint32_t>{2, 3, 4, 1}));
  // Neither limit is below the count of 4, so nothing may go, although 2 and 4 are unreferenced by
  // now.
  cache.Trim(4);
  cache.Trim(10);
  EXPECT_EQ(cache.GetTextureCount(), 4u);
  cache.Trim(1);  // 2 and 4 are free; 3 and 1 are referenced
  EXPECT_EQ(Order(cache), (std::vector<uint32_t>{3, 1}));
  cache.ReleaseTexture(1);
  cache.ReleaseTexture(3);
}

TEST_F(GmCtlTextureCacheTest, TrimFreesTheLeastRecentlyUsedUnreferenced) {
  GmCtlTextureCache cache;
  // 150 records: every fifth of the first 100 and every one of 100..139
  // stays referenced (20 + 40 = 60); the others are released in reverse,
  // so that release order does not decide.
  std::vector<uint32_t> referenced, released;
  for (uint32_t id = 1; id <= 150; ++id) {
    cache.AcquireTexture(id, nullptr);
    // Keeps the 20 multiples of five up to 100 and the 40 ids from 101 to 140. Released are 80 ids
    // of the first hundred and the 10 from 141 to 150.
    bool keep = (id <= 100 && id % 5 == 0) || (id > 100 && id <= 140);
    (keep ? referenced : released).push_back(id);
  }
  // If a release moved its record to the end, 150 would become the oldest of these and be freed
  // first.
  for (auto it = released.rbegin(); it != released.rend(); ++it)
    cache.ReleaseTexture(*it);
  ASSERT_EQ(referenced.size(), 60u);
  // Of 150 records 50 must go. Four of every five ids were released, so the fiftieth is 62, and
  // the freed ones are the released ids from 1 to 62.
  cache.Trim(100);
  EXPECT_EQ(cache.GetTextureCount(), 100u);
  for (uint32_t id : referenced)
    EXPECT_EQ(cache.GetReferenceCount(id), 1u) << id;
  // The 50 acquired first among the released ones are gone.
  std::vector<uint32_t> left = Order(cache);
  std::set<uint32_t> kept(left.begin(), left.end());
  for (size_t i = 0; i < released.size(); ++i)
    EXPECT_EQ(kept.count(released[i]), i < 50 ? 0u : 1u) << released[i];
  // The excess is 100, but only 40 unreferenced records are left to free.
  cache.Trim(0);  // only referenced ones are left
  EXPECT_EQ(cache.GetTextureCount(), 60u);
  for (uint32_t id : referenced)
    cache.ReleaseTexture(id);
}

// The generator's frames (256 x 256) and empty-slot icon (64 x 64), both
// 32-bit ARGB.
TEST_F(GmCtlTextureCacheTest, ConversionAppliesToTexturesLoadedAfterIt) {
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  GmCtlTextureCache cache;
  HGrTexture before, after;
  cache.AcquireTexture(265556, &before);
  GmCtlTextureConversion dxt = {GR_FORMAT_DXT1, 64, 64};
  cache.SetConversion(&dxt);
  cache.AcquireTexture(265559, &after);
  // Switched off before any step has run: the conversion is settled when the record is created, so
  // the pending copy must still arrive as DXT1.
  cache.SetConversion(nullptr);
  Steps();
  Coord2u dims = {0, 0};
  uint32_t levels, flags;
  GrTextureFromHandle(after)->m_data->GetDesc(&dims, &levels, &flags);
  EXPECT_EQ(GrTextureFromHandle(after)->m_data->GetFormat(), (uint32_t)GR_FORMAT_DXT1);
  EXPECT_EQ(dims.x, 64u);
  EXPECT_EQ(dims.y, 64u);
  // Acquired before the conversion was set, so this texture keeps its own format and its 256 units
  // of width.
  GrTextureFromHandle(before)->m_data->GetDesc(&dims, &levels, &flags);
  EXPECT_EQ(GrTextureFromHandle(before)->m_data->GetFormat(), (uint32_t)GR_FORMAT_ARGB8888);
  EXPECT_EQ(dims.x, 256u);
  for (HGrTexture t : {before, after})
    HandleClose(t);
  for (uint32_t id : {265556u, 265559u})
    cache.ReleaseTexture(id);
}

using GmCtlTextureCacheDeathTest = GmCtlTextureCacheTest;

TEST_F(GmCtlTextureCacheDeathTest, MisuseAsserts) {
  // The assert comes from the destructor, when the cache leaves its scope with a reference still
  // held. The pattern leaves out the parentheses, which would form a group in a regular
  // expression.
  EXPECT_DEATH(
      {
        GmCtlTextureCache cache;
        cache.AcquireTexture(1, nullptr);
      },
      "imageRecord->GetReferenceCount");
  EXPECT_DEATH(
      {
        GmCtlTextureCache cache;
        cache.ReleaseTexture(1);
      },
      "textureRecord");
  // Preloading creates the record, so the lookup succeeds and it is the missing reference that
  // asserts.
  EXPECT_DEATH(
      {
        GmCtlTextureCache cache;
        cache.PreloadTexture(1);
        HGrTexture t;
        cache.GetTexture(1, &t);
      },
      "textureRecord->GetReferenceCount");
}

}  // namespace
