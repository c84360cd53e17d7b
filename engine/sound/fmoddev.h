// The software-mixing output device on the sound kit: every DeviceSound is a
// kit sound with the channel of its latest play. It never asks the kit for
// hardware voices and applies no environmental reverb. One lock serialises
// every call into the kit, from the main and the decode thread alike.
#pragma once

#include "platform/sound/fmodkit.h"
#include "platform/sound/snddev.h"

ISndDevice *FmodDevice();
// The kit the next Init uses (the SDL mixer unless a test installs another).
void FmodDeviceSetKit(IFmodKit *kit);
