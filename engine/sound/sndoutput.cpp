// The audible devices the client plays through: both kits' SDL forms under
// the FMOD-style and the DirectSound-style device.
#include "engine/sound/dsdev.h"
#include "engine/sound/fmoddev.h"
#include "engine/sound/sound.h"
#include "platform/sound/dsound.h"
#include "platform/sound/fmodkit.h"

void SndInstallOutputDevices() {
  FmodDeviceSetKit(FmodKitSdl());
  DsSetLoader(DsLoadSdl);
  SndSetOutputDevices(FmodDevice(), DsDevice());
}
