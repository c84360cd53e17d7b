// Fuzzing entry of the environment presets file (the reverb presets). Any
// file must be read without reaching outside it, give one preset per
// section that holds keys, and say so in its result.
//
// Input: the file.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/handle.h"
#include "base/services/profile.h"
#include "engine/sound/sndthread_internal.h"
#include "engine/sound/sound.h"

namespace {

std::string s_path;
std::u16string s_wide;

void Check(bool condition) {
  if (!condition)
    abort();
}

// Seeds: preset files written by the profile writer, each key with values
// in range and at its edges.
void WriteSeeds(const char *folder) {
  fuzzseed::Clear(folder);
  struct Key {
    const char16_t *key;
    const char16_t *values[3];
  };
  static const Key CAVE[] = {
      {u"RoomEffect", {u"-1000"}},        {u"RoomEffectHF", {u"-100"}},
      {u"RoomEffectLF", {u"0"}},          {u"RoomRolloffFactor", {u"0.0"}},
      {u"DecayTime", {u"2.91"}},          {u"DecayHFRatio", {u"1.3"}},
      {u"DecayLFRatio", {u"1.0"}},        {u"Reflections", {u"-602"}},
      {u"ReflectionsDelay", {u"0.015"}},  {u"ReflectionsPan", {u"0", u"0.5", u"-1"}},
      {u"EchoTime", {u"0.25"}},           {u"EchoDepth", {u"0"}},
      {u"ModulationTime", {u"0.25"}},     {u"ModulationDepth", {u"0"}},
      {u"Reverb", {u"-302"}},             {u"ReverbDelay", {u"0.022"}},
      {u"ReverbPan", {u"1e3", u"-0", u"3.4e38"}}, {u"EnvironmentDiffusion", {u"1.0"}},
      {u"AirAbsorptionHF", {u"-5.0"}},
  };
  static const Key EDGES[] = {
      {u"RoomEffect", {u"-2147483648"}}, {u"DecayTime", {u"not a number"}},
      {u"ReverbPan", {u"1"}},            {u"Unknown", {u"1"}},
  };
  const struct {
    const char *name;
    const char16_t *sections[3];
    const Key *keys;
    size_t count;
  } seeds[] = {
      {"one-section", {u"cave"}, CAVE, sizeof(CAVE) / sizeof(CAVE[0])},
      {"sections-and-edges", {u"plain", u"edge", u"x"}, EDGES, sizeof(EDGES) / sizeof(EDGES[0])},
  };
  for (const auto &seed : seeds) {
    HProfile profile = ProfileCreate();
    for (const char16_t *section : seed.sections) {
      if (!section)
        break;
      for (size_t k = 0; k < seed.count; ++k)
        for (uint32_t v = 0; v < 3 && seed.keys[k].values[v]; ++v)
          ProfileSetString(profile, section, seed.keys[k].key, seed.keys[k].values[v], v);
    }
    Check(ProfileSave(profile, s_wide.c_str()));
    HandleClose(profile);
    // The file layer lets go of a saved file in the background.
    std::string text(1 << 16, 0);
    ssize_t got = 0;
    for (int tries = 0; got <= 0 && tries < 200; ++tries) {
      usleep(10000);
      int fd = open(s_path.c_str(), O_RDONLY);
      Check(fd >= 0);
      got = read(fd, text.data(), text.size());
      close(fd);
    }
    Check(got > 0);
    fuzzseed::Write(folder, std::string(seed.name) + ".ini", text.data(), (size_t)got);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The checks end in abort(): the fuzzer's own handler, not the crash
  // report, must take that signal so that the input is kept.
  signal(SIGABRT, SIG_DFL);
  const char *tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/sndenv-fuzz-XXXXXX";
  Check(mkdtemp(folder.data()));
  s_path = folder + "/env.ini";
  s_wide.assign(s_path.begin(), s_path.end());
  if (const char *seeds = fuzzseed::Folder()) {
    WriteSeeds(seeds);
    exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  int fd = open(s_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Check(fd >= 0);
  Check(write(fd, data, size) == (ssize_t)size);
  close(fd);
  SndFreeEnvironments();
  bool ok = SndLoadEaxFile(s_wide.c_str());
  Check(ok == (SndEnvironmentCount() > 0));
  SndFreeEnvironments();
  return 0;
}
