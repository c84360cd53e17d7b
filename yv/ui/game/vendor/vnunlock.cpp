// What the unlock pages share: the reward points line, the summary of the
// account's unlocks left, the price kinds that tie the two together, and
// the seam of the pages' character, account and item answers.
#include "yv/ui/game/vendor/vnunlock.h"

#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"
#include "yv/composite/cpsapi.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/uiunlock.h"

namespace {

// Text ids, apart from PLAYER_INFO_PROFESSION, which is a word index into the player info read in
// DEFAULT_SERVICES. TEXT_EMPTY stands in wherever there is no price, no name or no unlock left to
// show.
enum : uint32_t {
  TEXT_EMPTY = 3,
  TEXT_LITERAL = 8,
  TEXT_SUMMARY_LINE = 1065,
  TEXT_SUMMARY = 1066,
  TEXT_SUMMARY_TWO = 1067,
  TEXT_SUMMARY_LIST = 1068,
  TEXT_SUMMARY_LAST = 1069,
  TEXT_POINTS_AVAILABLE = 1070,
  TEXT_COMPONENT_BY_UNLOCK = 1074,
  TEXT_COMPONENT_POINTS = 1075,
  TEXT_SKILL_BY_UNLOCK = 1080,
  TEXT_SKILL_POINTS = 1081,
  PLAYER_INFO_PROFESSION = 5,
};

// Takes a copy, so a coded text can be passed as an argument to the next encoding call without
// relying on how long the encoder keeps its result. Null becomes an empty string.
std::u16string Coded(const char16_t *coded) {
  return coded ? std::u16string(coded) : std::u16string();
}

// ---- Reward points --------------------------------------------------------------

struct RewardPoints {
  uint32_t m_frameId = 0;
  // The price in points, or under VN_POINTS_STYLE_SHOW_AVAILABLE the character's own points, since
  // ResetText puts this field in both texts.
  uint32_t cost = 0;
  // Until a kind is set the line shows TEXT_EMPTY and counts as not affordable.
  uint32_t kind = VN_PRICE_NONE;
  uint32_t style = 0;
};

bool ShowsAvailable(const RewardPoints *r) {
  return (r->style & VN_POINTS_STYLE_SHOW_AVAILABLE) != 0;
}

bool SkillKind(uint32_t kind) {
  return kind == VN_PRICE_SKILL || kind == VN_PRICE_ELITE_SKILL;
}

// Rebuilds the text from the record and the current unlock counts. The style is tested first
// because a line of available points keeps kind at VN_PRICE_NONE and would otherwise show as
// empty.
void ResetText(const RewardPoints *r) {
  const uint32_t text = FrameGetChild(r->m_frameId, VN_POINTS_CHILD_TEXT);
  if (!text)
    return;
  if (ShowsAvailable(r)) {
    CtlTextSetCodedText(text, TextEncodeIdArgs(TEXT_POINTS_AVAILABLE, TEXT_PARAM_NUM_FIRST, r->cost, 0u));
    return;
  }
  // Kinds past VN_PRICE_NONE, such as 5, end here too, so the code below sees only the four real
  // kinds.
  if (r->kind >= VN_PRICE_NONE) {
    CtlTextSetCodedText(text, TextEncodeId(TEXT_EMPTY));
    return;
  }
  bool byUnlock = false;
  // Called only for byUnlock; whether the points suffice affects the colour, not the text.
  VnRewardPointsCanAfford(r->kind, r->cost, &byUnlock);
  // A type without a name shows the price in points instead.
  const uint32_t name = byUnlock ? VnUnlockSvc().unlockName(VnRewardPointsGetAccountUnlockType(r->kind))
                                 : TEXT_ID_NONE;
  if (name != TEXT_ID_NONE) {
    const std::u16string coded = Coded(TextEncodeId(name));
    // The number here is the one unlock that would be spent, not the cost.
    CtlTextSetCodedText(text, TextEncodeIdArgs(SkillKind(r->kind) ? TEXT_SKILL_BY_UNLOCK : TEXT_COMPONENT_BY_UNLOCK,
                                               TEXT_PARAM_NUM_FIRST, 1u, TEXT_PARAM_CODED_FIRST,
                                               coded.c_str(), 0u));
  } else {
    CtlTextSetCodedText(text, TextEncodeIdArgs(SkillKind(r->kind) ? TEXT_SKILL_POINTS : TEXT_COMPONENT_POINTS,
                                               TEXT_PARAM_NUM_FIRST, r->cost, 0u));
  }
}

// Without VN_POINTS_STYLE_COLOR_AFFORD the line keeps the normal colour. With it, a line of
// available points turns to the short colour at 0 points, and a price line when it cannot be paid,
// which includes a line with no kind set.
void ResetColor(const RewardPoints *r) {
  const uint32_t text = FrameGetChild(r->m_frameId, VN_POINTS_CHILD_TEXT);
  if (!text)
    return;
  bool shortOf = false;
  if (r->style & VN_POINTS_STYLE_COLOR_AFFORD)
    shortOf = ShowsAvailable(r) ? VnUnlockSvc().stat(VN_STAT_REWARD_POINTS) == 0
                                : !VnRewardPointsCanAfford(r->kind, r->cost, nullptr);
  CtlTextSetColor(text, shortOf ? VN_POINTS_COLOR_SHORT : VN_POINTS_COLOR);
}

// Shared by both controls. The wanted size is zeroed first, so a control whose text child is
// missing asks for no room.
void Measure(uint32_t frame, int32_t child, const FrameMeasureRec *rec) {
  const uint32_t text = FrameGetChild(frame, child);
  if (rec && rec->desired) {
    *rec->desired = {0, 0};
    if (text)
      FrameMeasure(rec->desired, text, {rec->availWidth, rec->availHeight});
  }
}

// ---- Account unlock summary ---------------------------------------------------------

struct Summary {
  uint32_t m_frameId = 0;
  uint32_t kind = VN_PRICE_NONE;
};

// One summary line, the count and name of an unlock type. A type without a name still gets its
// line, with TEXT_EMPTY as the name.
std::u16string Line(uint32_t type, uint32_t highlightType) {
  uint32_t name = VnUnlockSvc().unlockName(type);
  if (name == TEXT_ID_NONE)
    name = TEXT_EMPTY;
  const std::u16string coded = Coded(TextEncodeId(name));
  const std::u16string line =
      Coded(TextEncodeIdArgs(TEXT_SUMMARY_LINE, TEXT_PARAM_NUM_FIRST, VnUnlockSvc().unlockCount(type),
                             TEXT_PARAM_CODED_FIRST, coded.c_str(), 0u));
  if (type != highlightType)
    return line;
  // The colour tags are appended as literal pieces around the line, which stays coded and is
  // turned into words only when the control decodes the whole.
  TextWordArray marked;
  TextAppendIdArgs(&marked, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"<c=@Quest>", 0u);
  TextAppendCoded(&marked, line.c_str());
  return Coded(TextAppendIdArgs(&marked, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0u));
}

// Fills the first two coded slots of a joining text. The result is itself coded, so it can be an
// argument of a further Pair, which is how longer lists are nested.
std::u16string Pair(uint32_t textId, const std::u16string &a, const std::u16string &b) {
  return Coded(TextEncodeIdArgs(textId, TEXT_PARAM_CODED_FIRST, a.c_str(), TEXT_PARAM_CODED_FIRST + 1,
                                b.c_str(), 0u));
}

bool Depleted() {
  for (uint32_t type = 0; type < UI_ACCOUNT_UNLOCK_TYPES; ++type)
    if (VnUnlockSvc().unlockCount(type))
      return false;
  return true;
}

// ---- Seam -----------------------------------------------------------------------

const VnUnlockServices DEFAULT_SERVICES = {
    .stat = CharCliGetStat,
    .unlockCount = UiAccountGetUnlockCount,
    .unlockName = UiAccountUnlockTypeGetName,
    .sendChoice = CharCliDialogSendChoice,
    .costTable = CharCliGetCostTable,
    .controlledAgent = CharCliAgentGetControlled,
    .primaryProfession = CharCliAgentGetPrimaryProfession,
    .secondaryProfession = CharCliAgentGetSecondaryProfession,
    .playerProfession =
        [] {
          // The player may have no info, and then 0 stands for an unknown profession.
          const uint32_t *info = CharCliPlayerGetInfo(MissionCliGetPlayerId());
          return info ? info[PLAYER_INFO_PROFESSION] : 0u;
        },
    .skill = [](uint32_t skill) { return skill < SKILLS ? ConstSkillGet(skill) : nullptr; },
    .skillCopies = CharCliSkillGetCopies,
    .missionFlags = MissionCliGetMissionFlags,
    .missionType = MissionCliGetMissionType,
    .hero = [](uint32_t hero) { return hero < HEROES ? ConstHeroGet(hero) : nullptr; },
    .heroComposite =
        [](uint32_t modelFile, uint32_t geometryFile) {
          const float origin[3] = {0, 0, 0};
          return CompositeCreateMonsterFromFiles(modelFile, geometryFile, origin, nullptr, nullptr);
        },
    .itemUnlockCost = [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetUnlockArg(item) : 0u; },
    .itemTargetType =
        [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetUpgradeTargetType(item) : (uint32_t)ITEM_TYPES; },
    .itemProfession = [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetProfession(item) : 0u; },
    .itemTypeText = GmItemTypeGetSlotTextId,
    .skillListProc = GmCtlSkillListProc,
    .dollProc = GmDollProc,
};
// The live table that VnUnlockSvc hands out. It is changed only in VnUnlockSetServices.
VnUnlockServices s_services = DEFAULT_SERVICES;

}  // namespace

const VnUnlockServices &VnUnlockSvc() {
  return s_services;
}

// The previous table is returned by value, so a caller can keep it and pass it back later to
// restore it. The argument must not be the live table itself, because that is reset before the
// argument is read.
VnUnlockServices VnUnlockSetServices(const VnUnlockServices *services) {
  VnUnlockServices previous = s_services;
  // Starting from the defaults means a null member gets the default entry, not the one a former
  // call installed.
  s_services = DEFAULT_SERVICES;
  if (!services)
    return previous;
  // Walks both tables as flat arrays of pointers. Each member of VnUnlockServices must therefore
  // stay a single pointer; a number or flag added there would be copied as part of one.
  const void *const *from = (const void *const *)services;
  void **to = (void **)&s_services;
  for (size_t i = 0; i < sizeof(VnUnlockServices) / sizeof(void *); ++i)
    if (from[i])
      to[i] = (void *)from[i];
  return previous;
}

const VnUnlockServices *VnUnlockDefaultServices() {
  return &DEFAULT_SERVICES;
}

// The type returned may have no unlocks left. With counts {0, 0, 1, 1, 1},
// VN_PRICE_COMPONENT_TYPE0 gives type 1 although its count is 0, so callers still have to check
// the count.
uint32_t VnRewardPointsGetAccountUnlockType(uint32_t priceKind) {
  switch (priceKind) {
    case VN_PRICE_COMPONENT_TYPE0: return VnUnlockSvc().unlockCount(0) ? 0 : 1;
    case VN_PRICE_COMPONENT: return VnUnlockSvc().unlockCount(2) ? 2 : 1;
    case VN_PRICE_SKILL: return 3;
    case VN_PRICE_ELITE_SKILL: return 4;
    default: return UI_ACCOUNT_UNLOCK_NONE;
  }
}

// An unlock is tried before the points, and then the cost does not matter: with one skill unlock
// left, a skill at 1,000 is affordable at 0 points.
bool VnRewardPointsCanAfford(uint32_t priceKind, uint32_t cost, bool *byUnlock) {
  // Cleared before the first return, so the caller's flag is set on each path.
  if (byUnlock)
    *byUnlock = false;
  // Must come before the count is read, since such a kind has no unlock type to look up.
  if (priceKind >= VN_PRICE_NONE)
    return false;
  if (VnUnlockSvc().unlockCount(VnRewardPointsGetAccountUnlockType(priceKind))) {
    if (byUnlock)
      *byUnlock = true;
    return true;
  }
  // Having exactly the cost is enough.
  return VnUnlockSvc().stat(VN_STAT_REWARD_POINTS) >= cost;
}

// Collects the types with unlocks left, joins their lines by a text that depends on how many there
// are, and puts the result into the TEXT_SUMMARY frame.
std::u16string VnAccountSummaryText(uint32_t highlightKind) {
  const uint32_t highlight = highlightKind < VN_PRICE_NONE ? VnRewardPointsGetAccountUnlockType(highlightKind)
                                                           : UI_ACCOUNT_UNLOCK_NONE;
  std::vector<uint32_t> left;
  // Counts down, so higher types are listed first. The decrement sits in the test because an
  // unsigned type could never fall below 0 to end the loop.
  for (uint32_t type = UI_ACCOUNT_UNLOCK_TYPES; type-- > 0;)
    if (VnUnlockSvc().unlockCount(type))
      left.push_back(type);
  std::u16string body;
  const size_t n = left.size();
  if (n == 0) {
    body = Coded(TextEncodeId(TEXT_EMPTY));
  } else if (n == 1) {
    body = Line(left[0], highlight);
  } else if (n == 2) {
    body = Pair(TEXT_SUMMARY_TWO, Line(left[0], highlight), Line(left[1], highlight));
  } else {
    // Three or more are built from the tail: the last two are joined first, then each earlier line
    // is put in front. For types 4, 2 and 0 that is LAST(2, 0), then LIST(4, that).
    body = Pair(TEXT_SUMMARY_LAST, Line(left[n - 2], highlight), Line(left[n - 1], highlight));
    // The first k is n - 3, the line just before the two already joined.
    for (size_t k = n - 2; k-- > 0;)
      body = Pair(TEXT_SUMMARY_LIST, Line(left[k], highlight), body);
  }
  return Coded(TextEncodeIdArgs(TEXT_SUMMARY, TEXT_PARAM_CODED_FIRST, body.c_str(), 0u));
}

// Item id 0, an item without data and one that is no component give VN_PRICE_NONE before the
// target type is asked for.
uint32_t VnItemUnlockPriceKind(uint32_t itemId) {
  const ItemCliData *data = itemId ? VnSvc().itemData(itemId) : nullptr;
  if (!data || data->type != ITEM_TYPE_COMPONENT)
    return VN_PRICE_NONE;
  // Target type 0 is a real type with its own price kind. That is why the default service answers
  // ITEM_TYPES, not 0, for an item it cannot validate.
  switch (VnUnlockSvc().itemTargetType(itemId)) {
    case 0:
      return VN_PRICE_COMPONENT_TYPE0;
    case 2: case 5: case 12: case 15: case 22: case 24: case 26: case 27:
    case 32: case 35: case 36: case 37: case 38: case 39: case 40: case 41:
      return VN_PRICE_COMPONENT;
    default:
      return VN_PRICE_NONE;
  }
}

// Creation and destruction are handled first, because the record does not exist before the one and
// is gone after the other. Other messages need the record and go to the default procedure without
// it.
int32_t VnRewardPointsProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (RewardPoints *r = CtlRecordCreate<RewardPoints>(hdr)) {
        r->m_frameId = hdr->frameId;
        r->style = hdr->style;
        // The text child must exist before ResetText and ResetColor, which return without effect
        // when they cannot find it.
        FrameCreate(hdr->frameId, 0, VN_POINTS_CHILD_TEXT, CtlTextProc, nullptr, u"TxtPoints");
        if (ShowsAvailable(r))
          r->cost = VnUnlockSvc().stat(VN_STAT_REWARD_POINTS);
        ResetText(r);
        ResetColor(r);
        FrameRegisterMessage(hdr->frameId, UI_MSG_CHAR_STAT_CHANGED);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<RewardPoints>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  RewardPoints *r = CtlRecordGet<RewardPoints>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    // The answer is given twice, through extra and as the return value. A line of available points
    // has no price and answers false.
    case VN_POINTS_MSG_CAN_AFFORD: {
      ASSERT_MSG(!ShowsAvailable(r), "!(style & REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)");
      ASSERT_MSG(extra, "canBeAfforded");
      const bool afford = !ShowsAvailable(r) && VnRewardPointsCanAfford(r->kind, r->cost, nullptr);
      if (extra)
        *(uint32_t *)extra = afford;
      return afford;
    }
    case VN_POINTS_MSG_SET_COST:
    case VN_POINTS_MSG_SET_KIND: {
      ASSERT_MSG(!ShowsAvailable(r), "!(style & REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)");
      if (ShowsAvailable(r))
        return 0;
      // Both messages differ only in the field they write, so one reference serves the shared code
      // below.
      uint32_t &field = hdr->msgId == VN_POINTS_MSG_SET_COST ? r->cost : r->kind;
      const uint32_t value = (uint32_t)(uintptr_t)param;
      if (value != field) {
        field = value;
        ResetText(r);
      }
      // Done even when the value is unchanged, since the points or unlock counts behind the colour
      // may have moved in the meantime.
      if (r->style & VN_POINTS_STYLE_COLOR_AFFORD)
        ResetColor(r);
      return 1;
    }
    case UI_MSG_CHAR_STAT_CHANGED:
      // The message names the statistic that changed; others than the reward points are ignored
      // here.
      if (param && *(const uint32_t *)param == VN_STAT_REWARD_POINTS) {
        // A price line keeps its cost when the points change; only its colour can differ.
        if (ShowsAvailable(r)) {
          r->cost = VnUnlockSvc().stat(VN_STAT_REWARD_POINTS);
          ResetText(r);
        }
        if (r->style & VN_POINTS_STYLE_COLOR_AFFORD)
          ResetColor(r);
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        if (uint32_t text = FrameGetChild(r->m_frameId, VN_POINTS_CHILD_TEXT))
          FrameSetRect(text, {0, 0}, {rec->clientWidth, rec->clientHeight});
      return 1;
    case FRAME_MSG_MEASURE:
      // The default runs first, so that the size of the text replaces whatever it wrote.
      FrameDefProc(hdr, param, extra);
      Measure(r->m_frameId, VN_POINTS_CHILD_TEXT, (const FrameMeasureRec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t VnAccountSummaryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      ASSERT_MSG(hdr->style & VN_SUMMARY_STYLE_INCLUDE_UNLOCKS, "style & ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_ALL");
      if (Summary *s = CtlRecordCreate<Summary>(hdr)) {
        s->m_frameId = hdr->frameId;
        // The kind is still VN_PRICE_NONE here, so the first text has no marked line.
        if (uint32_t text = FrameCreate(hdr->frameId, 0, VN_SUMMARY_CHILD_TEXT, CtlTextMlProc, nullptr, u"TxtSummary"))
          CtlTextMlSetCodedText(text, VnAccountSummaryText(s->kind).c_str());
        FrameRegisterMessage(hdr->frameId, UI_MSG_ACCOUNT_FEATURE_SET);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Summary>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Summary *s = CtlRecordGet<Summary>(hdr);
  if (!s)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case VN_SUMMARY_MSG_IS_DEPLETED: {
      ASSERT_MSG(extra, "featuresAreDepleted");
      const bool depleted = Depleted();
      if (extra)
        *(uint32_t *)extra = depleted;
      return depleted;
    }
    // Both messages rebuild the whole text, as either can move the mark: a new kind directly, a
    // new count by changing which type the kind spends.
    case VN_SUMMARY_MSG_SET_KIND:
    case UI_MSG_ACCOUNT_FEATURE_SET:
      if (hdr->msgId == VN_SUMMARY_MSG_SET_KIND)
        s->kind = (uint32_t)(uintptr_t)param;
      if (uint32_t text = FrameGetChild(s->m_frameId, VN_SUMMARY_CHILD_TEXT))
        CtlTextMlSetCodedText(text, VnAccountSummaryText(s->kind).c_str());
      // VN_SUMMARY_MSG_SET_KIND is the control's own message and ends here, while the account
      // message still goes on to the default procedure.
      return hdr->msgId == VN_SUMMARY_MSG_SET_KIND ? 1 : FrameDefProc(hdr, param, extra);
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        if (uint32_t text = FrameGetChild(s->m_frameId, VN_SUMMARY_CHILD_TEXT))
          FrameSetRect(text, {0, 0}, {rec->clientWidth, rec->clientHeight});
      return 1;
    case FRAME_MSG_MEASURE:
      FrameDefProc(hdr, param, extra);
      Measure(s->m_frameId, VN_SUMMARY_CHILD_TEXT, (const FrameMeasureRec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
