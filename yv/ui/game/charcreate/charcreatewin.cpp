// The character-creation window: the wizard's states, its children, the
// create request and the hand-over of the new character to the UI shell.
#include "yv/ui/game/charcreate/charcreatewin.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/event/event.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccquery.h"
#include "yv/composite/cpsapi.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcproto.h"
#include "yv/net/cli/gcapi.h"
#include "yv/pref/prapi.h"
#include "yv/ui/char/charselect.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uinetwait.h"
#include "yv/ui/game/charcreate/charcreatectx.h"
#include "yv/ui/game/charcreate/charcreatepages.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiart.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uipregame.h"
#include "yv/ui/uiwindow.h"

namespace {

// Runs a step-by-step wizard window whose children are laid out by a table saying in which states
// each one appears. Clicks arrive in OnChildNotify and move the state held in the shared context;
// the display follows when CR_MSG_STATE comes back through OnMessage to ShowState. A click on
// Create stores the name in m_result, records the new list position and sends the request.
// Acceptance starts a final step whose network reply OnNetEvent turns into a notification to the
// parent, while a refusal enables the children again and opens an error box. Outside services go
// through s_host, so they can be replaced.
enum : uint32_t {
  SOUND_CLICK = 175328,
  PREF_STRING_SECURITY_CHARACTER_NAME = 2,
  CHAR_NOTICE_PROFESSION = 0x1000004e,  // {agent, profession, secondary}
  ITEM_NOTICE_REEQUIPPED = 0x100000f5,  // {item}
  ITEM_NOTICE_EQUIPPED = 0x100000f6,
  ITEM_NOTICE_UNEQUIPPED = 0x100000f7,
  ITEM_NOTICE_EQUIP_OTHER = 0x100000f9,

  // Set when Cancel is clicked and not cleared again, whereas FLAG_FINISHING lasts from an
  // accepted creation until its final reply.
  FLAG_CANCELLED = 1,
  FLAG_FINISHING = 2,

  // Texts.
  TEXT_BACK = 27,
  TEXT_NEXT = 28,
  TEXT_CREATE = 447,
};

// One bit per state: with six states this is (1 << 6) - 1 = 0x3F.
const uint32_t ALL_STATES = (1u << CREATE_STATES) - 1;

// A row is found by child code, so the table order must match the CHAR_CREATE_CHILD_ values. Rows
// flagged keyboard get the dialog key handling once and the focus each time they are shown.
struct ChildRow {
  const char16_t *name;
  uint32_t states;  // bit n: shown in state n
  int32_t zOrder;   // 0: as created
  bool keyboard;
  uint32_t textId;  // buttons' default text
  uint32_t style;   // buttons' skin: the back or the forward look
};

// The skinned buttons of the UI shell, as the chooser has them.
constexpr uint32_t STYLE_BACK = 0x22000, STYLE_FORWARD = 0x24000;

// The masks make buttons replace each other: 0x1F shows Next in states 0 to 4 and leaves state 5
// to Create, while 0x3E shows Prev in states 1 to 5 and leaves state 0 to Cancel.
const ChildRow s_rows[CHAR_CREATE_CHILDREN] = {
    {u"Appearance", 1u << 3, 0, false, 0, 0},
    {u"BodyScale", 1u << 4, 0, false, 0, 0},
    {u"CameraHelp", 1u << 5, 0, false, 0, 0},
    {u"Chapter", 1u << 0, 0, false, 0, 0},
    {u"Doll", (1u << 3) | (1u << 4) | (1u << 5), 0, false, 0, 0},
    {u"ItemColor", 1u << 4, 0, false, 0, 0},
    {u"Name", 1u << 5, 0, true, 0, 0},
    {u"Profession", 1u << 1, 0, false, 0, 0},
    {u"Sex", 1u << 2, 0, true, 0, 0},
    {u"State", ALL_STATES, 0, false, 0, 0},
    {u"StateCancel", 1u << 0, 2, false, TEXT_BACK, STYLE_BACK},
    {u"StateCreate", 1u << 5, 2, false, TEXT_CREATE, STYLE_FORWARD},
    {u"StateNext", 0x1F, 2, false, TEXT_NEXT, STYLE_FORWARD},
    {u"StatePrev", 0x3E, 2, false, TEXT_BACK, STYLE_BACK},
    {u"StateTitle", ALL_STATES, 1, false, 0, 0},
};

struct StateRow {
  const char16_t *formName;
  uint32_t titleText;
  uint32_t labelText;
};

// Indexed by the state number, so the order of the rows must follow the CR_STATE_ values.
const StateRow s_states[CREATE_STATES] = {
    {u"CharCreate-StateChapterSelection", 362, 348},
    {u"CharCreate-StateProfession", 364, 349},
    {u"CharCreate-StateSex", 366, 351},
    {u"CharCreate-StateAppearance", 360, 346},
    {u"CharCreate-StateBody", 361, 347},
    {u"CharCreate-StateName", 365, 350},
};

// ---- Host ------------------------------------------------------------------

void DefaultSendCreate(const uint8_t record[CHAR_CREATE_REQUEST_BYTES]) {
  char16_t name[CHAR_CREATE_NAME_CHARS];
  // Undoes the encoding of CharCreateEncodeRequest: unit i sits at byte 2 * i, low byte first,
  // whatever the byte order of the machine.
  for (uint32_t i = 0; i < CHAR_CREATE_NAME_CHARS; ++i)
    name[i] = ByteGetLe16(record + 2 * i);
  // A name of 20 units fills its field without a terminator, so the last unit is overwritten to
  // end the string.
  name[CHAR_CREATE_NAME_CHARS - 1] = 0;
  // The name takes 2 * 20 = 40 bytes; the pointer passed on covers the remaining 8, the appearance
  // word and the zero word.
  MissionCliNotifyNewCharacter(name, record + 2 * CHAR_CREATE_NAME_CHARS);
}

bool DefaultSummaryByIndex(uint32_t index, void *summary) {
  return GcGetCharacterSummaryByIndex(index, (GcCharacterSummary *)summary);
}

void DefaultPlaySound(uint32_t fileId) {
  UiPlaySoundFile(fileId);
}

uint32_t DefaultNetWait(uint32_t parent, int32_t code) {
  return FrameCreate(parent, 0, code, DlgNetCancelProc, nullptr, nullptr);
}

// Codes 25, 29 and 31 are about the name: their texts quote it.
uint32_t DefaultRefusedBox(uint32_t parent, int32_t code, uint32_t error, const char16_t *name) {
  // Zero means the code has no text that quotes the name, and the general text for the code is
  // used instead.
  uint32_t textId = error == 25 ? 1273 : error == 29 ? 1274 : error == 31 ? 1275 : 0;
  const char16_t *text;
  if (textId) {
    TArray<char16_t> safe;
    text = TextEncodeIdArgs(textId, TEXT_PARAM_LITERAL_FIRST, TextEscapeMarkup(&safe, name), 0);
  } else {
    text = UiErrorGetCodeText(error);
  }
  return UiErrorBoxCreateForCode(parent, code, text, error);
}

uint32_t DefaultResultBox(uint32_t parent, int32_t code, uint32_t kind, uint32_t result) {
  UiErrorReply reply = {};
  reply.code = result;
  return UiErrorBoxCreateForError(parent, code, kind, reply);
}

// The pages by child code; the other rows are the window's own.
const CharCreateWinHost s_defaults = {
    {CrAppearanceProc, CrBodyScaleProc, nullptr, CrChapterProc, CrAppearanceDollProc,
     CrItemColorProc, CrNameProc, CrProfessionProc, CrSexProc},
    UiCtlBtnProc,
    UiArtPanelProc,
    DefaultSendCreate,
    DefaultSummaryByIndex,
    GcPlayCharacter,
    CharCliGetCreateValue,
    DefaultPlaySound,
    DefaultNetWait,
    DefaultRefusedBox,
    DefaultResultBox,
};
// The live set of entries, copied by value from the defaults and then overlaid by
// CharCreateWinSetHost. s_hostInstalled remembers the caller's pointer just so that it can be
// returned as the previous host.
CharCreateWinHost s_host = s_defaults;
const CharCreateWinHost *s_hostInstalled = nullptr;

// Picks the procedure for a table row. Codes named in the switch ignore the host's page entry, and
// the default case indexes pages, so the code must be below CHAR_CREATE_CHILDREN. The result can
// be null, which callers treat as no child.
FrameProc RowProc(int32_t code) {
  switch (code) {
    case CHAR_CREATE_CHILD_STATE:
      return CharCreateStateBarProc;
    case CHAR_CREATE_CHILD_CAMERA_HELP:
      return CharCreateCameraHelpProc;
    case CHAR_CREATE_CHILD_CANCEL:
    case CHAR_CREATE_CHILD_CREATE:
    case CHAR_CREATE_CHILD_NEXT:
    case CHAR_CREATE_CHILD_PREV:
      return s_host.buttonProc;
    case CHAR_CREATE_CHILD_TITLE:
      return UiCtlTitleProc;
    default:
      return s_host.pages[code];
  }
}

// ---- The window ------------------------------------------------------------

class CharCreateWindow : public CUiWindow {
public:
  void OnCreate(void *createParam) override;
  void OnDestroy() override;
  void OnPreRender(const FrameTickRec *) override { m_context->Tick(); }
  void OnChildNotify(const FrameNotifyRec *n) override;
  void OnNetEvent(const FrameRawEventRec *event) override;

  // Broadcasts and queries the class handlers do not know.
  bool OnMessage(uint32_t msgId, void *param, void *extra);

private:
  // Gives 0 for a child that has not been created yet, which is normal because ShowState creates
  // children when their state is first reached.
  uint32_t Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
  void ShowState(uint32_t state);
  void EnableChildren(bool enable);
  void UpdateCreateButton();
  void Advance();
  void Back();
  void CreateRequest();
  void OnAccepted(const MissionCliNewCharacterNotice *notice);
  void OnRefused(uint32_t error);
  void PlayClick() { s_host.playSound(SOUND_CLICK); }

  // Owned by the window from OnCreate to OnDestroy. The children receive the same pointer as their
  // create parameter, so it must outlive them.
  CCharCreateContext *m_context = nullptr;
  uint32_t m_flags = 0;
  // Remembered here as well as applied to the frames, so that children created later start with
  // the right setting.
  bool m_childrenEnabled = true;
  // The name is filled by a click on Create and reused by a retry; the remaining fields are filled
  // in OnAccepted. The record sent to the parent points into this buffer.
  CharCreateResult m_result = {};
};

void CharCreateWindow::OnCreate(void *createParam) {
  ASSERT_MSG(createParam, "msg.createParam");
  const CharCreateWinCreate *create = (const CharCreateWinCreate *)createParam;
  void *block = MEM_ALLOC(sizeof(CCharCreateContext), 0);
  // Constructed in place on MEM_ALLOC memory, so OnDestroy has to run the destructor by hand and
  // then call MemFree; delete would not match.
  m_context = new (block) CCharCreateContext;
  m_context->Construct(create->sceneFrame);
  m_context->SetPvp(create->isPvp != 0);
  // The doll comes first, whatever the state: it dresses the preview.
  if (FrameProc doll = RowProc(CHAR_CREATE_CHILD_DOLL))
    FrameCreate(m_frameId, 0, CHAR_CREATE_CHILD_DOLL, doll, m_context,
                s_rows[CHAR_CREATE_CHILD_DOLL].name);
  ShowState(m_context->GetCreateState());
  // FRAME_MSG_RAW_EVENT is left out on purpose of this list: OnAccepted registers it and
  // OnNetEvent unregisters it, so it is heard just during the final step.
  for (uint32_t msg : {(uint32_t)CR_MSG_STATE, (uint32_t)CR_MSG_READY,
                       (uint32_t)FRAME_MSG_PRE_RENDER, (uint32_t)CHAR_NOTICE_PROFESSION,
                       (uint32_t)UI_MSG_MISSION_NEW_CHARACTER,
                       (uint32_t)UI_MSG_MISSION_CHAR_CREATE_ERROR,
                       (uint32_t)ITEM_NOTICE_REEQUIPPED, (uint32_t)ITEM_NOTICE_EQUIPPED,
                       (uint32_t)ITEM_NOTICE_UNEQUIPPED, (uint32_t)ITEM_NOTICE_EQUIP_OTHER,
                       (uint32_t)CHAR_CREATE_MSG_IS_CANCELLED,
                       (uint32_t)CHAR_CREATE_MSG_IS_FINISHING})
    FrameRegisterMessage(m_frameId, msg);
}

void CharCreateWindow::OnDestroy() {
  // The pages, which hold the context's address, are gone by now: the
  // frame system takes the children down first.
  CompositeReleaseAll();
  ASSERT_MSG(m_context, "m_context");
  m_context->~CCharCreateContext();
  MemFree(m_context);
  m_context = nullptr;
}

// Brings the children in line with a state: rows without its bit are hidden, the others are
// created if needed and shown. Hidden pages are not destroyed, so going back finds the same child.
// For state 5 the bit is 0x20, which hides Next (0x1F) and shows Prev (0x3E).
void CharCreateWindow::ShowState(uint32_t state) {
  // An out-of-range state leaves the window as it is; past this point the value is used as a shift
  // count and as an index into s_states.
  if (state >= CREATE_STATES)
    return;
  for (int32_t code = 0; code < CHAR_CREATE_CHILDREN; ++code) {
    const ChildRow &row = s_rows[code];
    uint32_t child = Child(code);
    if (!(row.states & (1u << state))) {
      // A child that was never created needs no hiding, and creating it here would defeat the
      // creation on first use.
      if (child)
        FrameShow(child, false);
      continue;
    }
    if (!child) {
      FrameProc proc = RowProc(code);
      if (!proc)
        continue;
      child = FrameCreate(m_frameId, row.style, code, proc, m_context, row.name);
      if (!child)
        continue;
      if (row.keyboard)
        FrameAddClass(child, CtlDefDlgProc, 0);
      if (row.zOrder)
        FrameSetZOrder(child, row.zOrder);
      if (row.textId)
        CtlBtnSetCodedText(child, TextEncodeId(row.textId));
      // Create must not start enabled before the context is ready. For the other children the call
      // is needed only if the window is disabled at this moment.
      if (code == CHAR_CREATE_CHILD_CREATE || !m_childrenEnabled)
        FrameEnable(child, m_childrenEnabled && (code != CHAR_CREATE_CHILD_CREATE ||
                                                 m_context->IsReady()));
    }
    FrameShow(child, true);
    // Done on each showing, not just at creation. Sex and Name are the two keyboard rows and share
    // no state, so they do not compete for the focus.
    if (row.keyboard)
      FrameSetFocus(child);
    // The title is one child kept through all the states, so its text has to be replaced on each
    // change.
    if (code == CHAR_CREATE_CHILD_TITLE)
      CtlTextSetCodedText(child, TextEncodeId(s_states[state].titleText));
  }
  FrameSetFormName(m_frameId, s_states[state].formName);
}

// Covers the table's codes 0 to 14. The wait dialog and the error boxes have codes 16 to 18, so
// they stay usable while the wizard behind them is disabled.
void CharCreateWindow::EnableChildren(bool enable) {
  m_childrenEnabled = enable;
  for (int32_t code = 0; code < CHAR_CREATE_CHILDREN; ++code)
    if (uint32_t child = Child(code))
      FrameEnable(child, enable);
  // The loop enables Create along with the rest, so its readiness condition has to be applied
  // again afterwards.
  UpdateCreateButton();
}

// Create needs both conditions: the window's children enabled and the context ready. Called again
// whenever CR_MSG_READY reports a change.
void CharCreateWindow::UpdateCreateButton() {
  if (uint32_t create = Child(CHAR_CREATE_CHILD_CREATE))
    FrameEnable(create, m_childrenEnabled && m_context->IsReady());
}

// Changes the state in the context and nothing on screen; ShowState runs when CR_MSG_STATE
// arrives. In the name state it does nothing, since Create takes over there.
void CharCreateWindow::Advance() {
  uint32_t state = m_context->GetCreateState();
  if (state < CR_STATE_NAME)
    m_context->SetState(state + 1);
}

// The counterpart of Advance: state 3 becomes 2, and state 0 stays, because leaving from there is
// the job of Cancel.
void CharCreateWindow::Back() {
  uint32_t state = m_context->GetCreateState();
  if (state > CR_STATE_CHAPTER_SELECTION && state < CREATE_STATES)
    m_context->SetState(state - 1);
}

// Reached from the Create button and from a retry in the refusal box. m_result.name must already
// hold the name; the appearance is read afresh from the context each time.
void CharCreateWindow::CreateRequest() {
  PlayClick();
  uint32_t appearance = m_context->GetAppearance();
  // Keeps the player from changing pages or sending a second request while the answer is pending.
  // OnRefused enables the children again.
  EnableChildren(false);
  TArray<uint8_t> order;
  CharSelectReadOrderPref(&order);
  // The account's visible characters.
  TArray<GcCharacterSummary> kept;
  GcCharacterSummary summary;
  // Indices are tried from 0 until the first one that has no summary; entries with a nonzero state
  // are passed over.
  for (uint32_t i = 0; s_host.summaryByIndex(i, &summary); ++i)
    if (!summary.state)
      kept.Add(summary);
  TArray<const char16_t *> names;
  // The name pointers are gathered in a second loop because adding to kept may move its elements,
  // which would leave earlier pointers dangling.
  for (uint32_t i = 0; i < kept.Count(); ++i) {
    kept[i].name[19] = 0;
    names.Add(kept[i].name);
  }
  // If the scene does not fill in a slot, it stays at -1, CharCreateBuildSlotOrder returns false
  // and the stored order is left alone.
  uint32_t slot = (uint32_t)-1;
  FrameSendMessage(m_context->GetSceneFrame(), PREGAME_MSG_GET_CREATION_SLOT, nullptr, &slot);
  TArray<uint8_t> updated;
  if (CharCreateBuildSlotOrder(order.Ptr(), order.Count(), names.Ptr(), names.Count(),
                               m_result.name, slot, &updated)) {
    // The preference keeps bytes two to a unit up to a terminator.
    updated.Add(0);
    updated.Add(0);
    CharSelectWriteOrderPref(updated);
  }
  uint8_t record[CHAR_CREATE_REQUEST_BYTES];
  CharCreateEncodeRequest(m_result.name, appearance, record);
  s_host.sendCreate(record);
}

// Saves what the server returned and starts the final step. The parent is not told yet: that waits
// for the network reply handled in OnNetEvent.
void CharCreateWindow::OnAccepted(const MissionCliNewCharacterNotice *notice) {
  if (!notice)
    return;
  // m_result.summary has room for 64 bytes, so this check is what keeps the later memcpy within
  // bounds.
  if (notice->bytes > NET_CHARACTER_SUMMARY_MAX) {
    // Outside input: a summary the record cannot hold is a failed creation.
    LogMsgA(2, "CharCreate: character summary of %u bytes refused", notice->bytes);
    // Code 0 has no text of its own in the refusal box, so the general error text appears and the
    // player can try again.
    OnRefused(0);
    return;
  }
  char16_t name[CHAR_CREATE_NAME_CHARS] = {};
  if (notice->name)
    StrCopy(name, notice->name, CHAR_CREATE_NAME_CHARS);
  PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, name);
  EnableChildren(false);
  m_context->MarkFinished();
  s_host.netWait(m_frameId, CHAR_CREATE_CHILD_NET_WAIT);
  uint32_t words[2] = {0, 0};
  FrameBroadcastMessage(UI_MSG_PLAY_STATE, words, nullptr);
  memcpy(m_result.id, notice->guid, sizeof(m_result.id));
  memcpy(m_result.name, name, sizeof(name));
  m_result.value = notice->value;
  m_result.summaryBytes = notice->bytes;
  // Cleared first, so a summary shorter than 64 bytes, or none, leaves no bytes from an earlier
  // attempt behind it.
  memset(m_result.summary, 0, sizeof(m_result.summary));
  if (notice->summary && notice->bytes)
    memcpy(m_result.summary, notice->summary, notice->bytes);
  // Registered before the character is selected, since the result of that step comes back as a raw
  // network event.
  FrameRegisterMessage(m_frameId, FRAME_MSG_RAW_EVENT);
  s_host.selectCharacter(m_result.name);
  // OnNetEvent ignores events without this flag and clears it on the first matching reply, so one
  // acceptance leads to at most one outcome.
  m_flags |= FLAG_FINISHING;
}

void CharCreateWindow::OnRefused(uint32_t error) {
  EnableChildren(true);
  char16_t name[CHAR_CREATE_NAME_CHARS] = {};
  // The buffer size travels in the pointer-sized parameter and the buffer itself in extra. Without
  // a name page the name stays empty.
  if (uint32_t page = Child(CHAR_CREATE_CHILD_NAME))
    FrameSendMessage(page, CR_NAME_MSG_GET, (void *)(uintptr_t)CHAR_CREATE_NAME_CHARS, name);
  name[CHAR_CREATE_NAME_CHARS - 1] = 0;
  s_host.refusedBox(m_frameId, CHAR_CREATE_CHILD_REFUSED, error, name);
}

void CharCreateWindow::OnNetEvent(const FrameRawEventRec *event) {
  if (!(m_flags & FLAG_FINISHING))
    return;
  // The size check also protects the subtraction further down, which would wrap around if the
  // payload were smaller than its head.
  if (event->header[1] != EVENT_NETWORK || event->header[2] < sizeof(EventNetworkHead))
    return;
  EventNetworkHead head;
  // Copied out instead of being read in place, so the payload needs no particular alignment.
  memcpy(&head, event->payload, sizeof(head));
  const uint8_t *data = (const uint8_t *)event->payload + sizeof(head);
  // The reply must carry a 4-byte result, and its stated size must fit the payload. If 4 bytes
  // follow the head, a stated size of 4 passes and 8 is dropped.
  if (head.kind != GC_KIND_PLAY_CHARACTER || head.bytes < 4 ||
      event->header[2] - sizeof(head) < head.bytes)
    return;
  uint32_t result = ByteGetLe32(data);
  // Waiting ends before the result is looked at, so success, giving up and an error box all leave
  // the window deaf to further raw events.
  m_flags &= ~FLAG_FINISHING;
  FrameUnregisterMessage(m_frameId, FRAME_MSG_RAW_EVENT);
  if (uint32_t wait = Child(CHAR_CREATE_CHILD_NET_WAIT))
    FrameDestroy(wait);
  if (result == 0) {
    // The record is a local and its name and summary point into m_result, so a receiver that wants
    // to keep them has to copy them during the notification.
    UiCharacterRecord record = {};
    for (uint32_t i = 0; i < 4; ++i)
      BytePutLe32(record.guid + 4 * i, m_result.id[i]);
    record.name = m_result.name;
    record.mapId = m_result.value;
    record.summary = m_result.summary;
    record.summaryBytes = m_result.summaryBytes;
    FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_CREATED, &record, nullptr);
  } else if (result == 1) {
    FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_GIVE_UP, nullptr, nullptr);
  } else {
    // The parent hears nothing yet: closing this box brings notification 6 or 7 to OnChildNotify,
    // which then reports giving up.
    s_host.resultBox(m_frameId, CHAR_CREATE_CHILD_PLAY_ERROR, GC_KIND_PLAY_CHARACTER, result);
  }
}

// Notification 6 is the one acted on from pages and buttons. A choice of chapter, profession or
// sex moves on exactly as Next does, whereas the later pages need the button.
void CharCreateWindow::OnChildNotify(const FrameNotifyRec *n) {
  switch (n->childCode) {
    case CHAR_CREATE_CHILD_CHAPTER:
    case CHAR_CREATE_CHILD_PROFESSION:
    case CHAR_CREATE_CHILD_SEX:
    case CHAR_CREATE_CHILD_NEXT:
      if (n->notifyId == 6) {
        Advance();
        PlayClick();
      }
      break;
    case CHAR_CREATE_CHILD_PREV:
      if (n->notifyId == 6) {
        PlayClick();
        Back();
      }
      break;
    case CHAR_CREATE_CHILD_CANCEL:
      if (n->notifyId == 6) {
        PlayClick();
        // Set before the parent is notified, so a CHAR_CREATE_MSG_IS_CANCELLED query made while it
        // handles the notification already gets 1.
        m_flags |= FLAG_CANCELLED;
        FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_CANCELLED, nullptr, nullptr);
      }
      break;
    case CHAR_CREATE_CHILD_CREATE:
      if (n->notifyId == 6) {
        if (uint32_t page = Child(CHAR_CREATE_CHILD_NAME)) {
          // Cleared first, so a page that writes nothing leaves an empty name and not the one from
          // the previous attempt.
          memset(m_result.name, 0, sizeof(m_result.name));
          FrameSendMessage(page, CR_NAME_MSG_GET, (void *)(uintptr_t)CHAR_CREATE_NAME_CHARS,
                           m_result.name);
          m_result.name[CHAR_CREATE_NAME_CHARS - 1] = 0;
          CreateRequest();
        }
      }
      break;
    case CHAR_CREATE_CHILD_REFUSED:
      // A retry sends the name stored by the last click on Create; it does not read the name page
      // again.
      if (n->notifyId == UI_ERROR_NOTIFY_FIRST)
        CreateRequest();
      else if (n->notifyId == UI_ERROR_NOTIFY_CLOSED)
        EnableChildren(true);
      break;
    case CHAR_CREATE_CHILD_PLAY_ERROR:
      if (n->notifyId == 6 || n->notifyId == 7)
        FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_GIVE_UP, nullptr, nullptr);
      break;
  }
}

// True means the message is finished and CharCreateWinProc returns 0; false passes it on to the
// class handlers, which is how pre-render and raw events get through.
bool CharCreateWindow::OnMessage(uint32_t msgId, void *param, void *extra) {
  switch (msgId) {
    case CR_MSG_STATE:
      ShowState(m_context->GetCreateState());
      return true;
    case CR_MSG_READY:
      UpdateCreateButton();
      return true;
    case CHAR_NOTICE_PROFESSION: {
      const uint32_t *words = (const uint32_t *)param;
      // The notice names an agent first, and those for agents other than the one being created are
      // consumed without effect.
      if (words && words[0] == s_host.createValue())
        m_context->OnProfessionConfirmed(words[1]);
      return true;
    }
    case ITEM_NOTICE_EQUIPPED:
      if (param)
        m_context->OnItemEquipped(*(const uint32_t *)param);
      return true;
    case ITEM_NOTICE_UNEQUIPPED:
      if (param)
        m_context->OnItemUnequipped(*(const uint32_t *)param);
      return true;
    case ITEM_NOTICE_REEQUIPPED:
      // Treated as a removal followed by a fresh equip of the same item, in that order, so the
      // context ends with the item equipped.
      if (param) {
        m_context->OnItemUnequipped(*(const uint32_t *)param);
        m_context->OnItemEquipped(*(const uint32_t *)param);
      }
      return true;
    case ITEM_NOTICE_EQUIP_OTHER:
      return true;
    case CHAR_CREATE_MSG_IS_CANCELLED:
      if (extra)
        *(uint32_t *)extra = (m_flags & FLAG_CANCELLED) ? 1 : 0;
      return true;
    case CHAR_CREATE_MSG_IS_FINISHING:
      if (extra)
        *(uint32_t *)extra = (m_flags & FLAG_FINISHING) ? 1 : 0;
      return true;
    case UI_MSG_MISSION_NEW_CHARACTER:
      OnAccepted((const MissionCliNewCharacterNotice *)param);
      return true;
    case UI_MSG_MISSION_CHAR_CREATE_ERROR:
      // Without a parameter the error becomes 0, which selects the general text.
      OnRefused(param ? *(const uint32_t *)param : 0);
      return true;
  }
  return false;
}

}  // namespace

int32_t CharCreateWinProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The instance is used only once its slot is filled. Earlier messages, and those below
  // FRAME_MSG_EX, go straight to the instance procedure, which handles the frame's own messages.
  if (hdr->frameId && hdr->param && *hdr->param && hdr->msgId >= FRAME_MSG_EX) {
    CharCreateWindow *window = UiCtlInstance<CharCreateWindow>(hdr);
    if (window->OnMessage(hdr->msgId, param, extra))
      return 0;
  }
  return UiCtlInstanceProc<CharCreateWindow>(hdr, param, extra);
}

void CharCreateWinPlayClick() {
  s_host.playSound(SOUND_CLICK);
}

// Installs replacements and returns the host they displace, or the defaults if there was none, so
// a caller can put it back later. The entries are copied, so later changes to the caller's struct
// have no effect until it is installed again.
const CharCreateWinHost *CharCreateWinSetHost(const CharCreateWinHost *host) {
  const CharCreateWinHost *previous = s_hostInstalled ? s_hostInstalled : &s_defaults;
  s_hostInstalled = host;
  // Starting from the defaults keeps members replaced by an earlier host from surviving into this
  // one.
  s_host = s_defaults;
  if (host) {
    for (int32_t code = 0; code < CHAR_CREATE_CHILDREN; ++code)
      if (host->pages[code])
        s_host.pages[code] = host->pages[code];
    // Null members keep the defaults.
    const void *const *from = (const void *const *)&host->buttonProc;
    const void **to = (const void **)&s_host.buttonProc;
    // Ten members follow pages, so with 8-byte pointers this is 80 / 8 = 10.
    const size_t count = (sizeof(CharCreateWinHost) - offsetof(CharCreateWinHost, buttonProc)) /
                         sizeof(void *);
    for (size_t i = 0; i < count; ++i)
      if (from[i])
        to[i] = from[i];
  }
  return previous;
}

const CharCreateWinHost *CharCreateWinDefaultHost() {
  return &s_defaults;
}

// ---------------------------------------------------------------------------
// Records

void CharCreateEncodeRequest(const char16_t *name, uint32_t appearance,
                             uint8_t out[CHAR_CREATE_REQUEST_BYTES]) {
  memset(out, 0, CHAR_CREATE_REQUEST_BYTES);
  // For "Ann" bytes 0 to 5 are written and 6 to 39 stay zero, with the appearance at 40 and the
  // zero word at 44. A null name gives an empty field, and a name of 20 units or more fills it
  // without a terminator.
  for (uint32_t i = 0; name && i < CHAR_CREATE_NAME_CHARS && name[i]; ++i)
    BytePutLe16(out + 2 * i, name[i]);
  BytePutLe32(out + 2 * CHAR_CREATE_NAME_CHARS, appearance);
  BytePutLe32(out + 2 * CHAR_CREATE_NAME_CHARS + 4, 0);
}

bool CharCreateBuildSlotOrder(const uint8_t *order, uint32_t orderBytes,
                              const char16_t *const *keptNames, uint32_t keptCount,
                              const char16_t *newName, uint32_t slot, TArray<uint8_t> *out) {
  // A byte of 0 would end the stored string: no byte, no change.
  if (slot > 254)
    return false;
  // The kept characters in name order, placed by the stored bytes; bytes
  // that are missing, repeated or out of range are repaired as the
  // character list repairs them.
  TArray<CharListEntry> list;
  list.SetCount(keptCount);
  for (uint32_t i = 0; i < keptCount; ++i) {
    memset(&list[i], 0, sizeof(CharListEntry));
    // Marks the entry as having no position until CharSelectApplyOrder assigns one.
    list[i].index = -1;
    StrCopy(list[i].info.name, keptNames[i], sizeof(list[i].info.name) / sizeof(char16_t));
  }
  // Stored byte i belongs to the i-th name in this order, so the sort has to come before the
  // stored bytes are applied.
  std::stable_sort(list.Ptr(), list.Term(), [](const CharListEntry &a, const CharListEntry &b) {
    return StrCmp(a.info.name, b.info.name) < 0;
  });
  CharSelectApplyOrder(&list, order, order ? orderBytes : 0);
  // Stays at the end if no kept name sorts after the new one. An equal name does not stop the
  // search, so the new character goes behind it.
  uint32_t insert = keptCount;
  for (uint32_t i = 0; i < keptCount; ++i) {
    if (StrCmp(list[i].info.name, newName) > 0) {
      insert = i;
      break;
    }
  }
  out->Clear();
  // Runs one step past the kept characters so that an insertion at the end is reached. With Ann at
  // 0, Cid at 1 and a new Bob in slot 2, insert is 1 and the bytes come out as 1, 3, 2.
  for (uint32_t i = 0; i <= keptCount; ++i) {
    if (i == insert)
      out->Add((uint8_t)(slot + 1));
    if (i < keptCount) {
      int32_t index = list[i].index;
      // Positions are stored plus one, so 0 becomes 1 and 253 becomes 254; from 254 on they all
      // share 0xff, because a byte has no higher value.
      out->Add(index < 254 ? (uint8_t)(index + 1) : (uint8_t)0xff);
    }
  }
  return true;
}

namespace {

// The UI shell creates the wizard through the procedure installed here.
struct CharCreateRegistration {
  // Runs during static initialisation, before main, so the procedure is in place without an
  // explicit call.
  CharCreateRegistration() { UiGameSetCharCreateProc(CharCreateWinProc); }
} s_registration;

}  // namespace
