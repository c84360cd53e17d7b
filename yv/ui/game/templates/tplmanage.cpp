// The template manage window: a page per template type where the player
// deletes and renames stored templates.
#include <algorithm>
#include <string>

#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnc.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/templates/tplwin_internal.h"

namespace {

// Three separate sets that reuse the same numbers: children of the window, of a page and of the
// rename dialog. A code has meaning only together with its parent frame.
enum : int32_t {
  CHILD_PAGES = 0,
  PAGE_CLOSE = 0,
  PAGE_DELETE = 1,
  PAGE_OPEN = 2,
  PAGE_REFRESH = 3,
  PAGE_RENAME = 4,
  PAGE_LIST = 5,
  PAGE_DIALOG = 6,
  DLG_CANCEL = 0,
  DLG_RENAME = 1,
  DLG_EDIT = 2,
  DLG_LABEL = 3,
};
enum : uint32_t {
  TEXT_TAB_SKILLS = 54206,
  TEXT_TAB_EQUIP = 54205,
  TEXT_CLOSE = 40,
  TEXT_DELETE = 54202,
  TEXT_RENAME = 63266,
  TEXT_RENAME_LABEL = 63267,
  TEXT_RENAME_TITLE = 63268,
  TEXT_DELETED = 54102,
  TEXT_DELETE_FILE = 54100,
  TEXT_DELETE_OTHER = 54101,
  TEXT_RENAMED = 63269,
  TEXT_RENAME_FAILED = 63270,
  // PAGE_NOTIFY_CLOSE and DLG_NOTIFY_PATH are both 6 without a clash: the first goes from a page
  // to the page control, the second from the dialog to its page.
  PAGE_NOTIFY_CLOSE = 6,
  DLG_NOTIFY_PATH = 6,
  DLG_NOTIFY_TYPE = 7,
  DIALOG_STYLE = 0x30,
  EDIT_STYLE = 0x20300,
};
constexpr float WIDTH = 370, HEIGHT = 200;

// Delete and Open both have a slot in the first row, but SetButtons shows just one of them at a
// time.
const TplRow PAGE_BUTTONS[] = {{{PAGE_CLOSE, PAGE_DELETE, PAGE_OPEN, PAGE_RENAME}},
                               {{PAGE_REFRESH, -1}}};
const TplRow DIALOG_ROWS[] = {{{DLG_LABEL, DLG_EDIT, -1}}};
const TplRow DIALOG_BUTTONS[] = {{{DLG_CANCEL, DLG_RENAME, -1}}};

// ---- Rename dialog -----------------------------------------------------------------

struct RenameDialog {
  uint32_t m_frameId = 0;
  uint32_t m_templateId = 0;
};

void Rename(RenameDialog *d) {
  const uint32_t frame = d->m_frameId;
  // The root folder, used if the page does not fill in a path.
  char16_t path[TEMPLATES_PATH_CHARS] = u"\\", typed[TEMPLATES_PATH_CHARS];
  uint32_t type = ACCOUNT_TEMPLATE_TYPE_SKILL;
  // Both notifications are questions: PageNotify writes the answer through the pointer before the
  // call returns. The path buffer is passed without a size, so it has to keep TEMPLATES_PATH_CHARS
  // characters.
  FrameNotifyParent(frame, DLG_NOTIFY_PATH, path, nullptr);
  FrameNotifyParent(frame, DLG_NOTIFY_TYPE, &type, nullptr);
  TplEditText(frame, DLG_EDIT, typed);
  // Read before the rename, because the report tells the old name beside the new one.
  TplLiteral oldName(AccountCliTemplateGetName(d->m_templateId));
  const uint32_t error = TplRename(d->m_templateId, path, typed);
  const char16_t *typeName = TemplatesGetTypeName(ACCOUNT_TEMPLATE_STORE_LOCAL, type);
  if (error == ACCOUNT_TEMPLATE_OK)
    TplReport(TextEncodeIdArgs(TEXT_RENAMED, TEXT_PARAM_CODED_FIRST, typeName,
                               TEXT_PARAM_LITERAL_FIRST + 1, oldName.text,
                               TEXT_PARAM_LITERAL_FIRST + 2, TplLiteral(typed).text, 0u));
  else
    TplReport(TextEncodeIdArgs(TEXT_RENAME_FAILED, TEXT_PARAM_CODED_FIRST, typeName,
                               TEXT_PARAM_LITERAL_FIRST + 1, oldName.text, 0u));
  // The dialog closes after a failure too, with the report as the answer. The record goes with the
  // frame, so d may not be used afterwards.
  FrameDestroy(frame);
}

int32_t RenameDialogProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (RenameDialog *d = CtlRecordCreate<RenameDialog>(hdr)) {
        const uint32_t frame = hdr->frameId;
        d->m_frameId = frame;
        // The slot behind param holds the template id itself, cast to a pointer, not the address
        // of a record.
        d->m_templateId = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
        TplButton(frame, DLG_CANCEL, TPL_BUTTON_STYLE, TPL_TEXT_CLOSE);
        // Starts disabled because the edit is empty; the edit's change notification below enables
        // it.
        if (uint32_t rename = TplButton(frame, DLG_RENAME, TPL_BUTTON_STYLE, TEXT_RENAME))
          FrameEnable(rename, false);
        if (uint32_t edit = TplEdit(frame, DLG_EDIT, EDIT_STYLE))
          FrameSetFocus(edit);
        TplStatic(frame, DLG_LABEL, 0, TextEncodeId(TEXT_RENAME_LABEL));
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<RenameDialog>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (RenameDialog *d = CtlRecordGet<RenameDialog>(hdr); d && param) {
        auto *rec = (const FrameNotifyRec *)param;
        if (TplClicked(rec, DLG_CANCEL)) {
          FrameDestroy(d->m_frameId);
        } else if (TplClicked(rec, DLG_RENAME)) {
          Rename(d);
        } else if (rec->childCode == DLG_EDIT && rec->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
          char16_t typed[TEMPLATES_PATH_CHARS];
          TplEditText(d->m_frameId, DLG_EDIT, typed);
          // One character is enough to enable the button, and emptying the edit disables it again.
          // The other name rules are checked by TplRename at the press.
          FrameEnable(FrameGetChild(d->m_frameId, DLG_RENAME), typed[0] != 0);
        }
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param) {
        // -1 stands where the windows with a list pass the list's code: the dialog has rows only.
        TplStackLayout(hdr->frameId, (const FrameLayoutRec *)param, DIALOG_ROWS, 1, -1,
                       DIALOG_BUTTONS, 1);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        // An availWidth of 250 is raised to 300, while 450 stays. The height is just the edit row
        // plus the button row at that width.
        const float width = std::max(rec->availWidth, 300.0f);
        *rec->desired = {width, TplRowsHeight(hdr->frameId, width, DIALOG_ROWS, 1) +
                                    TplRowsHeight(hdr->frameId, width, DIALOG_BUTTONS, 1)};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Pages -------------------------------------------------------------------------

struct Page {
  // The record of one tab. m_type is fixed at creation; it filters the list and answers the rename
  // dialog's question for the type.
  uint32_t m_frameId = 0;
  uint32_t m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
};

uint32_t Child(const Page *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

TemplatesListSelection Selection(const Page *p) {
  TemplatesListSelection sel = {0, 1};
  FrameSendMessage(Child(p, PAGE_LIST), TEMPLATES_LIST_MSG_GET_SELECTION, &sel, nullptr);
  return sel;
}

// Switches the row between Delete for a template and Open for a folder or the way up, by the
// selection the list reports now. Delete also needs a nonzero id, the same condition that Delete()
// checks again at the press.
void SetButtons(Page *p) {
  const TemplatesListSelection sel = Selection(p);
  const uint32_t del = Child(p, PAGE_DELETE), open = Child(p, PAGE_OPEN);
  FrameShow(open, !sel.isTemplate);
  FrameShow(del, sel.isTemplate != 0);
  if (!sel.isTemplate)
    TplButtonText(open, sel.id ? TPL_TEXT_OPEN : TPL_TEXT_PARENT);
  FrameEnable(del, sel.isTemplate && sel.id);
  FrameEnable(Child(p, PAGE_RENAME), sel.isTemplate != 0);
  FrameInvalidateLayout(p->m_frameId);
}

void Delete(Page *p) {
  const TemplatesListSelection sel = Selection(p);
  if (!sel.isTemplate || !sel.id)
    return;
  // Name, store and type are looked up by id, so this has to happen before the delete. The type
  // text gets a copy of its own because the report is built after it.
  TplLiteral name(AccountCliTemplateGetName(sel.id));
  const char16_t *typeName = TemplatesGetTypeName(AccountCliTemplateGetStore(sel.id),
                                                  AccountCliTemplateGetType(sel.id));
  uint32_t error = ACCOUNT_TEMPLATE_OK;
  // The store's removal message takes the item out of every list.
  std::u16string type = typeName;
  AccountCliTemplateDelete(sel.id, &error);
  // A file error has its own text; other failures share TEXT_DELETE_OTHER.
  const uint32_t text = error == ACCOUNT_TEMPLATE_OK           ? TEXT_DELETED
                        : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_DELETE_FILE
                                                               : TEXT_DELETE_OTHER;
  TplReport(TextEncodeIdArgs(text, TEXT_PARAM_CODED_FIRST, type.c_str(),
                             TEXT_PARAM_LITERAL_FIRST + 1, name.text, 0u));
  // The deleted item can no longer be the selection, so the buttons are set from what the list
  // answers now.
  SetButtons(p);
}

void PageNotify(Page *p, const FrameNotifyRec *rec) {
  if (TplClicked(rec, PAGE_CLOSE)) {
    // A page cannot close the window itself. The page control passes this on wrapped in
    // CTL_PAGE_NOTIFY_PAGE_NOTIFY, which TemplatesManageProc unwraps to destroy the whole window.
    FrameNotifyParent(p->m_frameId, PAGE_NOTIFY_CLOSE, nullptr, nullptr);
  } else if (TplClicked(rec, PAGE_DELETE)) {
    Delete(p);
  } else if (TplClicked(rec, PAGE_OPEN)) {
    FrameSendMessage(Child(p, PAGE_LIST), TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
    SetButtons(p);
  } else if (TplClicked(rec, PAGE_REFRESH)) {
    FrameSendMessage(Child(p, PAGE_LIST), TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
  } else if (TplClicked(rec, PAGE_RENAME)) {
    const TemplatesListSelection sel = Selection(p);
    // One dialog per page: while a PAGE_DIALOG child exists a further press does nothing, nor does
    // one without a selected template. The id travels in the pointer argument and RenameDialogProc
    // casts it back.
    const uint32_t dialog =
        sel.isTemplate && sel.id && !Child(p, PAGE_DIALOG)
            ? FrameCreate(p->m_frameId, DIALOG_STYLE, PAGE_DIALOG, RenameDialogProc,
                          (void *)(uintptr_t)sel.id, nullptr)
            : 0;
    if (dialog) {
      FrameAddClass(dialog, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
      FrameSetTitle(dialog, TextEncodeIdArgs(TEXT_RENAME_TITLE, TEXT_PARAM_LITERAL_FIRST,
                                             TplLiteral(AccountCliTemplateGetName(sel.id)).text,
                                             0u));
    }
  } else if (rec->childCode == PAGE_LIST) {
    if (rec->notifyId == TEMPLATES_LIST_NOTIFY_CHANGED ||
        rec->notifyId == TEMPLATES_LIST_NOTIFY_SELECTED)
      SetButtons(p);
  } else if (rec->childCode == PAGE_DIALOG) {
    // The rename dialog asks for the folder. Its buffer goes straight on to the list, which knows
    // the current path.
    if (rec->notifyId == DLG_NOTIFY_PATH && rec->a)
      FrameSendMessage(Child(p, PAGE_LIST), TEMPLATES_LIST_MSG_GET_PATH, rec->a, nullptr);
    else if (rec->notifyId == DLG_NOTIFY_TYPE && rec->a)
      *(uint32_t *)rec->a = p->m_type;
  }
}

int32_t PageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (Page *p = CtlRecordCreate<Page>(hdr)) {
        const uint32_t frame = hdr->frameId;
        p->m_frameId = frame;
        // The template type itself, cast to a pointer by ManageCreate.
        p->m_type = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
        TplButton(frame, PAGE_CLOSE, TPL_BUTTON_STYLE, TEXT_CLOSE);
        FrameEnable(TplButton(frame, PAGE_DELETE, TPL_BUTTON_STYLE, TEXT_DELETE), false);
        FrameShow(TplButton(frame, PAGE_OPEN, TPL_BUTTON_STYLE, TPL_TEXT_OPEN), false);
        TplButton(frame, PAGE_REFRESH, TPL_BUTTON_STYLE, TPL_TEXT_REFRESH);
        FrameEnable(TplButton(frame, PAGE_RENAME, TPL_BUTTON_STYLE, TEXT_RENAME), false);
        if (uint32_t list = FrameCreate(frame, 0, PAGE_LIST, TemplatesListProc, nullptr, nullptr))
          FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, (void *)(uintptr_t)p->m_type,
                           nullptr);
        SetButtons(p);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Page>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (Page *p = CtlRecordGet<Page>(hdr); p && param) {
        PageNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param) {
        TplStackLayout(hdr->frameId, (const FrameLayoutRec *)param, nullptr, 0, PAGE_LIST,
                       PAGE_BUTTONS, 2);
        // The dialog is in none of the rows, so it is placed here, centred over the whole client
        // area at each layout.
        if (uint32_t dialog = FrameGetChild(hdr->frameId, PAGE_DIALOG)) {
          auto *rec = (const FrameLayoutRec *)param;
          FrameRect all = {0, 0, rec->clientWidth, rec->clientHeight};
          FrameMarginsPlace(dialog, FRAME_MARGINS_CENTER, &all, nullptr);
        }
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

void ManageCreate(uint32_t frame, const TemplatesManageCreate *create) {
  const uint32_t pages = FrameCreate(frame, 0, CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
  if (!pages)
    return;
  // The type doubles as the page's code and as its creation parameter. That is why
  // CtlPageSelectPage below can be given a type.
  for (uint32_t type : {ACCOUNT_TEMPLATE_TYPE_SKILL, ACCOUNT_TEMPLATE_TYPE_EQUIP}) {
    CtlPageItem item = {TextEncodeId(type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEXT_TAB_SKILLS
                                                                         : TEXT_TAB_EQUIP),
                        0, (int32_t)type, PageProc, (void *)(uintptr_t)type};
    CtlPageAddPage(pages, &item);
  }
  // Without a record the type is ACCOUNT_TEMPLATE_TYPES, which is no page. Any value other than
  // the equipment type opens the skills tab.
  uint32_t type = create ? create->type : ACCOUNT_TEMPLATE_TYPES;
  CtlPageSelectPage(pages, type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? (int32_t)ACCOUNT_TEMPLATE_TYPE_EQUIP
                                                               : (int32_t)ACCOUNT_TEMPLATE_TYPE_SKILL);
}

}  // namespace

// Renames a template within its folder and returns an ACCOUNT_TEMPLATE_ code. The path needs a
// backslash at both ends, since names are appended to it directly: "\Run\" and "Fire" give
// "\Run\Fire". A null path means the root.
uint32_t TplRename(uint32_t templateId, const char16_t *path, const char16_t *typed) {
  if (!typed || !typed[0] || !TemplatesNameIsSafe(typed))
    return ACCOUNT_TEMPLATE_ERROR_NAME;
  std::u16string folder = path ? path : u"\\";
  std::u16string full = folder + typed;
  std::u16string old = folder + AccountCliTemplateGetName(templateId);
  // size() leaves out the terminator, so a path of exactly TEMPLATES_PATH_CHARS characters is
  // already too long for the buffers below.
  if (full.size() >= TEMPLATES_PATH_CHARS || old.size() >= TEMPLATES_PATH_CHARS)
    return ACCOUNT_TEMPLATE_ERROR_NAME;
  char16_t cleanNew[TEMPLATES_PATH_CHARS], cleanOld[TEMPLATES_PATH_CHARS];
  if (!AccountCliTemplateCleanName(full.c_str(), cleanNew, TEMPLATES_PATH_CHARS))
    return ACCOUNT_TEMPLATE_ERROR_NAME;
  AccountCliTemplateCleanName(old.c_str(), cleanOld, TEMPLATES_PATH_CHARS);
  uint32_t error = ACCOUNT_TEMPLATE_OK;
  // The cleaned forms are compared, ignoring case. "Fire" to "Ice" differs and takes one direct
  // rename; "Fire" to "fire" compares equal and goes the long way below, as does an unchanged
  // name.
  if (StrCmpI(cleanNew, cleanOld)) {
    AccountCliTemplateRename(templateId, full.c_str(), &error);
    return error;
  }
  // The own name in another case: the store takes that for the same
  // template, so move it aside first and then onto the new name.
  const uint32_t type = AccountCliTemplateGetType(templateId);
  std::u16string temp;
  // Looks for a free name beside the old one: "\Run\Fire" tries "\Run\Fire (1)", then "(2)". n %
  // 10 keeps it to one digit, so the tenth and last try is "(0)", and the loop ends there in
  // either case.
  for (uint32_t n = 1;; ++n) {
    temp = old + u" (" + std::u16string(1, (char16_t)(u'0' + n % 10)) + u")";
    uint32_t id = 0;
    bool taken = false;
    // id starts at 0 and carries the position from call to call. The + 1 skips the leading
    // backslash, giving "Run\", and temp past folder.size() is the bare name "Fire (1)", which is
    // what the store's names are compared with.
    while (AccountCliTemplateEnum(type, folder.c_str() + 1, &id))
      taken = taken || !StrCmpI(AccountCliTemplateGetName(id),
                                temp.c_str() + folder.size());
    if (!taken || n >= 10)
      break;
  }
  // The first of two steps. If it fails the template still has its old name and there is nothing
  // to undo.
  AccountCliTemplateRename(templateId, temp.c_str(), &error);
  if (error != ACCOUNT_TEMPLATE_OK)
    return error;
  // The template is looked up again by its temporary name instead of relying on the old id after
  // the rename. The break leaves moved at the match, and 0 counts as not found.
  uint32_t moved = 0;
  while (AccountCliTemplateEnum(type, folder.c_str() + 1, &moved))
    if (!StrCmpI(AccountCliTemplateGetName(moved), temp.c_str() + folder.size()))
      break;
  if (!moved)
    return ACCOUNT_TEMPLATE_ERROR_FILE;
  AccountCliTemplateRename(moved, full.c_str(), &error);
  if (error != ACCOUNT_TEMPLATE_OK) {
    // Back under the old name; the data stays under one of the two.
    uint32_t back = ACCOUNT_TEMPLATE_OK;
    AccountCliTemplateRename(moved, old.c_str(), &back);
  }
  return error;
}

// The outer window keeps no record of its own: its one child is found by code when needed, and the
// state lives in the pages.
int32_t TemplatesManageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // A null record is allowed here; ManageCreate then picks the default tab.
      ManageCreate(hdr->frameId, (const TemplatesManageCreate *)(param ? *(void **)param : nullptr));
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // The notification is nested: the outer one comes from the page control, and rec->a points
      // to the page's own. Both ids are checked before the window closes, and other notifications
      // go on to FrameDefProc.
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->childCode == CHILD_PAGES && rec->notifyId == CTL_PAGE_NOTIFY_PAGE_NOTIFY &&
          rec->a && ((const CtlPageNotify *)rec->a)->notifyId == PAGE_NOTIFY_CLOSE) {
        FrameDestroy(hdr->frameId);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        FrameRect all = {0, 0, rec->clientWidth, rec->clientHeight};
        if (uint32_t pages = FrameGetChild(hdr->frameId, CHILD_PAGES))
          FrameMarginsPlace(pages, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &all,
                            nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {WIDTH, HEIGHT};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
