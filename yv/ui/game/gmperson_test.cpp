/*
 * Checks how reports are merged, timed and dropped, using the public calls and the pending list.
 * The fixture gives each of its tests a fresh context, and Snapshot copies the list into plain
 * values that can be compared whole. Time moves only through PersonUpdate, so the waits are exact
 * and need no real clock. The death tests stay outside the fixture because they need to start
 * without a context.
 */
#include "yv/ui/game/gmperson.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A name that was never merged in has Count() 0 and no terminated text to read, so it becomes an
// empty string.
std::u16string Str(const TArray<char16_t> &a) {
  return a.Count() ? std::u16string(a.Ptr()) : std::u16string();
}

struct Pending {
  uint32_t type;
  std::u16string character, friendName, guildName;
  bool operator==(const Pending &) const = default;
};

// Copies the strings, so a result stays valid after PersonUpdate frees the nodes. Needs a live
// context, as the list pointer is not tested.
std::vector<Pending> Snapshot() {
  std::vector<Pending> out;
  const TList<PersonNotification> *list = PersonGetPending();
  for (const PersonNotification *n = list->Head(); n; n = list->Next(n))
    out.push_back({n->type, Str(n->characterName), Str(n->friendName), Str(n->guildMemberName)});
  return out;
}

class PersonTest : public testing::Test {
protected:
  void SetUp() override { PersonContextCreate(); }
  void TearDown() override { PersonContextDestroy(); }
};

TEST_F(PersonTest, FriendAndGuildReportsOfOneChangeMeet) {
  PersonNotifyFriendOnline(u"Annie", u"Ann Lee");
  PersonUpdate(1.5f);
  // Spelled in another case on purpose: it still merges, and the first spelling stays.
  PersonNotifyGuildMemberOnline(u"Ann Lee", u"ann lee");
  EXPECT_EQ(Snapshot(), (std::vector<Pending>{{1, u"Ann Lee", u"Annie", u"Ann Lee"}}));
  // The second report does not restart the wait.
  PersonUpdate(0.5f);
  EXPECT_TRUE(Snapshot().empty());
}

TEST_F(PersonTest, TypesAndCharactersStaySeparate) {
  PersonNotifyFriendOffline(u"Bo", u"Bo Dee");
  PersonNotifyFriendOnline(u"Bo", u"Bo Dee");
  PersonNotifyGuildMemberOnline(u"Cy", u"Cy Ode");
  PersonNotifyFriendOnline(u"Bo2", u"BO DEE");  // replaces the friend name
  EXPECT_EQ(Snapshot(), (std::vector<Pending>{{0, u"Bo Dee", u"Bo", u""},
                                              {1, u"Bo Dee", u"Bo2", u""},
                                              {1, u"Cy Ode", u"", u"Cy"}}));
}

TEST_F(PersonTest, DispatchedAfterTwoSecondsOfFrames) {
  PersonNotifyFriendOnline(u"Annie", u"Ann Lee");
  for (int i = 0; i < 3; ++i)
    PersonUpdate(0.5f);
  PersonNotifyGuildMemberOffline(u"Dee", u"Dee Dee");
  ASSERT_EQ(Snapshot().size(), 2u);
  // Dee has waited only 0.5 s by now and stays.
  PersonUpdate(0.5f);  // 2.0 s for the first
  EXPECT_EQ(Snapshot(), (std::vector<Pending>{{0, u"Dee Dee", u"", u"Dee"}}));
  // A long frame dispatches everything due at once.
  PersonNotifyFriendOnline(u"Eve", u"Eve Ash");
  PersonUpdate(30.0f);
  EXPECT_TRUE(Snapshot().empty());
}

TEST_F(PersonTest, ClearDropsWithoutDispatch) {
  PersonNotifyFriendOnline(u"Annie", u"Ann Lee");
  PersonClear();
  EXPECT_TRUE(Snapshot().empty());
  PersonNotifyFriendOnline(u"Annie", u"Ann Lee");  // still usable
  EXPECT_EQ(Snapshot().size(), 1u);
}

TEST(PersonDeathTest, OneContextAndNamesRequired) {
  // The statement runs in a child process, so the context it creates does not reach the checks
  // below.
  EXPECT_DEATH(
      {
        PersonContextCreate();
        PersonContextCreate();
      },
      "!Person::s_context");
  EXPECT_DEATH(PersonNotifyFriendOnline(u"a", u"b"), "Person::s_context");
  EXPECT_DEATH(
      {
        PersonContextCreate();
        PersonNotifyGuildMemberOnline(nullptr, u"b");
      },
      "guildMemberName");
}

}  // namespace
