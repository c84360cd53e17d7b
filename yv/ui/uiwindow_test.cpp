#include "yv/ui/uiwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/frrig_test.h"

namespace {

std::vector<std::string> s_heard;

// Records every delivery that reaches the classes beneath the window.
int32_t WinLowerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  s_heard.push_back("lower " + std::to_string(hdr->msgId));
  if (hdr->msgId == FRAME_MSG_GET_INSETS && extra)
    ((FrameRect *)extra)->x0 += 100;
  return FrameDefProc(hdr, param, extra) + 7;
}

// Overrides every handler; each records its number, the frame id it sees
// and the argument it was given.
class WinSpy : public CUiWindow {
public:
  void Heard(int n, const void *arg) {
    char text[64];
    snprintf(text, sizeof text, "on %d %u %p", n, m_frameId, arg);
    s_heard.push_back(text);
  }
  void OnPreRender(const FrameTickRec *a) override { Heard(1, a); }
  void OnTick(const FrameTickRec *a) override { Heard(2, a); }
  void OnAddContent(FrameContentRequest *a) override { Heard(3, a); }
  void OnChar(const FrameCharRec *a) override { Heard(4, a); }
  void OnCloseQuery(uint32_t *a) override { Heard(5, a); }
  void OnDraw(const FrameDrawRec *a) override { Heard(6, a); }
  void OnCreate(void *a) override { Heard(7, a); }
  void OnDestroy() override { Heard(8, nullptr); }
  void OnEnable(uintptr_t a) override { Heard(9, (void *)a); }
  void OnGetInsets(FrameRect *a) override {
    Heard(10, a);
    if (a)
      a->x0 = 1;  // the lower class answers after this
  }
  void OnKeyDown(const FrameKeyRec *a) override { Heard(11, a); }
  void OnKeyRemap() override { Heard(12, nullptr); }
  void OnLanguageChange(const void *a) override { Heard(13, a); }
  void OnMouseDown(const FrameMouseMsg *a) override { Heard(14, a); }
  void OnMouseOver(uintptr_t a) override { Heard(15, (void *)a); }
  void OnMouseMove(const FrameMouseMsg *a) override { Heard(16, a); }
  void OnMouseUp(const FrameMouseMsg *a) override { Heard(17, a); }
  void OnNetEvent(const FrameRawEventRec *a) override { Heard(18, a); }
  void OnChildNotify(const FrameNotifyRec *a) override { Heard(19, a); }
  void OnNotify(const FrameNotifyRec *a, uint32_t *handled) override {
    Heard(20, a);
    Heard(20, handled);
  }
  void OnMove(const FramePlacedRec *a) override { Heard(21, a); }
  void OnRender(const float *a) override { Heard(22, a); }
  void OnCustomDraw(const FrameRenderRec *a) override { Heard(23, a); }
  void OnShow(uintptr_t a) override { Heard(24, (void *)a); }
  void OnLayout(const FrameLayoutRec *a) override { Heard(25, a); }
  void OnMeasure(FrameMeasureRec *a) override { Heard(26, a); }
  void OnDecodedText(const FrameDecodedText *a) override { Heard(27, a); }
  void OnTimer(const FrameTimerMsg *a) override { Heard(28, a); }
};

std::string Joined() {
  std::string out;
  for (const std::string &s : s_heard)
    out += (out.empty() ? "" : "; ") + s;
  s_heard.clear();
  return out;
}

std::string On(int n, uint32_t frame, const void *arg) {
  char text[64];
  snprintf(text, sizeof text, "on %d %u %p", n, frame, arg);
  return text;
}

class UiWindowTest : public testing::Test {
protected:
  void SetUp() override {
    s_heard.clear();
    m_rig = std::make_unique<UiRig>(FrameRigOptions());
    m_frame = FrameCreate(0, 0, 1, WinLowerProc, nullptr, nullptr);
    // The entry the deliveries below stand for.
    FrameAddClass(m_frame, FrameDefProc, 0);
    s_heard.clear();
  }
  void TearDown() override {
    FrameDestroy(m_frame);
    m_rig.reset();
  }
  // A delivery to the window class as the frame system makes it: the
  // window's entry sits above the lower class at index 0.
  int32_t Deliver(uint32_t msgId, void *param, void *extra) {
    FrameMsgHdr hdr = {m_frame, msgId, &m_slot, 0, 0, 1};
    if (msgId == FRAME_MSG_CREATE || msgId == FRAME_MSG_DESTROY)
      hdr.reserved = 0;
    return UiCtlInstanceProc<WinSpy>(&hdr, param, extra);
  }

  std::unique_ptr<UiRig> m_rig;
  uint32_t m_frame = 0;
  void *m_slot = nullptr;
};

// Each frame message reaches its one handler once, with the argument the
// table gives, and then the lower classes; 9 and 11 go no further.
TEST_F(UiWindowTest, EachMessageReachesItsHandlerOnceBeforeTheLowerClasses) {
  void *word = nullptr;
  EXPECT_EQ(Deliver(FRAME_MSG_CREATE, &word, nullptr), 0);
  ASSERT_NE(m_slot, nullptr);
  EXPECT_EQ(UiCtlInstancePtr(&(const FrameMsgHdr &)FrameMsgHdr{m_frame, 0, &m_slot, 0, 0, 1})
                ->m_frameId,
            m_frame);
  EXPECT_EQ(Joined(), On(7, m_frame, nullptr)) << "the argument held by the create word";

  char param[64] = {}, extra[64] = {};
  const struct {
    uint32_t msg;
    int handler;
    char arg;  // p param, e extra, - none
  } CASES[] = {
      {60, 1, 'p'},  {61, 2, 'p'},  {1, 3, 'p'},   {3, 4, 'p'},   {7, 5, 'e'},   {8, 6, 'p'},
      {12, 9, 'p'},  {19, 10, 'e'}, {30, 11, 'p'}, {63, 12, '-'}, {64, 13, 'p'}, {34, 14, 'p'},
      {35, 15, 'p'}, {42, 16, 'p'}, {44, 17, 'p'}, {66, 18, 'p'}, {46, 19, 'p'}, {48, 21, 'p'},
      {67, 22, 'p'}, {49, 23, 'p'}, {50, 24, 'p'}, {51, 25, 'p'}, {52, 26, 'p'}, {54, 27, 'p'},
      {55, 28, 'p'},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.msg);
    EXPECT_EQ(Deliver(c.msg, param, extra), 7) << "FrameDefProc's answer";
    const void *arg = c.arg == 'p' ? (void *)param : c.arg == 'e' ? (void *)extra : nullptr;
    EXPECT_EQ(Joined(), On(c.handler, m_frame, arg) + "; lower " + std::to_string(c.msg));
  }
  Deliver(FRAME_MSG_NOTIFY, param, extra);
  EXPECT_EQ(Joined(), On(20, m_frame, param) + "; " + On(20, m_frame, extra) + "; lower 47");

  // Without a handler: only the lower classes.
  for (uint32_t msg : {10u, 20u, 21u, 31u, 32u, 45u, 70u, 0x10000083u}) {
    SCOPED_TRACE(msg);
    EXPECT_EQ(Deliver(msg, param, extra), 7);
    EXPECT_EQ(Joined(), "lower " + std::to_string(msg));
  }

  // The window answers first; the lower class has the last word.
  FrameRect insets = {0, 0, 0, 0};
  Deliver(FRAME_MSG_GET_INSETS, nullptr, &insets);
  EXPECT_EQ(insets.x0, 101);
  Joined();

  EXPECT_EQ(Deliver(FRAME_MSG_DESTROY, nullptr, nullptr), 0);
  EXPECT_EQ(Joined(), On(8, m_frame, nullptr));
  EXPECT_EQ(m_slot, nullptr);

  // With no instance nothing is dispatched, not even to the lower classes.
  for (uint32_t msg : {4u, 5u, 6u, 8u}) {
    EXPECT_EQ(Deliver(msg, param, extra), 0);
    EXPECT_EQ(Joined(), "");
  }
}

TEST_F(UiWindowTest, InstanceSlotAssertsItsState) {
  void *word = nullptr;
  Deliver(FRAME_MSG_CREATE, &word, nullptr);
  void *live = m_slot;
  EXPECT_DEATH(Deliver(FRAME_MSG_CREATE, &word, nullptr), "!\\*hdr.param");
  EXPECT_EQ(m_slot, live);
  Deliver(FRAME_MSG_DESTROY, nullptr, nullptr);

  FrameMsgHdr empty = {m_frame, 11, &m_slot, 0, 0, 0};
  EXPECT_DEATH(UiCtlInstancePtr(&empty), "ptr");
  FrameMsgHdr noSlot = {m_frame, 11, nullptr, 0, 0, 0};
  EXPECT_DEATH(UiCtlInstancePtr(&noSlot), "hdr.param");
}

// Windows on a real frame: the create argument (none for an added class),
// a veto that the lower classes still hear of, two window classes on one
// frame with an instance each, and a destroy that still sees the frame.
std::vector<std::string> s_lives;

class WinKeeper : public CUiWindow {
public:
  void OnCreate(void *param) override {
    m_arg = param ? *(uint32_t *)param : 99;
    s_lives.push_back("create " + std::to_string(m_arg) + " " +
                      std::to_string(m_frameId != 0));
  }
  void OnCloseQuery(uint32_t *veto) override {
    s_lives.push_back("close query " + std::to_string(m_arg));
    if (m_arg == 5)
      *veto = 1;
  }
  void OnDestroy() override {
    s_lives.push_back("destroy " + std::to_string(m_arg) + " " +
                      std::to_string(FrameIsValid(m_frameId)));
  }
  uint32_t m_arg = 0;
};

class WinOther : public WinKeeper {};

int32_t WinCloseSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CLOSE_QUERY)
    s_lives.push_back("lower close query " + std::to_string(*(uint32_t *)extra));
  return FrameDefProc(hdr, param, extra);
}

TEST_F(UiWindowTest, WindowsLiveWithTheirFrame) {
  s_lives.clear();
  uint32_t five = 5;
  uint32_t frame = FrameCreate(0, 0, 2, UiCtlInstanceProc<WinKeeper>, &five, nullptr);
  FrameAddClass(frame, WinCloseSpyProc, 0);
  FrameAddClass(frame, UiCtlInstanceProc<WinOther>, 0);
  FrameClose(frame);
  EXPECT_TRUE(FrameIsValid(frame)) << "vetoed";
  FrameDestroy(frame);
  const std::vector<std::string> expected = {
      "create 5 1",    "create 99 1",    "close query 99", "lower close query 0",
      "close query 5", "destroy 99 1",   "destroy 5 1",
  };
  EXPECT_EQ(s_lives, expected);
}

}  // namespace
