// The NPC dialog: answer lines, buttons and links from the server's records,
// the single answer on the character protocol, the close line, the web
// page lines, and the dialog's size.
#include "yv/ui/game/gmnpcdlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/charmsg.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "testing/ui/uitext.h"

namespace {

constexpr uint32_t AGENT = 40;
constexpr uint32_t TEXT_BODY = 9001;

std::vector<std::string> g_calls;
std::vector<uint32_t> g_sent;  // message ids on the character protocol

void RecordSent(uint32_t, const void *record) {
  g_sent.push_back(ByteGetLe32((const uint8_t *)record));
}

class GmNpcDialogTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_calls.clear();
    g_sent.clear();
    m_prevSend = CharCliSetSendProc(RecordSent);
    GmNpcDialogServices s = {};
    s.agentValid = [](uint32_t agent) { return agent == AGENT; };
    s.gadgetName = [](uint32_t) -> const char16_t * { return TextEncodeId(9010); };
    s.characterName = [](uint32_t) -> const char16_t * { return TextEncodeId(9011); };
    // The protocol's builders themselves: the dialog is checked down to the
    // message it puts on the wire.
    s.sendButton = CharCliSendDialogSendButton;
    s.sendChoice = CharCliSendDialogSendChoice;
    s.openUrl = [](uint32_t id) { g_calls.push_back("url " + std::to_string(id)); };
    GmNpcDialogSetServices(&s);
    m_table.Set(0, TEXT_BODY, u"Well met, traveller.");
    m_table.Set(0, 9010, u"Old Lever");
    m_table.Set(0, 9011, u"Gatekeeper");
    m_table.Set(0, 9020, u"Tell me more.");
    m_table.Set(0, 9021, u"Farewell.");
    m_table.Set(0, 8, u"%str1%");
  }
  void TearDown() override {
    GmNpcDialogSetServices(nullptr);
    CharCliSetSendProc(m_prevSend);
    UiCtlTest::TearDown();
  }
  uint32_t Open(uint32_t kind, uint32_t agent = AGENT, uint32_t textId = TEXT_BODY) {
    CharCliChatDialog rec = {kind, agent, TextEncodeId(textId)};
    uint32_t dialog = FrameCreate(m_parent, FRAME_STYLE_POPUP, 43, NPCInteractProc, &rec,
                                  u"NPCInteract");
    FrameSetRect(dialog, {100, 100}, {300, 300});
    return dialog;
  }
  void Line(uint32_t type, uint32_t value, uint32_t extra = 0, uint32_t label = 9020) {
    CharCliChatNpcInteract rec = {type, TextEncodeId(label), value, extra};
    FrameBroadcastMessage(UI_MSG_CHAT_NPC_INTERACT, &rec, nullptr);
  }
  static uint32_t Body(uint32_t dialog) {
    uint32_t page = 0;
    FrameSendMessage(FrameGetChild(dialog, NPC_DLG_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr,
                     &page);
    return page;
  }
  // The lines of the body in child order, with their codes.
  static std::vector<uint32_t> Lines(uint32_t dialog, std::vector<int32_t> *codes = nullptr) {
    std::vector<uint32_t> out;
    uint32_t body = Body(dialog);
    for (uint32_t c = FrameGetRelative(body, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelative(body, FRAME_RELATION_NEXT_CHILD, c))
      if (FrameGetCode(c) != NPC_BODY_CHILD_TEXT) {
        out.push_back(c);
        if (codes)
          codes->push_back(FrameGetCode(c));
      }
    return out;
  }
  // A left click in the middle of the line, through the platform's input.
  void Click(uint32_t line) {
    Steps();
    FrameRect r = {};
    FrameGetVisibleRect(&r, line);
    FramePoint screen = {};
    FrameGetScreenSize(&screen);
    ASSERT_GT(r.x1, r.x0);
    m_rig->ClickUi(0, (r.x0 + r.x1) / 2 / screen.x, (r.y0 + r.y1) / 2 / screen.y);
    Steps();
  }

  // The text module's queue moves on: coded texts arrive decoded.
  void Decode() {
    for (int i = 0; i < 3; ++i) {
      UiTextGetSeam()->update(16);
      Steps(1);
    }
  }

  CharMsgSendProc m_prevSend = nullptr;
};

TEST_F(GmNpcDialogTest, AnAnswerGoesOutOnceOnTheKindsMessage) {
  const struct {
    uint32_t kind;
    std::vector<uint32_t> sent;
  } CASES[] = {{NPC_KIND_CHARACTER, {CHAR_CLI_DIALOG_SEND_CHOICE}},
               {NPC_KIND_GADGET, {CHAR_CLI_DIALOG_SEND_BUTTON}},
               {5, {}}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.kind);
    g_sent.clear();
    uint32_t dialog = Open(c.kind);
    Line(1, 7);
    Line(3, 8);
    Steps();
    std::vector<uint32_t> lines = Lines(dialog);
    ASSERT_EQ(lines.size(), 2u);
    Click(lines[0]);
    Click(lines[0]);
    Click(lines[1]);
    // A dialog button answers through the same body: still nothing more.
    Line(NPC_LINE_TYPE_BUTTON, 9);
    Steps();
    if (uint32_t button = FrameGetChild(dialog, NPC_DLG_CHILD_BUTTON))
      CtlBtnClick(button);
    EXPECT_EQ(g_sent, c.sent);
    EXPECT_TRUE(FrameIsValid(dialog));
    FrameDestroy(dialog);
  }
}

TEST_F(GmNpcDialogTest, ButtonsAnswerAndCloseLinesCloseWithoutAnswering) {
  uint32_t dialog = Open(NPC_KIND_CHARACTER);
  Line(NPC_LINE_TYPE_BUTTON, 4, 0, 9021);
  Line(1, NPC_VALUE_CLOSE, 0, 9021);
  Steps();
  // Type 12 is a button of the dialog, not a line.
  uint32_t button = FrameGetChild(dialog, NPC_DLG_CHILD_BUTTON);
  ASSERT_TRUE(button);
  EXPECT_EQ(FrameGetUserData(button), 4u);
  std::vector<uint32_t> lines = Lines(dialog);
  ASSERT_EQ(lines.size(), 1u);
  Click(lines[0]);
  EXPECT_FALSE(FrameIsValid(dialog));
  EXPECT_TRUE(g_sent.empty());

  dialog = Open(NPC_KIND_CHARACTER);
  Line(NPC_LINE_TYPE_BUTTON, 4, 0, 9021);
  Steps();
  CtlBtnClick(FrameGetChild(dialog, NPC_DLG_CHILD_BUTTON));
  EXPECT_EQ(g_sent, std::vector<uint32_t>{CHAR_CLI_DIALOG_SEND_CHOICE});
  FrameDestroy(dialog);
}

// Only the client's own addresses open, and the line answers once the shell
// says the player went there or declined; any other id answers at once.
TEST_F(GmNpcDialogTest, WebPageLinesOpenOnlyTheClientsAddresses) {
  const struct {
    uint32_t extra;
    const char *opened;
    size_t sentBeforeShell;
  } CASES[] = {{1, "url 1", 0}, {51, "url 51", 0}, {52, nullptr, 1}, {0xffffffff, nullptr, 1}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.extra);
    g_sent.clear();
    g_calls.clear();
    uint32_t dialog = Open(NPC_KIND_CHARACTER);
    Line(NPC_LINE_TYPE_URL, 6, c.extra);
    Steps();
    Click(Lines(dialog).at(0));
    EXPECT_EQ(g_calls, c.opened ? std::vector<std::string>{c.opened}
                                : std::vector<std::string>{});
    EXPECT_EQ(g_sent.size(), c.sentBeforeShell);
    FrameBroadcastMessage(0x1000017d, (void *)"https://example.test/", nullptr);
    FrameBroadcastMessage(0x1000017c, (void *)"https://example.test/", nullptr);
    EXPECT_EQ(g_sent, std::vector<uint32_t>{CHAR_CLI_DIALOG_SEND_CHOICE});
    FrameDestroy(dialog);
  }
  // The shell's answer without a page line pending sends nothing.
  g_sent.clear();
  uint32_t dialog = Open(NPC_KIND_CHARACTER);
  FrameBroadcastMessage(0x1000017d, (void *)"https://example.test/", nullptr);
  EXPECT_TRUE(g_sent.empty());
  FrameDestroy(dialog);
}

TEST_F(GmNpcDialogTest, LinksInTheTextBecomeLinesAfterTheFirstServerLine) {
  m_table.Set(0, 9030, u"Choose: <a=127>Trade</a> or <a=128>Leave</a> or <a=5>Talk</a>");
  uint32_t dialog = Open(NPC_KIND_CHARACTER, AGENT, 9030);
  Line(1, 7);
  Line(2, 8);
  Decode();
  std::vector<int32_t> codes;
  std::vector<uint32_t> lines = Lines(dialog, &codes);
  EXPECT_EQ(codes, (std::vector<int32_t>{NPC_BODY_CHILD_LINE, NPC_BODY_CHILD_LINK,
                                         NPC_BODY_CHILD_LINK, NPC_BODY_CHILD_LINK,
                                         NPC_BODY_CHILD_LINE}));
  std::vector<uint32_t> values;
  for (uint32_t line : lines)
    values.push_back(FrameGetUserData(line));
  EXPECT_EQ(values, (std::vector<uint32_t>{7, 127, 128, 5, 8}));
  // The links' icons follow their values: 127 the trade icon, 128 the
  // leave icon, any other the talk icon (small images 14, 2 and 0).
  std::vector<int32_t> icons;
  for (uint32_t line : lines)
    icons.push_back(CtlImageListGetIndex(FrameGetChild(line, NPC_LINE_CHILD_ICON)));
  EXPECT_EQ(icons, (std::vector<int32_t>{12, 14, 2, 0, 14}));
  // A decode again rebuilds the links, not adds to them.
  FrameSendMessage(FrameGetChild(Body(dialog), NPC_BODY_CHILD_TEXT), CTLML_MSG_SET_CODED_TEXT,
                   (void *)TextEncodeId(9030), nullptr);
  Decode();
  EXPECT_EQ(Lines(dialog).size(), 5u);
  Click(Lines(dialog).at(3));
  EXPECT_EQ(g_sent, std::vector<uint32_t>{CHAR_CLI_DIALOG_SEND_CHOICE});
  FrameDestroy(dialog);
}

// A line under the mouse, or a part of it, shows its label in the hover
// style; moved away, in the plain one.
TEST_F(GmNpcDialogTest, LinesFollowTheMouse) {
  uint32_t dialog = Open(NPC_KIND_CHARACTER);
  Line(1, 7);
  Line(2, 8);
  Steps();
  std::vector<uint32_t> lines = Lines(dialog);
  ASSERT_EQ(lines.size(), 2u);
  auto styles = [&] {
    std::vector<int32_t> out;
    for (uint32_t line : lines)
      out.push_back(FrameGetTextStyleIndex(FrameGetChild(line, NPC_LINE_CHILD_LABEL)));
    return out;
  };
  EXPECT_EQ(styles(), (std::vector<int32_t>{3, 3}));
  FrameRect r = {};
  FrameGetVisibleRect(&r, lines[1]);
  FramePoint screen = {};
  FrameGetScreenSize(&screen);
  WinPoint p = m_rig->UiToPixel((r.x0 + r.x1) / 2 / screen.x, (r.y0 + r.y1) / 2 / screen.y);
  m_rig->MouseMove(p.x, p.y);
  Steps();
  EXPECT_EQ(styles(), (std::vector<int32_t>{3, 5}));
  p = m_rig->UiToPixel(0.01f, 0.01f);
  m_rig->MouseMove(p.x, p.y);
  Steps();
  EXPECT_EQ(styles(), (std::vector<int32_t>{3, 3}));
  FrameDestroy(dialog);
}

TEST_F(GmNpcDialogTest, TheNameRowNeedsAnAgentWithAView) {
  uint32_t character = Open(NPC_KIND_CHARACTER);
  uint32_t gadget = Open(NPC_KIND_GADGET);
  uint32_t gone = Open(NPC_KIND_CHARACTER, AGENT + 1);
  Steps();
  EXPECT_TRUE(FrameGetChild(character, NPC_DLG_CHILD_NAME));
  EXPECT_TRUE(FrameGetChild(gadget, NPC_DLG_CHILD_NAME));
  EXPECT_FALSE(FrameGetChild(gone, NPC_DLG_CHILD_NAME));
  for (uint32_t d : {character, gadget, gone})
    FrameDestroy(d);
}

// Buttons take at least 100 each, the dialog at least 272; a button that
// measures wider keeps its width.
TEST_F(GmNpcDialogTest, ButtonsAndTheDialogHaveTheirSmallestWidths) {
  struct Fixed {
    static int32_t Proc(const FrameMsgHdr *hdr, void *param, void *extra) {
      if (hdr->msgId == FRAME_MSG_MEASURE) {
        auto *m = (FrameMeasureRec *)param;
        *m->desired = {(float)FrameGetUserData(hdr->frameId), 20};
        return 1;
      }
      return FrameDefProc(hdr, param, extra);
    }
  };
  uint32_t dialog = Open(NPC_KIND_CHARACTER, AGENT + 1);
  FrameSetRect(dialog, {0, 0}, {600, 300});
  uint32_t widths[] = {60, 150};
  uint32_t buttons[2];
  for (int i = 0; i < 2; ++i) {
    buttons[i] = FrameCreate(dialog, 0, NPC_DLG_CHILD_BUTTON, Fixed::Proc, nullptr, nullptr);
    FrameSetUserData(buttons[i], widths[i]);
  }
  FramePoint size = {0, 0};
  FrameMeasure(&size, dialog, {0, 0});
  EXPECT_EQ(size.x, 272.0f);
  FrameSetUserData(buttons[1], 250);
  FrameMeasure(&size, dialog, {0, 0});
  EXPECT_EQ(size.x, 350.0f);
  FrameSetUserData(buttons[1], 150);
  FrameRecalcLayout(dialog);
  Steps();
  FrameRect a = {}, b = {};
  FrameGetVisibleRect(&a, buttons[0]);
  FrameGetVisibleRect(&b, buttons[1]);
  EXPECT_EQ(a.x1 - a.x0, 100.0f);
  EXPECT_EQ(b.x1 - b.x0, 150.0f);
  FrameDestroy(dialog);
}

}  // namespace
