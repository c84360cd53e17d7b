// The account page of the attributes window: the account's name, a note,
// and the account's count line.
#include <algorithm>

#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "base/rtl/str.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccchal.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccplayer.h"
#include "yv/char/cli/charcli.h"
#include "yv/ui/controls/uiplace.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/attributes/attributes.h"

namespace {

// Builds a page of three stacked children, a name, a note and a list holding a heading and one
// count line, and keeps their texts current. AttribAccountPageProc creates them, fills the name
// from AttribSvc and uses Place for both measuring and layout. Later data comes with messages
// whose param points at the account record: the page takes the name from it, while the count line
// registers for its own messages and reads the count, so neither has to call the other. No state
// is kept here; the child controls hold the texts, and the name's visibility decides the layout.
enum : uint32_t {
  MARKUP_STYLE = 0x300,
  COUNT_STYLE = 0x300,
  HEADING_STYLE = 0x4300,
  LIST_STYLE = 0x4300,
  TEXT_ACCOUNT_NAME = 59947,
  TEXT_NOTE = 59946,
  TEXT_HEADING = 68600,
  TEXT_COUNT = 68598,
  TEXT_COUNT_TIP = 68599,
  LOCATION_BIT_NOTE = 549,
  COUNT_WORD = 5,  // the seventh word of the record, after the name
};
enum : int32_t {
  COUNT_CHILD_HEADING = 0,
  COUNT_CHILD_LIST = 1,
  COUNT_LINE = 0,
};
constexpr float COUNT_MIN_WIDTH = 120;

// Turns a null record or a null name into an empty string, so the caller can test the first
// character without a null check.
const char16_t *AccountName(const CharCliAcctNameData *record) {
  return record && record->name ? record->name : u"";
}

// Does nothing when the page has no name child. An empty name hides the child and leaves its
// previous text in it, unseen until a later name replaces it.
void RefreshName(uint32_t page, const CharCliAcctNameData *record) {
  const uint32_t text = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_NAME);
  if (!text)
    return;
  const char16_t *name = AccountName(record);
  FrameShow(text, name[0] != 0);
  if (name[0])
    CtlTextMlSetCodedText(text, TextEncodeIdArgs(TEXT_ACCOUNT_NAME, TEXT_PARAM_LITERAL_FIRST, name, 0u));
  // Place skips a hidden child together with its gap, so showing or hiding the name moves the note
  // and the count list. Without a new layout they would stay where they were.
  FrameInvalidateLayout(page);
}

// A null record or a count of 0 sends an empty string, so the line is blank instead of reading 0.
// Any other count is passed as a signed 32-bit number, so the range that displays as given ends at
// 2147483647.
void RefreshCount(uint32_t line, const CharCliAcctNameData *record) {
  const uint32_t count = record ? record->values[COUNT_WORD] : 0;
  if (count)
    FrameSendMessage(line, UI_STAT_MSG_SET_NUMBER, (void *)(intptr_t)(int32_t)count, nullptr);
  else
    FrameSendMessage(line, UI_STAT_MSG_SET_VALUE, (void *)u"", nullptr);
}

int32_t CountLineProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlStatProc;
      return 1;
    case FRAME_MSG_CREATE: {
      // The base class named in the class query handles creation first, because the name, tip and
      // count below are sent to the control it sets up.
      int32_t result = FrameDefProc(hdr, param, extra);
      FrameSendMessage(hdr->frameId, UI_STAT_MSG_SET_NAME, (void *)TextEncodeId(TEXT_COUNT), nullptr);
      const char16_t *tip = TextEncodeId(TEXT_COUNT_TIP);
      // The size is in bytes and includes the terminator: a tip of 10 code units gives (10 + 1) *
      // 2 = 22.
      FrameSetTooltip(hdr->frameId, UI_TIP_STYLE_NARROW, UiTipTextProc, (void *)tip,
                      (uint32_t)((StrLen(tip) + 1) * sizeof(char16_t)));
      FrameSetTooltipPlacement(hdr->frameId, 12, 3, {0, 0});
      // The messages registered below report only later changes, so the record as it stands now is
      // read once here.
      RefreshCount(hdr->frameId, AttribSvc().accountName());
      FrameRegisterMessage(hdr->frameId, UI_MSG_CHAR_ACCT_NAME_INIT);
      FrameRegisterMessage(hdr->frameId, UI_MSG_CHAR_ACCT_NAME_VALUES);
      return result;
    }
    case UI_MSG_CHAR_ACCT_NAME_INIT:
    case UI_MSG_CHAR_ACCT_NAME_VALUES:
      RefreshCount(hdr->frameId, (const CharCliAcctNameData *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Measure and layout share one loop, so the height reported to the page and the space the children
// take are computed the same way.
int32_t CountListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (uint32_t heading = FrameCreate(frame, HEADING_STYLE, COUNT_CHILD_HEADING, CtlTextProc,
                                         (void *)TextEncodeId(TEXT_HEADING), nullptr))
        FrameSetTextStyle(heading, 8);
      if (uint32_t list = FrameCreate(frame, LIST_STYLE, COUNT_CHILD_LIST, CtlFrameListProc, nullptr, nullptr))
        CtlFrameListAddItem(list, 0, COUNT_LINE, CountLineProc, nullptr);
      return result;
    }
    case FRAME_MSG_LAYOUT:
    case FRAME_MSG_MEASURE: {
      const bool measure = hdr->msgId == FRAME_MSG_MEASURE;
      const float width = measure ? ((const FrameMeasureRec *)param)->availWidth
                                  : ((const FrameLayoutRec *)param)->clientWidth;
      // Layout counts down from the top edge, as y grows upward. With a client height of 100, a
      // heading of 20 and a list of 30, the heading goes to y 80 and the list to y 50; measuring
      // only adds up the 50.
      float top = measure ? 0 : ((const FrameLayoutRec *)param)->clientHeight, used = 0;
      for (int32_t code : {COUNT_CHILD_HEADING, COUNT_CHILD_LIST}) {
        const uint32_t child = FrameGetChild(frame, code);
        if (!child)
          continue;
        FramePoint size = {};
        FrameMeasure(&size, child, {width, 10000});
        if (!measure)
          FrameSetRect(child, {0, top - size.y - used}, {width, size.y});
        used += size.y;
      }
      if (measure && ((const FrameMeasureRec *)param)->desired)
        *((const FrameMeasureRec *)param)->desired = {width, used};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// From the top: the name and the note, each when shown and each followed
// by a line's gap, then the count list at the left.
float Place(uint32_t page, float width, float height, bool apply) {
  // With apply false nothing is moved and height has no effect on the result. Example with height
  // 200, gap 12, name 20, note 40 and count list 30: the name goes to y 180, the note to y 128,
  // the count list to y 86, and the return value is 114.
  const float gap = FrameGetFontHeight(page);
  float used = 0;
  for (int32_t code : {ATTRIB_ACCOUNT_CHILD_NAME, ATTRIB_ACCOUNT_CHILD_TEXT}) {
    const uint32_t child = FrameGetChild(page, code);
    if (!child || !FrameIsShown(child))
      continue;
    FramePoint size = {};
    FrameMeasure(&size, child, {width, 10000});
    if (apply)
      FrameSetRect(child, {0, height - used - size.y}, {width, size.y});
    used += size.y + gap;
  }
  if (const uint32_t count = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_COUNT)) {
    FramePoint size = {};
    FrameMeasure(&size, count, {width, 10000});
    // At least 120 wide, but never wider than the page: a measured 80 becomes 120 on a page of
    // 300, and 90 on a page of 90.
    const float w = std::min(width, std::max(COUNT_MIN_WIDTH, size.x));
    if (apply)
      FrameSetRect(count, {0, height - used - size.y}, {w, size.y});
    used += size.y;
  }
  return used;
}

}  // namespace

int32_t AttribAccountPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t page = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      FrameCreate(page, MARKUP_STYLE, ATTRIB_ACCOUNT_CHILD_NAME, CtlTextMlProc, nullptr, nullptr);
      FrameCreate(page, MARKUP_STYLE, ATTRIB_ACCOUNT_CHILD_TEXT, CtlTextMlProc, (void *)TextEncodeId(TEXT_NOTE),
                  nullptr);
      FrameCreate(page, COUNT_STYLE, ATTRIB_ACCOUNT_CHILD_COUNT, CountListProc, nullptr, nullptr);
      // The name child was created without text, so this first call fills it, or hides it when
      // there is no name yet.
      RefreshName(page, AttribSvc().accountName());
      for (uint32_t msg : std::initializer_list<uint32_t>{UI_MSG_CHAR_ACCT_NAME_INIT, UI_MSG_CHAR_ACCT_NAME_SET, UI_MSG_CHAR_HERO_ADDED,
                                                          UI_MSG_CHAR_MISSION_BITS, UI_MSG_CHAR_LOCATION_BIT})
        FrameRegisterMessage(page, msg);
      return result;
    }
    case UI_MSG_CHAR_ACCT_NAME_INIT:
    case UI_MSG_CHAR_ACCT_NAME_SET:
      RefreshName(page, (const CharCliAcctNameData *)param);
      break;
    case UI_MSG_CHAR_LOCATION_BIT:
      // The param points at the number of the location bit. Bits other than 549, and a null param,
      // leave the note alone.
      if (!param || *(const uint32_t *)param != LOCATION_BIT_NOTE)
        break;
      [[fallthrough]];
    case UI_MSG_CHAR_HERO_ADDED:
    case UI_MSG_CHAR_MISSION_BITS:
      if (uint32_t text = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_TEXT))
        CtlTextMlSetCodedText(text, TextEncodeId(TEXT_NOTE));
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        Place(page, rec->clientWidth, rec->clientHeight, true);
      return 1;
    case FRAME_MSG_MEASURE:
      // Place gets a height of 0 because only its sum is wanted here; the width reported is the
      // width offered.
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = {rec->availWidth, Place(page, rec->availWidth, 0, false)};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
