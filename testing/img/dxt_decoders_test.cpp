// DXT images made by our encoder, decoded by other programs (Pillow,
// ImageMagick, libsquish): they must read them as our decoder does, to
// within rounding.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gr/img/dxt.h"
#include "testing/img/ddswrap.h"
#include "testing/python.h"

#ifdef YV_HAVE_SQUISH
#include <squish.h>
#endif

namespace {

// Both are multiples of 4, as whole blocks need, and the 4 x 3 tiles of 16 pixels give each of
// TestDxtImage's four kinds of content three tiles.
const uint32_t WIDTH = 64, HEIGHT = 48;

struct Format {
  const char *fourcc;
  uint32_t alphaEnc;
};
// The Libsquish test pairs its flags with these by index, so the two orders have to match.
const Format FORMATS[] = {{"DXT1", DXT_ALPHA_ONEBIT}, {"DXT3", DXT_ALPHA_EXPLICIT},
                           {"DXT5", DXT_ALPHA_INTERP}};

struct Image {
  std::vector<uint8_t> blocks;
  std::vector<uint32_t> ours;  // our decoder's pixels
};

// The pixels to match come from decoding the blocks, not from the source image, so what the
// encoder loses plays no part in the comparison.
Image Make(const Format &f) {
  Image img;
  std::vector<uint32_t> src = TestDxtImage(WIDTH, HEIGHT, 99);
  img.blocks = TestDxtEncodeImage(src, WIDTH, HEIGHT, f.alphaEnc, DXT_COLOR_PLAIN);
  img.ours = TestDxtDecodeImage(img.blocks, WIDTH, HEIGHT, f.alphaEnc, DXT_COLOR_PLAIN);
  return img;
}

// Returns the path of a new file, which the caller has to unlink, or an empty string on failure.
// mkstemp wants its six X's at the end of the name, so the extension is added by renaming
// afterwards.
std::string WriteTemp(const std::string &data) {
  std::string pathBuffer = testing::TempDir() + "yv-dds-XXXXXX";
  char *path = pathBuffer.data();
  int fd = mkstemp(path);
  if (fd < 0)
    return "";
  bool ok = write(fd, data.data(), data.size()) == (ssize_t)data.size();
  close(fd);
  std::string named = std::string(path) + ".dds";
  if (!ok || rename(path, named.c_str()) != 0) {
    unlink(path);
    return "";
  }
  return named;
}

// Compares RGBA bytes from another decoder with ours. Transparent pixels of a
// DXT1 block keep their midpoint colour for us; others make them black, so
// only their alpha is compared.
void Compare(const char *who, const Format &f, const Image &img, const uint8_t *rgba) {
  int bad = 0;
  for (uint32_t i = 0; i < WIDTH * HEIGHT; ++i) {
    uint32_t p = img.ours[i];
    // ARGB taken apart in the byte order of the other decoders: 0x80FF0010 gives 255, 0, 16, 128.
    int want[4] = {(int)(p >> 16) & 0xff, (int)(p >> 8) & 0xff, (int)p & 0xff, (int)(p >> 24)};
    for (int c = 0; c < 4; ++c) {
      if (c < 3 && want[3] == 0 && f.alphaEnc == DXT_ALPHA_ONEBIT)
        continue;
      // A difference of 1 passes as rounding. Every larger one is counted, but only the first five
      // are printed; the total is reported at the end.
      if (std::abs(want[c] - rgba[4 * i + c]) > 1 && ++bad <= 5)
        ADD_FAILURE() << who << " " << f.fourcc << " pixel (" << i % WIDTH << ", " << i / WIDTH
                      << ") channel " << c << ": ours " << want[c] << ", theirs "
                      << (int)rgba[4 * i + c];
    }
  }
  EXPECT_EQ(bad, 0) << who << " " << f.fourcc;
}

TEST(DxtDecoders, Pillow) {
  if (!PythonAvailable())
    GTEST_SKIP() << PYTHON << " is not installed";
  // The script itself answers "no" when the import fails, so a missing Pillow leads to a skip and
  // not to a failure.
  std::vector<std::string> probe =
      PythonRun("try:\n  import PIL.Image\n  print('yes')\nexcept ImportError:\n  print('no')\n");
  if (probe.empty() || probe[0] != "yes")
    GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  for (const Format &f : FORMATS) {
    Image img = Make(f);
    std::string path = WriteTemp(TestDdsWrap(f.fourcc, WIDTH, HEIGHT, img.blocks));
    ASSERT_FALSE(path.empty());
    // The pixels come back as a single line of hex digits, 24576 of them for 64 * 48 * 4 bytes.
    std::string script = "from PIL import Image\nim = Image.open('" + path +
                         "')\nim.load()\nprint(im.convert('RGBA').tobytes().hex())\n";
    std::vector<std::string> out = PythonRun(script);
    // Removed before the checks, since a failed ASSERT leaves the test at once.
    unlink(path.c_str());
    ASSERT_EQ(out.size(), 1u) << f.fourcc;
    std::vector<uint8_t> rgba = FromHex(out[0]);
    ASSERT_EQ(rgba.size(), WIDTH * HEIGHT * 4) << f.fourcc;
    Compare("Pillow", f, img, rgba.data());
  }
}

TEST(DxtDecoders, ImageMagick) {
  if (access("/usr/bin/convert", X_OK) != 0)
    GTEST_SKIP() << "ImageMagick's /usr/bin/convert is not installed";
  for (const Format &f : FORMATS) {
    Image img = Make(f);
    std::string path = WriteTemp(TestDdsWrap(f.fourcc, WIDTH, HEIGHT, img.blocks));
    ASSERT_FALSE(path.empty());
    // rgba:- at a depth of 8 sends bare channel bytes to the pipe, with no header to skip.
    std::string command = "/usr/bin/convert '" + path + "' -depth 8 rgba:- 2>/dev/null";
    std::vector<uint8_t> rgba;
    // When popen fails, rgba stays empty and the size check below reports it.
    if (FILE *pipe = popen(command.c_str(), "r")) {
      uint8_t buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        rgba.insert(rgba.end(), buffer, buffer + n);
      pclose(pipe);
    }
    unlink(path.c_str());
    ASSERT_EQ(rgba.size(), WIDTH * HEIGHT * 4) << f.fourcc;
    Compare("ImageMagick", f, img, rgba.data());
  }
}

TEST(DxtDecoders, Libsquish) {
#ifndef YV_HAVE_SQUISH
  GTEST_SKIP() << "libsquish (libsquish-dev) was not found when building";
#else
  static const int FLAGS[] = {squish::kDxt1, squish::kDxt3, squish::kDxt5};
  for (size_t k = 0; k < 3; ++k) {
    const Format &f = FORMATS[k];
    Image img = Make(f);
    std::vector<uint8_t> rgba(WIDTH * HEIGHT * 4);
    // libsquish takes the bare blocks, so no DDS header or file is involved here.
    squish::DecompressImage(rgba.data(), WIDTH, HEIGHT, img.blocks.data(), FLAGS[k]);
    Compare("libsquish", f, img, rgba.data());
  }
#endif
}

}  // namespace
