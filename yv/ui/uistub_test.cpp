/*
 * Replaces the shell's screens and dialogs with frame procedures that append what they see to one
 * shared event list. StubProc is instantiated once per kind, records creation, destruction and
 * extended messages, and leaves the answer to FrameDefProc except for the pre-game screen query.
 * UiStubInstall puts these procedures into the shell's slots and keeps what the setters return,
 * which UiStubRestore hands back, so the two must be called in pairs: a second install would save
 * the stubs themselves. The event list is separate from this and grows until UiStubClear.
 */
#include "yv/ui/uistub_test.h"

#include "yv/ui/uiapi.h"
#include "yv/ui/uigame.h"

namespace {

// Indexed by UiStubKind, so the order must follow the enum: entry 7, "SkillOffer", is
// UI_STUB_SKILL_TEXT_OFFER.
const char *const STUB_NAMES[UI_STUB_KINDS] = {
    "Loading", "ActCreate", "ActEdit",  "CharCreate", "Store",   "Pregame", "GameView", "SkillOffer",
    "NetCancel", "MsgBox", "Options",
};

std::vector<UiStubEvent> s_stubEvents;

// The child code is looked up while the message is being handled, when the frame can still be
// asked. param is kept as a bare pointer and may no longer point at anything once the message has
// returned.
void StubRecord(char what, UiStubKind kind, const FrameMsgHdr *hdr, void *param) {
  s_stubEvents.push_back({what, kind, hdr->frameId, FrameGetCode(hdr->frameId), hdr->style,
                          hdr->msgId, param});
}

int32_t StubPregameScreen(uint32_t frame) {
  // The highest child code wins: with children 2 and 0 both present the answer is 3.
  for (int32_t code : {2, 1, 0})
    if (FrameGetChild(frame, code))
      return code + 1;
  return 5;
}

// The kind is a template argument because a FrameProc is a plain function pointer with no room for
// context; each kind needs its own function.
template <UiStubKind KIND>
int32_t StubProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      StubRecord('c', KIND, hdr, param ? *(void **)param : nullptr);
      break;
    case FRAME_MSG_DESTROY:
      StubRecord('d', KIND, hdr, nullptr);
      break;
    default:
      // A message without a frame id is passed over, since StubRecord asks the frame for its code.
      if (hdr->msgId >= FRAME_MSG_EX && hdr->frameId) {
        StubRecord('m', KIND, hdr, param);
        if (KIND == UI_STUB_PREGAME && hdr->msgId == UI_SCREEN_MSG_PREGAME_SCREEN)
          return StubPregameScreen(hdr->frameId);
        // A message box's check box is its user data.
        if (KIND == UI_STUB_MSG_BOX && hdr->msgId == UI_MSGBOX_QUERY_CHECK && extra)
          *(uint32_t *)extra = FrameGetUserData(hdr->frameId);
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// In enum order too, because UiStubProc and UiStubInstall index it by kind.
const FrameProc STUB_PROCS[UI_STUB_KINDS] = {
    StubProc<UI_STUB_LOADING>,      StubProc<UI_STUB_ACT_CREATE>,
    StubProc<UI_STUB_ACT_EDIT>,     StubProc<UI_STUB_CHAR_CREATE>,
    StubProc<UI_STUB_STORE>,        StubProc<UI_STUB_PREGAME>,
    StubProc<UI_STUB_GAME_VIEW>,    StubProc<UI_STUB_SKILL_TEXT_OFFER>,
    StubProc<UI_STUB_NET_CANCEL>,   StubProc<UI_STUB_MSG_BOX>,
    StubProc<UI_STUB_OPTIONS>,
};

// The screens' slots, each with its kind.
struct StubSlot {
  FrameProc (*set)(FrameProc);
  UiStubKind kind;
};
// Message boxes and options are absent because their setters take a pointer to a set of
// procedures, not a single FrameProc.
const StubSlot SLOTS[] = {
    {UiGameSetLoadingProc, UI_STUB_LOADING},       {UiGameSetGameViewProc, UI_STUB_GAME_VIEW},
    {UiGameSetPregameProc, UI_STUB_PREGAME},       {UiGameSetSkillTextOfferProc, UI_STUB_SKILL_TEXT_OFFER},
    {UiGameSetActCreateProc, UI_STUB_ACT_CREATE},  {UiGameSetActEditProc, UI_STUB_ACT_EDIT},
    {UiGameSetCharCreateProc, UI_STUB_CHAR_CREATE}, {UiGameSetStoreProc, UI_STUB_STORE},
    {UiGameSetNetCancelProc, UI_STUB_NET_CANCEL},
};
constexpr size_t SLOT_COUNT = sizeof(SLOTS) / sizeof(SLOTS[0]);
FrameProc s_savedSlots[SLOT_COUNT];
const UiMsgBoxProcs *s_savedMsgBox;
const UiRootOptionsProcs *s_savedOptions;
const UiMsgBoxProcs STUB_MSG_BOX = {StubProc<UI_STUB_MSG_BOX>, nullptr};
const UiRootOptionsProcs STUB_OPTIONS = {StubProc<UI_STUB_OPTIONS>, nullptr};

}  // namespace

FrameProc UiStubProc(UiStubKind kind) {
  return kind < UI_STUB_KINDS ? STUB_PROCS[kind] : nullptr;
}

const char *UiStubName(UiStubKind kind) {
  return kind < UI_STUB_KINDS ? STUB_NAMES[kind] : "?";
}

std::vector<UiStubEvent> &UiStubEvents() {
  return s_stubEvents;
}

std::string UiStubCreatedTrace() {
  std::string out;
  for (const UiStubEvent &e : s_stubEvents) {
    if (e.what != 'c')
      continue;
    if (!out.empty())
      out += ' ';
    out += UiStubName(e.kind);
  }
  return out;
}

void UiStubClear() {
  s_stubEvents.clear();
}

void UiStubInstall() {
  // Both loops run over SLOTS in the same order, so index i pairs a setter with its saved
  // procedure.
  for (size_t i = 0; i < SLOT_COUNT; ++i)
    s_savedSlots[i] = SLOTS[i].set(STUB_PROCS[SLOTS[i].kind]);
  s_savedMsgBox = UiGameSetMsgBoxProcs(&STUB_MSG_BOX);
  s_savedOptions = UiRootSetOptionsProcs(&STUB_OPTIONS);
}

void UiStubRestore() {
  for (size_t i = 0; i < SLOT_COUNT; ++i)
    SLOTS[i].set(s_savedSlots[i]);
  UiGameSetMsgBoxProcs(s_savedMsgBox);
  UiRootSetOptionsProcs(s_savedOptions);
}
