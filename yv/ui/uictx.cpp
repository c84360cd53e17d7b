// The UI context and its per-account caches.
#include "yv/ui/uictx.h"

#include <string.h>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/time.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uidistrict.h"

namespace {

UiContext *s_context;

}  // namespace

void UiContextCreate() {
  ASSERT_MSG(!s_context, "!s_context");
  if (s_context)
    return;
  s_context = new UiContext{};
  s_context->startTime = s_context->noticeTime = TimeGetMinutes();
  DistrictCountsCreate();
  UiSvc().gmContextCreate();
}

void UiContextDestroy() {
  if (!s_context)
    return;
  DistrictCountsDestroy();
  UiSvc().gmContextDestroy();
  delete s_context;
  // Null again, so a second destroy returns early and a later create passes its assertion.
  s_context = nullptr;
}

UiContext *UiContextGet() {
  ASSERT_MSG(s_context, "s_context");
  return s_context;
}

void UiContextSetAccount(const uint8_t key[16]) {
  ASSERT_MSG(s_context, "s_context");
  if (!s_context)
    return;
  uint32_t words[4];
  // Little-endian reads give the same words on any host: bytes 1, 2, 3, 4 become 0x04030201.
  for (uint32_t i = 0; i < 4; ++i)
    words[i] = ByteGetLe32(key + 4 * i);
  if (memcmp(words, s_context->accountKey, sizeof(words)) == 0)
    return;
  DistrictCountsReset();
  UiSvc().gmContextReset();
  // The compare above needs this copy: without it the next login of the same account would look
  // like another one and empty the caches again.
  memcpy(s_context->accountKey, words, sizeof(words));
  s_context->startTime = s_context->noticeTime = TimeGetMinutes();
}
