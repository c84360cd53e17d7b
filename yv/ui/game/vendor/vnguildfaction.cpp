// The guild faction page: a member whose alliance sides with this NPC's
// faction gives 5,000 of the own faction points to it, after typing the
// own name. The page explains where the character stands and stays open
// after a contribution.
#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccreq.h"
#include "yv/chat/chat.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/vendor/vnguild_internal.h"
#include "yv/ui/game/vendor/vnitem_internal.h"

namespace {

// Runs a contribution page built from two frames: the page itself, which reads the guild service
// and decides what is shown, and a nested confirm frame, which compares the typed text with the
// character's name. The name reaches the page in a decoded text message, is stored there and
// pushed down to the confirm frame, which reports back when the match changes. The page keeps that
// match and the outstanding request as two flag bits. The contribute button needs the first set
// and the second clear, on top of eligibility. Points, guild and allegiance are not cached: stat
// and guild messages trigger a fresh read.
enum : uint32_t {
  TEXT_CONTRIBUTE = 1010,
  TEXT_CANCEL = 967,
  TEXT_EDIT_HINT = 1009,
  // An allegiance of this value suits either faction, see Leaning.
  NO_LEANING = 4,
  FACTIONS = 2,
  FEW_POINTS = 2500,
  CONFIRM_MSG_CAN_EXECUTE = 70,  // extra: uint32_t *
  CONFIRM_MSG_SET_NAME = 71,     // param: const char16_t *
  CONFIRM_NOTIFY_MATCH = 6,      // a: 0 or 1
  CONFIRM_NOTIFY_ENTER = 7,
  CONFIRM_NOTIFY_GET_NAME = 8,   // a: const char16_t ** to fill
  FLAG_MATCH = 1,
  // Set from the moment a contribution is sent until its result arrives. It blocks a second send
  // and disables the confirm frame.
  FLAG_ISSUED = 2,
  NAME = VN_ACCT_NAME_CHARS,
  STYLE_MOUSE_THROUGH = 0,
};

struct FactionText {
  uint32_t pointsStat, otherStat;
  uint32_t offer, canContribute, leaningToRival, fewPoints, allianceElsewhere, somePoints, noGuild;
  uint32_t heading, prompt;
};
// Filled by position, so a new field has to go in the same place in both rows. The two stat
// numbers are mirrored: row 0 reads stat 1 and also watches 3, row 1 the other way round.
const FactionText VN_FACTION_TEXT[FACTIONS] = {
    {1, 3, 1012, 1011, 1013, 1014, 1015, 1016, 1017, 1021, 1020},
    {3, 1, 1018, 31190, 31191, 31192, 31193, 31194, 31195, 1022, 1019},
};

// Never returns null: without an alliance leader, or without a name for it, the result is an empty
// string, so it can go straight into a text argument.
const char16_t *LeaderGuildName() {
  const uint32_t leader = VnGuildSvc().allianceLeader();
  const char16_t *name = leader ? VnGuildSvc().guildName(leader) : nullptr;
  return name ? name : u"";
}

uint32_t MarkupText(uint32_t parent, int32_t code, const char16_t *name) {
  uint32_t text = FrameCreate(parent, 0, code, CtlTextMlProc, nullptr, name);
  if (text)
    FrameSetMouseFlags(text, 0, (uint32_t)-1);
  return text;
}

// ---- Confirmation ------------------------------------------------------------------

struct Confirm {
  uint32_t m_frameId = 0;
  // Forced below FACTIONS at creation, because it indexes VN_FACTION_TEXT unchecked afterwards.
  uint32_t faction = 0;
  char16_t name[NAME + 1] = {};
};

uint32_t ConfirmEdit(const Confirm *c) {
  return FrameGetChild(c->m_frameId, VN_FACTION_CONFIRM_EDIT);
}

// An empty expected name is refused outright. Without that test an untouched edit would equal a
// name that is not known yet and count as confirmed.
bool Matches(const Confirm *c) {
  const uint32_t edit = ConfirmEdit(c);
  if (!edit || !c->name[0])
    return false;
  char16_t typed[NAME + 1] = {};
  CtlEditGetText(edit, NAME + 1, typed);
  return StrCmp(typed, c->name, NAME) == 0;
}

// The last result lives in the edit's user data, where it serves both as the old value to compare
// with and as the answer to CONFIRM_MSG_CAN_EXECUTE. The page hears about changes alone: typing
// one more wrong letter after a wrong one sends nothing.
void Compare(Confirm *c, bool tell) {
  const uint32_t edit = ConfirmEdit(c);
  const bool match = Matches(c);
  const bool was = edit && FrameGetUserData(edit) != 0;
  if (edit)
    FrameSetUserData(edit, match);
  if (tell && match != was)
    FrameNotifyParent(c->m_frameId, CONFIRM_NOTIFY_MATCH, (void *)(uintptr_t)match, nullptr);
}

// Takes a new expected name, rewrites the prompt and checks the text already typed against it. The
// check is silent, so a caller that depends on the match has to ask for it afterwards, as
// OnDecoded does.
void ConfirmSetName(Confirm *c, const char16_t *name) {
  if (!VnGuildCopyName(c->name, name, NAME + 1))
    c->name[0] = 0;  // a name past the fixed size never matches
  const FactionText &t = VN_FACTION_TEXT[c->faction];
  if (uint32_t prompt = FrameGetChild(c->m_frameId, VN_FACTION_CONFIRM_PROMPT))
    CtlTextMlSetCodedText(prompt, TextEncodeIdArgs(t.prompt, TEXT_PARAM_LITERAL_FIRST, c->name,
                                                   TEXT_PARAM_LITERAL_FIRST + 1, LeaderGuildName(), 0u));
  Compare(c, false);
}

// Measures the three children and, when asked, places them; both passes share the same sums, so
// the measured height and the layout agree. Coordinates grow upwards, so placing starts at the top
// and subtracts. With a font height of 12 and children of 20, 30 and 10, the edit is raised to 22,
// total is 102 and the result 110. The children then land at 86, 44 and 10, which leaves the last
// gap of 6 and the margin of 4 below the edit.
float ConfirmStack(uint32_t frame, float width, bool place) {
  const float font = FrameGetFontHeight(frame);
  const int32_t order[] = {VN_FACTION_CONFIRM_HEADING, VN_FACTION_CONFIRM_PROMPT, VN_FACTION_CONFIRM_EDIT};
  const float gaps[] = {font, font, font / 2};
  float heights[3] = {}, total = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    FramePoint size = {0, 0};
    if (uint32_t child = FrameGetChild(frame, order[i]))
      FrameMeasure(&size, child, {width - 8, 0});
    heights[i] = i == 2 ? std::max(size.y, 22.0f) : size.y;
    total += heights[i] + gaps[i];
  }
  if (place) {
    float top = total + 4;
    for (uint32_t i = 0; i < 3; ++i) {
      top -= heights[i];
      // The margin of 4 on both sides is taken off the width, and a frame narrower than 8 gives
      // zero instead of a negative width.
      FrameSetRect(FrameGetChild(frame, order[i]), {4, top}, {std::max(0.0f, width - 8), heights[i]});
      top -= gaps[i];
    }
  }
  return total + 8;
}

int32_t ConfirmProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      Confirm *c = CtlRecordCreate<Confirm>(hdr);
      if (!c)
        return result;
      const uint32_t frame = c->m_frameId = hdr->frameId;
      // The message carries a pointer to the creation argument, and that argument is the faction
      // number itself cast to a pointer, so one dereference yields the number.
      c->faction = param ? (uint32_t)(uintptr_t) * (void **)param : 0;
      if (c->faction >= FACTIONS)
        c->faction = 0;
      if (uint32_t heading = MarkupText(frame, VN_FACTION_CONFIRM_HEADING, nullptr)) {
        FrameSetTextStyle(heading, 8);
        CtlTextMlSetCodedText(heading, TextEncodeId(VN_FACTION_TEXT[c->faction].heading));
      }
      MarkupText(frame, VN_FACTION_CONFIRM_PROMPT, nullptr);
      if (uint32_t edit = FrameCreate(frame, 0x20000, VN_FACTION_CONFIRM_EDIT, UiCtlEditProc, nullptr, u"EditName")) {
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(NAME + 1), nullptr);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_CODED_HINT, (void *)TextEncodeId(TEXT_EDIT_HINT), nullptr);
      }
      const char16_t *name = nullptr;
      // The page answers with a pointer to its own buffer, which ConfirmSetName copies. While the
      // page is being built that buffer is still empty, so the frame starts without a match.
      FrameNotifyParent(frame, CONFIRM_NOTIFY_GET_NAME, &name, nullptr);
      ConfirmSetName(c, name);
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Confirm>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Creation and destruction are handled above because they make and free this record; the cases
  // below all rely on it.
  Confirm *c = CtlRecordGet<Confirm>(hdr);
  if (!c)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    // Answers with the result Compare stored last instead of reading the edit again. Without an
    // edit the answer is 0.
    case CONFIRM_MSG_CAN_EXECUTE:
      ASSERT_MSG(extra, "canExecute");
      if (extra)
        *(uint32_t *)extra = ConfirmEdit(c) ? FrameGetUserData(ConfirmEdit(c)) : 0;
      return 1;
    case CONFIRM_MSG_SET_NAME:
      ConfirmSetName(c, (const char16_t *)param);
      return 1;
    // Passes the state on to the edit, then lets the default handling see the message as well.
    case FRAME_MSG_ENABLE:
      if (uint32_t edit = ConfirmEdit(c))
        FrameEnable(edit, param != nullptr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      if (!n || n->childCode != VN_FACTION_CONFIRM_EDIT || n->notifyId < FRAME_NOTIFY_EX)
        break;
      if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
        Compare(c, true);
      } else if (n->notifyId >= CTL_EDIT_NOTIFY_ENTER && n->notifyId <= CTL_EDIT_NOTIFY_TAB) {
        // Each key in the range gives up the focus, but Enter with a matching text is the one that
        // goes on to the page. The match is taken before the focus changes.
        const bool enter = n->notifyId == CTL_EDIT_NOTIFY_ENTER && Matches(c);
        FrameSetFocus(0);
        if (enter)
          FrameNotifyParent(c->m_frameId, CONFIRM_NOTIFY_ENTER, nullptr, nullptr);
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        ConfirmStack(c->m_frameId, rec->clientWidth, true);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default runs first, so whatever it writes to desired is replaced below. The width is
      // taken as offered and just the height is computed.
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {rec->availWidth, ConfirmStack(c->m_frameId, rec->availWidth, false)};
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
  // Empty until OnDecoded stores the name. The confirm frame reads it through
  // CONFIRM_NOTIFY_GET_NAME.
  char16_t playerName[NAME + 1] = {};
  // Starts past the end of VN_FACTION_TEXT, so Create has to store a valid index before Points,
  // SituationText or the stat message uses it.
  uint32_t faction = 4;
  uint32_t flags = 0;
};

uint32_t Child(const Page *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

uint32_t Points(const Page *p) {
  return VnGuildSvc().stat(VN_FACTION_TEXT[p->faction].pointsStat);
}
// Both values start at 0, which is also a real faction number. Callers therefore test for a guild
// before they compare the result with a faction.
uint32_t AllianceFaction(uint32_t *points = nullptr) {
  uint32_t faction = 0, total = 0;
  VnGuildSvc().allianceFaction(&faction, &total);
  if (points)
    *points = total;
  return faction;
}
bool Leaning(const Page *p) {
  const uint32_t leaning = VnGuildSvc().allegiance();
  return leaning == NO_LEANING || leaning == p->faction;
}
bool Allied(const Page *p) {
  return VnGuildSvc().guildId() != 0 && Leaning(p) && AllianceFaction() == p->faction;
}
// The same conditions under which SituationText picks canContribute. A change to one has to be
// made in the other, or the text and the controls will disagree.
bool Eligible(const Page *p) {
  return Allied(p) && (uint64_t)Points(p) >= (uint64_t)VN_FACTION_CONTRIBUTION;
}

// The first obstacle in this order wins, so a character without a guild who leans to the rival is
// told about the leaning. Once all three tests pass, the points decide: 2,499 gives fewPoints,
// 2,500 to 4,999 somePoints, and 5,000 canContribute.
uint32_t SituationText(const Page *p) {
  const FactionText &t = VN_FACTION_TEXT[p->faction];
  const uint64_t points = Points(p);
  if (!Leaning(p))
    return t.leaningToRival;
  if (!VnGuildSvc().guildId())
    return t.noGuild;
  if (AllianceFaction() != p->faction)
    return t.allianceElsewhere;
  if (points < FEW_POINTS)
    return t.fewPoints;
  return points < VN_FACTION_CONTRIBUTION ? t.somePoints : t.canContribute;
}

// All situation texts get the same arguments in the same slots, so a text can be swapped for
// another without touching this call. The player's name is one of them, which is why OnDecoded
// runs this again.
void UpdateSituation(Page *p) {
  uint32_t alliancePoints = 0;
  AllianceFaction(&alliancePoints);
  if (uint32_t text = Child(p, VN_FACTION_CHILD_SITUATION))
    CtlTextMlSetCodedText(text, TextEncodeIdArgs(SituationText(p), TEXT_PARAM_NUM_FIRST, alliancePoints,
                                                 TEXT_PARAM_NUM_FIRST + 1, Points(p), TEXT_PARAM_NUM_FIRST + 2,
                                                 (uint32_t)VN_FACTION_CONTRIBUTION, TEXT_PARAM_LITERAL_FIRST,
                                                 p->playerName, TEXT_PARAM_LITERAL_FIRST + 1, LeaderGuildName(), 0u));
}

void UpdateContribute(Page *p) {
  if (uint32_t button = Child(p, VN_FACTION_CHILD_CONTRIBUTE)) {
    const bool eligible = Eligible(p);
    FrameShow(button, eligible);
    // Tests both bits at once: flags of 1 (match alone) enable the button, while 0, 2 and 3 do
    // not.
    FrameEnable(button, eligible && (p->flags & (FLAG_MATCH | FLAG_ISSUED)) == FLAG_MATCH);
  }
}

// Derives everything from the service and the flags, so it can follow any change and be repeated
// freely. A new layout is requested just when the offer or the confirm frame appears or
// disappears.
void Refresh(Page *p) {
  bool relayout = false;
  const bool allied = Allied(p), eligible = Eligible(p);
  if (uint32_t offer = Child(p, VN_FACTION_CHILD_OFFER); offer && FrameIsShown(offer) != allied) {
    FrameShow(offer, allied);
    relayout = true;
  }
  UpdateSituation(p);
  if (uint32_t confirm = Child(p, VN_FACTION_CHILD_CONFIRM)) {
    if (FrameIsShown(confirm) != eligible) {
      FrameShow(confirm, eligible);
      relayout = true;
    }
    // The name cannot be edited while a request is outstanding.
    FrameEnable(confirm, eligible && !(p->flags & FLAG_ISSUED));
  }
  UpdateContribute(p);
  if (relayout)
    FrameRecalcLayout(p->m_frameId);
}

void Create(Page *p, const VendorServiceRecord *r) {
  ASSERT_MSG(r && r->kind == VN_KIND_GUILD_ADJUST_FACTION,
             "service.service == CHAR_TRANSACTION_GUILD_ADJUST_FACTION");
  const uint32_t faction = VnGuildRecordWord(r, 4);
  // The server names the faction: one past the table shows the first.
  if (faction >= FACTIONS)
    LogMsgA(2, "vendor: faction %u past the table shown as faction 0", faction);
  p->faction = faction < FACTIONS ? faction : 0;
  const uint32_t frame = p->m_frameId;
  const FactionText &t = VN_FACTION_TEXT[p->faction];
  if (uint32_t offer = VnGuildText(frame, 0, VN_FACTION_CHILD_OFFER,
                                   TextEncodeIdArgs(t.offer, TEXT_PARAM_NUM_FIRST, (uint32_t)VN_FACTION_CONTRIBUTION,
                                                    TEXT_PARAM_NUM_FIRST + 1, (uint32_t)VN_FACTION_CONTRIBUTION, 0u)))
    FrameSetTextStyle(offer, 3);
  MarkupText(frame, VN_FACTION_CHILD_SITUATION, u"TxtSituation");
  // Creating this frame calls back into OnNotify for the name. That works because the record, its
  // frame id and the faction are already set.
  FrameCreate(frame, 0, VN_FACTION_CHILD_CONFIRM, ConfirmProc, (void *)(uintptr_t)p->faction, u"Confirm");
  if (uint32_t contribute = VnGuildButton(frame, VN_FACTION_CHILD_CONTRIBUTE, TEXT_CONTRIBUTE, u"BtnContribute"))
    FrameEnable(contribute, false);
  VnGuildButton(frame, VN_FACTION_CHILD_CANCEL, TEXT_CANCEL, u"BtnCancel");
  // Without the character's name nothing typed can match.
  const char16_t *display = VnGuildSvc().playerDisplayName(VnGuildSvc().playerId());
  // The decoded name comes back as FRAME_MSG_DECODED_TEXT and is handled by OnDecoded.
  if (display)
    FrameSetCodedText(frame, display, 0);
  Refresh(p);
  // Refresh has set the starting state; from here on these messages keep it current.
  const uint32_t messages[] = {UI_MSG_CHAR_STAT_CHANGED, UI_MSG_CHAR_VENDOR_OPEN, UI_MSG_CHAR_VENDOR_CLOSE,
                               UI_MSG_GUILD_OWN,         UI_MSG_GUILD_CLEARED,    UI_MSG_GUILD_FACTION};
  for (uint32_t msg : messages)
    FrameRegisterMessage(frame, msg);
  FrameSetFormName(frame, u"VnGuildAdjustFaction");
}

void OnDecoded(Page *p, const FrameDecodedText *decoded) {
  char16_t plain[64] = {};
  if (decoded && decoded->text)
    ChatGetPlainName(plain, decoded->text, 64);
  // A name past the fixed size is left empty: nothing can match it.
  VnGuildCopyName(p->playerName, plain, NAME + 1);
  UpdateSituation(p);
  uint32_t can = 0;
  // Setting the name sends no match notification, so the page has to ask. This matters when the
  // name was typed before the decoded one arrived.
  if (uint32_t confirm = Child(p, VN_FACTION_CHILD_CONFIRM)) {
    FrameSendMessage(confirm, CONFIRM_MSG_SET_NAME, p->playerName, nullptr);
    FrameSendMessage(confirm, CONFIRM_MSG_CAN_EXECUTE, nullptr, &can);
  }
  p->flags = (p->flags & ~(uint32_t)FLAG_MATCH) | (can ? (uint32_t)FLAG_MATCH : 0u);
  UpdateContribute(p);
}

void Contribute(Page *p) {
  if (p->flags & FLAG_ISSUED)
    return;
  // Set before the request goes out. OnResult drops results while this flag is clear, so an answer
  // delivered inside the call would otherwise be lost and the page would stay locked.
  p->flags |= FLAG_ISSUED;
  Refresh(p);
  VnGuildSvc().contribute(0, p->faction, VN_FACTION_CONTRIBUTION);
}

void OnNotify(Page *p, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_FACTION_CHILD_CONTRIBUTE:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Contribute(p);
      break;
    case VN_FACTION_CHILD_CANCEL:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_FACTION_CHILD_CONFIRM:
      if (n->notifyId == CONFIRM_NOTIFY_MATCH) {
        p->flags = (p->flags & ~(uint32_t)FLAG_MATCH) | (n->a ? (uint32_t)FLAG_MATCH : 0u);
        UpdateContribute(p);
      } else if (n->notifyId == CONFIRM_NOTIFY_ENTER) {
        // Enter is turned into a click on the button, so Contribute keeps a single caller.
        VnSend(Child(p, VN_FACTION_CHILD_CONTRIBUTE), CTL_BTN_MSG_CLICK, 0);
      } else if (n->notifyId == CONFIRM_NOTIFY_GET_NAME && n->a) {
        *(const char16_t **)n->a = p->playerName;
      }
      break;
    default:
      break;
  }
}

// Either vendor message ends the request, but just the open message carries an error to show, in
// the second word. A result for another kind of service, or one that arrives with no request
// outstanding, is ignored.
void OnResult(Page *p, uint32_t msgId, void *param) {
  const uint32_t *words = VnGuildResultOf(VN_KIND_GUILD_ADJUST_FACTION, param);
  if (!words || !(p->flags & FLAG_ISSUED))
    return;
  p->flags &= ~FLAG_ISSUED;
  // The typed name and its match are kept, so another contribution can follow at once if the
  // points still suffice.
  Refresh(p);
  if (msgId == UI_MSG_CHAR_VENDOR_OPEN)
    VnGuildError(p->m_frameId, VN_FACTION_CHILD_ERROR,
                 TextEncodeId(VnTransactErrorText(VN_KIND_GUILD_ADJUST_FACTION, words[1])));
}

void Layout(Page *p, const FrameLayoutRec *rec) {
  VnGuildLayout l(p->m_frameId, rec);
  l.Top(Child(p, VN_FACTION_CHILD_SITUATION));
  l.Top(Child(p, VN_FACTION_CHILD_OFFER));
  l.Buttons(Child(p, VN_FACTION_CHILD_CANCEL), Child(p, VN_FACTION_CHILD_CONTRIBUTE), 120);
  l.Top(Child(p, VN_FACTION_CHILD_CONFIRM), 0);
}

}  // namespace

int32_t VnGuildFactionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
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
      // Withdraws the name request made in Create before the record is freed.
      FrameCancelCodedText(hdr->frameId);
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
    case FRAME_MSG_DECODED_TEXT:
      OnDecoded(p, (const FrameDecodedText *)param);
      return 1;
    case UI_MSG_CHAR_STAT_CHANGED:
      // Other stats leave the page alone. Both table rows name the same two stats, so the test
      // comes out the same for either faction.
      if (const auto *words = (const uint32_t *)param;
          words && (words[0] == VN_FACTION_TEXT[p->faction].pointsStat ||
                    words[0] == VN_FACTION_TEXT[p->faction].otherStat))
        Refresh(p);
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      OnResult(p, hdr->msgId, param);
      break;
    case UI_MSG_GUILD_OWN:
    case UI_MSG_GUILD_CLEARED:
    case UI_MSG_GUILD_FACTION:
      Refresh(p);
      break;
    case VN_MSG_TAB_SWITCHED:
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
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
