// Fuzzing entry of the glyph decoder over a range file's streams. Every
// stream either decodes whole, ending where the stream check says, or is
// malformed, and then the check refuses it too; nothing is read past the
// data and nothing asserts.
//
// Input: a control byte (bit 0: read by runs, bit 1: skip the first half of
// each glyph), then the streams.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/gr/fnt/grglyph.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The checks end in abort(): the fuzzer's own handler, not the crash
  // report, must take that signal so that the input is kept.
  signal(SIGABRT, SIG_DFL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  const uint8_t control = data[0];
  // A copy of exactly the input, so that a read past it is caught.
  std::vector<uint8_t> range(data + 1, data + size);
  const uint8_t *begin = range.data(), *end = begin + range.size();
  uint32_t offset = 0;
  while (offset < range.size()) {
    uint32_t checked = GlyphStreamSize(begin, (uint32_t)range.size(), offset);
    GlyphDecoder decoder;
    decoder.Open(begin + offset, end);
    uint32_t total = decoder.m_width * decoder.m_height, seen = 0;
    if ((control & 2) && total / 2 && !decoder.Failed()) {
      decoder.Skip(total / 2);
      seen = total / 2;
    }
    uint8_t coverage;
    uint32_t length;
    if (control & 1) {
      while (decoder.NextRun(&coverage, &length))
        seen += length;
    } else {
      while (decoder.NextPixel(&coverage))
        ++seen;
    }
    if (!decoder.Failed() && seen != total)
      abort();
    if (decoder.Failed() != (checked == 0))
      abort();
    if (decoder.Failed())
      break;
    const uint8_t *next = decoder.End();
    if (next > end || next != begin + offset + checked)
      abort();
    offset += checked;
  }
  return 0;
}
