// The template code window: a template as its text code. The player types
// or pastes a code, applies it to the own character, saves it, or posts
// it to the chat edit line as a link "[name;code]".
#include <algorithm>
#include <cstring>

#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/templates/tplwin_internal.h"

namespace {

// Child codes serve three uses: the entries of TOP, the lookup in Child and the childCode that
// Notify compares.
enum : int32_t {
  CHILD_CLOSE = 0,
  CHILD_APPLY = 1,
  CHILD_SAVE = 2,
  CHILD_LINK = 3,
  CHILD_CODE = 4,
  CHILD_NAME = 5,
  CHILD_SUMMARY = 6,
  CHILD_CODE_LABEL = 8,
  CHILD_NAME_LABEL = 9,
};
enum : uint32_t {
  TEXT_LINK = 59954,
  TEXT_CODE_LABEL = 59956,
  TEXT_DEFAULT_NAME_EQUIP = 59955,
  TEXT_DEFAULT_NAME_SKILL = 44160,
  BUTTON_STYLE = 0x20300,
  CODE_STYLE = 0x300,
  NAME_STYLE = 0x20300,
  SUMMARY_STYLE = 0x300,
  LABEL_STYLE = 0x20300,
  // Tags the text request made in ShowCode, so that the FRAME_MSG_DECODED_TEXT answer can be told
  // by its key.
  DECODE_KEY_NAME = 5,
  // Room for a name and a code of up to TEMPLATES_PATH_CHARS each, plus '[', ';', ']' and the
  // terminator.
  LINK_CHARS = 2 * TEMPLATES_PATH_CHARS + 4,
};
constexpr float MIN_WIDTH = 400;

// A -1 ends the rows shorter than the button row. The layout and measure cases pass the row count
// as a plain 4, so a row added or removed here has to change both.
const TplRow TOP[] = {{{CHILD_SUMMARY, -1}},
                      {{CHILD_NAME_LABEL, CHILD_NAME, -1}},
                      {{CHILD_CODE_LABEL, CHILD_CODE, -1}},
                      {{CHILD_CLOSE, CHILD_APPLY, CHILD_SAVE, CHILD_LINK}}};

// One record per window frame, made on FRAME_MSG_CREATE and destroyed on FRAME_MSG_DESTROY. m_type
// picks which of m_equip and m_skill is in use and stays fixed after Create.
struct CodeWindow {
  uint32_t m_frameId = 0;
  AccountTemplateDataEquip m_equip{};
  AccountTemplateDataSkill m_skill{};
  char16_t m_agentName[TEMPLATES_PATH_CHARS] = {};  // coded
  // The character the window was opened for; 0 when it was opened from a given name and code.
  uint32_t m_agent = 0;
  // Turns true once a template was read from the character or the code edit was decoded, even if
  // that decoding failed; it is not reset.
  bool m_haveData = false;
  uint32_t m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
  // Set while SetEdit writes, so that a change notice raised by the write does not run Decode.
  bool m_busy = false;
};

uint32_t Child(const CodeWindow *w, int32_t code) {
  return FrameGetChild(w->m_frameId, code);
}

// Asks about the character controlled now, which need not be m_agent. The membership lock holds
// back skill templates only.
bool CanApply(const CodeWindow *w) {
  const uint32_t agent = TemplatesSvc().controlledAgent();
  if (w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
    return TemplatesEquipmentCanApply(agent, w->m_equip, nullptr, nullptr);
  return !TemplatesWindowSvc().membershipLocked() &&
         TemplatesSkillsCanApply(agent, w->m_skill, nullptr);
}

void SetButtons(CodeWindow *w, bool valid) {
  // An invalid code leaves zeroed templates behind, so neither the summary nor a later step sees
  // the previous or a half-decoded one.
  if (!valid) {
    memset(&w->m_equip, 0, sizeof(w->m_equip));
    memset(&w->m_skill, 0, sizeof(w->m_skill));
  }
  char16_t name[TEMPLATES_PATH_CHARS];
  TplEditText(w->m_frameId, CHILD_NAME, name);
  FrameEnable(Child(w, CHILD_APPLY), valid && CanApply(w));
  FrameEnable(Child(w, CHILD_SAVE), valid);
  // A name that would end the link early gives no link.
  char16_t link[LINK_CHARS];
  // This link is only a trial of the name and is thrown away; PostLink builds the real one from
  // the encoded template.
  const bool linkable = TemplatesMakeLink(name, u"", link, LINK_CHARS);
  const uint32_t button = Child(w, CHILD_LINK);
  FrameEnable(button, valid && name[0] && linkable);
  if (name[0] && !linkable) {
    const char16_t *tip = TplLiteralText(u"A name with [ ; or ] cannot be posted as a link.");
    // The size is in bytes and counts the terminator: a tip of 10 characters gives (10 + 1) * 2 =
    // 22.
    FrameSetTooltip(button, 0, UiTipTextProc, (void *)tip, (StrLen(tip) + 1) * sizeof(char16_t));
  }
  else if (button)
    FrameClearTooltip(button);
}

void RefreshSummary(CodeWindow *w) {
  const uint32_t summary = Child(w, CHILD_SUMMARY);
  if (!summary)
    return;
  if (w->m_agent)
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TITLE,
                     (void *)TextEncodeIdArgs(w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP
                                                  ? TPL_TEXT_DEFAULT_EQUIP
                                                  : TPL_TEXT_DEFAULT_SKILL,
                                              TEXT_PARAM_CODED_FIRST, w->m_agentName, 0u),
                     nullptr);
  // Without data the summary is sent a null template, as while an equipment request is still open.
  if (!w->m_haveData)
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, nullptr, nullptr);
  else if (w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, &w->m_equip, nullptr);
  else
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &w->m_skill, nullptr);
}

void Encode(const CodeWindow *w, bool normalize, TArray<char16_t> *code) {
  if (w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
    AccountCliTemplateEncodeEquip(w->m_equip, code);
    return;
  }
  // Normalizing works on a copy, so the window keeps the skills as they were read. ShowCode
  // encodes them unchanged and PostLink normalized, so the posted code can differ from the one
  // shown. Empty slots stay 0.
  AccountTemplateDataSkill skill = w->m_skill;
  if (normalize)
    for (uint32_t &s : skill.skill)
      s = s ? TemplatesNormalizeSkill(s) : 0;
  AccountCliTemplateEncodeSkill(skill, code);
}

void SetEdit(CodeWindow *w, int32_t code, const char16_t *text) {
  if (uint32_t edit = Child(w, code)) {
    w->m_busy = true;
    CtlEditSetText(edit, text);
    w->m_busy = false;
  }
}

// Goes from template to text, the reverse of Decode. Without data it returns at once, leaving
// edits and buttons to the caller.
void ShowCode(CodeWindow *w) {
  if (!w->m_haveData)
    return;
  TArray<char16_t> code;
  Encode(w, false, &code);
  SetEdit(w, CHILD_CODE, code.Ptr());
  // A name is proposed only if the window shows the controlled character. The text arrives later
  // as FRAME_MSG_DECODED_TEXT, which fills the name edit and sets the buttons again.
  if (w->m_agent && w->m_agent == TemplatesSvc().controlledAgent())
    FrameSetCodedText(w->m_frameId,
                      TextEncodeIdArgs(w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP
                                           ? TEXT_DEFAULT_NAME_EQUIP
                                           : TEXT_DEFAULT_NAME_SKILL,
                                       TEXT_PARAM_CODED_FIRST, w->m_agentName, 0u),
                      DECODE_KEY_NAME);
  SetButtons(w, true);
}

void Decode(CodeWindow *w) {
  char16_t code[TEMPLATES_PATH_CHARS];
  TplEditText(w->m_frameId, CHILD_CODE, code);
  uint32_t error = ACCOUNT_TEMPLATE_OK;
  const bool valid = w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP
                         ? AccountCliTemplateDecodeEquip(code, &w->m_equip, &error)
                         : AccountCliTemplateDecodeSkill(code, &w->m_skill, &error);
  // Must run before RefreshSummary: on a failed decode it zeroes the templates that the summary is
  // about to be given.
  SetButtons(w, valid);
  // Set for a failed decode too. From here on UI_MSG_TPL_EQUIP_TEMPLATE_READY is ignored, so late
  // equipment data does not replace what the player typed.
  w->m_haveData = true;
  RefreshSummary(w);
}

void PostLink(CodeWindow *w) {
  TArray<char16_t> code;
  Encode(w, true, &code);
  char16_t name[TEMPLATES_PATH_CHARS], link[LINK_CHARS];
  TplEditText(w->m_frameId, CHILD_NAME, name);
  // Made anew with the real code; if no link comes out, nothing is posted.
  if (TemplatesMakeLink(name, code.Ptr(), link, LINK_CHARS))
    FrameBroadcastMessage(UI_MSG_TPL_CHAT_INSERT, link, nullptr);
}

void Apply(CodeWindow *w) {
  // The rules are asked again at the press; a refusal sends nothing.
  const uint32_t agent = TemplatesSvc().controlledAgent();
  if (!CanApply(w)) {
    // SetButtons asks CanApply again and so brings the Apply button in line with the refusal.
    SetButtons(w, true);
    return;
  }
  if (w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
    TemplatesEquipmentApply(agent, w->m_equip);
  else
    TemplatesSkillsApply(agent, w->m_skill);
}

void Create(CodeWindow *w, const TemplatesCodeCreate *create) {
  const uint32_t frame = w->m_frameId;
  w->m_type = create->type;
  w->m_agent = create->agent;
  if (w->m_agent)
    if (const char16_t *name = TemplatesSvc().agentName(w->m_agent))
      StrCopy(w->m_agentName, name, TEMPLATES_PATH_CHARS);
  TplButton(frame, CHILD_CLOSE, BUTTON_STYLE, TPL_TEXT_CLOSE);
  TplButton(frame, CHILD_APPLY, BUTTON_STYLE, TPL_TEXT_LOAD);
  TplButton(frame, CHILD_SAVE, BUTTON_STYLE, TPL_TEXT_SAVE);
  TplButton(frame, CHILD_LINK, BUTTON_STYLE, TEXT_LINK);
  TplEdit(frame, CHILD_CODE, CODE_STYLE);
  TplEdit(frame, CHILD_NAME, NAME_STYLE);
  TplStatic(frame, CHILD_CODE_LABEL, LABEL_STYLE, TextEncodeId(TEXT_CODE_LABEL));
  TplStatic(frame, CHILD_NAME_LABEL, LABEL_STYLE, TextEncodeId(TPL_TEXT_NAME_LABEL));
  if (uint32_t summary = FrameCreate(frame, SUMMARY_STYLE, CHILD_SUMMARY, TemplatesSummaryProc,
                                     nullptr, nullptr))
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, (void *)(uintptr_t)w->m_agent,
                     nullptr);
  // Registered before the equipment request below, so that an answer sent during that request
  // would reach the window too.
  FrameRegisterMessage(frame, UI_MSG_TPL_EQUIP_TEMPLATE_READY);
  FrameRegisterMessage(frame, UI_MSG_TPL_PARTY_LOCK);
  if (w->m_agent) {
    if (w->m_type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
      TemplatesSkillsFromAgent(w->m_agent, &w->m_skill);
      w->m_haveData = true;
    } else {
      // The equipment comes with a message, not as a result; until then m_haveData stays false and
      // the buttons are turned off below.
      TemplatesWindowSvc().requestEquipmentTemplate(TemplatesSvc().agentInventory(w->m_agent));
    }
    ShowCode(w);
    if (!w->m_haveData)
      SetButtons(w, false);
  } else {
    TplLiteral name(create->name ? create->name : u"");
    FrameSendMessage(Child(w, CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_NAME, name.text, nullptr);
    // The name goes in before Decode, because SetButtons reads the name edit to decide on the link
    // button.
    SetEdit(w, CHILD_NAME, name.text);
    SetEdit(w, CHILD_CODE, TplLiteral(create->code ? create->code : u"").text);
    // SetEdit holds back the change notice, so the given code has to be decoded by an explicit
    // call.
    Decode(w);
  }
  RefreshSummary(w);
}

void Notify(CodeWindow *w, const FrameNotifyRec *rec) {
  if (TplClicked(rec, CHILD_CLOSE)) {
    // The record is destroyed with the frame, so w must not be used after this call.
    FrameDestroy(w->m_frameId);
  } else if (TplClicked(rec, CHILD_APPLY)) {
    Apply(w);
  } else if (TplClicked(rec, CHILD_SAVE)) {
    // The record lives on the stack of this branch and carries only the type and the template; the
    // name typed in the window is not in it.
    TemplatesSaveCreate save = {};
    save.type = w->m_type;
    if (w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
      save.data.equip = w->m_equip;
    else
      save.data.skill = w->m_skill;
    FrameBroadcastMessage(UI_MSG_TEMPLATES_SAVE, &save, nullptr);
  } else if (TplClicked(rec, CHILD_LINK)) {
    PostLink(w);
  } else if ((rec->childCode == CHILD_CODE || rec->childCode == CHILD_NAME) &&
             rec->notifyId == CTL_EDIT_NOTIFY_CHANGED && !w->m_busy) {
    // A changed name decodes the unchanged code again, which is how the link button and its
    // tooltip follow the name.
    Decode(w);
  }
}

}  // namespace

int32_t TemplatesCodeProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      auto *create = (const TemplatesCodeCreate *)(param ? *(void **)param : nullptr);
      ASSERT_MSG(create && create->type < ACCOUNT_TEMPLATE_TYPES, "create");
      // Without a record the later cases find nothing through CtlRecordGet and fall through to
      // FrameDefProc.
      if (!create || create->type >= ACCOUNT_TEMPLATE_TYPES)
        break;
      if (CodeWindow *w = CtlRecordCreate<CodeWindow>(hdr)) {
        w->m_frameId = hdr->frameId;
        Create(w, create);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      // Drops a name request that is still open before its record goes.
      FrameCancelCodedText(hdr->frameId);
      CtlRecordDestroy<CodeWindow>(hdr);
      break;
    case FRAME_MSG_DECODED_TEXT:
      if (CodeWindow *w = CtlRecordGet<CodeWindow>(hdr); w && param) {
        auto *decoded = (const FrameDecodedText *)param;
        if (decoded->key == DECODE_KEY_NAME && decoded->text) {
          SetEdit(w, CHILD_NAME, TplLiteral(decoded->text).text);
          // Needed because SetEdit raises no Decode: the link button depends on the name just
          // written.
          SetButtons(w, true);
        }
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (CodeWindow *w = CtlRecordGet<CodeWindow>(hdr); w && param) {
        Notify(w, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_TPL_PARTY_LOCK:
      if (CodeWindow *w = CtlRecordGet<CodeWindow>(hdr))
        Decode(w);
      break;
    case UI_MSG_TPL_EQUIP_TEMPLATE_READY:
      if (CodeWindow *w = CtlRecordGet<CodeWindow>(hdr)) {
        const uint32_t inventory = (uint32_t)(uintptr_t)param;
        // Accepts only the first answer, and only for the inventory of this window's character;
        // answers meant for other windows fail the comparison.
        if (!w->m_haveData && w->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP && w->m_agent &&
            inventory == TemplatesSvc().agentInventory(w->m_agent) &&
            TemplatesEquipmentFromInventory(inventory, &w->m_equip)) {
          w->m_haveData = true;
          ShowCode(w);
          RefreshSummary(w);
        }
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (CtlRecordGet<CodeWindow>(hdr) && param) {
        TplStackLayout(hdr->frameId, (const FrameLayoutRec *)param, TOP, 4, -1, nullptr, 0);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired && CtlRecordGet<CodeWindow>(hdr)) {
        // MIN_WIDTH is a lower bound: 300 available units give 400, while 520 stay 520. The height
        // is then worked out for that width.
        const float width = std::max(rec->availWidth, MIN_WIDTH);
        *rec->desired = {width, TplRowsHeight(hdr->frameId, width, TOP, 4)};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
