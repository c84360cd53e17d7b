#include "yv/net/cli/gcapi.h"

#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "yv/net/cli/gcapi_internal.h"
#include "yv/net/cli/gcauthcmd.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcconn_internal.h"
#include "yv/net/cli/gcportal.h"

namespace {

enum : uint32_t {
  TRANS_AUTH = 0x80000000,
  TRANS_GAME = 0x40000000,
  TRANS_GAME_SESSION = 0x20000000,
  TRANS_LOGIN_CHANGE = 0x10000000,
  TRANS_LOGIN = 0x80000001,
  TRANS_VALIDATION = 0x80000003,
};

enum : uint32_t {
  STATE_NEW = 0,
  STATE_DONE = 1,
  STATE_WAIT_CONNECTION = 2,
  STATE_WAIT_REPLY = 3,
};

enum : uint32_t {
  PROTOCOL_GAME = 0,
  PROTOCOL_AUTH = 3,
};

enum : uint32_t {
  MSG_SEND_VALIDATION = 23,
  MSG_SEND_LOGIN = 56,
  MSG_SEND_PLAYER_STATUS = 14,
};

constexpr uint32_t RESULT_CANCELLED = 1;
constexpr uint32_t RESULT_SESSION_LOST = 7;
constexpr uint32_t RESULT_LOGIN_REFUSED = 14;

// ---- Account state -------------------------------------------------------

char16_t s_accountName[GC_ACCOUNT_CHARS];
char16_t s_characterName[GC_CHARACTER_CHARS];
char16_t s_extra[GC_CHARACTER_CHARS];
char16_t s_gameAccount[GC_ACCOUNT_CHARS];
uint8_t s_accountId[16];
uint8_t s_characterId[16];
uint32_t s_accountTerritory, s_territory, s_accountFlags;
uint32_t s_language;
// The character name of the login the library is working on.
char16_t s_loginCharacter[GC_CHARACTER_CHARS];
bool s_loginWithoutCharacter;
uint32_t s_nextTransId;

void PutText(uint8_t *dst, const char16_t *text, uint32_t chars) {
  for (uint32_t i = 0; i + 1 < chars && text && text[i]; ++i)
    BytePutLe16(dst + 2 * i, text[i]);
}

void GetText(char16_t *dst, const uint8_t *src, uint32_t chars) {
  uint32_t i = 0;
  for (; i + 1 < chars && ByteGetLe16(src + 2 * i); ++i)
    dst[i] = ByteGetLe16(src + 2 * i);
  dst[i] = 0;
}

// ---- Binding -------------------------------------------------------------

EventContext *s_context;

// The library's outcomes travel as the connection manager's records do, so
// that tests that run the manager's events see them in the same queue.
bool PostPortalToContext(const void *data, uint32_t bytes) {
  EventContext *context = s_context ? s_context : GcConnGetContext();
  return context && GcGetEventBinding()->post(context, 0, GC_NET_PORTAL, data, bytes);
}

const GcApiBinding s_bindingDefault = {GcAuthGetStatus, GcAuthSelectServers, GcAuthIsLoggedIn,
                                       GcAuthSend,      GcPostNotify,        PostPortalToContext};
const GcApiBinding *s_bind = &s_bindingDefault;

void Post(uint32_t kind, const void *data, uint32_t bytes) {
  s_bind->post(kind, data, bytes);
}

void PostLoggedIn() {
  uint32_t loggedIn = s_characterName[0] && s_bind->authLoggedIn() ? 1 : 0;
  Post(GC_KIND_LOGGED_IN, &loggedIn, sizeof(loggedIn));
}

// ---- Transactions --------------------------------------------------------

class GcTrans {
 public:
  explicit GcTrans(uint32_t code) : m_code(code) {
    if (++s_nextTransId == 0)
      s_nextTransId = 1;
    m_transId = s_nextTransId;
    m_protocol = (code & TRANS_GAME) && !(code & TRANS_AUTH) ? PROTOCOL_GAME : PROTOCOL_AUTH;
  }
  virtual ~GcTrans() {}
  virtual bool Start() {
    s_bind->authSelect(1);
    return true;
  }
  virtual void Send() = 0;
  virtual void Complete() = 0;
  virtual void SetReplyText(const char16_t *) {}
  virtual void SetServerAddress(const uint8_t *, uint32_t) {}

  uint32_t m_code;
  uint32_t m_protocol;
  uint32_t m_state = STATE_NEW;
  uint32_t m_result = 0;
  uint32_t m_sessionId = 0;
  uint32_t m_transId;
};

std::vector<GcTrans *> s_queue;

void Remove(GcTrans *trans) {
  for (size_t i = 0; i < s_queue.size(); ++i) {
    if (s_queue[i] == trans) {
      s_queue.erase(s_queue.begin() + (ptrdiff_t)i);
      break;
    }
  }
  delete trans;
}

GcTrans *FindWaiting(uint32_t transId) {
  for (GcTrans *trans : s_queue)
    if (trans->m_transId == transId && trans->m_state == STATE_WAIT_REPLY)
      return trans;
  return nullptr;
}

class ValidationTrans : public GcTrans {
 public:
  ValidationTrans() : GcTrans(TRANS_VALIDATION) {}
  void Send() override {
    MsgFieldValue msg[] = {MSG_SEND_VALIDATION, m_transId};
    s_bind->authSend(msg, 2);
  }
  void Complete() override { Post(GC_KIND_VALIDATION, &m_result, sizeof(m_result)); }
};

class LoginTrans : public GcTrans {
 public:
  LoginTrans(const uint8_t userId[16], const uint8_t token[16]) : GcTrans(TRANS_LOGIN) {
    memcpy(m_userId, userId, 16);
    memcpy(m_token, token, 16);
    memset(m_block, 0, sizeof(m_block));
    PutText(m_block + GC_LOGIN_ACCOUNT, s_accountName, GC_ACCOUNT_CHARS);
    PutText(m_block + GC_LOGIN_CHARACTER, s_loginCharacter, GC_CHARACTER_CHARS);
    PutText(m_block + GC_LOGIN_EXTRA, s_extra, GC_CHARACTER_CHARS);
    m_withoutCharacter = s_loginWithoutCharacter;
  }
  bool Start() override {
    s_bind->authSelect(0);
    return true;
  }
  void Send() override {
    char16_t character[GC_CHARACTER_CHARS], extra[GC_CHARACTER_CHARS];
    GetText(character, m_block + GC_LOGIN_CHARACTER, GC_CHARACTER_CHARS);
    GetText(extra, m_block + GC_LOGIN_EXTRA, GC_CHARACTER_CHARS);
    MsgFieldValue msg[] = {MSG_SEND_LOGIN,        m_transId,
                           (MsgFieldValue)m_userId, (MsgFieldValue)m_token,
                           (MsgFieldValue)character, (MsgFieldValue)extra};
    s_bind->authSend(msg, sizeof(msg) / sizeof(msg[0]));
    m_code |= TRANS_LOGIN_CHANGE;
    s_characterName[0] = 0;
    memset(s_characterId, 0, sizeof(s_characterId));
  }
  void SetServerAddress(const uint8_t *address, uint32_t territory) override {
    memcpy(m_block + GC_LOGIN_ADDRESS, address, 24);
    BytePutLe32(m_block + GC_LOGIN_TERRITORY, territory);
  }
  void Complete() override {
    BytePutLe32(m_block, m_result);
    if (m_result == RESULT_CANCELLED) {
      // A cancelled login leaves no half-made session behind.
      s_bind->authSelect(0);
    } else if (m_result == 0) {
      s_accountTerritory = s_territory = ByteGetLe32(m_block + GC_LOGIN_TERRITORY);
      memcpy(s_accountId, m_block + GC_LOGIN_ACCOUNT_ID, 16);
      memcpy(s_characterId, m_block + GC_LOGIN_CHARACTER_ID, 16);
      s_accountFlags = ByteGetLe32(m_block + GC_LOGIN_ACCOUNT_FLAGS);
      GetText(s_accountName, m_block + GC_LOGIN_ACCOUNT, GC_ACCOUNT_CHARS);
      GetText(s_characterName, m_block + GC_LOGIN_CHARACTER, GC_CHARACTER_CHARS);
      GetText(s_extra, m_block + GC_LOGIN_EXTRA, GC_CHARACTER_CHARS);
      uint32_t session;
      if (m_withoutCharacter && s_bind->authStatus(&session) == 0) {
        MsgFieldValue msg[] = {MSG_SEND_PLAYER_STATUS, 1};
        s_bind->authSend(msg, 2);
      }
    }
    Post(GC_KIND_LOGIN, m_block, sizeof(m_block));
  }

  uint8_t m_block[GC_LOGIN_BLOCK_BYTES];
  uint8_t m_userId[16];
  uint8_t m_token[16];
  bool m_withoutCharacter;
};

int32_t ConnectionStatus(uint32_t *sessionId) {
  *sessionId = 0;
  // The game connection is not one of these transactions' here.
  return s_bind->authStatus(sessionId);
}

// Steps the transaction; true when it ended (and is destroyed).
bool Step(GcTrans *trans) {
  while (!trans->m_result && trans->m_state != STATE_DONE) {
    uint32_t oldState = trans->m_state;
    if (trans->m_protocol != PROTOCOL_AUTH && trans->m_protocol != PROTOCOL_GAME) {
      ErrAssert("No valid case for switch variable 'protocol'", __FILE__, __LINE__);
    }
    switch (trans->m_state) {
      case STATE_NEW:
        if (!trans->Start())
          return false;
        trans->m_state = STATE_WAIT_CONNECTION;
        break;
      case STATE_WAIT_CONNECTION: {
        int32_t status = ConnectionStatus(&trans->m_sessionId);
        if (status == -1)
          return false;
        if (status == 0) {
          trans->Send();
          trans->m_state = STATE_WAIT_REPLY;
        } else {
          trans->m_result = (uint32_t)status;
        }
        break;
      }
      case STATE_WAIT_REPLY: {
        uint32_t session;
        int32_t status = ConnectionStatus(&session);
        if (status == 0 && session == trans->m_sessionId)
          return false;
        trans->m_result = status == 0 || status == -1 ? RESULT_SESSION_LOST : (uint32_t)status;
        break;
      }
    }
    ASSERT_MSG(trans->m_result || trans->m_state != oldState, "m_error || (m_state != oldState)");
  }
  trans->Complete();
  bool loginChanged = trans->m_result == RESULT_LOGIN_REFUSED || (trans->m_code & TRANS_LOGIN_CHANGE);
  Remove(trans);
  if (loginChanged)
    PostLoggedIn();
  return true;
}

void Queue(GcTrans *trans) {
  s_queue.push_back(trans);
  GcApiRunQueue();
}

// A login that failed before its transaction existed.
void PostLoginFailure(uint32_t result, const uint16_t *status) {
  uint8_t block[GC_LOGIN_BLOCK_BYTES] = {};
  BytePutLe32(block, result);
  PutText(block + GC_LOGIN_ACCOUNT, s_accountName, GC_ACCOUNT_CHARS);
  PutText(block + GC_LOGIN_CHARACTER, s_loginCharacter, GC_CHARACTER_CHARS);
  PutText(block + GC_LOGIN_EXTRA, s_extra, GC_CHARACTER_CHARS);
  for (uint32_t i = 0; status && i < 4; ++i)
    BytePutLe16(block + GC_LOGIN_PORTAL_STATUS + 2 * i, status[i]);
  Post(GC_KIND_LOGIN, block, sizeof(block));
}

uint32_t StatusResult(uint16_t status) {
  return (uint32_t)(int32_t)(int16_t)status;
}

const char *PortalCodeName(uint32_t code) {
  static const char *const NAMES[] = {
      "PORTAL_NOTIFY_MIGRATE_ACCOUNT",       "PORTAL_NOTIFY_SESSION",
      "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE", "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
      "PORTAL_NOTIFY_AUTH_PORTAL_ID",        "PORTAL_NOTIFY_REGISTER_PHONE",
      "PORTAL_NOTIFY_AUTHZ_REQUEST",         "PORTAL_NOTIFY_GRANT_AUTHZ",
      "PORTAL_NOTIFY_DENY_AUTHZ",            "PORTAL_NOTIFY_WHITELIST_IP",
      "PORTAL_NOTIFY_PRESENCE_WHISPER",      "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK"};
  return code >= 5 && code <= 16 ? NAMES[code - 5] : "PORTAL_NOTIFY_UNKNOWN_CODE";
}

// On the library's thread: only hand the outcome on.
void OnPortalNotify(const GcPortalNotify *notify) {
  s_bind->postPortal(notify, sizeof(*notify));
}

// On the login client's thread.
void HandlePortal(const GcPortalNotify *n) {
  bool ok = n->status[0] == 0;
  switch (n->code) {
    case 0:  // the login ended
      if (ok)
        GcPortalListGameAccounts();
      else
        PostLoginFailure(n->status[0] == 42 ? GC_RESULT_PORTAL_BAD_CREDENTIALS
                                            : StatusResult(n->status[0]),
                         n->status);
      break;
    case 4:  // the game accounts
      if (!ok || n->accountCount == 0) {
        LogMsgA(2, "No Vo1 account associated with this portal account");
        PostLoginFailure(ok ? GC_RESULT_PORTAL_NO_ACCOUNT : GC_RESULT_PORTAL_LIST_FAILED,
                         n->status);
      } else if (n->accountCount == 1) {
        StrCopy(s_gameAccount, n->firstAccount, GC_ACCOUNT_CHARS);
        GcPortalRequestGameToken(s_gameAccount);
      } else {
        LogMsgA(2, "Too many Vo1 accounts associated with this portal account (n=%u)",
                n->accountCount);
        PostLoginFailure(GC_RESULT_PORTAL_MANY_ACCOUNTS, n->status);
      }
      break;
    case 2:  // the game token
      if (ok) {
        uint8_t userId[16];
        GcPortalGetUserId(userId);
        s_queue.push_back(new LoginTrans(userId, n->token));
      } else {
        PostLoginFailure(StatusResult(n->status[0]), n->status);
        LogMsgA(1, "Portal login failure");
      }
      GcApiRunQueue();
      break;
    case 1:  // the second step of the login
      if (ok)
        Post(GC_KIND_SECONDARY_AUTH, &n->value, sizeof(n->value));
      else
        PostLoginFailure(StatusResult(n->status[0]), n->status);
      break;
    case 6:
      break;
    default:
      LogMsgA(2, "Unknown PortalNotify code = %s", PortalCodeName(n->code));
      PostLoginFailure(GC_RESULT_PORTAL_UNKNOWN, n->status);
      break;
  }
}

}  // namespace

const GcApiBinding *GcApiSetBinding(const GcApiBinding *binding) {
  const GcApiBinding *old = s_bind;
  s_bind = binding ? binding : &s_bindingDefault;
  return old;
}

uint32_t GcApiQueueLength() {
  return (uint32_t)s_queue.size();
}

void GcApiAttach() {
  s_context = EventContextGetActive();
  EventHandlerRegister(EVENT_NETWORK, GcApiDispatch, 2);
}

void GcApiDetach() {
  EventHandlerUnregister(EVENT_NETWORK, GcApiDispatch);
  s_context = nullptr;
}

bool GcApiStart(const char16_t *portalAddress) {
  bool needsElevation = false;
  if (!GcPortalLoad(portalAddress, &needsElevation)) {
    LogMsgA(1, "Portal initialize failed = %u", 0u);
    if (needsElevation)
      return false;
  }
  return true;
}

void GcApiStop() {
  while (!s_queue.empty()) {
    delete s_queue.back();
    s_queue.pop_back();
  }
  GcPortalStartCleanup();
  GcPortalUnload();
}

void GcApiDispatch(const EventRecord *event, const void *payload) {
  const EventNetworkHead *head = (const EventNetworkHead *)payload;
  if (!head || event->bytes < sizeof(*head) || head->kind != GC_NET_PORTAL)
    return;
  if (head->bytes == sizeof(GcPortalNotify)) {
    GcPortalNotify notify;
    memcpy(&notify, head + 1, sizeof(notify));
    HandlePortal(&notify);
  }
  if (event->stop)
    *event->stop = 1;
}

void GcApiRunQueue() {
  while (!s_queue.empty()) {
    GcTrans *head = s_queue.front();
    if (!Step(head))
      return;
  }
}

bool GcApiEndTransaction(uint32_t transId, uint32_t result) {
  GcTrans *trans = FindWaiting(transId);
  if (!trans)
    return false;
  trans->m_result = result;
  trans->m_state = STATE_DONE;
  GcApiRunQueue();
  return true;
}

bool GcApiServerAddress(uint32_t transId, uint32_t territory, const void *address24,
                        uint32_t result) {
  GcTrans *trans = FindWaiting(transId);
  if (!trans)
    return false;
  trans->SetServerAddress((const uint8_t *)address24, territory);
  return GcApiEndTransaction(transId, result);
}

void GcCancelMask(uint32_t mask) {
  for (GcTrans *trans : s_queue) {
    if ((trans->m_code & mask & 0xffff0000) || (trans->m_code & 0xffff) == (mask & 0xffff))
      trans->m_result = RESULT_CANCELLED;
  }
}

void GcCancel(uint32_t type) {
  if (type == 1)
    GcPortalCancelLogin();
  for (GcTrans *trans : s_queue)
    if ((trans->m_code & 0xffff) == type)
      trans->m_result = RESULT_CANCELLED;
  GcApiRunQueue();
}

void GcLogin(const char16_t *account, const char16_t *password, const char16_t *character,
             const char16_t *extra) {
  GcCancelMask(0xdfffffff);
  if (!GcPortalIsLoaded()) {
    PostLoginFailure(GC_RESULT_PORTAL_MISSING, nullptr);
    return;
  }
  s_loginWithoutCharacter = character == nullptr;
  StrCopy(s_loginCharacter, character ? character : s_characterName, GC_CHARACTER_CHARS);
  if (!account || !password) {
    GcPortalRequestGameToken(s_gameAccount);
    return;
  }
  StrCopy(s_accountName, account, GC_ACCOUNT_CHARS);
  StrCopy(s_characterName, s_loginCharacter, GC_CHARACTER_CHARS);
  StrCopy(s_extra, extra ? extra : u"", GC_CHARACTER_CHARS);
  GcPortalRegisterNotify(OnPortalNotify);
  GcPortalLogin(account, password, s_language);
}

void GcLoginGameAccount(const char16_t *gameAccount) {
  StrCopy(s_gameAccount, gameAccount ? gameAccount : u"", GC_ACCOUNT_CHARS);
  GcPortalRequestGameToken(s_gameAccount);
}

void GcLoginSecondaryAuth(const char16_t *code, uint32_t flags) {
  GcPortalLoginSecondaryAuth(code, flags);
}

void GcGetGameAccountList(uint32_t words[2]) {
  uint8_t record[16];
  GcPortalGetGameAccountList(record);
  words[0] = ByteGetLe32(record + 8);
  words[1] = ByteGetLe32(record + 12);
}

void GcRequestValidation() {
  Queue(new ValidationTrans());
}

uint32_t GcGetLanguage() {
  return s_language;
}

void GcSetLanguage(uint32_t language) {
  ASSERT(language < 11);
  s_language = language;
}

void GcGetAccountName(char16_t *buffer, uint32_t chars) {
  StrCopy(buffer, s_accountName, chars);
}

void GcGetCurrentCharacter(char16_t *buffer, uint32_t chars) {
  StrCopy(buffer, s_characterName, chars);
}
