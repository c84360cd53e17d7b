/*
 * Builds server names from a prefix, a number and a base domain, or gives one configured host in
 * their place. That host and its ports are shared by the whole process in s_server, which the
 * setter fills from text or the environment and the builder reads. A new setting is parsed into a
 * local copy and stored whole once both texts are accepted, so a refusal leaves the old one.
 */
#include "base/services/dnsname.h"

#include <cstdlib>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"

// Placeholders of our own until a deployment names its servers' domains.
static const char *const s_dnsBaseNames[DNS_BASES] = {
    "net.game.example.net",
    "net.publisher.example.net",
};

namespace {

constexpr uint32_t SERVER_HOST_CHARS = 64;
constexpr uint32_t SERVER_PREFIX_CHARS = 16;
constexpr uint32_t SERVER_PORTS = 8;

struct ServerPort {
  char16_t prefix[SERVER_PREFIX_CHARS];
  uint32_t port;
};

struct ServerHost {
  char16_t host[SERVER_HOST_CHARS];  // empty: the real names
  ServerPort ports[SERVER_PORTS];
  uint32_t portCount;
};

ServerHost s_server;

bool IsHostChar(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         ch == '.' || ch == '-' || ch == '_';
}

bool IsPrefixChar(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// "Prefix=port" items separated by commas.
bool ParsePorts(const char *text, ServerHost *out) {
  out->portCount = 0;
  const char *p = text;
  while (*p) {
    if (out->portCount == SERVER_PORTS)
      return false;
    ServerPort *entry = &out->ports[out->portCount++];
    uint32_t n = 0;
    for (; IsPrefixChar(*p); ++p) {
      // One place is kept for the terminator, so a prefix has at most 15 letters.
      if (n + 1 == SERVER_PREFIX_CHARS)
        return false;
      entry->prefix[n++] = (char16_t)*p;
    }
    entry->prefix[n] = 0;
    if (!n || *p++ != '=')
      return false;
    // Digits only: the lookup reads what follows the colon as a number.
    uint32_t port = 0, digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
      port = port * 10 + (uint32_t)(*p - '0');
      // Testing after each digit also keeps port * 10 from overflowing on a long run of digits.
      if (port > 65535)
        return false;
    }
    if (!digits || !port)
      return false;
    entry->port = port;
    // A comma is passed only when something follows it, so "File=4001," is refused.
    if (*p == ',' && p[1])
      ++p;
    else if (*p)
      return false;
  }
  return true;
}

}  // namespace

void DnsNameBuild(uint32_t dnsBase, const char16_t *prefix, uint32_t number, int32_t index,
                  uint32_t chars, char16_t *out, uint32_t flags) {
  ASSERT_MSG(dnsBase < DNS_BASES, "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
  if (s_server.host[0]) {
    // The first entry that matches wins when a prefix is listed twice.
    for (uint32_t i = 0; i < s_server.portCount; ++i) {
      if (!StrCmpI(s_server.ports[i].prefix, prefix)) {
        StrPrintf(out, chars, u"%s:%u", s_server.host, s_server.ports[i].port);
        return;
      }
    }
    StrCopy(out, s_server.host, chars);
    return;
  }
  // File, 3 and index 2 with DNS_NAME_FQDN on the first base give "File3.2.net.game.example.net.".
  char16_t indexText[16] = u"";
  if (index != 1 || (flags & DNS_NAME_INDEX))
    StrPrintf(indexText, 16, u".%d", index);
  StrPrintf(out, chars, u"%s%u%s.%S%s", prefix, number, indexText, s_dnsBaseNames[dnsBase],
            (flags & DNS_NAME_FQDN) ? u"." : u"");
}

bool DnsNameSetServerHost(const char *host, const char *ports) {
  if (!host) {
    s_server = ServerHost();
    return true;
  }
  ServerHost server = {};
  uint32_t n = 0;
  for (const char *p = host; *p; ++p) {
    if (!IsHostChar(*p) || n + 1 == SERVER_HOST_CHARS)
      return false;
    server.host[n++] = (char16_t)*p;
  }
  if (!n || !ParsePorts(ports ? ports : "", &server))
    return false;
  s_server = server;
  return true;
}

bool DnsNameReadEnvironment() {
  const char *host = getenv("YV_SERVER_HOST");
  // An empty host counts as unset and does not clear an earlier setting.
  if (!host || !*host)
    return true;
  return DnsNameSetServerHost(host, getenv("YV_SERVER_PORTS"));
}
