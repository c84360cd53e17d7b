// The quest and mission complete window: a small model (a chest, a trophy,
// a medal) plays its animation in the middle of the game view, under its
// own light, while a completion note and a list of rewards fade in and out
// above and below it; the same lines go to the chat log. The game view
// creates it as its child 8 on the first completion message and hands it
// that message; it then gets the later ones itself and destroys itself
// once model and texts are gone. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/const/programmer/programmer.h"

enum : uint32_t {
  UI_MSG_QUEST_COMPLETE = 0x10000150,
  UI_MSG_QUEST_COMPLETE_REWARDS = 0x10000151,
  UI_MSG_QUEST_COMPLETE_MEDAL = 0x10000152,
  UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL = 0x10000153,
  UI_MSG_QUEST_COMPLETE_OTHER = 0x10000154,
};

enum : int32_t { CONTROL_QUEST_COMPLETE = 8 };

enum : uint32_t {
  REWARD_TYPE_SIMPLE = 4,
  COMPLETION_FLAG_PRIMARY = 1,
  COMPLETION_FLAG_SECONDARY = 2,
};

// One reward; the window reads the first four words.
struct GmQuestReward {
  uint32_t type;  // REWARD_TYPE_SIMPLE, else a mission medal 1 to 3
  uint32_t amount[3];
  uint32_t reserved[4];
};

// Every completion message starts with this record.
struct UiMsgQuestComplete {
  const char16_t *codedNotes;  // may be null
  uint32_t rewardCount;
  const GmQuestReward *rewards;
};
struct UiMsgQuestCompleteMedal {
  UiMsgQuestComplete base;
  uint32_t medal;  // 1 to 3
};
struct UiMsgQuestCompleteMissionNonMedal {
  UiMsgQuestComplete base;
  uint32_t flags;
  uint32_t completionFlagsGained;
};

int32_t GmQuestCompleteProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Creates the window under the view when it is absent and hands it the
// message; an open window receives its messages itself.
void GmQuestCompleteShow(uint32_t view, uint32_t msgId, const void *record);

// ---- State, for tests ------------------------------------------------------------
struct GmQuestCompleteState {
  uint32_t modelFile;  // 0: no model
  uint32_t sequence;
  bool light;
};
GmQuestCompleteState GmQuestCompleteGetState();
