/*
 * Checks the icon caches through the calls they make and the composed icons through their pixels.
 * Fake services log each request in g_made, so a cache hit shows as a log that did not grow. The
 * base fixture installs fake files and services before it starts a UI rig and the icon unit, and
 * takes them down in reverse. The derived fixture adds generated art, composes an icon into a
 * one-image list and reads its texels back.
 */
#include "yv/ui/uiicon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/frame/frrig_test.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgfmt.h"
#include "testing/files.h"
#include "testing/python.h"
#include "testing/ui/uikit.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiicon_internal.h"
#include "yv/ui/uiicongen_test.h"

namespace {

// Calls seen by FAKES since the last reset, in order of arrival; art keeps only a count for each
// file id.
struct Made {
  std::vector<uint32_t> items;
  std::vector<std::vector<uint32_t>> pvp, unlocks;
  std::map<uint32_t, int> art;  // loads by file id
};
Made g_made;

// Items get a solid colour made from their id, PvP items and unlocks a fixed one. The art entry
// still loads by path after counting, so composition works on the pixels of the fake files.
const UiIconServices FAKES = {
    [](uint32_t itemId) {
      g_made.items.push_back(itemId);
      return GrBuildSolidTexture(0xFF000000 | itemId);
    },
    [](uint32_t fileId, uint32_t itemFlags, uint32_t variant, uint32_t material) {
      g_made.pvp.push_back({fileId, itemFlags, variant, material});
      return GrBuildSolidTexture(0xFF102030);
    },
    [](uint32_t fileId, uint32_t itemFlags) {
      g_made.unlocks.push_back({fileId, itemFlags});
      return GrBuildSolidTexture(0xFF302010);
    },
    [](uint32_t fileId, uint32_t flags) {
      ++g_made.art[fileId];
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(fileId, path);
      return GrTextureLoad(path, flags);
    },
};

// Keys from the most to the least recently used: front is the latest, back the next to be evicted.
std::vector<uint32_t> Recency(UiIconCacheKind kind) {
  std::vector<uint32_t> keys;
  UiIconGetCache(kind).ForEachByRecency([&](uint32_t key) { keys.push_back(key); });
  return keys;
}

class UiIconTest : public testing::Test {
protected:
  // The files and services must be in place before UiIconInit, which loads the overlay art.
  void SetUp() override {
    g_made = {};
    m_files.readsComplete = true;
    m_files.Install();
    UiIconSetServices(&FAKES);
    m_rig = std::make_unique<UiRig>(FrameRigOptions());
    UiIconInit();
  }
  // The icon unit closes its textures while the rig still exists, so it goes first.
  void TearDown() override {
    UiIconShutdown();
    m_rig.reset();
    UiIconSetServices(nullptr);
    m_files.Restore();
  }
  // Closes the caller's reference at once, which leaves only the cache's own.
  void Get(uint32_t itemId) { HandleClose(UiIconGetItem(itemId)); }

  FakeFiles m_files;
  std::unique_ptr<UiRig> m_rig;
};

TEST_F(UiIconTest, ItemCacheEvictsTheLeastRecentlyUsedIcon) {
  for (uint32_t id = 1; id <= UI_ICON_ITEM_CACHE; ++id)
    Get(id);
  EXPECT_EQ(g_made.items.size(), 54u);
  Get(1);  // item 1 is now the most recently used; item 2 the least
  EXPECT_EQ(g_made.items.size(), 54u) << "a cached icon is not built again";
  EXPECT_EQ(Recency(UI_ICON_CACHE_ITEM).front(), 1u);
  // The order is now 1, 54, 53 down to 2, so the 55th id pushes out 2 and leaves 3 last. Fetching
  // 2 again then pushes out 3.
  Get(55);
  EXPECT_EQ(g_made.items.size(), 55u);
  const UiIconCache &cache = UiIconGetCache(UI_ICON_CACHE_ITEM);
  EXPECT_EQ(cache.Size(), 54u);
  EXPECT_FALSE(cache.Holds(2));
  EXPECT_TRUE(cache.Holds(1));
  EXPECT_EQ(Recency(UI_ICON_CACHE_ITEM).back(), 3u);
  Get(2);
  EXPECT_EQ(g_made.items.back(), 2u) << "the evicted icon is built again";
  EXPECT_FALSE(cache.Holds(3));

  // The caller's reference outlives the entry.
  HGrTexture mine = UiIconGetItem(4);
  // The object is noted before the drop; resolving the same handle to it afterwards shows that the
  // caller's reference kept it alive.
  GrTextureObject *object = GrTextureFromHandle(mine);
  UiIconDropItem(4);
  EXPECT_EQ(GrTextureFromHandle(mine), object);
  HandleClose(mine);
}

// A dropped icon's room goes to the next one, and a cache starts empty
// again after a shutdown.
TEST_F(UiIconTest, DroppedIconsLeaveTheirRoom) {
  // The second round finds leftovers: an icon that survived the shutdown would be a hit, and fewer
  // than 56 builds would be counted.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    g_made.items.clear();
    for (uint32_t id = 1; id <= UI_ICON_ITEM_CACHE; ++id)
      Get(id);
    UiIconDropItem(1);
    UiIconForgetItem(2);
    // Two removals leave 52 entries, so ids 55 and 56 bring the cache back to 54 and id 3, the
    // oldest, stays.
    Get(UI_ICON_ITEM_CACHE + 1);
    Get(UI_ICON_ITEM_CACHE + 2);
    const UiIconCache &cache = UiIconGetCache(UI_ICON_CACHE_ITEM);
    EXPECT_EQ(cache.Size(), UI_ICON_ITEM_CACHE);
    EXPECT_TRUE(cache.Holds(3)) << "nothing was evicted";
    EXPECT_EQ(g_made.items.size(), UI_ICON_ITEM_CACHE + 2u);
    UiIconShutdown();
    UiIconInit();
  }
}

TEST_F(UiIconTest, ForgettingAnItemRebuildsItsIconAndTellsTheListeners) {
  // Static, because the frame procedure is a lambda without captures and could not reach a local.
  // It keeps its contents between runs, hence the clear.
  static std::vector<uintptr_t> s_heard;
  s_heard.clear();
  uint32_t listener = FrameCreate(0, 0, 7,
                                  [](const FrameMsgHdr *hdr, void *param, void *extra) {
                                    if (hdr->msgId == UI_MSG_ITEM_ICON_CHANGED)
                                      s_heard.push_back((uintptr_t)param);
                                    return FrameDefProc(hdr, param, extra);
                                  },
                                  nullptr, nullptr);
  FrameRegisterMessage(listener, UI_MSG_ITEM_ICON_CHANGED);
  const struct {
    bool forget;
    std::vector<uintptr_t> heard;
  } CASES[] = {{true, {9}}, {false, {}}};
  // Both calls must cause a rebuild, so builds go from 1 to 2 either way; only forgetting may
  // reach the listener.
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.forget ? "forget" : "drop");
    // The case before ends with item 9 cached, which would make the first fetch a hit and the
    // count 0.
    UiIconDropItem(9);
    s_heard.clear();
    g_made.items.clear();
    Get(9);
    Get(9);
    EXPECT_EQ(g_made.items.size(), 1u);
    c.forget ? UiIconForgetItem(9) : UiIconDropItem(9);
    EXPECT_EQ(s_heard, c.heard);
    Get(9);
    EXPECT_EQ(g_made.items.size(), 2u);
  }
  FrameDestroy(listener);
}

TEST_F(UiIconTest, PvpIconsAreKeyedByIndexAndVariant) {
  uint32_t index = 0;
  // Looks for the first record with a nonzero key. It starts at 1, because index 0 asserts in
  // UiIconGetPvpItem.
  for (uint32_t i = 1; i < ITEM_PVP_ITEM_COUNT && !index; ++i)
    if (ConstItemPvpGet(i)->key)
      index = i;
  ASSERT_NE(index, 0u);
  const ConstItemPvp *record = ConstItemPvpGet(index);
  // Four fetches of two variants: the second pair must be hits, leaving two entries and two
  // builds.
  for (uint32_t variant : {0u, 1u, 0u, 1u})
    HandleClose(UiIconGetPvpItem(index, variant));
  const UiIconCache &cache = UiIconGetCache(UI_ICON_CACHE_PVP_ITEM);
  EXPECT_EQ(cache.Size(), 2u);
  // The literal 340 pins the multiplier GetIconPair takes from ITEM_PVP_ITEM_COUNT.
  EXPECT_TRUE(cache.Holds(index * 340));
  EXPECT_TRUE(cache.Holds(index * 340 + 1));
  // Also pins the argument order: file, flags, variant, then class.
  EXPECT_EQ(g_made.pvp, (std::vector<std::vector<uint32_t>>{
                            {record->key, record->flags, 0, record->itemClass},
                            {record->key, record->flags, 1, record->itemClass}}));

  const ConstItemPvpUnlock *unlock = ConstItemPvpGetUnlock(5);
  HandleClose(UiIconGetPvpUnlock(5));
  HandleClose(UiIconGetPvpUnlock(5));
  EXPECT_EQ(g_made.unlocks, (std::vector<std::vector<uint32_t>>{{unlock->key, unlock->modifiers}}));

  UiIconShutdown();
  // The reference is still valid, since a shutdown empties the static cache and does not destroy
  // it.
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(UiIconGetCache(UI_ICON_CACHE_PVP_UNLOCK).Size(), 0u);
  UiIconInit();
}

// Each death statement runs in a child process, so the fixture's state is untouched here. The
// expected text is a regular expression, which is why the brackets of the last one are escaped.
TEST_F(UiIconTest, ZeroIdsAndASecondInitAreFatal) {
  EXPECT_DEATH(UiIconGetItem(0), "itemId");
  EXPECT_DEATH(UiIconGetPvpItem(0, 1), "pvpIndex");
  EXPECT_DEATH(UiIconGetPvpUnlock(0), "unlockIndex");
  // The fixture has already made the first call, so this one is the second.
  EXPECT_DEATH(UiIconInit(), "!s_overlaysSkills");
  HFrameImageList list = UiIconCreateImageList(1, 0);
  uint32_t index = FrameImageListAllocImage(list);
  EXPECT_DEATH(UiIconComposeEffect(list, index, u""), "filename && filename\\[0\\]");
  HandleClose(list);
}

// ---- Composition, read back from the image lists ------------------------------

struct Rgb {
  uint32_t r, g, b;
  // Max minus min: moving every channel a fraction of the way to one grey
  // scales it by what is left, whatever weights make the grey.
  float Chroma() const { return (float)(std::max({r, g, b}) - std::min({r, g, b})); }
};

class UiIconComposeTest : public UiIconTest {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python to make the art";
    // The art goes into the fake files before the base SetUp, whose UiIconInit reads the overlays.
    UiIconTestLoadArt(&m_files, m_scratch.Native("art"));
    UiIconTest::SetUp();
    for (uint32_t s = 1; s < SKILLS && !(m_elite && m_plain); ++s) {
      const ConstSkill *skill = ConstSkillGet(s);
      if (!UiSkillGetIconFileId(s))
        continue;
      uint32_t &slot = (skill->flags & 4) ? m_elite : m_plain;
      // Fills each slot once, and only with a skill whose icon file differs from that of the skill
      // already found, so the two never share an entry in the fake files.
      if (!slot && UiSkillGetIconFileId(s) != UiSkillGetIconFileId(m_elite ? m_elite : m_plain))
        slot = s;
    }
    ASSERT_TRUE(m_elite && m_plain);
    // Both skills get the same picture, so a difference between their composed icons comes from
    // the frame.
    UiIconTestPutSkillIcon(&m_files, m_scratch.Native("art"), 0, UiSkillGetIconFileId(m_plain));
    UiIconTestPutSkillIcon(&m_files, m_scratch.Native("art"), 0, UiSkillGetIconFileId(m_elite));
  }
  // The composed image, ARGB, 56 x 56.
  std::vector<uint32_t> Compose(uint32_t skill, uint32_t flags, uint32_t listFlags = 0) {
    HFrameImageList list = UiIconCreateImageList(1, listFlags);
    uint32_t index = FrameImageListAllocImage(list);
    UiIconComposeSkill(list, index, skill, flags);
    m_rig->Step(16);
    FramePoint size, pos;
    HGrTexture texture = FrameImageListCreateImageTexture(list, index, &size, &pos);
    uint32_t id = (uint32_t)GrTextureGetId(GrTextureFromHandle(texture));
    uint32_t dims[2], levels, texFlags;
    DdiTextureDescribe(id, dims, &levels, &texFlags);
    // The texture may be larger than the icon, so the whole of it is read with a row pitch of 4
    // bytes per texel and the top left 56 x 56 is copied out.
    std::vector<uint32_t> texels(dims[0] * dims[1]);
    DdiTextureBlt(id, texels.data(), GR_FORMAT_ARGB8888, 4 * dims[0], 0);
    std::vector<uint32_t> image(UI_ICON_SIZE * UI_ICON_SIZE);
    for (uint32_t y = 0; y < UI_ICON_SIZE; ++y)
      for (uint32_t x = 0; x < UI_ICON_SIZE; ++x)
        image[y * UI_ICON_SIZE + x] = texels[y * dims[0] + x];
    HandleClose(texture);
    HandleClose(list);
    return image;
  }
  static Rgb At(const std::vector<uint32_t> &image, uint32_t x, uint32_t y) {
    // Drops the alpha byte: 0xFF102030 gives 16, 32, 48.
    uint32_t p = image[y * UI_ICON_SIZE + x];
    return {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
  }

  ScratchFolder m_scratch;
  uint32_t m_elite = 0, m_plain = 0;
};

TEST_F(UiIconComposeTest, FramesAndMarksFollowTheSkillAndTheFlags) {
  // Row 4 lies inside the elite frame's bevel (5 wide) and below the skill
  // frame's (3 wide); the icon's gradient shows through elsewhere.
  for (uint32_t listFlags : {0u, UI_ICON_LIST_COMPRESSED}) {
    SCOPED_TRACE(listFlags);
    Rgb plain = At(Compose(m_plain, 0, listFlags), 28, 4);
    Rgb elite = At(Compose(m_elite, 0, listFlags), 28, 4);
    EXPECT_GT(elite.r, 200u) << "the elite frame's orange";
    EXPECT_NEAR((int)elite.g, 150, 24);
    EXPECT_LT(elite.b, 70u);
    EXPECT_GT(plain.r, 180u) << "the icon's red gradient";
    EXPECT_LT(plain.g, 90u);
  }
  // The gold frame on the edge; the empty slot's dark well without a skill;
  // the marks in their corners.
  std::vector<uint32_t> empty = Compose(0, UI_ICON_SKILL_MARK_A | UI_ICON_SKILL_MARK_B);
  Rgb well = At(empty, 28, 28);
  EXPECT_LT(well.r + well.g + well.b, 120u);
  // Mark A is sampled at 48, 8 near the top right and mark B at 12, 44 near the bottom left.
  Rgb markA = At(empty, UI_ICON_SIZE - 8, 8);
  EXPECT_GT(markA.g, 150u);
  EXPECT_LT(markA.r, 110u);
  Rgb markB = At(empty, 12, UI_ICON_SIZE - 12);
  EXPECT_GT(markB.r, 170u);
  EXPECT_LT(markB.g, 100u);
}

TEST_F(UiIconComposeTest, DisabledIconsKeepAQuarterOfTheirSaturation) {
  for (uint32_t listFlags : {0u, UI_ICON_LIST_COMPRESSED}) {
    SCOPED_TRACE(listFlags);
    std::vector<uint32_t> normal = Compose(m_plain, 0, listFlags);
    std::vector<uint32_t> disabled = Compose(m_plain, UI_ICON_SKILL_DISABLED, listFlags);
    // Inside the frame: the icon's gradient and its white triangle.
    for (auto [x, y] : {std::pair{10u, 10u}, {20u, 30u}, {45u, 8u}, {28u, 40u}}) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      float chroma = At(normal, x, y).Chroma();
      // A chroma of 160 should come back as 40, give or take 3 + 4.8; the share that grows with
      // chroma leaves room for losses in strong colours.
      EXPECT_NEAR(At(disabled, x, y).Chroma(), chroma * 0.25f, 3.0f + chroma * 0.03f);
    }
    // On a grey icon both sides of the check above would be near zero and it would prove nothing.
    EXPECT_GT(At(normal, 10, 10).Chroma(), 150.0f) << "a strongly coloured icon";
  }
  // The frame keeps its colour: it is drawn over the adjusted icon.
  EXPECT_EQ(At(Compose(m_plain, UI_ICON_SKILL_DISABLED), 1, 1).Chroma(),
            At(Compose(m_plain, 0), 1, 1).Chroma());
}

TEST_F(UiIconComposeTest, LockedIconsIgnoreTheSkill) {
  // Counts loads from here on; the locked picture has not been loaded yet in this test.
  g_made.art.clear();
  std::vector<uint32_t> locked = Compose(m_plain, UI_ICON_SKILL_LOCKED);
  EXPECT_EQ(g_made.art.count(UiSkillGetIconFileId(m_plain)), 0u) << "the skill's icon is not loaded";
  EXPECT_EQ(g_made.art[UI_ICON_ART_LOCKED], 1);
  // Skill 0 must not fall through to the empty slot: the locked flag is tested before the id.
  EXPECT_EQ(Compose(0, UI_ICON_SKILL_LOCKED), locked);
  Compose(m_elite, UI_ICON_SKILL_LOCKED);
  EXPECT_EQ(g_made.art[UI_ICON_ART_LOCKED], 1) << "loaded once and kept";
  Rgb body = At(locked, 10, 40);
  // Near-equal channels mean grey; the margin of 16 allows for small colour errors.
  EXPECT_LT(std::max({body.r, body.g, body.b}) - std::min({body.r, body.g, body.b}), 16u)
      << "the grey picture";
}

}  // namespace
