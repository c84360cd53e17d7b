// Speech bubbles: the text filter, the tail's place, how long a bubble
// stays and the re-filtering of a shown bubble.
#include <string>

#include "engine/frame/frfade.h"
#include "engine/text/text.h"
#include "yv/ui/game/agenttext/at_test.h"

namespace {

using AtMonologTest = AtTest;

std::u16string Filtered(const std::u16string &text, bool truncate) {
  TArray<char16_t> a(128);
  a.Append(text.c_str(), (uint32_t)text.size() + 1);
  AtMonologFilterText(&a, 0, truncate);
  return std::u16string(a.Ptr());
}

TEST_F(AtMonologTest, FilterText) {
  const std::u16string forty = u"0123456789012345678901234567890123456789";
  const struct {
    std::u16string in;
    bool truncate;
    std::u16string out;
  } cases[] = {
      {u"[My Build;x]", false, u"[My Build]"},
      {u"a [One;1] b [Two;22] c", false, u"a [One] b [Two] c"},
      {u"[;x] [a;b]", false, u"[;x] [a;b]"},    // malformed first: the rest stays
      {u"[a;] [b;c]", false, u"[a;] [b;c]"},
      {u"[a] [b;c]", false, u"[a] [b;c]"},
      {u"[a;b", false, u"[a;b"},
      {u"a<p>b<p>", false, u"ab"},
      {u"a</a><p>b", false, u"a</a><p>b"},      // other markup stops the scan
      {u"<quote=9999>x", false, u"<quote=9999>x"},
      {u"trailing <p", false, u"trailing <p"},
      {forty, true, forty.substr(0, 28) + u"..."},
      {forty, false, forty},
      {forty.substr(0, 31), true, forty.substr(0, 31)},
      {forty.substr(0, 32), true, forty.substr(0, 28) + u"..."},
      {u"", true, u""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    EXPECT_EQ(Filtered(c.in, c.truncate), c.out);
  }
  // Every text passes the chat filter with the level given.
  g_atWorld.filteredWith.clear();
  TArray<char16_t> a(128);
  a.Append(u"x", 2);
  AtMonologFilterText(&a, 2, false);
  EXPECT_EQ(g_atWorld.filteredWith, std::vector<uint32_t>{2});
}

// The tail keeps 4 pixels from the box's left edge and 12 from its right.
TEST(AtMonologTailTest, TailStaysOnTheBubble) {
  const struct {
    float agentX, width, left;
  } cases[] = {{50, 100, 46}, {-30, 100, 4}, {2, 100, 4}, {500, 100, 88}, {95, 100, 88},
               {10, 10, 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.agentX);
    EXPECT_EQ(AtMonologTailLeft(c.agentX, c.width), c.left);
  }
}

// A 20-character text without a given time stays 1 + 0.075 x 20 = 2.5 s,
// then fades over a second and goes; a new filter level re-filters it.
TEST_F(AtMonologTest, BubbleStaysThenFades) {
  m_table.Set(0, 8, u"%str1%");
  PutAgent(6, 0, 0, true);
  const char16_t *coded =
      TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"abcdefghij[kl;m]nopqrs", 0u);
  AtMonologCreate rec = {6, coded, 0, 0};
  uint32_t bubble = FrameCreate(m_view, 0, 0x2000006, AtMonologProc, &rec, nullptr);
  ASSERT_TRUE(bubble);
  EXPECT_FALSE(FrameIsShown(bubble));  // until its text arrives
  m_table.Update(0);
  EXPECT_TRUE(FrameIsShown(bubble));
  EXPECT_EQ(AtAvoidCount(), 1u);
  // 2.5 s from the text's arrival: still whole.
  for (int i = 0; i < 150; ++i)
    Steps(1);
  EXPECT_TRUE(FrameIsValid(bubble));
  EXPECT_EQ(FrameGetOpacity(bubble), 1.0f);
  g_atWorld.filteredWith.clear();
  uint32_t level = 3;
  FrameBroadcastMessage(AT_MSG_CHAT_FILTER, &level, nullptr);
  EXPECT_EQ(g_atWorld.filteredWith, std::vector<uint32_t>{3});
  for (int i = 0; i < 10; ++i)
    Steps(1);
  EXPECT_TRUE(FrameIsValid(bubble));
  EXPECT_LT(FrameGetOpacity(bubble), 1.0f);
  for (int i = 0; i < 70 && FrameIsValid(bubble); ++i)
    Steps(1);
  EXPECT_FALSE(FrameIsValid(bubble));
  EXPECT_EQ(AtAvoidCount(), 0u);
}

}  // namespace
