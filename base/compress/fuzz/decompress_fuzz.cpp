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
#include <vector>

#include "base/compress/compress.h"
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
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
  uint32_t outputBytes = data[1] | (uint32_t)(data[2] & 0x0F) << 8;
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
