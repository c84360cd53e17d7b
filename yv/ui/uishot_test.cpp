/*
 * Runs the screenshot functions against a recording graphics device and a scratch folder, and
 * checks the file numbers, the written images and the settings raised for a shot and put back
 * after it. The fixture sends the UI and chat services into file-level lists and gives the device
 * a fixed pixel pattern to return as the screen. Images are read back by outside programs once
 * their size has settled. The waiting shot lives in the screenshot code's own statics, so each
 * test that prepares one also takes it before it ends.
 */
#include "yv/ui/uishot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "testing/files.h"
#include "testing/python.h"
#include "yv/agentview/avapi.h"
#include "yv/param/param.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uistate.h"

namespace {

// Small enough that no channel of the pattern overflows its byte: red reaches 39 * 6 = 234 and
// green 23 * 10 = 230.
constexpr uint32_t W = 40, H = 24;

// The service lambdas capture nothing and reach these as statics. SetUp sets or empties each of
// them, so no test sees the calls of another.
std::u16string s_home;
std::vector<std::string> s_calls;
std::vector<std::pair<std::u16string, uint32_t>> s_chat;

std::string Utf8(const std::u16string &text) {
  return std::string(text.begin(), text.end());  // ASCII paths of the scratch folder
}

// Files are written in the background: a reader in another process waits
// until the file's size stops growing (at most five seconds).
void AwaitWritten(const std::string &path) {
  off_t last = -1;
  for (int i = 0; i < 100; ++i) {
    struct stat st;
    // A file that does not exist yet counts as -1 and an empty one is not accepted, so the wait
    // ends early only after two equal sizes above zero. When time runs out it simply returns, and
    // the caller's own check has to fail.
    off_t size = stat(path.c_str(), &st) == 0 ? st.st_size : -1;
    if (size > 0 && size == last)
      return;
    last = size;
    usleep(50 * 1000);
  }
}

// Returns what the command prints, or an empty string when it cannot be started. Lines longer than
// the buffer arrive in pieces and are joined again.
std::string Shell(const std::string &command) {
  std::string out;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
      out += buffer;
    pclose(pipe);
  }
  return out;
}

// The text module's context is the event context's: the chat lines are
// encoded on the test's thread.
class UiShotTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    ASSERT_TRUE(m_rig->Ok());
    // Only the path is taken here; making the folders is left to UiScreenshotMakePath.
    s_home = m_home.Path("docs");
    s_calls.clear();
    s_chat.clear();
    UiShellServices *s = UiShellServicesEdit();
    s->userDataPath = [](char16_t *dst, uint32_t chars) { StrCopy(dst, s_home.c_str(), chars); };
    s->frameShowUi = [](bool show) { s_calls.push_back(show ? "showUi" : "hideUi"); };
    s->agentsShow = [](bool show) { s_calls.push_back(show ? "showAgents" : "hideAgents"); };
    s->commDisplayCodedText = [](const char16_t *coded, uint32_t channel) {
      s_chat.push_back({coded, channel});
    };
    // A capture pattern that differs in every channel of every pixel.
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x)
        m_pattern[y * W + x] = 0xFF000000u | (x * 6) << 16 | (y * 10) << 8 | ((x * 7 + y * 3) & 0xFF);
    // The recorder is given the address of the pattern, so the pattern is a member that lives as
    // long as the test. The pitch is in bytes, four for each pixel of a row.
    GrRecorder *rec = m_rig->Recorder();
    rec->captureBits = m_pattern;
    rec->captureFormat = GR_FORMAT_ARGB8888;
    rec->captureDims[0] = W;
    rec->captureDims[1] = H;
    rec->capturePitch = 4 * W;
    // The device must report the pattern's size, since UiScreenshotWrite takes its dimensions from
    // the device.
    SetSize(W, H);
  }
  void TearDown() override {
    // The BMP flag and the services are global and would carry over into later tests.
    ParamSetFlag(PARAM_FLAG_BMP, 0);
    UiShellResetServices();
    UiCtlTest::TearDown();
  }
  // Changes the mode the device is in, the one whose size the capture reads.
  void SetSize(uint32_t width, uint32_t height) {
    uint32_t mode = GrDeviceGetMode(nullptr);
    GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_HEIGHT, height);
  }
  // One byte of content is enough, since the numbering looks at names alone.
  void Touch(const char *name) { m_home.Write(("docs/Screens/" + std::string(name)).c_str(), "x"); }
  // The host's form of the path, for the programs outside the test.
  std::string Screens(const char *name) const {
    return m_home.Native("docs") + "/Screens/" + name;
  }
  // Asks for the name without making the file, so repeated calls give the same answer until a file
  // is added.
  std::string NextName() {
    char16_t path[MAX_PATH];
    if (!UiScreenshotMakePath(MAX_PATH, path))
      return "none";
    return Utf8(PathFindFileName(path));
  }

  ScratchFolder m_home;
  uint32_t m_pattern[W * H];
};

TEST_F(UiShotTest, NextNumberFollowsTheLargestOrFillsTheFirstGap) {
  EXPECT_EQ(NextName(), "yv001.jpg") << "an empty folder, made on the way";
  EXPECT_TRUE(m_home.Exists("docs/Screens"));
  Touch("yv007.jpg");
  // A BMP counts like a JPEG. The free numbers 1 and 3 to 6 are passed over, because 7 + 1 is
  // still in range.
  Touch("yv002.bmp");
  EXPECT_EQ(NextName(), "yv008.jpg");
  Touch("yv12x.jpg");
  EXPECT_EQ(NextName(), "yv013.jpg") << "yv12x counts as 12";
  Touch("notashot.jpg");
  Touch("yv0100.jpg");  // four digits: not of the pattern
  EXPECT_EQ(NextName(), "yv013.jpg");

  // 999 taken: the smallest free number among 1 to 998.
  char name[16];
  // With 999 present the largest number plus one is 1000, out of range, so the search from 1 stops
  // at the 4 left out here.
  for (uint32_t n = 1; n <= 999; ++n) {
    if (n == 4)
      continue;
    snprintf(name, sizeof name, "yv%03u.jpg", n);
    Touch(name);
  }
  EXPECT_EQ(NextName(), "yv004.jpg");
  // The gap is closed by a file of the other type, and no number is left.
  Touch("yv004.bmp");
  EXPECT_EQ(NextName(), "none");

  // Every number taken: the player hears 1863 and nothing is written.
  UiScreenshotPrepare(true);
  UiScreenshotTake();
  ASSERT_EQ(s_chat.size(), 1u);
  EXPECT_EQ(s_chat[0].first, std::u16string(TextEncodeId(UI_SHOT_TEXT_FAILED)));
  EXPECT_EQ(s_chat[0].second, 10u);
}

TEST_F(UiShotTest, AFileInTheWayOfTheFolderFailsTheName) {
  mkdir(m_home.Native("docs").c_str(), 0755);
  // A plain file has the folder's name, so the folder cannot be created and no path is given.
  m_home.Write("docs/Screens", "a file");
  EXPECT_EQ(NextName(), "none");
}

TEST_F(UiShotTest, WritesAJpegOfTheModeSizeOrABmpOfTheCapture) {
  char16_t path[MAX_PATH];
  ASSERT_TRUE(UiScreenshotMakePath(MAX_PATH, path));
  ASSERT_TRUE(UiScreenshotWrite(MAX_PATH, path));
  AwaitWritten(Screens("yv001.jpg"));
  // The identify command of ImageMagick reads the finished file and reports its type and size.
  EXPECT_EQ(Shell("identify -format '%m %w %h' '" + Screens("yv001.jpg") + "'"), "JPEG 40 24");

  ParamSetFlag(PARAM_FLAG_BMP, 1);
  ASSERT_TRUE(UiScreenshotMakePath(MAX_PATH, path));
  ASSERT_TRUE(UiScreenshotWrite(MAX_PATH, path));
  EXPECT_EQ(Utf8(PathFindFileName(path)), "yv002.bmp") << "the extension follows the writer";
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python to read the BMP with";
  AwaitWritten(Screens("yv002.bmp"));
  // The 16 bytes from offset 14 follow the BMP file header: a 32-bit header size, two signed
  // 32-bit dimensions and two 16-bit fields. The second script line prints the pixels as hex, row
  // by row from the top.
  std::vector<std::string> lines = PythonRun(
      "import struct\n"
      "from PIL import Image\n"
      "data = open('" + Screens("yv002.bmp") + "', 'rb').read()\n"
      "print(*struct.unpack('<IiiHH', data[14:30]))\n"
      "im = Image.open('" + Screens("yv002.bmp") + "').convert('RGB')\n"
      "print(' '.join('%02x%02x%02x' % p for p in im.getdata()))\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "40 40 24 1 24") << "biSize, width, height, planes, biBitCount";
  std::string want;
  char hex[8];
  // The mask drops the alpha that a 24-bit file cannot hold. The second pixel of the first row,
  // for example, is 060007. A space, six digits and the terminator fill the eight characters of
  // the buffer.
  for (uint32_t i = 0; i < W * H; ++i) {
    snprintf(hex, sizeof hex, "%s%06x", i ? " " : "", m_pattern[i] & 0xFFFFFF);
    want += hex;
  }
  EXPECT_EQ(lines[1], want);

  // A device without a size writes nothing.
  SetSize(0, H);
  ASSERT_TRUE(UiScreenshotMakePath(MAX_PATH, path));
  EXPECT_FALSE(UiScreenshotWrite(MAX_PATH, path));
  EXPECT_FALSE(m_home.Exists("docs/Screens/yv003.jpg"));
  EXPECT_FALSE(m_home.Exists("docs/Screens/yv003.bmp"));
}

TEST_F(UiShotTest, PrepareRaisesDetailAndHidesTheUiUntilTheShot) {
  // All the starting values differ from those of the shot, so both the change and the way back can
  // be seen. Map preference 1 is reflections and 2 is terrain quality.
  MapSetPref(1, 0);
  MapSetPref(2, 1);
  AvSetShadowPref(0, 1);
  // Both modes start out equal, because the take writes the one saved value to both.
  GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL, 2);
  GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL, 2);

  UiScreenshotPrepare(false);
  EXPECT_TRUE(UiScreenshotIsWaiting());
  EXPECT_EQ(s_calls, (std::vector<std::string>{"hideUi", "hideAgents"}));
  EXPECT_EQ(MapGetPref(1), 3u);
  EXPECT_EQ(MapGetPref(2), 3u);
  EXPECT_EQ(AvGetShadowPref(0), 3u);
  EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL), 0u);
  EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL), 0u);

  // A second press while the shot waits changes nothing, saved values
  // included.
  UiScreenshotPrepare(true);
  EXPECT_EQ(s_calls.size(), 2u);

  // The UI comes back although the second press asked to keep it: what counts is that the first
  // one hid it.
  UiScreenshotTake();
  EXPECT_FALSE(UiScreenshotIsWaiting());
  EXPECT_EQ(s_calls, (std::vector<std::string>{"hideUi", "hideAgents", "showUi", "showAgents"}));
  EXPECT_EQ(MapGetPref(1), 0u);
  EXPECT_EQ(MapGetPref(2), 1u);
  EXPECT_EQ(AvGetShadowPref(0), 1u);
  EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL), 2u);
  EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL), 2u);
  ASSERT_EQ(s_chat.size(), 1u);
  char16_t path[MAX_PATH];
  // The message has the path with backslashes, while the file itself is looked up below in the
  // scratch folder's own form.
  StrPrintf(path, MAX_PATH, u"%s\\Screens\\yv001.jpg", s_home.c_str());
  TArray<char16_t> shown;
  EXPECT_EQ(s_chat[0].first, std::u16string(TextEncodeIdArgs(UI_SHOT_TEXT_SAVED, TEXT_PARAM_LITERAL_FIRST,
                                                              TextEscapeMarkup(&shown, path), 0)));
  EXPECT_TRUE(m_home.Exists("docs/Screens/yv001.jpg"));

  // Keeping the UI leaves it alone; a higher shadow setting stays.
  s_calls.clear();
  // 4 is above the shot's 3, so neither the prepare nor the take may change it.
  AvSetShadowPref(0, 4);
  UiScreenshotPrepare(true);
  EXPECT_EQ(AvGetShadowPref(0), 4u);
  UiScreenshotTake();
  EXPECT_TRUE(s_calls.empty());
}

TEST(UiShotDeathTest, TakeWithoutPrepareAsserts) {
  // In this style the child process runs the test program afresh instead of going on from a fork,
  // which suits a program that may already have threads. The expected text is the message of the
  // assertion.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(UiScreenshotTake(), "s_waitComplete");
}

}  // namespace
