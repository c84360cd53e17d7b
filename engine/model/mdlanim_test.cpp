/*
 * Checks the animation chunk conversion on whole model files bloated through a scratch archive, on
 * one chunk built by hand, and on the binding and merging helpers called directly. The archive
 * test takes its chunks from a Python generator, wraps them in files that name each other, and
 * reads the results back with a small parser of its own. The other tests lay out their bytes
 * themselves, so that expected offsets can be followed from the input. Log lines are compared in
 * full, because refused files and dropped effects show there and do not make the conversion fail.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdldecomp_internal.h"
#include "engine/model/mdltest_test.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"

namespace {

using mdltest::Bytes;
using mdltest::LogCapture;
using mdltest::Put16;
using mdltest::Put32;
typedef std::vector<std::string> Lines;

const std::string kTool = SourcePath("tools/mdlgen/mdlgen.py");

// Runs the generator inside Python as if started from the command line and decodes the first line
// it prints as hex. No output gives an empty chunk.
Bytes AnimChunk(const char *name) {
  Lines lines = PythonRun("import runpy, sys\nsys.argv = ['mdlgen.py', 'chunk', '" +
                          std::string(name) + "']\nrunpy.run_path('" + kTool +
                          "', run_name='__main__')\n");
  return lines.empty() ? Bytes() : FromHex(lines[0]);
}

// Builds a model file: four letters and the type byte, then each chunk as id, size and data
// without padding. `Chunks` relies on this layout when it starts at byte 5.
Bytes Riff(uint8_t type, const std::vector<std::pair<uint32_t, Bytes>> &chunks) {
  Bytes out = {'f', 'f', 'l', 'q', type};
  for (const auto &[id, data] : chunks) {
    Put32(&out, id);
    Put32(&out, (uint32_t)data.size());
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

// Chunk 3005 naming the given files.
Bytes AnimList(const std::vector<std::u16string> &names) {
  // A leading dword of 1, the number of names, then each name as 16-bit characters with a closing
  // zero.
  Bytes out;
  Put32(&out, 1);
  Put32(&out, (uint32_t)names.size());
  for (const std::u16string &name : names) {
    for (char16_t c : name)
      Put16(&out, c);
    Put16(&out, 0);
  }
  return out;
}

std::u16string IdPath(uint32_t id) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(id, path);
  return path;
}

// Splits a file back into its chunks by id; a repeated id keeps the last one. Each stated size
// must fit the buffer. An empty file gives an empty map.
std::map<uint32_t, Bytes> Chunks(const Bytes &b) {
  std::map<uint32_t, Bytes> c;
  for (size_t at = 5; at + 8 <= b.size();) {
    uint32_t id = mdltest::Get32(b, at), n = mdltest::Get32(b, at + 4);
    c[id] = Bytes(b.begin() + at + 8, b.begin() + at + 8 + n);
    at += 8 + n;
  }
  return c;
}

// The fields of a 23-byte sequence record that merging changes or decides by: skeleton index at
// byte 0, id at 1, and the range of time entries at 13 and 14, its end exclusive.
struct Sequence {
  uint32_t skel, id, first, end;
  bool operator==(const Sequence &o) const {
    return skel == o.skel && id == o.id && first == o.first && end == o.end;
  }
};

void PrintTo(const Sequence &s, std::ostream *os) {
  *os << "{" << s.skel << ", " << s.id << ", [" << s.first << ", " << s.end << ")}";
}

// The sequences and time words of a bloated chunk 4001 whose flags are
// only 0x10 and 0x100, as the combination chunks have.
void ReadSequences(const Bytes &c, std::vector<Sequence> *seqs, std::vector<uint32_t> *times) {
  // The track heads follow the header and the 16-byte cylinders directly, as flag 0x08 is not set
  // and there are no action points.
  size_t at = 88 + 16 * mdltest::Get32(c, 20);
  uint32_t tracks = mdltest::Get32(c, 44);
  size_t keys = at + 16 * tracks;
  for (uint32_t t = 0; t < tracks; ++t) {
    // The length of a key block comes from its three leading counts: 16 bytes for each key of the
    // first and third kind, 20 for each rotation. Counts 1, 2, 0 make 6 + 16 + 40 = 62.
    keys += 6 + 16 * mdltest::Get16(c, keys) + 20 * mdltest::Get16(c, keys + 2) +
            16 * mdltest::Get16(c, keys + 4);
  }
  at = keys;
  uint32_t n = mdltest::Get16(c, 60);
  for (uint32_t i = 0; i < n; ++i)
    times->push_back(mdltest::Get32(c, at + 4 * i));
  // A time entry takes five bytes, but the dwords of all entries come before the single bytes. The
  // loop above read the dwords in place, so both parts are skipped here.
  at += 5 * n;
  for (uint32_t s = 0; s < mdltest::Get32(c, 24); ++s, at += 23)
    seqs->push_back(Sequence{c[at], mdltest::Get32(c, at + 1), c[at + 13], c[at + 14]});
}

// Gives each test an empty archive as the default one, which the bloating code reads named files
// from and writes its streams to.
class MdlCombineTest : public testing::Test {
protected:
  void SetUp() override {
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
  }
  // Closes the archive while its folder still exists, as `m_folder` is destroyed after this.
  void TearDown() override { HandleClose(m_archive); }

  // Stores a file's stored form and, when asked, its bloated form.
  void Store(uint32_t id, const Bytes &stored, bool bloat) {
    // Stream 0 takes the stored form; the bloated form is read from stream 2. The function returns
    // void because the fatal ASSERT macros require it.
    HFile file = FileOpenArchiveId(nullptr, id, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, stored.data(), (uint32_t)stored.size());
    HandleClose(file);
    if (bloat) {
      ASSERT_TRUE(IMdlDecompBloat(id, (uint32_t)stored.size(), stored.data(), nullptr));
    }
  }
  Bytes Read(uint32_t id, uint32_t stream) {
    HFile file = FileOpenArchiveId(nullptr, id, stream, FILE_OPEN_READ, nullptr);
    if (!file)
      return Bytes();
    uint32_t bytes = 0;
    const uint8_t *data = (const uint8_t *)FileLock(file, &bytes);
    // Copied before the unlock, since the locked pointer is not to be used afterwards.
    Bytes out(data, data + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return out;
  }

  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
};

TEST_F(MdlCombineTest, SequencesAndTimesMergeAcrossFiles) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  Bytes model = AnimChunk("anim-model"), file = AnimChunk("anim-file"),
        stranger = AnimChunk("anim-stranger");
  // 0x501 lists 0x502, which lists itself: a cycle the walk must end.
  Store(0x502, Riff(2, {{3001, file}, {3005, AnimList({IdPath(0x502)})}}), true);
  Store(0x503, Riff(2, {{3001, stranger}}), true);
  Store(0x504, Riff(2, {{3001, file}}), false);  // never bloated
  Store(0x501, Riff(2, {{3001, file}, {3005, AnimList({IdPath(0x502)})}}), true);

  // Capturing starts after the four files are stored, so the list below holds just what bloating
  // 0x500 logs.
  LogCapture log;
  Bytes stored = Riff(2, {{3001, model},
                          {3005, AnimList({IdPath(0x501), IdPath(0x503), IdPath(0x504),
                                           u"/abs/anim.mdl", u"..\\up.mdl"})}});
  ASSERT_TRUE(IMdlDecompBloat(0x500, (uint32_t)stored.size(), stored.data(), nullptr));
  Lines want = {
      // 0x501 is accepted; walking its list reaches 0x502, whose own list
      // names 0x502 again.
      "MdlBloat: Parse error", "failed to combine skeleton 0x000502",
      "MdlBloat: Model signatures differ", "failed to combine skeleton 0x000503",
      "MdlBloat: unable to find anim file 0x504", "MdlBloat: Parse error",
      "failed to combine skeleton 0x000504",
      "MdlBloat: refusing anim file name /abs/anim.mdl",
      "MdlBloat: refusing anim file name ..\\up.mdl"};
  EXPECT_EQ(log.Lines(), want);

  std::map<uint32_t, Bytes> chunks = Chunks(Read(0x500, 2));
  std::vector<Sequence> seqs;
  std::vector<uint32_t> times;
  ReadSequences(chunks[4001], &seqs, &times);
  // The model's 1 [0, 2) and 2 [2, 5); 0x501's own 3 [1, 3) becomes [5, 7)
  // and its 2 gives way to the model's; 0x502 (skeleton 2, met walking
  // 0x501) carries the same ids as 0x501 and gives way to it.
  EXPECT_EQ(seqs, (std::vector<Sequence>{{0, 1, 0, 2}, {0, 2, 2, 5}, {1, 3, 5, 7}}));
  // The model's five entries, then the two that the surviving sequence 3 uses. Entries of
  // sequences that gave way are not carried over, so nothing of 0x502 appears.
  EXPECT_EQ(times, (std::vector<uint32_t>{0, 10, 20, 30, 40, 110, 120}));
  // 0x502 is listed although none of its sequences survived, because it was accepted. The refused
  // files are absent, and unlike chunk 3005 the list starts directly with its count.
  Bytes names;
  Put32(&names, 2);
  for (uint32_t id : {0x501u, 0x502u}) {
    for (char16_t c : IdPath(id))
      Put16(&names, c);
    Put16(&names, 0);
  }
  EXPECT_EQ(chunks[4008], names);
}

TEST(MdlAnimation, SequencesWidenAndSoundEffectsBind) {
  // A chunk with one sequence {7, 1, 2, 0, 3, D, C} and nothing else.
  Bytes c;
  // Flags at byte 8 and cylinders at 20 are zero, the sequence count at 24 is 1 and the class
  // flags at 28 are 0x77.
  for (uint32_t w : {38u, 0u, 0u, 1u, 2u, 0u, 1u, 0x77u})
    Put32(&c, w);
  c.resize(44, 0);
  for (uint32_t w : {7u, 1u, 2u})
    Put32(&c, w);
  c.insert(c.end(), {0, 3});
  mdltest::PutF(&c, 1.5f);
  Put32(&c, 99);
  TArray<uint8_t> out, cylinders;
  // `files` starts at 5 to show that the call sets it to 0 when there is no stored file.
  uint32_t classFlags, cylinderCount, files = 5;
  TArray<char16_t> names;
  ASSERT_TRUE(MdlDecompAnimation(c.data(), c.data() + c.size(), &out, u"x", &classFlags,
                                 &cylinderCount, nullptr, &cylinders, &files, &names));
  EXPECT_EQ(classFlags, 0x77u);
  EXPECT_EQ(files, 0u);
  Bytes b(out.Ptr(), out.Ptr() + out.Count());
  ASSERT_EQ(b.size(), 88u + 23u);
  EXPECT_EQ(b[88], 0);
  EXPECT_EQ(mdltest::Get32(b, 89), 7u);
  EXPECT_EQ(b[101], 0);
  EXPECT_EQ(b[102], 3);
  // The last two dwords are stored as 1.5 and 99 and come out in the opposite order.
  EXPECT_EQ(mdltest::Get32(b, 103), 99u);
  EXPECT_EQ(mdltest::GetF(b, 107), 1.5f);
  // No sequence, or a byte too many: the chunk fails.
  Bytes none = c;
  none[24] = 0;
  // Cut back to the bare header, so that the missing sequence is the sole reason to fail.
  none.resize(44);
  EXPECT_FALSE(MdlDecompAnimation(none.data(), none.data() + none.size(), &out, u"x", &classFlags,
                                  &cylinderCount, nullptr, &cylinders, &files, &names));
  c.push_back(0);
  EXPECT_FALSE(MdlDecompAnimation(c.data(), c.data() + c.size(), &out, u"x", &classFlags,
                                  &cylinderCount, nullptr, &cylinders, &files, &names));

  // A count wider than its one-byte header field is refused, not cut.
  Bytes wide = c;
  // Takes off the extra byte that made the previous case fail.
  wide.pop_back();
  wide[8] = 0x00;
  wide[9] = 0x04;  // flag 0x400
  Put32(&wide, 256);
  for (int i = 0; i < 256; ++i) {
    Put32(&wide, 0);
    Put32(&wide, 0);
  }
  EXPECT_FALSE(MdlDecompAnimation(wide.data(), wide.data() + wide.size(), &out, u"x", &classFlags,
                                  &cylinderCount, nullptr, &cylinders, &files, &names));
  // Drops one record and lowers the count to 255. The count sits at byte 22 + 44 = 66, ahead of
  // 255 records of 8 bytes; 256 is stored as the bytes 0, 1, so both are rewritten.
  wide.resize(wide.size() - 8);
  wide[wide.size() - 255 * 8 - 4] = 255;
  wide[wide.size() - 255 * 8 - 3] = 0;
  EXPECT_TRUE(MdlDecompAnimation(wide.data(), wide.data() + wide.size(), &out, u"x", &classFlags,
                                 &cylinderCount, nullptr, &cylinders, &files, &names));

  // Sound effects against the sequences 5, 9, 9, 12.
  Bytes seqs;
  for (uint32_t id : {5u, 9u, 9u, 12u}) {
    seqs.push_back(0);
    Put32(&seqs, id);
    seqs.resize(seqs.size() + 18, 0);
  }
  // Ids 12 and 9 resolve through the first match plus the variant: 12:0 gives 3, 9:1 gives 2 and
  // both 9:0 give 1. For 9:2 the candidate is 3, whose id is 12, so that effect is dropped.
  struct Fx {
    float f0;
    uint32_t id, variant;
  } effects[] = {{0.5f, 12, 0}, {2.0f, 9, 1}, {0.25f, 9, 0}, {1.0f, 9, 2}, {0.1f, 0xD3BDF2C9u, 0}, {-1.0f, 9, 0}};
  TArray<uint8_t> records;
  for (const Fx &fx : effects) {
    Bytes r;
    mdltest::PutF(&r, fx.f0);
    Put32(&r, fx.id);
    Put16(&r, fx.variant);
    r.push_back(3);
    mdltest::PutF(&r, 1);
    r.resize(21, 0);
    MdlAppend(&records, r.data(), 21);
  }
  LogCapture log;
  uint8_t header[88] = {};
  TArray<uint8_t> bound;
  MdlDecompBindSoundEffects(u"model.mdl", 4, seqs.data(), records, 6, nullptr, 0, &bound, header);
  EXPECT_EQ(log.Lines(), Lines{"Model (model.mdl): Sound effect missing sequence 9:2"});
  EXPECT_EQ(mdltest::Get32(Bytes(header, header + 88), 64), 5u);
  Bytes got(bound.Ptr(), bound.Ptr() + bound.Count());
  ASSERT_EQ(got.size(), 5u * 22);
  // By index, then by F0's bits as a signed number: -1.0 before 0.25.
  const uint32_t wantIndex[] = {1, 1, 2, 3, 0x10000};
  const float wantF0[] = {-1.0f, 0.25f, 2.0f, 0.5f, 0.0f};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(mdltest::Get32(got, 4 * i), wantIndex[i]) << i;
    // Five indices take the first 20 bytes, and each body behind them is 18 bytes long with F0 in
    // front.
    EXPECT_EQ(mdltest::GetF(got, 20 + 18 * i), wantF0[i]) << i;
  }
}

TEST(MdlAnimation, MergedTimeTableStopsAt255Entries) {
  // Two files of 200 time entries, one sequence over all of each.
  uint8_t header[2][88] = {};
  Bytes times[2];
  TArray<MdlAnimEntry> entries;
  for (int e = 0; e < 2; ++e) {
    header[e][60] = 200;
    for (uint32_t t = 0; t < 200; ++t)
      Put32(&times[e], 1000 * e + t);
    times[e].resize(5 * 200, (uint8_t)(e + 1));
    MdlAnimEntry entry = {};
    entry.skelIndex = e;
    entry.header = header[e];
    entry.timeTable = times[e].data();
    entries.Add(entry);
  }
  TArray<MdlSeqInfo> infos;
  // A second loop, because the infos point at elements of `entries`, which may move while entries
  // are still being added.
  for (int e = 0; e < 2; ++e) {
    MdlSeqInfo info = {};
    info.entry = &entries[e];
    info.entryIndex = e;
    // Different ids, so that neither sequence gives way to the other.
    info.sequence = e + 1;
    info.first = 0;
    info.last = 200;
    infos.Add(info);
  }
  LogCapture log;
  TArray<uint8_t> merged, seqs;
  EXPECT_EQ(MdlDecompMergeTimes(infos, &merged), 255u);
  EXPECT_EQ(log.Lines(), Lines{"MdlBloat: more than 255 merged time entries, the rest are left out"});
  Bytes m(merged.Ptr(), merged.Ptr() + merged.Count());
  ASSERT_EQ(m.size(), 255u * 5);
  // The second file's entries begin at 200 and 55 of them fit. The bytes follow all 255 dwords,
  // and the last one carries the second file's mark 2.
  EXPECT_EQ(mdltest::Get32(m, 4 * 200), 1000u);
  EXPECT_EQ(m[4 * 255 + 254], 2);
  MdlDecompMergeSequences(infos, &seqs);
  Bytes s(seqs.Ptr(), seqs.Ptr() + seqs.Count());
  ASSERT_EQ(s.size(), 46u);
  EXPECT_EQ(s[13], 0);
  EXPECT_EQ(s[14], 200);
  EXPECT_EQ(s[23 + 13], 200);
  // A range is held in single bytes, which is why the table stops at 255. The second sequence
  // would end at 400, and 400 - 256 is the 144 a plain cast would leave.
  EXPECT_EQ(s[23 + 14], 255);  // cut, not wrapped to 144
}

}  // namespace
