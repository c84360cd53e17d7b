/*
 * Reads and writes DDS textures, including cube maps and the first slices of volumes. Parse turns
 * the header into a DdsInfo with a GR format, a data offset and the number of levels really
 * present, and the probe and both readers depend on it. The readers run it again on the data and
 * compare the result with what the caller passes before CopyChain copies anything. The writer goes
 * the other way, from the format's class and masks to header flags, and produces plain 2D textures
 * only.
 */
#include "engine/gr/img/imgdds.h"

#include <cstring>

#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfile_internal.h"

namespace {

constexpr uint32_t DDS_HEADER_BYTES = 124;
constexpr uint32_t DDS_FILE_HEADER_BYTES = DDS_HEADER_BYTES + 4;

constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_REQUIRED = 0x1006;  // height, width, pixel format
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDSD_DEPTH = 0x800000;

constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDPF_BUMPDUDV = 0x80000;

constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_MIPMAP_COMPLEX = 0x400008;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_ALL_FACES = 0xFC00;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

constexpr uint32_t CUBE_FACES = 6;

// FourCCs of GR formats 15 to 22, in order.
const char s_fourCC[][5] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "DXTA", "DXTL", "DXTN"};

// Reads the text as a little-endian number, the same way as the header field, so the two compare
// equal on any host.
uint32_t FourCC(const char *text) {
  return ByteGetLe32((const uint8_t *)text);
}

struct DdsInfo {
  uint32_t format;
  Coord2u dims;
  uint32_t levels;
  uint32_t kind;
  uint32_t dataOffset;
  uint32_t depth;      // slices of level 0 of a volume; 1 otherwise
  uint32_t faceBytes;  // distance between the faces of a cube map
  uint32_t cubeLevels;  // levels whole in all six faces; 0 without six
};

// Bytes of the first levels of one face, with one slice per level. The sum is 64-bit so that
// callers can test it against 32-bit limits.
uint64_t ChainBytes(uint32_t format, Coord2u dims, uint32_t levels) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < levels; ++i)
    total += ImgCalcFormatLevelSize(format, dims, i);
  return total;
}

// Fills info from the header and the file size. False can come after some fields are set, so info
// counts only when the result is true.
bool Parse(const uint8_t *p, uint32_t bytes, DdsInfo *info) {
  if (!p || bytes < DDS_FILE_HEADER_BYTES || memcmp(p, "DDS ", 4))
    return false;
  uint32_t headerSize = ByteGetLe32(p + 4);
  uint32_t flags = ByteGetLe32(p + 8);
  uint32_t height = ByteGetLe32(p + 12);
  uint32_t width = ByteGetLe32(p + 16);
  uint32_t depth = ByteGetLe32(p + 24);
  uint32_t mipCount = ByteGetLe32(p + 28);
  uint32_t pfSize = ByteGetLe32(p + 76);
  uint32_t pfFlags = ByteGetLe32(p + 80);
  uint32_t fourCC = ByteGetLe32(p + 84);
  uint32_t bitCount = ByteGetLe32(p + 88);
  // The file stores red, green, blue, alpha from byte 92 on, while ImgChannelMasks starts with
  // blue, hence the crossed offsets.
  ImgChannelMasks file = {ByteGetLe32(p + 100), ByteGetLe32(p + 96), ByteGetLe32(p + 92),
                          ByteGetLe32(p + 104)};
  uint32_t caps2 = ByteGetLe32(p + 112);

  // The size only has to be plausible here; it also places the pixel data, so a longer header is
  // skipped over whole.
  if (headerSize < DDS_HEADER_BYTES && headerSize != 120)
    return false;
  if ((flags & DDSD_REQUIRED) != DDSD_REQUIRED)
    return false;
  if ((flags & DDSD_MIPMAPCOUNT) && !mipCount)
    return false;
  if (pfSize != 32)
    return false;
  // The flag and the code must agree: a code without its flag is refused just like a flag without
  // a code.
  if ((pfFlags & DDPF_FOURCC) ? !fourCC : fourCC != 0)
    return false;
  if ((caps2 & DDSCAPS2_CUBEMAP) && (caps2 & DDSCAPS2_ALL_FACES) != DDSCAPS2_ALL_FACES)
    return false;
  info->kind = (caps2 & DDSCAPS2_CUBEMAP)  ? IMG_DDS_CUBE
               : (caps2 & DDSCAPS2_VOLUME) ? IMG_DDS_VOLUME
                                           : IMG_DDS_PLAIN;

  // GR_FORMATS stands for no match, and stays in place if none of the branches below finds a
  // format.
  uint32_t format = GR_FORMATS;
  if (pfFlags & DDPF_FOURCC) {
    for (uint32_t i = 0; i < sizeof(s_fourCC) / sizeof(s_fourCC[0]); ++i)
      if (fourCC == FourCC(s_fourCC[i]))
        format = GR_FORMAT_DXT1 + i;
  } else if (pfFlags & DDPF_BUMPDUDV) {
    if (bitCount == 16 && file.red == 0xFF && file.green == 0xFF00)
      format = GR_FORMAT_VU88;
  } else {
    // The alpha mask counts only when the flag says the pixels carry alpha; otherwise it is taken
    // as zero, which lets formats without alpha match.
    uint32_t alpha = (pfFlags & DDPF_ALPHAPIXELS) ? file.alpha : 0;
    ImgChannelMasks masks = {file.blue, file.green, file.red, alpha};
    if (pfFlags & DDPF_ALPHA)
      masks = {0, 0, 0, file.alpha};
    else if (pfFlags & DDPF_LUMINANCE)
      masks = {0, 0, file.red, alpha};
    format = ImgFileFormatFromMasks(masks, (pfFlags & DDPF_LUMINANCE) != 0, bitCount);
  }
  if (format >= GR_FORMATS)
    return false;
  // This also bounds the arithmetic below: with sides up to 16384 a full chain has at most 15
  // levels, and a level's size fits 32 bits.
  if (!ImgFileDimsOk(width, height, ImgFmtGetBitCount(format)))
    return false;
  Coord2u dims(width, height);

  // A claim of more levels than the dims have is cut to the full chain.
  // That is the chain the file is laid out with: every face of a cube map is
  // a whole one, and each level of a volume holds its slices one after
  // another.
  uint32_t stored = (flags & DDSD_MIPMAPCOUNT) ? mipCount : 1;
  uint32_t full = ImgCalcLevelCount(dims);
  if (stored > full)
    stored = full;
  // Added in 64 bits, since a header size close to the 32-bit limit would otherwise wrap to a
  // small offset and pass the check.
  uint64_t dataOffset = (uint64_t)headerSize + 4;
  if (dataOffset > bytes)
    return false;
  uint64_t room = bytes - dataOffset;
  info->faceBytes = 0;
  info->depth = 1;
  // A volume without a usable depth is treated as having one slice.
  if (info->kind == IMG_DDS_VOLUME && (flags & DDSD_DEPTH) && depth)
    info->depth = depth;

  // A truncated file keeps the levels that lie whole in it (in the first
  // slice of a volume).
  auto wholeLevels = [&](uint64_t space) {
    uint32_t n = 0;
    // A level counts once its first slice fits, but the offset then moves past all its slices.
    // With depth 4 the steps are 4, 2, 1 and 1 slices.
    for (uint64_t offset = 0; n < stored; ++n) {
      uint64_t size = ImgCalcFormatLevelSize(format, dims, n);
      if (offset + size > space)
        break;
      offset += size * ImgMax1(info->depth >> n);
    }
    return n;
  };
  uint32_t levels = wholeLevels(room);
  if (!levels)
    return false;
  // A cube map keeps the levels whole in its last face. Short of six faces
  // it is no cube, but its first face still reads as a plain texture.
  info->cubeLevels = 0;
  if (info->kind == IMG_DDS_CUBE) {
    // Face spacing follows the chain the header claims, not the levels found. For 8 x 8 DXT1 with
    // 4 levels a face is 32 + 8 + 8 + 8 = 56 bytes, so the last starts at 280. With 320 bytes of
    // data 40 remain for it, and the cube keeps 2 levels.
    uint64_t faceBytes = ChainBytes(format, dims, stored);
    if ((CUBE_FACES - 1) * faceBytes <= room) {
      // The cast loses nothing: five faces fit in room, which is below 4 GB.
      info->faceBytes = (uint32_t)faceBytes;
      info->cubeLevels = wholeLevels(room - (CUBE_FACES - 1) * faceBytes);
    }
    // The last face is the one a short file cuts, so its count holds for all six. At zero the
    // count of the first face stands.
    if (info->cubeLevels)
      levels = info->cubeLevels;
  }

  info->format = format;
  info->dims = dims;
  info->levels = levels;
  info->dataOffset = (uint32_t)dataOffset;
  return true;
}

// Format, dims and level count as the caller holds them must fit the file.
bool ParseFor(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
              DdsInfo *info) {
  return Parse((const uint8_t *)data, bytes, info) && info->format == format &&
         info->dims == dims && levels <= info->levels;
}

// Copies the levels of one face, or the first slice of each level of a
// volume.
void CopyChain(const uint8_t *source, void **chain, const DdsInfo &info, uint32_t levels) {
  // The offset past the last level may lie far beyond the data: it is
  // never applied to the pointer.
  uint64_t offset = 0;
  // Steps exactly as wholeLevels does in Parse, so every level it counted lies inside the data.
  // Each chain[i] must have room for one slice of its level.
  for (uint32_t i = 0; i < levels; ++i) {
    uint32_t size = ImgCalcFormatLevelSize(info.format, info.dims, i);
    memcpy(chain[i], source + offset, size);
    offset += (uint64_t)size * ImgMax1(info.depth >> i);
  }
}

}  // namespace

bool ImgDdsProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                 uint32_t *levels, uint32_t *kind) {
  DdsInfo info;
  // On failure the caller's outputs are left untouched.
  if (!Parse((const uint8_t *)data, bytes, &info))
    return false;
  *format = info.format;
  *dims = info.dims;
  *levels = info.levels;
  *kind = info.kind;
  return true;
}

bool ImgDdsRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void **chain, void *palette) {
  ASSERT(!palette);
  DdsInfo info;
  if (!ParseFor(data, bytes, format, dims, levels, &info))
    return false;
  CopyChain((const uint8_t *)data + info.dataOffset, chain, info, levels);
  return true;
}

bool ImgDdsReadCube(const void *data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, void ***cube) {
  DdsInfo info;
  // Without the cubeLevels check a file short of six faces would pass, and its faceBytes of 0
  // would give face 0 six times over.
  if (!ParseFor(data, bytes, format, dims, levels, &info) || info.kind != IMG_DDS_CUBE ||
      levels > info.cubeLevels)
    return false;
  const uint8_t *source = (const uint8_t *)data + info.dataOffset;
  // Each face starts a whole claimed chain after the one before, even when fewer levels are asked
  // for.
  for (uint32_t face = 0; face < CUBE_FACES; ++face)
    CopyChain(source + (size_t)face * info.faceBytes, cube[face], info, levels);
  return true;
}

bool ImgDdsWrite(void *const *levels, const void *, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out) {
  ASSERT(format < GR_FORMATS);
  ASSERT(levelCount);
  uint32_t flags = ImgFmtClassify(format);
  if (flags & IMG_FMT_PALETTED)
    return false;
  uint32_t bitCount = ImgFmtGetBitCount(format);
  // The size is summed in full before allocating, so the copy loop at the end fills the buffer
  // exactly.
  uint64_t total = DDS_FILE_HEADER_BYTES + ChainBytes(format, dims, levelCount);
  ASSERT(total <= UINT32_MAX);
  out->SetCount((uint32_t)total);
  uint8_t *p = out->Ptr();
  // Fields not set below, such as depth and the second caps word, stay zero, which Parse reads as
  // a plain texture.
  memset(p, 0, DDS_FILE_HEADER_BYTES);

  bool dxt = (flags & IMG_FMT_COMPRESSED) != 0;
  bool mips = levelCount > 1;
  memcpy(p, "DDS ", 4);
  BytePutLe32(p + 4, DDS_HEADER_BYTES);
  BytePutLe32(p + 8, DDSD_CAPS | DDSD_REQUIRED | (dxt ? DDSD_LINEARSIZE : DDSD_PITCH) |
                         (mips ? DDSD_MIPMAPCOUNT : 0));
  BytePutLe32(p + 12, dims.y);
  BytePutLe32(p + 16, dims.x);
  // Compressed formats give the bytes of level 0, others the bytes of one row: 640 pixels of 32
  // bits make 2560. The flag above says which it is.
  BytePutLe32(p + 20, dxt ? ImgCalcFormatLevelSize(format, dims, 0) : dims.x * bitCount / 8);
  // A single level leaves both the flag and the count clear. Parse refuses the flag with a count
  // of zero, and takes a missing flag as one level.
  BytePutLe32(p + 28, mips ? levelCount : 0);
  BytePutLe32(p + 76, 32);

  uint32_t pfFlags;
  ImgChannelMasks masks = {0, 0, 0, 0};
  if (dxt) {
    ASSERT(format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN);
    pfFlags = DDPF_FOURCC;
    // The inverse of the lookup in Parse: the table follows the format order, so the difference is
    // the index. Only the four letters are copied, not the terminator.
    memcpy(p + 84, s_fourCC[format - GR_FORMAT_DXT1], 4);
  } else if (flags & IMG_FMT_VU) {
    pfFlags = DDPF_BUMPDUDV;
    ImgFmtGetMasks(format, &masks);
  } else {
    ImgFmtGetMasks(format, &masks);
    bool color = (flags & IMG_FMT_COLOR) != 0;
    bool alpha = (flags & IMG_FMT_ALPHA) != 0;
    bool luminance = (flags & IMG_FMT_LUMINANCE) != 0;
    // Alpha on its own has a flag of its own; beside colour or luminance it is an extra flag, and
    // Parse tells the two cases apart the same way.
    if (alpha && !color && !luminance)
      pfFlags = DDPF_ALPHA;
    else
      pfFlags = (color ? DDPF_RGB : 0) | (alpha ? DDPF_ALPHAPIXELS : 0) |
                (luminance ? DDPF_LUMINANCE : 0);
  }
  BytePutLe32(p + 80, pfFlags);
  // Compressed formats keep the bit count and masks at the zeros set earlier; their code alone
  // names the format.
  if (!dxt) {
    BytePutLe32(p + 88, bitCount);
    BytePutLe32(p + 92, masks.red);
    BytePutLe32(p + 96, masks.green);
    BytePutLe32(p + 100, masks.blue);
    BytePutLe32(p + 104, masks.alpha);
  }
  BytePutLe32(p + 108, DDSCAPS_TEXTURE | (mips ? DDSCAPS_MIPMAP_COMPLEX : 0));

  uint8_t *dest = p + DDS_FILE_HEADER_BYTES;
  for (uint32_t i = 0; i < levelCount; ++i) {
    uint32_t size = ImgCalcFormatLevelSize(format, dims, i);
    // Levels are expected tightly packed in memory, because each is copied in one piece with no
    // row pitch.
    memcpy(dest, levels[i], size);
    dest += size;
  }
  return true;
}
