// The choose-account and secondary-authentication dialogs.
#include "yv/ui/account/actdlgchooseacct.h"

#include <cstring>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"

namespace {

// Runs two login dialogs as frame message procedures. The choose-account dialog fills a list with
// one entry frame per account from ActSvc, each holding its own copy of the name, and on Confirm
// asks the selected entry for that name and passes it to the parent. Its record carries an issued
// flag that lets one confirmation through. The secondary dialog keeps no record: its controls hold
// the state, Confirm sends code and check box to the service, and the login result event or Cancel
// makes it notify its parent. Both layouts count y upwards from the bottom edge.
enum : uint32_t {
  TEXT_CANCEL = 24,
  TEXT_CONFIRM = 173,
  TEXT_CHOOSE = 88097,
  TEXT_SECONDARY_CODE = 88922,
  TEXT_SECONDARY_CODE_AGAIN = 99707,
  TEXT_SECONDARY_LINK = 100278,
  TEXT_SECONDARY_LABEL = 100276,
  TEXT_SECONDARY_REMEMBER = 100277,
  URL_ACCOUNT_HELP = 10,
  ANCHOR_LINK = 1,
  NAME_CHARS = 64,
  FLAG_TRANSACTION_ISSUED = 0x2,
  COLOR_UNSELECTED = 0xFFF0F0F0,
  COLOR_SELECTED = 0xFFFFEAB8,
  COLOR_HIGHLIGHT = 0x40FFEAB8,
  STYLE_BUTTON = 0x20100,
  STYLE_LIST = 0x18000,
  STYLE_CODE = 0xc00100,
  STYLE_CHECK = 0x8000,
  STYLE_SECONDARY_CONFIRM = 0x24100,
  STYLE_SECONDARY_CANCEL = 0x22100,
  RESULT_PORTAL_BAD_CODE = 42,
  RESULT_PORTAL_CODE_49 = 49,
  RESULT_PORTAL_CODE_241 = 241,
  RESULT_PORTAL_CODE_244 = 244,
};
constexpr float ENTRY_HEIGHT = 32;
constexpr float BUTTON_MIN_WIDTH = 100;

uint32_t Child(uint32_t frame, int32_t code) {
  return FrameGetChild(frame, code);
}

uint32_t MakeButton(uint32_t parent, uint32_t style, int32_t code, uint32_t textId) {
  uint32_t button = FrameCreate(parent, style, code, UiCtlBtnProc, nullptr, nullptr);
  CtlBtnSetCodedText(button, TextEncodeId(textId));
  return button;
}

uint32_t MakeMarkup(uint32_t parent, uint32_t style, int32_t code, const char16_t *coded) {
  uint32_t text = FrameCreate(parent, style, code, CtlTextMlProc, nullptr, nullptr);
  CtlTextMlSetCodedText(text, coded);
  return text;
}

// Gives the height the frame wants at a fixed width. A frame id of 0 yields 0, so the layout code
// can subtract the result without testing it first.
float MeasuredHeight(uint32_t frame, float width) {
  FramePoint size = {};
  if (frame)
    FrameMeasure(&size, frame, {width, 0});
  return size.y;
}

// ---------------------------------------------------------------------------
// Account entries

struct Entry {
  // Zero-terminated copy owned by the entry, so at most 63 characters are kept.
  char16_t name[NAME_CHARS];
  bool selected;
};

// Frame procedure of one list row. The row never decides its own selection: a click only asks the
// list, and the look changes when the selected or unselected message comes back.
int32_t EntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      Entry *e = CtlRecordCreate<Entry>(hdr);
      // The create parameter arrives as the address of a slot that holds the name pointer, hence
      // the extra dereference. A null slot or a null name leaves the entry with an empty name.
      const char16_t *name = param ? *(const char16_t *const *)param : nullptr;
      if (!e)
        break;
      memset(e, 0, sizeof *e);
      // Stops one short of the array so that the zero written by memset stays as terminator; a
      // name of 70 characters keeps its first 63.
      for (uint32_t i = 0; name && name[i] && i < NAME_CHARS - 1; ++i)
        e->name[i] = name[i];
      uint32_t text = FrameCreate(frame, 0x20300, 1, CtlTextProc, nullptr, nullptr);
      CtlTextSetText(text, e->name);
      CtlTextSetLayoutParam(text, 64);
      CtlTextSetColor(text, COLOR_UNSELECTED);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Entry>(hdr);
      break;
    case FRAME_MSG_DRAW: {
      Entry *e = CtlRecordGet<Entry>(hdr);
      auto *draw = (const FrameDrawRec *)param;
      // The highlight is added only when bit 0 of the dirty layers is set and the row is selected;
      // an unselected row adds nothing of its own.
      if (e && e->selected && (draw->dirtyLayers & 1))
        FrameContentAddRect(frame, draw->clientRect, COLOR_HIGHLIGHT, 0, 0, nullptr);
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (auto *layout = (const FrameLayoutRec *)param) {
        // An inset of 8 on the left and a width smaller by 16 leave 8 free on both sides: a row
        // 200 wide puts its text from 8 to 192.
        if (uint32_t text = Child(frame, 1))
          FrameSetRect(text, {8, 0}, {layout->clientWidth - 16, layout->clientHeight});
      }
      break;
    case FRAME_MSG_MEASURE:
      // A row takes the whole width on offer and a fixed height. Returning 1 keeps the default
      // procedure from answering the measure as well.
      if (auto *rec = (const FrameMeasureRec *)param) {
        *rec->desired = {rec->availWidth, ENTRY_HEIGHT};
        return 1;
      }
      break;
    case FRAME_MSG_MOUSE_DOWN:
      FrameNotifyParent(frame, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
      return 1;
    case CHOOSE_ACCT_ENTRY_MSG_UNSELECTED:
    case CHOOSE_ACCT_ENTRY_MSG_SELECTED:
      if (Entry *e = CtlRecordGet<Entry>(hdr)) {
        // Both messages share this branch and the message id gives the new state. The text colour
        // is set at once, but the highlight comes from the draw message, so the content has to be
        // invalidated.
        e->selected = hdr->msgId == CHOOSE_ACCT_ENTRY_MSG_SELECTED;
        CtlTextSetColor(Child(frame, 1), e->selected ? COLOR_SELECTED : COLOR_UNSELECTED);
        FrameContentInvalidate(frame);
      }
      return 1;
    case CHOOSE_ACCT_ENTRY_MSG_GET_NAME: {
      auto *out = (TArray<char16_t> *)param;
      ASSERT_MSG(out, "name");
      Entry *e = CtlRecordGet<Entry>(hdr);
      if (out && e) {
        // The count excludes the terminator, so n + 1 characters are appended and the array can be
        // read as a C string. An empty name still gives a count of 1. Old contents are dropped
        // first, which lets a caller reuse its array.
        uint32_t n = 0;
        while (e->name[n])
          ++n;
        out->SetCount(0);
        out->Append(e->name, n + 1);
      }
      return 1;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// Fetches the name by message and returns a copy. If the frame does not fill the array, the count
// stays 0 and the result is an empty string.
std::u16string EntryName(uint32_t entry) {
  TArray<char16_t> name;
  FrameSendMessage(entry, CHOOSE_ACCT_ENTRY_MSG_GET_NAME, &name, nullptr);
  return name.Count() ? std::u16string(name.Ptr()) : std::u16string();
}

// Sort callback of the list: 1 only if a has to come after b. Equal names, and a name paired with
// its own prefix, give 0 in both directions.
uint32_t SortEntries(uint32_t a, uint32_t b) {
  return ChooseAccountSortsAfter(EntryName(a).c_str(), EntryName(b).c_str()) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Choose account

struct ChooseAcct {
  // Holds FLAG_TRANSACTION_ISSUED, which ChooseAccountConfirm sets and nothing here clears, so one
  // dialog confirms at most once.
  uint32_t flags = 0;
};

// The selected entry's frame, 0 without a selection.
uint32_t SelectedEntry(uint32_t dlg) {
  uint32_t list = Child(dlg, CHOOSE_ACCT_CHILD_LIST);
  // Cleared beforehand, so a missing list reads as no selection. The list reports an item code,
  // which still has to be turned into a frame id below.
  CtlFrameListSelection selection = {};
  if (list)
    FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
  return selection.hasSelection ? CtlFrameListGetItemFrameId(list, selection.code) : 0;
}

// Recomputes the Confirm button from scratch: it is enabled only if nothing has been issued, an
// entry is selected and that entry is not the held account. Call it after any change to one of
// these.
void ChooseAccountUpdateConfirm(uint32_t dlg, const ChooseAcct *state) {
  uint32_t confirm = Child(dlg, CHOOSE_ACCT_CHILD_CONFIRM);
  if (!confirm)
    return;
  bool enable = !(state->flags & FLAG_TRANSACTION_ISSUED);
  uint32_t selected = SelectedEntry(dlg);
  if (!selected) {
    enable = false;
  } else if (enable) {
    // The account already logged in cannot be chosen again.
    char16_t held[NAME_CHARS] = {};
    // An empty result means no account is held and skips the comparison. Otherwise the match is
    // exact and case-sensitive: with "north" held, "north" is refused and "North" is not.
    ActSvc().heldAccount(held, NAME_CHARS);
    if (held[0] && EntryName(selected) == held)
      enable = false;
  }
  FrameEnable(confirm, enable);
}

// Takes the selected name into the record's array, marks the dialog as issued, and only then tells
// the parent. Without a selection, or on a second call, it returns before changing anything.
void ChooseAccountConfirm(uint32_t dlg, ChooseAcct *state, TArray<char16_t> *chosen) {
  ASSERT_MSG(!(state->flags & FLAG_TRANSACTION_ISSUED), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
  if (state->flags & FLAG_TRANSACTION_ISSUED)
    return;
  uint32_t selected = SelectedEntry(dlg);
  ASSERT_MSG(selected, "nameFrame");
  if (!selected)
    return;
  FrameSendMessage(selected, CHOOSE_ACCT_ENTRY_MSG_GET_NAME, chosen, nullptr);
  // Set before the parent is notified, so a confirmation arriving during that notification is
  // turned away, and before the update, which reads the flag to disable the button.
  state->flags |= FLAG_TRANSACTION_ISSUED;
  ChooseAccountUpdateConfirm(dlg, state);
  // The parent gets a pointer into the dialog's own array, not a copy. It must take its own copy
  // if it needs the name after the dialog's record is gone.
  FrameNotifyParent(dlg, CHOOSE_ACCT_NOTIFY_CONFIRMED, (void *)chosen->Ptr(), nullptr);
}

void ChooseAccountCreate(uint32_t dlg, ChooseAcct *state) {
  const ActServices &svc = ActSvc();
  MakeMarkup(dlg, 256, CHOOSE_ACCT_CHILD_TEXT, TextEncodeId(TEXT_CHOOSE));
  uint32_t list =
      FrameCreate(dlg, STYLE_LIST, CHOOSE_ACCT_CHILD_LIST, CtlFrameListSelProc, nullptr, nullptr);
  // Installed before the first item is added, so the ordering is known while the list fills.
  CtlFrameListSetSortFunc(list, SortEntries);
  MakeButton(dlg, STYLE_BUTTON, CHOOSE_ACCT_CHILD_CANCEL, TEXT_CANCEL);
  MakeButton(dlg, STYLE_BUTTON, CHOOSE_ACCT_CHILD_CONFIRM, TEXT_CONFIRM);
  uint32_t count = svc.gameAccountCount();
  for (uint32_t i = 0; i < count; ++i) {
    char16_t name[NAME_CHARS] = {};
    svc.gameAccountName(i, name, NAME_CHARS);
    // The item code is the account's index at the service, not its place in the list. For north,
    // East, west the codes are 0, 1, 2 while the list shows East, north, west. EntryProc copies
    // the name on creation, so the loop's buffer need not outlive the call.
    CtlFrameListAddItem(list, 0, i, EntryProc, name);
  }
  // Selects the first entry in sorted order, whose code need not be 0; in the example above it is
  // East with code 1. With no accounts first stays 0 and nothing is selected.
  uint32_t first = 0, firstCode = 0;
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &first, &firstCode);
  if (first)
    FrameSendMessage(list, CTL_FRAMELIST_MSG_SELECT_ITEM, (void *)(uintptr_t)firstCode, nullptr);
  // Called directly because an empty list makes no selection, and Confirm must still start out
  // disabled.
  ChooseAccountUpdateConfirm(dlg, state);
}

// Places the buttons at the bottom and the text at the top, then gives the list what is left. With
// a font height of 16, side is 32, the buttons span 16 to 44 and the list starts at 60.
void ChooseAccountLayout(uint32_t dlg, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, h = layout->clientHeight;
  float font = FrameGetFontHeight(dlg);
  float side = 2 * font, edge = font;
  float buttonHeight = font + 12;
  float top = h - edge;
  if (uint32_t text = Child(dlg, CHOOSE_ACCT_CHILD_TEXT)) {
    float th = MeasuredHeight(text, w - 2 * side);
    FrameSetRect(text, {side, top - th}, {w - 2 * side, th});
    top -= th + font;
  }
  // Two buttons and three side gaps fill the width: at 340 with side 32, each button is 122 wide,
  // Confirm starts at 32 and Cancel at 186. Below a width of 296 the minimum of 100 applies and
  // the gap between them shrinks.
  float half = (w - 3 * side) / 2;
  float bw = half > BUTTON_MIN_WIDTH ? half : BUTTON_MIN_WIDTH;
  if (uint32_t cancel = Child(dlg, CHOOSE_ACCT_CHILD_CANCEL))
    FrameSetRect(cancel, {w - side - bw, edge}, {bw, buttonHeight});
  if (uint32_t confirm = Child(dlg, CHOOSE_ACCT_CHILD_CONFIRM))
    FrameSetRect(confirm, {side, edge}, {bw, buttonHeight});
  float bottom = edge + buttonHeight + font;
  // If the text leaves no room above the buttons the height becomes 0 rather than negative.
  if (uint32_t list = Child(dlg, CHOOSE_ACCT_CHILD_LIST))
    FrameSetRect(list, {side, bottom}, {w - 2 * side, top > bottom ? top - bottom : 0});
}

void ChooseAccountOnNotify(uint32_t dlg, ChooseAcct *state, TArray<char16_t> *chosen,
                           const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case CHOOSE_ACCT_CHILD_TEXT:
      if (rec->notifyId == CTLML_NOTIFY_LINK && (uintptr_t)rec->a == ANCHOR_LINK)
        ActSvc().openUrl(URL_ACCOUNT_HELP);
      break;
    case CHOOSE_ACCT_CHILD_LIST:
      if (rec->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
        ChooseAccountUpdateConfirm(dlg, state);
      break;
    case CHOOSE_ACCT_CHILD_CANCEL:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(dlg, CHOOSE_ACCT_NOTIFY_CANCELLED, nullptr, nullptr);
      break;
    case CHOOSE_ACCT_CHILD_CONFIRM:
      // The enabled state is tested here because ChooseAccountConfirm asserts when something was
      // already issued or nothing is selected, and a disabled button covers both.
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK && FrameIsEnabled(rec->childId))
        ChooseAccountConfirm(dlg, state, chosen);
      break;
  }
}

// The name sits in the record beside the state so that the pointer given to the parent outlasts
// the click handler. It goes away with the record on destroy.
struct ChooseAcctRec {
  ChooseAcct state;
  TArray<char16_t> chosen;
};

// ---------------------------------------------------------------------------
// Secondary authentication

void SecondaryAuthCreate(uint32_t dlg, uint32_t value) {
  const ActServices &svc = ActSvc();
  // Only the value 4 selects the "again" wording; every other value, 0 included, gets the first
  // one.
  MakeMarkup(dlg, 0, SECONDARY_AUTH_CHILD_TEXT,
             TextEncodeId(value == 4 ? TEXT_SECONDARY_CODE_AGAIN : TEXT_SECONDARY_CODE));
  char url[256] = {};
  svc.urlText(URL_ACCOUNT_HELP, sizeof url, url);
  char16_t wide[256] = {};
  // The service returns narrow characters, widened one by one. The step through uint8_t stops sign
  // extension where char is signed: 0xE9 becomes 0x00E9, not 0xFFE9. The limit of 255 keeps the
  // final zero.
  for (uint32_t i = 0; url[i] && i < 255; ++i)
    wide[i] = (char16_t)(uint8_t)url[i];
  // Backing storage for the escaped address, named here so that it lives until the text has been
  // encoded. Escaping makes markup characters in the address show as plain text.
  TArray<char16_t> shown;
  MakeMarkup(dlg, 0, SECONDARY_AUTH_CHILD_LINK,
             TextEncodeIdArgs(TEXT_SECONDARY_LINK, TEXT_PARAM_LITERAL_FIRST,
                              TextEscapeMarkup(&shown, wide), 0));
  uint32_t label = FrameCreate(dlg, 0, SECONDARY_AUTH_CHILD_LABEL, CtlTextProc, nullptr, nullptr);
  CtlTextSetCodedText(label, TextEncodeId(TEXT_SECONDARY_LABEL));
  uint32_t code = FrameCreate(dlg, STYLE_CODE, SECONDARY_AUTH_CHILD_CODE, UiCtlEditProc, nullptr,
                              nullptr);
  // The limit counts the terminator too: 9 is set so that 8 characters can be typed.
  FrameSendMessage(code, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(SECONDARY_CODE_CHARS + 1),
                   nullptr);
  uint32_t check = MakeButton(dlg, STYLE_CHECK, SECONDARY_AUTH_CHILD_CHECK, TEXT_SECONDARY_REMEMBER);
  CtlBtnSetChecked(check, true);
  MakeButton(dlg, STYLE_SECONDARY_CONFIRM, SECONDARY_AUTH_CHILD_CONFIRM, TEXT_CONFIRM);
  MakeButton(dlg, STYLE_SECONDARY_CANCEL, SECONDARY_AUTH_CHILD_CANCEL, TEXT_CANCEL);
  // The login result reaches the dialog as a raw event. SecondaryAuthOnEvent ends this
  // registration once it has seen one.
  FrameRegisterMessage(dlg, FRAME_MSG_RAW_EVENT);
  FrameSetFocus(code);
}

void SecondaryAuthLayout(uint32_t dlg, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, h = layout->clientHeight;
  float font = FrameGetFontHeight(dlg);
  float side = font, inner = w - 2 * side;
  float top = h - font;
  // Stacks the three texts downwards, one font height apart. A missing child counts as height 0
  // but still uses up its gap.
  for (int32_t code : {SECONDARY_AUTH_CHILD_TEXT, SECONDARY_AUTH_CHILD_LINK,
                       SECONDARY_AUTH_CHILD_LABEL}) {
    uint32_t child = Child(dlg, code);
    float th = MeasuredHeight(child, inner);
    if (child)
      FrameSetRect(child, {side, top - th}, {inner, th});
    top -= th + font;
  }
  float editHeight = font + 8;
  // After the loop, top lies one font height below the label. Adding font back puts the field's
  // upper edge right under the label: with font 16 and top at T, the field spans T - 8 to T + 16.
  if (uint32_t edit = Child(dlg, SECONDARY_AUTH_CHILD_CODE))
    FrameSetRect(edit, {side, top - editHeight + font}, {100, editHeight});
  // Leaves half a font height below the field. In the same example top drops by 16 to T - 16,
  // which is 8 under the field's lower edge.
  top -= editHeight - font + font / 2;
  if (uint32_t check = Child(dlg, SECONDARY_AUTH_CHILD_CHECK))
    FrameSetRect(check, {side, top - font - 4}, {inner, font + 4});
  // The two buttons share the width with one gap of side between them: at width 400 and font 16
  // each is 176 wide, at 16 and at 208.
  float bw = (inner - side) / 2, bh = font + 12;
  if (uint32_t confirm = Child(dlg, SECONDARY_AUTH_CHILD_CONFIRM))
    FrameSetRect(confirm, {side, font / 2}, {bw, bh});
  if (uint32_t cancel = Child(dlg, SECONDARY_AUTH_CHILD_CANCEL))
    FrameSetRect(cancel, {w - side - bw, font / 2}, {bw, bh});
}

// Confirm is disabled first, which also blocks the Enter key, so the same code is not sent twice.
// The dialog then stays open until a login result or Cancel.
void SecondaryAuthConfirm(uint32_t dlg) {
  FrameEnable(Child(dlg, SECONDARY_AUTH_CHILD_CONFIRM), false);
  char16_t code[SECONDARY_CODE_SENT_CHARS + 1] = {};
  if (uint32_t edit = Child(dlg, SECONDARY_AUTH_CHILD_CODE))
    CtlEditGetText(edit, SECONDARY_CODE_SENT_CHARS + 1, code);
  uint32_t check = Child(dlg, SECONDARY_AUTH_CHILD_CHECK);
  uint32_t flags = check && CtlBtnIsChecked(check) ? 1 : 0;
  // Bit 0 of flags carries the check box, and a missing box counts as unchecked. The code is
  // passed from a local buffer, so its pointer is good only during this call.
  ActSvc().gcLoginSecondaryAuth(code, flags);
  memset(code, 0, sizeof code);
}

void SecondaryAuthOnNotify(uint32_t dlg, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case SECONDARY_AUTH_CHILD_LINK:
      if (rec->notifyId == CTLML_NOTIFY_LINK && (uintptr_t)rec->a == ANCHOR_LINK)
        ActSvc().openUrl(URL_ACCOUNT_HELP);
      break;
    case SECONDARY_AUTH_CHILD_CODE:
      // Enter comes from the edit field and not from the button, so the button's state has to be
      // checked by hand to refuse a second send.
      if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER &&
          FrameIsEnabled(Child(dlg, SECONDARY_AUTH_CHILD_CONFIRM)))
        SecondaryAuthConfirm(dlg);
      break;
    case SECONDARY_AUTH_CHILD_CONFIRM:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        SecondaryAuthConfirm(dlg);
      break;
    case SECONDARY_AUTH_CHILD_CANCEL:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK) {
        // Disabled before the parent hears of it, so a further click does not report the dialog
        // closed again.
        FrameEnable(rec->childId, false);
        FrameNotifyParent(dlg, SECONDARY_AUTH_NOTIFY_CLOSED, nullptr, nullptr);
      }
      break;
  }
}

void SecondaryAuthOnEvent(uint32_t dlg, const FrameRawEventRec *raw) {
  ActClientEvent event;
  // Unreadable events and those other than a login result are ignored and leave the registration
  // in place.
  if (!ActReadClientEvent(raw, &event) || event.code != GC_EVENT_LOGIN_RESULT)
    return;
  // Unregistering ahead of the notification makes the first login result the only one handled.
  FrameUnregisterMessage(dlg, FRAME_MSG_RAW_EVENT);
  // The listed results leave Cancel usable; any other, including 0, disables it. The parent is
  // told the dialog is closed in both cases, so the result itself is not passed on.
  switch (event.Word()) {
    case RESULT_PORTAL_BAD_CODE:
    case RESULT_PORTAL_CODE_49:
    case RESULT_PORTAL_CODE_241:
    case RESULT_PORTAL_CODE_244:
      break;
    default:
      FrameEnable(Child(dlg, SECONDARY_AUTH_CHILD_CANCEL), false);
      break;
  }
  FrameNotifyParent(dlg, SECONDARY_AUTH_NOTIFY_CLOSED, nullptr, nullptr);
}

}  // namespace

bool ChooseAccountSortsAfter(const char16_t *a, const char16_t *b) {
  for (; *a && *b; ++a, ++b) {
    // The first differing UTF-16 unit decides by its value, so capitals precede small letters:
    // "Zed" against "abe" compares 0x5A with 0x61 and gives false.
    if (*a != *b)
      return *a > *b;
  }
  // One name ran out without a difference. "abc" and "ab" therefore give false whichever comes
  // first.
  return false;
}

int32_t ActDlgChooseAcctProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t dlg = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE:
      // Without a record no children are created, and the notify branch skips its work in the same
      // way.
      if (ChooseAcctRec *rec = CtlRecordCreate<ChooseAcctRec>(hdr))
        ChooseAccountCreate(dlg, &rec->state);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ChooseAcctRec>(hdr);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        ChooseAccountLayout(dlg, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (ChooseAcctRec *rec = CtlRecordGet<ChooseAcctRec>(hdr))
        ChooseAccountOnNotify(dlg, &rec->state, &rec->chosen, (const FrameNotifyRec *)param);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t ActDlgSecondaryAuthProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t dlg = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE:
      // As with the entries, the parameter is the address of a slot; the slot's pointer-sized
      // content is the event value itself, not a pointer to follow. A null parameter counts as 0.
      SecondaryAuthCreate(dlg, param ? (uint32_t)(uintptr_t) * (void **)param : 0);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        SecondaryAuthLayout(dlg, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      SecondaryAuthOnNotify(dlg, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_RAW_EVENT:
      SecondaryAuthOnEvent(dlg, (const FrameRawEventRec *)param);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
