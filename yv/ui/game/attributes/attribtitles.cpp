// The title page of the attributes window: one row per title with its
// tier, progress and the check button that picks the title shown over the
// character.
#include "yv/ui/game/attributes/attributes.h"

#include <algorithm>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccstat.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/controls/uitip.h"

namespace {

// Shows titles as rows of a sorted frame list and keeps the rows in step with the character
// client. AttribTitlePanelProc makes a view whose page is the list, adds a row for each enumerated
// title under its id as item code, and adds another when a change message names an unlisted title.
// A row keeps only its frame, position flags and title id in a TitleRow and reads the rest through
// AttribSvc in Refresh. The flags decide separator and gaps, so positions must be marked again
// after the order changes. A click on the check is sent to the client, and the player-title
// message refreshes the row.
enum : uint32_t {
  CHECK_STYLE = 0x18300,
  CHILD_STYLE = 0x300,
  NAME_STYLE = 0x80300,
  BAR_SKIN_TITLE = 6,
  FLAG_TENTHS = 0x1,
  FLAG_KIND_MASK = 0x3,
  FLAG_KIND_AGAINST_NEXT = 2,
  TENTHS_FULL = 1000,
  NO_NEXT = 0xFFFFFFFF,
  TEXT_AGAINST_NEXT = 32924,
  TEXT_TITLE_NAME = 30909,
  TEXT_TOP_TIER = 27531,
  TEXT_LINE_BREAK = 7,
  TEXT_FIRST_SHOWN_TIER = 32619,
};
constexpr float ROW_GAP = 6, NAME_GAP = 4, SEPARATOR_HEIGHT = 2, BAR_HEIGHT = 16;
constexpr uint32_t CODED1 = TEXT_PARAM_CODED_FIRST, CODED2 = TEXT_PARAM_CODED_FIRST + 1,
                   NUM1 = TEXT_PARAM_NUM_FIRST, NUM2 = TEXT_PARAM_NUM_FIRST + 1;

// Words of a title record.
enum : uint32_t {
  TITLE_FLAGS = 0,
  TITLE_POINTS = 1,
  TITLE_TIER = 2,
  TITLE_TIER_START = 3,
  TITLE_NEXT_TIER = 4,
  TITLE_NEXT_AT = 5,
  TITLE_FIRST_SHOWN = 7,
};

bool TopReached(const CharCliTitle &t) {
  return t.words[TITLE_NEXT_AT] == NO_NEXT;
}

// An unknown tier gives rank 0, the same as a tier without a rank. Refresh and Kind both take 0 to
// mean that the title has no ranked tier yet.
uint32_t TierRank(uint32_t tier) {
  const CharCliTitleTier *record = AttribSvc().tier(tier);
  return record ? record->rank : 0;
}

// The result goes into other texts as a coded argument, so a missing name is replaced by text 1
// instead of passing on a null.
const char16_t *TierName(uint32_t tier, bool withRank) {
  const char16_t *name = AttribSvc().tierFormat(tier, AttribSvc().gender(), withRank);
  return name ? name : TextEncodeId(1);
}

const char16_t *TitleNameText(uint32_t id) {
  const ConstTitle *title = ConstTitleGet(id);
  return TextEncodeId(title ? title->name : 1);
}

// ---- Row ------------------------------------------------------------------------------

struct TitleRow {
  // The position starts at 0, neither first nor last, so a new row has a separator until its flags
  // arrive with ATTRIB_ROW_MSG_POSITION.
  uint32_t m_frameId = 0;
  uint32_t position = 0;
  uint32_t title = 0;
};

// Holds the title id, not the record, so each GetText call reads the title's current state. The
// change message carries the id in the param itself, not behind a pointer, and only this tip's own
// title counts.
class TitleTip : public UiTipContent {
public:
  explicit TitleTip(uint32_t title) : m_title(title) {}
  const char16_t *GetText() override;
  bool HandleMessage(const FrameMsgHdr *hdr, void *param, void *) override {
    return hdr->msgId == UI_MSG_CHAR_TITLE_CHANGED && (uint32_t)(uintptr_t)param == m_title;
  }
  void GetMessages(TArray<uint32_t> *messages) override { messages->Add(UI_MSG_CHAR_TITLE_CHANGED); }

private:
  uint32_t m_title;
  TextWordArray m_text;
};

// The returned pointer refers to m_text, so it holds only until the next call clears the array or
// the tip is deleted. Null means there is nothing to show: the title is unknown, or no text was
// appended.
const char16_t *TitleTip::GetText() {
  const CharCliTitle *t = AttribSvc().title(m_title);
  if (!t)
    return nullptr;
  m_text.Clear();
  const uint32_t flags = t->words[TITLE_FLAGS];
  // At the top there is no next tier or threshold to fill into the description, so this case has a
  // text of its own and returns early.
  if (TopReached(*t)) {
    TextAppendIdArgs(&m_text, TEXT_TOP_TIER, CODED1, TierName(t->words[TITLE_TIER], false), CODED2,
                     TitleNameText(m_title), 0u);
    return m_text.Ptr();
  }
  // The server's tiers may leave the next one unnamed: the tip then names
  // nothing rather than stopping the game.
  const char16_t *next = AttribSvc().tierFormat(t->words[TITLE_NEXT_TIER], AttribSvc().gender(), false);
  if (!next) {
    LogMsgA(2, "attributes: title %u has no name for tier %u", m_title, t->words[TITLE_NEXT_TIER]);
    next = TextEncodeId(1);
  }
  const char16_t *description = AttribSvc().titleDescription(m_title);
  if (description)
    TextAppendCoded(&m_text, TextEncodeCodedArgs(description, CODED1, next, CODED2,
                                                 AttribSvc().formatRank(flags, t->words[TITLE_NEXT_AT]), 0u));
  // Adds which tier makes the title displayable, but only once the current tier starts above 0
  // points. With a tier start of 100, tier 3 and first shown tier 5 the line is added; at tier 5
  // it is not.
  if (t->words[TITLE_TIER_START] != 0 && t->words[TITLE_TIER] < t->words[TITLE_FIRST_SHOWN]) {
    TextAppendId(&m_text, TEXT_LINE_BREAK);
    TextAppendIdArgs(&m_text, TEXT_FIRST_SHOWN_TIER, CODED1, TierName(t->words[TITLE_FIRST_SHOWN], false), 0u);
  }
  return m_text.Count() ? m_text.Ptr() : nullptr;
}

struct TitleTipCreate {
  UiTipFactoryCreate base;
  uint32_t title;
};

// The block is the TitleTipCreate that CreateRow hands to FrameSetTooltip, base part first, so the
// title id can be read behind the factory's own fields.
UiTipContent *CreateTitleTip(const void *block) {
  return new TitleTip(((const TitleTipCreate *)block)->title);
}

// Compares what the flags ask for with the child that exists, so repeated calls neither stack up
// separators nor destroy one twice.
void SyncSeparator(TitleRow *r) {
  const uint32_t separator = FrameGetChild(r->m_frameId, ATTRIB_TITLE_CHILD_SEPARATOR);
  const bool wanted = !(r->position & ATTRIB_ROW_LAST);
  if (wanted && !separator) {
    if (uint32_t line = FrameCreate(r->m_frameId, CHILD_STYLE, ATTRIB_TITLE_CHILD_SEPARATOR, UiCtlDividerProc,
                                    nullptr, nullptr))
      FrameSetOpacity(line, 0.5f);
  } else if (!wanted && separator) {
    FrameDestroy(separator);
  }
}

// Rewrites the check, bar and name from the title's record. Each child is looked up and skipped if
// absent; an unknown title leaves the row as it was.
void Refresh(TitleRow *r) {
  const CharCliTitle *t = AttribSvc().title(r->title);
  if (!t)
    return;
  const uint32_t flags = t->words[TITLE_FLAGS], points = t->words[TITLE_POINTS], tier = t->words[TITLE_TIER];
  if (uint32_t check = FrameGetChild(r->m_frameId, ATTRIB_TITLE_CHILD_CHECK)) {
    // Tier ids are compared directly: below the first shown tier the check is both disabled and
    // hidden, which also stops the mouse handling in AttribTitleRowProc from clicking it.
    const bool displayable = tier >= t->words[TITLE_FIRST_SHOWN];
    // The player's displayed title is compared with this title's tier, not with its id. A row
    // whose tier has just changed therefore stays checked only if the player's value matches the
    // new tier.
    CtlBtnSetChecked(check, AttribSvc().playerTitle(AttribSvc().playerId()) == tier);
    FrameEnable(check, displayable);
    FrameShow(check, displayable);
  }
  if (uint32_t bar = FrameGetChild(r->m_frameId, ATTRIB_TITLE_CHILD_BAR)) {
    uint32_t maximum = 0, value = 0;
    AttribTitleBar(*t, &maximum, &value);
    CtlProgressSetMax(bar, maximum);
    CtlProgressSetValue(bar, value);
    const char16_t *label;
    // This kind shows two numbers, for example 120 and 200 for 120 points with the next tier at
    // 200. At the top the next threshold is the NO_NEXT marker, so the current tier's start is
    // shown in its place.
    if ((flags & FLAG_KIND_MASK) == FLAG_KIND_AGAINST_NEXT)
      label = TextEncodeIdArgs(TEXT_AGAINST_NEXT, NUM1, points, NUM2,
                               TopReached(*t) ? t->words[TITLE_TIER_START] : t->words[TITLE_NEXT_AT], 0u);
    else
      label = AttribSvc().formatRank(flags, points);
    const char16_t *name = AttribSvc().titleName(r->title);
    // The title's name is itself a coded text that takes the label as its argument. If either one
    // is missing, the label alone is set.
    CtlProgressSetCodedText(bar, name && label ? TextEncodeCodedArgs(name, CODED1, label, 0u) : label);
  }
  if (uint32_t text = FrameGetChild(r->m_frameId, ATTRIB_TITLE_CHILD_NAME)) {
    // A ranked tier is shown by its own name with the rank; without a rank the row falls back to
    // the title's name.
    if (TierRank(tier))
      CtlTextSetCodedText(text, TierName(tier, true));
    else
      CtlTextSetCodedText(text, TextEncodeIdArgs(TEXT_TITLE_NAME, CODED1, TitleNameText(r->title), 0u));
  }
}

void CreateRow(TitleRow *r) {
  const uint32_t frame = r->m_frameId;
  FrameCreate(frame, CHECK_STYLE, ATTRIB_TITLE_CHILD_CHECK, UiCtlBtnProc, nullptr, nullptr);
  SyncSeparator(r);
  if (uint32_t bar = FrameCreate(frame, CHILD_STYLE, ATTRIB_TITLE_CHILD_BAR, UiCtlProgressStatProc, nullptr, nullptr))
    FrameSendMessage(bar, UI_BAR_MSG_STAT_SKIN, (void *)(uintptr_t)BAR_SKIN_TITLE, nullptr);
  if (uint32_t name = FrameCreate(frame, NAME_STYLE, ATTRIB_TITLE_CHILD_NAME, CtlTextProc, nullptr, nullptr))
    CtlTextSetColor(name, ATTRIB_COLOR_NAME);
  // The tooltip's data is the whole block, so its size must cover the title id as well as the
  // factory's base part.
  const TitleTipCreate tip = {{CreateTitleTip}, r->title};
  FrameSetTooltip(frame, 0, UiTipFactoryProc, (void *)&tip, sizeof(tip));
  FrameSetTooltipPlacement(frame, 10, 3, {32, 0});
  // Has to follow the creation of the children, since Refresh finds them by code and would skip
  // those not made yet.
  Refresh(r);
  FrameRegisterMessage(frame, UI_MSG_CHAR_PLAYER_TITLE);
  FrameRegisterMessage(frame, UI_MSG_CHAR_TITLE_CHANGED);
}

float Desired(uint32_t frame, float width) {
  FramePoint size = {};
  if (frame)
    FrameMeasure(&size, frame, {width, 10000});
  return size.y;
}

// Does not test whether the check is shown, so the space at the left does not depend on the title
// being displayable.
FramePoint CheckSize(uint32_t row) {
  FramePoint size = {};
  if (uint32_t check = FrameGetChild(row, ATTRIB_TITLE_CHILD_CHECK))
    FrameMeasure(&size, check, {10000, 10000});
  return size;
}

// The name is measured in the width left beside the check, as it may wrap. With a row width of
// 300, a 24 x 24 check and a name 14 high, the name gets 300 - 24 - 4 = 272 and the body is
// max(24, 14 + 16) = 30.
float BodyHeight(const TitleRow *r, float width, float *nameHeight) {
  const FramePoint check = CheckSize(r->m_frameId);
  *nameHeight = Desired(FrameGetChild(r->m_frameId, ATTRIB_TITLE_CHILD_NAME),
                        std::max(0.0f, width - check.x - NAME_GAP));
  return std::max(check.y, *nameHeight + BAR_HEIGHT);
}

// Must agree with the gaps LayoutRow uses. For a body of 30 a middle row is 30 + 6 + 6 + 2 = 44
// high, the first row 38, the last 36 and a single row, being both, 30.
float RowHeight(const TitleRow *r, float width) {
  float nameHeight = 0;
  float height = BodyHeight(r, width, &nameHeight);
  if (!(r->position & ATTRIB_ROW_FIRST))
    height += ROW_GAP;
  if (!(r->position & ATTRIB_ROW_LAST))
    height += ROW_GAP + SEPARATOR_HEIGHT;
  return height;
}

void LayoutRow(TitleRow *r, float width, float height) {
  float nameHeight = 0;
  const float body = BodyHeight(r, width, &nameHeight);
  const FramePoint check = CheckSize(r->m_frameId);
  // Works down from the top edge, as y grows upward. In a middle row of 44 with a body of 30, top
  // is 38: a check 24 high is centred at y 11, a name 14 high goes to y 24, the bar to y 8 and the
  // separator to y 0.
  float top = height - ((r->position & ATTRIB_ROW_FIRST) ? 0 : ROW_GAP);
  if (uint32_t button = FrameGetChild(r->m_frameId, ATTRIB_TITLE_CHILD_CHECK))
    FrameSetRect(button, {0, top - (body + check.y) / 2}, check);
  const float x = check.x + NAME_GAP, rest = std::max(0.0f, width - x);
  if (uint32_t name = FrameGetChild(r->m_frameId, ATTRIB_TITLE_CHILD_NAME))
    FrameSetRect(name, {x, top - nameHeight}, {rest, nameHeight});
  if (uint32_t bar = FrameGetChild(r->m_frameId, ATTRIB_TITLE_CHILD_BAR))
    FrameSetRect(bar, {x, top - nameHeight - BAR_HEIGHT}, {rest, BAR_HEIGHT});
  top -= body + ROW_GAP;
  if (uint32_t separator = FrameGetChild(r->m_frameId, ATTRIB_TITLE_CHILD_SEPARATOR))
    FrameSetRect(separator, {0, top - SEPARATOR_HEIGHT}, {width, SEPARATOR_HEIGHT});
}

// ---- Panel ----------------------------------------------------------------------------

uint32_t SortTitles(uint32_t a, uint32_t b) {
  return AttribTitleAfter((uint32_t)FrameGetCode(a), (uint32_t)FrameGetCode(b)) ? 1 : 0;
}

void AddTitle(uint32_t rows, uint32_t title) {
  // A title already listed is left alone, so the id stays unique as an item code.
  if (CtlFrameListGetItemFrameId(rows, title))
    return;
  CtlFrameListAddItem(rows, 0, title, AttribTitleRowProc, (void *)(uintptr_t)title);
}

void CreatePanel(uint32_t panel) {
  FrameAddClass(panel, UiCtlPanelProc, 0);
  const CtlViewPage page = {0, CtlFrameListProc, nullptr};
  CtlViewSetPage(panel, &page);
  const uint32_t rows = CtlViewGetPage(panel);
  if (!rows)
    return;
  // Set before the first row goes in, so the list has its order function from the start.
  CtlFrameListSetSortFunc(rows, SortTitles);
  // Title 0 is a title: the enumeration ends with CHAR_CHALLENGE_NONE.
  uint32_t cursor = 0;
  for (uint32_t title = AttribSvc().titleEnum(&cursor); title != CHAR_CHALLENGE_NONE;
       title = AttribSvc().titleEnum(&cursor))
    AddTitle(rows, title);
  // First and last are known only when all rows are in, so the flags are sent once after the loop.
  AttribMarkRowPositions(rows);
  FrameRegisterMessage(panel, UI_MSG_CHAR_TITLE_CHANGED);
}

// Gives 0 to 1 for sorting. With a start of 100 and the next tier at 300, 150 points give 50 / 200
// = 0.25; points at or below the start give 0, which also keeps the unsigned subtraction from
// wrapping.
float Progress(const CharCliTitle &t) {
  const uint32_t points = t.words[TITLE_POINTS];
  if (t.words[TITLE_FLAGS] & FLAG_TENTHS)
    return (float)std::min(points, (uint32_t)TENTHS_FULL) / (float)TENTHS_FULL;
  if (TopReached(t))
    return 1.0f;
  const uint32_t start = t.words[TITLE_TIER_START], next = t.words[TITLE_NEXT_AT];
  // An empty or reversed span counts as complete, which avoids dividing by zero.
  if (next <= start)
    return 1.0f;
  const uint32_t done = points > start ? std::min(points, next) - start : 0;
  return (float)done / (float)(next - start);
}

// A sort group in which lower numbers come first: 0 for ranked titles counted in points, 1 for
// ranked ones counted out of 1000, 2 for titles without a rank.
uint32_t Kind(const CharCliTitle &t) {
  if (!TierRank(t.words[TITLE_TIER]))
    return 2;
  return (t.words[TITLE_FLAGS] & FLAG_TENTHS) ? 1 : 0;
}

}  // namespace

// The maximum is at least 1 in every case. With a start of 100 and the next tier at 300, the bar
// runs to 200: 150 points give 50, 80 points give 0 and 350 points give 200.
void AttribTitleBar(const CharCliTitle &t, uint32_t *maximum, uint32_t *value) {
  const uint32_t points = t.words[TITLE_POINTS];
  if (t.words[TITLE_FLAGS] & FLAG_TENTHS) {
    *maximum = TENTHS_FULL;
    *value = std::min(points, (uint32_t)TENTHS_FULL);
  } else if (TopReached(t)) {
    *maximum = *value = 1;
  } else {
    // A record whose points lie outside its tier shows an empty or full bar.
    const uint32_t start = t.words[TITLE_TIER_START], next = t.words[TITLE_NEXT_AT];
    *maximum = next > start ? next - start : 1;
    *value = points > start ? std::min(points - start, *maximum) : 0;
  }
}

// Places titles at their top tier first, then lower kinds, higher ranks and greater progress. Rank
// outweighs progress: within a kind, rank 3 at 0.25 stands before rank 2 at 0.9. Equal progress
// answers true in both directions, so this is not a strict order of the kind std::sort needs.
bool AttribTitleAfter(uint32_t a, uint32_t b) {
  const CharCliTitle *ta = AttribSvc().title(a), *tb = AttribSvc().title(b);
  // A title without a record goes after one that has a record; two without records are not
  // ordered.
  if (!ta || !tb)
    return !ta && tb;
  if (TopReached(*ta) != TopReached(*tb))
    return TopReached(*tb);
  const uint32_t kindA = Kind(*ta), kindB = Kind(*tb);
  if (kindA != kindB)
    return kindA > kindB;
  const uint32_t rankA = TierRank(ta->words[TITLE_TIER]), rankB = TierRank(tb->words[TITLE_TIER]);
  if (rankA != rankB)
    return rankA < rankB;
  return Progress(*ta) <= Progress(*tb);
}

int32_t AttribTitlePanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlViewProc;
      return 1;
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      // Runs after the base class has handled creation, because CreatePanel works on the view that
      // class provides.
      CreatePanel(hdr->frameId);
      return result;
    }
    case UI_MSG_CHAR_TITLE_CHANGED:
      if (uint32_t rows = CtlViewGetPage(hdr->frameId)) {
        // Only a title that has no row yet is handled here; existing rows are registered for the
        // same message and update and re-sort themselves.
        if (!CtlFrameListGetItemFrameId(rows, (uint32_t)(uintptr_t)param)) {
          AddTitle(rows, (uint32_t)(uintptr_t)param);
          AttribMarkRowPositions(rows);
        }
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t AttribTitleRowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (TitleRow *r = CtlRecordCreate<TitleRow>(hdr)) {
        r->m_frameId = hdr->frameId;
        // On creation the param points at the create argument, and that argument is the title id
        // itself stored as a pointer value, as AddTitle passes it. Frame and title must both be
        // set before CreateRow, which uses them.
        r->title = param ? (uint32_t)(uintptr_t) * (void **)param : 0;
        CreateRow(r);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<TitleRow>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Creation and destruction are dealt with above because the record does not exist before the one
  // or after the other. Messages that find no record go straight to the default handling.
  TitleRow *r = CtlRecordGet<TitleRow>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case ATTRIB_ROW_MSG_POSITION: {
      const uint32_t position = (uint32_t)(uintptr_t)param;
      // The XOR leaves just the flags that differ. Going from 0 to ATTRIB_ROW_LAST removes the
      // separator and lays the row out again; losing only ATTRIB_ROW_FIRST changes the gap alone;
      // equal flags cost nothing.
      const uint32_t changed = position ^ r->position;
      r->position = position;
      if (changed & ATTRIB_ROW_LAST)
        SyncSeparator(r);
      if (changed)
        FrameInvalidateLayout(r->m_frameId);
      return 1;
    }
    case UI_MSG_CHAR_PLAYER_TITLE:
      // Here the param points at a player id, unlike the title message below, which carries the id
      // by value. Other players' titles do not concern the check.
      if (param && *(const uint32_t *)param == AttribSvc().playerId())
        Refresh(r);
      break;
    case UI_MSG_CHAR_TITLE_CHANGED:
      if ((uint32_t)(uintptr_t)param == r->title) {
        Refresh(r);
        // Its new progress may move it in the panel's list.
        const uint32_t rows = FrameGetParent(r->m_frameId);
        CtlFrameListResortItem(rows, r->title);
        AttribMarkRowPositions(rows);
      }
      break;
    // A press of button 0 on the row acts as a click on its check, provided the check is enabled
    // and shown. The message still goes on to the default handling.
    case FRAME_MSG_MOUSE_DOWN:
      if (const auto *m = (const FrameMouseMsg *)param; m && m->button == 0)
        if (uint32_t check = FrameGetChild(r->m_frameId, ATTRIB_TITLE_CHILD_CHECK))
          if (FrameIsEffectivelyEnabled(check) && FrameIsShown(check))
            CtlBtnClick(check);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      if (n && n->childCode == ATTRIB_TITLE_CHILD_CHECK && n->notifyId == CTL_BTN_NOTIFY_CLICK) {
        // The check's state at the time of the notice decides: checked asks for this title by its
        // id, unchecked asks for no title at all.
        if (CtlBtnIsChecked(n->childId))
          AttribSvc().setDisplayedTitle(r->title);
        else
          AttribSvc().hideTitle();
        return 1;
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        LayoutRow(r, rec->clientWidth, rec->clientHeight);
      return 1;
    case FRAME_MSG_MEASURE:
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = {rec->availWidth, RowHeight(r, rec->availWidth)};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
