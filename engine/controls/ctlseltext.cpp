// The selectable text. Its text array holds the coded string with its
// terminator and the decoded text behind it, or a plain text alone; the
// resolved offset says where the shown text starts.
#include "engine/controls/ctlseltext.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grbuild.h"

namespace {

constexpr uint32_t SELTEXT_TEXT_BIT = 1u << FRAME_CONTENT_LAYER_TEXT;
constexpr uint32_t SELTEXT_BACK_LAYER = 0;
constexpr uint32_t SELTEXT_BACK_BIT = 1u << SELTEXT_BACK_LAYER;
constexpr uint32_t SELTEXT_MATERIAL_FLAGS = 992;
constexpr uint32_t SELTEXT_DISABLED_COLOR = 0xFF808080;
constexpr uint32_t SELTEXT_SORT_CHUNK = 100;

// The per-frame record, made in FRAME_MSG_CREATE and freed in FRAME_MSG_DESTROY. m_selected
// changes just in the SELECT and DESELECT cases: user input merely asks the parent, which answers
// with those messages.
struct CtlTextSel {
  uint32_t frame = 0;
  uint32_t m_selected = 0;
  uint32_t m_selectable = 1;
  TArray<char16_t> text{128};
  int32_t m_textResolvedOffset = -1;  // -1 decoding, 0 plain, else the decoded text's start
  uint32_t textFlags = 0;
  // -1 stands for no number, so -1 itself cannot be shown.
  int32_t number = -1;
  float numberWidth = 0;

  // Null while a decoding is pending and after SelTextClear. Callers must handle that apart from
  // an empty string, which comes back as a pointer to a terminator.
  const char16_t *Shown() const {
    return m_textResolvedOffset >= 0 && (uint32_t)m_textResolvedOffset < text.Count()
               ? text.Ptr() + m_textResolvedOffset
               : nullptr;
  }
  // The coded string's length with its terminator; 0 for none or plain.
  uint32_t CodedCount() const {
    if (m_textResolvedOffset == 0 || !text.Count())
      return 0;
    // StrLen stops at the first terminator, so decoded text behind the coded string is not
    // counted. A coded string of 5 characters gives 6, which is also the index where its decoded
    // text starts.
    return StrLen(text.Ptr()) + 1;
  }
  // Leaves m_textResolvedOffset alone, so the caller must set it to match the kind of string
  // stored. The string must not lie inside this array, which is emptied before the copy.
  void Store(const char16_t *string) {
    text.Clear();
    text.Append(string, StrLen(string) + 1);
  }
};

uint32_t SelTextFlags(uint32_t style) {
  return (style & CTL_TEXTSEL_STYLE_SINGLE_LINE) ? (uint32_t)FRAME_TEXT_SINGLE_LINE : 0u;
}

// New text or a new number changes the measured size as well as the picture, so both the layer and
// the layout are refreshed.
void SelTextChanged(uint32_t frame) {
  FrameContentInvalidateLayers(frame, SELTEXT_TEXT_BIT);
  FrameRecalcLayout(frame);
}

void SelTextClear(CtlTextSel *st) {
  // Cancelled first because an offset of -1 makes FRAME_MSG_DECODED_TEXT accept an answer: a late
  // one would bring back the text cleared here.
  FrameCancelCodedText(st->frame);
  st->text.Clear();
  st->m_textResolvedOffset = -1;
  SelTextChanged(st->frame);
}

// Sends the piece to the frame itself, so a class stacked above can draw it its own way.
// Unanswered, it reaches CtlTextSelProc, which adds it with SelTextAddText.
void SelTextSendText(uint32_t frame, uint32_t msgId, const char16_t *text, const FrameRect &rect,
                     uint32_t flags) {
  FrameTextContentRec rec = {text, (uint32_t)-1, rect, flags, 0, 0, nullptr, nullptr};
  FrameSendMessage(frame, msgId, &rec, nullptr);
}

void SelTextDraw(CtlTextSel *st, const FrameDrawRec *rec) {
  uint32_t frame = st->frame;
  if (rec->dirtyLayers & SELTEXT_TEXT_BIT) {
    FrameRect rect = rec->clientRect;
    if (st->number != -1) {
      // The number takes the left strip and the text the rest. With a client rect from x 0 to 100,
      // a width of 30 gives 0-30 and 30-100; a width of 150 is cut to 100 and leaves the text no
      // room.
      float split = std::min(rect.x0 + st->numberWidth, rect.x1);
      // The longest value, -2147483648, needs 12 characters with its terminator.
      char16_t digits[16];
      StrPrintf(digits, 16, u"%i", st->number);
      SelTextSendText(frame, CTL_TEXTSEL_MSG_DRAW_NUMBER, digits, {rect.x0, rect.y0, split, rect.y1},
                      st->textFlags);
      // A handler of the message may have destroyed the frame, and st with it, so nothing of
      // either may be touched before this check.
      if (!FrameIsValid(frame))
        return;
      rect.x0 = split;
    }
    if (const char16_t *shown = st->Shown()) {
      SelTextSendText(frame, CTL_TEXTSEL_MSG_DRAW_TEXT, shown, rect, st->textFlags);
      if (!FrameIsValid(frame))
        return;
    }
  }
  // Sent even when the text layer is not dirty, since the background may be dirty alone;
  // SelTextDrawBackground tests its own bit.
  FrameSendMessage(frame, CTL_TEXTSEL_MSG_DRAW_BACKGROUND, (void *)rec, nullptr);
}

void SelTextAddText(uint32_t frame, const FrameTextContentRec *rec) {
  // The colour is chosen at draw time, which is why FRAME_MSG_ENABLE has to invalidate the text
  // layer.
  uint32_t color = FrameIsEnabled(frame) ? 0 : SELTEXT_DISABLED_COLOR;
  FrameContentAddText(frame, rec->text, rec->length, rec->rect, rec->alignFlags, -1, rec->extraFlags,
                      color, rec->params, rec->models, FRAME_CONTENT_LAYER_TEXT);
}

void SelTextDrawBackground(const CtlTextSel *st, const FrameDrawRec *rec) {
  if (!(rec->dirtyLayers & SELTEXT_BACK_BIT) || !st->m_selectable)
    return;
  bool over = FrameIsMouseOver(st->frame);
  // Selected items are filled, brighter under the mouse; an unselected one is filled just while
  // the mouse is over it, and otherwise 0 means no quad at all.
  uint32_t color = st->m_selected ? (over ? 0xFF969696 : 0xFF808080) : over ? 0xFF404040 : 0;
  if (!color)
    return;
  HGrMaterial material = GrBuildSolidMaterial(color, SELTEXT_MATERIAL_FLAGS, 0);
  FrameContentAddMaterial(st->frame, rec->frameRect, material, {1, 1}, {0, 0}, SELTEXT_BACK_LAYER,
                          nullptr);
  HandleClose(material);
}

void SelTextMeasure(const CtlTextSel *st, uint32_t style, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  uint32_t frame = st->frame;
  float fontHeight = FrameGetFontHeight(frame);
  float size[2] = {0, 0};
  if (const char16_t *shown = st->Shown()) {
    FrameRect rect = {0, 0, rec->availWidth, rec->availHeight};
    FrameMeasureText(size, frame, shown, (uint32_t)-1, &rect, st->textFlags, -1, 0, nullptr);
  } else if (style & CTL_TEXTSEL_STYLE_SINGLE_LINE) {
    // A single line whose text is not there yet still takes one font height; other styles measure
    // 0 high until text arrives, unless there is a number.
    size[1] = std::min(fontHeight, rec->availHeight);
  }
  if (st->number != -1) {
    // The number widens the text and lifts the height to at least one font height, both within the
    // available space. Text 60 wide with a number 30 wide asks for 90, or 80 if just 80 is
    // available.
    size[0] = std::min(size[0] + st->numberWidth, rec->availWidth);
    size[1] = std::min(std::max(fontHeight, size[1]), rec->availHeight);
  }
  *rec->desired = {size[0], size[1]};
}

void SelTextNotify(uint32_t frame, uint32_t id, void *a = nullptr) {
  FrameNotifyParent(frame, id, a, nullptr);
}

// ---- Natural order -----------------------------------------------------------------

bool SelTextIsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int32_t SelTextDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  // Above every base in use, so the single comparison in SelTextReadNumber also stops at the
  // terminator and at other characters.
  return 99;
}

// An unsigned 32-bit number with automatic base at s (a digit), as the C
// library's conversion with base 0 reads it: saturating, and taking a
// prefix that no digit follows as just its "0".
uint32_t SelTextReadNumber(const char16_t *s, uint32_t *used) {
  uint32_t base = 10, i = 0;
  if (s[0] == u'0') {
    // The third character is looked at just when the second is an x, so the read stays within the
    // terminator. "0x1F" is 31 with 4 characters used, "012" is octal 10, and "0xg" gives 0 with 1
    // used.
    if ((s[1] == u'x' || s[1] == u'X') && SelTextDigitValue(s[2]) < 16) {
      base = 16;
      i = 2;
    } else {
      base = 8;
    }
  }
  uint64_t value = 0;
  // Clamping on each round keeps the product far inside 64 bits: at most 0xFFFFFFFF * 16 + 15. In
  // base 8 an 8 or 9 ends the number, so "08" reads as 0 with 1 character used, and the 8 starts
  // the next run.
  for (int32_t d; (d = SelTextDigitValue(s[i])) < (int32_t)base; ++i)
    value = std::min<uint64_t>(value * base + (uint32_t)d, 0xFFFFFFFFu);
  *used = i;
  return (uint32_t)value;
}

}  // namespace

int32_t CtlTextSelCompare(const char16_t *a, const char16_t *b) {
  ASSERT_MSG(a && b, "a && b");
  if (!a || !b)
    return 0;
  // The numbers of the last pair of digit runs read.
  uint32_t lastA = 0, lastB = 0;
  // Walks both strings together, taking a digit run on both sides as one number. A difference
  // between numbers is held in lastA and lastB until the next pair of runs or the common end, so a
  // differing character in between decides first. "item2" sorts before "item10", as the ends meet
  // with 2 against 10.
  for (;;) {
    char16_t ca = *a, cb = *b;
    if (SelTextIsDigit(ca) && SelTextIsDigit(cb)) {
      // The held difference must be settled before the next pair overwrites it: "a2 5" against
      // "a10 1" is decided here by 2 and 10.
      if (lastA != lastB)
        return lastA > lastB ? 1 : -1;
      uint32_t usedA, usedB;
      lastA = SelTextReadNumber(a, &usedA);
      lastB = SelTextReadNumber(b, &usedB);
      a += usedA;
      b += usedB;
      continue;
    }
    if (ca != cb)
      return ca > cb ? 1 : -1;
    // Different strings can compare equal: "a1" and "a01" both hold 1.
    if (!ca)
      return lastA == lastB ? 0 : lastA > lastB ? 1 : -1;
    ++a;
    ++b;
  }
}

uint32_t CtlTextSelSortFunc(uint32_t itemA, uint32_t itemB) {
  TArray<char16_t> textA(SELTEXT_SORT_CHUNK), textB(SELTEXT_SORT_CHUNK);
  CtlTextSelGetText(itemA, &textA);
  CtlTextSelGetText(itemB, &textB);
  // Nonzero when A belongs after B; equal texts give 0. CtlTextSelGetText leaves at least a
  // terminator, so neither pointer is null, and an item still decoding sorts as an empty string.
  return CtlTextSelCompare(textA.Ptr(), textB.Ptr()) > 0;
}

int32_t CtlTextSelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  // These messages are handled before the record is fetched, because they create it, free it or do
  // not need it.
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefProc);
    case FRAME_MSG_CREATE: {
      auto *st = CtlRecordCreate<CtlTextSel>(hdr);
      st->frame = frame;
      st->textFlags = SelTextFlags(hdr->style);
      // param points to the create parameter, which is itself the coded string; null starts the
      // item without text.
      if (auto *coded = (const char16_t *)(param ? *(void **)param : nullptr)) {
        st->Store(coded);
        FrameSetCodedText(frame, coded, 0);
      }
      FrameRegisterMessage(frame, FRAME_MSG_UI_SCALE);
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CtlTextSel>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  auto *st = CtlRecordGet<CtlTextSel>(hdr);
  if (!st)
    return FrameDefProc(hdr, param, extra);
  // Taken from the style again on each message, so a style changed after creation takes effect.
  st->textFlags = SelTextFlags(hdr->style);

  switch (hdr->msgId) {
    case FRAME_MSG_DRAW:
      SelTextDraw(st, (const FrameDrawRec *)param);
      if (!FrameIsValid(frame))
        return 0;
      break;
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {1, 0, 1, 2};
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default runs first, so that SelTextMeasure has the last word on the desired size.
      int32_t result = FrameDefProc(hdr, param, extra);
      SelTextMeasure(st, hdr->style, (const FrameMeasureRec *)param);
      return result;
    }
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (FrameMouseMsg *)param;
      if (!st->m_selectable || !mouse || mouse->button != 0)
        break;
      // The request to select goes out before the activation, so a parent that answers at once has
      // the item selected when it hears of the click.
      if (!st->m_selected)
        SelTextNotify(frame, CTL_TEXTSEL_NOTIFY_SELECT_ME);
      if (!FrameIsValid(frame))
        return 0;
      if (!(hdr->style & CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE))
        SelTextNotify(frame, CTL_TEXTSEL_NOTIFY_ACTIVATED, mouse);
      if (!FrameIsValid(frame))
        return 0;
      break;
    }
    case FRAME_MSG_MOUSE_UP: {
      auto *mouse = (FrameMouseMsg *)param;
      // A release outside the frame does not activate, so the user can back out by dragging off.
      if (st->m_selectable && mouse && mouse->button == 0 && mouse->inside &&
          (hdr->style & CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE)) {
        SelTextNotify(frame, CTL_TEXTSEL_NOTIFY_ACTIVATED, mouse);
        if (!FrameIsValid(frame))
          return 0;
      }
      break;
    }
    case FRAME_MSG_MOUSE_OVER:
      if (st->m_selectable)
        FrameContentInvalidate(frame);
      break;
    case FRAME_MSG_MOUSE_MOVE:
      // Repeated on each move until the parent selects the item.
      if (st->m_selectable && !st->m_selected && (hdr->style & CTL_TEXTSEL_STYLE_SELECT_ON_HOVER)) {
        SelTextNotify(frame, CTL_TEXTSEL_NOTIFY_SELECT_ME);
        if (!FrameIsValid(frame))
          return 0;
      }
      break;
    case FRAME_MSG_ENABLE:
      FrameContentInvalidateLayers(frame, SELTEXT_TEXT_BIT);
      // A null param means the frame is being disabled.
      if (!param && st->m_selected) {
        SelTextNotify(frame, CTL_TEXTSEL_NOTIFY_GIVE_UP);
        if (!FrameIsValid(frame))
          return 0;
      }
      break;
    case FRAME_MSG_DECODED_TEXT: {
      if (st->m_textResolvedOffset == 0)
        break;  // a plain text set since the request stands
      auto *decoded = (const FrameDecodedText *)param;
      // Cuts off an earlier decoded text but keeps the coded string, which FRAME_MSG_UI_SCALE
      // needs again. The new text then starts at the cut: index 6 after a coded string of 5
      // characters.
      st->text.Trunc(st->CodedCount());
      st->m_textResolvedOffset = (int32_t)st->text.Count();
      // A missing answer is stored as an empty string, so the item still counts as resolved.
      const char16_t *text = decoded && decoded->text ? decoded->text : u"";
      st->text.Append(text, StrLen(text) + 1);
      SelTextChanged(frame);
      SelTextNotify(frame, CTL_TEXTSEL_NOTIFY_DECODED, (void *)(uintptr_t)(decoded ? decoded->key : 0));
      if (!FrameIsValid(frame))
        return 0;
      break;
    }
    case FRAME_MSG_UI_SCALE:
      if (!st->text.Count() || st->m_textResolvedOffset == 0)
        break;
      // Decodes again from the kept coded string. Shown() is null until the answer, whose case
      // also does the redraw and layout.
      st->text.Trunc(st->CodedCount());
      st->m_textResolvedOffset = -1;
      FrameSetCodedText(frame, st->text.Ptr(), 0);
      break;
    case CTL_TEXTSEL_MSG_DESELECT:
      // The parent must keep count: deselecting an unselected item asserts, as does selecting one
      // that is selected or not selectable.
      ASSERT_MSG(st->m_selected, "m_selected");
      st->m_selected = 0;
      FrameContentInvalidate(frame);
      break;
    case CTL_TEXTSEL_MSG_SELECT:
      ASSERT_MSG(!st->m_selected, "!m_selected");
      ASSERT_MSG(st->m_selectable, "m_selectable");
      st->m_selected = 1;
      FrameContentInvalidate(frame);
      break;
    case CTL_TEXTSEL_MSG_GET_NUMBER:
      ASSERT_MSG(extra, "number");
      if (extra)
        *(CtlTextSelNumber *)extra = {st->number, st->numberWidth};
      break;
    case CTL_TEXTSEL_MSG_IS_SELECTABLE:
      ASSERT_MSG(extra, "selectable");
      if (extra)
        *(uint32_t *)extra = st->m_selectable;
      break;
    case CTL_TEXTSEL_MSG_IS_SELECTED:
      ASSERT_MSG(extra, "selected");
      if (extra)
        *(uint32_t *)extra = st->m_selected;
      break;
    case CTL_TEXTSEL_MSG_GET_TEXT: {
      ASSERT_MSG(extra, "unencodedText");
      if (!extra)
        break;
      auto *out = (TArray<char16_t> *)extra;
      out->Clear();
      if (const char16_t *shown = st->Shown())
        out->Append(shown, StrLen(shown) + 1);
      else
        out->Add(0);
      break;
    }
    case CTL_TEXTSEL_MSG_SET_NUMBER: {
      auto *number = (const CtlTextSelNumber *)param;
      ASSERT_MSG(number, "number");
      // Unchanged values cost no redraw and no layout.
      if (!number || (number->number == st->number && number->width == st->numberWidth))
        break;
      st->number = number->number;
      st->numberWidth = number->width;
      SelTextChanged(frame);
      break;
    }
    case CTL_TEXTSEL_MSG_SET_SELECTABLE: {
      uint32_t selectable = param != nullptr;
      if (selectable == st->m_selectable)
        break;
      st->m_selectable = selectable;
      // Done before the notification, since the parent may destroy the frame in answer to it.
      FrameContentInvalidate(frame);
      if (!selectable && st->m_selected) {
        SelTextNotify(frame, CTL_TEXTSEL_NOTIFY_GIVE_UP);
        if (!FrameIsValid(frame))
          return 0;
      }
      break;
    }
    case CTL_TEXTSEL_MSG_SET_CODED_TEXT: {
      auto *coded = (const char16_t *)param;
      if (!coded) {
        SelTextClear(st);
        break;
      }
      if (st->text.Count() && !StrCmp(st->text.Ptr(), coded))
        break;
      st->Store(coded);
      // Must come before the request: after a plain text the offset is 0, and
      // FRAME_MSG_DECODED_TEXT would drop the answer.
      st->m_textResolvedOffset = -1;
      FrameSetCodedText(frame, coded, 0);
      break;
    }
    case CTL_TEXTSEL_MSG_SET_TEXT: {
      auto *text = (const char16_t *)param;
      if (!text) {
        SelTextClear(st);
        break;
      }
      // The offset is tested too, because a coded string with the same characters is not the text
      // being shown.
      if (st->m_textResolvedOffset == 0 && st->text.Count() && !StrCmp(st->text.Ptr(), text))
        break;
      st->Store(text);
      // Also makes FRAME_MSG_DECODED_TEXT ignore the answer to a request still under way, which is
      // not cancelled here.
      st->m_textResolvedOffset = 0;
      SelTextChanged(frame);
      break;
    }
    case CTL_TEXTSEL_MSG_DRAW_TEXT:
    case CTL_TEXTSEL_MSG_DRAW_NUMBER:
      if (param)
        SelTextAddText(frame, (const FrameTextContentRec *)param);
      // Returns without FrameDefProc: the drawing messages end here.
      return 1;
    case CTL_TEXTSEL_MSG_DRAW_BACKGROUND:
      if (param)
        SelTextDrawBackground(st, (const FrameDrawRec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Wrappers --------------------------------------------------------------------

void CtlTextSelGetText(uint32_t frameId, TArray<char16_t> *unencodedText) {
  ASSERT_MSG(unencodedText, "unencodedText");
  if (!unencodedText)
    return;
  unencodedText->Clear();
  // Gives the caller a terminated empty string even if the frame does not answer.
  unencodedText->Add(0);
  FrameSendMessage(frameId, CTL_TEXTSEL_MSG_GET_TEXT, nullptr, unencodedText);
}

CtlTextSelNumber CtlTextSelGetNumber(uint32_t frameId) {
  // The same value as an item without a number, for a frame that does not answer.
  CtlTextSelNumber number = {-1, 0};
  FrameSendMessage(frameId, CTL_TEXTSEL_MSG_GET_NUMBER, nullptr, &number);
  return number;
}

void CtlTextSelSetNumber(uint32_t frameId, int32_t number, float width) {
  CtlTextSelNumber rec = {number, width};
  FrameSendMessage(frameId, CTL_TEXTSEL_MSG_SET_NUMBER, &rec, nullptr);
}

uint32_t CtlTextSelIsSelectable(uint32_t frameId) {
  uint32_t value = 0;
  FrameSendMessage(frameId, CTL_TEXTSEL_MSG_IS_SELECTABLE, nullptr, &value);
  return value;
}

uint32_t CtlTextSelIsSelected(uint32_t frameId) {
  uint32_t value = 0;
  FrameSendMessage(frameId, CTL_TEXTSEL_MSG_IS_SELECTED, nullptr, &value);
  return value;
}

void CtlTextSelSetSelectable(uint32_t frameId, bool selectable) {
  // The flag travels as the pointer itself: null for false, non-null for true.
  FrameSendMessage(frameId, CTL_TEXTSEL_MSG_SET_SELECTABLE, (void *)(uintptr_t)selectable, nullptr);
}

// Null clears the text, as it does in CtlTextSelSetText.
void CtlTextSelSetCodedText(uint32_t frameId, const char16_t *codedText) {
  FrameSendMessage(frameId, CTL_TEXTSEL_MSG_SET_CODED_TEXT, (void *)codedText, nullptr);
}

void CtlTextSelSetText(uint32_t frameId, const char16_t *text) {
  FrameSendMessage(frameId, CTL_TEXTSEL_MSG_SET_TEXT, (void *)text, nullptr);
}
