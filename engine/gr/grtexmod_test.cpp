/*
 * Exercises the texture changes through their public calls and then looks at the queue heads, the
 * marked region, the log and the texels. The fixture swaps in fake files, whose reads can be held
 * open so that changes have to queue, and switches the budget off so that only the budget test
 * depends on it. Read plays the back end: it works off a texture's queue and returns level 0.
 * Textures passed through Keep are closed in TearDown, which then checks that no texture records
 * are left.
 */
#include "engine/gr/grtexmod.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/testing/grfakefiles.h"

namespace {

typedef std::function<uint32_t(uint32_t x, uint32_t y)> PixelFn;

// An ARGB 8888 level 0 of dims filled by fn.
void **Pixels(Coord2u dims, const PixelFn &fn) {
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  for (uint32_t y = 0; y < dims.y; ++y)
    for (uint32_t x = 0; x < dims.x; ++x)
      BytePutLe32((uint8_t *)bits[0] + 4 * (y * dims.x + x), fn(x, y));
  return bits;
}

std::vector<uint8_t> DdsOf(Coord2u dims, const PixelFn &fn) {
  void **bits = Pixels(dims, fn);
  TArray<uint8_t> file;
  EXPECT_TRUE(GrImageEncode(&file, u"dds", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1));
  GrImageFree(bits);
  return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

// Each texel carries its own position, x in the low byte and y in the next, so a misplaced copy
// shows: Dest(5, 3) is 0xFF000305. Source differs in its upper bytes. Both sides must stay within
// 256.
uint32_t Dest(uint32_t x, uint32_t y) {
  return 0xFF000000 | (y << 8) | x;
}
uint32_t Source(uint32_t x, uint32_t y) {
  return 0x80AB0000 | (y << 8) | x;
}

class GrTextureMod : public testing::Test {
protected:
  void SetUp() override {
    fake.Install();
    log = LogQueueOpen(0);
    count = GrTextureGetCount();
    GrTextureSetModifyBudget(false);
    GrTextureResetFrameBudget();
  }
  // The handles are closed before the count is compared. A test that closes a texture itself must
  // not pass it to Keep, or it would be closed twice.
  void TearDown() override {
    for (HGrTexture t : made)
      HandleClose(t);
    EXPECT_EQ(GrTextureGetCount(), count) << "records left behind";
    GrTextureSetModifyBudget(true);
    GrTextureResetFrameBudget();
    LogQueueClose(log);
    fake.Restore();
  }
  HGrTexture Keep(HGrTexture t) {
    made.push_back(t);
    return t;
  }
  HGrTexture Make(Coord2u dims, const PixelFn &fn, uint32_t flags) {
    void **bits = Pixels(dims, fn);
    HGrTexture t = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, flags);
    GrImageFree(bits);
    return Keep(t);
  }
  CIGrTexture2dData *Data(HGrTexture t) {
    return static_cast<CIGrTexture2dData *>(GrTextureFromHandle(t)->m_data);
  }
  uint32_t Id(HGrTexture t) { return (uint32_t)GrTextureGetId(GrTextureFromHandle(t)); }
  // Level 0 as the back end reads it: describing the texture first works
  // off its queue, as the back end's fetch does.
  std::vector<uint32_t> Read(HGrTexture t) {
    uint32_t dims[2], levels, flags;
    // Must come before the buffer is sized: queued changes run here and may alter the dimensions,
    // as a removed level does.
    DdiTextureDescribe(Id(t), dims, &levels, &flags);
    std::vector<uint32_t> texels(dims[0] * dims[1]);
    DdiTextureBlt(Id(t), texels.data(), GR_FORMAT_ARGB8888, 4 * dims[0], 0);
    return texels;
  }
  // Empties the queue, so each call returns only what was logged since the one before.
  std::vector<std::u16string> Logged() {
    std::vector<std::u16string> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(log, &severity))
      lines.push_back(text);
    return lines;
  }

  FakeFiles fake;
  LogQueue *log;
  uint32_t count;
  std::vector<HGrTexture> made;
};

TEST_F(GrTextureMod, BltAllCopiesOnlyThePartThatFits) {
  struct Case {
    const char *what;
    bool empty;  // an empty modifiable texture: what the blit leaves is zero
  };
  const Case cases[] = {{"with pixels", false}, {"empty", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Coord2u big(128, 128);
    HGrTexture dest = c.empty ? Keep(GrTextureCreateModifiable(GR_FORMAT_ARGB8888, big, 0,
                                                               GR_TEXTURE_SINGLE_LEVEL))
                              : Make(big, Dest, GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture source = Make(Coord2u(64, 64), Source, 0);
    Read(dest);  // the back end has fetched it: later changes are regions
    GrTextureSubmitChanges();
    GrTextureBltAll(dest, Coord2u(96, 96), source, 0);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(Data(dest)->m_modHead, nullptr) << "both ready: applied at once";
    // Left out for the empty texture: its first blit allocates the pixels and marks the whole
    // texture instead of a region.
    if (!c.empty) {
      Rect2u region = Data(dest)->m_region;
      EXPECT_EQ((std::vector<uint32_t>{region.x0, region.y0, region.x1, region.y1}),
                (std::vector<uint32_t>{96, 96, 128, 128}));
    }
    std::vector<uint32_t> texels = Read(dest);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 128; ++y) {
      for (uint32_t x = 0; x < 128; ++x) {
        // Only a quarter of the source fits, its texels 0 to 31 each way. At (100, 97) the result
        // must be Source(4, 1), which is 0x80AB0104.
        uint32_t want = x >= 96 && y >= 96 ? Source(x - 96, y - 96) : c.empty ? 0 : Dest(x, y);
        wrong += texels[y * 128 + x] != want;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(GrTextureMod, BltOutsideTheTextureIsLoggedAndChangesNothing) {
  HGrTexture dest = Make(Coord2u(16, 16), Dest, GR_TEXTURE_ENABLE_MODIFICATION);
  HGrTexture source = Make(Coord2u(8, 8), Source, 0);
  std::vector<uint32_t> before = Read(dest);
  // The position is pulled back to 16, the edge, which leaves a width of 0.
  GrTextureBlt(dest, Coord2u(4000, 2), source, Rect2u{0, 0, 8, 8}, 0, 0);
  // A full chain for 8 by 8 has levels 0 to 3, so level 4 is past the end in any case.
  GrTextureBlt(dest, Coord2u(0, 0), source, Rect2u{0, 0, 8, 8}, 4, 0);
  EXPECT_EQ(Logged(), (std::vector<std::u16string>{
                          u"ProcessBlt(): Rectangle entirely outside bounds",
                          u"ProcessBlt(): Level offset beyond available level data"}));
  EXPECT_EQ(Read(dest), before);
}

TEST_F(GrTextureMod, BudgetHoldsTheSixtyFirstChangeForTheNextFrame) {
  GrTextureSetModifyBudget(true);
  HGrTexture t = Make(Coord2u(4, 4), [](uint32_t, uint32_t) { return 0xFF000000u; },
                      GR_TEXTURE_ENABLE_MODIFICATION);
  // Each adjustment lifts every channel by one level.
  for (int i = 0; i < 61; ++i)
    GrTextureAdjustColor(t, 1.0f / 256, 1, 0, 1, 1);
  ASSERT_NE(Data(t)->m_modHead, nullptr);
  uint32_t texel = *(const uint32_t *)Data(t)->m_bits[0];
  // 60 steps of one level from black give 0x3C in each colour channel; the 61st change is the one
  // left in the queue.
  EXPECT_EQ(texel, 0xFF3C3C3Cu) << "60 applied at once";
  // A frame update alone does not give new budget, so the change has to stay until the reset
  // below.
  GrTextureFrameUpdate();
  EXPECT_NE(Data(t)->m_modHead, nullptr) << "the frame's budget is spent";
  GrTextureResetFrameBudget();
  GrTextureFrameUpdate();
  EXPECT_EQ(Data(t)->m_modHead, nullptr);
  texel = *(const uint32_t *)Data(t)->m_bits[0];
  EXPECT_EQ(texel, 0xFF3D3D3Du);
}

TEST_F(GrTextureMod, BltWaitsBehindTheSourcesOwnChanges) {
  fake.readsComplete = false;
  fake.files[u"s.dds"] = DdsOf(Coord2u(8, 8), [](uint32_t, uint32_t) { return 0xFF101010u; });
  HGrTexture source = Keep(GrTextureLoad(u"s.dds", GR_TEXTURE_ENABLE_MODIFICATION));
  HGrTexture dest = Make(Coord2u(8, 8), Dest, GR_TEXTURE_ENABLE_MODIFICATION);
  // The source's queue now gets the adjustment and then the blit, the destination's only the blit.
  // 0x10 raised by 2 gives 0x12; a blit that ran too early would show 0x10.
  GrTextureAdjustColor(source, 2.0f / 256, 1, 0, 1, 1);
  GrTextureBltAll(dest, Coord2u(0, 0), source, 0);
  ASSERT_NE(Data(source)->m_modHead, nullptr);
  ASSERT_NE(Data(dest)->m_modHead, nullptr);

  // The back end needs the destination: the source's read is finished, its
  // adjustment runs, then the blit.
  std::vector<uint32_t> texels = Read(dest);
  EXPECT_EQ(texels, std::vector<uint32_t>(64, 0xFF121212u));
  EXPECT_EQ(Data(source)->m_modHead, nullptr);
  EXPECT_EQ(Data(dest)->m_modHead, nullptr);
}

TEST_F(GrTextureMod, CopyOfALoadingTextureIsQueued) {
  fake.readsComplete = false;
  fake.files[u"s.dds"] = DdsOf(Coord2u(8, 8), Source);
  HGrTexture a = Keep(GrTextureLoad(u"s.dds", GR_TEXTURE_ENABLE_MODIFICATION));
  HGrTexture b = Keep(GrTextureDuplicate(a));
  ASSERT_EQ(Data(a), Data(b));
  // The queue of b then holds the copy from a and behind it the removal. The copy may run although
  // b is not ready; the removal then takes 8 by 8 down to 4 by 4, hence 16 texels.
  GrTextureRemoveLevel(b, true);  // b takes its own copy first
  ASSERT_NE(Data(a), Data(b));
  EXPECT_NE(Data(b)->m_modHead, nullptr) << "the copy waits for the read";
  std::vector<uint32_t> texels = Read(b);
  ASSERT_EQ(texels.size(), 16u);
  EXPECT_EQ(Logged(), std::vector<std::u16string>{});
  EXPECT_EQ(Read(a).size(), 64u) << "the original keeps its size";
}

TEST_F(GrTextureMod, ClosingTheLastHandleDropsQueuedChanges) {
  fake.readsComplete = false;
  fake.files[u"s.dds"] = DdsOf(Coord2u(8, 8), Source);
  HGrTexture source = Keep(GrTextureLoad(u"s.dds", 0));
  // Not passed to Keep, because the test closes it below.
  HGrTexture dest = GrTextureCreateModifiable(GR_FORMAT_ARGB8888, Coord2u(8, 8), 0, 0);
  GrTextureBltAll(dest, Coord2u(0, 0), source, 0);
  ASSERT_NE(Data(source)->m_modHead, nullptr);
  HandleClose(dest);
  // The blit sat in both queues, so dropping it for the closed destination must clear the source's
  // queue as well.
  EXPECT_EQ(Data(source)->m_modHead, nullptr);
  GrTextureFrameUpdate();  // nothing pending is left to run
}

TEST_F(GrTextureMod, RemovingLevelsStopsAtTheBlockSize) {
  struct Case {
    uint32_t format;
    Coord2u dims;
    uint32_t removals;  // before the last-level message
  };
  // 8 by 4 goes to 4 by 2 and 2 by 1, where the height is one texel. DXT1 has blocks of 4 by 4, so
  // 16 by 8 stops after one step at 8 by 4. Both still have levels left at that point.
  const Case cases[] = {{GR_FORMAT_ARGB8888, Coord2u(8, 4), 2}, {GR_FORMAT_DXT1, Coord2u(16, 8), 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    HGrTexture t = Keep(GrTextureCreateModifiable(c.format, c.dims, 0, 0));
    for (uint32_t i = 0; i < c.removals; ++i)
      GrTextureRemoveLevel(t, false);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(Data(t)->m_dims.x, c.dims.x >> c.removals);
    GrTextureRemoveLevel(t, false);
    EXPECT_EQ(Logged(),
              std::vector<std::u16string>{u"ProcessRemoveLevel(): Attempted to remove last level"});
    EXPECT_EQ(Data(t)->m_levels, ImgCalcLevelCount(c.dims) - c.removals);
  }
}

}  // namespace
