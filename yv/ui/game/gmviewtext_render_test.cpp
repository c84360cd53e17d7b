// The texts over agents in the game view: the map generator's hill with
// the character on it, and over three agents there a name plate, a damage
// number and a speech bubble, raised by the agent view's and the chat's UI
// messages as in play and drawn on the OpenGL device (llvmpipe, EGL). The
// frame as presented is kept as a PNG beside the test's output and compared
// with the picture stored beside this file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "testing/files.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccchat.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/agenttext/at.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewscene_test.h"
#include "yv/ui/uiicongen_test.h"

namespace {

using GmViewTextRender = UiRenderTest;

// The figure is agent 7; agents 8 and 9 stand beside it, answered here
// alone, without models of their own.
bool Valid(uint32_t agent) {
  return agent >= 7 && agent <= 9 && AvValidate(gmtest::Figure::AGENT);
}
void Position(uint32_t agent, float out[3]) {
  AvGetPosition(out, gmtest::Figure::AGENT);
  out[0] += agent == 8 ? -110.0f : agent == 9 ? 110.0f : 0.0f;
}

TEST_F(GmViewTextRender, PlateNumberAndBubbleOverTheirAgents) {
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(m_scratch.Native().c_str()), 0);
  AtEnd([back = std::string(cwd)] { EXPECT_EQ(chdir(back.c_str()), 0); });

  // The view's own agent texts: its defaults start, settle and stop them.
  GmViewServices services = GmViewSceneServices();
  services.agentTextsInit = services.agentTextsShutdown = nullptr;
  services.agentTextsTick = nullptr;
  GmViewSetServices(&services);
  AtEnd([] { GmViewSetServices(nullptr); });
  AtServices agents = *AtSetServices(nullptr);
  agents.agentValid = Valid;
  agents.agentPosition = Position;
  agents.agentHeight = [](uint32_t) { return 130.0f; };
  agents.agentCharFlags = [](uint32_t) { return 0u; };
  agents.agentAllegiance = [](uint32_t) { return 1u; };
  agents.prefFlag = [](uint32_t) { return 1u; };  // plates fully opaque
  agents.prefValue = [](uint32_t) { return 100u; };
  agents.chatFilterLevel = [] { return 0u; };
  agents.filterText = [](char16_t *, uint32_t) {};
  AtSetServices(&agents);
  AtEnd([] { AtSetServices(nullptr); });
  static const AtViewHost VIEW = {GmViewGetSize,
                                  [](float out[3]) {
                                    float target[3], fov;
                                    GmCamGetView(out, target, &fov);
                                  },
                                  nullptr};
  AtSetViewHost(&VIEW);
  AtEnd([] { AtSetViewHost(nullptr); });
  if (!StartGl(false, 320, 240))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  Texts().Set(0, 8, u"%str1%");

  GmViewScene scene;
  ASSERT_TRUE(scene.Open()) << scene.error;
  // The digits and the bubble as a download would leave them.
  FakeFiles art;
  UiArtGenLoad(&art, "atgen", m_scratch.Native("atart"));
  for (uint32_t id : {265565u, 265566u, 265567u, 265568u, 265569u, 144538u, 379423u, 9125u})
    UiIconTestStoreInArchive(art, id);
  Steps(30, true, 33);

  auto literal = [](const char16_t *text) {
    return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, text, 0u);
  };
  AvTagMessage plate = {8, 1, 0, literal(u"Ann"), -3, 0xffffffff, 0, 0, nullptr, 0, 0};
  FrameBroadcastMessage(UI_MSG_AGENT_TAG_ADD, &plate, nullptr);
  CharCliChatAgentText bubble = {9, literal(u"Well met!"), {0, 0}};
  FrameBroadcastMessage(UI_MSG_CHAT_AGENT_TEXT, &bubble, nullptr);
  AvFloatingMessage hit = {7, 0, nullptr, 0, 0, 0, 0, 0, 0, (uint32_t)-120};
  FrameBroadcastMessage(UI_MSG_AGENT_FLOATING_VALUE, &hit, nullptr);
  // Into the number's steady part: full and large.
  Steps(12, true, 33);

  uint32_t view = scene.View();
  for (int32_t code : {0x3000008, 0x2000009, 0x1000007}) {
    SCOPED_TRACE(code);
    uint32_t text = FrameGetChild(view, code);
    ASSERT_TRUE(text);
    EXPECT_TRUE(FrameIsShown(text));
  }
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = Pixels(&w, &h);
  ASSERT_EQ((size_t)w * h, pixels.size());
  UiExpectStoredPicture("yv/ui/game/agent_texts.png", pixels, w, h);

  scene.Close([this] { Steps(1, false); });
}

}  // namespace
