// The template load window: the player browses the stored templates of
// one type and applies one to the own character or a hero.
#include <algorithm>

#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/templates/tplwin_internal.h"

namespace {

// These codes create the children, place them through the row tables and tell Notify which child
// spoke, so the three uses must agree. CHILD_GONE has no frame until Deactivated makes one.
enum : int32_t {
  CHILD_CLOSE = 0,
  CHILD_LOAD = 1,
  CHILD_OPEN = 2,
  CHILD_REFRESH = 3,
  CHILD_LIST = 4,
  CHILD_SUMMARY = 5,
  CHILD_GONE = 6,
};
enum : uint32_t {
  TEXT_LOADED = 50524,
  TEXT_ERROR_DATA = 54096,
  TEXT_ERROR_FILE = 54097,
  TEXT_ERROR_OTHER = 54098,
  TEXT_GONE = 54099,
  SUMMARY_STYLE = 0x1100,
  GONE_STYLE = 0x24080,
};
constexpr float LIST_HEIGHT = 120, MIN_WIDTH = 320;

// -1 closes a short row. The slots after it are zero-filled, and 0 is a real child code here
// (CHILD_CLOSE), so the -1 must stay.
const TplRow TOP[] = {{{CHILD_GONE, -1}}};
const TplRow BOTTOM[] = {{{CHILD_CLOSE, CHILD_LOAD, CHILD_OPEN, CHILD_REFRESH}},
                         {{CHILD_SUMMARY, -1}}};

// The record behind one window, made on FRAME_MSG_CREATE and released on FRAME_MSG_DESTROY. The
// selection is not kept here: Selection asks the list anew, so the buttons and Load act on what
// the list holds at that moment.
struct LoadWindow {
  uint32_t m_frameId = 0;
  uint32_t m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
  // Nonzero at creation. Deactivated sets it to 0 when the target leaves, and from then on CanLoad
  // refuses.
  uint32_t m_agent = 0;
  // Copied at creation, so the name can still be told after the agent is gone. While it is empty
  // the texts use TPL_TEXT_NONE in its place.
  char16_t m_agentName[TEMPLATES_PATH_CHARS] = {};  // coded
};

uint32_t Child(const LoadWindow *w, int32_t code) {
  return FrameGetChild(w->m_frameId, code);
}

TemplatesListSelection Selection(const LoadWindow *w) {
  // The value the callers get if the list does not fill the struct.
  TemplatesListSelection sel = {0, 1};
  FrameSendMessage(Child(w, CHILD_LIST), TEMPLATES_LIST_MSG_GET_SELECTION, &sel, nullptr);
  return sel;
}

// Whether the template may go onto the target now; *errorText (may be
// null) gets why not, when there is a text for it.
bool CanLoad(const LoadWindow *w, uint32_t id, const char16_t **errorText) {
  if (errorText)
    *errorText = nullptr;
  // These refusals have no text: no template id, the target gone, or a template of another type
  // than the window's.
  if (!id || !w->m_agent || AccountCliTemplateGetType(id) != w->m_type)
    return false;
  uint32_t error = ACCOUNT_TEMPLATE_OK, flags = 0;
  bool can;
  uint32_t primary, secondary;
  if (w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
    AccountTemplateDataEquip d;
    // A template that does not load is refused without a text and its error code is dropped here.
    // Load reads the template itself to report the cause.
    if (!AccountCliTemplateLoadEquip(id, &d, &error))
      return false;
    // The equipment check also fills primary for the error text. A skill template carries both
    // professions in its own data.
    can = TemplatesEquipmentCanApply(w->m_agent, d, &flags, &primary);
    secondary = TEMPLATES_PROFESSION_NONE;
  } else {
    AccountTemplateDataSkill d;
    if (!AccountCliTemplateLoadSkill(id, &d, &error))
      return false;
    can = TemplatesSkillsCanApply(w->m_agent, d, &flags);
    primary = d.profPrimary;
    secondary = d.profSecondary;
    // The lock refuses a skill template that passed its own rules, and does so without a text. One
    // that failed them skips this line and still gets its reason below.
    if (can && TemplatesWindowSvc().membershipLocked())
      return false;
  }
  if (!can && errorText)
    *errorText = TemplatesGetCanApplyErrorText(w->m_agent, flags, primary, secondary);
  return can;
}

// Load and Open take turns: one is shown and the other hidden, by the kind of the selected item.
// Run it after whatever may change the selection, the target or the lock.
void SetButtons(LoadWindow *w) {
  const TemplatesListSelection sel = Selection(w);
  const uint32_t load = Child(w, CHILD_LOAD), open = Child(w, CHILD_OPEN);
  if (!sel.isTemplate) {
    FrameShow(open, true);
    // A non-template with id 7 gets the Open text; one with id 0 is the way up and gets the Parent
    // text.
    TplButtonText(open, sel.id ? TPL_TEXT_OPEN : TPL_TEXT_PARENT);
    FrameShow(load, false);
    FrameInvalidateLayout(w->m_frameId);
    return;
  }
  FrameShow(open, false);
  FrameShow(load, true);
  const char16_t *why = nullptr;
  const bool can = CanLoad(w, sel.id, &why);
  FrameEnable(load, can);
  // The size is in bytes and counts the terminator: a reason of 3 characters gives (3 + 1) * 2 =
  // 8. A refusal without a text clears the tooltip, so no reason from an earlier selection stays.
  if (!can && why)
    FrameSetTooltip(load, 0, UiTipTextProc, (void *)why, (StrLen(why) + 1) * sizeof(char16_t));
  else if (load)
    FrameClearTooltip(load);
  FrameInvalidateLayout(w->m_frameId);
}

// Reads the template first, to have an error code to report, then applies it if the rules allow.
// Success and a failed read both end in a report and close the window; a refusal by the rules
// leaves it open.
void Load(LoadWindow *w) {
  const TemplatesListSelection sel = Selection(w);
  if (!sel.isTemplate || !sel.id)
    return;
  uint32_t error = ACCOUNT_TEMPLATE_OK;
  AccountTemplateDataEquip equip;
  AccountTemplateDataSkill skill;
  const bool loaded = w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP
                          ? AccountCliTemplateLoadEquip(sel.id, &equip, &error)
                          : AccountCliTemplateLoadSkill(sel.id, &skill, &error);
  if (loaded) {
    // The rules are asked again at the press: a target that changed since
    // the buttons were set gets nothing.
    if (!CanLoad(w, sel.id, nullptr)) {
      // Shows the reason on the Load button, since nothing is reported on this path.
      SetButtons(w);
      return;
    }
    if (w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
      TemplatesEquipmentApply(w->m_agent, equip);
    else
      TemplatesSkillsApply(w->m_agent, skill);
  }
  const uint32_t text = loaded                                 ? TEXT_LOADED
                        : error == ACCOUNT_TEMPLATE_ERROR_DATA ? TEXT_ERROR_DATA
                        : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_ERROR_FILE
                                                               : TEXT_ERROR_OTHER;
  // Argument 0 is the target's name, 1 the type name, 2 the template name as literal text, and 0u
  // ends the list. The TplLiteral temporary lives until the end of this statement, which covers
  // the whole report.
  TplReport(TextEncodeIdArgs(text, TEXT_PARAM_CODED_FIRST,
                             w->m_agentName[0] ? w->m_agentName : TextEncodeId(TPL_TEXT_NONE),
                             TEXT_PARAM_CODED_FIRST + 1,
                             TemplatesGetTypeName(ACCOUNT_TEMPLATE_STORE_LOCAL, w->m_type),
                             TEXT_PARAM_LITERAL_FIRST + 2,
                             TplLiteral(AccountCliTemplateGetName(sel.id)).text, 0u));
  // Must stay last: the record goes with the frame, so w may not be used afterwards.
  FrameDestroy(w->m_frameId);
}

void Create(LoadWindow *w, const TemplatesLoadCreate *create) {
  const uint32_t frame = w->m_frameId;
  // Type and agent are set before the children exist, because the messages below hand them on to
  // the list and the summary.
  w->m_type = create->type;
  w->m_agent = create->agent;
  if (const char16_t *name = TemplatesSvc().agentName(w->m_agent))
    StrCopy(w->m_agentName, name, TEMPLATES_PATH_CHARS);
  TplButton(frame, CHILD_CLOSE, TPL_BUTTON_STYLE, TPL_TEXT_CLOSE);
  TplButton(frame, CHILD_LOAD, TPL_BUTTON_STYLE, TPL_TEXT_LOAD);
  TplButton(frame, CHILD_OPEN, TPL_BUTTON_STYLE, TPL_TEXT_OPEN);
  TplButton(frame, CHILD_REFRESH, TPL_BUTTON_STYLE, TPL_TEXT_REFRESH);
  if (uint32_t list = FrameCreate(frame, 0, CHILD_LIST, TemplatesListProc, nullptr, nullptr)) {
    FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_AGENT, (void *)(uintptr_t)w->m_agent, nullptr);
    FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, (void *)(uintptr_t)w->m_type, nullptr);
  }
  if (uint32_t summary = FrameCreate(frame, SUMMARY_STYLE, CHILD_SUMMARY, TemplatesSummaryProc,
                                     nullptr, nullptr))
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, (void *)(uintptr_t)w->m_agent,
                     nullptr);
  FrameRegisterMessage(frame, UI_MSG_TPL_HERO_DEACTIVATED);
  FrameRegisterMessage(frame, UI_MSG_TPL_PARTY_LOCK);
  SetButtons(w);
}

void Deactivated(LoadWindow *w, const void *hero) {
  // The second 32-bit value of the message is compared with the agent: with m_agent 31, {2, 31}
  // matches and {31, 2} does not. Once m_agent is 0 later messages stop here, so the notice is
  // made at most once.
  if (!hero || !w->m_agent || ((const uint32_t *)hero)[1] != w->m_agent)
    return;
  // Cleared before SetButtons runs, so that CanLoad already refuses there.
  w->m_agent = 0;
  if (uint32_t gone = TplStatic(w->m_frameId, CHILD_GONE, GONE_STYLE,
                                TextEncodeIdArgs(TEXT_GONE, TEXT_PARAM_CODED_FIRST,
                                                 w->m_agentName[0] ? w->m_agentName
                                                                   : TextEncodeId(TPL_TEXT_NONE),
                                                 0u))) {
    CtlTextSetColor(gone, TPL_COLOR_WARNING_TEXT);
    FrameSetZOrder(gone, 1);
  }
  FrameSendMessage(Child(w, CHILD_LIST), TEMPLATES_LIST_MSG_SET_AGENT, nullptr, nullptr);
  FrameSendMessage(Child(w, CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_AGENT, nullptr, nullptr);
  SetButtons(w);
}

void Notify(LoadWindow *w, const FrameNotifyRec *rec) {
  if (TplClicked(rec, CHILD_CLOSE)) {
    FrameDestroy(w->m_frameId);
  } else if (TplClicked(rec, CHILD_LOAD)) {
    Load(w);
  } else if (TplClicked(rec, CHILD_OPEN)) {
    FrameSendMessage(Child(w, CHILD_LIST), TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
    SetButtons(w);
  } else if (TplClicked(rec, CHILD_REFRESH)) {
    FrameSendMessage(Child(w, CHILD_LIST), TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
  } else if (rec->childCode == CHILD_LIST) {
    switch (rec->notifyId) {
      // The list content changed, so the summary is emptied until a template is selected again.
      case TEMPLATES_LIST_NOTIFY_CHANGED:
        SetButtons(w);
        FrameSendMessage(Child(w, CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, nullptr,
                         nullptr);
        break;
      case TEMPLATES_LIST_NOTIFY_ACTIVATED:
        // As the Load button, even while it is disabled: a template that
        // does not load says why.
        Load(w);
        break;
      case TEMPLATES_LIST_NOTIFY_SELECTED: {
        SetButtons(w);
        auto *sel = (const TemplatesListSelection *)rec->a;
        // A selected folder sends the summary nothing.
        if (sel && sel->isTemplate)
          FrameSendMessage(Child(w, CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_TEMPLATE,
                           (void *)(uintptr_t)sel->id, nullptr);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

int32_t TemplatesLoadProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // On creation param points to a slot that holds the caller's pointer, hence the second
      // dereference.
      auto *create = (const TemplatesLoadCreate *)(param ? *(void **)param : nullptr);
      ASSERT_MSG(create && create->type < ACCOUNT_TEMPLATE_TYPES && create->agent, "create");
      // With a bad record no LoadWindow is made. The cases below that need one find none and fall
      // through to FrameDefProc.
      if (!create || create->type >= ACCOUNT_TEMPLATE_TYPES || !create->agent)
        break;
      if (LoadWindow *w = CtlRecordCreate<LoadWindow>(hdr)) {
        w->m_frameId = hdr->frameId;
        Create(w, create);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<LoadWindow>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (LoadWindow *w = CtlRecordGet<LoadWindow>(hdr); w && param) {
        Notify(w, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_TPL_HERO_DEACTIVATED:
      if (LoadWindow *w = CtlRecordGet<LoadWindow>(hdr))
        Deactivated(w, param);
      break;
    case UI_MSG_TPL_PARTY_LOCK:
      if (LoadWindow *w = CtlRecordGet<LoadWindow>(hdr))
        SetButtons(w);
      break;
    case FRAME_MSG_LAYOUT:
      if (CtlRecordGet<LoadWindow>(hdr) && param) {
        TplStackLayout(hdr->frameId, (const FrameLayoutRec *)param, TOP, 1, CHILD_LIST, BOTTOM, 2);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired && CtlRecordGet<LoadWindow>(hdr)) {
        // An availWidth of 300 is raised to 320, while 500 stays. If the button and summary rows
        // measure 80 and the top row 20, the height is 80 + 20 + 120 + 1 = 221.
        const float width = std::max(rec->availWidth, MIN_WIDTH);
        *rec->desired = {width, TplRowsHeight(hdr->frameId, width, BOTTOM, 2) +
                                    TplRowsHeight(hdr->frameId, width, TOP, 1) + LIST_HEIGHT + 1};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
