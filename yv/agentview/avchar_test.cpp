/*
 * Unit tests for the character view, run against fake models, a fake agent world and a table of
 * fake client services. The plain tests call the stat, colour and health bar functions directly,
 * while the fixture tests build views in a real manager, queue events on them and step time with
 * Frame. A service answers from one settings struct that the test changes as it goes, and calls
 * such as shadow creation or sound closing are recorded in that same struct for checking. Time
 * moves only when a test advances it, so the expected animation numbers and trigger times follow
 * from the steps taken. The fixture starts and stops the client's global modules around each test,
 * and that order matters because views still call services while they are being torn down.
 */
#include <cmath>
#include <cstring>
#include <map>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avmodelfake_test.h"

using IAgentView::CCharData;
using IAgentView::CTrigger;
using IAgentView::StatGroup;

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

// The character tests' property context starts worker threads that outlive
// it, so the death tests of this program run in a fresh process.
class ThreadsafeDeathTests : public ::testing::Environment {
public:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
::testing::Environment *const s_threadsafeDeathTests =
    ::testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);
// The one sequence a view's model holds when View gets no list. Tests that need another sequence,
// such as a combat stance or an emote, must pass it explicitly.
const uint32_t IDLE_U = SequenceIdMake(0x33E46F23, 'u');

// Holds both the answers the fake services give and the record of what was called. The defaults
// describe a game map (kind 1) with no party, no guild and a near camera. It is a plain value, so
// a test can return to these defaults in mid-run by assigning a fresh CharFakeServices.
struct CharFakeServices {
  uint32_t mapKind = 1;
  uint32_t missionFlags = 0;
  uint32_t classLevel = 7;
  uint32_t classFlags = 0;
  // Combat alert.
  bool partyPlayer = false, partyHero = false, partyHenchman = false, display = false;
  // Music cues: (agent, sequence id), sequence 0 for a removal.
  std::vector<std::pair<uint32_t, uint32_t>> cues;
  // Camera, shadows, bar and pointer.
  float cameraDistance = 500;
  uint32_t shadowPreference = 0;
  int shadowsOpen = 0, shadowsMade = 0, shadowUpdates = 0;
  bool shadowHides = false;
  std::vector<float> bars;      // scale of each bar drawn
  std::vector<float> pointers;  // height of each pointer drawn
  // Sounds: playing flag by handle, closes and fades.
  std::map<uintptr_t, bool> playing;
  std::vector<uintptr_t> closed, faded;
  float soundLevel = 0.5f;
  float soundAt[3] = {};
  // Water effect files.
  const char16_t *splash = nullptr, *ripple = nullptr;
  // Names and tags.
  const char16_t *name = u"Tester";
  const char16_t *guildTag = nullptr;
  uint32_t ownGuild = 0, allianceKind = 0;
  bool nameOverride = false;
  const char16_t *title = nullptr;
  uint32_t currentMapKind = 2;
  std::vector<uint32_t> refreshed;  // selection refreshes
  const char16_t *effectFile = nullptr;  // of effect 33
  int walkMarks = 0;
};

// Character views in a manager over fake models, with the character
// services of the test's choosing and the log read back.
class AvCharTest : public ::testing::Test {
protected:
  // s_char is set first because the service functions below reach the test's settings through it.
  // The manager and trigger clock are started before any view exists, and the log queue is opened
  // before a test acts, so that Logged can find what the test caused.
  void SetUp() override {
    s_char = &m_char;
    const float world[4] = {-12288, -12288, 12288, 12288};
    ManagerInit(world);
    TriggersResetClock();
    static const AvAnimModelApi ANIM_API = {
        [](HModel h, uint32_t chars, char16_t *name) {
          // Builds the name from the handle, so two fake models get different names unless the
          // buffer cuts them short. The loop stops one character early to leave room for the
          // terminating zero.
          std::string s = "model" + std::to_string((uintptr_t)h);
          uint32_t i = 0;
          for (; i < s.size() && i + 1 < chars; ++i)
            name[i] = (char16_t)s[i];
          name[i] = 0;
        },
        [](HModel, TArray<uint32_t> *) {}};
    AvAnimSetModelApi(&ANIM_API);
    // Built once per process and shared by every test of the fixture, so the lambdas may not hold
    // on to a particular fixture object. They are plain function pointers without captures and
    // look up s_char at each call instead.
    static const AvCharServices SERVICES = [] {
      // Starts from the default table, so a service that is not replaced below still has a
      // callable function.
      AvCharServices c = AvCharDefaultServices();
      c.charName = [](uint32_t) { return s_char->name; };
      c.guildTag = [](uint32_t) { return s_char->guildTag; };
      c.ownGuild = [] { return s_char->ownGuild; };
      c.allianceKind = [](uint32_t) { return s_char->allianceKind; };
      c.displayNameOverride = [](uint32_t) { return s_char->nameOverride; };
      c.playerTitle = [](uint32_t) { return s_char->title; };
      c.currentMapKind = [] { return s_char->currentMapKind; };
      c.selectRefreshAgent = [](uint32_t agent) { s_char->refreshed.push_back(agent); };
      c.walkedPathMark = [](const float *, int32_t) { ++s_char->walkMarks; };
      c.effectFile = [](uint32_t id) -> const char16_t * {
        return id == 33 ? s_char->effectFile : nullptr;
      };
      c.classFlags = [](uint32_t) { return s_char->classFlags; };
      c.classLevel = [](uint32_t) { return s_char->classLevel; };
      c.mapKind = [] { return s_char->mapKind; };
      c.missionFlags = [] { return s_char->missionFlags; };
      // A view made with player id 77 therefore counts as the own character and gets
      // CHAR_VIEW_OWN. Other tests use player id 5 for somebody else and 0 for a character without
      // a player.
      c.missionPlayerId = [] { return 77u; };
      c.teamColour = [](uint32_t index) { return 0xFF000000u | index; };
      c.teamCount = [] { return 2u; };
      c.partyHasPlayer = [](uint32_t) { return s_char->partyPlayer; };
      c.partyHasHero = [](uint32_t) { return s_char->partyHero; };
      c.partyHasHenchman = [](uint32_t) { return s_char->partyHenchman; };
      c.charHasDisplay = [](uint32_t) { return s_char->display; };
      c.musicCueAdd = [](uint32_t agent, uint32_t id) { s_char->cues.push_back({agent, id}); };
      c.musicCueRemove = [](uint32_t agent) { s_char->cues.push_back({agent, 0}); };
      c.cameraDistance = [] { return s_char->cameraDistance; };
      c.shadowPreference = [] { return s_char->shadowPreference; };
      c.shadowCreate = [](HModel, bool) {
        ++s_char->shadowsOpen;
        // The counter makes each handle distinct and never null. shadowsMade only grows, while
        // shadowsOpen falls again on close, so the two tell "was ever created" from "is open now".
        return (HHandle)(uintptr_t)(0x5000 + ++s_char->shadowsMade);
      };
      c.shadowUpdate = [](HHandle, HModel, const float *, int32_t, float, float, float) {
        ++s_char->shadowUpdates;
        return s_char->shadowHides;
      };
      // A null handle is let through without counting. Otherwise closing a view that has no shadow
      // would push shadowsOpen below the number really open.
      c.shadowClose = [](HHandle h) {
        if (h)
          --s_char->shadowsOpen;
      };
      c.shadowSetFadeOut = [](HHandle, float) {};
      c.drawHealthBar = [](const float *, float scale, uint32_t, const HealthBarVertex *) {
        s_char->bars.push_back(scale);
      };
      c.drawPointer = [](const float *p, float, uint32_t) { s_char->pointers.push_back(p[2]); };
      // The map lookup inserts false for a handle it has not seen, so a sound counts as ended
      // unless the test has marked it as playing.
      c.soundIsPlaying = [](HHandle h) { return s_char->playing[(uintptr_t)h]; };
      c.soundSetPosition = [](HHandle, const float *p) {
        memcpy(s_char->soundAt, p, sizeof(s_char->soundAt));
      };
      c.soundGetLevel = [](HHandle) { return s_char->soundLevel; };
      c.soundFadeOut = [](HHandle h, uint32_t) { s_char->faded.push_back((uintptr_t)h); };
      c.soundClose = [](HHandle h) {
        if (h)
          s_char->closed.push_back((uintptr_t)h);
      };
      c.waterSplashFile = [] { return s_char->splash; };
      c.waterRippleFile = [] { return s_char->ripple; };
      return c;
    }();
    AvCharSetServices(&SERVICES);
    m_log = LogQueueOpen(0);
    m_prop = PropContextCreate(0);
    PropContextSet(m_prop);
    TimeContextStart(1, 0);
  }

  void TearDown() override {
    // The manager goes first, while the services and s_char still answer, because a view that
    // leaves closes its shadow, fades its sounds and removes its music cue through them. The pools
    // and animation data follow once no view uses them. The service table is put back before
    // s_char becomes null, since the fake functions would otherwise dereference a null pointer.
    ManagerDestroy();
    AvCharModuleShutdown();
    GhostsDestroyAll();
    TriggersClear();
    CharPoolsDestroy();
    AnimationDataReleaseAll();
    AvAnimSetModelApi(nullptr);
    AvCharSetServices(nullptr);
    LogQueueClose(m_log);
    PropContextSet(nullptr);
    PropContextDestroy(m_prop);
    s_char = nullptr;
  }

  // A view with a model whose sequences (1 s each, given by id) it plays.
  CCharView *View(uint32_t agent, uint32_t kind = 3, std::vector<uint32_t> ids = {IDLE_U},
                  uint32_t player = 0) {
    // Puts the model's sequences in ascending id order whatever order the caller lists them in, so
    // a test must not expect its own order to be the index order.
    std::sort(ids.begin(), ids.end());
    FakeModel *m = fake.NewModel();
    for (uint32_t id : ids)
      m->sequences.push_back({id, 1.0f});
    CCharView *view = new CCharView(agent, 0x20000001, kind, player);
    // The view is registered before it gets its model, and from here on the manager holds it:
    // tests end a view with ManagerRemoveView or leave it to ManagerDestroy, and do not delete it.
    ManagerAddView(view);
    view->AttachModel(AvFake::H(m));
    return view;
  }

  // One client frame: due triggers fire, then the views update and play their queues, then they
  // are drawn. Drawing is part of it because a view counts as animated only once it has been
  // drawn, which is why many tests begin with a very short Frame.
  void Frame(float dt) {
    TriggersAdvance(dt);
    ManagerUpdate(dt);
    // Only agents 1 to 15 are drawn. A view with a higher id, such as 20 or 30 in some tests, is
    // still updated by the manager but gets no Render call from here.
    for (uint32_t a = 1; a < 16; ++a)
      if (CCharView *v = AvFindCharView(a))
        v->Render(0, dt, nullptr);
  }

  // Reading takes the lines out of the queue, so a line is returned by one call and is gone for
  // the next.
  std::vector<std::u16string> Logs() {
    std::vector<std::u16string> out;
    unsigned severity;
    while (const char16_t *line = LogQueueRead(m_log, &severity))
      out.push_back(line);
    return out;
  }
  // Empties the whole log whether or not the text is found. Two checks for different texts from
  // the same step would therefore fail on the second, but a check after a later step sees just the
  // lines written since.
  bool Logged(const std::u16string &text) {
    for (const std::u16string &l : Logs())
      if (l.find(text) != std::u16string::npos)
        return true;
    return false;
  }

  // Static so that service functions without captures can reach it. It points at the m_char of the
  // running test, which works because tests of one process run one after another.
  static inline CharFakeServices *s_char;
  CharFakeServices m_char;
  AvFake fake;
  LogQueue *m_log = nullptr;
  PropContext *m_prop = nullptr;
};

// Turns a null text into a visible word, so that a comparison with a missing text fails with a
// readable message instead of reading through a null pointer.
std::u16string Coded(const char16_t *coded) {
  return coded ? std::u16string(coded) : std::u16string(u"(null)");
}

TEST(AvCharStatTest, MaxChangesKeepAbsoluteValues) {
  // The change of maximum is added to the absolute value before dividing by the new one. In the
  // second row 0.9 of 100 is 90, plus 50 is 140, of 150 gives 0.933. Rates keep their absolute
  // speed: 0.3 of 100 per second is 30, which is 0.2 of 150, and 0.15 of 150 is 22.5, which is
  // 0.225 of 100. With an old maximum of 0 there is no absolute value to carry over.
  struct Case {
    uint32_t oldMax, newMax;
    float fraction, rate;
    float expectFraction, expectRate;
  } cases[] = {
      {100, 150, 0.5f, 0.3f, 2.0f / 3.0f, 0.3f * 100 / 150},  // +50 counts in full
      {100, 150, 0.9f, 0.0f, 140.0f / 150, 0.0f},
      {150, 100, 0.8f, 0.15f, 0.7f, 0.225f},                  // 120 - 50 of 100
      {0, 80, 0.25f, 0.5f, 0.25f, 0.5f},                      // first max: fractions stay
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.oldMax << "->" << c.newMax << " at " << c.fraction);
    StatGroup g;
    StatGroupInit(&g);
    g.max = c.oldMax;
    // Server and local side start equal, so a single expected fraction serves for both and a
    // function that adjusts just one of them fails.
    g.localFraction = g.serverFraction = c.fraction;
    g.localRate = g.serverRate = c.rate;
    StatGroupSetMax(&g, c.newMax);
    EXPECT_NEAR(c.expectFraction, g.localFraction, 1e-6);
    EXPECT_NEAR(c.expectFraction, g.serverFraction, 1e-6);
    EXPECT_NEAR(c.expectRate, g.localRate, 1e-6);
    EXPECT_EQ(c.newMax, g.max);
  }
  // The initialiser follows the field order: both rates, then the server and local fractions, then
  // the maximum. Setting the maximum to 0 drops these values, and the group reads as full and at
  // rest again.
  StatGroup g = {0.5f, 0.5f, 0.2f, 0.3f, 100};
  StatGroupSetMax(&g, 0);
  EXPECT_EQ(0u, g.max);
  EXPECT_EQ(1.0f, g.localFraction);
  EXPECT_EQ(0.0f, g.serverRate);
}

TEST(AvCharStatTest, AdvanceAndApply) {
  // The server side would reach 0.9 + 0.5 = 1.4 and stops at 1.0, while the local side would reach
  // 0.1 - 0.5 = -0.4 and stops at 0.
  StatGroup g = {0.5f, -0.5f, 0.9f, 0.1f, 100};
  StatGroupAdvance(&g, 1.0f);
  EXPECT_EQ(1.0f, g.serverFraction);  // capped
  EXPECT_EQ(0.0f, g.localFraction);   // not below 0
  // The value may lie below 0 by other means, and then a negative rate leaves it alone rather than
  // lifting it to 0. The shown fraction is the smaller of 1.0 and -0.2, clamped to 0.
  g.localFraction = -0.2f;            // already below: not pushed further
  StatGroupAdvance(&g, 1.0f);
  EXPECT_FLOAT_EQ(-0.2f, g.localFraction);
  EXPECT_EQ(0.0f, StatGroupShown(g));

  // The local 0.8 is above the server's 0.6, so the shown value is 0.6 and the loss is taken from
  // there: local becomes 0.1, not 0.3. The second call asks for 0.5 with 0.1 left, so 0.1 is what
  // it reports as applied.
  StatGroup h = {0, 0, 0.6f, 0.8f, 100};
  EXPECT_FLOAT_EQ(-0.5f, StatGroupApply(&h, -0.5f));  // from the shown 0.6
  EXPECT_FLOAT_EQ(0.1f, h.localFraction);
  EXPECT_FLOAT_EQ(-0.1f, StatGroupApply(&h, -0.5f));  // only what was left
  EXPECT_FLOAT_EQ(0.0f, h.localFraction);
}

TEST(AvCharColourTest, NameColours) {
  // The rows follow the field order of CharColourState. The last two differ only in colour and
  // team count: with two teams and no team colour the name turns grey, but with one team the team
  // rule does not apply and kind 3 keeps its red. Darkening a dead character's team colour leaves
  // the alpha alone and takes 3/4 of each channel, so 0x20, 0x40, 0x80 become 0x18, 0x30, 0x60.
  struct Case {
    CharColourState state;
    uint32_t expect;
  } cases[] = {
      {{false, 3, 1, false, false, 0, false, 0, 1}, 0xFFFF0000},
      {{false, 6, 1, false, false, 0, false, 0, 1}, 0xFFA0FF00},
      {{false, 1, 1, false, false, 0, false, 0, 1}, 0xFF00FF00},
      {{true, 3, 1, false, false, 0, false, 0, 1}, 0xFFA0A0A0},
      {{true, 6, 2, true, false, 0, false, 0, 1}, 0xFFA0A0A0},
      {{false, 1, 0, true, true, 0, false, 0, 1}, 0xFF40FF40},
      {{false, 1, 0, true, false, 1, false, 0, 1}, 0xFF9BBEFF},
      {{false, 1, 0, true, false, 2, false, 0, 1}, 0xFF6060FF},
      {{false, 3, 1, true, false, 0, true, 0xFF204080, 2}, 0xFF204080},
      {{true, 3, 1, false, false, 0, true, 0xFF204080, 2}, 0xFF183060},  // 3/4 when dead
      {{false, 3, 1, false, false, 0, true, 0, 2}, 0xFFA0A0A0},           // no team colour
      {{false, 3, 1, false, false, 0, true, 0, 1}, 0xFFFF0000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.expect);
    EXPECT_EQ(c.expect, CharNameColour(c.state));
  }
}

TEST(AvCharColourTest, HealthBar) {
  // The threshold is 0.005: 1.0 to 0.996 changes by 0.004 and is skipped, 1.0 to 0.994 changes by
  // 0.006 and is not. Falling from 0.003 to 0 is a smaller change but still rebuilds, so that no
  // sliver of health stays visible. Staying at 0 does not count as reaching it.
  struct Case {
    float drawn, fraction;
    bool rebuild;
  } cases[] = {{1.0f, 0.996f, false}, {1.0f, 0.994f, true}, {0.5f, 0.5049f, false},
               {0.003f, 0.0f, true},  {0.0f, 0.0f, false}, {0.2f, 0.3f, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.drawn << " -> " << c.fraction);
    EXPECT_EQ(c.rebuild, HealthBarNeedsRebuild(c.drawn, c.fraction));
  }
  // Quads: left cap, filled middle, right cap, empty part, six corners each.
  HealthBarVertex v[HEALTH_BAR_VERTICES];
  // The bar is 27 units wide, from -13.5 to 13.5, so a fraction of 0.5 ends at x = 0. With six
  // corners to a quad, the right cap starts at vertex 12 and the empty part at 18, and the vertex
  // after each start lies on the quad's right edge.
  HealthBarBuild(0.5f, false, v);
  EXPECT_FLOAT_EQ(-13.5f, v[0].x);
  EXPECT_FLOAT_EQ(-13.5f + 27.0f / 63, v[1].x);
  EXPECT_FLOAT_EQ(0.0f, v[13].x);    // right cap ends at the fraction
  EXPECT_FLOAT_EQ(13.5f, v[19].x);   // the empty part runs to the end
  EXPECT_FLOAT_EQ(66.0f / 128, v[0].v0);   // filled row 2
  EXPECT_FLOAT_EQ(98.0f / 128, v[18].v0);  // empty row 3
  EXPECT_FLOAT_EQ(2.0f / 128, v[0].v1);
  EXPECT_FLOAT_EQ(2.0f / 256, v[0].u0);
  // Two full caps take 2/63 of the width, about 0.032, which is more than 0.02. Each cap then
  // shrinks to 0.01 of the width, or 0.27 units. Highlighting moves the second texture row from
  // 2/128 to 34/128.
  HealthBarBuild(0.02f, true, v);  // thinner than two caps: each is half of it
  EXPECT_FLOAT_EQ(-13.5f + 27 * 0.01f, v[1].x);
  EXPECT_FLOAT_EQ(34.0f / 128, v[0].v1);
}

TEST_F(AvCharTest, CommandsWithoutViewShowInALaterView) {
  const uint32_t agent = 5;
  // With neither a view nor a record the queries answer with their "none" and "unknown" values,
  // and merely asking does not make the agent known.
  EXPECT_EQ(7u, AvGetCharAllegiance(agent));
  EXPECT_EQ(255u, AvGetCharLevel(agent));
  EXPECT_FALSE(AvIsCharKnown(agent));
  AvCharSharedLevel(agent, 20);
  AvCharSharedProfessions(agent, 3, 4);
  AvCharSharedMax(agent, AV_CHAR_STAT_HEALTH, 480);
  EXPECT_FLOAT_EQ(-0.25f, AvCharSharedDamage(agent, -0.25f, 0));
  // With flag 0x2 the call returns 0 and leaves the record as it was, which the health of 0.75
  // read below confirms: just the first loss of 0.25 counts.
  EXPECT_EQ(0.0f, AvCharSharedDamage(agent, -0.5f, 0x2));  // not applied
  AvCharSharedStatSet(agent, AV_CHAR_STAT_ENERGY, 0.5f, 0.1f);
  AvCharStat stat;
  AvGetCharHealth(agent, &stat);
  EXPECT_FLOAT_EQ(0.75f, stat.fraction);
  EXPECT_EQ(480u, stat.max);

  // The view is made after the commands, so what it shows must come from the shared record. No
  // Frame runs before the checks, which keeps the energy rate of 0.1 from moving the 0.5.
  CCharView *view = View(agent);
  EXPECT_EQ(20u, AvGetCharLevel(agent));
  uint32_t primary = 0, secondary = 0;
  AvGetCharProfessions(agent, &primary, &secondary);
  EXPECT_EQ(3u, primary);
  EXPECT_EQ(4u, secondary);
  AvGetCharHealth(agent, &stat);
  EXPECT_FLOAT_EQ(0.75f, stat.fraction);
  EXPECT_EQ(480u, stat.max);
  AvGetCharEnergy(agent, &stat);
  EXPECT_FLOAT_EQ(0.5f, stat.fraction);
  EXPECT_FLOAT_EQ(0.5f, stat.serverFraction);
  EXPECT_EQ(3u, AvGetCharAllegiance(agent));
  EXPECT_EQ(0xFFFF0000u, AvGetCharColor(agent));

  // An unknown level is the class's.
  CCharView *other = View(6, 6);
  EXPECT_EQ(7u, AvGetCharLevel(6));
  EXPECT_EQ(0xFFA0FF00u, other->NameColour());

  // Dead: fraction and rate 0, server fraction 1.0, from the shared record
  // and, once the status plays, from the view.
  AvCharSharedStatus(9, CHAR_STATUS_DEAD);
  AvGetCharHealth(9, &stat);
  EXPECT_EQ(0.0f, stat.fraction);
  EXPECT_EQ(0.0f, stat.rate);
  EXPECT_EQ(1.0f, stat.serverFraction);
  view->QueueStatus(CHAR_STATUS_DEAD);
  // Two frames are run because death can take more than one: DeathAndResurrection shows it still
  // pending after the first frame and complete after the second.
  Frame(0.1f);
  Frame(0.1f);
  AvGetCharHealth(agent, &stat);
  EXPECT_EQ(0.0f, stat.fraction);
  EXPECT_EQ(1.0f, stat.serverFraction);
  EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_DEAD);
  EXPECT_EQ(62u, view->m_animation);
  EXPECT_EQ(0xFFA0A0A0u, view->NameColour());
}

TEST_F(AvCharTest, HealthBarFollowsTheShownHealth) {
  CCharView *view = View(3);
  AvCharSharedMax(3, AV_CHAR_STAT_HEALTH, 100);
  Frame(0.01f);
  // Taken after the first frame, so that builds caused by the start of the view are not counted
  // against the steps.
  uint32_t builds = view->m_healthBarBuilds;
  // The comparison is with the fraction last drawn, not with the last frame's. The first loss
  // leaves 0.996 against a drawn 1.0 and is skipped; the second brings 0.994, now 0.006 away, and
  // rebuilds. The third leaves 0.003, and the last takes away just that rest but rebuilds because
  // it reaches 0.
  struct Step {
    float amount;
    bool rebuilt;
  } steps[] = {{-0.004f, false}, {-0.002f, true}, {-0.991f, true}, {-0.01f, true}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.amount);
    view->QueueDamage(2, s.amount, 0, 0);
    Frame(0.01f);
    EXPECT_EQ(builds + s.rebuilt, view->m_healthBarBuilds);
    builds = view->m_healthBarBuilds;
  }
  EXPECT_EQ(0.0f, view->m_healthBarFraction);
}

TEST_F(AvCharTest, HitWithoutAttackParksOnAHitTrigger) {
  CCharView *view = View(2);
  CCharView *target = View(4);
  Frame(0.01f);  // drawn once: animated
  view->QueueHit();
  // The damage names agent 2 as its source, so although it sits in the target's queue it waits for
  // the hit queued on agent 2's view. Both losses must still be there after the next frame.
  target->QueueDamage(2, -0.1f, 0, 0);  // tied to the hit
  target->QueueDamage(2, -0.1f, 0, 0);
  ASSERT_EQ(2u, target->EffectCount());
  Frame(0.01f);
  ASSERT_EQ(1u, view->SidelineCount());
  EXPECT_TRUE(view->m_animFlags & CHAR_ANIM_PAUSED);
  // The hit has no attack playing to take its moment from, so it is set aside in the sideline
  // queue and this trigger decides when the blow lands. Until then the view's own action queue is
  // paused.
  CTrigger *melee = view->FindPendingTrigger(CHAR_TRIGGER_MELEE_HIT);
  ASSERT_TRUE(melee);
  EXPECT_FLOAT_EQ((float)TriggersGetClock(), melee->m_fireTime);  // created at time 0
  EXPECT_EQ(2u, target->EffectCount());

  // The blow lands: the hit moves on to a hit trigger made at that moment,
  // which is due at once, and the effects apply.
  TriggersAdvance(0);
  EXPECT_EQ(0u, view->SidelineCount());
  EXPECT_EQ(0u, target->EffectCount());
  EXPECT_FALSE(view->m_animFlags & CHAR_ANIM_PAUSED);
  EXPECT_TRUE(target->m_viewFlags & CHAR_VIEW_COMBAT);
  EXPECT_EQ(0u, view->PendingTriggers(CHAR_TRIGGER_HIT));

  // A skill release waits on the hit trigger itself.
  view->QueueSkillRelease();
  Frame(0.01f);
  CTrigger *hit = view->FindPendingTrigger(CHAR_TRIGGER_HIT);
  ASSERT_TRUE(hit);
  EXPECT_FLOAT_EQ((float)TriggersGetClock(), hit->m_fireTime);
  EXPECT_TRUE(hit->m_actions.Head());
}

TEST_F(AvCharTest, EffectAfterAttackEndIsFree) {
  CCharView *view = View(2);
  Frame(0.01f);
  view->QueueHit();
  Frame(0.01f);  // parked
  // The attack end is queued before the damage, so the damage no longer finds a hit to be tied to.
  // Its action is null and it applies in the next frame, although the hit was parked a moment
  // earlier.
  view->QueueAttackEnd();
  view->QueueDamage(2, -0.2f, 0, 0);
  IAgentView::EffectChar *e = view->m_effectQueue.Head();
  ASSERT_TRUE(e);
  EXPECT_EQ(nullptr, e->action);
  Frame(0.01f);
  EXPECT_EQ(0u, view->EffectCount());
  EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_HIT_FLASH);
}

TEST_F(AvCharTest, CongestionDuringAWaitAndAFlood) {
  CCharView *view = View(2);
  Frame(0.01f);
  view->m_animFlags |= CHAR_ANIM_PAUSED;  // an attack is playing
  view->QueueEmote(0x1234, 0, 0);
  // The limit for a waiting action lies between the two checks: at 5.9 s the emote is still
  // queued, and at 6.1 s the congestion is logged and the queue has been emptied. The check for no
  // message also clears the log for the one after it.
  Frame(5.9f);
  EXPECT_EQ(1u, view->ActionCount());
  EXPECT_FALSE(Logged(u"ActionChar queue congestion"));
  Frame(0.2f);
  EXPECT_TRUE(Logged(u"ActionChar queue congestion"));
  EXPECT_EQ(0u, view->ActionCount());

  // A flood while waiting: the queue keeps its newest entries, and the
  // effects of the dropped ones apply rather than being lost.
  view->m_animFlags |= CHAR_ANIM_PAUSED;
  view->QueueHit();
  view->QueueDamage(2, -0.01f, 0, 0);
  // With the hit this makes 277 actions against a limit of 256, so the 21 oldest go, the hit among
  // them. The damage tied to it must apply right then, before any frame is run.
  for (uint32_t i = 0; i < CHAR_ACTION_QUEUE_MAX + 20; ++i)
    view->SetNextActivation(1.0f);
  EXPECT_EQ((uint32_t)CHAR_ACTION_QUEUE_MAX, view->ActionCount());
  EXPECT_TRUE(Logged(u"ActionChar queue congestion"));
  EXPECT_EQ(0u, view->EffectCount());
  EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_HIT_FLASH);
  // Lifts the pause by hand, as no attack is really playing that would end it. One frame then has
  // to play all 256 remaining actions.
  view->m_animFlags &= ~CHAR_ANIM_PAUSED;
  Frame(0.01f);
  EXPECT_EQ(0u, view->ActionCount());
  EXPECT_EQ(0u, AvSequenceQueueCount());
}

TEST_F(AvCharTest, ServerStateThatCannotPlayIsIgnored) {
  CCharView *view = View(2);
  View(4);
  Frame(0.01f);
  // An attack before the attack speed: logged and passed over.
  view->QueueAttack(4, 0);
  view->QueueEmote(IDLE_U, 1, 0);
  Frame(0.01f);
  EXPECT_TRUE(Logged(u"before its attack speed"));
  EXPECT_EQ(0u, view->ActionCount());
  EXPECT_FALSE(view->m_animFlags & CHAR_ANIM_PAUSED);
  EXPECT_EQ(12u, view->m_animation);

  // A positive damage amount is no damage.
  view->QueueDamage(4, 0.3f, 0, 0);
  Frame(0.01f);
  EXPECT_TRUE(Logged(u"is not a loss"));
  EXPECT_FALSE(view->m_viewFlags & CHAR_VIEW_HIT_FLASH);

  // With the speed set the attack plays and waits for its blow.
  view->SetAttackSpeed(1.5f, 1.0f);
  view->QueueAttack(4, 0);
  view->QueueHit();
  Frame(0.01f);
  // A sequence without a hit moment waits in animation 35 for its start.
  EXPECT_EQ(35u, view->m_animation);
  EXPECT_TRUE(view->m_animFlags & CHAR_ANIM_PAUSED);
  EXPECT_EQ(1u, view->SidelineCount());
  EXPECT_TRUE(AvFindCharView(4)->m_viewFlags & CHAR_VIEW_COMBAT);
  // 60 frames of 0.02 s are 1.2 s, less than the attack interval of 1.5 s. Within that time the
  // blow must have landed, the hit left the sideline and the pause ended.
  for (int i = 0; i < 60; ++i)
    Frame(0.02f);
  EXPECT_EQ(0u, view->SidelineCount());
  EXPECT_FALSE(view->m_animFlags & CHAR_ANIM_PAUSED);
}

TEST_F(AvCharTest, AnimationsCycleAndStance) {
  const uint32_t combat = SequenceIdMake(0x3712868A, 'u');
  CCharView *view = View(2, 3, {IDLE_U, combat});
  FakeModel *m = AvFake::M(view->GetModel());
  EXPECT_EQ(2u, view->m_animation);
  Frame(0.01f);
  ASSERT_FALSE(m->playedIndex.empty());
  EXPECT_EQ(IDLE_U, m->sequences[m->playedIndex.back().first].id);
  EXPECT_EQ(1u, view->PendingTriggers(CHAR_TRIGGER_ANIM_END));

  view->EnterCombatStance();
  EXPECT_EQ(3u, view->m_animation);
  // The manager's alert has to agree with the view's own alert flag, whichever way the default
  // services of the test decide it.
  EXPECT_TRUE(ManagerHasAlert() == ((view->m_viewFlags & CHAR_VIEW_ALERT) != 0));
  Frame(2.0f);
  // 2 s of the stance have gone when it is entered again. At 3 s after that it still holds,
  // although 5 s have passed since the first call, and at 4.1 s it is over and the view is back at
  // animation 2.
  view->EnterCombatStance();  // restarts the four seconds
  Frame(3.0f);
  EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_COMBAT);
  Frame(1.1f);
  EXPECT_FALSE(view->m_viewFlags & CHAR_VIEW_COMBAT);
  EXPECT_EQ(2u, view->m_animation);

  // A duration more than 50 times shorter than the sequence is not a speed.
  view->PlayAnimationFor(3, 0.01f);
  EXPECT_EQ(1.0f, view->m_animScale);
  EXPECT_TRUE(Logged(u"Animation scale limit exceeded"));
  view->PlayAnimationFor(3, 0.5f);
  EXPECT_EQ(2.0f, view->m_animScale);
  // A custom sequence the model lacks plays nothing.
  EXPECT_EQ((uint32_t)-1, view->PlayCustomSequence(0x999, false, 0));
  EXPECT_EQ(0u, view->PlayCustomSequence(combat, true, 0));
  EXPECT_EQ(60u, view->m_animation);
  view->EndCustomSequence();
  EXPECT_NE(60u, view->m_animation);
}

TEST_F(AvCharTest, DeathAndResurrection) {
  CCharView *view = View(2);
  Frame(0.01f);
  view->QueueStatus(CHAR_STATUS_DEAD);
  // The hit is queued behind the death to show that what is still waiting is discarded: once the
  // view is dead, both the queue and the sideline are empty.
  view->QueueHit();
  Frame(0.01f);
  EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_DEATH_PENDING);
  Frame(0.01f);
  EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_DEAD);
  EXPECT_EQ(0u, view->ActionCount() + view->SidelineCount());
  // Agent 2 is listed once. The same status is queued again below, and being no change it must
  // leave the dead animation 62 alone.
  EXPECT_EQ(std::vector<uint32_t>{2}, fake.forgotten);
  view->QueueStatus(CHAR_STATUS_DEAD);  // no change: nothing again
  Frame(0.01f);
  EXPECT_EQ(62u, view->m_animation);
  view->QueueStatus(0);
  Frame(0.01f);
  EXPECT_FALSE(view->m_viewFlags & CHAR_VIEW_DEAD);
  EXPECT_EQ(34u, view->m_animation);
}

TEST_F(AvCharTest, FilterAndHitCylinder) {
  CCharView *view = View(2, 3);
  // A cylinder of radius 20 and height 100 standing at z = 0. Since z grows downward, its middle
  // is at z = -50.
  view->m_bounds[1] = AvBound{20, 100};
  view->m_position[2] = 0;
  view->m_opacity = 255;
  // For this view of kind 3 the mask has to contain 0x8. Adding 0x100000 shuts it out again, while
  // adding 0x2000000 makes no difference.
  struct Case {
    uint32_t mask;
    uint32_t pass;
  } cases[] = {{0x8, 1}, {0x10, 0}, {0x8 | 0x100000, 0}, {0x8 | 0x2000000, 1}, {0x100, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mask);
    EXPECT_EQ(c.pass, view->Filter(c.mask, nullptr));
  }
  // A horizontal ray at 0.5 of the height hits a living character only.
  const float origin[3] = {-100, 0, -50};
  const float dir[3] = {1, 0, 0};
  float d = 1000;
  EXPECT_EQ(1u, view->HitTest(origin, dir, &d));
  // The ray starts 100 units from the axis and meets the cylinder 20 units before it, hence 80.
  // The distance is put back to 1000 before the next test because a hit overwrites it.
  EXPECT_FLOAT_EQ(80.0f, d);
  view->m_viewFlags |= CHAR_VIEW_DEAD;
  d = 1000;
  EXPECT_EQ(0u, view->HitTest(origin, dir, &d));
  // At z = -10 the ray passes at a tenth of the height. A dead character is still hit there but no
  // longer at half height, so it can be picked only close to the ground.
  const float low[3] = {-100, 0, -10};
  EXPECT_EQ(1u, view->HitTest(low, dir, &d));
  EXPECT_EQ(0u, view->Filter(0x8, nullptr));  // dead, class not targetable
}

TEST_F(AvCharTest, BarrierRunsAfterQueuedActions) {
  // The callback is a bare function pointer and its lambda can capture nothing, so the counter is
  // static. It is reset by hand since a static keeps its value if the test is run again in the
  // same process.
  static int s_runs;
  s_runs = 0;
  AvRunAfterSequences([] { ++s_runs; });
  EXPECT_EQ(1, s_runs);
  CCharView *view = View(2);
  // Any queued action will do here. While it waits, the second callback has to wait as well, and
  // it runs in the frame that plays the action.
  view->SetNextActivation(2.0f);
  AvRunAfterSequences([] { ++s_runs; });
  EXPECT_EQ(1, s_runs);
  Frame(0.01f);
  EXPECT_EQ(2, s_runs);
  EXPECT_EQ(0u, AvSequenceQueueCount());
}

TEST_F(AvCharTest, ShutdownEmptiesEveryQueue) {
  CCharView *view = View(2);
  Frame(0.01f);
  // Mixes an attack without a target, a hit, damage, an impact and an arrival wait, then runs one
  // frame, so that entries can sit in the action queue, the sideline and the triggers when
  // Shutdown is called.
  view->SetAttackSpeed(1.0f, 1.0f);
  view->QueueAttack(0, 0);
  view->QueueHit();
  view->QueueDamage(3, -0.1f, 0, 0);
  view->QueueImpact();
  view->QueueArrivalWait(9, 0);
  Frame(0.01f);
  view->Shutdown();
  EXPECT_EQ(0u, view->ActionCount());
  EXPECT_EQ(0u, view->SidelineCount());
  EXPECT_EQ(0u, view->EffectCount());
  for (uint32_t type = 0; type < CHAR_TRIGGER_TYPES; ++type)
    EXPECT_EQ(0u, view->PendingTriggers(type)) << type;
}

}  // namespace

namespace {

TEST_F(AvCharTest, AnimationEndChoosesTheNext) {
  // Animations 2, 35 and 53 go on with themselves, while 41 may go to either 3 or 7, which is why
  // the expected value is a list.
  struct Case {
    uint32_t played;
    std::vector<uint32_t> next;  // any of these
  } cases[] = {
      {6, {2}}, {4, {0}}, {12, {2}}, {59, {2}}, {35, {35}}, {53, {53}}, {41, {3, 7}}, {2, {2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.played);
    // Each case gets a new view, removed at the end of the loop, so that neither flags nor
    // triggers of one animation influence what follows another.
    CCharView *view = View(2);
    Frame(0.01f);
    view->PlayAnimation(c.played);
    Frame(0.01f);  // started: the end comes after the 1 s a missing sequence counts
    EXPECT_EQ(c.played, view->m_animation);
    Frame(1.0f);
    EXPECT_NE(c.next.end(), std::find(c.next.begin(), c.next.end(), view->m_animation))
        << view->m_animation;
    ManagerRemoveView(view);
  }
}

TEST_F(AvCharTest, AttackAnimationByMarkValueAndChain) {
  CCharView *view = View(2);
  View(4);
  view->SetAttackSpeed(1.0f, 1.0f);
  Frame(0.01f);
  // The order of the rows matters: the first two have the same input, yet the second gives 44
  // instead of 41 because it follows another attack of the same view. The third row tests the mark
  // and the fourth a value other than 0.
  struct Case {
    bool marked;
    uint32_t value;
    uint32_t expect;
  } cases[] = {{false, 0, 41}, {false, 0, 44}, {true, 0, 42}, {false, 5, 43}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expect);
    if (c.marked)
      CCharView::MarkNextAttack();
    view->QueueAttack(4, c.value);
    Frame(0.01f);
    EXPECT_EQ(35u, view->m_animation);
    // Each attack first waits in animation 35. Half a second of the 1 s interval is enough to
    // reach its real animation, and the 2 s after the attack end let it finish before the next row
    // starts.
    for (int i = 0; i < 10; ++i)
      Frame(0.05f);
    EXPECT_EQ(c.expect, view->m_animation);
    view->QueueAttackEnd();
    for (int i = 0; i < 40; ++i)
      Frame(0.05f);
  }
}

}  // namespace

namespace {

TEST_F(AvCharTest, CombatAlertFollowsTheClients) {
  // In an outpost, players and heroes (class flag 0x10) alert and a monster does not, even with a
  // display record. On a game map each kind is decided by one service alone: players, heroes and
  // henchmen (0x20) by their own party list, others by the display record. Several rows set the
  // other answers to the opposite, so asking the wrong service fails.
  struct Case {
    const char *what;
    uint32_t mapKind, player, classFlags;
    bool partyPlayer, partyHero, partyHenchman, display;
    bool alert;
  } const CASES[] = {
      {"outpost player", 0, 5, 0, false, false, false, false, true},
      {"outpost hero", 0, 0, 0x10, false, false, false, false, true},
      {"outpost monster", 0, 0, 0, false, false, false, true, false},
      {"game map player in the party", 1, 5, 0, true, false, false, false, true},
      {"game map player elsewhere", 1, 5, 0, false, true, true, true, false},
      {"game map hero found", 1, 0, 0x10, false, true, false, false, true},
      {"game map hero not found", 1, 0, 0x10, true, false, true, true, false},
      {"game map henchman found", 1, 0, 0x20, false, false, true, false, true},
      {"game map henchman not found", 1, 0, 0x20, true, true, false, true, false},
      {"game map other with a display record", 1, 0, 0, false, false, false, true, true},
      {"game map other without", 1, 0, 0, true, true, true, false, false},
  };
  uint32_t agent = 1;
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.what);
    m_char = CharFakeServices();
    m_char.mapKind = c.mapKind;
    m_char.classFlags = c.classFlags;
    m_char.partyPlayer = c.partyPlayer;
    m_char.partyHero = c.partyHero;
    m_char.partyHenchman = c.partyHenchman;
    m_char.display = c.display;
    // The answers have to be in place before this call, because the alert flag is read straight
    // after the view is made, without a frame in between.
    CCharView *v = View(agent++, 3, {IDLE_U}, c.player);
    EXPECT_EQ((v->m_viewFlags & CHAR_VIEW_ALERT) != 0, c.alert);
  }

  // In combat stance the flag carries one alert count, given back when the
  // party client forgets the character.
  m_char = CharFakeServices();
  m_char.display = true;
  CCharView *v = View(20);
  v->EnterCombatStance();
  EXPECT_TRUE(ManagerHasAlert());
  // The view stays in its stance while the answer changes, so the count must follow RecomputeAlert
  // in both directions. The last check shows that leaving gives back everything taken: a count
  // taken twice would keep the alert on.
  m_char.display = false;
  v->RecomputeAlert();
  EXPECT_FALSE(ManagerHasAlert());
  m_char.display = true;
  v->RecomputeAlert();
  EXPECT_TRUE(ManagerHasAlert());
  v->LeaveCombatStance();
  EXPECT_FALSE(ManagerHasAlert());
}

TEST_F(AvCharTest, MusicCuesFollowPlayerAnimations) {
  const uint32_t EMOTE = 0x30001234;
  CCharView *player = View(1, 1, {IDLE_U, EMOTE}, 5);
  CCharView *monster = View(2, 3, {IDLE_U, EMOTE});
  for (CCharView *v : {player, monster}) {
    v->QueueEmote(EMOTE, 1, 0);
    Frame(0.01f);
    EXPECT_EQ(v->m_animation, 12u);
    v->PlayAnimation(2);
  }
  // Both views play the same emote, but the list has entries for agent 1 alone, the one with a
  // player id. The first is the cue for the emote and the second its removal when animation 2
  // takes over.
  EXPECT_EQ(m_char.cues, (std::vector<std::pair<uint32_t, uint32_t>>{{1, EMOTE}, {1, 0}}));

  // A player leaving while the music plays takes its cue along.
  player->QueueEmote(EMOTE, 1, 0);
  Frame(0.01f);
  ManagerRemoveView(player);
  // Two more entries: the cue of the repeated emote, and its removal caused by taking the view
  // away while it still plays.
  ASSERT_EQ(m_char.cues.size(), 4u);
  EXPECT_EQ(m_char.cues[3], (std::pair<uint32_t, uint32_t>{1, 0}));
}

TEST_F(AvCharTest, ControlledViewPublishesItsPosition) {
  CCharView *v = View(1);
  fake.agents[1].point = AgentPoint{300, -40, 0, 0};
  Frame(0.01f);
  float point[3];
  ManagerGetMarkerPoint(point);
  // An ordinary view must not move the marker point, although its agent stands at 300, -40 just as
  // it does in the second half.
  EXPECT_NE(point[0], 300);
  v->SetControlled(true);
  Frame(0.01f);
  ManagerGetMarkerPoint(point);
  EXPECT_EQ(point[0], 300);
  EXPECT_EQ(point[1], -40);
}

TEST_F(AvCharTest, ShadowNeedsANearDrawnView) {
  CCharView *v = View(1);
  v->Render(0, 0.01f, nullptr);
  EXPECT_EQ(m_char.shadowsMade, 0) << "not drawn in the previous frame";
  // Set by hand to stand for a drawing in the previous frame, as Render is called here directly
  // and not through Frame.
  v->m_renderCount = 1;
  v->Render(0, 0.01f, nullptr);
  EXPECT_EQ(m_char.shadowsOpen, 1);
  EXPECT_EQ(m_char.shadowUpdates, 1);

  // The limit itself is already too far: 1499 has a shadow and 1500 has none, and with preference
  // 4 the same holds for 2499 and 2500. One view runs through all rows, so a row without a shadow
  // also checks that the one from the row before is closed.
  struct Case {
    const char *what;
    float distance;
    uint32_t preference;
    uint32_t status;
    uint32_t fileFlags;
    uint32_t culled;
    bool shadow;
  } const CASES[] = {
      {"near", 1499, 0, 0, 0, 0, true},
      {"at the limit", 1500, 0, 0, 0, 0, false},
      {"far shadows preferred", 2499, 4, 0, 0, 0, true},
      {"beyond the far limit", 2500, 4, 0, 0, 0, false},
      {"posed", 500, 0, 0x1000, 0, 0, false},
      {"model without shadow", 500, 0, 0, 0x20, 0, false},
      {"culled", 500, 0, 0, 0, 1, false},
  };
  FakeModel *m = AvFake::M(v->GetModel());
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.what);
    m_char.cameraDistance = c.distance;
    m_char.shadowPreference = c.preference;
    v->m_dataVisible.status = c.status;
    m->fileFlags = c.fileFlags;
    v->Render(c.culled, 0.01f, nullptr);
    EXPECT_EQ(m_char.shadowsOpen, c.shadow ? 1 : 0);
  }
  m->fileFlags = 0;
  v->m_dataVisible.status = 0;
  m_char.cameraDistance = 500;
  // Opens a shadow again after the culled row, so that removing the view has one to close.
  v->Render(0, 0.01f, nullptr);
  ManagerRemoveView(v);
  EXPECT_EQ(m_char.shadowsOpen, 0) << "the view closes its shadow";
}

TEST_F(AvCharTest, HealthBarAndPointerShowWhenTheyMatter) {
  CCharView *v = View(1);
  // A bar needs a wound or a mark on the character, and the camera between 100 and 3,000 units
  // away, both ends included. The pointer belongs to the target alone: the secondary target gets a
  // bar but no pointer. Being the own character, dead, in an outpost or under a suppressed UI
  // hides the bar even at half health.
  struct Case {
    const char *what;
    float health;
    uint32_t flags;     // base flags
    uint32_t viewFlags;
    uint32_t mapKind;
    float distance;
    bool hidden;        // agent-view UI suppressed
    int bars;
    float scale;
    int pointers;
  } const CASES[] = {
      {"full health, not marked", 1, 0, 0, 1, 500, false, 0, 0, 0},
      {"wounded", 0.5f, 0, 0, 1, 500, false, 1, 1, 0},
      {"highlighted", 1, AV_FLAG_HIGHLIGHTED, 0, 1, 500, false, 1, 2.25f, 0},
      {"targeted", 1, AV_FLAG_TARGETED, 0, 1, 500, false, 1, 1, 1},
      {"secondary target", 1, AV_FLAG_SECONDARY_TARGET, 0, 1, 500, false, 1, 1, 0},
      {"own character", 0.5f, 0, CHAR_VIEW_OWN, 1, 500, false, 0, 0, 0},
      {"dead", 0.5f, 0, CHAR_VIEW_DEAD, 1, 500, false, 0, 0, 0},
      {"outpost", 0.5f, 0, 0, 0, 500, false, 0, 0, 0},
      {"camera too near", 0.5f, 0, 0, 1, 99, false, 0, 0, 0},
      {"camera at 100", 0.5f, 0, 0, 1, 100, false, 1, 1, 0},
      {"camera at 3,000", 0.5f, 0, 0, 1, 3000, false, 1, 1, 0},
      {"camera too far", 0.5f, 0, 0, 1, 3001, false, 0, 0, 0},
      {"UI suppressed", 0.5f, 0, 0, 1, 500, true, 0, 0, 0},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.what);
    m_char.bars.clear();
    m_char.pointers.clear();
    m_char.mapKind = c.mapKind;
    m_char.cameraDistance = c.distance;
    v->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].localFraction = c.health;
    // The same view serves every row, so the flags of the row before are cleared before the new
    // ones are set, here and for the view flags below.
    v->m_flags = (v->m_flags & ~0x190u) | c.flags;
    v->m_viewFlags = (v->m_viewFlags & ~(CHAR_VIEW_OWN | CHAR_VIEW_DEAD)) | c.viewFlags;
    // Hiding is undone right after drawing. Left on, it would also suppress the bars of whatever
    // is drawn later in the test.
    if (c.hidden)
      ManagerHideAll();
    v->Render(0, 0.01f, nullptr);
    if (c.hidden)
      ManagerShowAll();
    ASSERT_EQ((int)m_char.bars.size(), c.bars);
    if (c.bars) {
      EXPECT_EQ(m_char.bars[0], c.scale);
    }
    EXPECT_EQ((int)m_char.pointers.size(), c.pointers);
  }

  // The pointer bobs 2.5 units around 29 above the head at 8 rad/s.
  float head = v->GetPosition()[2] - v->GetBound(1).height;
  v->m_flags |= AV_FLAG_TARGETED;
  float phase0 = AvCharPointerPhase();
  AvCharAdvancePointer(0.25f);
  float phase = AvCharPointerPhase();
  // A quarter of a second at 8 rad/s is 2 rad. Adding a full turn before taking the remainder
  // keeps the difference positive if the phase wrapped in between.
  EXPECT_NEAR(std::fmod(phase - phase0 + 6.2831855f, 6.2831855f), 2.0f, 1e-4f);
  // A whole second adds 8 rad, more than one turn, so the phase has to wrap to stay below 2 pi.
  AvCharAdvancePointer(1.0f);
  EXPECT_GE(AvCharPointerPhase(), 0);
  EXPECT_LT(AvCharPointerPhase(), 6.2831855f);
  m_char.pointers.clear();
  v->Render(0, 0.01f, nullptr);
  ASSERT_EQ(m_char.pointers.size(), 1u);
  EXPECT_NEAR(m_char.pointers[0], head - 29 + 2.5f * std::sin(AvCharPointerPhase()), 1e-4f);
}

TEST_F(AvCharTest, SoundsFollowUntilTheyEnd) {
  CCharView *v = View(1);
  HHandle a = (HHandle)(uintptr_t)0x71, b = (HHandle)(uintptr_t)0x72;
  m_char.playing[0x71] = m_char.playing[0x72] = true;
  v->AddFollowingSound(a);
  v->AddFollowingSound(b);
  fake.agents[1].point = AgentPoint{50, 60, 0, 0};
  Frame(0.01f);
  EXPECT_EQ(m_char.soundAt[0], 50);
  EXPECT_EQ(m_char.soundAt[1], 60);
  EXPECT_TRUE(m_char.closed.empty());

  // Just the ended sound is closed and dropped. The other stays on the list, so the end of one
  // must not disturb those that still play.
  m_char.playing[0x71] = false;
  Frame(0.01f);
  EXPECT_EQ(m_char.closed, (std::vector<uintptr_t>{0x71}));
  EXPECT_EQ(v->FollowingSoundCount(), 1u);

  // The mouth follows the voice's level, at most 1, until the voice ends.
  HHandle voice = (HHandle)(uintptr_t)0x73;
  m_char.playing[0x73] = true;
  v->StartLipSync(voice);
  m_char.soundLevel = 0.4f;
  Frame(0.01f);
  FakeModel *m = AvFake::M(v->GetModel());
  // The level is written as the position of a blended sequence: 0.4 goes through unchanged, while
  // 3 is cut to 1.0 in the next frame.
  EXPECT_FLOAT_EQ(m->blendPositions[0x339EC012], 0.4f);
  m_char.soundLevel = 3;
  Frame(0.01f);
  EXPECT_FLOAT_EQ(m->blendPositions[0x339EC012], 1.0f);
  m_char.playing[0x73] = false;
  Frame(0.01f);
  EXPECT_EQ(m_char.closed.back(), 0x73u);
  EXPECT_EQ(v->m_lipSyncSound, nullptr);

  // Leaving, the view fades out what still plays.
  ManagerRemoveView(v);
  // Only 0x72 is faded, because the other two had ended and were closed before. It is closed as
  // well, since the view owns the handles it was given.
  EXPECT_EQ(m_char.faded, (std::vector<uintptr_t>{0x72}));
  EXPECT_EQ(m_char.closed.back(), 0x72u);
}

TEST_F(AvCharTest, ControlledCharacterRipplesInWater) {
  m_char.splash = u"splash";
  m_char.ripple = u"ripple";
  fake.waterAltitude = 100;
  fake.groundAltitude = 90;  // ground level 89: above the water
  CCharView *other = View(2);
  CCharView *v = View(1);
  v->SetControlled(true);
  Frame(0.01f);
  EXPECT_FALSE(v->m_viewFlags & CHAR_VIEW_IN_WATER);

  // Into the water, z growing downward.
  fake.groundAltitude = 110;
  fake.agents[1].point = AgentPoint{10, 0, 0, 0};
  fake.agents[2].point = AgentPoint{20, 0, 0, 0};
  Frame(0.01f);
  EXPECT_TRUE(v->m_viewFlags & CHAR_VIEW_IN_WATER);
  EXPECT_TRUE(other->m_viewFlags & CHAR_VIEW_IN_WATER);
  EXPECT_FALSE(v->m_viewFlags & CHAR_VIEW_DEEP_WATER);
  uint32_t counts[3];
  GhostsGetCounts(counts);
  // Both characters are in the water, yet only two effect models exist, so the other view must
  // have made neither a splash nor a ripple.
  EXPECT_EQ(counts[0], 2u) << "a splash and one ripple, for the controlled character only";
  Ghost *ripple = GhostFindWater(1);
  ASSERT_NE(ripple, nullptr);
  EXPECT_EQ(GhostFindWater(2), nullptr);
  EXPECT_EQ(ripple->agent, 1u);
  EXPECT_TRUE(ripple->flags & GHOST_FLAG_WATER_EFFECT);
  EXPECT_EQ(AvFake::M(ripple->model)->createFlags, 10u);

  fake.groundAltitude = 130;
  fake.agents[1].point = AgentPoint{11, 0, 0, 0};
  Frame(0.01f);
  EXPECT_TRUE(v->m_viewFlags & CHAR_VIEW_DEEP_WATER);

  // Out again: the ripple ends.
  fake.groundAltitude = 90;
  fake.agents[1].point = AgentPoint{12, 0, 0, 0};
  Frame(0.01f);
  EXPECT_FALSE(v->m_viewFlags & (CHAR_VIEW_IN_WATER | CHAR_VIEW_DEEP_WATER));
  EXPECT_EQ(GhostFindWater(1), nullptr);
}

}  // namespace

namespace {

TEST_F(AvCharTest, NameTextsCarryGuildTagsAndDeath) {
  TextWordArray nameBuffer;
  const std::u16string name = TextEncodeIdInto(&nameBuffer, 5000);
  m_char.name = name.c_str();
  // Gives the expected text for a tagged name: the name goes in as a coded text and the tag as
  // literal characters. The text id is what differs between the rows.
  auto Tagged = [&](uint32_t text) {
    return Coded(TextEncodeIdArgs(text, TEXT_PARAM_CODED_FIRST, name.c_str(),
                                  TEXT_PARAM_LITERAL_FIRST, u"TAG", 0));
  };
  const std::u16string dead = Coded(TextEncodeIdArgs(2027, TEXT_PARAM_CODED_FIRST, name.c_str(), 0));
  // Three text ids are told apart: 2068 for the own guild and 32577 for an alliance guild of kind
  // 2, both in outposts only, and 2067 otherwise. The game map row uses the own guild too and
  // still gets 2067. A tag holding the character 1 is left out entirely, and death changes a
  // monster's name but not a player's.
  struct Case {
    const char *what;
    uint32_t player;
    uint32_t guild;
    const char16_t *tag;
    uint32_t mapKind;
    uint32_t ownGuild, allianceKind;
    bool own, nameOverride, dead;
    std::u16string expect;
  } const CASES[] = {
      {"player without guild", 5, 0, u"TAG", 1, 0, 0, false, false, false, name},
      {"guild without tag", 5, 9, nullptr, 1, 0, 0, false, false, false, name},
      {"game map", 5, 9, u"TAG", 1, 9, 2, false, false, false, Tagged(2067)},
      {"outpost, own guild", 5, 9, u"TAG", 0, 9, 0, false, false, false, Tagged(2068)},
      {"outpost, alliance guild", 5, 9, u"TAG", 0, 8, 2, false, false, false, Tagged(32577)},
      {"outpost, alliance kind 1", 5, 9, u"TAG", 0, 8, 1, false, false, false, Tagged(2067)},
      {"own character shown under another name", 77, 9, u"TAG", 1, 9, 0, true, true, false, name},
      {"own character", 77, 9, u"TAG", 1, 9, 0, true, false, false, Tagged(2067)},
      {"tag with a reserved character", 5, 9, u"T\x01G", 1, 0, 0, false, false, false, name},
      {"dead player keeps the tag", 5, 9, u"TAG", 1, 0, 0, false, false, true, Tagged(2067)},
      {"dead monster", 0, 0, nullptr, 1, 0, 0, false, false, true, dead},
      {"living monster", 0, 9, u"TAG", 1, 0, 0, false, false, false, name},
  };
  uint32_t agent = 1;
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.what);
    m_char.guildTag = c.tag;
    m_char.mapKind = c.mapKind;
    m_char.ownGuild = c.ownGuild;
    m_char.allianceKind = c.allianceKind;
    m_char.nameOverride = c.nameOverride;
    CCharView *v = View(agent++, 3, {IDLE_U}, c.player);
    EXPECT_EQ((v->m_viewFlags & CHAR_VIEW_OWN) != 0, c.own);
    v->SetGuild(c.guild);
    if (c.dead)
      v->m_viewFlags |= CHAR_VIEW_DEAD;
    EXPECT_EQ(Coded(v->NameText()), c.expect);
  }
  // A name that is not a coded string shows as it stands.
  m_char.name = u"Plain";
  m_char.guildTag = u"TAG";
  CCharView *v = View(30, 3, {IDLE_U}, 5);
  v->SetGuild(9);
  EXPECT_EQ(Coded(v->NameText()), u"Plain");
}

TEST_F(AvCharTest, TitleUnderAPlayerNameInOutposts) {
  // The settings keep bare pointers to the texts, so each text has a buffer of its own that lives
  // until the end of the test.
  TextWordArray nameBuffer, titleBuffer;
  m_char.name = TextEncodeIdInto(&nameBuffer, 5000);
  m_char.title = TextEncodeIdInto(&titleBuffer, 6000);
  m_char.mapKind = 0;
  CCharView *player = View(1, 1, {IDLE_U}, 5);
  CCharView *monster = View(2, 3);
  AvTagInfo tag, second;
  m_char.currentMapKind = 0;
  player->GetTagInfo(&tag, &second);
  EXPECT_EQ(Coded(second.name), Coded(m_char.title));
  // The name colour (0xFF9BBEFF for another player) at 3/4.
  EXPECT_EQ(tag.colour, 0xFF9BBEFFu);
  // 3/4 of each channel, rounded down: 0x9B is 155 and gives 116 (0x74), 0xBE gives 142 (0x8E),
  // 0xFF gives 191 (0xBF). The alpha stays at 0xFF.
  EXPECT_EQ(second.colour, 0xFF748EBFu);
  monster->GetTagInfo(&tag, &second);
  EXPECT_EQ(second.name, nullptr);
  // Only the current map kind changes here; the one captured at map load stays 0. The title
  // disappears all the same, so it depends on the current kind.
  m_char.currentMapKind = 1;
  player->GetTagInfo(&tag, &second);
  EXPECT_EQ(second.name, nullptr);
}

TEST_F(AvCharTest, CharacterLogLinesReachTheLog) {
  // Without the prefix text in the language, the line itself is logged.
  TextWordArray nameBuffer;
  m_char.name = TextEncodeIdInto(&nameBuffer, 5000);
  CCharView *v = View(1);
  // Death is set and lifted directly, without the queue, with the health put at one half in
  // between. A character coming back with health above 0 is what the log line reports.
  v->SetStatusDead(true);
  v->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].localFraction = 0.5f;
  v->SetStatusDead(false);
  EXPECT_TRUE(Logged(u"Health non-zero on resurrect"));
}

TEST_F(AvCharTest, EffectsShowTextsAndModels) {
  CCharView *v = View(1);
  CCharView *attacker = View(2);
  Frame(0.01f);
  // Drops the messages sent while the views were set up, so the counts below cover just the texts
  // queued here.
  fake.m_broadcasts.clear();

  v->QueueNumberText(12);
  v->QueueResultText(2, 7);
  // Kind 9 has no colour of its own in the result and comes out white, unlike kind 2. The text is
  // still shown rather than dropped.
  v->QueueResultText(9, 7);
  Frame(0.01f);
  auto texts = fake.Messages(UI_MSG_AGENT_FLOATING_TEXT);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].floating.word3, 0xFF00FF00u);
  EXPECT_EQ(texts[0].floating.word1, 2u);
  EXPECT_EQ(texts[0].floating.word4, 8u);
  EXPECT_EQ(texts[1].floating.word3, 0xFFFADC46u);
  EXPECT_EQ(texts[2].floating.word3, 0xFFFFFFFFu);

  // An evaded blow of the controlled character tells it with an event text.
  ManagerSetControlledAgent(2);
  v->QueueEvade(2, 1);
  v->QueueEvade(2, 9);
  v->QueueEvade(3, 1);
  Frame(0.01f);
  auto events = fake.Messages(UI_MSG_AGENT_FLOATING_EVENT);
  // Three evades were queued but the third names agent 3, which is not the controlled one, and
  // yields no event text. The value picks the text: 1 gives 473 and 9 gives 480.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(Coded(events[0].floating.text), Coded(TextEncodeId(473)));
  EXPECT_EQ(Coded(events[1].floating.text), Coded(TextEncodeId(480)));
  EXPECT_EQ(events[0].floating.word3, 0xFFFFFF00u);
  EXPECT_TRUE(attacker->m_viewFlags & CHAR_VIEW_COMBAT);

  // A new agent kind refreshes the selection.
  v->QueueAgentKind(6);
  Frame(0.01f);
  EXPECT_EQ(v->m_agentKind, 6u);
  EXPECT_EQ(m_char.refreshed, (std::vector<uint32_t>{1}));
}

TEST_F(AvCharTest, EffectAtAPointIsAGhostOnTheGround) {
  // Needed for the preview view, which takes effects that belong to no agent. The fixture's own
  // set-up does not start the module, while its tear-down stops it after every test.
  AvCharModuleInit();
  fake.groundAltitude = 42;
  fake.tintKnown = true;
  m_char.effectFile = u"effect";
  // Lifetime capped at 255 s; colour 3 tints the model.
  AvCharPreview()->QueueEffectAtPoint(AgentPoint{100, 200, 1, 0}, 5, 33, 1000, 3);
  AvCharPreview()->QueueEffectAtPoint(AgentPoint{100, 200, 0, 0}, 5, 34, 10, 0);
  uint32_t counts[3];
  GhostsGetCounts(counts);
  ASSERT_EQ(counts[0], 1u) << "an effect without a file shows nothing";
  EXPECT_EQ(fake.tints, 1);
  // The 1000 s asked for are cut to 255. At 254.9 s the effect is still there and at 255.1 s it is
  // gone. Lifetimes follow the trigger clock, so that is moved by the full time, and the short
  // GhostsAdvance merely lets expired ones go.
  TriggersAdvance(254.9f);
  GhostsAdvance(0.01f, nullptr);
  GhostsGetCounts(counts);
  EXPECT_EQ(counts[0], 1u);
  TriggersAdvance(0.2f);
  GhostsAdvance(0.01f, nullptr);
  GhostsGetCounts(counts);
  EXPECT_EQ(counts[0], 0u);
}

}  // namespace

namespace {

TEST_F(AvCharTest, OwnWalkIsMarkedUnlessFollowingAnother) {
  CCharView *own = View(1, 1, {IDLE_U}, 77);  // the mission client's player
  CCharView *other = View(2, 1, {IDLE_U}, 5);
  ASSERT_TRUE(own->m_viewFlags & CHAR_VIEW_OWN);
  ASSERT_FALSE(other->m_viewFlags & CHAR_VIEW_OWN);
  float x = 0;
  // Moves both characters 5 units and marks them as moving, then runs a frame. The single mark
  // after the first walk shows that the other player's steps are not recorded.
  auto Walk = [&] {
    x += 5;
    for (uint32_t agent : {1u, 2u}) {
      fake.agents[agent].point = AgentPoint{x, 0, 0, 0};
      fake.agents[agent].move[0] = 1;
    }
    Frame(0.01f);
  };
  Walk();
  EXPECT_EQ(m_char.walkMarks, 1);
  // While this flag is set the own character walks on, but its steps leave no mark.
  ManagerSetFlag(AV_MANAGER_FOLLOW_OTHER);
  Walk();
  EXPECT_EQ(m_char.walkMarks, 1);
  ManagerClearFlag(AV_MANAGER_FOLLOW_OTHER);
  // Standing still marks nothing.
  fake.agents[1].move[0] = 0;
  Frame(0.01f);
  Frame(0.01f);
  EXPECT_EQ(m_char.walkMarks, 1);
}

}  // namespace
