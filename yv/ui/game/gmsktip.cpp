// The skill tooltip.
#include "yv/ui/game/gmsktip.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccstat.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlskstat.h"
#include "yv/ui/game/gmskhelpers.h"

namespace {

// Builds, sizes and arranges a skill's tooltip out of child frames: one per stat the skill has, a
// title and a description. GmTipSkillProc hands the frame's messages to the functions here;
// creation stores a copy of the request in the frame's param slot, and later broadcasts rebuild
// the description from that copy. Children are not remembered but looked up by code, a stat's type
// being its code. Measure and Layout share no state, so a change to the gaps or the overhang in
// one must be matched in the other.
enum : uint32_t {
  CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_RECALC,
  TITLE_COLOR = 0xFFFFEAB8,
  DESCRIPTION_COLOR = 0xFFF0F0F0,
  TEXT_NONE = 1,
  TEXT_PARAGRAPH = 7,
  PREF_FLAG_CONCISE_DESCRIPTIONS = 50,
  SKILL_FLAG_OVERCAST = 0x1,
  RECHARGE_NEVER = 0x7FFFFFFF,
};

constexpr float STAT_MIN_WIDTH = 35;
constexpr float STAT_OVERHANG = 4;  // a stat's height above the title line
constexpr float DESCRIPTION_GAP = 5;
constexpr float STAT_GAP = 2;
constexpr float DESCRIPTION_MIN_WIDTH = 200;

// Stats from the high-x end of the title line upward.
const uint32_t STAT_PLACE_ORDER[] = {
    GM_CTL_SKILL_STAT_RECHARGE,         GM_CTL_SKILL_STAT_ACTIVATION,
    GM_CTL_SKILL_STAT_ADRENALINE,       GM_CTL_SKILL_STAT_ENERGY,
    GM_CTL_SKILL_STAT_OVERCAST,         GM_CTL_SKILL_STAT_HEALTH_SACRIFICE,
    GM_CTL_SKILL_STAT_ENERGY_UPKEEP,
};
// Measure finds the stats by scanning child codes from 0 up to this term, so a stat type at or
// above it would be created but left out of the size.
static_assert(GM_CTL_SKILL_STAT_TYPES <= (uint32_t)GM_TIP_SKILL_CHILD_STAT_TERM);

// Owned by the frame: Create puts it in the param slot and Destroy frees it. The request is copied
// because the description is built again long after the create message.
struct TipSkill {
  uint32_t m_frameId;
  TipSkillMsgCreate m_create;
};

// Skills reach tooltips from the server's bars and effects.
const ConstSkill *SkillOf(uint32_t skillId) {
  // An id past the table yields null, with which Create makes no stats and gives the title the
  // TEXT_NONE text.
  if (skillId < SKILLS)
    return ConstSkillGet(skillId);
  LogMsgA(2, "UI: skill tooltip given skill %u, past the skill table", skillId);
  return nullptr;
}

// The stats a skill shows, in the order they are made.
uint32_t ChooseStats(const ConstSkill &s, uint32_t types[GM_CTL_SKILL_STAT_TYPES]) {
  // Each type is added at most once. This order only decides creation; the position on screen
  // comes from STAT_PLACE_ORDER, so a new stat has to be added there too or Layout will not place
  // it.
  uint32_t count = 0;
  if (s.adrenaline)
    types[count++] = GM_CTL_SKILL_STAT_ADRENALINE;
  if (*ConstSkillGetEnergy(s.energyIndex))
    types[count++] = GM_CTL_SKILL_STAT_ENERGY;
  if (s.healthSacrifice)
    types[count++] = GM_CTL_SKILL_STAT_HEALTH_SACRIFICE;
  // The second cost counts as overcast only with the flag set; without it the cost is not shown.
  if (s.secondCost && (s.flags & SKILL_FLAG_OVERCAST))
    types[count++] = GM_CTL_SKILL_STAT_OVERCAST;
  // Both no recharge and the RECHARGE_NEVER marker leave the stat out, so the marker is never
  // shown as a time.
  if (s.recharge != 0 && s.recharge != RECHARGE_NEVER)
    types[count++] = GM_CTL_SKILL_STAT_RECHARGE;
  if (s.activation != 0)
    types[count++] = GM_CTL_SKILL_STAT_ACTIVATION;
  if (s.valueC[0] == SKILL_VALUE_ENERGY_UPKEEP)
    types[count++] = GM_CTL_SKILL_STAT_ENERGY_UPKEEP;
  return count;
}

// The name of the first OS key bound to the command, else of the command
// key itself.
const char16_t *KeyName(uint32_t command) {
  uint32_t index = 0, osKey = 0;
  if (FrameEnumKeyRemap(command, &index, &osKey))
    return ConstKeyGetName(osKey);
  return ConstKeyGetName(command);
}

// Builds the text anew at each call. For an agent the rank is looked up again, which is how a
// refresh picks up a changed attribute or title; a given rank stays the one stored at creation.
const char16_t *DescriptionText(const TipSkillMsgCreate &c) {
  const char16_t *text = nullptr;
  switch (c.m_powerType) {
    case GM_TIP_SKILL_POWER_AGENT:
      text = GmSkillGetDescriptionAtRank(c.skillId, GmSkillGetAgentRank(c.skillId, c.agentId));
      break;
    case GM_TIP_SKILL_POWER_RANGE:
      text = GmSkillGetDescriptionRange(c.skillId);
      break;
    case GM_TIP_SKILL_POWER_RANK:
      text = GmSkillGetDescriptionAtRank(c.skillId, c.rank);
      break;
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'm_powerType'");
      return TextEncodeId(TEXT_NONE);
  }
  uint32_t hint = 0;
  // The two hints exclude each other. Where execution continues past the assert, the disable hint
  // wins.
  if (c.m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT) {
    ASSERT_MSG(!(c.m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT),
               "!(m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)");
    hint = GM_TIP_SKILL_TEXT_DISABLE_AI_HINT;
  } else if (c.m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT) {
    hint = GM_TIP_SKILL_TEXT_ENABLE_AI_HINT;
  }
  if (!hint)
    return text;
  text = TextConcatId(text, TEXT_PARAGRAPH);
  return TextConcatIdArgs(text, hint, TEXT_PARAM_CODED_FIRST,
                          KeyName(GM_TIP_SKILL_KEY_TOGGLE_AI), 0u);
}

void RefreshDescription(const TipSkill *tip) {
  if (uint32_t text = FrameGetChild(tip->m_frameId, GM_TIP_SKILL_CHILD_DESCRIPTION))
    CtlTextMlSetCodedText(text, DescriptionText(tip->m_create));
}

uint32_t CreateText(uint32_t frame, int32_t code, uint32_t color) {
  uint32_t text = FrameCreate(frame, CHILD_STYLE, code, CtlTextMlProc, nullptr, nullptr);
  FrameSetMouseFlags(text, 0, ~0u);
  CtlTextMlSetColor(text, color);
  return text;
}

void Create(const FrameMsgHdr *hdr, void *param) {
  ASSERT_MSG(hdr->param && !*hdr->param, "!obj");
  // The parameter points to a pointer to the request, hence the second dereference.
  const auto *create = param ? *(const TipSkillMsgCreate *const *)param : nullptr;
  ASSERT_MSG(create, "msg.createParam");
  if (!hdr->param || *hdr->param || !create)
    return;
  ASSERT_MSG(create->skillId, "m_skillId");
  // Constructed in MEM_ALLOC memory, so Destroy has to call the destructor itself and release the
  // block with MemFree, not delete.
  auto *tip = new (MEM_ALLOC(sizeof(TipSkill), 0)) TipSkill{hdr->frameId, *create};
  *hdr->param = tip;
  const uint32_t frame = hdr->frameId;

  const ConstSkill *skill = SkillOf(create->skillId);
  uint32_t types[GM_CTL_SKILL_STAT_TYPES];
  const uint32_t stats = skill ? ChooseStats(*skill, types) : 0;
  for (uint32_t i = 0; i < stats; ++i) {
    GmCtlSkillStatCreate stat = {create->skillId, types[i]};
    uint32_t child = FrameCreate(frame, CHILD_STYLE, (int32_t)types[i], GmCtlSkillStatProc, &stat,
                                 nullptr);
    FrameSetMouseFlags(child, 0, ~0u);
  }
  uint32_t title = CreateText(frame, GM_TIP_SKILL_CHILD_TITLE, TITLE_COLOR);
  CtlTextMlSetCodedText(title, TextEncodeId(skill ? skill->name : TEXT_NONE));
  CreateText(frame, GM_TIP_SKILL_CHILD_DESCRIPTION, DESCRIPTION_COLOR);

  // Only the agent's own rank moves while the tip shows.
  if (create->m_powerType == GM_TIP_SKILL_POWER_AGENT) {
    FrameRegisterMessage(frame, UI_MSG_CHAR_ATTRIB_CHANGED);
    FrameRegisterMessage(frame, UI_MSG_CHAR_TITLE_CHANGED);
  }
  FrameRegisterMessage(frame, PREF_MSG_FLAG);
  // Has to follow the creation of the description child, which is found by its code; without the
  // child the call does nothing.
  RefreshDescription(tip);
}

void Destroy(const FrameMsgHdr *hdr) {
  if (!hdr->param || !*hdr->param)
    return;
  auto *tip = (TipSkill *)*hdr->param;
  tip->~TipSkill();
  MemFree(tip);
  *hdr->param = nullptr;
}

// A missing child measures as zero, so callers need no check of their own.
FramePoint MeasureOf(uint32_t frame, float availWidth) {
  FramePoint size = {0, 0};
  if (frame)
    FrameMeasure(&size, frame, FramePoint{availWidth, 0});
  return size;
}

// The title line is the title, a gap and the stats, each at least 35 wide. A title 80 wide and 20
// high with two stats of 30 by 24 gives 80 + 2 + 70 = 152, and a line height of max(20, 24 - 4) =
// 20.
void Measure(const FrameMsgHdr *hdr, const FrameMeasureRec *rec) {
  if (!rec || !rec->desired)
    return;
  const uint32_t frame = hdr->frameId;
  const FramePoint title = MeasureOf(FrameGetChild(frame, GM_TIP_SKILL_CHILD_TITLE), 0);
  float statWidth = 0, statHeight = 0;
  for (int32_t code = 0; code < GM_TIP_SKILL_CHILD_STAT_TERM; ++code) {
    uint32_t stat = FrameGetChild(frame, code);
    if (!stat)
      continue;
    const FramePoint size = MeasureOf(stat, 0);
    statWidth += std::max(size.x, STAT_MIN_WIDTH);
    statHeight = std::max(statHeight, size.y);
  }
  // Clamped because a stat lower than the overhang would otherwise give a negative height.
  statHeight = std::max(statHeight - STAT_OVERHANG, 0.0f);
  const uint32_t description = FrameGetChild(frame, GM_TIP_SKILL_CHILD_DESCRIPTION);
  float width = title.x + STAT_GAP + statWidth;
  // A title line under 200 lets the description widen the tip: with a line of 152 and a
  // description measuring 180, the width is 180. From 200 on, the title line alone sets the width.
  // The height is then measured at the final width, since wrapping depends on it.
  if (width < DESCRIPTION_MIN_WIDTH)
    width = std::max(width, MeasureOf(description, DESCRIPTION_MIN_WIDTH).x);
  const float height =
      std::max(title.y, statHeight) + DESCRIPTION_GAP + MeasureOf(description, width).y;
  *rec->desired = {width, height};
}

void Layout(const FrameMsgHdr *hdr, const FrameLayoutRec *rec) {
  if (!rec)
    return;
  const uint32_t frame = hdr->frameId;
  const FrameRect whole = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameRect margins = whole;
  float titleHeight = 0;
  // The title is placed before the top edge is raised, so only the stats get the overhang.
  if (uint32_t title = FrameGetChild(frame, GM_TIP_SKILL_CHILD_TITLE)) {
    FrameMarginsParams params = {};
    FrameMarginsPlace(title, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
                      &margins, &params);
    titleHeight = params.outHeight;
  }
  // The stats reach above the title line by their overhang.
  margins.y1 += STAT_OVERHANG;
  float statHeight = 0;
  for (uint32_t type : STAT_PLACE_ORDER) {
    uint32_t stat = FrameGetChild(frame, (int32_t)type);
    if (!stat)
      continue;
    FrameMarginsParams params = {};
    params.inputMask = FrameMarginsParams::INPUT_WIDTH_MAX;
    params.width = STAT_MIN_WIDTH;
    FrameMarginsPlace(stat, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT,
                      &margins, &params);
    statHeight = std::max(statHeight, params.outHeight);
  }
  statHeight = std::max(statHeight - STAT_OVERHANG, 0.0f);
  // Starts again from the whole client area, so the description gets the full width and not what
  // the title and stats left over. With a title 18 high and stats 24 high, max(18, 20) + 5 = 25 is
  // taken off the top, the same sum as in Measure.
  margins = whole;
  FrameMarginsShrink(std::max(titleHeight, statHeight), FRAME_MARGINS_TOP, &margins);
  FrameMarginsShrink(DESCRIPTION_GAP, FRAME_MARGINS_TOP, &margins);
  if (uint32_t description = FrameGetChild(frame, GM_TIP_SKILL_CHILD_DESCRIPTION))
    FrameMarginsPlace(description, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &margins, nullptr);
}

// The broadcasts that change the description.
bool DescriptionChanged(const TipSkill *tip, uint32_t msgId, const void *param) {
  const TipSkillMsgCreate &c = tip->m_create;
  switch (msgId) {
    case UI_MSG_CHAR_ATTRIB_CHANGED: {
      // Checks the range directly and not through SkillOf, which would log a bad id again at every
      // broadcast.
      const ConstSkill *skill = c.skillId < SKILLS ? ConstSkillGet(c.skillId) : nullptr;
      auto *notice = (const CharCliAttribChangeNotice *)param;
      return skill && notice && notice->attrib && notice->agent == c.agentId &&
             notice->attrib->id == skill->attribute;
    }
    case UI_MSG_CHAR_TITLE_CHANGED: {
      const ConstSkill *skill = c.skillId < SKILLS ? ConstSkillGet(c.skillId) : nullptr;
      // The title id travels in the pointer value itself, so the parameter must not be
      // dereferenced here.
      return skill && (uint32_t)(uintptr_t)param == skill->title;
    }
    case PREF_MSG_FLAG:
      // The first word of the parameter is the flag that changed; other preferences do not rebuild
      // the text.
      return param && ((const uint32_t *)param)[0] == PREF_FLAG_CONCISE_DESCRIPTIONS;
    default:
      return false;
  }
}

}  // namespace

int32_t GmTipSkillProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, UiCtlTipProc);
    case FRAME_MSG_CREATE:
      Create(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      Destroy(hdr);
      break;
    case FRAME_MSG_LAYOUT:
      Layout(hdr, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE:
      Measure(hdr, (const FrameMeasureRec *)param);
      break;
    case UI_MSG_CHAR_ATTRIB_CHANGED:
    case UI_MSG_CHAR_TITLE_CHANGED:
    case PREF_MSG_FLAG:
      // The slot is empty if Create returned early and after Destroy, so there may be no state to
      // refresh.
      if (hdr->param && *hdr->param) {
        auto *tip = (const TipSkill *)*hdr->param;
        if (DescriptionChanged(tip, hdr->msgId, param))
          RefreshDescription(tip);
      }
      break;
    default:
      break;
  }
  // Apart from the class query, which returns its own answer, messages handled above also go on to
  // the default procedure.
  return FrameDefProc(hdr, param, extra);
}
