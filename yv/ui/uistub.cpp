/*
 * Provides recording frame procedures that stand in for the real screens. Each StubProc
 * instantiation carries its kind as a template argument, and logs creation, destruction and
 * extended messages to one shared list before passing most of them to FrameDefProc. Tests read
 * that list whole or as a trace of created names, and clear it between cases.
 */
#include "yv/ui/uistub.h"

namespace {

// Indexed by UiStubKind, like STUB_PROCS, so both tables must follow the enum's order.
const char *const STUB_NAMES[UI_STUB_KINDS] = {
    "Loading", "ActCreate", "ActEdit",  "CharCreate", "Store",   "Pregame", "GameView", "SkillOffer",
    "NetCancel", "Reconnect", "MsgBox", "ErrorBox",  "Options", "WindowButton", "RatingNotice",
};

std::vector<UiStubEvent> s_stubEvents;

void StubRecord(char what, UiStubKind kind, const FrameMsgHdr *hdr, void *param) {
  // Keeps param as a bare pointer; what it pointed to may be gone when a test reads the event.
  s_stubEvents.push_back({what, kind, hdr->frameId, FrameGetCode(hdr->frameId), hdr->style,
                          hdr->msgId, param});
}

int32_t StubPregameScreen(uint32_t frame) {
  // The highest child code wins: children 0 and 2 give 3, and none of the three gives 5.
  for (int32_t code : {2, 1, 0})
    if (FrameGetChild(frame, code))
      return code + 1;
  return 5;
}

template <UiStubKind KIND>
int32_t StubProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // At creation param points to the creator's pointer, so the inner value is recorded.
      StubRecord('c', KIND, hdr, param ? *(void **)param : nullptr);
      break;
    case FRAME_MSG_DESTROY:
      StubRecord('d', KIND, hdr, nullptr);
      break;
    default:
      if (hdr->msgId >= FRAME_MSG_EX && hdr->frameId) {
        StubRecord('m', KIND, hdr, param);
        if (KIND == UI_STUB_PREGAME && hdr->msgId == UI_PREGAME_MSG_SCREEN)
          return StubPregameScreen(hdr->frameId);
        // A message box's check box is its user data.
        if (KIND == UI_STUB_MSG_BOX && hdr->msgId == UI_MSGBOX_STUB_QUERY_CHECK && extra)
          *(uint32_t *)extra = FrameGetUserData(hdr->frameId);
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

const FrameProc STUB_PROCS[UI_STUB_KINDS] = {
    StubProc<UI_STUB_LOADING>,      StubProc<UI_STUB_ACT_CREATE>,
    StubProc<UI_STUB_ACT_EDIT>,     StubProc<UI_STUB_CHAR_CREATE>,
    StubProc<UI_STUB_STORE>,        StubProc<UI_STUB_PREGAME>,
    StubProc<UI_STUB_GAME_VIEW>,    StubProc<UI_STUB_SKILL_TEXT_OFFER>,
    StubProc<UI_STUB_NET_CANCEL>,   StubProc<UI_STUB_RECONNECT>,
    StubProc<UI_STUB_MSG_BOX>,      StubProc<UI_STUB_ERROR_BOX>,
    StubProc<UI_STUB_OPTIONS>,      StubProc<UI_STUB_WINDOW_BUTTON>,
    StubProc<UI_STUB_RATING_NOTICE>,
};

}  // namespace

FrameProc UiStubProc(UiStubKind kind) {
  // UI_STUB_KINDS itself is out of range and gives null.
  return kind < UI_STUB_KINDS ? STUB_PROCS[kind] : nullptr;
}

const char *UiStubName(UiStubKind kind) {
  return kind < UI_STUB_KINDS ? STUB_NAMES[kind] : "?";
}

std::vector<UiStubEvent> &UiStubEvents() {
  // This is the live list, so a later event may move its elements.
  return s_stubEvents;
}

std::string UiStubCreatedTrace() {
  std::string out;
  for (const UiStubEvent &e : s_stubEvents) {
    // Destroying Loading between creating Loading and Pregame still gives "Loading Pregame".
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
