// The UI pictures of items: a model file's UI image and mask, tinted by the
// item's dye, or the image inside an image container.
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/model/mdlbloat.h"
#include "yv/composite/cpsapi.h"
#include "yv/const/tool/constitemcolor.h"

namespace {

enum : uint32_t {
  STREAM_UI_IMAGE = 1,
  STREAM_UI_MASK = 12,
  CHUNK_UI_IMAGE = 4003,
  UI_IMAGE_HEADER_BYTES = 16,
  UI_TEXTURE_FLAGS = 0x70,
  UI_MASK_FLAGS = 2,
  UI_TEXTURE_SIDE = 64,
  WHITE = 0xffffffff,
  MAX_CONTAINER_BYTES = 64u << 20,
};

// A power of two has a single bit set, so clearing the lowest one leaves zero: 64 & 63 is 0 and
// passes, 48 & 47 is 32 and fails. Sides below 4 are refused as well.
bool IsPow2Side(uint32_t v) {
  return v >= 4 && v <= GR_IMAGE_MAX_SIDE && !(v & (v - 1));
}

// The image of chunk 4003: {version 1, unused, 1, data offset} and the
// image bytes from the offset to the chunk's end. Null when the chunk is
// malformed or its image does not decode.
HGrTexture ContainerImage(const uint8_t *chunk, uint32_t bytes, uint32_t flags) {
  // The length is tested first because the header words at 0, 8 and 12 are read next.
  if (!chunk || bytes < UI_IMAGE_HEADER_BYTES)
    return nullptr;
  uint32_t offset = ByteGetLe32(chunk + 12);
  // The offset must lie past the 16-byte header and inside the chunk, so bytes - offset below is
  // at least 1 and cannot wrap. A 100-byte chunk with offset 16 leaves 84 bytes of image.
  if (ByteGetLe32(chunk) != 1 || ByteGetLe32(chunk + 8) != 1 || offset < UI_IMAGE_HEADER_BYTES ||
      offset >= bytes)
    return nullptr;
  void **bits = nullptr;
  void *palette = nullptr;
  uint32_t format = 0, levels = 0;
  Coord2u dims;
  if (!GrImageDecode(bytes - offset, chunk + offset, &bits, &palette, &format, &dims, &levels) ||
      !bits)
    return nullptr;
  HGrTexture texture = nullptr;
  // An image with any other side yields null, but its decoded bits are still freed below.
  if (IsPow2Side(dims.x) && IsPow2Side(dims.y)) {
    // One level in a plain format, whatever the file held.
    void **argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    // Source and destination sizes are equal, so this call serves to convert the format.
    GrImageScale(argb, nullptr, GR_FORMAT_ARGB8888, dims, bits, palette, format, dims, 0.0f);
    texture = GrTextureCreate(argb, GR_FORMAT_ARGB8888, dims, 1, flags);
    GrImageFree(argb);
  }
  GrImageFree(bits);
  return texture;
}

}  // namespace

HGrTexture CompositeDecodeUiContainer(const void *data, uint32_t bytes, uint32_t textureFlags,
                                      bool *container) {
  // Empty input skips the type probe. The container flag lets the caller tell two null results
  // apart: not a container at all, or a container whose image could not be read.
  uint8_t type = bytes ? RiffGetType(bytes, data) : (uint8_t)RIFF_TYPE_INVALID;
  *container = type == 2 || type == 5;
  if (!*container)
    return nullptr;
  HGrTexture texture = nullptr;
  if (HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data)) {
    uint32_t chunkBytes = 0;
    const void *chunk = RiffChunkReadLock(riff, CHUNK_UI_IMAGE, &chunkBytes);
    texture = ContainerImage((const uint8_t *)chunk, chunkBytes, textureFlags);
    // A missing chunk is passed on as null, which ContainerImage accepts, so there is a lock to
    // release only when the read succeeded.
    if (chunk)
      RiffChunkReadUnlock(riff, CHUNK_UI_IMAGE);
    HandleClose(riff);
  }
  return texture;
}

// Tries the archive first: when the path names an archive file with a UI image stream, or one can
// be unpacked for it, image and mask come from their streams. Otherwise the file is read whole and
// tried as a container, then as an ordinary texture. The mask is set on the archive route alone,
// and the texture may come back null.
void LoadUiTextureFromFile(const char16_t *path, HGrTexture *texture, uint32_t textureFlags,
                           HGrTexture *mask, uint32_t maskFlags) {
  *texture = nullptr;
  if (mask)
    *mask = nullptr;
  uint32_t fileId = ExtractArchiveFileId(path, nullptr);
  // The unpacking is attempted only when the image stream is absent, which is why the stream is
  // looked up again before loading.
  if (fileId && (FileArchiveExists(nullptr, fileId, STREAM_UI_IMAGE) ||
                 IMdlDecompUnpackUiImpostor(fileId))) {
    char16_t stream[FILE_ID_PATH_CHARS];
    if (FileArchiveExists(nullptr, fileId, STREAM_UI_IMAGE)) {
      FileIdToPathStream(fileId, STREAM_UI_IMAGE, stream);
      *texture = GrTextureLoad(stream, textureFlags);
    }
    if (mask && FileArchiveExists(nullptr, fileId, STREAM_UI_MASK)) {
      FileIdToPathStream(fileId, STREAM_UI_MASK, stream);
      *mask = GrTextureLoad(stream, maskFlags);
    }
    return;
  }
  HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
  if (!file)
    return;
  uint32_t bytes = 0;
  const void *content = FileLock(file, &bytes);
  std::vector<uint8_t> data;
  // The bytes are copied so that the file can be unlocked and closed before decoding. Content over
  // 64 MiB is not copied and leaves the vector empty.
  if (content && bytes <= MAX_CONTAINER_BYTES)
    data.assign((const uint8_t *)content, (const uint8_t *)content + bytes);
  if (content)
    FileUnlock(file, content);
  HandleClose(file);
  bool container = false;
  *texture = CompositeDecodeUiContainer(data.data(), (uint32_t)data.size(), textureFlags, &container);
  if (!container) {
    *texture = GrTextureLoad(path, textureFlags);
    return;
  }
  // A recognised container without a usable image shows as plain white instead of being retried as
  // a texture file.
  if (!*texture)
    *texture = GrBuildSolidTexture(WHITE);
}

HGrTexture LoadUiTexture(uint32_t fileId, uint32_t flags, uint32_t dyeValue, uint32_t material) {
  ASSERT_MSG(fileId, "fileId");
  // With this flag the number is a composite id, which must be exchanged for its geometry's file
  // id before a path can be made.
  if (flags & UI_TEXTURE_COMPOSITE) {
    uint32_t id = fileId;
    fileId = CompositeGetPlayerGeometry(id);
    if (!fileId) {
      LogMsgA(2, "LoadUiTexture(): Composite %u does not have geometry.", id);
      return GrBuildSolidTexture(WHITE);
    }
  }
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  HGrTexture texture = nullptr, mask = nullptr;
  LoadUiTextureFromFile(path, &texture, UI_TEXTURE_FLAGS, &mask, UI_MASK_FLAGS);
  if (!texture) {
    ASSERT_MSG(!mask, "texture || !maskTexture");
    LogMsgA(2, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", fileId);
    return GrBuildSolidTexture(WHITE);
  }
  // Without a mask, or with a dye that changes nothing, the loaded picture is returned as it is.
  if (mask && !ConstItemColorIsIdentity(dyeValue, flags)) {
    float a[5];
    ConstItemColorDecode(dyeValue, flags, material, a);
    // The tinted copy is made in a format the masked blit can write
    // whatever the file's own format, and the result's own, so that the
    // last blend is a direct one.
    Coord2u side(UI_TEXTURE_SIDE, UI_TEXTURE_SIDE);
    HGrTexture tinted = GrTextureCreateModifiable(GR_FORMAT_DXT3, side, 0, UI_TEXTURE_FLAGS);
    // The picture is copied, tinted, and given the mask in mode 4; it is then blended in mode 3
    // over a second, untinted copy. The source is read for both copies, so it can be closed only
    // after the second. Both copies are 64 x 64, whatever the source measures.
    GrTextureBltAll(tinted, Coord2u(0, 0), texture, 0);
    GrTextureAdjustColor(tinted, a[0], a[1], a[2], a[3], a[4]);
    GrTextureBltAll(tinted, Coord2u(0, 0), mask, 4);
    HGrTexture result = GrTextureCreateModifiable(GR_FORMAT_DXT3, side, 0, UI_TEXTURE_FLAGS);
    GrTextureBltAll(result, Coord2u(0, 0), texture, 0);
    GrTextureBltAll(result, Coord2u(0, 0), tinted, 3);
    HandleClose(tinted);
    HandleClose(texture);
    texture = result;
  }
  HandleCloseSafe(mask);
  return texture;
}

HGrTexture CompositeLoadUiTexture(uint32_t fileId) {
  return LoadUiTexture(fileId, UI_TEXTURE_FROM_API, 0, 0);
}

HGrTexture CompositeLoadUiTextureFlags(uint32_t fileId, uint32_t itemFlags) {
  return CompositeLoadUiTextureFlags(fileId, itemFlags, 0, 0);
}

HGrTexture CompositeLoadUiTextureFlags(uint32_t fileId, uint32_t itemFlags, uint32_t dyeValue,
                                       uint32_t material) {
  ASSERT_MSG(fileId || !(itemFlags & ITEM_FLAG_COMPOSITE),
             "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
  return LoadUiTexture(fileId, itemFlags | UI_TEXTURE_FROM_API, dyeValue, material);
}

HGrTexture CompositeLoadUiTextureItem(uint32_t itemId) {
  CompositeItemData data = {};
  // An unknown item and a record with file id 0 both end in a white texture here, before the zero
  // id could reach the assertions in the loaders.
  if (!CompositeGetServices().itemGetData(itemId, &data) || !data.fileId) {
    LogMsgA(2, "CompositeLoadUiTextureItem(): item %u has no file", itemId);
    return GrBuildSolidTexture(WHITE);
  }
  return CompositeLoadUiTextureFlags(data.fileId, data.flags, data.dyeValue, data.material);
}
