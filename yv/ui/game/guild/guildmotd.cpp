// The status page: message of the day and history.
#include "yv/ui/game/guild/guildmotd.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ostime.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/comm/commcli.h"
#include "yv/const/programmer/programmer.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctledit.h"
#include "yv/ui/game/guild/guildtrans.h"
#include "yv/ui/game/guild/guildwin.h"

namespace {

// Builds the guild window's status page from a message-of-the-day pane and a history pane, and
// keeps both current from the guild client. The page's proc creates and sizes the two panes; each
// pane's proc fills itself on create and then follows the broadcasts it registered for. In the
// message pane edit mode has no flag of its own: it is read back from the enabled state of the
// cancel button, so SetButtons has to run before SetEditText. A submit switches the pane back to
// reading at once, without waiting for the server, and a pending flag ties a later refusal to it.
enum : uint32_t {
  STYLE_TITLE = 0x80000,
  STYLE_AUTHOR = 0xC8000,
  STYLE_EDIT = 0x2E0000,
  TEXT_MOTD_TITLE = 580,
  TEXT_HISTORY_TITLE = 577,
  TEXT_EDIT = 18,
  TEXT_SUBMIT = 23,
  TEXT_CANCEL = 24,
  TEXT_AUTHOR = 579,
  TEXT_EDITING = 578,
  TEXT_EVENT = 31279,
  CHILD_ERROR_BOX = 9,
};

// The guild window's second tab.
struct StatusPageRegistration {
  // Runs as a static initializer, so the window finds the page's proc in its table without calling
  // into this code by name.
  StatusPageRegistration() { GuildWindowPages().status = GuildStatusPageProc; }
} s_registration;

const char16_t *EmptyCoded() {
  return u"";
}

// ---- Message of the day ------------------------------------------------------------

struct MotdRec {
  // Children are looked up through this frame by code at each use, so no child handle is kept that
  // could go stale.
  uint32_t m_frameId;
  bool submitPending;  // a submit not yet answered: its refusal is ours
};

uint32_t Child(const MotdRec *r, uint32_t code) {
  return FrameGetChild(r->m_frameId, (int32_t)code);
}

// SetButtons enables the cancel button just while an edit is open and the rank allows it, which
// makes it the record of edit mode. Enabling that button elsewhere would make the pane believe an
// edit is open.
bool Editing(const MotdRec *r) {
  return FrameIsEnabled(Child(r, GUILD_MOTD_CHILD_BTN_CANCEL));
}

// Asked afresh at each use because the rank can change while the pane is open. Rank 4 passes, rank
// 3 does not.
bool MayEdit() {
  return GuildCliGetPlayerRank() >= GUILD_MOTD_MIN_RANK;
}

// A null and an empty author both clear the line. Otherwise the name goes in as a literal
// parameter of the author text.
void SetAuthor(const MotdRec *r, const char16_t *author) {
  CtlTextSetCodedText(Child(r, GUILD_MOTD_CHILD_AUTHOR),
                      author && author[0]
                          ? TextEncodeIdArgs(TEXT_AUTHOR, TEXT_PARAM_LITERAL_FIRST, author, 0u)
                          : EmptyCoded());
}

// Puts the client's stored message into the box, dropping whatever was typed, then derives
// read-only state and focus from Editing. Called before SetButtons it would act on the previous
// mode.
void SetEditText(const MotdRec *r) {
  uint32_t edit = Child(r, GUILD_MOTD_CHILD_EDIT);
  const char16_t *motd = GuildCliGetMotd();
  CtlEditSetText(edit, motd ? motd : u"");
  bool editing = Editing(r);
  // The flag travels in the pointer value itself: 1 locks the box, 0 opens it.
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_READ_ONLY, (void *)(uintptr_t)!editing, nullptr);
  if (editing)
    FrameSetFocus(edit);
}

// Rank decides whether the three buttons show, the mode decides which are enabled. At rank 4
// without an edit, Edit is enabled and the other two are not; during an edit it is the reverse. At
// rank 3 all three are hidden and disabled, so Editing reads false.
void SetButtons(const MotdRec *r, bool editing) {
  bool may = MayEdit();
  for (uint32_t code : {GUILD_MOTD_CHILD_BTN_EDIT, GUILD_MOTD_CHILD_BTN_CANCEL,
                        GUILD_MOTD_CHILD_BTN_SUBMIT})
    FrameShow(Child(r, code), may);
  FrameEnable(Child(r, GUILD_MOTD_CHILD_BTN_SUBMIT), may && editing);
  FrameEnable(Child(r, GUILD_MOTD_CHILD_BTN_CANCEL), may && editing);
  FrameEnable(Child(r, GUILD_MOTD_CHILD_BTN_EDIT), may && !editing);
}

// Focus is dropped only if the box holds it, so focus that sits in another frame is left there.
void DropFocus(const MotdRec *r) {
  if (FrameHasFocus(Child(r, GUILD_MOTD_CHILD_EDIT)))
    FrameSetFocus(0);
}

// The draft starts from the stored message. The author line gives way to a note about editing
// until Cancel or Submit writes an author again.
void Edit(const MotdRec *r) {
  SetButtons(r, true);
  SetEditText(r);
  CtlTextSetCodedText(Child(r, GUILD_MOTD_CHILD_AUTHOR), TextEncodeId(TEXT_EDITING));
}

// Reads message and author from the client again, because the broadcast handler leaves the box
// alone during an edit and the pane may have skipped an update.
void Cancel(const MotdRec *r) {
  SetButtons(r, false);
  SetEditText(r);
  SetAuthor(r, GuildCliGetMotdAuthor());
  DropFocus(r);
}

// Sends the draft and locks the box by hand. SetEditText is avoided here, since it would replace
// the text just sent with the client's stored message. The player's own name appears as author
// before any answer; an empty message gets no author.
void Submit(MotdRec *r) {
  // One element more than the limit for the terminator, and zeroed so that the later test of
  // text[0] reads a defined value.
  char16_t text[GUILD_MOTD_CHARS + 1] = {};
  CtlEditGetText(Child(r, GUILD_MOTD_CHILD_EDIT), GUILD_MOTD_CHARS + 1, text);
  // Set before the send, so that a refusal arriving during the call already counts as ours.
  r->submitPending = true;
  GuildCliSetMotd(0, text);
  if (!FrameIsValid(r->m_frameId))
    return;
  SetButtons(r, false);
  FrameSendMessage(Child(r, GUILD_MOTD_CHILD_EDIT), CTL_EDIT_MSG_SET_READ_ONLY, (void *)1, nullptr);
  SetAuthor(r, text[0] ? GuildCliGetPlayerName() : nullptr);
  DropFocus(r);
}

// Stands in for the mouse when a key or a rank change presses a button. A zero handle, a hidden
// button or a disabled one is ignored, so Enter in a locked box submits nothing.
void Click(uint32_t button) {
  if (button && FrameIsShown(button) && FrameIsEnabled(button))
    FrameSendMessage(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
}

void MotdCreate(MotdRec *r) {
  uint32_t frame = r->m_frameId;
  uint32_t title = FrameCreate(frame, STYLE_TITLE, GUILD_MOTD_CHILD_TITLE, CtlTextProc, nullptr,
                               u"TxtTitle");
  FrameSetTextStyle(title, 8);
  CtlTextSetCodedText(title, TextEncodeId(TEXT_MOTD_TITLE));
  const struct {
    uint32_t code, text;
    const char16_t *name;
  } BUTTONS[] = {{GUILD_MOTD_CHILD_BTN_EDIT, TEXT_EDIT, u"BtnEdit"},
                 {GUILD_MOTD_CHILD_BTN_SUBMIT, TEXT_SUBMIT, u"BtnSubmit"},
                 {GUILD_MOTD_CHILD_BTN_CANCEL, TEXT_CANCEL, u"BtnCancel"}};
  for (const auto &b : BUTTONS) {
    uint32_t button =
        FrameCreate(frame, UI_BTN_STYLE_SKINNED, (int32_t)b.code, UiCtlBtnProc, nullptr, b.name);
    FrameSendMessage(button, CTL_BTN_MSG_SET_CODED_TEXT, (void *)TextEncodeId(b.text), nullptr);
  }
  uint32_t edit = FrameCreate(frame, STYLE_EDIT, GUILD_MOTD_CHILD_EDIT, GmCtlEditProc, nullptr,
                              u"EditMessage");
  // The same limit sizes the buffer in Submit.
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)GUILD_MOTD_CHARS, nullptr);
  FrameCreate(frame, STYLE_AUTHOR, GUILD_MOTD_CHILD_AUTHOR, CtlTextProc, nullptr, u"TxtAuthor");
  FrameSetFormName(frame, u"GuildMotd");
  // The children exist by now, which the helpers need as they look them up by code. Buttons come
  // first: with Cancel disabled, SetEditText locks the box.
  SetButtons(r, false);
  SetEditText(r);
  SetAuthor(r, GuildCliGetMotdAuthor());
  FrameRegisterMessage(frame, UI_MSG_GUILD_MOTD);
  FrameRegisterMessage(frame, UI_MSG_GUILD_RANK);
  FrameRegisterMessage(frame, UI_MSG_GUILD_RESULT);
}

// Enter and Escape press the buttons instead of calling Submit and Cancel, so the rank and mode
// checks kept in the buttons hold for the keyboard too.
void MotdNotify(MotdRec *r, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case GUILD_MOTD_CHILD_BTN_EDIT:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        Edit(r);
      break;
    case GUILD_MOTD_CHILD_BTN_CANCEL:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        Cancel(r);
      break;
    case GUILD_MOTD_CHILD_BTN_SUBMIT:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        Submit(r);
      break;
    case GUILD_MOTD_CHILD_EDIT:
      if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER)
        Click(Child(r, GUILD_MOTD_CHILD_BTN_SUBMIT));
      else if (rec->notifyId == CTL_EDIT_NOTIFY_ESCAPE)
        Click(Child(r, GUILD_MOTD_CHILD_BTN_CANCEL));
      break;
    default:
      break;
  }
}

// The guild client refuses a message of the day with {0, 25}, and no
// transaction has id 0: only the page knows the refusal is its own.
void MotdResult(MotdRec *r, const MsgFieldValue *fields) {
  if (!fields || fields[0] != 0 || !r->submitPending)
    return;
  // Spent by the first answer with id 0, whatever its code. A second {0, 25} therefore stops at
  // the check above and shows no second box.
  r->submitPending = false;
  if (fields[1] != GUILD_MOTD_REFUSED_RANK)
    return;
  // Takes back the player's name that Submit put there ahead of the answer.
  SetAuthor(r, GuildCliGetMotdAuthor());
  GuildUiSvc().errorBox(r->m_frameId, CHILD_ERROR_BOX,
                        TextEncodeId(CommCliGetCodeTextId(GUILD_MOTD_REFUSED_RANK)), false, false);
}

// Carves the client area down piece by piece: title row at the top, author line at the bottom, and
// the edit box in what remains. The order matters, as each placement uses the rectangle the
// previous one left.
void MotdLayout(const MotdRec *r, const FrameLayoutRec *rec) {
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameMarginsParams placed = {};
  FrameMarginsPlace(Child(r, GUILD_MOTD_CHILD_TITLE), FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m,
                    &placed);
  // The buttons on the title's row, from the right; the top is y1.
  FrameRect row = {m.x0, m.y1 - placed.outHeight, m.x1, m.y1};
  // Starts at the title's height and grows to the tallest button: a title of 20 with a button of
  // 24 takes 28 off the top, gap included.
  float rowHeight = placed.outHeight;
  for (uint32_t code : {GUILD_MOTD_CHILD_BTN_CANCEL, GUILD_MOTD_CHILD_BTN_SUBMIT,
                        GUILD_MOTD_CHILD_BTN_EDIT}) {
    uint32_t b = Child(r, code);
    // Hidden buttons take up no room, so below rank 4 the row holds just the title.
    if (!b || !FrameIsShown(b))
      continue;
    FrameMarginsParams size = {};
    FrameMarginsPlace(b, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT, &row, &size);
    // Moves the right edge for the next button: 400 wide less a button of 60 and the gap of 4
    // leaves 336.
    FrameMarginsShrink(size.outWidth + 4, FRAME_MARGINS_RIGHT, &row);
    rowHeight = std::max(rowHeight, size.outHeight);
  }
  FrameMarginsShrink(rowHeight + 4, FRAME_MARGINS_TOP, &m);
  FrameMarginsParams author = {};
  FrameMarginsPlace(Child(r, GUILD_MOTD_CHILD_AUTHOR), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_WIDTH,
                    &m, &author);
  FrameMarginsShrink(author.outHeight + 2, FRAME_MARGINS_BOTTOM, &m);
  FrameMarginsPlace(Child(r, GUILD_MOTD_CHILD_EDIT), FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT,
                    &m, nullptr);
}

// ---- History ------------------------------------------------------------------------------

uint32_t Events(uint32_t history) {
  return FrameGetChild(history, GUILD_HISTORY_CHILD_LIST);
}

// Serves both the events already held at creation and those broadcast later. A null event or a
// missing list is ignored.
void AddEvent(uint32_t history, const GuildCliEvent *event) {
  uint32_t list = Events(history);
  if (!event || !list)
    return;
  char16_t text[GUILD_EVENT_CHARS + 1];
  StrCopy(text, event->text, GUILD_EVENT_CHARS + 1);
  // The event's first word is its packed date. Every event is item 0: the newest goes in front of the older ones.
  uint32_t item = CtlFrameListAddItem(list, 0, 0, CtlTextProc, nullptr);
  // Date and event text both go in as coded parameters, so the event's text must already be coded,
  // not plain.
  CtlTextSetCodedText(item, TextEncodeIdArgs(TEXT_EVENT, TEXT_PARAM_CODED_FIRST,
                                             ConstTimeFormatDateNumeric(
                                                 TimePackedToFileTime(event->kind), 1),
                                             TEXT_PARAM_CODED_FIRST + 1, text, 0u));
  CtlFrameListMoveItem(list, 0, CTL_FRAMELIST_FIRST, 0);
}

}  // namespace

// The record lives from create to destroy. Without one, messages go straight to the default proc;
// create and destroy reach it as well, after their own work.
int32_t GuildMotdProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (MotdRec *r = CtlRecordCreate<MotdRec>(hdr)) {
      *r = {hdr->frameId, false};
      MotdCreate(r);
    }
    return FrameDefProc(hdr, param, extra);
  }
  MotdRec *r = CtlRecordGet<MotdRec>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<MotdRec>(hdr);
      break;
    case UI_MSG_GUILD_MOTD:
      // The text being typed is not overwritten.
      if (!Editing(r) && param) {
        // The fields carry pointers as integers: the message in the first, its author in the
        // second. A null message shows as empty.
        auto *fields = (const MsgFieldValue *)param;
        auto *text = (const char16_t *)fields[0];
        CtlEditSetText(Child(r, GUILD_MOTD_CHILD_EDIT), text ? text : u"");
        SetAuthor(r, (const char16_t *)fields[1]);
      }
      return 1;
    case UI_MSG_GUILD_RANK:
      // The click must come before the buttons are hidden, because Click ignores a hidden one.
      // Falling from rank 4 to 3 during an edit runs Cancel here, which drops the draft and locks
      // the box.
      if (!MayEdit())
        Click(Child(r, GUILD_MOTD_CHILD_BTN_CANCEL));
      // Read before the buttons change, so an officer promoted from 4 to 5 while typing stays in
      // the edit.
      SetButtons(r, Editing(r) && MayEdit());
      return 1;
    case UI_MSG_GUILD_RESULT:
      MotdResult(r, (const MsgFieldValue *)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications sent while the pane is being torn down go to the default proc, as the
      // handlers work on child frames that may already be gone.
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(hdr->frameId)) {
        MotdNotify(r, rec);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        MotdLayout(r, (const FrameLayoutRec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Needs no record: the list child holds the state and is found again from the frame.
int32_t GuildHistoryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      uint32_t title = FrameCreate(frame, STYLE_TITLE, GUILD_HISTORY_CHILD_TITLE, CtlTextProc,
                                   nullptr, u"TxtTitle");
      FrameSetTextStyle(title, 8);
      CtlTextSetCodedText(title, TextEncodeId(TEXT_HISTORY_TITLE));
      FrameCreate(frame, 0, GUILD_HISTORY_CHILD_LIST, CtlFrameListProc, nullptr, u"ListEvents");
      FrameSetFormName(frame, u"GuildHistory");
      // The first null event ends the backlog. The list is created above, since AddEvent drops
      // events without it.
      for (uint32_t i = 0; const GuildCliEvent *event = GuildCliGetEvent(i); ++i)
        AddEvent(frame, event);
      FrameRegisterMessage(frame, UI_MSG_GUILD_EVENT);
      break;
    }
    case UI_MSG_GUILD_EVENT:
      ASSERT_MSG(param, "msg.data");
      if (param)
        AddEvent(frame, (const GuildCliEvent *)((const MsgFieldValue *)param)[0]);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
        FrameMarginsParams placed = {};
        FrameMarginsPlace(FrameGetChild(frame, GUILD_HISTORY_CHILD_TITLE),
                          FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, &placed);
        FrameMarginsShrink(placed.outHeight + 4, FRAME_MARGINS_TOP, &m);
        FrameMarginsPlace(FrameGetChild(frame, GUILD_HISTORY_CHILD_LIST),
                          FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Owns just the split between the two panes; their content is left to their own procs.
int32_t GuildStatusPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      uint32_t motd = FrameCreate(frame, 0, GUILD_STATUS_CHILD_MOTD, GuildMotdProc, nullptr, u"MOTD");
      uint32_t history =
          FrameCreate(frame, 0, GUILD_STATUS_CHILD_HISTORY, GuildHistoryProc, nullptr, u"History");
      FrameAddClass(motd, UiCtlListProc, 0);
      FrameAddClass(history, UiCtlListProc, 0);
      FrameSetFormName(frame, u"GuildStatus");
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        // Half the height, but at most 160: a height of 300 gives the message 150, a height of 600
        // gives it 160 and leaves the history 434 after the gap of 6.
        float top = std::min(rec->clientHeight / 2, 160.0f);
        FrameSetRect(FrameGetChild(frame, GUILD_STATUS_CHILD_MOTD), {0, 0}, {rec->clientWidth, top});
        // Keeps the height from going negative: at a height of 10 the sum is 10 - 5 - 6 = -1,
        // which becomes 0.
        FrameSetRect(FrameGetChild(frame, GUILD_STATUS_CHILD_HISTORY), {0, top + 6},
                     {rec->clientWidth, std::max(rec->clientHeight - top - 6, 0.0f)});
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
