// File-name lists of map chunks: a 5-byte header, then UTF-16LE names each
// ended by one NUL.
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/mapdata.h"

namespace {

constexpr uint32_t HEADER_BYTES = 5;

}  // namespace

// Returns either buffer or fileName itself, so the result must not outlive either of them. An
// archive id prints as at most 0x and eight digits, 11 characters with the NUL, which fits the 16.
const char16_t *MapDisplayName(const char16_t *fileName, char16_t buffer[16]) {
  if (uint32_t fileId = ExtractArchiveFileId(fileName, nullptr)) {
    StrPrintf(buffer, 16, u"%#08x", fileId);
    return buffer;
  }
  return fileName;
}

// Sets *length even when the name fails. An empty name counts as invalid, as does one over
// MAP_PATH_MAX_CHARS.
bool MapPathCheckName(const char16_t *name, uint32_t *length) {
  ASSERT_MSG(name, "filename");
  ASSERT_MSG(length, "strLen");
  *length = StrLen(name);
  if (*length >= 1 && *length <= MAP_PATH_MAX_CHARS)
    return true;
  char16_t shown[16];
  LogMsg(2, u"MapPath: Invalid filename '%s'", MapDisplayName(name, shown));
  return false;
}

// Appends to names and leaves the entries already there alone, on failure too.
bool MapPathRead(uint32_t bytes, const void *data, TArray<char16_t> *names) {
  ASSERT_MSG(bytes, "dataLength");
  ASSERT_MSG(data, "data");
  ASSERT_MSG(names, "filenames");
  const uint8_t *p = static_cast<const uint8_t *>(data);
  if (bytes < HEADER_BYTES) {
    LogMsg(2, u"MapPath: Invalid size");
    return false;
  }
  uint32_t signature = ByteGetLe32(p);
  if (signature != MAP_PATH_SIGNATURE && signature != MAP_PATH_SIGNATURE_OLD) {
    LogMsg(2, u"MapPath: Invalid signature (expected %x, found %x)", MAP_PATH_SIGNATURE, signature);
    return false;
  }
  if (p[4] != MAP_PATH_VERSION) {
    LogMsg(2, u"MapPath: Invalid version (found %u, expected %u)", (uint32_t)p[4],
           MAP_PATH_VERSION);
    return false;
  }
  uint32_t entryCount = names->Count();
  // An odd last byte is dropped: 12 bytes leave 7 after the header, hence 3 characters.
  uint32_t chars = (bytes - HEADER_BYTES) / 2;
  // The text starts at odd offset 5, so characters are read bytewise rather than through a
  // char16_t pointer.
  const uint8_t *text = p + HEADER_BYTES;
  uint32_t at = 0;
  for (;;) {
    // Only a name whose terminator lies inside the data counts.
    uint32_t stop = at;
    while (stop < chars && ByteGetLe16(text + 2 * stop))
      ++stop;
    // An unterminated tail is ignored, not refused, and a bare header is a valid list of no names.
    if (stop >= chars)
      return true;
    uint32_t start = names->Count();
    char16_t *out = names->Grow(stop - at + 1);
    for (uint32_t i = at; i <= stop; ++i)
      *out++ = (char16_t)ByteGetLe16(text + 2 * i);
    uint32_t length;
    // The start is kept as an index because Grow may move the array.
    if (!MapPathCheckName(names->Ptr() + start, &length)) {
      // One bad name discards all names this call added, not just itself.
      names->Trunc(entryCount);
      return false;
    }
    at = stop + 1;
  }
}

void MapPathWrite(const char16_t *names, TArray<uint8_t> *out) {
  ASSERT_MSG(names, "filenames");
  ASSERT_MSG(out, "buffer");
  uint8_t *header = out->Grow(HEADER_BYTES);
  BytePutLe32(header, MAP_PATH_SIGNATURE);
  header[4] = MAP_PATH_VERSION;
  // The list ends at an empty name, that is at a second NUL; an empty list writes the header
  // alone.
  for (const char16_t *name = names; *name;) {
    uint32_t length;
    bool pathValid = MapPathCheckName(name, &length);
    ASSERT(pathValid);
    uint8_t *p = out->Grow(2 * (length + 1));
    // Up to and including length, so that the NUL is written too.
    for (uint32_t i = 0; i <= length; ++i)
      BytePutLe16(p + 2 * i, name[i]);
    name += length + 1;
  }
}
