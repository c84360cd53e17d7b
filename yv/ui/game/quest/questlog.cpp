// The quest log window: the list of quests, the details view of the
// selected one, the abandon button and its confirmation.
#include <cmath>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "yv/char/cli/ccchal.h"
#include "yv/char/cli/ccreq.h"
#include "yv/const/const.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/quest/quest.h"
#include "yv/ui/game/quest/quest_internal.h"
#include "yv/ui/uiwindow.h"

namespace {

// Keeps the quest list, the details page and the abandon button in step with one selected quest.
// Changes enter from two sides, client messages through OnUiMessage and the player's clicks
// through OnChildNotify, and meet in Select, which swaps the page and refreshes the button. All
// quest data is reached through a table of service functions that can be replaced. Abandoning runs
// from the button to a dialog that holds the tag, and from there to the service; the entry leaves
// the list only with the removal message. The shared helpers at the end convert between tags and
// item codes and check server texts.
enum : uint32_t {
  TEXT_OK = 23,
  TEXT_CANCEL = 24,
  TEXT_ABANDON = 1117,
  TEXT_ABANDON_QUESTION = 1118,
  TEXT_NOT_IN_OUTPOST = 1119,
  TEXT_LIST_CAPTION = 1120,
  TEXT_DETAILS_CAPTION = 1128,
  TEXT_NO_ABANDON = 73947,

  STYLE_VIEW = 0x20100,
  STYLE_BUTTON = 0x20100,
  STYLE_CAPTION = 0x90100,
  STYLE_CONFIRM = 0x89000,  // OK and cancel, first icon
  CAPTION_TEXT_STYLE = 8,
  MISSION_NAME_WORD = 29,  // the name text id in a map's record
};
// The size a log opens at before the player has placed it.
constexpr FramePoint DEFAULT_SIZE = {380, 460};

// Each of these also needs a case in QuestLogProc, which forwards it, and in OnUiMessage, which
// acts on it.
const uint32_t UI_MESSAGES[] = {UI_MSG_CHAR_CHALLENGE_ADDED, UI_MSG_CHAR_CHALLENGE_REMOVED,
                                UI_MSG_CHAR_CHALLENGE_SET_ACTIVE, UI_MSG_CHAR_QUEST_INFO_ADDED};

// The starting table, and the fallback for any function that QuestSetServices is not given. Every
// member has to stay a plain function pointer, because that function copies the table as an array
// of pointers; the lambda captures nothing and so converts to one.
const QuestServices DEFAULT_SERVICES = {
    .challengeEnum = CharCliChallengeEnum,
    .challengeGetText = CharCliChallengeGetText,
    .challengeGetDescription = CharCliChallengeGetDescription,
    .challengeGetActive = CharCliChallengeGetActive,
    .challengeSetActive = CharCliChallengeSetActive,
    .challengeClearActive = CharCliChallengeClearActive,
    .challengeAbandon = CharCliChallengeAbandon,
    .challengeRequestDescription = CharCliChallengeRequestDescription,
    .questInfoEnum = CharCliQuestInfoEnum,
    .questInfoGet = CharCliQuestInfoGet,
    .missionMap = MissionCliGetMap,
    .missionId = MissionCliGetMissionId,
    .mapName = [](uint32_t map) -> const char16_t * {
      // The server names the map: one past the table has no name.
      if (map >= MISSIONS)
        return nullptr;
      // The record holds a text id, which still has to be encoded. The range check above keeps the
      // table lookup in bounds.
      return TextEncodeId(ConstMissionGetClientData(map)->words[MISSION_NAME_WORD]);
    },
};
QuestServices s_services = DEFAULT_SERVICES;

class CQuestLog : public CUiWindow {
public:
  void OnCreate(void *) override {
    const uint32_t frame = m_frameId;
    if (uint32_t button =
            FrameCreate(frame, STYLE_BUTTON, QUEST_LOG_CHILD_ABANDON, UiCtlBtnProc, nullptr, nullptr)) {
      FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_COMPACT, 0);
      CtlBtnSetCodedText(button, TextEncodeId(TEXT_ABANDON));
    }
    const CtlViewPage list = {0, QuestListProc, nullptr};
    if (uint32_t view = FrameCreate(frame, STYLE_VIEW, QUEST_LOG_CHILD_LIST, UiCtlViewProc,
                                    (void *)&list, nullptr))
      FrameAddClass(view, UiCtlPanelProc, UI_PANEL_DARK);
    Caption(QUEST_LOG_CHILD_LIST_CAPTION, TEXT_LIST_CAPTION);
    Caption(QUEST_LOG_CHILD_DETAILS_CAPTION, TEXT_DETAILS_CAPTION);
    // Created without a page; Select puts in the first one.
    FrameCreate(frame, STYLE_VIEW, QUEST_LOG_CHILD_DETAILS, UiCtlViewProc, nullptr, nullptr);

    const QuestServices &svc = QuestSvc();
    uint32_t cursor = 0;
    // The cursor starts at 0 and is advanced by the service until it returns CHAR_CHALLENGE_NONE.
    // The list must be filled before the selection below, since it ignores a quest it has no group
    // for.
    for (uint32_t id; (id = svc.challengeEnum(&cursor)) != CHAR_CHALLENGE_NONE;)
      if (QuestChallengeListable(id))
        AddToList({QUEST_TYPE_CHALLENGE, id});
    // However many quest infos there are, they make one mission entry, and its challengeCode is
    // always -1 so that tags compare equal.
    const bool mission = QuestHasMissionQuest();
    if (mission)
      AddToList({QUEST_TYPE_MISSION, (uint32_t)-1});

    uint32_t active = 0, map = 0;
    CharCliPosition position = {};
    const bool hasActive = svc.challengeGetActive(&active, &position, &map);
    // Only a position that is infinite on both axes counts as unmarked.
    const bool marked = !std::isinf(position.x) || !std::isinf(position.y);
    // An active challenge without a marker gives way to the mission quest: at (inf, inf) the
    // mission is selected if there is one, otherwise the challenge still is.
    if (hasActive && QuestChallengeListable(active) && (marked || !mission))
      Select({QUEST_TYPE_CHALLENGE, active}, true);
    else if (mission)
      Select({QUEST_TYPE_MISSION, (uint32_t)-1}, true);
    // Needed when no quest was selected above, as the button would otherwise keep its state from
    // creation.
    UpdateAbandon();
    for (uint32_t msg : UI_MESSAGES)
      FrameRegisterMessage(frame, msg);
  }

  void OnUiMessage(uint32_t msg, const void *param) {
    switch (msg) {
      case UI_MSG_CHAR_CHALLENGE_ADDED: {
        // A missing notice turns into CHAR_CHALLENGE_NONE, which QuestChallengeListable turns down
        // without logging.
        const uint32_t id = param ? ((const CharCliChallengeNotice *)param)->id : CHAR_CHALLENGE_NONE;
        if (!QuestChallengeListable(id))
          return;
        // Added before it is selected, because the list can only select a quest it holds. Adding
        // one that is already there changes nothing.
        AddToList({QUEST_TYPE_CHALLENGE, id});
        Select({QUEST_TYPE_CHALLENGE, id}, true);
        return;
      }
      case UI_MSG_CHAR_CHALLENGE_REMOVED: {
        const uint32_t id = param ? *(const uint32_t *)param : CHAR_CHALLENGE_NONE;
        if (!QuestChallengeListable(id))
          return;
        const QuestTag tag = {QUEST_TYPE_CHALLENGE, id};
        FrameSendMessage(Child(QUEST_LOG_CHILD_LIST), QUEST_LIST_MSG_REMOVE, (void *)&tag, nullptr);
        // An open confirmation for the removed quest is closed, so it cannot be confirmed any
        // more; one for another quest stays. The tag is preset to none, so a dialog that does not
        // answer never matches.
        if (uint32_t confirm = Child(QUEST_LOG_CHILD_CONFIRM)) {
          QuestTag stored = {QUEST_TYPE_NONE, (uint32_t)-1};
          FrameSendMessage(confirm, QUEST_ABANDON_MSG_GET_TAG, nullptr, &stored);
          if (QuestTagEqual(stored, tag))
            FrameDestroy(confirm);
        }
        return;
      }
      case UI_MSG_CHAR_CHALLENGE_SET_ACTIVE: {
        const uint32_t id = param ? ((const CharCliChallengeNotice *)param)->id : CHAR_CHALLENGE_NONE;
        if (QuestChallengeListable(id))
          Select({QUEST_TYPE_CHALLENGE, id}, true);
        return;
      }
      case UI_MSG_CHAR_QUEST_INFO_ADDED: {
        AddToList({QUEST_TYPE_MISSION, (uint32_t)-1});
        // The mission quest takes the selection only if nothing has it, so what the player is
        // reading stays. Repeated notices are harmless, as the group ignores a second mission
        // entry.
        if (Selected().questType == QUEST_TYPE_NONE)
          Select({QUEST_TYPE_MISSION, (uint32_t)-1}, true);
        return;
      }
      default:
        return;
    }
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n || n->notifyId < FRAME_NOTIFY_EX)
      return;
    switch (n->childCode) {
      case QUEST_LOG_CHILD_LIST:
        if (n->notifyId == QUEST_LIST_NOTIFY_DESELECTED) {
          // The list reported this change itself, so it is not told again; doing so could bounce
          // between the two.
          Select({QUEST_TYPE_NONE, (uint32_t)-1}, false);
        } else if (n->notifyId == QUEST_LIST_NOTIFY_SELECTED && n->a) {
          // Copied because the pointer leads to a local of the quest group that sent the notice.
          const QuestTag tag = *(const QuestTag *)n->a;
          Select(tag, false);
          // Only selections reported by the list get here; Select by itself does not touch the
          // server's active quest.
          PickActive(tag);
        }
        return;
      case QUEST_LOG_CHILD_ABANDON:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
          AbandonPressed();
        return;
      case QUEST_LOG_CHILD_CONFIRM:
        // The childId is the dialog's frame, from which AbandonConfirmed reads the tag.
        if (n->notifyId == DLG_MSG_NOTIFY_OK)
          AbandonConfirmed(n->childId);
        return;
      default:
        return;
    }
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    const float w = layout->clientWidth, h = layout->clientHeight;
    // Placed from the top edge down; the frame system's y runs upward.
    auto place = [h](uint32_t child, float x, float top, FramePoint size) {
      // With a height of 460, a frame 20 high at top 4 gets y = 460 - 4 - 20 = 436.
      FrameSetRect(child, {x, h - top - size.y}, size);
    };
    float y = 0;
    if (uint32_t caption = Child(QUEST_LOG_CHILD_LIST_CAPTION)) {
      FramePoint size;
      FrameMeasure(&size, caption, {w, h});
      place(caption, 0, 0, {w, size.y});
      y = size.y;
    }
    y += 4;
    // The list may use up to 40 percent of what is left: at height 460 with a caption of 20, y is
    // 24 and the band is 436 * 0.4 = 174.4. A window too small for the caption gives a band of 0,
    // not a negative one.
    const float band = (h - y > 0 ? h - y : 0) * 0.4f;
    float next = y + band;
    if (uint32_t list = Child(QUEST_LOG_CHILD_LIST)) {
      FramePoint size;
      FrameMeasure(&size, list, {w - 4, band});
      // The list takes its own height within the band but at least 80: content of 50 gives 80,
      // content of 300 gives 174.4. The minimum wins even when the band is smaller.
      float height = size.y < band ? size.y : band;
      if (height < 80)
        height = 80;
      place(list, 2, y, {w - 4, height});
      // Follows the height actually used, so a short list lets the details start higher up.
      next = y + height;
    }
    y = next + 4;
    // The button and the details caption share one row, whose height is the taller of the two: 22
    // and 18 give 22, and the details begin 27 below its top. A hidden button takes no room.
    float row = 0;
    const uint32_t button = Child(QUEST_LOG_CHILD_ABANDON);
    if (button && FrameIsShown(button)) {
      FramePoint size;
      FrameMeasure(&size, button, {w, h});
      if (size.x < 100)
        size.x = 100;
      place(button, w - size.x, y, size);
      row = size.y;
    }
    if (uint32_t caption = Child(QUEST_LOG_CHILD_DETAILS_CAPTION)) {
      FramePoint size;
      FrameMeasure(&size, caption, {w, h});
      place(caption, 0, y, {w, size.y});
      if (size.y > row)
        row = size.y;
    }
    y += row + 5;
    // Takes all the remaining height, or none if the parts above have used it up.
    if (uint32_t details = Child(QUEST_LOG_CHILD_DETAILS))
      place(details, 0, y, {w, h - y > 0 ? h - y : 0});
  }

private:
  uint32_t Child(int32_t code) const { return FrameGetChild(m_frameId, code); }

  void Caption(int32_t code, uint32_t text) {
    if (uint32_t caption = FrameCreate(m_frameId, STYLE_CAPTION, code, CtlTextProc,
                                       (void *)TextEncodeId(text), nullptr)) {
      FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
      CtlTextSetColor(caption, QUEST_COLOR_CAPTION);
    }
  }

  void AddToList(const QuestTag &tag) {
    FrameSendMessage(Child(QUEST_LOG_CHILD_LIST), QUEST_LIST_MSG_ADD, (void *)&tag, nullptr);
  }

  // The list is the one holder of the selection; the window keeps no copy that could drift from
  // it.
  QuestTag Selected() const {
    QuestTag tag = {QUEST_TYPE_NONE, (uint32_t)-1};
    if (uint32_t list = Child(QUEST_LOG_CHILD_LIST))
      FrameSendMessage(list, QUEST_LIST_MSG_GET_SELECTED, nullptr, &tag);
    return tag;
  }

  // With tellList the window starts the change and the list has to follow; without it the list has
  // already changed. If the list reports back during the first call, the nested Select switches
  // the page and the outer one then finds it already showing.
  void Select(const QuestTag &tag, bool tellList) {
    if (tellList)
      FrameSendMessage(Child(QUEST_LOG_CHILD_LIST), QUEST_LIST_MSG_SELECT, (void *)&tag, nullptr);
    if (!FrameIsValid(m_frameId))
      return;
    const uint32_t details = Child(QUEST_LOG_CHILD_DETAILS);
    // Stays at none when there is no page, so selecting nothing while nothing is shown ends at the
    // comparison below.
    QuestTag shown = {QUEST_TYPE_NONE, (uint32_t)-1};
    if (uint32_t page = details ? CtlViewGetPage(details) : 0)
      FrameSendMessage(page, QUEST_PAGE_MSG_GET_TAG, nullptr, &shown);
    // A page that already shows this quest is kept instead of being built anew.
    if (QuestTagEqual(shown, tag))
      return;
    if (details) {
      // A tag without a quest has no procedure, which empties the view.
      const FrameProc proc = tag.questType == QUEST_TYPE_CHALLENGE ? QuestChallengePageProc
                             : tag.questType == QUEST_TYPE_MISSION ? QuestMissionPageProc
                                                                   : nullptr;
      const CtlViewPage page = {0, proc, (void *)&tag};
      CtlViewSetPage(details, proc ? &page : nullptr);
    }
    UpdateAbandon();
  }

  // The player's pick becomes the server's active quest; the mission
  // quest stands for none.
  void PickActive(const QuestTag &tag) {
    const QuestServices &svc = QuestSvc();
    if (tag.questType == QUEST_TYPE_MISSION) {
      svc.challengeClearActive();
    } else if (tag.questType == QUEST_TYPE_CHALLENGE) {
      uint32_t active = 0, map = 0;
      CharCliPosition position = {};
      // A quest that is already active is not sent again; otherwise a selection made in response
      // to the server could be echoed back to it.
      if (!svc.challengeGetActive(&active, &position, &map) || active != tag.challengeCode)
        svc.challengeSetActive(tag.challengeCode);
    }
  }

  void UpdateAbandon() {
    const uint32_t button = Child(QUEST_LOG_CHILD_ABANDON);
    if (!button)
      return;
    // Read from the list rather than passed in, so the list's selection must be up to date before
    // this is called.
    const QuestTag tag = Selected();
    const QuestAbandonState state =
        QuestAbandonStateOf(tag, QuestChallengeFlags(tag), QuestSvc().missionMap());
    FrameShow(button, state.shown);
    FrameEnable(button, state.enabled);
    if (state.tooltip) {
      const char16_t *coded = TextEncodeId(state.tooltip);
      uint32_t length = 0;
      while (coded[length])
        ++length;
      // The size is in bytes and includes the ending zero: a text of 5 units gives (5 + 1) * 2 =
      // 12.
      FrameSetTooltip(button, 0, UiTipTextProc, (void *)coded, (length + 1) * sizeof(char16_t));
      FrameSetTooltipPlacement(button, FRAME_TIP_RIGHT, FRAME_TIP_LEFT, {0, 0});
    } else {
      FrameClearTooltip(button);
    }
    // Whether the button is shown affects the row height that OnLayout computes.
    FrameRecalcLayout(m_frameId);
  }

  // The button may be pressed in the moment the map changes: outside an
  // outpost the press does nothing but show the button's new state.
  void AbandonPressed() {
    if (QuestSvc().missionMap() != MISSION_MAP_OUTPOST) {
      LogMsgA(2, "quest log: abandon pressed outside an outpost, ignored");
      UpdateAbandon();
      return;
    }
    // Only one confirmation exists at a time; a second press replaces the first dialog.
    if (uint32_t old = Child(QUEST_LOG_CHILD_CONFIRM))
      FrameDestroy(old);
    const uint32_t box = FrameCreate(m_frameId, STYLE_CONFIRM, QUEST_LOG_CHILD_CONFIRM,
                                     QuestAbandonDialogProc,
                                     (void *)TextEncodeId(TEXT_ABANDON_QUESTION), nullptr);
    if (!box)
      return;
    FrameAddClass(box, UiCtlDlgProc, 0);
    DlgMsgSetOkText(box, TextEncodeId(TEXT_OK));
    DlgMsgSetCancelText(box, TextEncodeId(TEXT_CANCEL));
    // The quest is fixed at the moment of the press, so moving the selection while the dialog is
    // open does not change what gets abandoned.
    const QuestTag tag = Selected();
    FrameSendMessage(box, QUEST_ABANDON_MSG_SET_TAG, (void *)&tag, nullptr);
  }

  void AbandonConfirmed(uint32_t box) {
    QuestTag tag = {QUEST_TYPE_NONE, (uint32_t)-1};
    FrameSendMessage(box, QUEST_ABANDON_MSG_GET_TAG, nullptr, &tag);
    // Also ends here when the dialog gave no tag, since the preset is none.
    if (tag.questType != QUEST_TYPE_CHALLENGE)
      return;
    // Checked again because the map may have changed between the press and the confirmation.
    if (QuestSvc().missionMap() != MISSION_MAP_OUTPOST) {
      LogMsgA(2, "quest log: abandon confirmed outside an outpost, not sent");
      UpdateAbandon();
      return;
    }
    // The entry stays until the server's removal arrives.
    QuestSvc().challengeAbandon(tag.challengeCode);
  }
};

// Adds to the message box only the quest it asks about. The tag starts as none, so a confirmation
// before QUEST_ABANDON_MSG_SET_TAG sends nothing.
class CQuestAbandonDialog : public CUiWindow {
public:
  QuestTag m_tag = {QUEST_TYPE_NONE, (uint32_t)-1};
};

}  // namespace

// ---- Shared helpers ---------------------------------------------------------------

bool QuestTagEqual(const QuestTag &a, const QuestTag &b) {
  // The code is compared for missions too, so every mission tag has to carry the same -1.
  return a.questType == b.questType && a.challengeCode == b.challengeCode;
}

// The limit keeps an id within the range of item codes that QuestEntryCode can form, so ids are
// tested here before they become tags. CHAR_CHALLENGE_NONE is an ordinary absence and is not
// logged.
bool QuestChallengeListable(uint32_t id) {
  if (id < QUEST_CHALLENGE_ID_LIMIT)
    return true;
  if (id != CHAR_CHALLENGE_NONE)
    LogMsgA(2, "quest log: challenge id %u has no entry code, not listed", id);
  return false;
}

// One step of the enumeration from a fresh cursor is enough to tell whether there are any.
bool QuestHasMissionQuest() {
  uint32_t cursor = 0;
  return QuestSvc().questInfoEnum(&cursor) != CHAR_CHALLENGE_NONE;
}

// Gives 0 for anything but a challenge, and also when the service fills nothing in.
uint32_t QuestChallengeFlags(const QuestTag &tag) {
  if (tag.questType != QUEST_TYPE_CHALLENGE)
    return 0;
  CharCliChallengeText text = {};
  QuestSvc().challengeGetText(tag.challengeCode, &text);
  return text.flags;
}

// Hands back the same pointer, not a copy, or null for a text that is missing, empty or invalid.
// Only the invalid one is logged.
const char16_t *QuestValidCoded(const char16_t *coded) {
  if (!coded || !coded[0])
    return nullptr;
  if (TextValidateCoded(coded))
    return coded;
  LogMsgA(2, "quest log: a quest text from the server is not a valid coded text");
  return nullptr;
}

// May be null, when the map has no name or an invalid one; QuestGroupOf then uses text 1.
const char16_t *QuestMissionName() {
  const QuestServices &svc = QuestSvc();
  return QuestValidCoded(svc.mapName(svc.missionId()));
}

// Missions get 0 and challenges are shifted up by QUEST_ITEM_CODE_CHALLENGE_FIRST, so challenge 5
// becomes that base plus 5. QuestTagOfEntryCode undoes this, and the two have to change together.
// A tag without a quest has no code.
uint32_t QuestEntryCode(const QuestTag &tag) {
  switch (tag.questType) {
    case QUEST_TYPE_CHALLENGE:
      ASSERT_MSG(tag.challengeCode < QUEST_CHALLENGE_ID_LIMIT,
                 "questTag.challengeCode < (ITEM_CODE_CHALLENGE_TERM - ITEM_CODE_CHALLENGE_FIRST)");
      return tag.challengeCode + QUEST_ITEM_CODE_CHALLENGE_FIRST;
    case QUEST_TYPE_MISSION:
      return 0;
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'questTag.questType'");
  }
}

QuestTag QuestTagOfEntryCode(uint32_t code) {
  if (code >= QUEST_ITEM_CODE_CHALLENGE_FIRST)
    return {QUEST_TYPE_CHALLENGE, code - QUEST_ITEM_CODE_CHALLENGE_FIRST};
  return {QUEST_TYPE_MISSION, (uint32_t)-1};
}

// The order decides which reason is given: a quest that can never be abandoned shows
// TEXT_NO_ABANDON outside an outpost too, not the hint about the outpost. The current map's
// challenges and the mission quest show no button at all.
QuestAbandonState QuestAbandonStateOf(const QuestTag &selected, uint32_t flags, uint32_t map) {
  if (selected.questType != QUEST_TYPE_CHALLENGE || (flags & QUEST_FLAG_CURRENT_MAP))
    return {false, false, 0};
  if (flags & QUEST_FLAG_NO_ABANDON)
    return {true, false, TEXT_NO_ABANDON};
  if (map != MISSION_MAP_OUTPOST)
    return {true, false, TEXT_NOT_IN_OUTPOST};
  return {true, true, 0};
}

const QuestServices &QuestSvc() {
  return s_services;
}

// Starts again from the defaults on each call, so replacements do not add up, and null restores
// the defaults alone. The table returned is complete and can be passed back to undo the change.
QuestServices QuestSetServices(const QuestServices *services) {
  QuestServices previous = s_services;
  s_services = DEFAULT_SERVICES;
  if (!services)
    return previous;
  const void *const *from = (const void *const *)services;
  void **to = (void **)&s_services;
  // Walks both tables as arrays of pointers; a null slot in the given one keeps the default for
  // that function.
  for (size_t i = 0; i < sizeof(QuestServices) / sizeof(void *); ++i)
    if (from[i])
      to[i] = (void *)from[i];
  return previous;
}

// ---- Window procedures -------------------------------------------------------------

int32_t QuestLogProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    switch (hdr->msgId) {
      // A fixed size, independent of the content and of the space on offer.
      case FRAME_MSG_MEASURE:
        if (auto *measure = (FrameMeasureRec *)param; measure && measure->desired)
          *measure->desired = DEFAULT_SIZE;
        return 1;
      case UI_MSG_CHAR_CHALLENGE_ADDED:
      case UI_MSG_CHAR_CHALLENGE_REMOVED:
      case UI_MSG_CHAR_CHALLENGE_SET_ACTIVE:
      case UI_MSG_CHAR_QUEST_INFO_ADDED:
        UiCtlInstance<CQuestLog>(hdr)->OnUiMessage(hdr->msgId, param);
        return 1;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CQuestLog>(hdr, param, extra);
}

int32_t QuestAbandonDialogProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Answered ahead of the instance check, so it works whether or not the dialog object exists.
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
    return CtlClassQuery(hdr, param, extra, DlgMsgProc);
  if (hdr->param && *hdr->param) {
    auto *dialog = UiCtlInstance<CQuestAbandonDialog>(hdr);
    switch (hdr->msgId) {
      case QUEST_ABANDON_MSG_GET_TAG:
        ASSERT_MSG(extra, "param");
        if (extra)
          *(QuestTag *)extra = dialog->m_tag;
        return 1;
      // The tag is copied, as the sender's is a local of AbandonPressed.
      case QUEST_ABANDON_MSG_SET_TAG:
        ASSERT_MSG(param, "data");
        if (param)
          dialog->m_tag = *(const QuestTag *)param;
        return 1;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CQuestAbandonDialog>(hdr, param, extra);
}
