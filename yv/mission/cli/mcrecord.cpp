/*
 * Builds, checks and stores two little-endian byte records. A reconnect record is built with a
 * checksum over its own bytes, saved to an archive file, and on the way back passes length,
 * version, build, checksum and age checks before its fields are taken out. A character summary is
 * an array of words that the encoder packs into the current layout. The decoder first lifts an
 * older record through a table of one-step converters, so just one layout has to be unpacked at
 * the end. Field offsets are written out by hand on both sides and must be changed together.
 */
#include "yv/mission/cli/mcrecord.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"

// ---------------------------------------------------------------------------
// Reconnect record

void MissionCliReconnectBuild(const MissionCliRedirect &redirect, const uint8_t characterGuid[16],
                              uint32_t minutes, uint8_t out[MISSION_RECONNECT_BYTES]) {
  // The fields lie back to back with no padding: the key fills 17 to 40, the GUID 49 to 64, the
  // minute 65 to 68. The checksum comes last because it covers the 69 bytes before it.
  out[0] = MISSION_RECONNECT_VERSION;
  BytePutLe32(out + 1, ProductGetBuild());
  BytePutLe32(out + 5, redirect.serverA);
  BytePutLe32(out + 9, redirect.missionId);
  BytePutLe32(out + 13, redirect.missionKind);
  memcpy(out + 17, redirect.serverKey, 24);
  BytePutLe32(out + 41, redirect.serverD);
  BytePutLe32(out + 45, redirect.characterE);
  memcpy(out + 49, characterGuid, 16);
  BytePutLe32(out + 65, minutes);
  BytePutLe32(out + MISSION_RECONNECT_CRC_OFFSET, Crc32(0, out, MISSION_RECONNECT_CRC_OFFSET));
}

bool MissionCliReconnectCheck(const void *data, uint32_t bytes, uint32_t nowMinutes,
                              uint8_t out[MISSION_RECONNECT_BYTES]) {
  // Clearing first means each refusal below leaves zeros in out. It also means out must not
  // overlap data, which is read afterwards.
  memset(out, 0, MISSION_RECONNECT_BYTES);
  const uint8_t *p = (const uint8_t *)data;
  // The exact length is settled before any byte is read, so the fixed offsets below stay inside
  // the buffer.
  if (!p || bytes != MISSION_RECONNECT_BYTES)
    return false;
  if (p[0] != MISSION_RECONNECT_VERSION || ByteGetLe32(p + 1) != ProductGetBuild())
    return false;
  if (Crc32(0, p, MISSION_RECONNECT_CRC_OFFSET) != ByteGetLe32(p + MISSION_RECONNECT_CRC_OFFSET))
    return false;
  uint32_t written = ByteGetLe32(p + 65);
  // The first comparison keeps the unsigned subtraction from wrapping when the clock is behind the
  // record. A record written at minute 100 is accepted from 100 to 110 and refused at 99 and 111.
  if (nowMinutes < written || nowMinutes - written > MISSION_RECONNECT_MAX_AGE)
    return false;
  memcpy(out, p, MISSION_RECONNECT_BYTES);
  return true;
}

void MissionCliReconnectFields(const uint8_t record[MISSION_RECONNECT_BYTES],
                               MissionCliRedirect *redirect, uint8_t characterGuid[16]) {
  // Nothing is validated here, so pass a record that MissionCliReconnectCheck accepted. The
  // clearing is what gives guildWord its zero, since the record has no place for it.
  memset(redirect, 0, sizeof(*redirect));
  redirect->serverA = ByteGetLe32(record + 5);
  redirect->missionId = ByteGetLe32(record + 9);
  redirect->missionKind = ByteGetLe32(record + 13);
  memcpy(redirect->serverKey, record + 17, 24);
  redirect->serverD = ByteGetLe32(record + 41);
  redirect->characterE = ByteGetLe32(record + 45);
  if (characterGuid)
    memcpy(characterGuid, record + 49, 16);
}

bool MissionCliReconnectWriteFile(const MissionCliRedirect &redirect,
                                  const uint8_t characterGuid[16]) {
  uint8_t record[MISSION_RECONNECT_BYTES];
  MissionCliReconnectBuild(redirect, characterGuid, TimeGetMinutes(), record);
  HFile file = FileOpenId(MISSION_RECONNECT_FILE_ID, FILE_OPEN_WRITE, nullptr);
  if (!file)
    return false;
  FileWrite(file, record, sizeof(record));
  HandleClose(file);
  return true;
}

bool MissionCliReconnectRead(uint8_t out[MISSION_RECONNECT_BYTES]) {
  memset(out, 0, MISSION_RECONNECT_BYTES);
  HFile file = FileOpenId(MISSION_RECONNECT_FILE_ID, FILE_OPEN_READ, nullptr);
  if (!file)
    return false;
  uint32_t bytes = 0;
  const void *data = FileLock(file, &bytes);
  // The check copies an accepted record into out while the lock is held, so the caller's bytes do
  // not depend on the file staying open.
  bool ok = data && MissionCliReconnectCheck(data, bytes, TimeGetMinutes(), out);
  if (data)
    FileUnlock(file, data);
  HandleClose(file);
  return ok;
}

void MissionCliReconnectDeleteFile() {
  FileArchiveDelete(nullptr, MISSION_RECONNECT_FILE_ID);
}

// ---------------------------------------------------------------------------
// Character summary

namespace {

// The BITS values are shifts into the 32-bit word at offset 28. V3_HEADER is smaller than the
// current header because version-3 items start right after the count byte at 32, without the four
// zero bytes that later layouts put there.
enum : uint32_t {
  BITS_WORD1 = 0,    // 4 bits
  BITS_WORD22 = 4,   // 5 bits
  BITS_WORD25 = 9,   // 1 bit
  BITS_WORD26 = 10,  // 4 bits
  BITS_WORD27 = 14,  // 1 bit, from version 5
  OLD_ITEM_BYTES = 4,
  ITEM_BYTES = 5,
  V3_HEADER = 33,
};

// Each converter reads a record of its version and writes one of the next.
typedef bool (*SummaryConvertProc)(const uint8_t *in, uint32_t bytes, TArray<uint8_t> *out,
                                   uint32_t *converted);

bool Convert3To4(const uint8_t *in, uint32_t bytes, TArray<uint8_t> *out, uint32_t *converted) {
  // A version-3 record needs 37 bytes even with no items, although its items begin at 33. With
  // three items it needs 33 + 12 = 45.
  if (bytes < MISSION_SUMMARY_HEADER || ByteGetLe16(in) != 3)
    return false;
  uint32_t count = in[32];
  if (count > MISSION_SUMMARY_ITEMS || bytes < V3_HEADER + OLD_ITEM_BYTES * count)
    return false;
  if (converted)
    *converted = 1;
  uint8_t *p = out->Grow(MISSION_SUMMARY_HEADER + OLD_ITEM_BYTES * count);
  BytePutLe16(p, 4);
  BytePutLe16(p + 2, ByteGetLe16(in + 2));
  BytePutLe32(p + 4, ByteGetLe32(in + 4));
  uint32_t value8 = ByteGetLe32(in + 8);
  BytePutLe32(p + 8, value8);
  memcpy(p + 12, in + 16, 16);  // the value at 12 is dropped
  // Version 3 has no bit field, so word 1 is derived from bits 20 to 23 of the value at 8:
  // 0x00700123 gives kind 7 and so 2, while kind 6 gives 1. The other packed bits start as zero.
  uint32_t kind = (value8 >> 20) & 0xf;
  BytePutLe32(p + 28, (kind == 7 || kind == 8) ? 2 : 1);
  p[32] = (uint8_t)count;
  memset(p + 33, 0, 4);
  memcpy(p + MISSION_SUMMARY_HEADER, in + V3_HEADER, OLD_ITEM_BYTES * count);
  return true;
}

// Versions 4 and 5 share a layout; a record is never read past its end.
bool OldRecordFits(const uint8_t *in, uint32_t bytes) {
  // The order matters: the length test must pass before in[32] is read. Two items need 37 + 8 = 45
  // bytes.
  return bytes >= MISSION_SUMMARY_HEADER && in[32] <= MISSION_SUMMARY_ITEMS &&
         bytes >= MISSION_SUMMARY_HEADER + OLD_ITEM_BYTES * in[32];
}

bool Convert4To5(const uint8_t *in, uint32_t bytes, TArray<uint8_t> *out, uint32_t *) {
  if (!OldRecordFits(in, bytes))
    return false;
  uint32_t size = MISSION_SUMMARY_HEADER + OLD_ITEM_BYTES * in[32];
  uint8_t *p = out->Grow(size);
  memcpy(p, in, size);
  BytePutLe16(p, 5);
  // Version 4 has no bit for word 27, so records from it, and those lifted from version 3, get 1.
  // A version-5 record skips this step and keeps its own bit.
  BytePutLe32(p + 28, ByteGetLe32(in + 28) | 1u << BITS_WORD27);
  return true;
}

bool Convert5To6(const uint8_t *in, uint32_t bytes, TArray<uint8_t> *out, uint32_t *) {
  if (!OldRecordFits(in, bytes))
    return false;
  uint32_t count = in[32];
  uint8_t *p = out->Grow(MISSION_SUMMARY_HEADER + ITEM_BYTES * count);
  memcpy(p, in, MISSION_SUMMARY_HEADER);
  BytePutLe16(p, 6);
  for (uint32_t i = 0; i < count; ++i) {
    memcpy(p + MISSION_SUMMARY_HEADER + ITEM_BYTES * i,
           in + MISSION_SUMMARY_HEADER + OLD_ITEM_BYTES * i, OLD_ITEM_BYTES);
    // Old items have no fifth byte, so word 17 + i decodes as 0 for them.
    p[MISSION_SUMMARY_HEADER + ITEM_BYTES * i + 4] = 0;
  }
  return true;
}

// Indexed by the version being read. The null entries make versions 0 to 2 undecodable, and a new
// version needs its converter added at the end.
constexpr SummaryConvertProc CONVERTERS[MISSION_SUMMARY_VERSION] = {
    nullptr, nullptr, nullptr, Convert3To4, Convert4To5, Convert5To6,
};

}  // namespace

void MissionCliEncodeCharacterSummary(const MissionCliCharacterSummary &summary,
                                      TArray<uint8_t> *out) {
  const uint32_t *w = summary.words;
  uint32_t count = w[MISSION_SUMMARY_WORD_COUNT];
  // A sixth item would read its ID from word 12, the first color, and the decoder would refuse the
  // record.
  ASSERT(count <= MISSION_SUMMARY_ITEMS);
  uint8_t *p = out->Grow(MISSION_SUMMARY_HEADER + ITEM_BYTES * count);
  BytePutLe16(p, MISSION_SUMMARY_VERSION);
  BytePutLe16(p + 2, (uint16_t)w[MISSION_SUMMARY_WORD_MISSION]);
  BytePutLe32(p + 4, w[MISSION_SUMMARY_WORD_LOCATION]);
  BytePutLe32(p + 8, w[0]);
  for (uint32_t i = 0; i < 4; ++i)
    BytePutLe32(p + 12 + 4 * i, w[2 + i]);
  // Masking keeps an oversized word from spilling into its neighbour. Words 1, 22, 25, 26 and 27
  // holding 9, 17, 1, 6 and 1 pack to 0x5b19.
  uint32_t bits = (w[1] & 0xf) << BITS_WORD1 | (w[22] & 0x1f) << BITS_WORD22 |
                  (w[25] & 1) << BITS_WORD25 | (w[26] & 0xf) << BITS_WORD26 |
                  (w[27] & 1) << BITS_WORD27;
  BytePutLe32(p + 28, bits);
  p[32] = (uint8_t)count;
  memset(p + 33, 0, 4);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t *item = p + MISSION_SUMMARY_HEADER + ITEM_BYTES * i;
    BytePutLe16(item, (uint16_t)w[MISSION_SUMMARY_WORD_ITEM_ID + i]);
    BytePutLe16(item + 2, (uint16_t)w[MISSION_SUMMARY_WORD_ITEM_COLOR + i]);
    item[4] = (uint8_t)w[MISSION_SUMMARY_WORD_ITEM_EXTRA + i];
  }
}

bool MissionCliDecodeCharacterSummary(uint32_t bytes, const void *record,
                                      MissionCliCharacterSummary *summary, uint32_t *converted) {
  if (converted)
    *converted = 0;
  const uint8_t *in = (const uint8_t *)record;
  if (bytes < 2 || !in)
    return false;
  uint32_t version = ByteGetLe16(in);
  if (version > MISSION_SUMMARY_VERSION)
    return false;

  // Older versions step up one version at a time through scratch arrays.
  TArray<uint8_t> scratch[2];
  for (uint32_t step = 0; version < MISSION_SUMMARY_VERSION; ++version, ++step) {
    SummaryConvertProc convert = CONVERTERS[version];
    // Two arrays take turns so a converter never writes into the array it reads. From version 3
    // the third step reuses the first array, hence the reset to zero length.
    TArray<uint8_t> *next = &scratch[step & 1];
    next->SetCount(0);
    if (!convert || !convert(in, bytes, next, converted))
      return false;
    in = next->Ptr();
    bytes = next->Count();
  }

  // Item slots past the count are not written below, so they keep this zero.
  memset(summary, 0, sizeof(*summary));
  if (bytes < MISSION_SUMMARY_HEADER)
    return false;
  uint32_t count = in[32];
  if (count > MISSION_SUMMARY_ITEMS || bytes < MISSION_SUMMARY_HEADER + ITEM_BYTES * count)
    return false;
  uint32_t *w = summary->words;
  w[MISSION_SUMMARY_WORD_MISSION] = ByteGetLe16(in + 2);
  w[MISSION_SUMMARY_WORD_LOCATION] = ByteGetLe32(in + 4);
  w[0] = ByteGetLe32(in + 8);
  for (uint32_t i = 0; i < 4; ++i)
    w[2 + i] = ByteGetLe32(in + 12 + 4 * i);
  uint32_t bits = ByteGetLe32(in + 28);
  w[1] = bits >> BITS_WORD1 & 0xf;
  w[22] = bits >> BITS_WORD22 & 0x1f;
  w[25] = bits >> BITS_WORD25 & 1;
  w[26] = bits >> BITS_WORD26 & 0xf;
  w[27] = bits >> BITS_WORD27 & 1;
  w[MISSION_SUMMARY_WORD_COUNT] = count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *item = in + MISSION_SUMMARY_HEADER + ITEM_BYTES * i;
    w[MISSION_SUMMARY_WORD_ITEM_ID + i] = ByteGetLe16(item);
    w[MISSION_SUMMARY_WORD_ITEM_COLOR + i] = ByteGetLe16(item + 2);
    w[MISSION_SUMMARY_WORD_ITEM_EXTRA + i] = item[4];
  }
  return true;
}
