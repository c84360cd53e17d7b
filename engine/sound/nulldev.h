// The inert device, current whenever sound is off: every call that returns
// something fails, so every engine path that receives a failure ends there.
// It is installed without Init.
#pragma once

#include "platform/sound/snddev.h"

ISndDevice *NullDevice();
