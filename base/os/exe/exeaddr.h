// IPv4 socket addresses and asynchronous host-name lookup.
//
// Lookups run on one thread, "ExeLookup", which calls each lookup's
// procedure exactly once: with the addresses found, or with none when the
// lookup failed or was cancelled.
#pragma once

#include <cstdint>

// The address record every caller passes around and IoSocketConnect takes.
struct NetAddress {
  uint16_t family;   // ADDR_FAMILY_INET
  uint16_t port;     // network byte order
  uint32_t addr;     // IPv4 address, network byte order
  uint8_t zero[16];
};
static_assert(sizeof(NetAddress) == 24, "the address record is 24 bytes");

constexpr uint16_t ADDR_FAMILY_INET = 2;

// Formats of AddrToString.
enum : uint32_t {
  ADDR_FMT_ADDRESS = 0,       // "1.2.3.4"
  ADDR_FMT_ADDRESS_PORT = 1,  // "1.2.3.4:6112"
};

// Parses a dotted IPv4 address ("10" is 10.0.0.0) with an optional ":port";
// without one the port is defaultPort. Address 0 and ports outside 1 to
// 65535 fail.
bool AddrFromString(NetAddress *addr, const char16_t *str, uint32_t defaultPort);
// Returns the length written; the text is always terminated.
uint32_t AddrToString(const NetAddress *addr, char16_t *str, uint32_t chars, uint32_t format);
// -1 or 1 when the hosts differ (ordered by the stored address), else the
// difference of the stored ports; 0 means the same host and port.
int32_t AddrCompare(const NetAddress *a, const NetAddress *b);
bool AddrSameHost(const NetAddress *a, const NetAddress *b);
// In host byte order.
uint32_t AddrGetPort(const NetAddress *addr);
void AddrSetPort(uint32_t port, NetAddress *addr);

// Called on the lookup thread; a failed lookup passes count 0 and no
// addresses. name is the name as given to AddrLookup.
typedef void (*AddrLookupProc)(void *param, const char16_t *name, uint32_t count,
                               const NetAddress *addrs);

// Starts a lookup of name ("host" or "host:port"; a non-zero port after the
// colon replaces defaultPort). *cancelId receives an odd id for
// AddrLookupCancel.
void AddrLookup(uint32_t *cancelId, AddrLookupProc lookupProc, const char16_t *name,
                uint32_t defaultPort, void *param);
// Fails every outstanding lookup of lookupProc, or only the one with
// cancelId when it is not 0.
void AddrLookupCancel(AddrLookupProc lookupProc, uint32_t cancelId);
// Ends the lookup thread, waiting for it up to ms; lookups still outstanding
// fail. An exit step of the executive.
void AddrLookupShutdown(uint32_t ms);

// Names resolved without asking the system: each lookup of a listed name
// (compared ignoring case) finds the listed addresses, in order. Tests use
// it so that the program's host names reach peers on this machine.
void AddrHostMapAdd(const char16_t *name, const NetAddress *addr);
void AddrHostMapClear();
