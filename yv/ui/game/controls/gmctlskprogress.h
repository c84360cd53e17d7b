// The skill progress: a skill icon beside an action bar that fills while
// the skill is being activated, with glows when it is interrupted, used at
// once or completed. The skill monitor makes one per skill in use: it
// sends SET_SKILL, then START with the activation time (or INSTANT when
// there is none), and INTERRUPT or COMPLETE at the end.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Style: no icon, and no glows.
constexpr uint32_t GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON = 0x1000;

enum : uint32_t {
  GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT = 70,
  GM_CTL_SKILL_PROGRESS_MSG_INSTANT = 71,
  GM_CTL_SKILL_PROGRESS_MSG_COMPLETE = 72,
  GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL = 73,  // extra: uint32_t * (required)
  GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL = 74,  // skill id
  GM_CTL_SKILL_PROGRESS_MSG_START = 75,      // const float * seconds
};

// Notifications to the parent: the bar is full (6); a child's mouse
// notification, forwarded with its arguments (7).
enum : uint32_t {
  GM_CTL_SKILL_PROGRESS_NOTIFY_FULL = 6,
  GM_CTL_SKILL_PROGRESS_NOTIFY_MOUSE = 7,
};

// Children.
enum : int32_t {
  GM_CTL_SKILL_PROGRESS_CHILD_ICON = 0,
  GM_CTL_SKILL_PROGRESS_CHILD_GLOW_INTERRUPT = 1,
  GM_CTL_SKILL_PROGRESS_CHILD_GLOW_COMPLETE = 2,
  GM_CTL_SKILL_PROGRESS_CHILD_GLOW_COMPLETE_SLOW = 3,
  GM_CTL_SKILL_PROGRESS_CHILD_BAR = 4,
};

enum : uint32_t {
  GM_CTL_SKILL_PROGRESS_ART_GLOW_INTERRUPT = 155927,
  GM_CTL_SKILL_PROGRESS_ART_GLOW_COMPLETE = 155929,
  GM_CTL_SKILL_PROGRESS_ART_GLOW_COMPLETE_SLOW = 155931,
};

int32_t GmCtlSkillProgressProc(const FrameMsgHdr *hdr, void *param, void *extra);

// A glow: its art as a 3 x 3 grid over its rect, faded in to its peak and,
// after the fade-in time, out to 0 and destroyed (unless fadeOut is
// +infinity). Transparent to the mouse.
struct GmCtlGlowCreate {
  uint32_t artFileId;  // required
  uint32_t cellWidth, cellHeight;
  float margins[4];  // left, bottom, right, top
  float fadeIn;
  float peak;
  float fadeOut;
};
int32_t GmCtlGlowProc(const FrameMsgHdr *hdr, void *param, void *extra);
