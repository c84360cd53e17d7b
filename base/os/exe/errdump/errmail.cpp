// The report mail: a plain SMTP dialogue on a thread of its own, started
// from the crash dialog after the player chose to send.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <new>

#include "base/os/exe/errdump/ederror_internal.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"

namespace {

// The sender, the recipients (";" between them) and the greeting's domain.
// The relay at the configured endpoint forwards them.
const char MAIL_SENDER[] = "crash-report@localhost";
const char MAIL_RECIPIENTS[] = "crash-report@localhost";
const char MAIL_DOMAIN[] = "localhost";

constexpr uint32_t RECV_BUFFER_BYTES = 1460;
constexpr uint32_t SMTP_PORT = 25;

char s_replyAddress[128] = "crash-report@localhost";
char s_server[128] = "localhost:25";

}  // namespace

// The mail block, at the end of the report's text area, and the thread's
// state beside it.
struct ErrMail {
  const char *report;
  uint32_t port;
  char host[128];
  char replyAddress[128];
  char subject[512];
  char notesPart[1554];

  pthread_t thread;
  bool threadStarted;
  std::atomic<uint32_t> exitCode;
  pthread_mutex_t lock;  // guards socket and cancelled
  int socket;
  bool cancelled;
};

void ErrSetReplyAddress(const char16_t *address) {
  UtfToUtf8(s_replyAddress, address, sizeof(s_replyAddress));
}

void ErrSetAccountName(const char16_t *name) {
  if (name)
    ErrSetReplyAddress(name);
}

void ErrSetMailServer(const char *server) {
  StrCopyA(s_server, server ? server : "", sizeof(s_server));
}

uint32_t ErrMailServerCount() { return 1; }

const ErrMailServer *ErrMailServerGet(uint32_t index) {
  static ErrMailServer servers[1];
  if (index >= ErrMailServerCount())
    return nullptr;
  servers[0] = {s_server, ERR_MAIL_SERVER_TIMEOUT_MS};
  return &servers[index];
}

// The socket is published under the lock so that a cancel either sees it
// (and shuts it down) or is seen before the connect starts.
static bool MailSetSocket(ErrMail *mail, int fd) {
  pthread_mutex_lock(&mail->lock);
  bool cancelled = mail->cancelled;
  if (!cancelled)
    mail->socket = fd;
  pthread_mutex_unlock(&mail->lock);
  return !cancelled;
}

static void MailCloseSocket(ErrMail *mail) {
  pthread_mutex_lock(&mail->lock);
  if (mail->socket >= 0)
    close(mail->socket);
  mail->socket = -1;
  pthread_mutex_unlock(&mail->lock);
}

static bool SendBytes(int fd, const char *bytes, size_t count) {
  while (count) {
    ssize_t sent = send(fd, bytes, count, MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    bytes += sent;
    count -= (size_t)sent;
  }
  return true;
}

static bool SendString(int fd, const char *text) { return SendBytes(fd, text, StrLenA(text)); }

// Text inside the message body: a line that begins with "." gets a second
// one, so that no line of the report or the notes can end the message early
// and have the rest read as commands.
static bool SendBody(int fd, const char *text, bool atLineStart) {
  const char *run = text;
  for (const char *p = text; *p; ++p) {
    if (*p == '.' && (p == text ? atLineStart : p[-1] == '\n')) {
      if (!SendBytes(fd, run, (size_t)(p - run)) || !SendBytes(fd, ".", 1))
        return false;
      run = p;
    }
  }
  return SendString(fd, run);
}

static bool SendMessage(int fd, const ErrMail *mail) {
  const char *header[] = {"From: ",      MAIL_SENDER, " <",
                          MAIL_SENDER,   ">\r\nTo: ", MAIL_RECIPIENTS,
                          "\r\nSubject: ", mail->subject,
                          "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n"};
  for (const char *part : header)
    if (!SendString(fd, part))
      return false;
  return SendBody(fd, mail->report, true) && SendString(fd, "\r\n*--> Email from <--*\r\n") &&
         SendBody(fd, mail->replyAddress, true) && SendString(fd, "\r\n\r\n") &&
         SendBody(fd, mail->notesPart, true) && SendString(fd, "\r\n.\r\n");
}

// A reply line beginning with pattern, where "?" stands for any character.
static bool LineMatches(const char *line, uint32_t avail, const char *pattern) {
  uint32_t i = 0;
  for (; pattern[i]; ++i) {
    if (i >= avail)
      return false;
    if (pattern[i] != '?' && pattern[i] != line[i])
      return false;
  }
  return true;
}

// The dialogue's states: each waits for its reply and then sends.
enum : uint32_t {
  SMTP_HELO,
  SMTP_MAIL_FROM,
  SMTP_RCPT_TO,
  SMTP_DATA,
  SMTP_MESSAGE,
  SMTP_QUIT,
};

static bool SendCommand(int fd, const ErrMail *mail, uint32_t *state, const char **recipient) {
  switch (*state) {
    case SMTP_HELO:
      *state = SMTP_MAIL_FROM;
      return SendString(fd, "helo ") && SendString(fd, MAIL_DOMAIN) && SendString(fd, "\r\n");
    case SMTP_MAIL_FROM:
      *state = SMTP_RCPT_TO;
      *recipient = MAIL_RECIPIENTS;
      return SendString(fd, "mail from:<") && SendString(fd, MAIL_SENDER) &&
             SendString(fd, ">\r\n");
    case SMTP_RCPT_TO: {
      const char *start = *recipient;
      while (*start == ' ')
        ++start;
      const char *end = start;
      while (*end && *end != ';')
        ++end;
      if (*end == ';') {
        *recipient = end + 1;
      } else {
        *state = SMTP_DATA;
      }
      return SendString(fd, "rcpt to:<") && SendBytes(fd, start, (size_t)(end - start)) &&
             SendString(fd, ">\r\n");
    }
    case SMTP_DATA:
      *state = SMTP_MESSAGE;
      return SendString(fd, "data\r\n");
    case SMTP_MESSAGE:
      *state = SMTP_QUIT;
      return SendMessage(fd, mail);
    default:
      SendString(fd, "quit\r\n");  // the server may already have gone
      return true;
  }
}

static uint32_t MailDialogue(ErrMail *mail, int fd) {
  char buffer[RECV_BUFFER_BYTES + 1];
  uint32_t used = 0;
  buffer[0] = 0;
  uint32_t state = SMTP_HELO;
  const char *recipient = MAIL_RECIPIENTS;
  for (;;) {
    const char *pattern = state == SMTP_MESSAGE ? "354 " : "2?? ";
    bool matched = false;
    for (uint32_t i = 0; i < used && !matched; ++i) {
      if ((i == 0 || buffer[i - 1] == '\n') && LineMatches(buffer + i, used - i, pattern)) {
        uint32_t drop = i + StrLenA(pattern);
        memmove(buffer, buffer + drop, used - drop + 1);
        used -= drop;
        matched = true;
      }
    }
    if (matched) {
      if (!SendCommand(fd, mail, &state, &recipient))
        return 1;  // the message did not leave whole: not sent
      continue;
    }
    const char *lastLine = buffer;
    for (uint32_t i = 0; i < used; ++i)
      if (buffer[i] == '\n')
        lastLine = buffer + i + 1;
    used -= (uint32_t)(lastLine - buffer);
    memmove(buffer, lastLine, used + 1);
    if (used == RECV_BUFFER_BYTES)
      return 1;  // a reply line longer than the buffer
    ssize_t got = recv(fd, buffer + used, RECV_BUFFER_BYTES - used, 0);
    if (got <= 0)
      return state == SMTP_QUIT ? 0 : 1;
    used += (uint32_t)got;
    buffer[used] = 0;
  }
}

static uint32_t MailRun(ErrMail *mail) {
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *addresses = nullptr;
  if (getaddrinfo(mail->host, nullptr, &hints, &addresses) != 0)
    return 1;
  int fd = -1;
  for (addrinfo *a = addresses; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in))
      continue;
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
      break;
    if (!MailSetSocket(mail, s)) {
      close(s);
      break;
    }
    sockaddr_in sin = *(const sockaddr_in *)a->ai_addr;
    sin.sin_port = htons((uint16_t)mail->port);
    if (connect(s, (const sockaddr *)&sin, sizeof(sin)) == 0) {
      fd = s;
      break;
    }
    MailCloseSocket(mail);
  }
  freeaddrinfo(addresses);
  if (fd < 0)
    return 1;
  // A relay on another port than the mail port expects this byte first.
  uint32_t result = 1;
  if (mail->port == SMTP_PORT || SendBytes(fd, "\x08", 1))
    result = MailDialogue(mail, fd);
  MailCloseSocket(mail);
  return result;
}

static void *MailThread(void *param) {
  ErrMail *mail = (ErrMail *)param;
  mail->exitCode.store(MailRun(mail));
  return nullptr;
}

ErrMail *ErrMailStart(const char *title, const char *server, const char *kind, const char *file,
                      int line, const char *notesUtf8, uint32_t textBytes, char *reportText,
                      bool synchronous, bool includeReply) {
  // The block takes the end of the text area; the report is cut before it.
  if (textBytes < sizeof(ErrMail) + 16)
    return nullptr;
  uintptr_t at = ((uintptr_t)reportText + textBytes - sizeof(ErrMail)) & ~(uintptr_t)7;
  ((char *)at)[-1] = 0;
  ErrMail *mail = new ((void *)at) ErrMail;
  mail->report = reportText;
  mail->threadStarted = false;
  mail->exitCode.store(ERR_MAIL_STILL_ACTIVE);
  pthread_mutex_init(&mail->lock, nullptr);
  mail->socket = -1;
  mail->cancelled = false;

  const char *colon = StrChrA(server, ':');
  uint32_t hostBytes = colon ? (uint32_t)(colon - server) + 1 : sizeof(mail->host);
  StrCopyA(mail->host, server, hostBytes < sizeof(mail->host) ? hostBytes : sizeof(mail->host));
  mail->port = colon ? (uint32_t)strtoul(colon + 1, nullptr, 0) : SMTP_PORT;

  StrCopyA(mail->replyAddress, includeReply ? s_replyAddress : MAIL_SENDER,
           sizeof(mail->replyAddress));
  const char *fileName = file ? file : "";
  for (const char *p = fileName; *p; ++p)
    if (*p == '\\' || *p == '/')
      fileName = p + 1;
  bool notes = notesUtf8 && notesUtf8[0];
  StrPrintfA(mail->subject, sizeof(mail->subject), "Error:%s %s (%s:%u)%s", kind ? kind : "",
             title ? title : "", fileName, (unsigned)line, notes ? " (notes)" : "");
  mail->notesPart[0] = 0;
  if (notes)
    StrPrintfA(mail->notesPart, sizeof(mail->notesPart), "User notes:\r\n%s\r\n", notesUtf8);

  if (synchronous) {
    MailThread(mail);
    return mail;
  }
  if (pthread_create(&mail->thread, nullptr, MailThread, mail) != 0)
    mail->exitCode.store(1);
  else
    mail->threadStarted = true;
  return mail;
}

bool ErrMailIsDone(ErrMail *mail, uint32_t *exitCode) {
  *exitCode = mail ? mail->exitCode.load() : 0;
  return *exitCode != ERR_MAIL_STILL_ACTIVE;
}

void ErrMailKill(ErrMail *mail) {
  if (!mail)
    return;
  pthread_mutex_lock(&mail->lock);
  mail->cancelled = true;
  if (mail->socket >= 0)
    shutdown(mail->socket, SHUT_RDWR);
  pthread_mutex_unlock(&mail->lock);
  if (mail->threadStarted)
    pthread_join(mail->thread, nullptr);
  pthread_mutex_destroy(&mail->lock);
  mail->~ErrMail();
}
