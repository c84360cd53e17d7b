// Plain floats: a text that rises over its agent at a fixed speed, fading
// in and out along its path, sliding sideways away from the floats already
// shown.
#include <algorithm>
#include <cstddef>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/math.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "yv/ui/game/agenttext/at_internal.h"

namespace {

enum : uint32_t {
  // The id the text child is created with and later looked up by. It isn't 0, so UpdatePlacement
  // finds no child 0 and measures the float's whole frame.
  CHILD_TEXT = 2,
  TEXT_STYLE = 0x184280,
  TEXT_LAYOUT = 16,
};
// Pixels added to the anchor's y, which grows upward, so a float starts 15 below its anchor and
// Tick counts its travel from there.
constexpr float START_OFFSET = -15;
constexpr float MARGIN = 4;
// Far more moves than any pile of floats needs; only broken boxes get here.
constexpr uint32_t MOVES_MAX = 256;

// The two fade limits are fractions of travel, not pixels or seconds.
struct FloatStyle {
  float travel;  // pixels
  float speed;   // pixels per second
  float fadeInEnd;
  float fadeOutStart;
  float unused[3];
};
// Create picks entry 1 when the record's styleFlag is 0, otherwise entry 0. Entry 0 lasts 50 / 40
// = 1.25 seconds, entry 1 lasts 50 / 25 = 2 seconds.
const FloatStyle FLOAT_STYLES[2] = {
    {50, 40, 0.05f, 0.5f, {35, 0, 0.8f}},
    {50, 25, 0.25f, 0.75f, {50, 0, 0.8f}},
};

TList<AtFloatNode> s_floatList;
bool s_floatListSetUp;
// Flips with every new float that has to move: set moves left.
bool s_slideLeft;

bool Overlap(const FrameRect &a, const FrameRect &b) {
  return std::max(a.x0, b.x0) < std::min(a.x1, b.x1) &&
         std::max(a.y0, b.y0) < std::min(a.y1, b.y1);
}

// The list can't link nodes until it knows where the link lies within them, so AtFloatList runs
// this before handing the list out.
void SetUp() {
  if (s_floatListSetUp)
    return;
  s_floatList.SetLinkOffset((int32_t)offsetof(AtFloatNode, m_link));
  s_floatListSetUp = true;
}

}  // namespace

TList<AtFloatNode> &AtFloatList() {
  SetUp();
  return s_floatList;
}

void AtFloatLink(CAtFloat *at) {
  AtFloatList().Link(&at->m_floatNode, LIST_LINK_BEFORE, nullptr);
}

void AtFloatStartup() {
  SetUp();
  s_floatList.UnlinkAll();
  s_slideLeft = false;
}

CAtFloat::~CAtFloat() {
  if (m_floatNode.m_link.IsLinked())
    AtFloatList().Unlink(&m_floatNode);
}

// Shifts the box sideways until it overlaps no listed float. It needs a fresh m_rect, and records
// the shift in m_offset too, because every later UpdatePlacement rebuilds the box from the offset.
void CAtFloat::AvoidFloats(float margin) {
  float sign = 0;
  TList<AtFloatNode> &list = AtFloatList();
  uint32_t moves = 0;
  for (AtFloatNode *other = list.Head(); other && moves < MOVES_MAX;) {
    if (other == &m_floatNode || !Overlap(m_rect, other->m_owner->m_rect)) {
      other = list.Next(other);
      continue;
    }
    // The side alternates with every float that has to move.
    if (!sign) {
      s_slideLeft = !s_slideLeft;
      sign = s_slideLeft ? -1.0f : 1.0f;
    }
    // For two equal boxes at 100..150 the step is 50, giving 50..100 to the left or 150..200 to
    // the right. Touching edges don't count as overlap.
    float d = sign * (m_rect.x1 - other->m_owner->m_rect.x0);
    m_rect.x0 += d;
    m_rect.x1 += d;
    m_offset.x += d;
    m_placement.x += d;
    ++moves;
    // The move may have pushed the box into a float already passed, so the search starts over.
    other = list.Head();
  }
  // The gap goes into the offset alone and takes effect at the next UpdatePlacement.
  if (sign)
    m_offset.x += sign * margin;
}

// With style 1, 2.5 pixels give 0.05 * 255 / 0.25 = 51, and 45 pixels give 0.1 * 255 / 0.25 = 102.
// The travelled distance must not exceed travel, or the last line would round a negative number to
// unsigned; Tick ends the float before that.
uint32_t AtFloatAlpha(uint32_t style, float travelled) {
  const FloatStyle &s = FLOAT_STYLES[style & 1];
  float f = travelled / s.travel;
  if (f < s.fadeInEnd)
    return MathRoundToUnsigned(f * 255 / s.fadeInEnd);
  if (f <= s.fadeOutStart)
    return 255;
  return MathRoundToUnsigned((1 - f) * 255 / (1 - s.fadeOutStart));
}

void CAtFloat::Create(const void *record) {
  const auto *create = (const AtFloatCreate *)record;
  m_agent = create->agent;
  m_kind = create->kind;
  m_color = create->color;
  m_style = create->styleFlag == 0 ? 1 : 0;
  m_offset.y = START_OFFSET;
  m_scale = 1;
  uint32_t text = FrameCreate(m_frameId, TEXT_STYLE, CHILD_TEXT, CtlTextProc, nullptr, nullptr);
  if (text) {
    CtlTextSetColor(text, create->color);
    if (create->codedText)
      CtlTextSetCodedText(text, create->codedText);
    CtlTextSetLayoutParam(text, TEXT_LAYOUT);
    FrameSetTextStyle(text, (int32_t)create->textStyle);
  }
  m_flags |= AT_FLAG_ABOVE_HEAD;
  // Sets m_rect, which AvoidFloats compares with the other floats.
  UpdatePlacement();
  ApplyPlacement();
  AvoidFloats(MARGIN);
  // Keeps the float unseen until its first Tick has set the faded colour; Project shows it again
  // there because the hidden flag is set.
  Hide();
  FrameRegisterMessage(m_frameId, FRAME_MSG_PRE_RENDER);
  AtFloatLink(this);
  FrameEnable(m_frameId, false);
}

void CAtFloat::Tick(float seconds) {
  const FloatStyle &style = FLOAT_STYLES[m_style & 1];
  m_offset.y += style.speed * seconds;
  float t = m_offset.y - START_OFFSET;
  if (t > style.travel) {
    // The destroy message frees this object, so no member may be touched afterwards.
    FrameDestroy(m_frameId);
    return;
  }
  uint32_t alpha = AtFloatAlpha(m_style, t);
  // Replaces only the top byte, the alpha, and keeps the record's colour.
  m_color = (m_color & 0x00ffffff) | (alpha << 24);
  if (uint32_t text = FrameGetChild(m_frameId, CHILD_TEXT))
    CtlTextSetModelColor(text, m_color);
  UpdatePlacement();
  ApplyPlacement();
}

void CAtFloat::Measure(FramePoint *out) {
  *out = {0, 0};
  if (uint32_t text = FrameGetChild(m_frameId, CHILD_TEXT))
    FrameMeasure(out, text, FramePoint{0, 0});
}

int32_t AtFloatCommon(const FrameMsgHdr *hdr, void *param, void *extra) {
  CAtFloat *at = AtGet<CAtFloat>(hdr);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      if (at) {
        // The object was built by placement new in allocated memory, so it is destroyed and freed
        // in two steps, and the slot is cleared for any later message.
        at->~CAtFloat();
        MemFree(at);
        *hdr->param = nullptr;
      }
      return 0;
    case FRAME_MSG_MEASURE:
      if (at && param) {
        auto *rec = (const FrameMeasureRec *)param;
        at->Measure(rec->desired);
      }
      return 0;
    case FRAME_MSG_PRE_RENDER:
      if (at && param)
        at->Tick(((const FrameTickRec *)param)->smoothed);
      return 0;
    default:
      return AtBaseProc(hdr, param, extra);
  }
}

int32_t AtFloatProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    const void *record = AtCreateRecord(param);
    ASSERT_MSG(record, "msg.createParam");
    if (!record || !hdr->param)
      return 0;
    // The slot must be filled before Create runs: placing the float measures its frame, and the
    // measure handler finds the object through the slot.
    auto *at = new (MEM_ALLOC(sizeof(CAtFloat), 0)) CAtFloat(hdr->frameId);
    *hdr->param = at;
    at->Create(record);
    return 0;
  }
  return AtFloatCommon(hdr, param, extra);
}
