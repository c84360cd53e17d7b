// The silent device, chosen by the "mute" start-up flag: it accepts and
// times every sound and outputs nothing. Sounds move on by the real time
// that passed, so one-shots end when they would have ended aloud.
#pragma once

#include "platform/sound/snddev.h"

ISndDevice *MuteDevice();
