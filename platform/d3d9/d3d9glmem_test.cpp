#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9gl_internal.h"
#include "platform/d3d9/d3d9rec.h"
#include "testing/files.h"

namespace {

constexpr uint64_t GIB = uint64_t(1) << 30;

// One entry of a stand-in for /sys/class/drm: a card folder with a device
// folder, and the memory file when text is given.
struct Card {
  const char *name;
  const char *text;  // null: no mem_info_vram_total
};

TEST(D3dGlVideoMemory, KernelFigureOfTheFirstCardThatHasOne) {
  struct Case {
    const char *name;
    std::vector<Card> cards;
    bool known;
    uint64_t bytes;
  };
  const Case cases[] = {
      {"amdgpu card", {{"card0", "8573157376\n"}}, true, 8573157376},
      {"no line end", {{"card0", "4294967296"}}, true, 4 * GIB},
      {"first with the file wins",
       {{"card0", nullptr}, {"card1", "1073741824\n"}, {"card2", "2147483648\n"}},
       true,
       GIB},
      // Listed in any order by the folder; card2 comes before card10.
      {"cards by number", {{"card10", "2147483648\n"}, {"card2", "1073741824\n"}}, true, GIB},
      {"a malformed card is passed over",
       {{"card0", "lots\n"}, {"card1", "2147483648\n"}},
       true,
       2 * GIB},
      {"no card has it", {{"card0", nullptr}, {"renderD128", nullptr}}, false, 0},
      {"not a card", {{"renderD128", "2147483648\n"}, {"cardx", "2147483648\n"}}, false, 0},
      {"empty", {{"card0", ""}}, false, 0},
      {"words", {{"card0", "unknown\n"}}, false, 0},
      {"trailing text", {{"card0", "1024 MB\n"}}, false, 0},
      {"negative", {{"card0", "-1\n"}}, false, 0},
      {"zero", {{"card0", "0\n"}}, false, 0},
      {"over 64 bits", {{"card0", "18446744073709551616\n"}}, false, 0},
      {"long file", {{"card0", "00000000000000000000000000000001073741824\n"}}, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder root;
    for (const Card &card : c.cards) {
      std::string device = std::string(card.name) + "/device";
      ASSERT_EQ(mkdir(root.Native(card.name).c_str(), 0755), 0);
      ASSERT_EQ(mkdir(root.Native(device.c_str()).c_str(), 0755), 0);
      if (card.text)
        root.Write((device + "/mem_info_vram_total").c_str(), std::string(card.text));
    }
    uint64_t bytes = 0;
    EXPECT_EQ(GlDrmVideoMemory(root.Native().c_str(), &bytes), c.known);
    if (c.known) {
      EXPECT_EQ(bytes, c.bytes);
    }
  }
  uint64_t bytes = 0;
  EXPECT_FALSE(GlDrmVideoMemory("/nonexistent/drm", &bytes));
}

// llvmpipe has no dedicated memory and offers no way to ask.
TEST(D3dGlVideoMemory, SoftwareRendererReportsNone) {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  char renderer[256];
  uint64_t bytes = 1;
  if (!GlProbe(renderer, sizeof renderer, &bytes))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  if (!strstr(renderer, "llvmpipe"))
    GTEST_SKIP() << "renderer is " << renderer;
  EXPECT_EQ(bytes, 0u);
}

// In a fresh process: true when a player gets the machine's figure and no
// diagnostic text, and, once a test installs the recording device, its
// adapter's.
bool PlayerThenRecordingFigures() {
  char16_t text[16];
  bool diagnostic = D3d9DiagDisplayMemory(text, 16);
  uint64_t local = 0;
  uint64_t machine = 0;
  bool localKnown = D3d9LocalVideoMemory(&local);
  bool machineKnown = D3dGlDedicatedVideoMemory(&machine);
  bool player = !diagnostic && localKnown == machineKnown && local == machine;
  D3dRecReset();
  uint64_t recorded = 0;
  bool test = D3d9LocalVideoMemory(&recorded) && recorded == uint64_t(256) << 20 &&
              D3d9DiagDisplayMemory(text, 16);
  return player && test;
}

TEST(D3dGlVideoMemoryDeathTest, PlayersGetTheMachinesFigure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(PlayerThenRecordingFigures() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
