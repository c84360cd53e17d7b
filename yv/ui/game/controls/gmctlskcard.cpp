// The skill card and the skill services of the card, stat and progress.
#include "yv/ui/game/controls/gmctlskcard.h"

#include <cmath>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccstat.h"
#include "yv/const/constskill.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/controls/gmctlskstat.h"

namespace {

enum : uint32_t {
  TEXT_NONE = 1,
  TEXT_LITERAL = 8,  // shows its literal parameter
  TEXT_TAG_A = 903,
  TEXT_TAG_B = 904,
  NAME_TEXT_STYLE = 8,
  TAG_TEXT_STYLE = 2,
  NAME_STYLE = CTLTEXT_STYLE_SINGLE_LINE,
  TAG_STYLE = CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_ALIGN_2,
  DESCRIPTION_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
  PREF_FLAG_CONCISE_DESCRIPTIONS = 50,
  SKILL_FLAG_OVERCAST = 0x1,
};
// The preset for both sides of the drag image; the parent may overwrite it when asked for the
// size.
constexpr float DRAG_SIZE = 56;
const char16_t FORM_TAG[] = u"GmCtlSkList-Description-Tag";
const char16_t FORM_NO_TAG[] = u"GmCtlSkList-Description-NoTag";

// ---- Services ------------------------------------------------------------------

const GmCtlSkillCardServices DEFAULT_SERVICES = {
    [](uint32_t) { return TextEncodeId(TEXT_NONE); },
    [](uint32_t, uint32_t) { return TextEncodeId(TEXT_NONE); },
    [](uint32_t, uint32_t) { return 0u; },
    [](uint32_t) { return true; },
    GmCtlSkillCardDefaultFormatSeconds,
    nullptr,
};
// Not null at any time, since GmCtlSkillCardSetServices puts the defaults in place of null; the
// code here therefore calls through it unchecked. The tooltip procedure inside the default table
// is null.
const GmCtlSkillCardServices *s_svc = &DEFAULT_SERVICES;

// ---- The card ------------------------------------------------------------------

struct SkillCard {
  uint32_t m_frameId = 0;
  // 0 means no skill. SetSkill stores nothing at or above SKILLS, so a non-zero value can be
  // looked up in the skill table.
  uint32_t skillId = 0;
  uint32_t flags = 0;
  // 0 means no agent, and the description is then the plain one instead of the one at a rank.
  uint32_t agentId = 0;
};

// The stat children in the order they are destroyed, with their names.
struct StatChild {
  int32_t code;
  const char16_t *name;
};
// The number in a name does not follow the child's code: code 4 is SkillStat1, while codes 1 to 3
// are SkillStat2 to SkillStat4. The forms find the children by these names.
const StatChild STAT_CHILDREN[] = {
    {GM_CTL_SKILL_CARD_CHILD_UPKEEP, u"SkillStat1"},
    {GM_CTL_SKILL_CARD_CHILD_RECHARGE, u"SkillStat4"},
    {GM_CTL_SKILL_CARD_CHILD_ACTIVATION, u"SkillStat3"},
    {GM_CTL_SKILL_CARD_CHILD_COST, u"SkillStat2"},
};

// Children are looked up by code at each use, so the card keeps no child id that would go stale
// when SetSkill replaces the stats. Callers check for 0, an absent child.
uint32_t Child(const SkillCard *card, int32_t code) {
  return FrameGetChild(card->m_frameId, code);
}

// Skills from the server past the table show as no skill.
uint32_t CheckSkill(uint32_t skillId) {
  // Shared by all cards, so one bad id is logged per run and a server that keeps sending them does
  // not flood the log.
  static bool s_logged;
  if (skillId < SKILLS)
    return skillId;
  if (!s_logged) {
    s_logged = true;
    LogMsgA(2, "UI: skill card given skill %u, past the skill table; shown empty", skillId);
  }
  return 0;
}

// The description child is a scroll view; the text to fill is its page, not the view itself.
uint32_t DescriptionText(const SkillCard *card) {
  uint32_t view = Child(card, GM_CTL_SKILL_CARD_CHILD_DESCRIPTION);
  return view ? CtlViewGetPage(view) : 0;
}

// Rebuilds the description, name, tag and form name from the card's fields, so callers store the
// new skill, agent or flags first. The stats and the icon are not touched here.
void RefreshTexts(SkillCard *card) {
  const ConstSkill *skill = card->skillId ? ConstSkillGet(card->skillId) : nullptr;
  const GmCtlSkillCardServices &svc = *s_svc;
  if (uint32_t text = DescriptionText(card)) {
    // With an agent, the rank is asked for anew on each refresh, which is why a broadcast about
    // that rank needs no more than a call to this function.
    const char16_t *description =
        !skill          ? TextEncodeId(TEXT_NONE)
        : card->agentId ? svc.skillDescriptionAtRank(
                              card->skillId, svc.skillAttributeRank(card->skillId, card->agentId))
                        : svc.skillDescription(card->skillId);
    CtlTextMlSetCodedText(text, description);
  }
  if (uint32_t name = Child(card, GM_CTL_SKILL_CARD_CHILD_NAME))
    CtlTextSetCodedText(name, TextEncodeId(skill ? skill->name : TEXT_NONE));
  // Tag A wins when both flags are set: flags 0x7 show text 903, flags 0x5 show 904, and flags 0x1
  // show no tag.
  uint32_t tagText = (card->flags & GM_CTL_SKILL_CARD_FLAG_TAG_A)   ? TEXT_TAG_A
                     : (card->flags & GM_CTL_SKILL_CARD_FLAG_TAG_B) ? TEXT_TAG_B
                                                                    : 0u;
  uint32_t tag = Child(card, GM_CTL_SKILL_CARD_CHILD_TAG);
  // Without a tag the child is hidden but keeps its last text.
  if (tagText && tag)
    CtlTextSetCodedText(tag, TextEncodeId(tagText));
  if (tag)
    FrameShow(tag, tagText != 0);
  FrameSetFormName(card->m_frameId, tagText ? FORM_TAG : FORM_NO_TAG);
}

void CreateStat(SkillCard *card, int32_t code, uint32_t statType) {
  const char16_t *name = nullptr;
  for (const StatChild &c : STAT_CHILDREN)
    if (c.code == code)
      name = c.name;
  // Takes the skill from the card, so SetSkill must have stored the new id before the stats are
  // made.
  GmCtlSkillStatCreate create = {card->skillId, statType};
  FrameCreate(card->m_frameId, 0, code, GmCtlSkillStatProc, &create, name);
}

// Needs a non-zero skill. Child codes run from 1 and the types from index 0, hence code - 1: a
// skill with just an energy cost and a recharge fills types[0] and types[2], so children 1 and 3
// are made.
void CreateStats(SkillCard *card) {
  uint32_t types[4];
  GmCtlSkillCardChooseStats(*ConstSkillGet(card->skillId), types);
  for (int32_t code = GM_CTL_SKILL_CARD_CHILD_COST; code <= GM_CTL_SKILL_CARD_CHILD_UPKEEP; ++code)
    if (types[code - 1] < GM_CTL_SKILL_STAT_TYPES)
      CreateStat(card, code, types[code - 1]);
}

void SetSkill(SkillCard *card, uint32_t skillId) {
  // The id is checked before the comparison, so an id past the table sent to an empty card becomes
  // 0 and counts as no change.
  skillId = CheckSkill(skillId);
  if (skillId == card->skillId)
    return;
  // Stored before the children are updated, because CreateStats and RefreshTexts read the skill
  // from the card.
  card->skillId = skillId;
  if (uint32_t icon = Child(card, GM_CTL_SKILL_CARD_CHILD_ICON)) {
    FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skillId, nullptr);
    // Asked for skill 0 as well, so an installed service table must have an answer for it.
    bool unavailable = !s_svc->skillIsAvailable(skillId);
    FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, (void *)(uintptr_t)unavailable,
                     nullptr);
  }
  // The old stats go first: the new ones take the same child codes, and a code the new skill does
  // not use would otherwise keep showing the previous skill's stat.
  for (const StatChild &c : STAT_CHILDREN)
    if (uint32_t stat = Child(card, c.code))
      FrameDestroy(stat);
  if (skillId)
    CreateStats(card);
  RefreshTexts(card);
  // Back to the top, so that a new skill's text does not open at the place the last one was
  // scrolled to.
  if (uint32_t view = Child(card, GM_CTL_SKILL_CARD_CHILD_DESCRIPTION))
    CtlViewSetVScrollPos(view, 0);
}

void SetFlags(SkillCard *card, uint32_t flags) {
  // The XOR leaves the bits that differ: going from 0x1 to 0x3 gives 0x2, which refreshes the tag
  // and sends the icon nothing.
  uint32_t changed = card->flags ^ flags;
  card->flags = flags;
  if (changed & GM_CTL_SKILL_CARD_FLAG_DESATURATED) {
    uint32_t desaturated = flags & GM_CTL_SKILL_CARD_FLAG_DESATURATED;
    if (uint32_t icon = Child(card, GM_CTL_SKILL_CARD_CHILD_ICON))
      FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, (void *)(uintptr_t)desaturated,
                       nullptr);
  }
  if (changed & (GM_CTL_SKILL_CARD_FLAG_TAG_A | GM_CTL_SKILL_CARD_FLAG_TAG_B))
    RefreshTexts(card);
}

void Create(SkillCard *card) {
  uint32_t frame = card->m_frameId;
  uint32_t icon =
      FrameCreate(frame, 0, GM_CTL_SKILL_CARD_CHILD_ICON, GmCtlSkillImageProc, nullptr, u"ImgIcon");
  FrameSetMouseFlags(icon, 0, ~0u);
  CtlViewPage page = {0, CtlTextMlProc, nullptr};
  FrameCreate(frame, DESCRIPTION_STYLE, GM_CTL_SKILL_CARD_CHILD_DESCRIPTION, UiCtlViewProc, &page,
              u"TxtDesc");
  uint32_t name = FrameCreate(frame, NAME_STYLE, GM_CTL_SKILL_CARD_CHILD_NAME, CtlTextProc, nullptr,
                              u"TxtName");
  FrameSetTextStyle(name, NAME_TEXT_STYLE);
  uint32_t tag =
      FrameCreate(frame, TAG_STYLE, GM_CTL_SKILL_CARD_CHILD_TAG, CtlTextProc, nullptr, u"TxtTag");
  FrameSetTextStyle(tag, TAG_TEXT_STYLE);
  FrameShow(tag, false);
  // Without these registrations the card would not hear the broadcasts that DescriptionChanged
  // filters, and a shown description would go out of date.
  for (uint32_t msg : {(uint32_t)UI_MSG_CHAR_ATTRIB_CHANGED, (uint32_t)UI_MSG_CHAR_TITLE_CHANGED,
                       (uint32_t)PREF_MSG_FLAG})
    FrameRegisterMessage(frame, msg);
  // Comes last because it finds the children by code and skips those that do not exist yet. With
  // no skill set it fills in the empty texts and the form without a tag.
  RefreshTexts(card);
}

// A press of the left button starts dragging the skill out, when the
// parent allows it; the parent may be gone after each question.
void BeginDrag(const SkillCard *card, const FrameMouseMsg *mouse) {
  if (!mouse || mouse->button != 0 || !card->skillId)
    return;
  // Copied out of the record because the parent may destroy the card during either question, and
  // the record goes with the frame.
  const uint32_t frame = card->m_frameId, skillId = card->skillId, agentId = card->agentId;
  // Preset to 0, so a parent that does not answer refuses the drag.
  uint32_t allowed = 0;
  FrameNotifyParent(frame, GM_CTL_SKILL_CARD_NOTIFY_DRAG_PERMISSION, (void *)(uintptr_t)skillId,
                    &allowed);
  if (!allowed || !FrameIsValid(frame))
    return;
  FramePoint size = {DRAG_SIZE, DRAG_SIZE};
  FrameNotifyParent(frame, GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE, (void *)(uintptr_t)skillId, &size);
  if (!FrameIsValid(frame))
    return;
  // A drag frame left over from a drag that never ended would refuse the
  // new one.
  if (FrameGetDragFrame())
    FrameDestroyDragFrame();
  // The last argument is the middle of the image: the preset size of 56 x 56 gives the point 28,
  // 28.
  uint32_t image = FrameCreateDragFrame(0, GmCtlSkillImageProc, nullptr, size,
                                        FramePoint{size.x / 2, size.y / 2});
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skillId, nullptr);
  const GmCtlSkillDragData data = {skillId, agentId, GM_CTL_SKILL_DRAG_TYPE};
  FrameDragBegin(frame, mouse->button, 0, GM_CTL_SKILL_DRAG_TYPE, &data, sizeof data);
}

// The broadcasts that change a description: an attribute of the card's
// agent, a title, and the concise-description preference.
bool DescriptionChanged(const SkillCard *card, uint32_t msgId, const void *param) {
  if (!card->skillId)
    return false;
  const ConstSkill &skill = *ConstSkillGet(card->skillId);
  switch (msgId) {
    case UI_MSG_CHAR_ATTRIB_CHANGED: {
      auto *notice = (const CharCliAttribChangeNotice *)param;
      // The rank matters for one agent and one attribute, so the notice must match both; a change
      // to another attribute of the same agent is ignored.
      return notice && notice->attrib && notice->agent == card->agentId &&
             notice->attrib->id == skill.attribute;
    }
    case UI_MSG_CHAR_TITLE_CHANGED:
      // Here the parameter is the title id itself, not a pointer to it.
      return (uint32_t)(uintptr_t)param == skill.title;
    case PREF_MSG_FLAG:
      // The parameter points to words of which the first is the preference's id; {50, 1} matches
      // and {51, 1} does not.
      return param && ((const uint32_t *)param)[0] == PREF_FLAG_CONCISE_DESCRIPTIONS;
    default:
      return false;
  }
}

}  // namespace

int32_t GmCtlSkillCardProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (SkillCard *card = CtlRecordCreate<SkillCard>(hdr)) {
        card->m_frameId = hdr->frameId;
        Create(card);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SkillCard>(hdr);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (SkillCard *card = CtlRecordGet<SkillCard>(hdr)) {
        BeginDrag(card, (const FrameMouseMsg *)param);
        // The parent destroyed the card while being asked, so the message must not go on to
        // FrameDefProc for a frame that no longer exists.
        if (!FrameIsValid(hdr->frameId))
          return 1;
      }
      break;
    case FRAME_MSG_DRAG_END:
      // Removes the image that BeginDrag made, when the drag ends.
      FrameDestroyDragFrame();
      break;
    case UI_MSG_CHAR_ATTRIB_CHANGED:
    case UI_MSG_CHAR_TITLE_CHANGED:
    case PREF_MSG_FLAG:
      if (SkillCard *card = CtlRecordGet<SkillCard>(hdr);
          card && DescriptionChanged(card, hdr->msgId, param))
        RefreshTexts(card);
      break;
    case GM_CTL_SKILL_CARD_MSG_SET_AGENT:
    case GM_CTL_SKILL_CARD_MSG_SET_FLAGS:
    case GM_CTL_SKILL_CARD_MSG_SET_SKILL: {
      SkillCard *card = CtlRecordGet<SkillCard>(hdr);
      ASSERT_MSG(card, "ptr");
      if (!card)
        return 1;
      uint32_t value = (uint32_t)(uintptr_t)param;
      if (hdr->msgId == GM_CTL_SKILL_CARD_MSG_SET_AGENT) {
        // Unlike SetSkill, this does not compare with the old value: sending the same agent again
        // reads the rank and the texts anew.
        card->agentId = value;
        RefreshTexts(card);
      } else if (hdr->msgId == GM_CTL_SKILL_CARD_MSG_SET_FLAGS) {
        SetFlags(card, value);
      } else {
        SetSkill(card, value);
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

void GmCtlSkillCardChooseStats(const ConstSkill &s, uint32_t types[4]) {
  // All four start as absent, so each choice below sets its slot just when the skill has that
  // stat. The slots are cost, activation, recharge and upkeep.
  for (uint32_t i = 0; i < 4; ++i)
    types[i] = GM_CTL_SKILL_STAT_TYPES;
  // The record holds an index into the energy table, not the cost, so the value behind the index
  // decides whether there is an energy cost.
  uint32_t energyCost = *ConstSkillGetEnergy(s.energyIndex);
  ASSERT_MSG(!(energyCost && s.adrenaline), "!(energyCost && skillData.adrenaline)");
  if (energyCost)
    types[0] = GM_CTL_SKILL_STAT_ENERGY;
  else if (s.adrenaline)
    types[0] = GM_CTL_SKILL_STAT_ADRENALINE;
  if (s.activation != 0)
    types[1] = GM_CTL_SKILL_STAT_ACTIVATION;
  // 0x7FFFFFFF counts as no recharge, just like 0, and leaves the child out.
  if (s.recharge != 0 && s.recharge != 0x7FFFFFFF)
    types[2] = GM_CTL_SKILL_STAT_RECHARGE;
  bool hasEnergyUpkeep = s.valueC[0] == SKILL_VALUE_ENERGY_UPKEEP;
  ASSERT_MSG(!(hasEnergyUpkeep && s.healthSacrifice),
             "!(hasEnergyUpkeep && skillData.healthSacrifice)");
  // One slot serves three stats, so the order decides: a health sacrifice of 10 with a second cost
  // of 5 and flag 0x1 shows the sacrifice. Overcast needs both the second cost and the flag.
  if (hasEnergyUpkeep)
    types[3] = GM_CTL_SKILL_STAT_ENERGY_UPKEEP;
  else if (s.healthSacrifice)
    types[3] = GM_CTL_SKILL_STAT_HEALTH_SACRIFICE;
  else if (s.secondCost && (s.flags & SKILL_FLAG_OVERCAST))
    types[3] = GM_CTL_SKILL_STAT_OVERCAST;
}

// ---- Services --------------------------------------------------------------------

const GmCtlSkillCardServices *GmCtlSkillCardSetServices(const GmCtlSkillCardServices *services) {
  const GmCtlSkillCardServices *previous = s_svc;
  // The pointer is kept, not a copy, so the caller's table must live as long as it is installed.
  // Cards already shown are not refreshed; they use the new table the next time they ask.
  s_svc = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmCtlSkillCardServices &GmCtlSkillCardSvc() {
  return *s_svc;
}

const char16_t *GmCtlSkillCardDefaultFormatSeconds(float seconds) {
  ASSERT_MSG(seconds >= 0, "value >= 0");
  // Rounds to the nearest quarter: 1.3 s gives floor(5.2 + 0.5) = 5 quarters, shown as 1 and a
  // quarter sign. 0.1 s gives floor(0.9) = 0, which is raised to 1 below so that a short time does
  // not read as none.
  uint32_t quarters = seconds > 0 ? (uint32_t)std::floor(seconds * 4 + 0.5f) : 0;
  if (seconds > 0 && !quarters)
    quarters = 1;
  std::u16string text;
  uint32_t whole = quarters / 4;
  // A lone 0 is written just when there are no quarters at all; 0.75 s is 3 quarters and shows the
  // fraction sign without a leading 0.
  if (whole || !quarters)
    for (char c : std::to_string(whole))
      text += (char16_t)c;
  static const char16_t FRACTIONS[4] = {0, u'\u00BC', u'\u00BD', u'\u00BE'};
  if (quarters % 4)
    text += FRACTIONS[quarters % 4];
  return TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0u);
}
