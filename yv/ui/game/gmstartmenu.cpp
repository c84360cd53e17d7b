// The start menu's HUD button, its popup and the popup's entries.
#include "yv/ui/game/gmstartmenu.h"

#include <utility>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/event/event.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/gmstartmenu_internal.h"

// Item ids in creation order, with START_MENU_ITEMS standing for a separator. Entries stack from
// the bottom, so the first id, 3, ends up lowest and the last, 1, on top.
const uint32_t GM_START_MENU_POPUP_ORDER[GM_START_MENU_POPUP_SLOTS] = {
    3, 12, 6, START_MENU_ITEMS, 16, 13, 14, 5, 4, START_MENU_ITEMS,
    10, 11, 9, 8, START_MENU_ITEMS, 15, 2, 0, 7, 1,
};

namespace {

enum : uint32_t {
  BTN_WIDTH = 84,
  BTN_HEIGHT = 21,
  BTN_IMAGES = 4,
  POPUP_LAYER = 0,  // the background, under the entries
  // Read as a signed child code this is -16, and later separators count up from it. Staying below
  // 0 keeps them apart from entries, whose code is their item id.
  SEPARATOR_FIRST = (uint32_t)-16,

  ENTRY_STYLE_ICON = 0x1800300,
  ENTRY_STYLE_HIGHLIGHT = FRAME_STYLE_FILL_PARENT,
  ENTRY_STYLE_LABEL = 0x22300,
  ENTRY_STYLE_KEY = 0x24300,
  ENTRY_TEXT_STYLE = 7,
  ENTRY_LAYOUT_PARAM = 16,
  ENTRY_COLOR_USABLE = 0xffffeab8,
  ENTRY_COLOR_UNUSABLE = 0xffa0a0a0,
  DRAG_TYPE = 9,
};

constexpr float MOVE_SQUARED = 16;  // 4 px before a press becomes a sweep or a drag
// How far the popup and its button overlap; the background leaves most of this strip clear, and
// the popup's insets keep the entries out of it.
constexpr float POPUP_OVERLAP = 15;
constexpr float POPUP_MIN_WIDTH = 180;
constexpr float SEPARATOR_HEIGHT = 8;
constexpr float ENTRY_HEIGHT = 24;
constexpr float ENTRY_ICON = 21;
constexpr float ENTRY_LABEL_X = 28;
// Key names up to this width are centred in a column of their own; wider ones align to the high-x
// edge.
constexpr float ENTRY_KEY_NARROW = 26;
// The offset from the icon's corner to the pointer. Starting and ending a drag must use the same
// value, or the drop lands beside the picture.
constexpr float DRAG_HOTSPOT = 12;

enum : int32_t {
  CHILD_POPUP = 0,
  ENTRY_CHILD_ICON = 0,
  ENTRY_CHILD_HIGHLIGHT = 1,
  ENTRY_CHILD_LABEL = 2,
  ENTRY_CHILD_KEY = 3,
};

// The press point is in the button's own coordinates. The moved flag separates a plain click,
// which leaves the list open, from a sweep, which chooses on release.
struct StartMenuBtn {
  uint32_t frame = 0;
  FramePoint press = {0, 0};
  bool moved = false;
  bool leftHalf = true;
};

// A hot value of START_MENU_ITEMS means that no entry is lit by a sweep. The separator count hands
// out their child codes.
struct StartMenuPopup {
  uint32_t frame = 0;
  uint32_t hot = START_MENU_ITEMS;
  uint32_t separators = 0;
};

// The press point tells a click from a drag; while dragging is set, a release no longer counts as
// a choice.
struct StartMenuEntry {
  FramePoint press = {0, 0};
  uint32_t frame = 0;
  uint32_t item = START_MENU_ITEMS;
  bool dragging = false;
};

// Shared by the buttons of the class: made at class init, closed at class shutdown and null
// outside that span.
HFrameImageList sm_imageList;

// Left squared to spare a root, so compare it with MOVE_SQUARED: a move of 3 and 2 gives 13 and
// does not count, while 4 and 0 gives 16 and does.
float Squared(const FramePoint &a, const FramePoint &b) {
  float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Where a frame lies in its parent: left half, upper half.
void Halves(uint32_t frame, bool *left, bool *upper) {
  // Compares the frame's centre with its parent's. A button 84 wide at x 100 has its centre at
  // 142, in the left half of a parent 400 wide. A centre exactly in the middle counts as left and
  // as lower.
  FramePoint pos = {0, 0}, size = {0, 0}, room = {0, 0};
  FrameGetPlacement(frame, &pos, &size, &room, nullptr);
  *left = pos.x + size.x / 2 <= room.x / 2;
  *upper = pos.y + size.y / 2 > room.y / 2;
}

FramePoint PointOf(const void *param) {
  auto *mouse = (const FrameMouseMsg *)param;
  return mouse ? FramePoint{mouse->x, mouse->y} : FramePoint{0, 0};
}

// ---- Button ----------------------------------------------------------------------------

void PlacePopup(uint32_t button, uint32_t popup) {
  // The popup is the button's child, so the rectangle set below is in the button's coordinates,
  // with y growing upwards.
  bool left = true, upper = false;
  Halves(button, &left, &upper);
  FramePoint size = {0, 0}, btnSize = {0, 0};
  FrameGetDesiredSize(&size, popup);
  FrameGetPlacement(button, nullptr, &btnSize, nullptr, nullptr);
  // Downwards from just above the bottom edge in the upper half, upwards
  // from just below the top edge in the lower half.
  float y = upper ? POPUP_OVERLAP - size.y : btnSize.y - POPUP_OVERLAP;
  // In the right half the two right edges meet: a popup 200 wide on a button 84 wide starts at
  // -116 and so opens towards the middle.
  float x = left ? 0 : btnSize.x - size.x;
  // For a popup 300 high on a button 21 high, the upper half gives y -285, so its top reaches 15
  // into the button. The lower half gives y 6, which is 15 below the button's top.
  FrameSetRect(popup, {x, y}, size);
}

void OpenPopup(uint32_t button) {
  // Ephemeral: a click anywhere but on the list or its button, or Escape,
  // closes it as a choice does.
  uint32_t popup = FrameCreate(button, FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL, CHILD_POPUP,
                               GmStartMenuPopupProc, nullptr, u"StartMenuPopup");
  if (!popup)
    return;
  // The entries were created while the popup handled its create message, so its desired size
  // already counts them.
  PlacePopup(button, popup);
  CtlBtnSetChecked(button, true);
}

void TogglePopup(uint32_t button) {
  // Whether the child exists is the whole open state, so no separate flag can disagree with it.
  if (uint32_t popup = FrameGetChild(button, CHILD_POPUP))
    FrameDestroy(popup);
  else
    OpenPopup(button);
}

void OnPopupNotify(uint32_t button, const FrameNotifyRec *n) {
  uint32_t popup = n->childId;
  switch (n->notifyId) {
    // The popup's end is reported here whichever way it came, so the button is unchecked in this
    // one place.
    case FRAME_NOTIFY_CHILD_DESTROYING:
      CtlBtnSetChecked(button, false);
      break;
    case GM_START_MENU_NOTIFY_DRAGGED: {
      auto *drop = (const GmStartMenuDrop *)n->a;
      if (!drop)
        break;
      // A copy, because the record belongs to the sending entry and is const, and because the
      // popup that holds the entry is destroyed before the parent is told.
      GmStartMenuDrop inParent = *drop;
      FramePoint at = {0, 0};
      // The drop arrives in root coordinates, written as frame 0, and leaves in those of the
      // button's parent, where the receiver can place something.
      FrameConvertPoint(&at, 0, {drop->x, drop->y}, FrameGetParent(button));
      inParent.x = at.x;
      inParent.y = at.y;
      FrameDestroy(popup);
      FrameNotifyParent(button, GM_START_MENU_NOTIFY_DROP, &inParent, nullptr);
      break;
    }
    case GM_START_MENU_NOTIFY_CHOSEN: {
      // The id travels in the pointer itself. START_MENU_ITEMS means that no entry was hit; that
      // and an item that cannot run leave the popup open.
      uint32_t item = (uint32_t)(uintptr_t)n->a;
      if (item >= START_MENU_ITEMS || !GmStartMenuItemCanRun(item))
        break;
      FrameDestroy(popup);
      // Passes the address of a local, unlike the notice that came in, so the parent must read the
      // id during the call.
      FrameNotifyParent(button, GM_START_MENU_NOTIFY_RUN, &item, nullptr);
      break;
    }
    case GM_START_MENU_NOTIFY_CLOSE:
      FrameDestroy(popup);
      break;
  }
}

void DrawButton(uint32_t frame, const FrameDrawRec *draw) {
  if (!draw || !(draw->dirtyLayers & 1) || !sm_imageList)
    return;
  bool down = CtlBtnIsPushed(frame) || CtlBtnIsChecked(frame);
  bool lit = FrameIsMouseOver(frame) || FrameHasFocus(frame);
  // Images 0 and 1 are the raised button, plain and lit; 2 and 3 the same when pressed. An open
  // popup keeps the button checked, so it shows 2 once the pointer and the focus are elsewhere.
  uint32_t image = down ? (lit ? 3 : 2) : (lit ? 1 : 0);
  FrameContentAddImage(frame, draw->frameRect, sm_imageList, image, 0, nullptr);
}

// ---- Popup -----------------------------------------------------------------------------

uint32_t EntryAt(uint32_t popup, const FramePoint &point) {
  // The point is in the popup's coordinates. A point on a separator or outside the entries gives
  // START_MENU_ITEMS.
  for (uint32_t child = FrameGetRelative(popup, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(popup, FRAME_RELATION_NEXT_CHILD, child)) {
    int32_t code = FrameGetCode(child);
    if (code < 0 || code >= (int32_t)START_MENU_ITEMS)
      continue;
    FramePoint pos = {0, 0}, size = {0, 0};
    FrameGetPlacement(child, &pos, &size, nullptr, nullptr);
    // The low edges belong to the entry and the high ones do not, so the line shared by two
    // stacked entries hits just the upper one.
    if (point.x >= pos.x && point.x < pos.x + size.x && point.y >= pos.y &&
        point.y < pos.y + size.y)
      return (uint32_t)code;
  }
  return START_MENU_ITEMS;
}

void Highlight(uint32_t popup, uint32_t item, bool on) {
  // Lets callers pass the value for no entry when nothing was lit before or nothing is hit now.
  if (item >= START_MENU_ITEMS)
    return;
  if (uint32_t entry = FrameGetChild(popup, (int32_t)item))
    FrameSendMessage(entry, GM_START_MENU_ENTRY_MSG_HIGHLIGHT, (void *)(uintptr_t)on, nullptr);
}

void CreateEntries(StartMenuPopup *p) {
  // Layout walks the children in the order they are made here, so this loop decides the order on
  // screen.
  for (uint32_t item : GM_START_MENU_POPUP_ORDER) {
    if (item == START_MENU_ITEMS) {
      // The sum is unsigned and becomes negative in the cast: the first three separators get -16,
      // -15 and -14.
      int32_t code = (int32_t)(SEPARATOR_FIRST + p->separators++);
      FrameCreate(p->frame, 0, code, UiCtlDividerProc, nullptr, nullptr);
    } else if (GmStartMenuItemExists(item)) {
      FrameCreate(p->frame, 0, (int32_t)item, GmStartMenuEntryProc, (void *)(uintptr_t)item,
                  nullptr);
    }
  }
}

float ChildHeight(uint32_t child, float width) {
  // A negative code is a separator, whose height is fixed and not asked of the divider.
  if (FrameGetCode(child) < 0)
    return SEPARATOR_HEIGHT;
  FramePoint size = {0, 0};
  FrameMeasure(&size, child, {width, 0});
  return size.y;
}

void MeasurePopup(uint32_t popup, FrameMeasureRec *measure) {
  // The widest entry sets the width, with 180 as the floor. Ten entries and three separators make
  // 10 * 24 + 3 * 8 = 264 high.
  float width = POPUP_MIN_WIDTH, height = 0;
  for (uint32_t child = FrameGetRelative(popup, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(popup, FRAME_RELATION_NEXT_CHILD, child)) {
    if (FrameGetCode(child) >= 0) {
      FramePoint size = {0, 0};
      FrameGetDesiredSize(&size, child);
      if (size.x > width)
        width = size.x;
    }
    // A width of 0 does no harm here, because an entry's height is the same at any width.
    height += ChildHeight(child, 0);
  }
  *measure->desired = {width, height};
}

// Entries stack upwards from the bottom in child order.
void LayoutPopup(uint32_t popup, const FrameLayoutRec *layout) {
  float y = 0;
  for (uint32_t child = FrameGetRelative(popup, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(popup, FRAME_RELATION_NEXT_CHILD, child)) {
    float height = ChildHeight(child, layout->clientWidth);
    // Takes the height from the same helper as the measuring pass, so the stack fills exactly the
    // height that was asked for.
    FrameSetRect(child, {0, y}, {layout->clientWidth, height});
    y += height;
  }
}

// The art's wide border faces away from the button.
void PopupInsets(uint32_t popup, FrameRect *insets) {
  bool left = true, upper = false;
  uint32_t button = FrameGetParent(popup);
  if (button)
    Halves(button, &left, &upper);
  // The 24 lies on the side that overlaps the button. The background leaves 14 of it clear, so the
  // entries sit 10 inside the visible art at both ends. The rectangle is then filled as left,
  // bottom, right, top.
  float l = 4, r = 10, t = 24, b = 10;
  if (!left)
    std::swap(l, r);
  if (!upper)
    std::swap(t, b);
  *insets = {l, b, r, t};
}

// The margin that overlaps the button stays clear, so that the button shows
// under the popup's edge.
FrameRect PopupBackground(uint32_t popup, FrameRect rect) {
  bool left = true, upper = false;
  if (uint32_t button = FrameGetParent(popup))
    Halves(button, &left, &upper);
  // One less than the overlap, so the art still touches the button by 1. A popup from y -285 to 15
  // has its background cut back to 1, just over the button's bottom edge at 0.
  float clear = POPUP_OVERLAP - 1;
  if (upper)
    rect.y1 -= clear;
  else
    rect.y0 += clear;
  return rect;
}

// ---- Entry -----------------------------------------------------------------------------

uint32_t TextWidth(uint32_t text) {
  // An entry without a key has no key child, and this 0 lets the measuring code treat it like the
  // others.
  if (!text)
    return 0;
  FramePoint size = {0, 0};
  FrameGetDesiredSize(&size, text);
  return (uint32_t)size.x;
}

uint32_t CreateText(uint32_t entry, int32_t code, uint32_t style, uint32_t color) {
  uint32_t text = FrameCreate(entry, style, code, CtlTextProc, nullptr, nullptr);
  if (!text)
    return 0;
  FrameSetTextStyle(text, ENTRY_TEXT_STYLE);
  CtlTextSetLayoutParam(text, ENTRY_LAYOUT_PARAM);
  CtlTextSetColor(text, color);
  return text;
}

void CreateEntry(StartMenuEntry *e) {
  // The colour is chosen once, when the popup opens. Whether the item can run is asked again when
  // it is chosen.
  uint32_t color = GmStartMenuItemCanRun(e->item) ? ENTRY_COLOR_USABLE : ENTRY_COLOR_UNUSABLE;
  FrameCreate(e->frame, ENTRY_STYLE_ICON, ENTRY_CHILD_ICON, GmStartMenuIconProc,
              (void *)(uintptr_t)e->item, nullptr);
  if (uint32_t highlight = FrameCreate(e->frame, ENTRY_STYLE_HIGHLIGHT, ENTRY_CHILD_HIGHLIGHT,
                                       UiCtlPanelProc, nullptr, nullptr)) {
    FrameSetClassFlags(highlight, UiCtlPanelProc, UI_PANEL_LIGHT, 0);
    // The panel fills the entry, so it has to go behind the icon and the texts and leave the mouse
    // to the entry. It stays hidden until SetHighlight shows it.
    FrameSetZOrder(highlight, -1);
    FrameSetMouseFlags(highlight, 0, ~0u);
    FrameShow(highlight, false);
  }
  if (uint32_t label = CreateText(e->frame, ENTRY_CHILD_LABEL, ENTRY_STYLE_LABEL, color))
    CtlTextSetCodedText(label, GmStartMenuItemGetLabel(e->item));
  // KEYS means that the item has no key to show, and then no key child is made.
  uint32_t logical = 0, engine = KEYS;
  GmStartMenuItemGetKey(e->item, &logical, &engine);
  if (engine != KEYS)
    if (uint32_t key = CreateText(e->frame, ENTRY_CHILD_KEY, ENTRY_STYLE_KEY, color))
      CtlTextSetCodedText(key, ConstKeyGetName(engine));
}

void SetHighlight(uint32_t entry, bool on) {
  // Reached both from the pointer entering or leaving the entry and from the popup during a sweep
  // that began on the button.
  if (uint32_t highlight = FrameGetChild(entry, ENTRY_CHILD_HIGHLIGHT))
    FrameShow(highlight, on);
  if (uint32_t icon = FrameGetChild(entry, ENTRY_CHILD_ICON))
    FrameSendMessage(icon, 82, (void *)(uintptr_t)on, nullptr);
}

float KeyRoom(uint32_t keyWidth) {
  // Widths up to 26 share a room of 30, so short key names line up from entry to entry; a name 40
  // wide takes 48.
  return (float)keyWidth <= ENTRY_KEY_NARROW ? 30.0f : (float)keyWidth + 8;
}

void MeasureEntry(uint32_t entry, FrameMeasureRec *measure) {
  // The 24 and the 4 add up to ENTRY_LABEL_X. A label 100 wide with a key 20 wide asks for 24 +
  // 100 + 4 + 30 = 158, and the popup's minimum of 180 then wins.
  uint32_t label = TextWidth(FrameGetChild(entry, ENTRY_CHILD_LABEL));
  uint32_t key = TextWidth(FrameGetChild(entry, ENTRY_CHILD_KEY));
  *measure->desired = {24.0f + (float)label + 4 + KeyRoom(key), ENTRY_HEIGHT};
}

void LayoutEntry(uint32_t entry, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, h = layout->clientHeight;
  if (uint32_t icon = FrameGetChild(entry, ENTRY_CHILD_ICON))
    FrameSetRect(icon, {0, (h - ENTRY_ICON) / 2}, {ENTRY_ICON, ENTRY_ICON});
  if (uint32_t label = FrameGetChild(entry, ENTRY_CHILD_LABEL))
    FrameSetRect(label, {ENTRY_LABEL_X, 0}, {(float)TextWidth(label), ENTRY_HEIGHT});
  if (uint32_t key = FrameGetChild(entry, ENTRY_CHILD_KEY)) {
    float kw = (float)TextWidth(key);
    // In an entry 200 wide, a key 20 wide is centred on 187 and starts at 177; one 40 wide ends 4
    // before the edge and starts at 156.
    float x = kw <= ENTRY_KEY_NARROW ? w - 13 - kw / 2 : w - 4 - kw;
    FrameSetRect(key, {x, 0}, {kw, ENTRY_HEIGHT});
  }
}

void BeginDrag(StartMenuEntry *e) {
  // Set first, so that further moves do not begin a second drag and the release does not choose
  // the item.
  e->dragging = true;
  if (!FrameGetDragFrame())
    FrameCreateDragFrame(0, GmStartMenuIconProc, (void *)(uintptr_t)e->item,
                         {(float)GM_START_MENU_ICON_SIZE, (float)GM_START_MENU_ICON_SIZE},
                         {DRAG_HOTSPOT, DRAG_HOTSPOT});
  FrameDragBegin(e->frame, 0, 0, DRAG_TYPE, &e->item, sizeof e->item);
}

void EndDrag(StartMenuEntry *e, const FrameDragMsg *drag) {
  // Cleared before the notice below, which makes the button destroy the popup and this entry with
  // it. Do not touch the entry's record after that call.
  e->dragging = false;
  FrameDestroyDragFrame();
  // A drop that nobody accepted sends nothing, so the popup stays open.
  if (!drag || !drag->dropAccepted)
    return;
  FramePoint root = {0, 0};
  // Takes the pointer back to the icon's corner: a drop at 50, 40 becomes 38, 28. It goes out in
  // root coordinates because the receivers up the chain each have their own.
  FrameConvertPoint(&root, e->frame, {drag->x - DRAG_HOTSPOT, drag->y - DRAG_HOTSPOT}, 0);
  GmStartMenuDrop drop = {e->item, root.x, root.y};
  FrameNotifyParent(e->frame, GM_START_MENU_NOTIFY_DRAGGED, &drop, nullptr);
}

}  // namespace

// ---- Button ----------------------------------------------------------------------------

int32_t GmStartMenuProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlBtnProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      // The images are made once for the class; a second init without a shutdown between would
      // lose the first handle.
      ASSERT_MSG(!sm_imageList, "!sm_imageList");
      sm_imageList = UiCtlCreateImageList(2, UI_CTL_TEX_OP, 18, Coord2u(BTN_WIDTH, BTN_HEIGHT),
                                          Coord2u(128, 128), GM_START_MENU_BTN_ART, BTN_IMAGES);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(sm_imageList, "sm_imageList");
      HandleCloseSafe(sm_imageList);
      // Lets a later init pass its assert and keeps DrawButton from using the closed handle.
      sm_imageList = nullptr;
      return 1;
    case FRAME_MSG_CREATE:
      if (StartMenuBtn *b = CtlRecordCreate<StartMenuBtn>(hdr)) {
        b->frame = frame;
        bool upper = false;
        // Stored now, so that the first placement redraws only if the button has really changed
        // sides.
        Halves(frame, &b->leftHalf, &upper);
      }
      GmStartMenuSetTextTip(frame, TextEncodeId(GM_START_MENU_BTN_TOOLTIP));
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<StartMenuBtn>(hdr);
      break;
    case FRAME_MSG_GET_INSETS:
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        *measure->desired = {(float)BTN_WIDTH, (float)BTN_HEIGHT};
      return 1;
    }
    case FRAME_MSG_DRAW:
      DrawButton(frame, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_PLACED: {
      StartMenuBtn *b = CtlRecordGet<StartMenuBtn>(hdr);
      bool left = true, upper = false;
      Halves(frame, &left, &upper);
      if (b && left != b->leftHalf) {
        b->leftHalf = left;
        FrameContentInvalidate(frame);
      }
      break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
      StartMenuBtn *b = CtlRecordGet<StartMenuBtn>(hdr);
      auto *mouse = (const FrameMouseMsg *)param;
      if (b && mouse && mouse->button == 0) {
        // Opens on the press and not on the release, so that one held movement can go from the
        // button into the list and pick an entry.
        TogglePopup(frame);
        b->press = PointOf(param);
        b->moved = false;
      }
      break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
      StartMenuBtn *b = CtlRecordGet<StartMenuBtn>(hdr);
      auto *mouse = (const FrameMouseMsg *)param;
      uint32_t popup = FrameGetChild(frame, CHILD_POPUP);
      // After a press that closed the list there is no popup, so moving with the button held does
      // nothing.
      if (!b || !mouse || !(mouse->buttonState & 1) || !popup)
        break;
      // Once the threshold is passed the sweep goes on, even if the pointer comes back to where it
      // was pressed.
      if (b->moved || Squared(PointOf(param), b->press) >= MOVE_SQUARED) {
        FramePoint at = {0, 0};
        FrameConvertPoint(&at, frame, PointOf(param), popup);
        FrameSendMessage(popup, GM_START_MENU_POPUP_MSG_HIGHLIGHT, &at, nullptr);
        b->moved = true;
      }
      break;
    }
    case FRAME_MSG_MOUSE_UP: {
      StartMenuBtn *b = CtlRecordGet<StartMenuBtn>(hdr);
      auto *mouse = (const FrameMouseMsg *)param;
      uint32_t popup = FrameGetChild(frame, CHILD_POPUP);
      // Without a sweep the release is ignored, and that is what leaves the list open after a
      // plain click.
      if (b && mouse && mouse->button == 0 && b->moved && popup) {
        b->moved = false;
        FramePoint at = {0, 0};
        FrameConvertPoint(&at, frame, PointOf(param), popup);
        FrameSendMessage(popup, GM_START_MENU_POPUP_MSG_CHOOSE, &at, nullptr);
      }
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // While the button itself is being destroyed its popup goes too, and that notice must not
      // reach code that changes the button.
      if (n && n->childCode == CHILD_POPUP && !FrameIsDestroying(frame)) {
        OnPopupNotify(frame, n);
        return 1;
      }
      break;
    }
    case GM_START_MENU_MSG_TOGGLE:
      TogglePopup(frame);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

void GmStartMenuToggle(uint32_t button) {
  FrameSendMessage(button, GM_START_MENU_MSG_TOGGLE, nullptr, nullptr);
}

// ---- Popup -----------------------------------------------------------------------------

int32_t GmStartMenuPopupProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (StartMenuPopup *p = CtlRecordCreate<StartMenuPopup>(hdr)) {
        p->frame = frame;
        CreateEntries(p);
      }
      // Its margin overlaps the button, whose clicks it must not take.
      FrameSetMouseFlags(frame, 0, ~0u);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<StartMenuPopup>(hdr);
      break;
    case FRAME_MSG_GET_INSETS:
      // The result goes through extra here, not through param.
      if (extra)
        PopupInsets(frame, (FrameRect *)extra);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        MeasurePopup(frame, measure);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        LayoutPopup(frame, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw && (draw->dirtyLayers & (1u << POPUP_LAYER)))
        UiCtlAddGrid(frame, PopupBackground(frame, draw->frameRect), GM_START_MENU_POPUP_ART,
                     Coord2u(64, 64), POPUP_LAYER);
      break;
    }
    case GM_START_MENU_POPUP_MSG_CHOOSE: {
      // A release that hits no entry is still reported, as START_MENU_ITEMS, and the button then
      // leaves the list open.
      uint32_t item = param ? EntryAt(frame, *(const FramePoint *)param) : START_MENU_ITEMS;
      FrameNotifyParent(frame, GM_START_MENU_NOTIFY_CHOSEN, (void *)(uintptr_t)item, nullptr);
      return 1;
    }
    case GM_START_MENU_POPUP_MSG_HIGHLIGHT: {
      StartMenuPopup *p = CtlRecordGet<StartMenuPopup>(hdr);
      uint32_t item = param ? EntryAt(frame, *(const FramePoint *)param) : START_MENU_ITEMS;
      // Works only on a change, so moving within one entry sends nothing. Crossing a separator
      // puts the old entry out and lights none.
      if (p && item != p->hot) {
        Highlight(frame, p->hot, false);
        Highlight(frame, item, true);
        p->hot = item;
      }
      return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // Negative codes are the separators, whose notices mean nothing to the menu.
      if (!n || n->childCode < 0 || FrameIsDestroying(frame))
        break;
      if (n->notifyId == GM_START_MENU_NOTIFY_CHOSEN || n->notifyId == GM_START_MENU_NOTIFY_DRAGGED) {
        // The button may destroy this popup during the call, so the handler returns at once and
        // uses the frame no more.
        FrameNotifyParent(frame, n->notifyId, n->a, nullptr);
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Entry -----------------------------------------------------------------------------

int32_t GmStartMenuEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // The item id was passed as the create pointer itself, and param points at the slot that
      // holds it.
      uint32_t item = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
      ASSERT_MSG(item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
      StartMenuEntry *e = CtlRecordCreate<StartMenuEntry>(hdr);
      // Without a record or a valid item the entry stays empty; the other handlers allow for a
      // missing record and missing children.
      if (!e || item >= START_MENU_ITEMS)
        break;
      e->frame = frame;
      e->item = item;
      CreateEntry(e);
      break;
    }
    case FRAME_MSG_DESTROY:
      // If the popup closes in the middle of a drag, the picture under the pointer is not the
      // entry's child and has to be removed here. The flag is read before the record goes.
      if (StartMenuEntry *e = CtlRecordGet<StartMenuEntry>(hdr); e && e->dragging)
        FrameDestroyDragFrame();
      CtlRecordDestroy<StartMenuEntry>(hdr);
      break;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        MeasureEntry(frame, measure);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        LayoutEntry(frame, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MOUSE_OVER:
      // A null param means that the pointer has left the entry.
      SetHighlight(frame, param != nullptr);
      break;
    case GM_START_MENU_ENTRY_MSG_HIGHLIGHT:
      SetHighlight(frame, param != nullptr);
      return 1;
    case FRAME_MSG_MOUSE_DOWN: {
      StartMenuEntry *e = CtlRecordGet<StartMenuEntry>(hdr);
      auto *mouse = (const FrameMouseMsg *)param;
      if (e && mouse && mouse->button == 0) {
        e->press = PointOf(param);
        e->dragging = false;
      }
      break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
      StartMenuEntry *e = CtlRecordGet<StartMenuEntry>(hdr);
      auto *mouse = (const FrameMouseMsg *)param;
      // The dragging test keeps this to one drag for each press, however far the pointer travels.
      if (e && mouse && (mouse->buttonState & 1) && !e->dragging &&
          Squared(PointOf(param), e->press) >= MOVE_SQUARED)
        BeginDrag(e);
      break;
    }
    case FRAME_MSG_MOUSE_UP: {
      StartMenuEntry *e = CtlRecordGet<StartMenuEntry>(hdr);
      auto *mouse = (const FrameMouseMsg *)param;
      // A release that ends a drag is left to the drag-end message, so one gesture cannot both
      // drop an item and run it.
      if (e && mouse && mouse->button == 0 && !e->dragging)
        FrameNotifyParent(frame, GM_START_MENU_NOTIFY_CHOSEN, (void *)(uintptr_t)e->item,
                          nullptr);
      break;
    }
    case FRAME_MSG_DRAG_END:
      if (StartMenuEntry *e = CtlRecordGet<StartMenuEntry>(hdr))
        EndDrag(e, (const FrameDragMsg *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
