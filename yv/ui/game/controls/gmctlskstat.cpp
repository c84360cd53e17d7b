// The skill stat: icon, value and tooltip of one stat of a skill.
#include "yv/ui/game/controls/gmctlskstat.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/controls/gmctlskcard.h"

namespace {

enum : uint32_t {
  TEXT_BLANK = 3,
  TEXT_NUMBER = 4,
  TEXT_MINUS_NUMBER = 5,
  TEXT_PERCENT = 858,
  ICON_STYLE = 0x300,
  VALUE_STYLE = 0x88300,
  VALUE_TEXT_STYLE = 1,
  // Skills store adrenaline in points; the stat shows strikes of 25 points each.
  ADRENALINE_PER_STRIKE = 25,
  ICON_SIDE = 16,
};
constexpr float TOP_SHRINK = 4;

// Per stat type: its icon image and the text id of its tooltip.
struct StatLook {
  uint32_t icon;
  uint32_t tooltip;
};
// Indexed by stat type, so the rows must keep the order of the types. Rows with tooltip 3, the
// blank text, have nothing to say, and the first row also answers for types out of range.
const StatLook LOOKS[GM_CTL_SKILL_STAT_TYPES] = {
    {8, 3}, {4, 905}, {5, 906}, {1, 907}, {7, 73188}, {2, 910}, {3, 908}, {0, 909}, {6, 3}, {10, 3},
};

// One list shared by every stat frame: made at class init, closed at class shutdown and read by
// Create in between.
HFrameImageList s_iconImageList;

// Gives coded text, not digits: an id with its argument, turned into words later. The final 0 ends
// the argument list.
const char16_t *Number(uint32_t value) {
  return TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, value, 0u);
}

// The number goes in as coded text nested in the percent text, hence the CODED parameter instead
// of NUM.
const char16_t *Percent(uint32_t value) {
  return TextEncodeIdArgs(TEXT_PERCENT, TEXT_PARAM_CODED_FIRST, Number(value), 0u);
}

struct SkillStat {
  uint32_t m_frameId = 0;
  // 0 when the creator's id was out of range.
  uint32_t skillId = 0;
  uint32_t statType = 0;
};

// The tooltip's text is made when it shows, so that it follows the
// language and the skill services of the moment.
class StatTip : public UiTipContent {
public:
  StatTip(uint32_t skillId, uint32_t statType) : m_skillId(skillId), m_statType(statType) {}
  const char16_t *GetText() override {
    return GmCtlSkillStatTooltipText(*ConstSkillGet(m_skillId), m_statType);
  }

private:
  // The tip keeps the two ids and no frame or record, so it does not depend on the stat's own
  // data.
  uint32_t m_skillId;
  uint32_t m_statType;
};

struct StatTipCreate {
  // Must stay first: the factory finds its function at the start of the block, and CreateTip casts
  // that same start back to the whole block.
  UiTipFactoryCreate base;
  uint32_t skillId;
  uint32_t statType;
};

UiTipContent *CreateTip(const void *block) {
  auto *create = (const StatTipCreate *)block;
  return new StatTip(create->skillId, create->statType);
}

void Create(const FrameMsgHdr *hdr, void *param) {
  // param is the address of the create pointer, as with other frames created with a parameter.
  auto *create = param ? *(const GmCtlSkillStatCreate **)param : nullptr;
  ASSERT_MSG(create, "msg.createParam");
  SkillStat *stat = CtlRecordCreate<SkillStat>(hdr);
  if (!stat || !create)
    return;
  // The assertion reports a bad type; the fallback to type 0 below keeps the record valid when
  // execution goes on.
  ASSERT_MSG(create->statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
  stat->m_frameId = hdr->frameId;
  stat->skillId = create->skillId < SKILLS ? create->skillId : 0;
  stat->statType = create->statType < GM_CTL_SKILL_STAT_TYPES ? create->statType : 0;
  // Needs the shared list, so class init has to come before the first stat is created.
  const CtlImageListImage image = {s_iconImageList, (int32_t)GmCtlSkillStatIcon(stat->statType)};
  uint32_t icon = FrameCreate(hdr->frameId, ICON_STYLE, GM_CTL_SKILL_STAT_CHILD_ICON,
                              CtlImageListProc, (void *)&image, nullptr);
  // The icon gives up the mouse so that the tooltip, which is set on the stat frame, shows over it
  // too.
  FrameSetMouseFlags(icon, 0, ~0u);
  uint32_t value = FrameCreate(hdr->frameId, VALUE_STYLE, GM_CTL_SKILL_STAT_CHILD_VALUE,
                               CtlTextProc, nullptr, nullptr);
  FrameSetTextStyle(value, VALUE_TEXT_STYLE);
  // The value is worked out once, here, whereas the tooltip works it out anew each time it shows.
  CtlTextSetCodedText(value,
                      GmCtlSkillStatValueText(*ConstSkillGet(stat->skillId), stat->statType));
  StatTipCreate tip = {{CreateTip}, stat->skillId, stat->statType};
  FrameSetTooltip(hdr->frameId, 0, UiTipFactoryProc, &tip, sizeof tip);
}

// The icon at the right, centred; 4 off the top; the value to its left.
void Layout(uint32_t frame, const FrameLayoutRec *rec) {
  if (!rec)
    return;
  // The room still free. It is passed by address, so each placement can take its part before the
  // next child is placed.
  FrameRect margins = {0, 0, rec->clientWidth, rec->clientHeight};
  const uint32_t flags = FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_USE_WIDTH;
  if (uint32_t icon = FrameGetChild(frame, GM_CTL_SKILL_STAT_CHILD_ICON))
    FrameMarginsPlace(icon, flags, &margins, nullptr);
  // Comes after the icon is placed, so the icon is centred in the full height and the value in
  // what is left. In a stat 24 high the value is centred in the lower 20 and sits 2 lower than the
  // icon's centre.
  FrameMarginsShrink(TOP_SHRINK, FRAME_MARGINS_TOP, &margins);
  if (uint32_t value = FrameGetChild(frame, GM_CTL_SKILL_STAT_CHILD_VALUE))
    FrameMarginsPlace(value, flags, &margins, nullptr);
}

void Measure(uint32_t frame, const FrameMeasureRec *rec) {
  if (!rec || !rec->desired)
    return;
  FramePoint icon = {0, 0}, value = {0, 0};
  const FramePoint available = {rec->availWidth, rec->availHeight};
  // Each child is offered the full space, and one that is missing counts as 0 x 0. The two stand
  // side by side, so widths add up and the larger height wins: 16 x 16 and 12 x 14 give 28 x 16.
  if (uint32_t child = FrameGetChild(frame, GM_CTL_SKILL_STAT_CHILD_ICON))
    FrameMeasure(&icon, child, available);
  if (uint32_t child = FrameGetChild(frame, GM_CTL_SKILL_STAT_CHILD_VALUE))
    FrameMeasure(&value, child, available);
  *rec->desired = {icon.x + value.x, std::max(icon.y, value.y)};
}

void ClassInit() {
  ASSERT_MSG(!s_iconImageList, "!s_iconImageList");
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(GM_CTL_SKILL_STAT_ART_ICONS, path);
  s_iconImageList = FrameImageListCreateFromArt(17, 7, 0, Coord2u(ICON_SIDE, ICON_SIDE),
                                                Coord2u(128, 32), path, GM_CTL_SKILL_STAT_ICONS);
}

void ClassShutdown() {
  ASSERT_MSG(s_iconImageList, "s_iconImageList");
  HandleCloseSafe(s_iconImageList);
  // Cleared so that a later class init passes its assertion and makes the list again.
  s_iconImageList = nullptr;
}

}  // namespace

uint32_t GmCtlSkillStatIcon(uint32_t statType) {
  return statType < GM_CTL_SKILL_STAT_TYPES ? LOOKS[statType].icon : LOOKS[0].icon;
}

const char16_t *GmCtlSkillStatValueText(const ConstSkill &skill, uint32_t statType) {
  const ConstSkill *s = &skill;
  switch (statType) {
    case GM_CTL_SKILL_STAT_ADRENALINE:
      // Rounds up to whole strikes: 25 points give 49 / 25 = 1, 26 give 50 / 25 = 2, and 0 gives
      // 24 / 25 = 0.
      return Number((s->adrenaline + ADRENALINE_PER_STRIKE - 1) / ADRENALINE_PER_STRIKE);
    case GM_CTL_SKILL_STAT_FIXED_FIVE:
      // The same for every skill; the skill's data is not read.
      return Percent(5);
    case GM_CTL_SKILL_STAT_ENERGY:
      return Number(*ConstSkillGetEnergy(s->energyIndex));
    case GM_CTL_SKILL_STAT_HEALTH_SACRIFICE:
      return Percent(s->healthSacrifice);
    case GM_CTL_SKILL_STAT_ACTIVATION:
      // Formatting goes through the card services, so they must supply this function before a stat
      // of this type is made.
      return GmCtlSkillCardSvc().skillFormatSeconds(s->activation);
    case GM_CTL_SKILL_STAT_RECHARGE:
      return Number(s->recharge);
    case GM_CTL_SKILL_STAT_ENERGY_UPKEEP:
      // Upkeep is shown as a fixed minus 1, whatever the skill.
      return TextEncodeIdArgs(TEXT_MINUS_NUMBER, TEXT_PARAM_NUM_FIRST, 1u, 0u);
    case GM_CTL_SKILL_STAT_OVERCAST:
      return Number(s->secondCost);
    default:
      return TextEncodeId(TEXT_BLANK);
  }
}

const char16_t *GmCtlSkillStatTooltipText(const ConstSkill &skill, uint32_t statType) {
  uint32_t tooltip =
      statType < GM_CTL_SKILL_STAT_TYPES ? LOOKS[statType].tooltip : LOOKS[0].tooltip;
  // The value is put into the tooltip's text as coded text, so both the stat and its tooltip take
  // it from GmCtlSkillStatValueText and cannot disagree on how it is worked out.
  return TextEncodeIdArgs(tooltip, TEXT_PARAM_CODED_FIRST, GmCtlSkillStatValueText(skill, statType),
                          0u);
}

int32_t GmCtlSkillStatProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ClassInit();
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ClassShutdown();
      break;
    case FRAME_MSG_CREATE:
      Create(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SkillStat>(hdr);
      break;
    case FRAME_MSG_LAYOUT:
      Layout(hdr->frameId, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE:
      Measure(hdr->frameId, (const FrameMeasureRec *)param);
      // Returns at once, so that FrameDefProc does not handle the measurement after the size has
      // been written.
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
