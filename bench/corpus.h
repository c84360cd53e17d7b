// The 16 MiB mixed corpus the benchmarks share: text, table-like records,
// runs and random bytes, interleaved in 256 KiB pieces.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace bench {

// 16 MiB is exactly 64 pieces of 256 KiB, so Corpus ends at exactly this size. It appends whole
// pieces until the size is reached, so a total that is no multiple of PIECE_BYTES would overshoot.
constexpr size_t CORPUS_BYTES = 16 << 20;
constexpr size_t PIECE_BYTES = 256 << 10;

inline void AddText(std::vector<uint8_t> *out, std::mt19937 &rng, size_t bytes) {
  static const char *words[] = {"the",    "of",   "and",    "archive", "player", "stream", "quest",
                                "north",  "gate", "shadow", "keeper",  "gold",   "sword",  "a",
                                "to",     "in",   "that",   "is",      "was",    "for",    "with",
                                "castle", "road", "river",  "market",  "guild",  "merchant"};
  size_t end = out->size() + bytes;
  while (out->size() < end) {
    const char *w = words[rng() % (sizeof(words) / sizeof(words[0]))];
    out->insert(out->end(), w, w + strlen(w));
    // A nonzero remainder, ten draws in eleven, gives a space; the rest split evenly between a
    // full stop and a line break.
    out->push_back(rng() % 11 ? ' ' : (rng() % 2 ? '.' : '\n'));
  }
  // The last word may run past the end, so this cuts it off there; the vector is at least that
  // long by now.
  out->resize(end);
}

// Each record is 16 bytes: an id rising by 1 to 3, an offset rising by 0 to 4999, a value from 0
// to 15, and a field that is zero about three times in four.
inline void AddRecords(std::vector<uint8_t> *out, std::mt19937 &rng, size_t bytes) {
  size_t end = out->size() + bytes;
  uint32_t id = 1000, offset = 0;
  while (out->size() < end) {
    id += 1 + rng() % 3;
    offset += rng() % 5000;
    uint32_t fields[4] = {id, offset, (uint32_t)(rng() % 16), (uint32_t)(rng() % 4 ? 0 : rng())};
    // Writing the low byte first fixes the layout whatever the host's byte order: id 1001 (0x3E9)
    // becomes E9 03 00 00.
    for (uint32_t f : fields)
      for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(f >> (8 * i)));
  }
  out->resize(end);
}

inline void AddRuns(std::vector<uint8_t> *out, std::mt19937 &rng, size_t bytes) {
  size_t end = out->size() + bytes;
  // Runs are 1 to 200 bytes long with values 0 to 7, so neighbours can share a value and merge
  // into a longer run.
  while (out->size() < end)
    out->insert(out->end(), 1 + rng() % 200, (uint8_t)(rng() % 8));
  out->resize(end);
}

inline void AddRandom(std::vector<uint8_t> *out, std::mt19937 &rng, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i)
    out->push_back((uint8_t)rng());
}

inline const std::vector<uint8_t> &Corpus() {
  static std::vector<uint8_t> corpus = [] {
    std::vector<uint8_t> c;
    c.reserve(CORPUS_BYTES);
    // The fixed seed makes the data repeatable. All pieces draw from this one generator, so a
    // change to how one Add function draws also changes the pieces after it.
    std::mt19937 rng(1);
    for (size_t piece = 0; c.size() < CORPUS_BYTES; ++piece) {
      // Of every eight pieces three are text, two records, two runs and one random, which over 64
      // pieces makes 6, 4, 4 and 2 MiB.
      switch (piece % 8) {
        case 0: case 3: case 6: AddText(&c, rng, PIECE_BYTES); break;
        case 1: case 5: AddRecords(&c, rng, PIECE_BYTES); break;
        case 2: case 7: AddRuns(&c, rng, PIECE_BYTES); break;
        default: AddRandom(&c, rng, PIECE_BYTES); break;
      }
    }
    return c;
  }();
  return corpus;
}

// Real files, each its own stream as an archive holds them: two shared
// libraries, the C++ library's headers and the licence texts, which every
// machine that builds the project has (about 6.7 MiB in some 170 files).
// Missing ones are left out.
inline const std::vector<std::vector<uint8_t>> &RealFiles() {
  static std::vector<std::vector<uint8_t>> files = [] {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths = {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6",
                                   "/usr/lib/x86_64-linux-gnu/libz.so.1"};
    for (const char *dir : {"/usr/include/c++/12/bits", "/usr/share/common-licenses"}) {
      std::error_code error;
      std::vector<fs::path> found;
      // With the error code passed in, a missing directory yields an empty range instead of an
      // exception. is_regular_file follows links, so links need their own test, or a linked text
      // would be read twice.
      for (const fs::directory_entry &e : fs::directory_iterator(dir, error))
        if (e.is_regular_file() && !e.is_symlink())
          found.push_back(e.path());
      // Directory order is unspecified; sorting gives the streams the same order on each run.
      std::sort(found.begin(), found.end());
      paths.insert(paths.end(), found.begin(), found.end());
    }
    std::vector<std::vector<uint8_t>> read;
    for (const fs::path &path : paths) {
      std::ifstream in(path, std::ios::binary);
      // The extra parentheses keep this from being parsed as a function declaration. A file that
      // cannot be opened reads as empty and is dropped below.
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      if (!bytes.empty())
        read.push_back(std::move(bytes));
    }
    return read;
  }();
  return files;
}

inline size_t RealFileBytes() {
  size_t total = 0;
  for (const std::vector<uint8_t> &f : RealFiles())
    total += f.size();
  return total;
}

}  // namespace bench
