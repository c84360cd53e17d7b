// The mission progress display: its container, items and bar controls.
#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmmission.h"

namespace {

// Turns the bars a mission's script opens into frames: the container makes one item per bar with
// the bar id as child code, and an item holds a bar control and a label. The messages only carry
// the bar's id; values, colours and texts are asked from GmMissionSvc().progressBar whenever they
// are needed. The container chooses the orientation from its own shape during layout and sends it
// to the items, which hand it to their bar controls before sizes are measured. An item whose bar
// closes is only faded out and serves again when the same id reopens.
enum : uint32_t {
  MP_ITEM_STYLE = FRAME_STYLE_PARENT_LAYOUT,
  MP_BAR_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_RECALC,
  MP_LABEL_STYLE = 0x80300,
  MP_PROGRESS_STYLE = FRAME_STYLE_FILL_PARENT,
  MP_TEXT_LITERAL = 8,  // shows its literal parameter
  // Tooltip placement: right of the item in the left half, else left.
  MP_TIP_TOP_LEFT = FRAME_TIP_TOP | FRAME_TIP_LEFT,
  MP_TIP_TOP_RIGHT = FRAME_TIP_TOP | FRAME_TIP_RIGHT,
  // The item's background: a grid of thirds.
  MP_ITEM_ART = 0x010241A0,
  MP_ITEM_ART_SIZE = 32,
  MP_ITEM_ART_LAYER = 0,  // redrawn with the frame itself
  MP_ITEM_ART_TEX_OP = 7,
  MP_ITEM_ART_LAYER_FLAGS = 26 - 0x12,
};
constexpr float MP_FADE_IN = 0.2f;
constexpr float MP_FADE_OUT = 0.4f;
constexpr float MP_SMOOTH_TIME = 0.5f;
// The bar's extent across its length: the height of a horizontal bar, the width of a vertical one.
constexpr float MP_THICKNESS = 16;
constexpr float MP_MIN_LENGTH = 150;
constexpr float MP_GAP_HORIZONTAL = 3;
constexpr float MP_GAP_VERTICAL = 2;
constexpr uint32_t MP_TIP_CHARS = 256;

// The id is the first field of the messages' records. Without a record the result is ~0u, an id
// above the range MpClosed accepts.
uint32_t MpBarId(const void *param) {
  return param ? *(const uint32_t *)param : ~0u;
}

// ---- The bar control -------------------------------------------------------------

struct MpBar {
  uint32_t m_frameId = 0;
  uint32_t m_barId = 0;
  // Horizontal until told otherwise, so a first message asking for 0 changes nothing.
  uint32_t m_orientation = 0;
  // Starts at 0, so a smoothed bar glides up from empty to its first value.
  SmoothDamp m_smooth = {MP_SMOOTH_TIME, 0, 0, 0};
};

// Asked anew on each call. MpBarCreate uses the answer to decide on ticks, MpBarRefresh to decide
// what moves the bar.
bool MpSmoothed() {
  return GmMissionSvc().missionId() == GM_MISSION_SMOOTHED;
}

// Copies the held state of the bar to the progress control. It runs at creation, on each change
// message for this bar and, for smoothed bars, on each tick.
void MpBarRefresh(MpBar *b) {
  MissionCliProgressBarInfo info;
  // The bars are the server's: one gone already is logged.
  if (!GmMissionSvc().progressBar(b->m_barId, &info)) {
    LogMsgA(2, "mission progress: bar %u is gone", b->m_barId);
    return;
  }
  const uint32_t bar = FrameGetChild(b->m_frameId, GM_MISSION_PROGRESS_BAR);
  if (!bar)
    return;
  if (!MpSmoothed()) {
    // A negative value would not survive the conversion to unsigned, so it is raised to 0 first. A
    // value of 0.25 becomes 512 of 2048.
    const float value = std::max(info.value, 0.0f);
    CtlProgressSetValue(bar, (uint32_t)std::lround(value * (float)GM_MISSION_PROGRESS_MAX));
    // The bar moves by itself between the server's updates.
    CtlProgressSetIncrementsPerSecond(bar, info.rate * (float)GM_MISSION_PROGRESS_MAX);
  } else {
    // Only the target moves here; the bar shows the current value, which the tick handler brings
    // closer. A change message therefore never makes a smoothed bar jump.
    b->m_smooth.target = info.value;
    const float value = std::max(b->m_smooth.current, 0.0f);
    CtlProgressSetValue(bar, (uint32_t)std::lround(value * (float)GM_MISSION_PROGRESS_MAX));
  }
  // The colour rate travels in the pointer itself, while the two colours below go by address.
  // Those addresses point into the local info and are good only during the call.
  FrameSendMessage(bar, UI_BAR_MSG_COLOR_RATE, (void *)(intptr_t)info.color, nullptr);
  FrameSendMessage(bar, UI_BAR_MSG_COLOR_FILL, &info.uiValues[0], nullptr);
  FrameSendMessage(bar, UI_BAR_MSG_COLOR_BORDER, &info.uiValues[1], nullptr);
}

void MpBarCreate(MpBar *b, const MissionCliProgressBarInfo *info) {
  FrameSetMouseFlags(b->m_frameId, 0, ~0u);
  // Has to be set before MpBarRefresh, which looks the bar up by this id.
  b->m_barId = info->id;
  if (uint32_t bar = FrameCreate(b->m_frameId, MP_PROGRESS_STYLE, GM_MISSION_PROGRESS_BAR,
                                 UiCtlProgressColorProc, nullptr, nullptr))
    CtlProgressSetMax(bar, GM_MISSION_PROGRESS_MAX);
  // Comes after the child and its maximum exist, because the refresh writes a value scaled to that
  // maximum and returns early without the child.
  MpBarRefresh(b);
  FrameRegisterMessage(b->m_frameId, UI_MSG_MISSION_BAR_CHANGED);
  // Only gliding bars need ticks from here; for the others the progress control advances by its
  // own rate.
  if (MpSmoothed())
    FrameRegisterMessage(b->m_frameId, FRAME_MSG_TICK);
}

// ---- The item ----------------------------------------------------------------------

struct MpItem {
  uint32_t m_frameId = 0;
  uint32_t m_barId = 0;
  uint32_t m_orientation = 0;
  bool m_lower = false;
  // Starts false like m_lower, which agrees with the tooltip placement MpItemCreate sets, so
  // MpItemPlaced acts only once the item turns out to be in another half.
  bool m_left = false;
};

// The label's insets.
int32_t MpLabelInsetsProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_GET_INSETS) {
    if (extra)
      *(FrameRect *)extra = {5, 2, 5, 5};
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

void MpItemTexts(MpItem *item, const MissionCliProgressBarInfo &info) {
  // The server's bar must name itself; one that does not keeps its label.
  if (info.caption && *info.caption) {
    if (uint32_t label = FrameGetChild(item->m_frameId, GM_MISSION_PROGRESS_ITEM_LABEL))
      CtlTextSetCodedText(label, info.caption);
  } else {
    LogMsgA(2, "mission progress: bar %u without a label", item->m_barId);
  }
  // This also runs on later changes, so a bar that lost its second caption loses the old tooltip
  // too.
  if (!info.caption2 || !*info.caption2) {
    FrameClearTooltip(item->m_frameId);
    return;
  }
  // A plain text: characters the coded form reserves are left out.
  char16_t plain[MP_TIP_CHARS];
  uint32_t n = 0;
  // Stops one short of the array to leave room for the terminator: at most 255 characters are kept
  // and the rest is cut. Codes below 10 are skipped, so a tab goes and a line feed stays.
  for (const char16_t *c = info.caption2; *c && n + 1 < MP_TIP_CHARS; ++c)
    if (*c >= 10)
      plain[n++] = *c;
  plain[n] = 0;
  const char16_t *coded = TextEncodeIdArgs(MP_TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, plain, 0u);
  uint32_t length = 0;
  while (coded[length])
    ++length;
  // The size is in bytes and includes the terminator: 10 coded characters give 22.
  FrameSetTooltip(item->m_frameId, 0, UiTipTextProc, (void *)coded,
                  (length + 1) * (uint32_t)sizeof(char16_t));
}

// Builds the children before the texts, since MpItemTexts finds the label by its child code and
// skips it when it is not there.
void MpItemCreate(MpItem *item, const MissionCliProgressBarInfo *info) {
  const uint32_t frame = item->m_frameId;
  item->m_barId = info->id;
  // The bar control gets the same info as its create parameter. It points to a local of MpOpened,
  // so item and control take the id from it and do not keep the pointer.
  FrameCreate(frame, MP_BAR_STYLE, GM_MISSION_PROGRESS_ITEM_BAR, GmMissionProgressBarProc,
              (void *)info, nullptr);
  if (uint32_t label = FrameCreate(frame, MP_LABEL_STYLE, GM_MISSION_PROGRESS_ITEM_LABEL,
                                   CtlTextProc, nullptr, nullptr))
    FrameAddClass(label, MpLabelInsetsProc, 0);
  FrameSetTooltipPlacement(frame, MP_TIP_TOP_LEFT, MP_TIP_TOP_RIGHT, {0, 0});
  MpItemTexts(item, *info);
  FrameRegisterMessage(frame, UI_MSG_MISSION_BAR_CHANGED);
}

void MpItemOrient(MpItem *item, uint32_t orientation) {
  ASSERT_MSG(orientation < GM_MISSION_PROGRESS_ORIENTATIONS,
             "orientation < MISSION_PROGRESS_ORIENTATIONS");
  // MpStack sends the orientation on every layout pass. Without the early return for an unchanged
  // one, each pass would invalidate the layout again. The range check also holds where the
  // assertion lets the code go on.
  if (orientation >= GM_MISSION_PROGRESS_ORIENTATIONS || orientation == item->m_orientation)
    return;
  item->m_orientation = orientation;
  if (uint32_t bar = FrameGetChild(item->m_frameId, GM_MISSION_PROGRESS_ITEM_BAR))
    FrameSendMessage(bar, GM_MISSION_PROGRESS_MSG_ORIENT, (void *)(uintptr_t)orientation, nullptr);
  // A vertical bar has no label; MpItemLayout and MpItemMeasure leave it out for the same reason.
  if (uint32_t label = FrameGetChild(item->m_frameId, GM_MISSION_PROGRESS_ITEM_LABEL))
    FrameShow(label, orientation == 0);
  FrameInvalidateLayout(item->m_frameId);
  // Done at once, because MpStack measures the item right after sending the orientation.
  FrameRecalcLayout(item->m_frameId);
}

// The tooltip opens towards the middle of the screen.
void MpItemPlaced(MpItem *item, const FramePlacedRec *placed) {
  FramePoint centre = {};
  // The placed rectangle is relative to the parent, so its centre is converted from there before
  // it is compared with the screen's.
  FrameConvertPoint(&centre, FrameGetParent(item->m_frameId),
                    {placed->x + placed->width / 2, placed->y + placed->height / 2}, 0);
  FramePoint screen = {};
  FrameGetScreenSize(&screen);
  // The y axis points up, so a small y is the lower half. On a screen 800 wide, a centre at x 300
  // is left and gets the right-hand placement as its first choice.
  const bool lower = centre.y < screen.y / 2, left = centre.x < screen.x / 2;
  if (lower == item->m_lower && left == item->m_left)
    return;
  item->m_lower = lower;
  item->m_left = left;
  if (left)
    FrameSetTooltipPlacement(item->m_frameId, MP_TIP_TOP_RIGHT, MP_TIP_TOP_LEFT, {0, 0});
  else
    FrameSetTooltipPlacement(item->m_frameId, MP_TIP_TOP_LEFT, MP_TIP_TOP_RIGHT, {0, 0});
  FrameInvalidateLayout(item->m_frameId);
}

void MpItemDraw(uint32_t frame, const FrameDrawRec *draw) {
  // The background lives on one layer; when only others are dirty it is not added again.
  if (!(draw->dirtyLayers & (1u << MP_ITEM_ART_LAYER)))
    return;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(MP_ITEM_ART, path);
  FrameContentAddArtGridThirds(frame, draw->frameRect, path,
                               Coord2u(MP_ITEM_ART_SIZE, MP_ITEM_ART_SIZE), MP_ITEM_ART_TEX_OP,
                               MP_ITEM_ART_LAYER_FLAGS, MP_ITEM_ART_LAYER, nullptr);
}

void MpItemLayout(MpItem *item, float width, float height) {
  // Both placements work on this one rectangle, the label first, so the bar fills what the label
  // leaves. Swapping them would give the bar the whole item.
  FrameRect r = {0, 0, width, height};
  if (item->m_orientation == 0)
    if (uint32_t label = FrameGetChild(item->m_frameId, GM_MISSION_PROGRESS_ITEM_LABEL))
      FrameMarginsPlace(label, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_HEIGHT,
                        &r, nullptr);
  if (uint32_t bar = FrameGetChild(item->m_frameId, GM_MISSION_PROGRESS_ITEM_BAR))
    FrameMarginsPlace(bar, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
}

FramePoint MpItemMeasure(MpItem *item, float width, float height) {
  FramePoint bar = {}, label = {};
  if (uint32_t b = FrameGetChild(item->m_frameId, GM_MISSION_PROGRESS_ITEM_BAR))
    FrameMeasure(&bar, b, {width, height});
  // A vertical item is as wide as its bar and takes all the height offered. A horizontal one takes
  // all the width and adds the heights: a bar of 16 and a label of 20 make 36.
  if (item->m_orientation != 0)
    return {bar.x, height};
  if (uint32_t l = FrameGetChild(item->m_frameId, GM_MISSION_PROGRESS_ITEM_LABEL))
    FrameMeasure(&label, l, {width, height});
  return {width, bar.y + label.y};
}

// ---- The container -----------------------------------------------------------------

struct MpContainer {
  uint32_t m_frameId = 0;
  // The halves of the parent the display's centre lies in, updated when it is placed; MpStack
  // starts from the edges they name.
  bool m_lower = false;
  bool m_left = false;
};

void MpOpened(MpContainer *c, uint32_t barId) {
  // A bar opened again while its item still fades out fades that item in.
  if (uint32_t item = FrameGetChild(c->m_frameId, (int32_t)barId)) {
    FrameFadeOpacity(item, 0, 1, MP_FADE_IN, 0);
    return;
  }
  MissionCliProgressBarInfo info;
  if (!GmMissionSvc().progressBar(barId, &info)) {
    LogMsgA(2, "mission progress: bar %u opened but not held", barId);
    return;
  }
  if (uint32_t item = FrameCreate(c->m_frameId, MP_ITEM_STYLE, (int32_t)barId,
                                  GmMissionProgressItemProc, &info, nullptr)) {
    // Hidden before the fade starts, so the new item does not show at full opacity first.
    FrameSetOpacity(item, 0);
    FrameFadeOpacity(item, 0, 1, MP_FADE_IN, FRAME_FADE_FROM_SOURCE);
  }
}

// A closed bar's item stays, transparent, in its place.
void MpClosed(MpContainer *c, uint32_t barId) {
  // Ids past the range name no item. The check comes before the cast to a child code, where ~0u
  // would turn into -1.
  if (barId < MISSION_PROGRESS_BARS)
    if (uint32_t item = FrameGetChild(c->m_frameId, (int32_t)barId))
      FrameFadeOpacity(item, 1, 0, MP_FADE_OUT, 0);
}

// Horizontal bars stack away from the screen edge the display is nearest,
// vertical ones stand side by side from it.
void MpStack(MpContainer *c, float width, float height) {
  // Wider than tall means horizontal bars; a square display counts as vertical.
  const bool horizontal = height < width;
  // The cursor is the edge the next item touches. It starts at the near side: 0 at the bottom or
  // left, the full height or width at the top or right.
  float cursor = horizontal ? (c->m_lower ? 0 : height) : (c->m_left ? 0 : width);
  // Faded-out items are still children and keep their room, so the remaining bars do not move when
  // one closes.
  for (uint32_t item = FrameGetRelative(c->m_frameId, FRAME_RELATION_FIRST_CHILD, 0); item;
       item = FrameGetRelative(c->m_frameId, FRAME_RELATION_NEXT_CHILD, item)) {
    // The orientation goes first because the size measured next depends on it.
    FrameSendMessage(item, GM_MISSION_PROGRESS_MSG_ORIENT, (void *)(uintptr_t)(horizontal ? 0 : 1),
                     nullptr);
    FramePoint size = {};
    FrameMeasure(&size, item, {width, height});
    FramePoint at;
    // With items 36 high in the lower half, y is 0 and then 39. In the upper half of a display 200
    // high, the first sits at 164, the cursor drops to 161 and the second sits at 125.
    if (horizontal) {
      at.x = c->m_left ? 0 : width - size.x;
      at.y = c->m_lower ? cursor : cursor - size.y;
      cursor += (c->m_lower ? 1 : -1) * (size.y + MP_GAP_HORIZONTAL);
    } else {
      // The same along x: items 16 wide at the right of a display 100 wide stand at 84 and then at
      // 66.
      at.x = c->m_left ? cursor : cursor - size.x;
      at.y = c->m_lower ? 0 : height - size.y;
      cursor += (c->m_left ? 1 : -1) * (size.x + MP_GAP_VERTICAL);
    }
    FrameSetRect(item, at, size);
  }
}

}  // namespace

int32_t GmMissionProgressProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (MpContainer *c = CtlRecordCreate<MpContainer>(hdr)) {
        c->m_frameId = frame;
        FrameSetMouseFlags(frame, 0, ~0u);
        FrameRegisterMessage(frame, UI_MSG_MISSION_BAR_ADDED);
        FrameRegisterMessage(frame, UI_MSG_MISSION_BAR_REMOVED);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<MpContainer>(hdr);
      break;
    case UI_MSG_MISSION_BAR_ADDED:
      if (MpContainer *c = CtlRecordGet<MpContainer>(hdr); c && param)
        MpOpened(c, MpBarId(param));
      break;
    case UI_MSG_MISSION_BAR_REMOVED:
      if (MpContainer *c = CtlRecordGet<MpContainer>(hdr); c && param)
        MpClosed(c, MpBarId(param));
      break;
    case FRAME_MSG_PLACED:
      if (MpContainer *c = CtlRecordGet<MpContainer>(hdr); c && param) {
        auto *p = (const FramePlacedRec *)param;
        // Compares centres, with y pointing up: in a parent 800 wide, a display at x 10 and 200
        // wide has its centre at 110 and counts as left.
        const bool lower = p->y + p->height / 2 < p->parentHeight / 2;
        const bool left = p->parentWidth / 2 > p->x + p->width / 2;
        // The stacking direction depends on these two flags, so the items are laid out again only
        // when one flips; moving within the same quarter leaves them alone.
        if (lower != c->m_lower || left != c->m_left) {
          c->m_lower = lower;
          c->m_left = left;
          FrameInvalidateLayout(frame);
        }
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (MpContainer *c = CtlRecordGet<MpContainer>(hdr); c && param) {
        auto *layout = (const FrameLayoutRec *)param;
        MpStack(c, layout->clientWidth, layout->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      // Takes all the room offered, however many bars are open; MpStack spreads the items inside
      // it.
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {m->availWidth, m->availHeight};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmMissionProgressItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // On creation param points to the create parameter, which is itself a pointer, hence the
      // double indirection.
      const auto *info = param ? *(const MissionCliProgressBarInfo **)param : nullptr;
      ASSERT_MSG(info, "msg.createParam");
      // Without info no record is made, and the other handlers then find none and do nothing of
      // their own.
      if (!info)
        break;
      if (MpItem *item = CtlRecordCreate<MpItem>(hdr)) {
        item->m_frameId = hdr->frameId;
        MpItemCreate(item, info);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<MpItem>(hdr);
      break;
    case UI_MSG_MISSION_BAR_CHANGED:
      // Every item hears the change of every bar, so the id decides whether this one is meant.
      if (MpItem *item = CtlRecordGet<MpItem>(hdr); item && MpBarId(param) == item->m_barId) {
        MissionCliProgressBarInfo info;
        if (GmMissionSvc().progressBar(item->m_barId, &info))
          MpItemTexts(item, info);
        else
          LogMsgA(2, "mission progress: bar %u changed but not held", item->m_barId);
      }
      break;
    case GM_MISSION_PROGRESS_MSG_ORIENT:
      if (MpItem *item = CtlRecordGet<MpItem>(hdr))
        MpItemOrient(item, (uint32_t)(uintptr_t)param);
      return 1;
    case FRAME_MSG_PLACED:
      if (MpItem *item = CtlRecordGet<MpItem>(hdr); item && param)
        MpItemPlaced(item, (const FramePlacedRec *)param);
      break;
    case FRAME_MSG_DRAW:
      if (param)
        MpItemDraw(hdr->frameId, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (MpItem *item = CtlRecordGet<MpItem>(hdr); item && param) {
        auto *layout = (const FrameLayoutRec *)param;
        MpItemLayout(item, layout->clientWidth, layout->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (MpItem *item = CtlRecordGet<MpItem>(hdr)) {
        auto *m = (FrameMeasureRec *)param;
        if (m && m->desired) {
          *m->desired = MpItemMeasure(item, m->availWidth, m->availHeight);
          return 1;
        }
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmMissionProgressBarProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const auto *info = param ? *(const MissionCliProgressBarInfo **)param : nullptr;
      ASSERT_MSG(info, "msg.createParam");
      if (!info)
        break;
      if (MpBar *b = CtlRecordCreate<MpBar>(hdr)) {
        b->m_frameId = hdr->frameId;
        MpBarCreate(b, info);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<MpBar>(hdr);
      break;
    case UI_MSG_MISSION_BAR_CHANGED:
      if (MpBar *b = CtlRecordGet<MpBar>(hdr); b && MpBarId(param) == b->m_barId)
        MpBarRefresh(b);
      break;
    case GM_MISSION_PROGRESS_MSG_ORIENT:
      // Only the measured size depends on the orientation here, so a real change just asks for a
      // new layout.
      if (MpBar *b = CtlRecordGet<MpBar>(hdr)) {
        const auto orientation = (uint32_t)(uintptr_t)param;
        ASSERT_MSG(orientation < GM_MISSION_PROGRESS_ORIENTATIONS,
                   "orientation < MISSION_PROGRESS_ORIENTATIONS");
        if (orientation < GM_MISSION_PROGRESS_ORIENTATIONS && orientation != b->m_orientation) {
          b->m_orientation = orientation;
          FrameInvalidateLayout(hdr->frameId);
        }
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (MpBar *b = CtlRecordGet<MpBar>(hdr)) {
        auto *m = (FrameMeasureRec *)param;
        if (!m || !m->desired)
          break;
        // The bar asks for at least 150 along its length: with 100 available, a horizontal one
        // wants 150 by 16. MpItemMeasure takes only the thickness from this answer, so the minimum
        // does not widen the item.
        switch (b->m_orientation) {
          case 0:
            *m->desired = {std::max(m->availWidth, MP_MIN_LENGTH), MP_THICKNESS};
            break;
          case 1:
            *m->desired = {MP_THICKNESS, std::max(m->availHeight, MP_MIN_LENGTH)};
            break;
          default:
            ASSERT_ALWAYS("No valid case for switch variable '\"\"'");
            break;
        }
        return 1;
      }
      break;
    case FRAME_MSG_TICK:
      // The mission is checked again on each tick, since the registration from creation outlasts a
      // change of mission.
      if (MpBar *b = CtlRecordGet<MpBar>(hdr); b && param && MpSmoothed()) {
        // The step comes before the refresh, so the value drawn is the one just reached; the
        // refresh then fetches the target for the next tick.
        MathSmoothDamp(&b->m_smooth, ((const FrameTickRec *)param)->raw);
        MpBarRefresh(b);
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
