// PNG out of read-back pixels, for ImageMagick's compare and for people to
// look at. Stored (uncompressed) deflate blocks: the files are test output,
// small enough, and need nothing beyond the checksums.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "testing/paths.h"
#include "testing/ui/uikit.h"

namespace {

void PutBe32(std::vector<uint8_t> *out, uint32_t v) {
  uint8_t b[4];
  BytePutBe32(b, v);
  out->insert(out->end(), b, b + 4);
}

// The length field counts the data alone, while the checksum covers type and data but not the
// length, so start is taken after the length is written. Empty data gives a chunk of 12 bytes, as
// for IEND.
void Chunk(std::vector<uint8_t> *out, const char type[4], const std::vector<uint8_t> &data) {
  PutBe32(out, (uint32_t)data.size());
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  PutBe32(out, Crc32(0, out->data() + start, out->size() - start));
}

}  // namespace

bool UiWritePng(const std::string &path, const uint32_t *pixels, int32_t width, int32_t height) {
  std::vector<uint8_t> raw;
  raw.reserve((size_t)height * ((size_t)width * 4 + 1));
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int32_t x = 0; x < width; ++x) {
      uint32_t c = pixels[(size_t)y * width + x];
      // A pixel is 0xAARRGGBB and PNG wants R, G, B, A: 0xFF336699 becomes 33 66 99 FF.
      uint8_t rgba[4] = {(uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c, (uint8_t)(c >> 24)};
      raw.insert(raw.end(), rgba, rgba + 4);
    }
  }
  // zlib stream: header, stored blocks of at most 65,535 bytes, Adler-32.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t offset = 0;
  // The body runs at least once, since a deflate stream needs a final block even for an empty
  // picture. 256 by 192 pixels make 196,800 raw bytes: three full blocks and a last one of 195.
  do {
    size_t n = std::min<size_t>(raw.size() - offset, 65535);
    bool last = offset + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back((uint8_t)n);
    z.push_back((uint8_t)(n >> 8));
    z.push_back((uint8_t)~n);
    z.push_back((uint8_t)(~n >> 8));
    z.insert(z.end(), raw.begin() + (ptrdiff_t)offset, raw.begin() + (ptrdiff_t)(offset + n));
    offset += n;
  } while (offset < raw.size());
  // The checksum covers the raw rows, not the block headers. Reducing at each byte keeps both sums
  // below 65521, so they fit the two 16-bit halves.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(&z, (b << 16) | a);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBe32(&header, (uint32_t)width);
  PutBe32(&header, (uint32_t)height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  Chunk(&png, "IHDR", header);
  Chunk(&png, "IDAT", z);
  Chunk(&png, "IEND", {});
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
  // The file is closed even after a short write, and buffered data may fail only here.
  return fclose(f) == 0 && ok;
}

// Returns how many pixels differ, or -1 if no number came back. The paths stand in single quotes,
// so they must not contain one. The metric is printed on stderr, hence the redirection.
int64_t UiCompareAe(const std::string &a, const std::string &b, const char *fuzz) {
  std::string cmd = std::string("compare -metric AE -fuzz ") + fuzz + " '" + a + "' '" + b +
                    "' null: 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return -1;
  char out[256] = {};
  size_t n = fread(out, 1, sizeof out - 1, p);
  pclose(p);
  char *end = nullptr;
  long long count = strtoll(out, &end, 10);
  if (!n || end == out)
    return -1;
  return count;
}

void UiExpectStoredPicture(const std::string &picture, const std::vector<uint32_t> &pixels,
                           int32_t width, int32_t height, const char *fuzz) {
  ASSERT_EQ((size_t)width * height, pixels.size());
  std::string png = BuildPath(picture);
  ASSERT_TRUE(UiWritePng(png, pixels.data(), width, height));
  std::string stored = SourcePath(picture);
  int64_t differing = UiCompareAe(png, stored, fuzz);
  EXPECT_GE(differing, 0) << "compare could not read " << png << " and " << stored;
  // Less than half a percent may differ: at 256 by 192 the limit is 245, so 244 pass.
  EXPECT_LT(differing, (int64_t)width * height / 200) << "see " << png;
}
