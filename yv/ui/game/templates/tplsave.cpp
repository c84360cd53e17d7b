// The template save window: the player picks a folder, types a name or
// picks a template to overwrite, and saves a template captured from an
// agent or handed over by the code window.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frkey.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/templates/tplwin_internal.h"

namespace {

enum : int32_t {
  CHILD_CLOSE = 0,
  CHILD_OPEN = 1,
  CHILD_SAVE = 2,
  CHILD_REFRESH = 3,
  CHILD_NAME = 4,
  CHILD_LIST = 5,
  CHILD_SUMMARY = 6,
  CHILD_GONE = 7,
  CHILD_LABEL = 8,
};
enum : uint32_t {
  TEXT_SAVED = 50529,
  TEXT_ERROR_FILE = 54103,
  TEXT_ERROR_OTHER = 54104,
  TEXT_GONE = 55528,
  NAME_STYLE = 0x20100,
  SUMMARY_STYLE = 0x1100,
  LABEL_STYLE = 0x100,
  GONE_STYLE = 0x24080,
};
constexpr float LIST_HEIGHT = 120, MIN_WIDTH = 320;

// CHILD_CLOSE is 0, so a short row ends in -1 and not in 0. The literal 4 passed with TOP in the
// layout and measure cases must follow the number of rows here.
const TplRow TOP[] = {{{CHILD_CLOSE, CHILD_OPEN, CHILD_SAVE, CHILD_REFRESH}},
                      {{CHILD_GONE, -1}},
                      {{CHILD_LABEL, CHILD_NAME, -1}},
                      {{CHILD_SUMMARY, -1}}};

struct SaveWindow {
  uint32_t m_frameId = 0;
  // Zero when the record came with the create data, and again once Deactivated has seen the agent
  // go.
  uint32_t m_agent = 0;
  char16_t m_agentName[TEMPLATES_PATH_CHARS] = {};  // coded
  uint32_t m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
  // Tells whether the record that m_type selects, m_equip or m_skill, is filled. Once set it stays
  // set for the life of the window.
  bool m_haveData = false;
  bool m_busy = false;  // the window itself changes the edit or the list
  AccountTemplateDataEquip m_equip{};
  AccountTemplateDataSkill m_skill{};
};

uint32_t Child(const SaveWindow *w, int32_t code) {
  return FrameGetChild(w->m_frameId, code);
}

void Typed(const SaveWindow *w, char16_t *name) {
  TplEditText(w->m_frameId, CHILD_NAME, name);
}

// m_busy covers the call so that a change notification it causes does not run NameTyped in Notify.
// Callers therefore refresh the buttons and the summary themselves.
void SetEdit(SaveWindow *w, const char16_t *text) {
  if (uint32_t edit = Child(w, CHILD_NAME)) {
    w->m_busy = true;
    CtlEditSetText(edit, text);
    w->m_busy = false;
  }
}

// An id of 0 has two meanings: with isTemplate 1 no stored template is selected, with isTemplate 0
// the parent folder is. m_busy keeps Notify from overwriting the edit while the player is typing
// in it.
void Select(SaveWindow *w, uint32_t id, uint32_t isTemplate) {
  TemplatesListSelection sel = {id, isTemplate};
  w->m_busy = true;
  FrameSendMessage(Child(w, CHILD_LIST), TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
  w->m_busy = false;
}

// Shows either Save or Open. Without a captured record Save stays visible but disabled, whatever
// is selected or typed.
void SetButtons(SaveWindow *w) {
  const uint32_t open = Child(w, CHILD_OPEN), save = Child(w, CHILD_SAVE);
  FrameShow(save, true);
  FrameEnable(save, false);
  FrameShow(open, false);
  if (!w->m_haveData)
    return;
  // These starting values stand for "no template selected", so a list that fills in nothing leads
  // to the Save branch.
  TemplatesListSelection sel = {0, 1};
  FrameSendMessage(Child(w, CHILD_LIST), TEMPLATES_LIST_MSG_GET_SELECTION, &sel, nullptr);
  if (sel.isTemplate) {
    char16_t name[TEMPLATES_PATH_CHARS];
    Typed(w, name);
    FrameEnable(save, name[0] != 0);
    return;
  }
  FrameShow(save, false);
  FrameShow(open, true);
  TplButtonText(open, sel.id ? TPL_TEXT_OPEN : TPL_TEXT_PARENT);
}

// The title is the typed name, else a default name built from the agent's name, else the "none"
// text. It runs after changes to the edit, the selection or the record.
void SetSummary(SaveWindow *w) {
  const uint32_t summary = Child(w, CHILD_SUMMARY);
  if (!summary)
    return;
  char16_t name[TEMPLATES_PATH_CHARS];
  Typed(w, name);
  const char16_t *title;
  if (name[0])
    title = TplLiteralText(name);
  else if (w->m_agentName[0])
    title = TextEncodeIdArgs(w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? TPL_TEXT_DEFAULT_EQUIP
                                                                      : TPL_TEXT_DEFAULT_SKILL,
                             TEXT_PARAM_CODED_FIRST, w->m_agentName, 0u);
  else
    title = TextEncodeId(TPL_TEXT_NONE);
  FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TITLE, (void *)title, nullptr);
  if (!w->m_haveData)
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, nullptr, nullptr);
  else if (w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, &w->m_equip, nullptr);
  else
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &w->m_skill, nullptr);
}

// A name ending in "\" opens the folder of that name, ".." the parent; any
// other name selects the template of that name, up to ASCII case.
void NameTyped(SaveWindow *w) {
  char16_t name[TEMPLATES_PATH_CHARS], path[TEMPLATES_PATH_CHARS] = u"\\";
  Typed(w, name);
  const uint32_t list = Child(w, CHILD_LIST);
  FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_PATH, path, nullptr);
  // Skips the leading "\" of the path, which the initial value of the buffer has as well.
  const char16_t *filter = path + 1;
  const uint32_t n = StrLen(name);
  // The test of n comes first because n is unsigned: for an empty name n - 1 would wrap and index
  // far outside the buffer.
  if (n && name[n - 1] == u'\\') {
    name[n - 1] = 0;
    uint32_t dir = 0;
    // dir is both the cursor and the result. The test after the loop relies on it being 0 when the
    // enumeration ends without a match.
    while (AccountCliTemplateDirEnum(w->m_type, filter, &dir)) {
      const char16_t *full = AccountCliTemplateDirGetName(dir);
      // A folder's stored name can include its parents, so the last part alone is compared: typing
      // "Monk\" finds "Builds\Monk".
      const char16_t *slash = StrRChr(full, u'\\');
      if (!StrCmpI(slash ? slash + 1 : full, name))
        break;
    }
    // The typed text named the folder and not a template, so the edit is emptied once the folder
    // is selected.
    if (dir) {
      Select(w, dir, 0);
      SetEdit(w, u"");
    } else if (!StrCmpI(name, u"..")) {
      Select(w, 0, 0);
      SetEdit(w, u"");
    } else {
      // An unknown folder name leaves the list, the buttons and the summary as they were, so the
      // player can go on typing.
      return;
    }
  } else {
    // Without a match id should end as 0, and Select then clears the template selection. That is
    // the case of a new name, for which SetButtons still offers Save.
    uint32_t id = 0;
    while (AccountCliTemplateEnum(w->m_type, filter, &id))
      if (!StrCmpI(AccountCliTemplateGetName(id), name))
        break;
    Select(w, id, 1);
  }
  // Must follow Select and SetEdit, because SetButtons reads the selection back from the list and
  // both functions read the edit.
  SetButtons(w);
  SetSummary(w);
}

// Does not test m_haveData itself; it relies on SetButtons enabling Save after the record is
// filled.
void Save(SaveWindow *w) {
  const uint32_t frame = w->m_frameId;
  char16_t name[TEMPLATES_PATH_CHARS], path[TEMPLATES_PATH_CHARS] = u"\\";
  Typed(w, name);
  FrameSendMessage(Child(w, CHILD_LIST), TEMPLATES_LIST_MSG_GET_PATH, path, nullptr);
  std::u16string full = path;
  full += name;
  // Keeps at most TEMPLATES_PATH_CHARS - 1 characters, which leaves room for the terminator in a
  // buffer of that size.
  if (full.size() >= TEMPLATES_PATH_CHARS)
    full.resize(TEMPLATES_PATH_CHARS - 1);
  // A typed name never leaves the template folder: refused before any
  // file is touched.
  uint32_t error = ACCOUNT_TEMPLATE_ERROR_NAME;
  // When either test fails, error keeps ACCOUNT_TEMPLATE_ERROR_NAME, nothing is stored, and the
  // report below uses TEXT_ERROR_OTHER.
  if (name[0] && TemplatesNameIsSafe(name)) {
    error = ACCOUNT_TEMPLATE_OK;
    if (w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
      AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL, full.c_str(), &w->m_equip, &error);
    else
      AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, full.c_str(), &w->m_skill, &error);
  }
  const uint32_t text = error == ACCOUNT_TEMPLATE_OK           ? TEXT_SAVED
                        : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_ERROR_FILE
                                                               : TEXT_ERROR_OTHER;
  TplReport(TextEncodeIdArgs(text, TEXT_PARAM_CODED_FIRST,
                             TemplatesGetTypeName(ACCOUNT_TEMPLATE_STORE_LOCAL, w->m_type),
                             TEXT_PARAM_LITERAL_FIRST + 1, TplLiteral(full.c_str()).text, 0u));
  // The window closes whether the save worked or not. Destroying the frame ends the record too, so
  // w must not be used from here on.
  FrameDestroy(frame);
}

// Fills the record first, then builds the children, and sets buttons and summary last because
// these read the children.
void Create(SaveWindow *w, const TemplatesSaveCreate *create) {
  const uint32_t frame = w->m_frameId;
  w->m_type = create->type;
  w->m_agent = create->agent;
  if (w->m_agent) {
    // The name is copied now because the summary and the warning in Deactivated still need it
    // after m_agent is cleared.
    if (const char16_t *name = TemplatesSvc().agentName(w->m_agent))
      StrCopy(w->m_agentName, name, TEMPLATES_PATH_CHARS);
  }
  if (w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
    if (w->m_agent) {
      // Equipment is not at hand yet: m_haveData stays false and Save disabled until
      // EquipmentReady takes the answer.
      TemplatesWindowSvc().requestEquipmentTemplate(TemplatesSvc().agentInventory(w->m_agent));
    } else {
      w->m_equip = create->data.equip;
      w->m_haveData = true;
    }
  } else {
    // Skills can be read at once from either source, so the record counts as filled without
    // waiting for a message.
    if (w->m_agent)
      TemplatesSkillsFromAgent(w->m_agent, &w->m_skill);
    else
      w->m_skill = create->data.skill;
    w->m_haveData = true;
  }
  TplButton(frame, CHILD_CLOSE, TPL_BUTTON_STYLE, TPL_TEXT_CLOSE);
  TplButton(frame, CHILD_OPEN, TPL_BUTTON_STYLE, TPL_TEXT_OPEN);
  TplButton(frame, CHILD_SAVE, TPL_BUTTON_STYLE, TPL_TEXT_SAVE);
  TplButton(frame, CHILD_REFRESH, TPL_BUTTON_STYLE, TPL_TEXT_REFRESH);
  if (uint32_t label = TplStatic(frame, CHILD_LABEL, LABEL_STYLE, TextEncodeId(TPL_TEXT_NAME_LABEL)))
    CtlTextSetColor(label, TPL_COLOR_TITLE);
  TplEdit(frame, CHILD_NAME, NAME_STYLE);
  if (uint32_t list = FrameCreate(frame, 0, CHILD_LIST, TemplatesListProc, nullptr, nullptr))
    FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, (void *)(uintptr_t)w->m_type, nullptr);
  FrameCreate(frame, SUMMARY_STYLE, CHILD_SUMMARY, TemplatesSummaryProc, nullptr, nullptr);
  for (uint32_t msg : {(uint32_t)UI_MSG_TPL_HERO_DEACTIVATED, (uint32_t)UI_MSG_TPL_EQUIP_TEMPLATE_READY})
    FrameRegisterMessage(frame, msg);
  SetButtons(w);
  SetSummary(w);
}

void Notify(SaveWindow *w, const FrameNotifyRec *rec) {
  if (TplClicked(rec, CHILD_CLOSE)) {
    FrameDestroy(w->m_frameId);
  } else if (TplClicked(rec, CHILD_OPEN)) {
    // Entering a folder changes the selection, so the buttons are worked out again; the typed name
    // is left alone.
    FrameSendMessage(Child(w, CHILD_LIST), TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
    SetButtons(w);
  } else if (TplClicked(rec, CHILD_SAVE)) {
    Save(w);
  } else if (TplClicked(rec, CHILD_REFRESH)) {
    FrameSendMessage(Child(w, CHILD_LIST), TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
  } else if (rec->childCode == CHILD_NAME) {
    // Changes made by SetEdit are skipped through m_busy. Enter clicks whichever of Save and Open
    // SetButtons has left visible, and Escape gives up the focus.
    if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED && !w->m_busy)
      NameTyped(w);
    else if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER)
      TplClick(w->m_frameId, FrameIsShown(Child(w, CHILD_SAVE)) ? CHILD_SAVE : CHILD_OPEN);
    else if (rec->notifyId == CTL_EDIT_NOTIFY_ESCAPE)
      FrameSetFocus(0);
  } else if (rec->childCode == CHILD_LIST) {
    if (rec->notifyId == TEMPLATES_LIST_NOTIFY_ACTIVATED) {
      TplClick(w->m_frameId, CHILD_SAVE);
      // The click can end in Save, which destroys the window, so w is not touched after it.
      return;
    }
    // A picked template puts its name in the edit, ready to be overwritten, and a picked folder
    // empties it. The parent entry, with id 0, leaves the typed text in place.
    if (rec->notifyId == TEMPLATES_LIST_NOTIFY_SELECTED && rec->a && !w->m_busy) {
      auto *sel = (const TemplatesListSelection *)rec->a;
      if (sel->isTemplate && sel->id)
        SetEdit(w, AccountCliTemplateGetName(sel->id));
      else if (!sel->isTemplate && sel->id)
        SetEdit(w, u"");
    }
    // Also runs while m_busy is set, since these two calls do not change the edit or the
    // selection.
    if (rec->notifyId == TEMPLATES_LIST_NOTIFY_SELECTED ||
        rec->notifyId == TEMPLATES_LIST_NOTIFY_CHANGED) {
      SetButtons(w);
      SetSummary(w);
    }
  }
}

void Deactivated(SaveWindow *w, const void *hero) {
  // The second 32-bit word of the message's record is compared as the agent id.
  if (!hero || !w->m_agent || ((const uint32_t *)hero)[1] != w->m_agent)
    return;
  // From here on EquipmentReady turns down a late answer, and a second message cannot add another
  // CHILD_GONE.
  w->m_agent = 0;
  // A record already captured is a copy and can still be saved without the agent.
  if (w->m_haveData)
    return;
  if (uint32_t gone = TplStatic(w->m_frameId, CHILD_GONE, GONE_STYLE,
                                TextEncodeIdArgs(TEXT_GONE, TEXT_PARAM_CODED_FIRST,
                                                 w->m_agentName[0] ? w->m_agentName
                                                                   : TextEncodeId(TPL_TEXT_NONE),
                                                 0u))) {
    CtlTextSetColor(gone, TPL_COLOR_WARNING_TEXT);
    FrameSetZOrder(gone, 1);
  }
  FrameSendMessage(Child(w, CHILD_LIST), TEMPLATES_LIST_MSG_SET_AGENT, nullptr, nullptr);
  SetButtons(w);
  FrameInvalidateLayout(w->m_frameId);
}

void EquipmentReady(SaveWindow *w, uint32_t inventory) {
  // The message may concern another inventory, and a record once filled is not replaced.
  if (w->m_haveData || w->m_type != ACCOUNT_TEMPLATE_TYPE_EQUIP || !w->m_agent ||
      inventory != TemplatesSvc().agentInventory(w->m_agent))
    return;
  // On failure m_haveData stays false, so a later message can still fill the record.
  if (!TemplatesEquipmentFromInventory(inventory, &w->m_equip))
    return;
  w->m_haveData = true;
  SetButtons(w);
  SetSummary(w);
}

}  // namespace

int32_t TemplatesSaveProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      auto *create = (const TemplatesSaveCreate *)(param ? *(void **)param : nullptr);
      // With bad create data no record is made, and the other cases then fall through to
      // FrameDefProc because CtlRecordGet has nothing to give them.
      ASSERT_MSG(create && create->type < ACCOUNT_TEMPLATE_TYPES, "create");
      if (!create || create->type >= ACCOUNT_TEMPLATE_TYPES)
        break;
      if (SaveWindow *w = CtlRecordCreate<SaveWindow>(hdr)) {
        // Must be set before Create, which uses it as the parent of the children.
        w->m_frameId = hdr->frameId;
        Create(w, create);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SaveWindow>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (SaveWindow *w = CtlRecordGet<SaveWindow>(hdr); w && param) {
        Notify(w, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_TPL_HERO_DEACTIVATED:
      if (SaveWindow *w = CtlRecordGet<SaveWindow>(hdr))
        Deactivated(w, param);
      break;
    case UI_MSG_TPL_EQUIP_TEMPLATE_READY:
      if (SaveWindow *w = CtlRecordGet<SaveWindow>(hdr))
        EquipmentReady(w, (uint32_t)(uintptr_t)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (CtlRecordGet<SaveWindow>(hdr) && param) {
        TplStackLayout(hdr->frameId, (const FrameLayoutRec *)param, TOP, 4, CHILD_LIST, nullptr, 0);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired && CtlRecordGet<SaveWindow>(hdr)) {
        // Rows are measured at the widened width: with 200 available the window asks for 320, and
        // for the height the rows need at 320 plus 120 for the list.
        const float width = std::max(rec->availWidth, MIN_WIDTH);
        *rec->desired = {width, TplRowsHeight(hdr->frameId, width, TOP, 4) + LIST_HEIGHT};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
