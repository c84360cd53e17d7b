// Recording stand-ins for the screens and dialogs the shell creates whose
// windows live in other modules (pre-game, account wizards, character
// creation, the store, the loading screen, the game view, message boxes,
// the network-wait dialog, the options window). Each one records its
// creation, the messages sent to it and its destruction, so the shell's
// choices can be followed. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frame.h"

enum UiStubKind : uint32_t {
  UI_STUB_LOADING,
  UI_STUB_ACT_CREATE,
  UI_STUB_ACT_EDIT,
  UI_STUB_CHAR_CREATE,
  UI_STUB_STORE,
  UI_STUB_PREGAME,
  UI_STUB_GAME_VIEW,
  UI_STUB_SKILL_TEXT_OFFER,
  UI_STUB_NET_CANCEL,
  UI_STUB_MSG_BOX,
  UI_STUB_OPTIONS,
  UI_STUB_KINDS,
};

// One event a stub saw: 'c' created, 'd' destroyed, 'm' a message (70 or
// above) with its first word when the param points at one.
struct UiStubEvent {
  char what;
  UiStubKind kind;
  uint32_t frame;
  int32_t childCode;
  uint32_t style;
  uint32_t msgId;
  void *param;
};

// The procedure of each kind.
FrameProc UiStubProc(UiStubKind kind);
// Puts the stand-ins into the shell's slots (message boxes without a skin);
// UiStubRestore puts back what was there.
void UiStubInstall();
void UiStubRestore();
const char *UiStubName(UiStubKind kind);

std::vector<UiStubEvent> &UiStubEvents();
// The kinds created since the last clear, in order, as "Pregame Loading".
std::string UiStubCreatedTrace();
void UiStubClear();

// The pre-game stub answers which of its screens is up from the children
// it has as the scene does: 3 for child code 2, 2 for child 1, 1 for child
// 0, else 5. The message-box stub answers its check-box query with its
// user data.
