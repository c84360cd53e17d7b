// Manifest lists and the manifest cache: the list codes, the cache file's
// bytes against Python's struct, the one-day life of the mission mask and
// the language change.
#include "yv/mission/cli/mcmanifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "testing/python.h"
#include "testing/time/fakeclock.h"
#include "yv/mission/cli/mcfixture_test.h"

namespace {

// Covers each code length and each place where a list can be cut. The largest byte step is code
// 0xfd, 253 + 1 = 254; the case with count 1 yields three ids, since the count does not limit the
// list.
TEST(ManifestList, DifferenceCodes) {
  struct Case {
    const char *name;
    const char *hex;
    bool ok;
    std::vector<uint32_t> ids;
  } cases[] = {
      {"small and 16-bit steps", "030064000000" "00" "fe0201", true, {100, 101, 614}},
      {"32-bit step", "02000a000000" "ff10000000", true, {10, 26}},
      {"largest byte step", "020000000000" "fd", true, {0, 254}},
      {"count only sizes", "010005000000" "0000", true, {5, 6, 7}},
      {"empty", "", true, {}},
      {"count 0", "0000", true, {}},
      {"one byte", "03", false, {}},
      {"no first id", "03006400", false, {}},
      {"16-bit step cut", "030064000000" "00" "fe02", false, {100, 101}},
      {"32-bit step cut", "030064000000" "ff010000", false, {100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = FromHex(c.hex);
    TArray<uint32_t> ids;
    EXPECT_EQ(MissionCliDecodeManifestList((uint32_t)bytes.size(), bytes.data(), &ids), c.ok);
    // Compared for the failing cases too: ids decoded before the cut must still be there.
    EXPECT_EQ(std::vector<uint32_t>(ids.Ptr(), ids.Term()), c.ids);
  }
}

// Gives the cache tests a settable clock and raw access to the archive file, so they can check and
// damage the stored bytes directly.
class ManifestCacheTest : public MissionTest {
protected:
  FakeClockScope m_clock;

  void SetUp() override {
    MissionTest::SetUp();
    // A fixed time far from zero, so a cache with save time 0 counts as long expired.
    FakeClockScope::fileTime = 0x01d9000000000000ull;
  }

  static std::vector<uint8_t> ReadFile5() {
    HFile file = FileOpenId(MISSION_MANIFEST_CACHE_FILE_ID, FILE_OPEN_READ, nullptr);
    // An absent file reads as no bytes, which lets tests ask for emptiness without a separate
    // check.
    if (!file)
      return {};
    uint32_t bytes = 0;
    const uint8_t *data = (const uint8_t *)FileLock(file, &bytes);
    // Copied while the lock is held, since the pointer belongs to the locked file.
    std::vector<uint8_t> out(data, data + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return out;
  }
  static void WriteFile5(const std::vector<uint8_t> &bytes) {
    HFile file = FileOpenId(MISSION_MANIFEST_CACHE_FILE_ID, FILE_OPEN_WRITE, nullptr);
    // In a helper this assertion leaves only the helper; the calling test is marked failed but
    // runs on.
    ASSERT_TRUE(file);
    static const uint8_t NOTHING = 0;  // the file interface wants a buffer even for no bytes
    FileWrite(file, bytes.empty() ? &NOTHING : bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
  }
};

// Pins the file format byte by byte, then checks that loading restores what was saved and that
// recording a known version leaves the cache unchanged.
TEST_F(ManifestCacheTest, FileIsATypeFourContainerOfThreeChunks) {
  MissionCliManifestCache cache;
  MissionCliManifestCacheLoad(&cache);  // no file: empty, to be written
  EXPECT_EQ(cache.flags, (uint32_t)(MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED));
  // Eight different bytes, so a wrong byte order in the save time would show.
  cache.saveTime = 0x0123456789abcdefull;
  // The first and the last mission mark both ends of the tables. Mission 9 has version 0, so only
  // its mask bit tells that it was recorded.
  MissionCliManifestCacheRecord(&cache, 0, 7);
  MissionCliManifestCacheRecord(&cache, 876, 0x10203);
  MissionCliManifestCacheRecord(&cache, 9, 0);
  MissionCliManifestCacheSave(&cache);
  EXPECT_EQ(cache.flags, (uint32_t)MISSION_CACHE_LOADED);

  // The expected bytes are built independently of the C++ writer: a 5-byte start, then for each
  // chunk its number, its size and its data.
  std::vector<std::string> expect = PythonRun(
      "import struct\n"
      "mask = bytearray(112)\n"
      "for m in (0, 876, 9): mask[m // 8] |= 1 << (m % 8)\n"
      "versions = [0] * 877\n"
      "versions[0], versions[876] = 7, 0x10203\n"
      "chunks = [struct.pack('<QI', 0x0123456789abcdef, 877), bytes(mask),\n"
      "          struct.pack('<877I', *versions)]\n"
      "assert [len(c) for c in chunks] == [12, 112, 3508]\n"
      "out = b'fflq' + bytes([4])\n"
      "for i, c in enumerate(chunks): out += struct.pack('<II', i, len(c)) + c\n"
      "print(out.hex())\n");
  ASSERT_EQ(expect.size(), 1u);
  std::vector<uint8_t> file = ReadFile5();
  EXPECT_EQ(HexBytes(file.data(), file.size()), expect[0]);

  // Reading it back within the day gives the same cache, unchanged.
  FakeClockScope::fileTime = cache.saveTime;
  MissionCliManifestCache again;
  MissionCliManifestCacheLoad(&again);
  EXPECT_EQ(again.flags, (uint32_t)MISSION_CACHE_LOADED);
  EXPECT_EQ(0, memcmp(again.mask, cache.mask, sizeof(cache.mask)));
  EXPECT_EQ(0, memcmp(again.versions, cache.versions, sizeof(cache.versions)));
  EXPECT_EQ(again.saveTime, cache.saveTime);

  // Recording what it already holds changes nothing.
  MissionCliManifestCacheRecord(&again, 876, 0x10203);
  EXPECT_EQ(again.flags, (uint32_t)MISSION_CACHE_LOADED);
  // Same mission, new version: the mask bit was already set, so the version alone must mark the
  // cache as changed.
  MissionCliManifestCacheRecord(&again, 876, 0x10204);
  EXPECT_TRUE(again.flags & MISSION_CACHE_CHANGED);
}

// Checks both sides of the limit: one day to the tick keeps the mask, one tick more clears it.
TEST_F(ManifestCacheTest, MaskLivesForOneDay) {
  MissionCliManifestCache cache;
  MissionCliManifestCacheLoad(&cache);
  uint64_t saved = FakeClockScope::fileTime;
  // Loading without a file leaves the save time at 0, so it is set by hand to give the ages a
  // starting point.
  cache.saveTime = saved;
  MissionCliManifestCacheRecord(&cache, 3, 1);
  MissionCliManifestCacheSave(&cache);

  struct Case {
    uint64_t age;
    bool kept;
  } cases[] = {{0, true}, {864000000000ull, true}, {864000000001ull, false}};
  // Loading does not write, so each case reads the same file and differs only in the clock.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.age);
    FakeClockScope::fileTime = saved + c.age;
    MissionCliManifestCache loaded;
    MissionCliManifestCacheLoad(&loaded);
    // Mission 3 is bit 3 of byte 0, hence the value 8.
    EXPECT_EQ(loaded.mask[0] == 8, c.kept);
    EXPECT_EQ(loaded.versions[3], 1u);  // versions stay
    // An expired mask starts a new day at the time of loading.
    EXPECT_EQ(loaded.saveTime, c.kept ? saved : saved + c.age);
    EXPECT_EQ((loaded.flags & MISSION_CACHE_CHANGED) != 0, !c.kept);
  }
}

// Each kind of damage must lead to the same result as a missing file, with nothing taken over from
// the damaged one.
TEST_F(ManifestCacheTest, DamagedFilesGiveAnEmptyCache) {
  MissionCliManifestCache cache;
  MissionCliManifestCacheLoad(&cache);
  MissionCliManifestCacheRecord(&cache, 3, 1);
  cache.saveTime = FakeClockScope::fileTime;
  MissionCliManifestCacheSave(&cache);
  const std::vector<uint8_t> good = ReadFile5();
  // 5 bytes of start, three chunk heads of 8, and the three chunks: 3661 in all. The offsets below
  // build on this layout.
  ASSERT_EQ(good.size(), 5u + 3 * 8 + 12 + 112 + 3508);

  std::vector<uint8_t> type3 = good, count876 = good, cut = good, shortMask = good;
  // Byte 4, right after the four signature letters, is the container type.
  type3[4] = 3;
  // Skips the start, the header chunk's head and the save time to reach the mission count.
  BytePutLe32(count876.data() + 5 + 8 + 8, 876);
  cut.resize(cut.size() - 1);
  // Skips the start and the whole header chunk, then the mask chunk's number, to reach its size.
  BytePutLe32(shortMask.data() + 5 + 8 + 12 + 4, 111);  // the mask chunk's size
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}}, {"type 3", type3}, {"876 missions", count876},
      {"cut short", cut}, {"mask of 111 bytes", shortMask},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile5(c.bytes);
    MissionCliManifestCache loaded;
    // Filled with junk first, so the zeros expected below must come from the load and not from
    // memory that happened to be clear.
    memset(&loaded, 0xa5, sizeof(loaded));
    MissionCliManifestCacheLoad(&loaded);
    EXPECT_EQ(loaded.flags, (uint32_t)(MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED));
    EXPECT_EQ(loaded.mask[0], 0);
    EXPECT_EQ(loaded.versions[3], 0u);
    EXPECT_EQ(loaded.saveTime, 0u);
  }
}

// The local cache only prepares the file. The language calls work on the context's own cache,
// which loads that file at first use.
TEST_F(ManifestCacheTest, LanguageChangeClearsTheMaskAndTellsAConnectedServer) {
  MissionCliManifestCache cache;
  MissionCliManifestCacheLoad(&cache);
  cache.saveTime = FakeClockScope::fileTime;
  MissionCliManifestCacheRecord(&cache, 3, 1);
  MissionCliManifestCacheSave(&cache);

  MissionCliSetPrimaryLanguage(11);  // ignored
  // Byte 33 of the file is the first mask byte; its 8 is mission 3, still there after the refused
  // language.
  EXPECT_EQ(ReadFile5()[5 + 8 + 12 + 8], 8);
  // Moves the clock so that the new save time differs from the old one.
  FakeClockScope::Advance(5000);
  MissionCliSetPrimaryLanguage(2);
  // Not connected yet: the file has changed, but no message was sent.
  EXPECT_TRUE(m_fake.sent.empty());
  std::vector<uint8_t> file = ReadFile5();
  EXPECT_EQ(file[5 + 8 + 12 + 8], 0);  // mask byte 0
  EXPECT_EQ(ByteGetLe64(file.data() + 5 + 8), FakeClockScope::fileTime);

  m_context->playerFlags |= PLAYER_FLAG_CONNECTED;
  MissionCliSetAlternateLanguage(4);
  // 10 is the highest language accepted, next to the 11 refused above.
  MissionCliSetPrimaryLanguage(10);
  ASSERT_EQ(m_fake.sent.size(), 2u);
  EXPECT_EQ(m_fake.sent[0].id, (uint32_t)MISSION_SEND_AUDIO_LANGUAGE);
  EXPECT_EQ(m_fake.sent[0].fields, std::vector<uint32_t>{4});
  EXPECT_EQ(m_fake.sent[1].id, (uint32_t)MISSION_SEND_TEXT_LANGUAGE);
  EXPECT_EQ(m_fake.sent[1].fields, std::vector<uint32_t>{10});
}

// Follows the queue through the server's version message: matching missions go straight into the
// mask, differing ones are requested one at a time, and the mask is sent last.
TEST_F(ManifestCacheTest, VersionsQueueOutdatedMissionsAndThenSendTheMask) {
  MissionCliManifestCache cache;
  MissionCliManifestCacheLoad(&cache);
  cache.saveTime = FakeClockScope::fileTime;
  MissionCliManifestCacheRecord(&cache, 3, 1);
  MissionCliManifestCacheRecord(&cache, 4, 2);
  MissionCliManifestCacheSave(&cache);

  // Missions 3 and 4 match the file and 877 is just outside the table, so nothing is queued and
  // the mask goes out at once.
  const uint32_t current[][2] = {{3, 1}, {4, 2}, {877, 1}};
  MissionCliOnManifestVersions(current, 3);
  ASSERT_EQ(m_fake.sent.size(), 1u);
  EXPECT_EQ(m_fake.sent[0].id, (uint32_t)MISSION_SEND_MISSION_MASK);
  ASSERT_EQ(m_fake.sentBytes.size(), 1u);
  ASSERT_EQ(m_fake.sentBytes[0].size(), (size_t)MISSION_MASK_BYTES);
  // Bits 3 and 4 of byte 0 give 0x18.
  EXPECT_EQ(m_fake.sentBytes[0][0], 0x18);

  m_fake.sent.clear();
  // Mission 4 is held as version 2, not 3, and mission 800 was never recorded, so these two are
  // queued and 3 is not.
  const uint32_t outdated[][2] = {{3, 1}, {4, 3}, {800, 1}};
  MissionCliOnManifestVersions(outdated, 3);
  // The version message has already sent the request for mission 4. The first step asks for 800,
  // and the second finds the queue empty and sends the mask.
  MissionCliManifestQueueStep();
  MissionCliManifestQueueStep();
  ASSERT_EQ(m_fake.sent.size(), 3u);
  EXPECT_EQ(m_fake.sent[0].id, (uint32_t)MISSION_SEND_MANIFEST_REQUEST);
  EXPECT_EQ(m_fake.sent[0].fields, std::vector<uint32_t>{4});
  EXPECT_EQ(m_fake.sent[1].fields, std::vector<uint32_t>{800});
  EXPECT_EQ(m_fake.sent[2].id, (uint32_t)MISSION_SEND_MISSION_MASK);
}

// The manifest messages against the fake download module: phases, data,
// priorities, completion, and the cache they fill.
class ManifestDownloadTest : public ManifestCacheTest {
protected:
  // The three messages of one manifest: files, then composites, then done.
  static bool Manifest(uint32_t type, uint32_t missionId, uint32_t version, const char *files,
                       const char *composites = "") {
    std::vector<uint8_t> f = FromHex(files), c = FromHex(composites);
    // The chain stops at the first message refused. An empty composite string still sends its
    // phase with no bytes, which decodes as an empty list.
    return MissionCliOnManifestPhase(1) && MissionCliOnManifestData((uint32_t)f.size(), f.data()) &&
           MissionCliOnManifestPhase(0) && MissionCliOnManifestData((uint32_t)c.size(), c.data()) &&
           MissionCliOnManifestComplete(type, missionId, version);
  }
  void EnterMap(uint32_t map, bool observing = false) {
    MissionCliRequestEnterGame(nullptr);
    ConnectAnswer(0, 300);
    MapConnected(0);
    MissionCliOnMapInfo(5, 300, map, 1, 0, observing);
    // Forgets the traffic of connecting, so tests count only what happens on the map.
    m_fake.sent.clear();
    m_fake.calls.clear();
  }
};

// Decodes to 100, 100 + 1 = 101 and 101 + 258 + 255 = 614.
const char LIST_100_101_614[] = "030064000000" "00" "fe0201";
// A count of 1 and the single id 7, used as a composite.
const char LIST_7[] = "0100" "07000000";

// Runs one manifest from message to completion on a game map and again in an outpost, which differ
// in base files, skill files and in recording the version.
TEST_F(ManifestDownloadTest, GameMapManifestFetchesFilesCompositesAndSkillEffects) {
  // Each key is skill * 100 + word. Skill 3432 is the last one, so the end of the scan is covered;
  // file 5000 is not in the manifest and should find no match.
  m_fake.skillEffects = {{3 * 100 + 35, 614}, {3432 * 100 + 36, 101}, {9 * 100 + 35, 5000}};
  m_fake.compositeFiles[7] = {900, 901};
  m_fake.baseFiles = {50};
  EnterMap(MISSION_MAP_GAME);
  ASSERT_TRUE(Manifest(0, 12, 0x30, LIST_100_101_614, LIST_7));
  ASSERT_EQ(m_fake.requests.size(), 1u);
  // The listed files come first, then those of composite 7. Base file 50 is missing because this
  // is not an outpost.
  EXPECT_EQ(m_fake.requests[0].files, (std::vector<uint32_t>{100, 101, 614, 900, 901}));
  EXPECT_EQ(m_fake.requests[0].flags, 3u);
  ASSERT_EQ(m_fake.completions.size(), 1u);
  EXPECT_EQ(m_fake.completions[0].second, 1u);

  m_fake.CompleteDownloads();
  ASSERT_EQ(m_fake.BroadcastCount(UI_MSG_MISSION_SKILL_FILES), 1u);
  EXPECT_EQ(m_fake.SentWithId(MISSION_SEND_MANIFEST_DONE).size(), 1u);
  // The mission's content is held in version 0x30 now.
  std::vector<uint8_t> file = ReadFile5();
  ASSERT_EQ(file.size(), 5u + 8 + 12 + 8 + 112 + 8 + 3508);
  // Mission 12 is bit 4 of mask byte 1, as 12 = 8 + 4.
  EXPECT_EQ(file[5 + 8 + 12 + 8 + 1], 0x10);                       // bit 4 of byte 1
  // Each version takes 4 bytes, so mission 12 sits 48 bytes into the last chunk.
  EXPECT_EQ(ByteGetLe32(file.data() + 5 + 8 + 12 + 8 + 112 + 8 + 48), 0x30u);  // version 12

  // In an outpost the base models come along, and no skill files are kept.
  m_fake.requests.clear();
  m_fake.broadcasts.clear();
  EnterMap(MISSION_MAP_OUTPOST);
  ASSERT_TRUE(Manifest(0, 12, 0x31, LIST_100_101_614, LIST_7));
  ASSERT_EQ(m_fake.requests.size(), 1u);
  // Base file 50 stands between the listed files and the composite's, in the order the handler
  // appends them.
  EXPECT_EQ(m_fake.requests[0].files, (std::vector<uint32_t>{100, 101, 614, 50, 900, 901}));
  m_fake.CompleteDownloads();
  EXPECT_EQ(m_fake.BroadcastCount(UI_MSG_MISSION_SKILL_FILES), 0u);
  // EnterMap cleared the earlier messages, so this one belongs to the outpost.
  EXPECT_EQ(m_fake.SentWithId(MISSION_SEND_MANIFEST_DONE).size(), 1u);
}

// No download is completed here, so the first manifest of each pair is still running when the
// second arrives.
TEST_F(ManifestDownloadTest, PriorityDecidesBetweenRunningAndNewManifests) {
  struct Case {
    uint32_t active, next;
    bool stopped;    // the running one is cancelled
    bool requested;  // the new one goes to the download module
  } cases[] = {
      {3, 0, true, true},    // priority 1, then 3
      {1, 0, true, true},    // 2, then 3
      {0, 3, false, false},  // 3, then 1: dropped
      {0, 1, false, false},
      {0, 2, false, true},   // equal: both go on
      {3, 3, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.active << " then " << c.next);
    EnterMap(MISSION_MAP_GAME);
    // The previous case leaves its manifest active; without the reset it would take part in this
    // one's priority decision.
    MissionCliManifestReset(&m_context->download);
    m_fake.requests.clear();
    m_fake.completions.clear();
    m_fake.cancelAlls = 0;
    ASSERT_TRUE(Manifest(c.active, 1, 1, LIST_100_101_614));
    ASSERT_TRUE(Manifest(c.next, 2, 1, LIST_100_101_614));
    EXPECT_EQ(m_fake.cancelAlls, c.stopped ? 1u : 0u);
    EXPECT_EQ(m_fake.requests.size(), c.requested ? 2u : 1u);
    // When the new manifest is requested it becomes the active one, even where the first goes on
    // beside it.
    EXPECT_EQ(m_context->download.activeType, c.requested ? c.next : c.active);
    // Whatever happened, the buffers start empty for the next manifest.
    EXPECT_EQ(m_context->download.buffers[0].Count() + m_context->download.buffers[1].Count(), 0u);
  }

  // Background content waits while low-priority downloads are held back.
  MissionCliManifestReset(&m_context->download);
  m_fake.requests.clear();
  m_fake.lowPriorityHeld = true;
  ASSERT_TRUE(Manifest(3, 1, 1, LIST_100_101_614));
  // The call succeeds yet requests nothing: type 3 carries the low-priority flag and is dropped.
  EXPECT_TRUE(m_fake.requests.empty());
  EXPECT_EQ(m_context->download.activeType, (uint32_t)MANIFEST_TYPES);
}

// Closes the loop from a version message through request, manifest and download back to the queue,
// which is then empty.
TEST_F(ManifestDownloadTest, QueuedMissionIsFetchedThenTheMaskIsSent) {
  EnterMap(MISSION_MAP_OUTPOST);
  // Mission 40 has version 0 in the empty cache, so version 2 counts as outdated.
  const uint32_t versions[][2] = {{40, 2}};
  MissionCliOnManifestVersions(versions, 1);
  ASSERT_EQ(m_fake.sent.size(), 1u);
  EXPECT_EQ(m_fake.sent[0].id, (uint32_t)MISSION_SEND_MANIFEST_REQUEST);
  EXPECT_EQ(m_fake.sent[0].fields, std::vector<uint32_t>{40});

  ASSERT_TRUE(Manifest(3, 40, 2, LIST_100_101_614));
  ASSERT_EQ(m_fake.requests.size(), 1u);
  EXPECT_EQ(m_fake.requests[0].flags, 9u);
  ASSERT_EQ(m_fake.completions.size(), 1u);
  EXPECT_EQ(m_fake.completions[0].second, 0u);
  m_fake.CompleteDownloads();
  ASSERT_EQ(m_fake.sent.size(), 2u);
  EXPECT_EQ(m_fake.sent[1].id, (uint32_t)MISSION_SEND_MISSION_MASK);
  // 40 = 5 * 8, so its mark is bit 0 of byte 5.
  EXPECT_EQ(m_fake.sentBytes.back()[5], 1);  // mission 40
  // The done message belongs to type 0; type 3 answers with the next queue step.
  EXPECT_TRUE(m_fake.SentWithId(MISSION_SEND_MANIFEST_DONE).empty());
}

// With nothing queued, a queue step shows as the mask being sent. It is expected when an outpost
// comes into play without observing, and in neither other case.
TEST_F(ManifestDownloadTest, MapInPlayAndLeavingDriveTheQueue) {
  struct Case {
    uint32_t map;
    bool observing;
    bool queueStep;
  } cases[] = {
      {MISSION_MAP_OUTPOST, false, true},
      {MISSION_MAP_OUTPOST, true, false},
      {MISSION_MAP_GAME, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.map << (c.observing ? " observing" : ""));
    EnterMap(c.map, c.observing);
    MissionCliOnMapInPlay();
    EXPECT_EQ(m_fake.SentWithId(MISSION_SEND_MISSION_MASK).size(), c.queueStep ? 1u : 0u);
    MissionCliLeaveGame();
  }

  // Leaving stops a running download and saves what the cache learnt.
  EnterMap(MISSION_MAP_GAME);
  ASSERT_TRUE(Manifest(0, 12, 7, LIST_100_101_614));
  // Cleared so that the first two entries are the calls made by leaving, which must remove the
  // completion before cancelling.
  m_fake.calls.clear();
  MissionCliLeaveGame();
  EXPECT_EQ(m_fake.calls[0], "removeCompletion");
  EXPECT_EQ(m_fake.calls[1], "cancelAll");
  EXPECT_EQ(m_context->download.activeType, (uint32_t)MANIFEST_TYPES);
  EXPECT_FALSE(ReadFile5().empty());
}

// Makes six faulty calls at different stages, each of which must return false and log once.
TEST_F(ManifestDownloadTest, DataOutsideAPhaseOrTooLongIsAServerFault) {
  EXPECT_FALSE(MissionCliOnManifestData(1, "x"));
  // 2 is the value meaning that no phase is open, so the server may not select it.
  EXPECT_FALSE(MissionCliOnManifestPhase(2));
  ASSERT_TRUE(MissionCliOnManifestPhase(1));
  std::vector<uint8_t> block(1024, 0);
  uint32_t total = 0;
  // The limit is 6 + 5 * 65535 = 327681 bytes. 320 blocks of 1024 fill 327680 of them, leaving
  // room for one byte, so the next block is refused.
  while (total + 1024 <= MISSION_MANIFEST_LIST_MAX) {
    ASSERT_TRUE(MissionCliOnManifestData(1024, block.data()));
    total += 1024;
  }
  EXPECT_FALSE(MissionCliOnManifestData(1024, block.data()));
  // Without a map, or for an unknown mission, no manifest completes.
  EXPECT_FALSE(MissionCliOnManifestComplete(0, 1, 1));
  EnterMap(MISSION_MAP_GAME);
  EXPECT_FALSE(MissionCliOnManifestComplete(0, MISSION_MANIFEST_MISSIONS, 1));
  EXPECT_FALSE(MissionCliOnManifestComplete(MANIFEST_TYPES, 1, 1));
  EXPECT_TRUE(m_fake.requests.empty());
  // One log entry for each refused call above: two for phases, one for length, three for
  // completion.
  EXPECT_EQ(m_fake.logs.size(), 6u);
}

}  // namespace
