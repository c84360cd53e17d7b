// The damage monitor and its entries.
#include "yv/ui/game/gmdmgmon.h"

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/constskill.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmhelpguide.h"
#include "yv/ui/game/gmsktip.h"

namespace {

// Turns damage broadcasts into rows of a frame list. The monitor keeps only its size and the next
// row code; what a row knows stays in its DmgEntry, and the monitor asks for it and changes it by
// messages while it looks for the row of the same skill, a free row or the oldest. Rows age on
// their render messages, fade, and free themselves by clearing m_skill, while their frames stay in
// the list to be used again. The questions about the game go through a table of services that can
// be swapped.
const GmDmgMonitorServices DMG_DEFAULTS = {
    MissionCliIsObserver,
    GmDmgMonitorPlayerDead,
    HelpGuideAddRecentSkill,
};
// Never null: it starts at the defaults and the setter turns null back into them, so
// GmDmgMonitorSvc can dereference it unchecked.
const GmDmgMonitorServices *s_dmgServices = &DMG_DEFAULTS;

enum : uint32_t {
  ENERGY_DEAD = 0x10,
  ENTRY_NAME_STYLE = 0x100,
  ENTRY_COUNTER_STYLE = 0x8101,
  ENTRY_TEXT_COLOR = 0xffff8080,
  ENTRY_TEXT_FONT = 7,
  ENTRY_TEXT_LAYOUT = 0x10,
};
constexpr float ICON_SIZE = 32, COUNTER_WIDTH = 25, NAME_MIN_WIDTH = 100;
// A row counts as gone once its opacity is below ENTRY_FREE_OPACITY; it need not reach exactly 0.
constexpr float ENTRY_FADE = 0.25f, ENTRY_FREE_OPACITY = 0.05f;
constexpr float TIP_LOW_SCREEN = 0.75f, RIGHT_HAND_SCREEN = 0.75f;

// Half a line of text above the icon: a font 16 high gives 8 + 32 = 40. Measuring, the test for
// room and the trimming in MonitorLayout all use this height and have to agree on it.
float RowHeight(uint32_t frame) {
  return FrameGetFontHeight(frame) / 2 + ICON_SIZE;
}

// ---- Entry -------------------------------------------------------------------------

struct DmgEntry {
  uint32_t m_frameId = 0;
  // Seconds since the last EntrySet.
  float m_age = 0;
  // Starts at 1 because the damage that fills the row is itself the first hit.
  uint32_t m_hits = 1;
  uint32_t m_total = 0;
  uint32_t m_skill = 0;  // 0: free
};

void EntryCounter(DmgEntry *e) {
  if (uint32_t counter = FrameGetChild(e->m_frameId, GM_DMG_ENTRY_CHILD_COUNTER))
    CtlTextSetCodedText(counter,
                        TextEncodeIdArgs(GM_DMG_TEXT_COUNTER, TEXT_PARAM_NUM_FIRST, e->m_hits, 0u));
}

// Takes the amount as the new total without adding, so the caller passes the sum. m_hits is left
// alone: a row that changes to another skill needs a reset first, or it keeps the old count.
void EntrySet(DmgEntry *e, const GmDamage *rec) {
  const uint32_t frame = e->m_frameId;
  // From 1 to 1: this puts a row that was already fading out back to full opacity.
  FrameFadeOpacity(frame, 1, 1, ENTRY_FADE, FRAME_FADE_FROM_SOURCE);
  e->m_age = 0;
  e->m_total = rec->amount;
  e->m_skill = rec->skill;
  // The icon is made anew on each set, so its tooltip, placement and mouse flags have to be given
  // again below.
  if (uint32_t old = FrameGetChild(frame, GM_DMG_ENTRY_CHILD_ICON))
    FrameDestroy(old);
  const uint32_t icon =
      FrameCreate(frame, 0x100, GM_DMG_ENTRY_CHILD_ICON, GmCtlSkillImageProc, nullptr, nullptr);
  FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)rec->skill, nullptr);
  // The id must be below SKILLS here; MonitorDamage has dropped larger ones before it creates or
  // sets a row.
  if (uint32_t name = FrameGetChild(frame, GM_DMG_ENTRY_CHILD_NAME))
    CtlTextSetCodedText(name, TextEncodeId(ConstSkillGet(rec->skill)->name));
  // The skill's tooltip opens away from the screen's bottom.
  TipSkillMsgCreate tip = {rec->skill, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0};
  FrameSetTooltip(icon, 0, GmTipSkillProc, &tip, sizeof(tip));
  FramePoint measured = {}, origin = {}, screen = {};
  FrameGetDesiredSize(&measured, frame);
  FrameConvertPoint(&origin, FrameGetParent(frame), {0, 0}, 0);
  FrameGetScreenSize(&screen);
  // Uses the origin of the row's parent and the row's desired height. On a screen 800 high the
  // limit is 600: an origin at 580 plus a row of 40 gives 620 and takes the first placement.
  if (measured.y + origin.y > TIP_LOW_SCREEN * screen.y)
    FrameSetTooltipPlacement(icon, 10, 12, {0, 0});
  else
    FrameSetTooltipPlacement(icon, 12, 10, {0, 0});
  // The icon is the one part of a row that takes part in mouse handling, which EntryRender relies
  // on when it asks whether the pointer is over it.
  FrameSetMouseFlags(icon, MOUSE_FLAG_MOVE, ~0u);
  EntryCounter(e);
}

void EntryCreate(DmgEntry *e, const GmDamage *rec) {
  const uint32_t frame = e->m_frameId;
  FrameSetMouseFlags(frame, 0, ~0u);
  for (auto [code, style] : {std::pair<int32_t, uint32_t>{GM_DMG_ENTRY_CHILD_COUNTER,
                                                          ENTRY_COUNTER_STYLE},
                             {GM_DMG_ENTRY_CHILD_NAME, ENTRY_NAME_STYLE}}) {
    const uint32_t text = FrameCreate(frame, style, code, CtlTextProc, nullptr, nullptr);
    CtlTextSetColor(text, ENTRY_TEXT_COLOR);
    FrameSetTextStyle(text, ENTRY_TEXT_FONT);
    CtlTextSetLayoutParam(text, ENTRY_TEXT_LAYOUT);
    FrameSetMouseFlags(text, 0, ~0u);
  }
  FrameShow(FrameGetChild(frame, GM_DMG_ENTRY_CHILD_COUNTER), false);
  // Comes after the texts are created, since EntrySet writes into them. Without a record the row
  // stays free, with skill 0.
  if (rec)
    EntrySet(e, rec);
  FrameRegisterMessage(frame, FRAME_MSG_RENDER);
}

// The first call takes the count from 1 to 2, so the counter first shows at the second hit.
void EntryHit(DmgEntry *e) {
  ++e->m_hits;
  EntryCounter(e);
  FrameShow(FrameGetChild(e->m_frameId, GM_DMG_ENTRY_CHILD_COUNTER), true);
}

// Leaves skill, total and age as they were; the set message that follows in MonitorDamage replaces
// them.
void EntryReset(DmgEntry *e) {
  e->m_hits = 1;
  FrameShow(FrameGetChild(e->m_frameId, GM_DMG_ENTRY_CHILD_COUNTER), false);
}

void EntryRender(DmgEntry *e, float elapsed) {
  const uint32_t frame = e->m_frameId;
  // The age grows before the early returns, so a row held back by death or by the pointer starts
  // to fade as soon as the reason ends, if its time has run out.
  e->m_age += elapsed;
  const GmDmgMonitorServices &svc = GmDmgMonitorSvc();
  if (!svc.isObserver() && svc.playerDead())
    return;
  const uint32_t icon = FrameGetChild(frame, GM_DMG_ENTRY_CHILD_ICON);
  if (icon && FrameIsMouseOver(icon))
    return;
  if (e->m_age > GM_DMG_ENTRY_LINGER) {
    FrameFadeOpacity(frame, 1, 0, ENTRY_FADE, 0);
    // Freed only when nearly invisible. Until then a new hit of the same skill still finds this
    // row, revives it and continues its count.
    if (FrameGetOpacity(frame) < ENTRY_FREE_OPACITY)
      e->m_skill = 0;
  }
}

// Cuts the row's rectangle down from the top and from one side, placing a part after each cut.
// With a font 16 high and a row 300 wide, the icon's cut takes 8 + 32 and the next one 16, which
// leaves 244 for the name.
void EntryLayout(DmgEntry *e, const FrameLayoutRec *layout) {
  const float w = layout->clientWidth, h = layout->clientHeight;
  if (w == 0 || h == 0)
    return;
  const uint32_t frame = e->m_frameId;
  FramePoint origin = {}, screen = {};
  FrameConvertPoint(&origin, FrameGetParent(frame), {0, 0}, 0);
  FrameGetScreenSize(&screen);
  // Rows that end in the last quarter of the screen are mirrored: on a screen 1000 wide, a list at
  // 600 with rows 200 wide ends at 800, beyond 750, so the icon goes to the right.
  const bool right = w + origin.x > RIGHT_HAND_SCREEN * screen.x;
  const uint32_t side = right ? FRAME_MARGINS_RIGHT : FRAME_MARGINS_LEFT;
  const uint32_t icon = FrameGetChild(frame, GM_DMG_ENTRY_CHILD_ICON);
  if (icon) {
    if (right)
      FrameSetTooltipPlacement(icon, 12, 12, {-32, 0});
    else
      FrameSetTooltipPlacement(icon, 10, 10, {32, 0});
  }
  const float half = FrameGetFontHeight(frame) / 2;
  FrameRect m = {0, 0, w, h};
  FrameMarginsShrink(half, FRAME_MARGINS_TOP, &m);
  if (icon) {
    FrameMarginsParams size = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                   FrameMarginsParams::INPUT_HEIGHT_FIXED,
                               ICON_SIZE, ICON_SIZE, 0, 0, 0, 0};
    FrameMarginsPlace(icon, FRAME_MARGINS_TOP | side, &m, &size);
  }
  FrameMarginsShrink(half + ICON_SIZE, side, &m);
  if (uint32_t counter = FrameGetChild(frame, GM_DMG_ENTRY_CHILD_COUNTER)) {
    FrameMarginsParams size = {FrameMarginsParams::INPUT_WIDTH_FIXED, COUNTER_WIDTH, 0,
                               0, 0, 0, 0};
    FrameMarginsPlace(counter, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_CENTER | side, &m, &size);
  }
  FrameMarginsShrink(2 * half, side, &m);
  if (uint32_t name = FrameGetChild(frame, GM_DMG_ENTRY_CHILD_NAME)) {
    // A name with less than 100 left is hidden and not placed.
    const bool room = m.x1 - m.x0 >= NAME_MIN_WIDTH;
    FrameShow(name, room);
    if (room)
      FrameMarginsPlace(name, FRAME_MARGINS_CENTER | side, &m, nullptr);
  }
}

// ---- Monitor -----------------------------------------------------------------------

struct DmgMonitor {
  uint32_t m_frameId = 0;
  // The client size from the last layout. Both are 0 before the first one, so no row fits yet and
  // damage that arrives then gets none.
  float m_width = 0, m_height = 0;
  uint32_t m_nextCode = 0;
};

uint32_t List(const DmgMonitor *m) {
  return FrameGetChild(m->m_frameId, GM_DMG_CHILD_LIST);
}

// Picks a row in this order: the one with the same skill, the first free one, a new one if it
// fits, the oldest. With a height of 100 and rows of 40, a second row fits (80) but a third does
// not (120), so a third skill takes over the oldest row.
void MonitorDamage(DmgMonitor *m, const GmDamage *rec) {
  // Skill 0 must not get further: free rows report skill 0 too, and the search below would take
  // one for a match.
  if (!rec || !rec->skill)
    return;
  // Server data: a skill we do not know is left out.
  if (rec->skill >= SKILLS) {
    LogMsgA(2, "damage monitor: skill %u", rec->skill);
    return;
  }
  GmDmgMonitorSvc().addRecentSkill(rec->skill);
  const uint32_t list = List(m);
  uint32_t free = 0, count = 0, oldest = 0;
  // Below any real age, so a row of age 0 can still be picked as the oldest.
  float oldestAge = -1;
  for (uint32_t item = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); item;
       item = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, item)) {
    // A row on its way out can still be in the list; it neither counts towards the height nor gets
    // reused.
    if (FrameIsDestroying(item))
      continue;
    ++count;
    GmDamage has = {};
    FrameSendMessage(item, GM_DMG_ENTRY_MSG_GET, nullptr, &has);
    if (has.skill == rec->skill) {
      // The set message replaces the total, so the addition happens here. It also restarts the
      // row's age and opacity, and the hit message then raises the count.
      GmDamage sum = {has.amount + rec->amount, rec->skill};
      FrameSendMessage(item, GM_DMG_ENTRY_MSG_SET, &sum, nullptr);
      FrameSendMessage(item, GM_DMG_ENTRY_MSG_HIT, nullptr, nullptr);
      return;
    }
    // The search goes on after a free row is found, because a later row may already hold this
    // skill.
    if (!has.skill && !free)
      free = item;
    float age = 0;
    FrameSendMessage(item, GM_DMG_ENTRY_MSG_GET_AGE, nullptr, &age);
    if (age > oldestAge) {
      oldestAge = age;
      oldest = item;
    }
  }
  uint32_t reuse = free;
  if (!reuse && (float)(count + 1) * RowHeight(m->m_frameId) <= m->m_height) {
    // The record goes along as the create argument, so the new row fills itself and needs no set
    // message.
    CtlFrameListAddItem(list, 0, m->m_nextCode++, GmDmgEntryProc, (void *)rec);
    return;
  }
  if (!reuse)
    reuse = oldest;
  if (!reuse)
    return;  // less than a row high
  // The reset has to come with the change of skill: without it the new skill would take over the
  // old row's count and its visible counter.
  FrameSendMessage(reuse, GM_DMG_ENTRY_MSG_RESET, nullptr, nullptr);
  FrameSendMessage(reuse, GM_DMG_ENTRY_MSG_SET, (void *)rec, nullptr);
}

void MonitorLayout(DmgMonitor *m, const FrameLayoutRec *layout) {
  const float w = layout->clientWidth, h = layout->clientHeight;
  if (w == 0 || h == 0)
    return;
  m->m_width = w;
  m->m_height = h;
  const uint32_t list = List(m);
  FrameRect r = {0, 0, w, h};
  FrameMarginsPlace(list, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
  // Rows that no longer fit go, from the last one back.
  const uint32_t keep = (uint32_t)(h / RowHeight(m->m_frameId)) + 1;
  uint32_t count = 0;
  for (uint32_t item = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); item;
       item = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, item))
    ++count;
  while (count > keep) {
    const uint32_t last = FrameGetRelative(list, FRAME_RELATION_LAST_CHILD, 0);
    CtlFrameListRemoveItem(list, (uint32_t)FrameGetCode(last));
    --count;
  }
}

}  // namespace

int32_t GmDmgMonitorProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (DmgMonitor *m = CtlRecordCreate<DmgMonitor>(hdr)) {
        m->m_frameId = hdr->frameId;
        // Damage arrives as a broadcast, for which the frame has to register.
        FrameRegisterMessage(hdr->frameId, GM_MSG_DAMAGE);
        const uint32_t list =
            FrameCreate(hdr->frameId, 0, GM_DMG_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        FrameSetMouseFlags(list, 0, ~0u);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<DmgMonitor>(hdr);
      break;
    case FRAME_MSG_LAYOUT:
      if (DmgMonitor *m = CtlRecordGet<DmgMonitor>(hdr); m && param) {
        MonitorLayout(m, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    case GM_MSG_DAMAGE:
      if (DmgMonitor *m = CtlRecordGet<DmgMonitor>(hdr))
        MonitorDamage(m, (const GmDamage *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// A row's own messages return 1 without default handling and hand results back through extra; a
// null extra is ignored. Create, destroy and render do their part and then go on to FrameDefProc.
int32_t GmDmgEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (DmgEntry *e = CtlRecordCreate<DmgEntry>(hdr)) {
        e->m_frameId = hdr->frameId;
        // The param points at the create argument, which is itself a pointer to the damage, hence
        // the double indirection.
        EntryCreate(e, param ? *(const GmDamage **)param : nullptr);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<DmgEntry>(hdr);
      break;
    case GM_DMG_ENTRY_MSG_RESET:
      if (DmgEntry *e = CtlRecordGet<DmgEntry>(hdr))
        EntryReset(e);
      return 1;
    case GM_DMG_ENTRY_MSG_GET_AGE:
      if (DmgEntry *e = CtlRecordGet<DmgEntry>(hdr); e && extra)
        *(float *)extra = e->m_age;
      return 1;
    case GM_DMG_ENTRY_MSG_GET:
      if (DmgEntry *e = CtlRecordGet<DmgEntry>(hdr); e && extra)
        *(GmDamage *)extra = {e->m_total, e->m_skill};
      return 1;
    case GM_DMG_ENTRY_MSG_HIT:
      if (DmgEntry *e = CtlRecordGet<DmgEntry>(hdr))
        EntryHit(e);
      return 1;
    case GM_DMG_ENTRY_MSG_SET:
      if (DmgEntry *e = CtlRecordGet<DmgEntry>(hdr); e && param)
        EntrySet(e, (const GmDamage *)param);
      return 1;
    case FRAME_MSG_RENDER:
      if (DmgEntry *e = CtlRecordGet<DmgEntry>(hdr))
        EntryRender(e, param ? *(const float *)param : 0.0f);
      break;
    case FRAME_MSG_LAYOUT:
      if (DmgEntry *e = CtlRecordGet<DmgEntry>(hdr); e && param) {
        EntryLayout(e, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      // As wide as the space offered and one row high; this needs only the frame's font, so no
      // record is looked up.
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {rec->availWidth, RowHeight(hdr->frameId)};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

bool GmDmgMonitorPlayerDead() {
  // Zeroed first, so a status that is not filled in reads as not dead.
  AvCharStat energy = {};
  AvGetCharEnergy(CharCliAgentGetControlled(), &energy);
  return (energy.status & ENERGY_DEAD) != 0;
}

// Keeps the pointer, not a copy, so the table must live as long as it is installed. The previous
// table is returned so that a caller can put it back.
const GmDmgMonitorServices *GmDmgMonitorSetServices(const GmDmgMonitorServices *services) {
  const GmDmgMonitorServices *previous = s_dmgServices;
  s_dmgServices = services ? services : &DMG_DEFAULTS;
  return previous;
}

const GmDmgMonitorServices *GmDmgMonitorDefaultServices() {
  return &DMG_DEFAULTS;
}

const GmDmgMonitorServices &GmDmgMonitorSvc() {
  return *s_dmgServices;
}
