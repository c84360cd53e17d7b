// The skill unlock page: ten profession buttons ask the server for a
// profession's skills, which come back as two lists (unlocked, locked) in
// the HUD skill list; a locked skill is unlocked for the account with
// reward points or an account unlock. Also the profession buttons.
#include <algorithm>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccreq.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/vendor/vnitem_internal.h"
#include "yv/ui/game/vendor/vnunlock.h"
#include "yv/ui/uierror.h"

namespace {

enum : uint32_t {
  TEXT_EMPTY = 3,
  TEXT_UNLOCK = 1078,
  TEXT_CANCEL = 967,
  TEXT_HELP = 1079,
  TEXT_TITLE = 58902,
  STYLE_BUTTON = 0x220000,
  LIST_KIND = 4,
  // The pages test the DESATURATED bit alone to tell that a skill is already unlocked.
  UNLOCKED = SKILL_LIST_ENTRY_DESATURATED | SKILL_LIST_ENTRY_TAG_B,  // 5
  // These prices are for display and for the affordability check; the unlock request carries the
  // skill id but no price.
  ELITE_PRICE = 3000,
  SKILL_PRICE = 1000,
  // ProfCell returns at most 20 and the pushed state adds one, so cells 0 to 21 are in use.
  PROF_CELLS = 22,
};
constexpr float SIDE = 32;

// Child code of each profession's button, by profession 1 to 10; the
// button of code 17 comes first.
const uint32_t PROF_BY_CODE[10] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};  // codes 8 to 17

// ---- Profession button ------------------------------------------------------------

HFrameImageList s_backgrounds, s_check, s_highlight;

struct ProfButton {
  uint32_t m_frameId = 0;
  uint32_t m_profession = VN_PROF_BUTTON_NONE;
};

// Gives the unpushed cell; the pushed look is the cell after it. Profession 3 maps to cell 10 and
// is drawn from cell 11 while pushed. Index 0, index 11 and anything beyond the table share cell
// 20.
uint32_t ProfCell(uint32_t profession) {
  static const uint32_t CELLS[12] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
  return profession < 12 ? CELLS[profession] : 20;
}

// Cuts the sheet into 32 by 32 cells. The 256 by 128 background sheet has room for 8 by 4 of them,
// of which PROF_CELLS are used.
HFrameImageList Sheet(uint32_t fileId, Coord2u sheet, uint32_t cells) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return FrameImageListCreateFromArt(17, 7, 0, Coord2u(32, 32), sheet, path, cells);
}

// ---- Page -------------------------------------------------------------------------

struct SkillUnlock {
  uint32_t m_frameId = 0;
  // Nonzero from sending an unlock request until its result arrives. It keeps the unlock button
  // disabled and tells OnResult that a result belongs to this page.
  uint32_t m_transactionPending = 0;
};

uint32_t Child(const SkillUnlock *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

// The id the server's lists and notices name a skill by: its pair, unless
// the pair is bought through it.
uint32_t DisplayId(uint32_t skill) {
  // A linkedSkill of SKILLS means the skill has no pair; such skills, and ids without a skill
  // record, come back unchanged.
  const ConstSkill *s = VnUnlockSvc().skill(skill);
  return s && s->linkedSkill != SKILLS && !(s->flags & VN_SKILL_FLAG_PAIR_BUYS) ? s->linkedSkill : skill;
}
// The counterpart of DisplayId for what is sent to the server; the flag test is reversed. With
// skill 100 linked to 200, a set flag shows 100 and requests 200, while a clear flag shows 200 and
// requests 100.
uint32_t RequestId(uint32_t skill) {
  const ConstSkill *s = VnUnlockSvc().skill(skill);
  return s && s->linkedSkill != SKILLS && (s->flags & VN_SKILL_FLAG_PAIR_BUYS) ? s->linkedSkill : skill;
}

// The entry starts zeroed, so a missing list or an empty selection reads as skillId 0, which the
// callers treat as "nothing selected".
SkillListEntry Selection(const SkillUnlock *p) {
  SkillListEntry entry = {0, 0};
  if (uint32_t list = Child(p, VN_USKILL_CHILD_LIST))
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
  return entry;
}

// Recomputes the button from scratch: no request pending, a skill selected, that skill still
// locked, and the price affordable. Call it after a change to any of these; it is cheap because it
// only asks the children for their state.
void UpdateUnlock(const SkillUnlock *p) {
  const SkillListEntry sel = Selection(p);
  uint32_t afford = 0;
  // The price child itself judges affordability, so its kind and cost have to be current before
  // this call. Without that child afford stays 0 and the button is disabled.
  if (uint32_t price = Child(p, VN_USKILL_CHILD_PRICE))
    FrameSendMessage(price, VN_POINTS_MSG_CAN_AFFORD, nullptr, &afford);
  const bool enable = !p->m_transactionPending && sel.skillId && !(sel.flags & SKILL_LIST_ENTRY_DESATURATED) && afford;
  if (uint32_t unlock = Child(p, VN_USKILL_CHILD_UNLOCK))
    FrameEnable(unlock, enable);
}

// Brings the summary, the price line and the unlock button in step with a selection. Passing {0,
// 0} clears them.
void SetPrice(const SkillUnlock *p, const SkillListEntry &sel) {
  const uint32_t price = Child(p, VN_USKILL_CHILD_PRICE);
  const ConstSkill *s = VnUnlockSvc().skill(sel.skillId);
  // An unlocked skill or an id without a skill record is handled like no selection: no price kind
  // and a hidden price line.
  if (!sel.skillId || (sel.flags & SKILL_LIST_ENTRY_DESATURATED) || !s) {
    VnSend(Child(p, VN_USKILL_CHILD_SUMMARY), VN_SUMMARY_MSG_SET_KIND, VN_PRICE_NONE);
    VnSend(price, VN_POINTS_MSG_SET_KIND, VN_PRICE_NONE);
    if (price)
      FrameShow(price, false);
  } else {
    const bool elite = (s->flags & VN_SKILL_FLAG_ELITE) != 0;
    const uint32_t kind = elite ? VN_PRICE_ELITE_SKILL : VN_PRICE_SKILL;
    VnSend(Child(p, VN_USKILL_CHILD_SUMMARY), VN_SUMMARY_MSG_SET_KIND, kind);
    VnSend(price, VN_POINTS_MSG_SET_KIND, kind);
    VnSend(price, VN_POINTS_MSG_SET_COST, elite ? ELITE_PRICE : SKILL_PRICE);
    if (price)
      FrameShow(price, true);
  }
  // Must follow the price messages above, since UpdateUnlock asks the price child whether its cost
  // can be paid. The layout comes last because showing or hiding the price line changes the room
  // left for the list.
  UpdateUnlock(p);
  FrameRecalcLayout(p->m_frameId);
}

// A profession outside the table gives no title: the player list is the
// server's.
void SetTitle(const SkillUnlock *p, uint32_t profession) {
  if (profession >= CHAR_PROFESSIONS) {
    LogMsgA(2, "vendor: skill unlock page for profession %u, no title", profession);
    return;
  }
  // The encoded name is copied into a string of its own, so the pointer passed as an argument
  // below stays valid while the title is being encoded.
  const std::u16string name = TextEncodeId(ConstCharGetProfessionName(profession));
  VnSend(Child(p, VN_USKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION,
         (uintptr_t)TextEncodeIdArgs(TEXT_TITLE, TEXT_PARAM_CODED_FIRST, name.c_str(), 0u));
}

void Create(SkillUnlock *p, const VendorServiceRecord *r) {
  const uint32_t frame = p->m_frameId;
  ASSERT_MSG(r && r->kind == VN_KIND_UNLOCK_SKILL, "createParam.service == CHAR_TRANSACTION_UNLOCK_SKILL");
  // Repeats the assertion as a plain test, so that a wrong record leaves the page without children
  // should execution continue past the assertion.
  if (!r || r->kind != VN_KIND_UNLOCK_SKILL)
    return;
  FrameCreate(frame, VN_SUMMARY_STYLE_INCLUDE_UNLOCKS, VN_USKILL_CHILD_SUMMARY, VnAccountSummaryProc, nullptr,
              u"Summary");
  // Starts disabled because nothing can be selected before the server's lists have arrived.
  if (uint32_t unlock = VnMakeButton(frame, STYLE_BUTTON, VN_USKILL_CHILD_UNLOCK, u"BtnUnlock", TEXT_UNLOCK))
    FrameEnable(unlock, false);
  VnMakeButton(frame, STYLE_BUTTON, VN_USKILL_CHILD_CANCEL, u"BtnCancel", TEXT_CANCEL);
  const uint32_t list = FrameCreate(frame, 0, VN_USKILL_CHILD_LIST, VnUnlockSvc().skillListProc, nullptr, u"ListSkills");
  VnSend(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, VnUnlockSvc().controlledAgent());
  VnSend(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, LIST_KIND);
  FrameCreate(frame, VN_POINTS_STYLE_SHOW_AVAILABLE, VN_USKILL_CHILD_POINTS, VnRewardPointsProc, nullptr, u"Points");
  if (uint32_t price = FrameCreate(frame, VN_POINTS_STYLE_COLOR_AFFORD, VN_USKILL_CHILD_PRICE, VnRewardPointsProc,
                                   nullptr, u"Price"))
    FrameShow(price, false);
  if (uint32_t help = FrameCreate(frame, 0, VN_USKILL_CHILD_HELP, CtlTextMlProc, nullptr, u"TxtHelp"))
    CtlTextMlSetCodedText(help, TextEncodeId(TEXT_HELP));
  const uint32_t primary = VnUnlockSvc().playerProfession();
  // Runs downward so that the button of the last code is created first. It alone carries the group
  // style, which opens the radio group that the following buttons join.
  for (int32_t code = VN_USKILL_CHILD_PROF_LAST; code >= VN_USKILL_CHILD_PROF_FIRST; --code) {
    const uint32_t style = CTL_BTN_STYLE_RADIO | (code == VN_USKILL_CHILD_PROF_LAST ? (uint32_t)CTL_BTN_STYLE_GROUP : 0u);
    // The table's last two entries are swapped: code 16 stands for profession 10 and code 17 for
    // profession 9.
    const uint32_t profession = PROF_BY_CODE[code - VN_USKILL_CHILD_PROF_FIRST];
    uint32_t button = FrameCreate(frame, style, code, VnProfessionButtonProc, nullptr, nullptr);
    VnSend(button, VN_PROF_BUTTON_MSG_SET, profession);
    if (button && profession == primary)
      CtlBtnSetChecked(button, true);
  }
  UpdateUnlock(p);
  SetTitle(p, primary);
  // VnSkillUnlockProc handles each message registered here; a new one needs both the registration
  // and a case there.
  FrameRegisterMessage(frame, UI_MSG_ACCOUNT_FEATURE_SET);
  FrameRegisterMessage(frame, UI_MSG_CHAR_STAT_CHANGED);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_OPEN);
  FrameRegisterMessage(frame, UI_MSG_CHAR_SKILL_UNLOCK_LIST);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_CLOSE);
  FrameRegisterMessage(frame, UI_MSG_ACCOUNT_SKILL_UNLOCK_SET);
  FrameSetFormName(frame, u"VnUnlockSkill");
}

// Empties the list and the price before asking the server, so that skills of the previous
// profession cannot be picked while the answer is under way. OnLists fills the list again when the
// notice comes.
void ChooseProfession(SkillUnlock *p, uint32_t button) {
  uint32_t q = VN_PROF_BUTTON_NONE;
  FrameSendMessage(button, VN_PROF_BUTTON_MSG_GET, nullptr, &q);
  VnSend(Child(p, VN_USKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_CLEAR, 0);
  SetPrice(p, {0, 0});
  // The profession goes into the upper half of the word with 0x1000 added, and the lower half
  // stays zero. Profession 9 gives 0x1009 shifted left by 16, which is 0x10090000.
  VnUnlockSvc().sendChoice(((q & 0xFF) | 0x1000) << 16);
  SetTitle(p, q);
}

void Unlock(SkillUnlock *p) {
  ASSERT_MSG(!p->m_transactionPending, "!m_transactionPending");
  const SkillListEntry sel = Selection(p);
  ASSERT_MSG(sel.skillId, "selection.skillId");
  // The same conditions as the assertions, so that no second or empty request is sent if execution
  // continues past them.
  if (p->m_transactionPending || !sel.skillId)
    return;
  // Set before sending, and the button is disabled at once, so another click cannot start a second
  // request while the first is open.
  p->m_transactionPending = 1;
  UpdateUnlock(p);
  // The list holds display ids, so the id is translated back to the one the server sells by. It
  // fills the lower 16 bits and the choice constant marks the request as an unlock.
  VnUnlockSvc().sendChoice((RequestId(sel.skillId) & 0xFFFF) | VN_CHOICE_UNLOCK_SKILL);
}

// Replaces the whole list with the server's answer: lists[0] holds the unlocked skills and
// lists[1] the locked ones. Notices for other service kinds are ignored.
void OnLists(SkillUnlock *p, const CharCliVendorListNotice *n) {
  if (n->kind != VN_KIND_UNLOCK_SKILL)
    return;
  const uint32_t list = Child(p, VN_USKILL_CHILD_LIST);
  if (!list)
    return;
  VnSend(list, GM_CTL_SKILL_LIST_MSG_CLEAR, 0);
  for (uint32_t which = 0; which < 2; ++which) {
    const CharCliIntList &ids = n->lists[which];
    // A list with a count but no words is treated as empty.
    for (uint32_t i = 0; i < ids.count && ids.words; ++i) {
      SkillListEntry entry = {DisplayId(ids.words[i]), which == 0 ? (uint32_t)UNLOCKED : 0u};
      // The check is made on the display id, which is what the list would show, while the log
      // names the id as the server sent it.
      if (!VnUnlockSvc().skill(entry.skillId)) {
        LogMsgA(2, "vendor: skill unlock list names skill %u, which does not exist; left out", ids.words[i]);
        continue;
      }
      FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
    }
  }
}

// Marks a skill as unlocked once the account has gained it. Only a skill already in the list is
// touched; one from another profession is ignored, because adding it would mix professions in the
// list.
void OnAccountSkill(SkillUnlock *p, uint32_t skill) {
  const uint32_t list = Child(p, VN_USKILL_CHILD_LIST);
  SkillListEntry entry = {DisplayId(skill), UNLOCKED};
  if (!list || !VnUnlockSvc().skill(entry.skillId))
    return;
  uint32_t listed = 0;
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT, &entry, &listed);
  if (!listed)
    return;
  // The entry is taken out and added again with the unlocked flags, under the display id the list
  // knows it by. Removing it first keeps the skill from being listed twice.
  VnSend(list, GM_CTL_SKILL_LIST_MSG_REMOVE_SKILL, entry.skillId);
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
}

// Ends the pending request. The close message is the success case and plays the purchase sound;
// the open message carries an error code in words[1], which is shown in an error box.
void OnResult(SkillUnlock *p, uint32_t msgId, const uint32_t *words) {
  // A result of another service, or one that arrives while this page has no request open, must not
  // clear the flag or raise an error here.
  if (words[0] != VN_KIND_UNLOCK_SKILL || !p->m_transactionPending)
    return;
  // Cleared before UpdateUnlock, which would otherwise keep the button disabled.
  p->m_transactionPending = 0;
  UpdateUnlock(p);
  if (msgId == UI_MSG_CHAR_VENDOR_CLOSE) {
    VnSvc().playSound(VN_SOUND_FILES[VN_SOUND_PURCHASE]);
    return;
  }
  // The error box has a fixed child code, so one left from an earlier failure is removed before
  // the new one takes its place.
  if (uint32_t old = Child(p, VN_USKILL_CHILD_ERROR))
    FrameDestroy(old);
  UiErrorBoxCreate(p->m_frameId, VN_USKILL_CHILD_ERROR,
                   TextEncodeId(VnTransactErrorText(VN_KIND_UNLOCK_SKILL, words[1])), false, false);
}

void OnNotify(SkillUnlock *p, const FrameNotifyRec *n) {
  if (n->childCode >= VN_USKILL_CHILD_PROF_FIRST && n->childCode <= VN_USKILL_CHILD_PROF_LAST) {
    // Reacts to a button becoming checked and to no other notice from it, so each change of
    // profession sends one request.
    if (n->notifyId == CTL_BTN_NOTIFY_CHECKED)
      if (uint32_t button = Child(p, n->childCode))
        ChooseProfession(p, button);
    return;
  }
  switch (n->childCode) {
    case VN_USKILL_CHILD_UNLOCK:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Unlock(p);
      break;
    case VN_USKILL_CHILD_CANCEL:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_USKILL_CHILD_LIST:
      if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) {
        const auto *sel = (const SkillListEntry *)n->a;
        // The price comes from the entry in the notice, while UpdateUnlock, called from SetPrice,
        // reads the selection back from the list. A null entry means the selection was cleared.
        SetPrice(p, sel ? *sel : SkillListEntry{0, 0});
      }
      break;
    default:
      break;
  }
}

// Returns the height a child wants at the given width, offering it at most 400. A missing or
// hidden child takes no room and gives 0.
float Measured(uint32_t frame, float width) {
  FramePoint size = {0, 0};
  if (frame && FrameIsShown(frame))
    FrameMeasure(&size, frame, {width, 400});
  return size.y;
}

// Coordinates grow upward from the bottom left. `top` moves down as the help, points and
// profession rows are placed, `low` moves up past the buttons and the price line, and the list
// gets what remains between them.
void Layout(const SkillUnlock *p, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight, m = 6;
  float top = h - m;
  top = VnPlaceRow(Child(p, VN_USKILL_CHILD_HELP), m, top, w - 2 * m,
                   std::max(Measured(Child(p, VN_USKILL_CHILD_HELP), w - 2 * m), 18.0f)) - m;
  top = VnPlaceRow(Child(p, VN_USKILL_CHILD_POINTS), m, top, w - 2 * m, 18) - m;
  float x = m;
  for (int32_t code = VN_USKILL_CHILD_PROF_FIRST; code <= VN_USKILL_CHILD_PROF_LAST; ++code)
    if (uint32_t button = Child(p, code)) {
      // The row starts at 6 and steps by 36, so at the page's desired width of 380 the tenth
      // button begins at 330 and ends at 362.
      FrameSetRect(button, {x, top - SIDE}, {SIDE, SIDE});
      x += SIDE + 4;
    }
  top -= SIDE + 12;
  float low = VnPlaceButtons(Child(p, VN_USKILL_CHILD_CANCEL), Child(p, VN_USKILL_CHILD_UNLOCK), w, m) + 2 * m;
  // A hidden price line takes no room, which is why SetPrice asks for a new layout after showing
  // or hiding it.
  if (uint32_t price = Child(p, VN_USKILL_CHILD_PRICE); price && FrameIsShown(price)) {
    FrameSetRect(price, {m, low}, {w - 2 * m, 18});
    low += 24;
  }
  if (uint32_t summary = Child(p, VN_USKILL_CHILD_SUMMARY)) {
    uint32_t depleted = 0;
    FrameSendMessage(summary, VN_SUMMARY_MSG_IS_DEPLETED, nullptr, &depleted);
    const float height = depleted ? 0 : Measured(summary, w - 2 * m) + 8;
    const bool fits = !depleted && top - (low + height) >= 250;
    FrameShow(summary, fits);
    if (fits) {
      FrameSetRect(summary, {m, low}, {w - 2 * m, height});
      low += height + m;
    }
  }
  // When the rows from above and below meet, the height is held at 0 instead of going negative.
  if (uint32_t list = Child(p, VN_USKILL_CHILD_LIST))
    FrameSetRect(list, {m, low}, {w - 2 * m, top > low ? top - low : 0});
}

}  // namespace

// A button class built on CtlBtnProc that adds a profession and draws its own face. The first
// switch covers class and lifetime messages, which cannot count on a ProfButton record; the second
// needs one. What neither handles goes on to the base class.
int32_t VnProfessionButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlBtnProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      // The three image lists belong to the class, not to a button: they are loaded once here,
      // shared by all profession buttons and closed at class shutdown.
      s_backgrounds = Sheet(VN_ART_PROFESSION_BUTTONS, Coord2u(256, 128), PROF_CELLS);
      s_check = Sheet(VN_ART_UNLOCK_CHECK, Coord2u(32, 32), 1);
      s_highlight = Sheet(VN_ART_UNLOCK_HIGHLIGHT, Coord2u(32, 32), 1);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      for (HFrameImageList *list : {&s_backgrounds, &s_check, &s_highlight}) {
        HandleCloseSafe(*list);
        *list = nullptr;
      }
      return 1;
    case FRAME_MSG_CREATE: {
      // The base class sets up first; the record is attached afterwards, and a failure to create
      // it leaves a plain button.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (ProfButton *b = CtlRecordCreate<ProfButton>(hdr))
        b->m_frameId = hdr->frameId;
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ProfButton>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  ProfButton *b = CtlRecordGet<ProfButton>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case VN_PROF_BUTTON_MSG_GET:
      ASSERT_MSG(extra, "profession");
      if (extra)
        *(uint32_t *)extra = b->m_profession;
      return 1;
    case VN_PROF_BUTTON_MSG_SET: {
      const uint32_t profession = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(profession <= VN_PROF_BUTTON_NONE, "profession <= CHAR_PROFESSIONS");
      // VN_PROF_BUTTON_NONE itself is accepted and means no profession; only larger values are
      // refused, leaving the button as it was.
      if (profession > VN_PROF_BUTTON_NONE)
        return 0;
      b->m_profession = profession;
      if (profession < CHAR_PROFESSIONS) {
        const char16_t *coded = TextEncodeId(ConstCharGetProfessionName(profession));
        // The size is in bytes and includes the terminator: a coded text of 5 units is passed as
        // 12 bytes.
        FrameSetTooltip(frame, 0, UiTipTextProc, (void *)coded, (StrLen(coded) + 1) * sizeof(char16_t));
      }
      // The face depends on the profession, so the cached content has to be drawn again.
      FrameContentInvalidate(frame);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {SIDE, SIDE};
      return 1;
    }
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      if (request && request->kind == 0) {
        // The images are added from back to front: the profession face, then the check, then the
        // highlight under the mouse. Each is skipped if its image list is not loaded.
        const uint32_t cell = ProfCell(b->m_profession) + (CtlBtnIsPushed(frame) ? 1 : 0);
        if (s_backgrounds)
          FrameContentAddImage(frame, request->rect, s_backgrounds, cell, request->layer, request->model);
        if (CtlBtnIsChecked(frame) && s_check)
          FrameContentAddImage(frame, request->rect, s_check, 0, request->layer, request->model);
        if (FrameIsMouseOver(frame) && s_highlight)
          FrameContentAddImage(frame, request->rect, s_highlight, 0, request->layer, request->model);
        return 1;
      }
      if (request && request->kind == CTL_BTN_CONTENT_CHECK)
        return 1;  // the check image shows the state
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t VnSkillUnlockProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (SkillUnlock *p = CtlRecordCreate<SkillUnlock>(hdr)) {
        p->m_frameId = hdr->frameId;
        // The create parameter points to a pointer to the service record, hence the double
        // indirection; Create deals with a null record.
        Create(p, param ? *(const VendorServiceRecord *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SkillUnlock>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  SkillUnlock *p = CtlRecordGet<SkillUnlock>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  const uint32_t *words = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      // Lower notification ids are the frame system's own and go on to the default handler.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    // The cases that end in break also pass the message to FrameDefProc after the page has dealt
    // with it.
    case UI_MSG_ACCOUNT_FEATURE_SET:
      FrameRecalcLayout(p->m_frameId);
      break;
    case UI_MSG_CHAR_STAT_CHANGED:
      // Of all character stats only the reward points affect whether the price can be paid.
      if (words && words[0] == VN_STAT_REWARD_POINTS)
        UpdateUnlock(p);
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      if (words)
        OnResult(p, hdr->msgId, words);
      break;
    case UI_MSG_CHAR_SKILL_UNLOCK_LIST:
      if (param)
        OnLists(p, (const CharCliVendorListNotice *)param);
      break;
    case UI_MSG_ACCOUNT_SKILL_UNLOCK_SET:
      if (words)
        OnAccountSkill(p, words[0]);
      break;
    case VN_MSG_TAB_SWITCHED:
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default measurement runs first and its result is then replaced, so the page asks for
      // the same size whatever its children want.
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {380, 560};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
