// Name plates: an agent's name and an optional description over the
// agent, fading with the camera distance.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "yv/ui/game/agenttext/at_internal.h"

namespace {

enum : uint32_t {
  CHILD_NAME = 0,
  CHILD_DESC = 1,
  CHILD_STYLE = 0x300,
  FORMAT_ADDED = 0x10,
  // The enum's base type is unsigned, so this is cast back to int32_t before it is compared. A
  // sort key of -2, -1 or more counts as strong, while -3 does not.
  STRONG_FROM = (uint32_t)-2,
  PREF_FULL_OPACITY = 60,
  MARKER_LAYER = 5,
  MARKER_ART = 379423,
  PANEL_ART = 143005,
  ART_TEX_OP = 7,
};
constexpr float WIDTH_MAX = 400;
// Both limits are squared distances, which saves a square root. The fade starts at 1000 units and
// its span of 8000000 ends it at 9000000, which is 3000 units.
constexpr float NEAR_SQ = 1000000;
constexpr float FADE_SQ = 8000000;
constexpr float FAR_OPACITY = 0.55f;

class CAtName : public CAtAvoid {
public:
  CAtName(uint32_t frameId, uint32_t agent) : CAtAvoid(frameId, agent) {}
};

uint32_t Child(const CAtName *at, int32_t code) {
  return FrameGetChild(at->m_frameId, code);
}

// The description frame's own visibility is the record of whether there is a description; SetTexts
// sets it, and Layout and Draw read it here.
bool DescShown(const CAtName *at) {
  uint32_t desc = Child(at, CHILD_DESC);
  return desc && FrameIsShown(desc);
}

void SetLine(uint32_t child, const char16_t *coded, uint32_t color, uint32_t format,
             uint32_t style) {
  CtlTextMlSetCodedText(child, coded);
  // A zero top byte means that no colour was given, so the line keeps the one it has. 0x00FFFFFF
  // is skipped, 0xFFFFFFFF is set.
  if (color >> 24)
    CtlTextMlSetColor(child, color);
  CtlTextMlSetFormat(child, format | FORMAT_ADDED);
  FrameSetTextStyle(child, (int32_t)style);
}

// Name, description, sort key and flags from a record; both at creation
// and on new texts.
void SetTexts(CAtName *at, const AtNameCreate *rec) {
  ASSERT_MSG(rec->codedName, "create.name");
  // Without a name the line keeps its earlier text, whereas a missing description hides its line
  // below.
  if (uint32_t name = Child(at, CHILD_NAME); name && rec->codedName)
    SetLine(name, rec->codedName, rec->nameColor, rec->nameFormat, rec->nameStyle);
  if (uint32_t desc = Child(at, CHILD_DESC)) {
    // A null pointer and an empty string both mean no description.
    bool shown = rec->codedDesc && rec->codedDesc[0];
    if (shown)
      SetLine(desc, rec->codedDesc, rec->descColor, 0, rec->descStyle);
    FrameShow(desc, shown);
  }
  FrameSetZOrder(at->m_frameId, rec->sortKey);
  // Each bit is set or cleared, so a later record can also take away what an earlier one switched
  // on.
  auto flag = [at](uint32_t bit, bool on) {
    at->m_flags = on ? at->m_flags | bit : at->m_flags & ~bit;
  };
  flag(AT_FLAG_STRONG_BACKGROUND, rec->sortKey >= (int32_t)STRONG_FROM);
  flag(AT_FLAG_BACKGROUND, rec->background != 0);
  flag(AT_FLAG_MOUSE, rec->clickable != 0);
}

void UpdateOpacity(CAtName *at) {
  // An agent that is no longer valid has no distance to ask for; the plate keeps its last opacity.
  if (!AtSvc().agentValid(at->m_agent))
    return;
  FrameSetOpacity(at->m_frameId, AtNameOpacity(AtCameraDistanceSq(at->m_agent)));
}

void FollowFullOpacity(CAtName *at) {
  if (AtSvc().prefFlag(PREF_FULL_OPACITY)) {
    // The tick must stop while the preference holds, or the next UpdateOpacity would overwrite the
    // 1. The other branch also updates at once, so the plate does not wait a tick for its opacity.
    FrameUnregisterMessage(at->m_frameId, FRAME_MSG_TICK);
    FrameSetOpacity(at->m_frameId, 1);
  } else {
    FrameRegisterMessage(at->m_frameId, FRAME_MSG_TICK);
    UpdateOpacity(at);
  }
}

void Create(const FrameMsgHdr *hdr, const AtNameCreate *rec) {
  // The object is built in memory from MEM_ALLOC, so the destroy message has to call the
  // destructor and MemFree itself, in that order.
  auto *at = new (MEM_ALLOC(sizeof(CAtName), 0)) CAtName(hdr->frameId, rec->agent);
  *hdr->param = at;
  // Both children must exist before SetTexts, which finds them by their codes and skips one that
  // is absent.
  for (int32_t code : {(int32_t)CHILD_NAME, (int32_t)CHILD_DESC})
    if (uint32_t child =
            FrameCreate(hdr->frameId, CHILD_STYLE, code, CtlTextMlProc, nullptr, nullptr))
      FrameSetMouseFlags(child, 0, ~0u);
  SetTexts(at, rec);
  // The sign test reads bit 31 of the flags, as the state message does later.
  if ((int32_t)AtSvc().agentCharFlags(at->m_agent) < 0)
    at->m_flags |= AT_FLAG_FAMILY_80;
  at->Hide();
  FollowFullOpacity(at);
  FrameRegisterMessage(hdr->frameId, AT_NAME_MSG_TEXTS);
  FrameRegisterMessage(hdr->frameId, AT_MSG_PREF_FLAG);
}

// The name is measured first because the description gets what is left. With a height of 40 and a
// name 14 high, the name spans y 25 to 39 and the description gets 40 - 14 - 6 = 20, from y 1 to
// 21.
void Layout(CAtName *at, const FrameLayoutRec *rec) {
  float width = rec->clientWidth, height = rec->clientHeight;
  float nameHeight = 0;
  if (uint32_t name = Child(at, CHILD_NAME)) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, name, FramePoint{std::min(width - 2, WIDTH_MAX), height - 1});
    FrameSetRect(name, FramePoint{1, height - size.y - 1}, size);
    nameHeight = size.y;
  }
  if (DescShown(at))
    FrameSetRect(Child(at, CHILD_DESC), FramePoint{1, 1},
                 FramePoint{width - 2, height - nameHeight - 6});
}

void LogChildren(const CAtName *at) {
  LogMsgA(2, "AtName with no name or desc; child codes:");
  for (uint32_t child = FrameGetRelative(at->m_frameId, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(at->m_frameId, FRAME_RELATION_NEXT_CHILD, child))
    LogMsgA(2, "%u", (uint32_t)FrameGetCode(child));
}

void Measure(CAtName *at, const FrameMeasureRec *rec) {
  FramePoint avail = {std::min(rec->availWidth, WIDTH_MAX), rec->availHeight};
  uint32_t name = Child(at, CHILD_NAME), desc = Child(at, CHILD_DESC);
  // When a child is absent the children that do exist are logged, and the caller's desired size is
  // left untouched.
  if (!name || !desc) {
    LogChildren(at);
    ASSERT_MSG(name, "name");
    ASSERT_MSG(desc, "desc");
    return;
  }
  // A hidden description stays at zero, which also drops the gap of 5. A name 14 high alone gives
  // 15; with a description 20 high the plate asks for 20 + 14 + 5 + 1 = 40, the height that Layout
  // divides up.
  FramePoint nameSize = {0, 0}, descSize = {0, 0};
  FrameMeasure(&nameSize, name, avail);
  if (FrameIsShown(desc))
    FrameMeasure(&descSize, desc, avail);
  *rec->desired = {std::max(nameSize.x, descSize.x) + 2,
                   descSize.y + nameSize.y + (descSize.y != 0 ? 5.0f : 0.0f) + 1};
}

void Draw(const FrameMsgHdr *hdr, CAtName *at, const FrameDrawRec *draw, void *extra) {
  const FrameRect &r = draw->frameRect;
  // The marker comes before the background test, so a plate without a background can still show
  // it. It is added when its own layer is being redrawn.
  if ((at->m_flags & AT_FLAG_FAMILY_80) && (draw->dirtyLayers & (1u << MARKER_LAYER))) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(MARKER_ART, path);
    float side = r.y1 - r.y0;
    // Width and height both come to side + 10, so the marker stays square. A plate 20 high gets
    // one of 30 x 30, starting 2 inside the plate's x1 edge.
    FrameRect marker = {r.x1 - 2, r.y0 - 3, r.x1 + 8 + side, r.y1 + 7};
    FrameContentAddArt(at->m_frameId, marker, path, Coord2u(32, 32), FramePoint{0, 0},
                       FramePoint{32, 32}, ART_TEX_OP, 0, MARKER_LAYER, nullptr);
  }
  if (!(at->m_flags & AT_FLAG_BACKGROUND))
    return;
  // A plate with the name alone uses the shared background; with a description it draws its own
  // panel, which reaches beyond the frame on all sides.
  if (!DescShown(at)) {
    AtBaseProc(hdr, (void *)draw, extra);
  } else if (draw->dirtyLayers & 1) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(PANEL_ART, path);
    FrameRect panel = {r.x0 - 7, r.y0 - 9, r.x1 + 7, r.y1 + 9};
    FrameContentAddArtGridThirds(at->m_frameId, panel, path, Coord2u(32, 32), ART_TEX_OP, 0, 0,
                                 nullptr);
  }
}

}  // namespace

float AtNameOpacity(float distanceSq) {
  // The clamp keeps near plates at 1 and far ones at 0.55. At 2000 units f is (4000000 - 1000000)
  // / 8000000 = 0.375, giving 0.625 x 0.45 + 0.55 = 0.83125.
  float f = std::clamp((distanceSq - NEAR_SQ) / FADE_SQ, 0.0f, 1.0f);
  return (1 - f) * (1 - FAR_OPACITY) + FAR_OPACITY;
}

int32_t AtNameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Creation is handled before the object is looked up, since there is none yet. Without a record
  // none is made, and later messages leave at the null test.
  if (hdr->msgId == FRAME_MSG_CREATE) {
    const auto *rec = (const AtNameCreate *)AtCreateRecord(param);
    ASSERT_MSG(rec, "msg.createParam");
    if (rec && hdr->param)
      Create(hdr, rec);
    return 0;
  }
  auto *at = AtGet<CAtName>(hdr);
  if (!at)
    return 0;
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      at->~CAtName();
      MemFree(at);
      *hdr->param = nullptr;
      return 0;
    case FRAME_MSG_DRAW:
      if (param)
        Draw(hdr, at, (const FrameDrawRec *)param, extra);
      return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // A child may go away just as part of the plate's own destruction, because the other methods
      // rely on finding both.
      if (rec && rec->notifyId == FRAME_NOTIFY_CHILD_DESTROYING)
        ASSERT_MSG(FrameIsDestroying(hdr->frameId), "FrameIsDestroying(hdr.frameId)");
      return 0;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(at, (const FrameLayoutRec *)param);
      return 0;
    case FRAME_MSG_MEASURE:
      if (param)
        Measure(at, (const FrameMeasureRec *)param);
      return 0;
    case FRAME_MSG_TICK:
      UpdateOpacity(at);
      return 0;
    case AT_NAME_MSG_STATE: {
      const uint32_t *words = (const uint32_t *)param;
      if (!words)
        return 0;
      ASSERT_MSG(words[0] == at->m_agent, "msg.agentId == m_agent");
      // The second word is tested by its sign, so bit 31 alone decides whether the marker shows.
      at->m_flags = (int32_t)words[1] < 0 ? at->m_flags | AT_FLAG_FAMILY_80
                                          : at->m_flags & ~AT_FLAG_FAMILY_80;
      FrameContentInvalidateLayers(hdr->frameId, 1u << MARKER_LAYER);
      return 0;
    }
    case AT_NAME_MSG_TEXTS:
      if (const auto *rec = (const AtNameCreate *)param) {
        SetTexts(at, rec);
        // New texts can change the plate's height, from which the marker's size is taken, so a
        // shown marker is redrawn along with layer 0.
        FrameContentInvalidateLayers(
            hdr->frameId, (at->m_flags & AT_FLAG_FAMILY_80) ? 1u | (1u << MARKER_LAYER) : 1u);
      }
      return 0;
    case AT_MSG_PREF_FLAG:
      if (param && *(const uint32_t *)param == PREF_FULL_OPACITY)
        FollowFullOpacity(at);
      return 0;
    default:
      return AtBaseProc(hdr, param, extra);
  }
}
