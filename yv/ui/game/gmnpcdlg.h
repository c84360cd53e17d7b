// The NPC interaction dialog: what a character or a gadget says when the
// player talks to it, with the answer lines the server adds one at a time
// and the buttons along the bottom. The choice goes back to the server once
// (a dialog answers at most once). The game view opens it as the floating
// dialog "NPCInteract" with the interaction record (CharCliChatDialog:
// {kind, agent, coded text}); the lines arrive as UI message 0x100000a1
// (CharCliChatNpcInteract: {type, coded label, value, extra}).
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Child codes.
enum : int32_t {
  NPC_DLG_CHILD_NAME = 0,
  NPC_DLG_CHILD_BUTTON = 1,  // every dialog button
  NPC_DLG_CHILD_VIEW = 2,
  NPC_BODY_CHILD_TEXT = 0,
  NPC_BODY_CHILD_LINE = 1,   // lines from the server
  NPC_BODY_CHILD_LINK = 2,   // lines from the links in the text
  NPC_LINE_CHILD_LABEL = 0,
  NPC_LINE_CHILD_ICON = 1,
  NPC_LINE_CHILD_SKILL = 2,
};

enum : uint32_t {
  NPC_KIND_GADGET = 0,
  NPC_KIND_CHARACTER = 1,
  NPC_LINE_TYPE_BUTTON = 12,
  NPC_LINE_TYPE_SKILL = 27,
  NPC_LINE_TYPE_URL = 28,
  NPC_VALUE_CLOSE = 128,    // a line of this value closes without answering
  NPC_MSG_ANSWER = 70,      // to the body (or its view): param the value
  NPC_NOTIFY_ANSWER = 6,    // line to body: a const NpcAnswer *; body to dialog: close
  NPC_NOTIFY_BUTTON = 7,    // body to dialog: a const CharCliChatNpcInteract * to make a button of
  NPC_MSG_ACTIVATE = 15,    // to a line: {0, 1, answer}; word 1 = 1 clicks it and sets the answer
  NPC_DLG_MIN_WIDTH = 272,
  NPC_DLG_BUTTON_MIN_WIDTH = 100,
  NPC_LINE_MAX_WIDTH = 250,
  NPC_ART_LINE = 134696,
  NPC_ART_LINE_HOVER = 134698,
  NPC_ART_ICONS_LARGE = 144536,  // 256 x 128, 32 x 32 images
  NPC_ART_ICONS_SMALL = 144537,  // 128 x 64, 16 x 16 images
};

// What a line reports when it is clicked.
struct NpcAnswer {
  uint32_t type;
  uint32_t value;
  uint32_t extra;
};

// Which image list (0 large, 1 small) and image a line type shows; false
// for the types without an image-list icon (27 shows a skill image).
bool NpcLineIcon(uint32_t type, uint32_t *list, uint32_t *image);
// The line type a link in the text becomes, by its value.
uint32_t NpcLinkLineType(uint32_t value);

int32_t NPCInteractProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t NpcDialogBodyProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t NpcAnswerLineProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ------------------------------------------------------------------------
// The neighbours the dialog asks; a null member keeps the default: the agent
// view, the gadget and character clients and the UI shell.
struct GmNpcDialogServices {
  bool (*agentValid)(uint32_t agent);
  const char16_t *(*gadgetName)(uint32_t agent);     // coded; null: none
  const char16_t *(*characterName)(uint32_t agent);  // coded; null: none
  void (*sendButton)(uint32_t value);                // gadget dialogs
  void (*sendChoice)(uint32_t value);                // character dialogs
  void (*openUrl)(uint32_t urlId);                   // asks the player first
};
const GmNpcDialogServices &GmNpcDialogSvc();
// null puts the defaults back.
void GmNpcDialogSetServices(const GmNpcDialogServices *services);
// The real entries, which null restores (start-up installs them).
const GmNpcDialogServices *GmNpcDialogDefaultServices();
