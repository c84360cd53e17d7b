/*
 * Drives the hero pool, the list of activated heroes and the morale table through their public
 * functions, and checks the results in three places: the stored records, the log lines and the
 * broadcast UI messages. The fixture installs a fake host and a fresh context around each test.
 * The host's callbacks reach the running test's Fake through a file-level pointer, copy broadcasts
 * into notes and hand out the equipped items that a hero's look is built from. A hero must be
 * added to the pool before it can be activated, so the tests begin with HeroDataAdd or message 116
 * wherever they need a hero.
 */
#include "yv/char/cli/cchero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "yv/char/cli/ccbuff_test.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/charmsg.h"
#include "yv/const/programmer/programmer.h"

namespace {

// Both sides of the faked host: notes collects broadcasts in the order sent, while items and
// hasInventory decide what playerItems answers.
struct Fake {
  std::vector<UiNote> notes;
  bool hasInventory = true;
  CharCliLookItem items[CHAR_LOOK_ITEM_SLOTS] = {};
};
// The host holds plain function pointers, so its lambdas cannot capture the fixture and go through
// this pointer instead. They do not check it for null.
Fake *s_fake;

const CharCliHeroHost HOST = {
    [](uint32_t message, const void *payload) {
      UiNote note{message, {}};
      switch (message) {
        case UI_MSG_CHAR_HERO_ACTIVATED:
        case UI_MSG_CHAR_HERO_DEACTIVATED:
        case UI_MSG_CHAR_HERO_AI_MODE:
        case UI_MSG_CHAR_HERO_TARGET: {
          // These four messages share the CharCliHero payload. The words are hero, agent, aiMode
          // and target in that order, so {5, 300, 1, 0} is hero 5 on agent 300 in mode 1 with no
          // target; inventoryId and flagPoint are not recorded.
          const auto *h = static_cast<const CharCliHero *>(payload);
          note.words = {h->hero, h->agent, h->aiMode, h->target};
          break;
        }
        case UI_MSG_CHAR_MORALE: {
          const auto *m = static_cast<const CharCliMoraleNotice *>(payload);
          note.words = {m->agent, m->value};
          break;
        }
        default: {
          if (message == UI_MSG_CHAR_HERO_FLAG) {
            const auto *f = static_cast<const CharCliHeroFlagNotice *>(payload);
            // Floats are kept as their bits so they fit the integer words and compare exactly;
            // -2.0f and 2.0f differ in the sign bit.
            note.words = {f->agent, FloatBits(f->point.x), FloatBits(f->point.y), f->point.plane};
          } else if (message != UI_MSG_CHAR_HERO_FLAG_ALL) {
            // What reaches this cast must carry a pool record. A new message with another payload
            // needs a case of its own, or the cast reads the wrong type. The flag-all message is
            // recorded with empty words.
            note.words = {static_cast<const CharCliHeroPoolEntry *>(payload)->hero};
          }
        }
      }
      s_fake->notes.push_back(note);
    },
    [](CharCliLookItem *items) {
      if (!s_fake->hasInventory)
        return false;
      for (uint32_t i = 0; i < CHAR_LOOK_ITEM_SLOTS; ++i)
        items[i] = s_fake->items[i];
      return true;
    },
};

// The entries of the three arrays are all distinct, so a copy that mixes up arrays or positions
// shows in the checks.
const uint32_t VALUES[CHAR_HERO_VALUES] = {1, 2, 3, 4, 5};
const uint32_t EQUIPMENT[CHAR_HERO_LOOK_SLOTS] = {11, 12, 13, 14, 15};
const uint32_t DYES[CHAR_HERO_LOOK_SLOTS] = {21, 22, 23, 24, 25};

// Narrows one UTF-16 unit at a time, which is right for ASCII names alone. It stops at the
// terminator, so a stored name that lost its terminator would not compare equal.
std::string Ascii(const char16_t *text) {
  std::string out;
  for (; *text; ++text)
    out += (char)*text;
  return out;
}

class CharCliHeroTest : public testing::Test {
protected:
  void SetUp() override {
    // Set before the host goes in, because the callbacks use it from then on.
    s_fake = &fake;
    CharCliHeroSetHost(&HOST);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
  }
  void TearDown() override {
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    // The host is taken out before s_fake is cleared, so no callback can run with a null s_fake.
    CharCliHeroSetHost(nullptr);
    s_fake = nullptr;
  }
  // Appearance 0 means the name is not kept, which is why null can be passed for it.
  static void AddPlain(uint32_t hero, uint32_t level = 10) {
    HeroDataAdd(hero, level, VALUES, false, 0, EQUIPMENT, DYES, nullptr);
  }

  Fake fake;
  // Take hands over the lines logged since the previous Take, so a check on it also proves that
  // nothing else was logged in between.
  LogLines log;
  PropContext *m_context = nullptr;
};

TEST_F(CharCliHeroTest, ActivationFollowsThePool) {
  // Added as 5 then 2, and activated as agent 300 then 100, so the enumerations below can pass
  // only if the lists are ordered by key and not by arrival.
  AddPlain(5);
  AddPlain(2);
  HeroActivate(5, 300, 7, 1);
  // The exact repeat is refused with a log line and leaves one activated hero.
  HeroActivate(5, 300, 7, 1);
  EXPECT_EQ(log.Take(), std::vector<std::string>{
                            "HeroActivate (hero 5, agent 300, inventoryId 7, aiMode 1): Hero already activated"});
  ASSERT_EQ(CharCliHeroGetActiveCount(), 1u);
  const CharCliHero *active = CharCliHeroGetActiveByAgent(300);
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->hero, 5u);
  EXPECT_EQ(active->inventoryId, 7u);
  EXPECT_TRUE(std::isinf(active->flagPoint.x) && std::isinf(active->flagPoint.y));
  EXPECT_EQ(CharCliHeroGetData(5)->agent, 300u);

  // A hero the pool does not hold cannot be activated; the message goes.
  HeroActivate(9, 301, 8, 0);
  EXPECT_EQ(CharCliHeroGetActiveCount(), 1u);
  EXPECT_EQ(log.Take().size(), 1u);

  // Activated heroes by agent, the pool by hero id.
  HeroActivate(2, 100, 6, 0);
  uint32_t cursor = 0;
  EXPECT_EQ(CharCliHeroEnumActive(&cursor)->agent, 100u);
  EXPECT_EQ(CharCliHeroEnumActive(&cursor)->agent, 300u);
  EXPECT_EQ(CharCliHeroEnumActive(&cursor), nullptr);
  cursor = 0;
  EXPECT_EQ(CharCliHeroEnumPool(&cursor)->hero, 2u);
  EXPECT_EQ(CharCliHeroEnumPool(&cursor)->hero, 5u);
  EXPECT_EQ(CharCliHeroEnumPool(&cursor), nullptr);

  // Drops the activation messages so the comparison below sees the deactivation alone.
  fake.notes.clear();
  HeroDeactivate(300);
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_HERO_DEACTIVATED, {5, 300, 1, 0}}}));
  EXPECT_EQ(CharCliHeroGetActiveByAgent(300), nullptr);
  EXPECT_EQ(CharCliHeroGetPoolCount(), 2u);
  EXPECT_EQ(CharCliHeroGetData(5)->agent, 0u);
  // Asked for directly, an agent that is no longer a hero is logged; the same case through message
  // 249 below is silent.
  HeroDeactivate(300);
  EXPECT_EQ(log.Take(), std::vector<std::string>{"HeroDeactivate (agent 300): Hero not activated"});

  // The agent leaving the map: silent unless it was a hero.
  CharRecvCall call{249, "", 1, nullptr, 0, nullptr};
  const uint32_t gone[] = {100};
  call.values = gone;
  EXPECT_FALSE(CharCliHeroRecv(&call));
  const uint32_t other[] = {555};
  call.values = other;
  EXPECT_FALSE(CharCliHeroRecv(&call));
  EXPECT_EQ(CharCliHeroGetActiveCount(), 0u);
  EXPECT_EQ(CharCliHeroGetData(2)->agent, 0u);
  EXPECT_TRUE(log.Take().empty());
}

// A character's level event reaches the hero table through the objects'
// host: an activated hero's pool record takes it, other agents change
// nothing.
TEST_F(CharCliHeroTest, LevelEventUpdatesAnActivatedHero) {
  AddPlain(5, 3);
  AddPlain(2, 4);
  HeroActivate(5, 300, 7, 1);
  fake.notes.clear();
  // Calls the hook the character objects use, not HeroSetLevel itself, so the wiring between the
  // two is tested as well.
  const CharCliObjHost *host = CharCliObjGetHost();
  host->heroLevel(300, 12);
  host->heroLevel(555, 20);
  EXPECT_EQ(CharCliHeroGetData(5)->level, 12u);
  EXPECT_EQ(CharCliHeroGetData(2)->level, 4u);  // in the pool, not activated
  // A level change is stored without a broadcast.
  EXPECT_TRUE(fake.notes.empty());
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(CharCliHeroTest, PoolRecords) {
  const char16_t *longName = u"Abcdefghijklmnopqrstuvwxyz";
  HeroDataAdd(3, 4, VALUES, true, 0, EQUIPMENT, DYES, u"Pebble");
  HeroDataAdd(4, 5, VALUES, false, 0x1234, EQUIPMENT, DYES, longName);
  // A second add of hero 3 is refused as a whole: the level stays 4, not 6, and the hero stays
  // disabled although this call says otherwise.
  HeroDataAdd(3, 6, VALUES, false, 0, EQUIPMENT, DYES, nullptr);
  EXPECT_EQ(log.Take(), std::vector<std::string>{"HeroDataAdd (hero 3, level 6): Hero already added"});

  const CharCliHeroPoolEntry *plain = CharCliHeroGetData(3);
  EXPECT_EQ(plain->level, 4u);
  EXPECT_EQ(Ascii(plain->name), "");  // no appearance, no name
  EXPECT_TRUE(CharCliHeroIsDisabled(3));
  const CharCliHeroPoolEntry *named = CharCliHeroGetData(4);
  // 26 letters are cut to 19, which with the terminator fill the 20 units of CHAR_HERO_NAME_CHARS.
  EXPECT_EQ(Ascii(named->name), "Abcdefghijklmnopqrs");
  EXPECT_EQ(named->equipment[4], 15u);
  EXPECT_EQ(named->dyes[0], 21u);

  HeroEnable(3);
  HeroDisable(4);
  EXPECT_FALSE(CharCliHeroIsDisabled(3));
  EXPECT_TRUE(CharCliHeroIsDisabled(4));
  // An unknown hero reads as enabled and logs nothing, while changing one does log, as the two
  // lines below show.
  EXPECT_FALSE(CharCliHeroIsDisabled(30));
  HeroDisable(30);
  HeroEnable(31);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"HeroDisable (hero 30): Hero not in hero pool",
                                                  "HeroEnable (hero 31): Hero not in hero pool"}));

  HeroPoolSetValue(4, 99);
  HeroPoolSetValue(30, 99);  // ignored, silently
  // The value replaces values[3], which was 4, and leaves its neighbour alone. The record is
  // changed in place, so the pointer taken earlier sees it.
  EXPECT_EQ(named->values[3], 99u);
  EXPECT_EQ(named->values[2], 3u);
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(CharCliHeroTest, CommandsOnActivatedHeroes) {
  AddPlain(5);
  HeroActivate(5, 300, 7, 1);
  fake.notes.clear();
  HeroSetAiMode(300, 2);
  HeroSetTarget(300, 44);
  // Ignored without a log line, unlike the move command for the same agent 301 below.
  HeroSetAiMode(301, 2);  // a pet's, not a hero's
  CommandMoveToPoint(300, {1.5f, -2.0f, 3, 0});
  CommandMoveToPoint(301, {1.5f, 2.0f, 3, 0});
  EXPECT_EQ(log.Take(), std::vector<std::string>{
                            "CommandMoveToPoint (agent 301, point 1.500000, 2.000000): Hero not activated"});
  const CharCliHero *active = CharCliHeroGetActiveByAgent(300);
  EXPECT_EQ(active->aiMode, 2u);
  EXPECT_EQ(active->target, 44u);
  EXPECT_EQ(active->flagPoint.x, 1.5f);
  EXPECT_EQ(active->flagPoint.plane, 3u);
  // The second message already shows mode 2 next to the new target, so a payload carries the
  // record as it stands after the change.
  EXPECT_EQ(fake.notes,
            (std::vector<UiNote>{{UI_MSG_CHAR_HERO_AI_MODE, {5, 300, 2, 0}},
                                 {UI_MSG_CHAR_HERO_TARGET, {5, 300, 2, 44}},
                                 {UI_MSG_CHAR_HERO_FLAG, {300, FloatBits(1.5f), FloatBits(-2.0f), 3}}}));
  HeroSetFlagAll({4.0f, 5.0f, 1, 0});
  // The point for all heroes is stored once in the context, apart from the flagPoint of a single
  // hero.
  EXPECT_EQ(CharCliGetContext()->heroFlagAllPoint.y, 5.0f);
}

TEST_F(CharCliHeroTest, MercenaryTakesThePlayersLook) {
  CharCliContext *c = CharCliGetContext();
  c->playerId = 2;
  CharCliPlayerGet(2)->name = StrDup(u"Abcdefghijklmnopqrstuvwxyz");
  AddPlain(6);
  // The dyes have a bit above the low 16 so the cut shows: slot 2 holds 0x10034 and must arrive as
  // 0x34, which is 52.
  for (uint32_t slot = 0; slot < CHAR_LOOK_ITEM_SLOTS; ++slot)
    fake.items[slot] = {1000 + slot, slot, 0x10000 + 50 + slot};
  fake.items[4] = {};  // an empty armour slot
  c->statVisibility = CHAR_STAT_VIS_HAT_COSTUME;  // body costume hidden

  HeroSetAppearance(6, 0x777);
  const CharCliHeroPoolEntry *data = CharCliHeroGetData(6);
  EXPECT_EQ(data->appearance, 0x777u);
  // Armour slots 2 to 6 fill words 0 to 4. The shift binds before the or, so the first word is
  // 1002 + 131072 = 132074; the empty slot 4 gives 0 in word 2.
  const uint32_t equipment[] = {1002 | 2 << 16, 1003 | 3 << 16, 0, 1005 | 5 << 16, 1006 | 6 << 16};
  const uint32_t dyes[] = {52, 53, 0, 55, 56};
  for (uint32_t i = 0; i < CHAR_HERO_LOOK_SLOTS; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data->equipment[i], equipment[i]);
    EXPECT_EQ(data->dyes[i], dyes[i]);
  }
  EXPECT_EQ(Ascii(data->name), "Abcdefghijklmnopqrs");

  // Appearance 0 takes the look off; without an inventory the words stay.
  HeroSetAppearance(6, 0);
  EXPECT_EQ(data->equipment[0], 0u);
  EXPECT_EQ(data->dyes[4], 0u);
  fake.hasInventory = false;
  HeroSetAppearance(6, 0x778);
  // The appearance is stored even when the items cannot be read; the equipment keeps the zeros
  // left by the clearing above.
  EXPECT_EQ(data->appearance, 0x778u);
  EXPECT_EQ(data->equipment[0], 0u);
  HeroSetAppearance(40, 0x778);  // not in the pool
  EXPECT_EQ(CharCliHeroGetData(40), nullptr);
}

TEST_F(CharCliHeroTest, MercenaryWearsThePlayersCostumes) {
  // The controlled character (player 2 on agent 50) is of profession 3.
  static const CharCliServices services = {
      [] { return 2u; }, [](uint32_t, uint32_t) {}, [](uint32_t) {},
      [] { return (uint32_t)CHAR_MAP_KIND_NONE; }};
  const CharCliServices *prev = CharCliSetServices(&services);
  CharCliContext *c = CharCliGetContext();
  CharCliPlayerGet(2)->agent = 50;
  c->professionTable.Add({50, 3, 0, 0, 0});
  c->statVisibility = CHAR_STAT_VIS_BODY_COSTUME | CHAR_STAT_VIS_HAT_COSTUME;
  // Gives the armour slots models of their own, so the test fails if a shown costume does not
  // replace them.
  for (uint32_t slot = 0; slot < CHAR_LOOK_ITEM_SLOTS; ++slot)
    fake.items[slot] = {1000 + slot, 0, 60 + slot};
  // Costumes of set 1, known by their models in the first column.
  fake.items[CHAR_LOOK_SLOT_BODY_COSTUME] = {ConstCostumeGetBodyPart(1, 3, 0), 4, 0x10077};
  fake.items[CHAR_LOOK_SLOT_HAT_COSTUME] = {ConstCostumeGetHatModel(1, 0), 5, 88};
  AddPlain(6);
  HeroSetAppearance(6, 0x777);
  const CharCliHeroPoolEntry *data = CharCliHeroGetData(6);
  const uint32_t column = 2;
  // The items carry models of column 0 but column 2 is expected, so the model is looked up again
  // and not copied. Body parts 3, 1, 0 and 2 go to words 0, 1, 3 and 4 with the body item's byte
  // 4; word 2 is the hat with byte 5.
  const uint32_t equipment[] = {ConstCostumeGetBodyPart(1, 3, column) | 4 << 16,
                                ConstCostumeGetBodyPart(1, 1, column) | 4 << 16,
                                ConstCostumeGetHatModel(1, column) | 5 << 16,
                                ConstCostumeGetBodyPart(1, 0, column) | 4 << 16,
                                ConstCostumeGetBodyPart(1, 2, column) | 4 << 16};
  const uint32_t dyes[] = {0x77, 0x77, 88, 0x77, 0x77};
  for (uint32_t i = 0; i < CHAR_HERO_LOOK_SLOTS; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data->equipment[i], equipment[i]);
    EXPECT_EQ(data->dyes[i], dyes[i]);
  }
  // Put back so that later tests do not run with this test's services.
  CharCliSetServices(prev);
}

TEST_F(CharCliHeroTest, MoralePerAgent) {
  EXPECT_EQ(CharCliMoraleGet(12), 0u);
  // Filled from 40 down to 1, so new agents arrive in falling order. Agent 12 first gets 36 and is
  // then overwritten with 7.
  for (uint32_t agent = 40; agent > 0; --agent)
    MoraleSet(agent, agent * 3);
  MoraleSet(12, 7);
  EXPECT_EQ(CharCliMoraleGet(12), 7u);
  EXPECT_EQ(CharCliMoraleGet(39), 117u);
  EXPECT_EQ(CharCliMoraleGet(41), 0u);
  EXPECT_EQ(fake.notes.back(), (UiNote{UI_MSG_CHAR_MORALE, {12, 7}}));
  CharCliReset();
  EXPECT_EQ(CharCliMoraleGet(12), 0u);
}

TEST_F(CharCliHeroTest, ReceiverTakesTheHeroMessages) {
  // The value count comes from the list passed in, so a short list makes a short message. The call
  // points at the lambda's own parameters and must not outlive it.
  auto recv = [](uint32_t id, std::vector<uint32_t> values, const char16_t *text = nullptr) {
    CharRecvCall call{id, "", (uint32_t)values.size(), values.data(), text ? 1u : 0u, &text};
    return CharCliHeroRecv(&call);
  };
  // 116 as the handler passes it: hero, level, five values, disabled,
  // appearance, five equipment words, five dyes.
  EXPECT_TRUE(recv(116, {8, 20, 1, 2, 3, 4, 5, 1, 0x55, 31, 32, 33, 34, 35, 41, 42, 43, 44, 45},
                   u"Lantern"));
  const CharCliHeroPoolEntry *data = CharCliHeroGetData(8);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->level, 20u);
  EXPECT_EQ(data->values[4], 5u);
  EXPECT_TRUE(CharCliHeroIsDisabled(8));
  EXPECT_EQ(data->equipment[0], 31u);
  EXPECT_EQ(data->dyes[4], 45u);
  EXPECT_EQ(Ascii(data->name), "Lantern");
  EXPECT_TRUE(recv(114, {8, 70, 3, 0}));
  EXPECT_FALSE(recv(98, {70, 2}));  // pets hear it too
  EXPECT_EQ(CharCliHeroGetActiveByAgent(70)->aiMode, 2u);
  EXPECT_TRUE(recv(102, {70, FloatBits(6.0f), FloatBits(7.0f), 2, 0}));
  EXPECT_EQ(CharCliHeroGetActiveByAgent(70)->flagPoint.y, 7.0f);
  EXPECT_TRUE(recv(157, {70, 9}));
  EXPECT_EQ(CharCliMoraleGet(70), 9u);
  // Still true, because the id is a hero message even when its content is refused. The single log
  // line is the only one of the whole test.
  EXPECT_TRUE(recv(114, {8}));  // too short: dropped
  EXPECT_EQ(log.Take().size(), 1u);
}

}  // namespace
