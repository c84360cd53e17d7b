// The placement frame, the stat line and the small skins beside them.
#include "yv/ui/controls/uiplace.h"

#include <cstdlib>

#include "engine/controls/ctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/uiapi.h"

namespace {

enum : uint32_t {
  NO_CENTRE_STYLE = 0x800,  // a window style: anchored to its nearest edges, never centred
  KEY_DOWN = 28,
  KEY_LEFT = 29,
  KEY_RIGHT = 30,
  KEY_UP = 31,
  PATTERN_SOLID = 0xffffffff,
  PATTERN_DASHED = 0x0f0f0f0f,
  LAYER_OUTLINE = 0,
  LAYER_TITLE = 3,
};
constexpr float HANDLE_HALF = 4.0f;
// The square of 8 units, compared with a squared distance so that no root is needed.
constexpr float SIZE_SLACK_SQUARED = 64.0f;

// The state of one placement frame. The waiting flag is set and cleared together with the tick
// registration, in StartWaiting and Sync, and should not be changed alone. The member dragged
// keeps the last pressed hit code for Placed, and stored keeps the preference as it was at
// creation, for the double click that undoes the changes.
struct Place {
  bool m_waitingForClientPosition = false;
  int32_t childCode = 0;
  uint32_t dragged = 0;
  uint32_t frameId = 0;
  uint32_t prefId = 0;
  PrefWindow stored = {};
};

// Looks the window up anew on each call instead of keeping its id, so a window that was destroyed
// or not yet created gives 0. Callers have to check for that.
uint32_t GameWindow(const Place *place) {
  uint32_t parent = FrameGetParent(place->frameId);
  return parent ? FrameGetChild(parent, place->childCode) : 0;
}

// The anchor depends on where the window lies in its container, so it is worked out again whenever
// the position or size changes.
uint32_t Anchor(uint32_t window, const FramePoint &pos, const FramePoint &size) {
  FramePoint container = {0, 0};
  FrameGetPlacement(window, nullptr, nullptr, &container, nullptr);
  return UiCalcAnchor(pos, size, container, FrameTestStyles(window, NO_CENTRE_STYLE) != 0);
}

// Ticks are wanted only while waiting; the next one calls Sync again.
void StartWaiting(Place *place) {
  place->m_waitingForClientPosition = true;
  FrameRegisterMessage(place->frameId, FRAME_MSG_TICK);
}

// Copies the window's rectangle to the placement frame; Placed goes the other way. A window that
// is missing or has a zero width or height cannot be copied, so the frame waits and tries again on
// each tick until it succeeds.
void Sync(Place *place) {
  uint32_t window = GameWindow(place);
  FramePoint pos = {0, 0}, size = {0, 0};
  if (window)
    FrameGetPlacement(window, &pos, &size, nullptr, nullptr);
  if (!window || size.x == 0 || size.y == 0) {
    StartWaiting(place);
    return;
  }
  // The flag is cleared after this call. If the frame was waiting, a placed message raised by the
  // call finds the flag still set, and Placed does not move the window in return.
  FrameSetRectAnchored(place->frameId, pos, size, Anchor(window, pos, size));
  place->m_waitingForClientPosition = false;
  FrameUnregisterMessage(place->frameId, FRAME_MSG_TICK);
}

// Stores the position of the real window, not that of the placement frame, so the window must have
// been moved before this is called.
void SavePosition(Place *place) {
  uint32_t window = GameWindow(place);
  if (!window)
    return;
  FramePosition position = {};
  FrameGetPosition(window, &position);
  // The order is left, bottom, right, top; swapping two values would still compile.
  PrefPlacement placement = {position.anchorFlags, position.left, position.bottom, position.right,
                             position.top};
  PrefWindow record = {};
  PrefWindowFromPlacement(place->prefId, &placement, &record);
  PrefSetWindow(place->prefId, &record);
}

// Focus wins over hover, and hover over idle. A tracked nonclient element counts as hover even
// when the mouse-over test says no.
uint32_t OutlineColor(uint32_t frame) {
  if (FrameHasFocus(frame))
    return UI_PLACE_COLOR_FOCUS;
  uint32_t click = 0, track = 0;
  FrameGetNonclientElements(frame, &click, &track);
  return (track || FrameIsMouseOver(frame)) ? UI_PLACE_COLOR_HOVER : UI_PLACE_COLOR_IDLE;
}

// The centre of handle `code` (4 to 11) on {x0, y0, x1, y1}.
FramePoint HandlePoint(uint32_t code, const FrameRect &r) {
  // The y axis points up, so y1 is the top edge. Codes 4 to 7 are the corners from top left
  // clockwise, 8 to 11 the side centres from the top clockwise. On {0, 0, 100, 60} code 4 gives
  // (0, 60) and code 9 gives (100, 30).
  float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
  switch (code) {
    case 4: return {r.x0, r.y1};
    case 5: return {r.x1, r.y1};
    case 6: return {r.x1, r.y0};
    case 7: return {r.x0, r.y0};
    case 8: return {mx, r.y1};
    case 9: return {r.x1, my};
    case 10: return {mx, r.y0};
    default: return {r.x0, my};
  }
}

// The square is 8 units wide and centred on the edge, so half of it lies outside the frame: code 4
// on {0, 0, 100, 60} gives {-4, 56, 4, 64}.
FrameRect HandleSquare(uint32_t code, const FrameRect &r) {
  FramePoint p = HandlePoint(code, r);
  return {p.x - HANDLE_HALF, p.y - HANDLE_HALF, p.x + HANDLE_HALF, p.y + HANDLE_HALF};
}

// Rebuilds just the layers marked dirty. Outline and handles share one layer, the title has its
// own, so a change of colour does not need the text again.
void Draw(Place *place, const FrameDrawRec *draw) {
  uint32_t frame = place->frameId;
  uint32_t window = GameWindow(place);
  if (!window)
    return;
  const FrameRect &r = draw->frameRect;
  if (draw->dirtyLayers & (1u << LAYER_OUTLINE)) {
    FramePoint wpos, wsize, fpos, fsize;
    FrameGetPlacement(window, &wpos, &wsize, nullptr, nullptr);
    FrameGetPlacement(frame, &fpos, &fsize, nullptr, nullptr);
    // Both placements are relative to the same parent, so their difference carries the window into
    // drawing coordinates. With the window at 110, the frame at 100 and r.x0 at 0, the outline
    // starts at 10.
    float x = r.x0 + wpos.x - fpos.x, y = r.y0 + wpos.y - fpos.y;
    uint32_t color = OutlineColor(frame);
    FrameContentAddOutline(frame, {x, y, x + wsize.x, y + wsize.y}, color, PATTERN_SOLID,
                           LAYER_OUTLINE, nullptr);
    // While a drag is under way the window may refuse the frame's size. The frame's own rectangle
    // is then drawn dashed once the difference exceeds 8 units: 6 and 5 give 61 and no dashes, 6
    // and 6 give 72 and dashes.
    float dx = wsize.x - fsize.x, dy = wsize.y - fsize.y;
    if (dx * dx + dy * dy > SIZE_SLACK_SQUARED)
      FrameContentAddOutline(frame, r, color, PATTERN_DASHED, LAYER_OUTLINE, nullptr);
    // Handles are drawn only with the focus, though HitTest finds them without it too.
    if (FrameHasFocus(frame))
      for (uint32_t code = 4; code <= 11; ++code)
        FrameContentAddRect(frame, HandleSquare(code, r), color, 0, LAYER_OUTLINE, nullptr);
  }
  if (draw->dirtyLayers & (1u << LAYER_TITLE)) {
    // The title belongs to the game window, not to the placement frame. A null or empty one adds
    // no text.
    const char16_t *title = FrameGetTitle(window);
    uint32_t length = 0;
    while (title && title[length])
      ++length;
    if (length)
      FrameContentAddText(frame, title, length, {r.x0 + 1, r.y0 + 1, r.x1 + 1, r.y1 + 1}, 0, -1,
                          0x40, UI_PLACE_COLOR_FOCUS, nullptr, nullptr, LAYER_TITLE);
  }
}

uint32_t HitTest(const FrameHitTestRec *hit) {
  const FrameRect r = {0, 0, hit->width, hit->height};
  // Handles are tested before the body because they overlap it: on a frame of 100 by 60 the point
  // (2, 58) gives 4, not a move. Their edges count as inside, so (104, 30) still gives 9. Where
  // squares overlap on a small frame the lower code wins, and thus a corner before a side.
  for (uint32_t code = 4; code <= 11; ++code) {
    FrameRect sq = HandleSquare(code, r);
    if (hit->x >= sq.x0 && hit->x <= sq.x1 && hit->y >= sq.y0 && hit->y <= sq.y1)
      return code;
  }
  if (hit->x >= 0 && hit->x < hit->width && hit->y >= 0 && hit->y < hit->height)
    return UI_PLACE_HIT_MOVE;
  return FRAME_NC_NONE;
}

// True when the key was one of the arrows.
bool Nudge(Place *place, uint32_t key) {
  // The step is one pixel expressed in frame units, so it follows the interface scale.
  float p = FrameGetPixelSize();
  FramePoint step = {0, 0};
  switch (key) {
    case KEY_DOWN: step.y = -p; break;
    case KEY_LEFT: step.x = -p; break;
    case KEY_RIGHT: step.x = p; break;
    case KEY_UP: step.y = p; break;
    default: return false;
  }
  uint32_t window = GameWindow(place);
  // The arrow counts as handled even without a window, so it is not passed on to the base class.
  if (!window)
    return true;
  FramePoint pos, size;
  FrameGetPlacement(window, &pos, &size, nullptr, nullptr);
  pos = {pos.x + step.x, pos.y + step.y};
  // The anchor is taken from the moved position, and the same rectangle and anchor go to window
  // and frame so that the two stay together. Saving comes last because it reads the window's
  // position.
  uint32_t anchor = Anchor(window, pos, size);
  FrameSetRectAnchored(window, pos, size, anchor);
  FrameSetRectAnchored(place->frameId, pos, size, anchor);
  SavePosition(place);
  return true;
}

void HitStateChanged(Place *place, const FrameNcElementsMsg *msg) {
  if (!msg || !GameWindow(place))
    return;
  // A press on a handle or on the body takes the focus, which makes the arrow keys work on this
  // window.
  if (msg->clickElement)
    FrameSetFocus(place->frameId);
  if (msg->clickElement == UI_PLACE_HIT_MOVE && (msg->doubleClick & 1)) {
    // A double click on the window puts it back where the page found it.
    bool shown = PrefIsWindowVisible(place->prefId);
    PrefSetWindow(place->prefId, &place->stored);
    PrefSetWindowVisible(place->prefId, shown);
  }
  // Placed needs this code to know which edges must stay still.
  place->dragged = msg->clickElement;
  // The mask 1 is the outline layer, whose colour depends on the tracked element.
  FrameContentInvalidateLayers(place->frameId, 1);
}

// The frame was placed by a drag: the window follows, keeping the edges
// the handle does not move.
void Placed(Place *place, const FramePlacedRec *rec) {
  uint32_t window = GameWindow(place);
  // While waiting, the frame has no valid rectangle of its own to pass on, so the window is left
  // alone.
  if (!rec || !window || place->m_waitingForClientPosition)
    return;
  FramePoint measured = {0, 0};
  // The window is asked what size it takes within the dragged one. An axis it answers with 0 takes
  // the dragged size.
  FrameMeasure(&measured, window, {rec->width, rec->height});
  if (measured.x == 0)
    measured.x = rec->width;
  if (measured.y == 0)
    measured.y = rec->height;
  uint32_t d = place->dragged;
  // Handles on the left keep the right edge, the others keep the left. With the frame at x 100,
  // 200 wide, and a measured width of 180, handle 11 gives 120, so the right edge stays at 300,
  // while handle 9 gives 100.
  float x = (d == 4 || d == 7 || d == 11) ? rec->x + rec->width - measured.x : rec->x;
  // Handles on the top keep the bottom edge, while the others, and a move, keep the top. With y
  // 50, height 100 and a measured height of 90, handle 10 gives 60 and the top stays at 150.
  float y = (d == 4 || d == 5 || d == 8) ? rec->y : rec->y + rec->height - measured.y;
  FramePoint pos = {x, y};
  FrameSetRectAnchored(window, pos, measured, Anchor(window, pos, measured));
  FrameContentInvalidateLayers(place->frameId, 1);
}

}  // namespace

bool UiCtlPlaceIsWaiting(uint32_t frame) {
  // Stays false when the frame has no record to answer from.
  bool waiting = false;
  FrameSendMessage(frame, FRAME_MSG_EX, nullptr, &waiting);
  return waiting;
}

int32_t UiCtlPlaceProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      if (query->baseFlags)
        *query->baseFlags |= 0x20;
      break;
    }
    case FRAME_MSG_CREATE: {
      Place *place = CtlRecordCreate<Place>(hdr);
      // At creation param points to a slot that holds the create argument, hence the double step.
      auto *create = param ? (const UiCtlPlaceCreate *)*(void **)param : nullptr;
      ASSERT_MSG(create, "ptr");
      if (!place || !create)
        break;
      place->frameId = frame;
      place->childCode = create->childCode;
      place->prefId = create->prefId;
      // Taken before the frame can change the preference, since the double click writes this copy
      // back.
      PrefGetWindow(place->prefId, &place->stored);
      Sync(place);
      FrameRegisterMessage(frame, UI_MSG_LAYOUT_PAGE_CLOSED);
      FrameRegisterMessage(frame, UI_MSG_LAYOUT_PAGE_SHOW);
      FrameRegisterMessage(frame, PREF_MSG_WINDOW);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Place>(hdr);
      break;
    case FRAME_MSG_TICK:
      if (Place *place = CtlRecordGet<Place>(hdr)) {
        ASSERT_MSG(place->m_waitingForClientPosition, "m_waitingForClientPosition");
        if (place->m_waitingForClientPosition)
          Sync(place);
      }
      break;
    case UI_MSG_LAYOUT_PAGE_CLOSED:
      // The frame is gone after this call, so the message ends here and does not go on to
      // FrameDefProc.
      FrameDestroy(frame);
      return 1;
    case UI_MSG_LAYOUT_PAGE_SHOW:
      // A missing param hides the frame.
      FrameShow(frame, param && *(const uint32_t *)param);
      break;
    // A change to this window's preference starts the wait, so the new rectangle is copied on a
    // tick instead of during the message. Messages for other preferences are ignored.
    case PREF_MSG_WINDOW:
      if (Place *place = CtlRecordGet<Place>(hdr);
          place && param && *(const uint32_t *)param == place->prefId &&
          !place->m_waitingForClientPosition)
        StartWaiting(place);
      break;
    case FRAME_MSG_DRAW:
      if (Place *place = CtlRecordGet<Place>(hdr); place && param)
        Draw(place, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_HIT_TEST: {
      auto *hit = (const FrameHitTestRec *)param;
      if (hit && hit->result)
        *hit->result = HitTest(hit);
      return 1;
    }
    case FRAME_MSG_KEY_DOWN:
      // Keys other than the arrows go on to the base class.
      if (Place *place = CtlRecordGet<Place>(hdr);
          place && param && Nudge(place, ((const FrameKeyRec *)param)->key))
        return 1;
      break;
    case FRAME_MSG_FOCUS:
      // Focus decides both the outline colour and whether the handles are drawn.
      FrameContentInvalidate(frame);
      break;
    case FRAME_MSG_NC_ELEMENTS:
      if (Place *place = CtlRecordGet<Place>(hdr))
        HitStateChanged(place, (const FrameNcElementsMsg *)param);
      break;
    case FRAME_MSG_PLACED:
      if (Place *place = CtlRecordGet<Place>(hdr))
        Placed(place, (const FramePlacedRec *)param);
      break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_SIZE_END:
      if (Place *place = CtlRecordGet<Place>(hdr)) {
        // During the drag the window may have settled on another size. Sync first draws the frame
        // back onto it, then the position is stored.
        Sync(place);
        SavePosition(place);
      }
      break;
    case FRAME_MSG_EX:
      if (Place *place = CtlRecordGet<Place>(hdr); place && extra)
        *(bool *)extra = place->m_waitingForClientPosition;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Stat line -------------------------------------------------------------------

namespace {

enum : uint32_t {
  STAT_NAME_STYLE = 0x80300,
  STAT_VALUE_STYLE = 0x300,
  STAT_NAME_COLOR = 0xffffeab8,
  STAT_VALUE_COLOR = 0xfff0f0f0,
  STAT_VALUE_LAYOUT = 64,
  STAT_PLACE_VALUE = 0x8a,  // right, centred vertically, its own width
  STAT_PLACE_NAME = 0x86,   // left, likewise
  TEXT_NUMBER = 4,
  TEXT_NEGATIVE = 5,
  TEXT_WRAP = 8,
};
constexpr float STAT_VALUE_MIN_WIDTH = 23.0f;
constexpr float STAT_GAP = 5.0f;

struct Stat {
  uint32_t frameId = 0;
};

// Does nothing when the child no longer exists.
void StatSetText(uint32_t frame, int32_t child, const char16_t *coded) {
  if (uint32_t id = FrameGetChild(frame, child))
    CtlTextSetCodedText(id, coded);
}

}  // namespace

const char16_t *UiCtlStatFormatNumber(int32_t value) {
  if (value >= 0)
    return TextEncodeIdArgs(TEXT_NUMBER, 1, (uint32_t)value, 0);
  // Negating as unsigned also works for the lowest value: -7 gives 7, and -2147483648 gives
  // 2147483648 without signed overflow.
  return TextEncodeIdArgs(TEXT_NEGATIVE, 1, 0u - (uint32_t)value, 0);
}

int32_t UiCtlStatProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      Stat *stat = CtlRecordCreate<Stat>(hdr);
      if (!stat)
        break;
      stat->frameId = frame;
      uint32_t name = FrameCreate(frame, STAT_NAME_STYLE, UI_STAT_CHILD_NAME, CtlTextProc, nullptr,
                                  nullptr);
      CtlTextSetColor(name, STAT_NAME_COLOR);
      FrameSetMouseFlags(name, 0, ~0u);
      uint32_t value = FrameCreate(frame, STAT_VALUE_STYLE, UI_STAT_CHILD_VALUE, UiCtlStatValueProc,
                                   nullptr, nullptr);
      FrameSetMouseFlags(value, 0, ~0u);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Stat>(hdr);
      break;
    case UI_STAT_MSG_SET_NAME:
      ASSERT_MSG(param, "codedName");
      if (param)
        StatSetText(frame, UI_STAT_CHILD_NAME, (const char16_t *)param);
      return 1;
    case UI_STAT_MSG_SET_VALUE:
      ASSERT_MSG(param, "codedText");
      if (param)
        StatSetText(frame, UI_STAT_CHILD_VALUE, (const char16_t *)param);
      return 1;
    case UI_STAT_MSG_SET_NUMBER:
      // The number travels in the pointer itself, so a null param is the valid value 0 and is not
      // checked.
      StatSetText(frame, UI_STAT_CHILD_VALUE, UiCtlStatFormatNumber((int32_t)(intptr_t)param));
      return 1;
    case FRAME_MSG_GET_INSETS:
      ASSERT_MSG(extra, "clientBorder");
      if (extra)
        *(FrameRect *)extra = {0, 2, 0, 2};
      return 1;
    case FRAME_MSG_LAYOUT: {
      auto *rec = (const FrameLayoutRec *)param;
      if (!rec)
        break;
      // Both children are placed on the same client rectangle, the value against its right edge
      // and the name against its left.
      FrameRect margins = {0, 0, rec->clientWidth, rec->clientHeight};
      if (uint32_t value = FrameGetChild(frame, UI_STAT_CHILD_VALUE))
        FrameMarginsPlace(value, STAT_PLACE_VALUE, &margins, nullptr);
      if (uint32_t name = FrameGetChild(frame, UI_STAT_CHILD_NAME))
        FrameMarginsPlace(name, STAT_PLACE_NAME, &margins, nullptr);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *rec = (FrameMeasureRec *)param;
      if (!rec || !rec->desired)
        break;
      // The margins and the used size run through the three calls: the value is entered first,
      // then the 5-unit gap, then the name. The order matters because each step builds on the one
      // before.
      FrameRect margins = {0, 0, rec->availWidth, rec->availHeight};
      FramePoint used = {0, 0};
      if (uint32_t value = FrameGetChild(frame, UI_STAT_CHILD_VALUE))
        FrameMarginsMeasure(value, STAT_PLACE_VALUE, &margins, &used, nullptr);
      FrameMarginsReserve(STAT_GAP, FRAME_MARGINS_RIGHT, &margins, &used);
      if (uint32_t name = FrameGetChild(frame, UI_STAT_CHILD_NAME))
        FrameMarginsMeasure(name, STAT_PLACE_NAME, &margins, &used, nullptr);
      *rec->desired = used;
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlStatValueProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      if (query->style)
        *query->style |= 0xa4000;
      return CtlClassQuery(hdr, param, extra, CtlTextProc);
    }
    case FRAME_MSG_CREATE: {
      // The text control has to finish its own creation before colour, layout and the panel class
      // are applied to it.
      int32_t result = FrameDefProc(hdr, param, extra);
      CtlTextSetColor(hdr->frameId, STAT_VALUE_COLOR);
      CtlTextSetLayoutParam(hdr->frameId, STAT_VALUE_LAYOUT);
      FrameAddClass(hdr->frameId, UiCtlStatValueBackProc, 0);
      return result;
    }
    case FRAME_MSG_MEASURE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      auto *rec = (FrameMeasureRec *)param;
      // Keeps short numbers in a box of even width: a text 9 wide is given 23, one of 40 keeps its
      // own.
      if (rec && rec->desired && rec->desired->x < STAT_VALUE_MIN_WIDTH)
        rec->desired->x = STAT_VALUE_MIN_WIDTH;
      return result;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlStatValueBackProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The panel fills in its insets first; the bottom one is then lowered by 2. Other messages pass
  // through with the panel's result.
  int32_t result = UiCtlPanelProc(hdr, param, extra);
  if (hdr->msgId == FRAME_MSG_GET_INSETS && extra)
    ((FrameRect *)extra)->y0 -= 2;
  return result;
}

// ---- Small skins -------------------------------------------------------------------

int32_t UiCtlSectionLabelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlTextProc);
    case FRAME_MSG_CREATE:
      FrameSetTextStyle(hdr->frameId, 3);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

namespace {

constexpr uint32_t TITLED_PANEL_ART = 134732;  // 128x32 grid
constexpr uint32_t TITLED_PANEL_TITLE_COLOR = 0xffdcdcdc;

}  // namespace

int32_t UiCtlTitledPanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (!draw)
        break;
      const FrameRect &r = draw->frameRect;
      // The band reaches beyond the frame. For {0, 0, 200, 100} this is {-3, -5, 203, 112}, and
      // the grid covers {5, 80, 195, 112}, so it is 32 high and stands 12 above the top edge.
      const FrameRect a = {r.x0 - 3, r.y0 - 5, r.x1 + 3, r.y1 + 12};
      if (draw->dirtyLayers & 1)
        UiCtlAddGrid(hdr->frameId, {a.x0 + 8, a.y1 - 32, a.x1 - 8, a.y1}, TITLED_PANEL_ART,
                     Coord2u(128, 32), 0);
      // The mask 8 is layer 3, the layer the title is added to below. For the same frame the text
      // gets {32, 80, 168, 100}.
      if (draw->dirtyLayers & 8) {
        const char16_t *title = FrameGetTitle(hdr->frameId);
        uint32_t length = 0;
        while (title && title[length])
          ++length;
        if (length)
          FrameContentAddText(hdr->frameId, title, length,
                              {r.x0 + 32, r.y1 - 20, r.x1 - 32, r.y1}, 20, 1, 0x40,
                              TITLED_PANEL_TITLE_COLOR, nullptr, nullptr, 3);
      }
      break;
    }
    case FRAME_MSG_GET_INSETS:
      // Keeps 20 units free at the top, the height of the title's rectangle, so that the content
      // stays below it.
      if (extra)
        *(FrameRect *)extra = {0, 0, 0, 20};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlPlusBtnProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // The query makes this a UiCtlBtnProc button and supplies its caption as coded text: the
    // literal "+" is wrapped because the base takes no plain string here.
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      if (query->style)
        *query->style |= UI_BTN_STYLE_SKINNED;
      *query->baseProc = UiCtlBtnProc;
      *query->baseFlags |= UI_BTN_COMPACT;
      *query->baseParam = (void *)TextEncodeIdArgs(TEXT_WRAP, 7, u"+", 0);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      // The button measures its caption first and the 16 units are added to that: 10 becomes 26.
      int32_t result = FrameDefProc(hdr, param, extra);
      auto *rec = (FrameMeasureRec *)param;
      if (rec && rec->desired)
        rec->desired->x += 16;
      return result;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
