// A chat window of ten coloured lines under its tabs and state button, with
// the art of the chat art generator, drawn by the OpenGL device and
// compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlpage.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccchat.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmchatbtn.h"
#include "yv/ui/game/gmchatlog.h"

namespace {

// The chat window's place: a dark backdrop.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Bit 1 of the dirty layers gates the rectangle, so it is added only when that layer is redrawn;
  // the message still goes on to the default handling.
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xc0101418, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

using GmChatRender = UiRenderTest;

TEST_F(GmChatRender, TenColouredLinesOnTheOpenGlDevice) {
  StartArt("uichatgen");
  UiStringTable &table = Texts();
  table.Set(0, 1, u"");
  table.Set(0, 900, u"%str1%");
  table.Set(0, 901, u"Local");
  table.Set(0, 902, u"Trade");
  table.Set(0, 1643, u"<a=1>%str1%</a>: <quote>%str2%");
  table.Set(0, 75647, u"Equipment: ");
  table.Set(0, 75648, u"Skills: ");
  // Kept past the test's body: the rig's last pass, at the end, still runs.
  static GmChatLogServices svc;
  // Copied first and then changed entry by entry, so what is not replaced below keeps its usual
  // behaviour.
  svc = *GmChatLogSetServices(nullptr);
  // No stored lines: the log starts empty and the picture holds only the ten lines sent below.
  svc.logEnum = [](uint32_t *, uint32_t *comm, uint64_t *time) -> const char16_t * {
    *comm = 15;
    *time = 0;
    return nullptr;
  };
  // With every flag 0 no channel is hidden and no time stamp is added.
  svc.prefGetFlag = [](uint32_t) { return 0u; };
  svc.filterText = [](char16_t *, uint32_t) {};
  svc.templateCodeType = [](const char16_t *code) { return std::u16string(code) == u"OQ" ? 0u : 2u; };
  svc.fileTime = []() -> uint64_t { return 0; };
  const GmChatLogServices *previous = GmChatLogSetServices(&svc);
  // Registered before the possible skip below, so the former services come back on that path too.
  AtEnd([previous] { GmChatLogSetServices(previous); });
  if (!StartGl(false, 480, 320))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t chat = FrameCreate(0, 0, 12, BackdropProc, nullptr, nullptr);
  // A margin of 20 on each side, which is why the sizes below start from screen.x - 40 and
  // screen.y - 40.
  FrameSetRect(chat, {20, 20}, {screen.x - 40, screen.y - 40});
  uint32_t btn = FrameCreate(chat, 0, GM_CHAT_BTN_CHILD_CODE, GmChatBtnProc, nullptr, nullptr);
  FrameSetRect(btn, {4, screen.y - 40 - 36}, {40, 32});
  FrameSendMessage(btn, GM_CHAT_BTN_MSG_SET_STATE, (void *)1, nullptr);
  uint32_t tabs = FrameCreate(chat, 0, GM_CHAT_PAGE_CHILD_CODE, GmChatPageProc, nullptr, nullptr);
  FrameSetRect(tabs, {48, screen.y - 40 - 34}, {220, 30});
  // A coded string of one word: the base plus the string's id, then the terminator.
  const char16_t local[] = {(char16_t)(UI_WORD_VALUE_BASE + 901), 0};
  const char16_t trade[] = {(char16_t)(UI_WORD_VALUE_BASE + 902), 0};
  CtlPageItem pages[] = {{local, 0, 0, FrameDefProc, nullptr},
                         {trade, 0, 1, FrameDefProc, nullptr}};
  for (const CtlPageItem &page : pages)
    CtlPageAddPage(tabs, &page);
  uint32_t log = FrameCreate(chat, 0, GM_CHAT_LOG_CHILD_CODE, GmChatLogProc, nullptr, nullptr);
  // With H = screen.y - 40, the log covers 4 to H - 40 and the button starts at H - 36, so 4 units
  // stay free between them.
  FrameSetRect(log, {4, 4}, {screen.x - 48, screen.y - 40 - 44});
  // Comm 3 carries typed tags, and its text keeps the plain marker, since the rewrite leaves that
  // comm alone. Comm 9 holds a template group, which becomes a link.
  const struct {
    uint32_t comm;
    const char16_t *name, *text;
  } LINES[] = {
      {0, u"Rowan", u"Anyone for the north gate?"},
      {1, u"Aspen", u"Guild hall at eight."},
      {2, u"Birch", u"Selling wool, cheap."},
      {3, u"Cedar", u"Hello <a=1>everyone</a>!"},
      {4, u"Maple", u"Fetched the lantern."},
      {5, u"Willow", u"Meet me at the well."},
      {6, u"Hazel", u"Ready."},
      {8, u"Alder", u"Following."},
      {9, u"Elm", u"Try this: [Fire Build;OQ] now"},
      {10, u"Yew", u"Logged in."},
  };
  for (const auto &l : LINES) {
    CharCliChatNamedLine line = {l.comm, TextEncodeIdArgs(900, 7u, l.text, 0u), l.name, nullptr};
    FrameBroadcastMessage(0x10000080, &line, nullptr);
  }
  // Lets the queued text be decoded, rewritten and laid out before the picture is compared.
  Steps(8);
  ExpectPicture("yv/ui/game/chat_log.png");
  FrameDestroy(chat);
}

}  // namespace
