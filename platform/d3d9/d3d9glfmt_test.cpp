// Every texture format, filled through LockRect at every level, samples
// back as the image library decodes the same bytes (and, for the block
// formats, as Pillow decodes them too).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gr/img/dxt.h"
#include "engine/gr/img/imgblt.h"
#include "platform/d3d9/d3d9gl_test.h"
#include "testing/python.h"

namespace {

enum CHANNELS : uint32_t {
  CH_ALL = 0xFFFFFFFF,
  CH_RED_ALPHA = 0xFFFF0000,
  CH_ALPHA = 0xFF000000,
};

struct FormatCase {
  D3DFORMAT format;
  uint32_t grFormat;
  // Channels both sides define alike: the library spreads R32F and A8 over
  // channels the device leaves at one or zero.
  uint32_t channels;
  uint32_t dxtAlpha;  // the library's block alpha encoding; 0 for pixel formats
};

const FormatCase FORMATS[] = {
    {D3DFMT_A8R8G8B8, GR_FORMAT_ARGB8888, CH_ALL, 0},
    {D3DFMT_X8R8G8B8, GR_FORMAT_XRGB8888, CH_ALL, 0},
    {D3DFMT_A4R4G4B4, GR_FORMAT_ARGB4444, CH_ALL, 0},
    {D3DFMT_A1R5G5B5, GR_FORMAT_ARGB1555, CH_ALL, 0},
    {D3DFMT_R8G8B8, GR_FORMAT_RGB888, CH_ALL, 0},
    {D3DFMT_R5G6B5, GR_FORMAT_RGB565, CH_ALL, 0},
    {D3DFMT_X1R5G5B5, GR_FORMAT_RGB555, CH_ALL, 0},
    {D3DFMT_R32F, GR_FORMAT_R32F, CH_RED_ALPHA, 0},
    {D3DFMT_A8L8, GR_FORMAT_AL88, CH_ALL, 0},
    {D3DFMT_A4L4, GR_FORMAT_AL44, CH_ALL, 0},
    {D3DFMT_L8, GR_FORMAT_L8, CH_ALL, 0},
    {D3DFMT_A8, GR_FORMAT_A8, CH_ALPHA, 0},
    {D3DFMT_V8U8, GR_FORMAT_VU88, CH_ALL, 0},
    {D3DFMT_DXT1, GR_FORMAT_DXT1, CH_ALL, DXT_ALPHA_ONEBIT},
    // The premultiplied forms sample their colour as stored.
    {D3DFMT_DXT2, GR_FORMAT_DXT3, CH_ALL, DXT_ALPHA_EXPLICIT},
    {D3DFMT_DXT3, GR_FORMAT_DXT3, CH_ALL, DXT_ALPHA_EXPLICIT},
    {D3DFMT_DXT4, GR_FORMAT_DXT5, CH_ALL, DXT_ALPHA_INTERP},
    {D3DFMT_DXT5, GR_FORMAT_DXT5, CH_ALL, DXT_ALPHA_INTERP},
};

constexpr uint32_t TOLERANCE = 2;  // of 255: under 1%

// Non-square, so that a swapped pitch or orientation shows.
constexpr uint32_t TEX_W = 16, TEX_H = 8, TEX_LEVELS = 5;

uint32_t Bytes(const FormatCase &f) {
  if (f.dxtAlpha)
    return f.dxtAlpha == DXT_ALPHA_ONEBIT ? 8 : 16;
  return ImgFmtGetBitCount(f.grFormat) / 8;
}

// Channel-wise distance of two D3DCOLORs over the channels in mask.
uint32_t Distance(uint32_t a, uint32_t b, uint32_t mask) {
  uint32_t worst = 0;
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    if (!((mask >> shift) & 0xFF))
      continue;
    int32_t d = int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF);
    worst = std::max(worst, uint32_t(d < 0 ? -d : d));
  }
  return worst;
}

// What the image library makes of one level.
std::vector<uint32_t> LibraryDecode(const FormatCase &f, const std::vector<uint8_t> &bits,
                                    uint32_t pitch, uint32_t w, uint32_t h) {
  std::vector<uint32_t> out(size_t(w) * h);
  if (f.dxtAlpha) {
    for (uint32_t by = 0; by < (h + 3) / 4; by++)
      for (uint32_t bx = 0; bx < (w + 3) / 4; bx++) {
        uint32_t px[16];
        ImgDxtDecodeBlock(px, bits.data() + by * pitch + bx * Bytes(f), f.dxtAlpha,
                          DXT_COLOR_PLAIN);
        for (uint32_t i = 0; i < 16; i++)
          if (bx * 4 + i % 4 < w && by * 4 + i / 4 < h)
            out[(by * 4 + i / 4) * w + bx * 4 + i % 4] = px[i];
      }
    return out;
  }
  void *dest[1] = {out.data()};
  const void *source[1] = {bits.data()};
  uint32_t destPitch = w * 4;
  ImgBlt(dest, nullptr, GR_FORMAT_ARGB8888, &destPitch, source, nullptr, f.grFormat, &pitch,
         Coord2u(w, h), 1, 0, nullptr);
  return out;
}

uint32_t LevelWidth(uint32_t l) { return std::max(1u, TEX_W >> l); }
uint32_t LevelHeight(uint32_t l) { return std::max(1u, TEX_H >> l); }

// Rows (of blocks for the block formats) and bytes a row of one level.
uint32_t LevelRows(const FormatCase &f, uint32_t l) {
  return f.dxtAlpha ? (LevelHeight(l) + 3) / 4 : LevelHeight(l);
}
uint32_t LevelRowBytes(const FormatCase &f, uint32_t l) {
  return f.dxtAlpha ? (LevelWidth(l) + 3) / 4 * Bytes(f) : LevelWidth(l) * Bytes(f);
}

// The bytes of every level of a format, rows packed: arbitrary, except
// where a decoder's freedom must be taken away.
std::vector<std::vector<uint8_t>> FormatLevels(const FormatCase &f) {
  std::vector<std::vector<uint8_t>> levels(TEX_LEVELS);
  uint32_t seed = 12345;
  for (uint32_t l = 0; l < TEX_LEVELS; l++) {
    const uint32_t rows = LevelRows(f, l), rowBytes = LevelRowBytes(f, l);
    std::vector<uint8_t> &level = levels[l];
    level.resize(size_t(rows) * rowBytes);
    for (uint8_t &b : level) {
      seed = seed * 1103515245u + 12345u;
      b = uint8_t(seed >> 16);
    }
    if (f.dxtAlpha > DXT_ALPHA_ONEBIT) {
      // Colour halves with the first endpoint above the second: every
      // decoder reads those as four colours, where the library would read
      // the others as three and black.
      for (size_t x = 0; x < level.size(); x += Bytes(f)) {
        uint8_t *c = &level[x + 8];
        if (c[0] == c[2] && c[1] == c[3])
          c[0] ^= 1;
        if ((c[1] << 8 | c[0]) < (c[3] << 8 | c[2])) {
          std::swap(c[0], c[2]);
          std::swap(c[1], c[3]);
        }
      }
    }
    if (f.format == D3DFMT_R32F) {
      // Floats a quarter step above a byte value, where rounding and the
      // library's truncation agree.
      for (size_t x = 0; x < level.size(); x += 4) {
        float v = (float(level[x]) + 0.25f) / 255.0f;
        memcpy(&level[x], &v, 4);
      }
    }
  }
  return levels;
}

// Pillow's decode of level l of a block format. Pillow decodes every level
// of every block format in one run.
std::vector<uint32_t> PillowDecode(const FormatCase &f, uint32_t l) {
  std::string jobs, bytes;
  for (const FormatCase &g : FORMATS) {
    if (!g.dxtAlpha)
      continue;
    uint32_t n = g.dxtAlpha == DXT_ALPHA_ONEBIT ? 1 : g.dxtAlpha == DXT_ALPHA_EXPLICIT ? 2 : 3;
    std::vector<std::vector<uint8_t>> levels = FormatLevels(g);
    for (uint32_t k = 0; k < TEX_LEVELS; k++) {
      jobs += (jobs.empty() ? "" : ", ") + std::to_string(g.format) + ", " +
              std::to_string(k) + ", " + std::to_string(n) + ", " +
              std::to_string(LevelWidth(k)) + ", " + std::to_string(LevelHeight(k)) + ", " +
              std::to_string(levels[k].size());
      bytes.append(levels[k].begin(), levels[k].end());
    }
  }
  std::vector<std::string> lines = PythonRunOnce(R"(
import sys
from PIL import Image
data = sys.stdin.buffer.read()
end = data.index(b'\n')
jobs = [int(v) for v in data[:end].split(b',')]
at = end + 1
for i in range(0, len(jobs), 6):
    fmt, level, n, w, h, size = jobs[i:i + 6]
    img = Image.frombytes('RGBA', (w, h), data[at:at + size], 'bcn', n)
    at += size
    print(fmt, level, *(a << 24 | r << 16 | g << 8 | b for r, g, b, a in img.getdata()))
)",
                                                 jobs + "\n" + bytes);
  std::vector<uint32_t> out;
  const std::string prefix = std::to_string(f.format) + " " + std::to_string(l) + " ";
  for (const std::string &line : lines) {
    if (line.rfind(prefix, 0) != 0)
      continue;
    for (size_t at = prefix.size(); at < line.size();) {
      size_t used = 0;
      out.push_back(uint32_t(std::stoul(line.substr(at), &used)));
      at += used + 1;
    }
  }
  return out;
}

// One device for every format.
class D3dGlFormat : public testing::TestWithParam<FormatCase> {
public:
  static void SetUpTestSuite() {
    d3d = D3dGlTestCreate();
    if (!d3d)
      return;
    D3DPRESENT_PARAMETERS p = D3dGlTestParams();
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0, &p, &dev), D3D_OK);
  }
  static void TearDownTestSuite() {
    if (dev) {
      EXPECT_EQ(dev->Release(), 0u);
    }
    if (d3d) {
      EXPECT_EQ(d3d->Release(), 0u);
    }
    dev = nullptr;
    d3d = nullptr;
  }
  static IDirect3D9 *d3d;
  static IDirect3DDevice9 *dev;
};
IDirect3D9 *D3dGlFormat::d3d;
IDirect3DDevice9 *D3dGlFormat::dev;

TEST_P(D3dGlFormat, EveryLevelSamplesAsTheImageLibraryDecodes) {
  const FormatCase &f = GetParam();
  if (!d3d)
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  ASSERT_TRUE(dev);
  dev->SetRenderState(D3DRS_LIGHTING, 0);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_ZENABLE, 0);
  // Signed texels are moved into 0..1 as the library shows them: 0.5 + 0.5 t.
  dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80808080);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  bool signedTexels = f.format == D3DFMT_V8U8;
  dev->SetTextureStageState(0, D3DTSS_COLOROP,
                            signedTexels ? D3DTOP_MULTIPLYADD : D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  IDirect3DTexture9 *tex = nullptr;
  ASSERT_EQ(dev->CreateTexture(TEX_W, TEX_H, 0, 0, f.format, D3DPOOL_MANAGED, &tex, nullptr),
            D3D_OK);
  ASSERT_EQ(tex->GetLevelCount(), TEX_LEVELS);
  const std::vector<std::vector<uint8_t>> levels = FormatLevels(f);
  for (uint32_t l = 0; l < TEX_LEVELS; l++) {
    D3DSURFACE_DESC desc;
    ASSERT_EQ(tex->GetLevelDesc(l, &desc), D3D_OK);
    ASSERT_EQ(desc.Width, LevelWidth(l));
    ASSERT_EQ(desc.Height, LevelHeight(l));
    const uint32_t rowBytes = LevelRowBytes(f, l);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(l, &lr, nullptr, 0), D3D_OK);
    ASSERT_GE(uint32_t(lr.Pitch), rowBytes);
    for (uint32_t y = 0; y < LevelRows(f, l); y++)
      memcpy(static_cast<uint8_t *>(lr.pBits) + size_t(y) * lr.Pitch,
             levels[l].data() + size_t(y) * rowBytes, rowBytes);
    ASSERT_EQ(tex->UnlockRect(l), D3D_OK);
  }
  dev->SetTexture(0, tex);
  for (uint32_t l = 0; l < TEX_LEVELS; l++) {
    SCOPED_TRACE(testing::Message() << "level " << l);
    uint32_t w = LevelWidth(l), h = LevelHeight(l);
    // One texel on each pixel: the level is the most detailed one sampled.
    dev->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, l);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    struct {
      float x, y, z, rhw, u, v;
    } quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                 {float(w) - 0.5f, -0.5f, 0, 1, 1, 0},
                 {-0.5f, float(h) - 0.5f, 0, 1, 0, 1},
                 {float(w) - 0.5f, float(h) - 0.5f, 0, 1, 1, 1}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    std::vector<uint32_t> drawn = D3dGlTestReadBack(dev);
    std::vector<uint32_t> expected = LibraryDecode(f, levels[l], LevelRowBytes(f, l), w, h);
    std::vector<uint32_t> pillow;
    if (f.dxtAlpha)
      pillow = PillowDecode(f, l);
    // Expansions of narrow channels and block interpolation round each
    // decoder its own way (Pillow truncates interpolated alpha): within 1%,
    // as the scenes are compared.
    uint32_t bad = 0, badPillow = 0;
    for (uint32_t y = 0; y < h; y++)
      for (uint32_t x = 0; x < w; x++) {
        uint32_t d = drawn[y * D3DGL_TEST_SIZE + x];
        // A transparent block texel is black to the device; the library
        // keeps a colour there.
        uint32_t e = expected[y * w + x];
        bad += Distance(d, e, f.dxtAlpha && !(e >> 24) ? CH_ALPHA : f.channels) > TOLERANCE;
        if (f.dxtAlpha)
          badPillow += pillow.size() != size_t(w) * h || Distance(d, pillow[y * w + x], CH_ALL) > TOLERANCE;
      }
    EXPECT_EQ(bad, 0u) << "first texel drawn " << std::hex << drawn[0] << ", decoded "
                       << expected[0];
    EXPECT_EQ(badPillow, 0u);
  }
  dev->SetTexture(0, nullptr);
  EXPECT_EQ(tex->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, D3dGlFormat, testing::ValuesIn(FORMATS),
                         [](const testing::TestParamInfo<FormatCase> &info) {
                           // Block formats by their four letters, the others by number.
                           uint32_t f = info.param.format;
                           if (f <= 0xFFFF)
                             return std::to_string(f);
                           char name[4];
                           memcpy(name, &f, 4);
                           return std::string(name, 4);
                         });

}  // namespace
