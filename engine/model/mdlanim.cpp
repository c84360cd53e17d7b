// Chunk 3001 (skeleton and animation) into chunk 4001: key times and
// rotations expanded, sequence records widened, sound effects bound to
// sequence indices, and the sequences of named animation files merged in.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/rtl/log.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdldecomp_internal.h"

namespace {

// Byte sizes of the stored and the written layouts. A sequence grows by one byte because a
// skeleton index goes in front, 0 for the model's own sequences, so an id stored at byte 0 is read
// at byte 1 after widening.
enum : uint32_t {
  ANIM_HEADER_BYTES = 44,
  ANIM_BLOATED_HEADER_BYTES = 88,
  STORED_SEQUENCE_BYTES = 22,
  SEQUENCE_BYTES = 23,
  SOUND_EFFECT_ANY_SEQUENCE = 0xD3BDF2C9u,
};

// Bits of the header word at byte 8, each telling that its section is present. Their values do not
// give a section's place in the chunk: the times (0x100) are stored before the key tracks (0x20),
// and 0x80 comes near the end.
enum : uint32_t {
  SECTION_ACTION_POINTS = 0x08,
  SECTION_TRACKS = 0x10,
  SECTION_KEY_TRACKS = 0x20,
  SECTION_0x40 = 0x40,
  SECTION_0x80 = 0x80,
  SECTION_TIMES = 0x100,
  SECTION_SOUND_EFFECTS = 0x200,
  SECTION_0x400 = 0x400,
  SECTION_0x800 = 0x800,
  SECTION_0x1000 = 0x1000,
  SECTION_0x2000 = 0x2000,
  SECTION_0x4000 = 0x4000,
  SECTION_PAIRS = 0x8000,
};

// n records {u32, u32 m, m x unit} as stored.
bool CopyCounted(MdlCursor *cur, uint32_t n, uint32_t headBytes, uint32_t countOffset,
                 uint32_t unit, TArray<uint8_t> *out) {
  // The start is remembered so that the whole span can be copied once at the end; a record cut
  // short adds nothing to `out`. The count is widened to 64 bits before the product, which could
  // otherwise wrap to a small size.
  const uint8_t *start = cur->p;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t *head = cur->Take(headBytes);
    if (!head || !cur->Take((uint64_t)ByteGetLe32(head + countOffset) * unit))
      return false;
  }
  MdlAppend(out, start, (uint64_t)(cur->p - start));
  return true;
}

// A delta-delta run of `count` key times straight into the output.
bool Times(MdlCursor *cur, uint32_t count, TArray<uint8_t> *out) {
  // Both callers pass 16-bit counts, so count * 4 cannot overflow. When decoding fails the grown
  // bytes stay in the array, and the buffer is of no further use.
  uint8_t *o = out->Grow(count * 4);
  return ExpandUnsignedDeltaDeltaVLEToDword(&o, &cur->p, cur->end, count);
}

bool Values(MdlCursor *cur, uint32_t count, TArray<uint8_t> *out) {
  const uint8_t *data = cur->Take((uint64_t)count * 12);
  if (data)
    MdlAppend(out, data, (uint64_t)count * 12);
  return data != nullptr;
}

}  // namespace

// Heads and keys go to separate buffers because the written chunk holds the heads of all tracks
// before the first key. A key block is 6 bytes of counts, then 16 bytes per `a` key, 20 per
// rotation and 16 per `b` key: a = 2, r = 1, b = 0 gives 6 + 32 + 20 = 58. The counts stay with
// the keys since a reader needs them to find the next block.
bool MdlDecompAnimTracks(MdlCursor *cur, uint32_t n, TArray<uint8_t> *heads,
                         TArray<uint8_t> *keys) {
  for (uint32_t t = 0; t < n; ++t) {
    const uint8_t *head = cur->Take(22);
    if (!head)
      return false;
    uint32_t a = ByteGetLe16(head + 16), r = ByteGetLe16(head + 18), b = ByteGetLe16(head + 20);
    MdlAppend(heads, head, 16);
    MdlAppend(keys, head + 16, 6);
    if (!Times(cur, a, keys) || !Values(cur, a, keys))
      return false;
    // Fetched after the `a` keys are in, as each append may move the array.
    uint8_t *o = keys->Grow(r * 20);
    if (!MdlDecompRotationKeys(&o, &cur->p, cur->end, r))
      return false;
    if (!Times(cur, b, keys) || !Values(cur, b, keys))
      return false;
  }
  return true;
}

// The same split without rotations: a head of 20 bytes, and a key block of 4 + 16 * c1 + 16 * c2
// bytes.
bool MdlDecompKeyTracks(MdlCursor *cur, uint32_t n, TArray<uint8_t> *heads,
                        TArray<uint8_t> *keys) {
  for (uint32_t t = 0; t < n; ++t) {
    const uint8_t *head = cur->Take(24);
    if (!head)
      return false;
    uint32_t c1 = ByteGetLe16(head + 20), c2 = ByteGetLe16(head + 22);
    MdlAppend(heads, head, 20);
    MdlAppend(keys, head + 20, 4);
    if (!Times(cur, c1, keys) || !Values(cur, c1, keys) || !Times(cur, c2, keys) ||
        !Values(cur, c2, keys))
      return false;
  }
  return true;
}

namespace {

// A sound effect whose sequence has been resolved to an index. `k` is widened from a byte, so the
// part written after the index takes 4 + 4 + 4 + 6 = 18 bytes.
struct SoundEffect {
  uint32_t index;
  float f0;
  uint32_t k;
  float f1;
  uint16_t e[3];
};

// The intermediate 21-byte records: f32 F0, u32 sequence, u16 variant,
// byte K, f32 F1, three u16.
bool SoundEffects(MdlCursor *cur, TArray<uint8_t> *records, uint32_t *count,
                  const uint8_t **trailer, uint32_t *trailerCount) {
  uint32_t w, m;
  if (!cur->U32(&w) || !cur->U32(&m))
    return false;
  // The low 16 bits are the record count and bit 16 selects the wide layout: 0x10002 announces two
  // records of 21 bytes.
  uint32_t n = w & 0xFFFF;
  bool wide = w & 0x10000;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t *r = cur->Take(wide ? 21 : 20);
    if (!r)
      return false;
    if (wide) {
      MdlAppend(records, r, 21);
    } else {
      // The narrow record has a one-byte variant. Widening it gives 8 + 2 + 11 = 21 bytes, so that
      // binding deals with a single layout.
      MdlAppend(records, r, 8);
      MdlAppend16(records, r[8]);
      MdlAppend(records, r + 9, 11);
    }
  }
  *trailer = cur->Take((uint64_t)m * 12);
  *count = n;
  *trailerCount = m;
  // The trailer points into the chunk itself and is not a copy; the input must stay in place until
  // the effects are bound.
  return *trailer != nullptr;
}

}  // namespace

void MdlDecompBindSoundEffects(const char16_t *name, uint32_t seqCount, const uint8_t *sequences,
                               const TArray<uint8_t> &records, uint32_t count,
                               const uint8_t *trailer, uint32_t trailerCount,
                               TArray<uint8_t> *out, uint8_t *header) {
  std::vector<SoundEffect> bound;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *r = records.Ptr() + 21 * (size_t)i;
    uint32_t id = ByteGetLe32(r + 4), variant = ByteGetLe16(r + 8);
    // Finds the first sequence with this id, which needs the ids in ascending order. The variant
    // then counts on from there: among ids 3, 7, 7, 7, id 7 with variant 2 gives lo = 1 and
    // candidate 3, while variant 3 gives 4 and is out of range.
    uint32_t lo = 0, hi = seqCount;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (ByteGetLe32(sequences + (size_t)mid * SEQUENCE_BYTES + 1) < id)
        lo = mid + 1;
      else
        hi = mid;
    }
    uint64_t candidate = (uint64_t)lo + variant;
    SoundEffect fx;
    memcpy(&fx.f0, r, 4);
    fx.k = r[10];
    memcpy(&fx.f1, r + 11, 4);
    for (int e = 0; e < 3; ++e)
      fx.e[e] = ByteGetLe16(r + 15 + 2 * e);
    if (candidate < seqCount &&
        ByteGetLe32(sequences + (size_t)candidate * SEQUENCE_BYTES + 1) == id) {
      fx.index = (uint32_t)candidate;
    } else if (id == SOUND_EFFECT_ANY_SEQUENCE) {
      // This index lies above every 16-bit sequence index, so these effects sort behind those.
      // With F0 cleared they compare equal among themselves and keep their stored order.
      fx.index = 0x10000;
      fx.f0 = 0;
    } else {
      // An effect without its sequence is logged and left out without failing the chunk, so fewer
      // than `count` may be written.
      char16_t display[MDL_DISPLAY_NAME_CHARS];
      MdlDecompDisplayName(name, display, MDL_DISPLAY_NAME_CHARS);
      LogMsgA(2, "Model (%S): Sound effect missing sequence %u:%u", display, id, variant);
      continue;
    }
    bound.push_back(fx);
  }
  auto signedBits = [](float f) {
    int32_t v;
    memcpy(&v, &f, 4);
    return v;
  };
  // Comparing the bits as integers gives a strict order even for a NaN, which the sort depends on.
  // Negative values come before positive ones, but of two negatives the one nearer zero comes
  // first.
  std::stable_sort(bound.begin(), bound.end(), [&](const SoundEffect &a, const SoundEffect &b) {
    if (a.index != b.index)
      return a.index < b.index;
    return signedBits(a.f0) < signedBits(b.f0);
  });
  // All indices come first as one array, then the 18-byte bodies in the same order.
  for (const SoundEffect &fx : bound)
    MdlAppend32(out, fx.index);
  for (const SoundEffect &fx : bound) {
    MdlAppendFloat(out, fx.f0);
    MdlAppend32(out, fx.k);
    MdlAppendFloat(out, fx.f1);
    for (int e = 0; e < 3; ++e)
      MdlAppend16(out, fx.e[e]);
  }
  MdlAppend(out, trailer, (uint64_t)trailerCount * 12);
  // The counts go to the caller's header, so binding must be done before that header is copied
  // into the chunk.
  BytePutLe32(header + 64, (uint32_t)bound.size());
  BytePutLe32(header + 68, trailerCount);
}

// Reads the sections in stored order into buffers of their own, since chunk 4001 has them in
// another order, then merges the named files, binds the sound effects and writes everything out.
// On a false return `out` and `cylinders` may already hold part of the result.
bool MdlDecompAnimation(const uint8_t *start, const uint8_t *end, TArray<uint8_t> *out,
                        const char16_t *name, uint32_t *classFlags, uint32_t *cylinderCount,
                        HRiff stored, TArray<uint8_t> *cylinders, uint32_t *animFileCount,
                        TArray<char16_t> *animNames) {
  ASSERT(classFlags && cylinderCount && cylinders);
  *classFlags = 0;
  *cylinderCount = 0;
  // A chunk of at most four bytes counts as no animation: it succeeds with zero flags and
  // cylinders, and `*animFileCount` is not written.
  if (!start || end - start <= 4)
    return true;
  MdlCursor cur = {start, end};
  const uint8_t *h = cur.Take(ANIM_HEADER_BYTES);
  if (!h)
    return false;
  *classFlags = ByteGetLe32(h + 28);
  uint32_t flags = ByteGetLe32(h + 8), N = ByteGetLe32(h + 20), seqCount = ByteGetLe32(h + 24);
  if (!seqCount)
    return false;

  // The header is kept apart until the end: its counts come from every
  // section.
  uint8_t header[ANIM_BLOATED_HEADER_BYTES] = {};
  // Bytes 44 to 87 stay zero until a section fills them, so the count of an absent section reads
  // as 0.
  memcpy(header, h, ANIM_HEADER_BYTES);
  // An offset and not a pointer, because the array may move as the sections are appended.
  uint32_t base = out->Count();
  out->Grow(ANIM_BLOATED_HEADER_BYTES);
  const uint8_t *cyl = cur.Take((uint64_t)N * 16);
  if (!cyl)
    return false;
  MdlAppend(out, cyl, (uint64_t)N * 16);
  MdlAppend(cylinders, cyl, (uint64_t)N * 16);
  *cylinderCount = N;

  TArray<uint8_t> trackHeads, trackKeys, times, sequences, s4000, soundRecords, keyHeads, keys,
      s40, s400, s800, s2000, s1000, pairs, s80;
  uint32_t n, second, timeCount = 0, soundCount = 0, trailerCount = 0;
  const uint8_t *trailer = nullptr;
  // Counts go into header fields of 8, 16 or 32 bits; a wider count is
  // refused rather than cut.
  auto put = [&](uint32_t offset, uint32_t width, uint32_t value) {
    if (width == 1) {
      if (value > 0xFF)
        return false;
      header[offset] = (uint8_t)value;
    } else if (width == 2) {
      if (value > 0xFFFF)
        return false;
      BytePutLe16(header + offset, (uint16_t)value);
    } else {
      BytePutLe32(header + offset, value);
    }
    return true;
  };
  // An absent section succeeds without touching the cursor. A present one has its count checked
  // against the header field before its records are copied.
  auto counted = [&](uint32_t flag, uint32_t offset, uint32_t width, uint32_t unit,
                     TArray<uint8_t> *buffer) {
    if (!(flags & flag))
      return true;
    return cur.U32(&n) && put(offset, width, n) && CopyCounted(&cur, n, 8, 4, unit, buffer);
  };

  if (flags & SECTION_ACTION_POINTS) {
    const uint8_t *data;
    if (!cur.U32(&n) || !(data = cur.Take((uint64_t)n * 24)))
      return false;
    // Action points follow the cylinders in both layouts and can therefore go straight to `out`.
    MdlAppend(out, data, (uint64_t)n * 24);
    put(52, 4, n);
  }
  if (flags & SECTION_TRACKS) {
    if (!cur.U32(&n) || !cur.U32(&second) || !MdlDecompAnimTracks(&cur, n, &trackHeads, &trackKeys))
      return false;
    put(44, 4, n);
    put(48, 4, second);
  }
  if (flags & SECTION_TIMES) {
    const uint8_t *data;
    if (!cur.U32(&timeCount) || timeCount > 0xFFFF || !(data = cur.Take((uint64_t)timeCount * 5)))
      return false;
    MdlAppend(&times, data, (uint64_t)timeCount * 5);
    put(60, 2, timeCount);
  }
  for (uint32_t s = 0; s < seqCount; ++s) {
    const uint8_t *r = cur.Take(STORED_SEQUENCE_BYTES);
    if (!r)
      return false;
    // The zero is the skeleton index. The last two dwords change places: stored bytes 18 to 21
    // land at 15, and bytes 14 to 17 at 19.
    sequences.Add(0);
    MdlAppend(&sequences, r, 14);
    MdlAppend(&sequences, r + 18, 4);
    MdlAppend(&sequences, r + 14, 4);
  }
  if (flags & SECTION_0x4000) {
    if (!cur.U32(&n) || !n || !put(82, 2, n) || !CopyCounted(&cur, n, 16, 12, 4, &s4000))
      return false;
  }
  if ((flags & SECTION_SOUND_EFFECTS) &&
      !SoundEffects(&cur, &soundRecords, &soundCount, &trailer, &trailerCount))
    return false;
  if (!counted(SECTION_0x40, 80, 2, 8, &s40))
    return false;
  if (flags & SECTION_KEY_TRACKS) {
    if (!cur.U32(&n) || !cur.U32(&second) || !MdlDecompKeyTracks(&cur, n, &keyHeads, &keys))
      return false;
    put(72, 4, n);
    put(76, 4, second);
  }
  if (!counted(SECTION_0x800, 85, 1, 8, &s800) || !counted(SECTION_0x2000, 86, 1, 5, &s2000) ||
      !counted(SECTION_0x1000, 87, 1, 20, &s1000))
    return false;
  if (flags & SECTION_PAIRS) {
    const uint8_t *data;
    if (!cur.U32(&n) || !put(62, 2, n) || !(data = cur.Take((uint64_t)n * 6)))
      return false;
    // Stored as n dwords, then n bytes, then n bytes more. The dwords are kept together, and the
    // two bytes of each pair are widened and written side by side: for n = 2, pair 0 takes bytes 8
    // and 10.
    MdlAppend(&pairs, data, (uint64_t)n * 4);
    for (uint32_t i = 0; i < n; ++i) {
      MdlAppend32(&pairs, data[4 * n + i]);
      MdlAppend32(&pairs, data[5 * n + i]);
    }
  }
  if (flags & SECTION_0x80) {
    if (!cur.U32(&n) || !CopyCounted(&cur, n, 12, 4, 4, &s80))
      return false;
    put(56, 4, n);
  }
  if (!counted(SECTION_0x400, 84, 1, 8, &s400))
    return false;
  // Every byte must belong to a section; a leftover means that the flags and the contents
  // disagree.
  if (cur.p != cur.end)
    return false;

  // Animation files named by the model share its skeleton.
  TArray<MdlAnimEntry> entries;
  // Entry 0 is the model itself and borrows the local header and buffers, which must not grow
  // while the entries are in use.
  MdlAnimEntry self = {};
  self.name = (char16_t *)name;
  self.header = header;
  self.timeTable = times.Ptr();
  self.sequences = sequences.Ptr();
  entries.Add(self);
  uint32_t collected = 0;
  // Without a stored file no others are looked for and the count is 0. Nothing from here on
  // returns early, so the entries added are sure to reach the release loop.
  if (stored)
    MdlBloat(name, name, stored, ByteGetLe32(h + 12), ByteGetLe32(h + 16), ByteGetLe32(header + 44),
             &entries, &collected, animNames);
  if (animFileCount)
    *animFileCount = collected;

  MdlAppend(out, trackHeads.Ptr(), trackHeads.Count());
  MdlAppend(out, trackKeys.Ptr(), trackKeys.Count());
  MdlAppend(out, s80.Ptr(), s80.Count());
  const uint8_t *boundSequences = sequences.Ptr();
  uint32_t boundCount = seqCount;
  // Declared outside the branch because `boundSequences` may point into it when the sound effects
  // are bound.
  TArray<uint8_t> merged;
  if (entries.Count() == 1) {
    MdlAppend(out, times.Ptr(), times.Count());
    MdlAppend(out, sequences.Ptr(), sequences.Count());
  } else {
    TArray<MdlSeqInfo> infos;
    MdlDecompCollectSequences(entries, &infos);
    TArray<uint8_t> mergedTimes;
    uint32_t mergedTimeCount = MdlDecompMergeTimes(infos, &mergedTimes);
    MdlDecompMergeSequences(infos, &merged);
    MdlAppend(out, mergedTimes.Ptr(), mergedTimes.Count());
    MdlAppend(out, merged.Ptr(), merged.Count());
    BytePutLe16(header + 60, (uint16_t)mergedTimeCount);
    boundCount = merged.Count() / SEQUENCE_BYTES;
    BytePutLe32(header + 24, boundCount);
    boundSequences = merged.Ptr();
  }
  MdlAppend(out, s4000.Ptr(), s4000.Count());
  // Bound after merging, as the written indices refer to the final sequence list and merged
  // sequences may shift the model's own.
  if (flags & SECTION_SOUND_EFFECTS)
    MdlDecompBindSoundEffects(name, boundCount, boundSequences, soundRecords, soundCount, trailer,
                              trailerCount, out, header);
  // Released once the merged tables are built, since those are read through the entries. Entry 0
  // is skipped because its memory belongs to this function.
  for (uint32_t e = 1; e < entries.Count(); ++e)
    MdlBloatReleaseAnim(&entries[e]);

  MdlAppend(out, keyHeads.Ptr(), keyHeads.Count());
  MdlAppend(out, keys.Ptr(), keys.Count());
  for (TArray<uint8_t> *section : {&s40, &s400, &s800, &s2000, &s1000, &pairs})
    MdlAppend(out, section->Ptr(), section->Count());
  // Copied last, after merging and binding have changed the counts at 24, 60, 64 and 68.
  memcpy(out->Ptr() + base, header, ANIM_BLOATED_HEADER_BYTES);
  return true;
}
