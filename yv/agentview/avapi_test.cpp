/*
 * Drives the agent-view API from outside and checks what the views, the UI messages and the
 * surrounding modules end up with. Function tables of fakes replace the services around the views;
 * since their lambdas capture nothing, they read and record through one global world that belongs
 * to the running test. The fixture installs the tables, opens the log, property and time contexts
 * and loads the map before a test body, then undoes this in reverse spirit, unloading first.
 * Commands are mostly queued: a test issues them, runs a frame so that the view takes them up, and
 * then looks at animations, pending triggers, links or recorded calls. Time moves only through
 * frames and trigger advances, which makes exact times testable.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avmodelfake_test.h"

namespace {

// Registered during static initialization, so the style is set before any test runs; GoogleTest
// takes ownership of the environment object.
class ApiThreadsafeDeathTests : public ::testing::Environment {
public:
  // The threadsafe style starts the test binary again for each death test instead of only forking,
  // so the child goes through SetUp itself before it reaches the dying statement.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
::testing::Environment *const s_apiThreadsafeDeathTests =
    ::testing::AddGlobalTestEnvironment(new ApiThreadsafeDeathTests);

// The player id that the missionPlayerId fake reports. A view created with this id is therefore
// the own player's, any other view is not.
constexpr uint32_t OWN_PLAYER = 77;
// Char() passes this class id with or without a player id. The composite fakes ignore the class,
// so MONSTER + 1 is merely a different id to them.
constexpr uint32_t MONSTER = 0x20000001;

// The sequence id an animation plays for weapon class 0.
uint32_t AnimSeq(uint32_t animation) {
  // An animation is a base id plus a weapon letter, so a test model must list the combined id or
  // the view finds no sequence for that animation.
  return SequenceIdMake(CharAnimationGet(animation).base, CharWeaponClassGet(0).letter);
}
const uint32_t IDLE = SequenceIdMake(0x33E46F23, 'u');

// What a composite handle points to here. Tests cast the handle back with FC() to see which items
// the view has put on it.
struct FakeComposite {
  // The composite's own reference. getModel hands out a duplicate, so a model in use by one view
  // counts two references.
  HModel model;
  // Copied from the world when the composite is made; a later change of compositeScale shows only
  // in composites made after it.
  float scale;
  // Item id by equipment slot; 0 is an empty slot, which is also what a view leaves behind when it
  // shows the weapon as a link instead.
  uint32_t items[AV_COMPOSITE_SLOTS] = {};
  uint32_t dyes[AV_COMPOSITE_SLOTS] = {};
  // Release only sets this mark. The object stays with the world until the test ends, so a stale
  // handle can still be read.
  bool released = false;
};

// What the API, the composites and the clients around it were asked.
struct ApiWorld {
  // One entry per clock step, so an update of zero length shows as an empty list.
  std::vector<uint32_t> advanced;     // agent clock steps, ms
  std::vector<std::string> calls;     // module hooks in order
  // Filled by a test before it unloads; empty in the others, where unloading then removes no
  // agents.
  std::vector<uint32_t> removeAll;    // agents removed at unload
  // Runs parallel to removeAll: entry i tells about agent i of that list.
  std::vector<bool> viewsAtRemoval;   // whether each still had its view
  // Written by the shadowSetQuality fake and read back by shadowGetQuality, so it shows the
  // quality in force, not merely the preference asked for.
  uint32_t shadow = 2;
  std::vector<uint32_t> restored;
  // Comes back as the allegiance of a new view; without a view the shared record reads 7 instead.
  uint32_t agentKind = 3;
  // Item ids of the main hand (0) and off hand (1), 0 for none, as the agent's properties would
  // give them.
  uint32_t hand[2] = {};
  std::vector<uint32_t> mannequins;
  // Returned as the flags of item views, whatever the name says; ITEM_VIEW_PICKING_UP in it makes
  // the API keep the view.
  uint32_t gadgetFlags = 0;
  // Returned for every skill id, so a test sets it just before it queues the cast.
  AvSkillInfo skill = {};
  int combatEvents = 0;
  // Payload words of the UI messages that carry records.
  std::map<uint32_t, std::vector<uint32_t>> words;
  // The id of each broadcast in order, including those whose payload is not copied into words.
  std::vector<uint32_t> messages;
  // Composites.
  float compositeScale = 1.0f;
  // Held by pointer, so growing the vector does not move the composites whose addresses serve as
  // handles.
  std::vector<std::unique_ptr<FakeComposite>> composites;
  // The sequences of the next composite's model. In spite of the name, players' composites use
  // them as well.
  std::vector<uint32_t> monsterSequences = {IDLE};
  bool itemKnown = true;
  // Splits weapon type 6 in the weapon class test: class 6 when false, class 3 when true.
  bool itemTest = false;
  // Switches the name of file 900 from "!fx" to "fx", which stands for the end of its loading.
  bool fxReady = false;
  uint32_t missionFlags = 0;
  uint32_t classFlags = 0;
  uint32_t profession = 0, sex = 0;
  uint32_t surface = 0, mission = 0;
  std::vector<std::vector<uint32_t>> tiles;  // foot, profession, tile, controlled
  std::vector<uint32_t> armour, prints;
  std::vector<float> projectile;  // flight, target x, y, z
  // Grows in step with struck: entry i of both belongs to the same sound.
  std::vector<uint32_t> impacts;  // the sound kind of each impact sound
  std::vector<HModel> struck;     // and the model it names as struck
};

// The way in for the captureless lambdas, which must convert to plain function pointers and so
// cannot hold the fixture. Valid from the start of SetUp to the end of TearDown.
ApiWorld *s_world;

FakeComposite *FC(HAvComposite c) {
  return (FakeComposite *)c;
}

// A composite whose model plays the world's sequences (1 s each).
HAvComposite MakeComposite() {
  auto fc = std::make_unique<FakeComposite>();
  FakeModel *m = AvFake::Get().NewModel();
  std::vector<uint32_t> ids = s_world->monsterSequences;
  // With the ids sorted, the order in which a test lists them makes no difference. Tests that need
  // a sequence's index ask findSequence for it.
  std::sort(ids.begin(), ids.end());
  for (uint32_t id : ids)
    m->sequences.push_back({id, 1.0f});
  fc->model = AvFake::H(m);
  fc->scale = s_world->compositeScale;
  s_world->composites.push_back(std::move(fc));
  // The local pointer is empty after the move, so the handle is read from the stored one; the
  // object itself has not moved.
  return (HAvComposite)s_world->composites.back().get();
}

// Gives each test a loaded map and a fresh world. Members are rebuilt per test, while the static
// tables are shared, which works because they look up s_world at the time of the call.
class AvApiTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_world = &m_world;
    static const AvAnimModelApi ANIM_API = {
        [](HModel h, uint32_t chars, char16_t *name) {
          // The handle's value makes the name differ from model to model.
          std::string s = "model" + std::to_string((uintptr_t)h);
          uint32_t i = 0;
          // Keeps one place for the terminator: with chars = 4 the loop copies "mod" and the zero
          // goes to index 3.
          for (; i < s.size() && i + 1 < chars; ++i)
            name[i] = (char16_t)s[i];
          name[i] = 0;
        },
        [](HModel, TArray<uint32_t> *) {}};
    AvAnimSetModelApi(&ANIM_API);

    static const AvCharServices CHAR = [] {
      // Starting from the defaults leaves every hook that is not replaced below with a usable
      // function.
      AvCharServices c = AvCharDefaultServices();
      c.missionPlayerId = [] { return OWN_PLAYER; };
      c.mapKind = [] { return 1u; };
      c.missionFlags = [] { return s_world->missionFlags; };
      c.classFlags = [](uint32_t) { return s_world->classFlags; };
      c.soundIsPlaying = [](HHandle) { return false; };
      c.soundClose = [](HHandle) {};
      c.soundFadeOut = [](HHandle, uint32_t) {};
      c.shadowCreate = [](HModel, bool) -> HHandle { return nullptr; };
      c.shadowClose = [](HHandle) {};
      c.selectRefreshAgent = [](uint32_t) {};
      return c;
    }();
    AvCharSetServices(&CHAR);

    // UI messages: recorded here with their payload words, then by the fake.
    m_services = AvServ();
    // The table just copied already holds the fake's broadcast, as the fake is a member and was
    // constructed before SetUp. The wrapper must pass each message on to it, or fake.Messages()
    // would stay empty.
    m_fakeBroadcast = m_services.broadcast;
    m_services.broadcast = [](uint32_t message, void *payload) {
      // Payload length in words for the messages that carry a record. Others may carry a plain
      // agent id in the pointer itself, so following the pointer for a message not listed here
      // could read from an address such as 5.
      static const std::map<uint32_t, uint32_t> WORDS = {
          {UI_MSG_AGENT_INIT_REPORTING, 5}, {UI_MSG_CHAR_LEVEL, 2},
          {UI_MSG_CHAR_STATUS, 3},          {UI_MSG_CHAR_PROFESSIONS, 3},
          {0x10000027, 4},                  {0x1000000B, 2},
          {0x1000001F, 2}};
      auto it = WORDS.find(message);
      if (it != WORDS.end()) {
        const uint32_t *w = (const uint32_t *)payload;
        // Replaces the earlier payload of the same message, so words holds the latest one only. A
        // test that expects no further message erases the entry first.
        s_world->words[message].assign(w, w + it->second);
      }
      s_world->messages.push_back(message);
      s_fakeBroadcastSaved(message, payload);
    };
    // Set before the table is installed, so that the wrapper has its target by the time the first
    // message can arrive.
    s_fakeBroadcastSaved = m_fakeBroadcast;
    AvSetServices(&m_services);

    static const AvApiServices API = [] {
      AvApiServices s = AvApiDefaultServices();
      s.agentAdvanceTime = [](uint32_t ms) { s_world->advanced.push_back(ms); };
      // Any id but 0 counts as a living agent, so tests can create views without an agent layer
      // behind them.
      s.agentExists = [](uint32_t agent) { return agent != 0; };
      s.agentRemoveAll = [](bool) {
        // Plays the agent layer's part: each removal is answered by destroying the character view,
        // as the client's notification would. The view is looked up first, because afterwards it
        // would be gone in either case.
        for (uint32_t agent : s_world->removeAll) {
          s_world->viewsAtRemoval.push_back(ManagerFindAgent(agent) != nullptr);
          AvDestroyChar(agent);
        }
        s_world->calls.push_back("removeAll");
      };
      s.mapWorldRect = [](float rect[4]) {
        rect[0] = rect[1] = -12288;
        rect[2] = rect[3] = 12288;
      };
      s.modulesLoadEarly = [] { s_world->calls.push_back("early"); };
      s.modulesLoadLate = [] { s_world->calls.push_back("late"); };
      s.modulesUnload = [] { s_world->calls.push_back("unload"); };
      s.selectRestoreRemembered = [](uint32_t agent) { s_world->restored.push_back(agent); };
      s.shadowGetQuality = [] { return s_world->shadow; };
      s.shadowSetQuality = [](uint32_t q) { s_world->shadow = q; };
      s.gadgetCreate = [](uint32_t agent, void *) -> CAgentView * {
        return new CTestView(agent, AV_TYPE_GADGET);
      };
      s.itemCreate = [](uint32_t agent, uint32_t) -> CAgentView * {
        return new CTestView(agent, AV_TYPE_ITEM);
      };
      s.itemViewFlags = [](CAgentView *) { return s_world->gadgetFlags; };
      s.mannequinCreate = [](uint32_t index, uint32_t, uint32_t, const uint32_t *,
                             const uint32_t *, const uint32_t *) {
        s_world->mannequins.push_back(index);
      };
      s.charAgentKind = [](uint32_t) { return s_world->agentKind; };
      // The record is 10, 11, 12, 13 for any marker, so a message that carries it is easy to
      // recognise behind the marker id.
      s.charMarkerGet = [](uint32_t, uint32_t record[4]) {
        for (uint32_t i = 0; i < 4; ++i)
          record[i] = 10 + i;
        return true;
      };
      s.charHandItem = [](uint32_t, uint32_t slot) { return s_world->hand[slot]; };
      s.skillGet = [](uint32_t, AvSkillInfo *info) {
        *info = s_world->skill;
        return true;
      };
      s.musicCombatEvent = [] { ++s_world->combatEvents; };
      // The model argument is kept as the struck one; the melee test compares it with the victim's
      // model.
      s.impactSoundPlay = [](HModel struck, uint32_t kind, uint32_t, const float *, uint32_t,
                             bool, bool, bool) {
        s_world->impacts.push_back(kind);
        s_world->struck.push_back(struck);
      };
      s.classProfession = [](uint32_t) { return s_world->profession; };
      s.classSex = [](uint32_t) { return s_world->sex; };
      s.mapSurfaceType = [](float, float, int32_t) { return s_world->surface; };
      s.missionId = [] { return s_world->mission; };
      // A row is foot, profession, tile, controlled; the footfall test reads indexes 2 and 3.
      s.tileSoundPlay = [](HModel, uint32_t foot, uint32_t prof, uint32_t tile, const float *, bool c) {
        s_world->tiles.push_back({foot, prof, tile, c});
      };
      s.stateSoundPlay = [](uint32_t flags, const float *, bool) {
        s_world->armour.push_back(flags);
      };
      s.footprintAdd = [](const float *, int32_t, const float *, float, uint32_t kind) {
        s_world->prints.push_back(kind);
      };
      s.projectileCreate = [](HModel, const char16_t *, const float *, const float *to,
                              float flight, uint32_t) {
        // Only the latest projectile is kept: flight time, then the target point.
        s_world->projectile = {flight, to[0], to[1], to[2]};
      };
      s.effectModelFile = [](uint32_t role, uint32_t value) -> const char16_t * {
        static std::u16string name;
        // Role and value become one character each, so role 5 with value 12 gives "e5_2". Values
        // that differ by 10 share a name.
        name = u"e" + std::u16string(1, (char16_t)(u'0' + role)) + u"_" +
               std::u16string(1, (char16_t)(u'0' + value % 10));
        // The string is reused, so the pointer holds only until the next call.
        return name.c_str();
      };
      return s;
    }();
    AvApiSetServices(&API);

    static const AvCompositeApi COMPOSITE = [] {
      AvCompositeApi c = AvCompositeDefaultApi();
      // Players and monsters get the same kind of composite; the class, the appearance and the
      // colours are ignored.
      c.createMonster = [](uint32_t, uint32_t, const float *) { return MakeComposite(); };
      c.createPlayer = [](uint32_t, uint32_t) { return MakeComposite(); };
      c.release = [](HAvComposite h) { FC(h)->released = true; };
      // A duplicate, so the caller gets a reference of its own to release while the composite
      // keeps the first.
      c.getModel = [](HAvComposite h) {
        return AvModel().duplicate(FC(h)->model);
      };
      c.getScale = [](HAvComposite h) { return FC(h)->scale; };
      c.setSlotItem = [](HAvComposite h, uint32_t slot, uint32_t item, uint32_t dye) {
        FC(h)->items[slot] = item;
        FC(h)->dyes[slot] = dye;
      };
      c.getSlotItem = [](HAvComposite h, uint32_t slot) { return FC(h)->items[slot]; };
      c.itemKnown = [](uint32_t) { return s_world->itemKnown; };
      // Items are named by their type: item 100 x type.
      c.itemType = [](uint32_t item) { return item / 100; };
      c.itemTest = [](uint32_t) { return s_world->itemTest; };
      // The last two digits of an item id. Item 2222 is thus type 22 with impact kind 22, and item
      // 2200 is type 22 with kind 0.
      c.itemImpactKind = [](uint32_t item) { return item % 100; };
      c.weaponEffectFile = [](char model) -> const char16_t * {
        // One buffer per letter, so a name stays valid while another is asked for. There is room
        // for 'A' to 'H' only; a weapon class with another model letter needs a larger array.
        static char16_t names[8][3];
        char16_t *n = names[model - 'A'];
        n[0] = u'W';
        n[1] = (char16_t)model;
        n[2] = 0;
        return n;
      };
      c.propFile = [](uint32_t, uint32_t variant) -> const char16_t * {
        static const char16_t *FILES[3] = {u"prop0", u"prop1", u"prop2"};
        return FILES[variant];
      };
      // The low byte is the first colour component: the tint test finds 0x99 in the first shader
      // value and 0x33 in the third.
      c.teamColorRgba = [](uint32_t) { return 0xFF336699u; };
      c.alternateWeaponFile = [](uint32_t) -> const char16_t * { return u"alternate"; };
      // Names that begin with 'f' or '!' map to the single file 900, so "fx" and "!fx" are the
      // same file before and after loading. Null and other names give 0.
      c.archiveFileId = [](const char16_t *file) -> uint32_t {
        return file && (file[0] == u'f' || file[0] == u'!') ? 900 : 0;
      };
      c.archiveFileName = [](uint32_t id) -> const char16_t * {
        if (id != 900)
          return nullptr;
        // A leading '!' marks a name whose file is not loaded yet; the views put off or refuse a
        // model with such a name.
        return s_world->fxReady ? u"fx" : u"!fx";
      };
      return c;
    }();
    AvSetCompositeApi(&COMPOSITE);

    // Log, property and time contexts are opened before AvLoadMap, so the load already runs with
    // all of them and with the fake tables in place.
    m_log = LogQueueOpen(0);
    m_prop = PropContextCreate(0);
    PropContextSet(m_prop);
    TimeContextStart(1, 0);
    AvLoadMap();
  }

  void TearDown() override {
    // Unloading comes first because it still calls the hooks and destroys views that hold fake
    // models and composites. Clearing s_world comes last for the same reason: hooks such as
    // modulesUnload write to it.
    AvUnloadMap();
    AvSetCompositeApi(nullptr);
    AvApiSetServices(nullptr);
    AvAnimSetModelApi(nullptr);
    AvCharSetServices(nullptr);
    LogQueueClose(m_log);
    PropContextSet(nullptr);
    PropContextDestroy(m_prop);
    s_world = nullptr;
  }

  // A character view through the API; its composite's model plays the
  // given sequences (1 s each).
  CCharView *Char(uint32_t agent, std::vector<uint32_t> ids = {IDLE}, uint32_t player = 0) {
    // Set before the create call, since the composite is made inside it and takes its sequences at
    // that moment. The list stays in the world and also serves a composite made by a later
    // rebuild.
    m_world.monsterSequences = ids;
    if (player)
      AvCreateCharEx(agent, MONSTER, player);
    else
      AvCreateChar(agent, MONSTER);
    CCharView *view = AvFindCharView(agent);
    // Does not end the test on failure, so the pointer returned may then be null.
    EXPECT_TRUE(view && view->GetModel());
    return view;
  }

  // The view's present model; ask again after a rebuild, which gives the view another one.
  FakeModel *ModelOf(CCharView *view) { return AvFake::M(view->GetModel()); }

  // One game frame: the update takes up queued commands and fires due triggers, then the views are
  // drawn.
  void Frame(float dt) {
    AvUpdate(dt);
    // Draws agents 1 to 15 only, so a test that needs drawing must keep its ids below 16. Views
    // are looked up after the update, which may have removed some.
    for (uint32_t a = 1; a < 16; ++a)
      if (CCharView *v = AvFindCharView(a))
        v->Render(0, dt, nullptr);
  }

  // Reads the queue to its end even after a match, so each line can be found by one call only. Two
  // texts expected from the same command cannot be checked with two calls.
  bool Logged(const std::u16string &text) {
    bool found = false;
    unsigned severity;
    while (const char16_t *line = LogQueueRead(m_log, &severity))
      if (std::u16string(line).find(text) != std::u16string::npos)
        found = true;
    return found;
  }

  uint32_t Count(uint32_t message) const {
    return (uint32_t)std::count(m_world.messages.begin(), m_world.messages.end(), message);
  }

  static inline void (*s_fakeBroadcastSaved)(uint32_t, void *);
  ApiWorld m_world;
  AvFake fake;
  AvServices m_services;
  void (*m_fakeBroadcast)(uint32_t, void *) = nullptr;
  LogQueue *m_log = nullptr;
  PropContext *m_prop = nullptr;
};

// Record messages mix ids and floats in words, so the bits are copied over; a numeric conversion
// would give a different value.
float AsFloat(uint32_t w) {
  float f;
  memcpy(&f, &w, sizeof(f));
  return f;
}

//============================================================================
// Frame, map and views
//============================================================================

TEST_F(AvApiTest, UpdateAdvancesTheAgentClockInRoundedMilliseconds) {
  // Two clocks advance: the agent clock takes whole milliseconds, 0.0166 s becoming 16.6 and then
  // 17, while the trigger clock takes the seconds unrounded. An update of 0 moves neither.
  double before = TriggersGetClock();
  AvUpdate(0);
  EXPECT_TRUE(m_world.advanced.empty());
  EXPECT_EQ(before, TriggersGetClock());
  AvUpdate(0.0166f);
  ASSERT_EQ(1u, m_world.advanced.size());
  EXPECT_EQ(17u, m_world.advanced[0]);
  EXPECT_NEAR(before + 0.0166, TriggersGetClock(), 1e-6);
  // Both load hooks ran once, in this order, during SetUp.
  EXPECT_EQ((std::vector<std::string>{"early", "late"}), m_world.calls);
}

// Type 512 is a gadget and 1024 an item. The replaced view must also leave the manager's lookups
// and lists, otherwise one agent would be counted twice.
TEST_F(AvApiTest, ItemViewReplacesAnotherKindAndStaysWhilePickedUp) {
  AvCreateGadget(9, nullptr);
  EXPECT_EQ(512u, AvGetType(9));
  AvCreateItem(9, 77);
  EXPECT_TRUE(Logged(u"Agentview type 512 replaced by item"));
  EXPECT_EQ(1024u, AvGetType(9));
  EXPECT_EQ(nullptr, ManagerFindGadget(9));
  TArray<uint32_t> ids;
  AvEnumAgents(0xFFFFFFFF, &ids);
  EXPECT_EQ(1u, ids.Count());

  // While the flag is set the destroy request leaves the view in place; it is not remembered
  // either, so a second request is needed once the flag is gone.
  m_world.gadgetFlags = ITEM_VIEW_PICKING_UP;
  AvDestroyItem(9);
  EXPECT_EQ(1024u, AvGetType(9));
  m_world.gadgetFlags = 0;
  AvDestroyItem(9);
  EXPECT_EQ(0u, AvGetType(9));
}

TEST_F(AvApiTest, CharacterViewsComeAndGoWithTheirMessages) {
  CCharView *view = Char(5);
  EXPECT_EQ(AV_TYPE_CHAR, AvGetType(5));
  EXPECT_EQ(1u, Count(UI_MSG_AGENT_VIEW_CREATED));
  // Creating a view asks the selection to restore a target it remembered for this agent.
  EXPECT_EQ((std::vector<uint32_t>{5}), m_world.restored);
  // The 3 comes from the charAgentKind fake, read when the view is made.
  EXPECT_EQ(3u, AvGetCharAllegiance(5));
  EXPECT_TRUE(AvValidate(5));
  EXPECT_EQ(view, AvFindCharView(5));

  AvDestroyChar(5);
  AvDestroyChar(6);  // never had a view: still reported
  EXPECT_EQ(2u, Count(UI_MSG_AGENT_VIEW_DESTROYED));
  EXPECT_FALSE(AvValidate(5));
  EXPECT_EQ(0u, AvGetType(5));
}

// Agents go first and modules after, because the removal notifications look up views. The other
// order would show false in viewsAtRemoval and "unload" before "removeAll".
TEST_F(AvApiTest, UnloadRemovesAgentsWhileTheirViewsExist) {
  Char(5);
  Char(6);
  m_world.removeAll = {5, 6};
  AvUnloadMap();
  EXPECT_EQ((std::vector<bool>{true, true}), m_world.viewsAtRemoval);
  EXPECT_EQ((std::vector<std::string>{"early", "late", "removeAll", "unload"}), m_world.calls);
  EXPECT_EQ(nullptr, ManagerFindAgent(5));
  // The views' triggers must be gone with them, or one could fire later for a view that no longer
  // exists.
  EXPECT_EQ(0u, TriggersPending());
  AvLoadMap();  // the fixture unloads again
}

TEST_F(AvApiTest, CinematicKeepsTheUiHiddenAndRestoresShadows) {
  // The hand item is set after the view exists, so it is not equipped at creation; only the end of
  // the cinematic can bring it in.
  CCharView *view = Char(5, {IDLE, 0x1234});
  m_world.hand[0] = 500;
  view->PlayCustomSequence(0x1234, true, 0);
  // 60 is the animation number of a custom sequence, whatever sequence id it plays.
  EXPECT_EQ(60u, view->m_animation);
  AvSetShadowPref(AV_PREF_SHADOW_QUALITY, 3);
  EXPECT_EQ(3u, AvGetShadowPref(AV_PREF_SHADOW_QUALITY));

  AvBeginCinematic();
  EXPECT_TRUE(AvIsCinematic());
  // Begin lowers the quality in force to 1; the 3 chosen above is kept aside and returns at the
  // end.
  EXPECT_EQ(1u, m_world.shadow);
  AvHideAll();
  AvShowAll();
  // A show request inside the cinematic is not enough to bring the UI back; only AvEndCinematic
  // does.
  EXPECT_FALSE(ManagerIsUiShown());
  AvEndCinematic();
  EXPECT_FALSE(AvIsCinematic());
  EXPECT_TRUE(ManagerIsUiShown());
  EXPECT_EQ(3u, m_world.shadow);
  EXPECT_NE(60u, view->m_animation);
  EXPECT_EQ(1u, view->ActionCount());  // the main hand is equipped again
}

// The view direction uses x and y only: (3, 4) has length 5, which gives 0.6 and 0.8, and the -12
// in z plays no part.
TEST_F(AvApiTest, CameraMarkerAndControlledAgent) {
  const float point[3] = {0, 0, 0}, target[3] = {3, 4, -12};
  AvSetCamera(point, target);
  float dir[2];
  AvGetViewDir2d(dir);
  EXPECT_FLOAT_EQ(0.6f, dir[0]);
  EXPECT_FLOAT_EQ(0.8f, dir[1]);
  const float p[3] = {3, 4, 0};
  EXPECT_FLOAT_EQ(5.0f, AvGetCameraDistance(p));

  CCharView *view = Char(5);
  fake.markers[7] = {1.0f, 2.0f};
  AvSetControlledAgent(5);
  EXPECT_EQ(1u, Count(UI_MSG_AGENT_CONTROLLED));
  // The view is flagged by hand here, so the check below shows that setting a marker takes control
  // away from the agent's view.
  view->SetControlled(true);
  AvSetMarker(7);
  EXPECT_FALSE(view->m_viewFlags & CHAR_VIEW_CONTROLLED);
  // The marker id followed by the four record words of the charMarkerGet fake.
  EXPECT_EQ((std::vector<uint32_t>{7, 10, 11, 12, 13}), m_world.words[UI_MSG_AGENT_INIT_REPORTING]);
  EXPECT_EQ(7u, AvGetMarker());
}

// Index 63 is the last one allowed and reaches the hook; 64 equals AV_MANNEQUINS and stops before
// it.
TEST_F(AvApiTest, ServerIndexesAndViewlessServerCommandsAreIgnored) {
  const uint32_t items[1] = {1}, dyes[1] = {0}, dyeFlags[1] = {0};
  MannequinCreate(63, 0, 1, items, dyes, dyeFlags);
  MannequinCreate(64, 0, 1, items, dyes, dyeFlags);
  EXPECT_EQ((std::vector<uint32_t>{63}), m_world.mannequins);
  EXPECT_TRUE(Logged(u"mannequin index 64 out of range"));

  // Each command names agent 9, which has no view. The log is drained after every call, so each
  // text must come from its own case.
  struct Case {
    const char *what;
    void (*call)();
    const char16_t *log;
  } cases[] = {
      {"equip", [] { AvCharQueueEquip(9, 0, 200); }, u"AvCharQueueEquip"},
      {"unequip", [] { AvCharQueueUnequip(9, 0); }, u"AvCharQueueUnequip"},
      {"modifier", [] { AvSetCharStatModifier(9, 1.5f, 1.0f); }, u"AvSetCharStatModifier"},
      {"scale", [] { AvSetCharScale(9, MONSTER); }, u"AvSetCharScale"},
      {"stat", [] { AvCharQueueStatSet(9, 2, 0.5f, 0); }, u"AvCharQueueStatSet: agent 9 stat 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_TRUE(Logged(c.log));
  }
  AvCharQueueHit(9);  // plain commands do nothing without a view
  EXPECT_EQ(0u, AvSequenceQueueCount());

  CCharView *view = Char(5);
  // A base of 0 is refused as a whole: the interval keeps its initial 0 and the valid modifier
  // beside it is dropped too.
  AvSetCharStatModifier(5, 0, 1.0f);
  EXPECT_TRUE(Logged(u"invalid, ignored"));
  EXPECT_EQ(0.0f, view->m_attackInterval);
  AvSetCharStatModifier(5, 1.5f, 0.75f);
  EXPECT_EQ(1.5f, view->m_attackInterval);
  EXPECT_EQ(0.75f, view->m_attackModifier);
}

// Each call must end the process with the quoted condition in its output. The null output pointer
// of AvGetPosition does no harm here, as the missing view is asserted before anything is written.
TEST_F(AvApiTest, AssertionsOfTheApi) {
  EXPECT_DEATH(AvGetShadowPref(1), "No valid case for switch variable 'pref'");
  EXPECT_DEATH(AvSetCharStat(5, AV_CHAR_STAT_HEALTH, 0.1f), "stat == AV_CHAR_STAT_ENERGY");
  EXPECT_DEATH(AvCharQueueStatChange(0, 1, 1, -0.1f, 0, 0), "agent");
  EXPECT_DEATH(AvGetCharComboState(9), "agent");
  EXPECT_DEATH(AvGetPosition(nullptr, 9), "ptr");
}

//============================================================================
// Character commands
//============================================================================

TEST_F(AvApiTest, DataWithoutAViewReachesALaterView) {
  // What the shared record reads for an agent nobody has described yet: allegiance 7 and level
  // 255.
  EXPECT_EQ(7u, AvGetCharAllegiance(5));
  EXPECT_EQ(255u, AvGetCharLevel(5));
  AvCharQueueLevel(5, 20);
  EXPECT_EQ((std::vector<uint32_t>{5, 20}), m_world.words[UI_MSG_CHAR_LEVEL]);
  AvCharSetProfessions(5, 3, 4);
  EXPECT_EQ((std::vector<uint32_t>{5, 3, 4}), m_world.words[UI_MSG_CHAR_PROFESSIONS]);
  AvCharQueueMax(5, AV_CHAR_STAT_HEALTH, 200);
  AvCharQueueStatChange(5, 0, AV_CHAR_STAT_HEALTH, -0.25f, 0, 0);
  // Flag 0x1 keeps this change out of the record: health goes from 1 to 0.75 with the first change
  // and stays there, where counting both would give 0.5.
  AvCharQueueStatChange(5, 0, AV_CHAR_STAT_HEALTH, -0.25f, 0, 0x1);  // the server's own
  AvCharStat stat;
  AvGetCharHealth(5, &stat);
  EXPECT_FLOAT_EQ(0.75f, stat.fraction);

  // Only changes of the reported bits are sent.
  AvCharQueueStatusChange(5, 0x1);
  EXPECT_EQ(0u, Count(UI_MSG_CHAR_STATUS));
  AvCharQueueStatusChange(5, 0x3);
  // Agent, reported bits now set, reported bits that changed. Going from 0x1 to 0x3 changes only
  // 0x2; bit 0x1 is left out of both words.
  EXPECT_EQ((std::vector<uint32_t>{5, 0x2, 0x2}), m_world.words[UI_MSG_CHAR_STATUS]);

  // The view starts from the shared record, so everything set above must show without being sent
  // again.
  Char(5);
  EXPECT_EQ(20u, AvGetCharLevel(5));
  uint32_t primary, secondary;
  AvGetCharProfessions(5, &primary, &secondary);
  EXPECT_EQ(3u, primary);
  EXPECT_EQ(4u, secondary);
  AvGetCharHealth(5, &stat);
  EXPECT_FLOAT_EQ(0.75f, stat.fraction);
  EXPECT_EQ(200u, stat.max);
}

// Death overrides health at the time of reading: the stored 0.7 with rate 0.1 reads as 0 and 0,
// while serverFraction, a separate value, still reads 1.
TEST_F(AvApiTest, DeadHealthReadsEmptyWhateverIsStored) {
  AvCharQueueStatSet(5, AV_CHAR_STAT_HEALTH, 0.7f, 0.1f);
  AvCharQueueStatus(5, CHAR_STATUS_DEAD);
  // Setting the whole status names the full mask as changed, unlike AvCharQueueStatusChange, which
  // names the differing bits only.
  EXPECT_EQ((std::vector<uint32_t>{5, CHAR_STATUS_DEAD, CHAR_STATUS_UI_MASK}),
            m_world.words[UI_MSG_CHAR_STATUS]);
  AvCharStat stat;
  AvGetCharHealth(5, &stat);
  EXPECT_EQ(0.0f, stat.fraction);
  EXPECT_EQ(0.0f, stat.rate);
  EXPECT_EQ(1.0f, stat.serverFraction);
}

TEST_F(AvApiTest, CustomSequenceYieldsToDying) {
  // The model has all three sequences, so the custom one is held back by the running animation 62
  // and not by a missing sequence.
  CCharView *view = Char(5, {IDLE, 0x1234, AnimSeq(62)});
  view->PlayAnimation(62);
  // A caller cannot tell from this result that the sequence did not start; only the missing view
  // gives 0.
  EXPECT_EQ(0x500u, AvCharPlaySequence(5, 0x1234, false, 0));
  EXPECT_EQ(62u, view->m_animation);
  EXPECT_EQ(0u, AvCharPlaySequence(9, 0x1234, false, 0));  // no view
}

//============================================================================
// Attachments and equipment
//============================================================================

TEST_F(AvApiTest, WeaponClassAndSoundByHandItems) {
  CCharView *view = Char(5);
  // Off-hand type 24 gives class 1 alone or beside main type 2, which alone is class 2, but types
  // 22 and 36 keep their classes 7 and 11. Type 6 depends on the item test, and an unlisted type
  // such as 44 falls back to class 0 and sound 0.
  struct Case {
    uint32_t mainType, offType;
    bool test;
    uint32_t weaponClass, sound;
  } cases[] = {
      {2, 0, false, 2, 2},   {5, 0, false, 4, 1},    {6, 0, false, 6, 0},  {6, 0, true, 3, 0},
      {15, 0, false, 3, 3},  {22, 0, false, 7, 22},  {26, 0, false, 8, 26}, {27, 0, false, 2, 7},
      {28, 0, false, 5, 0},  {42, 0, false, 5, 0},   {32, 0, false, 9, 4}, {35, 0, false, 10, 5},
      {36, 0, false, 11, 6}, {0, 24, false, 1, 0},   {22, 24, false, 7, 22}, {36, 24, false, 11, 6},
      {2, 24, false, 1, 2},  {44, 0, false, 0, 0},
  };
  // A main type t becomes item t x 100 + t: type 22 is item 2222, whose impact kind 22 is the
  // expected sound. A type of 0 passes item 0, an empty hand.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mainType << "/" << c.offType);
    m_world.itemTest = c.test;
    // Impact kinds of types 22 and 26 come from the item (here its type).
    view->SetWeaponClass(c.mainType ? c.mainType * 100 + c.mainType : 0,
                         c.offType ? c.offType * 100 : 0);
    EXPECT_EQ(c.weaponClass, view->m_weaponClass);
    EXPECT_EQ(c.sound, view->m_weaponSound);
  }
}

TEST_F(AvApiTest, EquipShowsKnownItemsOnTheComposite) {
  CCharView *view = Char(5);
  FakeComposite *comp = FC(view->Composite());
  // Item 2200 is type 22, hence weapon class 7 below.
  view->Equip(0, 2200);
  view->Equip(1, 2400);
  EXPECT_EQ(2200u, comp->items[0]);
  EXPECT_EQ(2400u, comp->items[1]);
  EXPECT_EQ(7u, view->m_weaponClass);  // a shield does not change a type-22 weapon
  view->Unequip(1);
  EXPECT_EQ(0u, comp->items[1]);
  // An item the client has no data for is logged and kept off the composite; its slot stays 0.
  m_world.itemKnown = false;
  view->Equip(2, 123);
  EXPECT_TRUE(Logged(u"(AgentId=5) equipped unreported item #123"));
  EXPECT_EQ(0u, comp->items[2]);
}

TEST_F(AvApiTest, WeaponEffectThreeNeedsASword) {
  CCharView *view = Char(5);
  // Item 500 is type 5 and so class 4, for which this effect is not shown: no link, and the item
  // stays on the composite.
  view->Equip(0, 500);
  view->m_dataVisible.status = 0x30000;
  view->ShowWeaponEffect();
  EXPECT_EQ(4u, view->m_weaponClass);
  EXPECT_EQ(0u, view->LinkCount(CHAR_LINK_ANY));
  EXPECT_EQ(500u, FC(view->Composite())->items[0]);

  // Cleared while the sword goes on, so it is equipped plainly and the change below comes from
  // ShowWeaponEffect alone.
  view->m_dataVisible.status = 0;
  view->Equip(0, 200);
  view->m_dataVisible.status = 0x30000;
  view->ShowWeaponEffect();
  // A type-2 weapon alone is class 2; under the effect it is held as class 1.
  EXPECT_EQ(1u, view->m_weaponClass);
  ASSERT_EQ(1u, view->LinkCount(CHAR_LINK_MAIN_HAND));
  // The link takes the weapon's place, so the slot is emptied; otherwise both models would be
  // drawn in the same hand.
  EXPECT_EQ(0u, FC(view->Composite())->items[0]);
}

TEST_F(AvApiTest, LinksFadeWhileTheirEmittersRunAndAurasOutliveDeath) {
  CCharView *view = Char(5);
  view->Attach(CHAR_LINK_AURA, 7, u"aura", 1.0f, 2);
  // Kind and key identify a link; the different last argument does not make it a new one.
  view->Attach(CHAR_LINK_AURA, 7, u"aura", 1.0f, 3);  // no duplicate
  view->Attach(CHAR_LINK_PROP, 1, u"prop", 1.0f, 2);
  view->Attach(CHAR_LINK_MARKER, 0, u"!loading", 1.0f, 0);  // not preloaded
  ASSERT_EQ(2u, view->LinkCount(CHAR_LINK_ANY));
  FakeModel *aura = AvFake::M(view->m_linkList[0]->model1);
  EXPECT_EQ(ModelOf(view), aura->parent);
  // The emitter time decides how long a detached link lives on: here 0.5 s, so the six frames of
  // 0.1 s below are enough to finish it.
  aura->effectTime = 0.5f;
  view->Detach(CHAR_LINK_AURA, 7);
  view->Detach(CHAR_LINK_AURA, 7);  // fading: ignored
  // A fading link still counts, so both the aura and the prop are there.
  EXPECT_EQ(2u, view->LinkCount(CHAR_LINK_ANY));
  // Exactly one trigger: the second Detach must not schedule a second removal of the same link.
  EXPECT_EQ(1u, view->PendingTriggers(CHAR_TRIGGER_LINK_FADED));
  for (int i = 0; i < 6; ++i)
    Frame(0.1f);
  EXPECT_EQ(0u, view->LinkCount(CHAR_LINK_AURA));
  EXPECT_EQ(nullptr, aura->parent);
  // The last reference is gone; the record can still be read because the fake keeps its models.
  EXPECT_EQ(0, aura->refs);

  view->Attach(CHAR_LINK_AURA, 8, u"aura", 1.0f, 2);
  // Death clears props at once but leaves the aura with key 8 on the view.
  view->SetStatusDead(true);
  EXPECT_EQ(1u, view->LinkCount(CHAR_LINK_AURA));
  EXPECT_EQ(0u, view->LinkCount(CHAR_LINK_PROP));
}

// Only one prop at a time: the second takes the first one's place, and the link's key is the prop
// id. Detaching must clear the view flag along with the link.
TEST_F(AvApiTest, PropsFollowTheClassAndReplaceEachOther) {
  m_world.classFlags = 0x80;
  CCharView *view = Char(5);
  AvCharAttachProp(5, 1);
  AvCharAttachProp(5, 2);
  ASSERT_EQ(1u, view->LinkCount(CHAR_LINK_PROP));
  EXPECT_EQ(u"prop2", AvFake::M(view->m_linkList[0]->model1)->file);
  EXPECT_EQ(2u, view->m_linkList[0]->key);
  EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_PROP);
  AvCharDetachProps(5);
  EXPECT_EQ(0u, view->LinkCount(CHAR_LINK_PROP));
  EXPECT_FALSE(view->m_viewFlags & CHAR_VIEW_PROP);
}

TEST_F(AvApiTest, CompositeScaleAndRebuild) {
  m_world.compositeScale = 1.2f;
  CCharView *view = Char(5);
  EXPECT_FLOAT_EQ(1.2f, view->m_scale);
  HModel first = view->GetModel();
  EXPECT_EQ(2, AvFake::M(first)->refs);  // the composite's and the view's

  // The bad scale reaches the view by two ways, a server command and a reapplied composite; each
  // is logged with its own text and leaves 1.2 in force.
  m_world.compositeScale = 25.0f;
  AvSetCharScale(5, MONSTER + 1);
  EXPECT_TRUE(Logged(u"out of range, ignored"));
  EXPECT_FLOAT_EQ(1.2f, view->m_scale);
  // A broken scale in the class data never ends the program: the view
  // keeps its size.
  AvCharReapplyComposite(5);
  EXPECT_TRUE(Logged(u"scale 25 out of range"));
  EXPECT_FLOAT_EQ(1.2f, view->m_scale);

  m_world.compositeScale = 0.5f;
  AvSetCharScale(5, MONSTER + 1);
  AvRebuildCharComposite(5);
  EXPECT_FLOAT_EQ(0.5f, view->m_scale);
  // The rebuild gives the view a new model, so a handle or FakeModel pointer taken before it no
  // longer belongs to the view.
  EXPECT_NE(first, view->GetModel());
}

TEST_F(AvApiTest, TeamTintOnMonstersUnderTeamColours) {
  CCharView *view = Char(5);
  // This mission flag is what turns team tinting on; clearing it below and tinting again takes the
  // effect off.
  m_world.missionFlags = 0x40000;
  AvCharSetTeamColor(5, 3);
  FakeModel *m = ModelOf(view);
  EXPECT_EQ(0, std::count(m->effects.begin(), m->effects.end(), 10u));  // not drawn yet
  Frame(0.01f);  // the first drawn frame tints
  EXPECT_EQ(1, std::count(m->effects.begin(), m->effects.end(), 10u));
  // From team colour 0xFF336699: 0x99 / 255 = 0.6 here and 0x33 / 255 = 0.2 in the third value.
  EXPECT_FLOAT_EQ(0x99 / 255.0f, m->shader[0][0]);
  EXPECT_FLOAT_EQ(0x33 / 255.0f, m->shader[0][2]);
  m_world.missionFlags = 0;
  view->Tint();
  EXPECT_EQ(0, std::count(m->effects.begin(), m->effects.end(), 10u));
}

TEST_F(AvApiTest, EffectModelWaitsForItsFile) {
  CCharView *view = Char(5);
  // File 900 is named "!fx" for now, so the effect is put on the pending list instead of being
  // made.
  view->StartEffectAt(900, nullptr, 0);
  EXPECT_EQ(1u, AvCharEffectsPending());
  // The ghost is made, and lives no longer than its (empty) sequence.
  uint32_t ghosts[3];
  GhostsGetCounts(ghosts);
  // The ghosts are spread over three counts; only their sum tells that one was added, whichever of
  // them it entered.
  uint32_t before = ghosts[0] + ghosts[1] + ghosts[2];
  Frame(0.01f);
  EXPECT_EQ(1u, AvCharEffectsPending());
  m_world.fxReady = true;
  Frame(0.01f);
  EXPECT_EQ(0u, AvCharEffectsPending());
  GhostsGetCounts(ghosts);
  // The pending effect has become exactly one ghost, and its entry on the waiting list is gone.
  EXPECT_EQ(before + 1, ghosts[0] + ghosts[1] + ghosts[2]);
}

//============================================================================
// Combat
//============================================================================

TEST_F(AvApiTest, EarlyHitWaitsInAnimation35) {
  CCharView *view = Char(5, {IDLE, AnimSeq(41)});
  Char(6);
  FakeModel *m = ModelOf(view);
  uint32_t first, count;
  AvModel().findSequence(view->GetModel(), AnimSeq(41), &count, &first);
  // The sequence's hit mark is at 0.2 s, but the hit is due 0.5 s after the attack begins. The
  // swing must therefore start 0.3 s late, and animation 35 fills the wait.
  m->events[first] = {{1, 0.2f}};
  AvSetCharStatModifier(5, 1.0f, 1.0f);
  AvCharQueueAttack(5, 6, 0);
  Frame(0.01f);
  EXPECT_EQ(35u, view->m_animation);
  IAgentView::CTrigger *hit = view->FindPendingTrigger(CHAR_TRIGGER_HIT);
  ASSERT_TRUE(hit);
  // The attack was taken up in the frame's update, after the clock moved.
  EXPECT_NEAR(0.5, hit->m_fireTime - TriggersGetClock(), 1e-4);
  // Three frames of 0.1 s use up the 0.3 s of waiting, so the swing has just begun.
  for (int i = 0; i < 3; ++i)
    Frame(0.1f);
  EXPECT_EQ(41u, view->m_animation);
  EXPECT_EQ(AnimSeq(41), view->m_seqId);
  EXPECT_EQ(0u, view->PendingTriggers(CHAR_TRIGGER_IMPACT));  // no end mark, not marked
}

TEST_F(AvApiTest, MarkedAttackHitsAtTheUnmarkedTime) {
  CCharView *view = Char(5, {IDLE, AnimSeq(42)});
  Char(6);
  AvSetCharStatModifier(5, 1.0f, 1.0f);
  // The mark applies to the next attack only and must come before it in the queue.
  MarkNextAttack(5);
  AvCharQueueAttack(5, 6, 0);
  Frame(0.01f);
  double start = TriggersGetClock();
  IAgentView::CTrigger *hit = view->FindPendingTrigger(CHAR_TRIGGER_HIT);
  ASSERT_TRUE(hit);
  // The mark stretches the interval to 1.25 s and moves the hit to 0.4 of it, so the blow still
  // lands at 0.5 s, the same as for the unmarked attack above.
  EXPECT_NEAR(0.5, hit->m_fireTime - start, 1e-4);  // 0.4 x 1.25
  IAgentView::CTrigger *impact = view->FindPendingTrigger(CHAR_TRIGGER_IMPACT);
  ASSERT_TRUE(impact);
  // Without an end mark: T + 0.3 I, moved with the rest by the wait for
  // the late hit (T less the sequence's 0.001 s).
  EXPECT_NEAR(0.5 + 0.3 * 1.25 + (0.5 - 0.001), impact->m_fireTime - start, 1e-4);
}

TEST_F(AvApiTest, QuickSkillPlaysNoAnimation) {
  CCharView *view = Char(5);
  uint32_t animation = view->m_animation;
  // Too short to show: the view keeps its animation, but the UI still gets the agent, the skill
  // and the activation time, twice.
  m_world.skill.activation = 0.05f;
  AvCharQueueSkillCast(5, 6, 321);
  Frame(0.01f);
  EXPECT_EQ(animation, view->m_animation);
  const std::vector<uint32_t> &w = m_world.words[0x10000027];
  ASSERT_EQ(4u, w.size());
  EXPECT_EQ(5u, w[0]);
  EXPECT_EQ(321u, w[1]);
  EXPECT_FLOAT_EQ(0.05f, AsFloat(w[2]));
  EXPECT_FLOAT_EQ(0.05f, AsFloat(w[3]));

  // A longer one prepares, then releases at its hit.
  m_world.skill.activation = 2.0f;
  AvCharQueueSkillCast(5, 6, 322);
  Frame(0.01f);
  // Animation 37 is the preparation; the pending trigger starts the skill's own animation later.
  EXPECT_EQ(37u, view->m_animation);
  EXPECT_EQ(1u, view->PendingTriggers(CHAR_TRIGGER_SKILL_START));
}

TEST_F(AvApiTest, DamageBeforeDeathShowsTheNumberWithoutAFlinch) {
  for (bool dies : {false, true}) {
    SCOPED_TRACE(dies ? "dies" : "lives");
    // Other ids in the second pass, so the dying victim starts from an untouched record and view.
    uint32_t victim = dies ? 7 : 5;
    uint32_t attacker = dies ? 8 : 6;
    CCharView *v = Char(victim, {IDLE, AnimSeq(53), AnimSeq(62)}, OWN_PLAYER);
    Char(attacker);
    AvCharQueueMax(victim, AV_CHAR_STAT_HEALTH, 100);
    // The fake keeps messages of the first pass too, so the new one is found by counting from
    // here.
    size_t floating = fake.Messages(UI_MSG_AGENT_FLOATING_VALUE).size();
    AvCharQueueHealthChange(victim, attacker, -0.1f, 0, 0);
    if (dies)
      AvCharQueueStatus(victim, CHAR_STATUS_DEAD);
    Frame(0.01f);
    auto values = fake.Messages(UI_MSG_AGENT_FLOATING_VALUE);
    ASSERT_EQ(floating + 1, values.size());
    // A loss of 0.1 from a maximum of 100 is -10, carried in an unsigned word.
    EXPECT_EQ((uint32_t)-10, values.back().floating.word9);
    // Animation 53 is the flinch, and it is blended over the running one, so it shows in the
    // model's blends and not in m_animation.
    EXPECT_EQ(dies ? 0u : 1u, ModelOf(v)->blends.count(AnimSeq(53)));
    // Death ends the flash with the rest of the view's hit state.
    EXPECT_EQ(!dies, (v->m_viewFlags & CHAR_VIEW_HIT_FLASH) != 0);
  }
}

// A melee blow makes its victim react when it lands, once: the damage it
// carries does not react again, a knockdown or death by the same blow
// leaves out the flinch, and the impact after it sounds on the victim the
// blow met (without a flinch of its own).
TEST_F(AvApiTest, MeleeBlowReactsOnceAndTellsTheImpactItsVictim) {
  enum { NONE, KNOCKDOWN, DEATH };
  struct Case {
    int followUp;
    bool flinch;
  } cases[] = {{NONE, true}, {KNOCKDOWN, false}, {DEATH, false}};
  uint32_t agent = 5;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.followUp);
    // Fresh agents per case, 5 to 10 over the three, which stays within the ids that Frame draws.
    uint32_t attacker = agent++, victim = agent++;
    CCharView *a = Char(attacker);
    CCharView *v = Char(victim, {IDLE, AnimSeq(53), AnimSeq(56), AnimSeq(58), AnimSeq(62)});
    Frame(0.01f);  // drawn once: animated
    m_world.impacts.clear();
    m_world.struck.clear();
    // Order matters here: hit, its damage, what follows from it, then the impact. The damage looks
    // for the attacker's hit, so it has to be queued after it.
    AvCharQueueHit(attacker);
    AvCharQueueHealthChange(victim, attacker, -0.1f, 0, 0);  // tied to the hit
    if (c.followUp == KNOCKDOWN)
      AvCharQueueKnockdown(victim, 2.0f);
    if (c.followUp == DEATH)
      AvCharQueueStatus(victim, CHAR_STATUS_DEAD);
    AvCharQueueImpact(attacker);
    Frame(0.01f);
    ASSERT_TRUE(a->FindPendingTrigger(CHAR_TRIGGER_MELEE_HIT));
    IAgentView::CTrigger *impact = a->FindPendingTrigger(CHAR_TRIGGER_IMPACT);
    ASSERT_TRUE(impact);
    // Kind 0, as the attacker holds no weapon; for this kind the sound goes by the victim's model.
    EXPECT_EQ(0u, impact->m_value);

    // The blow, the hit made for it and the impact are all due now: one
    // reaction at the blow, none at the damage, one at the impact.
    TriggersAdvance(0);
    EXPECT_EQ(2u, m_world.impacts.size());
    // The victim's model names the sounds of a kind-0 impact.
    EXPECT_EQ(std::vector<HModel>(2, v->m_model), m_world.struck);
    EXPECT_EQ(0u, a->PendingTriggers(CHAR_TRIGGER_IMPACT));
    EXPECT_EQ(c.flinch ? 1u : 0u, ModelOf(v)->blends.count(AnimSeq(53)));
  }
}

TEST_F(AvApiTest, HeldProjectileIsNockedUntilTheAttackEnds) {
  CCharView *view = Char(5);
  auto arrows = [view] {
    uint32_t n = 0;
    // Fading links are left out, as they remain in the list until their emitters end; the
    // comparison adds 1 or 0.
    for (uint32_t i = 0; i < view->m_linkList.Count(); ++i)
      n += view->m_linkList[i]->kind == CHAR_LINK_ARROW && !view->m_linkList[i]->fading;
    return n;
  };
  Frame(0.01f);
  // Two triggers in a row, as if the attack asked for an arrow twice; the second finds one on the
  // string and adds none.
  view->AddTrigger(0, CHAR_TRIGGER_PROJECTILE, 0, nullptr);
  view->AddTrigger(0, CHAR_TRIGGER_PROJECTILE, 0, nullptr);
  TriggersAdvance(0);
  EXPECT_EQ(1u, arrows());  // one arrow at a time
  AvCharQueueAttackEnd(5);
  Frame(0.01f);
  EXPECT_EQ(0u, arrows());

  // A hit lets the arrow go at the hit moment.
  view->AddTrigger(0, CHAR_TRIGGER_PROJECTILE, 0, nullptr);
  TriggersAdvance(0);
  EXPECT_EQ(1u, arrows());
  AvCharQueueHit(5);
  Frame(0.01f);
  // The frame turns the hit command into a trigger; this fires the trigger, which is what releases
  // the arrow. The attack end above needs no such step.
  TriggersAdvance(0);
  EXPECT_EQ(0u, arrows());
}

TEST_F(AvApiTest, ZeroNumbersOnFriendsAreReportedButZeroGainsAreNot) {
  m_world.agentKind = 1;  // not hostile
  Char(5);
  Char(6, {IDLE}, OWN_PLAYER);
  AvCharQueueMax(5, AV_CHAR_STAT_HEALTH, 100);
  // 0.001 of 100 is 0.1, which shows as 0. The loss is still reported, as value 0 with skill 44,
  // while the equal gain below is not.
  AvCharQueueHealthChange(5, 6, -0.001f, 44, 0);
  Frame(0.01f);
  EXPECT_EQ((std::vector<uint32_t>{0, 44}), m_world.words[0x1000000B]);
  // Without this the old payload would remain and hide whether the gain sent anything.
  m_world.words.erase(0x1000000B);
  AvCharQueueStatChange(5, 6, AV_CHAR_STAT_HEALTH, 0.001f, 44, 0);
  Frame(0.01f);
  EXPECT_EQ(0u, m_world.words.count(0x1000000B));
}

TEST_F(AvApiTest, ClassGestureByProfessionAndAppearance) {
  // Professions have their own gesture per sex, sex 1 being the first of the two. Profession 12
  // has none and gets 0x3730E023, the same one as profession 1 with sex 0.
  struct Case {
    uint32_t profession, sex, sequence;
  } cases[] = {{1, 1, 0x3730E013}, {1, 0, 0x3730E023}, {3, 0, 0x51A96BA6},
               {9, 1, 0xD18C4B39}, {12, 1, 0x3730E023}};
  uint32_t agent = 5;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.profession << "/" << c.sex);
    m_world.profession = c.profession;
    m_world.sex = c.sex;
    // The model knows only the expected sequence beside the idle one, so a wrong choice cannot
    // play by chance.
    CCharView *view = Char(agent, {IDLE, c.sequence});
    AvCharQueueClassGesture(agent++, 0, 0);
    Frame(0.01f);
    EXPECT_EQ(12u, view->m_animation);
    EXPECT_EQ(c.sequence, view->m_seqId);
  }
}

TEST_F(AvApiTest, EmotePropsAndDances) {
  m_world.profession = 7;
  CCharView *view = Char(5, {IDLE, 0x43394F1D, 0x31939CBB, 0x1111});
  AvCharSetProfessions(5, 7, 0);
  // Flag 0x1 asks for the prop, here for profession 7; the emote's own sequence plays unchanged.
  AvCharQueueEmote(5, 0x1111, 0, 0x1);
  Frame(0.01f);
  EXPECT_EQ(1u, view->LinkCount(CHAR_LINK_EMOTE_PROP));
  EXPECT_EQ(0x1111u, view->m_seqId);

  // Flag 0x2 marks a dance. The class's profession 7 has a dancer, so the view keeps the requested
  // sequence and gets the dance flag.
  AvCharQueueEmote(5, 0x43394F1D, 0, 0x2);
  Frame(0.01f);
  EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_DANCE);
  EXPECT_EQ(0x43394F1Du, view->m_seqId);

  m_world.profession = 3;  // no dancer of its own
  CCharView *other = Char(6, {IDLE, 0x43394F1D, 0x31939CBB});
  // Class and record disagree on purpose: the class says 3 and the record 7. The missing dancer
  // follows the class, and 0x31939CBB is played in place of the requested sequence.
  other->m_dataVisible.primaryProfession = 7;
  AvCharQueueEmote(6, 0x43394F1D, 0, 0x2);
  Frame(0.01f);
  EXPECT_FALSE(other->m_viewFlags & CHAR_VIEW_DANCE);
  EXPECT_EQ(0x31939CBBu, other->m_seqId);
}

TEST_F(AvApiTest, FootfallsByGroundKind) {
  CCharView *view = Char(5);
  view->SetControlled(true);
  // The tile is the ground kind divided by 4: 32 gives 8, 36 gives 9, 4 gives 1 and 12 gives 3. In
  // mission 677 the water is ignored and the surface 8 under the foot gives 2. The footprint kind
  // is 3 throughout.
  struct Case {
    uint32_t viewFlags, mission, surface, tile, print;
    int32_t plane;
  } cases[] = {
      {CHAR_VIEW_IN_WATER, 0, 8, 8, 3, 0},    // in water: 32
      {CHAR_VIEW_DEEP_WATER, 0, 8, 9, 3, 0},  // deep: 36
      {CHAR_VIEW_IN_WATER, 677, 8, 2, 3, 0},  // that mission walks on the ground
      {0, 0, 0, 1, 3, 0},                     // none: 4 on plane 0
      {0, 0, 0, 3, 3, 2},                     // and 12 above it
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.viewFlags << " " << c.mission << " " << c.plane);
    m_world.tiles.clear();
    m_world.prints.clear();
    // Replaces only the two water bits, so that the controlled flag set above stays and can be
    // checked in each case.
    view->m_viewFlags = (view->m_viewFlags & ~(CHAR_VIEW_IN_WATER | CHAR_VIEW_DEEP_WATER)) |
                        c.viewFlags;
    view->m_plane = c.plane;
    m_world.mission = c.mission;
    m_world.surface = c.surface;
    view->Footfall(1);
    ASSERT_EQ(1u, m_world.tiles.size());
    EXPECT_EQ(c.tile, m_world.tiles[0][2]);
    EXPECT_EQ(1u, m_world.tiles[0][3]);  // controlled
    EXPECT_EQ((std::vector<uint32_t>{c.print}), m_world.prints);
  }
  EXPECT_EQ(8u, m_world.armour.back());  // no armour flags at all
}

TEST_F(AvApiTest, ProjectileLeavesAtTheHitAndArrivesLater) {
  CCharView *view = Char(5);
  Char(6);
  fake.groundAltitude = 100;
  const AgentPoint to = {300, 400, 0, 0};
  AvCharQueueProjectile(5, to, 0.75f, 5, 6);
  Frame(0.01f);
  Frame(0.01f);
  // x and y are those of the point; the height is taken from the ground, 100 - 24 = 76.
  EXPECT_EQ((std::vector<float>{0.75f, 300, 400, 76}), m_world.projectile);
  // Only about 0.02 s have passed of the 0.75 s flight, so the arrival is still waiting.
  EXPECT_EQ(1u, view->PendingTriggers(CHAR_TRIGGER_ARRIVAL));
}

TEST_F(AvApiTest, LipSyncBlendsTheMouthWhileTheVoicePlays) {
  CCharView *view = Char(5);
  // The handle is a made-up number that the sound fakes only pass over. No frame runs before the
  // stop, as the soundIsPlaying fake answers false for every handle.
  AvSetCharLipSyncSound(5, (HHandle)(uintptr_t)0x40);
  FakeModel *m = ModelOf(view);
  EXPECT_EQ(1u, m->blends.count(0x339EC012));
  EXPECT_EQ((HHandle)(uintptr_t)0x40, view->m_lipSyncSound);
  AvStopCharLipSync(5);
  EXPECT_EQ(0u, m->blends.count(0x339EC012));
  EXPECT_EQ(nullptr, view->m_lipSyncSound);
}

TEST_F(AvApiTest, AlternateWeaponByMainHandType) {
  CCharView *view = Char(5);
  // The main hand's type decides where the alternate weapon goes: type 32 has a link kind of its
  // own, 5 uses the off hand, 22 the main hand, and 6 keeps the normal weapon on the composite.
  struct Case {
    uint32_t item;
    uint32_t kind;  // CHAR_LINK_ANY: shown plainly
  } cases[] = {{3200, CHAR_LINK_ALT_WEAPON}, {500, CHAR_LINK_OFF_HAND},
               {2200, CHAR_LINK_MAIN_HAND}, {600, CHAR_LINK_ANY}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.item);
    // Cleared before equipping, so each weapon first goes on plainly. The links of the case before
    // must go as well, or the counts below would add up.
    view->m_dataVisible.status = 0;
    view->Equip(0, c.item);
    view->m_dataVisible.status = 0x8000;
    view->ShowAlternateWeapon();
    if (c.kind == CHAR_LINK_ANY) {
      EXPECT_EQ(0u, view->LinkCount(CHAR_LINK_ANY));
      EXPECT_EQ(c.item, FC(view->Composite())->items[0]);
    } else {
      EXPECT_EQ(1u, view->LinkCount(c.kind));
      EXPECT_EQ(0u, FC(view->Composite())->items[0]);
    }
  }
}

}  // namespace
