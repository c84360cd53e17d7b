// The static text control. Its record is a drawer chosen at creation: the
// plain one draws afresh whenever something changed; the model one keeps
// the models of its last draw so that their colour can change in place.
#include "engine/controls/ctltext.h"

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
#include "engine/gr/grmodel.h"

namespace {

// Shows one string that arrives either as plain text or as a coded string decoded later by
// message. CtlTextProc keeps a TextDrawer per frame, and its single buffer and m_decodedStart
// record which of the two it holds and whether anything can be shown yet. Setting a coded text
// stores it and asks for decoding; the answer is appended behind it, then the control is
// invalidated and the parent told. Plain text cancels a pending decode and is shown at once.
// Drawing and measuring both read Shown() with the same alignment and layout parameter, so the
// measured size fits what is drawn.
constexpr uint32_t TEXT_LAYER = FRAME_CONTENT_LAYER_TEXT;
constexpr uint32_t TEXT_LAYER_BIT = 1u << TEXT_LAYER;

// Translates the style bits into the flags shared by drawing and measuring. ALIGN_2 together with
// SINGLE_LINE gives 2 | 16 = 18.
uint32_t AlignFlags(uint32_t style) {
  uint32_t flags = 0;
  if (style & CTLTEXT_STYLE_ALIGN_1)
    flags |= 1;
  if (style & CTLTEXT_STYLE_ALIGN_2)
    flags |= 2;
  if (style & CTLTEXT_STYLE_ALIGN_4)
    flags |= 4;
  if (style & CTLTEXT_STYLE_ALIGN_8)
    flags |= 8;
  if (style & CTLTEXT_STYLE_SINGLE_LINE)
    flags |= 16;
  return flags;
}

// The control's record and its plain way of drawing. The text state lives here, so the message
// code works the same for both drawers.
class TextDrawer {
public:
  // Virtual because the record is destroyed as a TextDrawer; a ModelTextDrawer must still get to
  // close its models.
  virtual ~TextDrawer() = default;
  virtual void Draw(uint32_t frame, uint32_t style, const FrameDrawRec *rec);

  // The coded string with its terminator and the decoded text behind it,
  // or a plain text alone.
  TArray<char16_t> m_buffer{128};
  // Index in m_buffer where the shown text begins. -1 means no decoded text is there yet, and a
  // positive value is the place just behind the coded string.
  int32_t m_decodedStart = -1;  // 0: plain text
  uint32_t m_color = 0;
  // Passed unchanged to both text drawing and measuring, so a change needs a new layout as well as
  // a redraw.
  uint32_t m_layoutParam = 0;

  // Null while a decode is awaited or no text was ever set. Callers must tell that apart from an
  // empty string, which has a terminator and is not null.
  const char16_t *Shown() const {
    return m_decodedStart >= 0 && (uint32_t)m_decodedStart < m_buffer.Count()
               ? m_buffer.Ptr() + m_decodedStart
               : nullptr;
  }
  // The coded string's length with its terminator; 0 for none or plain.
  uint32_t CodedCount() const {
    if (m_decodedStart == 0 || !m_buffer.Count())
      return 0;
    // StrLen stops at the first terminator, so a decoded tail is not counted. A coded string of 2
    // characters gives 3, whether or not decoded text follows from index 3.
    return StrLen(m_buffer.Ptr()) + 1;
  }
  // Replaces the whole buffer, decoded tail included, but leaves m_decodedStart alone. The caller
  // must set it to 0 for plain or -1 for coded text.
  void Store(const char16_t *text) {
    m_buffer.Clear();
    m_buffer.Append(text, StrLen(text) + 1);
  }

protected:
  // The text gets the whole client area. A null models pointer means the caller keeps no handles
  // to what was drawn.
  void Add(uint32_t frame, uint32_t style, const FrameDrawRec *rec, TArray<HGrModel> *models) {
    FrameRect rect = {0, 0, rec->clientSize[0], rec->clientSize[1]};
    FrameContentAddText(frame, Shown(), (uint32_t)-1, rect, AlignFlags(style), -1, m_layoutParam,
                        m_color, nullptr, models, TEXT_LAYER);
  }
};

void TextDrawer::Draw(uint32_t frame, uint32_t style, const FrameDrawRec *rec) {
  if (!Shown() || !(rec->dirtyLayers & TEXT_LAYER_BIT))
    return;
  Add(frame, style, rec, nullptr);
}

// Owns the handles of the models from its last draw, and closes them before the next draw and on
// destruction.
class ModelTextDrawer : public TextDrawer {
public:
  ~ModelTextDrawer() override { CloseModels(); }
  void Draw(uint32_t frame, uint32_t style, const FrameDrawRec *rec) override {
    if (!Shown() || !(rec->dirtyLayers & TEXT_LAYER_BIT))
      return;
    // The old handles go first, so that m_models holds only this draw's models and none is left
    // unclosed.
    CloseModels();
    Add(frame, style, rec, &m_models);
    // Newly made models don't know the colour set earlier, so it is applied after each draw.
    for (uint32_t i = 0; i < m_models.Count(); ++i)
      GrModelSetColor(m_models[i], &m_modelColor);
  }
  // Recolours the existing models without invalidating anything. The colour is also remembered, so
  // it holds if set before the first draw.
  void SetModelColor(uint32_t color) {
    m_modelColor = color;
    for (uint32_t i = 0; i < m_models.Count(); ++i)
      GrModelSetColor(m_models[i], &m_modelColor);
  }

  TArray<HGrModel> m_models{64};
  uint32_t m_modelColor = 0xFFFFFFFF;

private:
  void CloseModels() {
    for (uint32_t i = 0; i < m_models.Count(); ++i)
      HandleCloseSafe(m_models[i]);
    m_models.Clear();
  }
};

// Leaves a terminated string in the output in either case: a null text becomes a lone terminator,
// so callers need not handle an empty array.
void CopyOut(TArray<char16_t> *out, const char16_t *text) {
  out->Clear();
  if (text)
    out->Append(text, StrLen(text) + 1);
  else
    out->Add(0);
}

// For changes that can alter the text's size as well as its look. A mere colour change invalidates
// the layer only.
void Changed(uint32_t frame) {
  FrameContentInvalidateLayers(frame, TEXT_LAYER_BIT);
  FrameRecalcLayout(frame);
}

void Measure(uint32_t frame, uint32_t style, TextDrawer *drawer, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  const char16_t *shown = drawer->Shown();
  // With nothing to show, a single-line control still keeps one line's height, so its layout
  // doesn't collapse while a decode is pending. Otherwise the size is zero.
  if (!shown || !*shown) {
    *rec->desired = {0, style & CTLTEXT_STYLE_SINGLE_LINE ? FrameGetFontHeight(frame) : 0};
    return;
  }
  FrameRect rect = {0, 0, rec->availWidth, rec->availHeight};
  float size[2] = {0, 0};
  FrameMeasureText(size, frame, shown, (uint32_t)-1, &rect, AlignFlags(style), -1,
                   drawer->m_layoutParam, nullptr);
  *rec->desired = {size[0], size[1]};
}

}  // namespace

int32_t CtlTextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefProc);
    case FRAME_MSG_CREATE: {
      ASSERT_MSG(!*hdr->param, "!*hdr.param");
      // The style bit picks the record's type once, at creation. The model colour message later
      // relies on the same bit for its cast.
      TextDrawer *drawer = hdr->style & CTLTEXT_STYLE_MODEL
                               ? new (MEM_ALLOC(sizeof(ModelTextDrawer), 0)) ModelTextDrawer
                               : new (MEM_ALLOC(sizeof(TextDrawer), 0)) TextDrawer;
      *hdr->param = drawer;
      auto *coded = (const char16_t *)(param ? *(void **)param : nullptr);
      if (coded) {
        // The record is in place and the string stored before decoding is requested, so an answer
        // finds both ready.
        drawer->Store(coded);
        FrameSetCodedText(frame, coded, 0);
      }
      FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
      // A scale change calls for decoding again, so the control signs up for that message.
      FrameRegisterMessage(frame, FRAME_MSG_UI_SCALE);
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<TextDrawer>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  auto *drawer = CtlRecordGet<TextDrawer>(hdr);
  if (!drawer)
    return FrameDefProc(hdr, param, extra);

  switch (hdr->msgId) {
    case FRAME_MSG_DRAW:
      drawer->Draw(frame, hdr->style, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_MEASURE: {
      // The default handling runs first, so the text's own size is written last and stands.
      int32_t result = FrameDefProc(hdr, param, extra);
      Measure(frame, hdr->style, drawer, (const FrameMeasureRec *)param);
      return result;
    }
    case FRAME_MSG_TEXT_STYLE:
      FrameContentInvalidate(frame);
      FrameRecalcLayout(frame);
      break;
    case FRAME_MSG_DECODED_TEXT: {
      auto *decoded = (const FrameDecodedText *)param;
      // A plain text set since the request stands; a decoded text already
      // taken in is replaced, not stacked behind.
      if (drawer->m_decodedStart == 0)
        break;
      // Cuts off an earlier decoded tail and keeps the coded string. With 2 coded characters the
      // buffer shrinks to 3 entries and the new text starts at index 3.
      drawer->m_buffer.Trunc(drawer->CodedCount());
      drawer->m_decodedStart = (int32_t)drawer->m_buffer.Count();
      // A null text is taken as empty, so that a terminator is still stored and Shown() has
      // something to point to.
      const char16_t *text = decoded->text ? decoded->text : u"";
      drawer->m_buffer.Append(text, StrLen(text) + 1);
      Changed(frame);
      // Sent last, so a parent that reads the text in its answer already gets the new one.
      FrameNotifyParent(frame, CTLTEXT_NOTIFY_DECODED, (void *)(uintptr_t)decoded->key, nullptr);
      break;
    }
    // Decodes the kept coded string again. Plain text has nothing to decode and is left alone.
    // Until the answer comes, Shown() is null.
    case FRAME_MSG_UI_SCALE: {
      if (!drawer->m_buffer.Count() || drawer->m_decodedStart == 0)
        break;
      drawer->m_buffer.Trunc(drawer->CodedCount());
      drawer->m_decodedStart = -1;
      auto *rec = (const FrameUiScaleRec *)param;
      FrameSetCodedText(frame, drawer->m_buffer.Ptr(), rec ? rec->flag : 0);
      break;
    }
    case CTLTEXT_MSG_GET_CODED_TEXT:
      ASSERT_MSG(extra, "codedText");
      // Copies up to the first terminator, so the decoded tail stays out. After a plain text was
      // set, that text is what comes back.
      if (extra)
        CopyOut((TArray<char16_t> *)extra, drawer->m_buffer.Count() ? drawer->m_buffer.Ptr() : nullptr);
      break;
    case CTLTEXT_MSG_GET_COLOR:
      ASSERT_MSG(extra, "color");
      if (extra)
        *(uint32_t *)extra = drawer->m_color;
      break;
    case CTLTEXT_MSG_GET_TEXT:
      ASSERT_MSG(extra, "decodedText");
      // Gives an empty string while a decode is still pending.
      if (extra)
        CopyOut((TArray<char16_t> *)extra, drawer->Shown());
      break;
    case CTLTEXT_MSG_SET_MODEL_COLOR: {
      ASSERT_MSG(FrameTestStyles(frame, CTLTEXT_STYLE_MODEL),
                 "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
      if (!(hdr->style & CTLTEXT_STYLE_MODEL) || !param)
        break;
      // The cast holds only because creation made a ModelTextDrawer under this same style bit, so
      // the bit must not change during the control's life.
      auto *models = static_cast<ModelTextDrawer *>(drawer);
      uint32_t color = *(const uint32_t *)param;
      if (color != models->m_modelColor)
        models->SetModelColor(color);
      break;
    }
    case CTLTEXT_MSG_SET_COLOR: {
      // A null param means colour 0.
      uint32_t color = param ? *(const uint32_t *)param : 0;
      if (color == drawer->m_color)
        break;
      // This colour is handed over when the text is drawn, so unlike the model colour it needs the
      // layer drawn again.
      drawer->m_color = color;
      FrameContentInvalidateLayers(frame, TEXT_LAYER_BIT);
      break;
    }
    case CTLTEXT_MSG_SET_LAYOUT_PARAM: {
      uint32_t value = (uint32_t)(uintptr_t)param;
      if (value == drawer->m_layoutParam)
        break;
      drawer->m_layoutParam = value;
      Changed(frame);
      break;
    }
    case CTLTEXT_MSG_SET_CODED_TEXT:
      ASSERT_MSG(param, "codedText");
      if (!param)
        break;
      drawer->Store((const char16_t *)param);
      // Reset before the request: a leftover 0 would make the decoded answer look late and be
      // ignored. Redraw and layout wait for that answer.
      drawer->m_decodedStart = -1;
      FrameSetCodedText(frame, (const char16_t *)param, 0);
      break;
    case CTLTEXT_MSG_SET_TEXT:
      ASSERT_MSG(param, "text");
      if (!param)
        break;
      // A decode still under way would replace the text set now.
      FrameCancelCodedText(frame);
      drawer->Store((const char16_t *)param);
      // Marks the buffer as plain, which also makes a decoded answer arriving later, or a scale
      // change, leave it alone.
      drawer->m_decodedStart = 0;
      Changed(frame);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Wrappers --------------------------------------------------------------------

void CtlTextGetCodedText(uint32_t frameId, TArray<char16_t> *codedText) {
  ASSERT_MSG(frameId, "frameId");
  ASSERT_MSG(codedText, "codedText");
  FrameSendMessage(frameId, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, codedText);
}

// Returns 0 if nothing answers the message.
uint32_t CtlTextGetColor(uint32_t frameId) {
  ASSERT_MSG(frameId, "frameId");
  uint32_t color = 0;
  FrameSendMessage(frameId, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
  return color;
}

void CtlTextGetText(uint32_t frameId, TArray<char16_t> *decodedText) {
  ASSERT_MSG(frameId, "frameId");
  ASSERT_MSG(decodedText, "decodedText");
  FrameSendMessage(frameId, CTLTEXT_MSG_GET_TEXT, nullptr, decodedText);
}

void CtlTextSetModelColor(uint32_t frameId, uint32_t color) {
  ASSERT_MSG(frameId, "frameId");
  // The address of the parameter is enough, because the handler copies the colour while the call
  // is running.
  FrameSendMessage(frameId, CTLTEXT_MSG_SET_MODEL_COLOR, &color, nullptr);
}

void CtlTextSetColor(uint32_t frameId, uint32_t color) {
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
}

void CtlTextSetLayoutParam(uint32_t frameId, uint32_t layoutParam) {
  ASSERT_MSG(frameId, "frameId");
  // The value itself is the message parameter, not a pointer to it, so 0 is a valid setting.
  FrameSendMessage(frameId, CTLTEXT_MSG_SET_LAYOUT_PARAM, (void *)(uintptr_t)layoutParam, nullptr);
}

void CtlTextSetCodedText(uint32_t frameId, const char16_t *codedText) {
  ASSERT_MSG(frameId, "frameId");
  ASSERT_MSG(codedText, "codedText");
  FrameSendMessage(frameId, CTLTEXT_MSG_SET_CODED_TEXT, (void *)codedText, nullptr);
}

// The characters are copied into the control's buffer during the call, so the caller may free the
// string afterwards.
void CtlTextSetText(uint32_t frameId, const char16_t *text) {
  ASSERT_MSG(frameId, "frameId");
  ASSERT_MSG(text, "text");
  FrameSendMessage(frameId, CTLTEXT_MSG_SET_TEXT, (void *)text, nullptr);
}
