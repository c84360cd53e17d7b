/*
 * Carries login, account and game requests as a queue of transactions: the front one is stepped
 * until it has to wait, and when it ends it posts its block, with the result in the first word, as
 * a notification. A login first passes through the portal library, whose outcomes are reposted as
 * network events; HandlePortal follows them from account list to game token and then queues the
 * login transaction. Replies find their transaction by id through GcApiEndTransaction. The session
 * and the game channel are mostly reached through a replaceable binding, and g_gcAccount holds the
 * account state that the accessors at the end read.
 */
#include "yv/net/cli/gcapi.h"

#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "net/msg/msgconn.h"
#include "yv/net/cli/gcapi_internal.h"
#include "yv/net/cli/gcauthcmd.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcconn_internal.h"
#include "yv/net/cli/gcgamecmd.h"
#include "yv/net/cli/gcportal.h"
#include "yv/net/cli/gcsrv.h"
#include "yv/param/param.h"

GcAccountState g_gcAccount = {};

namespace {

// These share the result word with the connection's own status values, which Step passes through
// unchanged.
constexpr uint32_t RESULT_CANCELLED = 1;
constexpr uint32_t RESULT_SESSION_LOST = 7;
constexpr uint32_t RESULT_LOGIN_REFUSED = 14;
constexpr uint32_t SEND_QUEUE_FLUSH_MS = 16;
constexpr uint32_t MSG_SEND_BYTE = 38;

// The character name of the login the library is working on.
char16_t s_loginCharacter[GC_CHARACTER_CHARS];
// Set when GcLogin got a null character; s_loginCharacter then holds the current character's name
// instead.
bool s_loginWithoutCharacter;
// The id handed out last, not the next one: the constructor increments it before use.
uint32_t s_nextTransId;
// Exists from GcInitialize to GcShutdown and is null outside that span, which GcSetMsgFlushMs
// relies on.
MsgQueue *s_sendQueue;

// ---- Binding -------------------------------------------------------------

EventContext *s_context;

// The library's outcomes travel as the connection manager's records do, so
// that tests that run the manager's events see them in the same queue.
bool PostPortalToContext(const void *data, uint32_t bytes) {
  // Before GcApiAttach and after GcApiDetach there is no context of our own, so the connection
  // manager's is used; without either the outcome is dropped and false returned.
  EventContext *context = s_context ? s_context : GcConnGetContext();
  return context && GcGetEventBinding()->post(context, 0, GC_NET_PORTAL, data, bytes);
}

// Initialised by position, so the order here must follow the fields of GcApiBinding.
const GcApiBinding s_bindingDefault = {
    GcAuthGetStatus, GcAuthSelectServers,    GcAuthIsLoggedIn, GcAuthSend,
    GcPostNotify,    PostPortalToContext,    GcAuthGetSessionValue, GcGameGetState,
    GcGameStart,     GcGameEnd};
// Never null: GcApiSetBinding puts the default back when it is given null.
const GcApiBinding *s_bind = &s_bindingDefault;

// Needs both a current character and a logged-in session, so GcClearCharacter alone is enough to
// turn it false.
bool LoggedIn() {
  return g_gcAccount.characterName[0] && s_bind->authLoggedIn();
}

void PostLoggedIn() {
  uint32_t loggedIn = LoggedIn() ? 1 : 0;
  GcApiPost(GC_KIND_LOGGED_IN, &loggedIn, sizeof(loggedIn));
}

// A replacement binding may leave the game entries and authSessionValue null and gets the real
// functions for them; entries called without such a test must be set.
uint32_t GameState() {
  return (s_bind->gameState ? s_bind->gameState : GcGameGetState)();
}

void GameEnd() {
  (s_bind->gameEnd ? s_bind->gameEnd : GcGameEnd)();
}

// ---- The queue -------------------------------------------------------------

std::vector<GcTrans *> s_queue;

// Takes the transaction out wherever it stands and deletes it, so the caller's pointer is dead
// afterwards.
void Remove(GcTrans *trans) {
  for (size_t i = 0; i < s_queue.size(); ++i) {
    if (s_queue[i] == trans) {
      s_queue.erase(s_queue.begin() + (ptrdiff_t)i);
      break;
    }
  }
  delete trans;
}

// The status of the transaction's connection: 0 ready, -1 on its way, else
// why there is none.
int32_t ConnectionStatus(const GcTrans *trans, uint32_t *sessionId) {
  *sessionId = 0;
  // The game channel has no session number here: sessionId stays 0, so the comparison of sessions
  // in Step holds for game transactions and their status alone decides.
  if (trans->m_protocol == GC_PROTOCOL_GAME)
    return (int32_t)GameState();
  return s_bind->authStatus(sessionId);
}

// Steps the transaction; true when it ended (and is destroyed).
bool Step(GcTrans *trans) {
  // The base constructor sets one of these two protocols. Any other value ends the transaction
  // without Complete, so its own result is not posted, just a logged-in state of 0.
  if (trans->m_protocol != GC_PROTOCOL_AUTH && trans->m_protocol != GC_PROTOCOL_GAME) {
    ErrAssert("No valid case for switch variable 'protocol'", __FILE__, __LINE__);
    uint32_t loggedIn = 0;
    GcApiPost(GC_KIND_LOGGED_IN, &loggedIn, sizeof(loggedIn));
    Remove(trans);
    return true;
  }
  // A result set from outside, as the cancel functions do, skips the remaining states and goes
  // straight to Complete.
  while (!trans->m_result && trans->m_state != GC_STATE_DONE) {
    uint32_t oldState = trans->m_state;
    switch (trans->m_state) {
      case GC_STATE_NEW:
        // False leaves the state at new, so Start is called again the next time the queue runs.
        if (!trans->Start())
          return false;
        trans->m_state = GC_STATE_WAIT_CONNECTION;
        break;
      case GC_STATE_WAIT_CONNECTION: {
        int32_t status = ConnectionStatus(trans, &trans->m_sessionId);
        // Still connecting: the transaction keeps its place at the front, and a later run of the
        // queue asks again.
        if (status == -1)
          return false;
        if (status == 0) {
          trans->Send();
          trans->m_state = GC_STATE_WAIT_REPLY;
        } else {
          // The status is neither 0 nor -1 here, so it is a nonzero result and ends the loop
          // without anything having been sent.
          trans->m_result = (uint32_t)status;
        }
        break;
      }
      case GC_STATE_WAIT_REPLY: {
        uint32_t session;
        int32_t status = ConnectionStatus(trans, &session);
        // The reply can come only on the session that took the request, so waiting goes on just
        // while that session is up.
        if (status == 0 && session == trans->m_sessionId)
          return false;
        // A new session or one still connecting means the old one is gone. Sent on session 4 and
        // now ready on session 5 gives 7, as does -1; a status of 35 would be passed on as 35.
        trans->m_result = status == 0 || status == -1 ? RESULT_SESSION_LOST : (uint32_t)status;
        break;
      }
    }
    // A pass that changed neither would repeat forever.
    ASSERT_MSG(trans->m_result || trans->m_state != oldState, "m_error || (m_state != oldState)");
  }
  trans->Complete();
  // Worked out before Remove, which deletes the transaction these fields belong to.
  bool loginChanged =
      trans->m_result == RESULT_LOGIN_REFUSED || (trans->m_code & GC_TRANS_LOGIN_CHANGE);
  // Removal comes before the logged-in notice, so the notice is posted when the ended transaction
  // has already left the queue.
  Remove(trans);
  if (loginChanged)
    PostLoggedIn();
  return true;
}

// A login that failed before its transaction existed.
void PostLoginFailure(uint32_t result, const uint16_t *status) {
  // The zero fill matters: GcPutRecordText writes no terminator, and without a status the four
  // portal status words stay 0.
  uint8_t block[GC_LOGIN_BLOCK_BYTES] = {};
  BytePutLe32(block, result);
  GcPutRecordText(block + GC_LOGIN_ACCOUNT, g_gcAccount.accountName, GC_ACCOUNT_CHARS);
  GcPutRecordText(block + GC_LOGIN_CHARACTER, s_loginCharacter, GC_CHARACTER_CHARS);
  GcPutRecordText(block + GC_LOGIN_EXTRA, g_gcAccount.extra, GC_CHARACTER_CHARS);
  for (uint32_t i = 0; status && i < 4; ++i)
    BytePutLe16(block + GC_LOGIN_PORTAL_STATUS + 2 * i, status[i]);
  GcApiPost(GC_KIND_LOGIN, block, sizeof(block));
}

// Widens with the sign: 42 stays 42, while 0xfff6 becomes 0xfffffff6.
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
  // The table starts at code 5, so 5 takes entry 0 and 16 takes entry 11, the last.
  return code >= 5 && code <= 16 ? NAMES[code - 5] : "PORTAL_NOTIFY_UNKNOWN_CODE";
}

// On the library's thread: only hand the outcome on.
void OnPortalNotify(const GcPortalNotify *notify) {
  s_bind->postPortal(notify, sizeof(*notify));
}

// On the login client's thread.
void HandlePortal(const GcPortalNotify *n) {
  // The first status word decides success; the failure paths hand the four words on to
  // PostLoginFailure.
  bool ok = n->status[0] == 0;
  switch (n->code) {
    case 0:  // the login ended
      // Success leads to the account list, which comes back as code 4. On failure, 42 gets a
      // result of its own and other values are passed on sign-extended.
      if (ok)
        GcPortalListGameAccounts();
      else
        PostLoginFailure(n->status[0] == 42 ? GC_RESULT_PORTAL_BAD_CREDENTIALS
                                            : StatusResult(n->status[0]),
                         n->status);
      break;
    case 4:  // the game accounts
      // An empty list ends the login too, even with a good status; ok then tells "no account" from
      // "list failed".
      if (!ok || n->accountCount == 0) {
        LogMsgA(2, "No Vo1 account associated with this portal account");
        PostLoginFailure(ok ? GC_RESULT_PORTAL_NO_ACCOUNT : GC_RESULT_PORTAL_LIST_FAILED,
                         n->status);
      } else if (n->accountCount == 1) {
        // A single account needs no choice, so the login goes on at once; the token comes back as
        // code 2.
        StrCopy(g_gcAccount.gameAccount, n->accounts[0], GC_ACCOUNT_CHARS);
        GcPortalRequestGameToken(g_gcAccount.gameAccount);
      } else {
        // The log shows the count as reported, while the loop stops at GC_PORTAL_GAME_ACCOUNTS and
        // leaves out empty names.
        LogMsgA(2, "Too many Vo1 accounts associated with this portal account (n=%u)",
                n->accountCount);
        // Kept for the player's choice, which continues the login.
        for (uint32_t i = 0; i < n->accountCount && i < GC_PORTAL_GAME_ACCOUNTS; ++i) {
          char16_t name[GC_PORTAL_ACCOUNT_CHARS];
          StrCopy(name, n->accounts[i], GC_PORTAL_ACCOUNT_CHARS);
          if (name[0])
            g_gcAccount.gameAccounts.push_back(name);
        }
        // Reported as a failed login, but s_loginCharacter is kept, so GcLoginGameAccount can
        // resume at the token request.
        PostLoginFailure(GC_RESULT_PORTAL_MANY_ACCOUNTS, n->status);
      }
      break;
    case 2:  // the game token
      if (ok) {
        uint8_t userId[16];
        GcPortalGetUserId(userId);
        // Uses the character fields as the latest GcLogin left them. The queue runs below the
        // branch, so a failed token also gives waiting or cancelled transactions a step.
        s_queue.push_back(
            GcCreateLoginTrans(userId, n->token, s_loginCharacter, s_loginWithoutCharacter));
      } else {
        PostLoginFailure(StatusResult(n->status[0]), n->status);
        LogMsgA(1, "Portal login failure");
      }
      GcApiRunQueue();
      break;
    case 1:  // the second step of the login
      // The login is not over here: the value is posted, and the answer goes back through
      // GcLoginSecondaryAuth.
      if (ok)
        GcApiPost(GC_KIND_SECONDARY_AUTH, &n->value, sizeof(n->value));
      else
        PostLoginFailure(StatusResult(n->status[0]), n->status);
      break;
    case 6:
      break;
    // Codes without a case end the login as failed, even those PortalCodeName has a name for; 6 is
    // the one that is ignored.
    default:
      LogMsgA(2, "Unknown PortalNotify code = %s", PortalCodeName(n->code));
      PostLoginFailure(GC_RESULT_PORTAL_UNKNOWN, n->status);
      break;
  }
}

}  // namespace

// ---- Transaction base -------------------------------------------------------

GcTrans::GcTrans(uint32_t code, uint32_t kind, uint32_t bytes)
    : m_code(code), m_kind(kind), m_block(bytes < 4 ? 4 : bytes) {
  // Zero is skipped on wrap-around: after 0xffffffff the next id is 1.
  if (++s_nextTransId == 0)
    s_nextTransId = 1;
  m_transId = s_nextTransId;
  // The auth flag alone picks the connection; codes without it go to the game channel.
  m_protocol = code & GC_TRANS_AUTH ? GC_PROTOCOL_AUTH : GC_PROTOCOL_GAME;
}

GcTrans::~GcTrans() {}

bool GcTrans::Start() {
  // The base version has nothing to wait for; an override that returns false keeps the transaction
  // in its first state.
  s_bind->authSelect(1);
  return true;
}

void GcTrans::Complete() {
  // Word 0 of the block belongs to the result. The constructor makes the block at least 4 bytes
  // long, so this write fits even when 0 bytes were asked for.
  SetWord(0, m_result);
  GcApiPost(m_kind, m_block.data(), (uint32_t)m_block.size());
}

uint32_t GcTrans::Word(uint32_t offset) const {
  // Offsets are in bytes, and the caller must keep offset + 4 within the block; the same goes for
  // SetWord.
  return ByteGetLe32(m_block.data() + offset);
}

void GcTrans::SetWord(uint32_t offset, uint32_t value) {
  BytePutLe32(m_block.data() + offset, value);
}

void GcTrans::SetText(uint32_t offset, const char16_t *text, uint32_t chars) {
  // Cleared first because GcPutRecordText writes no terminator: a shorter text would otherwise
  // keep the tail of a longer one.
  memset(m_block.data() + offset, 0, 2 * chars);
  GcPutRecordText(m_block.data() + offset, text, chars);
}

void GcTrans::GetText(uint32_t offset, char16_t *out, uint32_t chars) const {
  GcGetRecordText(out, m_block.data() + offset, chars);
}

void GcGetRecordText(char16_t *out, const uint8_t *src, uint32_t chars) {
  // Reads at most chars - 1 characters and always terminates, so chars must be at least 1; a field
  // filled to its end loses its last character.
  uint32_t i = 0;
  for (; i + 1 < chars && ByteGetLe16(src + 2 * i); ++i)
    out[i] = ByteGetLe16(src + 2 * i);
  out[i] = 0;
}

void GcPutRecordText(uint8_t *dst, const char16_t *text, uint32_t chars) {
  // Leaves the last of the chars places untouched and writes no terminator, so the target must be
  // zeroed beforehand. A null text writes nothing.
  for (uint32_t i = 0; i + 1 < chars && text && text[i]; ++i)
    BytePutLe16(dst + 2 * i, text[i]);
}

void GcWipe(void *data, size_t bytes) {
  // Volatile keeps the compiler from dropping these writes when the memory is not read again.
  volatile uint8_t *p = (volatile uint8_t *)data;
  while (bytes--)
    *p++ = 0;
}

void GcApiPost(uint32_t kind, const void *data, uint32_t bytes) {
  s_bind->post(kind, data, bytes);
}

bool GcApiSend(std::initializer_list<MsgFieldValue> fields) {
  // The first field is the message id and its values follow. The list lives only as long as the
  // call, so nothing may keep the pointer.
  return s_bind->authSend(fields.begin(), (uint32_t)fields.size());
}

bool GcApiHasSession() {
  uint32_t session;
  // A connection still on its way (-1) counts as no session.
  return s_bind->authStatus(&session) == 0;
}

uint32_t GcApiSessionValue() {
  return (s_bind->authSessionValue ? s_bind->authSessionValue : GcAuthGetSessionValue)();
}

bool GcApiGameStart(uint32_t transId, const NetAddress *addr, const GcGameConnectArgs *args) {
  return (s_bind->gameStart ? s_bind->gameStart : GcGameStart)(transId, addr, args);
}

void GcApiQueue(GcTrans *trans) {
  // The queue takes ownership. The transaction may complete and be deleted before this returns, so
  // callers must not touch it afterwards.
  s_queue.push_back(trans);
  GcApiRunQueue();
}

GcTrans *GcApiFind(uint32_t transId) {
  for (GcTrans *trans : s_queue)
    if (trans->m_transId == transId)
      return trans;
  return nullptr;
}

GcTrans *GcApiFindWaiting(uint32_t transId, uint32_t type) {
  GcTrans *trans = GcApiFind(transId);
  // A reply counts only for a request that was sent and has no result yet, so a late reply to a
  // cancelled transaction is ignored. Type 0 matches any type.
  if (!trans || trans->m_state != GC_STATE_WAIT_REPLY || trans->m_result)
    return nullptr;
  return !type || trans->Type() == type ? trans : nullptr;
}

GcCharacterSummary *GcFindSummary(const char16_t *name, bool create) {
  // The result points into the vector, so it holds only until a summary is added or the list is
  // cleared.
  for (GcCharacterSummary &summary : g_gcAccount.summaries)
    if (!StrCmp(summary.name, name, GC_CHARACTER_CHARS))
      return &summary;
  if (!create)
    return nullptr;
  GcCharacterSummary summary = {};
  StrCopy(summary.name, name, GC_CHARACTER_CHARS);
  g_gcAccount.summaries.push_back(summary);
  return &g_gcAccount.summaries.back();
}

void GcClearCharacter() {
  g_gcAccount.characterName[0] = 0;
  memset(g_gcAccount.characterId, 0, sizeof(g_gcAccount.characterId));
}

const GcApiBinding *GcApiSetBinding(const GcApiBinding *binding) {
  // The binding is kept by address and must outlive its use; the old one is returned so that the
  // caller can restore it.
  const GcApiBinding *old = s_bind;
  s_bind = binding ? binding : &s_bindingDefault;
  return old;
}

const GcApiBinding *GcApiGetBinding() {
  return s_bind;
}

uint32_t GcApiQueueLength() {
  return (uint32_t)s_queue.size();
}

// ---- Start and end ----------------------------------------------------------

void GcApiAttach() {
  // Captured here because outcomes are posted from the library's thread.
  s_context = EventContextGetActive();
  EventHandlerRegister(EVENT_NETWORK, GcApiDispatch, 2);
}

void GcApiDetach() {
  EventHandlerUnregister(EVENT_NETWORK, GcApiDispatch);
  s_context = nullptr;
}

bool GcApiStart(const char16_t *portalAddress) {
  // Values that mean "not received yet"; GcGetAccountPrefs asserts on the pending one.
  g_gcAccount.prefsState = (int32_t)GC_PREFS_PENDING;
  g_gcAccount.serverStatusValue = g_gcAccount.serverStatusCode = 0xffffffff;
  g_gcAccount.chatFilterState = 0xffffffff;
  bool needsElevation = false;
  if (!GcPortalLoad(portalAddress, &needsElevation)) {
    LogMsgA(1, "Portal initialize failed = %u", 0u);
    // Only a missing elevation stops the start. After other failures the client runs on, and
    // GcLogin reports the missing portal itself.
    if (needsElevation)
      return false;
  }
  return true;
}

void GcApiStop() {
  // Transactions are dropped without Complete, so no result is posted for them.
  while (!s_queue.empty()) {
    delete s_queue.back();
    s_queue.pop_back();
  }
  GcPortalStartCleanup();
  GcPortalUnload();
  g_gcAccount.summaries.clear();
  g_gcAccount.infos.clear();
  g_gcAccount.prefs.clear();
}

bool GcInitialize(uint32_t port) {
  s_sendQueue = MsgQueueCreate(SEND_QUEUE_FLUSH_MS);
  if (!GcApiStart(ParamGetString(PARAM_STRING_PORTAL))) {
    // Nothing else has been set up by then, so the send queue is all there is to undo.
    MsgQueueDestroy(s_sendQueue);
    s_sendQueue = nullptr;
    return false;
  }
  ParamSetFlag(PARAM_FLAG_FQDN, ParamGetFlag(PARAM_FLAG_NOFQDN) ? 0 : 1);
  GcAuthRegister();
  GcGameRegister();
  // The hooks are in place before GcConnInit, so connections find the queue and the reply handlers
  // ready.
  GcClientHooks hooks = {GcApiRunQueue, GcApiEndTransaction, GcApiReceive, s_sendQueue};
  GcSetClientHooks(&hooks);
  GcConnInit(port);
  EventHandlerRegister(EVENT_NETWORK, GcServerDispatch, 1);
  GcApiAttach();
  s_bind->authSelect(0);
  return true;
}

void GcShutdown() {
  // Emptied first, so that nothing in the teardown below can end a transaction and post its
  // result.
  while (!s_queue.empty()) {
    delete s_queue.back();
    s_queue.pop_back();
  }
  // Messages still held back go out while the connections exist.
  if (s_sendQueue)
    MsgQueueFlush(s_sendQueue);
  GcServerDisconnectAll();
  GcConnStop();
  GcPortalStartCleanup();
  GcServerDestroyAll();
  // The message tables and event handlers go only after the connections are idle, since those may
  // still use them.
  GcConnWaitIdle();
  GcAuthUnregister();
  GcGameUnregister();
  GcApiStop();
  GcApiDetach();
  EventHandlerUnregister(EVENT_NETWORK, GcServerDispatch);
  // The hooks carry the send queue, so they are cleared before it is destroyed.
  GcSetClientHooks(nullptr);
  if (s_sendQueue)
    MsgQueueDestroy(s_sendQueue);
  s_sendQueue = nullptr;
}

void GcApiDispatch(const EventRecord *event, const void *payload) {
  const EventNetworkHead *head = (const EventNetworkHead *)payload;
  // Other kinds of network event return without being stopped, so further handlers can have them.
  if (!head || event->bytes < sizeof(*head) || head->kind != GC_NET_PORTAL)
    return;
  if (head->bytes == sizeof(GcPortalNotify)) {
    GcPortalNotify notify;
    // Copied out because the bytes behind the head need not be aligned for the structure.
    memcpy(&notify, head + 1, sizeof(notify));
    HandlePortal(&notify);
  }
  // Portal events end here even when their size did not match and they were not handled.
  if (event->stop)
    *event->stop = 1;
}

void GcApiRunQueue() {
  // Transactions run strictly one after another: a front one that waits holds back those behind
  // it. When Step returns true the head is deleted, so the front is read anew.
  while (!s_queue.empty()) {
    GcTrans *head = s_queue.front();
    if (!Step(head))
      return;
  }
}

bool GcApiEndTransaction(uint32_t transId, uint32_t result) {
  GcTrans *trans = GcApiFindWaiting(transId, 0);
  if (!trans)
    return false;
  // Both are needed: a successful result of 0 would not end the loop in Step, the done state does.
  trans->m_result = result;
  trans->m_state = GC_STATE_DONE;
  GcApiRunQueue();
  return true;
}

bool GcApiServerAddress(uint32_t transId, uint32_t territory, const void *address24,
                        uint32_t result) {
  GcTrans *trans = GcApiFindWaiting(transId, 0);
  if (!trans)
    return false;
  // The address goes in first, because ending the transaction completes and deletes it.
  trans->SetServerAddress((const uint8_t *)address24, territory);
  return GcApiEndTransaction(transId, result);
}

// ---- Login -------------------------------------------------------------

void GcCancelMask(uint32_t mask) {
  for (GcTrans *trans : s_queue) {
    // The upper 16 bits of the mask match on any shared flag, the lower 16 must equal the type.
    // This only marks; the cancelled results are posted when the queue runs.
    if ((trans->m_code & mask & 0xffff0000) || trans->Type() == (mask & 0xffff))
      trans->m_result = RESULT_CANCELLED;
  }
  if (mask & GC_TRANS_GAME_SESSION)
    GameEnd();
}

// Until the token arrives a login has no transaction to mark, so type 1 also stops the portal's
// own login.
void GcCancel(uint32_t type) {
  if (type == 1)
    GcPortalCancelLogin();
  for (GcTrans *trans : s_queue)
    if (trans->Type() == type)
      trans->m_result = RESULT_CANCELLED;
  GcApiRunQueue();
}

void GcLogin(const char16_t *account, const char16_t *password, const char16_t *character,
             const char16_t *extra) {
  // Spares transactions whose only upper flag is 0x20000000. The queue is not run here, so the
  // cancelled ones complete at its next run.
  GcCancelMask(0xdfffffff);
  g_gcAccount.gameAccounts.clear();
  if (!GcPortalIsLoaded()) {
    PostLoginFailure(GC_RESULT_PORTAL_MISSING, nullptr);
    return;
  }
  s_loginWithoutCharacter = character == nullptr;
  // Without a character the current one is used, and the flag set above tells the login
  // transaction so.
  StrCopy(s_loginCharacter, character ? character : g_gcAccount.characterName,
          GC_CHARACTER_CHARS);
  // Without credentials the game account of the earlier login is used again, and the stored
  // account and character names stay as they are.
  if (!account || !password) {
    GcPortalRequestGameToken(g_gcAccount.gameAccount);
    return;
  }
  StrCopy(g_gcAccount.accountName, account, GC_ACCOUNT_CHARS);
  StrCopy(g_gcAccount.characterName, s_loginCharacter, GC_CHARACTER_CHARS);
  StrCopy(g_gcAccount.extra, extra ? extra : u"", GC_CHARACTER_CHARS);
  // Registered before the login starts, so that its outcome has somewhere to go.
  GcPortalRegisterNotify(OnPortalNotify);
  // The password goes straight to the library; nothing here keeps a copy.
  GcPortalLogin(account, password, g_gcAccount.language);
}

void GcLoginGameAccount(const char16_t *gameAccount) {
  // The list is emptied before the name is read, so the caller must pass a copy of its own, such
  // as GcGetGameAccountName fills in.
  g_gcAccount.gameAccounts.clear();
  StrCopy(g_gcAccount.gameAccount, gameAccount ? gameAccount : u"", GC_ACCOUNT_CHARS);
  GcPortalRequestGameToken(g_gcAccount.gameAccount);
}

void GcLoginSecondaryAuth(const char16_t *code, uint32_t flags) {
  GcPortalLoginSecondaryAuth(code, flags);
}

uint32_t GcGetGameAccountCount() {
  return (uint32_t)g_gcAccount.gameAccounts.size();
}

void GcGetGameAccountName(uint32_t index, char16_t *buffer, uint32_t chars) {
  // An index past the end gives an empty text.
  StrCopy(buffer,
          index < g_gcAccount.gameAccounts.size() ? g_gcAccount.gameAccounts[index].c_str() : u"",
          chars);
}

void GcGetGameAccountList(uint32_t words[2]) {
  uint8_t record[16];
  GcPortalGetGameAccountList(record);
  // Takes the last two of the record's four little-endian words.
  words[0] = ByteGetLe32(record + 8);
  words[1] = ByteGetLe32(record + 12);
}

void GcLeaveGame() {
  GcCancelMask(GC_TRANS_GAME | GC_TRANS_GAME_SESSION);
  // Runs the queue at once so that the cancellation takes effect without waiting for another
  // event.
  GcApiRunQueue();
}

void GcLogout() {
  GcCancelMask(0xffffffff);
  // Cancelled transactions complete before the logout message goes out and the account state is
  // cleared.
  GcApiRunQueue();
  if (GcApiHasSession()) {
    GcApiSend({GC_AUTH_SEND_LOGOUT, 0});
    GcAuthClearLoggedIn();
  }
  // The name must be empty before PostLoggedIn below, which then reports 0.
  GcClearCharacter();
  g_gcAccount.infos.clear();
  g_gcAccount.gameAccounts.clear();
  g_gcAccount.prefsState = (int32_t)GC_PREFS_PENDING;
  PostLoggedIn();
  g_gcAccount.summaries.clear();
}

// ---- Accessors -------------------------------------------------------------

void GcGetCharacterSummary(const char16_t *name, GcCharacterSummary *out) {
  // A null name means the current character; an unknown one gives a zeroed summary.
  const GcCharacterSummary *summary = GcFindSummary(name ? name : g_gcAccount.characterName, false);
  if (summary)
    *out = *summary;
  else
    memset(out, 0, sizeof(*out));
}

bool GcGetCharacterSummaryByIndex(uint32_t index, GcCharacterSummary *out) {
  if (index >= g_gcAccount.summaries.size()) {
    memset(out, 0, sizeof(*out));
    return false;
  }
  *out = g_gcAccount.summaries[index];
  return true;
}

uint32_t GcGetCharacterCount() {
  return (uint32_t)g_gcAccount.summaries.size();
}

bool GcGetCharacterInfo(const uint8_t id[16], GcCharacterInfo *out) {
  // Unlike the summary getters, this leaves out untouched when the id is unknown.
  for (const GcCharacterInfo &info : g_gcAccount.infos) {
    if (!memcmp(info.id, id, 16)) {
      *out = info;
      return true;
    }
  }
  return false;
}

void GcGetAccountPrefs(TArray<uint8_t> *data) {
  ASSERT_MSG(data, "data");
  // Call it only once the preferences have arrived; earlier contents of data are replaced.
  ASSERT_MSG(g_gcAccount.prefsState != (int32_t)GC_PREFS_PENDING,
             "s_authDataError != NET_PENDING");
  data->SetCount(0);
  data->Append(g_gcAccount.prefs.data(), (uint32_t)g_gcAccount.prefs.size());
}

void GcGetClientId(uint8_t id[16]) {
  ASSERT_MSG(id, "guid");
  GcAuthGetClientId(id);
}

uint32_t GcGetAccountTerritory() {
  return g_gcAccount.accountTerritory;
}

uint32_t GcGetTerritory() {
  return g_gcAccount.territory;
}

void GcSetTerritory(uint32_t territory) {
  // GC_TERRITORY_CURRENT means "keep what is set".
  if (territory != GC_TERRITORY_CURRENT)
    g_gcAccount.territory = territory;
}

uint32_t GcGetAccountFlags() {
  return g_gcAccount.accountFlags;
}

uint32_t GcGetAccountType() {
  return g_gcAccount.accountType;
}

uint32_t GcGetAccountCounter() {
  return g_gcAccount.accountCounter;
}

uint32_t GcGetLoginReplyWord() {
  return g_gcAccount.loginReplyWord;
}

void GcIncrementAccountCounter() {
  ++g_gcAccount.accountCounter;
}

uint32_t GcGetLanguage() {
  return g_gcAccount.language;
}

void GcSetLanguage(uint32_t language) {
  ASSERT(language < GC_LANGUAGES);
  // An unchanged language is not sent again. A new one is stored even without a session, and only
  // the message is left out.
  if (language == g_gcAccount.language)
    return;
  g_gcAccount.language = language;
  GcAuthSetLanguage(language);
  if (GcApiHasSession())
    GcApiSend({GC_AUTH_SEND_LANGUAGE, language});
}

void GcGetAccountName(char16_t *buffer, uint32_t chars) {
  StrCopy(buffer, g_gcAccount.accountName, chars);
}

void GcGetCurrentCharacter(char16_t *buffer, uint32_t chars) {
  StrCopy(buffer, g_gcAccount.characterName, chars);
}

bool GcIsLoggedIn() {
  return LoggedIn();
}

uint32_t GcGetServerStatus(uint32_t *value) {
  uint32_t session;
  int32_t status = s_bind->authStatus(&session);
  // The return value is the connection's status while there is no session, otherwise the last code
  // the server gave.
  if (status != 0) {
    *value = 0xffffffff;
    return (uint32_t)status;
  }
  *value = g_gcAccount.serverStatusValue;
  return g_gcAccount.serverStatusCode;
}

uint32_t GcGetChatFilterState() {
  return g_gcAccount.chatFilterState;
}

void GcGetPing(uint32_t *newest, uint32_t *mean) {
  uint32_t samples[GC_GAME_PING_SAMPLES];
  GcGameGetPingSamples(samples);
  uint64_t sum = 0;
  uint32_t count = 0;
  // The first zero ends the samples: 120, 80, 100, 0 gives newest 120 and mean 100, and no samples
  // give 0 for both. The 64-bit sum cannot overflow.
  while (count < GC_GAME_PING_SAMPLES && samples[count])
    sum += samples[count++];
  *newest = samples[0];
  *mean = count ? (uint32_t)(sum / count) : 0;
}

float GcGetServerFloat() {
  return g_gcAccount.serverFloat;
}

void GcSetServerFloat(float value) {
  g_gcAccount.serverFloat = value;
}

void GcSetMsgFlushMs(uint32_t ms) {
  if (!s_sendQueue)
    return;
  MsgQueueSetFlushMs(s_sendQueue, ms);
  // If the new setting leaves no delay, messages already queued are sent now.
  if (MsgQueueGetFlushDelay(s_sendQueue) <= 0.0f)
    MsgQueueFlush(s_sendQueue);
}

void GcSetPlayerStatus(uint32_t value) {
  if (GcApiHasSession())
    GcApiSend({GC_AUTH_SEND_PLAYER_STATUS, value});
}

uint32_t GcCheckSession() {
  uint32_t session;
  // A connection still on its way comes out as 0xffffffff.
  return (uint32_t)s_bind->authStatus(&session);
}

uint32_t GcSendByte(uint32_t value) {
  uint32_t error = GcCheckSession();
  // Only the low byte goes out, so 0x141 sends 0x41. The return value is the session's status, not
  // the outcome of the send.
  if (!error)
    GcApiSend({MSG_SEND_BYTE, value & 0xff});
  return error;
}

uint32_t GcSendText(const char16_t *text) {
  uint32_t error = GcCheckSession();
  if (!error) {
    char16_t buffer[256];
    StrCopy(buffer, text ? text : u"", 256);
    // The field carries the buffer's address, so the buffer must live until GcApiSend returns; its
    // size also limits how much text is sent.
    GcApiSend({GC_AUTH_SEND_TEXT, (MsgFieldValue)buffer});
  }
  return error;
}
