// The character client's host as start-up installs it: server sounds reach
// the sound system at the ground of their point and are stopped and closed
// with the map, server values reach the preferences only within range, and
// the objects' notices reach the UI's frames.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/frame/frrig_test.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccbuff_test.h"
#include "yv/char/cli/ccstat.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"
#include "yv/main/maincli_internal.h"
#include "yv/pref/pref_fixture_test.h"

namespace {

struct Played {
  std::u16string name;
  uint32_t flags;
  float position[3];
  float range;
};

struct SoundFake {
  HandleRecord records[4] = {};
  uint32_t next = 0;  // the record the next play returns; 4: none
  std::vector<Played> played;
  std::vector<std::string> calls;  // stops and closes by record
  AgentPoint ground = {};          // the point the altitude was asked for

  uint32_t Record(HSound sound) const { return (uint32_t)(sound - records); }
};
SoundFake *s_fake;

const MainCliCharSound FAKE_SOUND = {
    [](const char16_t *name, uint32_t flags, const float position[3], float range) -> HSound {
      s_fake->played.push_back({name, flags, {position[0], position[1], position[2]}, range});
      return s_fake->next < 4 ? &s_fake->records[s_fake->next] : nullptr;
    },
    [](HSound sound, uint32_t fadeMs) {
      s_fake->calls.push_back("stop " + std::to_string(s_fake->Record(sound)) + " " +
                              std::to_string(fadeMs));
    },
    [](HSound sound) { s_fake->calls.push_back("close " + std::to_string(s_fake->Record(sound))); },
    [](const AgentPoint &point) {
      s_fake->ground = point;
      return 7.5f;
    },
};

uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

uint32_t ValueRow(const char16_t *name) {
  for (uint32_t i = 0; i < PREF_VALUES; ++i) {
    const char16_t *row = PrefGetValueInfo(i)->name;
    if (row && std::u16string(row) == name)
      return i;
  }
  ADD_FAILURE() << "no such value row";
  return 0;
}

class MainCharHostTest : public PrefTest {
protected:
  void SetUp() override {
    PrefTest::SetUp();
    PrefInitialize();
    s_fake = &m_sound;
    MainCliSetCharSound(&FAKE_SOUND);
    MainCliInstallCharHosts();
    // The preferences' save timers read the context's started clock.
    const uint32_t ms = TimeGetSystemMs();
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    TimeContextStart(TimeSecondsToFileTime(1), ms);
  }
  void TearDown() override {
    PropContextSet(nullptr);
    if (m_context)
      PropContextDestroy(m_context);
    CharCliStatSetHost(nullptr);
    CharCliObjSetHost(nullptr);
    CharCliSetServices(nullptr);
    MainCliSetCharSound(nullptr);
    s_fake = nullptr;
    PrefTest::TearDown();
  }
  static bool Recv(uint32_t id, std::vector<uint32_t> values) {
    const CharRecvCall call = {id, "test", (uint32_t)values.size(), values.data(), 0, nullptr};
    return CharCliStatRecv(&call);
  }

  SoundFake m_sound;
  LogLines m_log;
  PropContext *m_context = nullptr;
};

TEST_F(MainCharHostTest, ServerSoundPlaysAtTheGroundAndEndsWithTheMap) {
  const float x = 120.5f, y = -40.25f;
  m_sound.next = 2;
  ASSERT_TRUE(Recv(169, {Bits(x), Bits(y), 3, 0, 500}));
  m_sound.next = 4;  // the sound system gave no handle: nothing is kept
  Recv(169, {Bits(x), Bits(y), 3, 0, 501});
  m_sound.next = 0;
  Recv(169, {Bits(x), Bits(y), 3, 0, 502});

  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(500, name);
  ASSERT_EQ(m_sound.played.size(), 3u);
  const Played &p = m_sound.played[0];
  EXPECT_EQ(p.name, std::u16string(name));
  EXPECT_EQ(p.flags, 1u);
  EXPECT_EQ(p.range, 0.0f);
  EXPECT_EQ(p.position[0], x);
  EXPECT_EQ(p.position[1], y);
  EXPECT_EQ(p.position[2], 7.5f);
  EXPECT_EQ(m_sound.ground.plane, 3);

  // Two sounds kept by distinct words; leaving the map stops and closes
  // each one once.
  const TArray<uint32_t> &kept = CharCliGetContext()->ambientSounds;
  ASSERT_EQ(kept.Count(), 2u);
  EXPECT_NE(kept[0], kept[1]);
  EXPECT_NE(kept[0], 0u);
  CharCliReset();
  EXPECT_EQ(m_sound.calls,
            (std::vector<std::string>{"stop 2 500", "close 2", "stop 0 500", "close 0"}));

  // A closed sound's word is free for the next one.
  m_sound.calls.clear();
  m_sound.next = 1;
  Recv(169, {Bits(x), Bits(y), 3, 0, 503});
  ASSERT_EQ(kept.Count(), 1u);
  EXPECT_EQ(kept[0], 1u);
  CharCliReset();
  EXPECT_EQ(m_sound.calls, (std::vector<std::string>{"stop 1 500", "close 1"}));
}

TEST_F(MainCharHostTest, ServerPreferenceValuesAreKeptInRange) {
  // The skill bar reset from the server stores its value and resets the
  // rest.
  ASSERT_TRUE(Recv(224, {40, 6}));
  EXPECT_EQ(PrefGetValue(34), 6u);
  EXPECT_EQ(PrefGetValue(35), 20u);
  for (uint32_t pref = 73; pref <= 77; ++pref)
    EXPECT_EQ(PrefGetFlag(pref), 1u) << pref;
  EXPECT_TRUE(m_log.Take().empty());

  // A value a checked row would clamp, or a row that does not exist, is
  // logged and leaves every preference as it was.
  const CharCliStatHost *host = MainCliCharStatHost();
  const uint32_t scale = ValueRow(u"FloaterScale");
  host->setPrefValue(scale, 40);
  EXPECT_EQ(PrefGetValue(scale), 40u);
  host->setPrefValue(scale, 101);
  host->setPrefValue(PREF_VALUES, 1);
  host->setPrefFlag(PREF_FLAGS, 1);
  EXPECT_EQ(PrefGetValue(scale), 40u);
  EXPECT_EQ(m_log.Take(),
            (std::vector<std::string>{
                "SetPrefValue (pref " + std::to_string(scale) + ", value 101): value out of range",
                "SetPrefValue (pref " + std::to_string(PREF_VALUES) +
                    ", value 1): no such preference",
                "SetPrefFlag (pref " + std::to_string(PREF_FLAGS) +
                    ", word 1): no such preference"}));
}

// Control of the player's character with a fresh map state is what opens
// the game view: the objects' notices reach every frame that listens, and
// the objects keep their own map queries.
TEST(MainCharObjHostTest, ObjectNoticesReachTheFrames) {
  UiRig rig(FrameRigOptions());
  ASSERT_TRUE(rig.Ok());
  const CharCliObjHost *objects = CharCliObjGetHost();
  MainCliInstallCharHosts();
  const CharCliObjHost *installed = CharCliObjGetHost();
  EXPECT_EQ(installed, MainCliCharObjHost());
  EXPECT_EQ(installed->findPath, objects->findPath);
  EXPECT_EQ(installed->isOnPath, objects->isOnPath);

  static std::vector<std::pair<uint32_t, uint32_t>> s_heard;
  s_heard.clear();
  uint32_t frame = FrameCreate(
      0, 0, 1,
      [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
        if (hdr->msgId == UI_MSG_CHAR_CONTROLLED_RESET || hdr->msgId == UI_MSG_CHAR_CONTROLLED_SET)
          s_heard.emplace_back(hdr->msgId, param ? *(const uint32_t *)param : 0u);
        return FrameDefProc(hdr, param, extra);
      },
      nullptr, nullptr);
  FrameRegisterMessage(frame, UI_MSG_CHAR_CONTROLLED_RESET);
  FrameRegisterMessage(frame, UI_MSG_CHAR_CONTROLLED_SET);
  const uint32_t player = 6;
  installed->broadcast(UI_MSG_CHAR_CONTROLLED_RESET, nullptr);
  installed->broadcast(UI_MSG_CHAR_CONTROLLED_SET, &player);
  EXPECT_EQ(s_heard, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {UI_MSG_CHAR_CONTROLLED_RESET, 0}, {UI_MSG_CHAR_CONTROLLED_SET, 6}}));
  FrameDestroy(frame);
  CharCliObjSetHost(nullptr);
  CharCliStatSetHost(nullptr);
  CharCliSetServices(nullptr);
}

}  // namespace
