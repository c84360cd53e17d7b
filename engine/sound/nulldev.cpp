/*
 * Implements the sound device interface with no state and no effects: apart from the two name
 * strings, calls return zero or null, or do nothing. Since nothing is remembered, calls may come
 * in any order and from any thread, and the sound pointers passed in are never read.
 */
#include "engine/sound/nulldev.h"

namespace {

class CNullDevice final : public ISndDevice {
public:
  void AddRefSound(DeviceSound *) override {}
  DeviceSound *CreateSound(uint32_t, const SndWaveFormat *, uint32_t, const void *) override {
    return nullptr;
  }
  void Shutdown() override {}
  DeviceSound *DuplicateSound(DeviceSound *) override { return nullptr; }
  // Stays 0 although Init and CreateSound fail: callers learn of a failure from each call's own
  // result.
  int32_t HasFailed() override { return 0; }
  int32_t GetHardwareBufferCount() override { return 0; }
  const char16_t *GetDeviceName() override { return u"Unknown Device"; }
  int32_t GetEaxLevel() override { return 0; }
  int32_t Get2dVoiceCount() override { return 0; }
  int32_t Get3dVoiceCount() override { return 0; }
  // Leaves the position unwritten, so callers must test the result before reading it.
  int32_t GetPlayPosition(DeviceSound *, uint32_t *) override { return 0; }
  int32_t GetSpeakerMode() override { return 0; }
  const char16_t *GetVendorName() override { return u"Unknown Vendor"; }
  int32_t Init() override { return 0; }
  // None of the four outputs is written; after the 0 a caller must not use its pointers or sizes.
  int32_t LockSound(DeviceSound *, uint32_t, uint32_t, void **, uint32_t *, void **,
                    uint32_t *) override {
    return 0;
  }
  void PlaySound(const SndPlayInfo *, const SndWaveFormat *, DeviceSound *) override {}
  int32_t IsPlaying(DeviceSound *) override { return 0; }
  void ReleaseSound(DeviceSound *) override {}
  void SetMaxEaxLevel(int32_t) override {}
  void SetMaxHardwareBuffers(int32_t) override {}
  void SetOptimizeStereo(int32_t) override {}
  void Set3dSettings(float, float, float, float) override {}
  void ClearFailure() override {}
  void StopLooping(DeviceSound *) override {}
  void Update() override {}
  int32_t SetFrequency(DeviceSound *, uint32_t) override { return 0; }
  void UpdateListener(const float *, const float *) override {}
  void SetReverb(const SndReverbProperties *) override {}
  int32_t SetPan(DeviceSound *, float) override { return 0; }
  int32_t SetSoundPosition(DeviceSound *, float, float, float) override { return 0; }
  void SetSoundReverb(DeviceSound *, const SndSoundReverb *) override {}
  int32_t SetVolume(DeviceSound *, int32_t) override { return 0; }
  int32_t UnlockSound(DeviceSound *, void *, uint32_t, void *, uint32_t) override { return 0; }
};

// Constant-initialized, so NullDevice can be called even from other static initializers.
constinit CNullDevice s_device;

}  // namespace

ISndDevice *NullDevice() {
  return &s_device;
}
