// The button. Its looks come from queries sent to itself, so that a class
// stacked above it answers first: 72 and 73 for the face, 79 to draw the
// label, 80 for the check mark's metrics.
#include "engine/controls/ctlbtn.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"

namespace {

constexpr uint32_t IMAGE_LAYER = 4;
constexpr uint32_t IMAGE_LAYER_BIT = 1u << IMAGE_LAYER;
constexpr uint32_t TEXT_LAYER_BIT = 1u << FRAME_CONTENT_LAYER_TEXT;
constexpr uint32_t KEY_SHIFT = 2, KEY_ESC = 9, KEY_ENTER = 20, KEY_SPACE = 21, KEY_TAB = 22, KEY_PAD_ENTER = 105;
constexpr uint32_t FRAME_MSG_EXTERNAL_CLICK = 15;

enum : uint32_t { STATE_CHECKED = 0x1, STATE_FLASH = 0x2, STATE_PUSHED = 0x4 };

// The record kept for one button. The label array holds a plain string alone, or a coded string
// followed by its decoded text, each with its terminator, and decodedStart tells which: -1 for
// coded text still waiting for its answer, 0 for a plain label, above 0 for the index where the
// decoded text begins. The coded part is kept so that it can be decoded again when
// FRAME_MSG_UI_SCALE arrives.
struct Btn {
  uint32_t state = 0;
  TArray<char16_t> label{128};
  int32_t decodedStart = -1;
  HFrameImageList imageList = nullptr;
  uint32_t imageIndex = 0;
  float flashPeriod = 0;
  uint32_t mnemonic = 0;  // the bound key, 0 for none

  // Null until there is text to show, so a coded label that is still waiting draws nothing and is
  // measured as if the button had no label.
  const char16_t *Shown() const {
    return decodedStart >= 0 && (uint32_t)decodedStart < label.Count()
               ? label.Ptr() + decodedStart
               : nullptr;
  }
  // Length of the coded part with its terminator, found by scanning to the first terminator. It is
  // 0 for a plain label, which has no coded part. A coded string of 3 characters gives 4, and that
  // is where the decoded text is appended.
  uint32_t CodedCount() const {
    if (decodedStart == 0 || !label.Count())
      return 0;
    return StrLen(label.Ptr()) + 1;
  }
};

// The order matches the three floats of CTL_BTN_MSG_CHECK_METRICS, height before width, because
// QueryMetrics fills it by position.
struct Metrics {
  float height, width, gap;
};

// This class has no answer of its own to the query. The values start at zero, so a check mark
// whose metrics nobody fills in takes no room.
Metrics QueryMetrics(uint32_t frame) {
  float values[3] = {0, 0, 0};
  FrameSendMessage(frame, CTL_BTN_MSG_CHECK_METRICS, nullptr, values);
  return {values[0], values[1], values[2]};
}

// True when room is kept at the left for a check mark. It decides the text offset, the alignment
// and the measured width, so Draw and Measure must both ask it.
bool CheckLook(uint32_t style) {
  return (style & (CTL_BTN_STYLE_TOGGLE | CTL_BTN_STYLE_RADIO)) &&
         !(style & CTL_BTN_STYLE_NO_CHECK_AREA);
}

void Redraw(uint32_t frame) { FrameContentInvalidateLayers(frame, IMAGE_LAYER_BIT | TEXT_LAYER_BIT); }

// Undoes both registrations made by BindMnemonic. It must run before the label is replaced, or the
// key of the old label would go on clicking the button.
void DropMnemonic(uint32_t frame, Btn *btn) {
  if (!btn->mnemonic)
    return;
  FrameUnregisterKey(frame, btn->mnemonic, 0);
  FrameUnregisterKey(frame, btn->mnemonic, 3);
  btn->mnemonic = 0;
}

// The character after the label's first '_', when it is an ASCII letter or
// digit: those are the keys that carry their character's code.
void BindMnemonic(uint32_t frame, Btn *btn) {
  DropMnemonic(frame, btn);
  const char16_t *shown = btn->Shown();
  const char16_t *mark = shown ? StrChr(shown, u'_') : nullptr;
  if (!mark)
    return;
  // Reading one past the mark stays within the label, since the string is terminated: for "end_"
  // this is the terminator, which fails the test below and binds nothing. Lower case is folded
  // first, so "E_xit" binds X.
  char16_t ch = mark[1];
  if (ch >= u'a' && ch <= u'z')
    ch = (char16_t)(ch - u'a' + u'A');
  if (!((ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')))
    return;
  btn->mnemonic = ch;
  FrameRegisterKey(frame, ch, 0);
  FrameRegisterKey(frame, ch, 3);
}

void Notify(uint32_t frame, uint32_t id) { FrameNotifyParent(frame, id, nullptr, nullptr); }

bool IsButton(uint32_t frame) { return frame && FrameHasClass(frame, CtlBtnProc); }

// Clears the other radio buttons of the group by walking the siblings in both directions. The
// group ends at a button with the GROUP style, at a sibling that is not a button, or at the end of
// the children. Buttons without the RADIO style are stepped over and do not end it.
// CTL_BTN_MSG_SET_CHECKED sends no notification, so the parent hears nothing about the cleared
// ones.
void UncheckGroup(uint32_t frame) {
  uint32_t parent = FrameGetParent(frame);
  if (!parent)
    return;
  // A button that starts a group has none of its group before it, so it looks forward only.
  if (!FrameTestStyles(frame, CTL_BTN_STYLE_GROUP)) {
    for (uint32_t prev = FrameGetRelative(parent, FRAME_RELATION_PREV_CHILD, frame); IsButton(prev);
         prev = FrameGetRelative(parent, FRAME_RELATION_PREV_CHILD, prev)) {
      if (FrameTestStyles(prev, CTL_BTN_STYLE_RADIO))
        FrameSendMessage(prev, CTL_BTN_MSG_SET_CHECKED, nullptr, nullptr);
      // Tested after the button was cleared, because going back the group start still belongs to
      // this group. The forward walk below tests it first, since there it belongs to the next
      // group.
      if (FrameTestStyles(prev, CTL_BTN_STYLE_GROUP))
        break;
    }
  }
  for (uint32_t next = FrameGetRelative(parent, FRAME_RELATION_NEXT_CHILD, frame);
       IsButton(next) && !FrameTestStyles(next, CTL_BTN_STYLE_GROUP);
       next = FrameGetRelative(parent, FRAME_RELATION_NEXT_CHILD, next)) {
    if (FrameTestStyles(next, CTL_BTN_STYLE_RADIO))
      FrameSendMessage(next, CTL_BTN_MSG_SET_CHECKED, nullptr, nullptr);
  }
}

// The one path by which mouse, keys and messages click the button; a disabled button drops them
// all here. The state changes before the parent is told, so a parent that asks for it from its
// notification gets the new value.
void Click(uint32_t frame, uint32_t style, Btn *btn) {
  if (!FrameIsEnabled(frame))
    return;
  if (style & CTL_BTN_STYLE_TOGGLE) {
    bool was = btn->state & STATE_CHECKED;
    btn->state ^= STATE_CHECKED;
    Redraw(frame);
    Notify(frame, was ? CTL_BTN_NOTIFY_UNCHECKED : CTL_BTN_NOTIFY_CHECKED);
  } else if (style & CTL_BTN_STYLE_RADIO) {
    if (!(btn->state & STATE_CHECKED)) {
      btn->state |= STATE_CHECKED;
      Redraw(frame);
      Notify(frame, CTL_BTN_NOTIFY_CHECKED);
    }
    // Runs even when the button was checked already, which repairs a group where several were
    // checked by message. It comes after the CHECKED notification and before CLICK, so at CHECKED
    // the former choice is still checked and at CLICK it is not.
    UncheckGroup(frame);
  }
  Notify(frame, CTL_BTN_NOTIFY_CLICK);
}

void SetPushed(uint32_t frame, Btn *btn, bool pushed) {
  if (pushed == !!(btn->state & STATE_PUSHED))
    return;
  btn->state ^= STATE_PUSHED;
  Redraw(frame);
}

// Stores the coded string and asks for its text, which comes back as FRAME_MSG_DECODED_TEXT.
// Nothing is shown in between. The record is made ready before the request, so that the answer
// finds -1 and the new coded part.
void SetCoded(uint32_t frame, Btn *btn, const char16_t *coded) {
  DropMnemonic(frame, btn);
  btn->label.Clear();
  btn->label.Append(coded, StrLen(coded) + 1);
  btn->decodedStart = -1;
  FrameSetCodedText(frame, btn->label.Ptr(), 0);
}

// Asks by message rather than reading the state, so that a class above can give another answer.
// Without an answer the value stays 0, which counts as false.
bool AskBit(uint32_t frame, uint32_t msg) {
  uint32_t value = 0;
  FrameSendMessage(frame, msg, nullptr, &value);
  return value != 0;
}

FramePoint ImageSize(const Btn *btn) {
  FramePoint size = {0, 0};
  if (btn->imageList)
    FrameImageListGetImageSize(&size, btn->imageList);
  return size;
}

// Places the image or check mark at the left edge, centred vertically, and the label to the right
// of it. An image list takes precedence over the check mark. Layers that are not dirty are left
// alone, so a flash repaints the text without adding the image again.
void Draw(uint32_t frame, uint32_t style, Btn *btn, const FrameDrawRec *rec) {
  Metrics metrics = QueryMetrics(frame);
  bool check = CheckLook(style);
  float width = rec->clientSize[0], height = rec->clientSize[1];
  FrameRect area = {0, 0, 0, 0};
  bool hasArea = false;
  if (btn->imageList) {
    FramePoint size = ImageSize(btn);
    area = {0, (height - size.y) / 2, size.x, (height + size.y) / 2};
    hasArea = true;
  } else if (check) {
    area = {0, (height - metrics.height) / 2, metrics.width, (height + metrics.height) / 2};
    hasArea = true;
  }
  if (rec->dirtyLayers & IMAGE_LAYER_BIT) {
    if (btn->imageList)
      FrameContentAddImage(frame, area, btn->imageList, btn->imageIndex, IMAGE_LAYER, nullptr);
    else if (check)
      FrameContentAddRequest(frame, CTL_BTN_CONTENT_CHECK, btn->state & STATE_CHECKED, area,
                             IMAGE_LAYER, nullptr);
  }
  const char16_t *shown = btn->Shown();
  if ((rec->dirtyLayers & TEXT_LAYER_BIT) && shown) {
    // With a check mark 16 wide and a gap of 4 the text starts at 20. An image without the check
    // look adds no gap: at 32 wide, the label is centred between 32 and the right edge.
    float x0 = (hasArea ? area.x1 : 0) + (check ? metrics.gap : 0);
    FrameRect rect = {x0, 0, width, height};
    FrameSendTextParams(frame, CTL_BTN_MSG_DRAW_LABEL, shown, (uint32_t)-1, &rect,
                        check ? FRAME_TEXT_ALIGN_VCENTER
                              : FRAME_TEXT_ALIGN_VCENTER | FRAME_TEXT_ALIGN_HCENTER,
                        2, (btn->state & STATE_FLASH) ? 1 : 0, 0, 0);
  }
}

void DrawLabel(uint32_t frame, const FrameTextParams *text) {
  if (text->c & 1)
    return;  // the dark phase of a flash
  // Disabled is tested first, so a disabled button does not light up under the mouse.
  uint32_t color = !FrameIsEnabled(frame) ? 0xff808080
                   : FrameIsMouseOver(frame) ? 0xffffffff
                                             : 0xffdcdcdc;
  FrameContentAddText(frame, text->text, text->length, text->rect, text->a, -1, text->b, color,
                      (FrameTextLayoutParams *)(uintptr_t)text->d,
                      (TArray<HGrModel> *)(uintptr_t)text->e, FRAME_CONTENT_LAYER_TEXT);
}

// Gives the size of the content; the insets of 4 on each side are added outside of it. Without
// text to show, the size is that of the image, or a square of the font's height.
void Measure(uint32_t frame, uint32_t style, Btn *btn, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  Metrics metrics = QueryMetrics(frame);
  bool check = CheckLook(style);
  const char16_t *shown = btn->Shown();
  if (!shown) {
    if (btn->imageList) {
      *rec->desired = ImageSize(btn);
    } else {
      float h = FrameGetFontHeight(frame);
      *rec->desired = {h, h};
    }
    return;
  }
  FrameRect rect = {check ? metrics.width + metrics.gap : 0, 0, rec->availWidth,
                    rec->availHeight};
  float size[2] = {0, 0};
  FrameMeasureText(size, frame, shown, (uint32_t)-1, &rect, check ? 0u : (uint32_t)FRAME_TEXT_SINGLE_LINE,
                   -1, 2, nullptr);
  float factor = 1;
  // The three styles share two bits, and MIN_WIDTH_6 is both of them, so it serves as the mask and
  // the cases compare the whole field. Testing single bits would take 6 for 3 or 4.5.
  switch (style & CTL_BTN_STYLE_MIN_WIDTH_6) {
    case CTL_BTN_STYLE_MIN_WIDTH_3: factor = 3; break;
    case CTL_BTN_STYLE_MIN_WIDTH_4_5: factor = 4.5f; break;
    case CTL_BTN_STYLE_MIN_WIDTH_6: factor = 6; break;
    default: break;
  }
  // The minimum applies to the text alone, before the check mark is added. A text 50 wide and 16
  // high with factor 4.5 becomes 72 wide, and a mark of 16 with a gap of 4 makes it 92.
  float width = std::max(size[0], size[1] * factor), height = size[1];
  if (check) {
    width += metrics.width + metrics.gap;
    height = std::max(height, metrics.height);
  }
  *rec->desired = {width, height};
}

// ENTER and DEFAULT bind the same three keys and differ in the last argument for the two Enter
// keys; Space is registered with 0 by both.
void BindStyleKeys(uint32_t frame, uint32_t style) {
  if (style & CTL_BTN_STYLE_CANCEL)
    FrameRegisterKey(frame, KEY_ESC, 1);
  if (style & CTL_BTN_STYLE_ENTER) {
    FrameRegisterKey(frame, KEY_ENTER, 1);
    FrameRegisterKey(frame, KEY_PAD_ENTER, 1);
    FrameRegisterKey(frame, KEY_SPACE, 0);
  }
  if (style & CTL_BTN_STYLE_DEFAULT) {
    FrameRegisterKey(frame, KEY_ENTER, 0);
    FrameRegisterKey(frame, KEY_PAD_ENTER, 0);
    FrameRegisterKey(frame, KEY_SPACE, 0);
  }
}

}  // namespace

// Creation and destruction are handled first, because the record exists only between them. The
// second switch needs it; without a record the message goes to the default handling. A case that
// breaks also goes there, one that returns does not.
int32_t CtlBtnProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefProc);
    case FRAME_MSG_CREATE: {
      auto *btn = CtlRecordCreate<Btn>(hdr);
      // The parameter points to the pointer to the label, not to the label itself. The record has
      // to exist by now, since SetCoded writes into it.
      if (auto *coded = (const char16_t *)(param ? *(void **)param : nullptr))
        SetCoded(frame, btn, coded);
      FrameRegisterMessage(frame, FRAME_MSG_UI_SCALE);
      BindStyleKeys(frame, hdr->style);
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Btn>(hdr, [](Btn *btn) { HandleCloseSafe(btn->imageList); });
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  auto *btn = CtlRecordGet<Btn>(hdr);
  if (!btn)
    return FrameDefProc(hdr, param, extra);

  switch (hdr->msgId) {
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (const FrameContentRequest *)param;
      // Kind 0 is the button's face. Other kinds, among them the check mark's, pass on to the
      // default handling.
      if (request->kind != 0)
        break;
      // Checked or pushed wins over the mouse being over the button. Both are asked by message, so
      // the face follows a class above that answers them differently.
      uint32_t color = AskBit(frame, CTL_BTN_MSG_IS_CHECKED) || AskBit(frame, CTL_BTN_MSG_IS_PUSHED)
                           ? 0xff8080ff
                       : FrameIsMouseOver(frame) ? 0xff808080
                                                 : 0xff404040;
      FrameRect r = request->rect;
      FrameContentAddRect(frame, {r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1}, color, 0,
                          request->layer, request->model);
      return 1;
    }
    case FRAME_MSG_DRAW:
      Draw(frame, hdr->style, btn, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_MEASURE: {
      // The default handling goes first, because Measure then overwrites the desired size with the
      // button's own.
      int32_t result = FrameDefProc(hdr, param, extra);
      Measure(frame, hdr->style, btn, (const FrameMeasureRec *)param);
      return result;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {4, 4, 4, 4};
      return 1;
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      // A second press while the button is down is ignored, so CLICK_ON_PRESS gives one click for
      // each press.
      if (mouse->button != 0 || !FrameIsEnabled(frame) || (btn->state & STATE_PUSHED))
        break;
      SetPushed(frame, btn, true);
      FrameRecalcLayout(frame);
      if (hdr->style & CTL_BTN_STYLE_CLICK_ON_PRESS)
        Click(frame, hdr->style, btn);
      break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
      auto *mouse = (const FrameMouseMsg *)param;
      // While the left button is held, leaving the frame releases the look and coming back pushes
      // it again. MOUSE_UP relies on this: with the pushed bit gone, a release outside does not
      // click.
      if (mouse->buttonState & 1)
        SetPushed(frame, btn, mouse->inside && FrameIsEnabled(frame));
      break;
    }
    case FRAME_MSG_MOUSE_UP: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (mouse->button != 0 || !(btn->state & STATE_PUSHED))
        break;
      SetPushed(frame, btn, false);
      if (mouse->inside && !(hdr->style & CTL_BTN_STYLE_CLICK_ON_PRESS))
        Click(frame, hdr->style, btn);
      break;
    }
    case FRAME_MSG_EXTERNAL_CLICK: {
      auto *words = (const uint32_t *)param;
      if (words && words[1] == 1) {
        Click(frame, hdr->style, btn);
        if (extra)
          *(uint32_t *)extra = 1;
      }
      break;
    }
    case FRAME_MSG_KEY_DOWN: {
      // Tab moves the focus (below), and Shift for Shift+Tab comes first:
      // neither they nor the other modifiers click the focused button.
      auto *key = (const FrameKeyRec *)param;
      if (!key || (key->key != KEY_TAB && key->key > KEY_SHIFT))
        Click(frame, hdr->style, btn);
      break;
    }
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_SHOW:
      Redraw(frame);
      break;
    case FRAME_MSG_TEXT_STYLE:
      Redraw(frame);
      FrameRecalcLayout(frame);
      break;
    case FRAME_MSG_TIMER: {
      auto *timer = (const FrameTimerMsg *)param;
      if (timer->timerId != 0 || btn->flashPeriod <= 0)
        break;
      btn->state ^= STATE_FLASH;
      // The timer is armed again at each firing. A new period set while flashing therefore takes
      // effect from the next firing on.
      FrameSetTimer(frame, 0, btn->flashPeriod);
      FrameContentInvalidateLayers(frame, TEXT_LAYER_BIT);
      break;
    }
    case FRAME_MSG_DECODED_TEXT: {
      auto *decoded = (const FrameDecodedText *)param;
      if (btn->decodedStart == 0)
        break;  // a plain label set since the request stands
      // Cuts off an earlier decoded text before the new one is appended. A coded string of 3
      // characters leaves 4, so decodedStart becomes 4; with "Hi" appended the label counts 7.
      btn->label.Trunc(btn->CodedCount());
      btn->decodedStart = (int32_t)btn->label.Count();
      const char16_t *text = decoded->text ? decoded->text : u"";
      btn->label.Append(text, StrLen(text) + 1);
      FrameContentInvalidateLayers(frame, TEXT_LAYER_BIT);
      FrameRecalcLayout(frame);
      BindMnemonic(frame, btn);
      break;
    }
    case FRAME_MSG_UI_SCALE:
      // A plain label has no coded part to decode again and stays as it is. For a coded one the
      // old text goes now, and the button shows no label until the answer comes.
      if (!btn->label.Count() || btn->decodedStart == 0)
        break;
      DropMnemonic(frame, btn);
      btn->label.Trunc(btn->CodedCount());
      btn->decodedStart = -1;
      FrameSetCodedText(frame, btn->label.Ptr(), 0);
      break;
    case CTL_BTN_MSG_CLICK:
      // Ignored while the mouse holds the button down, as the release will do the clicking.
      if (!(btn->state & STATE_PUSHED))
        Click(frame, hdr->style, btn);
      break;
    case CTL_BTN_MSG_SET_CHECKED: {
      bool checked = param != nullptr;
      // An unchanged value costs no redraw. The parent is not notified and the group is not
      // cleared: both belong to Click alone.
      if (checked != !!(btn->state & STATE_CHECKED)) {
        btn->state ^= STATE_CHECKED;
        Redraw(frame);
        FrameRecalcLayout(frame);
      }
      break;
    }
    case CTL_BTN_MSG_IS_CHECKED:
      ASSERT_MSG(extra, "checked");
      if (extra)
        *(uint32_t *)extra = btn->state & STATE_CHECKED;
      return 1;
    case CTL_BTN_MSG_IS_PUSHED:
      ASSERT_MSG(extra, "pushed");
      // Turns the bit, which is 4, into 1. The checked state above needs no such step, its bit
      // being 1 already.
      if (extra)
        *(uint32_t *)extra = (btn->state & STATE_PUSHED) ? 1 : 0;
      return 1;
    case CTL_BTN_MSG_SET_IMAGE_INDEX:
      btn->imageIndex = (uint32_t)(uintptr_t)param;
      FrameContentInvalidateLayers(frame, IMAGE_LAYER_BIT);
      break;
    case CTL_BTN_MSG_SET_IMAGE_LIST: {
      HFrameImageList old = btn->imageList;
      // The new list is duplicated before the old handle is closed, so that setting the list
      // already held does not drop its last reference in between.
      btn->imageList = param ? (HFrameImageList)HandleDuplicate((HHandle)param) : nullptr;
      HandleCloseSafe(old);
      FrameContentInvalidateLayers(frame, IMAGE_LAYER_BIT);
      FrameRecalcLayout(frame);
      break;
    }
    case CTL_BTN_MSG_SET_CODED_TEXT:
      ASSERT_MSG(param, "codedText");
      if (param)
        SetCoded(frame, btn, (const char16_t *)param);
      break;
    case CTL_BTN_MSG_SET_FLASH: {
      auto *seconds = (const float *)param;
      bool flashing = btn->flashPeriod > 0;
      if (seconds && !flashing) {
        btn->state ^= STATE_FLASH;
        FrameSetTimer(frame, 0, *seconds);
      } else if (!seconds && flashing) {
        btn->state ^= STATE_FLASH;
        FrameKillTimer(frame, 0);
      }
      btn->flashPeriod = seconds ? *seconds : 0;
      FrameContentInvalidateLayers(frame, TEXT_LAYER_BIT);
      break;
    }
    case CTL_BTN_MSG_SET_TEXT:
      ASSERT_MSG(param, "text");
      if (!param)
        break;
      // The pending request is cancelled before the label is replaced, and decodedStart 0 makes
      // the DECODED_TEXT case drop an answer that still comes.
      FrameCancelCodedText(frame);
      DropMnemonic(frame, btn);
      btn->label.Clear();
      btn->label.Append((const char16_t *)param, StrLen((const char16_t *)param) + 1);
      btn->decodedStart = 0;
      BindMnemonic(frame, btn);
      FrameContentInvalidateLayers(frame, TEXT_LAYER_BIT);
      FrameRecalcLayout(frame);
      break;
    case CTL_BTN_MSG_DRAW_LABEL:
      if (param)
        DrawLabel(frame, (const FrameTextParams *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Wrappers --------------------------------------------------------------------

void CtlBtnClick(uint32_t frameId) { FrameSendMessage(frameId, CTL_BTN_MSG_CLICK, nullptr, nullptr); }

// The flag travels in the pointer itself: null for false, 1 for true.
void CtlBtnSetChecked(uint32_t frameId, bool checked) {
  FrameSendMessage(frameId, CTL_BTN_MSG_SET_CHECKED, (void *)(uintptr_t)checked, nullptr);
}

bool CtlBtnIsChecked(uint32_t frameId) { return AskBit(frameId, CTL_BTN_MSG_IS_CHECKED); }

bool CtlBtnIsPushed(uint32_t frameId) { return AskBit(frameId, CTL_BTN_MSG_IS_PUSHED); }

void CtlBtnSetImageIndex(uint32_t frameId, uint32_t index) {
  FrameSendMessage(frameId, CTL_BTN_MSG_SET_IMAGE_INDEX, (void *)(uintptr_t)index, nullptr);
}

// The button keeps a duplicate of the handle, so the caller still owns and closes its own. Null
// removes the image.
void CtlBtnSetImageList(uint32_t frameId, HFrameImageList imageList) {
  FrameSendMessage(frameId, CTL_BTN_MSG_SET_IMAGE_LIST, (void *)imageList, nullptr);
}

void CtlBtnSetCodedText(uint32_t frameId, const char16_t *codedText) {
  ASSERT_MSG(frameId, "frameId");
  ASSERT_MSG(codedText, "codedText");
  FrameSendMessage(frameId, CTL_BTN_MSG_SET_CODED_TEXT, (void *)codedText, nullptr);
}

// The period is read during the call and not kept by pointer, so it may be a local variable.
void CtlBtnSetFlash(uint32_t frameId, const float *seconds) {
  FrameSendMessage(frameId, CTL_BTN_MSG_SET_FLASH, (void *)seconds, nullptr);
}

// The text is copied into the label, so the caller's buffer need not outlive the call.
void CtlBtnSetText(uint32_t frameId, const char16_t *text) {
  ASSERT_MSG(frameId, "frameId");
  ASSERT_MSG(text, "text");
  FrameSendMessage(frameId, CTL_BTN_MSG_SET_TEXT, (void *)text, nullptr);
}
