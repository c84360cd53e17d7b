// A sound system on the recording device, driven by a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/os/exe/exetime.h"
#include "base/rtl/log.h"
#include "engine/sound/sndcache_internal.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndsound_internal.h"
#include "engine/sound/sndthread_internal.h"
#include "engine/sound/sndcategory.h"
#include "platform/sound/recdev.h"
#include "testing/files.h"
#include "testing/time/faketime.h"

class SoundTest : public testing::Test {
protected:
  FakeTime m_time;
  FakeTimeScope m_timeScope{&m_time};
  ScratchFolder m_files;

  void SetUp() override {
    RecDevReset();
    RecDevSetClock(ExeTimeGetMs);
    // The recording device stands for DirectSound: the listener reaches it
    // only when it moved and its interval passed.
    SndSetOutputDevices(nullptr, RecordingDevice());
    SndSetDevice(SND_DEVICE_DS);
    // Fixed limits: the default category holds more than the queue, "two"
    // holds two.
    m_files.Write("cat.ini", "[default]\nMinSounds=300\nMaxSounds=300\n"
                             "[two]\nMinSounds=2\nMaxSounds=2\n");
    SndLoadCategories(m_files.Path("cat.ini").c_str());
  }
  void TearDown() override {
    // The window's state is the process's, not an option: a test that
    // sends the window away brings it back for the next.
    SndSetWindowState(true);
    SndShutdown();
    SndResetOptions();
    SndSetLineOfSightProc(nullptr);
    SndSetOutputDevices(nullptr, nullptr);
    SndSetDevice(SND_DEVICE_DEFAULT);
    RecDevReset();
  }

  // A file of `ms` of 16-bit PCM at 22,050 samples per second.
  static void AddSample(const char16_t *name, uint16_t channels = 1, uint32_t ms = 1000) {
    SndWaveFormat format = {SND_WAVE_FORMAT_PCM, channels, 22050, 22050u * 2 * channels,
                            (uint16_t)(2 * channels), 16, 0};
    uint32_t bytes = format.avgBytesPerSec * ms / 1000;
    // The 2-D and the 3-D variant of the file.
    for (uint32_t variant : {0u, (uint32_t)SND_FLAG_3D}) {
      DeviceSound *buffer = SndGetDevice()->CreateSound(variant, &format, bytes, nullptr);
      ASSERT_NE(buffer, nullptr);
      SndCacheAddSample(name, variant, &format, buffer, bytes);
    }
  }

  void Frame(uint32_t ms) {
    m_time.Advance(ms);
    SndUpdate();
  }

  static uint32_t Plays() { return (uint32_t)RecDevCalls(RECDEV_OP_PLAY).size(); }
};

// Collects what is logged while it lives.
class LogCapture {
public:
  LogCapture() : m_queue(LogQueueOpen(0)) {}
  ~LogCapture() { LogQueueClose(m_queue); }
  std::vector<std::u16string> Lines() {
    std::vector<std::u16string> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(m_queue, &severity))
      lines.push_back(text);
    return lines;
  }

private:
  LogQueue *m_queue;
};

// Starts a sound of a category the caller names, as scripts and the agent
// views do; the sound carries no handle.
inline void PlayInCategory(const char16_t *name, uint32_t flags, uint32_t category,
                           uint32_t duration = 0) {
  SndPlayInfo info;
  info.flags = flags | SND_FLAG_CATEGORY | SND_FLAG_NO_HANDLE_MADE;
  info.category = category;
  info.duration = duration;
  SndCacheCreateInstance(name, nullptr, &info);
}
