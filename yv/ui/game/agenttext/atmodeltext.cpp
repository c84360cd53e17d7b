// Model texts: a decoded text laid out into a model that floats along the
// text spline.
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/frame/frtext.h"
#include "yv/ui/game/agenttext/at_internal.h"

namespace {

enum : uint32_t {
  SPLINE_TEXT = 2,
  CHAR_WIDTH_GUESS = 32,
  LAYOUT_FLAGS = 64,
  MEASURE_FLAGS = 1,
};

class CAtModelText : public CAtModelFloat {
public:
  CAtModelText(uint32_t frameId) : CAtModelFloat(frameId) {}
  void Create(const void *record) override;
  void Decoded(const FrameDecodedText *decoded);

  uint32_t m_textColor = 0;
  // The coded text, then from the mark on the decoded one.
  TArray<char16_t> m_text{128};
  // Index in m_text where the decoded text starts, or -1 while there is none. A coded text of 5
  // characters and its terminator gives 6.
  int32_t m_mark = -1;
  uint32_t m_textStyle = 0;
};

// Only stores the record and asks for decoding. The model is built and Begin called later, from
// Decoded, because the size is not known before.
void CAtModelText::Create(const void *record) {
  const auto *create = (const AtModelTextCreate *)record;
  m_agent = create->agent;
  m_textColor = create->color;
  m_otherAgent = create->otherAgent;
  m_kind = create->kind;
  m_textStyle = create->textStyle;
  m_elapsed = 0;
  m_value = 0;
  m_spline = SPLINE_TEXT;
  FrameSetTextStyle(m_frameId, (int32_t)m_textStyle);
  const char16_t *coded = create->codedText ? create->codedText : u"";
  m_text.Append(coded, StrLen(coded) + 1);
  m_mark = -1;
  // Comes last, so the fields and the text style are in place whenever the decoded text arrives.
  FrameSetCodedText(m_frameId, coded, 0);
}

// May run more than once for a frame. Each new text replaces the former decoded part and the
// former model, while a null text just drops the decoded part.
void CAtModelText::Decoded(const FrameDecodedText *decoded) {
  if (!decoded || !decoded->text) {
    if (m_mark >= 0) {
      m_text.Trunc((uint32_t)m_mark);
      m_mark = -1;
    }
    return;
  }
  if (m_mark >= 0)
    m_text.Trunc((uint32_t)m_mark);
  m_mark = (int32_t)m_text.Count();
  uint32_t n = StrLen(decoded->text);
  m_text.Append(decoded->text, n + 1);
  const char16_t *text = m_text.Ptr() + m_mark;
  // A generous box for measuring: 10 characters get 320 by 32. The measured size then overwrites
  // it and becomes the model's size.
  float size[2] = {(float)(CHAR_WIDTH_GUESS * n), (float)CHAR_WIDTH_GUESS};
  FrameRect limit = {0, 0, size[0], size[1]};
  FrameMeasureText(size, m_frameId, text, n, &limit, MEASURE_FLAGS, FRAME_TEXT_STYLE_DEFAULT, 0,
                   nullptr);
  m_width = size[0];
  m_height = size[1];
  // Closed before the layout, since an empty text builds no new model and the old one must not
  // stay on show.
  HandleCloseSafe(m_model);
  m_model = nullptr;
  if (n) {
    TArray<HGrModel> models(4);
    FrameRect rect = {0, 0, m_width, m_height};
    FrameLayoutText(m_frameId, text, n, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, LAYOUT_FLAGS,
                    m_textColor, nullptr, &models);
    ASSERT_MSG(models.Count(), "models.Count()");
    // The float holds a single model, so the first is kept and the handles of any others are
    // closed here to avoid a leak.
    for (uint32_t i = 0; i < models.Count(); ++i) {
      if (i == 0)
        m_model = models[0];
      else
        HandleCloseSafe(models[i]);
    }
  }
  Begin();
}

}  // namespace

void AtModelTextStartup() {
  AtFloatStartup();
  // Fills the spline end times, without which Tick would end a text at once.
  AtModelFloatInitSplines();
}

int32_t AtModelTextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const void *record = AtCreateRecord(param);
      ASSERT_MSG(record, "msg.createParam");
      if (!record || !hdr->param)
        return 0;
      auto *at = new (MEM_ALLOC(sizeof(CAtModelText), 0)) CAtModelText(hdr->frameId);
      *hdr->param = at;
      at->Create(record);
      return 0;
    }
    case FRAME_MSG_DECODED_TEXT:
      if (auto *at = AtGet<CAtModelText>(hdr))
        at->Decoded((const FrameDecodedText *)param);
      return 0;
    default:
      return AtModelFloatProc(hdr, param, extra);
  }
}
