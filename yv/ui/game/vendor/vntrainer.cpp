// The skill trainer page: the trainer's skills in the HUD skill list, the
// price of the next skill (gold and one skill point) and Accept. Learning
// is a dialogue choice; the page hears of the new skill from the
// character client.
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/item/itemname.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/vendor/vnitem_internal.h"
#include "yv/ui/game/vendor/vnunlock.h"
#include "yv/ui/uierror.h"

namespace {

// Runs the skill trainer page as a frame procedure with one Trainer record per frame. Create fills
// the list from the vendor's records, and UpdateCost then works out the price and whether Accept
// may be pressed. Learn stores the id it asks for in m_transactionSkillId and sends the choice;
// OnSkillGained or OnRefused clears it when the answer comes. While that id is set, Accept stays
// off, so one purchase is open at a time. Changes in gold, skill points or selection lead back to
// UpdateCost.
enum : uint32_t {
  TEXT_ACCEPT = 1039,
  TEXT_CANCEL = 967,
  TEXT_COST = 1047,
  TEXT_SKILL_POINTS = 2507,
  TEXT_SEPARATOR = 9,
  TEXT_LITERAL = 8,
  TEXT_TITLE_TWO = 58900,
  TEXT_TITLE_ONE = 58901,
  STYLE_BUTTON = 0x220000,
  COST_COLOR = 0xFFF0F0F0,
  VARIANT_MISSION_FLAG = 0x40000,
  VARIANT_MISSION_TYPE = 4,
  LIST_ENTRY_MASK = 0xFFFFFFFDu,  // -3
  LIST_KIND = 3,
  OWNED = SKILL_LIST_ENTRY_DESATURATED | SKILL_LIST_ENTRY_TAG_A,  // 3
  OFFERED_FLAG = SKILL_LIST_ENTRY_TAG_B,                          // 4
  SKILL_NONE_NOTICE = 3,
};

// m_transactionSkillId is 0 when idle and otherwise the id sent by Learn, which can differ from
// the id shown in the list. variants is worked out once in Create and then kept for the life of
// the page.
struct Trainer {
  uint32_t m_frameId = 0;
  uint32_t m_transactionSkillId = 0;
  bool variants = false;
};

uint32_t Child(const Trainer *t, int32_t code) {
  return FrameGetChild(t->m_frameId, code);
}

// Makes an own copy, so the text no longer depends on the encoder's buffer; null becomes an empty
// string.
std::u16string Coded(const char16_t *coded) {
  return coded ? std::u16string(coded) : std::u16string();
}

// The id a skill is listed under: in variant missions its variant, unless
// the variant is bought through it.
uint32_t DisplayId(const Trainer *t, uint32_t skill) {
  const ConstSkill *s = VnUnlockSvc().skill(skill);
  // A linkedSkill of SKILLS means there is no partner. A skill with VN_SKILL_FLAG_PAIR_BUYS keeps
  // its own id here, and Learn does the swap to the partner when it is bought.
  if (t->variants && s && s->linkedSkill != SKILLS && !(s->flags & VN_SKILL_FLAG_PAIR_BUYS))
    return s->linkedSkill;
  return skill;
}

SkillListEntry Selection(const Trainer *t) {
  // Zeroed first, so a missing list or an unanswered message reads as skillId 0, which callers
  // take as nothing selected.
  SkillListEntry entry = {0, 0};
  if (uint32_t list = Child(t, VN_TRAIN_CHILD_LIST))
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
  return entry;
}

// Appends a part of the price, in the warning colour when it is short.
void AppendPart(TextWordArray *out, const char16_t *part, bool warn) {
  if (warn)
    TextAppendIdArgs(out, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"<c=@Warning>", 0u);
  TextAppendCoded(out, part);
  if (warn)
    TextAppendIdArgs(out, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0u);
}

void UpdateCost(Trainer *t) {
  const uint32_t points = VnUnlockSvc().stat(VN_STAT_SKILL_POINTS);
  const uint32_t learned = VnUnlockSvc().stat(VN_STAT_SKILLS_LEARNED);
  // The table index is the number of skills learned beyond the points still held: 12 learned with
  // 3 points gives index 9. With 2 learned and 5 points the unsigned difference would wrap, so the
  // index is held at 0.
  const uint32_t price = VnUnlockSvc().costTable(learned > points ? learned - points : 0);
  const uint32_t gold = VnSvc().gold();
  TextWordArray goldText, cost;
  // The temporary string lives until the end of this whole statement, so its c_str stays valid
  // during the call. The point price is a fixed 1.
  AppendPart(&cost, Coded(TextEncodeIdArgs(TEXT_SKILL_POINTS, TEXT_PARAM_NUM_FIRST, 1u, 0u)).c_str(), points < 1);
  TextAppendId(&cost, TEXT_SEPARATOR);
  AppendPart(&cost, ItemFormatGoldInto(&goldText, price, 0), gold < price);
  if (uint32_t text = Child(t, VN_TRAIN_CHILD_COST))
    CtlTextMlSetCodedText(text, TextEncodeIdArgs(TEXT_COST, TEXT_PARAM_CODED_FIRST, cost.Ptr(), 0u));
  const SkillListEntry sel = Selection(t);
  // The gold and point tests mirror the warning colours above, so a part shown as short also
  // blocks Accept. A desaturated entry is one already owned, and a set transaction id means an
  // answer is still due.
  const bool enable = sel.skillId && !t->m_transactionSkillId && !(sel.flags & SKILL_LIST_ENTRY_DESATURATED) &&
                      gold >= price && points >= 1;
  if (uint32_t accept = Child(t, VN_TRAIN_CHILD_ACCEPT))
    FrameEnable(accept, enable);
}

const char16_t *ProfessionName(uint32_t profession) {
  // Values from CHAR_PROFESSIONS up would have no name to look up and get text 3 instead.
  return TextEncodeId(profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : 3);
}

// Called from Create alone. A change of the controlled agent's professions closes the page, so the
// title is not refreshed in place. A secondary profession of 0 means none and picks the title with
// one name.
void SetTitle(const Trainer *t) {
  const uint32_t agent = VnUnlockSvc().controlledAgent();
  const uint32_t primary = VnUnlockSvc().primaryProfession(agent);
  const uint32_t secondary = VnUnlockSvc().secondaryProfession(agent);
  const std::u16string first = Coded(ProfessionName(primary));
  const char16_t *title;
  if (secondary) {
    const std::u16string second = Coded(ProfessionName(secondary));
    title = TextEncodeIdArgs(TEXT_TITLE_TWO, TEXT_PARAM_CODED_FIRST, first.c_str(), TEXT_PARAM_CODED_FIRST + 1,
                             second.c_str(), 0u);
  } else {
    title = TextEncodeIdArgs(TEXT_TITLE_ONE, TEXT_PARAM_CODED_FIRST, first.c_str(), 0u);
  }
  VnSend(Child(t, VN_TRAIN_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION, (uintptr_t)title);
}

void Create(Trainer *t, const CharCliVendorPairList *r) {
  const uint32_t frame = t->m_frameId;
  ASSERT_MSG(r && r->head.kind == VN_KIND_LEARN_SKILL, "createParam.service == CHAR_TRANSACTION_LEARN_SKILL");
  // Should execution continue after the assert, a null or foreign record leaves the frame without
  // children and without registered messages.
  if (!r || r->head.kind != VN_KIND_LEARN_SKILL)
    return;
  // Must be set before the entries are added, since DisplayId reads it for each of them.
  t->variants = (VnUnlockSvc().missionFlags() & VARIANT_MISSION_FLAG) ||
                VnUnlockSvc().missionType() == VARIANT_MISSION_TYPE;
  // Starts disabled; UpdateCost at the end of Create decides whether it may be used.
  if (uint32_t accept = VnMakeButton(frame, STYLE_BUTTON, VN_TRAIN_CHILD_ACCEPT, u"BtnAccept", TEXT_ACCEPT))
    FrameEnable(accept, false);
  VnMakeButton(frame, STYLE_BUTTON, VN_TRAIN_CHILD_CANCEL, u"BtnCancel", TEXT_CANCEL);
  const uint32_t list = FrameCreate(frame, 0, VN_TRAIN_CHILD_LIST, VnUnlockSvc().skillListProc, nullptr, u"ListStock");
  VnSend(list, GM_CTL_SKILL_LIST_MSG_SET_ENTRY_MASK, LIST_ENTRY_MASK);
  VnSend(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, LIST_KIND);
  VnSend(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, VnUnlockSvc().controlledAgent());
  if (uint32_t cost = FrameCreate(frame, 0, VN_TRAIN_CHILD_COST, CtlTextMlProc, nullptr, u"TxtCost"))
    CtlTextMlSetColor(cost, COST_COLOR);
  // A null pairs pointer counts as an empty offer, whatever count says.
  for (uint32_t i = 0; i < r->count && r->pairs; ++i) {
    const uint32_t skill = r->pairs[i].value;
    const ConstSkill *s = VnUnlockSvc().skill(skill);
    if (!s) {
      LogMsgA(2, "vendor: trainer offers skill %u, which does not exist; left out", skill);
      continue;
    }
    // The row may carry the variant's id, but the copy check below uses the id the trainer
    // offered.
    SkillListEntry entry = {DisplayId(t, skill), r->pairs[i].flag ? (uint32_t)OFFERED_FLAG : 0u};
    // A skill that stacks is not greyed out here although copies exist. An offered skill that is
    // owned ends up with flags 4 | 3 = 7.
    if (!(s->flags & VN_SKILL_FLAG_STACKS) && VnUnlockSvc().skillCopies(skill))
      entry.flags |= OWNED;
    if (list)
      FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
  }
  // Comes after the children and entries exist, because it writes to the cost text and Accept and
  // reads the list's selection.
  UpdateCost(t);
  SetTitle(t);
  // These five messages have their cases in VnTrainerProc; a new broadcast handled there needs its
  // registration here as well.
  FrameRegisterMessage(frame, UI_MSG_CHAR_PROFESSIONS_SET);
  FrameRegisterMessage(frame, UI_MSG_CHAR_SKILL_COPIES);
  FrameRegisterMessage(frame, UI_MSG_CHAR_STAT_CHANGED);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_OPEN);
  FrameRegisterMessage(frame, UI_MSG_ITEM_GOLD);
  FrameSetFormName(frame, u"VnLearnSkill");
}

void Learn(Trainer *t) {
  ASSERT_MSG(!t->m_transactionSkillId, "!m_transactionSkillId");
  const SkillListEntry sel = Selection(t);
  ASSERT_MSG(sel.skillId, "selection.skillId");
  // Repeats both asserts as a plain check, so that a second request cannot overwrite the id still
  // waiting for its answer.
  if (t->m_transactionSkillId || !sel.skillId)
    return;
  uint32_t id = sel.skillId;
  const ConstSkill *s = VnUnlockSvc().skill(id);
  // Undoes the listing swap where the shown skill is bought through its partner. If 20 is listed
  // as its variant 21, and 21 has the pair flag and links to 20, then 20 is what gets requested.
  if (s && s->linkedSkill != SKILLS && (s->flags & VN_SKILL_FLAG_PAIR_BUYS))
    id = s->linkedSkill;
  // Stored before the choice is sent, so an answer handled during the send already finds the id it
  // must match.
  t->m_transactionSkillId = id;
  if (uint32_t accept = Child(t, VN_TRAIN_CHILD_ACCEPT))
    FrameEnable(accept, false);
  // The choice kind and the skill id share one word, which holds up as long as the id does not
  // reach into the kind's bits.
  VnUnlockSvc().sendChoice(VN_CHOICE_LEARN_SKILL | id);
}

void OnSkillGained(Trainer *t, uint32_t skill) {
  if (skill == SKILL_NONE_NOTICE)
    return;
  const uint32_t list = Child(t, VN_TRAIN_CHILD_LIST);
  // The row has to be looked up under the id it was listed with, hence DisplayId. The new flags
  // replace the old ones, so the offered mark goes away.
  SkillListEntry entry = {DisplayId(t, skill), OWNED};
  uint32_t listed = 0;
  if (list && VnUnlockSvc().skill(entry.skillId)) {
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT, &entry, &listed);
    // Replaces a row that is already there. A skill gained elsewhere that this trainer does not
    // list is not added.
    if (listed) {
      VnSend(list, GM_CTL_SKILL_LIST_MSG_REMOVE_SKILL, entry.skillId);
      FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
    }
  }
  // Compares the raw id, because Learn stored the id it sent and not the one displayed. This runs
  // even when no row was replaced.
  if (skill == t->m_transactionSkillId) {
    // Cleared before UpdateCost, which would otherwise still see an open purchase and keep Accept
    // off.
    t->m_transactionSkillId = 0;
    VnSvc().playSound(VN_SOUND_FILES[VN_SOUND_PURCHASE]);
    UpdateCost(t);
  }
}

void OnRefused(Trainer *t, const CharCliVendorOpenNotice *n) {
  if (n->kind != VN_KIND_LEARN_SKILL)
    return;
  // The error below is shown for a refusal of this kind even with no purchase open; just the reset
  // depends on one.
  if (t->m_transactionSkillId) {
    t->m_transactionSkillId = 0;
    UpdateCost(t);
  }
  // The new box takes the same child code, so the old one has to go first.
  if (uint32_t old = Child(t, VN_TRAIN_CHILD_ERROR))
    FrameDestroy(old);
  UiErrorBoxCreate(t->m_frameId, VN_TRAIN_CHILD_ERROR,
                   TextEncodeId(VnTransactErrorText(VN_KIND_LEARN_SKILL, n->value)), false, false);
}

void OnNotify(Trainer *t, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_TRAIN_CHILD_ACCEPT:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Learn(t);
      break;
    case VN_TRAIN_CHILD_CANCEL:
      // Asks the parent to close the page rather than destroying the frame from inside its own
      // handler.
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(t->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_TRAIN_CHILD_LIST:
      if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
        UpdateCost(t);
      break;
    default:
      break;
  }
}

void Layout(const Trainer *t, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight, m = 6;
  const float buttons = VnPlaceButtons(Child(t, VN_TRAIN_CHILD_CANCEL), Child(t, VN_TRAIN_CHILD_ACCEPT), w, m);
  // Each strip moves low on by its height plus the margin. If the buttons take 24, the cost starts
  // at 36 and the list at 36 + 26 = 62; with a height of 460 the list gets 460 - 6 - 62 = 392.
  float low = buttons + 2 * m;
  if (uint32_t cost = Child(t, VN_TRAIN_CHILD_COST)) {
    FrameSetRect(cost, {m, low}, {w - 2 * m, 20});
    low += 26;
  }
  if (uint32_t list = Child(t, VN_TRAIN_CHILD_LIST))
    FrameSetRect(list, {m, low}, {w - 2 * m, h - m > low ? h - m - low : 0});
}

}  // namespace

// Create and destroy are handled before the record is fetched, since they make and remove it.
// Cases that break out of the second switch still pass their message on to FrameDefProc.
int32_t VnTrainerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (Trainer *t = CtlRecordCreate<Trainer>(hdr)) {
        t->m_frameId = hdr->frameId;
        // The create parameter points to a pointer to the record; without it Create gets null and
        // rejects it.
        Create(t, param ? *(const CharCliVendorPairList *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Trainer>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Trainer *t = CtlRecordGet<Trainer>(hdr);
  // Messages that arrive before the record exists or after it is gone get the default treatment.
  if (!t)
    return FrameDefProc(hdr, param, extra);
  const uint32_t *words = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications below FRAME_NOTIFY_EX are left to the default procedure.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(t, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_CHAR_SKILL_COPIES:
      if (words)
        OnSkillGained(t, words[0]);
      break;
    case UI_MSG_CHAR_STAT_CHANGED:
      // Other stats are skipped; the first word names the one that changed.
      if (words && words[0] == VN_STAT_SKILL_POINTS)
        UpdateCost(t);
      break;
    case UI_MSG_ITEM_GOLD:
      UpdateCost(t);
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
      if (words)
        OnRefused(t, (const CharCliVendorOpenNotice *)param);
      break;
    case UI_MSG_CHAR_PROFESSIONS_SET:
      // Other agents' profession changes are ignored; for the controlled one the title would no
      // longer fit.
      if (words && words[0] == VnUnlockSvc().controlledAgent())
        FrameNotifyParent(t->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_MSG_TAB_SWITCHED:
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(t, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default runs first so that the fixed size written below is the one that stands.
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
