// The root's chat-log feed while no game view runs.
#include "engine/text/text.h"
#include "yv/ui/uiroot.h"
#include "yv/ui/uistatefake_test.h"

namespace {

class UiRootChatTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeRoot();
  }
};

TEST_F(UiRootChatTest, ChatLinesReachTheLogOnlyWhileACharacterIsInPlay) {
  const char16_t *line = TextEncodeId(5);
  struct {
    uint32_t channel;
    const char16_t *text;
  } msg = {3, line};
  FrameBroadcastMessage(UI_MSG_CHAT_LINE, &msg, nullptr);
  EXPECT_EQ(m_fake.Calls("chatLog "), "");
  uint32_t play[2] = {1, 0};
  FrameBroadcastMessage(UI_MSG_PLAY_STATE, play, nullptr);
  FrameBroadcastMessage(UI_MSG_PLAY_STATE, play, nullptr);
  FrameBroadcastMessage(UI_MSG_CHAT_LINE, &msg, nullptr);
  // A broken coded text from outside is dropped, not asserted on.
  msg.text = u"\x0001\x0002";
  FrameBroadcastMessage(UI_MSG_CHAT_LINE, &msg, nullptr);
  EXPECT_EQ(m_fake.Calls("chatLog "), "chatLog 3");
  TextResetScratch();
}

}  // namespace
