// Inside the login client's API: what the transactions ask of the session
// below them (tests put fakes in its place and run the queue themselves),
// the transaction base and the account state the replies fill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/os/exe/exeaddr.h"
#include "net/msg/msgcodec.h"
#include "yv/net/cli/gcapi.h"

struct GcGameConnectArgs;

struct GcApiBinding {
  // 0 with the session id when a session exists, -1 while one is on its
  // way, else the connection manager's error.
  int32_t (*authStatus)(uint32_t *sessionId);
  // Chooses the login servers (0 afresh, 1 keep); true when they changed.
  bool (*authSelect)(uint32_t index);
  bool (*authLoggedIn)();
  bool (*authSend)(const MsgFieldValue *msg, uint32_t count);
  // Posts a notification to the login client's context.
  bool (*post)(uint32_t kind, const void *data, uint32_t bytes);
  // From the login library's thread: hands its outcome to the context.
  bool (*postPortal)(const void *data, uint32_t bytes);
  // The rest may be null in a fake: the real ones serve then.
  // The session's value that salts the credential digests.
  uint32_t (*authSessionValue)();
  // The game connection: its state, the transaction's start (false to
  // wait) and the end of the game session.
  uint32_t (*gameState)();
  bool (*gameStart)(uint32_t transId, const NetAddress *addr, const GcGameConnectArgs *args);
  void (*gameEnd)();
};
// Null restores the session; returns the previous binding.
const GcApiBinding *GcApiSetBinding(const GcApiBinding *binding);
const GcApiBinding *GcApiGetBinding();

// The private event 35 kind of the login library's outcomes.
constexpr uint32_t GC_NET_PORTAL = 3;

uint32_t GcApiQueueLength();

// ---- Transactions ------------------------------------------------------

enum : uint32_t {
  GC_TRANS_AUTH = 0x80000000,
  GC_TRANS_GAME = 0x40000000,
  GC_TRANS_GAME_SESSION = 0x20000000,
  GC_TRANS_LOGIN_CHANGE = 0x10000000,
  GC_TRANS_TYPE_MASK = 0xffff,
};

enum : uint32_t {
  GC_STATE_NEW = 0,
  GC_STATE_DONE = 1,
  GC_STATE_WAIT_CONNECTION = 2,
  GC_STATE_WAIT_REPLY = 3,
};

class GcTrans {
 public:
  // kind and bytes: the notification and its block, which begins with the
  // u32 result and is posted whole on completion.
  GcTrans(uint32_t code, uint32_t kind, uint32_t bytes);
  virtual ~GcTrans();
  // Prepares the connection; false to wait.
  virtual bool Start();
  virtual void Send() = 0;
  // Posts the notification; types that change the account state on success
  // do it first.
  virtual void Complete();
  virtual void SetReplyText(const char16_t *) {}
  virtual void SetServerAddress(const uint8_t *, uint32_t) {}

  uint32_t Type() const { return m_code & GC_TRANS_TYPE_MASK; }
  uint8_t *At(uint32_t offset) { return m_block.data() + offset; }
  uint32_t Word(uint32_t offset) const;
  void SetWord(uint32_t offset, uint32_t value);
  // Text fields of the block: little-endian UTF-16, zero-filled.
  void SetText(uint32_t offset, const char16_t *text, uint32_t chars);
  void GetText(uint32_t offset, char16_t *out, uint32_t chars) const;

  uint32_t m_code;
  uint32_t m_protocol;
  uint32_t m_state = GC_STATE_NEW;
  uint32_t m_result = 0;
  uint32_t m_sessionId = 0;
  uint32_t m_transId;
  uint32_t m_kind;
  std::vector<uint8_t> m_block;
};

// Appends the transaction to the queue and runs the queue.
void GcApiQueue(GcTrans *trans);
// The transaction of that id when it waits for its reply and is of the type
// (low 16 bits of the code; 0 any type); else null.
GcTrans *GcApiFindWaiting(uint32_t transId, uint32_t type);
// Any queued transaction of that id, whatever its state.
GcTrans *GcApiFind(uint32_t transId);
void GcApiPost(uint32_t kind, const void *data, uint32_t bytes);
bool GcApiSend(std::initializer_list<MsgFieldValue> fields);
bool GcApiHasSession();
uint32_t GcApiSessionValue();
bool GcApiGameStart(uint32_t transId, const NetAddress *addr, const GcGameConnectArgs *args);

// Text in a record or block: little-endian UTF-16, at most chars - 1
// characters up to a zero; out is always terminated.
void GcGetRecordText(char16_t *out, const uint8_t *src, uint32_t chars);
void GcPutRecordText(uint8_t *dst, const char16_t *text, uint32_t chars);

// Overwrites memory that held a secret so that the compiler cannot drop it.
void GcWipe(void *data, size_t bytes);

// ---- Account state -----------------------------------------------------

enum : uint32_t {
  GC_PREFS_MAX_BYTES = 2048,
  GC_LOGIN_IDS = 50,
};

struct GcAccountState {
  char16_t accountName[GC_ACCOUNT_CHARS];
  char16_t characterName[GC_CHARACTER_CHARS];
  char16_t extra[GC_CHARACTER_CHARS];
  char16_t gameAccount[GC_ACCOUNT_CHARS];
  // The names of a portal login's game accounts while the player chooses.
  std::vector<std::u16string> gameAccounts;
  uint8_t accountId[16];
  uint8_t characterId[16];
  uint32_t accountTerritory;
  uint32_t territory;
  uint32_t accountType;
  uint32_t accountFlags;
  uint32_t accountCounter;
  // The byte field of the last login reply (at login or playing a
  // character); 1 lets the root show the server's CPU graph.
  uint32_t loginReplyWord;
  uint32_t language;
  std::vector<uint8_t> prefs;
  int32_t prefsState;  // GC_PREFS_PENDING while unknown
  std::vector<GcCharacterSummary> summaries;
  std::vector<GcCharacterInfo> infos;
  uint32_t serverStatusValue;
  uint32_t serverStatusCode;
  uint32_t chatFilterState;
  float serverFloat;
};
extern GcAccountState g_gcAccount;

// The summary of that name; null when missing and create is false, else a
// zeroed record with the name is appended.
GcCharacterSummary *GcFindSummary(const char16_t *name, bool create);
void GcClearCharacter();

// The login transaction for the library's game token.
GcTrans *GcCreateLoginTrans(const uint8_t userId[16], const uint8_t token[16],
                            const char16_t *character, bool withoutCharacter);
// The handler the session calls for every login-server message it does not
// handle whole (the decoded record: u32 id, then the fields). 0 ends the
// connection.
uint32_t GcApiReceive(uint32_t messageId, const void *record);
// The store's replies, from GcApiReceive; same contract.
uint32_t GcStoreReceive(uint32_t messageId, const void *record);
// Logs a reply that breaks its own rules; returns 0, ending the connection.
uint32_t GcApiMalformed(uint32_t messageId);
