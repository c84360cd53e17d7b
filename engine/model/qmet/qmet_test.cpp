/*
 * Checks the effects-file loader and its lookups against files built while the test runs. A JSON
 * description goes through a Python writer to become bytes, which a test may damage or rewire at
 * chosen offsets before they reach a scratch folder and are loaded from there. The lookups are
 * then asked for stages, entries and constants, and their answers are compared with the
 * description. Log lines are collected in a queue, so a test can also check what a load reported.
 */
#include "engine/model/qmet/qmet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/utf.h"
#include "engine/gr/grtex.h"
#include "engine/gr/testing/grfakefiles.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"

namespace {

typedef std::vector<uint8_t> Bytes;
typedef std::vector<std::string> Lines;

// Files made by the independent writer (Python struct) from a JSON desc.
Bytes Generate(const std::string &json) {
  // The script prints the file as hex because the result comes back as lines of text; FromHex
  // turns the first line into bytes again.
  std::string script = std::string("import sys, json\nsys.path.insert(0, '") + SourcePath("tools/mdlgen") +
                       "')\nimport qmetgen\n"
                       "print(qmetgen.build(json.loads(sys.stdin.read())).hex())\n";
  // No output gives an empty file. Tests that read or patch words by offset assert that it is not
  // empty first, since Get32 and Put32 do not check bounds.
  Lines out = PythonRun(script, json);
  return out.empty() ? Bytes() : FromHex(out[0]);
}

// Overwrites four bytes, low byte first, and never grows the array: at + 3 must already be inside
// it.
void Put32(Bytes *b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    (*b)[at + i] = (uint8_t)(v >> (8 * i));
}
// Each byte is widened before its shift, so a top byte of 0x80 or more does not shift into the
// sign bit of an int.
uint32_t Get32(const Bytes &b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
         (uint32_t)b[at + 3] << 24;
}

// Gives each test a scratch folder that doubles as the art root, a fake file layer, a log queue
// and one table. The table is reused by all loads within a test.
class QmetTest : public testing::Test {
protected:
  void SetUp() override {
    // The skip returns from SetUp at once, so neither the fake files nor the log queue exist in
    // that case.
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    fake.Install();
    log = LogQueueOpen(0);
    // Must be set before a load, because texture names are resolved against this folder while the
    // file is being read in.
    setenv("ArtRoot", (folder.Native() + "/").c_str(), 1);
  }
  void TearDown() override {
    // Comes first so that the textures are closed while the fake file layer is still installed.
    ModelEffectsClear(&table);
    // TearDown also runs after a skip. A null log then tells that the fake files were not
    // installed either, so there is nothing to restore.
    if (log) {
      LogQueueClose(log);
      fake.Restore();
    }
  }
  std::u16string Write(const Bytes &bytes, const char *name = "effects.qmet") {
    folder.Write(name, bytes);
    return folder.Path(name);
  }
  // The path returned by Write is a temporary that lives until the whole expression ends, so its
  // pointer stays valid during the call. Each load replaces effects.qmet in the folder.
  bool Load(const Bytes &bytes) { return ModelEffectsInitialize(&table, Write(bytes).c_str()); }
  // Drains the queue, so a call gives only the lines logged since the previous one.
  Lines Logged() {
    Lines lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(log, &severity)) {
      // One UTF-16 unit takes at most three bytes in UTF-8, hence the factor.
      char utf8[LOG_MAX_CHARS * 3];
      UtfToUtf8(utf8, text, sizeof utf8);
      lines.push_back(utf8);
    }
    return lines;
  }

  ScratchFolder folder;
  FakeFiles fake;
  ModelEffectTable table;
  LogQueue *log = nullptr;
};

// Two keys: 0x04 with one stage and 0x0409 with two stages (a colour
// texture and no texture); one model key with an entry only under 0x0409.
const char *kTwoKeys = R"({
  "effects": [
    {"key": 4, "flags": 0, "stages": [{"op": 4, "kind": 1, "index": 0, "flags": 3, "coord": 0}],
     "entries": [null]},
    {"key": 1033, "flags": 3,
     "stages": [{"op": 1, "kind": 0, "index": 1, "flags": 4, "coord": -2},
                {"op": 13, "kind": 2, "index": 0, "flags": 0, "coord": 1}],
     "entries": [{"file": "fx/glow.qmat", "textures": [[1, 0], [2, 3]],
                  "constants": [[1, 3, 0], [0, 4, 2]]}]}],
  "modelKeys": ["chars/body.qmat"],
  "constNames": ["fxTint", "fxPulse"],
  "textures": ["fx/noise.dds"],
  "colors": [4278190335, 4294901760],
  "values": [[0.5, 0.25, 1.0, 2.0]]
})";

TEST_F(QmetTest, KeysFindTheirStagesConvertedAndAppended) {
  ASSERT_TRUE(Load(Generate(kTwoKeys)));
  ASSERT_TRUE(table.header);
  // Texture names are taken from the art root ($ArtRoot).
  char art[MAX_PATH * 3];
  UtfToUtf8(art, folder.Path("fx").c_str(), sizeof art);
  // A missing texture is reported but does not fail the load, and its entry still counts in the
  // table.
  EXPECT_EQ(Logged(), Lines{"Texture '" + std::string(art) + "\\noise.dds' file not found"});
  ASSERT_EQ(table.textures.Count(), 1u);
  ASSERT_EQ(table.colorTexs.Count(), 2u);

  // Ids {9, 4} in descending order make key 0x0409; removing 9 leaves 0x04.
  const uint8_t ids[4] = {9, 4, 0, 0};
  uint32_t key = ByteGetLe32(ids);
  EXPECT_EQ(key, 0x0409u);

  HGrTexture tex[MODEL_EFFECT_MAX_STAGES] = {};
  uint32_t ops[MODEL_EFFECT_MAX_STAGES] = {}, flags[MODEL_EFFECT_MAX_STAGES] = {};
  int32_t coords[MODEL_EFFECT_MAX_STAGES] = {}, slots[MODEL_EFFECT_MAX_STAGES] = {};
  // Starting at one held stage puts the two new ones at indexes 1 and 2. The 0x20 already in
  // result must survive, as the model flags are ORed in.
  uint32_t count = 1, result = 0x20, recordFlags = 0;
  ASSERT_TRUE(ModelEffectsApplyStages(&table, key, &count, tex, ops, flags, coords, slots, 7,
                                      &result, &recordFlags));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(recordFlags, 3u);
  EXPECT_EQ(result, 0x20u | 0x1000 | 0x800);
  // Stored operation 1 is 3 in the engine, 13 is out of range and 0;
  // stored flag 0x4 is 0x8, which without 0x1 or 0x2 is then cleared.
  EXPECT_EQ(tex[1], table.colorTexs[1]);
  EXPECT_EQ(tex[2], nullptr);
  EXPECT_EQ(ops[1], 3u);
  EXPECT_EQ(ops[2], 0u);
  EXPECT_EQ(flags[1], 0u);
  EXPECT_EQ(coords[1], -2);
  EXPECT_EQ(coords[2], 1);
  // The record's flags are 3, which includes the projection bit 0x2, so both appended stages take
  // the slot passed in, 7.
  EXPECT_EQ(slots[1], 7);
  EXPECT_EQ(slots[2], 7);

  count = 0;
  result = 0;
  ASSERT_TRUE(ModelEffectsApplyStages(&table, 0x04, &count, tex, ops, flags, coords, slots, 7,
                                      &result, nullptr));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(tex[0], table.textures[0]);
  EXPECT_EQ(ops[0], 7u);
  EXPECT_EQ(flags[0], 0u);  // 0x1 and 0x2 set together are cleared together
  // This record's flags are 0, so the slot stays 0 although 7 was passed again.
  EXPECT_EQ(slots[0], 0);
  EXPECT_EQ(result, 0u);

  EXPECT_FALSE(ModelEffectsApplyStages(&table, 0x0509, &count, tex, ops, flags, coords, slots, 7,
                                       &result, nullptr));
}

TEST_F(QmetTest, AFullMaterialTakesOnlyTheStagesThatFit) {
  ASSERT_TRUE(Load(Generate(kTwoKeys)));
  HGrTexture tex[MODEL_EFFECT_MAX_STAGES] = {};
  uint32_t ops[MODEL_EFFECT_MAX_STAGES] = {}, flags[MODEL_EFFECT_MAX_STAGES] = {};
  int32_t coords[MODEL_EFFECT_MAX_STAGES] = {}, slots[MODEL_EFFECT_MAX_STAGES] = {};
  // From 15 held stages only the first of the two fits, and its stored operation 1 arrives as 3.
  // From 16 nothing is written and the 99 stays. The call succeeds both times, because the key was
  // found.
  for (uint32_t start : {15u, 16u}) {
    SCOPED_TRACE(start);
    uint32_t count = start, result = 0;
    ops[15] = 99;
    EXPECT_TRUE(ModelEffectsApplyStages(&table, 0x0409, &count, tex, ops, flags, coords, slots,
                                        0, &result, nullptr));
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(ops[15], start == 15 ? 3u : 99u);
  }
}

TEST_F(QmetTest, EntriesAreFoundByNameOrByFileId) {
  ASSERT_TRUE(Load(Generate(kTwoKeys)));
  const uint8_t *entry;
  struct Case {
    uint32_t key;
    const char16_t *name;
    ModelEffectFind find;
  } cases[] = {
      {0x0409, u"chars/body.qmat", MODEL_EFFECT_FOUND},
      // The search folds case, the match afterwards does not.
      {0x0409, u"chars/Body.qmat", MODEL_EFFECT_NO_MODEL_KEY},
      {0x0409, u"chars/head.qmat", MODEL_EFFECT_NO_MODEL_KEY},
      {0x04, u"chars/body.qmat", MODEL_EFFECT_NO_MODEL_KEY},  // no entry under this key
      {0x05, u"chars/body.qmat", MODEL_EFFECT_NO_KEY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ModelEffectsFindEntry(&table, c.key, 0, c.name, &entry), c.find);
    // entry has no initial value, so this also requires the lookup to write null for both kinds of
    // failure.
    EXPECT_EQ(entry != nullptr, c.find == MODEL_EFFECT_FOUND);
  }
  // The last case of the loop left entry null, so it is looked up again before decoding.
  ASSERT_EQ(ModelEffectsFindEntry(&table, 0x0409, 0, u"chars/body.qmat", &entry),
            MODEL_EFFECT_FOUND);
  ModelEffectEntry e;
  ModelEffectsDecodeEntry(&table, entry, &e);
  EXPECT_EQ(std::u16string(e.fileName), u"fx/glow.qmat");
  ASSERT_EQ(e.texCount, 2u);
  EXPECT_EQ(ModelEffectsWord(e.texSource, 1), 2u);
  EXPECT_EQ(ModelEffectsWord(e.texIndex, 1), 3u);
  ASSERT_EQ(e.constCount, 2u);
  // Constant 0 is stored as [1, 3, 0]: name 1 is fxPulse, kind 3 is a fixed value, and index 0
  // picks the first row of values.
  EXPECT_STREQ(ModelEffectsConstName(&table, e, 0), "fxPulse");
  EXPECT_STREQ(ModelEffectsConstName(&table, e, 1), "fxTint");
  float value[4];
  // Only constant 0 may be asked for its value; constant 1 has kind 4, animated.
  ModelEffectsConstValue(&table, e, 0, value);
  EXPECT_EQ(value[0], 0.5f);
  EXPECT_EQ(value[3], 2.0f);

  // entry and the pointers in e reach into the table's data, so they are stale from here until the
  // next lookup and decode fill them.
  ModelEffectsClear(&table);
  ASSERT_TRUE(Load(Generate(R"({"ids": true,
    "effects": [{"key": 2, "entries": [{"file": 777}, null]}],
    "modelKeys": [100, 200], "textures": [300]})")));
  // Texture entries are archive file ids.
  char16_t idPath[FILE_ID_PATH_CHARS];
  FileIdToPath(300, idPath);
  EXPECT_EQ(fake.opens.count(idPath), 1u);
  EXPECT_EQ(ModelEffectsFindEntry(&table, 2, 100, nullptr, &entry), MODEL_EFFECT_FOUND);
  ModelEffectsDecodeEntry(&table, entry, &e);
  EXPECT_EQ(e.fileId, 777u);
  // Material 200 is listed but has a null entry under key 2, while 150 is not listed at all; the
  // two give the same result.
  EXPECT_EQ(ModelEffectsFindEntry(&table, 2, 200, nullptr, &entry), MODEL_EFFECT_NO_MODEL_KEY);
  EXPECT_EQ(ModelEffectsFindEntry(&table, 2, 150, nullptr, &entry), MODEL_EFFECT_NO_MODEL_KEY);
}

TEST_F(QmetTest, BrokenFilesAreLoggedAndLeaveTheTableEmpty) {
  Bytes good = Generate(kTwoKeys);
  ASSERT_FALSE(good.empty());
  size_t stageRecord = 0;
  {
    // The first stage record: from the offset array at header offset 28.
    size_t array = 28 + (int32_t)Get32(good, 28);
    stageRecord = array + (int32_t)Get32(good, array);
  }
  size_t record2 = 0;
  {
    // The second element of the offset array, four bytes on, leads to the record of key 0x0409.
    size_t array = 28 + (int32_t)Get32(good, 28) + 4;
    record2 = array + (int32_t)Get32(good, array);
  }
  size_t kinds2 = record2 + 12 + (int32_t)Get32(good, record2 + 12);
  size_t indexes2 = record2 + 16 + (int32_t)Get32(good, record2 + 16);
  size_t coords2 = record2 + 24 + (int32_t)Get32(good, record2 + 24);
  // Several values sit just past a limit: kind 3 follows the last kind, 2, and colour index 2
  // follows the two colours 0 and 1. A stage count of 0x40000000 at four bytes each makes 2^32
  // bytes, which would wrap to 0 in 32 bits.
  struct Case {
    const char *what;
    std::function<void(Bytes *)> change;
  } cases[] = {
      {"12 bytes", [](Bytes *b) { b->resize(12); }},
      {"type 2", [](Bytes *b) { Put32(b, 4, 2); }},
      {"magic", [](Bytes *b) { (*b)[3] = 'X'; }},
      {"check word", [](Bytes *b) { Put32(b, 8, (uint32_t)b->size()); }},
      {"short header", [](Bytes *b) { b->resize(40); }},
      {"keys outside", [](Bytes *b) { Put32(b, 20, 0x7FFFFFF0); }},
      {"keys before", [](Bytes *b) { Put32(b, 20, (uint32_t)-100); }},
      {"stage count", [&](Bytes *b) { Put32(b, stageRecord + 4, 0x40000000); }},
      {"texture kind", [&](Bytes *b) { Put32(b, kinds2, 3); }},
      {"colour index", [&](Bytes *b) { Put32(b, indexes2, 2); }},
      {"coordinate set", [&](Bytes *b) { Put32(b, coords2, (uint32_t)-4); }},
      {"texture count", [](Bytes *b) { Put32(b, 52, 1000); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so exactly one change is under test at a time.
    Bytes bad = good;
    c.change(&bad);
    EXPECT_FALSE(Load(bad));
    EXPECT_EQ(table.header, nullptr);
    EXPECT_EQ(table.data.Count(), 0u);
    EXPECT_EQ(table.textures.Count(), 0u);
    char utf8[MAX_PATH * 3];
    UtfToUtf8(utf8, folder.Path("effects.qmet").c_str(), sizeof utf8);
    // Exactly one line is expected. The missing noise.dds goes unreported, which shows that the
    // file is refused before its textures are opened.
    EXPECT_EQ(Logged(), Lines{"ModelEffectsInitialize() failed on file '" + std::string(utf8) + "'"});
    uint32_t count = 0, result = 0;
    HGrTexture tex[16];
    uint32_t ops[16], flags[16];
    int32_t coords[16], slots[16];
    EXPECT_FALSE(ModelEffectsApplyStages(&table, 0x0409, &count, tex, ops, flags, coords, slots,
                                         0, &result, nullptr));
  }
}

TEST_F(QmetTest, NamesMayNotLeaveTheArtRoot) {
  // The second name goes down one folder and up two, ending above the root. In the last, C++ and
  // then JSON each halve the backslashes, leaving a single one after the drive.
  for (const char *name : {"../secret.dds", "fx/../../x.dds", "/etc/passwd", "C:\\\\x.dds"}) {
    SCOPED_TRACE(name);
    std::string json = std::string(R"({"textures": [")") + name + "\"]}";
    EXPECT_FALSE(Load(Generate(json)));
    Logged();
  }
  // Two dots that merely begin a file name are not a step to the parent folder, so this one loads.
  EXPECT_TRUE(Load(Generate(R"({"textures": ["fx/..x.dds"]})")));
}

TEST_F(QmetTest, SharedStageRecordsAreConvertedOnce) {
  // Two keys whose offsets reach one record: its stored operation 1 must
  // become 3, not 3 and then 5.
  Bytes b = Generate(R"({"effects": [
      {"key": 1, "stages": [{"op": 1, "kind": 2, "flags": 3}]},
      {"key": 2, "stages": [{"op": 2, "kind": 2}]}]})");
  ASSERT_FALSE(b.empty());
  size_t array = 28 + (int32_t)Get32(b, 28);
  size_t first = array + (int32_t)Get32(b, array);
  // The new offset is measured from its own position: with the array at 64 and the record at 80,
  // it is 80 - 68 = 12. Key 2 then yields operation 3 from the shared record, not the 4 its own
  // stored 2 would give.
  Put32(&b, array + 4, (uint32_t)(first - (array + 4)));
  ASSERT_TRUE(Load(b));
  for (uint32_t key : {1u, 2u}) {
    HGrTexture tex[16];
    uint32_t ops[16], flags[16], count = 0, result = 0;
    int32_t coords[16], slots[16];
    ASSERT_TRUE(ModelEffectsApplyStages(&table, key, &count, tex, ops, flags, coords, slots, 0,
                                        &result, nullptr));
    EXPECT_EQ(ops[0], 3u);
  }
}

TEST_F(QmetTest, OverlappingArraysKeepTheWordsTheLoadChecked) {
  // The record's kinds are its operations: stored 2 is "no texture" as a
  // kind and operation 4 once converted; the kind must stay 2.
  Bytes b = Generate(R"({"effects": [{"key": 1, "stages": [{"op": 2, "kind": 2}]}]})");
  ASSERT_FALSE(b.empty());
  size_t array = 28 + (int32_t)Get32(b, 28);
  size_t rec = array + (int32_t)Get32(b, array);
  size_t ops = rec + 8 + (int32_t)Get32(b, rec + 8);
  // Points the kinds offset at record + 12 to the array that the operations offset at record + 8
  // reaches.
  Put32(&b, rec + 12, (uint32_t)(ops - (rec + 12)));
  ASSERT_TRUE(Load(b));
  // The second pass shows that applying the stages leaves the table's data as it was.
  for (int pass = 0; pass < 2; ++pass) {
    HGrTexture tex[16] = {};
    uint32_t ops[16], flags[16], count = 0, result = 0;
    int32_t coords[16], slots[16];
    ASSERT_TRUE(ModelEffectsApplyStages(&table, 1, &count, tex, ops, flags, coords, slots, 0,
                                        &result, nullptr));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(tex[0], nullptr);
    EXPECT_EQ(ops[0], 4u);
  }
}

TEST_F(QmetTest, SetFilesLoadsThePathIntoTheSecondaryTable) {
  std::u16string path = Write(Generate(kTwoKeys), "second.qmet");
  // The tables filled here are the shared ones behind ModelEffectsGetTable, not the fixture's, so
  // TearDown does not clear them.
  ModelEffectsSetFiles(0, path.c_str());
  EXPECT_EQ(ModelEffectsGetTable(false)->header, nullptr);
  EXPECT_NE(ModelEffectsGetTable(true)->header, nullptr);
  EXPECT_TRUE(ModelEffectsFindStages(ModelEffectsGetTable(true), 0x0409, nullptr));
  // Empties both shared tables, so nothing is carried into later tests.
  ModelEffectsSetFiles(0, nullptr);
  EXPECT_EQ(ModelEffectsGetTable(true)->header, nullptr);
  EXPECT_EQ(ModelEffectsGetTable(true)->data.Count(), 0u);
}

}  // namespace
