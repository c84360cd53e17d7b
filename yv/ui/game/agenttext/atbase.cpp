// The agent texts' base: following an agent on the screen, the shared
// frame handling and the module's start and stop.
#include <cstddef>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grtrans.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/ccchat.h"
#include "yv/chat/chatfilter.h"
#include "yv/char/cli/charcli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/agenttext/at_internal.h"

// The game view hands the agent view's and the chat's records over as they
// come: the create records must read them word for word.
static_assert(sizeof(AtFloatCreate) <= sizeof(AvFloatingMessage) &&
              offsetof(AtFloatCreate, codedText) == offsetof(AvFloatingMessage, text) &&
              offsetof(AtFloatCreate, styleFlag) == offsetof(AvFloatingMessage, word5));
// Equal sizes pin the whole layout, while the <= checks let a create record stop early but never
// read past the end of the record it is laid over.
static_assert(sizeof(AtNumberCreate) == sizeof(AvFloatingMessage) &&
              offsetof(AtNumberCreate, value) == offsetof(AvFloatingMessage, word9));
static_assert(sizeof(AtModelTextCreate) <= sizeof(AvFloatingMessage) &&
              offsetof(AtModelTextCreate, otherAgent) == offsetof(AvFloatingMessage, word7));
static_assert(sizeof(AtNameCreate) == sizeof(AvTagMessage) &&
              offsetof(AtNameCreate, codedDesc) == offsetof(AvTagMessage, secondaryName) &&
              offsetof(AtNameCreate, descStyle) == offsetof(AvTagMessage, secondaryExtra));
static_assert(sizeof(AtMonologCreate) == sizeof(CharCliChatAgentText) &&
              offsetof(AtMonologCreate, displayMs) == offsetof(CharCliChatAgentText, reserved));

namespace {

// The two SELECT codes travel as the first word of AT_MSG_SELECT, followed by the agent.
enum : uint32_t {
  SELECT_DUE_TO_CLICK = 2,
  SELECT_DOUBLE_CLICK = 3,
  BACKGROUND_FLAGS = 992,
};
// World units, subtracted from z together with the agent's height, or three quarters of it; z
// grows downward, so this moves the point up.
constexpr float HEAD_CLEARANCE = 12;
// World units added to z, which puts the point slightly below the agent's position.
constexpr float FEET_LIFT = 2;
constexpr float BOX_PAD = 3;
constexpr float HIT_PAD = 10;

// Entry 1 serves texts with AT_FLAG_STRONG_BACKGROUND, entry 0 the others. Both are null outside
// the span between startup and shutdown, which the asserts there rely on.
HGrMaterial s_backgroundMaterial[2];
uint32_t s_refCount;
// The camera of the last avoid pass: the floats tick from the frame
// system's pre-draw, where the view's own transforms are not loaded.
GrMatrix s_camera[2];
// False until the first AtSaveCamera after a start; Project then falls back on the transforms
// loaded at the moment of the call.
bool s_cameraSaved;

const AtServices DEFAULT_SERVICES = {
    .agentValid = AvValidate,
    .agentPosition = [](uint32_t agent, float out[3]) { AvGetPosition(out, agent); },
    .agentHeight = AvGetHeight,
    .agentCharFlags = AvGetCharFlags,
    .agentAllegiance = AvGetCharAllegiance,
    .playerAgent = CharCliPlayerGetAgent,
    .prefFlag = PrefGetFlag,
    .prefValue = PrefGetValue,
    .chatFilterLevel = PrefGetChatFilter,
    .filterText = ChatFilterText,
};
// Never null, because AtSetServices turns null into the defaults; AtSvc dereferences it unchecked.
const AtServices *s_services = &DEFAULT_SERVICES;

const AtViewHost DEFAULT_VIEW_HOST = {
    .viewSize = [](float out[2]) { out[0] = out[1] = 0; },
    .cameraPosition = [](float out[3]) { out[0] = out[1] = out[2] = 0; },
    .agentDollProc = nullptr,
};
const AtViewHost *s_viewHost = &DEFAULT_VIEW_HOST;

void Broadcast(uint32_t msgId, void *param) {
  FrameBroadcastMessage(msgId, param, nullptr);
}

// Coordinates are the frame's own, from 0 to the client size, so the rectangle needs no update
// when the text moves. Nothing is added unless layer 0 is dirty.
void DrawBackground(const CAtBase *at, const FrameDrawRec *draw) {
  if (!(at->m_flags & AT_FLAG_BACKGROUND) || !(draw->dirtyLayers & 1))
    return;
  HGrMaterial material = s_backgroundMaterial[(at->m_flags & AT_FLAG_STRONG_BACKGROUND) ? 1 : 0];
  FrameRect rect = {0, 0, draw->clientSize[0], draw->clientSize[1]};
  FrameContentAddMaterial(at->m_frameId, rect, material, FramePoint{1, 1}, FramePoint{0, 0}, 0,
                          nullptr);
}

// Narrows the mouse area of a text. Where no rule below applies, the result the caller put in the
// record stands.
void HitTest(const CAtBase *at, const FrameHitTestRec *hit) {
  if (!hit->result)
    return;
  if (!(at->m_flags & AT_FLAG_MOUSE)) {
    *hit->result = 0;
    return;
  }
  // With a second child showing, only the first one, at the top left, should react. Since y grows
  // upward, its area is measured down from the frame's height: in a frame 60 high with a first
  // child 20 high, y must exceed 60 - (20 + 10) = 30.
  uint32_t first = FrameGetChild(at->m_frameId, 0);
  uint32_t second = FrameGetChild(at->m_frameId, 1);
  if (first && second && FrameIsShown(second)) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, first, FramePoint{0, 0});
    bool inside = hit->x < size.x + HIT_PAD && hit->y > hit->height - (size.y + HIT_PAD);
    *hit->result = inside ? 1 : 0;
  }
}

void MouseDown(const CAtBase *at, const FrameMouseMsg *mouse) {
  if (!(at->m_flags & AT_FLAG_MOUSE) || !AtSvc().agentValid(at->m_agent) || mouse->button != 0)
    return;
  // The pair lives on the stack, so a listener has to copy what it needs while it handles the
  // message.
  uint32_t select[2] = {mouse->doubleClick ? SELECT_DOUBLE_CLICK : SELECT_DUE_TO_CLICK,
                        at->m_agent};
  Broadcast(AT_MSG_SELECT, select);
}

void MouseOver(const CAtBase *at, bool entered) {
  if (!(at->m_flags & AT_FLAG_MOUSE) || !AtSvc().agentValid(at->m_agent))
    return;
  // The agent id itself is packed into the pointer, so listeners must not dereference it; 0 means
  // the mouse left.
  Broadcast(AT_MSG_HOVER, (void *)(uintptr_t)(entered ? at->m_agent : 0));
}

}  // namespace

// ---- CAtBase ----------------------------------------------------------------------

bool CAtBase::Project() {
  // Computes m_anchor, the agent's point in pixels of the parent frame, and returns false when
  // there is no such point. Hiding and showing happen here too, only on a change of state, so
  // FrameShow isn't called every pass.
  const AtServices &svc = AtSvc();
  // A missing agent only hides the text. The frame and object stay, so the text returns by itself
  // if the agent does. The check must precede the position and height calls, which are made
  // without one.
  if (!svc.agentValid(m_agent)) {
    if (!(m_flags & AT_FLAG_HIDDEN))
      Hide();
    return false;
  }
  float p[3];
  svc.agentPosition(m_agent, p);
  float h = svc.agentHeight(m_agent);
  // z grows downward.
  if (m_flags & AT_FLAG_ABOVE_HEAD)
    p[2] -= h + HEAD_CLEARANCE;
  else if (m_flags & AT_FLAG_THREE_QUARTERS)
    p[2] -= 0.75f * h + HEAD_CLEARANCE;
  else
    p[2] += FEET_LIFT;
  float v[3], c[3];
  // The saved matrices go from world to view to projection in two steps, with v between them. The
  // fallback does the same in place, overwriting points, hence the copy of p.
  if (s_cameraSaved) {
    GrMatrixTransformPoint(v, &s_camera[GR_TRANSFORM_VIEW], p);
    GrMatrixTransformPoint(c, &s_camera[GR_TRANSFORM_PROJECTION], v);
  } else {
    float points[1][3] = {{p[0], p[1], p[2]}};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, points);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, points);
    memcpy(c, points[0], sizeof c);
  }
  // The third component is the divisor. Negative means behind the camera, and zero is excluded
  // because of the division below.
  if (c[2] >= 0 && c[2] != 0) {
    float x = c[0] / c[2], y = c[1] / c[2];
    if (x >= -1 && x <= 1 && y >= -1 && y <= 1) {
      if (m_flags & AT_FLAG_HIDDEN)
        Show();
      FramePoint size = {0, 0};
      FrameGetPlacement(FrameGetParent(m_frameId), nullptr, &size, nullptr, nullptr);
      // Maps -1..1 onto the parent's size: in a parent of 800 x 600, x = 0 and y = 0 give (400,
      // 300), and x = 0.99 gives 796. PlaceBox clamps against the host's viewSize instead, so the
      // parent has to cover the same area.
      m_anchor = {(x + 1) / 2 * size.x, (y + 1) / 2 * size.y};
      return true;
    }
  }
  if (!(m_flags & AT_FLAG_HIDDEN))
    Hide();
  return false;
}

// Centres a box with half sizes hw and hh on the anchor plus m_offset, then sets m_rect, used for
// overlap tests, and m_placement, the frame's origin.
void CAtBase::PlaceBox(float hw, float hh, uint32_t child) {
  float x0 = m_offset.x + m_anchor.x - hw, x1 = m_offset.x + m_anchor.x + hw;
  float y0 = m_offset.y + m_anchor.y - hh, y1 = m_offset.y + m_anchor.y + hh;
  float view[2];
  AtView().viewSize(view);
  // Only x is clamped, to 1..width - 1. With a view 800 wide, a box at 746..846 moves by 47 to
  // 699..799. The right edge wins: a box 1000 wide at -100..900 ends at -201..799, since the left
  // test is skipped after a right shift.
  if (x1 > view[0] - 1) {
    float d = x1 - view[0] + 1;
    x0 -= d;
    x1 -= d;
  } else if (x0 < 1) {
    float d = 1 - x0;
    x0 += d;
    x1 += d;
  }
  m_rect = {x0, y0, x1, y1};
  m_placement = {x0, y0};
  if (child) {
    // Child 0 sits on the box; the rest of the frame hangs below it.
    FramePoint whole = {0, 0}, first = {0, 0};
    // The pads cancel, so the origin drops by the height of everything below child 0: a whole of
    // 50 with a first child of 20 lowers it by 30. m_rect still covers only child 0's box, so the
    // avoid pass ignores the hanging part.
    FrameMeasure(&whole, m_frameId, FramePoint{0, 0});
    FrameMeasure(&first, child, FramePoint{0, 0});
    m_placement.y -= (whole.y + BOX_PAD) - (first.y + BOX_PAD);
  }
}

void CAtBase::UpdatePlacement() {
  // On failure m_rect and m_placement keep their old values; the text is hidden then, and the
  // avoid pass leaves hidden texts out of its sorted list.
  if (!Project())
    return;
  uint32_t child = FrameGetChild(m_frameId, 0);
  FramePoint size = {0, 0};
  FrameMeasure(&size, child ? child : m_frameId, FramePoint{0, 0});
  PlaceBox((size.x + BOX_PAD) / 2, (size.y + BOX_PAD) / 2, child);
}

void CAtBase::SetRectFromSize(float width, float height) {
  PlaceBox(width / 2, height / 2, 0);
}

// Kept apart from UpdatePlacement so that the avoid pass can raise m_placement before the frame
// moves.
void CAtBase::ApplyPlacement() {
  FrameMove(m_frameId, m_placement);
}

// The flag and the frame's visibility must change together, because Project decides from the flag
// alone whether to call Show or Hide.
void CAtBase::Hide() {
  m_flags |= AT_FLAG_HIDDEN;
  FrameShow(m_frameId, false);
}

void CAtBase::Show() {
  m_flags &= ~AT_FLAG_HIDDEN;
  FrameShow(m_frameId, true);
}

// ---- Module -------------------------------------------------------------------------

void AtBaseStartup() {
  // A second start without a shutdown between would overwrite live material handles.
  ASSERT_MSG(!s_backgroundMaterial[0], "!s_backgroundMaterial[0]");
  ASSERT_MSG(!s_backgroundMaterial[1], "!s_backgroundMaterial[1]");
  ASSERT_MSG(!s_refCount, "!s_refCount");
  s_backgroundMaterial[0] = GrBuildSolidMaterial(0x40000000, BACKGROUND_FLAGS, 0);
  s_backgroundMaterial[1] = GrBuildSolidMaterial(0x80000000, BACKGROUND_FLAGS, 0);
  s_cameraSaved = false;
}

void AtBaseShutdown() {
  ASSERT_MSG(s_backgroundMaterial[0] && s_backgroundMaterial[1], "s_backgroundMaterial");
  // Taken by reference so that the stored handles are cleared, as the next startup asserts.
  for (HGrMaterial &material : s_backgroundMaterial) {
    HandleCloseSafe(material);
    material = nullptr;
  }
  s_cameraSaved = false;
}

// Copies the matrices rather than keeping pointers, since other transforms are loaded by the time
// the floats tick.
void AtSaveCamera() {
  GrMatrixCopy(&s_camera[GR_TRANSFORM_PROJECTION], GrTransformGetMatrix(GR_TRANSFORM_PROJECTION));
  GrMatrixCopy(&s_camera[GR_TRANSFORM_VIEW], GrTransformGetMatrix(GR_TRANSFORM_VIEW));
  s_cameraSaved = true;
}

// The agent must be valid; its position is read unchecked. The result stays squared, so an offset
// of (3, 4, 0) gives 25.
float AtCameraDistanceSq(uint32_t agent) {
  float eye[3], p[3];
  AtView().cameraPosition(eye);
  AtSvc().agentPosition(agent, p);
  float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
  return dx * dx + dy * dy + dz * dz;
}

// Counts up to the first terminator or the end of the array, whichever comes first: an empty array
// gives 0, and characters after a terminator don't count.
uint32_t AtTextLength(const TArray<char16_t> &text) {
  uint32_t n = 0;
  while (n < text.Count() && text[n])
    ++n;
  return n;
}

void AtStartup() {
  AtBaseStartup();
  AtAvoidStartup();
  AtFloatStartup();
  AtModelNumberStartup();
  AtModelTextStartup();
  AtPartyStartup();
}

void AtShutdown() {
  AtBaseShutdown();
  AtAvoidShutdown();
  AtModelNumberShutdown();
  AtPartyShutdown();
}

int32_t AtBaseProc(const FrameMsgHdr *hdr, void *param, void *) {
  // The slot is empty before the object is made and after it is destroyed; such messages are
  // ignored.
  CAtBase *at = AtGet<CAtBase>(hdr);
  if (!at)
    return 0;
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW:
      if (param)
        DrawBackground(at, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_HIT_TEST_CLIENT:
      if (param)
        HitTest(at, (const FrameHitTestRec *)param);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (param)
        MouseDown(at, (const FrameMouseMsg *)param);
      break;
    case FRAME_MSG_MOUSE_OVER:
      MouseOver(at, param != nullptr);
      break;
    default:
      break;
  }
  return 0;
}

// ---- Seams --------------------------------------------------------------------------

const AtServices *AtSetServices(const AtServices *services) {
  // The previous table is returned so that a caller can put it back later.
  const AtServices *previous = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const AtServices *AtDefaultServices() {
  return &DEFAULT_SERVICES;
}

const AtServices &AtSvc() {
  return *s_services;
}

const AtViewHost *AtSetViewHost(const AtViewHost *host) {
  const AtViewHost *previous = s_viewHost;
  s_viewHost = host ? host : &DEFAULT_VIEW_HOST;
  return previous;
}

const AtViewHost &AtView() {
  return *s_viewHost;
}
