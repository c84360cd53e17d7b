// The drop menu: a button that opens a pop-up list of entries which the
// owner fills each time it opens.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/uiart.h"
#include "yv/ui/uiwindow.h"

namespace {

// Child codes of the menu. The button lives as long as the menu, while the list exists only when
// it is open, so looking up its code also answers whether the menu is open.
enum : int32_t {
  CTL_BUTTON = 0,
  CTL_LIST_ENTRIES = 1,
};
// Codes of the items in the list. Both entries and dividers repeat their code, so items are told
// apart by frame id.
enum : int32_t {
  ITEM_ENTRY = 0,
  ITEM_OTHER = 1,
};
enum : uint32_t {
  BUTTON_STYLE = FRAME_STYLE_FILL_PARENT,
  // Fits its widest entry; a pop-up, so a press outside it destroys it.
  LIST_STYLE = 0x4028,
  LIST_ANCHORS = 0x12,
  BUTTON_STYLE_NO_FIELD = 0x1000,
  ICON_STYLE = 0x1300,
  TEXT_STYLE = 0xA0200,
  TEXT_LAYOUT = 64,
  ICON_PLACE = FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER,
  TEXT_PLACE = FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT,
};
enum : int32_t { ENTRY_ICON = 0, ENTRY_TEXT = 1 };

// Bits of the button's state.
enum : uint32_t { BUTTON_HIGHLIGHTED = 0x1, BUTTON_OPEN = 0x2 };

// The button half of the menu. It keeps the open and highlighted bits and a value, asks for its
// art by content requests, and tells the parent when a press opens or closes it. The parent
// corrects the open bit through messages, and that path sends no notice back.
class CUiDropMenuButton : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    if (FrameTestStyles(m_frameId, BUTTON_STYLE_NO_FIELD))
      FrameSetMouseFlags(m_frameId, 0, ~0u);
    m_value = (uint32_t)(uintptr_t)createParam;
  }
  void OnMouseDown(const FrameMouseMsg *mouse) override {
    if (!mouse || mouse->button != 0)
      return;
    // The bit is flipped before the parent is told. The parent may answer at once by setting the
    // button closed again, and that answer must be the last word.
    m_state ^= BUTTON_OPEN;
    FrameContentInvalidate(m_frameId);
    FrameNotifyParent(m_frameId,
                      (m_state & BUTTON_OPEN) ? UI_DROPMENU_BUTTON_NOTIFY_OPENED
                                              : UI_DROPMENU_BUTTON_NOTIFY_CLOSED,
                      nullptr, nullptr);
  }
  void OnMouseOver(uintptr_t entered) override { SetBit(BUTTON_HIGHLIGHTED, entered != 0); }
  void OnDraw(const FrameDrawRec *draw) override {
    bool open = (m_state & BUTTON_OPEN) != 0;
    const FrameRect &rect = draw->frameRect;
    // Three layers, each added only when its own dirty bit is set: the field, the value over it,
    // and the hover art on top.
    if ((draw->dirtyLayers & 0x1) && !FrameTestStyles(m_frameId, BUTTON_STYLE_NO_FIELD))
      FrameContentAddRequest(m_frameId, open ? UI_DROPMENU_ART_FIELD_OPEN : UI_DROPMENU_ART_FIELD,
                             0, rect, 0, nullptr);
    if (draw->dirtyLayers & 0x2)
      FrameContentAddRequest(m_frameId, open ? UI_DROPMENU_ART_VALUE_OPEN : UI_DROPMENU_ART_VALUE,
                             m_value, rect, 1, nullptr);
    // The hover art is left out while the menu is open. The highlight bit can also be set from
    // outside by message, so it counts even without the mouse.
    if ((draw->dirtyLayers & 0x4) && !open &&
        ((m_state & BUTTON_HIGHLIGHTED) || FrameIsMouseOver(m_frameId)))
      FrameContentAddRequest(m_frameId, UI_DROPMENU_ART_HOVER, 0, rect, 2, nullptr);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (!measure || !measure->desired)
      return;
    // The button is a square no larger than 24: room of 100 by 18 gives 18, and 100 by 40 gives
    // 24.
    float side = std::min(std::min(measure->availWidth, measure->availHeight), 24.0f);
    *measure->desired = {side, side};
  }

  // Redraws only on a real change and does not notify the parent. Closing the button from the
  // parent's own handlers therefore cannot loop back into them.
  void SetBit(uint32_t bit, bool on) {
    uint32_t state = on ? (m_state | bit) : (m_state & ~bit);
    if (state == m_state)
      return;
    m_state = state;
    FrameContentInvalidate(m_frameId);
  }
  void SetValue(uint32_t value) {
    if (value == m_value)
      return;
    m_value = value;
    FrameContentInvalidate(m_frameId);
  }

  uint32_t m_state = 0;
  // An opaque number, first taken from the creation parameter. It is passed along with the value
  // art request, so whoever answers that decides how it looks.
  uint32_t m_value = 0;
};

// A thin line between groups of entries.
int32_t MenuDividerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw->dirtyLayers & 0x1) {
        const FrameRect &r = draw->clientRect;
        // The line is one unit thick at mid height and stops 4 short of each side. In a row from 0
        // to 7 it covers 3 to 4.
        float y = (r.y0 + r.y1) / 2;
        FrameContentAddRect(hdr->frameId, {r.x0 + 4, y - 0.5f, r.x1 - 4, y + 0.5f}, 0xff807060, 0,
                            0, nullptr);
      }
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      // Only the height is set. The width stays as it came in, so a divider does not widen the
      // list.
      if (measure && measure->desired)
        measure->desired->y = 7;
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

uint32_t EntryColor(uint32_t frame, bool over) {
  if (!FrameIsEnabled(frame))
    return 0xFFA0A0A0;
  return over ? 0xFFFFEAB8 : 0xFFF0F0F0;
}

// Brings text, icon and background in line with the mouse and enabled state. Either child may be
// absent. The icon is told 1 only when the entry is both under the mouse and enabled, so a
// disabled entry never lights up.
void EntryRecolor(uint32_t frame, bool over) {
  if (uint32_t text = FrameGetChild(frame, ENTRY_TEXT))
    CtlTextSetColor(text, EntryColor(frame, over));
  if (uint32_t icon = FrameGetChild(frame, ENTRY_ICON))
    FrameSendMessage(icon, FRAME_MSG_EX, (void *)(uintptr_t)(over && FrameIsEnabled(frame)),
                     nullptr);
  FrameContentInvalidate(frame);
}

// Does nothing when no list is open. Otherwise the notice of the list being destroyed comes back
// to OnListNotify, which also resets the button.
void CloseList(uint32_t menu) {
  if (uint32_t list = FrameGetChild(menu, CTL_LIST_ENTRIES))
    FrameDestroy(list);
}

// The list must exist before the owner is told to fill it, because the owner answers by sending
// add messages that look the list up. It is sized at 0 by 0 here, with its style fitting it to the
// entries.
void OpenList(uint32_t menu) {
  ASSERT_MSG(!FrameGetChild(menu, CTL_LIST_ENTRIES), "!FrameGetChild(thisFrame, CTL_LIST_ENTRIES)");
  uint32_t list = FrameCreate(menu, LIST_STYLE, CTL_LIST_ENTRIES, CtlFrameListProc, nullptr,
                              nullptr);
  FrameAddClass(list, UiCtlTipProc, 0);
  FrameSetRectAnchored(list, {0, 0}, {0, 0}, LIST_ANCHORS);
  FrameNotifyParent(menu, UI_DROPMENU_NOTIFY_FILL, nullptr, nullptr);
}

void OnButtonNotify(uint32_t menu, uint32_t button, uint32_t notifyId) {
  if (notifyId == UI_DROPMENU_BUTTON_NOTIFY_CLOSED) {
    CloseList(menu);
  } else if (notifyId == UI_DROPMENU_BUTTON_NOTIFY_OPENED) {
    // The press that just destroyed the pop-up list meant "close".
    if (FrameGetUserData(button))
      FrameSendMessage(button, UI_DROPMENU_BUTTON_MSG_SET_OPEN, nullptr, nullptr);
    else
      OpenList(menu);
  }
}

// Handles the two things the list reports: that it is going away, and that something happened in
// one of its items.
void OnListNotify(uint32_t menu, uint32_t button, const FrameNotifyRec *rec) {
  if (rec->notifyId == FRAME_NOTIFY_CHILD_DESTROYING) {
    if (button) {
      // Marks that the list went away in this frame. If the same press then lands on the button,
      // it toggles to open, and OnButtonNotify sees the mark and sets it closed instead of opening
      // a new list. The mark is dropped at the next pre-render, so a later press opens the menu as
      // usual.
      FrameSetUserData(button, 1);
      FrameRegisterMessage(menu, FRAME_MSG_PRE_RENDER);
      FrameSendMessage(button, UI_DROPMENU_BUTTON_MSG_SET_OPEN, nullptr, nullptr);
    }
  } else if (rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
    auto *inner = (const FrameNotifyRec *)rec->a;
    if (!inner || inner->notifyId != UI_DROPMENU_ENTRY_NOTIFY_ACTIVATED)
      return;
    // Must be read first, since closing the list destroys the entry that holds it. The owner is
    // told last, when the list is already gone and it may open or change the menu.
    uint32_t userData = FrameGetUserData(inner->childId);
    CloseList(menu);
    FrameNotifyParent(menu, UI_DROPMENU_NOTIFY_CHOSEN, (void *)(uintptr_t)userData, nullptr);
  }
}

// The list must be open, so entries are added only while answering the fill notice or while the
// list is showing. The entry's user data is kept on its frame and is what the owner later gets as
// the choice.
uint32_t AddEntry(uint32_t menu, const UiCtlDropMenuEntry *entry) {
  uint32_t list = FrameGetChild(menu, CTL_LIST_ENTRIES);
  ASSERT_MSG(list, "listFrame");
  ASSERT_MSG(entry, "entry");
  FrameProc proc = entry->create.entryProc ? entry->create.entryProc : UiCtlDropMenuEntryProc;
  uint32_t item = CtlFrameListAddItem(list, 0, ITEM_ENTRY, proc, (void *)&entry->create);
  FrameSetUserData(item, entry->userData);
  return item;
}

}  // namespace

int32_t UiCtlDropMenuProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  // Looked up anew for each message. It is 0 before the button has been created, so the handlers
  // below test it.
  uint32_t button = frame ? FrameGetChild(frame, CTL_BUTTON) : 0;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // The param of a create message points to the creation pointer, not to the record itself,
      // hence the double step.
      auto *create = param ? (const UiCtlDropMenuCreate *)*(void **)param : nullptr;
      ASSERT_MSG(create, "msg.createParam");
      FrameCreate(frame, BUTTON_STYLE, CTL_BUTTON,
                  create->buttonProc ? create->buttonProc : UiCtlDropMenuButtonProc,
                  create->buttonParam, nullptr);
      return 1;
    }
    case FRAME_MSG_ENABLE:
      // A disabled menu must not keep its list open, as its entries could still be chosen.
      if (!param)
        CloseList(frame);
      if (button)
        FrameEnable(button, param != nullptr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (!rec)
        break;
      // Notices from the button are matched by code and by id. The list is matched by code alone.
      if (rec->childCode == CTL_BUTTON && rec->childId == button)
        OnButtonNotify(frame, button, rec->notifyId);
      else if (rec->childCode == CTL_LIST_ENTRIES)
        OnListNotify(frame, button, rec);
      return 1;
    }
    case FRAME_MSG_PRE_RENDER:
      if (button)
        FrameSetUserData(button, 0);
      // Registered only when a list is destroyed, so it is removed after one use.
      FrameUnregisterMessage(frame, FRAME_MSG_PRE_RENDER);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      // The menu has no size of its own and takes that of its button.
      if (button && measure && measure->desired)
        FrameMeasure(measure->desired, button, {measure->availWidth, measure->availHeight});
      return 1;
    }
    case UI_DROPMENU_MSG_ADD_ENTRY:
      AddEntry(frame, (const UiCtlDropMenuEntry *)param);
      return 1;
    case UI_DROPMENU_MSG_ADD_DISABLED_ENTRY:
      FrameEnable(AddEntry(frame, (const UiCtlDropMenuEntry *)param), false);
      return 1;
    case UI_DROPMENU_MSG_ADD_ITEM: {
      uint32_t list = FrameGetChild(frame, CTL_LIST_ENTRIES);
      ASSERT_MSG(list, "listFrame");
      // The param may name another class for the item. Without one a divider is added.
      FrameProc proc = param ? (FrameProc)param : MenuDividerProc;
      uint32_t item = CtlFrameListAddItem(list, 0, ITEM_OTHER, proc, nullptr);
      if (extra)
        *(uint32_t *)extra = item;
      return (int32_t)item;
    }
    case UI_DROPMENU_MSG_GET_BUTTON:
      ASSERT_MSG(extra, "buttonFrameId");
      *(uint32_t *)extra = button;
      return 1;
    case UI_DROPMENU_MSG_REFILL:
      // Refilling keeps the list open: the items are cleared and the owner is asked to fill it
      // again. With no list open there is nothing to do, as opening will ask anyway.
      if (uint32_t list = FrameGetChild(frame, CTL_LIST_ENTRIES)) {
        CtlFrameListClear(list);
        FrameNotifyParent(frame, UI_DROPMENU_NOTIFY_FILL, nullptr, nullptr);
      }
      return 1;
    case UI_DROPMENU_MSG_SET_VALUE:
      if (button)
        FrameSendMessage(button, UI_DROPMENU_BUTTON_MSG_SET_VALUE, param, nullptr);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Handles the three messages by which others set the button's state. Everything else goes to the
// instance procedure, which serves the class's own handlers.
int32_t UiCtlDropMenuButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case UI_DROPMENU_BUTTON_MSG_SET_HIGHLIGHT:
      UiCtlInstance<CUiDropMenuButton>(hdr)->SetBit(BUTTON_HIGHLIGHTED, param != nullptr);
      return 1;
    case UI_DROPMENU_BUTTON_MSG_SET_VALUE:
      UiCtlInstance<CUiDropMenuButton>(hdr)->SetValue((uint32_t)(uintptr_t)param);
      return 1;
    case UI_DROPMENU_BUTTON_MSG_SET_OPEN:
      UiCtlInstance<CUiDropMenuButton>(hdr)->SetBit(BUTTON_OPEN, param != nullptr);
      return 1;
    default:
      break;
  }
  return UiCtlInstanceProc<CUiDropMenuButton>(hdr, param, extra);
}

int32_t UiCtlDropMenuEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      auto *create = param ? (const UiCtlDropMenuEntryCreate *)*(void **)param : nullptr;
      ASSERT_MSG(create, "msg.createParam");
      // Icon and text are both optional, and the steps below look each up by its code before using
      // it.
      if (create->iconProc)
        FrameCreate(frame, ICON_STYLE, ENTRY_ICON, create->iconProc, create->iconParam, nullptr);
      if (create->codedText) {
        uint32_t text = FrameCreate(frame, TEXT_STYLE, ENTRY_TEXT, CtlTextProc, nullptr, nullptr);
        CtlTextSetLayoutParam(text, TEXT_LAYOUT);
        CtlTextSetCodedText(text, create->codedText);
      }
      // Done after the children are made, so that they start in the right colours, including grey
      // for a disabled entry.
      EntryRecolor(frame, false);
      break;
    }
    case FRAME_MSG_ENABLE:
      // The mouse may already be over the entry when it is enabled, so its real position is asked
      // for instead of assuming it is away.
      EntryRecolor(frame, FrameIsMouseOver(frame));
      break;
    case FRAME_MSG_MOUSE_OVER:
      EntryRecolor(frame, param != nullptr);
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw->dirtyLayers & 0x1)
        UiArtAddStateBackground(frame, draw->frameRect, 0, false, FrameIsMouseOver(frame),
                                nullptr);
      break;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {0, 2, 0, 2};
      return 1;
    case FRAME_MSG_MOUSE_UP: {
      auto *mouse = (const FrameMouseMsg *)param;
      // An entry is chosen on release, and only if the left button came up inside it. Pressing and
      // then dragging off it cancels the choice.
      if (mouse && mouse->button == 0 && mouse->inside)
        FrameNotifyParent(frame, UI_DROPMENU_ENTRY_NOTIFY_ACTIVATED, nullptr, nullptr);
      break;
    }
    case FRAME_MSG_LAYOUT: {
      auto *layout = (const FrameLayoutRec *)param;
      if (!layout)
        break;
      FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
      // Works from the outside in on one margins rectangle: 2 off both sides, then the icon at the
      // left, 4 more as a gap, and the text in what remains.
      FrameMarginsShrink(2, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins);
      if (uint32_t icon = FrameGetChild(frame, ENTRY_ICON))
        FrameMarginsPlace(icon, ICON_PLACE, &margins, nullptr);
      FrameMarginsShrink(4, FRAME_MARGINS_LEFT, &margins);
      if (uint32_t text = FrameGetChild(frame, ENTRY_TEXT))
        FrameMarginsPlace(text, TEXT_PLACE, &margins, nullptr);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (!measure || !measure->desired)
        break;
      FrameRect margins = {0, 0, measure->availWidth, measure->availHeight};
      FramePoint used = {0, 0};
      // Takes the same steps as the layout, with the same 2 and 4. Change both together, or
      // entries will be measured for a different arrangement than they get.
      FrameMarginsReserve(2, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins, &used);
      if (uint32_t icon = FrameGetChild(frame, ENTRY_ICON))
        FrameMarginsMeasure(icon, ICON_PLACE, &margins, &used, nullptr);
      FrameMarginsReserve(4, FRAME_MARGINS_LEFT, &margins, &used);
      // Measured with the icon's placement, which goes by the child's own width, not with the
      // filling placement used in the layout. The list needs the real width of the text to fit its
      // widest entry.
      if (uint32_t text = FrameGetChild(frame, ENTRY_TEXT))
        FrameMarginsMeasure(text, ICON_PLACE, &margins, &used, nullptr);
      *measure->desired = used;
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
