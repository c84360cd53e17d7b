// One listed copy of a skill: a large or small icon, or a row with icon,
// name and stat icons; it carries the skill tooltip, takes the selection
// and the hover mark, and lets its skill be dragged out of the list.
#include <cmath>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/controls/gmctlsklist_internal.h"

namespace {

// Handles the messages of one list entry frame, with its state in a record tied to that frame.
// Creation stores the skill and asks for its name but builds no child frames; these appear once a
// view mode message arrives, and a change of mode destroys and rebuilds them. Layout, measuring
// and marking then branch on the stored mode and find children by code, skipping absent ones. The
// name comes in through its own message, before or after a row exists, so it is kept in the record
// and written to the row from both sides.
constexpr uint32_t VIEW_NONE = SKILL_LIST_VIEW_MODES;
constexpr uint32_t TEXT_TAG_A = 903;
constexpr uint32_t TEXT_TAG_B = 904;
constexpr uint32_t TEXT_NAME_WITH_TAG = 31485;
constexpr uint32_t SKILL_FLAG_ELITE = 0x4;
constexpr uint32_t SKILL_FLAG_OVERCAST = 0x1;
constexpr uint32_t SKILL_FLAG_SPECIAL = 0x2000000;
constexpr uint32_t NAME_COLOR_SPECIAL = 0xFFB932E6;
constexpr uint32_t NAME_COLOR_ELITE = 0xFFE6B932;
// A recharge of this value counts like 0 in StatsOf: the row gets no recharge icon.
constexpr uint32_t NO_RECHARGE = 0x7FFFFFFF;
constexpr uint32_t ROW_HEIGHT = 26;
// Both the widest a stat icon may be in a row and the room kept free for a missing cost,
// activation or recharge.
constexpr float STAT_WIDTH = 35;
constexpr float DRAG_SIDE = 56;

// A skill's stat types: cost, activation, recharge and upkeep (0: none).
struct SkillListStats {
  // Each field holds the kind of icon to show, not an amount; the stat frame receives it together
  // with the skill id.
  uint32_t cost, activation, recharge, upkeep;
};

// Lives from Create until FRAME_MSG_DESTROY. Child frames are not stored here, so a rebuild leaves
// no stale ids behind.
struct SkillListEntryRec {
  uint32_t m_frameId = 0;
  uint32_t m_skillId = 0;
  uint32_t flags = 0;
  // 0 means no agent; the tooltip record then carries 1 in its third field instead of 0.
  uint32_t agent = 0;
  std::u16string name;
  // VIEW_NONE differs from the real modes, so the first SET_VIEW_MODE gets past the "same mode"
  // test and builds the children.
  uint32_t viewMode = VIEW_NONE;
};

uint32_t Child(const SkillListEntryRec *e, int32_t code) {
  return FrameGetChild(e->m_frameId, code);
}

// Tag A wins when both flags are set; 0 means the entry has no tag.
uint32_t TagText(uint32_t flags) {
  return (flags & SKILL_LIST_ENTRY_TAG_A) ? TEXT_TAG_A
         : (flags & SKILL_LIST_ENTRY_TAG_B) ? TEXT_TAG_B
                                             : 0;
}

// The look a skill image takes for an entry (the row's icon and the drag
// image alike).
void DressImage(uint32_t image, uint32_t skillId, uint32_t flags) {
  // Availability is read at the moment of dressing, so a drag image can look different from an
  // icon dressed earlier.
  bool available = GmCtlSkillListSvc()->isAvailable(skillId);
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, (void *)(uintptr_t)!available,
                   nullptr);
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                   (void *)(uintptr_t)(flags & SKILL_LIST_ENTRY_DESATURATED), nullptr);
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skillId, nullptr);
}

// The record carries skill and agent by value, so this has to run again when the agent changes.
// Without a tooltip procedure the entry simply has none.
void SetTooltip(SkillListEntryRec *e) {
  FrameProc tip = GmCtlSkillListSvc()->tipSkillProc;
  if (!tip)
    return;
  SkillListTipRecord record = {e->m_skillId, 0, e->agent ? 0u : 1u, e->agent, 0};
  FrameSetTooltip(e->m_frameId, 0, tip, &record, sizeof record);
}

// Depends on the view mode and, for rows, on where the frame stands, so it runs after a mode
// change and again on each FRAME_MSG_PLACED.
void PlaceTooltip(SkillListEntryRec *e) {
  if (e->viewMode != SKILL_LIST_VIEW_ROWS) {
    FrameSetTooltipPlacement(e->m_frameId, 12, 3, {0, 0});
    return;
  }
  FramePoint pos, size, centre, screen;
  FrameGetPlacement(e->m_frameId, &pos, &size, nullptr, nullptr);
  FrameConvertPoint(&centre, e->m_frameId, {size.x / 2, size.y / 2}, 0);
  FrameGetScreenSize(&screen);
  // On a screen 1920 wide, a row centred at 400 takes the first placement; one centred at exactly
  // 960 takes the second.
  if (centre.x < screen.x / 2)
    FrameSetTooltipPlacement(e->m_frameId, 5, 10, {0, 0});
  else
    FrameSetTooltipPlacement(e->m_frameId, 3, 12, {0, 0});
}

// Does nothing in the icon views, which have no name child. A tag is merged into the name only
// when the entry is not desaturated; a desaturated one shows it in a child of its own, made by
// BuildRow.
void RefreshName(SkillListEntryRec *e) {
  uint32_t text = Child(e, SKILL_LIST_ENTRY_CHILD_NAME);
  if (!text)
    return;
  uint32_t tag = TagText(e->flags);
  if (tag && !(e->flags & SKILL_LIST_ENTRY_DESATURATED) && !e->name.empty()) {
    CtlTextSetCodedText(text, TextEncodeIdArgs(TEXT_NAME_WITH_TAG, 7u, e->name.c_str(), 10u,
                                               TextEncodeId(tag), 0u));
    return;
  }
  CtlTextSetText(text, e->name.c_str());
}

// Picks at most one icon type for each of the four places. A skill with no energy cost, some
// adrenaline, no activation and a recharge of NO_RECHARGE ends up with the adrenaline icon alone,
// provided nothing fills the upkeep place.
SkillListStats StatsOf(const ConstSkill *skill) {
  SkillListStats stats = {};
  // The skill stores an index into the energy table, not the cost itself; an index past the
  // table's end reads entry 0.
  uint32_t energy = *ConstSkillGetEnergy(skill->energyIndex < SKILL_ENERGY_COSTS ? skill->energyIndex : 0);
  ASSERT_MSG(!(energy && skill->adrenaline), "!(energyCost && skillData.adrenaline)");
  if (energy)
    stats.cost = SKILL_STAT_ENERGY;
  else if (skill->adrenaline)
    stats.cost = SKILL_STAT_ADRENALINE;
  if (skill->activation != 0)
    stats.activation = SKILL_STAT_ACTIVATION;
  if (skill->recharge && skill->recharge != NO_RECHARGE)
    stats.recharge = SKILL_STAT_RECHARGE;
  // Upkeep, health sacrifice and overcast share one place, tried in that order; overcast needs
  // both its flag and a non-zero second cost.
  bool upkeep = skill->valueC[0] == SKILL_VALUE_ENERGY_UPKEEP;
  ASSERT_MSG(!(upkeep && skill->healthSacrifice), "!(hasEnergyUpkeep && skillData.healthSacrifice)");
  if (upkeep)
    stats.upkeep = SKILL_STAT_UPKEEP;
  else if (skill->healthSacrifice)
    stats.upkeep = SKILL_STAT_HEALTH_SACRIFICE;
  else if ((skill->flags & SKILL_FLAG_OVERCAST) && skill->secondCost)
    stats.upkeep = SKILL_STAT_OVERCAST;
  return stats;
}

// With mouse false the icon gives up its mouse input, so a press on it reaches the entry's own
// FRAME_MSG_MOUSE_DOWN. With true the icon keeps the press and reports it through
// FRAME_MSG_CHILD_NOTIFY.
uint32_t CreateIcon(SkillListEntryRec *e, bool mouse) {
  uint32_t icon = FrameCreate(e->m_frameId, 0, SKILL_LIST_ENTRY_CHILD_ICON, GmCtlSkillImageProc,
                              nullptr, nullptr);
  if (!mouse)
    FrameSetMouseFlags(icon, 0, ~0u);
  DressImage(icon, e->m_skillId, e->flags);
  return icon;
}

void BuildRow(SkillListEntryRec *e) {
  const GmCtlSkillListServices *svc = GmCtlSkillListSvc();
  const ConstSkill *skill = ConstSkillGet(e->m_skillId);
  if (svc->selectionProc) {
    uint32_t back = FrameCreate(e->m_frameId, 0, SKILL_LIST_ENTRY_CHILD_SELECTION,
                                svc->selectionProc, nullptr, nullptr);
    // Keeps the selection frame behind the icon and texts that share its area.
    FrameSetZOrder(back, -1);
  }
  CreateIcon(e, false);
  uint32_t name = FrameCreate(e->m_frameId, 0x80100, SKILL_LIST_ENTRY_CHILD_NAME, CtlTextProc,
                              nullptr, nullptr);
  FrameSetTextStyle(name, 0);
  // The special flag is tested first, so a skill that is both special and elite gets the special
  // colour.
  uint32_t color = (skill->flags & SKILL_FLAG_SPECIAL) ? NAME_COLOR_SPECIAL
                   : (skill->flags & SKILL_FLAG_ELITE) ? NAME_COLOR_ELITE
                                                       : FrameGetTextStyle(0)->color;
  CtlTextSetColor(name, color);
  uint32_t tag = TagText(e->flags);
  // A desaturated entry with a tag shows the tag where the stat icons would stand; LayoutRow
  // relies on a row never having both.
  if (tag && (e->flags & SKILL_LIST_ENTRY_DESATURATED)) {
    uint32_t tagText = FrameCreate(e->m_frameId, 0x88100, SKILL_LIST_ENTRY_CHILD_TAG, CtlTextProc,
                                   nullptr, nullptr);
    FrameSetTextStyle(tagText, 2);
    CtlTextSetCodedText(tagText, TextEncodeId(tag));
  } else if (svc->statProc) {
    SkillListStats stats = StatsOf(skill);
    const struct {
      int32_t code;
      uint32_t type;
    } children[] = {{SKILL_LIST_ENTRY_CHILD_COST, stats.cost},
                    {SKILL_LIST_ENTRY_CHILD_ACTIVATION, stats.activation},
                    {SKILL_LIST_ENTRY_CHILD_RECHARGE, stats.recharge},
                    {SKILL_LIST_ENTRY_CHILD_UPKEEP, stats.upkeep}};
    for (const auto &c : children) {
      if (!c.type)
        continue;
      SkillListStatCreate create = {e->m_skillId, c.type};
      uint32_t stat = FrameCreate(e->m_frameId, 0x100, c.code, svc->statProc, &create, nullptr);
      FrameSetMouseFlags(stat, 0, ~0u);
    }
  }
  // The name may have been decoded before this row was built; without this call the new text child
  // would stay blank until the next decoded text.
  RefreshName(e);
}

// Children of the old mode must go first, since the icon uses the same child code in every mode.
// Asking for the current mode again keeps the children as they are.
void SetViewMode(SkillListEntryRec *e, uint32_t mode) {
  if (mode == e->viewMode)
    return;
  e->viewMode = mode;
  FrameDestroyChildren(e->m_frameId);
  switch (mode) {
    case SKILL_LIST_VIEW_LARGE:
    case SKILL_LIST_VIEW_SMALL:
      CreateIcon(e, true);
      break;
    case SKILL_LIST_VIEW_ROWS:
      BuildRow(e);
      break;
    DEFAULT_FATAL(m_viewMode);
  }
  PlaceTooltip(e);
  FrameInvalidateLayout(e->m_frameId);
}

// Relies on the row mode being numbered after both icon modes. The mark is passed to a child and
// not noted in the record, so children built by a later mode change are not given it here.
void SetMark(SkillListEntryRec *e, bool on, uint32_t rowMsg, uint32_t iconMsg) {
  if (e->viewMode == SKILL_LIST_VIEW_ROWS) {
    if (uint32_t back = Child(e, SKILL_LIST_ENTRY_CHILD_SELECTION))
      FrameSendMessage(back, rowMsg, (void *)(uintptr_t)on, nullptr);
  } else if (e->viewMode < SKILL_LIST_VIEW_ROWS) {
    if (uint32_t icon = Child(e, SKILL_LIST_ENTRY_CHILD_ICON))
      FrameSendMessage(icon, iconMsg, (void *)(uintptr_t)on, nullptr);
  }
}

// Cuts the row up from the edges inward: each placed child takes its room off r, and the name gets
// what is left, so the order of the steps decides the columns.
void LayoutRow(SkillListEntryRec *e, float width, float height) {
  FrameRect r = {0, 0, width, height};
  FrameMarginsShrink(1, FRAME_MARGINS_BOTTOM, &r);
  if (uint32_t back = Child(e, SKILL_LIST_ENTRY_CHILD_SELECTION))
    FrameSetRect(back, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
  FrameMarginsShrink(1, FRAME_MARGINS_LEFT, &r);
  if (uint32_t icon = Child(e, SKILL_LIST_ENTRY_CHILD_ICON)) {
    // In a row 26 high, 1 goes to the bottom margin, leaving 25, and the icon becomes 23 square.
    float side = std::fmax(r.y1 - r.y0 - 2, 0.0f);
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                     FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                 side, side, 0, 0, 0, 0};
    FrameMarginsPlace(icon, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_USE_WIDTH,
                      &r, &params);
  }
  FrameMarginsShrink(2, FRAME_MARGINS_RIGHT, &r);
  if (uint32_t tag = Child(e, SKILL_LIST_ENTRY_CHILD_TAG)) {
    FrameRect t = r;
    FrameMarginsShrink(8, FRAME_MARGINS_TOP, &t);
    FrameMarginsPlace(tag, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_USE_WIDTH, &t,
                      nullptr);
    // The tag was placed in a copy so that its top margin does not touch r; only the right edge is
    // carried back, to end the name before the tag.
    r.x1 = t.x1;
  } else {
    // Runs from the right edge leftwards. A missing recharge, activation or cost still uses up 35,
    // so the next stat does not slide into its place; a missing upkeep gives its room to the name.
    // With none of the four present, 105 stays empty.
    for (int32_t code : {SKILL_LIST_ENTRY_CHILD_RECHARGE, SKILL_LIST_ENTRY_CHILD_ACTIVATION,
                         SKILL_LIST_ENTRY_CHILD_COST, SKILL_LIST_ENTRY_CHILD_UPKEEP}) {
      uint32_t stat = Child(e, code);
      if (!stat) {
        if (code != SKILL_LIST_ENTRY_CHILD_UPKEEP)
          FrameMarginsShrink(STAT_WIDTH, FRAME_MARGINS_RIGHT, &r);
        continue;
      }
      FramePoint desired;
      FrameMeasure(&desired, stat, {r.x1 - r.x0, r.y1 - r.y0});
      FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED, std::fmin(desired.x, STAT_WIDTH),
                                   0, 0, 0, 0, 0};
      FrameMarginsPlace(stat, FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_USE_WIDTH,
                        &r, &params);
    }
  }
  FrameMarginsShrink(3, FRAME_MARGINS_LEFT, &r);
  FrameMarginsShrink(5, FRAME_MARGINS_RIGHT, &r);
  // The same 8 as for the tag, so name and tag start at the same height.
  FrameMarginsShrink(8, FRAME_MARGINS_TOP, &r);
  if (uint32_t name = Child(e, SKILL_LIST_ENTRY_CHILD_NAME))
    FrameMarginsPlace(name, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &r, nullptr);
}

void Layout(SkillListEntryRec *e, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, h = layout->clientHeight;
  if (e->viewMode == SKILL_LIST_VIEW_ROWS) {
    LayoutRow(e, w, h);
  } else if (uint32_t icon = Child(e, SKILL_LIST_ENTRY_CHILD_ICON)) {
    // Leaves a margin of 2 on each side: an 84 entry holds an 80 icon, a 44 entry a 40 one. The
    // clamp keeps tiny entries from getting a negative size.
    FrameSetRect(icon, {2, 2}, {std::fmax(w - 4, 0.0f), std::fmax(h - 4, 0.0f)});
  }
}

// Rows take the full width on offer. Before a view mode is set the entry asks for no room at all.
void Measure(const SkillListEntryRec *e, FrameMeasureRec *measure) {
  switch (e->viewMode) {
    case SKILL_LIST_VIEW_LARGE: *measure->desired = {84, 84}; break;
    case SKILL_LIST_VIEW_SMALL: *measure->desired = {44, 44}; break;
    case SKILL_LIST_VIEW_ROWS: *measure->desired = {measure->availWidth, (float)ROW_HEIGHT}; break;
    default: *measure->desired = {0, 0}; break;
  }
}

// Pressing the entry selects it; the parent decides whether the skill may
// leave the list and how large its image is while it is carried.
void BeginDrag(SkillListEntryRec *e) {
  // The parent may destroy this entry while handling a notification, and the record goes with it.
  // The id is therefore copied out, and checked after each call before e is read again.
  uint32_t frame = e->m_frameId;
  FrameNotifyParent(frame, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
  if (!FrameIsValid(frame))
    return;
  // Starts at 0, so a parent that does not answer forbids the drag.
  uint32_t allowed = 0;
  FrameNotifyParent(frame, SKILL_LIST_ENTRY_NOTIFY_DRAG_ALLOWED, nullptr, &allowed);
  if (!FrameIsValid(frame) || !allowed)
    return;
  FramePoint size = {DRAG_SIDE, DRAG_SIDE};
  FrameNotifyParent(frame, SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE, nullptr, &size);
  if (!FrameIsValid(frame))
    return;
  // The grip point is half the size, 28 by 28 for the default 56, which puts the image's centre at
  // the cursor. The drag goes ahead even if no image could be made.
  uint32_t image = FrameCreateDragFrame(0, GmCtlSkillImageProc, nullptr, size,
                                        {size.x / 2, size.y / 2});
  if (image)
    DressImage(image, e->m_skillId, e->flags);
  SkillListDragData data = {e->m_skillId, e->agent, SKILL_LIST_DRAG_TYPE};
  FrameDragBegin(frame, 0, 0, SKILL_LIST_DRAG_TYPE, &data, sizeof data);
}

void Create(const FrameMsgHdr *hdr, void *param) {
  // The message parameter points to the create parameter, which in turn points to the entry, hence
  // the two steps.
  auto *entry = param ? *(const SkillListEntry **)param : nullptr;
  ASSERT_MSG(entry, "msg.createParam");
  SkillListEntryRec *e = CtlRecordCreate<SkillListEntryRec>(hdr);
  if (!e || !entry)
    return;
  e->m_frameId = hdr->frameId;
  e->m_skillId = entry->skillId;
  e->flags = entry->flags;
  // The id must lie between 1 and SKILLS - 1, as the lookups in the constant skill table depend on
  // it.
  ASSERT_MSG(e->m_skillId && e->m_skillId < SKILLS, "m_skillId");
  FrameSetCodedText(e->m_frameId, TextEncodeId(ConstSkillGet(e->m_skillId)->name), 0);
  SetTooltip(e);
  FrameRegisterMessage(e->m_frameId, FRAME_MSG_UI_SCALE);
}

int32_t Control(SkillListEntryRec *e, uint32_t msgId, void *param, void *extra) {
  switch (msgId) {
    case SKILL_LIST_ENTRY_MSG_DESELECT:
      SetMark(e, false, 71, GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET);
      return 1;
    case SKILL_LIST_ENTRY_MSG_SELECT:
      // The style suppresses only the setting of the mark; deselecting clears it regardless. In
      // the icon views the selection is shown by the image's drop target look.
      if (!FrameTestStyles(e->m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD))
        SetMark(e, true, 71, GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET);
      return 1;
    case SKILL_LIST_ENTRY_MSG_GET_NAME: {
      auto *out = (TArray<char16_t> *)param;
      ASSERT_MSG(out, "decodedText");
      // One more than the length, for the closing zero: a name of 5 characters fills 6 elements,
      // and a name not yet decoded gives a single zero.
      out->SetCount((uint32_t)e->name.size() + 1);
      for (size_t i = 0; i < e->name.size(); ++i)
        (*out)[(uint32_t)i] = e->name[i];
      (*out)[(uint32_t)e->name.size()] = 0;
      return 1;
    }
    case SKILL_LIST_ENTRY_MSG_GET_ENTRY:
      ASSERT_MSG(extra, "entry");
      *(SkillListEntry *)extra = {e->m_skillId, e->flags};
      return 1;
    case SKILL_LIST_ENTRY_MSG_SET_AGENT: {
      uint32_t agent = (uint32_t)(uintptr_t)param;
      // An unchanged agent leaves the tooltip alone.
      if (agent != e->agent) {
        e->agent = agent;
        SetTooltip(e);
      }
      return 1;
    }
    case SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE:
      SetViewMode(e, (uint32_t)(uintptr_t)param);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// Creation is handled before the record lookup because no record exists yet. Cases that break go
// on to the default procedure; those that return 1 end the message here.
int32_t GmCtlSkillListEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Create(hdr, param);
    return FrameDefProc(hdr, param, extra);
  }
  SkillListEntryRec *e = CtlRecordGet<SkillListEntryRec>(hdr);
  if (!e)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // The record is gone after this, so the case must return without touching e.
      CtlRecordDestroy<SkillListEntryRec>(hdr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (mouse && mouse->button == 0)
        BeginDrag(e);
      return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      // A large or small icon takes the press itself and tells its entry.
      auto *rec = (const FrameNotifyRec *)param;
      auto *mouse = rec ? (const FrameMouseMsg *)rec->a : nullptr;
      if (rec && rec->notifyId == FRAME_NOTIFY_MOUSE && rec->childCode == SKILL_LIST_ENTRY_CHILD_ICON &&
          mouse && mouse->button == 0)
        BeginDrag(e);
      return 1;
    }
    case FRAME_MSG_MOUSE_OVER:
      // A non-null parameter turns the hover mark on, null turns it off.
      SetMark(e, param != nullptr, 70, GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT);
      break;
    case FRAME_MSG_DRAG_END:
      FrameDestroyDragFrame();
      return 1;
    case FRAME_MSG_PLACED:
      PlaceTooltip(e);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(e, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        Measure(e, measure);
      return 1;
    }
    case FRAME_MSG_DECODED_TEXT: {
      auto *decoded = (const FrameDecodedText *)param;
      if (!decoded)
        return 1;
      e->name = decoded->text ? decoded->text : u"";
      RefreshName(e);
      // Only a text with key 0 is announced to the parent; any other key just updates the entry's
      // own name.
      if (decoded->key == 0)
        FrameNotifyParent(e->m_frameId, SKILL_LIST_ENTRY_NOTIFY_NAME, nullptr, nullptr);
      return 1;
    }
    case FRAME_MSG_UI_SCALE: {
      auto *scale = (const FrameUiScaleRec *)param;
      // Asks for the name again, so the row is refreshed when the decoded text comes back.
      FrameSetCodedText(e->m_frameId, TextEncodeId(ConstSkillGet(e->m_skillId)->name),
                        scale ? scale->flag : 0);
      break;
    }
    default:
      // Control is reached by range, so a new entry message needs an id between these two as well
      // as a case there.
      if (hdr->msgId >= SKILL_LIST_ENTRY_MSG_DESELECT &&
          hdr->msgId <= SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE)
        return Control(e, hdr->msgId, param, extra);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
