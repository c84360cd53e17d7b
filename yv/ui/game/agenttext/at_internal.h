// The agent texts' shared objects: the base that follows an agent on the
// screen, the avoiding texts the avoid pass stacks, and the floats.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"
#include "yv/ui/game/agenttext/at.h"

enum : uint32_t {
  AT_FLAG_BACKGROUND = 0x1,
  AT_FLAG_STRONG_BACKGROUND = 0x2,
  AT_FLAG_HIDDEN = 0x4,
  AT_FLAG_FAMILY_8 = 0x8,  // bubbles: truncate
  AT_FLAG_MOUSE = 0x10,
  AT_FLAG_ABOVE_HEAD = 0x20,
  AT_FLAG_THREE_QUARTERS = 0x40,
  AT_FLAG_FAMILY_80 = 0x80,  // bubbles: time given; plates: marker shown
};

class CAtBase {
public:
  CAtBase(uint32_t frameId, uint32_t agent) : m_agent(agent), m_frameId(frameId) {}
  virtual void UpdatePlacement();
  virtual ~CAtBase() = default;

  // Projects the agent; false (and hidden) when it is gone or off screen.
  bool Project();
  void SetRectFromSize(float width, float height);
  void ApplyPlacement();
  void Hide();
  void Show();

  uint32_t m_agent;
  FramePoint m_placement = {0, 0};
  FrameRect m_rect = {0, 0, 0, 0};
  FramePoint m_anchor = {0, 0};
  uint32_t m_flags = 0;
  uint32_t m_frameId;
  FramePoint m_offset = {0, 0};
  float m_scale = 1;
  uint32_t m_kind = 2;
  uint32_t m_value = 0;

protected:
  // Steps 3 to 5 of the placement with half sizes; the child's part only
  // with a child.
  void PlaceBox(float hw, float hh, uint32_t child);
};

class CAtAvoid;
// The avoid table's links of one avoiding text: the table's lists and the
// sorted list of the pass.
struct AtAvoidNode : THashKeyVal {
  THashLink m_hashLink;
  TLink<AtAvoidNode> m_sortedLink;
  CAtAvoid *m_owner = nullptr;
};

class CAtAvoid : public CAtBase {
public:
  CAtAvoid(uint32_t frameId, uint32_t agent);
  ~CAtAvoid() override;

  AtAvoidNode m_node;
};

class CAtFloat;
// A float's place in the float list.
struct AtFloatNode {
  TLink<AtFloatNode> m_link;
  CAtFloat *m_owner = nullptr;
};

class CAtFloat : public CAtBase {
public:
  CAtFloat(uint32_t frameId) : CAtBase(frameId, 0) { m_floatNode.m_owner = this; }
  ~CAtFloat() override;
  virtual void Tick(float seconds);
  virtual void Create(const void *record);
  virtual void Measure(FramePoint *out);

  // Slides sideways away from the floats already shown.
  void AvoidFloats(float margin);

  uint32_t m_color = 0;
  uint32_t m_style = 0;
  AtFloatNode m_floatNode;
};

constexpr uint32_t FLOATER_SPLINES = 3;

class CAtModelFloat : public CAtFloat {
public:
  CAtModelFloat(uint32_t frameId) : CAtFloat(frameId) {}
  ~CAtModelFloat() override;
  void UpdatePlacement() override;
  void Tick(float seconds) override;
  void Measure(FramePoint *out) override;
  // Scales to the camera distance and slides clear of the other floats once
  // the model and its size are known.
  void Begin();

  FramePoint m_startOffset = {0, 0};
  HGrModel m_model = nullptr;
  float m_width = 0, m_height = 0;
  float m_alpha = 0;
  uint32_t m_otherAgent = 0;
  uint32_t m_spline = 0;
  float m_elapsed = 0;
  float m_baseScale = 1;
  // Where the model's x origin lies in the box at base scale 1.
  float m_originX = 0;
};

// ---- Module state ------------------------------------------------------------------

// The floats in creation order.
TList<AtFloatNode> &AtFloatList();
// Links the float at the end of the float list.
void AtFloatLink(CAtFloat *at);
// The float procs' shared tail: destroy, measure, tick, then the base.
int32_t AtFloatCommon(const FrameMsgHdr *hdr, void *param, void *extra);
void AtFloatStartup();
void AtBaseStartup();
void AtBaseShutdown();
void AtAvoidStartup();
void AtAvoidShutdown();
void AtModelNumberStartup();
void AtModelNumberShutdown();
void AtModelTextStartup();
void AtModelFloatInitSplines();
void AtPartyStartup();
void AtPartyShutdown();
uint32_t AtAvoidCount();

// The shared frame handling: background, hit test, click and hover.
int32_t AtBaseProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AtModelFloatProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The object of an agent text's frame (its instance slot).
template <class T>
T *AtGet(const FrameMsgHdr *hdr) {
  return hdr->param ? (T *)*hdr->param : nullptr;
}

// The create record of FRAME_MSG_CREATE's param.
inline const void *AtCreateRecord(void *param) {
  return param ? *(void **)param : nullptr;
}

// A number's glyphs (0 to 9 digits, 10 minus, 11 plus), its width and the
// left edge of its first glyph, in pixels.
constexpr uint32_t AT_NUMBER_GLYPHS_MAX = 6;
struct AtNumberGlyphs {
  uint32_t count;
  uint32_t glyphs[AT_NUMBER_GLYPHS_MAX];
  float width;
  float firstLeft;
};
void AtNumberLayout(int32_t value, AtNumberGlyphs *out);
// The archive file of the digit texture a number is drawn with.
uint32_t AtNumberTextureFile(uint32_t kind, int32_t value, uint32_t otherAgent);

// The left edge of a bubble's tail from the box's left edge, for the
// agent at agentX from that edge and a box of that width.
float AtMonologTailLeft(float agentX, float width);

// A name plate's opacity at that squared distance from the camera.
float AtNameOpacity(float distanceSq);

// A plain float's alpha after travelled pixels of its style's path.
uint32_t AtFloatAlpha(uint32_t style, float travelled);
// A digit glyph's texture rectangle {s0, t0, s1, t1}.
void AtNumberGlyphRect(uint32_t glyph, float out[4]);

// The squared distance from the camera to the agent as displayed.
float AtCameraDistanceSq(uint32_t agent);
// Saves the loaded view and projection for the projections of this pass.
void AtSaveCamera();
// Length of a terminated text array, without the terminator.
uint32_t AtTextLength(const TArray<char16_t> &text);
