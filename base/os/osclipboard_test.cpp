/*
 * Round-trips text through the clipboard with a headless window layer, then checks the asserts.
 */
#include "base/os/osclipboard.h"

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/array.h"
#include "platform/win/win.h"

TEST(OsClipboard, PasteIsCutAndAlwaysTerminated) {
  ASSERT_TRUE(WinInit(WIN_MODE_HEADLESS));
  OsClipboardSetText(u"clipboard text");
  // maxChars includes the terminator: 5 leaves "clip", and 15 just fits the 14 characters of
  // "clipboard text".
  struct Case {
    uint32_t maxChars;
    std::u16string expected;
  } cases[] = {{1, u""}, {2, u"c"}, {5, u"clip"}, {15, u"clipboard text"}, {100, u"clipboard text"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.maxChars);
    // Each case needs a new array, because a filled one is fatal.
    TArray<char16_t> text;
    OsClipboardGetText(c.maxChars, &text);
    ASSERT_EQ(text.Count(), c.expected.size() + 1);
    EXPECT_EQ(std::u16string(text.Ptr()), c.expected);
  }
  OsClipboardSetText(u"");
  TArray<char16_t> empty;
  OsClipboardGetText(10, &empty);
  EXPECT_EQ(empty.Count(), 1u);
  EXPECT_EQ(empty[0], 0);
  WinShutdown();
}

TEST(OsClipboard, Preconditions) {
  TArray<char16_t> text;
  EXPECT_DEATH(OsClipboardGetText(0, &text), "maxChars");
  text.Add(u'x');
  // The pattern is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(OsClipboardGetText(4, &text), "!text->Count\\(\\)");
  EXPECT_DEATH(OsClipboardSetText(nullptr), "text");
}
