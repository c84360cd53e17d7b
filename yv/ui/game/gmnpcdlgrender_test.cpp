// The NPC dialog with its speaker, text, three answer lines (two large icons
// and a small one) and two buttons, drawn by the OpenGL device with the
// skin's art and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccchat.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmnpcdlg.h"

namespace {

// The one agent id the stub agentValid below accepts. The dialog record carries the same id, so
// the dialog gets its name row.
constexpr uint32_t AGENT = 12;

// Fills the frame's whole rectangle with one fixed colour behind the dialog, so the picture does
// not depend on what lay there before. It adds the rectangle only when bit 0 of dirtyLayers is
// set, and every message still goes on to FrameDefProc.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

using GmNpcDialogRender = UiRenderTest;

TEST_F(GmNpcDialogRender, TextLinesAndButtonsOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmcmdgen", m_scratch.Native("cmd"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{9001, u"Gatekeeper Orrin"},
               {9002, u"The gate stays shut until the bells ring. Is there something you "
                      u"need before then, traveller?"},
               {9003, u"I want to cross the river."},
               {9004, u"Show me your wares."},
               {9005, u"Where can I rest?"},
               {9006, u"Accept"},
               {9007, u"Goodbye"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  // The members not set here stay null and so keep their defaults. The test clicks nothing, so no
  // answer is sent.
  GmNpcDialogServices s = {};
  s.agentValid = [](uint32_t agent) { return agent == AGENT; };
  s.characterName = [](uint32_t) -> const char16_t * { return TextEncodeId(9001); };
  GmNpcDialogSetServices(&s);
  // Registered before StartGl, so the stubs are also taken out again when the test skips for want
  // of a context.
  AtEnd([] { GmNpcDialogSetServices(nullptr); });
  if (!StartGl(true, 420, 400))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  CharCliChatDialog rec = {NPC_KIND_CHARACTER, AGENT, TextEncodeId(9002)};
  uint32_t dialog =
      FrameCreate(view, FRAME_STYLE_POPUP, 43, NPCInteractProc, &rec, u"NPCInteract");
  ASSERT_TRUE(dialog);
  FrameAddClass(dialog, UiCtlDlgProc, 1);
  // Types 1, 5 and 15 become answer lines in the body. The two of type 12 become buttons of the
  // dialog. The values 1 to 5 only tell them apart.
  const CharCliChatNpcInteract LINES[] = {{1, TextEncodeId(9003), 1, 0},
                                          {5, TextEncodeId(9004), 2, 0},
                                          {15, TextEncodeId(9005), 3, 0},
                                          {NPC_LINE_TYPE_BUTTON, TextEncodeId(9006), 4, 0},
                                          {NPC_LINE_TYPE_BUTTON, TextEncodeId(9007), 5, 0}};
  for (const auto &line : LINES)
    FrameBroadcastMessage(UI_MSG_CHAT_NPC_INTERACT, (void *)&line, nullptr);
  // Starting at 40 with a size 80 below the screen's leaves 40 on each side: a width of 420 would
  // give 340.
  FrameSetRect(dialog, {40, 40}, {screen.x - 80, screen.y - 80});
  Steps(16);
  ExpectPicture("yv/ui/game/npc_dialog.png");
  // The dialog is a child of the view and goes with it.
  FrameDestroy(view);
}

}  // namespace
