// The login client's transactions of every type but the queue's own, and
// the handlers of the login server's replies that feed them and the
// account state.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ostime.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "net/services/netcrypt.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcapi_internal.h"
#include "yv/net/cli/gcauthcmd.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcgamecmd.h"

namespace {

// The high bits are flags and the low part is the type. Values must stay distinct after TypeOf,
// since replies find their transaction by type.
enum : uint32_t {
  TRANS_CREATE_ACCOUNT = 0x80000000,  // type 0, as GcCancel(0) names it
  TRANS_LOGIN = 0x80000001,
  TRANS_ACCOUNT_NAME = 0x80000002,
  TRANS_VALIDATION = 0x80000003,
  TRANS_ACCOUNT_TEXT = 0x80000004,
  TRANS_PASSWORD = 0x80000005,
  TRANS_ACCOUNT_PREFS = 0x80000007,
  TRANS_DELETE_CHARACTER = 0x8000000c,
  TRANS_DISTRICTS = 0xc000000e,
  TRANS_GAME_SERVER = 0xc000000f,
  TRANS_GAME_CONNECT = 0xc0000010,
  TRANS_PLAY_CHARACTER = 0x80000011,
  TRANS_CREATE_CHARACTER = 0x80000012,
  TRANS_RENAME_CHARACTER = 0x80000013,
  TRANS_ADD_FRIEND = 0x80000016,
  TRANS_LOOKUP_FRIEND = 0x80000018,
  TRANS_ACCOUNT_VALUE = 0x80000025,
  TRANS_SEND_CODE = 0x80000026,
};

// Messages to the login server.
enum : uint32_t {
  SEND_CREATE_ACCOUNT = 4,
  SEND_ACCOUNT_NAME = 5,
  SEND_DELETE_CHARACTER = 7,
  SEND_CREATE_CHARACTER = 9,
  SEND_PLAY_CHARACTER = 10,
  SEND_DISTRICTS = 11,
  SEND_ADD_FRIEND_BY_ID = 12,
  SEND_VALIDATION = 23,
  SEND_ACCOUNT_TEXT = 24,
  SEND_PASSWORD = 25,
  SEND_ADD_FRIEND = 26,
  SEND_LOOKUP_FRIEND = 27,
  SEND_PREFS_CHUNK = 32,
  SEND_PREFS_SIZE = 33,
  SEND_GAME_SERVER_KEYED = 37,
  SEND_GAME_SERVER = 41,
  SEND_RENAME_CHARACTER = 42,
  SEND_SEND_CODE = 50,
  SEND_ACCOUNT_VALUE = 53,
  SEND_RENAME_CHARACTER_PAID = 55,
};

// Replies from the login server.
enum : uint32_t {
  RECV_SESSION = 1,
  RECV_RESULT = 3,
  RECV_TEXT = 4,
  RECV_SUMMARY = 7,
  RECV_ADDRESS = 8,
  RECV_GAME_SERVER = 9,
  RECV_FRIEND_REQUEST = 10,
  RECV_INVITE = 11,
  RECV_WHISPER = 12,
  RECV_MESSAGE_TEXT = 13,
  RECV_INFO = 16,
  RECV_LOGIN_REPLY = 17,
  RECV_INFO_NOTIFY = 18,
  RECV_INFO_END = 19,
  RECV_ACCOUNT_TYPE = 20,
  RECV_PREFS = 22,
  RECV_FILTER_CHUNK = 23,
  RECV_DISTRICTS = 26,
  RECV_RESULT_VALUES = 27,
  RECV_PLAYER_STATUS = 32,
  RECV_PLAYER_STATUS2 = 33,
  RECV_LOGIN_EXTRA = 34,
  RECV_ACCOUNT_VALUE = 38,
};

// Codes are compared by type because m_code does not stay constant: a login, for one, gains
// GC_TRANS_LOGIN_CHANGE when it is sent.
constexpr uint32_t TypeOf(uint32_t code) {
  return code & GC_TRANS_TYPE_MASK;
}

// The largest piece of the preferences that one message carries; PrefsTrans splits longer ones.
constexpr uint32_t PREFS_CHUNK_BYTES = 512;
// The counts lie at 20 to 63 of the districts block: 11 words, which end exactly at its 64 bytes.
constexpr uint32_t DISTRICT_COUNTS = 11;
constexpr uint32_t ACCOUNT_TYPE_NAME_FIXED_A = 2;
constexpr uint32_t ACCOUNT_TYPE_NAME_FIXED_B = 3;

// Login block offsets the public header does not need.
enum : uint32_t {
  LOGIN_SECOND_VALUE = 252,
  LOGIN_BLOCKS = 296,  // two 8-byte blocks
  LOGIN_BYTE_FIELD = 312,
  LOGIN_COUNTER = 316,
  LOGIN_VALUES27 = 320,
  LOGIN_EXTRA_FLAG = 328,
  LOGIN_EXTRA_BYTES = 332,
};

// Reads a string field of a record into a terminated buffer.
struct RecordText {
  // The buffer has the size of the longest name read this way, so chars must not exceed
  // GC_ACCOUNT_CHARS.
  char16_t text[GC_ACCOUNT_CHARS];
  RecordText(const uint8_t *src, uint32_t chars) { GcGetRecordText(text, src, chars); }
};

uint32_t NewSalt() {
  uint32_t salt = 0;
  CryptRandom(sizeof(salt), &salt);
  return salt;
}

// ---- Login -------------------------------------------------------------

class LoginTrans : public GcTrans {
 public:
  // The account name and the extra text are taken from the account as it is now, not at the send.
  // The user id and the token stay in members, outside the block.
  LoginTrans(const uint8_t userId[16], const uint8_t token[16], const char16_t *character,
             bool withoutCharacter)
      : GcTrans(TRANS_LOGIN, GC_KIND_LOGIN, GC_LOGIN_BLOCK_BYTES) {
    memcpy(m_userId, userId, 16);
    memcpy(m_token, token, 16);
    SetText(GC_LOGIN_ACCOUNT, g_gcAccount.accountName, GC_ACCOUNT_CHARS);
    SetText(GC_LOGIN_CHARACTER, character, GC_CHARACTER_CHARS);
    SetText(GC_LOGIN_EXTRA, g_gcAccount.extra, GC_CHARACTER_CHARS);
    m_withoutCharacter = withoutCharacter;
  }
  ~LoginTrans() override { GcWipe(m_token, sizeof(m_token)); }
  bool Start() override {
    GcApiGetBinding()->authSelect(0);
    return true;
  }
  void Send() override {
    // The message takes pointers to terminated texts, so the block's texts are first copied into
    // locals that last through the send.
    char16_t character[GC_CHARACTER_CHARS], extra[GC_CHARACTER_CHARS];
    GetText(GC_LOGIN_CHARACTER, character, GC_CHARACTER_CHARS);
    GetText(GC_LOGIN_EXTRA, extra, GC_CHARACTER_CHARS);
    GcApiSend({GC_AUTH_SEND_LOGIN, m_transId, (MsgFieldValue)m_userId, (MsgFieldValue)m_token,
               (MsgFieldValue)character, (MsgFieldValue)extra});
    // The token serves one login.
    GcWipe(m_token, sizeof(m_token));
    // From here on the old character, summaries and infos are gone, even if the login fails. They
    // are cleared at the send and not on completion because the replies that refill them arrive
    // while the login is still waiting.
    m_code |= GC_TRANS_LOGIN_CHANGE;
    GcClearCharacter();
    g_gcAccount.summaries.clear();
    g_gcAccount.infos.clear();
  }
  void SetServerAddress(const uint8_t *address, uint32_t territory) override {
    memcpy(At(GC_LOGIN_ADDRESS), address, 24);
    SetWord(GC_LOGIN_TERRITORY, territory);
  }
  // Fills the block and leaves the account's ids and flags alone; Complete copies those over once
  // the result is known to be 0. A login that fails after this reply therefore does not change
  // them.
  void TakeReply(const uint8_t *p) {
    SetWord(GC_LOGIN_TERRITORY, ByteGetLe32(p + 8));
    SetWord(LOGIN_SECOND_VALUE, ByteGetLe32(p + 12));
    memcpy(At(LOGIN_BLOCKS), p + 16, 16);
    memcpy(At(GC_LOGIN_ACCOUNT_ID), p + 32, 16);
    memcpy(At(GC_LOGIN_CHARACTER_ID), p + 48, 16);
    SetWord(GC_LOGIN_ACCOUNT_FLAGS, ByteGetLe32(p + 64));
    // The reply gives the list's length in bytes: 12 bytes are 3 ids. RecvLoginReply has already
    // refused a length that is not a multiple of 4.
    m_idCount = ByteGetLe32(p + 68) / 4;
    for (uint32_t i = 0; i < m_idCount; ++i)
      m_ids[i] = ByteGetLe32(p + 72 + 4 * i);
    SetWord(LOGIN_BYTE_FIELD, ByteGetLe32(p + 272));
    SetWord(LOGIN_COUNTER, ByteGetLe32(p + 276));
  }
  // Result 1 is a cancel and drops the connection, and 0 copies the block into the account. Any
  // other result leaves the account as Send left it, with no current character.
  void Complete() override {
    if (m_result == 1) {
      // A cancelled login leaves no half-made session behind.
      GcConnCancel(GC_PROTOCOL_AUTH);
    } else if (m_result == 0) {
      g_gcAccount.accountTerritory = g_gcAccount.territory = Word(GC_LOGIN_TERRITORY);
      memcpy(g_gcAccount.accountId, At(GC_LOGIN_ACCOUNT_ID), 16);
      memcpy(g_gcAccount.characterId, At(GC_LOGIN_CHARACTER_ID), 16);
      g_gcAccount.accountFlags = Word(GC_LOGIN_ACCOUNT_FLAGS);
      g_gcAccount.accountCounter = Word(LOGIN_COUNTER);
      GetText(GC_LOGIN_ACCOUNT, g_gcAccount.accountName, GC_ACCOUNT_CHARS);
      GetText(GC_LOGIN_CHARACTER, g_gcAccount.characterName, GC_CHARACTER_CHARS);
      GetText(GC_LOGIN_EXTRA, g_gcAccount.extra, GC_CHARACTER_CHARS);
      // Without a named character the first summary's name is used. The summaries came in during
      // this login, as Send emptied the list.
      if (!g_gcAccount.characterName[0] && !g_gcAccount.summaries.empty())
        StrCopy(g_gcAccount.characterName, g_gcAccount.summaries[0].name, GC_CHARACTER_CHARS);
      // The connection may have gone by the time the login completes, so the session is checked
      // before anything more is sent.
      if (m_withoutCharacter && GcApiHasSession())
        GcApiSend({GC_AUTH_SEND_PLAYER_STATUS, 1});
    }
    // The base is called last here and in the other overrides, so that the account is up to date
    // when it runs.
    GcTrans::Complete();
  }

  uint8_t m_userId[16];
  uint8_t m_token[16];
  bool m_withoutCharacter;
  uint32_t m_ids[GC_LOGIN_IDS] = {};
  uint32_t m_idCount = 0;
};

// ---- Account -----------------------------------------------------------

class SimpleTrans : public GcTrans {
 public:
  SimpleTrans(uint32_t code, uint32_t kind, uint32_t bytes, uint32_t message)
      : GcTrans(code, kind, bytes), m_message(message) {}
  void Send() override { GcApiSend({m_message, m_transId}); }
  uint32_t m_message;
};

// One text after the id, kept in the block at offset 4.
class TextTrans : public GcTrans {
 public:
  // chars is the text's room with its terminator and must not exceed GC_ACCOUNT_CHARS, the size of
  // the buffer in Send. The block must hold 4 + 2 * chars bytes: 44 for a character name of 20.
  TextTrans(uint32_t code, uint32_t kind, uint32_t bytes, uint32_t message, const char16_t *text,
            uint32_t chars)
      : GcTrans(code, kind, bytes), m_message(message), m_chars(chars) {
    SetText(4, text, chars);
  }
  void Send() override {
    char16_t text[GC_ACCOUNT_CHARS];
    GetText(4, text, m_chars);
    GcApiSend({m_message, m_transId, (MsgFieldValue)text});
  }
  uint32_t m_message;
  uint32_t m_chars;
};

// Credentials travel as digests: the first salted with the session's value
// at the send, both wiped once sent.
class CredentialTrans : public GcTrans {
 public:
  CredentialTrans(uint32_t code, uint32_t kind, uint32_t bytes, uint32_t message)
      : GcTrans(code, kind, bytes), m_message(message) {}
  ~CredentialTrans() override { Wipe(); }
  void Wipe() {
    GcWipe(m_old, sizeof(m_old));
    GcWipe(m_new, sizeof(m_new));
  }
  // Only the old digest is salted, and this waits for the send because the session's value enters
  // into it. Both digests are wiped at the end, so a transaction can send them once. A null
  // newName leaves the name field out of the message altogether.
  void SendDigests(const char16_t *newName) {
    uint32_t salt = NewSalt();
    uint8_t salted[20];
    CryptSaltedDigest(salt, GcApiSessionValue(), m_old, salted);
    if (newName)
      GcApiSend({m_message, m_transId, salt, (MsgFieldValue)salted, (MsgFieldValue)m_new,
                 (MsgFieldValue)newName});
    else
      GcApiSend({m_message, m_transId, salt, (MsgFieldValue)salted, (MsgFieldValue)m_new});
    GcWipe(salted, sizeof(salted));
    Wipe();
  }
  uint32_t m_message;
  uint8_t m_old[20] = {};
  uint8_t m_new[20] = {};
};

class AccountNameTrans : public CredentialTrans {
 public:
  // The digest covers the name as well as the password, so a new name needs a new digest even
  // though the password stays the same.
  AccountNameTrans(const char16_t *newName, const char16_t *password)
      : CredentialTrans(TRANS_ACCOUNT_NAME, GC_KIND_ACCOUNT_NAME, 260, SEND_ACCOUNT_NAME) {
    SetText(4, g_gcAccount.accountName, GC_ACCOUNT_CHARS);
    SetText(132, newName, GC_ACCOUNT_CHARS);
    char16_t name[GC_ACCOUNT_CHARS];
    // Read back from the block so that the digest is made from the name as stored, after any cut,
    // which is also the name that Send puts in the message.
    GetText(132, name, GC_ACCOUNT_CHARS);
    CryptCredentialDigest(g_gcAccount.accountName, password, m_old);
    CryptCredentialDigest(name, password, m_new);
  }
  void Send() override {
    char16_t name[GC_ACCOUNT_CHARS];
    GetText(132, name, GC_ACCOUNT_CHARS);
    // An unchanged name is not sent again.
    if (!StrCmp(name, g_gcAccount.accountName))
      name[0] = 0;
    // An empty name is still passed as a pointer and not as null, so the message keeps its name
    // field.
    SendDigests(name);
  }
  void Complete() override {
    // For account types 2 and 3 the stored name stays as it was, even when the change succeeded.
    if (!m_result && g_gcAccount.accountType != ACCOUNT_TYPE_NAME_FIXED_A &&
        g_gcAccount.accountType != ACCOUNT_TYPE_NAME_FIXED_B)
      GetText(132, g_gcAccount.accountName, GC_ACCOUNT_CHARS);
    GcTrans::Complete();
  }
};

// Both digests use the current account name. It is also kept in the block, at 4 to 131.
class PasswordTrans : public CredentialTrans {
 public:
  PasswordTrans(const char16_t *oldPassword, const char16_t *newPassword)
      : CredentialTrans(TRANS_PASSWORD, GC_KIND_PASSWORD, 132, SEND_PASSWORD) {
    SetText(4, g_gcAccount.accountName, GC_ACCOUNT_CHARS);
    CryptCredentialDigest(g_gcAccount.accountName, oldPassword, m_old);
    CryptCredentialDigest(g_gcAccount.accountName, newPassword, m_new);
  }
  void Send() override { SendDigests(nullptr); }
};

class PrefsTrans : public GcTrans {
 public:
  PrefsTrans() : GcTrans(TRANS_ACCOUNT_PREFS, GC_KIND_ACCOUNT_PREFS, 4) {}
  // Reads the preferences from the account at the send, not when queued. The size goes first, then
  // the pieces: 1200 bytes go as 512, 512 and 176. The loop runs at least once, so empty
  // preferences still send one piece of 0 bytes.
  void Send() override {
    const std::vector<uint8_t> &blob = g_gcAccount.prefs;
    uint32_t bytes = (uint32_t)blob.size();
    GcApiSend({SEND_PREFS_SIZE, m_transId, bytes});
    uint32_t offset = 0;
    do {
      uint32_t chunk = bytes - offset < PREFS_CHUNK_BYTES ? bytes - offset : PREFS_CHUNK_BYTES;
      GcApiSend({SEND_PREFS_CHUNK, m_transId, chunk, (MsgFieldValue)(blob.data() + offset)});
      offset += chunk;
    } while (offset < bytes);
  }
  void Complete() override {
    // A result of 0 marks the stored preferences as known to the server, which lets
    // GcSetAccountPrefs skip an identical set. Any other result makes the next call send again.
    g_gcAccount.prefsState = (int32_t)m_result;
    GcTrans::Complete();
  }
};

// The code is not part of the notification.
class SendCodeTrans : public GcTrans {
 public:
  explicit SendCodeTrans(const char16_t *code) : GcTrans(TRANS_SEND_CODE, GC_KIND_SEND_CODE, 4) {
    // Takes 9 characters and the terminator; null counts as an empty code.
    StrCopy(m_text, code ? code : u"", 10);
  }
  ~SendCodeTrans() override { GcWipe(m_text, sizeof(m_text)); }
  void Send() override { GcApiSend({SEND_SEND_CODE, m_transId, (MsgFieldValue)m_text}); }
  char16_t m_text[10];
};

// The server keeps the digest of the new credentials, so it goes unsalted;
// the account has no characters yet.
class CreateAccountTrans : public GcTrans {
 public:
  CreateAccountTrans(const char16_t *email, const char16_t *password)
      : GcTrans(TRANS_CREATE_ACCOUNT, GC_KIND_ACCOUNT_CREATED, 184) {
    SetText(4, email, GC_ACCOUNT_CHARS);
    char16_t name[GC_ACCOUNT_CHARS];
    // The digest is made from the address as the block holds it, because Send reads the same text.
    // If the two differed by a cut, the digest would belong to another name.
    GetText(4, name, GC_ACCOUNT_CHARS);
    CryptCredentialDigest(name, password ? password : u"", m_digest);
  }
  ~CreateAccountTrans() override { GcWipe(m_digest, sizeof(m_digest)); }
  void Send() override {
    char16_t name[GC_ACCOUNT_CHARS];
    GetText(4, name, GC_ACCOUNT_CHARS);
    char16_t none[GC_CHARACTER_CHARS] = {};
    GcApiSend({SEND_CREATE_ACCOUNT, m_transId, 0, (MsgFieldValue)m_digest, (MsgFieldValue)name,
               (MsgFieldValue)none, (MsgFieldValue)none});
    GcWipe(m_digest, sizeof(m_digest));
  }
  uint8_t m_digest[20] = {};
};

// ---- Characters ----------------------------------------------------------

class DeleteCharacterTrans : public TextTrans {
 public:
  explicit DeleteCharacterTrans(const char16_t *name)
      : TextTrans(TRANS_DELETE_CHARACTER, GC_KIND_DELETE_CHARACTER, 44, SEND_DELETE_CHARACTER,
                  name, GC_CHARACTER_CHARS) {}
  void Send() override {
    TextTrans::Send();
    char16_t name[GC_CHARACTER_CHARS];
    GetText(4, name, GC_CHARACTER_CHARS);
    // StrCmp gives 0 for equal names. Deleting the current character clears it at the send,
    // without waiting for the result, and the flag marks that the login's state changed.
    if (!StrCmp(name, g_gcAccount.characterName)) {
      GcClearCharacter();
      m_code |= GC_TRANS_LOGIN_CHANGE;
    }
  }
  void Complete() override {
    if (!m_result) {
      char16_t name[GC_CHARACTER_CHARS];
      GetText(4, name, GC_CHARACTER_CHARS);
      // The summary stays in the list and is marked deleted. A later summary with the same name
      // sets the state back to 0.
      GcFindSummary(name, true)->state = GC_SUMMARY_DELETED;
    }
    GcTrans::Complete();
  }
};

class PlayCharacterTrans : public TextTrans {
 public:
  explicit PlayCharacterTrans(const char16_t *name)
      : TextTrans(TRANS_PLAY_CHARACTER, GC_KIND_PLAY_CHARACTER, 88, SEND_PLAY_CHARACTER, name,
                  GC_CHARACTER_CHARS) {}
  void Send() override {
    TextTrans::Send();
    GcClearCharacter();
    m_code |= GC_TRANS_LOGIN_CHANGE;
  }
  // The block holds the name at 4, the character id at 44, the server's address at 60 and the
  // territory at 84. RecvLoginReply fills in the id.
  void SetServerAddress(const uint8_t *address, uint32_t territory) override {
    memcpy(At(60), address, 24);
    SetWord(84, territory);
  }
  void Complete() override {
    // Only the id comes back: the name stays cleared, so the logged-in
    // notification that follows says 0.
    if (!m_result)
      memcpy(g_gcAccount.characterId, At(44), 16);
    GcTrans::Complete();
  }
};

class CreateCharacterTrans : public GcTrans {
 public:
  // The block holds the data's length at 4, the name at 8 and the data at 48. The length is
  // asserted first because the data is the last thing in the 112 bytes.
  CreateCharacterTrans(const char16_t *name, const uint8_t id[16], uint32_t bytes,
                       const void *data)
      : GcTrans(TRANS_CREATE_CHARACTER, GC_KIND_CREATE_CHARACTER, 112) {
    ASSERT(bytes <= GC_SUMMARY_DATA_BYTES);
    SetWord(4, bytes);
    SetText(8, name, GC_CHARACTER_CHARS);
    if (bytes)
      memcpy(At(48), data, bytes);
    memcpy(m_id, id, 16);
  }
  void Send() override {
    char16_t name[GC_CHARACTER_CHARS];
    GetText(8, name, GC_CHARACTER_CHARS);
    GcApiSend({SEND_CREATE_CHARACTER, m_transId, (MsgFieldValue)name, Word(4),
               (MsgFieldValue)At(48)});
  }
  // On success the summary is built from what was sent, since the server sends summaries for a
  // login only. The id is the caller's and is kept in a member until then.
  void Complete() override {
    if (!m_result) {
      char16_t name[GC_CHARACTER_CHARS];
      GetText(8, name, GC_CHARACTER_CHARS);
      GcCharacterSummary *summary = GcFindSummary(name, true);
      memcpy(summary->id, m_id, 16);
      summary->bytes = Word(4);
      memcpy(summary->data, At(48), GC_SUMMARY_DATA_BYTES);
    }
    GcTrans::Complete();
  }
  uint8_t m_id[16];
};

class RenameCharacterTrans : public GcTrans {
 public:
  RenameCharacterTrans(const char16_t *oldName, const char16_t *newName, bool paid)
      : GcTrans(TRANS_RENAME_CHARACTER,
                paid ? GC_KIND_RENAME_CHARACTER_PAID : GC_KIND_RENAME_CHARACTER, 84),
        m_message(paid ? SEND_RENAME_CHARACTER_PAID : SEND_RENAME_CHARACTER) {
    // The block has the new name first, at 4, and the old one at 44, while the message takes the
    // old name first.
    SetText(4, newName, GC_CHARACTER_CHARS);
    SetText(44, oldName, GC_CHARACTER_CHARS);
  }
  void Send() override {
    char16_t oldName[GC_CHARACTER_CHARS], newName[GC_CHARACTER_CHARS];
    GetText(44, oldName, GC_CHARACTER_CHARS);
    GetText(4, newName, GC_CHARACTER_CHARS);
    GcApiSend({m_message, m_transId, (MsgFieldValue)oldName, (MsgFieldValue)newName});
  }
  void Complete() override {
    char16_t oldName[GC_CHARACTER_CHARS];
    GetText(44, oldName, GC_CHARACTER_CHARS);
    // Looks for the old name without adding it: if the list has no such character, there is
    // nothing to rename and the null is skipped.
    GcCharacterSummary *summary = m_result ? nullptr : GcFindSummary(oldName, false);
    if (summary) {
      GetText(4, summary->name, GC_CHARACTER_CHARS);
      summary->value = 0;
    }
    GcTrans::Complete();
  }
  uint32_t m_message;
};

// ---- Friends -------------------------------------------------------------

class AddFriendTrans : public GcTrans {
 public:
  // The block holds the value at 4, the id at 8, the own name at 24 and the friend's name at 64.
  // GcApiReceive builds a friend request with this same layout, so the two must change together.
  AddFriendTrans(uint32_t value, const uint8_t id[16], const char16_t *ownName,
                 const char16_t *friendName, bool byId)
      : GcTrans(TRANS_ADD_FRIEND, GC_KIND_ADD_FRIEND, 104), m_byId(byId) {
    SetWord(4, value);
    if (id)
      memcpy(At(8), id, 16);
    SetText(24, ownName, GC_CHARACTER_CHARS);
    SetText(64, friendName, GC_CHARACTER_CHARS);
  }
  void Send() override {
    // With an id the names are not sent; the friend's name just stays in the block. The id may be
    // null only when adding by name.
    if (m_byId) {
      GcApiSend({SEND_ADD_FRIEND_BY_ID, m_transId, Word(4), (MsgFieldValue)At(8)});
      return;
    }
    char16_t own[GC_CHARACTER_CHARS], other[GC_CHARACTER_CHARS];
    GetText(24, own, GC_CHARACTER_CHARS);
    GetText(64, other, GC_CHARACTER_CHARS);
    GcApiSend({SEND_ADD_FRIEND, m_transId, Word(4), (MsgFieldValue)own, (MsgFieldValue)other});
  }
  // An empty reply keeps the name that was asked for. LookupFriendTrans differs: it takes whatever
  // the reply says.
  void SetReplyText(const char16_t *text) override {
    if (text[0])
      SetText(64, text, GC_CHARACTER_CHARS);
  }
  bool m_byId;
};

class LookupFriendTrans : public GcTrans {
 public:
  LookupFriendTrans(const uint8_t id[16], const char16_t *name)
      : GcTrans(TRANS_LOOKUP_FRIEND, GC_KIND_LOOKUP_FRIEND, 60) {
    memcpy(At(4), id, 16);
    SetText(20, name, GC_CHARACTER_CHARS);
  }
  void Send() override {
    char16_t name[GC_CHARACTER_CHARS];
    GetText(20, name, GC_CHARACTER_CHARS);
    GcApiSend({SEND_LOOKUP_FRIEND, m_transId, (MsgFieldValue)At(4), (MsgFieldValue)name});
  }
  void SetReplyText(const char16_t *text) override { SetText(20, text, GC_CHARACTER_CHARS); }
};

// ---- Districts and game servers ------------------------------------------

class DistrictsTrans : public GcTrans {
 public:
  DistrictsTrans(uint32_t a, uint32_t b, uint32_t c)
      : GcTrans(TRANS_DISTRICTS, GC_KIND_DISTRICTS, 64) {
    SetWord(4, a);
    SetWord(8, b);
    SetWord(12, c);
  }
  // The message takes the third word before the second: words 1, 2, 3 go out as 1, 3, 2.
  void Send() override { GcApiSend({SEND_DISTRICTS, m_transId, Word(4), Word(12), Word(8)}); }
};

class GameServerTrans : public GcTrans {
 public:
  GameServerTrans() : GcTrans(TRANS_GAME_SERVER, GC_KIND_GAME_SERVER, GC_GAME_SERVER_BYTES) {}
  // Makes the requested character the current one before the message goes out, so the account
  // already names it while the request is waiting.
  void Send() override {
    int32_t type = (int32_t)Word(GC_GAME_SERVER_TYPE);
    GcGetRecordText(g_gcAccount.characterName, m_character, GC_CHARACTER_CHARS);
    memcpy(g_gcAccount.characterId, At(GC_GAME_SERVER_CHARACTER_ID), 16);
    // The low five bits of a type that is not negative choose the message: 2 and 34 go with the
    // key and without the language, 11 goes with the language and without the key. The sign is
    // tested because -30 also has 2 in its low five bits.
    if (type >= 0 && (type & 0x1f) == 2)
      GcApiSend({SEND_GAME_SERVER_KEYED, m_transId, Word(GC_GAME_SERVER_TYPE),
                 Word(GC_GAME_SERVER_MISSION), Word(GC_GAME_SERVER_DISTRICT),
                 Word(GC_GAME_SERVER_TERRITORY), (MsgFieldValue)At(GC_GAME_SERVER_KEY)});
    else
      GcApiSend({SEND_GAME_SERVER, m_transId, Word(GC_GAME_SERVER_TYPE),
                 Word(GC_GAME_SERVER_MISSION), Word(GC_GAME_SERVER_DISTRICT),
                 Word(GC_GAME_SERVER_TERRITORY), Word(GC_GAME_SERVER_LANGUAGE)});
  }
  void SetServerAddress(const uint8_t *address, uint32_t territory) override {
    memcpy(At(GC_GAME_SERVER_ADDRESS), address, 24);
    SetWord(GC_GAME_SERVER_TERRITORY, territory);
  }
  void Complete() override {
    // The territory is the block's, which SetServerAddress may have replaced since the request. It
    // becomes the account's current one only on success.
    if (!m_result)
      g_gcAccount.territory = Word(GC_GAME_SERVER_TERRITORY);
    // The current character changed with the request, whatever came of it.
    m_code |= GC_TRANS_LOGIN_CHANGE;
    GcTrans::Complete();
  }
  uint8_t m_character[2 * GC_CHARACTER_CHARS] = {};
};

class GameConnectTrans : public GcTrans {
 public:
  // The block holds two words at 4 and 8, the 24-byte address at 12 and three words from 36 to its
  // end at 48.
  GameConnectTrans(uint32_t a, uint32_t b, const uint8_t address[24], uint32_t c, uint32_t d,
                   uint32_t e)
      : GcTrans(TRANS_GAME_CONNECT, GC_KIND_GAME_CONNECT, 48) {
    // Marks this transaction as one for the game connection; it opens that in Start and sends
    // nothing to the login server.
    m_protocol = GC_PROTOCOL_GAME;
    SetWord(4, a);
    SetWord(8, b);
    memcpy(At(12), address, 24);
    SetWord(36, c);
    SetWord(40, d);
    SetWord(44, e);
  }
  // Takes the account and character ids at the start and not when queued, so they are those of the
  // last login or game server request. Returns what GcApiGameStart says.
  bool Start() override {
    NetAddress addr;
    memcpy(&addr, At(12), sizeof(addr));
    GcGameConnectArgs args = {Word(4), Word(8), Word(36), Word(40), Word(44), {}, {}};
    memcpy(args.accountId, g_gcAccount.accountId, 16);
    memcpy(args.characterId, g_gcAccount.characterId, 16);
    return GcApiGameStart(m_transId, &addr, &args);
  }
  // The connect block is the request; the handshake answers it.
  void Send() override {}
};

// ---- Reply handlers --------------------------------------------------------

void AppendInfo(const uint8_t *p) {
  // The two names take 40 bytes each, at 28 and 68, so the text starts at 108. Entries are only
  // added here; the list is emptied when a login is sent.
  GcCharacterInfo info = {};
  info.value = ByteGetLe32(p + 4);
  info.time = TimePackedToFileTime(ByteGetLe32(p + 8));
  memcpy(info.id, p + 12, 16);
  GcGetRecordText(info.name, p + 28, GC_CHARACTER_CHARS);
  GcGetRecordText(info.secondName, p + 68, GC_CHARACTER_CHARS);
  GcGetRecordText(info.text, p + 108, 256);
  g_gcAccount.infos.push_back(info);
}

// Rearranges the reply for the notification: the 40 bytes at 20 come first and the four words at 4
// follow at 40, which makes 56 bytes.
void PostPlayerStatus(uint32_t kind, const uint8_t *p) {
  uint8_t data[56] = {};
  memcpy(data, p + 20, 40);
  for (uint32_t i = 0; i < 4; ++i)
    BytePutLe32(data + 40 + 4 * i, ByteGetLe32(p + 4 + 4 * i));
  GcApiPost(kind, data, sizeof(data));
}

uint32_t RecvLoginReply(const uint8_t *p) {
  // The id list is whole words.
  if (ByteGetLe32(p + 68) % 4)
    return GcApiMalformed(RECV_LOGIN_REPLY);
  // Looks up with type 0 because both a login and a change of character get this reply. A login
  // takes all of it, a change of character just the character id at 48.
  GcTrans *trans = GcApiFindWaiting(ByteGetLe32(p + 4), 0);
  if (!trans)
    return 1;
  if (trans->Type() == TypeOf(TRANS_LOGIN)) {
    static_cast<LoginTrans *>(trans)->TakeReply(p);
    g_gcAccount.loginReplyWord = ByteGetLe32(p + 272);
  } else if (trans->Type() == TypeOf(TRANS_PLAY_CHARACTER)) {
    memcpy(trans->At(44), p + 48, 16);
    g_gcAccount.loginReplyWord = ByteGetLe32(p + 272);
  }
  return 1;
}

uint32_t RecvSummary(const uint8_t *p) {
  // Summaries count only while a login waits, when the list has been emptied for them; later ones
  // are accepted and dropped.
  if (!GcApiFindWaiting(ByteGetLe32(p + 4), TypeOf(TRANS_LOGIN)))
    return 1;
  RecordText name(p + 28, GC_CHARACTER_CHARS);
  GcCharacterSummary *summary = GcFindSummary(name.text, true);
  summary->state = 0;
  memcpy(summary->id, p + 8, 16);
  summary->value = ByteGetLe32(p + 24);
  summary->bytes = ByteGetLe32(p + 68);
  // An entry with the same name is used again, so its old data is cleared first; a shorter new one
  // would otherwise keep the old tail.
  memset(summary->data, 0, sizeof(summary->data));
  memcpy(summary->data, p + 72, summary->bytes);
  return 1;
}

uint32_t RecvDistricts(const uint8_t *p) {
  GcTrans *trans = GcApiFindWaiting(ByteGetLe32(p + 4), TypeOf(TRANS_DISTRICTS));
  if (!trans)
    return 1;
  uint32_t items = ByteGetLe32(p + 8);
  uint32_t total = 0;
  // Each item is an index and a count, 8 bytes together. An index of 11 or more has no slot in the
  // block but still counts in the total: the item {12, 5} adds 5 to the total and nothing else.
  for (uint32_t i = 0; i < items; ++i) {
    uint32_t index = ByteGetLe32(p + 12 + 8 * i);
    uint32_t count = ByteGetLe32(p + 16 + 8 * i);
    if (index < DISTRICT_COUNTS)
      trans->SetWord(20 + 4 * index, count);
    total += count;
  }
  trans->SetWord(16, total);
  // This reply is also the end of the request, so the transaction is closed here with result 0.
  GcApiEndTransaction(trans->m_transId, 0);
  return 1;
}

uint32_t RecvGameServer(const uint8_t *p) {
  GcTrans *trans = GcApiFind(ByteGetLe32(p + 4));
  if (!trans || trans->Type() != TypeOf(TRANS_GAME_SERVER))
    return 1;
  trans->SetWord(GC_GAME_SERVER_TYPE, ByteGetLe32(p + 8));
  trans->SetWord(GC_GAME_SERVER_MISSION, ByteGetLe32(p + 12));
  memcpy(trans->At(GC_GAME_SERVER_ADDRESS), p + 16, 24);
  trans->SetWord(GC_GAME_SERVER_VALUE, ByteGetLe32(p + 40));
  // Marks the transaction done directly instead of ending it with a result, then runs the queue so
  // that it moves on at once.
  trans->m_state = GC_STATE_DONE;
  GcApiRunQueue();
  return 1;
}

}  // namespace

// Returns 0 so that a handler can return the call itself. The handlers return 1 for everything
// they accept, including replies that nobody waits for.
uint32_t GcApiMalformed(uint32_t messageId) {
  LogMsgA(1, "Login server message %u is malformed", messageId);
  return 0;
}

GcTrans *GcCreateLoginTrans(const uint8_t userId[16], const uint8_t token[16],
                            const char16_t *character, bool withoutCharacter) {
  return new LoginTrans(userId, token, character, withoutCharacter);
}

uint32_t GcApiReceive(uint32_t messageId, const void *record) {
  const uint8_t *p = (const uint8_t *)record;
  uint32_t transId = ByteGetLe32(p + 4);
  // Offset 4 is the transaction id in most replies, but some messages keep another value there,
  // such as the end of the infos. login is therefore used only in the cases that do carry an id.
  GcTrans *login = GcApiFindWaiting(transId, TypeOf(TRANS_LOGIN));
  switch (messageId) {
    case RECV_SESSION:
      g_gcAccount.serverStatusValue = ByteGetLe32(p + 8);
      g_gcAccount.serverStatusCode = 0;
      return 1;
    case RECV_RESULT:
      GcApiEndTransaction(transId, ByteGetLe32(p + 8));
      return 1;
    case RECV_RESULT_VALUES:
      if (login) {
        // Stored before the transaction is ended below, since the completion needs a full block.
        // The result itself lies at 16, after the two values.
        login->SetWord(LOGIN_VALUES27, ByteGetLe32(p + 8));
        login->SetWord(LOGIN_VALUES27 + 4, ByteGetLe32(p + 12));
      }
      GcApiEndTransaction(transId, ByteGetLe32(p + 16));
      return 1;
    case RECV_TEXT:
      // Any waiting type may get a text; what becomes of it is up to its SetReplyText, which the
      // two friend transactions override.
      if (GcTrans *trans = GcApiFindWaiting(transId, 0)) {
        char16_t text[GC_CHARACTER_CHARS];
        GcGetRecordText(text, p + 8, GC_CHARACTER_CHARS);
        trans->SetReplyText(text);
      }
      return 1;
    case RECV_ADDRESS:
      GcApiServerAddress(transId, ByteGetLe32(p + 8), p + 12, ByteGetLe32(p + 36));
      return 1;
    case RECV_GAME_SERVER:
      return RecvGameServer(p);
    case RECV_SUMMARY:
      return RecvSummary(p);
    case RECV_LOGIN_REPLY:
      return RecvLoginReply(p);
    case RECV_INFO:
    case RECV_INFO_NOTIFY:
      AppendInfo(p);
      // The notification carries just the 16-byte id. The entry itself has been added to the
      // account's infos before the post.
      if (messageId == RECV_INFO_NOTIFY)
        GcApiPost(GC_KIND_CHARACTER_INFO, p + 12, 16);
      return 1;
    case RECV_INFO_END: {
      // The word at 4 is no transaction id here. When it is not 0 it is posted as a message;
      // otherwise the number of infos is posted, or nothing when there are none.
      uint32_t value = ByteGetLe32(p + 4);
      if (value) {
        GcMessageText text = {};
        text.a = value;
        GcApiPost(GC_KIND_MESSAGE_TEXT, &text, sizeof(text));
      } else if (!g_gcAccount.infos.empty()) {
        uint32_t count = (uint32_t)g_gcAccount.infos.size();
        GcApiPost(GC_KIND_CHARACTER_INFO_END, &count, sizeof(count));
      }
      return 1;
    }
    case RECV_ACCOUNT_TYPE:
      if (login) {
        uint32_t type = ByteGetLe32(p + 8);
        g_gcAccount.accountType = type;
        login->SetWord(GC_LOGIN_ACCOUNT_TYPE, type);
        // Posted at once, so the account type is known before the login completes.
        GcApiPost(GC_KIND_ACCOUNT_TYPE, &type, sizeof(type));
      }
      return 1;
    case RECV_PREFS:
      if (login) {
        uint32_t bytes = ByteGetLe32(p + 8);
        // The server's copy replaces the local one. State 0 marks the two as equal, so setting the
        // same preferences again sends nothing.
        g_gcAccount.prefs.assign(p + 12, p + 12 + bytes);
        g_gcAccount.prefsState = 0;
      }
      return 1;
    case RECV_LOGIN_EXTRA:
      if (login) {
        login->SetWord(LOGIN_EXTRA_FLAG, 1);
        memcpy(login->At(LOGIN_EXTRA_BYTES), p + 8, 12);
      }
      return 1;
    case RECV_DISTRICTS:
      return RecvDistricts(p);
    case RECV_FRIEND_REQUEST:
      if (GcApiFindWaiting(transId, 0)) {
        uint8_t data[104] = {};
        // The value and the id go to 4 and 8 and the name to 64, as in the block of
        // AddFriendTrans. The own name at 24 stays empty, and the waiting transaction is not
        // touched.
        memcpy(data + 4, p + 8, 4 + 16);
        memcpy(data + 64, p + 28, 40);
        GcApiPost(GC_KIND_ADD_FRIEND, data, sizeof(data));
      }
      return 1;
    case RECV_INVITE: {
      // The 96 bytes at 8 come first and the word at 4 is moved behind them.
      uint8_t data[100];
      memcpy(data, p + 8, 96);
      memcpy(data + 96, p + 4, 4);
      GcApiPost(GC_KIND_INVITE, data, sizeof(data));
      return 1;
    }
    case RECV_WHISPER: {
      uint32_t chars = 0;
      // Counts the characters up to the terminator, at most 255. The notification is then cut to
      // length: 44 bytes of header and, for a text of 2 characters, 2 * 3 = 6 more. The last two
      // bytes are the vector's own zeros and end the text.
      while (chars + 1 < 256 && ByteGetLe16(p + 48 + 2 * chars))
        ++chars;
      std::vector<uint8_t> data(44 + 2 * (chars + 1));
      memcpy(data.data(), p + 4, 44 + 2 * chars);
      GcApiPost(GC_KIND_WHISPER, data.data(), (uint32_t)data.size());
      return 1;
    }
    case RECV_MESSAGE_TEXT: {
      GcMessageText text = {};
      text.a = ByteGetLe32(p + 4);
      text.b = ByteGetLe32(p + 8);
      GcGetRecordText(text.text1, p + 12, 256);
      GcGetRecordText(text.text2, p + 12 + 512, 256);
      GcApiPost(GC_KIND_MESSAGE_TEXT, &text, sizeof(text));
      return 1;
    }
    case RECV_PLAYER_STATUS:
    case RECV_PLAYER_STATUS2:
      PostPlayerStatus(messageId == RECV_PLAYER_STATUS ? GC_KIND_PLAYER_STATUS
                                                       : GC_KIND_PLAYER_STATUS2,
                       p);
      return 1;
    case RECV_ACCOUNT_VALUE:
      if (GcTrans *trans =
              GcApiFindWaiting(transId, TypeOf(TRANS_ACCOUNT_VALUE)))
        trans->SetWord(4, ByteGetLe32(p + 8));
      return 1;
    case RECV_FILTER_CHUNK:
      g_gcAccount.chatFilterState = 0;
      return 1;
    default:
      return GcStoreReceive(messageId, p);
  }
}

// ---- Creators ---------------------------------------------------------------

void GcChangeAccountName(const char16_t *newName, const char16_t *password) {
  GcApiQueue(new AccountNameTrans(newName, password));
}

void GcRequestValidation() {
  GcApiQueue(new SimpleTrans(TRANS_VALIDATION, GC_KIND_VALIDATION, 4, SEND_VALIDATION));
}

void GcSendAccountText(const char16_t *text) {
  GcApiQueue(new TextTrans(TRANS_ACCOUNT_TEXT, GC_KIND_ACCOUNT_TEXT, 132, SEND_ACCOUNT_TEXT,
                           text, GC_ACCOUNT_CHARS));
}

void GcChangePassword(const char16_t *oldPassword, const char16_t *newPassword) {
  GcApiQueue(new PasswordTrans(oldPassword, newPassword));
}

// True means that the server has these preferences or that they are queued. False means that an
// earlier set is still pending and that nothing was changed.
bool GcSetAccountPrefs(uint32_t bytes, const void *data) {
  ASSERT_MSG(bytes <= GC_PREFS_MAX_BYTES, "bytes <= sizeof(trans->m_authData)");
  std::vector<uint8_t> &blob = g_gcAccount.prefs;
  // Equal preferences are skipped only in state 0; after a failed send the same bytes go out
  // again. With 0 bytes the comparison is left out, so data is not read.
  if (g_gcAccount.prefsState == 0 && blob.size() == bytes &&
      (!bytes || !memcmp(blob.data(), data, bytes)))
    return true;
  if (g_gcAccount.prefsState == (int32_t)GC_PREFS_PENDING)
    return false;
  // Must come before the queueing, because PrefsTrans carries no copy and reads the account's
  // preferences when it sends.
  blob.assign((const uint8_t *)data, (const uint8_t *)data + bytes);
  GcApiQueue(new PrefsTrans());
  return true;
}

void GcDeleteCharacter(const char16_t *name) {
  GcApiQueue(new DeleteCharacterTrans(name));
}

void GcPlayCharacter(const char16_t *name) {
  GcApiQueue(new PlayCharacterTrans(name));
}

void GcCreateCharacter(const char16_t *name, const uint8_t id[16], uint32_t bytes,
                       const void *data) {
  GcApiQueue(new CreateCharacterTrans(name, id, bytes, data));
}

void GcRenameCharacter(const char16_t *oldName, const char16_t *newName) {
  GcApiQueue(new RenameCharacterTrans(oldName, newName, false));
}

void GcRenameCharacterPaid(const char16_t *oldName, const char16_t *newName) {
  GcApiQueue(new RenameCharacterTrans(oldName, newName, true));
}

void GcAddFriendByName(const char16_t *ownName, const char16_t *friendName, uint32_t value) {
  GcApiQueue(new AddFriendTrans(value, nullptr, ownName, friendName, false));
}

void GcAddFriendById(const uint8_t id[16], const char16_t *friendName, uint32_t value) {
  GcApiQueue(new AddFriendTrans(value, id, nullptr, friendName, true));
}

void GcLookupFriend(const uint8_t id[16], const char16_t *name) {
  GcApiQueue(new LookupFriendTrans(id, name));
}

void GcQueryDistrictCounts(uint32_t a, uint32_t b, uint32_t c) {
  GcApiQueue(new DistrictsTrans(a, b, c));
}

void GcRequestGameServer(int32_t gameType, uint32_t missionId, uint32_t district,
                         uint32_t territory, const char16_t *character,
                         const uint8_t characterId[16], const uint8_t key[16],
                         uint32_t language) {
  // A new request replaces earlier ones, so these are cancelled before it is made; afterwards the
  // mask could hit the new one too.
  GcCancelMask(GC_TRANS_GAME);
  GameServerTrans *trans = new GameServerTrans();
  trans->SetWord(GC_GAME_SERVER_TYPE, (uint32_t)gameType);
  trans->SetWord(GC_GAME_SERVER_MISSION, missionId);
  trans->SetWord(GC_GAME_SERVER_DISTRICT, district);
  // The current territory is put in now, so a later change of the account's territory does not
  // affect a request already queued.
  trans->SetWord(GC_GAME_SERVER_TERRITORY,
                 territory == GC_TERRITORY_CURRENT ? g_gcAccount.territory : territory);
  trans->SetWord(GC_GAME_SERVER_LANGUAGE, language);
  if (characterId)
    memcpy(trans->At(GC_GAME_SERVER_CHARACTER_ID), characterId, 16);
  if (key)
    memcpy(trans->At(GC_GAME_SERVER_KEY), key, 16);
  // The name is kept in record form in a member, because the block has no field for it; Send turns
  // it back.
  GcPutRecordText(trans->m_character, character, GC_CHARACTER_CHARS);
  GcApiQueue(trans);
}

void GcRequestDefaultGameServer() {
  // Type 11 goes out with the message that has no key, so the null key is not missed.
  GcRequestGameServer(11, 0, 0, GC_TERRITORY_CURRENT, g_gcAccount.characterName, nullptr,
                      nullptr, 0);
}

void GcConnectGameServer(uint32_t a, uint32_t b, const uint8_t address[24], uint32_t c,
                         uint32_t d, uint32_t e) {
  // Also cancels what carries GC_TRANS_GAME_SESSION, which GcRequestGameServer leaves alone:
  // asking for a server keeps it, connecting to one does not.
  GcCancelMask(GC_TRANS_GAME | GC_TRANS_GAME_SESSION);
  GcApiQueue(new GameConnectTrans(a, b, address, c, d, e));
}

void GcQueryAccountValue() {
  // The 8 bytes leave one word at 4, which the account value reply fills in.
  GcApiQueue(new SimpleTrans(TRANS_ACCOUNT_VALUE, 193, 8, SEND_ACCOUNT_VALUE));
}

void GcSendCode(const char16_t *code) {
  GcApiQueue(new SendCodeTrans(code));
}

void GcCreateAccount(const char16_t *email, const char16_t *password) {
  GcApiQueue(new CreateAccountTrans(email, password));
}
