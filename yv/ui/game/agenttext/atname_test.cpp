// Name plates and party icons: opacity by camera distance, the full-opacity
// preference, the strong background of high sort keys, the marker of the
// agent's state, and the party icon's parts.
#include "engine/frame/frfade.h"
#include "engine/text/text.h"
#include "yv/ui/game/agenttext/at_test.h"

namespace {

class AtNameTest : public AtTest {
protected:
  void SetUp() override {
    AtTest::SetUp();
    m_table.Set(0, 8, u"%str1%");
    m_table.Set(0, 4, u"%num1%");
  }
  uint32_t MakePlate(uint32_t agent, int32_t sortKey, const char16_t *desc = nullptr) {
    m_name = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Ann", 0u);
    AtNameCreate rec = {agent, 1, 1, m_name, sortKey, 0, 0, 0, desc, 0, 0};
    return FrameCreate(m_view, 0x100, 0x3000000 + (int32_t)agent, AtNameProc, &rec, nullptr);
  }
  const char16_t *m_name = nullptr;
};

TEST(AtNameOpacityTest, ByDistance) {
  EXPECT_FLOAT_EQ(AtNameOpacity(500.0f * 500), 1.0f);
  EXPECT_FLOAT_EQ(AtNameOpacity(1000.0f * 1000), 1.0f);
  EXPECT_FLOAT_EQ(AtNameOpacity(2000.0f * 2000), 0.83125f);
  EXPECT_FLOAT_EQ(AtNameOpacity(3000.0f * 3000), 0.55f);
  EXPECT_FLOAT_EQ(AtNameOpacity(9000.0f * 9000), 0.55f);
}

// The plate follows the distance on every tick, unless preference 60 holds
// it at 1; the preference's change takes effect at once.
TEST_F(AtNameTest, OpacityFollowsTheCamera) {
  PutAgent(8, 0, 0, false);
  g_atWorld.camera[2] = -1 - 2000;
  uint32_t plate = MakePlate(8, -3);
  EXPECT_FLOAT_EQ(FrameGetOpacity(plate), 0.83125f);
  g_atWorld.camera[2] = -1 - 3000;
  Tick(0.016f);
  EXPECT_FLOAT_EQ(FrameGetOpacity(plate), 0.55f);
  g_atWorld.prefFlag60 = 1;
  uint32_t pref = 60;
  FrameBroadcastMessage(AT_MSG_PREF_FLAG, &pref, nullptr);
  EXPECT_EQ(FrameGetOpacity(plate), 1.0f);
  Tick(0.016f);
  EXPECT_EQ(FrameGetOpacity(plate), 1.0f);
  g_atWorld.prefFlag60 = 0;
  FrameBroadcastMessage(AT_MSG_PREF_FLAG, &pref, nullptr);
  EXPECT_FLOAT_EQ(FrameGetOpacity(plate), 0.55f);
  FrameDestroy(plate);
}

// An empty description shows the name alone, one pixel taller than it;
// a description adds its height and 5; new texts take it away again.
TEST_F(AtNameTest, DescriptionOnlyWhenGiven) {
  PutAgent(8, 0, 0, false);
  uint32_t plate = MakePlate(8, -2, u"");
  m_table.Update(0);
  Steps(2);
  uint32_t name = FrameGetChild(plate, 0), desc = FrameGetChild(plate, 1);
  ASSERT_TRUE(name && desc);
  EXPECT_FALSE(FrameIsShown(desc));
  FramePoint plateSize = {0, 0}, nameSize = {0, 0};
  FrameMeasure(&plateSize, plate, FramePoint{0, 0});
  FrameMeasure(&nameSize, name, FramePoint{400, 0});
  EXPECT_EQ(plateSize.y, nameSize.y + 1);
  EXPECT_EQ(plateSize.x, nameSize.x + 2);
  const char16_t *title = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Warrior", 0u);
  AtNameCreate texts = {8, 0, 0, m_name, -3, 0, 0, 0, title, 0, 0};
  FrameSendMessage(plate, AT_NAME_MSG_TEXTS, &texts, nullptr);
  m_table.Update(0);
  Steps(2);
  EXPECT_TRUE(FrameIsShown(desc));
  FramePoint descSize = {0, 0};
  FrameMeasure(&plateSize, plate, FramePoint{0, 0});
  FrameMeasure(&descSize, desc, FramePoint{400, 0});
  EXPECT_GT(descSize.y, 0);
  EXPECT_EQ(plateSize.y, nameSize.y + descSize.y + 5 + 1);
  texts.codedDesc = nullptr;
  FrameSendMessage(plate, AT_NAME_MSG_TEXTS, &texts, nullptr);
  EXPECT_FALSE(FrameIsShown(desc));
  FrameDestroy(plate);
}

// A party icon with a value of 2 or more shows the icon and the number; the
// icon of the player's agent follows it.
TEST_F(AtNameTest, PartyIconWithNumber) {
  PutAgent(103, 0, 0, true);  // player 3's agent
  AtPartyCreate rec = {3, 3, 0xff00ffff};
  uint32_t icon = FrameCreate(m_view, 0x100, 0x4000103, AtPartyProc, &rec, nullptr);
  ASSERT_TRUE(icon);
  EXPECT_TRUE(FrameGetChild(icon, 4));
  EXPECT_TRUE(FrameGetChild(icon, 6));
  EXPECT_FALSE(FrameGetChild(icon, 5));
  EXPECT_FALSE(FrameIsShown(icon));
  AtAvoidUpdate();
  EXPECT_TRUE(FrameIsShown(icon));
  AtPartyCreate doll = {3, 1, 0xffffffff};
  uint32_t plain = FrameCreate(m_view, 0x100, 0x4000104, AtPartyProc, &doll, nullptr);
  EXPECT_FALSE(FrameGetChild(plain, 4));  // no doll control here: an empty icon
  EXPECT_FALSE(FrameGetChild(plain, 5));
  FrameDestroy(icon);
  FrameDestroy(plain);
}

}  // namespace
