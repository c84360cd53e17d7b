/*
 * Drives the download windows headless and reads back control values, m_state and bitmap pixels.
 * The fixture installs a clock that tests move by hand and hooks whose answers come from globals,
 * so a test sets g_now, g_view or the folder flags, calls DnUpdateWindowUpdate and looks at what
 * changed. Mouse and close input is posted beforehand and takes effect inside the next update. The
 * text, creep and picture tests need no window, and the last test draws on a real display and
 * reads the screen back.
 */
#include "yv/download/window/dnwindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "yv/const/const.h"
#include "yv/download/window/dnwindow_internal.h"

namespace {

// Sizes are cut down but rates are rounded: 999,999 bytes are 976.56 KB and show 976, while 1,535
// bytes per second (1.499 KB) show 1 and 1,536 (1.5 KB) show 2. From 1,024,000 bytes on, the size
// counts in units of 1,024,000 with one decimal, also cut: 1,126,399 is 1.0999 and shows 1.0, one
// byte more shows 1.1.
TEST(DnText, StatusAndFilesLeft) {
  struct Case {
    uint32_t phase, bytes, rate;
    const char *text;
  };
  const Case cases[] = {
      {0, 0, 0, "Connecting to Quorlith"},
      {2, 999999, 1535, "Downloading 976KB (1KB/sec)"},
      {2, 1023999, 1536, "Downloading 999KB (2KB/sec)"},
      {2, 1024000, 0, "Downloading 1.0MB (0KB/sec)"},
      {2, 1126399, 102400, "Downloading 1.0MB (100KB/sec)"},
      {2, 1126400, 0, "Downloading 1.1MB (0KB/sec)"},
      {2, 25 * 1024000 + 9 * 102400, 0, "Downloading 25.9MB (0KB/sec)"},
      {3, 5, 5, "Decompressing"},
      {4, 5, 5, "Loading"},
      {5, 5, 5, "Download failed!"},
  };
  for (const Case &c : cases) {
    DnTrackView view = {};
    view.phase = c.phase;
    view.bytes = c.bytes;
    view.rate = c.rate;
    char text[128];
    DnFormatStatus(view, text, sizeof(text));
    EXPECT_STREQ(text, c.text) << c.phase << " " << c.bytes;
  }
  const struct {
    int32_t left;
    const char *text;
  } files[] = {{-1, ""}, {0, "0 files remaining"}, {1, "1 file remaining"}, {2, "2 files remaining"}};
  for (const auto &f : files) {
    char text[64];
    DnFormatFilesLeft(f.left, text, sizeof(text));
    EXPECT_STREQ(text, f.text);
  }
}

// After 1,000,000 ms the position is 4,096, equal to DN_PROGRESS_MAX: a very long wait fills the
// bar without running past its range.
TEST(DnText, ConnectingBarCreepsTowardsFull) {
  // Values worked out by hand from the creep's definition (integer steps).
  const uint32_t cases[][2] = {{0, 0},      {1, 33},      {2, 33},     {100, 131},
                               {1000, 920}, {5000, 2068}, {30000, 3697}, {1000000, 4096}};
  for (const auto &c : cases)
    EXPECT_EQ(DnConnectCreep(c[0]), c[1]) << c[0];
}

TEST(DnPictures, DecodeAndRejectDamage) {
  for (uint32_t i = 0; i < DN_PICTURES; ++i) {
    const DnPicture *p = DnGetPicture(i);
    std::vector<uint32_t> texels((size_t)p->width * p->height);
    ASSERT_TRUE(DnDecodePicture(p, texels.data())) << i;
    if (i == DN_PICTURE_FOLDER) {
      EXPECT_EQ(texels[15], 0u);               // the tab leaves the top right open
      EXPECT_EQ(texels[8 * 16 + 8] >> 24, 0xFFu);
    }
  }
  DnPicture bad = *DnGetPicture(DN_PICTURE_LOGO);
  // Eight bytes are one DXT1 block of 4 x 4 texels, so the stated size no longer matches the data.
  // The buffer below has 16 texels to spare for that extra block.
  bad.outputBytes += 8;
  std::vector<uint32_t> texels(80 * 64 + 16);
  EXPECT_FALSE(DnDecodePicture(&bad, texels.data()));
}

// ---- Windows ------------------------------------------------------------------

uint32_t g_now;
// Time stands still until a test adds to g_now, so the 200, 500 and 750 ms waits are crossed
// exactly and without sleeping.
uint32_t FakeNow() {
  return g_now;
}

DnTrackView g_view;
int g_queries;
// Ignores the state and progress passed in; the tracker's side of a test is whatever g_view holds
// at the time of the call.
void FakeTrack(EFileCliState, const FileCliProgress *, DnTrackView *view) {
  ++g_queries;
  *view = g_view;
}
bool g_folderKnown, g_folderOk;
int g_creates;
bool FolderKnown() {
  return g_folderKnown;
}
bool CreateFolder(const char16_t *) {
  ++g_creates;
  return g_folderOk;
}

class DnWindowTest : public testing::Test {
protected:
  void SetUp() override {
    WinShutdown();
    ASSERT_TRUE(WinInit(WIN_MODE_HEADLESS));
    OsWindowSetLocale(1, 0);
    g_now = 100000;
    DnWindowSetClock(FakeNow);
    g_view = DnTrackView{};
    g_view.filesLeft = -1;
    g_queries = 0;
    g_folderKnown = false;
    g_folderOk = true;
    g_creates = 0;
    DnWindowHooks hooks = {FakeTrack, FolderKnown, nullptr, CreateFolder};
    DnWindowSetHooks(&hooks);
  }
  // Hooks and clock outlive a single test, so both are put back here; the display test relies on
  // the real clock.
  void TearDown() override {
    DnWindowSetHooks(nullptr);
    DnWindowSetClock(nullptr);
    WinShutdown();
  }
  // Only queues the press and release. Nothing happens until the window's messages are pumped, so
  // the effect shows in the next DnUpdateWindowUpdate. The coordinates are inside the window, not
  // on the screen.
  static void Click(CDnWindow *w, int x, int y) {
    WinPostMessage(w->GetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, WinMakeLParam(x, y));
    WinPostMessage(w->GetWindow(), WM_LBUTTONUP, 0, WinMakeLParam(x, y));
  }
  // A missing control gives a marker text instead of an empty one, so a test can tell a page that
  // is not there from a control without text.
  static std::string TextOf(CDnWindow *w, uint32_t id) {
    CAlertControl *c = w->FindControl(id);
    return c ? c->GetText() : "<none>";
  }
  // The control must exist, and its first four value bytes are read as the u32 that the progress
  // bars take.
  static uint32_t ValueOf(CDnWindow *w, uint32_t id) {
    uint32_t v = 0;
    memcpy(&v, w->FindControl(id)->m_value, 4);
    return v;
  }
};

TEST_F(DnWindowTest, PatchWindowFollowsTheTracker) {
  CDnWindow *w = DnUpdateWindowCreate(false, nullptr, 0);
  FileCliProgress progress = {};
  EXPECT_FALSE(DnUpdateWindowCanApply(w));
  ASSERT_TRUE(DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTING, &progress));
  EXPECT_TRUE(DnUpdateWindowCanApply(w));
  EXPECT_EQ(TextOf(w, 3), "Connecting to Quorlith");

  // In order: code 1, 40 percent, position 1,638 (40 percent of 4,096, cut), phase 2 for
  // downloading, 999,999 bytes, 2,048 bytes per second, 1 file left.
  g_view = DnTrackView{1, 40, 1638, 2, 999999, 2048, 1};
  g_now += 250;
  ASSERT_TRUE(DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTED, &progress));
  EXPECT_EQ(TextOf(w, 3), "Downloading 976KB (2KB/sec)");
  EXPECT_EQ(TextOf(w, 4), "1 file remaining");
  EXPECT_EQ(ValueOf(w, 2), 40u);

  // Within 200 ms a change waits, unless it reaches 100 percent.
  g_view.code = 2;
  g_view.percent = 41;
  g_now += 100;
  DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTED, &progress);
  EXPECT_EQ(ValueOf(w, 2), 40u);
  g_view.code = 3;
  g_view.percent = 100;
  // The clock has not moved since the change to 41 was held back, so this one gets through on its
  // 100 percent alone.
  DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTED, &progress);
  EXPECT_EQ(ValueOf(w, 2), 100u);

  // A connect failure adds the failure page; its button ends the flow.
  ASSERT_TRUE(DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECT_FAILURE, &progress));
  EXPECT_FALSE(DnUpdateWindowCanApply(w));
  EXPECT_NE(TextOf(w, 6), "<none>");
  // The point lies on the failure page's button. The update below handles the click and answers
  // false, but the window object still exists and has to be deleted.
  Click(w, 440, 320);
  EXPECT_FALSE(DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECT_FAILURE, &progress));
  DnWindowDelete(w);
}

TEST_F(DnWindowTest, InstallWindowConnectsChoosesFolderAndDownloads) {
  char16_t folder[260] = u"/tmp/yv";
  CDnWindow *w = DnUpdateWindowCreate(true, folder, 260);
  FileCliProgress progress = {};
  ASSERT_TRUE(DnUpdateWindowUpdate(w, FILECLI_STATE_LOOKING_UP, &progress));
  EXPECT_EQ(w->m_state, 1);
  g_now += 1000;
  DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTING, &progress);
  // The bar counts from the window's start, 1,000 ms back on the test clock, which puts it at 920.
  EXPECT_EQ(ValueOf(w, 5), DnConnectCreep(1000));

  // Connected: after 750 ms the glow runs, 500 ms later the location page.
  DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTED, &progress);
  EXPECT_NE(TextOf(w, 1), "<none>");
  EXPECT_EQ(ValueOf(w, 5), 4096u);
  EXPECT_EQ(w->m_state, 1);
  // The 750 ms count from the window's start, not from the connection: 1,000 ms had already passed
  // at the last update, so the glow began there. These 600 ms carry it past its 500 ms, and the
  // next update opens the location page.
  g_now += 600;
  // The location page waits for the player: press "OK" before the update.
  WinPostMessage(w->GetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, WinMakeLParam(450, 270));
  WinPostMessage(w->GetWindow(), WM_LBUTTONUP, 0, WinMakeLParam(450, 270));
  ASSERT_TRUE(DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTED, &progress));
  EXPECT_EQ(w->m_state, 3);  // the downloading page, folder not yet made
  // Entering the downloading page does not create the folder yet. The next update calls the
  // createFolder hook, and after its success the state becomes 4 and applying is allowed.
  EXPECT_FALSE(DnUpdateWindowCanApply(w));
  ASSERT_TRUE(DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTED, &progress));
  EXPECT_EQ(g_creates, 1);
  EXPECT_EQ(w->m_state, 4);
  EXPECT_TRUE(DnUpdateWindowCanApply(w));
  // Bar 5 showed the connecting creep before; on the downloading page the same control takes the
  // tracker's position, 0 to 4,096.
  g_view.position = 1234;
  DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTED, &progress);
  EXPECT_EQ(ValueOf(w, 5), 1234u);

  DnUpdateWindowShowInstallFailure(w);
  EXPECT_EQ(w->m_state, 6);
  Click(w, 420, 270);
  // Even a completed download does not bring the window back once the failure page is confirmed.
  EXPECT_FALSE(DnUpdateWindowUpdate(w, FILECLI_STATE_COMPLETE, &progress));
  DnWindowDelete(w);
}

// The failure page with a text of the caller's, on either variant and even
// before the window's first update: the text shows, the file client's
// later states leave the page alone, and only its OK ends the window.
TEST_F(DnWindowTest, FailurePageWithItsOwnText) {
  const struct {
    const char *name;
    bool install;
    int okX, okY;
  } cases[] = {{"patch", false, 440, 320}, {"install", true, 420, 270}};
  const char TEXT[] = "Unable To Get Files\n\nNot here.";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    char16_t folder[260] = u"/tmp/yv";
    CDnWindow *w = DnUpdateWindowCreate(c.install, folder, 260);
    DnUpdateWindowShowFailure(w, TEXT);
    bool shown = false;
    // Looks through every control for the text, so the test does not depend on which id the page
    // gives it.
    for (uint32_t i = 0; i < w->m_controls.Count(); ++i)
      shown = shown || std::string(w->m_controls[i]->GetText()) == TEXT;
    EXPECT_TRUE(shown);
    FileCliProgress progress = {};
    ASSERT_TRUE(DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTING, &progress));
    // The same CONNECTING state makes a fresh patch window ready to apply; here the failure page
    // has to keep that from happening.
    EXPECT_FALSE(DnUpdateWindowCanApply(w));
    Click(w, c.okX, c.okY);
    EXPECT_FALSE(DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTING, &progress));
    DnWindowDelete(w);
  }
}

TEST_F(DnWindowTest, InstallWindowWithAKnownFolderSkipsTheLocationPage) {
  g_folderKnown = true;
  g_folderOk = false;
  char16_t folder[260] = u"/tmp/yv";
  CDnWindow *w = DnUpdateWindowCreate(true, folder, 260);
  FileCliProgress progress = {};
  DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTED, &progress);
  g_now += 800;
  DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTED, &progress);
  // The 800 ms before passed the 750 ms wait and started the glow; these 500 ms end it.
  g_now += 500;
  DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTED, &progress);
  // State 3 came without a click, so the location page was skipped for the known folder.
  EXPECT_EQ(w->m_state, 3);
  // The folder cannot be made: back to the location page, which waits.
  WinPostMessage(w->GetWindow(), WM_CLOSE, 0, 0);
  // The failed folder leads into the location page, which waits inside this call. The close
  // message queued above ends that wait; without it the call would not return.
  EXPECT_FALSE(DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTED, &progress));
  EXPECT_EQ(w->m_state, 2);
  EXPECT_EQ(g_creates, 1);
  DnWindowDelete(w);
}

TEST_F(DnWindowTest, PercentBarCapsAtOneHundred) {
  CDnWindow *w = DnDiscWindowCreate();
  std::vector<uint8_t> shown[2];
  const uint32_t values[2] = {100, 250};
  for (int i = 0; i < 2; ++i) {
    DnSetControlValue(w, DN_DISC_BAR, &values[i], 4);
    DnWindowRedraw(w);
    shown[i].assign(w->GetBits(), w->GetBits() + 512 * 360 * 3);
  }
  EXPECT_EQ(shown[0], shown[1]);
  // Half: (50 x (456 - 4) + 50) / 100 = 226 pixels of bar inside the frame.
  const uint32_t half = 50;
  DnSetControlValue(w, DN_DISC_BAR, &half, 4);
  DnWindowRedraw(w);
  // The bitmap stores blue, green, red, top row first; the result is 0xRRGGBB. A row is 512 x 3 =
  // 1,536 bytes, a multiple of four, so rows follow each other without padding.
  auto at = [w](int x, int y) {
    const uint8_t *p = w->GetBits() + 3 * (y * 512 + x);
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
  };
  EXPECT_EQ(at(28, 254), 0x464646u);       // frame
  // The bar begins two pixels inside the frame, at x = 30, so 226 filled pixels cover x = 30 to
  // 255 and x = 256 shows the background again.
  EXPECT_EQ(at(30 + 225, 257), 0x464646u); // last bar pixel
  EXPECT_NE(at(30 + 226, 257), 0x464646u);
  DnWindowDelete(w);
}

TEST_F(DnWindowTest, MissingControlIdIsAPreconditionFailure) {
  CDnWindow *w = DnRepairWindowCreate();
  uint32_t v = 7;
  DnSetControlValue(w, DN_REPAIR_BAR, &v, 4);
  // The death test runs the call in a child process, so the window here stays intact and is
  // deleted normally.
  EXPECT_DEATH(DnSetControlValue(w, 99, &v, 4), "");
  DnWindowDelete(w);
}

TEST_F(DnWindowTest, EveryWindowStartsWithStripes) {
  CDnWindow *w = DnRepairWindowCreate();
  DnWindowRedraw(w);
  // The bottom row, clear of the controls. Reading every third byte takes the blue channel, whose
  // pattern repeats after four pixels: two of 0x73, then two of 0x7D.
  const uint8_t *row = w->GetBits() + 3 * (359 * 512);
  const uint8_t want[4] = {0x73, 0x73, 0x7D, 0x7D};
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(row[3 * x], want[x % 4]) << x;
  DnWindowDelete(w);
}

// ---- On a real display -------------------------------------------------------

TEST(WinDisplayPatcher, ProgressBarReachesTheScreen) {
  const char *run = getenv("YV_WIN_DISPLAY_TEST");
  if (!run || strcmp(run, "1"))
    GTEST_SKIP() << "needs an X display; display_test.sh provides one";
  ASSERT_TRUE(WinInit(WIN_MODE_DISPLAY));
  g_view = DnTrackView{5, 50, 2048, 2, 300000, 4096, 7};
  // This test does not use the fixture, so it sets up the window system and hooks itself and
  // undoes both at the end. The null hooks are not needed by the patch window.
  DnWindowHooks hooks = {FakeTrack, nullptr, nullptr, nullptr};
  DnWindowSetHooks(&hooks);
  CDnWindow *w = DnUpdateWindowCreate(false, nullptr, 0);
  FileCliProgress progress = {};
  // Keeps the window pumped for three seconds of real time, so that it is on the screen and drawn
  // before the grab.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) {
    ASSERT_TRUE(DnUpdateWindowUpdate(w, FILECLI_STATE_CONNECTED, &progress));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The window's top left corner in screen coordinates, needed to cut its area out of the grab of
  // the whole screen.
  WinPoint origin = {0, 0};
  ASSERT_TRUE(WinClientToScreen(w->GetWindow(), &origin));

  char command[160];
  snprintf(command, sizeof(command),
           "import -window root -crop 512x360+%d+%d -depth 8 rgb:- 2>/dev/null", origin.x,
           origin.y);
  FILE *grab = popen(command, "r");
  ASSERT_NE(grab, nullptr);
  std::vector<unsigned char> rgb(512 * 360 * 3);
  // Raw RGB at 8 bits per channel has no header, so a full grab is exactly 512 x 360 x 3 = 552,960
  // bytes; a failed import delivers fewer.
  size_t got = fread(rgb.data(), 1, rgb.size(), grab);
  pclose(grab);
  ASSERT_EQ(got, rgb.size()) << "import from ImageMagick could not read the screen";
  // Red comes first here, unlike in the window's own bitmap.
  auto at = [&rgb](int x, int y) {
    const unsigned char *p = &rgb[(size_t)(y * 512 + x) * 3];
    return (uint32_t)(p[0] << 16 | p[1] << 8 | p[2]);
  };
  // The percent bar at half: filled to x = 30 + 226, stripes after it.
  EXPECT_EQ(at(40, 266), 0x464646u);
  EXPECT_EQ(at(250, 258), 0x464646u);
  EXPECT_EQ(at(28, 254), 0x464646u);
  EXPECT_NE(at(300, 258), 0x464646u);
  EXPECT_NE(at(400, 258), 0x464646u);
  DnWindowDelete(w);
  DnWindowSetHooks(nullptr);
  WinShutdown();
}

}  // namespace
