// Host names of the program's servers: a prefix and a number (and, for
// other programs than the first, the program id) under a base domain, as in
// "Auth1.<domain>" or "File3.<domain>". The domains are deployment data;
// tests map the built names to local peers through the address lookup's
// host map.
#pragma once

#include <cstdint>

enum : uint32_t {
  DNS_BASE_NETWORK = 0,    // the program's own network
  DNS_BASE_PUBLISHER = 1,  // the publisher's network
  DNS_BASES = 2,
};

enum : uint32_t {
  DNS_NAME_FQDN = 1,   // end with "." (a fully qualified name)
  DNS_NAME_INDEX = 2,  // write the index even when it is 1
};

// Writes prefix, number, ".index" (when index is not 1 or DNS_NAME_INDEX is
// set), "." and the base domain into out (at most chars - 1 characters).
// With a server host set (below), writes that host in place of the name.
void DnsNameBuild(uint32_t dnsBase, const char16_t *prefix, uint32_t number, int32_t index,
                  uint32_t chars, char16_t *out, uint32_t flags);

// ---- Servers of one's own ---------------------------------------------------
// A developer runs the program against servers on his own machine (the
// scripted servers, say): with a host set, every server name built is that
// host, followed by ":port" when ports gives one for the name's prefix
// (compared ignoring case), which the address lookup takes in place of the
// caller's port. ports is "" or a list like "File=4001,Auth=4002".
// Call before any name is built: the setting is read without a lock.
// Returns false, changing nothing, when either text cannot be read; a null
// host clears the setting.
bool DnsNameSetServerHost(const char *host, const char *ports);
// The start-up's reading of YV_SERVER_HOST and YV_SERVER_PORTS; with the
// host unset, nothing changes. False when a set value cannot be read.
bool DnsNameReadEnvironment();
