// Fuzzing entry of the stream decoder. Any stream must be refused or decoded
// without reaching outside its buffers; a decoded stream must have written
// every byte of the output it was given, and a refused one must have said so
// in the log.
//
// Input: a flag byte (bit 0: give an old source), two bytes of output size
// (up to 16 KiB), one byte of old-source size, then the old source and the
// stream.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "base/compress/compress.h"
#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

LogQueue *s_log;

// The number of corrupt-data lines logged since the last call; any other
// line is a fault of its own.
uint32_t CountRefusals() {
  uint32_t count = 0;
  unsigned severity;
  while (const char16_t *line = LogQueueRead(s_log, &severity)) {
    if (StrCmp(line, u"CmpDecompress(): corrupt data"))
      abort();
    ++count;
  }
  return count;
}

bool Decode(std::vector<uint8_t> *out, uint8_t fill, const std::vector<uint8_t> &stream,
            const std::vector<uint8_t> &old) {
  std::fill(out->begin(), out->end(), fill);
  bool ok = CmpDecompress(out->data(), (uint32_t)out->size(), stream.data(),
                          (uint32_t)stream.size(), old.empty() ? nullptr : old.data(),
                          (uint32_t)old.size());
  if (CountRefusals() != (ok ? 0u : 1u))
    abort();
  return ok;
}


// Seeds: streams of the encoder, plain and in the delta form against an old
// source, for texts that repeat, that do not, and that barely differ.
void WriteSeeds(const char *folder) {
  fuzzseed::Clear(folder);
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += "The archive keeps every stream in blocks; ";
  std::string noise;
  for (uint32_t i = 0, x = 12345; i < 700; ++i, x = x * 1103515245 + 12345)
    noise += (char)(x >> 16);
  std::string changed = text;
  for (size_t i = 0; i < changed.size(); i += 97)
    changed[i] = '#';
  const struct {
    const char *name;
    const std::string *source, *old;
  } seeds[] = {
      {"text", &text, nullptr},
      {"noise", &noise, nullptr},
      {"delta", &changed, &text},
      {"short", nullptr, nullptr},
  };
  for (const auto &seed : seeds) {
    std::string source = seed.source ? seed.source->substr(0, 4000) : "abcabcabcabcabcabc";
    std::string old = seed.old ? seed.old->substr(0, 255) : "";
    if (seed.old)
      source = source.substr(0, 300);
    std::vector<uint8_t> out(source.size());
    uint32_t outBytes = 0;
    CmpCompress(out.data(), &outBytes, source.data(), (uint32_t)source.size(),
                old.empty() ? nullptr : old.data(), (uint32_t)old.size(), 0);
    std::vector<uint8_t> input = {(uint8_t)(old.empty() ? 0 : 1), (uint8_t)source.size(),
                                  (uint8_t)(source.size() >> 8), (uint8_t)old.size()};
    input.insert(input.end(), old.begin(), old.end());
    input.insert(input.end(), out.begin(), out.begin() + outBytes);
    fuzzseed::Write(folder, seed.name, input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *folder = fuzzseed::Folder()) {
    WriteSeeds(folder);
    exit(0);
  }
  // The checks end in abort(): the fuzzer's own handler, not the crash
  // report, must take that signal so that the input is kept.
  signal(SIGABRT, SIG_DFL);
  s_log = LogQueueOpen(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4)
    return 0;
  bool withOld = data[0] & 1;
  uint32_t outputBytes = data[1] | (uint32_t)(data[2] & 0x3F) << 8;
  size_t oldBytes = withOld ? data[3] : 0;
  data += 4, size -= 4;
  if (oldBytes > size)
    oldBytes = size;
  // Copies of exact sizes, so that the address checker sees any stray access.
  std::vector<uint8_t> old(data, data + oldBytes);
  std::vector<uint8_t> stream(data + oldBytes, data + size);
  std::vector<uint8_t> first(outputBytes), second(outputBytes);
  // Decoded twice over different fillings: the results agree only when
  // every byte was written.
  if (Decode(&first, 0x00, stream, old) &&
      (!Decode(&second, 0xFF, stream, old) || first != second))
    abort();
  return 0;
}
