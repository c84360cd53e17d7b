// The chat module: what the game's chat windows share and what must outlive
// them. The chat log keeps the last CHAT_LOG_SIZE chat lines with their
// channel (comm type) and time, and dumps them into numbered text files in
// "ChatDumps"; the whisper intake turns the login client's whisper and
// status notices (network event 35) into chat lines; the chat edit keeps
// the unsent texts, the input history, the recent whisper partners and the
// names the whisper-name field completes to. Module globals, UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/event/event.h"
#include "engine/text/text.h"

enum : uint32_t {
  CHAT_LOG_SIZE = 512,
  CHAT_HISTORY_LINES = 50,
  CHAT_REPLY_NAMES = 8,
  CHAT_NAME_CHARS = 20,
  // Whispers that wait while delivery is off; later ones are dropped.
  CHAT_PENDING_WHISPERS_MAX = 256,
  // A whisperer not heard for this long is announced again with the sound.
  CHAT_WHISPER_QUIET_MS = 180000,
  // Whisperers remembered at most; past it the least recently heard goes.
  CHAT_WHISPER_SENDERS_MAX = 1024,
  CHAT_WHISPER_SOUND_FILE = 152357,
  CHAT_WHISPER_SOUND_FLAGS = 0x40,
  CHAT_DUMP_NUMBERS = 1000,  // "yv001.txt" to "yv999.txt"

  CHAT_COMM_TYPES = 15,    // returned by ChatLogEnum at the end
  CHAT_COMM_UNLOGGED = 7,  // shown, never kept
  CHAT_COMM_STATUS = 10,   // login-server messages and dump results
  CHAT_COMM_NOTICE = 13,
  CHAT_COMM_WHISPER = 14,
  CHAT_PREF_NONE = 93,                 // PREF_FLAGS: a comm type without a filter
  CHAT_PREF_NON_FRIEND_WHISPERS = 85,  // only friends and party may whisper

  // Login-client notices read here.
  CHAT_NOTICE_WHISPER = 45,
  CHAT_NOTICE_STATUS = 46,
  CHAT_NOTICE_FLAG = 47,
  CHAT_NOTICE_MESSAGE = 48,
  CHAT_NOTICE_RESULT = 49,
  CHAT_NOTICE_MESSAGE_COUNT = 50,

  UI_MSG_CHAT_NAME_SET = 0x1000007d,      // {const TArray<char16_t> *packed set}
  UI_MSG_CHAT_SERVER_EVENT = 0x10000146,  // {0, 0, 1}
};

// ---------------------------------------------------------------------------
// Log and start-up

// Creates the log (if needed) with whisper delivery off, resets the chat
// edit state and starts reading the notices.
void ChatStart();
// Frees the log, pending whispers and the chat edit state; stops reading
// the notices.
void ChatClear();
// Turns whisper delivery on and delivers the waiting whispers in order.
void ChatLogEnable();
void ChatLogDisable();
// Keeps a line; comm type CHAT_COMM_UNLOGGED is not kept. Nothing without
// a log.
void ChatLogAdd(const char16_t *codedText, uint32_t commType);
// The next kept line from *position (start with 0), oldest first, with its
// comm type and FILETIME; null with CHAT_COMM_TYPES and 0 at the end.
const char16_t *ChatLogEnum(uint32_t *position, uint32_t *commType, uint64_t *time);
// Writes the kept lines that no filter hides into a new dump file.
void ChatLogDump();
uint32_t ChatIsCommFiltered(uint32_t commType);
// The filter preference of the comm type, or CHAT_PREF_NONE.
uint32_t ChatGetCommFilterPref(uint32_t commType);
// The name without a trailing word that begins with "(" or "[" and without
// white space after the kept words; always terminated.
void ChatGetPlainName(char16_t *dest, const char16_t *source, uint32_t destCharCount);
// The event 35 handler of notices 45 to 50.
void ChatLogOnNotice(const EventRecord *event, const void *payload);

// ---------------------------------------------------------------------------
// Chat edit

void ChatEditEnable();
void ChatEditDisable();
void ChatEditSetMessageFragment(const char16_t *text, uint32_t hadFocus);
uint32_t ChatEditGetMessageFragment(TArray<char16_t> *text);
void ChatEditSetWhisperFragment(const char16_t *text, uint32_t hadFocus);
uint32_t ChatEditGetWhisperFragment(TArray<char16_t> *text);
void ChatEditAddHistory(const char16_t *text);
const char16_t *ChatEditHistoryPrev();
const char16_t *ChatEditHistoryNext();
void ChatEditHistoryReset();
// The last whisper partner, or null.
const char16_t *ChatGetReplyName();
void ChatEditAddReplyName(const char16_t *name);
void ChatEditGetPackedText(TArray<char16_t> *packedEncodedTextSet);
void ChatEditRefreshNames();
// The event 35 handler of the friend notices 38 and 44.
void ChatEditOnNotice(const EventRecord *event, const void *payload);

// ---------------------------------------------------------------------------
// Seams

struct ChatServices {
  // FrameBroadcastMessage by default.
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  // EventHandlerRegister and EventHandlerUnregister of network event 35.
  void (*eventRegister)(EventProc handler);
  void (*eventUnregister)(EventProc handler);
  // PrefGetFlag and PrefGetChatFilter.
  uint32_t (*prefGetFlag)(uint32_t pref);
  uint32_t (*chatFilterLevel)();
  // Plays the archive file as a one-shot two-dimensional sound (SndPlay).
  void (*playSound)(uint32_t fileId, uint32_t flags);
  // Whether the named player is on the map and in the own party
  // (CharCliPlayerFindByName and PartyCliFindPlayer).
  bool (*inOwnParty)(const char16_t *name);
  bool (*isTradePartner)(const char16_t *name);  // TradeCliIsPartner
  // The raw names of the own party's players with flag 0x01 other than
  // the player's own character.
  void (*enumPartyNames)(void (*add)(const char16_t *rawName));
  void (*userDataPath)(char16_t *dst, uint32_t chars);  // InstallGetUserDataPath
  void (*decode)(const char16_t *codedText, TextResultFunc resultFunc, uint32_t param);
  // A new login with what the login client holds (GcLogin with nulls).
  void (*loginRenew)();
};
// Null restores the defaults; returns the previous services.
const ChatServices *ChatSetServices(const ChatServices *services);
// The real entries, which null restores (start-up installs them).
const ChatServices *ChatDefaultServices();

// The guild client's answers for the name set.
struct ChatGuildProcs {
  // The player's own name; null or empty when not known.
  const char16_t *(*playerName)();
  // The guild member after *cursor (start with 0), advancing it: its
  // character name and online state; null at the end.
  const char16_t *(*enumMembers)(uint32_t *cursor, uint32_t *online);
};
// Null restores the defaults; returns the previous procs.
const ChatGuildProcs *ChatEditSetGuildProcs(const ChatGuildProcs *procs);
