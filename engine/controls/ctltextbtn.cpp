// The text button. Its record holds the coded string with its terminator
// and the decoded text behind it (or a plain text alone, decoded start 0).
#include "engine/controls/ctltextbtn.h"

#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmodel.h"

namespace {

// The text layer's bit in dirtyLayers and in the mask given to the invalidate call.
constexpr uint32_t TEXT_LAYER_BIT = 1u << FRAME_CONTENT_LAYER_TEXT;
constexpr uint32_t KEY_ENTER = 20, KEY_SPACE = 21, KEY_PAD_ENTER = 105;

// decodedStart tells the three states of text apart: -1 is a coded string not decoded yet (or no
// text), 0 a plain text, and above 0 the index where the decoded text begins behind the coded one.
// One coded unit that decodes to "Hello" is stored as the unit, 0, "Hello", 0: decodedStart is 2
// and the count 8.
struct TextBtn {
  uint32_t flags = 0;  // bit 0: pressed
  TArray<char16_t> text{128};
  int32_t decodedStart = -1;
  uint32_t color = 0xFF64BEEB;
  uint32_t hoverColor = 0xFF78D2FF;
  uint32_t textFlags = 256;
  // Filled by a draw under CTL_TEXTBTN_STYLE_TINT_MODELS and otherwise empty. The record owns
  // these handles and closes them before the next such draw and on destroy.
  TArray<HGrModel> models{64};
  uint32_t modelColor = 0;

  // Null while nothing can be shown. The pointer leads into text, so a change to text makes it
  // stale.
  const char16_t *Shown() const {
    return decodedStart >= 0 && (uint32_t)decodedStart < text.Count() ? text.Ptr() + decodedStart
                                                                        : nullptr;
  }
  // The coded string's units with its terminator; 0 for none or plain.
  uint32_t CodedCount() const {
    if (decodedStart == 0 || !text.Count())
      return 0;
    // StrLen stops at the first terminator, so a decoded text stored behind is not counted: 2 for
    // one coded unit, with or without "Hello" after it.
    return StrLen(text.Ptr()) + 1;
  }
  void CloseModels() {
    for (uint32_t i = 0; i < models.Count(); ++i)
      HandleCloseSafe(models[i]);
    // Emptied so that no closed handle is tinted or closed again.
    models.Clear();
  }
  void Tint() {
    for (uint32_t i = 0; i < models.Count(); ++i)
      GrModelSetColor(models[i], &modelColor);
  }
};

bool IsClickKey(uint32_t key) {
  return key == KEY_ENTER || key == KEY_SPACE || key == KEY_PAD_ENTER;
}

void Redraw(uint32_t frame) { FrameContentInvalidateLayers(frame, TEXT_LAYER_BIT); }

void Click(uint32_t frame, uint32_t doubleClick) {
  FrameNotifyParent(frame, CTL_TEXTBTN_NOTIFY_CLICK, nullptr, (void *)(uintptr_t)doubleClick);
}

// Puts the record back to undecoded and asks for a decode; the redraw and the new layout come with
// FRAME_MSG_DECODED_TEXT. coded must not point into btn->text, which is cleared before the copy.
void SetCoded(uint32_t frame, TextBtn *btn, const char16_t *coded) {
  btn->text.Clear();
  btn->text.Append(coded, StrLen(coded) + 1);
  btn->decodedStart = -1;
  FrameSetCodedText(frame, btn->text.Ptr(), 0);
}

// Shared by mouse and keyboard. The pressed bit is set in both styles, and the release clears it.
void Press(uint32_t frame, TextBtn *btn, uint32_t style, uint32_t doubleClick) {
  btn->flags |= 1;
  if (style & CTL_TEXTBTN_STYLE_CLICK_ON_PRESS)
    Click(frame, doubleClick);
}

}  // namespace

// Creation and destruction come first because they make and free the record; the other messages
// need it and go to the default procedure without it. A case that breaks still reaches
// FrameDefProc at the end.
int32_t CtlTextBtnProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefProc);
    case FRAME_MSG_CREATE: {
      auto *btn = CtlRecordCreate<TextBtn>(hdr);
      // On create, param points at the create parameter, hence the extra step to reach the string.
      if (auto *coded = (const char16_t *)(param ? *(void **)param : nullptr))
        SetCoded(frame, btn, coded);
      // Without this message a coded text would not be decoded again.
      FrameRegisterMessage(frame, FRAME_MSG_UI_SCALE);
      FrameSetCursor(frame, 1);
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      // The models are closed while the record that lists them still exists.
      CtlRecordDestroy<TextBtn>(hdr, [](TextBtn *btn) { btn->CloseModels(); });
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  auto *btn = CtlRecordGet<TextBtn>(hdr);
  if (!btn)
    return FrameDefProc(hdr, param, extra);

  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      auto *rec = (const FrameDrawRec *)param;
      const char16_t *shown = btn->Shown();
      if (!shown || !(rec->dirtyLayers & TEXT_LAYER_BIT))
        break;
      bool tint = hdr->style & CTL_TEXTBTN_STYLE_TINT_MODELS;
      // Drops the last draw's models, so the list holds just those of the text added below.
      if (tint)
        btn->CloseModels();
      FrameRect rect = {0, 0, rec->clientSize[0], rec->clientSize[1]};
      // The colour is chosen while drawing, which is why FRAME_MSG_MOUSE_OVER has to ask for a
      // redraw.
      uint32_t color = FrameIsMouseOver(frame) ? btn->hoverColor : btn->color;
      FrameContentAddText(frame, shown, (uint32_t)-1, rect, FRAME_TEXT_ALIGN_VCENTER, -1,
                          btn->textFlags, color, nullptr, tint ? &btn->models : nullptr,
                          FRAME_CONTENT_LAYER_TEXT);
      // Must follow FrameContentAddText, which fills the list that Tint walks.
      if (tint)
        btn->Tint();
      break;
    }
    case FRAME_MSG_MEASURE: {
      // The default procedure runs first and this case returns directly, so its answer cannot
      // overwrite the size written below. Without a text that size is {0, 0}.
      int32_t result = FrameDefProc(hdr, param, extra);
      auto *rec = (const FrameMeasureRec *)param;
      if (!rec->desired)
        return result;
      *rec->desired = {0, 0};
      if (const char16_t *shown = btn->Shown()) {
        FrameRect rect = {0, 0, rec->availWidth, rec->availHeight};
        float size[2] = {0, 0};
        FrameMeasureText(size, frame, shown, (uint32_t)-1, &rect, 0, -1, btn->textFlags, nullptr);
        *rec->desired = {size[0], size[1]};
      }
      return result;
    }
    case FRAME_MSG_KEY_DOWN: {
      auto *key = (const FrameKeyRec *)param;
      if (key && IsClickKey(key->key)) {
        // A key press has no double click, so 0 is passed on.
        Press(frame, btn, hdr->style, 0);
        FrameExpectKeyRelease(frame, key->key);
      }
      break;
    }
    case FRAME_MSG_KEY_UP: {
      auto *key = (const FrameKeyRec *)param;
      if (key && IsClickKey(key->key)) {
        // Read before it is cleared: a release with no press before it must not click.
        bool wasPressed = btn->flags & 1;
        btn->flags &= ~1u;
        if (wasPressed && !(hdr->style & CTL_TEXTBTN_STYLE_CLICK_ON_PRESS))
          Click(frame, 0);
      }
      break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      // Button 0 alone presses; its state is bit 0 of buttonState in a move.
      if (mouse->button == 0)
        Press(frame, btn, hdr->style, mouse->doubleClick);
      break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
      auto *mouse = (const FrameMouseMsg *)param;
      // While the button is held, the pressed bit follows the pointer: dragging out takes the
      // press back, returning restores it.
      if (mouse->buttonState & 1) {
        if (mouse->inside)
          btn->flags |= 1;
        else
          btn->flags &= ~1u;
      }
      break;
    }
    case FRAME_MSG_MOUSE_UP: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (mouse->button != 0)
        break;
      bool wasPressed = btn->flags & 1;
      btn->flags &= ~1u;
      // With click on press the click has already been sent, so the release just ends the press.
      if (wasPressed && mouse->inside && !(hdr->style & CTL_TEXTBTN_STYLE_CLICK_ON_PRESS))
        Click(frame, 0);
      break;
    }
    case FRAME_MSG_MOUSE_OVER:
      Redraw(frame);
      // A non-null param means the mouse entered; the parent gets 1 or 0.
      FrameNotifyParent(frame, CTL_TEXTBTN_NOTIFY_HOVER, (void *)(uintptr_t)(param ? 1 : 0),
                        nullptr);
      break;
    case FRAME_MSG_FOCUS:
      Redraw(frame);
      break;
    case FRAME_MSG_TEXT_STYLE:
      FrameContentInvalidate(frame);
      // The new style can change the measured size, so a redraw alone would not do.
      FrameRecalcLayout(frame);
      break;
    case FRAME_MSG_DECODED_TEXT: {
      auto *decoded = (const FrameDecodedText *)param;
      // A plain text set since the request stands; an earlier decoded text
      // is replaced, not stacked behind.
      if (btn->decodedStart == 0)
        break;
      // The cut comes before decodedStart is taken from the count. With "Hello" stored behind one
      // coded unit, 8 units are cut to 2, and the new text starts at 2 again.
      btn->text.Trunc(btn->CodedCount());
      btn->decodedStart = (int32_t)btn->text.Count();
      // A null result is stored as an empty string, so the button counts as decoded with length 0.
      const char16_t *text = decoded->text ? decoded->text : u"";
      btn->text.Append(text, StrLen(text) + 1);
      Redraw(frame);
      FrameRecalcLayout(frame);
      FrameNotifyParent(frame, CTL_TEXTBTN_NOTIFY_DECODED, (void *)(uintptr_t)decoded->key,
                        nullptr);
      break;
    }
    case FRAME_MSG_UI_SCALE: {
      // An empty button has nothing to decode, and a plain text stays as it is.
      if (!btn->text.Count() || btn->decodedStart == 0)
        break;
      // Keeps the coded string with its terminator, which the new request needs, and drops the old
      // decoded text. Until the answer arrives the button has no text to show.
      if (btn->decodedStart > 0)
        btn->text.Trunc((uint32_t)btn->decodedStart);
      btn->decodedStart = -1;
      auto *rec = (const FrameUiScaleRec *)param;
      FrameSetCodedText(frame, btn->text.Ptr(), rec ? rec->flag : 0);
      break;
    }
    case CTL_TEXTBTN_MSG_CLICK:
      // A click by message is dropped while the button is held, so it does not add to the click of
      // that press.
      if (!(btn->flags & 1))
        Click(frame, 0);
      break;
    case CTL_TEXTBTN_MSG_GET_COLOR:
      ASSERT_MSG(param, "color");
      if (param)
        *(uint32_t *)param = btn->color;
      break;
    case CTL_TEXTBTN_MSG_GET_HOVER_COLOR:
      ASSERT_MSG(param, "hoverColor");
      if (param)
        *(uint32_t *)param = btn->hoverColor;
      break;
    case CTL_TEXTBTN_MSG_GET_TEXT: {
      auto *out = (CtlTextBtnTextBuffer *)param;
      ASSERT_MSG(out && out->buffer, "buffer");
      if (!out || !out->buffer || !out->size)
        break;
      // With nothing decoded an empty string is copied, so the caller's buffer is still
      // terminated.
      const char16_t *shown = btn->Shown();
      StrCopy(out->buffer, shown ? shown : u"", out->size);
      break;
    }
    case CTL_TEXTBTN_MSG_GET_TEXT_LENGTH:
      ASSERT_MSG(param, "textLen");
      // The count includes the coded part and the last terminator: 8 - 2 - 1 = 5 for "Hello"
      // behind one coded unit.
      if (param)
        *(uint32_t *)param =
            btn->Shown() ? btn->text.Count() - (uint32_t)btn->decodedStart - 1 : 0;
      break;
    case CTL_TEXTBTN_MSG_SET_COLOR:
      ASSERT_MSG(param, "color");
      if (param) {
        btn->color = *(const uint32_t *)param;
        Redraw(frame);
      }
      break;
    case CTL_TEXTBTN_MSG_SET_TEXT_FLAGS:
      ASSERT_MSG(param, "flags");
      if (param) {
        btn->textFlags = *(const uint32_t *)param;
        Redraw(frame);
        // The flags also go into measuring, so the size may change, unlike with a colour.
        FrameRecalcLayout(frame);
      }
      break;
    case CTL_TEXTBTN_MSG_SET_HOVER_COLOR:
      ASSERT_MSG(param, "hoverColor");
      if (param) {
        btn->hoverColor = *(const uint32_t *)param;
        Redraw(frame);
      }
      break;
    case CTL_TEXTBTN_MSG_SET_MODEL_COLOR:
      ASSERT_MSG(param, "modelColor");
      if (param) {
        // Kept for later draws and put on the present models at once, without a redraw. Without
        // the tint style the list is empty and nothing visible changes.
        btn->modelColor = *(const uint32_t *)param;
        btn->Tint();
      }
      break;
    case CTL_TEXTBTN_MSG_SET_CODED_TEXT:
      ASSERT_MSG(param, "codedText");
      if (param)
        SetCoded(frame, btn, (const char16_t *)param);
      break;
    case CTL_TEXTBTN_MSG_SET_TEXT: {
      auto *set = (const CtlTextBtnSetTextParam *)param;
      ASSERT_MSG(set && set->text, "text");
      if (!set || !set->text)
        break;
      // A decode still under way would replace the text set now.
      FrameCancelCodedText(frame);
      uint32_t length = StrLen(set->text);
      // "plain words" with a limit of 5 is stored as "plain"; a limit past the end has no effect.
      if (set->maxLength < length)
        length = set->maxLength;
      btn->text.Clear();
      btn->text.Append(set->text, length);
      // The copy above leaves the terminator out, so it is added here for StrLen and the length
      // message.
      btn->text.Add(0);
      // 0 marks the text as plain: a scale change and a late decode both leave it alone.
      btn->decodedStart = 0;
      Redraw(frame);
      FrameRecalcLayout(frame);
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Wrappers --------------------------------------------------------------------

void CtlTextBtnClick(uint32_t frameId) {
  FrameSendMessage(frameId, CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
}

// The message is answered before FrameSendMessage returns, so a local can receive the value. It
// starts at 0, which is the result if nothing answers.
uint32_t CtlTextBtnGetColor(uint32_t frameId) {
  uint32_t color = 0;
  FrameSendMessage(frameId, CTL_TEXTBTN_MSG_GET_COLOR, &color, nullptr);
  return color;
}

uint32_t CtlTextBtnGetHoverColor(uint32_t frameId) {
  uint32_t color = 0;
  FrameSendMessage(frameId, CTL_TEXTBTN_MSG_GET_HOVER_COLOR, &color, nullptr);
  return color;
}

void CtlTextBtnGetText(uint32_t frameId, char16_t *buffer, uint32_t size) {
  ASSERT_MSG(buffer, "buffer");
  // size counts characters with the terminator, so a size of 6 is needed for "Hello".
  CtlTextBtnTextBuffer out = {buffer, size};
  FrameSendMessage(frameId, CTL_TEXTBTN_MSG_GET_TEXT, &out, nullptr);
}

uint32_t CtlTextBtnGetTextLength(uint32_t frameId) {
  uint32_t length = 0;
  FrameSendMessage(frameId, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, &length, nullptr);
  return length;
}

void CtlTextBtnSetColor(uint32_t frameId, uint32_t color) {
  FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_COLOR, &color, nullptr);
}

void CtlTextBtnSetTextFlags(uint32_t frameId, uint32_t flags) {
  FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_TEXT_FLAGS, &flags, nullptr);
}

void CtlTextBtnSetHoverColor(uint32_t frameId, uint32_t color) {
  FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &color, nullptr);
}

void CtlTextBtnSetModelColor(uint32_t frameId, uint32_t color) {
  FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_MODEL_COLOR, &color, nullptr);
}

void CtlTextBtnSetCodedText(uint32_t frameId, const char16_t *codedText) {
  ASSERT_MSG(codedText, "codedText");
  FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_CODED_TEXT, (void *)codedText, nullptr);
}

void CtlTextBtnSetText(uint32_t frameId, const char16_t *text, uint32_t maxLength) {
  ASSERT_MSG(text, "text");
  CtlTextBtnSetTextParam set = {text, maxLength};
  FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_TEXT, &set, nullptr);
}
