#include "yv/ui/uiinterfacestate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t NONE = UI_STATE_LINK_NONE;

// Every state's links, read by moving through the states.
std::vector<std::pair<uint32_t, uint32_t>> Links(CInterfaceState *s, uint32_t count) {
  uint32_t current = s->GetState();
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t i = 0; i < count; ++i) {
    s->SetState(i);
    out.push_back({s->GetNextState(), s->GetBackState()});
  }
  s->SetState(current);
  return out;
}

TEST(UiInterfaceState, GoingBackRetracesTheVisitedPages) {
  CInterfaceState s(4, 0);
  EXPECT_EQ(s.GetNextState(), NONE);
  EXPECT_EQ(s.GetBackState(), NONE);
  s.SetNextState(2);
  EXPECT_EQ(s.GoNext(), 2u);
  EXPECT_EQ(s.GetBackState(), 0u);
  s.SetNextState(3);
  EXPECT_EQ(s.GoNext(), 3u);
  EXPECT_EQ(s.GoBack(), 2u);
  EXPECT_EQ(s.GoBack(), 0u);
  // The forward path is kept: the next step leads where it led before.
  EXPECT_EQ(s.GetNextState(), 2u);
  EXPECT_EQ(s.GoNext(), 2u);
  EXPECT_EQ(s.GetNextState(), 3u);
}

TEST(UiInterfaceState, ReplaceStateTakesOverTheBackLink) {
  CInterfaceState s(5, 0);
  s.SetNextState(1);
  s.GoNext();  // 0 -> 1, back 0
  ASSERT_EQ(Links(&s, 5), (std::vector<std::pair<uint32_t, uint32_t>>{
                              {1, NONE}, {NONE, 0}, {NONE, NONE}, {NONE, NONE}, {NONE, NONE}}));
  // The same state: false, nothing changes.
  EXPECT_FALSE(s.ReplaceState(1));
  EXPECT_EQ(s.GetState(), 1u);
  EXPECT_EQ(Links(&s, 5)[0], (std::pair<uint32_t, uint32_t>{1, NONE}));
  // Another: the page before now leads to it, and back from it returns there.
  EXPECT_TRUE(s.ReplaceState(4));
  EXPECT_EQ(s.GetState(), 4u);
  EXPECT_EQ(Links(&s, 5), (std::vector<std::pair<uint32_t, uint32_t>>{
                              {4, NONE}, {NONE, 0}, {NONE, NONE}, {NONE, NONE}, {NONE, 0}}));
  EXPECT_EQ(s.GoBack(), 0u);
  EXPECT_EQ(s.GoNext(), 4u);

  // From a state without a back link: the new state has none, and no other
  // entry changes.
  CInterfaceState t(3, 2);
  EXPECT_TRUE(t.ReplaceState(1));
  EXPECT_EQ(Links(&t, 3), (std::vector<std::pair<uint32_t, uint32_t>>{
                              {NONE, NONE}, {NONE, NONE}, {NONE, NONE}}));
}

// The store's answers may name the page it came from: that is a step back,
// never a page linked to itself.
TEST(UiInterfaceState, ReplacingWithThePageBeforeStepsBack) {
  CInterfaceState s(4, 0);
  s.SetNextState(2);
  s.GoNext();  // 0 -> 2, back 0
  EXPECT_TRUE(s.ReplaceState(0));
  EXPECT_EQ(s.GetState(), 0u);
  EXPECT_EQ(Links(&s, 4), (std::vector<std::pair<uint32_t, uint32_t>>{
                              {2, NONE}, {NONE, NONE}, {NONE, 0}, {NONE, NONE}}));
  EXPECT_EQ(s.GoNext(), 2u);
}

// A next link may mark that the flow can go on without naming a page.
TEST(UiInterfaceState, NextLinkMayNamePastTheLastState) {
  CInterfaceState s(3, 1);
  s.SetNextState(3);
  EXPECT_EQ(s.GetNextState(), 3u);
  EXPECT_FALSE(s.ValidateState(3));
  EXPECT_TRUE(s.ValidateState(2));
}

TEST(UiInterfaceStateDeathTest, BrokenPreconditionsStop) {
  EXPECT_DEATH(
      {
        CInterfaceState s(1, 0);
        s.SetNextState(0);
      },
      "fromState != toState");
  EXPECT_DEATH(
      {
        CInterfaceState s(2, 0);
        s.GoBack();
      },
      "ValidateState\\(newState\\)");
  EXPECT_DEATH(CInterfaceState(2, 2), "ValidateState\\(newState\\)");
  EXPECT_DEATH(
      {
        CInterfaceState s(2);
        s.GetNextState();
      },
      "ValidateState\\(fromState\\)");
  EXPECT_DEATH(
      {
        CInterfaceState s(2, 0);
        s.SetNextState(1);
        s.SetBackStateOf(1, 1);
      },
      "fromState != toState");
}

}  // namespace
