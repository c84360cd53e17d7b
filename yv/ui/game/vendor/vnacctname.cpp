// The account name page: the account is named after one of its characters.
// The page lists them, marks the name in use, and asks the player to type
// the chosen name again before the request goes out.
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/charcli.h"
#include "yv/chat/chat.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/vendor/vnguild_internal.h"
#include "yv/ui/game/vendor/vnitem_internal.h"

namespace {

// Lists the names an account may take, walks the selected one through a typed confirmation, sends
// the request and reacts to its result. Create fills the page, OpenConfirm raises the dialog, Send
// issues the request and OnResult ends it. Two bits in the page's flags, one for an open dialog
// and one for a request under way, keep a second attempt from starting, and UpdateSet turns them
// into the state of the Set button. Rows and dialog hold their own copies of a name and reach the
// page through messages and notifications.
enum : uint32_t {
  TEXT_INTRO = 58767,
  TEXT_CANCEL = 967,
  TEXT_SET = 58766,
  TEXT_CONFIRM = 58768,
  TEXT_CONFIRM_CANCEL = 24,
  TEXT_CURRENT = 63278,
  TEXT_DONE = 58769,
  COLOR_NAME = 0xFFF0F0F0,
  COLOR_NAME_SELECTED = 0xFFFFEAB8,
  STYLE_INTRO = 0x40000,
  STYLE_DIALOG = 0x254000,
  STYLE_EDIT = 0x20000,  // typed as is: the name must match exactly
  ROW_HEIGHT = 32,
  ROW_MSG_GET_NAME = 72,  // extra: char16_t[VN_ACCT_NAME_CHARS + 1]
  ROW_NOTIFY_PRESS = 7,
  ROW_NOTIFY_DOUBLE_CLICK = 8,
  CONFIRM_NOTIFY_OK = 6,
  CONFIRM_NOTIFY_CANCEL = 7,
  FLAG_CONFIRMING = 1,
  FLAG_ISSUED = 2,
  NAME = VN_ACCT_NAME_CHARS,
};

// ---- Name row ----------------------------------------------------------------------

struct RowCreate {
  bool current;
  // Borrowed from the caller's stack; RowProc copies it while handling the create message.
  const char16_t *name;
};

struct Row {
  uint32_t m_frameId = 0;
  char16_t name[NAME + 1] = {};
};

int32_t RowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      // The create param points to the pointer that the creator passed, hence the double
      // dereference.
      const auto *c = param ? *(const RowCreate *const *)param : nullptr;
      Row *r = CtlRecordCreate<Row>(hdr);
      if (!r || !c)
        return result;
      r->m_frameId = hdr->frameId;
      StrCopy(r->name, c->name, NAME + 1);
      if (uint32_t sel = FrameCreate(hdr->frameId, 0, VN_ACCT_ROW_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr))
        FrameSetZOrder(sel, -1);
      if (uint32_t text = FrameCreate(hdr->frameId, 0, VN_ACCT_ROW_NAME, CtlTextProc, nullptr, u"TxtName")) {
        CtlTextSetText(text, r->name);
        CtlTextSetColor(text, COLOR_NAME);
      }
      // The mark exists only on the row of the name in use, so the layout below has to allow for
      // its absence.
      if (c->current)
        if (uint32_t mark = VnGuildText(hdr->frameId, 0, VN_ACCT_ROW_CURRENT, TextEncodeId(TEXT_CURRENT)))
          FrameSetTextStyle(mark, 2);
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Row>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Row *r = CtlRecordGet<Row>(hdr);
  // The record lives from create to destroy; a message outside that span has no row to act on and
  // gets the default handling.
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT: {
      // Both messages share one path, so text color and highlight always change together.
      const bool on = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECT;
      if (uint32_t text = FrameGetChild(r->m_frameId, VN_ACCT_ROW_NAME))
        CtlTextSetColor(text, on ? COLOR_NAME_SELECTED : COLOR_NAME);
      VnSend(FrameGetChild(r->m_frameId, VN_ACCT_ROW_HIGHLIGHT), GM_CTL_SELECTION_MSG_SET_SELECTED, on);
      return 1;
    }
    case ROW_MSG_GET_NAME:
      ASSERT_MSG(extra, "name");
      if (extra)
        StrCopy((char16_t *)extra, r->name, NAME + 1);
      return 1;
    // Only a press of button 0 inside the row is reported. The list passes it to the page as
    // CTL_FRAMELIST_NOTIFY_ITEM, with the row's notification nested in its a field. The break lets
    // the default handler see the press as well.
    case FRAME_MSG_MOUSE_DOWN: {
      const auto *mouse = (const FrameMouseMsg *)param;
      if (mouse && mouse->button == 0 && mouse->inside)
        FrameNotifyParent(r->m_frameId, (mouse->doubleClick & 1) ? ROW_NOTIFY_DOUBLE_CLICK : ROW_NOTIFY_PRESS,
                          nullptr, nullptr);
      break;
    }
    case FRAME_MSG_MOUSE_OVER:
      VnSend(FrameGetChild(r->m_frameId, VN_ACCT_ROW_HIGHLIGHT), GM_CTL_SELECTION_MSG_SET_HOVER,
             (uintptr_t)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param) {
        const float w = rec->clientWidth, h = rec->clientHeight;
        FrameSetRect(FrameGetChild(r->m_frameId, VN_ACCT_ROW_HIGHLIGHT), {0, 0}, {w, h});
        FrameSetRect(FrameGetChild(r->m_frameId, VN_ACCT_ROW_NAME), {8, 4}, {w * 0.6f, h - 8});
        // The mark takes the right 40 percent, less a margin of 8. In a row 300 wide it starts at
        // 180, is 112 wide and ends at 292.
        if (uint32_t mark = FrameGetChild(r->m_frameId, VN_ACCT_ROW_CURRENT))
          FrameSetRect(mark, {w * 0.6f, 4}, {w * 0.4f - 8, h - 8});
      }
      return 1;
    case FRAME_MSG_MEASURE:
      // The default answer is computed first and then overwritten with the full available width
      // and the fixed row height.
      FrameDefProc(hdr, param, extra);
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = {rec->availWidth, ROW_HEIGHT};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The list orders rows by name: true when a belongs after b.
uint32_t RowAfter(uint32_t a, uint32_t b) {
  char16_t na[NAME + 1] = {}, nb[NAME + 1] = {};
  FrameSendMessage(a, ROW_MSG_GET_NAME, nullptr, na);
  FrameSendMessage(b, ROW_MSG_GET_NAME, nullptr, nb);
  // Comparing over the shorter length makes a name and its prefix tie: "Ada" and "Ada Quill" agree
  // on three characters, so neither belongs after the other. An empty name ties with everything.
  const uint32_t la = StrLen(na), lb = StrLen(nb);
  return StrCmp(na, nb, la < lb ? la : lb) > 0;
}

// ---- Confirmation ------------------------------------------------------------------

struct Confirm {
  uint32_t m_frameId = 0;
  // Copied at create, because the name passed in is a local of OpenConfirm, while the dialog
  // compares against it on each edit.
  char16_t name[NAME + 1] = {};
};

void ConfirmLayout(const Confirm *c, const FrameLayoutRec *rec) {
  const uint32_t frame = c->m_frameId;
  const float font = FrameGetFontHeight(frame);
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  // Text and edit are stacked from the top. Each placement cuts the child's height plus one font
  // height off the remaining rectangle, so with a text 40 high and a font height of 16 the edit
  // starts at 56.
  for (int32_t code : {VN_ACCT_CONFIRM_TEXT, VN_ACCT_CONFIRM_EDIT})
    if (uint32_t child = FrameGetChild(frame, code)) {
      FrameMarginsParams used = {};
      FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, &used);
      FrameMarginsShrink(used.outHeight + font, FRAME_MARGINS_TOP, &m);
    }
  for (int32_t code : {VN_ACCT_CONFIRM_OK, VN_ACCT_CONFIRM_CANCEL})
    if (uint32_t button = FrameGetChild(frame, code)) {
      // The rectangle is not shrunk after a button, so OK at the left and Cancel at the right
      // share the same bottom row.
      FrameMarginsParams width = {FrameMarginsParams::INPUT_WIDTH_FIXED, 120, 0, 0, 0, 0, 0};
      FrameMarginsPlace(button,
                        FRAME_MARGINS_BOTTOM | (code == VN_ACCT_CONFIRM_OK ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT),
                        &m, &width);
    }
}

FramePoint Measured(uint32_t frame, int32_t code, float width) {
  // A child that does not exist counts as 0 by 0, so the sum in the measure handler still works.
  FramePoint size = {0, 0};
  if (uint32_t child = FrameGetChild(frame, code))
    FrameMeasure(&size, child, {width, 0});
  return size;
}

int32_t ConfirmProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      const auto *name = param ? *(const char16_t *const *)param : nullptr;
      Confirm *c = CtlRecordCreate<Confirm>(hdr);
      if (!c || !name)
        return result;
      const uint32_t frame = c->m_frameId = hdr->frameId;
      StrCopy(c->name, name, NAME + 1);
      VnGuildText(frame, 0, VN_ACCT_CONFIRM_TEXT,
                  TextEncodeIdArgs(TEXT_CONFIRM, TEXT_PARAM_LITERAL_FIRST, c->name, 0u));
      if (uint32_t edit = FrameCreate(frame, STYLE_EDIT, VN_ACCT_CONFIRM_EDIT, UiCtlEditProc, nullptr, nullptr)) {
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(NAME + 1), nullptr);
        // With the focus set here the player can type at once, without clicking the field.
        FrameSetFocus(edit);
      }
      // OK starts disabled because the edit is empty; the change notification below is what
      // enables it.
      if (uint32_t ok = VnGuildButton(frame, VN_ACCT_CONFIRM_OK, TEXT_SET))
        FrameEnable(ok, false);
      VnGuildButton(frame, VN_ACCT_CONFIRM_CANCEL, TEXT_CONFIRM_CANCEL);
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Confirm>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Confirm *c = CtlRecordGet<Confirm>(hdr);
  if (!c)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      if (!n || n->notifyId < FRAME_NOTIFY_EX)
        break;
      if (n->childCode == VN_ACCT_CONFIRM_EDIT && n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
        // Runs on each change, so OK is disabled again as soon as the text stops matching. Case
        // counts, and so does length: "Bo Le" fails against "Bo Lee" because its terminator meets
        // the last "e".
        char16_t typed[NAME + 1] = {};
        CtlEditGetText(n->childId, NAME + 1, typed);
        FrameEnable(FrameGetChild(c->m_frameId, VN_ACCT_CONFIRM_OK), StrCmp(typed, c->name, NAME) == 0);
      } else if (n->notifyId == CTL_BTN_NOTIFY_CLICK && n->childCode == VN_ACCT_CONFIRM_OK) {
        // The dialog does not close itself. It reports the choice, and the page destroys it in
        // CloseConfirm.
        FrameNotifyParent(c->m_frameId, CONFIRM_NOTIFY_OK, nullptr, nullptr);
      } else if (n->notifyId == CTL_BTN_NOTIFY_CLICK && n->childCode == VN_ACCT_CONFIRM_CANCEL) {
        FrameNotifyParent(c->m_frameId, CONFIRM_NOTIFY_CANCEL, nullptr, nullptr);
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        ConfirmLayout(c, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (!rec || !rec->desired)
        return 1;
      // The height adds up the same pieces that ConfirmLayout places, so the two must change
      // together. With a text of 40, a font height of 16, an edit of 24 and buttons of 28, it is
      // 40 + 16 + 24 + 16 + 28 = 124.
      const float font = FrameGetFontHeight(c->m_frameId);
      const FramePoint text = Measured(c->m_frameId, VN_ACCT_CONFIRM_TEXT, 300);
      const FramePoint edit = Measured(c->m_frameId, VN_ACCT_CONFIRM_EDIT, 300);
      const FramePoint ok = Measured(c->m_frameId, VN_ACCT_CONFIRM_OK, 120);
      const FramePoint cancel = Measured(c->m_frameId, VN_ACCT_CONFIRM_CANCEL, 120);
      *rec->desired = {300, text.y + font + edit.y + font + (ok.y > cancel.y ? ok.y : cancel.y)};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Page --------------------------------------------------------------------------

struct Page {
  uint32_t m_frameId = 0;
  // FLAG_CONFIRMING holds while the dialog is open, FLAG_ISSUED from Send until the result of this
  // page's own request.
  uint32_t flags = 0;
  // The name that was sent, kept apart from the selection because the closing notice must name
  // what was requested. A refusal clears it.
  char16_t chosen[NAME + 1] = {};
};

uint32_t Child(const Page *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}
uint32_t List(const Page *p) {
  return VnGuildList(Child(p, VN_ACCT_CHILD_LIST));
}

// The selected row's name; false when nothing is selected.
bool Selected(const Page *p, char16_t name[NAME + 1]) {
  // Emptied first, so the caller holds a terminated string even when the result is false.
  name[0] = 0;
  const uint32_t list = List(p);
  uint32_t code = 0;
  if (!list || !CtlFrameListGetSelection(list, &code))
    return false;
  // The page keeps no table of names; the row itself is asked for its copy.
  FrameSendMessage(CtlFrameListGetItemFrameId(list, code), ROW_MSG_GET_NAME, nullptr, name);
  return true;
}

// Decides the state of the Set button from selection, flags and name in use. Nothing calls it
// automatically when a flag changes, so code that sets or clears one has to call it afterwards.
void UpdateSet(Page *p) {
  char16_t selected[NAME + 1];
  bool enable = false;
  if (Selected(p, selected) && !(p->flags & (FLAG_CONFIRMING | FLAG_ISSUED))) {
    const CharCliAcctNameData *current = VnGuildSvc().accountName();
    // No data, a null name and an empty name all count as having no name in use, and then any
    // selected row may be set.
    const bool none = !current || !current->name || !current->name[0];
    enable = none || StrCmp(selected, current->name, StrLen(selected)) != 0;
  }
  FrameEnable(Child(p, VN_ACCT_CHILD_SET), enable);
}

void BuildRows(Page *p) {
  const uint32_t list = List(p);
  if (!list)
    return;
  const CharCliAcctNameData *data = VnGuildSvc().accountName();
  // Null when the account has no name yet, in which case no row gets the mark.
  const char16_t *current = data && data->name && data->name[0] ? data->name : nullptr;
  // Before the character is known there is no own name to add.
  const char16_t *raw = VnGuildSvc().playerName(VnGuildSvc().playerId());
  // A plain name past the fixed size is not the account's to take.
  char16_t plain[64] = {};
  if (raw)
    ChatGetPlainName(plain, raw, 64);
  char16_t own[NAME + 1] = {};
  // A name of 21 characters is left out and logged instead of being cut to 20, since the shortened
  // form would be a different name. own then stays empty and the checks below skip it.
  if (raw && !VnGuildCopyName(own, plain, NAME + 1))
    LogMsgA(2, "vendor: own name past %u characters left out", (unsigned)NAME);
  bool ownListed = false;
  // The summary index doubles as the row's code. Skipped records leave gaps: states 0, 1, 0 give
  // rows 0 and 2. After the loop i is one past the last index, so the own name can take it without
  // a clash.
  uint32_t i = 0;
  GcCharacterSummary s = {};
  for (; VnGuildSvc().summary(i, &s); ++i) {
    if (s.state != 0)
      continue;
    // Zeroed on each pass, so a name that fills all 20 characters still ends in a terminator.
    char16_t name[NAME + 1] = {};
    // The record's name need not end within its 20 characters.
    for (uint32_t k = 0; k < NAME && s.name[k]; ++k)
      name[k] = s.name[k];
    const RowCreate row = {current && !StrCmp(current, name, NAME), name};
    CtlFrameListAddItem(list, 0, i, RowProc, (void *)&row);
    ownListed = ownListed || (own[0] && !StrCmp(own, name, NAME));
  }
  // A character skipped for its state does not count as listed, so the own name is added even if
  // such a record carries it.
  if (!ownListed && own[0]) {
    const RowCreate row = {current && !StrCmp(current, own, NAME), own};
    CtlFrameListAddItem(list, 0, i, RowProc, (void *)&row);
  }
  CtlFrameListSetSortFunc(list, RowAfter);
  // The first row in sorted order need not have code 0, so the list is asked for it. With "Zed
  // Row" at 0, "Cy Fen" at 2 and the own name "Ada Quill" at 3, the row selected is 3. An empty
  // list leaves first at 0 and selects nothing.
  uint32_t first = 0, firstCode = 0;
  CtlFrameListRelative rel = {CTL_FRAMELIST_FIRST, 0, &first, &firstCode};
  FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_RELATIVE_ITEM, &rel, nullptr);
  if (first)
    CtlFrameListSelectItem(list, firstCode);
}

void Create(Page *p, const VendorServiceRecord *r) {
  ASSERT_MSG(r && r->kind == VN_KIND_ACCT_NAME_SET, "service.service == CHAR_TRANSACTION_ACCT_NAME_SET");
  const uint32_t frame = p->m_frameId;
  VnGuildText(frame, STYLE_INTRO, VN_ACCT_CHILD_INTRO, TextEncodeId(TEXT_INTRO));
  VnGuildListView(frame, VN_ACCT_CHILD_LIST, u"ListNames");
  VnGuildButton(frame, VN_ACCT_CHILD_CANCEL, TEXT_CANCEL, u"BtnCancel");
  VnGuildButton(frame, VN_ACCT_CHILD_SET, TEXT_SET, u"BtnSet");
  // BuildRows needs the list and UpdateSet the button, so both wait until the children exist. The
  // explicit UpdateSet also covers an empty list, where no row is selected and Set must be
  // disabled.
  BuildRows(p);
  UpdateSet(p);
  // Both outcomes of the request arrive through these two messages, and OnResult handles them.
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_OPEN);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_CLOSE);
  FrameSetFormName(frame, u"VnAcctNameSet");
}

void OpenConfirm(Page *p) {
  ASSERT_MSG(!(p->flags & FLAG_CONFIRMING), "!(m_flags & FLAG_TRANSACTION_CONFIRMING)");
  char16_t name[NAME + 1];
  // Repeats the asserted condition as a real check, so a second dialog is not opened on top of the
  // first.
  if ((p->flags & FLAG_CONFIRMING) || !Selected(p, name))
    return;
  p->flags |= FLAG_CONFIRMING;
  // ConfirmProc copies the name while the frame is being created, so passing a local is enough.
  const char16_t *arg = name;
  if (uint32_t box = FrameCreate(p->m_frameId, STYLE_DIALOG, VN_ACCT_CHILD_CONFIRM, ConfirmProc, (void *)arg, nullptr))
    FrameAddClass(box, UiCtlDlgProc, 0);
  UpdateSet(p);
}

void CloseConfirm(Page *p) {
  // Also works with no dialog open. It leaves the Set button as it is, so both callers run
  // UpdateSet afterwards.
  if (uint32_t box = Child(p, VN_ACCT_CHILD_CONFIRM))
    FrameDestroy(box);
  p->flags &= ~FLAG_CONFIRMING;
}

void Send(Page *p) {
  CloseConfirm(p);
  ASSERT_MSG(!(p->flags & FLAG_ISSUED), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
  char16_t name[NAME + 1];
  if ((p->flags & FLAG_ISSUED) || !Selected(p, name)) {
    UpdateSet(p);
    return;
  }
  // The name and FLAG_ISSUED are in place before the request goes out. OnResult drops any result
  // that arrives while the flag is clear, so setting it later could lose an answer.
  StrCopy(p->chosen, name, NAME + 1);
  p->flags |= FLAG_ISSUED;
  UpdateSet(p);
  VnGuildSvc().setAccountName(VN_KIND_ACCT_NAME_SET, p->chosen);
}

void OnNotify(Page *p, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_ACCT_CHILD_LIST:
      if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
        // The list wraps the row's own notification, so the double click has to be read from the
        // inner record.
        const auto *item = (const FrameNotifyRec *)n->a;
        if (item && item->notifyId == ROW_NOTIFY_DOUBLE_CLICK)
          VnSend(Child(p, VN_ACCT_CHILD_SET), CTL_BTN_MSG_CLICK, 0);
      } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
        UpdateSet(p);
      }
      break;
    case VN_ACCT_CHILD_CANCEL:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_ACCT_CHILD_SET:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        OpenConfirm(p);
      break;
    case VN_ACCT_CHILD_CONFIRM:
      if (n->notifyId == CONFIRM_NOTIFY_OK) {
        Send(p);
      } else if (n->notifyId == CONFIRM_NOTIFY_CANCEL) {
        CloseConfirm(p);
        // With FLAG_CONFIRMING cleared, this lets Set become enabled again for the same selection.
        UpdateSet(p);
      }
      break;
    default:
      break;
  }
}

void OnResult(Page *p, uint32_t msgId, void *param) {
  // Yields null for results of another kind, which other vendor pages may be waiting for; those
  // leave the request pending.
  const uint32_t *words = VnGuildResultOf(VN_KIND_ACCT_NAME_SET, param);
  if (!words || !(p->flags & FLAG_ISSUED))
    return;
  p->flags &= ~FLAG_ISSUED;
  // For a request under way, the open message means refusal and the close message success. After a
  // refusal the page stays up with the error shown, and the player can try again.
  if (msgId == UI_MSG_CHAR_VENDOR_OPEN) {
    p->chosen[0] = 0;
    UpdateSet(p);
    VnGuildError(p->m_frameId, VN_ACCT_CHILD_ERROR,
                 TextEncodeId(VnTransactErrorText(VN_KIND_ACCT_NAME_SET, words[1])));
    return;
  }
  // The notice reads p->chosen, so it comes before the parent is asked to close the window.
  VnGuildSvc().displayText(VN_CHAT_CHANNEL_NOTICE,
                           TextEncodeIdArgs(TEXT_DONE, TEXT_PARAM_LITERAL_FIRST, p->chosen, 0u));
  FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
}

}  // namespace

int32_t VnAcctNameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (Page *p = CtlRecordCreate<Page>(hdr)) {
        p->m_frameId = hdr->frameId;
        Create(p, VnGuildCreateRecord(param));
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Page>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Page *p = CtlRecordGet<Page>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      // The break passes the message on to the default handler after the page has looked at it.
      OnResult(p, hdr->msgId, param);
      break;
    case VN_MSG_TAB_SWITCHED:
      return 1;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param) {
        VnGuildLayout l(p->m_frameId, rec);
        l.Top(Child(p, VN_ACCT_CHILD_INTRO));
        l.Buttons(Child(p, VN_ACCT_CHILD_SET), Child(p, VN_ACCT_CHILD_CANCEL), 100);
        l.Fill(Child(p, VN_ACCT_CHILD_LIST));
        if (uint32_t box = Child(p, VN_ACCT_CHILD_CONFIRM)) {
          // The dialog is centered at its measured size. On a page of 380 by 460, a dialog of 300
          // by 124 lands at 40, 168.
          FramePoint size = {0, 0};
          FrameMeasure(&size, box, {300, rec->clientHeight});
          FrameSetRect(box, {(rec->clientWidth - size.x) / 2, (rec->clientHeight - size.y) / 2}, size);
        }
      }
      return 1;
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {380, 460};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
