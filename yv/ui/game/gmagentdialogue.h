// Agent dialogue entries: a portrait, a name and a line an agent says to
// the player, shown for a reading time in the view's dialogue queue and
// written to the chat log as it starts. A queue with more lines waiting
// hurries the one shown.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/frame/frame.h"

typedef HHandle HComposite;

// The create record (the character client's speech record has this shape).
struct GmAgentDialogueCreate {
  uint32_t agent;
  const char16_t *name;  // coded
  const char16_t *line;  // coded
  uint32_t displayMs;    // 0: the line's reading time
};

// Children.
enum : int32_t {
  AGENT_DIALOGUE_CHILD_NAME = 0,
  AGENT_DIALOGUE_CHILD_LINE = 1,
  AGENT_DIALOGUE_CHILD_PORTRAIT = 2,
};

enum : uint32_t {
  AGENT_DIALOGUE_STYLE_PORTRAIT_RIGHT = 0x1000,
  // What the queue tells an entry.
  AGENT_DIALOGUE_MSG_START = 70,
  AGENT_DIALOGUE_MSG_CLOSE = 71,  // extra: uint32_t *, set to 0: the entry fades itself
  AGENT_DIALOGUE_MSG_HURRY = 72,
  AGENT_DIALOGUE_MSG_GET_SECONDS = 0x7ffffff4,  // extra: float *, the display time (tests)
  // What an entry asks and tells its queue; a: uint32_t * for the questions.
  AGENT_DIALOGUE_NOTIFY_LEAVE = 7,
  AGENT_DIALOGUE_NOTIFY_IS_ACTIVE = 10,
  AGENT_DIALOGUE_NOTIFY_MORE_WAITING = 11,
  AGENT_DIALOGUE_CHAT_CHANNEL = 11,
  AGENT_DIALOGUE_SOUND = 175322,
  AGENT_DIALOGUE_PORTRAIT_SIDE = 70,
};

int32_t GmAgentDialogueProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seams ------------------------------------------------------------------------

struct GmAgentDialogueServices {
  uint32_t (*nowMs)();                          // TimeGetMs
  HComposite (*composite)(uint32_t agent);      // a new one, or null: no portrait
  bool (*hasPlayer)(uint32_t agent);            // AvHasCharPlayer
  uint32_t (*appearance)(uint32_t agent);       // CharCliAgentGetComposite, 0: none
  uint32_t (*equipModel)(uint32_t agent, uint32_t slot);  // CharCliAgentGetEquipModel
  uint32_t (*equipDye)(uint32_t agent, uint32_t slot);    // CharCliAgentGetEquipDye
  float (*readSeconds)(const char16_t *text);   // GmTextGetReadSeconds
  void (*playSound)(uint32_t fileId);
};
// Null restores the real ones; returns the previous ones.
GmAgentDialogueServices GmAgentDialogueSetServices(const GmAgentDialogueServices *services);
// The real entries, which null restores (start-up installs them).
const GmAgentDialogueServices *GmAgentDialogueDefaultServices();
