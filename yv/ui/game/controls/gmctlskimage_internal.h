// The skill image's overlay effects, for the image itself and its tests.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/frame/frimglist.h"

enum : uint32_t {
  GM_CTL_SKILL_EFFECT_MSG_SET = 70,  // the effect's first control message
  GM_CTL_SKILL_EFFECT_NOTIFY_DONE = 6,
  GM_CTL_SKILL_CLOCK_VERTICES = 15,
  // What an effect shows, for the image and its tests: extra points to the
  // answer.
  GM_CTL_SKILL_EFFECT_MSG_QUERY = GM_CTL_SKILL_EFFECT_MSG_SET + 32,
};

// An effect's class-wide art: count equal images cut in reading order from
// an archive art file.
HFrameImageList GmCtlSkillEffectArt(uint32_t fileId, Coord2u imageSize, Coord2u artSize,
                                    uint32_t count);

// Marks, badges and bars whose art lives with the effects.
int32_t GmCtlSkillMarkProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The hot-key glyph: message 70 with the key code; draws its glyph from the
// glyph art.
int32_t GmCtlSkillKeyProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The animated highlight: sixteen frames a second from a random start.
int32_t GmCtlSkillAnimatedHighlightProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The placeholder over an icon still being downloaded; the create parameter
// points to the icon's file id. It fades out once the archive holds it.
int32_t GmCtlSkillPendingProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The duration bar: message 70 with the ARGB colour (the word itself), 71
// with {remaining, total} seconds (float *); the bar drains by itself.
int32_t GmCtlSkillDurationProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The bar frame inside a duration effect.
uint32_t GmCtlSkillDurationGetBar(uint32_t durationFrame);

// The capture flash: plays for GM_CTL_SKILL_CAPTURE_SECONDS, then destroys
// its own frame.
constexpr float GM_CTL_SKILL_CAPTURE_SECONDS = 3;
int32_t GmCtlSkillCaptureProc(const FrameMsgHdr *hdr, void *param, void *extra);
// How the flash looks after `elapsed` seconds over a frame of that size:
// the model colour and, per quad group, its uniform scale and its angle
// about the axis (0, 0, -1).
struct GmCtlSkillCaptureLook {
  uint32_t color;
  float scale[3];
  float angle[3];
};
GmCtlSkillCaptureLook GmCtlSkillCaptureAt(float elapsed, float width, float height);

// The requirement badges: message 70 answers the failed flag (extra:
// uint32_t *, required); 71 takes the indexes (param: const
// GmCtlSkillRequirements *) and answers whether they changed (extra:
// uint32_t *, may be null).
int32_t GmCtlSkillRequirementsProc(const FrameMsgHdr *hdr, void *param, void *extra);
enum : uint32_t {
  GM_CTL_SKILL_COMBO_NONE = 6,
  GM_CTL_SKILL_WEAPON_NONE = 9,
};
struct GmCtlSkillRequirements {
  uint32_t provided;  // provided combo 0 to 5, or GM_CTL_SKILL_COMBO_NONE
  uint32_t required;  // required combo 0 to 4, or GM_CTL_SKILL_COMBO_NONE
  uint32_t weapon;    // required weapon 0 to 8, or GM_CTL_SKILL_WEAPON_NONE
  uint32_t failed;
};
GmCtlSkillRequirements GmCtlSkillRequirementsGet(uint32_t badgeFrame);
// The corner badges of layer 5 over rect: which art (the values below),
// which image of it and where. Returns how many (0 to 2).
enum : uint32_t {
  GM_CTL_SKILL_BADGE_PROVIDED = 0,
  GM_CTL_SKILL_BADGE_REQUIRED = 1,
  GM_CTL_SKILL_BADGE_WEAPON = 2,
};
struct GmCtlSkillBadge {
  uint32_t art;
  uint32_t image;
  FrameRect rect;
};
uint32_t GmCtlSkillBadgeLayout(const GmCtlSkillRequirements &req, const FrameRect &rect,
                               GmCtlSkillBadge out[2]);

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
