#include "base/services/dnsname.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"

// Placeholders of our own until a deployment names its servers' domains.
static const char *const s_dnsBaseNames[DNS_BASES] = {
    "net.game.example.net",
    "net.publisher.example.net",
};

void DnsNameBuild(uint32_t dnsBase, const char16_t *prefix, uint32_t number, int32_t index,
                  uint32_t chars, char16_t *out, uint32_t flags) {
  ASSERT_MSG(dnsBase < DNS_BASES, "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
  char16_t indexText[16] = u"";
  if (index != 1 || (flags & DNS_NAME_INDEX))
    StrPrintf(indexText, 16, u".%d", index);
  StrPrintf(out, chars, u"%s%u%s.%S%s", prefix, number, indexText, s_dnsBaseNames[dnsBase],
            (flags & DNS_NAME_FQDN) ? u"." : u"");
}
