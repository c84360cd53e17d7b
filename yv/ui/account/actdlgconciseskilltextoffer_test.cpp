/*
 * Opens the offer dialog in the shared dialog fixture, answers it with either button and checks
 * the order of the preference writes, the notification to the parent and the end of the dialog.
 * SetUp installs a skill-text function that records each request in g_asked, and the fixture's
 * m_world records calls and notes. A second test compares the children's placements.
 */
#include "engine/controls/ctlml.h"
#include "yv/ui/account/actdlg_fixture_test.h"
#include "yv/ui/account/actdlgconciseskilltextoffer.h"
#include "yv/ui/uigame.h"

namespace {

std::vector<std::string> g_asked;

class ConciseOfferTest : public ActDlgTest {
protected:
  void SetUp() override {
    ActDlgTest::SetUp();
    g_asked.clear();
    // The function type is a plain pointer, so the lambda can capture nothing and records into the
    // global g_asked. The function it replaces is kept for TearDown to put back.
    m_previous = ActOfferSetSkillTextProc([](uint32_t skill, bool concise) {
      g_asked.push_back(std::to_string(skill) + (concise ? " concise" : " full"));
      return TextEncodeId(concise ? 2 : 3);
    });
    m_world.flags[CONCISE_OFFER_PREF_FLAG_PENDING] = 1;
  }
  void TearDown() override {
    ActOfferSetSkillTextProc(m_previous);
    ActDlgTest::TearDown();
  }
  ActSkillTextProc m_previous = nullptr;
};

TEST_F(ConciseOfferTest, AnswerIsStoredAndTheOfferEnds) {
  const struct {
    int32_t button;
    uint32_t notifyId;
    std::vector<std::string> prefs;
  } CASES[] = {
      {CONCISE_OFFER_CHILD_CONCISE, CONCISE_OFFER_NOTIFY_CONCISE, {"flag 50=1", "flag 37=0"}},
      {CONCISE_OFFER_CHILD_FULL, CONCISE_OFFER_NOTIFY_FULL, {"flag 50=0", "flag 37=0"}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.button);
    m_world.calls.clear();
    m_world.notes.clear();
    g_asked.clear();
    uint32_t dlg = Open(ActDlgConciseSkillTextOfferProc, nullptr, {500, 400}, 7);
    // One skill in both forms.
    EXPECT_EQ(g_asked, (std::vector<std::string>{"345 concise", "345 full"}));
    Click(FrameGetChild(dlg, c.button));
    EXPECT_EQ(m_world.calls, c.prefs);
    ASSERT_EQ(m_world.notes.size(), 1u);
    EXPECT_EQ(m_world.notes[0].id, c.notifyId);
    Step();
    EXPECT_FALSE(FrameIsValid(dlg));
    EXPECT_EQ(m_world.flags[CONCISE_OFFER_PREF_FLAG_PENDING], 0u);
  }
}

TEST_F(ConciseOfferTest, LaidOutTopDownWithTheExamplesAboveTheirButtons) {
  uint32_t dlg = Open(ActDlgConciseSkillTextOfferProc, nullptr, {500, 400}, 7);
  Step();
  std::vector<float> tops;
  for (int32_t code : {CONCISE_OFFER_CHILD_EXPLAIN, CONCISE_OFFER_CHILD_FULL_EXAMPLE,
                       CONCISE_OFFER_CHILD_FULL, CONCISE_OFFER_CHILD_CONCISE_EXAMPLE,
                       CONCISE_OFFER_CHILD_CONCISE})
    tops.push_back(Placement(FrameGetChild(dlg, code)).y);
  // The y axis runs upwards, so each later child in the list must have a smaller y than the one
  // before it.
  for (size_t i = 1; i < tops.size(); ++i)
    EXPECT_LT(tops[i], tops[i - 1]) << i;
}

}  // namespace
