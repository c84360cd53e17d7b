// The game view's queued notices: the notify text (a line of the mission
// client), the hint (a tip with a picture or a skill of the bar) and the
// unlock blurb (a hero, reward, mission or skill became available). Each is
// an item of one of the view's frame queues, which show one item at a time
// across the UI; a notice shows for its read time and fades out.
//
// The queue protocol, the same for all three: the queue's message 70 says
// the notice is shown; it fades in and arms its timer once its read time is
// known (for a text, once decoded). When the timer runs out it fades out
// (and is destroyed) and tells the queue 7, which shows the next one. The
// queue's message 71 (withdrawn) fades it out without telling 7.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/frame/frame.h"

enum : uint32_t {
  GM_NOTICE_TIMER = 0,
  // Broadcast when a hint shows: {hint kind}.
  GM_MSG_HINT_SHOWN = 0x1000019a,
  // Hint kinds pointing at skill bar slots 0 to 7.
  GM_HINT_KIND_SLOT_FIRST = 6,
  GM_HINT_KIND_SLOT_LAST = 13,
  // The chat channel the blurb's line goes to.
  GM_BLURB_CHAT_CHANNEL = 10,
};

// Children of the notices.
enum : int32_t {
  GM_NOTIFY_CHILD_TEXT = 0,
  GM_HINT_CHILD_TEXT = 0,
  GM_HINT_CHILD_PICTURE = 1,
  GM_HINT_CHILD_SKILL = 2,
  GM_BLURB_CHILD_PICTURE = 0,
  GM_BLURB_CHILD_DOLL = 1,
  GM_BLURB_CHILD_SKILL = 2,
  GM_BLURB_CHILD_MISSION = 3,
  GM_BLURB_CHILD_TITLE = 4,
  GM_BLURB_CHILD_NAME = 5,
  GM_BLURB_CHILD_DESCRIPTION = 6,
};

// Unlock kinds of the blurb and the records they point to.
enum : uint32_t {
  GM_UNLOCK_HERO = 0,     // words {hero id, -, model file id, geometry file id}
  GM_UNLOCK_REWARD = 1,   // AccountCliPvpUnlockNotice: coded name, picture composite id
  GM_UNLOCK_MISSION = 2,  // words {mission id}
  GM_UNLOCK_SKILL = 3,    // words {skill id}
};
// The blurb's create argument.
struct GmUnlock {
  uint32_t kind;
  const void *record;
};

// Create argument: the notice record {coded text}.
int32_t GmNotifyTextProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: const CharCliChatHint * {hint id, coded text or null,
// picture file id, display milliseconds (0: by the text), hint kind}.
int32_t GmHintProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: const GmUnlock *.
int32_t GmUnlockBlurbProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ------------------------------------------------------------------------
// What the notices ask of the character and chat clients. The defaults are
// the real entries; tests install fakes, null restores the defaults.
struct GmNoticeServices {
  uint32_t (*controlledAgent)();  // CharCliAgentGetControlled
  void (*skillBarSlot)(uint32_t agent, uint32_t slot, uint32_t *skill,
                       uint32_t *copy);                             // CharCliSkillBarGetSlot
  void (*displayText)(uint32_t channel, const char16_t *codedText);  // CommCliDisplayCodedText
};
const GmNoticeServices *GmNoticeSetServices(const GmNoticeServices *services);
// The real entries, which null restores (start-up installs them).
const GmNoticeServices *GmNoticeDefaultServices();
const GmNoticeServices &GmNoticeSvc();
