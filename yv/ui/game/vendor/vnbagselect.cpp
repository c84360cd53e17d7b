// The bag selector: a toggle per section (equipped items, bags 0 to 4)
// that shows or hides the section in the player inventory panel. The
// bags' choices are flag preferences and outlive the session.
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/ui/game/vendor/vnitem_internal.h"
#include "base/rtl/str.h"
#include "yv/ui/controls/uitip.h"

namespace {

// Draws a row of 32 by 32 toggle buttons, one per inventory section, and tells the parent which
// sections to show or hide. The selector frame creates the buttons with the section number as
// child code, and later messages and notifications find their section through that code. A
// player's toggle arrives as a child notification, is stored as a preference if it belongs to a
// bag, and is passed on to the parent. A bag that is added or removed takes a separate path that
// leaves the preferences alone. The buttons share one image list, held from class init to class
// shutdown.
enum : uint32_t {
  TEXT_EQUIPPED = 1042,
  STYLE_BUTTON = CTL_BTN_STYLE_TOGGLE,
  NAME_FLAGS_BAG = 2,
  CELLS = 20,
  HOVER_TEX_OP = 14,
  HOVER_FLAGS = 0x100000,
  BAGS = 5,
};
constexpr float SIDE = 32;

HFrameImageList s_imageList;

struct BagButton {
  uint32_t m_frameId = 0;
  int32_t section = -1;
};

struct BagSelect {
  uint32_t m_frameId = 0;
};

// The layout code walks this table from left to right, so the equipped toggle comes first and the
// bags follow in order.
const uint32_t SECTIONS[VN_SECTIONS] = {VN_SECTION_EQUIPPED, 0, 1, 2, 3, 4};

void SetTip(uint32_t button, const char16_t *coded) {
  if (!coded)
    return;
  // The size is in bytes and takes in the terminator: a coded string of 5 units passes (5 + 1) * 2
  // = 12.
  FrameSetTooltip(button, 0, UiTipTextProc, (void *)coded, (StrLen(coded) + 1) * sizeof(char16_t));
  FrameSetTooltipPlacement(button, 10, 3, {0, 0});
}

// The section doubles as the child code, so FrameGetChild finds a button by its section and
// OnToggle reads the section back from childCode. The message then stores it in the button's own
// record too, where the drawing code looks; until then the record holds -1.
uint32_t MakeButton(uint32_t selector, uint32_t section) {
  uint32_t button = FrameCreate(selector, STYLE_BUTTON, (int32_t)section, VnBagButtonProc, nullptr, nullptr);
  VnSend(button, VN_BAG_BUTTON_MSG_SET_SECTION, section);
  return button;
}

// The equipped toggle starts from a style bit of the frame, the bags from their stored
// preferences. An empty bag slot still gets a button, but a disabled one without a tip, and its
// preference is not read. A button that cannot be created is skipped and the others are still
// made.
void Create(BagSelect *s, uint32_t style) {
  const uint32_t frame = s->m_frameId;
  if (uint32_t equipped = MakeButton(frame, VN_SECTION_EQUIPPED)) {
    SetTip(equipped, TextEncodeId(TEXT_EQUIPPED));
    CtlBtnSetChecked(equipped, (style & VN_BAG_SELECT_STYLE_EQUIPPED) != 0);
  }
  for (uint32_t bag = 0; bag < BAGS; ++bag) {
    uint32_t button = MakeButton(frame, bag);
    if (!button)
      continue;
    const uint32_t bagItem = VnSvc().bagItemId((int32_t)bag);
    if (bagItem) {
      SetTip(button, VnSvc().itemName(bagItem, NAME_FLAGS_BAG, 0));
      FrameEnable(button, true);
      CtlBtnSetChecked(button, VnSvc().prefGetFlag(VendorBagPrefFlag(bag)) != 0);
    } else {
      FrameEnable(button, false);
    }
  }
  FrameRegisterMessage(frame, UI_MSG_ITEM_BAG_ADDED);
  FrameRegisterMessage(frame, UI_MSG_ITEM_BAG_REMOVED);
}

// The button's own checks never reach the preference from here: only the
// player's toggles (notifications 7 and 8) do.
void OnBag(BagSelect *s, uint32_t msgId, const uint32_t *words) {
  // words[1] names the bag and serves as a child code below, so values past the last bag are
  // dropped first.
  if (!words || words[1] >= BAGS)
    return;
  const uint32_t bag = words[1];
  uint32_t button = FrameGetChild(s->m_frameId, (int32_t)bag);
  if (!button)
    return;
  // A bag that arrives is switched on and announced as shown even if its preference is off; the
  // preference is read in Create, not here.
  if (msgId == UI_MSG_ITEM_BAG_ADDED) {
    FrameEnable(button, true);
    CtlBtnSetChecked(button, true);
    FrameNotifyParent(s->m_frameId, VN_BAG_SELECT_NOTIFY_SHOWN, (void *)(uintptr_t)bag, nullptr);
    return;
  }
  // Read before the button is changed, because the parent is told to hide a section only if it was
  // showing. Removing a bag that was toggled off just disables its button.
  const bool wasChecked = CtlBtnIsChecked(button);
  FrameEnable(button, false);
  if (wasChecked) {
    CtlBtnSetChecked(button, false);
    FrameNotifyParent(s->m_frameId, VN_BAG_SELECT_NOTIFY_HIDDEN, (void *)(uintptr_t)bag, nullptr);
  }
}

void OnToggle(BagSelect *s, const FrameNotifyRec *n) {
  if (n->notifyId != CTL_BTN_NOTIFY_CHECKED && n->notifyId != CTL_BTN_NOTIFY_UNCHECKED)
    return;
  const bool checked = n->notifyId == CTL_BTN_NOTIFY_CHECKED;
  const uint32_t section = (uint32_t)n->childCode;
  // A section of BAGS or above has no preference flag; its toggle is still passed on to the parent
  // below.
  if (section < BAGS)
    VnSvc().prefSetFlag(VendorBagPrefFlag(section), checked ? 1 : 0);
  FrameNotifyParent(s->m_frameId, checked ? VN_BAG_SELECT_NOTIFY_SHOWN : VN_BAG_SELECT_NOTIFY_HIDDEN,
                    (void *)(uintptr_t)section, nullptr);
}

}  // namespace

uint32_t VendorBagPrefFlag(uint32_t bag) {
  // Bag 4 uses 79 and not 65, so the flag cannot be worked out as 61 + bag. An index outside the
  // table yields VN_PREF_FLAGS instead of reading past its end.
  static const uint32_t FLAGS[BAGS] = {61, 62, 63, 64, 79};
  return bag < BAGS ? FLAGS[bag] : VN_PREF_FLAGS;
}

// Art comes in runs of four cells: plain, pressed or disabled, checked, and checked while pressed.
// Bag 2, enabled, pressed and checked, gives 8 + 3 = 11; the highest result is 16 + 3 = 19, which
// fits CELLS. A disabled button takes cell 1 of its run even when it is checked.
uint32_t VnBagButtonCell(uint32_t section, bool enabled, bool pressed, bool checked) {
  uint32_t first = 0;
  switch (section) {
    case 1: first = 4; break;
    case 2: first = 8; break;
    case 3: first = 12; break;
    case VN_SECTION_EQUIPPED: first = 16; break;
    default: first = 0; break;  // bags 0 and 4 share their art
  }
  uint32_t state;
  if (!enabled)
    state = 1;
  else if (pressed)
    state = checked ? 3 : 1;
  else
    state = checked ? 2 : 0;
  return first + state;
}

int32_t VnBagButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlBtnProc;
      return 1;
    case FRAME_MSG_CLASS_INIT: {
      // One list serves the buttons of this class, so a second init without a shutdown between
      // would lose the first handle.
      ASSERT_MSG(!s_imageList, "!s_imageList");
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(VN_ART_BAG_BUTTONS, path);
      s_imageList = FrameImageListCreateFromArt(17, 7, 0, Coord2u(32, 32), Coord2u(256, 128), path, CELLS);
      return 1;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_imageList);
      s_imageList = nullptr;
      return 1;
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (BagButton *b = CtlRecordCreate<BagButton>(hdr))
        b->m_frameId = hdr->frameId;
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<BagButton>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // A frame without a record, for instance before its creation message, is left to the default
  // handling.
  BagButton *b = CtlRecordGet<BagButton>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case VN_BAG_BUTTON_MSG_METRICS:
      ASSERT_MSG(extra, "metrics");
      if (extra) {
        ((float *)extra)[0] = SIDE;
        ((float *)extra)[1] = SIDE;
      }
      return 1;
    case VN_BAG_BUTTON_MSG_SET_SECTION:
      b->section = (int32_t)(uintptr_t)param;
      return 1;
    case FRAME_MSG_MEASURE: {
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {SIDE, SIDE};
      return 1;
    }
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      if (request && request->kind == 0) {
        const uint32_t cell = VnBagButtonCell((uint32_t)b->section, FrameIsEffectivelyEnabled(frame),
                                              CtlBtnIsPushed(frame), CtlBtnIsChecked(frame));
        if (s_imageList)
          FrameContentAddImage(frame, request->rect, s_imageList, cell, request->layer, request->model);
        // The hover art is added to the state cell rather than replacing it, so the button's state
        // still comes from the cell.
        if (FrameIsMouseOver(frame)) {
          char16_t path[FILE_ID_PATH_CHARS];
          FileIdToPath(VN_ART_BAG_HOVER, path);
          FrameContentAddArt(frame, request->rect, path, Coord2u(32, 32), FramePoint{0, 0},
                             FramePoint{SIDE, SIDE}, HOVER_TEX_OP, HOVER_FLAGS, request->layer,
                             request->model);
        }
        return 1;
      }
      if (request && request->kind == CTL_BTN_CONTENT_CHECK)
        return 1;  // the cell shows the state
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t VnBagSelectProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (BagSelect *s = CtlRecordCreate<BagSelect>(hdr)) {
        s->m_frameId = hdr->frameId;
        Create(s, hdr->style);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<BagSelect>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  BagSelect *s = CtlRecordGet<BagSelect>(hdr);
  if (!s)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    // param is the section number itself, not a pointer. The answer goes out both as the return
    // value and through extra when that is given; a section without a button counts as not shown.
    case VN_BAG_SELECT_MSG_IS_SHOWN: {
      uint32_t button = FrameGetChild(s->m_frameId, (int32_t)(uintptr_t)param);
      ASSERT_MSG(button, "isSelected");
      const bool shown = button && CtlBtnIsChecked(button);
      if (extra)
        *(uint32_t *)extra = shown;
      return shown;
    }
    case UI_MSG_ITEM_BAG_ADDED:
    case UI_MSG_ITEM_BAG_REMOVED:
      OnBag(s, hdr->msgId, (const uint32_t *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // Lower notification ids go on to the default handling. The rest end here, even those
      // OnToggle ignores.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnToggle(s, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT: {
      float x = 0;
      // x moves on only past a button that exists, so a missing one leaves no gap. With the full
      // row, bag 2 sits at 3 * 32 = 96; without it, bag 3 takes that place.
      for (uint32_t section : SECTIONS)
        if (uint32_t button = FrameGetChild(s->m_frameId, (int32_t)section)) {
          FrameSetRect(button, {x, 0}, {SIDE, SIDE});
          x += SIDE;
        }
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {SIDE * (float)VN_SECTIONS, SIDE};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
