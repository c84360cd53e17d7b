// The skill progress and its glows.
#include "yv/ui/game/controls/gmctlskprogress.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/game/controls/gmctlskcard.h"
#include "yv/ui/game/controls/gmctlskimage.h"

namespace {

enum : uint32_t {
  CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT,
  SKIN_COMPLETE = 0,
  SKIN_INTERRUPT = 2,
  SKIN_ACTIVATING = 3,
  // A layer number, not a mask: GlowDraw tests bit 1 << 5, which is 32.
  GLOW_LAYER = 5,
  GLOW_TEX_OP = 7,
  GLOW_TIMER = 0,
  TIP_ANCHOR = FRAME_TIP_BOTTOM | FRAME_TIP_LEFT,
  TIP_ALIGN_ABOVE = FRAME_TIP_BOTTOM | FRAME_TIP_LEFT,
  TIP_ALIGN_BELOW = FRAME_TIP_TOP | FRAME_TIP_LEFT,
};
// The limit itself counts as wide: 48 x 40 gives 1.2 and puts the bar beside the icon, 47 x 40
// gives 1.175 and stacks it.
constexpr float WIDE_RATIO = 1.2f;
// One unit of the bar is therefore a millisecond.
constexpr float UNITS_PER_SECOND = 1000;

// The glows 1 to 3: art, cell, margins, fade in, peak, fade out; and their
// z orders.
const GmCtlGlowCreate GLOWS[3] = {
    {GM_CTL_SKILL_PROGRESS_ART_GLOW_INTERRUPT, 16, 16, {8, 4, 8, 4}, 0.2f, 0.8f, 1.1f},
    {GM_CTL_SKILL_PROGRESS_ART_GLOW_COMPLETE, 16, 16, {8, 4, 8, 4}, 0.2f, 1.0f, 0.7f},
    {GM_CTL_SKILL_PROGRESS_ART_GLOW_COMPLETE_SLOW, 16, 16, {8, 4, 8, 4}, 1.3f, 0.7f, 2.5f},
};
// Indexed like GLOWS, by child code minus 1. All three values are higher than the icon's 1 and the
// bar's 0.
const int32_t GLOW_Z_ORDER[3] = {4, 3, 2};

// ---- The glow ------------------------------------------------------------------

struct Glow {
  uint32_t m_frameId = 0;
  // A copy, so the timer and draw messages do not depend on the creator's block still being there.
  GmCtlGlowCreate look = {};
};

void GlowCreate(const FrameMsgHdr *hdr, void *param) {
  // param holds the address of the create pointer, not the block itself, hence the double
  // indirection.
  auto *create = param ? *(const GmCtlGlowCreate **)param : nullptr;
  ASSERT_MSG(create, "msg.createParam");
  ASSERT_MSG(create && create->artFileId, "createParam.artworkStaticFilename");
  Glow *glow = CtlRecordCreate<Glow>(hdr);
  if (!glow || !create)
    return;
  glow->m_frameId = hdr->frameId;
  glow->look = *create;
  // Clears the mouse flags, since the glow covers the icon and would otherwise come between the
  // mouse and the icon's tooltip.
  FrameSetMouseFlags(hdr->frameId, 0, ~0u);
  FrameFadeOpacity(hdr->frameId, 0, create->peak, create->fadeIn, FRAME_FADE_FROM_SOURCE);
  // The timer runs as long as the fade in, so the fade out starts when the peak is reached. The
  // interrupt glow rises to 0.8 in 0.2 s and is gone 1.1 s later, 1.3 s in all. An infinite
  // fadeOut sets no timer and the glow stays.
  if (create->fadeOut != INFINITY)
    FrameSetTimer(hdr->frameId, GLOW_TIMER, create->fadeIn);
}

void GlowDraw(const Glow *glow, const FrameDrawRec *draw) {
  if (!draw || !(draw->dirtyLayers & (1u << GLOW_LAYER)))
    return;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(glow->look.artFileId, path);
  FrameContentAddArtGrid(glow->m_frameId, draw->clientRect, glow->look.margins, path,
                         Coord2u(glow->look.cellWidth, glow->look.cellHeight), GLOW_TEX_OP, 0,
                         GLOW_LAYER, nullptr);
}

// ---- The progress --------------------------------------------------------------

struct SkillProgress {
  uint32_t m_frameId = 0;
  // 0 means no skill. SetSkill keeps the id below SKILLS.
  uint32_t skillId = 0;
  bool low = false;  // the centre lies in the lower half of the root
};

// Children are looked up by code at each use instead of being stored, because a glow destroys
// itself when it has faded and a kept id would go stale. The result is 0 when there is no such
// child.
uint32_t Child(const SkillProgress *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

uint32_t Bar(const SkillProgress *p) {
  return Child(p, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
}

void SendBar(const SkillProgress *p, uint32_t msg, uintptr_t value = 0) {
  if (uint32_t bar = Bar(p))
    FrameSendMessage(bar, msg, (void *)value, nullptr);
}

// A glow of the icon's rect; the one it replaces goes at once.
void CreateGlow(SkillProgress *p, int32_t code) {
  // A glow takes its rect from the icon, so without an icon there is nothing to cover.
  if (FrameTestStyles(p->m_frameId, GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON))
    return;
  // Both glows would carry the same child code, so the old one has to go before the new one is
  // made or lookups by code would be ambiguous.
  if (uint32_t old = Child(p, code))
    FrameDestroy(old);
  // Codes 1 to 3 become indices 0 to 2 of GLOWS and GLOW_Z_ORDER; another code would read past the
  // tables.
  uint32_t index = (uint32_t)code - GM_CTL_SKILL_PROGRESS_CHILD_GLOW_INTERRUPT;
  uint32_t glow =
      FrameCreate(p->m_frameId, CHILD_STYLE, code, GmCtlGlowProc, (void *)&GLOWS[index], nullptr);
  FrameSetZOrder(glow, GLOW_Z_ORDER[index]);
  // Gives the new glow the icon's present rect at once, without waiting for a layout. Later
  // layouts move the two together.
  if (uint32_t icon = Child(p, GM_CTL_SKILL_PROGRESS_CHILD_ICON)) {
    FramePoint pos, size;
    FrameGetPlacement(icon, &pos, &size, nullptr, nullptr);
    FrameSetRect(glow, pos, size);
  }
}

// Also serves as the first half of the INSTANT message, which fills the bar afterwards.
void Interrupt(SkillProgress *p) {
  CreateGlow(p, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_INTERRUPT);
  SendBar(p, UI_BAR_MSG_ACTION_SKIN, SKIN_INTERRUPT);
  SendBar(p, UI_BAR_MSG_ACTION_PULSE1);
}

void Complete(SkillProgress *p) {
  // A rate of 0 holds the bar at the value it has reached, so a skill completed early does not run
  // on and report a full bar.
  if (uint32_t bar = Bar(p))
    CtlProgressSetIncrementsPerSecond(bar, 0);
  // The two glows overlap in time: the quick one is gone after 0.2 + 0.7 = 0.9 s, the slow one
  // after 1.3 + 2.5 = 3.8 s.
  CreateGlow(p, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_COMPLETE);
  CreateGlow(p, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_COMPLETE_SLOW);
  SendBar(p, UI_BAR_MSG_ACTION_SKIN, SKIN_COMPLETE);
  SendBar(p, UI_BAR_MSG_ACTION_PULSE0);
}

// The bar counts a thousand units a second up to the activation time. A
// negative or unknown time counts as none.
void Start(SkillProgress *p, const float *seconds) {
  uint32_t bar = Bar(p);
  if (!bar)
    return;
  // A null pointer, a negative time and NaN all fail the test and give 0.
  float s = seconds && *seconds > 0 ? *seconds : 0;
  // Rounds up to whole units: 1.25 s gives 1250, and 0.0015 s gives 1.5 and so 2.
  float units = std::ceil(s * UNITS_PER_SECOND);
  // 4294967040 is 0xFFFFFF00, the largest float below 2^32. Converting a float of 2^32 or more to
  // uint32_t is undefined, so longer times stop at this value.
  CtlProgressSetMax(bar, units < 4294967040.0f ? (uint32_t)units : 0xFFFFFF00u);
  // The value goes back to 0 before the rate is set, so a restart does not count on from the
  // previous activation.
  CtlProgressSetValue(bar, 0);
  CtlProgressSetIncrementsPerSecond(bar, UNITS_PER_SECOND);
  SendBar(p, UI_BAR_MSG_ACTION_SKIN, SKIN_ACTIVATING);
}

void SetSkill(SkillProgress *p, uint32_t skillId) {
  // An id out of range is treated as no skill, which keeps the ConstSkillGet call below within the
  // table.
  if (skillId >= SKILLS)
    skillId = 0;
  // Setting the same skill again changes nothing. A new control starts at 0, so sending 0 first
  // also ends here, before the icon is asked for.
  if (skillId == p->skillId)
    return;
  uint32_t icon = Child(p, GM_CTL_SKILL_PROGRESS_CHILD_ICON);
  // A control made with the NO_ICON style cannot take a new skill: the assertion fires.
  ASSERT_MSG(icon, "iconFrameId");
  if (icon) {
    FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skillId, nullptr);
    FrameProc tip = GmCtlSkillCardSvc().tipSkillProc;
    // Without a tip procedure or a skill the tooltip is cleared, so that the previous skill's card
    // does not stay on the icon.
    if (tip && skillId) {
      GmCtlSkillTipCreate create = {skillId, 0, 1, 0, 0};
      FrameSetTooltip(icon, 0, tip, &create, sizeof create);
    } else {
      FrameClearTooltip(icon);
    }
  }
  if (uint32_t bar = Bar(p))
    CtlProgressSetCodedText(bar, skillId ? TextEncodeId(ConstSkillGet(skillId)->name) : nullptr);
  p->skillId = skillId;
}

// The icon at the top, square; the bar beside it when the rect is wide,
// else above it in the lower half of the screen and below it otherwise.
void Layout(SkillProgress *p, const FrameLayoutRec *rec) {
  if (!rec)
    return;
  const float w = rec->clientWidth, h = rec->clientHeight;
  // The test of h comes first to avoid dividing by 0; a frame without height counts as not wide.
  const bool wide = h > 0 && w / h >= WIDE_RATIO;
  uint32_t icon = Child(p, GM_CTL_SKILL_PROGRESS_CHILD_ICON);
  const float s = icon ? std::min(w, h) : 0;
  // y grows upwards, so h - s puts the icon at the top: in 40 x 70 it covers y 30 to 70.
  const FramePoint iconPos = {0, h - s}, iconSize = {s, s};
  if (icon)
    FrameSetRect(icon, iconPos, iconSize);
  FramePoint barPos = {0, 0}, barSize = {0, 0};
  if (uint32_t bar = Bar(p)) {
    FramePoint m = {0, 0};
    // Only the height of the measured size is used; the width comes from the frame or the icon.
    FrameMeasure(&m, bar, FramePoint{0, 0});
    if (wide) {
      // The bar is no taller than the frame and is centred in it. In 60 x 40 with a measured
      // height of 10 it starts at (40, 15) and is 20 x 10. Without an icon s is 0, and it takes
      // the whole width.
      float b = std::min(h, m.y);
      barPos = {s, h / 2 - b / 2};
      barSize = {w - s, b};
    } else {
      // A stacked bar may lie outside the frame's own rect. In 40 x 40 with a measured height of
      // 10 it covers y 40 to 50 when low and -10 to 0 otherwise.
      barPos = {0, p->low ? h : h - s - m.y};
      barSize = {s, m.y};
    }
    FrameSetRect(bar, barPos, barSize);
  }
  // Glows still fading must follow the icon when the frame changes size.
  for (int32_t code = GM_CTL_SKILL_PROGRESS_CHILD_GLOW_INTERRUPT;
       code <= GM_CTL_SKILL_PROGRESS_CHILD_GLOW_COMPLETE_SLOW; ++code)
    if (uint32_t glow = Child(p, code))
      FrameSetRect(glow, iconPos, iconSize);
  if (icon) {
    // Moves the tooltip from the icon to the far edge of the bar so that it does not cover the
    // bar. For a low 40 x 40 frame and a bar 10 high the offset is 40 + 10 = 50, the bar's top;
    // for a high one it is -10, the bar's bottom.
    FramePoint offset = {barPos.x - iconPos.x, barPos.y - iconPos.y};
    if (p->low)
      offset.y += barSize.y;
    FrameSetTooltipPlacement(icon, TIP_ANCHOR, p->low ? TIP_ALIGN_ABOVE : TIP_ALIGN_BELOW, offset);
  }
}

void Placed(SkillProgress *p, const FramePlacedRec *rec) {
  if (!rec)
    return;
  FramePoint centre = {0, 0}, root = {0, 0};
  FrameConvertPoint(&centre, p->m_frameId, FramePoint{rec->width / 2, rec->height / 2}, 0);
  FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
  // Both values are in the root's coordinates. With a root 400 high, a centre at 100 is low; one
  // at exactly 200 is not.
  bool low = root.y / 2 > centre.y;
  // A new layout is asked for only when the half changes, so moving within one half costs nothing
  // more.
  if (low != p->low) {
    p->low = low;
    FrameInvalidateLayout(p->m_frameId);
  }
}

void Create(SkillProgress *p, uint32_t style) {
  if (!(style & GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON)) {
    uint32_t icon = FrameCreate(p->m_frameId, CHILD_STYLE, GM_CTL_SKILL_PROGRESS_CHILD_ICON,
                                GmCtlSkillImageProc, nullptr, nullptr);
    FrameSetZOrder(icon, 1);
  }
  uint32_t bar = FrameCreate(p->m_frameId, CHILD_STYLE, GM_CTL_SKILL_PROGRESS_CHILD_BAR,
                             UiCtlProgressActionProc, nullptr, nullptr);
  FrameSetZOrder(bar, 0);
  // The bar takes no part in mouse handling.
  FrameSetMouseFlags(bar, 0, ~0u);
}

// A child's mouse notification goes up as 7; the bar's end as 6.
bool ChildNotify(SkillProgress *p, const FrameNotifyRec *rec) {
  if (!rec)
    return false;
  if (rec->notifyId == FRAME_NOTIFY_MOUSE) {
    FrameNotifyParent(p->m_frameId, GM_CTL_SKILL_PROGRESS_NOTIFY_MOUSE, rec->a, rec->b);
    return true;
  }
  // The child code is checked along with the id, because the same number from another child could
  // mean something else.
  if (rec->childCode == GM_CTL_SKILL_PROGRESS_CHILD_BAR &&
      rec->notifyId == CTL_PROGRESS_NOTIFY_STOPPED) {
    FrameNotifyParent(p->m_frameId, GM_CTL_SKILL_PROGRESS_NOTIFY_FULL, rec->a, rec->b);
    return true;
  }
  return false;
}

int32_t Control(SkillProgress *p, uint32_t msgId, void *param, void *extra) {
  switch (msgId) {
    case GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT:
      Interrupt(p);
      break;
    case GM_CTL_SKILL_PROGRESS_MSG_INSTANT:
      // An instant skill shares the glow, skin and pulse of an interruption; what sets it apart is
      // the bar, filled at 1 of 1.
      Interrupt(p);
      if (uint32_t bar = Bar(p)) {
        CtlProgressSetMax(bar, 1);
        CtlProgressSetValue(bar, 1);
      }
      break;
    case GM_CTL_SKILL_PROGRESS_MSG_COMPLETE:
      Complete(p);
      break;
    case GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL:
      ASSERT_MSG(extra, "skillId");
      // When execution goes on after the assertion, a null extra is left unwritten and the message
      // still counts as handled.
      if (extra)
        *(uint32_t *)extra = p->skillId;
      break;
    case GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL:
      SetSkill(p, (uint32_t)(uintptr_t)param);
      break;
    case GM_CTL_SKILL_PROGRESS_MSG_START:
      Start(p, (const float *)param);
      break;
    default:
      return 0;
  }
  return 1;
}

}  // namespace

int32_t GmCtlGlowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      GlowCreate(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Glow>(hdr);
      break;
    case FRAME_MSG_DRAW:
      if (Glow *glow = CtlRecordGet<Glow>(hdr))
        GlowDraw(glow, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_TIMER:
      if (Glow *glow = CtlRecordGet<Glow>(hdr)) {
        // The timer is stopped so that the fade out starts once and is not begun afresh at each
        // tick.
        FrameKillTimer(hdr->frameId, GLOW_TIMER);
        // Starts from the opacity of the moment, not from the peak, so there is no jump if the
        // fade in is not quite done. The frame is destroyed when the fade ends.
        FrameFadeOpacity(hdr->frameId, FrameGetOpacity(hdr->frameId), 0, glow->look.fadeOut,
                         FRAME_FADE_DESTROY);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmCtlSkillProgressProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (SkillProgress *p = CtlRecordCreate<SkillProgress>(hdr)) {
        p->m_frameId = hdr->frameId;
        Create(p, hdr->style);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SkillProgress>(hdr);
      break;
    case FRAME_MSG_LAYOUT:
      if (SkillProgress *p = CtlRecordGet<SkillProgress>(hdr))
        Layout(p, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_PLACED:
      if (SkillProgress *p = CtlRecordGet<SkillProgress>(hdr))
        Placed(p, (const FramePlacedRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications that ChildNotify does not use go on to FrameDefProc.
      if (SkillProgress *p = CtlRecordGet<SkillProgress>(hdr);
          p && ChildNotify(p, (const FrameNotifyRec *)param))
        return 1;
      break;
    default:
      // Relies on the message ids being consecutive with INTERRUPT first and START last. A message
      // added outside that range would never reach Control.
      if (hdr->msgId >= GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT &&
          hdr->msgId <= GM_CTL_SKILL_PROGRESS_MSG_START) {
        SkillProgress *p = CtlRecordGet<SkillProgress>(hdr);
        ASSERT_MSG(p, "ptr");
        return p ? Control(p, hdr->msgId, param, extra) : 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
