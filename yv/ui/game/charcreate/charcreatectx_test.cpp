/*
 * Checks the throttles, readiness and appearance words of the creation context against a scripted
 * server on a fake clock. The context sends through the installed service table, which logs
 * requests and schedules answers; as RunTo moves the clock, it hands the due answers to the
 * context and then ticks it. The fake's state is static and shared by all tests, so Install must
 * run before a context is constructed. A second fixture loads generated composite data first, so
 * that Construct has faces and hair styles to draw from.
 */
#include "yv/ui/game/charcreate/charcreatectx.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/rtl/random.h"
#include "testing/python.h"
#include "testing/paths.h"
#include "yv/composite/data/cpsdata.h"

namespace {

// A scripted preview server on a fake clock: it records every request and,
// when told to, answers each one a few milliseconds later as the item and
// character clients would report it.
struct FakeServer {
  struct Sent {
    // A third kind, 'a', is a dye that goes along with a profession request.
    char kind;  // 'p' profession (message 95), 'd' dye (message 131)
    // Chapter and profession for 'p'; equip slot and dye for the dye kinds.
    uint32_t a, b;
    uint32_t ms;
  };
  static inline uint32_t now = 0;
  static inline std::vector<Sent> sent;
  static inline std::vector<std::pair<uint32_t, uint32_t>> broadcasts;  // id, value
  static inline std::map<uint32_t, uint32_t> itemSlot;                  // item -> equip slot
  static inline std::map<uint32_t, uint32_t> prefs;
  // Install does not reset this, so item ids go on growing from test to test and no test may
  // expect a certain one.
  static inline uint32_t nextItem = 100;
  static inline bool answers = true;
  // Holds an index rather than a pointer, because sent may move its elements when it grows.
  static inline std::vector<std::pair<uint32_t, uint32_t>> due;  // time, sent index
  static inline uint32_t lastProfession = 0;

  static void Install() {
    now = 0;
    sent.clear();
    broadcasts.clear();
    itemSlot.clear();
    prefs.clear();
    due.clear();
    answers = true;
    // random stays null and so keeps the real generator, which is why RandomSeed decides what the
    // tests draw.
    CharCreateServices s = {};
    s.timeGetMs = [] { return now; };
    s.charCreateRequest = [](uint32_t chapter, uint32_t profession) {
      sent.push_back({'p', chapter, profession, now});
      lastProfession = profession;
      if (answers)
        due.push_back({now + 5, (uint32_t)sent.size() - 1});
    };
    // The dyes that go along with a profession are not requests of their
    // own: the server answers the profession once.
    s.setEquipColor = [](uint32_t equipSlot, uint32_t dye) {
      // A dye goes along when the entry before it, from the same millisecond, is a profession
      // request or another such dye. A run of 'p', 'a', 'a' is recognised link by link, and only
      // the 'p' gets an answer.
      bool alongside = !sent.empty() && sent.back().ms == now &&
                       (sent.back().kind == 'p' || sent.back().kind == 'a');
      sent.push_back({alongside ? 'a' : 'd', equipSlot, dye, now});
      if (answers && !alongside)
        due.push_back({now + 5, (uint32_t)sent.size() - 1});
    };
    s.hasInventory = [] { return true; };
    s.playerInventory = [] { return 1u; };
    s.equippedItem = [](uint32_t, uint32_t equipSlot, uint32_t *) {
      for (auto &[item, slot] : itemSlot)
        if (slot == equipSlot)
          return item;
      return 0u;
    };
    s.equippedSlot = [](uint32_t item) {
      auto it = itemSlot.find(item);
      // An item the fake never dressed reports 9, the value of EQUIP_SLOT_NONE.
      return it == itemSlot.end() ? 9u : it->second;
    };
    s.dropItemIcon = [](uint32_t) {};
    s.setMusic = [](int32_t, int32_t) {};
    s.prefSetFlag = [](uint32_t pref, uint32_t word) { prefs[pref] = word; };
    s.setGender = [](uint32_t) {};
    s.broadcast = [](uint32_t id, void *param) {
      // The value is copied at once because the pointer is good only during the call. A broadcast
      // without a value is logged as 0xFFFFFFFF, to tell it from the value 0.
      broadcasts.push_back({id, param ? *(uint32_t *)param : 0xFFFFFFFFu});
    };
    CharCreateSetServices(&s);
  }

  // Delivers the answers that are due; the server dresses the preview
  // character with a new item for each request.
  static void Deliver(CCharCreateContext *ctx) {
    // The index moves on only past an answer that is not due yet; erasing one brings the next into
    // its place.
    for (size_t i = 0; i < due.size();) {
      if (due[i].first > now) {
        ++i;
        continue;
      }
      Sent s = sent[due[i].second];
      due.erase(due.begin() + i);
      if (s.kind == 'p') {
        ctx->OnProfessionConfirmed(s.b);
      } else {
        uint32_t item = nextItem++;
        // Entered before the notice, because OnItemEquipped asks the fake for the item's equip
        // slot.
        itemSlot[item] = s.a;
        ctx->OnItemEquipped(item);
      }
    }
  }

  // Runs the clock to `until`, a tick each millisecond.
  static void RunTo(CCharCreateContext *ctx, uint32_t until) {
    while (now < until) {
      // The clock moves first, so the tick at `until` itself is included. Answers come before the
      // tick, which can then send the next request in the same millisecond.
      ++now;
      Deliver(ctx);
      ctx->Tick();
    }
  }

  static std::vector<Sent> Of(char kind) {
    std::vector<Sent> out;
    for (const Sent &s : sent)
      if (s.kind == kind)
        out.push_back(s);
    return out;
  }
};

class CharCreateContextTest : public testing::Test {
protected:
  void SetUp() override {
    // Has to come before Construct, which already writes preferences and reads the service table.
    FakeServer::Install();
    RandomSeed(7, 11);
    m_ctx.Construct(42);
    m_ctx.SetPvp(false);
  }
  void TearDown() override { CharCreateSetServices(nullptr); }

  CCharCreateContext m_ctx = {};
};

TEST_F(CharCreateContextTest, ProfessionChoicesWhileARequestIsOutOnlySendTheLastOne) {
  FakeServer::now = 1000;
  m_ctx.SetChapter(1);  // asks for profession 1 at once
  ASSERT_EQ(FakeServer::Of('p').size(), 1u);
  FakeServer::RunTo(&m_ctx, 1002);  // still outstanding
  ASSERT_TRUE(m_ctx.m_netRequestPending);
  // Choice 3 finds the request still out and would go at 1052. Choice 5 comes 20 ms later,
  // replaces it and moves the time to 1072.
  m_ctx.RequestProfession(3);
  FakeServer::RunTo(&m_ctx, 1022);
  m_ctx.RequestProfession(5);
  FakeServer::RunTo(&m_ctx, 1300);
  std::vector<FakeServer::Sent> p = FakeServer::Of('p');
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].b, 5u);
  EXPECT_GE(p[1].ms, 1022u + CR_PROFESSION_REQUEST_GAP_MS);
  EXPECT_EQ(m_ctx.GetProfession(), 5u);
  // All five dyed slots go along with each profession, in slot order.
  std::vector<FakeServer::Sent> along = FakeServer::Of('a');
  // Two profession requests with seven dyes each: creation slots 7 and 8 have no equip slot and
  // send none.
  ASSERT_EQ(along.size(), 14u);
  const uint32_t equipSlots[7] = {4, 2, 3, 6, 5, 0, 1};
  for (uint32_t i = 0; i < 7; ++i)
    EXPECT_EQ(along[i].a, equipSlots[i]);
}

TEST_F(CharCreateContextTest, DyeChoicesGoOutOneATickLowestSlotFirst) {
  FakeServer::now = 5000;
  // The dye must differ from the current one, or SetSlotDye returns without a request.
  uint32_t dye = m_ctx.GetSlotDye(0) == 3 ? 4 : 3;
  m_ctx.SetSlotDye(2, dye);  // legs: sent at once
  FakeServer::RunTo(&m_ctx, 5200);
  m_ctx.SetSlotDye(1, dye);
  FakeServer::RunTo(&m_ctx, 5400);
  m_ctx.SetSlotDye(0, dye);
  EXPECT_TRUE(m_ctx.IsSlotBusy(0));
  EXPECT_TRUE(m_ctx.IsSlotBusy(1));
  EXPECT_FALSE(m_ctx.IsSlotBusy(2));
  // The head goes out at 5900, 500 ms after the last choice, and the torso at 6400, 500 ms after
  // the head.
  FakeServer::RunTo(&m_ctx, 8000);
  std::vector<FakeServer::Sent> d = FakeServer::Of('d');
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].a, 3u);  // legs
  EXPECT_EQ(d[0].ms, 5000u);
  EXPECT_EQ(d[1].a, 4u);  // head (slot 0) before torso (slot 1)
  EXPECT_EQ(d[2].a, 2u);
  // Each choice restarts the gap; each send keeps it to the next.
  EXPECT_GE(d[1].ms, 5400u + CR_SLOT_REQUEST_GAP_MS);
  EXPECT_GE(d[2].ms, d[1].ms + CR_SLOT_REQUEST_GAP_MS);
  for (const FakeServer::Sent &s : d)
    EXPECT_EQ(s.b, dye);
  EXPECT_FALSE(m_ctx.IsSlotBusy(0) || m_ctx.IsSlotBusy(1));
  EXPECT_NE(m_ctx.GetSlotItem(0), 0u);
}

TEST_F(CharCreateContextTest, ADyeChoiceWaitsForTheProfessionAnswer) {
  FakeServer::now = 5000;
  FakeServer::answers = false;
  m_ctx.SetChapter(1);
  m_ctx.SetSlotDye(3, m_ctx.GetSlotDye(3) + 1);
  // 2000 ms is past the dye's gap of 500 and below the request limit of 10000, so only the
  // unanswered profession holds the dye back.
  FakeServer::RunTo(&m_ctx, 7000);
  EXPECT_TRUE(FakeServer::Of('d').empty());
  m_ctx.OnProfessionConfirmed(1);
  // The gap counts from the choice, long past: the next tick sends it.
  FakeServer::RunTo(&m_ctx, 7001);
  std::vector<FakeServer::Sent> d = FakeServer::Of('d');
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].a, 6u);  // hands
  EXPECT_EQ(d[0].ms, 7001u);
}

TEST_F(CharCreateContextTest, AfterFinishingNoPreviewRequestIsSent) {
  FakeServer::now = 5000;
  m_ctx.MarkFinished();
  m_ctx.SetSlotDye(0, m_ctx.GetSlotDye(0) + 1);
  m_ctx.RequestProfession(2);
  // Long enough for both gaps and the request limit to pass, so a request merely delayed would
  // show up.
  FakeServer::RunTo(&m_ctx, 40000);
  EXPECT_TRUE(FakeServer::sent.empty());
  // The choice stays queued because Tick returns before it looks at the queue.
  EXPECT_TRUE(m_ctx.IsSlotBusy(0));
}

// A server that never answers: Create follows IsReady again after the
// time limit, announced with CR_MSG_READY.
TEST_F(CharCreateContextTest, AnUnansweredRequestEndsAfterTheTimeLimit) {
  FakeServer::now = 5000;
  FakeServer::answers = false;
  m_ctx.SetNameAccepted(true);
  EXPECT_TRUE(m_ctx.IsReady());
  m_ctx.SetChapter(2);
  EXPECT_FALSE(m_ctx.IsReady());
  FakeServer::broadcasts.clear();
  // The request began at 5000: the tick at 14999 still waits and the one at 15000 gives it up.
  FakeServer::RunTo(&m_ctx, 5000 + CR_REQUEST_TIME_LIMIT_MS - 1);
  EXPECT_FALSE(m_ctx.IsReady());
  FakeServer::RunTo(&m_ctx, 5000 + CR_REQUEST_TIME_LIMIT_MS);
  EXPECT_TRUE(m_ctx.IsReady());
  // The log was cleared with the request already out, so the one entry is the change back to
  // ready.
  ASSERT_EQ(FakeServer::broadcasts.size(), 1u);
  EXPECT_EQ(FakeServer::broadcasts[0].first, (uint32_t)CR_MSG_READY);
  // A late answer changes nothing more.
  m_ctx.OnProfessionConfirmed(1);
  EXPECT_TRUE(m_ctx.IsReady());
}

TEST_F(CharCreateContextTest, APvpCharacterAsksWithoutAChapterAndDyesOnlyWhatItWears) {
  m_ctx.SetPvp(true);
  EXPECT_EQ(FakeServer::prefs[CR_PREF_FLAG_PVP], 1u);
  FakeServer::now = 5000;
  m_ctx.SetChapter(2);
  std::vector<FakeServer::Sent> p = FakeServer::Of('p');
  ASSERT_EQ(p.size(), 1u);
  // Chapter 2 is selected, but a PvP request carries 0.
  EXPECT_EQ(p[0].a, 0u);
  // The fake answers a profession with the confirmation alone and dresses nothing, so the head
  // slot is still bare afterwards.
  FakeServer::RunTo(&m_ctx, 6000);
  m_ctx.SetSlotDye(0, m_ctx.GetSlotDye(0) + 1);  // nothing worn on the head
  FakeServer::RunTo(&m_ctx, 9000);
  EXPECT_TRUE(FakeServer::Of('d').empty());
  EXPECT_FALSE(m_ctx.IsSlotBusy(0));
}

TEST_F(CharCreateContextTest, AChapterKeepsOnlyItsOwnAndTheFirstChaptersProfessions) {
  struct Case {
    uint32_t profession, chapter, requested;
  };
  // 7 came with chapter 2, 10 with chapter 3; 3 with the core game (0).
  const Case cases[] = {{7, 2, 7}, {3, 2, 1}, {10, 2, 1}, {10, 3, 10}, {1, 3, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "profession " << c.profession << " chapter " << c.chapter);
    FakeServer::Install();
    CCharCreateContext ctx = {};
    ctx.Construct(1);
    ctx.SetPvp(false);
    FakeServer::now = 1000;
    // SetChapter judges the confirmed profession, so the case's profession first has to go through
    // the server and back.
    ctx.RequestProfession(c.profession);
    FakeServer::RunTo(&ctx, 2000);
    ASSERT_EQ(ctx.GetProfession(), c.profession);
    // Leaves only the request made by SetChapter to be counted.
    FakeServer::sent.clear();
    // On chapter 2, profession 7 is kept and 10 gives way to 1. So does 3, whose chapter 0 is
    // neither 1 nor 2.
    ctx.SetChapter(c.chapter);
    std::vector<FakeServer::Sent> p = FakeServer::Of('p');
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].a, c.chapter);
    EXPECT_EQ(p[0].b, c.requested);
    EXPECT_EQ(ctx.GetRace(), c.chapter - 1);
    EXPECT_EQ(ctx.GetAppearanceValue(CHAR_APPEARANCE_RACE), c.chapter - 1);
  }
}

TEST_F(CharCreateContextTest, AnAppearanceChangeIsAnnouncedOnlyWhenTheWordChanges) {
  // Brings the word to a known face. Whether this call broadcasts depends on the face already
  // there, so the log is cleared after it.
  m_ctx.SetAppearance(CHAR_APPEARANCE_FACE, 3);
  FakeServer::broadcasts.clear();
  m_ctx.SetAppearance(CHAR_APPEARANCE_FACE, 3);
  EXPECT_TRUE(FakeServer::broadcasts.empty());
  m_ctx.SetAppearance(CHAR_APPEARANCE_FACE, 4);
  ASSERT_EQ(FakeServer::broadcasts.size(), 1u);
  // The value sent is the kind that changed, here the face, and not the new choice.
  EXPECT_EQ(FakeServer::broadcasts[0], std::make_pair((uint32_t)CR_MSG_APPEARANCE, 0u));
}

// A race-1 face follows the race-0 faces; a race-0 face is the choice.
TEST_F(CharCreateContextTest, FacesOfTheRacesAreNumberedOneAfterAnother) {
  for (uint32_t prof = 1; prof <= 10; ++prof) {
    for (uint32_t sex = 0; sex < 2; ++sex) {
      uint32_t faces0 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 0, prof, sex);
      uint32_t faces1 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 1, prof, sex);
      EXPECT_EQ(CharCreateMapChoice(CHAR_APPEARANCE_FACE, 2, 0, sex, prof), 2u);
      EXPECT_EQ(CharCreateMapChoice(CHAR_APPEARANCE_FACE, 2, 1, sex, prof), faces0 + 2);
      EXPECT_EQ(CharCreateMapChoice(CHAR_APPEARANCE_FACE, 2, 2, sex, prof), faces0 + faces1 + 2);
    }
  }
  // Height has no numbering by race, so 13 comes back unchanged even for race 2.
  EXPECT_EQ(CharCreateMapChoice(CHAR_APPEARANCE_BODY, 13, 2, 1, 4), 13u);
}

class CharCreateRandomTest : public CharCreateContextTest {
protected:
  // Does not call the base SetUp, because the data must be loaded before Construct draws. The
  // tests build contexts of their own, and the inherited m_ctx stays zeroed.
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    // Faces and hair styles of both sexes for every race and profession.
    std::vector<std::string> lines = PythonRunOnce(
        "import sys\nsys.path.insert(0, '" + SourcePath("tools") +
        "')\nimport compositedata as c\n"
        "g = [{(p, t): [1, 2, 3][: 1 + (p + t + r) % 3] for p in range(1, 11) "
        "for t in (10, 11, 12, 13)} for r in range(3)]\n"
        "print(c.build(g, [(0, {})]).hex())\n");
    ASSERT_EQ(lines.size(), 1u);
    std::vector<uint8_t> data = FromHex(lines[0]);
    // The lists have one to three entries: profession 1, type 10, race 0 gives 11 % 3 = 2 and so
    // three entries. Profession 0 has no lists.
    ASSERT_TRUE(CompositeParseData(data.data(), (uint32_t)data.size()));
    FakeServer::Install();
  }
  // GoogleTest also calls this after a skipped SetUp, when no data was loaded and no fake
  // installed.
  void TearDown() override {
    CompositeFreeData();
    CharCreateContextTest::TearDown();
  }

  static std::vector<uint32_t> Words(const CCharCreateContext &ctx) {
    // Reads the three-dimensional table as one run of 3 * 2 * 11 = 66 words.
    const uint32_t *w = &ctx.m_appearance[0][0][0];
    return std::vector<uint32_t>(w, w + CHAR_APPEARANCE_RACES * CR_SEXES * CHAR_PROFESSIONS);
  }
};

TEST_F(CharCreateRandomTest, TheSameSeedDrawsTheSameWords) {
  CCharCreateContext a = {}, b = {}, c = {};
  RandomSeed(1234, 5678);
  a.Construct(1);
  RandomSeed(1234, 5678);
  b.Construct(1);
  RandomSeed(4321, 8765);
  c.Construct(1);
  std::vector<uint32_t> wa = Words(a);
  ASSERT_EQ(wa.size(), 66u);
  EXPECT_EQ(wa, Words(b));
  EXPECT_NE(wa, Words(c));
  // Sex is the first draw of Construct and the dye the last, so these two cover both ends of the
  // sequence.
  EXPECT_EQ(a.GetSex(), b.GetSex());
  EXPECT_EQ(a.GetSlotDye(0), b.GetSlotDye(0));
  uint32_t drawn = 0;
  for (uint32_t race = 0; race < 3; ++race) {
    for (uint32_t sex = 0; sex < 2; ++sex) {
      SCOPED_TRACE(testing::Message() << "race " << race << " sex " << sex);
      EXPECT_EQ(a.m_appearance[race][sex][0], 0u);  // profession 0 has no choices
      for (uint32_t prof = 1; prof < CHAR_PROFESSIONS; ++prof) {
        uint32_t w = a.m_appearance[race][sex][prof];
        // A drawn word is never 0 here, because its profession bits hold 1 to 10.
        if (!w)
          continue;  // no colour offered to that profession in that group
        ++drawn;
        // Race 2, profession 5 and sex 1, for example, give 0x80500001 before the other fields are
        // added.
        EXPECT_EQ(w & 1, sex);
        EXPECT_EQ((w >> 20) & 15, prof);
        EXPECT_EQ(w >> 30, race);
      }
    }
  }
  // At least half of the 60 combinations must give a word; otherwise the checks above could pass
  // by skipping everything.
  EXPECT_GE(drawn, 30u);
  // Every slot starts with the same basic dye.
  for (uint32_t slot = 1; slot < EQUIPMENT_SLOTS; ++slot)
    EXPECT_EQ(a.GetSlotDye(slot), a.GetSlotDye(0));
}

// The appearance word against a bit-field oracle: sex bit 0, height 1-4
// (two's complement), skin 5-9, hair colour 10-14, face 15-19, profession
// 20-23, hair style 24-29, race 30-31.
TEST_F(CharCreateRandomTest, SetAppearanceAgreesWithTheBitFieldOracle) {
  struct Case {
    int32_t height;
    uint32_t skin, hair, face, style;
  };
  // The cases reach both ends of the fields: 7 and -8 for the height, 31 for the five-bit fields
  // and 63 for the six-bit hair style.
  const Case cases[] = {{7, 0, 0, 0, 0}, {-8, 31, 31, 31, 63}, {-1, 5, 17, 9, 40}, {0, 1, 2, 3, 4}};
  // Hides the fixture's member of the same name, which SetUp has not constructed.
  CCharCreateContext m_ctx = {};
  m_ctx.Construct(1);
  m_ctx.SetPvp(false);
  FakeServer::now = 1000;
  // Chapter 1 selects race 0, for which CharCreateMapChoice returns the choice itself, so the
  // plain numbers can be compared. The script is given race 0 for the same reason.
  m_ctx.SetChapter(1);
  FakeServer::RunTo(&m_ctx, 2000);
  for (uint32_t sex = 0; sex < 2; ++sex) {
    // Moves to the other sex's word. Its sex and profession bits come from Construct, since
    // SetAppearance refuses those kinds; a word left at 0 would fail the comparison.
    m_ctx.SetSex(sex);
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << "sex " << sex << " height " << c.height);
      m_ctx.SetAppearance(CHAR_APPEARANCE_BODY, (uint32_t)c.height);
      m_ctx.SetAppearance(CHAR_APPEARANCE_SKIN_COLOR, c.skin);
      m_ctx.SetAppearance(CHAR_APPEARANCE_HAIR_COLOR, c.hair);
      m_ctx.SetAppearance(CHAR_APPEARANCE_FACE, c.face);
      m_ctx.SetAppearance(CHAR_APPEARANCE_HAIR_STYLE, c.style);
      char script[512];
      snprintf(script, sizeof(script),
               "sex, height, skin, hair, face, prof, style, race = %u, %d, %u, %u, %u, %u, %u, %u\n"
               "w = sex | ((height & 15) << 1) | (skin << 5) | (hair << 10) | (face << 15)\n"
               "w |= (prof << 20) | (style << 24) | (race << 30)\n"
               "print(w)\n",
               sex, c.height, c.skin, c.hair, c.face, m_ctx.GetProfession(), c.style, 0u);
      std::vector<std::string> out = PythonRunShared(script);
      ASSERT_EQ(out.size(), 1u);
      // The script builds the word from the inputs alone. A height of -1 gives (-1 & 15) << 1 =
      // 30, all four height bits set.
      EXPECT_EQ(m_ctx.GetAppearance(), (uint32_t)std::stoul(out[0]));
    }
  }
  m_ctx.SetAppearance(CHAR_APPEARANCE_BODY, 7);
  EXPECT_EQ((m_ctx.GetAppearance() >> 1) & 15, 0b0111u);
  // As an unsigned number this is 0xFFFFFFF8; the field keeps the low four bits, 1000.
  m_ctx.SetAppearance(CHAR_APPEARANCE_BODY, (uint32_t)-8);
  EXPECT_EQ((m_ctx.GetAppearance() >> 1) & 15, 0b1000u);
}

}  // namespace
