// The mercenary roster: how many slots the account gets, the chatter
// spinner's wrap, what selecting a slot shows, and the release that waits
// for the exact name.
#include "yv/ui/game/gmmercroster.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "yv/char/cli/cchero.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmdoll.h"

namespace {

// Runs the roster window against a made-up account. The fixture installs a service table whose
// entries read one World through g_world, so a test can change totals, heroes or the player's name
// while the window is open. Input is not clicked: Notify sends a child's notification to the
// roster. Results are read back from the children's coded texts and enabled states, from the
// recorded service calls, or from a spy class on the preview doll. The world has to be filled
// before Open, because the checks that follow rely on the state of the slot shown first.
struct World {
  std::map<uint32_t, uint32_t> totals;
  CharCliHeroPoolEntry heroes[MERC_SLOTS] = {};
  const char16_t *own = u"Tavi Ren";
  uint32_t visibility = 0;
  std::vector<std::string> calls;
  std::vector<std::string> doll;  // what the preview was told
};
// The service entries are plain function pointers, so the lambdas cannot capture the fixture and
// reach its world through this pointer. It is valid from SetUp to TearDown.
World *g_world;

// Keeps what the preview doll is told, in order.
int32_t DollSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Stays empty for messages other than the four below, which are then not recorded.
  std::string line;
  switch (hdr->msgId) {
    case DOLL_MSG_SET_COMPOSITE:
      line = "clear";
      break;
    case DOLL_MSG_SET_APPEARANCE:
      // The parameter is the value itself, not a pointer to it, and is written in decimal: 0x1234
      // gives "look 4660".
      line = "look " + std::to_string((uintptr_t)param);
      break;
    case DOLL_MSG_SET_ITEM: {
      auto *item = (const GmDollItem *)param;
      line = "item " + std::to_string(item->slot) + "=" + std::to_string(item->item);
      break;
    }
    case DOLL_MSG_SET_PLAYER_ITEM: {
      auto *item = (const GmDollPlayerItem *)param;
      line = "wear " + std::to_string(item->id) + "/" + std::to_string(item->extra) + "/" +
             std::to_string(item->dye);
      break;
    }
    default:
      break;
  }
  if (!line.empty())
    g_world->doll.push_back(line);
  // The spy only listens: each message still goes on to FrameDefProc, recorded or not.
  return FrameDefProc(hdr, param, extra);
}

class GmMercRosterTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();  // the text module's context
    g_world = &m_world;
    // Hero ids start at 100, so they differ from slot indices: slot 3 is hero 103. Passing a slot
    // where a hero is wanted finds no entry, or shows up in the recorded calls.
    for (uint32_t i = 0; i < MERC_SLOTS; ++i)
      m_world.heroes[i].hero = 100 + i;
    // The map's operator[] gives 0 for a feature the test did not list.
    m_services.featureTotal = [](uint32_t f) { return g_world->totals[f]; };
    m_services.slotHero = [](uint32_t slot) { return 100 + slot; };
    m_services.heroData = [](uint32_t hero) -> const CharCliHeroPoolEntry * {
      return hero >= 100 && hero < 100 + MERC_SLOTS ? &g_world->heroes[hero - 100] : nullptr;
    };
    m_services.playerName = [] { return g_world->own; };
    m_services.mercenarySet = [](uint32_t hero, uint32_t chatter) {
      g_world->calls.push_back("set " + std::to_string(hero) + " " + std::to_string(chatter));
    };
    m_services.mercenaryRelease = [](uint32_t hero) {
      g_world->calls.push_back("release " + std::to_string(hero));
    };
    m_services.playerAppearance = [] { return 0x777u; };
    m_services.equippedItem = [](uint32_t slot) { return 500 + slot; };
    m_services.visibility = [] { return g_world->visibility; };
    // The table is kept by pointer, which is why it is a member of the fixture and not a local of
    // SetUp.
    GmMercSetServices(&m_services);
  }
  void TearDown() override {
    // The defaults come back before g_world is cleared, since the fake entries dereference it.
    GmMercSetServices(nullptr);
    g_world = nullptr;
    UiCtlTest::TearDown();
  }
  // Fills a slot with an appearance and a name. Slots not passed here keep a zeroed entry apart
  // from the hero id, which the tests count as empty.
  void Mercenary(uint32_t slot, const char16_t *name) {
    m_world.heroes[slot].appearance = 0x1234;
    StrCopy(m_world.heroes[slot].name, name, CHAR_HERO_NAME_CHARS);
  }
  uint32_t Open() {
    uint32_t roster = FrameCreate(m_parent, 0, 5, GmMercRosterProc, nullptr, nullptr);
    FrameSetRect(roster, {100, 100}, {500, 360});
    Steps();
    return roster;
  }
  // The notification comes from the child with the given code, so the roster handles it as if the
  // control had sent it; a is the first payload, such as a slot index.
  static void Notify(uint32_t roster, uint32_t code, uint32_t notifyId, uintptr_t a = 0) {
    FrameNotifyParent(FrameGetChild(roster, (int32_t)code), notifyId, (void *)a, nullptr);
  }
  // Reads the coded form, so tests compare text ids and not translated words. One trailing
  // terminator is dropped if the array counts it, since it would make the string unequal to the
  // expected one.
  static std::u16string Coded(uint32_t roster, uint32_t code) {
    TArray<char16_t> text;
    CtlTextGetCodedText(FrameGetChild(roster, (int32_t)code), &text);
    return std::u16string(text.Ptr(), text.Count() && !text[text.Count() - 1] ? text.Count() - 1
                                                                            : text.Count());
  }
  static bool Enabled(uint32_t roster, uint32_t code) {
    return FrameIsEnabled(FrameGetChild(roster, (int32_t)code));
  }

  World m_world;
  GmMercServices m_services = {};
};

TEST_F(GmMercRosterTest, SlotsAreTheFeatureTotalsUpToEight) {
  // The first case adds up to 12 and is cut to 8; the second stays at 3; the last reaches the
  // limit with one feature alone.
  const struct {
    uint32_t a, b, c, slots;
  } CASES[] = {{3, 4, 5, 8}, {1, 0, 2, 3}, {0, 0, 0, 0}, {8, 0, 0, 8}};
  for (const auto &c : CASES) {
    m_world.totals = {{121, c.a}, {120, c.b}, {119, c.c}};
    EXPECT_EQ(GmMercSlotCount(), c.slots) << c.a << " " << c.b << " " << c.c;
  }
}

TEST_F(GmMercRosterTest, ChatterWrapsBothWaysAndRandomSendsIt) {
  m_world.totals = {{121, 2}};
  uint32_t roster = Open();
  EXPECT_EQ(Coded(roster, MERC_CHILD_COST), std::u16string(TextEncodeId(93735)));
  // The chatter starts at index 0, so one step down wraps to index 13, whose text is 93911. The
  // next step up wraps back to 0 and the one after it reaches index 1, text 93751.
  Notify(roster, MERC_CHILD_SPINNER, MERC_SPIN_NOTIFY_DOWN);
  EXPECT_EQ(Coded(roster, MERC_CHILD_COST), std::u16string(TextEncodeId(93911)));
  Notify(roster, MERC_CHILD_SPINNER, MERC_SPIN_NOTIFY_UP);
  Notify(roster, MERC_CHILD_SPINNER, MERC_SPIN_NOTIFY_UP);
  EXPECT_EQ(Coded(roster, MERC_CHILD_COST), std::u16string(TextEncodeId(93751)));
  // Picking a slot leaves the chosen chatter alone: slot 1 is hero 101 and the chatter is still 1,
  // hence "set 101 1".
  Notify(roster, MERC_CHILD_PICKER, MERC_PICK_NOTIFY_SELECT, 1);
  Notify(roster, MERC_CHILD_RANDOM, 6);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"set 101 1"});
  FrameDestroy(roster);
}

TEST_F(GmMercRosterTest, SelectingASlotShowsWhatItHolds) {
  m_world.totals = {{121, 3}, {120, 1}};
  Mercenary(2, u"Tavi Ren");
  uint32_t roster = Open();
  // Slot 0 is empty, but the character already serves in slot 2.
  EXPECT_EQ(Coded(roster, MERC_CHILD_INFO), std::u16string(TextEncodeId(MERC_TEXT_ALREADY)));
  EXPECT_FALSE(Enabled(roster, MERC_CHILD_RANDOM));
  EXPECT_FALSE(Enabled(roster, MERC_CHILD_APPLY));
  Notify(roster, MERC_CHILD_PICKER, MERC_PICK_NOTIFY_SELECT, 2);
  EXPECT_EQ(Coded(roster, MERC_CHILD_INFO),
            std::u16string(TextEncodeIdArgs(MERC_TEXT_INFO_NAME, TEXT_PARAM_LITERAL_FIRST,
                                            u"Tavi Ren", 0u)));
  EXPECT_TRUE(Enabled(roster, MERC_CHILD_APPLY));
  // A held slot has no chatter to choose, so the spinner is hidden.
  EXPECT_FALSE(FrameIsVisible(FrameGetChild(roster, MERC_CHILD_SPINNER)));
  // Another character may still sign up.
  m_world.own = u"Osk Vale";
  // The name changed while the window was open; the new selection has to take it into account.
  Notify(roster, MERC_CHILD_PICKER, MERC_PICK_NOTIFY_SELECT, 1);
  EXPECT_EQ(Coded(roster, MERC_CHILD_INFO), std::u16string(TextEncodeId(MERC_TEXT_AVAILABLE)));
  EXPECT_TRUE(Enabled(roster, MERC_CHILD_RANDOM));
  FrameDestroy(roster);

  // An account without slots has nothing to sign up.
  m_world.totals.clear();
  roster = Open();
  EXPECT_FALSE(Enabled(roster, MERC_CHILD_RANDOM));
  EXPECT_FALSE(Enabled(roster, MERC_CHILD_APPLY));
  FrameDestroy(roster);
}

TEST_F(GmMercRosterTest, ReleaseWaitsForTheExactName) {
  m_world.totals = {{121, 4}};
  Mercenary(3, u"Tavi Ren");
  uint32_t roster = Open();
  Notify(roster, MERC_CHILD_PICKER, MERC_PICK_NOTIFY_SELECT, 3);
  Notify(roster, MERC_CHILD_APPLY, 6);
  uint32_t dialog = FrameGetChild(roster, MERC_CHILD_CONFIRM);
  ASSERT_TRUE(dialog);
  uint32_t edit = FrameGetChild(dialog, NAME_CONFIRM_CHILD_EDIT);
  uint32_t accept = FrameGetChild(dialog, NAME_CONFIRM_CHILD_ACCEPT);
  const struct {
    const char16_t *typed;
    bool enabled;
  } CASES[] = {{u"Tavi Re", false},  {u"Tavi Ren", true},  {u"Tavi  Ren ", true},
               {u"tavi ren", true},  {u"TAVI REN", true}, {u"Tavi Rem", false},
               {u"", false}};
  // The comparison ignores case and surplus spaces, but a missing or different letter keeps the
  // accept button disabled, and so does an empty text.
  for (const auto &c : CASES) {
    CtlEditSetText(edit, c.typed);
    Steps();
    FrameNotifyParent(edit, 6, nullptr, nullptr);
    EXPECT_EQ(FrameIsEnabled(accept), c.enabled) << std::string(c.typed, c.typed + StrLen(c.typed));
  }
  // Typing a matching name releases nothing by itself; only the accept button does.
  EXPECT_TRUE(m_world.calls.empty());
  // The last case left the edit empty, so the name is entered again before accepting.
  CtlEditSetText(edit, u"Tavi Ren");
  FrameNotifyParent(edit, 6, nullptr, nullptr);
  FrameNotifyParent(accept, 6, nullptr, nullptr);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"release 103"});
  EXPECT_FALSE(FrameIsValid(dialog));
  FrameDestroy(roster);
}

TEST_F(GmMercRosterTest, PreviewShowsTheMercenaryOrThePlayersOwnLook) {
  m_world.totals = {{121, 2}};
  Mercenary(1, u"Tavi Ren");
  m_world.heroes[1].equipment[0] = 0x00050101;  // item 0x101, second value 5
  m_world.heroes[1].dyes[0] = 9;
  m_world.heroes[1].equipment[2] = 0x00000203;  // no second value: 43 stands in
  uint32_t roster = Open();
  uint32_t preview = FrameGetChild(roster, MERC_CHILD_PREVIEW);
  // The spy joins after the window opened, so the list holds only what the selection below sends.
  FrameAddClass(preview, DollSpyProc, 0);
  Notify(roster, MERC_CHILD_PICKER, MERC_PICK_NOTIFY_SELECT, 1);
  std::vector<std::string> want = {"clear", "look 4660"};
  // All nine item slots are emptied first; then only the two filled equipment entries are worn.
  // 0x101 is 257 with dye 9, and 0x203 is 515 with no dye.
  for (uint32_t slot = 0; slot < 9; ++slot)
    want.push_back("item " + std::to_string(slot) + "=0");
  want.push_back("wear 257/5/9");
  want.push_back("wear 515/43/0");
  EXPECT_EQ(m_world.doll, want);

  // An empty slot shows the player: slots 2 to 6 always, the costume
  // slots 7 and 8 only when the player shows them.
  const struct {
    uint32_t visibility;
    std::vector<std::string> extra;
  } CASES[] = {
      {0, {}},
      {0x10, {"item 7=507"}},
      {0x40, {"item 8=508"}},
      {0x50, {"item 7=507", "item 8=508"}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.visibility);
    m_world.visibility = c.visibility;
    // Drops the previous case's messages. From the second case on slot 0 is already selected, and
    // selecting it again must still refresh the doll.
    m_world.doll.clear();
    Notify(roster, MERC_CHILD_PICKER, MERC_PICK_NOTIFY_SELECT, 0);
    // 0x777, the fake player's appearance, is 1911 in decimal.
    std::vector<std::string> own = {"clear", "look 1911"};
    for (uint32_t slot = 2; slot <= 6; ++slot)
      own.push_back("item " + std::to_string(slot) + "=" + std::to_string(500 + slot));
    own.insert(own.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(m_world.doll, own);
  }
  FrameDestroy(roster);
}

}  // namespace
