/*
 * Checks the tabard windows and the shared entries behind them through real frames, and the two
 * sizing functions with plain numbers. The window tests create tabards under a common parent, read
 * the id by message and look at the entry's count, description and material. The entry table lives
 * as long as the process, so the fixture compares the entry count before and after instead of
 * expecting zero. Each window test must therefore destroy its own windows and close the material
 * handles it was given.
 */
#include "yv/ui/uitabard.h"

#include <gtest/gtest.h>

#include "engine/gr/grmat.h"
#include "yv/guild/cli/guildcli_internal.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// Packed guild colours, shape, trim, emblem, pattern.
const uint32_t CAPE_A[UI_TABARD_CAPE_WORDS] = {0x12, 0x34, 0x56, 1, 2, 3, 4};
// A colour past the packed range, as a faulty server might send.
const uint32_t CAPE_B[UI_TABARD_CAPE_WORDS] = {0x21, 0x43, 0x1000, 0, 1, 2, 5};

class UiTabardTest : public UiCtlTest {
protected:
  // The composite's art cache reads the default archive: an empty one
  // here, where every cape part is missing.
  void SetUp() override {
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    // The default archive has to be in place before the base fixture starts.
    UiCtlTest::SetUp();
    m_before = UiTabardCount();
  }
  void TearDown() override {
    // Counted before the base fixture shuts down, so windows it would clean up itself still show
    // as a failure.
    EXPECT_EQ(UiTabardCount(), m_before) << "every window gave its tabard back";
    UiCtlTest::TearDown();
    HandleCloseSafe(m_archive);
  }
  HArchive m_archive = nullptr;
  // Variant 7 is not 0, so a request without a cape takes the path that passes no record. The
  // request is a local, which works because the window copies the cape while it is being created.
  uint32_t Make(const uint32_t *cape, uint32_t style = 0, uint32_t variant = 7) {
    UiTabardRequest request = {variant, cape};
    return FrameCreate(m_parent, style, 0, UiTabardProc, &request, nullptr);
  }
  uint32_t m_before = 0;
};

TEST_F(UiTabardTest, WindowsOfOneCapeShareAnEntryAndItsMaterial) {
  uint32_t a = Make(CAPE_A), b = Make(CAPE_A), big = Make(CAPE_A, UI_TABARD_STYLE_FULL_SIZE);
  uint32_t id = UiTabardGetId(a);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(UiTabardGetId(b), id);
  // Two windows of equal description, two references; the full-size window has an entry of its
  // own.
  EXPECT_EQ(UiTabardGetRefCount(id), 2u);
  EXPECT_NE(UiTabardGetId(big), id) << "the size bit is part of the description";
  EXPECT_EQ(UiTabardGetDesc(UiTabardGetId(big)).flags, (uint32_t)UI_TABARD_FULL_SIZE);
  EXPECT_EQ(UiTabardGetDesc(id).variant, 7u);
  EXPECT_EQ(UiTabardGetDesc(id).cape[6], 4u);

  EXPECT_EQ(UiTabardPeekMaterial(id), nullptr) << "built at the first draw";
  HGrMaterial first = UiTabardGetMaterial(a);
  ASSERT_NE(first, nullptr);
  HGrMaterial second = UiTabardGetMaterial(b);
  // Each call gives a new duplicate handle, so the materials behind the handles are compared, not
  // the handles.
  EXPECT_EQ(IGrMaterialFromHandle(second), IGrMaterialFromHandle(first));
  HandleClose(second);
  FrameDestroy(a);
  EXPECT_EQ(UiTabardGetRefCount(id), 1u);
  EXPECT_EQ(IGrMaterialFromHandle(UiTabardPeekMaterial(id)), IGrMaterialFromHandle(first))
      << "closing one window keeps the material";
  HandleClose(first);

  // Setting the same cape again keeps the entry and its material.
  UiTabardRequest same = {7, CAPE_A};
  // Window b holds the last reference now, so this would lose the material if the old entry were
  // released before the new one was acquired.
  FrameSendMessage(b, UI_TABARD_MSG_SET_CAPE, &same, nullptr);
  EXPECT_EQ(UiTabardGetId(b), id);
  EXPECT_NE(UiTabardPeekMaterial(id), nullptr);
  // Without a record the variant and flags still tell capes apart.
  UiTabardRequest none = {7, nullptr};
  FrameSendMessage(b, UI_TABARD_MSG_SET_CAPE, &none, nullptr);
  uint32_t bare = UiTabardGetId(b);
  EXPECT_NE(bare, id);
  // The windows have no tabard styles, so the missing cape accounts for the whole flags value.
  EXPECT_EQ(UiTabardGetDesc(bare).flags, (uint32_t)UI_TABARD_NO_CAPE);
  HGrMaterial blank = UiTabardGetMaterial(b);
  EXPECT_NE(blank, nullptr);
  HandleClose(blank);
  FrameDestroy(b);
  FrameDestroy(big);
}

// Both references must go before the id is free. The cape words then show that the reused id leads
// to the new entry and not to the old description.
TEST_F(UiTabardTest, TheIdOfAClosedCapeGoesToTheNextNewOne) {
  uint32_t a = Make(CAPE_A), b = Make(CAPE_A);
  uint32_t id = UiTabardGetId(a);
  FrameDestroy(a);
  FrameDestroy(b);
  EXPECT_EQ(UiTabardCount(), m_before);
  uint32_t c = Make(CAPE_B);
  EXPECT_EQ(UiTabardGetId(c), id);
  EXPECT_EQ(UiTabardGetDesc(id).cape[6], 5u);
  HGrMaterial material = UiTabardGetMaterial(c);
  EXPECT_NE(material, nullptr);
  HandleClose(material);
  FrameDestroy(c);
}

// The own guild's record as the guild client stores it from the server.
void StoreOwnGuild(uint32_t level, const uint32_t *cape) {
  GuildCliInfo info = {};
  info.guildId = 3;
  info.guid[0] = 9;
  info.level = level;
  for (uint32_t i = 0; i < UI_TABARD_CAPE_WORDS; ++i)
    info.cape[i] = cape[i];
  GuildCliStoreInfo(info, true);
  GuildCliContextOrNull()->guildId = 3;  // the player's own guild
}

TEST_F(UiTabardTest, OwnGuildWindowFollowsTheOwnGuildsCape) {
  RestartWithEventProps();
  if (!GuildCliContextOrNull())
    GTEST_SKIP() << "no guild context in this build";
  StoreOwnGuild(19, CAPE_A);  // below level 20: no cape yet
  // The null cape in the request is not looked at, since the own-guild style makes the window ask
  // the guild client.
  uint32_t own = Make(nullptr, UI_TABARD_STYLE_OWN_GUILD);
  uint32_t other = Make(CAPE_A);
  EXPECT_EQ(UiTabardGetId(own), 0u);
  StoreOwnGuild(20, CAPE_B);
  // An existing window reads the guild's cape again only on this message, so storing the new
  // record is not enough.
  FrameBroadcastMessage(UI_MSG_GUILD_DE, nullptr, nullptr);
  uint32_t id = UiTabardGetId(own);
  ASSERT_NE(id, 0u);
  // Own-guild windows use variant 0, not the 7 that Make puts in its request.
  EXPECT_EQ(UiTabardGetDesc(id).variant, 0u);
  EXPECT_EQ(UiTabardGetDesc(id).cape[6], 5u);
  EXPECT_EQ(UiTabardGetDesc(UiTabardGetId(other)).cape[6], 4u) << "other windows keep theirs";
  FrameDestroy(own);
  FrameDestroy(other);
  GuildCliClear();
}

// Covers windows that are too wide, too tall and exactly 1:2. At 300 x 100 the cape is 50 wide,
// from 125 to 175.
TEST(UiTabard, CapeIsCentredAtHalfAsWideAsHigh) {
  const struct {
    float w, h;
    FrameRect quad;
  } CASES[] = {
      {200, 200, {50, 0, 150, 200}},
      {40, 300, {0, 110, 40, 190}},
      {100, 200, {0, 0, 100, 200}},
      {300, 100, {125, 0, 175, 100}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    FrameRect q = UiTabardCalcQuad(c.w, c.h);
    EXPECT_FLOAT_EQ(q.x0, c.quad.x0);
    EXPECT_FLOAT_EQ(q.y0, c.quad.y0);
    EXPECT_FLOAT_EQ(q.x1, c.quad.x1);
    EXPECT_FLOAT_EQ(q.y1, c.quad.y1);
  }
  // The first is limited by width, the second by the 64 x 128 maximum, the last two by height: 10
  // x 10 would need a height of 20, so both sides are halved to 5 x 10.
  const struct {
    float w, h, mw, mh;
  } MEASURES[] = {{40, 300, 40, 80}, {200, 200, 64, 128}, {200, 64, 32, 64}, {10, 10, 5, 10}};
  for (const auto &m : MEASURES) {
    SCOPED_TRACE(testing::Message() << m.w << " x " << m.h);
    FramePoint p = UiTabardCalcMeasure(m.w, m.h);
    EXPECT_FLOAT_EQ(p.x, m.mw);
    EXPECT_FLOAT_EQ(p.y, m.mh);
  }
}

TEST(UiTabardDeathTest, ReleasingAnIdNeverGivenAsserts) {
  // This style runs the test program anew for the death test instead of going on from a bare fork,
  // which matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(UiTabardRelease(4000), "m_idMgr.Validate");
}

}  // namespace
