// The skill capture and skill tome windows, and the seams of the skill
// choice windows.
#include "yv/ui/game/gmskchoice.h"

#include <algorithm>
#include <cstddef>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/ccvendor.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmskchoice_internal.h"
#include "yv/ui/game/gmsktip.h"
#include "yv/ui/game/gmview.h"

// The capture record is the character client's list pair as it comes.
static_assert(sizeof(GmSkCaptureCreate) == 2 * sizeof(CharCliIntList));
// The offsets are checked as well as the size, because two swapped fields would leave the size
// unchanged and still be read wrongly.
static_assert(offsetof(GmSkCaptureCreate, bosses) == offsetof(CharCliIntList, words));
static_assert(offsetof(GmSkCaptureCreate, skillCount) == sizeof(CharCliIntList));
static_assert(offsetof(GmSkCaptureCreate, skills) ==
              sizeof(CharCliIntList) + offsetof(CharCliIntList, words));

namespace {

// The values past the UI messages are grouped by use: notification and style values, text ids,
// then settings and flags for the skill list.
enum : uint32_t {
  // UI messages.
  MSG_SKILL_COPIES = 0x10000051,     // {skill, ...}
  MSG_CAPTURE_END = 0x10000053,
  MSG_PROFESSIONS_SET = 0x1000004e,  // {agent, primary, secondary}
  MSG_SKILL_UNLOCKED = 0x1000005f,
  MSG_SKILL_LOCKED = 0x10000060,
  MSG_ACCOUNT_UNLOCK = 0x100000c1,
  MSG_ACCOUNT_UNLOCKS = 0x100000c2,
  MSG_ITEM_REMOVED = 0x100000ef,  // {inventory, item, bag slot, position}

  NOTIFY_CLICKED = 6,

  STYLE_CAPTURE_BUTTON = 0x220000,
  STYLE_BOSS_NAME = 0x80000,
  STYLE_TOME_BUTTON = 0x20100,
  STYLE_TOME_TEXT = 0x100,
  TEXT_STYLE_HEADING = 8,

  TEXT_CAPTURE = 863,
  TEXT_CANCEL_CAPTURE = 864,
  TEXT_CAPTURE_INTRO = 861,
  TEXT_TITLE_TWO = 868,
  TEXT_TITLE_ONE = 869,
  TEXT_LEARN = 58763,
  TEXT_CANCEL = 24,
  TEXT_TOME_INTRO = 58764,
  TEXT_TOME_ELITE = 58898,
  TEXT_TOME_PLAIN = 58899,

  LIST_KIND_CAPTURE = 3,
  LIST_KIND_TOME = 2,
  // Every bit but 0x2 is set, so ENTRY_KNOWN (3) under this mask leaves 1.
  LIST_MASK_TOME = 0xFFFFFFFD,  // -3

  // Two flag bits, 0x1 and 0x2, that KnownFlags sets together or not at all.
  ENTRY_KNOWN = 3,
  SKILL_FLAG_ELITE = 0x4,
};
constexpr float CAPTURE_BUTTON_MIN = 120.0f;
constexpr float TOME_BUTTON_MIN = 100.0f;
constexpr float BOSS_INDENT = 20.0f;

// Asked afresh on each call rather than stored, so a change of controlled agent or of services
// shows at the next use.
uint32_t Controlled() {
  return GmSkChoiceSvc().controlledAgent();
}

// The value travels in the pointer argument itself, not behind it, so this suits only messages
// that read their parameter as a number. A zero frame is skipped, which lets callers pass on the
// result of a failed FrameCreate.
void Send(uint32_t frame, uint32_t msg, uintptr_t value) {
  if (frame)
    FrameSendMessage(frame, msg, (void *)value, nullptr);
}

// The entry starts as {0, 0} and stays so without a list, so callers read skillId 0 as "nothing
// selected".
SkillListEntry Selection(uint32_t list) {
  SkillListEntry entry = {0, 0};
  if (list)
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
  return entry;
}

// Asks the list how many entries it has for the skill. Unlike Send and Selection, this and
// AddEntry don't test the list id, so the caller must.
bool Listed(uint32_t list, uint32_t skill) {
  SkillListEntry entry = {skill, 0};
  uint32_t copies = 0;
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT, &entry, &copies);
  return copies != 0;
}

void AddEntry(uint32_t list, uint32_t skill, uint32_t flags) {
  SkillListEntry entry = {skill, flags};
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
}

// Any nonzero number of copies counts as known. CaptureCreate relies on the result being nonzero
// exactly for known skills when it counts them.
uint32_t KnownFlags(uint32_t skill) {
  return GmSkChoiceSvc().skillCopies(skill) ? (uint32_t)ENTRY_KNOWN : 0u;
}

// The code identifies the button later, both in FrameGetChild and as childCode in notifications.
// Returns 0 when the frame can't be created, and then no caption is set.
uint32_t MakeButton(uint32_t parent, int32_t code, uint32_t style, uint32_t textId) {
  uint32_t button = FrameCreate(parent, style, code, UiCtlBtnProc, nullptr, nullptr);
  if (button)
    CtlBtnSetCodedText(button, TextEncodeId(textId));
  return button;
}

uint32_t MakeText(uint32_t parent, int32_t code, uint32_t style, const char16_t *coded) {
  return FrameCreate(parent, style, code, CtlTextMlProc, (void *)coded, nullptr);
}

// The two buttons side by side along the bottom edge, each at least min
// wide; the taller sets the band.
void PlaceButtons(uint32_t frame, int32_t first, int32_t second, float min, FrameRect *r) {
  float tallest = 0;
  // Placement works on a copy, so the width the buttons use up isn't taken from the caller's
  // rectangle; only the height is, at the end.
  FrameRect band = *r;
  // The second button goes first because placement runs from the right edge: it ends up rightmost,
  // with the first button to its left.
  for (int32_t code : {second, first}) {
    uint32_t button = FrameGetChild(frame, code);
    if (!button)
      continue;
    // Built anew for each button, since the placement writes its measured height back into it.
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MAX, min, 0, 0, 0, 0, 0};
    FrameMarginsPlace(button, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_USE_WIDTH,
                      &band, &params);
    tallest = std::max(tallest, params.outHeight);
  }
  // Buttons 24 and 30 high take 30 off the bottom of r. With neither button present, tallest is
  // still 0 and r keeps its height.
  FrameMarginsShrink(tallest, FRAME_MARGINS_BOTTOM, r);
}

// ---- Capture -----------------------------------------------------------------------

struct Capture {
  // The capture functions work from the frame id and find their children by code. What counts is
  // that the record exists: GmSkCaptureProc passes child notifications on only while it can be
  // fetched.
  uint32_t m_frameId;
};

// Reads the selection from the list at the time of the call, so it has to run after each change to
// the entries or the selection. The button needs a selected skill whose entry isn't desaturated.
void CaptureUpdateButton(uint32_t frame) {
  SkillListEntry selection = Selection(FrameGetChild(frame, GM_SK_CAPTURE_CHILD_LIST));
  if (uint32_t button = FrameGetChild(frame, GM_SK_CAPTURE_CHILD_CAPTURE))
    FrameEnable(button, selection.skillId && !(selection.flags & SKILL_LIST_ENTRY_DESATURATED));
}

// Builds the title from coded strings: each profession name is encoded first and then nested as an
// argument of the title text. A secondary profession of 0 means there is none and picks the
// one-name title. The closing 0u ends the argument list.
const char16_t *CaptureTitle() {
  const GmSkChoiceServices &svc = GmSkChoiceSvc();
  uint32_t agent = Controlled();
  uint32_t primary = svc.primaryProfession(agent);
  uint32_t secondary = svc.secondaryProfession(agent);
  const char16_t *first = TextEncodeId(svc.professionName(primary));
  if (!secondary)
    return TextEncodeIdArgs(TEXT_TITLE_ONE, TEXT_PARAM_CODED_FIRST, first, 0u);
  return TextEncodeIdArgs(TEXT_TITLE_TWO, TEXT_PARAM_CODED_FIRST, first,
                          TEXT_PARAM_CODED_FIRST + 1, TextEncodeId(svc.professionName(secondary)),
                          0u);
}

void CaptureCreate(uint32_t frame, const GmSkCaptureCreate *rec) {
  const GmSkChoiceServices &svc = GmSkChoiceSvc();
  // Declared outside the branch below because rec may point to it until the function ends. Its
  // zero counts and null pointers make both loops do nothing, so the window opens with an empty
  // list and a working cancel button.
  GmSkCaptureCreate empty = {};
  if (!rec) {
    LogMsgA(2, "skill capture: opened without a record");
    rec = &empty;
  }
  // The offer comes from the server: a capture without bosses still shows
  // its skills rather than stopping the client.
  if (!rec->bossCount || !rec->bosses)
    LogMsgA(2, "skill capture: offer without bosses");
  uint32_t capture = MakeButton(frame, GM_SK_CAPTURE_CHILD_CAPTURE, STYLE_CAPTURE_BUTTON,
                                TEXT_CAPTURE);
  // Stays off while the window is being built; CaptureUpdateButton sets the final state once the
  // list is filled.
  FrameEnable(capture, false);
  MakeButton(frame, GM_SK_CAPTURE_CHILD_CANCEL, STYLE_CAPTURE_BUTTON, TEXT_CANCEL_CAPTURE);
  uint32_t bosses = FrameCreate(frame, 0, GM_SK_CAPTURE_CHILD_BOSSES, CtlFrameListProc, nullptr,
                                nullptr);
  // The pointer is tested along with the count, so a count that comes with a null array adds no
  // rows. The index serves as the row's code, which keeps rows distinct even if a boss appears
  // twice.
  for (uint32_t i = 0; bosses && rec->bosses && i < rec->bossCount; ++i)
    CtlFrameListAddItem(bosses, STYLE_BOSS_NAME, i, CtlTextMlProc,
                        (void *)svc.agentName(rec->bosses[i]));
  uint32_t list = FrameCreate(frame, 0, GM_SK_CAPTURE_CHILD_LIST, GmCtlSkillListProc, nullptr,
                              nullptr);
  Send(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, Controlled());
  Send(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, LIST_KIND_CAPTURE);
  if (list)
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION, (void *)CaptureTitle(), nullptr);
  if (uint32_t text = MakeText(frame, GM_SK_CAPTURE_CHILD_TEXT, 0, TextEncodeId(TEXT_CAPTURE_INTRO)))
    FrameSetTextStyle(text, TEXT_STYLE_HEADING);
  uint32_t offered = 0, known = 0;
  for (uint32_t i = 0; list && rec->skills && i < rec->skillCount; ++i) {
    uint32_t skill = rec->skills[i];
    // A bad id is skipped before it is counted, so an offer made up only of bad ids ends with the
    // "none" status.
    if (!skill || skill >= SKILLS) {
      LogMsgA(2, "skill capture: offered skill %u is no skill", skill);
      continue;
    }
    uint32_t flags = KnownFlags(skill);
    AddEntry(list, skill, flags);
    ++offered;
    known += flags ? 1 : 0;
  }
  // The empty case must be tested first, since 0 known of 0 offered would otherwise pass as all
  // known. With 3 offered, 3 known gives "all known" and 2 known gives "choose".
  uint32_t status = !offered          ? GM_SK_CAPTURE_TEXT_NONE
                    : known == offered ? GM_SK_CAPTURE_TEXT_ALL_KNOWN
                                       : GM_SK_CAPTURE_TEXT_CHOOSE;
  MakeText(frame, GM_SK_CAPTURE_CHILD_STATUS, 0, TextEncodeId(status));
  CaptureUpdateButton(frame);
  // Both messages are handled in GmSkCaptureProc; a message added here needs a case there too.
  FrameRegisterMessage(frame, MSG_SKILL_COPIES);
  FrameRegisterMessage(frame, MSG_CAPTURE_END);
}

void CaptureNotify(uint32_t frame, const FrameNotifyRec *rec) {
  const GmSkChoiceServices &svc = GmSkChoiceSvc();
  switch (rec->childCode) {
    case GM_SK_CAPTURE_CHILD_CAPTURE:
      if (rec->notifyId == NOTIFY_CLICKED) {
        // The selection is read again at the click instead of being remembered from the last
        // notification, so the request names what the list holds now.
        SkillListEntry selection = Selection(FrameGetChild(frame, GM_SK_CAPTURE_CHILD_LIST));
        ASSERT_MSG(selection.skillId, "selection.skillId");
        // Should execution continue past the assertion, this leaves the window open and sends no
        // request for skill 0.
        if (!selection.skillId)
          return;
        // The request goes out before the window is destroyed, using the local copy of the
        // selection, so nothing is read from the list afterwards.
        svc.capture(selection.skillId);
        FrameDestroy(frame);
      }
      break;
    case GM_SK_CAPTURE_CHILD_CANCEL:
      if (rec->notifyId == NOTIFY_CLICKED) {
        // The cancellation is sent explicitly here, as it is for a close query in GmSkCaptureProc.
        svc.captureCancel();
        FrameDestroy(frame);
      }
      break;
    case GM_SK_CAPTURE_CHILD_LIST:
      if (rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
        CaptureUpdateButton(frame);
      break;
    default:
      break;
  }
}

// A skill the character now has turns known in the list.
void CaptureSkillGained(uint32_t frame, uint32_t skill) {
  uint32_t list = FrameGetChild(frame, GM_SK_CAPTURE_CHILD_LIST);
  // A gained skill that isn't part of this offer must be dropped here, or the code below would add
  // it to the list as a new entry.
  if (!list || !skill || skill >= SKILLS || !Listed(list, skill))
    return;
  // The entry is replaced to change its flags; removing it first keeps the skill from being listed
  // twice. The button is updated afterwards because the replaced entry may have been the selected
  // one.
  Send(list, GM_CTL_SKILL_LIST_MSG_REMOVE_SKILL, skill);
  AddEntry(list, skill, ENTRY_KNOWN);
  CaptureUpdateButton(frame);
}

void CaptureLayout(uint32_t frame, const FrameLayoutRec *layout) {
  FrameRect r = {0, 0, layout->clientWidth, layout->clientHeight};
  PlaceButtons(frame, GM_SK_CAPTURE_CHILD_CAPTURE, GM_SK_CAPTURE_CHILD_CANCEL, CAPTURE_BUTTON_MIN,
               &r);
  // The texts and bosses are placed in a copy, so the boss indent below doesn't carry over to the
  // skill list.
  FrameRect top = r;
  for (int32_t code : {GM_SK_CAPTURE_CHILD_STATUS, GM_SK_CAPTURE_CHILD_TEXT})
    if (uint32_t child = FrameGetChild(frame, code)) {
      FrameMarginsParams params = {};
      FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                        &top, &params);
    }
  if (uint32_t bosses = FrameGetChild(frame, GM_SK_CAPTURE_CHILD_BOSSES)) {
    // The clamp keeps the left edge from passing the right one: in a rectangle 15 wide, x0 becomes
    // 15 and not 20.
    top.x0 = std::min(top.x0 + BOSS_INDENT, top.x1);
    FrameMarginsParams params = {};
    FrameMarginsPlace(bosses, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &top, &params);
  }
  // y1 is the upper edge, which each placement from the top lowers. Taking over only that edge
  // gives the list the full width between the bosses and the button band.
  r.y1 = top.y1;
  if (uint32_t list = FrameGetChild(frame, GM_SK_CAPTURE_CHILD_LIST))
    FrameMarginsPlace(list, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
}

// ---- Tome --------------------------------------------------------------------------

struct Tome {
  // TomeCreate sets the item, profession and elite fields only once the creation record has passed
  // its checks; until then they are 0. TomeFill picks skills by the last two.
  uint32_t m_frameId;
  // Names the item for the use request, and is compared with removed items to close the window
  // when the tome is gone.
  uint32_t m_tomeItemId;
  uint32_t m_tomeProfession;
  uint32_t m_elite;
};

// Works like CaptureUpdateButton but is blocked by a different flag, TAG_A, instead of the
// desaturated one.
void TomeUpdateButton(Tome *t) {
  SkillListEntry selection = Selection(FrameGetChild(t->m_frameId, GM_SK_TOME_CHILD_LIST));
  if (uint32_t button = FrameGetChild(t->m_frameId, GM_SK_TOME_CHILD_LEARN))
    FrameEnable(button, selection.skillId && !(selection.flags & SKILL_LIST_ENTRY_TAG_A));
}

// Rebuilds the whole list from the account's unlocked skills instead of patching single entries,
// so the same call serves the first fill and later changes.
void TomeFill(Tome *t) {
  uint32_t list = FrameGetChild(t->m_frameId, GM_SK_TOME_CHILD_LIST);
  if (!list)
    return;
  // Must be read before the clear below, so that the player's choice can be put back after the
  // refill.
  SkillListEntry selection = Selection(list);
  Send(list, GM_CTL_SKILL_LIST_MSG_CLEAR, 0);
  const CBitArray &unlocks = GmSkChoiceSvc().skillUnlocks();
  // The search includes its start position, so each step continues at bit + 1; starting at bit
  // again would find the same skill forever. A negative result means no set bit is left, and the
  // SKILLS bound stops before ids without skill data are looked up.
  for (int32_t bit = GmSkChoiceNextSet(unlocks, 0); bit >= 0 && (uint32_t)bit < SKILLS;
       bit = GmSkChoiceNextSet(unlocks, (uint32_t)bit + 1)) {
    uint32_t skill = (uint32_t)bit;
    const ConstSkill *s = ConstSkillGet(skill);
    // Both sides of the elite test are reduced to true or false, because the raw values differ:
    // the flag is 4 while m_elite is 1. An elite tome thus lists only elite skills, and a plain
    // one only the others.
    if (skill && s->profession == t->m_tomeProfession &&
        ((s->flags & SKILL_FLAG_ELITE) != 0) == (t->m_elite != 0))
      AddEntry(list, skill, KnownFlags(skill));
  }
  if (selection.skillId)
    Send(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, selection.skillId);
  // Runs last because it reads back whatever selection the list really has after the refill.
  TomeUpdateButton(t);
}

// Returns false before any child is created, and the caller then arranges the close. On success
// the fields are set first, then the children are made, and the list is filled last, as TomeFill
// needs both.
bool TomeCreate(Tome *t, const GmSkTomeCreate *rec) {
  // The tome's record comes from the server: a bad one closes the window.
  if (!rec || !rec->tomeItemId || rec->profession >= CHAR_PROFESSIONS) {
    LogMsgA(2, "skill tome: item %u, profession %u: no tome", rec ? rec->tomeItemId : 0,
            rec ? rec->profession : 0);
    return false;
  }
  t->m_tomeItemId = rec->tomeItemId;
  t->m_tomeProfession = rec->profession;
  t->m_elite = rec->elite ? 1 : 0;
  uint32_t frame = t->m_frameId;
  MakeButton(frame, GM_SK_TOME_CHILD_LEARN, STYLE_TOME_BUTTON, TEXT_LEARN);
  MakeButton(frame, GM_SK_TOME_CHILD_CANCEL, STYLE_TOME_BUTTON, TEXT_CANCEL);
  uint32_t list = FrameCreate(frame, 0, GM_SK_TOME_CHILD_LIST, GmCtlSkillListProc, nullptr, nullptr);
  Send(list, GM_CTL_SKILL_LIST_MSG_SET_ENTRY_MASK, LIST_MASK_TOME);
  Send(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, Controlled());
  Send(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, LIST_KIND_TOME);
  if (list) {
    const char16_t *name = TextEncodeId(GmSkChoiceSvc().professionName(rec->profession));
    const char16_t *title = TextEncodeIdArgs(t->m_elite ? TEXT_TOME_ELITE : TEXT_TOME_PLAIN,
                                             TEXT_PARAM_CODED_FIRST, name, 0u);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION, (void *)title, nullptr);
  }
  MakeText(frame, GM_SK_TOME_CHILD_TEXT, STYLE_TOME_TEXT, TextEncodeId(TEXT_TOME_INTRO));
  // The cases in GmSkTomeProc that lead to TomeUiMessage must name these same messages. There, the
  // profession and item messages may close the window, and the rest refill the list.
  for (uint32_t msg : std::initializer_list<uint32_t>{MSG_PROFESSIONS_SET, MSG_SKILL_COPIES, MSG_SKILL_LOCKED, MSG_SKILL_UNLOCKED,
                       MSG_ACCOUNT_UNLOCK, MSG_ACCOUNT_UNLOCKS, MSG_ITEM_REMOVED})
    FrameRegisterMessage(frame, msg);
  TomeFill(t);
  return true;
}

// Cancelling a tome only closes the window; unlike the capture window, there is no request to
// withdraw.
void TomeNotify(Tome *t, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case GM_SK_TOME_CHILD_LEARN:
      if (rec->notifyId == NOTIFY_CLICKED) {
        SkillListEntry selection = Selection(FrameGetChild(t->m_frameId, GM_SK_TOME_CHILD_LIST));
        ASSERT_MSG(selection.skillId, "selection.skillId");
        if (!selection.skillId)
          return;
        // The item id is read from the record before the frame is destroyed, because the record is
        // released with the frame.
        GmSkChoiceSvc().useTome(t->m_tomeItemId, selection.skillId);
        FrameDestroy(t->m_frameId);
      }
      break;
    case GM_SK_TOME_CHILD_CANCEL:
      if (rec->notifyId == NOTIFY_CLICKED)
        FrameDestroy(t->m_frameId);
      break;
    case GM_SK_TOME_CHILD_LIST:
      if (rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
        TomeUpdateButton(t);
      break;
    default:
      break;
  }
}

// The index counts 32-bit words, so index 2 reads the bytes from 8 to 11. Neither null nor length
// is checked; callers test param first and must know the message's layout.
uint32_t Word(const void *param, uint32_t index) {
  return ((const uint32_t *)param)[index];
}

void TomeUiMessage(Tome *t, uint32_t msgId, const void *param) {
  switch (msgId) {
    case MSG_PROFESSIONS_SET:
      // Closes only when the controlled agent has the tome's profession neither as primary nor as
      // secondary. For a tome of profession 3, a change to {5, 3} keeps the window and {5, 1}
      // closes it; other agents are ignored.
      if (param && Word(param, 0) == Controlled() && Word(param, 1) != t->m_tomeProfession &&
          Word(param, 2) != t->m_tomeProfession)
        FrameDestroy(t->m_frameId);
      break;
    case MSG_ITEM_REMOVED:
      if (param && Word(param, 1) == t->m_tomeItemId)
        FrameDestroy(t->m_frameId);
      break;
    default:
      // The remaining messages need no parameter, because the refill reads the current unlocks and
      // copies itself.
      TomeFill(t);
      break;
  }
}

void TomeLayout(uint32_t frame, const FrameLayoutRec *layout) {
  // Half a line of text is left free above and below. It is taken off before the buttons are
  // placed, so they sit above the lower gap.
  float margin = FrameGetFontHeight(frame) / 2;
  FrameRect r = {0, 0, layout->clientWidth, layout->clientHeight};
  FrameMarginsShrink(margin, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP, &r);
  PlaceButtons(frame, GM_SK_TOME_CHILD_LEARN, GM_SK_TOME_CHILD_CANCEL, TOME_BUTTON_MIN, &r);
  // Nothing is indented here, so the text can be placed in r directly, and the list then fills
  // what is left.
  if (uint32_t text = FrameGetChild(frame, GM_SK_TOME_CHILD_TEXT)) {
    FrameMarginsParams params = {};
    FrameMarginsPlace(text, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &r, &params);
  }
  if (uint32_t list = FrameGetChild(frame, GM_SK_TOME_CHILD_LIST))
    FrameMarginsPlace(list, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
}

// ---- Services ----------------------------------------------------------------------

const GmSkChoiceServices DEFAULT_SERVICES = {
    .controlledAgent = [] { return GmViewSvc().controlledAgent(); },
    .agentName = CharCliAgentGetName,
    .primaryProfession = CharCliAgentGetPrimaryProfession,
    .secondaryProfession = CharCliAgentGetSecondaryProfession,
    .professionName = ConstCharGetProfessionName,
    .skillCopies = CharCliSkillGetCopies,
    .barSlot = CharCliSkillBarGetSlot,
    .skillUnlocks = AccountCliGetSkillUnlocks,
    .capture = CharCliSkillCapture,
    .captureCancel = CharCliSkillCaptureCancel,
    .placeSelect = CharCliSkillPlaceSelect,
    .useTome = ItemCliUseTome,
};
// Never null: it starts at the defaults, and GmSkChoiceSetServices falls back to them, so
// GmSkChoiceSvc can dereference it unchecked.
const GmSkChoiceServices *s_services = &DEFAULT_SERVICES;
FrameProc s_tipProc = GmTipSkillProc;

}  // namespace

// Stores the pointer without copying, so the caller's table must stay alive while it is set. Null
// brings the defaults back, and the returned previous table lets a caller restore it later.
const GmSkChoiceServices *GmSkChoiceSetServices(const GmSkChoiceServices *services) {
  const GmSkChoiceServices *previous = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmSkChoiceServices *GmSkChoiceDefaultServices() {
  return &DEFAULT_SERVICES;
}

// Callers fetch this at each use and keep the reference for one call at most, so a swapped table
// also reaches windows that are already open.
const GmSkChoiceServices &GmSkChoiceSvc() {
  return *s_services;
}

// Follows the same pattern as GmSkChoiceSetServices: null selects GmTipSkillProc, and the old
// procedure is returned for restoring.
FrameProc GmSkChoiceSetTipProc(FrameProc proc) {
  FrameProc previous = s_tipProc;
  s_tipProc = proc ? proc : GmTipSkillProc;
  return previous;
}

// Sets a timer with no delay instead of destroying the frame on the spot, so a window can ask for
// its own close while it is still being created. The frame's procedure must answer the timer
// message by destroying the frame, as GmSkTomeProc does.
void GmSkChoiceCloseSoon(uint32_t frame) {
  FrameSetTimer(frame, 0, 0.0f);
}

// Splits the position into a 32-bit word and a mask that drops the lower bits. From 37, the search
// starts in word 1 with mask 0xFFFFFFE0, so bits 32 to 36 are passed over and 37 itself can be
// found. The remainder keeps the shift below 32, where it is defined.
int32_t GmSkChoiceNextSet(const CBitArray &bits, uint32_t from) {
  return bits.FindNextSet(from / 32, ~0u << (from % 32));
}

FrameProc GmSkChoiceTipProc() {
  return s_tipProc;
}

int32_t GmSkCaptureProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // The frame's record slot must exist and still be empty, since the new record is about to be
      // put there.
      ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
      Capture *c = CtlRecordCreate<Capture>(hdr);
      if (!c)
        break;
      c->m_frameId = frame;
      // On creation, param points to the caller's record pointer, not to the record, hence the
      // double indirection. A null record is allowed and handled by CaptureCreate.
      CaptureCreate(frame, param ? *(const GmSkCaptureCreate *const *)param : nullptr);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Capture>(hdr);
      break;
    // Closing the window by other means counts as cancelling the capture. Default handling still
    // follows and decides about the close.
    case FRAME_MSG_CLOSE_QUERY:
      GmSkChoiceSvc().captureCancel();
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // A notification without a live record is dropped, yet still reported as handled.
      if (param && CtlRecordGet<Capture>(hdr))
        CaptureNotify(frame, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        CaptureLayout(frame, (const FrameLayoutRec *)param);
      return 1;
    case MSG_SKILL_COPIES:
      if (param)
        CaptureSkillGained(frame, Word(param, 0));
      return 1;
    case MSG_CAPTURE_END:
      // The capture is already over at this point, so the window goes without sending a
      // cancellation.
      FrameDestroy(frame);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmSkTomeProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
    Tome *t = CtlRecordCreate<Tome>(hdr);
    if (!t)
      return FrameDefProc(hdr, param, extra);
    *t = {frame, 0, 0, 0};
    // Default creation runs before the children are built, and its result is kept so that it is
    // returned even when the tome is refused.
    int32_t result = FrameDefProc(hdr, param, extra);
    // A refused tome closes through the timer, so this creation message can finish while the frame
    // still exists.
    if (!TomeCreate(t, param ? *(const GmSkTomeCreate *const *)param : nullptr))
      GmSkChoiceCloseSoon(frame);
    return result;
  }
  Tome *t = CtlRecordGet<Tome>(hdr);
  // Messages that arrive while there is no record get default handling only, so the cases below
  // can use t unchecked.
  if (!t)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // t must not be used after this; only default handling follows.
      CtlRecordDestroy<Tome>(hdr);
      break;
    // The timer's id isn't examined, so any timer set on this frame closes it.
    case FRAME_MSG_TIMER:
      FrameDestroy(frame);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        TomeNotify(t, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        TomeLayout(frame, (const FrameLayoutRec *)param);
      return 1;
    case MSG_PROFESSIONS_SET:
    case MSG_SKILL_COPIES:
    case MSG_SKILL_LOCKED:
    case MSG_SKILL_UNLOCKED:
    case MSG_ACCOUNT_UNLOCK:
    case MSG_ACCOUNT_UNLOCKS:
    case MSG_ITEM_REMOVED:
      TomeUiMessage(t, hdr->msgId, param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
