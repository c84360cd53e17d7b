// The attribute tooltip and the character stat.
#include "yv/ui/game/gmcharstat.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/const/const.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uiplace.h"
#include "yv/ui/controls/uitip.h"

namespace {

enum : uint32_t {
  CHILD_STYLE = 0x280,
  TEXT_LINE_BREAK = 2,
  // GmCharStatTooltipText and CreateStat each choose texts for these named stats, so a newly named
  // stat needs a branch in both.
  STAT_HEALTH_REGEN = 9,  // the stats that have names
  STAT_SPENT = 13,
  STAT_TOTAL = 14,
  TEXT_STAT_9 = 768,
  TEXT_STAT_9_TIP = 769,
  TEXT_STAT_13 = 772,
  TEXT_STAT_13_TIP = 773,
};
constexpr uint32_t NUM1 = TEXT_PARAM_NUM_FIRST, NUM2 = TEXT_PARAM_NUM_FIRST + 1,
                   NUM3 = TEXT_PARAM_NUM_FIRST + 2, NAME = TEXT_PARAM_CODED_FIRST;

// ---- Services -----------------------------------------------------------------------

const GmCharStatServices DEFAULTS = {
    CharCliAttribGet, CharCliAttribGetPointsAvail, CharCliGetStat, MissionCliGetMap,
    MissionCliIsMaplessEntry,
};
// The table as the caller gave it, kept so that the next GmCharStatSetServices can return that
// same pointer. Calls go through s_svc instead, where null members have been filled in.
const GmCharStatServices *s_given = &DEFAULTS;
GmCharStatServices s_svc = DEFAULTS;

// Overwrites a slot only with a non-null entry, so the slot must already hold its default.
template <typename T>
void Keep(T *slot, T given) {
  if (given)
    *slot = given;
}

// ---- Attribute tooltip ----------------------------------------------------------------

struct AttribTip {
  uint32_t m_frameId = 0;
  uint32_t agent = 0;
  uint32_t attrib = 0;
};

// Puts a blank line between blocks but nothing ahead of the first one, so each block can call it
// without knowing which blocks came before.
void Separate(TextWordArray *text) {
  if (text->Count() == 0)
    return;
  TextAppendId(text, TEXT_LINE_BREAK);
  TextAppendId(text, TEXT_LINE_BREAK);
}

// Composes the whole text anew from the frame's styles and the current service values, then hands
// it to child 0. It keeps no earlier state, so creation and both broadcasts can call it alike.
void Build(const AttribTip *tip) {
  const uint32_t frame = tip->m_frameId;
  const char16_t *name = TextEncodeId(ConstAttribGetName(tip->attrib));
  TextWordArray text;
  const bool rank = FrameTestStyles(frame, GM_TIP_ATTRIB_STYLE_RANK),
             lower = FrameTestStyles(frame, GM_TIP_ATTRIB_STYLE_LOWER),
             raise = FrameTestStyles(frame, GM_TIP_ATTRIB_STYLE_RAISE);
  if (rank || lower || raise) {
    // Stands in when the character client has no entry for this attribute: rank and costs then
    // read as 0.
    const CharCliAttrib none = {tip->attrib, 0, 0, 0, 0};
    const CharCliAttrib *found = s_svc.attrib(tip->agent, tip->attrib);
    const CharCliAttrib &a = found ? *found : none;
    const uint32_t base = (uint32_t)std::max(a.baseValue, 0);
    if (rank) {
      // Clamped before the comparison, so a current rank of -2 shows as 0. With base 8 that picks
      // the changed text; with base 0 both are 0 and the plain text is used.
      const uint32_t current = (uint32_t)std::max(a.value, 0);
      // The arguments are pairs of a parameter id and its value, and the 0u ends the list; leaving
      // it out would make the call read past its arguments.
      TextAppendIdArgs(&text,
                       current == base ? GM_TIP_ATTRIB_TEXT_RANK : GM_TIP_ATTRIB_TEXT_RANK_CHANGED,
                       NUM1, base, NUM2, current, NAME, name, 0u);
    }
    if (lower) {
      Separate(&text);
      TextAppendIdArgs(&text, GM_TIP_ATTRIB_TEXT_LOWER, NUM1, (uint32_t)a.cost, NUM2, base, NUM3,
                       base - 1, NAME, name, 0u);
      // The extra note needs a map (a nonzero id) that was not entered as a mapless one.
      if (s_svc.mapId() && !s_svc.maplessEntry())
        TextAppendId(&text, GM_TIP_ATTRIB_TEXT_LOWER_IN_MAP);
    }
    if (raise) {
      Separate(&text);
      TextAppendIdArgs(&text, GM_TIP_ATTRIB_TEXT_RAISE, NUM1, (uint32_t)a.nextCost, NUM2, base,
                       NUM3, base + 1, NAME, name, 0u);
      // The shortfall line appears only when points are missing: with a next cost of 3 and 1 point
      // available it reports 2, and with 3 available it is left out.
      const int32_t avail = s_svc.pointsAvail(tip->agent);
      if (avail < a.nextCost)
        TextAppendIdArgs(&text, GM_TIP_ATTRIB_TEXT_RAISE_SHORT, NAME, name, NUM1,
                         (uint32_t)(a.nextCost - avail), 0u);
    }
  } else {
    TextAppendCoded(&text, name);
    TextAppendId(&text, TEXT_LINE_BREAK);
    TextAppendId(&text, ConstAttribGetDescription(tip->attrib));
  }
  // An empty array has no coded string to pass, so text id 1 is sent in its place.
  if (uint32_t child = FrameGetChild(frame, 0))
    CtlTextMlSetCodedText(child, text.Count() ? text.Ptr() : TextEncodeId(1));
}

void CreateAttribTip(const FrameMsgHdr *hdr, void *param) {
  // The message's param points at the create argument, which is itself a pointer, hence the double
  // indirection. The fields are copied into the record below, so the argument need not outlive
  // this call.
  const auto *create = param ? *(const GmTipCharAttribCreate **)param : nullptr;
  ASSERT_MSG(create, "data.createParam");
  AttribTip *tip = CtlRecordCreate<AttribTip>(hdr);
  if (!tip || !create)
    return;
  ASSERT_MSG(create->attrib < (unsigned)CHAR_ATTRIBS, "m_attrib < (unsigned)CHAR_ATTRIBS");
  tip->m_frameId = hdr->frameId;
  tip->agent = create->agent;
  // An index out of range falls back to attribute 0 after the assert, so Build never looks up a
  // name beyond CHAR_ATTRIBS.
  tip->attrib = create->attrib < CHAR_ATTRIBS ? create->attrib : 0;
  const uint32_t text = FrameCreate(hdr->frameId, CHILD_STYLE, 0, CtlTextMlProc, nullptr, nullptr);
  FrameSetMouseFlags(text, 0, ~0u);
  // Build reads the record and writes to child 0, so both have to exist by now.
  Build(tip);
  FrameRegisterMessage(hdr->frameId, UI_MSG_CHAR_ATTRIB_POINTS_AVAIL);
  FrameRegisterMessage(hdr->frameId, UI_MSG_CHAR_ATTRIB_CHANGED);
}

// ---- Character stat ----------------------------------------------------------------

struct CharStat {
  uint32_t m_frameId = 0;
  uint32_t stat = 0;
};

class StatTip : public UiTipContent {
public:
  explicit StatTip(uint32_t stat) : m_stat(stat) {}
  const char16_t *GetText() override { return GmCharStatTooltipText(m_stat); }
  // Returns true only for the tooltip of stat 13, and only when stat 13 or 14 changed, since its
  // text is computed from both. The other stats have fixed texts that no change can make stale.
  bool HandleMessage(const FrameMsgHdr *hdr, void *param, void *) override {
    if (hdr->msgId != UI_MSG_CHAR_STAT_CHANGED || m_stat != STAT_SPENT)
      return false;
    const uint32_t changed = (uint32_t)(uintptr_t)param;
    return changed == STAT_SPENT || changed == STAT_TOTAL;
  }
  void GetMessages(TArray<uint32_t> *messages) override { messages->Add(UI_MSG_CHAR_STAT_CHANGED); }

private:
  uint32_t m_stat;
};

struct StatTipCreate {
  // Has to stay the first member: UiTipFactoryProc gets the block as a UiTipFactoryCreate, and
  // CreateStatTip casts the same address back to reach stat.
  UiTipFactoryCreate base;
  uint32_t stat;
};

UiTipContent *CreateStatTip(const void *block) {
  return new StatTip(((const StatTipCreate *)block)->stat);
}

// The number travels inside the pointer argument. Going through int32_t first keeps the sign when
// pointers are 64 bits wide: 0xffffffff arrives as -1, not as 4294967295.
void ShowValue(const CharStat *s) {
  if (uint32_t text = FrameGetChild(s->m_frameId, 0))
    FrameSendMessage(text, UI_STAT_MSG_SET_NUMBER, (void *)(intptr_t)(int32_t)s_svc.stat(s->stat),
                     nullptr);
}

void CreateStat(const FrameMsgHdr *hdr, void *param) {
  CharStat *s = CtlRecordCreate<CharStat>(hdr);
  if (!s)
    return;
  // Here the create argument is the index itself stored as a pointer value, not an address; a null
  // param reads as stat 0.
  const uint32_t stat = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
  ASSERT_MSG(stat < CHAR_STATS, "m_charStat < CHAR_STATS");
  s->m_frameId = hdr->frameId;
  s->stat = stat < CHAR_STATS ? stat : 0;
  const uint32_t text = FrameCreate(hdr->frameId, CHILD_STYLE, 0, UiCtlStatProc, nullptr, nullptr);
  uint32_t label = GM_CHAR_STAT_TEXT_UNNAMED;
  if (s->stat == STAT_HEALTH_REGEN) {
    label = TEXT_STAT_9;
  } else if (s->stat == STAT_SPENT) {
    label = TEXT_STAT_13;
  } else {
    LogMsgA(2, "GmCharStat has no name for stat %u.", s->stat);
  }
  FrameSendMessage(text, UI_STAT_MSG_SET_NAME, (void *)TextEncodeId(label), nullptr);
  // Passed with its full size so that the stat goes along with the factory part; the local may go
  // out of scope because the tooltip keeps a copy.
  StatTipCreate tip = {{CreateStatTip}, s->stat};
  FrameSetTooltip(hdr->frameId, 0, UiTipFactoryProc, &tip, sizeof tip);
  ShowValue(s);
  FrameRegisterMessage(hdr->frameId, UI_MSG_CHAR_STAT_CHANGED);
}

}  // namespace

const char16_t *GmCharStatTooltipText(uint32_t stat) {
  if (stat == STAT_HEALTH_REGEN)
    return TextEncodeId(TEXT_STAT_9_TIP);
  if (stat == STAT_SPENT) {
    // The first number is what is left, not what is spent: 30 spent of 100 gives 70 and 100.
    const uint32_t spent = s_svc.stat(STAT_SPENT), total = s_svc.stat(STAT_TOTAL);
    return TextEncodeIdArgs(TEXT_STAT_13_TIP, NUM1, total - spent, NUM2, total, 0u);
  }
  return TextEncodeId(GM_CHAR_STAT_TEXT_UNNAMED);
}

int32_t GmTipCharAttribProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, UiCtlTipProc);
    case FRAME_MSG_CREATE:
      CreateAttribTip(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<AttribTip>(hdr);
      break;
    case FRAME_MSG_MEASURE:
      if (auto *measure = (FrameMeasureRec *)param; measure && measure->desired) {
        if (uint32_t text = FrameGetChild(hdr->frameId, 0)) {
          // The text wraps at the narrower of the offered width and 400: an offer of 1000 measures
          // at 400, one of 250 stays 250.
          const float width = std::min(measure->availWidth, (float)GM_TIP_ATTRIB_WIDTH_MAX);
          FrameMeasure(measure->desired, text, FramePoint{width, measure->availHeight});
        }
        return 1;
      }
      break;
    case UI_MSG_CHAR_ATTRIB_POINTS_AVAIL:
      if (const AttribTip *tip = CtlRecordGet<AttribTip>(hdr); tip && param &&
          ((const CharCliAttribNotice *)param)->agent == tip->agent)
        Build(tip);
      break;
    case UI_MSG_CHAR_ATTRIB_CHANGED:
      if (const AttribTip *tip = CtlRecordGet<AttribTip>(hdr); tip && param) {
        const auto *notice = (const CharCliAttribChangeNotice *)param;
        // Both the agent and the attribute must match, as the broadcast reaches tooltips of other
        // characters and attributes too.
        if (notice->agent == tip->agent && notice->attrib && notice->attrib->id == tip->attrib)
          Build(tip);
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmCharStatProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      CreateStat(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CharStat>(hdr);
      break;
    case FRAME_MSG_MEASURE:
      if (auto *measure = (FrameMeasureRec *)param; measure && measure->desired) {
        if (uint32_t text = FrameGetChild(hdr->frameId, 0))
          FrameMeasure(measure->desired, text,
                       FramePoint{measure->availWidth, measure->availHeight});
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *layout = (const FrameLayoutRec *)param)
        if (uint32_t text = FrameGetChild(hdr->frameId, 0))
          FrameSetRect(text, {0, 0}, {layout->clientWidth, layout->clientHeight});
      break;
    case UI_MSG_CHAR_STAT_CHANGED:
      // The param is the changed stat's index as a value. Only the number is refreshed here; the
      // tooltip's text is followed separately by StatTip.
      if (const CharStat *s = CtlRecordGet<CharStat>(hdr);
          s && (uint32_t)(uintptr_t)param == s->stat)
        ShowValue(s);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

const GmCharStatServices *GmCharStatSetServices(const GmCharStatServices *services) {
  const GmCharStatServices *previous = s_given;
  s_given = services ? services : &DEFAULTS;
  // Starts again from the defaults, so a member left null in the new table gets the real entry and
  // not the one installed before. The entries are copied: changing the caller's table afterwards
  // has no effect until it is installed again.
  s_svc = DEFAULTS;
  Keep(&s_svc.attrib, s_given->attrib);
  Keep(&s_svc.pointsAvail, s_given->pointsAvail);
  Keep(&s_svc.stat, s_given->stat);
  Keep(&s_svc.mapId, s_given->mapId);
  Keep(&s_svc.maplessEntry, s_given->maplessEntry);
  return previous;
}

const GmCharStatServices *GmCharStatDefaultServices() {
  return &DEFAULTS;
}
