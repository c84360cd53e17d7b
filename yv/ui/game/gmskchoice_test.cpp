// The skill capture, place and tome windows on the UI kit's rig with the
// real skill list and fake character, account and item clients.
#include "yv/ui/game/gmskchoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmskchoice_test.h"

namespace {

// Drives the capture, place and tome windows from creation to closing, and checks what they show
// and which commands they send. Fake services answer questions from the world that g_skWorld
// points to and log each command there as a string. A test fills m_world, opens a window with a
// create record, selects, clicks or broadcasts a message, then compares the log. Comparing the
// whole log also catches a second answer, such as a cancel sent after a capture. The log outlives
// a window, so a test that opens several clears it in between where earlier commands would get in
// the way.
std::string N(uint32_t v) {
  return std::to_string(v);
}

// The entries are positional and must keep the order of the fields in GmSkChoiceServices. They
// capture nothing, so they convert to plain function pointers, and they reach the running test's
// world through g_skWorld at call time. The slot is logged as signed, so the declining value
// 0xFFFFFFFF reads "place -1".
const GmSkChoiceServices FAKE = {
    [] { return GM_SK_PLAYER; },
    [](uint32_t agent) {
      return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, agent == 61 ? u"Boss A" : u"Boss B", 0u);
    },
    [](uint32_t agent) { return g_skWorld->professions[agent].first; },
    [](uint32_t agent) { return g_skWorld->professions[agent].second; },
    [](uint32_t profession) { return 1000 + profession; },
    [](uint32_t skill) {
      // A skill missing from the map counts as 0 copies, that is, not known; find keeps the
      // question from adding an entry.
      auto it = g_skWorld->copies.find(skill);
      return it == g_skWorld->copies.end() ? 0u : it->second;
    },
    [](uint32_t, uint32_t hotKey, uint32_t *skill, uint32_t *copy) {
      *skill = g_skWorld->bar[hotKey];
      *copy = 0;
    },
    []() -> const CBitArray & { return g_skWorld->unlocks; },
    [](uint32_t skill) { g_skWorld->Call("capture " + N(skill)); },
    [] { g_skWorld->Call("capture cancel"); },
    [](uint32_t slot) { g_skWorld->Call("place " + std::to_string((int32_t)slot)); },
    [](uint32_t item, uint32_t skill) { g_skWorld->Call("tome " + N(item) + " " + N(skill)); },
};

// Installs the fake table around each test and picks the skills the tests share. Which of them the
// character knows is decided by each test through m_world.copies.
class GmSkChoiceTest : public GmSkTest {
protected:
  void SetUp() override {
    GmSkTest::SetUp();
    m_old = GmSkChoiceSetServices(&FAKE);
    // Three plain skills of profession 1, the first two also known.
    m_a = GmSkFindSkill([](const ConstSkill &s) { return s.profession == 1 && !(s.flags & 4); });
    // Searching on from the previous id makes the three skills distinct and ascending.
    m_b = GmSkFindSkill([](const ConstSkill &s) { return s.profession == 1 && !(s.flags & 4); }, m_a);
    m_c = GmSkFindSkill([](const ConstSkill &s) { return s.profession == 1 && !(s.flags & 4); }, m_b);
    // 0 means the table ran out. A search after 0 would start again at id 1 and could find an
    // earlier skill twice, so all three are checked.
    ASSERT_TRUE(m_a && m_b && m_c);
  }
  // The earlier table goes back before the base class clears g_skWorld, which the fake entries
  // dereference.
  void TearDown() override {
    GmSkChoiceSetServices(m_old);
    GmSkTest::TearDown();
  }
  // Runs three passes after creation, so a window that rejects its record and closes on the next
  // pass is already gone on return. The id can therefore be 0 or stale, and tests of bad records
  // must check it with FrameIsValid.
  uint32_t Open(FrameProc proc, const void *record) {
    uint32_t frame = FrameCreate(m_parent, 0, 20, proc, (void *)record, nullptr);
    if (frame)
      FrameSetRect(frame, {0, 0}, {500, 500});
    Steps();
    return frame;
  }
  static uint32_t Child(uint32_t frame, int32_t code) { return FrameGetChild(frame, code); }

  const GmSkChoiceServices *m_old = nullptr;
  uint32_t m_a = 0, m_b = 0, m_c = 0;
};

TEST_F(GmSkChoiceTest, CaptureStatusAndButtonFollowWhatTheCharacterKnows) {
  struct Case {
    const char *name;
    std::vector<int> offered;  // 0, 1, 2: m_a, m_b, m_c
    uint32_t status;
    // Runs parallel to offered: entry i is the expected button state after selecting offered skill
    // i.
    std::vector<bool> enables;  // selecting each offered skill enables capture
  } cases[] = {
      {"nothing offered", {}, GM_SK_CAPTURE_TEXT_NONE, {}},
      {"only known skills", {0, 1}, GM_SK_CAPTURE_TEXT_ALL_KNOWN, {false, false}},
      {"one new skill", {0, 2}, GM_SK_CAPTURE_TEXT_CHOOSE, {false, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Any count above 0 makes a skill known, hence 1 and 2 copies here; m_c has no entry and is
    // the one new skill. Offering {0, 2} thus gives m_a with the button off and m_c with it on.
    m_world.copies = {{m_a, 1}, {m_b, 2}};
    const uint32_t ids[] = {m_a, m_b, m_c};
    std::vector<uint32_t> skills;
    for (int i : c.offered)
      skills.push_back(ids[i]);
    const uint32_t bosses[] = {61, 62};
    GmSkCaptureCreate record = {2, bosses, (uint32_t)skills.size(), skills.data()};
    uint32_t frame = Open(GmSkCaptureProc, &record);
    ASSERT_TRUE(frame);
    EXPECT_EQ(Shown(Child(frame, GM_SK_CAPTURE_CHILD_STATUS)), Coded(TextEncodeId(c.status)));
    uint32_t button = Child(frame, GM_SK_CAPTURE_CHILD_CAPTURE);
    uint32_t list = Child(frame, GM_SK_CAPTURE_CHILD_LIST);
    // Nothing is selected yet, so the button is off even when a new skill is on offer.
    EXPECT_FALSE(FrameIsEnabled(button));
    for (size_t i = 0; i < skills.size(); ++i) {
      Select(list, skills[i]);
      EXPECT_EQ(Selection(list).skillId, skills[i]);
      EXPECT_EQ(FrameIsEnabled(button), c.enables[i]) << "skill " << skills[i];
    }
    // One boss name per defeated boss.
    EXPECT_TRUE(CtlFrameListGetItemFrameId(Child(frame, GM_SK_CAPTURE_CHILD_BOSSES), 1));
    FrameDestroy(frame);
  }
}

TEST_F(GmSkChoiceTest, CaptureAnswersTheServerOnceAndCloses) {
  m_world.copies = {{m_a, 1}};
  const uint32_t bosses[] = {61};
  const uint32_t skills[] = {m_a, m_c};
  GmSkCaptureCreate record = {1, bosses, 2, skills};

  // The close box cancels.
  uint32_t frame = Open(GmSkCaptureProc, &record);
  FrameClose(frame);
  // Checked without running a pass: closing takes effect within the call.
  EXPECT_FALSE(FrameIsValid(frame));
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"capture cancel"});

  // Capturing sends the chosen skill only.
  m_world.calls.clear();
  frame = Open(GmSkCaptureProc, &record);
  Select(Child(frame, GM_SK_CAPTURE_CHILD_LIST), m_c);
  CtlBtnClick(Child(frame, GM_SK_CAPTURE_CHILD_CAPTURE));
  EXPECT_FALSE(FrameIsValid(frame));
  // The closing that follows a capture must not add "capture cancel" to the log.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"capture " + N(m_c)});

  // A skill gained meanwhile turns known and can no longer be captured;
  // the server ending the capture closes the window without an answer.
  m_world.calls.clear();
  frame = Open(GmSkCaptureProc, &record);
  uint32_t list = Child(frame, GM_SK_CAPTURE_CHILD_LIST);
  Select(list, m_c);
  EXPECT_TRUE(FrameIsEnabled(Child(frame, GM_SK_CAPTURE_CHILD_CAPTURE)));
  // The first word is the skill gained. m_world.copies is left without m_c on purpose, so the
  // window can only learn of the gain from this message.
  uint32_t gained[3] = {m_c, 0, 0xFFFFFFFF};
  FrameBroadcastMessage(0x10000051, gained, nullptr);
  Select(list, m_c);
  // Masked, so that other flags of the entry do not matter.
  EXPECT_EQ(Selection(list).flags & SKILL_LIST_ENTRY_DESATURATED, SKILL_LIST_ENTRY_DESATURATED);
  EXPECT_FALSE(FrameIsEnabled(Child(frame, GM_SK_CAPTURE_CHILD_CAPTURE)));
  FrameBroadcastMessage(0x10000053, nullptr, nullptr);
  EXPECT_FALSE(FrameIsValid(frame));
  EXPECT_TRUE(m_world.calls.empty());
}

TEST_F(GmSkChoiceTest, CaptureOfferFromTheServerWithoutBossesOrWithBadSkills) {
  // Valid ids run from 1 to SKILLS - 1, so the first two entries lie just outside either end. They
  // must be skipped without losing m_c, and the window stays open.
  const uint32_t skills[] = {0, SKILLS, m_c};
  // A count of 0 goes with a null boss list, which the window must not read.
  GmSkCaptureCreate record = {0, nullptr, 3, skills};
  uint32_t frame = Open(GmSkCaptureProc, &record);
  ASSERT_TRUE(FrameIsValid(frame));
  uint32_t list = Child(frame, GM_SK_CAPTURE_CHILD_LIST);
  EXPECT_EQ(Copies(list, m_c), 1u);
  EXPECT_EQ(Shown(Child(frame, GM_SK_CAPTURE_CHILD_STATUS)),
            Coded(TextEncodeId(GM_SK_CAPTURE_TEXT_CHOOSE)));
}

TEST_F(GmSkChoiceTest, PlaceWindowPicksASlotOrDeclines) {
  // Slots 0 and 2 hold skills and the others are empty, so the clicks below cover a filled slot
  // (2) and an empty one (5).
  m_world.bar[0] = m_a;
  m_world.bar[2] = m_b;
  GmSkPlaceCreate record = {m_c, GM_SK_PLAYER, 1};
  uint32_t frame = Open(GmSkPlaceProc, &record);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(Child(frame, GM_SK_PLACE_CHILD_LATER));
  uint32_t equip = Child(frame, GM_SK_PLACE_CHILD_EQUIP);
  uint32_t marker = Child(frame, GM_SK_PLACE_CHILD_MARKER);
  EXPECT_FALSE(FrameIsEnabled(equip));
  EXPECT_FALSE(FrameIsShown(marker));
  // Fixed rectangles give the clicks and the marker checks known numbers: slot 2 starts at x = 10
  // + 50 * 2 = 110 and its middle is at 130, 320.
  for (uint32_t slot = 0; slot < 8; ++slot)
    FrameSetRect(Child(frame, GM_SK_PLACE_CHILD_ICON_FIRST + slot), {10.0f + 50 * slot, 300}, {40, 40});
  Steps();

  auto click = [&](uint32_t slot) {
    // A press on the middle of the icon, as the player's mouse gives it.
    FramePoint root = {0, 0};
    FrameGetScreenSize(&root);
    // UiToPixel is given fractions of the screen size, hence the division. The offsets 30 and 320
    // are the icon's corner plus half its 40 units and must change with the rectangles above.
    WinPoint at = m_rig->UiToPixel((30.0f + 50 * slot) / root.x, 320 / root.y);
    m_rig->MouseMove(at.x, at.y);
    // A pass after each input lets the icon handle the hover before the press, and the press
    // before the release.
    Steps(1);
    m_rig->ButtonDown(0, at.x, at.y);
    Steps(1);
    m_rig->ButtonUp(0, at.x, at.y);
    Steps(1);
  };
  auto markerAt = [&] {
    FramePoint pos = {0, 0}, size = {0, 0};
    FrameGetPlacement(marker, &pos, &size, nullptr, nullptr);
    return std::vector<float>{pos.x, pos.y, size.x, size.y};
  };
  click(2);
  EXPECT_TRUE(FrameIsEnabled(equip));
  EXPECT_TRUE(FrameIsShown(marker));
  // x is the icon's own 110 and y is 300 + 40 + 2 = 342, a gap of 2 past the icon. The size is the
  // icon's resting 40, although the mouse is still over it.
  EXPECT_EQ(markerAt(), (std::vector<float>{110, 342, 40, 40}));
  // The same slot again keeps it; another moves the marker under it.
  click(2);
  EXPECT_EQ(markerAt(), (std::vector<float>{110, 342, 40, 40}));
  click(5);
  EXPECT_EQ(markerAt(), (std::vector<float>{260, 342, 40, 40}));
  // Picking slots only moves the marker; nothing is sent until the equip button is clicked.
  EXPECT_TRUE(m_world.calls.empty());
  CtlBtnClick(equip);
  EXPECT_FALSE(FrameIsValid(frame));
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"place 5"});

  // Closing the window, by its close box or the cancel button, declines.
  for (bool byButton : {false, true}) {
    m_world.calls.clear();
    GmSkPlaceCreate notOwned = {m_c, GM_SK_PLAYER, 0};
    frame = Open(GmSkPlaceProc, &notOwned);
    // The later button exists only when the record says the character owns the skill.
    EXPECT_FALSE(Child(frame, GM_SK_PLACE_CHILD_LATER));
    if (byButton)
      CtlBtnClick(Child(frame, GM_SK_PLACE_CHILD_CANCEL));
    else
      FrameClose(frame);
    EXPECT_FALSE(FrameIsValid(frame));
    EXPECT_EQ(m_world.calls, std::vector<std::string>{"place -1"});
  }
}

TEST_F(GmSkChoiceTest, TomeListsItsProfessionAndClosesWhenTheTomeGoes) {
  uint32_t elite = GmSkFindSkill([](const ConstSkill &s) { return s.profession == 1 && (s.flags & 4); });
  uint32_t other = GmSkFindSkill([](const ConstSkill &s) { return s.profession == 2 && !(s.flags & 4); });
  ASSERT_TRUE(elite && other);
  // All four are unlocked, so a skill absent from the list was left out for its profession or its
  // elite flag, not for being locked.
  for (uint32_t skill : {m_a, m_b, elite, other})
    m_world.unlocks.BitSet(skill);
  m_world.copies = {{m_a, 1}};
  GmSkTomeCreate record = {77, 1, 0};
  uint32_t frame = Open(GmSkTomeProc, &record);
  ASSERT_TRUE(frame);
  uint32_t list = Child(frame, GM_SK_TOME_CHILD_LIST);
  uint32_t learn = Child(frame, GM_SK_TOME_CHILD_LEARN);
  // A known skill is still listed; it only cannot be learned.
  EXPECT_EQ(Copies(list, m_a), 1u);
  EXPECT_EQ(Copies(list, m_b), 1u);
  EXPECT_EQ(Copies(list, elite), 0u);
  EXPECT_EQ(Copies(list, other), 0u);
  Select(list, m_a);
  EXPECT_FALSE(FrameIsEnabled(learn));  // already known
  Select(list, m_b);
  EXPECT_TRUE(FrameIsEnabled(learn));

  // Another item leaving keeps it; the tome leaving closes it.
  uint32_t removed[4] = {1, 78, 0, 0};
  FrameBroadcastMessage(0x100000ef, removed, nullptr);
  EXPECT_TRUE(FrameIsValid(frame));
  removed[1] = 77;
  FrameBroadcastMessage(0x100000ef, removed, nullptr);
  EXPECT_FALSE(FrameIsValid(frame));
  EXPECT_TRUE(m_world.calls.empty());

  // The elite tome lists the elite skill; learning sends the choice.
  GmSkTomeCreate eliteTome = {79, 1, 1};
  frame = Open(GmSkTomeProc, &eliteTome);
  list = Child(frame, GM_SK_TOME_CHILD_LIST);
  EXPECT_EQ(Copies(list, elite), 1u);
  // m_b is unlocked and of the right profession, but an elite tome lists no plain skills.
  EXPECT_EQ(Copies(list, m_b), 0u);
  Select(list, elite);
  CtlBtnClick(Child(frame, GM_SK_TOME_CHILD_LEARN));
  EXPECT_FALSE(FrameIsValid(frame));
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"tome 79 " + N(elite)});

  // Professions that no longer include the tome's close it.
  frame = Open(GmSkTomeProc, &record);
  // The words are agent, primary and secondary profession. With {3, 1} the tome's profession 1 is
  // still the secondary; with {3, 4} it is gone. The fake service goes on answering {1, 2}, so the
  // window must go by the message.
  uint32_t professions[3] = {GM_SK_PLAYER, 3, 1};
  FrameBroadcastMessage(0x1000004e, professions, nullptr);
  EXPECT_TRUE(FrameIsValid(frame));
  professions[2] = 4;
  FrameBroadcastMessage(0x1000004e, professions, nullptr);
  EXPECT_FALSE(FrameIsValid(frame));
}

TEST_F(GmSkChoiceTest, BadRecordsFromTheServerCloseTheWindow) {
  GmSkTomeCreate noItem = {0, 1, 0}, badProfession = {77, 11, 0};
  // SKILLS is one past the last valid skill id.
  GmSkPlaceCreate badSkill = {SKILLS, GM_SK_PLAYER, 1};
  struct Case {
    const char *name;
    FrameProc proc;
    const void *record;
  } cases[] = {
      {"tome without item", GmSkTomeProc, &noItem},
      {"tome of no profession", GmSkTomeProc, &badProfession},
      {"place of no skill", GmSkPlaceProc, &badSkill},
      {"place without record", GmSkPlaceProc, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_world.calls.clear();
    uint32_t frame = Open(c.proc, c.record);
    // Both outcomes pass: creation gave no frame, or the frame closed itself during the passes in
    // Open.
    EXPECT_FALSE(frame && FrameIsValid(frame));
    // A place offer is declined; a tome needs no answer.
    EXPECT_EQ(m_world.calls.size(), c.proc == GmSkPlaceProc ? 1u : 0u);
    // The size check above does not stop the test when it fails, so the log may be empty here and
    // must not be indexed blindly.
    if (c.proc == GmSkPlaceProc && !m_world.calls.empty()) {
      EXPECT_EQ(m_world.calls[0], "place -1");
    }
  }
}

}  // namespace
