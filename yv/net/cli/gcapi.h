// The login client's API: logging in through the login library, and the
// transactions that wait in one queue for the login server's session and
// end with one notification each (event 35, kinds from 10 on, connection
// id 0) on the login client's context. Every call returns at once and runs
// on that context's thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/event/event.h"

// Notification kinds; every transaction's block begins with its u32 result.
enum : uint32_t {
  // The login server's value for the session: the territory it serves,
  // which the login screen reads before any login.
  GC_KIND_SESSION = 10,          // u32 server status value
  GC_KIND_ACCOUNT_CREATED = 13,  // 184: result, e-mail (64), the rest zero
  GC_KIND_LOGIN = 14,            // GC_LOGIN_BLOCK_BYTES: the login block
  GC_KIND_ACCOUNT_TYPE = 15,     // u32 account type (2, 3: its validation mail bounced)
  GC_KIND_ACCOUNT_NAME = 16,     // 260: result, current name, new name (64 each)
  GC_KIND_VALIDATION = 17,       // 4
  GC_KIND_ACCOUNT_TEXT = 18,     // 132: result, text (64)
  GC_KIND_PASSWORD = 19,         // 132: result, account name (64)
  GC_KIND_ACCOUNT_PREFS = 21,    // 4
  GC_KIND_DISTRICTS = 27,        // 64: result, a, b, c, total, 11 counts
  GC_KIND_GAME_SERVER = 29,      // 84: the game server request block
  GC_KIND_GAME_CONNECT = 30,     // 48: result, a, b, address (24), c, d, e
  GC_KIND_GAME_CLOSED = 31,      // u32 game connection state
  GC_KIND_DELETE_CHARACTER = 33,  // 44: result, name (20)
  GC_KIND_PLAY_CHARACTER = 35,   // 88: result, name, character id, address, territory
  GC_KIND_CREATE_CHARACTER = 36,  // 112: result, data bytes, name, data (64)
  GC_KIND_RENAME_CHARACTER = 37,  // 84: result, new name, old name
  GC_KIND_ADD_FRIEND = 38,       // 104: result, value, id, own name, friend's name
  GC_KIND_LOOKUP_FRIEND = 39,    // 60: result, id, name
  GC_KIND_PLAYER_STATUS = 40,    // 56: name (20), four u32
  GC_KIND_PLAYER_STATUS2 = 41,   // as 40
  GC_KIND_LOGGED_IN = 43,        // u32 1 while logged in
  GC_KIND_INVITE = 44,           // 100: id, two names (20), u32 transaction id
  GC_KIND_WHISPER = 45,          // u32, name (20), text with its terminator
  GC_KIND_MESSAGE_TEXT = 46,     // 2056: u32 a, u32 b, two texts of 512
  GC_KIND_CHARACTER_INFO = 48,   // the record's 16-byte id
  GC_KIND_CHARACTER_INFO_END = 50,  // u32 record count
  GC_KIND_FILTER_UPDATED = 51,
  GC_KIND_SEND_CODE = 191,       // 4
  GC_KIND_SECONDARY_AUTH = 205,  // u32 the library's value
  GC_KIND_RENAME_CHARACTER_PAID = 203,
  GC_KIND_STORE = 55,                // 4, or 8 with the store's value
  GC_KIND_STORE_CATALOGUE = 56,      // GC_STORE_CATALOGUE_BYTES
  GC_KIND_STORE_PURCHASE = 59,       // 36: result, the eight purchase words
  GC_KIND_STORE_SUBTOTAL = 60,       // 168: as 59, count, two arrays of 16
  GC_KIND_STORE_END = 62,            // 4
  GC_KIND_STORE_PHONE_OFFER = 190,   // 92: result, u32, float, texts 4, 20, 16
  GC_KIND_STORE_PHONE_PURCHASE = 201,  // as 59
};

// Results besides the connection manager's (0, 1, 7, 26, 58) and the
// login server's own.
enum : uint32_t {
  GC_RESULT_PORTAL_BAD_CREDENTIALS = 242,  // the library's status 42
  GC_RESULT_PORTAL_UNKNOWN = 243,
  GC_RESULT_PORTAL_NO_ACCOUNT = 244,
  GC_RESULT_PORTAL_MANY_ACCOUNTS = 245,
  GC_RESULT_PORTAL_MISSING = 248,
  GC_RESULT_PORTAL_LIST_FAILED = 249,
  GC_RESULT_STORE_TOO_MANY = 10,  // more catalogue entries than the block holds
  GC_RESULT_STORE_ENCRYPT = 11,   // the card data could not be encrypted
};

// The store catalogue block (kind 56): entry i's 16-byte value k is kept
// as word d of array d of block k, at word i.
enum : uint32_t {
  GC_STORE_CATALOGUE_BYTES = 10768,
  GC_STORE_ENTRIES = 128,
  GC_STORE_CATALOGUE_VALUES = 4,  // two u32 of the catalogue's end
  GC_STORE_CATALOGUE_COUNT = 12,
  GC_STORE_CATALOGUE_ENTRY = 16,  // 128 u32, one per entry
  GC_STORE_CATALOGUE_ARRAYS = 528,  // 3 blocks of 4 arrays of 128 u32
  GC_STORE_CATALOGUE_TEXT = 6672,   // the last entry's 16 characters
};

// Layout of the login block (kind 14).
enum : uint32_t {
  GC_LOGIN_BLOCK_BYTES = 344,
  GC_LOGIN_ACCOUNT = 4,         // 64 characters
  GC_LOGIN_CHARACTER = 132,     // 20 characters
  GC_LOGIN_EXTRA = 172,         // 20 characters
  GC_LOGIN_ADDRESS = 212,       // 24-byte socket address
  GC_LOGIN_TERRITORY = 236,
  GC_LOGIN_PORTAL_STATUS = 240,  // four u16
  GC_LOGIN_ACCOUNT_TYPE = 248,
  GC_LOGIN_ACCOUNT_FLAGS = 256,
  GC_LOGIN_ACCOUNT_ID = 260,    // 16 bytes
  GC_LOGIN_CHARACTER_ID = 276,  // 16 bytes
};

// The game server request block (kind 29).
enum : uint32_t {
  GC_GAME_SERVER_BYTES = 84,
  GC_GAME_SERVER_TYPE = 4,
  GC_GAME_SERVER_MISSION = 8,
  GC_GAME_SERVER_DISTRICT = 12,
  GC_GAME_SERVER_TERRITORY = 16,
  GC_GAME_SERVER_LANGUAGE = 20,
  GC_GAME_SERVER_CHARACTER_ID = 24,
  GC_GAME_SERVER_KEY = 40,
  GC_GAME_SERVER_ADDRESS = 56,
  GC_GAME_SERVER_VALUE = 80,
};

enum : uint32_t {
  GC_TERRITORY_CURRENT = 0xfffffffd,  // -3
  GC_PREFS_PENDING = 0xffffffff,      // the blob is not known yet
  GC_SUMMARY_DELETED = 3600,
  GC_SUMMARY_DATA_BYTES = 64,
};

// A character summary as kept and copied to callers.
struct GcCharacterSummary {
  uint32_t state;  // GC_SUMMARY_DELETED once a delete succeeded
  uint32_t bytes;  // of data
  uint8_t id[16];
  char16_t name[20];
  uint8_t data[GC_SUMMARY_DATA_BYTES];  // the game's packed summary
  uint32_t value;
};
static_assert(sizeof(GcCharacterSummary) == 132, "a summary is 132 bytes");

struct GcCharacterInfo {
  uint8_t id[16];
  uint32_t value;
  char16_t name[20];
  char16_t secondName[20];
  uint32_t unused;
  uint64_t time;  // file time
  char16_t text[256];
};
static_assert(sizeof(GcCharacterInfo) == 624, "a character info record is 624 bytes");

enum : uint32_t {
  GC_ACCOUNT_CHARS = 64,
  GC_CHARACTER_CHARS = 20,
  GC_PASSWORD_CHARS = 101,
};

// The login client's start on the active event context (the login
// client's): send queue, login library, channels, connection manager and
// the first choice of login servers. False when another user must first
// install the login library.
bool GcInitialize(uint32_t port);
// Destroys every transaction without completing it, takes every connection
// down and waits for the connection manager to be idle.
void GcShutdown();

// The transaction queue's start and end. GcApiStart loads the login
// library with the portal option's text; false when another user must
// first install it.
bool GcApiStart(const char16_t *portalAddress);
// Destroys every queued transaction without completing it.
void GcApiStop();

// Binds the queue to the active event context, the login client's, and
// registers GcApiDispatch there; GcApiDetach undoes it.
void GcApiAttach();
void GcApiDetach();
// The event 35 handler of the login client's context for the login
// library's outcomes (registered with a key above the server dispatcher's;
// it stops their dispatch).
void GcApiDispatch(const EventRecord *event, const void *payload);

// Runs the queue: its head steps until it must wait.
void GcApiRunQueue();
// Ends the waiting transaction of that id with the result; false when none
// is waiting.
bool GcApiEndTransaction(uint32_t transId, uint32_t result);
// A reply message 8: the game server's address and territory for the
// waiting transaction, which it ends with the result.
bool GcApiServerAddress(uint32_t transId, uint32_t territory, const void *address24,
                        uint32_t result);

// Login. account and password null renew the login with the selected game
// account. The password is handed to the login library and kept nowhere.
void GcLogin(const char16_t *account, const char16_t *password, const char16_t *character,
             const char16_t *extra);
void GcLoginGameAccount(const char16_t *gameAccount);
void GcLoginSecondaryAuth(const char16_t *code, uint32_t flags);
void GcGetGameAccountList(uint32_t words[2]);
// The game accounts of a portal login that named more than one, which the
// login refused for the player to choose (GcLoginGameAccount goes on with
// the choice); none once chosen, and at the next login or logout.
uint32_t GcGetGameAccountCount();
// An empty name past the end.
void GcGetGameAccountName(uint32_t index, char16_t *buffer, uint32_t chars);
// Type 1 also cancels the library's login.
void GcCancel(uint32_t type);
void GcCancelMask(uint32_t mask);

// Leaves the game server while staying logged in: the game connection's
// waiting transactions are cancelled and the session ended (the server is
// told, then the connection drops; its close reaches the mission client).
void GcLeaveGame();

// Ends the login: waiting transactions are cancelled and the game session
// ended, the server told and the account's characters forgotten.
void GcLogout();

// ---- Transactions: each posts its kind once, with its result -----------
// Passwords are turned into digests at once; neither is kept past the send.
void GcChangeAccountName(const char16_t *newName, const char16_t *password);
void GcRequestValidation();
void GcSendAccountText(const char16_t *text);
void GcChangePassword(const char16_t *oldPassword, const char16_t *newPassword);
// True when the blob is queued or already the server's; false while the
// blob is not known yet.
bool GcSetAccountPrefs(uint32_t bytes, const void *data);
void GcDeleteCharacter(const char16_t *name);
void GcPlayCharacter(const char16_t *name);
void GcCreateCharacter(const char16_t *name, const uint8_t id[16], uint32_t bytes,
                       const void *data);
void GcRenameCharacter(const char16_t *oldName, const char16_t *newName);
void GcRenameCharacterPaid(const char16_t *oldName, const char16_t *newName);
void GcAddFriendByName(const char16_t *ownName, const char16_t *friendName, uint32_t value);
void GcAddFriendById(const uint8_t id[16], const char16_t *friendName, uint32_t value);
void GcLookupFriend(const uint8_t id[16], const char16_t *name);
void GcQueryDistrictCounts(uint32_t a, uint32_t b, uint32_t c);
// territory GC_TERRITORY_CURRENT asks for the current one.
void GcRequestGameServer(int32_t gameType, uint32_t missionId, uint32_t district,
                         uint32_t territory, const char16_t *character,
                         const uint8_t characterId[16], const uint8_t key[16],
                         uint32_t language);
void GcRequestDefaultGameServer();
// Opens the game connection; ends with its handshake's result.
void GcConnectGameServer(uint32_t a, uint32_t b, const uint8_t address[24], uint32_t c,
                         uint32_t d, uint32_t e);
void GcQueryAccountValue();
// At most 9 characters travel.
void GcSendCode(const char16_t *code);
// A new account: the e-mail (at most 64 units) and the credential digest of
// e-mail and password; the password is kept nowhere. GcCancel(0) cancels it.
void GcCreateAccount(const char16_t *email, const char16_t *password);

// ---- Store transactions ------------------------------------------------
// Text arguments may be null (sent empty); texts that may hold card or
// account secrets are wiped once sent.
enum : uint32_t {
  GC_STORE_ACCOUNT_VALUES = 5,
  GC_STORE_ACCOUNT_TEXTS = 16,
  GC_STORE_PURCHASE_VALUES = 5,
  GC_STORE_PURCHASE_TEXTS = 13,
};
void GcStoreRequest(uint32_t shopContext);
void GcStoreGetItems();
void GcStoreGetItemsGuest();
void GcStoreLogin(const char16_t *accountName, const char16_t *password);
void GcStoreCreateAccount(const uint32_t values[GC_STORE_ACCOUNT_VALUES],
                          const char16_t *const texts[GC_STORE_ACCOUNT_TEXTS]);
// The card number and code travel only inside the encrypted block.
void GcStorePurchase(uint32_t itemCount, const uint32_t *productIds, const uint32_t *quantities,
                     const uint32_t values[GC_STORE_PURCHASE_VALUES],
                     const char16_t *const texts[GC_STORE_PURCHASE_TEXTS],
                     const char16_t *cardNumber, const char16_t *cardCode);
// itemCount at most GC_STORE_ENTRIES.
void GcStoreGetSubtotal(uint32_t itemCount, const uint32_t *productIds,
                        const uint32_t *quantities);
void GcStoreGetPhoneOffer(uint32_t productCode, uint32_t method);
void GcStorePhonePurchase(uint32_t productCode, uint32_t method, uint32_t value,
                          const char16_t *accessCode);
void GcStoreEnd();

// ---- Account state and immediate requests ------------------------------
// name null: the current character. A missing summary copies as zeros.
void GcGetCharacterSummary(const char16_t *name, GcCharacterSummary *out);
bool GcGetCharacterSummaryByIndex(uint32_t index, GcCharacterSummary *out);
bool GcGetCharacterInfo(const uint8_t id[16], GcCharacterInfo *out);
uint32_t GcGetCharacterCount();
// Copies the account's preference blob; only once it is known.
void GcGetAccountPrefs(TArray<uint8_t> *data);
void GcGetClientId(uint8_t id[16]);
uint32_t GcGetAccountTerritory();
uint32_t GcGetTerritory();
void GcSetTerritory(uint32_t territory);
uint32_t GcGetAccountFlags();
// The account type of the last login (its reply message), 0 before any.
uint32_t GcGetAccountType();
uint32_t GcGetAccountCounter();
// The byte field of the last login reply, at login or playing a character;
// 0 before any.
uint32_t GcGetLoginReplyWord();
void GcIncrementAccountCounter();
uint32_t GcGetLanguage();
// 0 to 10; a change is sent to the session when one exists.
void GcSetLanguage(uint32_t language);
void GcGetAccountName(char16_t *buffer, uint32_t chars);
void GcGetCurrentCharacter(char16_t *buffer, uint32_t chars);
bool GcIsLoggedIn();
// The status code, or the connection manager's error (value -1) without a
// session.
uint32_t GcGetServerStatus(uint32_t *value);
uint32_t GcGetChatFilterState();
// The newest sample, and the mean of the samples up to the first missing.
void GcGetPing(uint32_t *newest, uint32_t *mean);
float GcGetServerFloat();
void GcSetServerFloat(float value);
void GcSetMsgFlushMs(uint32_t ms);
void GcSetPlayerStatus(uint32_t value);
// Both return the connection manager's error without a session, else 0.
uint32_t GcSendByte(uint32_t value);
uint32_t GcSendText(const char16_t *text);
uint32_t GcCheckSession();
