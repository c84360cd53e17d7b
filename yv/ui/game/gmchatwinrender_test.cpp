// The chat window collapsed, open and in its input state side by side over
// a stand-in for the world, with the skin's and the chat's generated art,
// drawn by the OpenGL device and compared with the picture kept beside
// this file. The input-state window holds a character the territory does
// not allow: it is marked and the warning bubble tells why.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctledit.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/text/text.h"
#include "net/gamelib/gmchattext.h"
#include "yv/char/cli/ccchat.h"
#include "yv/chat/chat.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmchatlog.h"
#include "yv/ui/game/gmchatwin.h"

namespace {

// The world behind the HUD: sky over ground.
int32_t WorldProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The param is a draw record only for this message, and the quads are added only when bit 0 of
  // dirtyLayers is set, so a pass that leaves that layer alone adds nothing.
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    const FrameRect &r = ((const FrameDrawRec *)param)->frameRect;
    float mid = (r.y0 + r.y1) / 2;
    // Frame y grows upward, so the half from mid to y1 is the upper one and takes the blue.
    FrameContentAddRect(hdr->frameId, {r.x0, mid, r.x1, r.y1}, 0xff5a7fa8, 0, 0, nullptr);
    FrameContentAddRect(hdr->frameId, {r.x0, r.y0, r.x1, mid}, 0xff4d6b3a, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

using GmChatWinRender = UiRenderTest;

TEST_F(GmChatWinRender, CollapsedOpenAndInputStatesOnTheOpenGlDevice) {
  StartArt("uiskingen");
  UiArtGenLoad(&m_files, "uichatgen", m_scratch.Native("chatart"));
  UiStringTable &table = Texts();
  // Ids and texts the windows look up. Entry 900 is a bare %str1%, which lets the chat lines
  // further down pass literal text as coded text without an entry each.
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {
      {1, u""},          {900, u"%str1%"},   {1643, u"<a=1>%str1%</a>: <quote>%str2%"},
      {75647, u"E: "},   {75648, u"S: "},    {722, u"All"},
      {723, u"Guild"},   {725, u"Team"},     {726, u"Trade"},
      {16194, u"Ally"},  {727, u"Whisper"},  {716, u"Emotes"},
      {717, u"Guild"},   {718, u"All"},      {720, u"Team"},
      {721, u"Trade"},   {27504, u"Ally"},   {728, u"Press Enter to chat"},
      {729, u"Message"}, {730, u"Name"},     {714, u"This character cannot be sent here."},
      {715, u"This character cannot be sent."},
  };
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);

  // Kept past the test's body: the rig's last pass, at the end, still runs.
  static GmChatLogServices logSvc;
  // The copy starts from the installed table, so entries not replaced below keep their functions.
  logSvc = *GmChatLogSetServices(nullptr);
  // An empty log: no text comes back, yet both outputs are written.
  logSvc.logEnum = [](uint32_t *, uint32_t *comm, uint64_t *time) -> const char16_t * {
    *comm = 15;
    *time = 0;
    return nullptr;
  };
  logSvc.prefGetFlag = [](uint32_t) { return 0u; };
  logSvc.filterText = [](char16_t *, uint32_t) {};
  logSvc.templateCodeType = [](const char16_t *) { return 2u; };
  logSvc.fileTime = []() -> uint64_t { return 0; };
  const GmChatLogServices *previousLog = GmChatLogSetServices(&logSvc);
  // The pointer is captured by value because the lambda runs after this body's locals are gone.
  AtEnd([previousLog] { GmChatLogSetServices(previousLog); });
  static GmChatServices svc;
  svc = *GmChatSetServices(nullptr);
  svc.isObserver = [] { return false; };
  svc.isGameMaster = [] { return false; };
  svc.isChatLimitedMap = [] { return false; };
  svc.mapKind = [] { return 1u; };
  svc.territory = [] { return 0u; };
  const GmChatServices *previous = GmChatSetServices(&svc);
  AtEnd([previous] { GmChatSetServices(previous); });
  static ChatServices chatSvc;
  const ChatServices *previousChat = ChatSetServices(nullptr);
  chatSvc = *previousChat;
  // Registration is stubbed on both sides, so no chat event procedure is hooked up through this
  // table. It has to be installed before ChatStart.
  chatSvc.eventRegister = [](EventProc) {};
  chatSvc.eventUnregister = [](EventProc) {};
  ChatSetServices(&chatSvc);
  ChatStart();
  AtEnd([previousChat] {
    // Cleared while the stubbed table is still installed; the previous one goes back afterwards.
    ChatClear();
    ChatSetServices(previousChat);
  });

  // A skip leaves the body here, by which time the service tables' cleanups are already
  // registered.
  if (!StartGl(false, 960, 360))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t world = FrameCreate(0, 0, 1, WorldProc, nullptr, nullptr);
  FrameSetRect(world, {0, 0}, screen);
  uint32_t windows[3] = {};
  const uint32_t STATES[3] = {GM_CHAT_STATE_COLLAPSED, GM_CHAT_STATE_OPEN, GM_CHAT_STATE_INPUT};
  const uint32_t TABS[3] = {0, 5, 3};
  // The preferences and the whisper fragment are shared by the three windows, so each round sets
  // them just before creating the window that should take them.
  for (uint32_t i = 0; i < 3; ++i) {
    PrefSetValue(1, STATES[i]);
    PrefSetValue(2, TABS[i]);
    ChatEditSetWhisperFragment(i == 1 ? u"Rowan" : u"", 0);
    windows[i] = FrameCreate(world, 0, 12, GmChatProc, nullptr, u"Chat");
    // Left edges fall at 10, 350 and 690, which leaves a gap of 20 between windows 320 wide.
    FrameSetRect(windows[i], {10.0f + 340.0f * (float)i, 10}, {320, 300});
  }
  const struct {
    uint32_t comm;
    const char16_t *name, *text;
  } LINES[] = {
      {3, u"Cedar", u"Anyone for the north gate?"},
      {9, u"Aspen", u"Guild hall at eight."},
      {12, u"Birch", u"Selling wool, cheap."},
      {11, u"Maple", u"Team: go left."},
      {14, u"Willow", u"Meet me at the well."},
  };
  for (const auto &l : LINES) {
    // The 7u introduces the text that fills %str1%, and the closing 0u ends the argument list.
    CharCliChatNamedLine line = {l.comm, TextEncodeIdArgs(900, 7u, l.text, 0u), l.name, nullptr};
    FrameBroadcastMessage(0x10000080, &line, nullptr);
  }
  uint32_t open = FrameGetChild(windows[1], GM_CHAT_CHILD_MESSAGE);
  CtlEditSetText(open, u"hello there");
  uint32_t input = FrameGetChild(windows[2], GM_CHAT_CHILD_MESSAGE);
  // The Hangul syllable U+AC00 is the one character here outside ASCII, and the territory stub
  // above answers 0.
  CtlEditSetText(input, u"hi \uac00 you");
  // The change notice is raised by hand for text set from code; the warning bubble is expected to
  // follow from it.
  FrameNotifyParent(input, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  // Several passes, because texts decode as the frames step and are measured again afterwards.
  Steps(10);
  // Checked apart from the picture, so a missing bubble fails under its own name.
  EXPECT_TRUE(FrameGetChild(input, GM_CHAT_WARNING_CHILD));
  ExpectPicture("yv/ui/game/chat_window.png");
  FrameDestroy(world);
}

}  // namespace
