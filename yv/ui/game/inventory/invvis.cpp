// The equipment visibility toggles of the doll: a drop menu each for the
// cape, the helm and the two costume pieces. The button follows the
// server's word, never the click: a choice only sends the request.
#include <iterator>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/inventory/invwin.h"

namespace {

constexpr int32_t CHILD_MENU = 0;
constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t ICON_SIDE = 24;

// One choice of a menu: the state and the value its toggle's bits take for it. The bits may reach
// outside the mask, as ALL does, so whoever reads them has to cut them to the mask first.
struct Option {
  uint32_t state;
  uint32_t bits;
};
constexpr uint32_t ALL = 0xffffffff;  // every bit of the toggle's mask

// The mask picks two bits out of the shared visibility word. The four options cover all four
// values of those bits, so a word always matches one of them.
struct Toggle {
  uint32_t mask;
  uint32_t tip;
  Option options[INV_VIS_OPTIONS];
};

// The row is the toggle's number and the option order is the menu's order. For the mask 0x0c, a
// word with 0x08 gives state 4 and one with 0x0c gives state 0. No two masks share a bit, so a
// change to one toggle cannot alter the state of another.
const Toggle TOGGLES[INV_VIS_TOGGLES] = {
    {0x03, 810, {{0, ALL}, {2, 0x01}, {5, 0x02}, {6, 0}}},
    {0x0c, 811, {{0, ALL}, {2, 0x04}, {4, 0x08}, {3, 0}}},
    {0x30, 89052, {{1, ALL}, {2, 0x10}, {4, 0x20}, {3, 0}}},
    {0xc0, 89053, {{1, ALL}, {2, 0x40}, {4, 0x80}, {3, 0}}},
};

// Indexed by state. The ids do not rise with the states (state 3 reads 816, state 4 reads 814), so
// a new state must go in at its own index.
const uint32_t STATE_TEXTS[] = {812, 89054, 813, 816, 814, 815, 817};

// ---- Shared image lists --------------------------------------------------------------

HFrameImageList s_iconImageList;
HFrameImageList s_backgroundImageList;
HFrameImageList s_highlightImageList;
// Counts the live toggles, which share the three lists above. Create raises it and the destroy
// case lowers it.
uint32_t s_toggles;

HFrameImageList ListFromArt(uint32_t fileId, uint32_t side, Coord2u art, uint32_t count,
                            uint32_t flags) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return FrameImageListCreateFromArt(flags, 7, 0, Coord2u(side, side), art, path, count);
}

// The lists live while any toggle does.
void ImagesAddRef() {
  // Only the step from 0 to 1 loads the art; later toggles find the lists ready.
  if (s_toggles++)
    return;
  // The counts fit the indexes InvVisibilityImage hands out: icons 0 to 7 as four pairs,
  // backgrounds 0 and 1, and the highlight's 0. A new icon pair needs a larger count here too.
  s_iconImageList = ListFromArt(INV_VIS_ART_ICONS, ICON_SIDE, Coord2u(128, 64), 8, 0);
  s_backgroundImageList = ListFromArt(INV_VIS_ART_BACKGROUNDS, ICON_SIDE, Coord2u(64, 32), 2, 0);
  s_highlightImageList = ListFromArt(INV_VIS_ART_HIGHLIGHT, 32, Coord2u(32, 32), 1, 0x100000);
}

void ImagesRelease() {
  // A release at count 0 stops before the decrement, which would otherwise wrap the unsigned
  // count. Any release but the last stops after it.
  if (!s_toggles || --s_toggles)
    return;
  for (HFrameImageList *list : {&s_iconImageList, &s_backgroundImageList, &s_highlightImageList}) {
    // The handle is cleared below as well as closed, because InvVisibilityStatusDraw tests it for
    // null before drawing.
    HandleCloseSafe(*list);
    *list = nullptr;
  }
}

// ---- The toggle ----------------------------------------------------------------------

struct VisToggle {
  uint32_t m_frame = 0;
  // Index into TOGGLES. Create forces it into range, so the other methods use it unchecked.
  uint32_t m_toggle = 0;
};

uint32_t Menu(const VisToggle *t) {
  return FrameGetChild(t->m_frame, CHILD_MENU);
}

// The tooltip names the state in force and follows the server's word.
class VisTip : public UiTipContent {
public:
  explicit VisTip(uint32_t toggle) : m_toggle(toggle) {}
  // Works the state out afresh on each call. The text is kept in a member because the returned
  // pointer has to outlive the call; it holds until the next GetText or the end of the tip.
  const char16_t *GetText() override {
    uint32_t state = InvVisibilityState(m_toggle, InvWinSvc().statVisibility());
    std::u16string stateText = TextEncodeId(InvVisibilityStateText(state));
    m_text = TextEncodeIdArgs(TOGGLES[m_toggle].tip, TEXT_PARAM_CODED_FIRST, stateText.c_str(), 0);
    return m_text.c_str();
  }
  // Word 0 of the message carries the changed bits. A change that touches only other toggles
  // answers false.
  bool HandleMessage(const FrameMsgHdr *hdr, void *param, void *) override {
    const auto *words = (const uint32_t *)param;
    return hdr->msgId == UI_MSG_INV_VISIBILITY && words && (words[0] & TOGGLES[m_toggle].mask);
  }
  void GetMessages(TArray<uint32_t> *messages) override { messages->Add(UI_MSG_INV_VISIBILITY); }

private:
  uint32_t m_toggle;
  std::u16string m_text;
};

// The base stays first, so the block's address serves both as the factory's own create block and
// as this type, to which CreateTip casts it back.
struct VisTipCreate {
  UiTipFactoryCreate base;
  uint32_t toggle;
};

UiTipContent *CreateTip(const void *block) {
  return new VisTip(((const VisTipCreate *)block)->toggle);
}

void Create(const FrameMsgHdr *hdr, void *param) {
  VisToggle *t = CtlRecordCreate<VisToggle>(hdr);
  if (!t)
    return;
  t->m_frame = hdr->frameId;
  // The create argument is the toggle's number itself packed into a pointer, not the address of
  // one.
  uint32_t toggle = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
  ASSERT_MSG(toggle < INV_VIS_TOGGLES, "m_toggle < arrsize(s_toggles)");
  // A number out of range falls back to toggle 0 after the assert, which keeps every later use of
  // TOGGLES inside the table.
  t->m_toggle = toggle < INV_VIS_TOGGLES ? toggle : 0;
  // Taken before the menu is made, since its button and entries draw from these lists. It also
  // comes after the record test: the destroy case releases only when there is a record, so the two
  // stay paired.
  ImagesAddRef();
  uint32_t state = InvVisibilityState(t->m_toggle, InvWinSvc().statVisibility());
  UiCtlDropMenuCreate create = {nullptr, (void *)(uintptr_t)state};
  uint32_t menu =
      FrameCreate(t->m_frame, INV_VIS_STYLE_MENU, CHILD_MENU, UiCtlDropMenuProc, &create, nullptr);
  uint32_t button = 0;
  if (menu)
    FrameSendMessage(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
  if (button) {
    FrameAddClass(button, InvVisibilityStatusDraw, 0);
    VisTipCreate tip = {{CreateTip}, t->m_toggle};
    FrameSetTooltip(button, 0, UiTipFactoryProc, &tip, sizeof tip);
  }
  // Without this the server's changes would never reach the UI_MSG_INV_VISIBILITY case, and the
  // button would keep its first state.
  FrameRegisterMessage(t->m_frame, UI_MSG_INV_VISIBILITY);
}

void Fill(const VisToggle *t) {
  uint32_t menu = Menu(t);
  // The loop variable must stay a reference. Each entry's icon is given the address of
  // option.state, which lasts because it lies in the static table; a copy would be gone after its
  // turn of the loop.
  for (const Option &option : TOGGLES[t->m_toggle].options) {
    UiCtlDropMenuEntry entry = {option.state,
                                {nullptr, InvVisibilityStatusDraw, (void *)&option.state,
                                 TextEncodeId(InvVisibilityStateText(option.state))}};
    FrameSendMessage(menu, UI_DROPMENU_MSG_ADD_ENTRY, &entry, nullptr);
  }
}

// Turns a chosen state back into bits and sends them. The button is not changed here; it waits for
// the message that reports the new word.
void Chosen(const VisToggle *t, uint32_t state) {
  const Toggle &toggle = TOGGLES[t->m_toggle];
  if (state == InvVisibilityState(t->m_toggle, InvWinSvc().statVisibility()))
    return;
  for (const Option &option : toggle.options)
    if (option.state == state) {
      // Cutting the bits to the mask keeps ALL from claiming other toggles' bits. For the mask
      // 0x0c, state 0 sends 0x0c and state 4 sends 0x08, each with 0x0c as the bits to change.
      InvWinSvc().setVisibility(toggle.mask & option.bits, toggle.mask);
      return;
    }
}

// An entry's icon keeps the state it draws.
struct VisIcon {
  uint32_t state = 0;
  uint32_t hover = 0;
};

}  // namespace

uint32_t InvVisibilityMask(uint32_t toggle) {
  return toggle < INV_VIS_TOGGLES ? TOGGLES[toggle].mask : 0;
}

// Both sides are cut to the mask before they are compared, so ALL matches a word with both bits
// set and foreign bits do not count. Word 0x96 under mask 0x03 leaves 0x02, which is state 5 for
// toggle 0.
uint32_t InvVisibilityState(uint32_t toggle, uint32_t word) {
  if (toggle >= INV_VIS_TOGGLES)
    return INV_VIS_STATE_NONE;
  const Toggle &t = TOGGLES[toggle];
  for (const Option &option : t.options)
    if ((option.bits & t.mask) == (word & t.mask))
      return option.state;
  return INV_VIS_STATE_NONE;
}

uint32_t InvVisibilityStateText(uint32_t state) {
  return state < std::size(STATE_TEXTS) ? STATE_TEXTS[state] : TEXT_NONE;
}

// Icons come in pairs, the closed image at base and the open one right after it: state 2 gives 2
// closed and 3 open. The field and hover kinds ignore the state, and -1 means there is nothing to
// draw.
int32_t InvVisibilityImage(uint32_t kind, uint32_t state) {
  int32_t base;
  switch (state) {
    case 0: case 1: base = 0; break;
    case 2: base = 2; break;
    case 4: case 5: base = 4; break;
    case 3: case 6: base = 6; break;
    default: base = -1; break;
  }
  switch (kind) {
    case UI_DROPMENU_ART_FIELD_OPEN: return 1;
    case UI_DROPMENU_ART_FIELD: return 0;
    case UI_DROPMENU_ART_HOVER: return 0;
    // Without the test an unknown state would give -1 + 1 = 0 and show the first icon.
    case UI_DROPMENU_ART_VALUE_OPEN: return base < 0 ? -1 : base + 1;
    case UI_DROPMENU_ART_VALUE: return base;
    default: return -1;
  }
}

int32_t InvVisibilityStatusProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Create(hdr, param);
    return FrameDefProc(hdr, param, extra);
  }
  VisToggle *t = CtlRecordGet<VisToggle>(hdr);
  if (!t)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<VisToggle>(hdr);
      ImagesRelease();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (!rec || rec->childCode != CHILD_MENU)
        break;
      // The menu asks for its entries with the first notice and reports a choice with the second,
      // where rec->a is the chosen entry's state packed as a pointer.
      if (rec->notifyId == UI_DROPMENU_NOTIFY_FILL)
        Fill(t);
      else if (rec->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
        Chosen(t, (uint32_t)(uintptr_t)rec->a);
      return 1;
    }
    case UI_MSG_INV_VISIBILITY: {
      const auto *words = (const uint32_t *)param;
      // Word 0 holds the changed bits and word 1 the whole new word. A change outside this
      // toggle's mask is taken as handled and leaves the button as it is.
      if (!words || !(words[0] & TOGGLES[t->m_toggle].mask))
        return 1;
      uint32_t state = InvVisibilityState(t->m_toggle, words[1]);
      if (uint32_t menu = Menu(t))
        FrameSendMessage(menu, UI_DROPMENU_MSG_SET_VALUE, (void *)(uintptr_t)state, nullptr);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        *measure->desired = {ICON_SIDE, ICON_SIDE};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Added to the menu's button it answers the button's art requests; as an
// entry's icon it draws the option's state.
int32_t InvVisibilityStatusDraw(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // Added to the button it has no create argument and no record.
      auto *state = param ? *(const uint32_t **)param : nullptr;
      if (!state)
        break;
      if (VisIcon *icon = CtlRecordCreate<VisIcon>(hdr)) {
        icon->state = *state;
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<VisIcon>(hdr);
      break;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      // Kinds outside 1 to 5 are not answered here and go on to the default handling.
      if (!request || request->kind < 1 || request->kind > 5)
        break;
      int32_t image = InvVisibilityImage(request->kind, request->value);
      // Kinds 1 and 2 are the field, 3 is the hover and 4 and 5 are the value, so the list chosen
      // here must fit the index InvVisibilityImage gave for the same kind.
      HFrameImageList list = request->kind <= 2   ? s_backgroundImageList
                             : request->kind == 3 ? s_highlightImageList
                                                  : s_iconImageList;
      if (image >= 0 && list)
        FrameContentAddImage(hdr->frameId, request->rect, list, (uint32_t)image, request->layer,
                             request->model);
      return 1;
    }
    case FRAME_MSG_DRAW: {
      // Null on the menu's button, where create made no record; the message then goes on to the
      // default handling.
      VisIcon *icon = hdr->param ? (VisIcon *)*hdr->param : nullptr;
      auto *draw = (const FrameDrawRec *)param;
      if (!icon || !draw)
        break;
      // Asks for art by kind and state and does not name an image, so entries and button share the
      // one choice made in InvVisibilityImage.
      if (draw->dirtyLayers & 0x1)
        FrameContentAddRequest(hdr->frameId,
                               icon->hover ? UI_DROPMENU_ART_VALUE_OPEN : UI_DROPMENU_ART_VALUE,
                               icon->state, draw->frameRect, 0, nullptr);
      return 1;
    }
    case FRAME_MSG_EX: {
      VisIcon *icon = hdr->param ? (VisIcon *)*hdr->param : nullptr;
      if (!icon)
        break;
      // Any param that is not null counts as hover. The invalidate is needed for the icon to be
      // drawn again with the other image of its pair.
      icon->hover = param != nullptr;
      FrameContentInvalidate(hdr->frameId);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      VisIcon *icon = hdr->param ? (VisIcon *)*hdr->param : nullptr;
      auto *measure = (FrameMeasureRec *)param;
      if (!icon || !measure || !measure->desired)
        break;
      *measure->desired = {ICON_SIDE, ICON_SIDE};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
