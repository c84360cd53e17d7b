// Animation files named by a model: found, checked against the model's
// skeleton and collected depth first; then their sequences and time tables
// are merged into the model's.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/os/exe/heap.h"
#include "base/rtl/path.h"
#include "engine/model/mdldecomp_internal.h"

namespace {

// Chunk ids, stored sizes in bytes and limits. Sequence records are 23 bytes with no padding, so
// their fields are read by byte offset and not through a struct.
enum : uint32_t {
  CHUNK_ANIM_FILES = 3005,
  CHUNK_BLOATED_ANIMATION = 4001,
  HEADER_BYTES = 88,
  SEQUENCE_BYTES = 23,
  MAX_ANIM_FILES = 255,
  MAX_SEQUENCES = 65535,
  MAX_TIMES = 255,
};

std::u16string Display(const char16_t *name) {
  char16_t display[MDL_DISPLAY_NAME_CHARS];
  MdlDecompDisplayName(name, display, MDL_DISPLAY_NAME_CHARS);
  return display;
}

// A listed name that may not leave the folder of the file that lists it.
bool HasParentStep(const std::u16string &name) {
  // Whole path components are compared, so a name such as "a..b" passes while "a/../b" does not.
  // The loop runs one step past the last character to test the final component too.
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSlash(name[i])) {
      if (name.compare(start, i - start, u"..") == 0)
        return true;
      start = i + 1;
    }
  }
  return false;
}

// Opens the bloated (stream 2) or stored (stream 0) form of a file as a
// RIFF in place. `path` is resolved already.
bool OpenForm(const char16_t *path, uint32_t stream, HFile *file, HRiff *riff, const void **data) {
  // A path that holds an archive id is opened by id and stream. A loose file has no streams, so
  // both forms of it come from the same file. On failure nothing is left open.
  uint32_t fileId = ExtractArchiveFileId(path, nullptr);
  if (fileId) {
    if (!FileArchiveExists(nullptr, fileId, stream)) {
      LogMsgA(2, "MdlBloat: unable to find anim file 0x%x", fileId);
      return false;
    }
    *file = FileOpenArchiveId(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
  } else {
    *file = FileOpen(path, FILE_OPEN_READ, nullptr);
  }
  if (!*file) {
    if (fileId)
      LogMsgA(2, "MdlBloat: unable to find anim file 0x%x", fileId);
    else
      LogMsgA(2, "MdlBloat: unable to find anim file %S", path);
    return false;
  }
  uint32_t bytes = 0;
  *data = FileLock(*file, &bytes);
  // An empty file counts as a failed lock, but its lock may still have to be given back before the
  // file is closed.
  if (!*data || !bytes) {
    LogMsgA(2, "MdlBloat: unable to lock file %x", fileId);
    if (*data)
      FileUnlock(*file, *data);
    *data = nullptr;
    HandleClose(*file);
    *file = nullptr;
    return false;
  }
  *riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, *data);
  if (!*riff) {
    LogMsgA(2, "failed to create riff");
    FileUnlock(*file, *data);
    HandleClose(*file);
    *file = nullptr;
    *data = nullptr;
    return false;
  }
  return true;
}

// Undoes OpenForm in reverse. The RIFF reads the locked bytes in place, so it must be closed
// before they are unlocked, and the file goes last. Null members are skipped.
void CloseForm(HFile file, HRiff riff, const void *data) {
  if (riff)
    HandleClose(riff);
  if (data)
    FileUnlock(file, data);
  if (file)
    HandleClose(file);
}

// On success the entry keeps the file, its lock, the RIFF and the chunk lock, because the pointers
// the skeleton walk stores lead into that chunk. MdlBloatReleaseAnim gives them all back.
bool OpenAnim(const char16_t *path, MdlAnimEntry *entry) {
  HFile file = nullptr;
  if (!OpenForm(path, 2, &file, &entry->riff, &entry->data))
    return false;
  entry->file = file;
  uint32_t bytes = 0;
  const uint8_t *chunk = (const uint8_t *)RiffChunkReadLock(entry->riff, CHUNK_BLOATED_ANIMATION, &bytes);
  if (!chunk || !MdlDecompWalkPartialSkeleton(chunk, chunk + bytes, entry)) {
    if (chunk)
      RiffChunkReadUnlock(entry->riff, CHUNK_BLOATED_ANIMATION);
    CloseForm(file, entry->riff, entry->data);
    // WalkList also releases entries that failed to open. Clearing these fields keeps it from
    // closing the same handles a second time.
    entry->riff = nullptr;
    entry->file = nullptr;
    entry->data = nullptr;
    return false;
  }
  return true;
}

// State shared by the whole recursion. The arrays and the counter belong to the caller; walking
// and cut live only as long as one MdlBloat call.
struct Walk {
  const char16_t *topModelName;
  uint32_t modelSignature, visSignature, animCount;
  TArray<MdlAnimEntry> *entries;
  uint32_t *collected;
  TArray<char16_t> *names;
  std::vector<std::u16string> walking;  // resolved names of the files being walked
  bool cut;
};

// Reads the list of one file, then opens, checks and adds each named file and walks that file's
// own list before going on to the next name. A file thus comes before the files it lists, and
// these before its next sibling. The order matters: it sets the skeleton indexes, and the earliest
// entry wins when two files carry the same sequence id.
void WalkList(Walk *walk, const char16_t *holder, HRiff stored) {
  uint32_t bytes = 0;
  const uint8_t *chunk = (const uint8_t *)RiffChunkReadLock(stored, CHUNK_ANIM_FILES, &bytes);
  if (!chunk)
    return;
  // The names are read a character at a time: the chunk need not be
  // aligned for 16-bit reads.
  std::vector<std::u16string> listed;
  // A list of another version, or one too short for its two header words, counts as empty.
  if (bytes >= 8 && ByteGetLe32(chunk) == 1) {
    uint32_t count = ByteGetLe32(chunk + 4);
    const uint8_t *p = chunk + 8, *end = chunk + bytes;
    // The stored count is only an upper bound. A name that runs into the end of the chunk without
    // its zero ends the list, and the names before it are kept.
    for (uint32_t i = 0; i < count; ++i) {
      std::u16string name;
      bool terminated = false;
      for (; end - p >= 2; p += 2) {
        char16_t c = ByteGetLe16(p);
        if (!c) {
          p += 2;
          terminated = true;
          break;
        }
        name += c;
      }
      if (!terminated)
        break;
      listed.push_back(name);
    }
  }
  // The names are copies by now, so the chunk need not stay locked through the recursion.
  RiffChunkReadUnlock(stored, CHUNK_ANIM_FILES);

  for (const std::u16string &name : listed) {
    // Resolve: an archive id as it is; anything else stays inside the
    // folder of a loose file that lists it.
    std::u16string resolved = name;
    if (!ExtractArchiveFileId(name.c_str(), nullptr)) {
      // A loose name must be relative, not empty and without a parent step. The file that lists it
      // must have a full path, or there would be no folder to join the name to.
      if (name.empty() || !PathIsRelative(name.c_str()) || HasParentStep(name) ||
          PathIsRelative(holder)) {
        LogMsgA(2, "MdlBloat: refusing anim file name %S", name.c_str());
        continue;
      }
      char16_t folder[MAX_PATH], joined[MAX_PATH];
      PathRemoveFileName(folder, holder, MAX_PATH);
      PathCombine(joined, folder, name.c_str(), MAX_PATH);
      resolved = joined;
    }
    // Only the files on the way down to this list are compared, which is enough to stop a loop. A
    // file named in two separate branches is collected twice, and the second copy's sequences are
    // dropped later as duplicates.
    bool cycle = std::find(walk->walking.begin(), walk->walking.end(), resolved) != walk->walking.end();
    MdlAnimEntry entry = {};
    bool accepted = false;
    if (cycle || !OpenAnim(resolved.c_str(), &entry)) {
      LogMsgA(2, "MdlBloat: Parse error");
    } else if (ByteGetLe32(entry.header + 12) != walk->modelSignature) {
      LogMsgA(2, "MdlBloat: Model signatures differ");
    } else if (ByteGetLe32(entry.header + 44) != walk->animCount) {
      LogMsgA(2, "MdlBloat: Animation counts differ");
    } else if (ByteGetLe32(entry.header + 16) != walk->visSignature) {
      LogMsgA(2, "MdlBloat: Vis signatures differ");
    } else {
      accepted = true;
    }
    // Tested after the checks, so only files that match use up the limit or set off the message. A
    // file left out here does not have its own list walked either.
    if (accepted && *walk->collected >= MAX_ANIM_FILES) {
      // A skeleton index is one byte wide.
      if (!walk->cut)
        LogMsgA(2, "MdlBloat: more than %u animation files, the rest are left out",
                (uint32_t)MAX_ANIM_FILES);
      walk->cut = true;
      MdlBloatReleaseAnim(&entry);
      continue;
    }
    if (!accepted) {
      // A refused file is logged and passed over with its whole list, and the walk goes on with
      // the next name.
      LogMsgA(2, "failed to combine skeleton %S", Display(resolved.c_str()).c_str());
      MdlBloatReleaseAnim(&entry);
      continue;
    }
    // A copy of the name as listed, with its closing zero; MdlBloatReleaseAnim frees it.
    entry.name = (char16_t *)MEM_DUP(name.c_str(), (name.size() + 1) * 2, 0);
    // Read before the Add below, so it is the position the entry will take in the array.
    entry.skelIndex = walk->entries->Count();
    ++*walk->collected;
    // A name in a nested list is relative to the file that lists it. For the result it is
    // rewritten relative to the top model, or left as the full path when that cannot be done. An
    // archive id stays as it is.
    std::u16string listedAs = name;
    if (resolved != name) {
      char16_t relative[MAX_PATH];
      if (!PathIsRelative(walk->topModelName) &&
          PathMakeRelative(relative, 0, walk->topModelName, 0, resolved.c_str(), MAX_PATH))
        listedAs = relative;
      else
        listedAs = resolved;
    }
    // The added one keeps the closing zero, which is all that separates the names in the array.
    walk->names->Append(listedAs.c_str(), (uint32_t)listedAs.size() + 1);
    walk->entries->Add(entry);

    HFile file = nullptr;
    HRiff riff = nullptr;
    const void *data = nullptr;
    // The file's own list is read from its stored form, while its skeleton came from the bloated
    // one. If the stored form does not open, the file stays collected and only its list is lost.
    if (OpenForm(resolved.c_str(), 0, &file, &riff, &data)) {
      // Pushed for the length of the recursion only, so that walking holds just the path from the
      // top file to this one.
      walk->walking.push_back(resolved);
      WalkList(walk, resolved.c_str(), riff);
      walk->walking.pop_back();
      CloseForm(file, riff, data);
    }
  }
}

}  // namespace

// Returns true even when files were refused: these are logged and left out, and the model goes on
// with the rest.
bool MdlBloat(const char16_t *listFileName, const char16_t *topModelName, HRiff stored,
              uint32_t modelSignature, uint32_t visSignature, uint32_t animCount,
              TArray<MdlAnimEntry> *entries, uint32_t *collected, TArray<char16_t> *names) {
  // The walk starts with the listing file itself on the path, so a file that names it again is
  // caught as a loop.
  Walk walk = {topModelName, modelSignature, visSignature, animCount, entries, collected, names,
               {listFileName}, false};
  WalkList(&walk, listFileName, stored);
  return true;
}

// Works on an empty or partly filled entry, since each member is tested first. A set RIFF implies
// a locked chunk, as OpenAnim clears it otherwise. The reset at the end makes a second call do
// nothing.
void MdlBloatReleaseAnim(MdlAnimEntry *entry) {
  if (entry->riff) {
    RiffChunkReadUnlock(entry->riff, CHUNK_BLOATED_ANIMATION);
    HandleClose(entry->riff);
  }
  if (entry->data)
    FileUnlock((HFile)entry->file, entry->data);
  if (entry->file)
    HandleClose((HFile)entry->file);
  if (entry->name)
    MemFree(entry->name);
  *entry = MdlAnimEntry{};
}

// Steps a cursor through the sections in stored order, with their sizes taken from counts in the
// header, and notes where the tracks, time table and sequences begin. These pointers lead into the
// chunk, which must stay locked while the entry is used.
bool MdlDecompWalkPartialSkeleton(const uint8_t *start, const uint8_t *end, MdlAnimEntry *entry) {
  MdlCursor cur = {start, end};
  const uint8_t *h = cur.Take(HEADER_BYTES);
  if (!h)
    return false;
  entry->header = h;
  // Sizes are computed in 64 bits because the counts come from the file: 0x10000000 records of 16
  // bytes would wrap to 0 in 32 bits and pass as an empty section.
  auto skip = [&](uint64_t bytes) { return cur.Take(bytes) != nullptr; };
  if (!skip((uint64_t)ByteGetLe32(h + 20) * 16) || !skip((uint64_t)ByteGetLe32(h + 52) * 24))
    return false;
  entry->tracks = cur.p;
  uint32_t tracks = ByteGetLe32(h + 44);
  if (!skip((uint64_t)tracks * 16))
    return false;
  // Each track is a head of three u16 counts followed by items of 16, 20 and 16 bytes. Counts of
  // 2, 3 and 1 skip 32 + 60 + 16 = 108 bytes.
  for (uint32_t t = 0; t < tracks; ++t) {
    const uint8_t *k = cur.Take(6);
    if (!k || !skip(16ull * ByteGetLe16(k) + 20ull * ByteGetLe16(k + 2) + 16ull * ByteGetLe16(k + 4)))
      return false;
  }
  for (uint32_t i = 0, n = ByteGetLe32(h + 56); i < n; ++i) {
    const uint8_t *r = cur.Take(12);
    if (!r)
      return false;
    uint32_t m = ByteGetLe32(r + 4);
    if (m > 65535) {
      LogMsgA(2, "PartialSkeleton decomp error");
      return false;
    }
    if (!skip((uint64_t)m * 4))
      return false;
  }
  // Five bytes an entry, but not interleaved: all the u32 words come first, then one byte for
  // each.
  entry->timeTable = cur.p;
  if (!skip((uint64_t)ByteGetLe16(h + 60) * 5))
    return false;
  entry->sequences = cur.p;
  if (!skip((uint64_t)ByteGetLe32(h + 24) * SEQUENCE_BYTES))
    return false;
  for (uint32_t i = 0, n = ByteGetLe16(h + 82); i < n; ++i) {
    const uint8_t *r = cur.Take(16);
    if (!r || !skip((uint64_t)ByteGetLe32(r + 12) * 4))
      return false;
  }
  uint32_t effects = ByteGetLe32(h + 64), trailer = ByteGetLe32(h + 68);
  if ((effects || trailer) && !skip((uint64_t)effects * 22 + (uint64_t)trailer * 12))
    return false;
  uint32_t keyTracks = ByteGetLe32(h + 72);
  if (!skip((uint64_t)keyTracks * 20))
    return false;
  for (uint32_t t = 0; t < keyTracks; ++t) {
    const uint8_t *k = cur.Take(4);
    if (!k || !skip(16ull * (ByteGetLe16(k) + ByteGetLe16(k + 2))))
      return false;
  }
  // Five sections of one shape, in stored order: records with an 8-byte head whose second word
  // counts the items behind it. Only the item size differs.
  const struct {
    uint32_t count;
    uint32_t unit;
  } counted[] = {{ByteGetLe16(h + 80), 8}, {h[84], 8}, {h[85], 8}, {h[86], 5}, {h[87], 20}};
  for (const auto &section : counted) {
    for (uint32_t i = 0; i < section.count; ++i) {
      const uint8_t *r = cur.Take(8);
      if (!r || !skip((uint64_t)ByteGetLe32(r + 4) * section.unit))
        return false;
    }
  }
  if (!skip((uint64_t)ByteGetLe16(h + 62) * 12))
    return false;
  // Bytes left over mean that the counts do not describe this chunk, so it fails just as a short
  // one does.
  return cur.p == cur.end;
}

// Lists the sequences of all entries, sorts them by id and lets the earliest entry win each id. If
// id 7 occurs twice in entry 0 and once in entry 2, the two records of entry 0 stay and the third
// goes.
uint32_t MdlDecompCollectSequences(const TArray<MdlAnimEntry> &entries, TArray<MdlSeqInfo> *infos) {
  for (uint32_t e = 0; e < entries.Count(); ++e) {
    const MdlAnimEntry &entry = entries[e];
    uint32_t count = ByteGetLe32(entry.header + 24);
    for (uint32_t s = 0; s < count; ++s) {
      const uint8_t *r = entry.sequences + (size_t)s * SEQUENCE_BYTES;
      // Merged sequences of a file come in through that file's own entries;
      // a sequence without an id cannot be told apart and is left out.
      if (r[0] || !ByteGetLe32(r + 1))
        continue;
      MdlSeqInfo info;
      // Points into the entries array, which must stay unchanged for as long as the infos are
      // used.
      info.entry = &entry;
      info.entryIndex = e;
      info.sequence = ByteGetLe32(r + 1);
      info.start = ByteGetLe32(r + 5);
      info.end = ByteGetLe32(r + 9);
      info.first = r[13];
      info.last = r[14];
      info.c = ByteGetLe32(r + 15);
      memcpy(&info.d, r + 19, 4);
      infos->Add(info);
    }
  }
  MdlSeqInfo *begin = infos->Ptr(), *end = infos->Term();
  // Stable, so records with the same id in one file keep their stored order.
  std::stable_sort(begin, end, [](const MdlSeqInfo &a, const MdlSeqInfo &b) {
    if (a.sequence != b.sequence)
      return a.sequence < b.sequence;
    return a.entryIndex < b.entryIndex;
  });
  // In each run of one id only the earliest entry's records stay.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < infos->Count(); ++i) {
    MdlSeqInfo &info = (*infos)[i];
    bool dropped = false;
    // Looks back through the run of this id. The lowest entry index is sorted first, so meeting a
    // record of any other entry means this one is not from the earliest. Kept records move down in
    // place and never past the current position.
    for (uint32_t j = i; j-- > 0 && (*infos)[j].sequence == info.sequence;) {
      if ((*infos)[j].entryIndex != info.entryIndex) {
        dropped = true;
        break;
      }
    }
    if (dropped)
      continue;
    (*infos)[kept++] = info;
  }
  infos->SetCount(kept);
  if (kept > MAX_SEQUENCES) {
    LogMsgA(2, "skeleton exceeds maximum sequences after combination");
    // The array is sorted by id, so the sequences cut off are those with the highest ids.
    infos->SetCount(MAX_SEQUENCES);
  }
  return infos->Count();
}

namespace {

// The time entries [first, end) of a sequence, kept inside its own table.
void Range(const MdlSeqInfo &info, uint32_t *first, uint32_t *end) {
  // The range is [first, last), clamped to the number of entries. With 4 entries, 2 to 9 becomes
  // [2, 4), and 3 to 1 becomes the empty [3, 3).
  uint32_t count = ByteGetLe16(info.entry->header + 60);
  *first = info.first < count ? info.first : count;
  *end = info.last < count ? info.last : count;
  if (*end < *first)
    *end = *first;
}

}  // namespace

// Writes one record for each info, with its time range renumbered to where MdlDecompMergeTimes
// puts those entries. Both must get the same infos in the same order. Lengths 3 and 2 become [0,
// 3) and [3, 5).
void MdlDecompMergeSequences(const TArray<MdlSeqInfo> &infos, TArray<uint8_t> *out) {
  uint32_t running = 0;
  for (uint32_t i = 0; i < infos.Count(); ++i) {
    const MdlSeqInfo &info = infos[i];
    uint32_t first, end;
    Range(info, &first, &end);
    uint32_t length = end - first;
    // Ranges are one byte wide: entries past 255 are left out.
    uint32_t mergedFirst = std::min<uint32_t>(running, MAX_TIMES);
    // With 250 entries placed, a range of 10 becomes [250, 255), and the ranges after it come out
    // as the empty [255, 255).
    uint32_t mergedEnd = std::min<uint32_t>(running + length, MAX_TIMES);
    uint8_t *r = out->Grow(SEQUENCE_BYTES);
    r[0] = (uint8_t)info.entry->skelIndex;
    BytePutLe32(r + 1, info.sequence);
    BytePutLe32(r + 5, info.start);
    BytePutLe32(r + 9, info.end);
    r[13] = (uint8_t)mergedFirst;
    r[14] = (uint8_t)mergedEnd;
    BytePutLe32(r + 15, info.c);
    memcpy(r + 19, &info.d, 4);
    running = mergedEnd;
  }
}

// Copies the time entries of each info one after another and returns how many there are, at most
// 255. The output has the layout of a file's own table, all words and then all bytes, which is why
// the two parts are gathered apart.
uint32_t MdlDecompMergeTimes(const TArray<MdlSeqInfo> &infos, TArray<uint8_t> *out) {
  std::vector<uint32_t> words;
  std::vector<uint8_t> bytes;
  bool cut = false;
  for (uint32_t i = 0; i < infos.Count(); ++i) {
    const MdlSeqInfo &info = infos[i];
    uint32_t first, end;
    Range(info, &first, &end);
    uint32_t count = ByteGetLe16(info.entry->header + 60);
    const uint8_t *table = info.entry->timeTable;
    for (uint32_t t = first; t < end; ++t) {
      // The break leaves only this sequence's loop. Later sequences stop here at once, and the
      // flag makes the message appear a single time.
      if (words.size() >= MAX_TIMES) {
        cut = true;
        break;
      }
      words.push_back(ByteGetLe32(table + 4 * (size_t)t));
      // The bytes start behind all the words of the file's table, so the full count is used here
      // and not the length of the range. With 5 entries, entry 2 has its word at offset 8 and its
      // byte at offset 22.
      bytes.push_back(table[4 * (size_t)count + t]);
    }
  }
  if (cut)
    LogMsgA(2, "MdlBloat: more than %u merged time entries, the rest are left out",
            (uint32_t)MAX_TIMES);
  ASSERT_MSG(words.size() == bytes.size(), "count == newTimes.Count()");
  for (uint32_t w : words)
    MdlAppend32(out, w);
  MdlAppend(out, bytes.data(), bytes.size());
  return (uint32_t)words.size();
}
