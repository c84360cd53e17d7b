// The party window: which body it makes, how it passes the game view's
// messages on and its body's notifications up, its title and its size.
#include "yv/ui/game/party/ptframe.h"

#include "engine/frame/frnc.h"
#include "engine/text/text.h"
#include "yv/ui/game/party/pt_test.h"

namespace {

std::vector<std::string> g_body;  // what the formation stand-in was sent
std::vector<std::string> g_view;  // what the game view stand-in was told
float g_formationHeight = 120;

int32_t FormationProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case 70:
      if (extra)
        *(uint32_t *)extra = 3;
      g_body.push_back("70");
      return 1;
    case PT_BODY_MSG_FORMATION_HEIGHT:
      if (extra)
        *(float *)extra = 20;
      return 1;
    case 72:
    case 73:
      g_body.push_back(std::to_string(hdr->msgId) + " " + std::to_string((uintptr_t)param));
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {180, g_formationHeight};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t ViewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param) {
    auto *rec = (const FrameNotifyRec *)param;
    if (rec->notifyId >= 6)
      g_view.push_back(std::to_string(rec->notifyId) + " " + std::to_string((uintptr_t)rec->a));
  }
  return FrameDefProc(hdr, param, extra);
}

class PtFrameTest : public PtTest {
protected:
  PtFrameBodyProcs m_bodies = {FormationProc, nullptr};
  const PtFrameBodyProcs *m_savedBodies = nullptr;
  uint32_t m_view = 0;
  void SetUp() override {
    PtTest::SetUp();
    m_savedBodies = PtFrameSetBodyProcs(&m_bodies);
    g_body.clear();
    g_view.clear();
    m_view = FrameCreate(m_parent, 0, 6, ViewProc, nullptr, nullptr);
    FrameSetRect(m_view, {0, 0}, {800, 600});
  }
  void TearDown() override {
    FrameDestroy(m_view);
    PtFrameSetBodyProcs(m_savedBodies);
    PtTest::TearDown();
  }
  uint32_t Window() {
    return FrameCreate(m_view, FRAME_STYLE_POPUP, 89, PtFrameProc, nullptr, u"Party");
  }
};

TEST_F(PtFrameTest, BodyFollowsTheMap) {
  // Titles read back as they were coded.
  static const FrameTextDecoderProcs ECHO = {
      [](const char16_t *coded, TextResultFunc done, uint32_t param) { done(param, coded); },
      [](TextResultFunc, uint32_t) {}};
  FrameNcSetDecoder(&ECHO);
  m_world.mapKind = PT_MAP_EXPLORABLE;
  uint32_t game = Window();
  Steps();
  EXPECT_NE(FrameGetChild(game, PT_FRAME_CHILD_ROSTER_VIEW), 0u);
  EXPECT_EQ(FrameGetChild(game, PT_FRAME_CHILD_FORMATION), 0u);
  EXPECT_EQ(std::u16string(FrameGetTitle(game)), std::u16string(TextEncodeId(PT_TEXT_TITLE)));
  m_world.mapKind = PT_MAP_OUTPOST;
  uint32_t outpost = Window();
  Steps();
  EXPECT_EQ(FrameGetChild(outpost, PT_FRAME_CHILD_ROSTER_VIEW), 0u);
  EXPECT_NE(FrameGetChild(outpost, PT_FRAME_CHILD_FORMATION), 0u);
  // In an outpost that can form a party the title counts the members.
  EXPECT_EQ(std::u16string(FrameGetTitle(outpost)),
            std::u16string(TextEncodeIdArgs(PT_TEXT_TITLE_COUNT, TEXT_PARAM_NUM_FIRST, 0u,
                                            TEXT_PARAM_NUM_FIRST + 1, 8u, 0u)));
  FrameNcSetDecoder(nullptr);
}

TEST_F(PtFrameTest, PassesMessagesBetweenViewAndFormation) {
  uint32_t window = Window();
  uint32_t placement = 0;
  FrameSendMessage(window, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
  EXPECT_EQ(placement, 3u);
  FrameSendMessage(window, PT_FRAME_MSG_ENTER, (void *)5, nullptr);
  FrameSendMessage(window, PT_FRAME_MSG_WAITING, (void *)1, nullptr);
  FrameSendMessage(window, PT_FRAME_MSG_OBSERVE, (void *)9, nullptr);  // no observe panel
  EXPECT_EQ(g_body, (std::vector<std::string>{"70", "72 5", "73 1"}));

  uint32_t formation = FrameGetChild(window, PT_FRAME_CHILD_FORMATION);
  FrameNotifyParent(formation, 6, (void *)44, nullptr);
  EXPECT_EQ(g_view, (std::vector<std::string>{"8 44"}));
}

// The window is as high as the formation's content less its roster, plus
// room for the frame, and never narrower than 200.
TEST_F(PtFrameTest, FitsItselfToTheFormation) {
  uint32_t window = Window();
  FramePoint def;
  FrameSetSize(window, {0, 0});
  g_formationHeight = 220;
  FrameNotifyParent(FrameGetChild(window, PT_FRAME_CHILD_FORMATION), 7, nullptr, nullptr);
  FrameGetDefSize(&def, window);
  EXPECT_EQ(def.x, 200);
  EXPECT_EQ(def.y, 220 - 20 + 100);
  // A window of no width only takes the default size.
  FramePoint size;
  FrameGetPlacement(window, nullptr, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 0);
  FrameSetSize(window, {120, 40});
  Steps();
  FrameNotifyParent(FrameGetChild(window, PT_FRAME_CHILD_FORMATION), 8, nullptr, nullptr);
  Steps();
  FrameGetPlacement(window, nullptr, &size, nullptr, nullptr);
  EXPECT_GE(size.x, 200);
  EXPECT_GE(size.y, 300);
}

TEST_F(PtFrameTest, UnchangedRosterLeavesTheSizeAlone) {
  m_world.mapKind = PT_MAP_EXPLORABLE;
  uint32_t window = Window();
  uint32_t view = FrameGetChild(window, PT_FRAME_CHILD_ROSTER_VIEW);
  uint32_t changed = 1;
  FrameSendMessage(view, PT_BODY_MSG_CHANGED, nullptr, &changed);  // read and cleared
  FrameSetDefSize(window, 1, 1);
  FrameNotifyParent(view, PT_VIEW_NOTIFY_PAGE, nullptr, nullptr);
  FramePoint def;
  FrameGetDefSize(&def, window);
  EXPECT_EQ(def.x, 1);
  // A player joining marks the roster changed: the next page notice refits.
  PartyCliPlayer player = {7, 0, 1};
  Send(UI_MSG_PARTY_PLAYER_ADDED, {0, (MsgFieldValue)&player});
  FrameSetDefSize(window, 1, 1);
  FrameNotifyParent(view, PT_VIEW_NOTIFY_PAGE, nullptr, nullptr);
  FrameGetDefSize(&def, window);
  EXPECT_EQ(def.x, 200);
}

}  // namespace
