// The hardware-capable output device on the DirectSound-style system: every
// DeviceSound is a secondary buffer. Buffers go to hardware or software by
// the engine's hardware mode, the listener takes deferred 3-D settings, and
// environmental reverb and per-sound obstruction go through the EAX 2.0 and
// 3.0 property sets when the hardware has them.
#pragma once

#include "platform/sound/snddev.h"

ISndDevice *DsDevice();
