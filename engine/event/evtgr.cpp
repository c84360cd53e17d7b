// Binds the graphics device to the event layer for the life of the
// interactive context.
#include <atomic>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/event/event.h"

namespace {

HHandle s_grDevice;
std::atomic<EventGrValidateProc> s_validate;

void CloseDevice() {
  ASSERT(s_grDevice);
  HandleClose(s_grDevice);
  s_grDevice = nullptr;
}

}  // namespace

void EventGrSetValidateProc(EventGrValidateProc proc) {
  s_validate = proc;
}

void EventGrSetDevice(HHandle device) {
  ASSERT(device);
  ASSERT(!s_grDevice);
  s_grDevice = HandleDuplicate(device);
  EventSetDestroyProc(CloseDevice);
  EventGrValidateProc validate = s_validate;
  if (!validate || !validate(s_grDevice))
    ASSERT_ALWAYS("Failed to validate Gr device");
}
