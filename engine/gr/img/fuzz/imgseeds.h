// Small image files made by the image library's own writers: the files the
// reader target patches, and the starting inputs of the image targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdcx.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgqtex.h"
#include "engine/gr/img/imgtga.h"

namespace imgseeds {

struct File {
  std::string name;
  std::vector<uint8_t> bytes;
};

typedef bool (*WriteFunc)(void *const *, const void *, uint32_t, Coord2u, uint32_t,
                          TArray<uint8_t> *);

inline bool QtexWrite(void *const *bits, const void *palette, uint32_t format, Coord2u dims,
                      uint32_t levels, TArray<uint8_t> *out) {
  return ImgQtexWrite(bits, palette, format, dims, levels, out);
}
inline bool QttxWrite(void *const *bits, const void *palette, uint32_t format, Coord2u dims,
                      uint32_t levels, TArray<uint8_t> *out) {
  return ImgQttxWrite(bits, palette, format, dims, levels, out);
}

struct Spec {
  const char *name;
  WriteFunc write;
  uint32_t format;
  Coord2u dims;
  uint32_t levels;
};

inline std::vector<File> Write(const Spec *specs, size_t count) {
  std::vector<File> files;
  for (size_t k = 0; k < count; ++k) {
    const Spec &f = specs[k];
    void *palette = nullptr;
    void **chain =
        ImgMemAlloc(f.format, f.dims, f.levels, f.format == GR_FORMAT_P8 ? &palette : nullptr);
    for (uint32_t i = 0; i < f.levels; ++i) {
      uint8_t *level = (uint8_t *)chain[i];
      for (uint32_t j = 0, n = ImgCalcFormatLevelSize(f.format, f.dims, i); j < n; ++j)
        level[j] = (uint8_t)((j / 5) * 37 + i);
    }
    if (palette) {
      uint8_t *entries = (uint8_t *)palette;
      for (uint32_t j = 0; j < 1024; ++j)
        entries[j] = (uint8_t)(j * 13);
    }
    TArray<uint8_t> out;
    if (f.write(chain, palette, f.format, f.dims, f.levels, &out))
      files.push_back({f.name, std::vector<uint8_t>(out.Ptr(), out.Term())});
    MemFree(chain);
  }
  return files;
}

// The files the reader target cuts and patches, in the order its seed byte
// picks them.
inline std::vector<File> ReaderFiles() {
  static const Spec specs[] = {
      {"dxt1.dds", ImgDdsWrite, GR_FORMAT_DXT1, {8, 8}, 4},
      {"rgb888.dds", ImgDdsWrite, GR_FORMAT_RGB888, {5, 3}, 3},
      {"l8.dds", ImgDdsWrite, GR_FORMAT_L8, {4, 4}, 1},
      {"rgb565.bmp", ImgBmpWrite, GR_FORMAT_RGB565, {5, 3}, 1},
      {"p8-rle.bmp", ImgBmpRleWrite, GR_FORMAT_P8, {9, 4}, 1},
      {"rgb888.bmp", ImgBmpWrite, GR_FORMAT_RGB888, {3, 2}, 1},
      {"rgb888.pcx", ImgPcxWrite, GR_FORMAT_RGB888, {6, 3}, 1},
      {"p8.pcx", ImgPcxWrite, GR_FORMAT_P8, {4, 2}, 1},
      {"l8.dcx", ImgDcxWrite, GR_FORMAT_L8, {8, 4}, 3},
      {"argb8888.psd", ImgPsdWrite, GR_FORMAT_ARGB8888, {3, 2}, 1},
      {"p8.psd", ImgPsdWrite, GR_FORMAT_P8, {2, 2}, 1},
      {"argb8888.tga", ImgTgaWrite, GR_FORMAT_ARGB8888, {6, 2}, 1},
      {"p8.tga", ImgTgaWrite, GR_FORMAT_P8, {5, 3}, 1},
      {"rgb555.tga", ImgTgaWrite, GR_FORMAT_RGB555, {3, 3}, 1},
  };
  return Write(specs, sizeof(specs) / sizeof(specs[0]));
}

// Every kind of file the decoders read: the reader files, the texture
// files in each block format, a few more levels and formats, and a JPEG.
inline std::vector<File> AllFiles() {
  static const Spec specs[] = {
      {"dxt1.qtex", QtexWrite, GR_FORMAT_DXT1, {8, 8}, 4},
      {"dxt3.qtex", QtexWrite, GR_FORMAT_DXT3, {4, 4}, 1},
      {"dxt5.qttx", QttxWrite, GR_FORMAT_DXT5, {8, 4}, 2},
      {"dxt5.dds", ImgDdsWrite, GR_FORMAT_DXT5, {8, 8}, 2},
      {"argb8888.dds", ImgDdsWrite, GR_FORMAT_ARGB8888, {4, 2}, 2},
      {"argb8888.bmp", ImgBmpWrite, GR_FORMAT_ARGB8888, {3, 3}, 1},
      {"p8.bmp", ImgBmpWrite, GR_FORMAT_P8, {7, 2}, 1},
      {"rgb888.dcx", ImgDcxWrite, GR_FORMAT_RGB888, {4, 4}, 2},
      {"rgb888.tga", ImgTgaWrite, GR_FORMAT_RGB888, {4, 2}, 1},
      {"xrgb8888.jpg", ImgJpegWrite, GR_FORMAT_XRGB8888, {8, 8}, 1},
  };
  std::vector<File> files = ReaderFiles();
  std::vector<File> more = Write(specs, sizeof(specs) / sizeof(specs[0]));
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

// A cube map made from a plain file: the header marked as a cube of all six
// faces and the payload repeated for each.
inline File CubeFile() {
  static const Spec spec = {"l8-cube.dds", ImgDdsWrite, GR_FORMAT_L8, {4, 4}, 3};
  File file = Write(&spec, 1)[0];
  const uint32_t CAPS = 4 + 104, CAPS2 = 4 + 108, HEADER = 4 + 124;
  BytePutLe32(&file.bytes[CAPS], ByteGetLe32(&file.bytes[CAPS]) | 0x8);  // complex
  BytePutLe32(&file.bytes[CAPS2], 0x200 | 0xFC00);  // cube map, all faces
  std::vector<uint8_t> face(file.bytes.begin() + HEADER, file.bytes.end());
  for (int k = 1; k < 6; ++k)
    file.bytes.insert(file.bytes.end(), face.begin(), face.end());
  return file;
}

// The 12-byte DCX file that once read past its end: magic, one page offset
// past the end, the terminator.
inline const uint8_t DCX_PAGE_PAST_END[] = {0xb1, 0x68, 0xde, 0x3a, 0x00, 0x00,
                                            0x00, 0x10, 0x00, 0x00, 0x00, 0x00};

}  // namespace imgseeds
