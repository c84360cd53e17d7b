// The skill image's overlay effects, for the image itself and its tests.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_CTL_SKILL_EFFECT_MSG_SET = 70,  // the effect's first control message
  GM_CTL_SKILL_EFFECT_NOTIFY_DONE = 6,
  GM_CTL_SKILL_CLOCK_VERTICES = 15,
};

// Marks, badges and bars whose art lives with the effects.
int32_t GmCtlSkillMarkProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The hot-key glyph: message 70 with the key code.
int32_t GmCtlSkillKeyProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The recharge sweep: message 70 with {remaining, total}; notifies its
// parent with GM_CTL_SKILL_EFFECT_NOTIFY_DONE when the time has run out.
int32_t GmCtlSkillRechargeProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The adrenaline charge: message 70 with the charged fraction (float *),
// 71 with the seconds until its timer runs out (float *).
int32_t GmCtlSkillAdrenalineProc(const FrameMsgHdr *hdr, void *param, void *extra);
struct GmCtlSkillAdrenalineState {
  float fraction;
  float timer;
  bool blink;
};
GmCtlSkillAdrenalineState GmCtlSkillAdrenalineGet(uint32_t adrenalineFrame);

// The glyph of a key code (0 to 21), or -1 for none.
int32_t GmCtlSkillKeyGlyph(uint32_t key);
// The key code a glyph frame shows.
uint32_t GmCtlSkillKeyGet(uint32_t keyFrame);

// The clock's fan for elapsed of total seconds over rect {x0, y0, x1, y1}:
// xy of each vertex, three per triangle; returns the vertex count (0 when
// no time is left to show).
struct GmClockPoint {
  float x, y;
};
uint32_t GmClockBuildFan(float elapsed, float total, const float rect[4],
                         GmClockPoint out[GM_CTL_SKILL_CLOCK_VERTICES]);
// The fan a sweep frame holds now (in unit-rect coordinates).
uint32_t GmCtlSkillRechargeGetFan(uint32_t sweepFrame, GmClockPoint out[GM_CTL_SKILL_CLOCK_VERTICES]);
