// The chat window: the HUD element in which the player reads and writes
// chat. It holds the state button, the message line, the whisper-name line,
// the channel filter buttons, the chat log and six tabs, one a channel. A
// sent line starts with its channel's designator; the whisper tab adds the
// name and a comma. The typed text is checked against the territory's
// character rules before it can be sent, a few slash commands run here and
// never reach the server, and the unsent text outlives the window in the
// chat edit. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

enum : uint32_t {
  GM_CHAT_TABS = 6,  // also "no tab yet"
  GM_CHAT_TAB_WHISPER = 5,
  GM_CHAT_COMM_NONE = 15,
  // An outgoing line, terminator included.
  GM_CHAT_LINE_CHARS = 122,
  GM_CHAT_NAME_MAX_CHARS = 20,
  // The warning bubble beside an edit line.
  GM_CHAT_WARNING_CHILD = 0x1000000,

  // Window states.
  GM_CHAT_STATE_COLLAPSED = 0,
  GM_CHAT_STATE_OPEN = 1,
  GM_CHAT_STATE_INPUT = 2,
  GM_CHAT_STATE_UNSET = 3,

  // Children.
  GM_CHAT_CHILD_BTN = 0,
  GM_CHAT_CHILD_MESSAGE = 1,
  GM_CHAT_CHILD_NAME = 2,
  GM_CHAT_CHILD_FILTERS = 3,
  GM_CHAT_CHILD_LOG = 4,
  GM_CHAT_CHILD_TABS = 5,

  // To the window.
  GM_CHAT_MSG_COLLAPSE = 70,
  GM_CHAT_MSG_FOCUS = 71,
  GM_CHAT_MSG_IS_COLLAPSED = 72,  // extra: uint32_t *
  GM_CHAT_MSG_EXPAND = 73,
  GM_CHAT_MSG_OPEN_INPUT = 74,
  GM_CHAT_MSG_WHISPER = 75,       // param: const char16_t * name, or null

  // To an edit line that carries the chat's edit class.
  GM_CHAT_EDIT_MSG_INVALIDATE = 84,
  GM_CHAT_EDIT_MSG_WARNING = 85,  // param: text id (value); GM_CHAT_TEXT_NONE removes it
  // From an edit line to the window.
  GM_CHAT_EDIT_NOTIFY_COLOR = 12,  // b: uint32_t * ARGB out, 0 for the default
  GM_CHAT_EDIT_NOTIFY_KEY = 13,    // a: const FrameKeyRec *

  GM_CHAT_TEXT_NONE = 100298,

  // Broadcasts the window sends and hears.
  UI_MSG_CHAT_REPORT = 0x1000006d,         // {0, name}
  UI_MSG_CHAT_GUILD_JOINED = 0x100000c9,
  UI_MSG_CHAT_GUILD_LEFT = 0x100000ca,
  UI_MSG_CHAT_INSERT_TEXT = 0x10000189,    // param: const char16_t *
  UI_MSG_CHAT_EXAMINE = 0x10000191,
  UI_MSG_CHAT_TOGGLE_EXAMINE = 0x10000192,
  UI_MSG_CHAT_OPEN_HELP = 0x10000196,      // param 0
  UI_MSG_CHAT_OPEN_CREDITS = 0x100001bb,   // param 0
};

// The report command's record.
struct GmChatReport {
  uint32_t zero;
  const char16_t *name;
};

// The window ("Chat", child 12 of the game frame) and the classes it puts
// on its children.
int32_t GmChatProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmChatEditProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmChatFiltersProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmChatWarningProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// For the rest of the HUD

// Whether the player holds a key bound to calling the target to the party;
// always false while observing.
bool GmChatIsCallTargetKeyDown();
// A chat line's text and emphasis colours by comm type (ARGB).
uint32_t GmChatGetCommColor(uint32_t commType);
uint32_t GmChatGetCommEmphasisColor(uint32_t commType);
// The chat log's last inset for a text language.
float GmChatGetLogInset(uint32_t language);
// The line the window would send on the tab now, and its parts; any output
// may be null. chat is the window.
void GmChatComposeLine(uint32_t chat, uint32_t tab, TArray<char16_t> *line,
                       TArray<char16_t> *message, TArray<char16_t> *name);

// ---------------------------------------------------------------------------
// Seams

struct GmChatServices {
  bool (*isObserver)();        // MissionCliIsObserver
  bool (*isGameMaster)();      // MissionCliIsGameMaster
  bool (*isChatLimitedMap)();  // MissionCliIsChatLimitedMap
  uint32_t (*mapKind)();       // MissionCliGetMap: 0 outpost
  uint32_t (*territory)();     // GcGetTerritory
  // GmChatTextValidate.
  uint32_t (*textValidate)(char16_t *dst, const char16_t *src, uint32_t maxDstChars,
                           uint32_t territory, bool allowAll, uint32_t *failureFlags);
  uint32_t (*target)();        // AvGetTarget
  uint32_t (*manualTarget)();  // AvGetManualTarget
  void (*sendText)(const char16_t *line, uint32_t target);            // CommCliSendText
  void (*displayText)(uint32_t commType, const char16_t *codedText);  // CommCliDisplayCodedText
  void (*openUrl)(const char *url);  // UiOpenUrlA
  void (*logDump)();                 // ChatLogDump
  bool (*keyDown)(uint32_t key);     // FrameIsKeyDown
};
// Null restores the defaults; returns the previous table.
const GmChatServices *GmChatSetServices(const GmChatServices *services);
// The real entries, which null restores (start-up installs them).
const GmChatServices *GmChatDefaultServices();
