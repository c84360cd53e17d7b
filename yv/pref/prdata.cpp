/*
 * Turns preferences into bytes and back in two forms: a versioned blob for the account or
 * character location, and a profile with named entries for the local one. A blob is a 16-bit
 * version followed by sections of tag, 16-bit length and content. PrefDataBuild runs one writer
 * per section; PrefDataLoad first raises an older blob step by step to the current version, then
 * WalkSections hands each section to its reader. Writers and readers mirror each other field by
 * field, so a layout change needs both sides, a new version number and an upgrade step. The path
 * override in s_localPath outlasts a call and decides which file the local load and save use.
 */
#include "yv/pref/prdata.h"

#include <cstdlib>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "base/services/bitstream.h"
#include "base/services/profile.h"
#include "base/services/upgrade.h"
#include "yv/pref/prapi_internal.h"

namespace {

const char16_t SECTION[] = u"Prefs";
constexpr uint32_t LOCAL_PATH_CHARS = 1024;
// Set by PrefLocalSetPath and read by LocalPath; while its first character is zero, the path comes
// from PREF_LOCAL_FILE_ID instead.
char16_t s_localPath[LOCAL_PATH_CHARS];

// ---- Writing ------------------------------------------------------------------------

void Put8(TArray<uint8_t> *out, uint32_t v) { out->Add((uint8_t)v); }
void Put16(TArray<uint8_t> *out, uint32_t v) { BytePutLe16(out->Grow(2), (uint16_t)v); }

// A section: tag and a length patched once the content is written.
uint32_t BeginSection(TArray<uint8_t> *out, char tag) {
  Put8(out, (uint8_t)tag);
  Put16(out, 0);
  // The offset of the first content byte, which EndSection needs. An offset still holds after the
  // array has grown, where a pointer into its storage might not.
  return out->Count();
}
// The length sits in the two bytes before the content and leaves out the three header bytes:
// content from offset 5 to 12 stores 7 at offset 3.
void EndSection(TArray<uint8_t> *out, uint32_t start) {
  BytePutLe16(out->Ptr() + start - 2, (uint16_t)(out->Count() - start));
}

// Bitmaps are built as 32-bit words covering the largest key.
struct Bitmap {
  uint32_t words[4];  // keys below 128
  uint32_t count;     // words in use
  // Count follows the largest key, not the number of keys: key 101 alone lands in word 3 and makes
  // count 4, so 16 bytes are written.
  void Set(uint32_t key) {
    ASSERT(key < 128);
    words[key / 32] |= 1u << (key % 32);
    if (key / 32 + 1 > count)
      count = key / 32 + 1;
  }
  // Little-endian words put key k at bit k % 8 of byte k / 8, which is how BitSet looks it up: key
  // 33 is bit 1 of word 1, and so bit 1 of byte 4.
  void Write(TArray<uint8_t> *out, uint32_t wordCount) const {
    for (uint32_t i = 0; i < wordCount; ++i)
      BytePutLe32(out->Grow(4), words[i]);
  }
};

// Two bitmaps of equal size: which keys exist, then which of them are on. The walk moves pos to
// the next flag of the location, so pos is also the index for PrefGetFlag.
void WriteFlags(uint32_t location, TArray<uint8_t> *out) {
  Bitmap present = {}, value = {};
  PrefFlagInfo info;
  for (uint32_t pos = 0; PrefWalkFlags(location, &pos, &info); ++pos) {
    present.Set(info.key);
    if (PrefGetFlag(pos))
      value.Set(info.key);
  }
  uint32_t start = BeginSection(out, 'f');
  // One byte count serves both bitmaps, so the value bitmap is written with the size of the
  // present one. Its own count can be smaller when the highest keys are off.
  Put8(out, present.count * 4);
  present.Write(out, present.count);
  value.Write(out, present.count);
  EndSection(out, start);
}

// Stores just the entries that differ from the defaults, as 16-bit index and value. ReadKeys fills
// the gaps from the current keys, so a load gives the saved set back only on top of the defaults.
void WriteKeys(TArray<uint8_t> *out) {
  uint32_t start = BeginSection(out, 'K');
  // The number of changed keys is known after the loop, so its place is remembered and patched
  // like a section length.
  uint32_t countAt = out->Count();
  Put16(out, 0);
  const uint32_t *keys = PrefGetKeys();
  const uint32_t *defaults = PrefGetDefaultKeys();
  uint32_t count = 0;
  for (uint32_t i = 0; i < KEYS; ++i) {
    if (keys[i] == defaults[i])
      continue;
    const uint32_t *keyPtr = &keys[i];
    ASSERT_MSG(*keyPtr <= 0xffff, "*keyPtr <= (word)-1");
    Put16(out, i);
    Put16(out, *keyPtr);
    ++count;
  }
  BytePutLe16(out->Ptr() + countAt, (uint16_t)count);
  EndSection(out, start);
}

// Strings carry no key: ReadStrings matches them by their order in the walk. Adding or moving a
// string of a location therefore changes the layout.
void WriteStrings(uint32_t location, TArray<uint8_t> *out) {
  uint32_t start = BeginSection(out, 's');
  PrefStringInfo info;
  for (uint32_t pos = 0; PrefWalkStrings(location, &pos, &info); ++pos) {
    const char16_t *text = PrefGetString(pos);
    // The count byte includes the terminator: 254 characters at most.
    uint32_t length = StrLen(text);
    if (length > 254)
      length = 254;
    Put8(out, length + 1);
    for (uint32_t i = 0; i < length; ++i)
      Put16(out, text[i]);
    Put16(out, 0);
  }
  EndSection(out, start);
}

// Picks the field width 4 << code, always with at least one bit to spare. 7 needs 3 bits and gets
// code 0 (4 bits), 8 needs 4 and gets code 1 (8 bits), 255 needs 8 and gets code 2 (16 bits), and
// 65535 needs 16 and gets code 3 (32 bits).
uint32_t WidthCode(uint32_t value) {
  uint32_t bits = 1;
  while (bits < 32 && (value >> bits))
    ++bits;
  return bits < 4 ? 0 : bits < 8 ? 1 : bits < 16 ? 2 : 3;
}

// Writes a presence bitmap, then for each key a 2-bit width code and the value in that width,
// packed without byte alignment. The stored form is written, the one PrefSetValueFromStored takes
// back.
void WriteValues(uint32_t location, TArray<uint8_t> *out) {
  Bitmap present = {};
  PrefValueInfo info;
  for (uint32_t pos = 0; PrefWalkValues(location, &pos, &info); ++pos)
    present.Set(info.key);
  uint32_t start = BeginSection(out, 'v');
  Put8(out, present.count * 4);
  present.Write(out, present.count);
  CBitWriter writer;
  writer.SetTarget(out);
  // A second pass in key order, because the reader has just the bitmap to tell whose value comes
  // next, and the walk goes by position.
  for (uint32_t key = 0; key < present.count * 32; ++key) {
    uint32_t index;
    if (!(present.words[key / 32] & (1u << (key % 32))) ||
        !PrefFindValueByKey(key, &index, &info))
      continue;
    uint32_t value = PrefGetValueStored(index);
    uint32_t code = WidthCode(value);
    writer.Write(2, code);
    writer.Write(4u << code, value);
  }
  // Has to come before EndSection: bits still waiting in the writer would otherwise miss the
  // section and its length.
  writer.Flush();
  EndSection(out, start);
}

// Same shape as the values, with a presence bitmap and then records in key order. A window that is
// left out is not touched by a load, so it keeps whatever state it had.
void WriteWindows(uint32_t location, TArray<uint8_t> *out) {
  Bitmap present = {};
  PrefWindowInfo info;
  PrefWindow window;
  // A shown window at its default placement state is left out.
  for (uint32_t pos = 0; PrefWalkWindows(location, &pos, &info); ++pos) {
    PrefGetWindow(pos, &window);
    if ((window.flags & 3) != 3)
      present.Set(info.key);
  }
  uint32_t start = BeginSection(out, 'w');
  Put8(out, present.count * 4);
  present.Write(out, present.count);
  for (uint32_t key = 0; key < present.count * 32; ++key) {
    uint32_t index;
    if (!(present.words[key / 32] & (1u << (key % 32))) ||
        !PrefFindWindowByKey(key, &index, &info))
      continue;
    PrefGetWindow(index, &window);
    PrefWindowWrite(&window, out);
  }
  EndSection(out, start);
}

// ---- Reading ------------------------------------------------------------------------

struct Reader {
  // The cursor must not pass end, since Left() turns the difference into an unsigned number. The
  // methods check before they move, and a failed call changes neither the cursor nor the output.
  const uint8_t *cursor;
  const uint8_t *end;
  uint32_t Left() const { return (uint32_t)(end - cursor); }
  bool Get8(uint32_t *v) {
    if (Left() < 1)
      return false;
    *v = *cursor++;
    return true;
  }
  bool Get16(uint32_t *v) {
    if (Left() < 2)
      return false;
    *v = ByteGetLe16(cursor);
    cursor += 2;
    return true;
  }
  // Hands out a pointer into the blob itself rather than a copy, so it is good for as long as the
  // blob's memory is.
  bool Take(uint32_t n, const uint8_t **p) {
    if (Left() < n)
      return false;
    *p = cursor;
    cursor += n;
    return true;
  }
};

bool BitSet(const uint8_t *bitmap, uint32_t key) { return (bitmap[key / 8] >> (key % 8)) & 1; }

// Both bitmaps are taken before a flag is set, so a section cut short changes nothing.
bool ReadFlags(uint32_t location, Reader *r) {
  uint32_t n;
  const uint8_t *present, *values;
  if (!r->Get8(&n) || !r->Take(n, &present) || !r->Take(n, &values))
    return false;
  for (uint32_t key = 0; key < 8 * n; ++key) {
    uint32_t index;
    PrefFlagInfo info;
    // The key may be unknown or belong to another location by now; such a flag is passed over and
    // the rest still apply.
    if (BitSet(present, key) && PrefFindFlagByKey(key, &index, &info) &&
        info.location == location)
      PrefSetFlagInternal(index, BitSet(values, key), false);
  }
  return true;
}

// Reads 'K' with 16-bit fields, or the older 'k' with a byte each for count, index and value. It
// works on a copy of the current keys and sets them in one go at the end.
bool ReadKeys(uint32_t location, Reader *r, bool legacy) {
  uint32_t block[KEYS];
  memcpy(block, PrefGetKeys(), sizeof(block));
  uint32_t count;
  if (!(legacy ? r->Get8(&count) : r->Get16(&count)))
    return false;
  uint32_t read = 0;
  for (; read < count; ++read) {
    uint32_t index, word;
    bool got = legacy ? r->Get8(&index) && r->Get8(&word) : r->Get16(&index) && r->Get16(&word);
    // Checked before the write to block, which has KEYS entries. After a bad entry the ones read
    // so far are still applied, and the count mismatch reports the damage.
    if (!got || index >= KEYS)
      break;
    block[index] = word;
  }
  // For another location the entries are read to move the cursor along and then dropped.
  if (location == PREF_LOCATION_ACCT)
    PrefSetKeysInternal(block, false);
  return read == count;
}

// Expects one counted string for each string of the location, in walk order. With fewer in the
// blob, the next section's tag would be taken for a count.
bool ReadStrings(uint32_t location, Reader *r) {
  PrefStringInfo info;
  for (uint32_t pos = 0; PrefWalkStrings(location, &pos, &info); ++pos) {
    uint32_t n;
    const uint8_t *p;
    if (!r->Get8(&n))
      return false;
    // A zero count has not even a terminator; the string keeps its current text.
    if (!n)
      continue;
    if (!r->Take(2 * n, &p))
      return false;
    char16_t text[PREF_STRING_CHARS];
    for (uint32_t i = 0; i < n; ++i)
      text[i] = ByteGetLe16(p + 2 * i);
    text[n < PREF_STRING_CHARS ? n : PREF_STRING_CHARS - 1] = 0;  // n counts the terminator
    PrefSetStringInternal(pos, text, false);
  }
  return true;
}

// Unpacks what WriteValues packed. The bit reader is given all the remaining bytes, because the
// size of the packed values follows from the width codes alone.
bool ReadValues(uint32_t location, Reader *r) {
  uint32_t n;
  const uint8_t *present;
  if (!r->Get8(&n))
    return false;
  if (!n)
    return true;
  if (!r->Take(n, &present))
    return false;
  CBitReader bits;
  bits.Init(r->cursor, r->Left());
  for (uint32_t key = 0; key < 8 * n; ++key) {
    if (!BitSet(present, key))
      continue;
    uint32_t code = bits.Read(2);
    uint32_t value = bits.Read(4u << code);
    // Checked before the value is used, so one made up from missing bits is not applied.
    if (bits.Error())
      return false;
    // The bits are already consumed here, so an unknown key or one of another location is dropped
    // without shifting the values after it.
    uint32_t index;
    PrefValueInfo info;
    if (PrefFindValueByKey(key, &index, &info) && info.location == location)
      PrefSetValueFromStored(index, value, false);
  }
  // The bit reader keeps its own position. Without this step the next section tag would be read
  // out of the packed values.
  r->cursor += bits.BytesRead();
  return true;
}

bool ReadWindows(uint32_t location, Reader *r) {
  uint32_t n;
  const uint8_t *present;
  if (!r->Get8(&n))
    return false;
  if (!n)
    return true;
  if (!r->Take(n, &present))
    return false;
  for (uint32_t key = 0; key < 8 * n; ++key) {
    if (!BitSet(present, key))
      continue;
    // Each set bit owns a record, so it is read even if the window then turns out to be unknown;
    // skipping it would misplace the following ones.
    PrefWindow window;
    if (!PrefWindowRead(&r->cursor, r->end, &window))
      return false;
    uint32_t index;
    PrefWindowInfo info;
    if (PrefFindWindowByKey(key, &index, &info) && info.location == location)
      PrefSetWindowInternal(index, &window, false);
  }
  return true;
}

// Applies the sections; false when one is damaged.
bool WalkSections(uint32_t location, const uint8_t *data, uint32_t bytes) {
  // Starts behind the version, so the caller must make sure of at least two bytes.
  Reader r = {data + 2, data + bytes};
  while (r.Left() >= 1) {
    uint32_t tag = *r.cursor++;
    uint32_t length;
    if (!r.Get16(&length))
      return false;
    bool ok;
    // The readers of known tags go by their content, not by length, and must leave the cursor
    // exactly at the next tag.
    switch (tag) {
      case 'f': ok = ReadFlags(location, &r); break;
      case 'K': ok = ReadKeys(location, &r, false); break;
      case 'k': ok = ReadKeys(location, &r, true); break;
      case 's': ok = ReadStrings(location, &r); break;
      case 'v': ok = ReadValues(location, &r); break;
      case 'w': ok = ReadWindows(location, &r); break;
      // For an unknown tag the length is the one way to find the next section.
      default: {
        const uint8_t *skipped;
        ok = r.Take(length, &skipped);
        break;
      }
    }
    if (!ok)
      return false;
  }
  return true;
}

// ---- Upgrades -----------------------------------------------------------------------

bool StartUpgrade(uint32_t bytes, const void *data, uint32_t from, TArray<uint8_t> *out,
                  Reader *r) {
  r->cursor = (const uint8_t *)data;
  r->end = r->cursor + bytes;
  uint32_t version;
  // Each step accepts just the version it was written for and puts the next one in front of its
  // output.
  if (!r->Get16(&version) || version != from)
    return false;
  Put16(out, from + 1);
  return true;
}

bool Copy(Reader *r, uint32_t n, TArray<uint8_t> *out) {
  const uint8_t *p;
  if (!r->Take(n, &p))
    return false;
  out->Append(p, n);
  return true;
}

// u8 count and count pairs of bytes.
bool CopyCounted(Reader *r, uint32_t unit, TArray<uint8_t> *out) {
  uint32_t count;
  if (!r->Get8(&count))
    return false;
  Put8(out, count);
  // The unit fits several layouts: index and value bytes of a key, the two bytes of a character,
  // or one byte each of the present and value bitmaps.
  return Copy(r, unit * count, out);
}

// Size of a record judged by its first byte, matching PrefWindowWrite: the flag byte plus 2 bytes
// for a short pair or 4 for a long one. 0x60 gives 5, 0x20 gives 7 and 0 gives 9.
uint32_t PackedRecordBytes(uint32_t flagByte) {
  return 1 + ((flagByte & 0x20) ? 2 : 4) + ((flagByte & 0x40) ? 2 : 4);
}

// Sections have no length here, so an unknown tag ends the upgrade: there is no telling where the
// next section starts.
bool Acct1To2(uint32_t bytes, const void *data, void *, TArray<uint8_t> *out) {
  Reader r;
  if (!StartUpgrade(bytes, data, 1, out, &r))
    return false;
  uint32_t tag;
  while (r.Get8(&tag)) {
    Put8(out, tag);
    if (tag == 'f') {
      uint32_t x;
      if (!r.Get16(&x))
        return false;
      // The one word becomes a present and a value word. 0x78 marks keys 3 to 6, and key 6 is
      // inverted: 0x0030 gives the value 0x0070, with key 3 off and 4, 5 and 6 on.
      Put16(out, 0x78);
      Put16(out, ((~x) & 0x40) | (x & 0x38));
    } else if (tag == 'k') {
      if (!CopyCounted(&r, 2, out))
        return false;
    } else {
      return false;
    }
  }
  return true;
}

bool Acct2To3(uint32_t bytes, const void *data, void *, TArray<uint8_t> *out) {
  Reader r;
  if (!StartUpgrade(bytes, data, 2, out, &r))
    return false;
  uint32_t tag;
  while (r.Get8(&tag)) {
    Put8(out, tag);
    if (tag == 'f') {
      // Adds the bitmap size in front of the two words. 'f' 78 00 70 00 becomes 'f' 02 78 00 70
      // 00.
      Put8(out, 2);
      if (!Copy(&r, 4, out))
        return false;
    } else if (tag == 'k') {
      if (!CopyCounted(&r, 2, out))
        return false;
    } else {
      return false;
    }
  }
  return true;
}

bool Acct3To4(uint32_t bytes, const void *data, void *, TArray<uint8_t> *out) {
  Reader r;
  if (!StartUpgrade(bytes, data, 3, out, &r))
    return false;
  uint32_t tag;
  while (r.Get8(&tag)) {
    // From here on sections have a length, patched by EndSection once the content is copied: 'f'
    // 02 78 00 70 00 becomes 'f' 05 00 02 78 00 70 00.
    uint32_t start = BeginSection(out, (char)tag);
    if (tag == 'f' || tag == 's') {
      if (!CopyCounted(&r, 2, out))
        return false;
    } else if (tag == 'k') {
      if (!CopyCounted(&r, 2, out))
        return false;
    } else if (tag == 'w') {
      uint32_t n;
      const uint8_t *bitmap;
      if (!r.Get8(&n) || !r.Take(n, &bitmap))
        return false;
      Put8(out, n);
      out->Append(bitmap, n);
      for (uint32_t key = 0; key < 8 * n; ++key) {
        if (!BitSet(bitmap, key))
          continue;
        // At least one byte must be left before the flag byte can be read for the record size.
        // With the size checked here, the Copy below cannot fail.
        if (r.Left() < 1 || r.Left() < PackedRecordBytes(*r.cursor))
          return false;
        uint32_t recordStart = out->Count();
        Copy(&r, PackedRecordBytes(*r.cursor), out);
        // These windows were shown by mistake in older versions.
        uint32_t index;
        PrefWindowInfo info;
        // The range is over window indexes, not keys, hence the lookup. Clearing bit 0 of the
        // copied flag byte hides the window.
        if (PrefFindWindowByKey(key, &index, &info) && index >= 44 && index <= 72)
          (*out)[recordStart] &= ~1u;
      }
    } else {
      return false;
    }
    EndSection(out, start);
  }
  return true;
}

// The layout stays the same in these steps; the version still matters to ResetWindowsOfVersion.
bool AcctBumpVersion(uint32_t bytes, const void *data, void *, TArray<uint8_t> *out) {
  if (bytes < 2)
    return false;
  Put16(out, ByteGetLe16((const uint8_t *)data) + 1);
  out->Append((const uint8_t *)data + 2, bytes - 2);
  return true;
}

bool Char2To3(uint32_t bytes, const void *data, void *, TArray<uint8_t> *out) {
  Reader r;
  uint32_t b;
  if (!StartUpgrade(bytes, data, 2, out, &r) || !r.Get8(&b))
    return false;
  Put8(out, 'f');
  // Spreads bits 0 to 2 of the old byte over keys 3 to 5: 7 becomes 0x38.
  Put16(out, ((b & 1) ? 0x08 : 0) | ((b & 2) ? 0x10 : 0) | ((b & 4) ? 0x20 : 0));
  // The rest is index and value bytes without a count. An odd last byte is dropped.
  uint32_t pairs = r.Left() / 2;
  if (pairs > 0xff)
    return false;  // would not fit the count byte
  if (pairs) {
    Put8(out, 'k');
    Put8(out, pairs);
    Copy(&r, 2 * pairs, out);
  }
  return true;
}

bool Char3To4(uint32_t bytes, const void *data, void *, TArray<uint8_t> *out) {
  Reader r;
  if (!StartUpgrade(bytes, data, 3, out, &r))
    return false;
  uint32_t tag;
  while (r.Get8(&tag)) {
    Put8(out, tag);
    if (tag == 'f') {
      uint32_t x;
      if (!r.Get16(&x))
        return false;
      Put16(out, x);
      // The word serves as present and value bitmap alike, so a flag that was off counts as absent
      // and keeps its current setting on load.
      Put16(out, x);
    } else if (tag == 'k') {
      if (!CopyCounted(&r, 2, out))
        return false;
    } else {
      return false;
    }
  }
  return true;
}

bool Char4To5(uint32_t bytes, const void *data, void *, TArray<uint8_t> *out) {
  Reader r;
  if (!StartUpgrade(bytes, data, 4, out, &r))
    return false;
  uint32_t tag;
  while (r.Get8(&tag)) {
    if (tag == 'f') {
      Put8(out, 'f');
      // The content length: one size byte and the two 16-bit bitmaps.
      Put16(out, 5);
      Put8(out, 2);
      if (!Copy(&r, 4, out))
        return false;
    } else if (tag == 'k') {
      // Keys are stepped over and not written, so they do not reach the current form.
      uint32_t count;
      const uint8_t *p;
      if (!r.Get8(&count) || !r.Take(2 * count, &p))
        return false;
    } else if (tag == 'w') {
      uint32_t count;
      if (!r.Get8(&count))
        return false;
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *p;
        // An entry is one byte followed by a packed record, so the flag byte is the second one.
        // With 0x61 there the entry takes 1 + 5 = 6 bytes.
        if (r.Left() < 2 || !r.Take(1 + PackedRecordBytes(r.cursor[1]), &p))
          return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// Indexed by the version a step starts from: entry 3 leads from 3 to 4. A null entry is a version
// without an upgrade. A new blob version needs one more entry at the end.
const VersionUpgradeProc ACCT_UPGRADES[PREF_ACCT_BLOB_VERSION] = {
    nullptr, Acct1To2, Acct2To3, Acct3To4, AcctBumpVersion, AcctBumpVersion, AcctBumpVersion,
    AcctBumpVersion};
const VersionUpgradeProc CHAR_UPGRADES[PREF_CHAR_BLOB_VERSION] = {nullptr, nullptr, Char2To3,
                                                                  Char3To4, Char4To5};

// Windows whose meaning changed with a version: reset after loading a blob
// of that version, each version only its own.
void ResetWindowsOfVersion(uint32_t version) {
  static const struct {
    uint32_t version;
    uint32_t window;
  } RESETS[] = {{4, 18}, {4, 56}, {5, 7}, {6, 73}, {7, 55}};
  for (const auto &reset : RESETS) {
    if (reset.version != version)
      continue;
    PrefWindow def;
    PrefGetDefaultWindow(reset.window, &def);
    PrefSetWindowInternal(reset.window, &def, false);
  }
}

// The result may point into idPath, so the caller's buffer has to live as long as the path is in
// use.
const char16_t *LocalPath(char16_t idPath[FILE_ID_PATH_CHARS]) {
  if (s_localPath[0])
    return s_localPath;
  FileIdToPath(PREF_LOCAL_FILE_ID, idPath);
  return idPath;
}

}  // namespace

// ---- Blobs --------------------------------------------------------------------------

void PrefDataBuild(uint32_t location, TArray<uint8_t> *blob) {
  ASSERT(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR);
  blob->Clear();
  Put16(blob, location == PREF_LOCATION_ACCT ? PREF_ACCT_BLOB_VERSION : PREF_CHAR_BLOB_VERSION);
  // The account gives the tags f, K, s, v, w; the character has no K section, as keys belong to
  // the account.
  WriteFlags(location, blob);
  if (location == PREF_LOCATION_ACCT)
    WriteKeys(blob);
  WriteStrings(location, blob);
  WriteValues(location, blob);
  WriteWindows(location, blob);
}

void PrefDataSave(uint32_t location) {
  ASSERT_MSG(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
             "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
  TArray<uint8_t> blob(256);
  PrefDataBuild(location, &blob);
  if (location == PREF_LOCATION_ACCT)
    PrefGetHooks()->sendAccountBlob(blob.Count(), blob.Ptr());
  else
    PrefGetHooks()->sendCharacterBlob(blob.Count(), blob.Ptr());
}

void PrefDataLoad(uint32_t location, uint32_t bytes, const uint8_t data[]) {
  uint32_t current;
  const VersionUpgradeProc *upgrades;
  switch (location) {
    case PREF_LOCATION_ACCT: current = PREF_ACCT_BLOB_VERSION; upgrades = ACCT_UPGRADES; break;
    case PREF_LOCATION_CHAR: current = PREF_CHAR_BLOB_VERSION; upgrades = CHAR_UPGRADES; break;
    default: ASSERT_ALWAYS("No valid case for switch variable 'location'"); return;
  }
  // Even an empty blob holds its two version bytes.
  if (!data || bytes < 2)
    return;
  uint32_t version = ByteGetLe16(data);
  if (version > current) {
    LogMsg(1, u"Pref: blob of location %u has version %u, newer than %u; ignored", location,
           version, current);
    return;
  }
  // Declared out here because data points into it after an upgrade and is still read by
  // WalkSections.
  TArray<uint8_t> upgraded;
  if (version < current) {
    if (VersionUpgradeApply(bytes, data, version, current, upgrades, nullptr, &upgraded) !=
        current) {
      LogMsg(1, u"Pref: blob of location %u and version %u cannot be upgraded; ignored",
             location, version);
      return;
    }
    const uint8_t *filteredVersionPtr = upgraded.Ptr();
    ASSERT(filteredVersionPtr);
    ASSERT_MSG(upgraded.Count() >= 2 && ByteGetLe16(filteredVersionPtr) == current,
               "*filteredVersionPtr == version");
    data = upgraded.Ptr();
    bytes = upgraded.Count();
  }
  if (!WalkSections(location, data, bytes)) {
    LogMsg(1, u"Pref: blob of location %u is damaged; the rest of it is ignored", location);
    return;
  }
  // Uses the version the blob came with, which the upgrade leaves unchanged in this variable. It
  // runs after the walk, or the blob's own window records would overwrite the defaults.
  if (location == PREF_LOCATION_ACCT)
    ResetWindowsOfVersion(version);
}

// ---- Window records -----------------------------------------------------------------

namespace {

// Clamps before rounding. NaN fails the first comparison, and its negation turns that into the
// lower limit too.
int16_t Coordinate(float p) {
  // Out-of-range coordinates cannot come from a window on a screen; keep
  // them from the rounding's range check.
  if (!(p > -0x1fffff))
    p = -0x1fffff;
  if (p > 0x1fffff)
    p = 0x1fffff;
  return (int16_t)MathRoundToInt(p);
}

// One pair: bit "start" says the first coordinate leads, bit "end" the
// second; otherwise the second is stored as a sum.
void PackPair(float a, float b, bool start, bool end, int16_t *x, int16_t *w) {
  // Rounding comes first, so the stored width is the distance between the rounded ends. (10, 40)
  // with start gives 10 and 30, (50, 20) with end gives 20 and 30, and (10, 20) with neither gives
  // 10 and 30. Start wins when both are set.
  int16_t ra = Coordinate(a), rb = Coordinate(b);
  if (start) {
    *x = ra;
    *w = (int16_t)(rb - ra);
  } else if (end) {
    *x = rb;
    *w = (int16_t)(ra - rb);
  } else {
    *x = ra;
    *w = (int16_t)(ra + rb);
  }
  // The reader takes this field as unsigned: -45 would come back as 65491.
  if (*w < 0)
    *w = 0;
}

// The short form holds x as a signed and w as an unsigned byte; x may run from -126 to 126 and w
// from 0 to 254.
bool IsShort(int16_t x, int16_t w) { return (uint16_t)w < 255 && abs(x) < 127; }

// Undoes PackPair with the same three cases in the same order: 10 and 30 give (10, 40), (40, 10)
// or (10, 20).
void UnpackPair(float x, float w, bool start, bool end, float *a, float *b) {
  if (start) {
    *a = x;
    *b = x + w;
  } else if (end) {
    *b = x;
    *a = x + w;
  } else {
    *a = x;
    *b = w - x;
  }
}

bool ReadPair(Reader *r, bool isShort, float *x, float *w) {
  const uint8_t *p;
  if (isShort) {
    if (!r->Take(2, &p))
      return false;
    *x = (float)(int8_t)p[0];
    *w = (float)p[1];
  } else {
    if (!r->Take(4, &p))
      return false;
    *x = (float)(int16_t)ByteGetLe16(p);
    *w = (float)ByteGetLe16(p + 2);
  }
  return true;
}

}  // namespace

// Layout: flag byte, then the pair from p1 and p3, then the pair from p2 and p4. Each pair chooses
// its short or long form on its own.
void PrefWindowWrite(const PrefWindow *window, TArray<uint8_t> *bytes) {
  uint32_t f = window->flags;
  int16_t x, w, y, h;
  PackPair(window->p1, window->p3, f & 4, f & 16, &x, &w);
  PackPair(window->p2, window->p4, f & 8, f & 32, &y, &h);
  bool shortX = IsShort(x, w), shortY = IsShort(y, h);
  // Bit 0 stays, flag bits 2 to 5 move down to 1 to 4, and bits 5 and 6 mark the short pairs. Flag
  // bit 1 is not stored. Flags 0x15 with two short pairs give 0x6b.
  Put8(bytes, (f & 1) | ((f >> 1) & 0x1e) | (shortX ? 0x20 : 0) | (shortY ? 0x40 : 0));
  if (shortX) {
    Put8(bytes, (uint8_t)(int8_t)x);
    Put8(bytes, (uint8_t)w);
  } else {
    Put16(bytes, (uint16_t)x);
    Put16(bytes, (uint16_t)w);
  }
  if (shortY) {
    Put8(bytes, (uint8_t)(int8_t)y);
    Put8(bytes, (uint8_t)h);
  } else {
    Put16(bytes, (uint16_t)y);
    Put16(bytes, (uint16_t)h);
  }
}

bool PrefWindowRead(const uint8_t **cursor, const uint8_t *end, PrefWindow *window) {
  // Works on its own cursor; the caller's cursor and window are written after both pairs have been
  // read, so a failure leaves them alone.
  Reader r = {*cursor, end};
  uint32_t flagByte;
  float x, w, y, h;
  if (!r.Get8(&flagByte) || !ReadPair(&r, flagByte & 0x20, &x, &w) ||
      !ReadPair(&r, flagByte & 0x40, &y, &h))
    return false;
  uint32_t f = (flagByte & 1) | ((flagByte & 0x1e) << 1);
  window->flags = f;
  UnpackPair(x, w, f & 4, f & 16, &window->p1, &window->p3);
  UnpackPair(y, h, f & 8, f & 32, &window->p2, &window->p4);
  *cursor = r.cursor;
  return true;
}

// ---- Local profile --------------------------------------------------------------------

void PrefLocalSetPath(const char16_t *path) {
  // The path is copied, so the caller's string need not outlive the call.
  StrCopy(s_localPath, path ? path : u"", LOCAL_PATH_CHARS);
}

void PrefLocalLoad() {
  char16_t idPath[FILE_ID_PATH_CHARS];
  HProfile profile = ProfileCreate();
  if (!ProfileLoadFile(profile, LocalPath(idPath))) {
    HandleClose(profile);
    return;
  }
  PrefFlagInfo flag;
  // The current setting is passed as the fallback, so an entry missing from the file leaves it as
  // it is.
  for (uint32_t pos = 0; PrefWalkFlags(PREF_LOCATION_LOCAL, &pos, &flag); ++pos)
    PrefSetFlagInternal(
        pos, ProfileGetUnsigned(profile, SECTION, flag.name, PrefGetFlag(pos), 0), false);
  // Enums have no location and no blob section; the local profile alone carries them, as an index
  // into the choices.
  for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref) {
    const PrefEnumInfo *info = PrefGetEnumInfo(pref);
    uint32_t index = ProfileGetUnsigned(profile, SECTION, info->name, PrefGetEnumIndex(pref), 0);
    // The file is outside input: an index beyond the choices keeps the
    // current choice rather than reading past the list.
    if (!PrefSetEnumIndex(pref, index, false))
      LogMsg(2, u"Pref: %s = %u is not a choice (0 to %u); kept %u", info->name, index,
             info->count - 1, PrefGetEnumIndex(pref));
  }
  PrefValueInfo value;
  for (uint32_t pos = 0; PrefWalkValues(PREF_LOCATION_LOCAL, &pos, &value); ++pos)
    PrefSetValueFromStored(
        pos, ProfileGetUnsigned(profile, SECTION, value.name, PrefGetValueStored(pos), 0), false);
  PrefStringInfo string;
  for (uint32_t pos = 0; PrefWalkStrings(PREF_LOCATION_LOCAL, &pos, &string); ++pos)
    PrefSetStringInternal(
        pos, ProfileGetString(profile, SECTION, string.name, PrefGetString(pos), 0), false);
  HandleClose(profile);
}

void PrefLocalSave() {
  char16_t idPath[FILE_ID_PATH_CHARS];
  // Filled from scratch with the current settings; the existing file is not loaded first.
  HProfile profile = ProfileCreate();
  PrefFlagInfo flag;
  for (uint32_t pos = 0; PrefWalkFlags(PREF_LOCATION_LOCAL, &pos, &flag); ++pos)
    ProfileSetUnsigned(profile, SECTION, flag.name, PrefGetFlag(pos) ? 1 : 0, 0);
  for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref)
    ProfileSetUnsigned(profile, SECTION, PrefGetEnumInfo(pref)->name, PrefGetEnumIndex(pref), 0);
  PrefValueInfo value;
  for (uint32_t pos = 0; PrefWalkValues(PREF_LOCATION_LOCAL, &pos, &value); ++pos)
    ProfileSetUnsigned(profile, SECTION, value.name, PrefGetValue(pos), 0);
  PrefStringInfo string;
  for (uint32_t pos = 0; PrefWalkStrings(PREF_LOCATION_LOCAL, &pos, &string); ++pos)
    ProfileSetString(profile, SECTION, string.name, PrefGetString(pos), 0);
  // A failure is logged and goes no further: the caller gets no result, and the handle is closed
  // either way.
  if (!ProfileSave(profile, LocalPath(idPath)))
    LogMsg(2, u"Failed to write preferences file to archive.");
  HandleClose(profile);
}
