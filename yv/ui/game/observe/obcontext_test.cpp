#include "yv/ui/game/observe/obcontext.h"

#include <gtest/gtest.h>

#include "yv/ui/game/gmcontext.h"

namespace {

TEST(ObContextTest, LivesWithTheGameContext) {
  // The game UI context names the observer sibling's entries.
  GmSiblingContext mine = GmContextSetSibling(GM_SIBLING_OBSERVER, {});
  GmContextSetSibling(GM_SIBLING_OBSERVER, mine);
  EXPECT_EQ(mine.create, ObContextCreate);
  EXPECT_EQ(mine.destroy, ObContextDestroy);
  ASSERT_NE(mine.reset, nullptr);
  // The game context resets before it creates: nothing to check yet.
  mine.reset();

  EXPECT_FALSE(ObContextExists());
  ObContextCreate();
  EXPECT_TRUE(ObContextExists());
  ObContextValidate();
  mine.reset();
  ObContextDestroy();
  EXPECT_FALSE(ObContextExists());
  ObContextDestroy();
  EXPECT_DEATH(ObContextValidate(), "s_context");
}

}  // namespace
