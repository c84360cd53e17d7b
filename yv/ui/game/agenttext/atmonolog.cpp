// Speech bubbles: what an agent says, over its head, for a time that grows
// with the text, then faded out. The text is drawn as plain text: markup in
// another player's speech stays what it is.
#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/game/agenttext/at_internal.h"

namespace {

enum : uint32_t {
  CHILD_TEXT = 3,
  TEXT_STYLE = 0x100001,
  TIMER_SHOW = 0,
  // A text of 32 characters or more is cut to 28 plus three dots, so a shortened text is 31 long
  // and stays within this limit.
  TRUNCATE_ABOVE = 31,
  TRUNCATE_KEEP = 28,
  WIDTH_MAX = 256,
  BUBBLE_FILE = 144538,
  BUBBLE_TEXTURE_FLAGS = 48,
  TEX_OP = 7,
  LAYER_VALUE = 402,
  MATERIAL_FLAGS = 992,
  FVF_XYZ_UV = 257,
};
// A text of 40 characters stays for 1 + 40 * 0.075 = 4 seconds before the fade starts.
constexpr float READ_SECONDS_BASE = 1;
constexpr float READ_SECONDS_PER_CHAR = 0.075f;
constexpr float FADE_SECONDS = 1;
constexpr float TAIL_HEIGHT = 10;
constexpr float TAIL_WIDTH = 8;
constexpr float BORDER = 4;
constexpr float TAIL_RIGHT_CLEARANCE = 12;

// m_text holds what is shown, already filtered. m_unfiltered keeps the decoded text as it came,
// because filtering loses characters and a new filter level has to start from the full text.
class CAtMonolog : public CAtAvoid {
public:
  CAtMonolog(uint32_t frameId, uint32_t agent) : CAtAvoid(frameId, agent) {}

  TArray<char16_t> m_text{128};
  TArray<char16_t> m_unfiltered{128};
};

bool Truncating(const CAtMonolog *at) {
  return (at->m_flags & AT_FLAG_FAMILY_8) != 0;
}

void Filter(CAtMonolog *at, uint32_t level) {
  AtMonologFilterText(&at->m_text, level, Truncating(at));
}

void Create(const FrameMsgHdr *hdr, const AtMonologCreate *create) {
  auto *at = new (MEM_ALLOC(sizeof(CAtMonolog), 0)) CAtMonolog(hdr->frameId, create->agent);
  *hdr->param = at;
  if (create->truncate)
    at->m_flags |= AT_FLAG_FAMILY_8;
  // A given time starts to run now, before the text has arrived, and the flag stops TextArrived
  // from setting the timer again. With 0 the time follows from the text length.
  if (create->displayMs) {
    FrameSetTimer(hdr->frameId, TIMER_SHOW, (float)create->displayMs / 1000);
    at->m_flags |= AT_FLAG_FAMILY_80;
  }
  uint32_t text = FrameCreate(hdr->frameId, TEXT_STYLE, CHILD_TEXT, CtlTextProc, nullptr, nullptr);
  if (text) {
    if (create->codedText)
      CtlTextSetCodedText(text, create->codedText);
    CtlTextSetModelColor(text, 0xffffffff);
  }
  FrameRegisterMessage(hdr->frameId, FRAME_MSG_PRE_RENDER);
  FrameRegisterMessage(hdr->frameId, AT_MSG_CHAT_FILTER);
  FrameEnable(hdr->frameId, false);
  at->m_flags |= AT_FLAG_ABOVE_HEAD;
}

// Runs when the text child reports its text decoded. It keeps the raw copy, filters the shown one,
// starts the reading timer if no fixed time was given and shows the bubble, which was hidden until
// now.
void TextArrived(CAtMonolog *at) {
  uint32_t child = FrameGetChild(at->m_frameId, CHILD_TEXT);
  if (!child)
    return;
  CtlTextGetText(child, &at->m_text);
  // The string functions used later need a terminator, so one is added if the child's text lacks
  // it.
  if (!at->m_text.Count() || at->m_text[at->m_text.Count() - 1])
    at->m_text.Add(0);
  at->m_unfiltered.Trunc(0);
  // Must come before Filter, which changes m_text in place.
  at->m_unfiltered.Append(at->m_text.Ptr(), at->m_text.Count());
  Filter(at, AtSvc().chatFilterLevel());
  // Counts the filtered text, so dropped codes and cut-off characters add no reading time.
  if (!(at->m_flags & AT_FLAG_FAMILY_80))
    FrameSetTimer(at->m_frameId, TIMER_SHOW,
                  READ_SECONDS_BASE + READ_SECONDS_PER_CHAR * (float)AtTextLength(at->m_text));
  at->Show();
  FrameContentInvalidate(at->m_frameId);
}

// Does nothing before the text has arrived. The timer is left alone, so a change of filter does
// not lengthen the bubble's life.
void FilterChanged(CAtMonolog *at, const uint32_t *level) {
  if (!level || !AtTextLength(at->m_text) || !at->m_unfiltered.Count())
    return;
  at->m_text.Trunc(0);
  at->m_text.Append(at->m_unfiltered.Ptr(), at->m_unfiltered.Count());
  Filter(at, *level);
  FrameContentInvalidate(at->m_frameId);
}

void Measure(const CAtMonolog *at, const FrameMeasureRec *rec) {
  float size[2] = {0, 0};
  if (AtTextLength(at->m_text)) {
    // Lines wrap at 256 or at the available width, whichever is smaller. The 2 added below leaves
    // some slack around the measured text.
    FrameRect limit = {0, 0, std::min(rec->availWidth, (float)WIDTH_MAX), rec->availHeight};
    FrameMeasureText(size, at->m_frameId, at->m_text.Ptr(), (uint32_t)-1, &limit, 0,
                     FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
  }
  *rec->desired = {size[0] + 2, size[1] + 2};
}

// Stretches one texture over a grid of 6 by 4 points: the borders and the tail keep their size,
// and the cells between them take up the rest. The tail column moves with the agent.
void Draw(const CAtMonolog *at, const FrameDrawRec *draw) {
  if (!(draw->dirtyLayers & 1))
    return;
  const FrameRect &r = draw->frameRect;
  // The anchor less the placement is the agent's x within the bubble.
  float f = AtMonologTailLeft(at->m_anchor.x - at->m_placement.x, r.x1 - r.x0);
  const float xs[6] = {r.x0, r.x0 + BORDER, r.x0 + f, r.x0 + f + TAIL_WIDTH, r.x1 - BORDER, r.x1};
  const float ys[4] = {r.y0, r.y0 + TAIL_HEIGHT, r.y1 - BORDER, r.y1};
  const float us[6] = {0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1};
  const float vs[4] = {0, 0.0625f, 0.84375f, 1};
  float vertices[24][5];
  for (uint32_t row = 0; row < 4; ++row)
    for (uint32_t col = 0; col < 6; ++col) {
      float *v = vertices[row * 6 + col];
      v[0] = xs[col];
      v[1] = ys[row];
      v[2] = 0;
      v[3] = us[col];
      v[4] = vs[row];
    }
  // 3 rows of 5 cells with 6 indices each make 90. The cell in row 1, column 2 has the corners 8,
  // 9, 14 and 15.
  uint16_t indices[90];
  uint32_t n = 0;
  for (uint32_t row = 0; row < 3; ++row)
    for (uint32_t col = 0; col < 5; ++col) {
      uint16_t a = (uint16_t)(row * 6 + col), b = (uint16_t)(a + 1), c = (uint16_t)(a + 6),
               d = (uint16_t)(a + 7);
      for (uint16_t i : {a, b, c, c, b, d})
        indices[n++] = i;
    }
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(BUBBLE_FILE, path);
  HGrTexture texture = GrTextureLoad(path, BUBBLE_TEXTURE_FLAGS);
  const uint32_t texOp = TEX_OP, texFlags = LAYER_VALUE;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
  HHandle geometry = GrGeosetCreate(24, FVF_XYZ_UV, vertices, 90, indices, 0);
  // Without geometry or material the bubble itself is left out, but the text below is still added.
  if (geometry && material) {
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    // Puts the frame's opacity into the top byte, so the bubble fades with its frame: 0.5 gives
    // 127, or 0x7fffffff.
    uint32_t color = 0x00ffffff | (uint32_t)std::floor(FrameGetOpacity(at->m_frameId) * 255) << 24;
    GrModelSetColor(model, &color);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    FrameContentAddModels(at->m_frameId, 1, &model, 0);
    HandleCloseSafe(model);
  }
  HandleCloseSafe(geometry);
  HandleCloseSafe(material);
  HandleCloseSafe(texture);
  if (AtTextLength(at->m_text))
    FrameContentAddText(at->m_frameId, at->m_text.Ptr(), AtTextLength(at->m_text),
                        draw->clientRect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0xffffffff, nullptr,
                        nullptr, FRAME_CONTENT_LAYER_TEXT);
}

// Drops ";code" from every well-formed "[name;code]" up to the first
// malformed group.
void DropTemplateCodes(TArray<char16_t> *out, const char16_t *text) {
  // "[Build;abc] hi" becomes "[Build] hi". A group without a code counts as malformed, so "[x]
  // [a;b]" is copied unchanged.
  const char16_t *p = text;
  for (;;) {
    const char16_t *open = StrChr(p, u'[');
    if (!open)
      break;
    const char16_t *semi = open + 1;
    while (*semi && *semi != u';' && *semi != u']')
      ++semi;
    // Stops on a missing semicolon or an empty name. The rest, from p on, is then copied as it is.
    if (*semi != u';' || semi == open + 1)
      break;
    const char16_t *close = StrChr(semi, u']');
    if (!close || close == semi + 1)
      break;
    out->Append(p, (uint32_t)(semi - p));
    out->Add(u']');
    p = close + 1;
  }
  // The extra character is the terminator, so the output is a complete string even for empty
  // input.
  out->Append(p, StrLen(p) + 1);
}

// Removes every "<p>" up to the first other "<".
void DropParagraphs(TArray<char16_t> *out, const char16_t *text) {
  const char16_t *p = text;
  for (;;) {
    const char16_t *lt = StrChr(p, u'<');
    // The checks run in order, so a "<" at the very end fails on lt[1] and lt[2] is not read.
    // "<p>a<b>c<p>" becomes "a<b>c<p>".
    if (!lt || lt[1] != u'p' || lt[2] != u'>')
      break;
    out->Append(p, (uint32_t)(lt - p));
    p = lt + 3;
  }
  out->Append(p, StrLen(p) + 1);
}

}  // namespace

// Centres the 8-wide tail on the agent and keeps it off the borders. At width 100, an agent at 50
// gives 46, one at 2 gives 4 and one at 95 gives 88, so the tail ends at 96. In a very narrow
// bubble the left border wins.
float AtMonologTailLeft(float agentX, float width) {
  float t = std::max(std::min(agentX, width), 0.0f);
  return std::max(std::min(t - BORDER, width - TAIL_RIGHT_CLEARANCE), BORDER);
}

// Codes and paragraph marks are dropped before the filter and the cut, so they do not use up the
// 31 characters. The text is changed in place and ends with its terminator.
void AtMonologFilterText(TArray<char16_t> *text, uint32_t filterLevel, bool truncate) {
  if (!text->Count() || (*text)[text->Count() - 1])
    text->Add(0);
  TArray<char16_t> first(128), second(128);
  DropTemplateCodes(&first, text->Ptr());
  DropParagraphs(&second, first.Ptr());
  AtSvc().filterText(second.Ptr(), filterLevel);
  // Measured again because the filter works on the buffer and may have changed the length.
  uint32_t length = StrLen(second.Ptr());
  if (truncate && length > TRUNCATE_ABOVE) {
    second.Trunc(TRUNCATE_KEEP);
    // Four characters: the three dots and the terminator that Trunc has just cut off.
    second.Append(u"...", 4);
  } else {
    second.Trunc(length + 1);
  }
  ASSERT_MSG(text->Count() >= second.Count(), "text->Count() >= newText.Count()");
  text->Trunc(0);
  text->Append(second.Ptr(), second.Count());
}

int32_t AtMonologProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      // Bubbles start hidden, until their text arrives.
      if (param && ((FrameBaseClassQuery *)param)->style)
        *((FrameBaseClassQuery *)param)->style |= FRAME_STYLE_HIDDEN;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE: {
      const auto *create = (const AtMonologCreate *)AtCreateRecord(param);
      ASSERT_MSG(create, "msg.createParam");
      if (create && hdr->param)
        Create(hdr, create);
      return 0;
    }
    default:
      break;
  }
  // Class query and creation are dealt with above because the object does not exist yet at that
  // point. The messages below need it and are ignored without it.
  auto *at = AtGet<CAtMonolog>(hdr);
  if (!at)
    return 0;
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // The object was built by placement new in MEM_ALLOC memory, so it is destroyed by hand and
      // freed with MemFree. The frame's pointer is then cleared so that later messages find no
      // object.
      at->~CAtMonolog();
      MemFree(at);
      *hdr->param = nullptr;
      return 0;
    case FRAME_MSG_DRAW:
      if (param)
        Draw(at, (const FrameDrawRec *)param);
      return 0;
    case FRAME_MSG_GET_INSETS:
      // Keeps the content below the tail strip and inside the borders, matching the grid lines in
      // Draw.
      if (extra)
        *(FrameRect *)extra = {BORDER, TAIL_HEIGHT, BORDER, BORDER};
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec && rec->childCode == (int32_t)CHILD_TEXT && rec->notifyId == CTLTEXT_NOTIFY_DECODED)
        TextArrived(at);
      return 0;
    }
    case FRAME_MSG_MEASURE:
      if (param)
        Measure(at, (const FrameMeasureRec *)param);
      return 0;
    case FRAME_MSG_TIMER:
      // Time is up: the bubble fades from 1 to 0 in one second, and the fade then destroys the
      // frame.
      if (param && ((const FrameTimerMsg *)param)->timerId == TIMER_SHOW)
        FrameFadeOpacity(hdr->frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
      return 0;
    case AT_MSG_CHAT_FILTER:
      FilterChanged(at, (const uint32_t *)param);
      return 0;
    default:
      return AtBaseProc(hdr, param, extra);
  }
}
