// The skill place window: the player picks the bar slot a newly learned
// skill goes to, or declines.
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlskcard.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmskchoice.h"
#include "yv/ui/game/gmskchoice_internal.h"
#include "yv/ui/game/gmsktip.h"

namespace {

enum : uint32_t {
  MSG_SKILL_BAR = 0x1000005e,  // {agent}

  SLOTS = 8,
  // Also the answer that declines: placeSelect receives it when the window is closed or the skill
  // is refused. It has to stay outside 0 to SLOTS - 1, or declining would name a real slot.
  NO_SLOT = 0xFFFFFFFF,
  STYLE_EQUIP = 0x24000,
  STYLE_CANCEL = 0x20000,
  TEXT_STYLE_HEADING = 8,
  NOTIFY_CLICKED = 6,

  TEXT_TITLE = 870,
  TEXT_LEARNED = 871,
  TEXT_LEARNED_NOT_OWNED = 56176,
  TEXT_NO_ROOM = 872,
  TEXT_NO_ROOM_NOT_OWNED = 56177,
  TEXT_LATER = 873,
  TEXT_EQUIP = 874,
  TEXT_EQUIP_NOT_OWNED = 56175,
  TEXT_CANCEL = 875,
  TEXT_CANCEL_NOT_OWNED = 24,

  TIP_ANCHOR = 12,
  TIP_ALIGN = 3,
};
constexpr float MARKER_GAP = 2.0f;
constexpr float GROW = 0.1f;
constexpr uint32_t ICON_LAYER = 5;  // the skill image's own picture layer
constexpr FramePoint TIP_OFFSET = {-4, -4};

struct Place {
  // One record per window: set up in the create message, looked up for each later message and
  // released in the destroy message. A new record starts with selected at NO_SLOT.
  uint32_t m_frameId;
  uint32_t selected;  // bar slot, NO_SLOT for none
  uint32_t skillId;
};

// The icons' child codes run on without a gap from GM_SK_PLACE_CHILD_ICON_FIRST, so slot 3 is that
// code plus 3. Notify subtracts the same base to get back to the slot.
uint32_t Icon(uint32_t frame, uint32_t slot) {
  return FrameGetChild(frame, GM_SK_PLACE_CHILD_ICON_FIRST + (int32_t)slot);
}

// The value travels in the pointer argument itself and points at nothing. A frame of 0 is skipped,
// so callers can pass on the result of FrameGetChild or FrameCreate without a check of their own.
void Send(uint32_t frame, uint32_t msg, uintptr_t value) {
  if (frame)
    FrameSendMessage(frame, msg, (void *)value, nullptr);
}

// Reads the whole bar of the controlled agent again and hands each slot to its icon. Runs once at
// creation and again whenever MSG_SKILL_BAR names that agent, so it must not depend on what the
// icons showed before.
void RefreshIcons(uint32_t frame) {
  const GmSkChoiceServices &svc = GmSkChoiceSvc();
  uint32_t agent = svc.controlledAgent();
  for (uint32_t slot = 0; slot < SLOTS; ++slot) {
    // Preset to 0, so a slot for which barSlot writes nothing shows as empty.
    uint32_t skill = 0, copy = 0;
    svc.barSlot(agent, slot, &skill, &copy);
    uint32_t icon = Icon(frame, slot);
    Send(icon, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, agent);
    // An id at or above SKILLS is shown as an empty slot. GmSkPlaceIconProc sees this message too
    // and sets or clears the tooltip from the same value.
    Send(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill < SKILLS ? skill : 0);
  }
}

uint32_t MakeText(uint32_t frame, int32_t code, const char16_t *name, uint32_t textId) {
  return FrameCreate(frame, 0, code, CtlTextMlProc, (void *)TextEncodeId(textId), name);
}

// The text is set after creation, not passed as the create parameter as MakeText does. If creation
// fails, the 0 goes back to the caller.
uint32_t MakeButton(uint32_t frame, int32_t code, uint32_t style, const char16_t *name,
                    uint32_t textId) {
  uint32_t button = FrameCreate(frame, style, code, UiCtlBtnProc, nullptr, name);
  if (button)
    CtlBtnSetCodedText(button, TextEncodeId(textId));
  return button;
}

// Builds the window's children for the offered skill. Returns false before making a single child
// when the record is missing or its skill is 0 or not below SKILLS; GmSkPlaceProc then declines
// the skill and has the window closed.
bool Create(Place *p, const GmSkPlaceCreate *rec) {
  // The record comes from the server's skill notice.
  if (!rec || !rec->skillId || rec->skillId >= SKILLS) {
    LogMsgA(2, "skill place: skill %u is no skill", rec ? rec->skillId : 0);
    return false;
  }
  uint32_t frame = p->m_frameId;
  // Any nonzero value counts as owned. It picks between two sets of texts and two form names, and
  // decides whether the "later" text exists at all.
  bool owned = rec->owned != 0;
  p->skillId = rec->skillId;
  uint32_t agent = GmSkChoiceSvc().controlledAgent();
  if (uint32_t title = MakeText(frame, GM_SK_PLACE_CHILD_TITLE, u"TxtTitle", TEXT_TITLE))
    FrameSetTextStyle(title, TEXT_STYLE_HEADING);
  MakeText(frame, GM_SK_PLACE_CHILD_LEARNED, u"TxtLearned",
           owned ? TEXT_LEARNED : TEXT_LEARNED_NOT_OWNED);
  uint32_t info = FrameCreate(frame, 0, GM_SK_PLACE_CHILD_INFO, GmCtlSkillCardProc, nullptr,
                              u"SkillInfo");
  if (info) {
    Send(info, GM_CTL_SKILL_CARD_MSG_SET_AGENT, agent);
    Send(info, GM_CTL_SKILL_CARD_MSG_SET_SKILL, rec->skillId);
    FrameAddClass(info, UiCtlTipProc, 0);
  }
  MakeText(frame, GM_SK_PLACE_CHILD_NO_ROOM, u"TxtNoRoom",
           owned ? TEXT_NO_ROOM : TEXT_NO_ROOM_NOT_OWNED);
  // Slots count from 0 but the names from 1: slot 0 becomes SkillIcon1 and slot 7 SkillIcon8.
  // These names are part of the form's contract and must not shift with the slot index.
  for (uint32_t slot = 0; slot < SLOTS; ++slot) {
    char16_t name[16];
    char narrow[16];
    // The longest name, ten characters and its terminator, fits the 16 bytes. The digits and
    // letters are plain ASCII, so widening them one by one gives valid UTF-16.
    snprintf(narrow, sizeof narrow, "SkillIcon%u", slot + 1);
    for (uint32_t i = 0; i < sizeof narrow; ++i)
      name[i] = (char16_t)narrow[i];
    FrameCreate(frame, 0, GM_SK_PLACE_CHILD_ICON_FIRST + (int32_t)slot, GmSkPlaceIconProc,
                nullptr, name);
  }
  // Has to follow the loop above: the icons are found by child code, and a message to one that
  // does not exist yet would be dropped without notice.
  RefreshIcons(frame);
  // The marker shows the new skill beside the chosen slot. It stays hidden until SelectSlot places
  // it, and it uses the plain skill image procedure, so it has neither the tooltip nor the growth
  // of the slot icons.
  uint32_t marker = FrameCreate(frame, FRAME_STYLE_HIDDEN, GM_SK_PLACE_CHILD_MARKER,
                                GmCtlSkillImageProc, nullptr, nullptr);
  Send(marker, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, agent);
  Send(marker, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, rec->skillId);
  if (owned)
    MakeText(frame, GM_SK_PLACE_CHILD_LATER, u"TxtLater", TEXT_LATER);
  uint32_t equip = MakeButton(frame, GM_SK_PLACE_CHILD_EQUIP, STYLE_EQUIP, u"BtnEquip",
                              owned ? TEXT_EQUIP : TEXT_EQUIP_NOT_OWNED);
  // There is nothing to equip into yet. SelectSlot enables the button with the first choice, and
  // no code here disables it again.
  FrameEnable(equip, false);
  MakeButton(frame, GM_SK_PLACE_CHILD_CANCEL, STYLE_CANCEL, u"BtnCancel",
             owned ? TEXT_CANCEL : TEXT_CANCEL_NOT_OWNED);
  if (uint32_t border = FrameCreate(frame, 0, GM_SK_PLACE_CHILD_BORDER, FrameDefProc, nullptr,
                                    u"IconBorder"))
    FrameSetMouseFlags(border, 0, 0xFFFFFFFF);
  FrameSetFormName(frame, owned ? u"GmSkillPlace" : u"GmSkillPlace-NotOwned");
  // Without this registration the MSG_SKILL_BAR case would not hear of bar changes, and the icons
  // would keep the bar as it was when the window opened.
  FrameRegisterMessage(frame, MSG_SKILL_BAR);
  return true;
}

// Moves the choice to another slot: selects the new icon, puts the marker next to it, deselects
// the old icon and enables the equip button. Nothing is sent to the server until the button is
// clicked.
void SelectSlot(Place *p, uint32_t slot) {
  uint32_t frame = p->m_frameId;
  // More than a shortcut: for the same slot the code below would first select the icon and then
  // deselect it as the previous choice.
  if (slot == p->selected)
    return;
  uint32_t icon = Icon(frame, slot);
  Send(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED, 1);
  uint32_t marker = FrameGetChild(frame, GM_SK_PLACE_CHILD_MARKER);
  ASSERT_MSG(marker, "unequipId");
  if (marker && icon) {
    FramePoint pos = {0, 0}, size = {0, 0};
    FrameGetPlacement(icon, &pos, &size, nullptr, nullptr);
    // The marker takes the icon's size and x, and is shifted in y by the icon's height plus the
    // gap. An icon at y 90 with height 48 puts it at 90 + 48 + 2 = 140.
    FrameSetRect(marker, {pos.x, pos.y + size.y + MARKER_GAP}, size);
    FrameShow(marker, true);
  }
  // On the first choice there is no previous icon. NO_SLOT must not reach Icon, which would turn
  // it into a child code outside the icon range.
  if (p->selected != NO_SLOT)
    Send(Icon(frame, p->selected), GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED, 0);
  FrameEnable(FrameGetChild(frame, GM_SK_PLACE_CHILD_EQUIP), true);
  // Stored last, because the deselection above still needs the previous slot.
  p->selected = slot;
}

// Sorts child notifications by code: a mouse notification from an icon chooses its slot, and a
// click on one of the two buttons ends the window.
void Notify(Place *p, const FrameNotifyRec *rec) {
  int32_t code = rec->childCode;
  if (code >= GM_SK_PLACE_CHILD_ICON_FIRST && code < GM_SK_PLACE_CHILD_ICON_FIRST + (int32_t)SLOTS) {
    if (rec->notifyId == FRAME_NOTIFY_MOUSE)
      SelectSlot(p, (uint32_t)(code - GM_SK_PLACE_CHILD_ICON_FIRST));
    // Icon notifications stop here whatever their id, so they never reach the button handling
    // below.
    return;
  }
  if (rec->notifyId != NOTIFY_CLICKED)
    return;
  // The check on selected matters even with the button disabled at first: passing NO_SLOT to
  // placeSelect would decline the skill instead of placing it.
  if (code == GM_SK_PLACE_CHILD_EQUIP && p->selected != NO_SLOT) {
    GmSkChoiceSvc().placeSelect(p->selected);
    // Destroyed, not closed: the close query case answers NO_SLOT, which would contradict the slot
    // just sent.
    FrameDestroy(p->m_frameId);
  } else if (code == GM_SK_PLACE_CHILD_CANCEL) {
    // No answer is sent here. Closing leads to the close query case, which declines, so the cancel
    // button and other ways of closing share one path.
    FrameClose(p->m_frameId);
  }
}

// ---- Slot icon ---------------------------------------------------------------------

// Under the mouse the icon grows by a tenth of its size on every side,
// drawn over its plain picture (and, at z-order 1, over its neighbours).
void IconDrawGrown(uint32_t frame, const FrameDrawRec *draw) {
  float w = draw->clientSize[0], h = draw->clientSize[1];
  if (!(w > 0 && h > 0))
    return;  // not laid out yet
  GmCtlSkillImageIconModel icon = {};
  // The skill image fills in a model handle and the picture's rectangle. The handle is this
  // function's to close, on the early return as well as at the end.
  FrameSendMessage(frame, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, nullptr, &icon);
  if (!icon.model)
    return;
  // An empty or reversed rectangle would make the scales below divide by zero or mirror the
  // picture.
  if (!(icon.x1 > icon.x0 && icon.y1 > icon.y0)) {
    HandleClose(icon.model);
    return;
  }
  // The icon's rectangle onto the client area grown by GROW on each side.
  const float sx = (1 + 2 * GROW) * w / (icon.x1 - icon.x0);
  const float sy = (1 + 2 * GROW) * h / (icon.y1 - icon.y0);
  // With a client 48 wide and a picture from x 0 to 64, sx is 1.2 * 48 / 64 = 0.9 and the shift is
  // -4.8. The picture then runs from -4.8 to 52.8, a tenth of 48 beyond each edge.
  const float scale[3] = {sx, sy, 1};
  const float shift[3] = {-GROW * w - sx * icon.x0, -GROW * h - sy * icon.y0, 0};
  GrTransformPush(GR_TRANSFORM_WORLD);
  // Starts from identity so that a world transform already in force does not mix into the icon's.
  // The push and pop around it leave that transform as it was for whatever is drawn next.
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformScaleTranslate(GR_TRANSFORM_WORLD, scale, shift);
  GrModelSetTransform(icon.model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  // Goes into the same layer as the plain picture, which is why the draw case tests that layer's
  // dirty bit before coming here.
  FrameContentAddModels(frame, 1, &icon.model, ICON_LAYER);
  HandleClose(icon.model);
}

// Gives the icon the tooltip of its skill as seen by the controlled agent. Skill 0, or no
// installed tip procedure, clears it, so a slot that becomes empty does not keep the tip of its
// former skill.
void IconSetTip(uint32_t frame, uint32_t skill) {
  FrameProc tip = GmSkChoiceTipProc();
  if (!skill || !tip) {
    FrameClearTooltip(frame);
    return;
  }
  TipSkillMsgCreate record = {skill, 0, GM_TIP_SKILL_POWER_AGENT,
                              GmSkChoiceSvc().controlledAgent(), 0};
  FrameSetTooltip(frame, 0, tip, &record, sizeof record);
}

}  // namespace

// Window procedure. The create message sets up the record and the children; later messages need
// the record and go to the default procedure without it. A case that returns 1 ends the message
// here, while one that breaks also lets the default procedure see it.
int32_t GmSkPlaceProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
    Place *p = CtlRecordCreate<Place>(hdr);
    if (!p)
      return FrameDefProc(hdr, param, extra);
    *p = {frame, NO_SLOT, 0};
    // The default procedure runs before any child is made, and the record is filled before both.
    // Its result is returned even if the skill is refused.
    int32_t result = FrameDefProc(hdr, param, extra);
    // A skill the window cannot show is declined, so that the server does
    // not wait for an answer that never comes.
    if (!Create(p, param ? *(const GmSkPlaceCreate *const *)param : nullptr)) {
      GmSkChoiceSvc().placeSelect(NO_SLOT);
      GmSkChoiceCloseSoon(frame);
    }
    return result;
  }
  Place *p = CtlRecordGet<Place>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Place>(hdr);
      break;
    // Closing without a choice is an answer too: it declines the skill. The equip path avoids this
    // case by destroying the window.
    case FRAME_MSG_CLOSE_QUERY:
      GmSkChoiceSvc().placeSelect(NO_SLOT);
      break;
    // Ends the window without sending an answer; a refused skill was already declined during
    // creation.
    case FRAME_MSG_TIMER:
      FrameDestroy(frame);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        Notify(p, (const FrameNotifyRec *)param);
      return 1;
    case MSG_SKILL_BAR:
      // The first word of the message is the agent. Bars of other agents, such as heroes, are
      // ignored because the window shows the controlled agent's bar.
      if (param && *(const uint32_t *)param == GmSkChoiceSvc().controlledAgent())
        RefreshIcons(frame);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Procedure of one slot icon, built on the skill image: the class query names GmCtlSkillImageProc
// as its base. Most cases add something and then break, so that the base still gets the message
// through FrameDefProc.
int32_t GmSkPlaceIconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, GmCtlSkillImageProc);
    case FRAME_MSG_CREATE:
      FrameSetTooltipPlacement(frame, TIP_ANCHOR, TIP_ALIGN, TIP_OFFSET);
      break;
    case FRAME_MSG_MOUSE_OVER: {
      bool over = param != nullptr;
      FrameSetZOrder(frame, over ? 1 : 0);
      // Entering and leaving both change the picture, so the content has to be drawn again in
      // either case. The raised z-order keeps the grown edge from being covered by the neighbours.
      FrameContentInvalidate(frame);
      break;
    }
    case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL:
      // Only listens in: after the break the message goes on to the skill image, which needs it to
      // change its picture.
      IconSetTip(frame, (uint32_t)(uintptr_t)param);
      break;
    case FRAME_MSG_DRAW: {
      // The base draws first, so that the grown icon is added on top of the plain one. The extra
      // work is done only if bit 5 (value 32) of dirtyLayers is set and the mouse is over the
      // icon.
      int32_t result = FrameDefProc(hdr, param, extra);
      auto *draw = (const FrameDrawRec *)param;
      if (draw && (draw->dirtyLayers & (1u << ICON_LAYER)) && FrameIsMouseOver(frame))
        IconDrawGrown(frame, draw);
      return result;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
