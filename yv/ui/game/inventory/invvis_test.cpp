// The equipment visibility toggles: states of the server's word, the
// request a choice sends, and the button following the server only.
#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/inventory/invwin_test.h"

namespace {

TEST(InvVisibility, StatesOfTheWord) {
  // The word 0x96 is 10 01 01 10 in pairs, from costume head down to cape. Each toggle reads only
  // its own pair, which gives cape 5, helm 2, body 2 and head 4.
  struct Case {
    uint32_t word;
    uint32_t states[INV_VIS_TOGGLES];  // cape, helm, costume body, costume head
  } cases[] = {
      {0x00, {6, 3, 3, 3}}, {0xff, {0, 0, 1, 1}}, {0x01, {2, 3, 3, 3}}, {0x02, {5, 3, 3, 3}},
      {0x04, {6, 2, 3, 3}}, {0x08, {6, 4, 3, 3}}, {0x10, {6, 3, 2, 3}}, {0x20, {6, 3, 4, 3}},
      {0x40, {6, 3, 3, 2}}, {0x80, {6, 3, 3, 4}}, {0x96, {5, 2, 2, 4}},
      // Bits above the toggles' masks change nothing.
      {0xffffff00, {6, 3, 3, 3}},
  };
  for (const Case &c : cases)
    for (uint32_t t = 0; t < INV_VIS_TOGGLES; ++t) {
      SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << c.word << " toggle " << t);
      EXPECT_EQ(InvVisibilityState(t, c.word), c.states[t]);
    }
  // INV_VIS_TOGGLES is the first index past the table, so it must give the "none" state and not
  // read a fifth row.
  EXPECT_EQ(InvVisibilityState(INV_VIS_TOGGLES, 0), (uint32_t)INV_VIS_STATE_NONE);
}

TEST(InvVisibility, TextsAndImagesOfStates) {
  // The last two entries are states 7 and 8, past the end of the text table, and expect the
  // fallback text.
  const uint32_t texts[] = {812, 89054, 813, 816, 814, 815, 817, 100298, 100298};
  for (uint32_t state = 0; state < std::size(texts); ++state) {
    SCOPED_TRACE(state);
    EXPECT_EQ(InvVisibilityStateText(state), texts[state]);
  }
  EXPECT_EQ(InvVisibilityStateText(0xffffffff), 100298u);
  // For one state, kind 4 expects the image after kind 5's, as with 3 and 2 for state 2. Kinds 0
  // and 6 lie just outside the known range and state 7 just past the last state.
  struct Case {
    uint32_t kind, state;
    int32_t image;
  } cases[] = {
      {1, 3, 1}, {2, 3, 0}, {3, 3, 0},  {4, 0, 1},  {5, 0, 0},  {5, 1, 0},  {5, 2, 2},
      {4, 2, 3}, {5, 4, 4}, {5, 5, 4},  {4, 5, 5},  {5, 3, 6},  {4, 6, 7},  {5, 7, -1},
      {4, 7, -1}, {0, 0, -1}, {6, 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " state " << c.state);
    EXPECT_EQ(InvVisibilityImage(c.kind, c.state), c.image);
  }
}

// Keeps the value the button draws (content kinds 4 and 5).
std::vector<uint32_t> s_drawnValues;
int32_t ButtonSpy(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CONTENT_REQUEST) {
    auto *request = (const FrameContentRequest *)param;
    if (request->kind == UI_DROPMENU_ART_VALUE || request->kind == UI_DROPMENU_ART_VALUE_OPEN)
      s_drawnValues.push_back(request->value);
  }
  // The spy only watches: the request still goes on down the chain.
  return FrameDefProc(hdr, param, extra);
}

class InvVisTest : public InvWinTest {
protected:
  // The toggle reads the server's word while it is created, so a test has to set
  // m_world.visibility before this call.
  uint32_t MakeToggle(uint32_t toggle) {
    m_toggle = FrameCreate(m_owner, 0, 5, InvVisibilityStatusProc, (void *)(uintptr_t)toggle,
                           nullptr);
    // Puts the centre at 312, 412, which is the point Open clicks. The two places have to change
    // together.
    FrameSetRect(m_toggle, {300, 400}, {24, 24});
    m_menu = FrameGetChild(m_toggle, 0);
    FrameSendMessage(m_menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &m_button);
    FrameAddClass(m_button, ButtonSpy, 0);
    Steps();
    return m_toggle;
  }
  // The state the button drew last.
  uint32_t Drawn() {
    // Emptied first so that only a draw caused by this call counts. A result of 0xffffffff means
    // the button drew no value at all.
    s_drawnValues.clear();
    FrameContentInvalidate(m_button);
    Steps(1);
    return s_drawnValues.empty() ? 0xffffffff : s_drawnValues.back();
  }
  // Takes frame coordinates and turns them into fractions of the screen, then into pixels. The
  // pointer moves and a step passes before the press, so the hover is handled first.
  void Click(float x, float y) {
    FramePoint screen;
    FrameGetScreenSize(&screen);
    WinPoint p = m_rig->UiToPixel(x / screen.x, y / screen.y);
    m_rig->MouseMove(p.x, p.y);
    Steps(1);
    m_rig->Click(0, p.x, p.y);
    Steps();
  }
  // Opens the list and gives its entries' user data and frames.
  std::vector<uint32_t> Open(std::vector<uint32_t> *frames) {
    Click(312, 412);
    std::vector<uint32_t> states;
    uint32_t list = FrameGetChild(m_menu, 1);
    // No child 1 means the list did not open; the empty result then fails the caller's comparison.
    if (!list)
      return states;
    uint32_t entry = 0;
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &entry, nullptr);
    for (; entry; entry = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, entry)) {
      states.push_back(FrameGetUserData(entry));
      // Appends without clearing, so a test that opens the list twice has to empty its vector in
      // between.
      frames->push_back(entry);
    }
    return states;
  }
  // The rectangle is read only after the update and the steps, so the click goes to where the
  // entry is by then.
  void Choose(uint32_t entry) {
    m_table.Update(16);
    Steps();
    FrameRect rect;
    FrameGetVisibleRect(&rect, entry);
    Click((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);
  }

  uint32_t m_toggle = 0, m_menu = 0, m_button = 0;
};

TEST_F(InvVisTest, AChoiceAsksTheServerAndTheButtonWaitsForIt) {
  MakeToggle(1);  // helm, word 0: state 3
  EXPECT_EQ(Drawn(), 3u);
  std::vector<uint32_t> entries;
  EXPECT_EQ(Open(&entries), (std::vector<uint32_t>{0, 2, 4, 3}));
  ASSERT_EQ(entries.size(), 4u);
  Choose(entries[2]);  // {4, 0x8}
  ASSERT_EQ(m_world.visRequests.size(), 1u);
  // The pair is the wanted bits and the mask of bits to change. No message has come back yet, so
  // the button is still expected to draw 3.
  EXPECT_EQ(m_world.visRequests[0], (std::pair<uint32_t, uint32_t>{0x8, 0xc}));
  EXPECT_EQ(Drawn(), 3u);

  // A new word that does not touch the helm's bits leaves the button.
  m_world.visibility = 0x9;
  // Word 1 already holds 0x8, which would put the helm in state 4, but word 0 names only the
  // cape's bits. The helm has to go by word 0 and stay at 3.
  uint32_t cape[2] = {0x3, 0x9};
  FrameBroadcastMessage(UI_MSG_INV_VISIBILITY, cape, nullptr);
  EXPECT_EQ(Drawn(), 3u);
  // Now word 0 names the helm's bits, and 0x9 cut to 0xc leaves 0x8, which is state 4.
  uint32_t helm[2] = {0xc, 0x9};
  FrameBroadcastMessage(UI_MSG_INV_VISIBILITY, helm, nullptr);
  EXPECT_EQ(Drawn(), 4u);
}

TEST_F(InvVisTest, ChoosingTheStateInForceSendsNothing) {
  m_world.visibility = 0x20;  // costume body: state 4
  MakeToggle(2);
  EXPECT_EQ(Drawn(), 4u);
  std::vector<uint32_t> entries;
  EXPECT_EQ(Open(&entries), (std::vector<uint32_t>{1, 2, 4, 3}));
  ASSERT_EQ(entries.size(), 4u);
  // Entry 2 is state 4, the one 0x20 already gives, so no request may go out.
  Choose(entries[2]);
  EXPECT_TRUE(m_world.visRequests.empty());
  // "Shown" asks for every bit of the toggle's mask.
  entries.clear();
  Open(&entries);
  ASSERT_EQ(entries.size(), 4u);
  Choose(entries[0]);
  ASSERT_EQ(m_world.visRequests.size(), 1u);
  EXPECT_EQ(m_world.visRequests[0], (std::pair<uint32_t, uint32_t>{0x30, 0x30}));
}

}  // namespace
