// The login library the client ships with: it answers every request from
// the account settings named by the YV_PORTAL_SETTINGS environment variable
// instead of asking a login service, so that every outcome can be arranged.
//
// The settings file holds "key=value" lines ('#' starts a comment):
//   account, password         the one account that logs in
//   login_status              status of a login with those credentials (0)
//   secondary_code            code PortalLoginSecondaryAuth accepts; a
//                             login needs it when login_status is not 0
//   secondary_value           value reported with a successful second step
//   game_accounts             game account names, comma-separated
//   list_status, token_status statuses of those two answers (0)
//   user_id, token            32 hexadecimal digits each
//   account_list              four u32 of PortalGetGameAccountList
//   trace                     a file that every call is appended to (never
//                             with the password)
// Without the variable no account exists and every login is refused.
#include "platform/portal/portal.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// C linkage keeps the plain names and default visibility exports them, so the functions can be
// looked up by name in the shared object.
#define PORTAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The initial values are what a key missing from the file means. A status of 0 is success.
struct Settings {
  std::u16string account;
  std::u16string password;
  uint16_t loginStatus = 0;
  std::u16string secondaryCode;
  uint32_t secondaryValue = 0;
  std::vector<std::u16string> gameAccounts;
  uint16_t listStatus = 0;
  uint16_t tokenStatus = 0;
  uint8_t userId[16] = {};
  uint8_t token[16] = {};
  uint32_t accountList[4] = {};
  std::string trace;
};

// One answer waiting for delivery. The record is held by value, so it outlives the call that made
// it.
struct Pending {
  uint32_t code;
  PortalNotifyRecord record;
};

// Taken by the worker thread and the calls that queue answers; it guards the queue, the stop flag,
// the registered procedure and the login state.
std::mutex s_lock;
std::condition_variable s_wake;
std::deque<Pending> s_pending;
std::thread s_thread;
bool s_stop;
PortalNotifyProc s_proc;
void *s_param;
Settings s_settings;
// These two are never true together: a matching login sets one or the other, and a correct second
// step moves from the second to the first.
bool s_loggedIn;
bool s_secondaryPending;
// The names reported with the last account list, kept while the library
// lives: the client copies them during the call.
std::vector<const char16_t *> s_names;

std::u16string FromUtf8(const std::string &text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    uint32_t cp = c;
    // The lead byte gives the length of the sequence. For the bytes E2 82 AC, n is 3, the mask
    // 0x3f >> 2 leaves 2, and the two following bytes make it 0x82 and then 0x20AC.
    size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    if (n > 1) {
      cp = c & (0x3f >> (n - 1));
      for (size_t k = 1; k < n && i + k < text.size(); ++k)
        cp = (cp << 6) | ((unsigned char)text[i + k] & 0x3f);
    }
    i += n;
    if (cp >= 0x10000) {
      // Above the 16-bit range a surrogate pair is needed. U+1F600 becomes 0xF600, whose upper
      // bits give 0xD83D and lower ten bits 0xDE00.
      cp -= 0x10000;
      out += (char16_t)(0xd800 + (cp >> 10));
      out += (char16_t)(0xdc00 + (cp & 0x3ff));
    } else {
      out += (char16_t)cp;
    }
  }
  return out;
}

// Null gives an empty string, so the trace lines can pass on whatever the client handed over.
std::string ToUtf8(const char16_t *text) {
  std::string out;
  for (; text && *text; ++text) {
    uint32_t cp = *text;
    if (cp < 0x80) {
      out += (char)cp;
    } else if (cp < 0x800) {
      out += (char)(0xc0 | (cp >> 6));
      out += (char)(0x80 | (cp & 0x3f));
    } else {
      out += (char)(0xe0 | (cp >> 12));
      out += (char)(0x80 | ((cp >> 6) & 0x3f));
      out += (char)(0x80 | (cp & 0x3f));
    }
  }
  return out;
}

void ParseHex(const std::string &text, uint8_t out[16]) {
  // Text that is too short leaves the remaining bytes as they were, which is zero after
  // LoadSettings has reset the settings.
  for (size_t i = 0; i < 16 && 2 * i + 1 < text.size(); ++i)
    out[i] = (uint8_t)strtoul(text.substr(2 * i, 2).c_str(), nullptr, 16);
}

void LoadSettings() {
  // Starting afresh means that a missing variable or unreadable file leaves the account empty,
  // which PortalLogin refuses.
  s_settings = Settings();
  const char *path = getenv("YV_PORTAL_SETTINGS");
  FILE *file = path && *path ? fopen(path, "r") : nullptr;
  if (!file)
    return;
  // A line has to fit here with its newline; the rest of a longer one would be taken as a line of
  // its own.
  char line[1024];
  while (fgets(line, sizeof(line), file)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    if (text.empty() || text[0] == '#')
      continue;
    // Splits at the first '=', so a value may contain more of them. Spaces are not trimmed and
    // belong to the key or value.
    size_t eq = text.find('=');
    if (eq == std::string::npos)
      continue;
    // Unknown keys are ignored and a repeated key replaces the earlier value. The statuses and
    // secondary_value are read with base 0, so 0x10 means 16 and 010 means 8.
    std::string key = text.substr(0, eq), value = text.substr(eq + 1);
    Settings &s = s_settings;
    if (key == "account")
      s.account = FromUtf8(value);
    else if (key == "password")
      s.password = FromUtf8(value);
    else if (key == "login_status")
      s.loginStatus = (uint16_t)strtoul(value.c_str(), nullptr, 0);
    else if (key == "secondary_code")
      s.secondaryCode = FromUtf8(value);
    else if (key == "secondary_value")
      s.secondaryValue = (uint32_t)strtoul(value.c_str(), nullptr, 0);
    else if (key == "list_status")
      s.listStatus = (uint16_t)strtoul(value.c_str(), nullptr, 0);
    else if (key == "token_status")
      s.tokenStatus = (uint16_t)strtoul(value.c_str(), nullptr, 0);
    else if (key == "user_id")
      ParseHex(value, s.userId);
    else if (key == "token")
      ParseHex(value, s.token);
    else if (key == "trace")
      s.trace = value;
    else if (key == "account_list")
      sscanf(value.c_str(), "%u,%u,%u,%u", &s.accountList[0], &s.accountList[1],
             &s.accountList[2], &s.accountList[3]);
    else if (key == "game_accounts") {
      s.gameAccounts.clear();
      size_t start = 0;
      // Empty names are dropped: "a,,b" gives a and b.
      while (start < value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos)
          comma = value.size();
        if (comma > start)
          s.gameAccounts.push_back(FromUtf8(value.substr(start, comma - start)));
        start = comma + 1;
      }
    }
  }
  fclose(file);
}

void Trace(const std::string &line) {
  if (s_settings.trace.empty())
    return;
  // Opened and closed for each line, so what was traced is in the file even if the program ends
  // abruptly later.
  if (FILE *file = fopen(s_settings.trace.c_str(), "a")) {
    fprintf(file, "%s\n", line.c_str());
    fclose(file);
  }
}

// Lock held.
void Queue(uint32_t code, const PortalNotifyRecord &record) {
  // The record is copied into the queue. Only the one worker thread waits on s_wake, so waking one
  // is enough.
  s_pending.push_back({code, record});
  s_wake.notify_one();
}

PortalNotifyRecord Status(uint16_t status) {
  PortalNotifyRecord record;
  // Clears the whole record, so fields that an answer does not fill in reach the client as zeros
  // and null pointers.
  memset(&record, 0, sizeof(record));
  record.status[0] = status;
  return record;
}

// The worker thread: delivers the answers one at a time, in the order they were queued, so the
// client's procedure runs on this thread and not inside the call that asked.
void Run() {
  std::unique_lock<std::mutex> lock(s_lock);
  for (;;) {
    s_wake.wait(lock, [] { return s_stop || !s_pending.empty(); });
    // The wait ends with an empty queue only when s_stop is set.
    if (s_pending.empty())
      return;
    Pending next = s_pending.front();
    s_pending.pop_front();
    // Both are copied under the lock, so a registration made meanwhile cannot mix one procedure
    // with another's parameter.
    PortalNotifyProc proc = s_proc;
    void *param = s_param;
    // The client's procedure may call back into the library.
    lock.unlock();
    if (proc)
      proc(next.code, param, &next.record);
    lock.lock();
  }
}

void Start() {
  std::lock_guard<std::mutex> lock(s_lock);
  // A running worker means the library is already started: a second initialization neither rereads
  // the settings nor resets the login.
  if (s_thread.joinable())
    return;
  // Settings and flags are ready before the thread exists. It then waits for s_lock until this
  // function returns.
  LoadSettings();
  s_stop = false;
  s_loggedIn = false;
  s_secondaryPending = false;
  s_thread = std::thread(Run);
}

}  // namespace

PORTAL_EXPORT void PortalInitialize(uint32_t port) {
  Start();
  Trace("initialize port=" + std::to_string(port));
}

PORTAL_EXPORT void PortalInitializeWithParams(uint32_t programId, uint32_t flags,
                                              const void *address, uint32_t port,
                                              const char16_t *product) {
  Start();
  uint8_t bytes[24] = {};
  // A non-null address must point to at least 24 readable bytes.
  if (address)
    memcpy(bytes, address, sizeof(bytes));
  char text[128];
  // Bytes 2 and 3 hold the port with its high byte first, and bytes 4 to 7 the IPv4 address, as in
  // a sockaddr_in. A port stored as 1F 90 prints as 8080.
  snprintf(text, sizeof(text), "initialize program=%u flags=%u address=%u.%u.%u.%u:%u port=%u",
           programId, flags, bytes[4], bytes[5], bytes[6], bytes[7], (bytes[2] << 8) | bytes[3],
           port);
  // The product name can be of any length, so it is appended as a string rather than put into the
  // fixed buffer.
  Trace(text + std::string(" product=") + ToUtf8(product));
}

PORTAL_EXPORT void PortalStartCleanup() {
  std::lock_guard<std::mutex> lock(s_lock);
  Trace("cleanup");
  // Answers still queued are dropped, but one the worker has already taken out is still delivered.
  s_pending.clear();
}

PORTAL_EXPORT void PortalDestroy() {
  {
    // The lock is released at the end of this block because the worker needs it to see s_stop and
    // finish; joining while holding it would hang. For the same reason this must not be called
    // from the client's procedure, which runs on the worker.
    std::lock_guard<std::mutex> lock(s_lock);
    s_stop = true;
    s_pending.clear();
    s_wake.notify_one();
  }
  // Once joined the thread is no longer joinable, so a later Start begins anew and rereads the
  // settings.
  if (s_thread.joinable())
    s_thread.join();
  std::lock_guard<std::mutex> lock(s_lock);
  Trace("destroy");
  s_proc = nullptr;
  s_names.clear();
}

PORTAL_EXPORT void PortalRegisterNotify(PortalNotifyProc proc, void *param) {
  std::lock_guard<std::mutex> lock(s_lock);
  // The worker looks these up at delivery, so answers queued earlier go to the newly registered
  // procedure.
  s_proc = proc;
  s_param = param;
}

PORTAL_EXPORT void PortalLogin(const char16_t *account, const char16_t *password,
                               const char16_t *language) {
  std::lock_guard<std::mutex> lock(s_lock);
  Trace("login account=" + ToUtf8(account) + " language=" + ToUtf8(language));
  // Null pointers are ruled out before the comparisons, and an empty configured account matches
  // nobody, not even an empty name.
  bool match = account && password && !s_settings.account.empty() &&
               s_settings.account == account && s_settings.password == password;
  // With login_status 5, correct credentials leave the client not logged in, waiting for the
  // second step, and the answer carries 5. A refused login clears both flags, ending an earlier
  // login.
  s_loggedIn = match && !s_settings.loginStatus;
  s_secondaryPending = match && s_settings.loginStatus;
  Queue(PORTAL_NOTIFY_LOGIN,
        Status(match ? s_settings.loginStatus : PORTAL_STATUS_BAD_CREDENTIALS));
}

PORTAL_EXPORT void PortalLoginSecondaryAuth(const char16_t *code, uint32_t flags) {
  std::lock_guard<std::mutex> lock(s_lock);
  Trace("secondary flags=" + std::to_string(flags));
  PortalNotifyRecord record = Status(PORTAL_STATUS_BAD_CREDENTIALS);
  // A wrong or null code leaves s_secondaryPending set, so the client can try again without a new
  // login.
  if (!s_secondaryPending) {
    record = Status(PORTAL_STATUS_NOT_LOGGED_IN);
  } else if (code && s_settings.secondaryCode == code) {
    s_loggedIn = true;
    s_secondaryPending = false;
    record = Status(0);
    record.value = s_settings.secondaryValue;
  }
  Queue(PORTAL_NOTIFY_SECONDARY_AUTH, record);
}

PORTAL_EXPORT const uint8_t *PortalGetUserId() {
  // Points into the library's own settings, 16 bytes that the caller must not free. They are zero
  // when no user_id is set, and do not depend on being logged in.
  return s_settings.userId;
}

PORTAL_EXPORT void PortalListGameAccounts(const char16_t *product) {
  std::lock_guard<std::mutex> lock(s_lock);
  Trace("list product=" + ToUtf8(product));
  PortalNotifyRecord record = Status(s_loggedIn ? s_settings.listStatus : PORTAL_STATUS_NOT_LOGGED_IN);
  s_names.clear();
  if (s_loggedIn && !s_settings.listStatus) {
    // The pointers lead into s_settings.gameAccounts and the record points to s_names, so neither
    // may change until the client has read the names.
    for (const std::u16string &name : s_settings.gameAccounts)
      s_names.push_back(name.c_str());
    record.accounts.names = s_names.empty() ? nullptr : s_names.data();
    record.accounts.count = (uint32_t)s_names.size();
  }
  Queue(PORTAL_NOTIFY_GAME_ACCOUNTS, record);
}

PORTAL_EXPORT void PortalRequestGameToken(const char16_t *product, const char16_t *gameAccount) {
  std::lock_guard<std::mutex> lock(s_lock);
  Trace("token product=" + ToUtf8(product) + " account=" + ToUtf8(gameAccount));
  bool held = false;
  for (const std::u16string &name : s_settings.gameAccounts)
    held = held || (gameAccount && name == gameAccount);
  // Being logged out is reported before an unknown game account. The configured status counts only
  // when both checks pass.
  PortalNotifyRecord record = Status(!s_loggedIn ? PORTAL_STATUS_NOT_LOGGED_IN
                                     : !held     ? PORTAL_STATUS_NO_GAME_ACCOUNT
                                                 : s_settings.tokenStatus);
  // The token goes out only with a status of 0; otherwise its bytes stay zero.
  if (!record.status[0])
    memcpy(record.token, s_settings.token, sizeof(record.token));
  Queue(PORTAL_NOTIFY_GAME_TOKEN, record);
}

PORTAL_EXPORT void PortalCancelLogin() {
  std::lock_guard<std::mutex> lock(s_lock);
  Trace("cancel");
  // A login answer still in the queue is dropped too, so the client does not hear of a login it
  // has cancelled.
  s_pending.clear();
  s_loggedIn = false;
  s_secondaryPending = false;
}

PORTAL_EXPORT void PortalGetGameAccountList(uint8_t record[16]) {
  std::lock_guard<std::mutex> lock(s_lock);
  // Writes each value low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02
  // 01. It fills all 16 bytes at once, without a queued answer or a login.
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b)
      record[4 * i + b] = (uint8_t)(s_settings.accountList[i] >> (8 * b));
}
