// The recording fakes of the services UI code calls, reached through the
// program's own calls.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/os/ime/ime.h"
#include "base/os/osclipboard.h"
#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "base/services/url.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grdev.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sound.h"
#include "platform/d3d9/d3d9rec.h"
#include "platform/sound/recdev.h"
#include "testing/ui/uikit.h"

namespace {

// Reads the clipboard into an array with room for maxChars units and builds the string up to the
// terminator found there, so the call must leave one even for an empty clipboard. A read is
// recorded too: each use adds an entry to the rig's clipboardCalls.
std::u16string ClipboardText(uint32_t maxChars = 64) {
  TArray<char16_t> text;
  OsClipboardGetText(maxChars, &text);
  return std::u16string(text.Ptr());
}

TEST(UiServices, ClipboardKeepsEveryCallAndTheUtf16Text) {
  UiRig rig;
  ASSERT_TRUE(rig.Ok());
  EXPECT_EQ(ClipboardText(), u"");
  // The text is four UTF-16 units: a, D83D, DE00 and b. Room for three leaves two beside the
  // terminator, so the short read below ends between the halves of the pair.
  const std::u16string text = u"a\U0001F600b";  // a surrogate pair in the middle
  OsClipboardSetText(text.c_str());
  EXPECT_EQ(rig.clipboard, text);
  EXPECT_EQ(ClipboardText(), text);
  // Cut to the caller's room, a terminator included.
  EXPECT_EQ(ClipboardText(3), u"a\xD83D");
  // The empty read at the start counts too: read, set, full read, cut read. The entry of a read
  // keeps what the caller got, hence the cut text in the last one.
  ASSERT_EQ(rig.clipboardCalls.size(), 4u);
  EXPECT_FALSE(rig.clipboardCalls[0].set);
  EXPECT_TRUE(rig.clipboardCalls[1].set);
  EXPECT_EQ(rig.clipboardCalls[1].text, text);
  EXPECT_EQ(rig.clipboardCalls[2].text, text);
  EXPECT_EQ(rig.clipboardCalls[3].text, u"a\xD83D");
}

// The input-method service as a candidate list and an edit control use it,
// on both back ends: window commands through the graphics device, the rest
// through the OS input layer.
TEST(UiServices, InputMethodCallsAreKeptInOrder) {
  for (UiBackEnd backEnd : {UI_BACK_END_RECORDING, UI_BACK_END_DX9}) {
    SCOPED_TRACE(backEnd);
    UiRigOptions options;
    options.backEnd = backEnd;
    UiRig rig(options);
    ASSERT_TRUE(rig.Ok());
    // Drops any calls recorded while the rig was set up, so that the indexes below start at the
    // first command.
    rig.imeCalls.clear();
    GrDeviceInputMethodCommand(rig.Device(), IME_SELECT_CANDIDATE, 0, 23);
    GrDeviceInputMethodCommand(rig.Device(), IME_CLOSE_CANDIDATES, 0, 0);
    const char16_t text[] = u"ab";
    OsImeSetText(text, 3);
    OsImeSetSelection(1, 0, 2);
    OsImeSetCompositionRect(10, 20, 110, 40);
    OsImePageDown();
    OsImePageUp();

    ASSERT_EQ(rig.imeCalls.size(), 7u);
    const UiImeCall &select = rig.imeCalls[0], &close = rig.imeCalls[1];
    EXPECT_EQ(select.kind, UiImeCall::COMMAND);
    // The command's own number comes first, then its two arguments. Writing 3 here and 2 below as
    // literals pins the values of the two command names: renumbering them fails the test.
    EXPECT_EQ((std::vector<int32_t>{select.value[0], select.value[1], select.value[2]}),
              (std::vector<int32_t>{3, 0, 23}));
    EXPECT_EQ(close.kind, UiImeCall::COMMAND);
    EXPECT_EQ((std::vector<int32_t>{close.value[0], close.value[1], close.value[2]}),
              (std::vector<int32_t>{2, 0, 0}));
    EXPECT_EQ(rig.imeCalls[2].kind, UiImeCall::TEXT);
    EXPECT_EQ(rig.imeCalls[2].text, u"ab");
    EXPECT_EQ(rig.imeCalls[3].kind, UiImeCall::SELECTION);
    EXPECT_EQ(rig.imeCalls[3].value[2], 2);
    EXPECT_EQ(rig.imeCalls[4].kind, UiImeCall::RECT);
    EXPECT_EQ(rig.imeCalls[4].value[3], 40);
    EXPECT_EQ(rig.imeCalls[5].kind, UiImeCall::PAGE_DOWN);
    EXPECT_EQ(rig.imeCalls[6].kind, UiImeCall::PAGE_UP);
    // The requests went on to the input-method layer: the window knows the
    // text rectangle.
    WinRect rect;
    ASSERT_TRUE(WinImeGetRect(rig.Window(), &rect));
    EXPECT_EQ(rect.left, 10);
  }
}

TEST(UiServices, SameSeedSameDrawsOtherSeedOtherDraws) {
  UiRandom a(7), b(7), c(8);
  std::vector<uint32_t> va, vb, vc;
  for (int i = 0; i < 1000; ++i) {
    va.push_back(a.Next());
    vb.push_back(b.Next());
    vc.push_back(c.Next());
  }
  EXPECT_EQ(va, vb);
  EXPECT_NE(va, vc);
  for (uint32_t v : va)
    ASSERT_LT(v, 0x8000u);
  // The C library's sequence from seed 1.
  UiRandom one(1);
  std::vector<uint32_t> first;
  for (int i = 0; i < 5; ++i)
    first.push_back(one.Next());
  EXPECT_EQ(first, (std::vector<uint32_t>{41, 18467, 6334, 26500, 19169}));
  // Two rigs of one test draw alike.
  std::vector<uint32_t> rigDraws[2];
  // Each pass builds a rig of its own with the same default options, so the second must begin its
  // draws anew and not go on from the first.
  for (auto &draws : rigDraws) {
    UiRig rig;
    for (int i = 0; i < 1000; ++i)
      draws.push_back(rig.Random().Next());
  }
  EXPECT_EQ(rigDraws[0], rigDraws[1]);
}

TEST(UiServices, UrlsAndCursorCommandsAreKept) {
  UiRig rig;
  ASSERT_TRUE(rig.Ok());
  EXPECT_TRUE(UrlLaunch("https://example.net/a"));
  // From here the fake reports failure, which UrlLaunch must hand back; the address is recorded
  // all the same.
  rig.urlOpenResult = false;
  EXPECT_FALSE(UrlLaunch("http://example.net/b"));
  EXPECT_EQ(rig.openedUrls, (std::vector<std::string>{"https://example.net/a", "http://example.net/b"}));

  const int32_t hot[2] = {3, 4};
  GrDeviceSetCursor(rig.Device(), nullptr, hot);
  rig.Step(16);
  ASSERT_EQ(rig.cursorCalls.size(), 1u);
  EXPECT_FALSE(rig.cursorCalls[0].Hardware()) << "no art: the game draws its own";
  EXPECT_EQ(rig.cursorCalls[0].hotX, 3);
  EXPECT_EQ(rig.cursorCalls[0].hotY, 4);
  // The starting state is saved, not assumed. Hiding must give false, and one show after one hide
  // must lead back to that state.
  bool shown = rig.CursorShown();
  WinShowCursor(false);
  EXPECT_FALSE(rig.CursorShown());
  WinShowCursor(true);
  EXPECT_EQ(rig.CursorShown(), shown);
}

TEST(UiServices, DownloadsCompleteWhenTheTestSays) {
  UiDownloads downloads;
  downloads.Request(900);
  downloads.Request(901);
  EXPECT_EQ(downloads.requested, (std::vector<uint32_t>{900, 901}));
  EXPECT_EQ(downloads.Open(900), 0u) << "not in the archive yet";
  // Put makes the file known, so Open gives a nonzero handle, but the data stays out of reach:
  // Lock gives null until Complete is called for the id.
  downloads.Put(900, {1, 2, 3});
  uint32_t file = downloads.Open(900);
  ASSERT_NE(file, 0u);
  EXPECT_FALSE(downloads.IsReadComplete(file));
  EXPECT_EQ(downloads.Lock(file), nullptr);
  downloads.Complete(900);
  ASSERT_TRUE(downloads.IsReadComplete(file));
  ASSERT_NE(downloads.Lock(file), nullptr);
  EXPECT_EQ(*downloads.Lock(file), (std::vector<uint8_t>{1, 2, 3}));
  downloads.Close(file);
  EXPECT_FALSE(downloads.IsReadComplete(file));
  // One entry for two calls of Open: the early one that gave 0 left no trace.
  EXPECT_EQ(downloads.opened, (std::vector<uint32_t>{900}));
}

TEST(UiServices, SoundGoesToTheRecordingDevice) {
  UiRigOptions options;
  options.sound = true;
  UiRig rig(options);
  ASSERT_TRUE(rig.Ok());
  SndInit(rig.Seed());
  EXPECT_EQ(SndGetDevice(), RecordingDevice());
  // Its cursors run on the rig's clock.
  uint32_t before = ExeTimeGetMs();
  rig.Step(250);
  EXPECT_EQ(ExeTimeGetMs() - before, 250u);
}

// The back end's update takes its window out of the live count and back:
// the game goes on. Destroying the last device window ends it.
TEST(UiServices, OnlyTheLastDeviceWindowsEndQuits) {
  // The stop function captures nothing, so its count has to be static. It is set to 0 on entry
  // because a static keeps its value when the test runs again in the same process.
  static uint32_t s_quits;
  s_quits = 0;
  UiRigOptions options;
  options.backEnd = UI_BACK_END_DX9;
  options.stop = [](UiRig *) { ++s_quits; };
  UiRig rig(options);
  ASSERT_TRUE(rig.Ok());
  rig.Resize(800, 600);
  rig.Run(100, 60);
  size_t resets = 0;
  for (const std::string &call : D3dRecCalls())
    resets += call.rfind("Reset(", 0) == 0;
  EXPECT_GE(resets, 1u) << "the resize went through the device's update";
  EXPECT_EQ(s_quits, 0u);
  // The six passes show that the window's going and coming back did not end the loop early.
  EXPECT_EQ(rig.Passes(), 6u);
  WinDestroyWindow(rig.Window());
  EventSchedulerRun(ExeTimeGetMs(), 1);
  EXPECT_EQ(s_quits, 1u);
}

}  // namespace
