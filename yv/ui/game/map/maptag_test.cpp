// The location tag's image rules on a mission table of the test's own, and
// tags and labels driven on the frame system.
#include "yv/ui/game/map/maptag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/bitarray.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/maptag_internal.h"
#include "testing/paths.h"
#include "testing/python.h"

namespace {

// Checks the tag in three ways. The rule tests set up map state in a fake service table and
// compare the token sets that come back; an art test compares the list sizes with what a Python
// generator reports; the frame tests create real labels under a host frame, send messages and look
// at the resulting children. Both fixtures point the global g at their own Fake before installing
// the services and restore the earlier table afterwards.
struct Fake {
  ConstMissionClientData missions[MISSIONS] = {};
  CBitArray a, b, a2, b2, c, flags;
  bool hard = false;
  uint32_t faction = 4;  // MapGetLocationState: none
  uint32_t missionId = MISSIONS;
  uint32_t challenge = MISSIONS;
  uint64_t display[MISSIONS] = {};
  std::vector<uint32_t> typeAsked;
};
// The service entries are plain function pointers, made from lambdas that cannot capture, so they
// reach the current fixture's data through this pointer. It must be set before any service is
// called.
Fake *g;

// Fills every member, so none falls back to the real modules. The state and holder entries ignore
// the map they are asked about, which means one value serves all maps in a test.
MapTagServices Fakes() {
  MapTagServices s = {};
  s.missionData = [](uint32_t m) -> const ConstMissionClientData * { return &g->missions[m]; };
  s.locationType = [](uint32_t m) { return g->missions[m].words[3]; };
  s.locationFlags = [](uint32_t m) { return g->display[m]; };
  s.locationState = [](uint32_t) { return g->faction; };
  s.activeChallengeMap = [] { return g->challenge; };
  s.partyModeFlag = [] { return g->hard; };
  s.bitsA = []() -> const CBitArray * { return &g->a; };
  s.bitsB = []() -> const CBitArray * { return &g->b; };
  s.bitsAltA = []() -> const CBitArray * { return &g->a2; };
  s.bitsAltB = []() -> const CBitArray * { return &g->b2; };
  s.bitsC = []() -> const CBitArray * { return &g->c; };
  s.flagBits = []() -> const CBitArray * { return &g->flags; };
  s.missionId = [] { return g->missionId; };
  // No place has a holder by default; the emblem test puts in an entry of its own.
  s.mapOwner = [](uint32_t) -> const GuildCliMission * { return nullptr; };
  return s;
}

// Tokens written as {type, list, index, pulse}.
using Set = std::vector<ImageToken>;
constexpr uint32_t L = IMAGE_TOKEN_TYPE_IMAGE_LIST, P = IMAGE_TOKEN_TYPE_PLACEHOLDER;
constexpr uint32_t BG = IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND;
constexpr uint32_t EMB = IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM;

// Comparing text makes a failed case print both stacks in full. A selected outpost, for example,
// reads {3,1,12,0}: type, list, index, pulse.
std::string Show(const Set &set) {
  std::string out;
  for (const ImageToken &t : set)
    out += "{" + std::to_string(t.imageTokenType) + "," + std::to_string(t.imageListIndex) + "," +
           std::to_string(t.imageIndex) + "," + std::to_string(t.pulse) + "}";
  return out;
}

// Asks for image sets directly, with no frames involved, so these tests cover the choice of images
// alone.
class MapTagRulesTest : public testing::Test {
protected:
  void SetUp() override {
    g = &m_fake;
    m_services = Fakes();
    m_old = MapTagSetServices(&m_services);
  }
  void TearDown() override {
    // The earlier services go back before g becomes null, so no installed entry is left reading
    // through a null pointer.
    MapTagSetServices(m_old);
    g = nullptr;
  }
  // Leaving out the flags writes 0, which also wipes those of an earlier case on the same map.
  void Map(uint32_t m, uint32_t world, uint32_t type, uint32_t flags = 0) {
    m_fake.missions[m].words[1] = world;
    m_fake.missions[m].words[3] = type;
    m_fake.missions[m].words[4] = flags;
  }
  // Clears as well as sets, because the cases share one Fake and reuse maps such as 20 and 41; a
  // bit left over would change the next result.
  static void Bits(CBitArray *bits, uint32_t m, bool on) {
    if (on)
      bits->BitSet(m);
    else
      bits->BitClear(m);
  }
  Set Images(uint32_t m, bool sel, bool hover) {
    TArray<ImageToken> set;
    MapTagGetImageSet(m, sel, hover, &set);
    return Set(set.Ptr(), set.Term());
  }

  Fake m_fake;
  MapTagServices m_services;
  const MapTagServices *m_old = nullptr;
};

// Each row gives a map, its state and the expected stack, bottom first. The selected variants
// depend on the map number: outpost 7 gives 10 + 7 mod 5 = 12, arena 23 gives 5 + 23 mod 5 = 8,
// and mission 21 gives 21 mod 5 = 1.
TEST_F(MapTagRulesTest, ImageSetsFollowWorldTypeAndCompletion) {
  struct Case {
    const char *what;
    uint32_t mission, world, type, flags;
    bool sel, hover, hard;
    // Completion bits for the normal pair a and b, the party-mode pair a2 and b2, and c for
    // tag-only places. A faction of 4 stands for nobody.
    uint32_t a, b, a2, b2, c, faction;
    Set expected;
  } cases[] = {
      {"selected outpost: variant 10 + M mod 5", 7, 0, 1, 0, true, false, false, 0, 0, 0, 0, 0, 4,
       {{L, 1, 12, 0}}},
      {"town under the mouse", 7, 1, 12, 0, false, true, false, 0, 0, 0, 0, 0, 4, {{L, 11, 1, 0}}},
      {"mission finished in normal mode", 20, 0, 5, 0, false, false, false, 1, 1, 0, 0, 0, 4,
       {{L, 10, 0, 0}, {L, 9, 0, 0}, {L, 7, 0, 0}}},
      {"mission unfinished in normal mode pulses", 20, 0, 5, 0, false, true, false, 0, 1, 0, 0, 0,
       4, {{L, 10, 0, 0}, {L, 7, 1, 0}, {L, 8, 0, 1}}},
      {"mission, party mode, nothing in the second pair", 20, 0, 5, 0, false, false, true, 1, 1, 0,
       0, 0, 4, {{L, 50, 0, 0}, {L, 51, 0, 1}}},
      {"mission, party mode, both of the second pair", 20, 0, 5, 0, false, false, true, 0, 0, 1, 1,
       0, 4, {{L, 53, 0, 0}, {L, 52, 0, 0}, {L, 55, 0, 0}}},
      {"selected unfinished mission pulses its variant", 21, 0, 5, 0, true, false, false, 0, 0, 0,
       0, 0, 4, {{L, 1, 1, 0}, {L, 2, 1, 1}}},
      {"selected arena: variant 5 + M mod 5", 23, 3, 13, 0, true, false, false, 0, 0, 0, 0, 0, 4,
       {{L, 1, 8, 0}}},
      {"selected guild hall", 23, 0, 4, 0, true, false, false, 0, 0, 0, 0, 0, 4, {{L, 1, 15, 0}}},
      {"selected type without a variant", 23, 0, 11, 0, true, false, false, 0, 0, 0, 0, 0, 4, {}},
      {"known place", 30, 0, 5, 0x10000, false, true, false, 0, 0, 0, 0, 0, 4, {{L, 3, 1, 0}}},
      {"known place, selected", 30, 2, 5, 0x10000, true, false, false, 0, 0, 0, 0, 0, 4,
       {{L, 4, 0, 0}}},
      {"tag-only place outside the party mode", 31, 0, 2, 0, false, false, false, 0, 0, 0, 0, 0, 4,
       {}},
      {"tag-only place in the party mode, not in C", 31, 0, 2, 0, false, false, true, 0, 0, 0, 0, 0,
       4, {{L, 49, 1, 0}}},
      {"tag-only place in the party mode, in C", 31, 0, 2, 0, false, false, true, 0, 0, 0, 0, 1, 4,
       {{L, 49, 0, 0}}},
      {"type 17 shows A", 32, 0, 17, 0, false, false, false, 1, 0, 0, 0, 0, 4, {{L, 47, 1, 0}}},
      {"type 18 in the party mode shows A2", 32, 0, 18, 0, false, false, true, 1, 0, 0, 0, 0, 4,
       {{L, 57, 0, 0}}},
      {"unknown type", 33, 1, 3, 0, false, true, false, 0, 0, 0, 0, 0, 4, {{P, 0, 1, 0}}},
      {"a world past 5", 33, 7, 5, 0, false, false, false, 0, 0, 0, 0, 0, 4, {{P, 0, 0, 0}}},
      {"gateway 374, selected, under the mouse", 374, 0, 1, 0x8000000, true, true, false, 0, 0, 0,
       0, 0, 4, {{L, 27, 0, 0}, {L, 28, 1, 0}}},
      {"gateway 757", 757, 0, 1, 0x8000000, false, false, false, 0, 0, 0, 0, 0, 4,
       {{L, 45, 0, 0}}},
      {"another gateway", 40, 0, 1, 0x8000000, false, false, false, 0, 0, 0, 0, 0, 4,
       {{P, 0, 0, 0}}},
      {"chapter 2 unfinished mission of faction 1", 41, 2, 5, 0, false, false, false, 0, 0, 0, 0,
       0, 1, {{L, 16, 0, 0}, {BG, 58, 0, 0}, {EMB, 58, 0, 0}, {L, 17, 0, 1}}},
      {"chapter 2 mission, state 3, nobody's", 41, 2, 6, 0, false, false, false, 1, 1, 0, 0, 0, 4,
       {{L, 16, 0, 0}, {L, 18, 0, 0}, {L, 19, 0, 0}, {L, 20, 0, 0}}},
      {"chapter 2 mission in the party mode, state 1", 41, 2, 5, 0, false, false, true, 0, 0, 0, 1,
       0, 0, {{BG, 58, 0, 0}, {EMB, 58, 0, 0}, {L, 52, 0, 0}, {L, 50, 0, 0}}},
      {"chapter 2 outpost of faction 0", 42, 2, 9, 0, false, true, false, 0, 0, 0, 0, 0, 0,
       {{L, 15, 1, 0}, {BG, 58, 1, 0}, {EMB, 58, 1, 0}}},
      {"chapter 2 battle ground, nobody's", 42, 2, 10, 0, false, false, false, 0, 0, 0, 0, 0, 4,
       {{L, 22, 0, 0}}},
      {"chapter 2 town", 42, 2, 12, 0, false, false, false, 0, 0, 0, 0, 0, 1, {{L, 21, 0, 0}}},
      {"world 4 mission, state 2", 43, 4, 5, 0, false, false, false, 1, 0, 0, 0, 0, 4,
       {{L, 30, 0, 0}, {L, 31, 0, 0}, {L, 32, 0, 0}}},
      {"world 4 mission, party mode, state 3", 43, 4, 5, 0, false, false, true, 0, 0, 1, 1, 0, 4,
       {{L, 52, 0, 0}, {L, 53, 0, 0}, {L, 54, 0, 0}, {L, 55, 0, 0}}},
      {"world 4 unfinished mission", 43, 4, 5, 0, false, false, false, 0, 0, 0, 0, 0, 4,
       {{L, 30, 0, 0}, {L, 24, 0, 1}}},
      {"world 5 unfinished mission", 44, 5, 5, 0, false, true, false, 0, 0, 0, 0, 0, 4,
       {{L, 39, 1, 0}, {L, 24, 0, 1}}},
      {"world 5 port", 44, 5, 8, 0, false, false, false, 0, 0, 0, 0, 0, 4, {{L, 37, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Everything a row describes is written again for each case, so the order of the rows does not
    // matter.
    Map(c.mission, c.world, c.type, c.flags);
    Bits(&m_fake.a, c.mission, c.a);
    Bits(&m_fake.b, c.mission, c.b);
    Bits(&m_fake.a2, c.mission, c.a2);
    Bits(&m_fake.b2, c.mission, c.b2);
    Bits(&m_fake.c, c.mission, c.c);
    m_fake.hard = c.hard;
    m_fake.faction = c.faction;
    // Expectations do not stop the loop, so one run reports every row that differs.
    EXPECT_EQ(Show(Images(c.mission, c.sel, c.hover)), Show(c.expected));
  }
}

// Every image the rules can ask for exists in the list art: a table that
// loses a list's second image, or a rule that names a list past the 58,
// shows up here and not as an assertion on a player's map.
TEST_F(MapTagRulesTest, ListArtHoldsEveryImageTheRulesAsk) {
  for (const LocationListArt &art : LOCATION_LIST_ART) {
    const LocationSizeRecord &size = LOCATION_SIZE_RECORD[art.sizeRecord];
    // Whole images per row and whole rows, as integer division drops any remainder. Art of 128 by
    // 64 cut into 64 by 64 holds two images, so an image count of 3 would fail.
    const uint32_t perRow = size.artSize[0] / size.drawSize[0];
    const uint32_t rows = size.artSize[1] / size.drawSize[1];
    EXPECT_LE(size.imageCount, perRow * rows) << art.fileId;
  }
  // Map numbers matter to the rules, both for the selected variants and for gateways with art of
  // their own such as 374, so several are tried. Each one goes through 7 worlds, 21 types, 3 flag
  // values, 32 bit patterns and 8 modes, which makes 112896 states.
  const uint32_t missions[] = {7, 374, 383, 756, 758, 100};
  for (uint32_t m : missions)
    for (uint32_t world = 0; world <= 6; ++world)
      for (uint32_t type = 0; type <= 20; ++type)
        for (uint32_t flags : {0u, 0x10000u, 0x8000000u})
          for (uint32_t bits = 0; bits < 32; ++bits)
            for (uint32_t mode = 0; mode < 8; ++mode) {
              Map(m, world, type, flags);
              // The five low bits of the counter each drive one completion array: a value of 5
              // sets a and a2 and clears the others.
              Bits(&m_fake.a, m, bits & 1);
              Bits(&m_fake.b, m, bits & 2);
              Bits(&m_fake.a2, m, bits & 4);
              Bits(&m_fake.b2, m, bits & 8);
              Bits(&m_fake.c, m, bits & 16);
              // Bit 2 of the mode is the party mode, bit 0 the selection and bit 1 the hover, so
              // mode 5 is a selected tag in the party mode without the mouse over it.
              m_fake.hard = mode & 4;
              for (const ImageToken &t : Images(m, mode & 1, mode & 2)) {
                // Only image-list tokens index the art tables. A faction-fill token carries list
                // 58, which the bound below would reject.
                if (t.imageTokenType != L)
                  continue;
                // Asserted rather than expected: the index is used on the next line, and one bad
                // rule would otherwise repeat its failure across thousands of states.
                ASSERT_LT(t.imageListIndex, (uint32_t)LOCATION_IMAGE_LISTS);
                const LocationListArt &art = LOCATION_LIST_ART[t.imageListIndex];
                ASSERT_LT(t.imageIndex, LOCATION_SIZE_RECORD[art.sizeRecord].imageCount)
                    << "list " << t.imageListIndex << " world " << world << " type " << type;
              }
            }
}

// The art generator keeps its own copy of the list table: each list's art
// file must have the size the list cuts it as.
TEST(MapTagArtTest, GeneratedArtHasTheSizesTheListsCut) {
  // The comparison needs the generator to run, so without Python the test is skipped rather than
  // failed.
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python to make the art";
  // Art file id to width and height, as the generator reports them.
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> sizes;
  // Adds the tools directory to Python's search path, then asks the generator for its list instead
  // of keeping a second table here.
  for (const std::string &line : PythonRunOnce("import sys\nsys.path.insert(0, '" +
                                               SourcePath("tools") +
                                               "')\nimport maptaggen\nmaptaggen.main(['gen', "
                                               "'--list'])\n")) {
    uint32_t id = 0, w = 0, h = 0;
    // Lines that do not begin with three numbers are ignored, so other output does no harm.
    if (std::sscanf(line.c_str(), "%u %u %u", &id, &w, &h) == 3)
      sizes[id] = {w, h};
  }
  for (uint32_t i = 0; i < LOCATION_IMAGE_LISTS; ++i) {
    SCOPED_TRACE(i);
    const LocationListArt &art = LOCATION_LIST_ART[i];
    const LocationSizeRecord &size = LOCATION_SIZE_RECORD[art.sizeRecord];
    // Must come before the lookup below, since operator[] on a map would insert a 0 by 0 entry for
    // an unknown id and hide that it was missing.
    ASSERT_TRUE(sizes.count(art.fileId));
    EXPECT_EQ(sizes[art.fileId], std::make_pair(size.artSize[0], size.artSize[1]));
  }
  EXPECT_TRUE(sizes.count(LOCATION_CURSOR_ART));
}

// ---- On the frame system ----------------------------------------------------------

int32_t Deliver(uint32_t frame, uint32_t msgId, void *param) {
  // Sends straight to one frame's message record, so a test can choose the fields of a hit test or
  // a mouse press itself.
  return FrameGetRecord(frame)->msg.Send(msgId, param, nullptr);
}

// Global because ParentProc is a plain function without a fixture; it is emptied in SetUp and
// again before each click.
std::vector<uint32_t> g_notified;

// Stands in for the world layer as the labels' parent. It records the notification ids in order
// and then lets default handling go on.
int32_t ParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param)
    g_notified.push_back(((const FrameNotifyRec *)param)->notifyId);
  return FrameDefProc(hdr, param, extra);
}

class MapTagFrameTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g = &m_fake;
    m_services = Fakes();
    m_old = MapTagSetServices(&m_services);
    g_notified.clear();
    m_host = FrameCreate(m_parent, 0, 3, ParentProc, nullptr, nullptr);
    FrameSetRect(m_host, {0, 0}, {800, 600});
  }
  void TearDown() override {
    // The host goes first, and its labels and tags with it, while the services and g are still
    // there for their procedures to use.
    FrameDestroy(m_host);
    MapTagSetServices(m_old);
    g = nullptr;
    UiCtlTest::TearDown();
  }
  // Passes the address of its own parameter as the create argument and uses the map id as the
  // child code too, so one host can hold only one label per map at a time.
  uint32_t Label(uint32_t mission) {
    const uint32_t label =
        FrameCreate(m_host, 0, (int32_t)mission, MapLocationLabelProc, (void *)&mission, nullptr);
    FrameSetRect(label, {100, 100}, {80, 80});
    Steps();
    return label;
  }
  // The image lists and indices the tag's image children stand for.
  static uint32_t ImageCount(uint32_t tag) {
    uint32_t count = 0;
    // Relies on the tag numbering its image children without gaps from CHILD_IMAGE_FIRST; the
    // first missing code ends the count.
    while (FrameGetChild(tag, (int32_t)(CHILD_IMAGE_FIRST + count)))
      ++count;
    return count;
  }

  Fake m_fake;
  MapTagServices m_services;
  const MapTagServices *m_old = nullptr;
  uint32_t m_host = 0;
};

// A label shows the name with display flag 4 and the tag with flag 2;
// selecting it hides the name and turns the tag's icon into its variant.
TEST_F(MapTagFrameTest, LabelHoldsTagAndName) {
  m_fake.missions[20].words[1] = 0;
  m_fake.missions[20].words[3] = 1;
  m_fake.missions[20].words[29] = 5;
  m_fake.display[20] = MAP_LOCATION_TRAVEL | MAP_LOCATION_POINT | MAP_LOCATION_TAG;
  m_fake.missions[21].words[3] = 1;
  m_fake.display[21] = MAP_LOCATION_TAG;  // name only
  const uint32_t label = Label(20);
  const uint32_t tag = FrameGetChild(label, MAP_LABEL_CHILD_TAG);
  const uint32_t name = FrameGetChild(label, MAP_LABEL_CHILD_NAME);
  ASSERT_TRUE(tag);
  ASSERT_TRUE(name);
  EXPECT_EQ(ImageCount(tag), 1u);
  uint32_t mission = 0;
  FrameSendMessage(label, MAP_TAG_MSG_GET_MISSION, &mission, nullptr);
  EXPECT_EQ(mission, 20u);

  // Selecting swaps list and index but not the length of the stack: outpost 20 becomes variant 10
  // + 20 mod 5 = 10 of list 1. The image count therefore stays at 1 while the name disappears.
  FrameSendMessage(label, MAP_TAG_MSG_SELECT, (void *)1, nullptr);
  Steps();
  EXPECT_FALSE(FrameIsShown(name));
  EXPECT_EQ(ImageCount(tag), 1u);
  FrameSendMessage(label, MAP_TAG_MSG_SELECT, (void *)0, nullptr);
  Steps();
  EXPECT_TRUE(FrameIsShown(name));

  // With only the name flag set, the label has a name child and no tag child.
  const uint32_t nameOnly = Label(21);
  EXPECT_FALSE(FrameGetChild(nameOnly, MAP_LABEL_CHILD_TAG));
  EXPECT_TRUE(FrameGetChild(nameOnly, MAP_LABEL_CHILD_NAME));
}

// A tag-only place gets its tag in the party mode when its flags say so,
// and loses it when the mode ends.
TEST_F(MapTagFrameTest, PartyModeBringsTagOnlyPlaces) {
  m_fake.missions[31].words[3] = 2;
  m_fake.missions[31].words[4] = 0x10000000;
  m_fake.display[31] = MAP_LOCATION_TAG;
  const uint32_t label = Label(31);
  EXPECT_FALSE(FrameGetChild(label, MAP_LABEL_CHILD_TAG));
  // The fake changes before the broadcast, because the handlers ask the services for the mode when
  // the message arrives.
  m_fake.hard = true;
  FrameBroadcastMessage(MAP_TAG_UI_PARTY_MODE, nullptr, nullptr);
  Steps();
  const uint32_t tag = FrameGetChild(label, MAP_LABEL_CHILD_TAG);
  ASSERT_TRUE(tag);
  // The map's bit in c is clear, so by the rules this is image 1 of the list; setting the bit
  // would give image 0.
  EXPECT_EQ(ImageCount(tag), 1u);  // list 49
  // Such tags never take the mouse.
  uint32_t result = 1;
  // The result starts at 1, so a 0 afterwards shows that the hit test refused the mouse.
  FrameHitTestRec hit = {10, 10, 20, 20, &result};
  Deliver(tag, FRAME_MSG_HIT_TEST_CLIENT, &hit);
  EXPECT_EQ(result, 0u);
  m_fake.hard = false;
  FrameBroadcastMessage(MAP_TAG_UI_PARTY_MODE, nullptr, nullptr);
  Steps();
  EXPECT_FALSE(FrameGetChild(label, MAP_LABEL_CHILD_TAG));
}

// A left click reaches the label's parent as 6, a double click as 7; other
// buttons nothing.
TEST_F(MapTagFrameTest, ClicksReachTheLabelsParent) {
  m_fake.missions[20].words[3] = 1;
  m_fake.display[20] = MAP_LOCATION_TRAVEL | MAP_LOCATION_POINT;
  const uint32_t label = Label(20);
  const uint32_t tag = FrameGetChild(label, MAP_LABEL_CHILD_TAG);
  ASSERT_TRUE(tag);
  const struct {
    uint32_t button, doubleClick;
    std::vector<uint32_t> notified;
  } cases[] = {{0, 0, {6}}, {0, 1, {7}}, {0, 0x102, {6}}, {1, 0, {}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.doubleClick);
    g_notified.clear();
    FrameMouseMsg press = {c.button, c.doubleClick, 5, 5, 1, 1, 0};
    // The press goes to the tag, yet the ids are recorded by the host, so the label between them
    // must have passed the notification on.
    Deliver(tag, FRAME_MSG_MOUSE_DOWN, &press);
    EXPECT_EQ(g_notified, c.notified);
  }
}

// The images follow the state: finishing the current map, the party mode
// and the selection rebuild the stack, and the children follow its length.
TEST_F(MapTagFrameTest, ImagesFollowTheMapsState) {
  m_fake.missions[20].words[3] = 5;
  m_fake.display[20] = MAP_LOCATION_TRAVEL | MAP_LOCATION_POINT;
  const uint32_t label = Label(20);
  const uint32_t tag = FrameGetChild(label, MAP_LABEL_CHILD_TAG);
  ASSERT_TRUE(tag);
  EXPECT_EQ(ImageCount(tag), 2u);  // icon 7 and the glow
  m_fake.a.BitSet(20);
  m_fake.b.BitSet(20);
  // Another map finished: nothing changes.
  m_fake.missionId = 21;
  // The completion bits are already set, so a recompute would show three images. The count staying
  // at 2 proves that the tag ignored the notice for map 21.
  FrameBroadcastMessage(MAP_TAG_UI_MISSION_DONE, nullptr, nullptr);
  EXPECT_EQ(ImageCount(tag), 2u);
  m_fake.missionId = 20;
  FrameBroadcastMessage(MAP_TAG_UI_MISSION_DONE_ALT, nullptr, nullptr);
  EXPECT_EQ(ImageCount(tag), 3u);  // two marks and the icon
  // Sent to the tag itself and not to the label, and the count is read without a step in between:
  // the stack is rebuilt while the message is handled.
  FrameSendMessage(tag, MAP_TAG_MSG_SELECT, (void *)1, nullptr);
  EXPECT_EQ(ImageCount(tag), 1u);
  Steps();
  // The tag measures its largest image inside its margins.
  FramePoint size;
  FrameMeasure(&size, tag, {0, 0});
  EXPECT_EQ(size.x, 24.0f);
  EXPECT_EQ(size.y, 24.0f);
}

// Unfinished places pulse: the glow starts at 0.2, rises to 0.5 within
// 1.5 s and keeps between the two; once finished, the pulse stops and the
// stack has no glow left.
TEST_F(MapTagFrameTest, UnfinishedPlacesPulse) {
  m_fake.missions[20].words[3] = 5;
  m_fake.missions[20].words[14] = 9;  // the flag bit that may change its type
  m_fake.display[20] = MAP_LOCATION_TRAVEL | MAP_LOCATION_POINT;
  const uint32_t label = Label(20);
  const uint32_t tag = FrameGetChild(label, MAP_LABEL_CHILD_TAG);
  ASSERT_EQ(ImageCount(tag), 2u);
  const uint32_t glow = FrameGetChild(tag, (int32_t)CHILD_IMAGE_FIRST + 1);
  EXPECT_FLOAT_EQ(FrameGetOpacity(glow), 0.2f);
  EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(tag, (int32_t)CHILD_IMAGE_FIRST)), 1.0f);
  float low = 1, high = 0;
  // A step is 16 ms. The first rise starts after at most 1.3 s and takes 0.2 s, so even the
  // slowest start reaches its peak by 1.5 s, well inside the 3.2 s watched.
  for (int i = 0; i < 200; ++i) {  // 3.2 s
    Steps(1);
    low = std::min(low, FrameGetOpacity(glow));
    high = std::max(high, FrameGetOpacity(glow));
  }
  EXPECT_GE(low, 0.2f - 1e-4f);
  EXPECT_LE(high, 0.5f + 1e-4f);
  // The opacity is sampled once a step and may miss the exact peak, hence a bound a little under
  // 0.5.
  EXPECT_GT(high, 0.45f);

  // A flag bit of another map, or one not set, changes nothing; this
  // map's bit once set brings the finished look.
  m_fake.a.BitSet(20);
  // Bit 8 is set but belongs to no word of map 20, so this checks the comparison with word 14; the
  // next broadcast names the right bit while it is still clear.
  uint32_t bit[1] = {8};
  m_fake.flags.BitSet(8);
  FrameBroadcastMessage(MAP_TAG_UI_FLAG_BIT, bit, nullptr);
  EXPECT_EQ(ImageCount(tag), 2u);
  bit[0] = 9;
  FrameBroadcastMessage(MAP_TAG_UI_FLAG_BIT, bit, nullptr);
  EXPECT_EQ(ImageCount(tag), 2u);
  m_fake.flags.BitSet(9);
  FrameBroadcastMessage(MAP_TAG_UI_FLAG_BIT, bit, nullptr);
  // The count is 2 both before and after, so it cannot show the change alone. What differs is
  // child 1, which was the glow and is now the icon at full opacity.
  ASSERT_EQ(ImageCount(tag), 2u);  // the first mark and the icon
  const uint32_t icon = FrameGetChild(tag, (int32_t)CHILD_IMAGE_FIRST + 1);
  // These 120 steps last 1.92 s, longer than one 1.3 s pulse cycle, so a timer or fade left
  // running on the reused child would show.
  for (int i = 0; i < 120; ++i) {
    Steps(1);
    ASSERT_FLOAT_EQ(FrameGetOpacity(icon), 1.0f) << i;
  }
}

// An uncompressed ARGB DDS file of `levels` levels, each a solid colour.
std::vector<uint8_t> Dds(uint32_t side, uint32_t levels, uint32_t color) {
  std::vector<uint32_t> words = {0x20534444, 124, 0x2100F, side, side, side * 4, 0, levels};
  // The eight words so far are followed by eleven reserved ones. Eight words of pixel format and
  // five of capabilities then bring the total to 32 words, or 128 bytes: the 4-byte signature and
  // the 124-byte header.
  words.resize(19, 0);
  words.insert(words.end(), {32, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000});
  words.insert(words.end(), {0x401008, 0, 0, 0, 0});
  // Each level halves the side but never goes below 1. A side of 32 with 3 levels adds 1024 + 256
  // + 64 = 1344 pixels of one word each.
  for (uint32_t level = 0, n = side; level < levels; ++level, n = std::max(n / 2, 1u))
    words.insert(words.end(), n * n, color);
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

// A held place of chapter 2 shows its holder's emblem over the faction
// fill; the holder changing rebuilds the stack.
TEST_F(MapTagFrameTest, HeldPlaceShowsTheHoldersEmblem) {
  // Static, so that the lambda below can return its address without a capture.
  static GuildCliMission owner = {};
  owner.cape[5] = 3;
  m_services.mapOwner = [](uint32_t) -> const GuildCliMission * { return &owner; };
  // Installing again is necessary because the services were copied in SetUp. The returned table is
  // dropped on purpose: m_old must keep the one from before the fixture.
  MapTagSetServices(&m_services);
  // Covers emblem art with a single level and with further ones, since the tag removes a level and
  // unpacks the texture before it adjusts the colour.
  for (uint32_t levels : {1u, 3u}) {
    SCOPED_TRACE(levels);
    m_files.files[UiCtlTestArtName(ConstGuildGetEmblemFile(3))] = Dds(32, levels, 0xff3070d0);
    m_fake.missions[41].words[1] = 2;
    m_fake.missions[41].words[3] = 9;
    // Must not be zero, or the tag would ignore the holder message sent below.
    m_fake.missions[41].words[10] = 500;  // contested
    m_fake.display[41] = MAP_LOCATION_TRAVEL | MAP_LOCATION_POINT;
    m_fake.faction = 1;
    const uint32_t label = Label(41);
    const uint32_t tag = FrameGetChild(label, MAP_LABEL_CHILD_TAG);
    ASSERT_EQ(ImageCount(tag), 3u);  // icon, fill, emblem
    EXPECT_EQ(Opened({ConstGuildGetEmblemFile(3)}).size(), 1u);
    const uint32_t emblem = FrameGetChild(tag, (int32_t)CHILD_IMAGE_FIRST + 2);
    FrameBroadcastMessage(MAP_TAG_UI_GUILD_MISSIONS, nullptr, nullptr);
    Steps();
    EXPECT_EQ(ImageCount(tag), 3u);
    // The new stack has the same tokens as the old one, so only a different frame id shows that
    // the emblem's child was destroyed and made again.
    EXPECT_NE(FrameGetChild(tag, (int32_t)CHILD_IMAGE_FIRST + 2), emblem);
    // Frees child code 41 in the host, which the label of the next round uses again.
    FrameDestroy(label);
  }
}

// The label shows (0) or hides (1) its name; any other value is a fault
// of the caller.
TEST_F(MapTagFrameTest, LabelSelectionTakesOnlyZeroOrOne) {
  m_fake.display[20] = MAP_LOCATION_TAG;
  const uint32_t label = Label(20);
  // The bad value has to end the process with this message, so the send runs as a death test and
  // the fixture's own process goes on.
  EXPECT_DEATH(FrameSendMessage(label, MAP_TAG_MSG_SELECT, (void *)2, nullptr),
               "No valid case for switch variable 'msg'");
}

}  // namespace
