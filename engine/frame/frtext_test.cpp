/*
 * Checks text layout, the effect and style rules, and the delivery of decoded text to frames.
 * Layout tests take their expected values from the same font that layout uses, so they compare
 * against measured widths and heights rather than fixed pixel counts. Coded text tests follow a
 * request from FrameSetCodedText through a decoder and back as a FRAME_MSG_DECODED_TEXT message,
 * which the fixture's script writes to m_got. Most of them install a fake decoder, which lets a
 * test choose when and in what order answers come; the last fixture runs the text decoder itself
 * over string files.
 */
#include "engine/frame/frtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/frame/frfixture.h"
#include "engine/frame/frfont_internal.h"
#include "engine/frame/frplace_internal.h"
#include "engine/frame/frtext_internal.h"
#include "engine/text/text.h"
#include "testing/files.h"
#include "testing/ui/uitext.h"
#include "testing/wait.h"

namespace {

class FrameText : public FrameFixture {
protected:
  // Styles are cleared before style 0 is defined, so a test starts with exactly one style, white
  // and on font 0, whatever ran before it.
  void SetUp() override {
    FrameFixture::SetUp();
    FrameFontClearDefinitions();
    FrameSetScreenSize(1024, 768);
    FrameClearTextStyles();
    FrameDefineTextStyle(0, 0, 0, 0xFFFFFFFF, u"normal");
    FrameGetFont(0, &m_font, &m_h, nullptr);
  }
  // Undoes SetUp: the fixture owns the handle FrameGetFont gave it, and gives it up before the
  // font definitions are cleared.
  void TearDown() override {
    HandleClose(m_font);
    FrameClearTextStyles();
    FrameFontClearDefinitions();
    FrameFixture::TearDown();
  }
  // Width of text on one line, as layout measures it.
  float Width(const std::u16string &text) {
    // With no limit on width the measurer takes the whole text. It reports whole pixels, which is
    // why callers add 1 or 0.5 when a text of that width has to fit.
    uint32_t chars = 0, width = 0;
    GrFontMeasureText(m_font, text.c_str(), (uint32_t)text.size(), UINT32_MAX,
                      (int32_t)std::lround(m_h), 0, &chars, &width);
    return (float)width;
  }
  // What one layout call gave: each line's text, the line records themselves, and the number of
  // characters consumed, which also counts newlines and spaces that appear in no line.
  struct Laid {
    std::vector<std::u16string> lines;
    std::vector<FrameTextLine> data;
    uint32_t chars;
  };
  Laid Layout(const std::u16string &text, FrameRect rect, uint32_t align = 0,
              uint32_t length = UINT32_MAX) {
    TArray<FrameTextLine> lines;
    // Zeroed, so chars is defined even if layout writes nothing to it.
    Laid laid = {};
    FrameTextLayoutParams params = {FRAME_TEXT_REPORT_CHARS | FRAME_TEXT_REPORT_LINES, nullptr,
                                    &laid.chars, &lines, nullptr};
    FrameLayoutText(Root(), text.c_str(), length, &rect, align, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                    &params, nullptr);
    for (uint32_t i = 0; i < lines.Count(); ++i) {
      // start and count index the text passed in, so this shows exactly which characters a line
      // kept, with dropped spaces absent.
      laid.lines.push_back(text.substr(lines[i].start, lines[i].count));
      laid.data.push_back(lines[i]);
    }
    return laid;
  }
  HGrFont m_font = nullptr;
  float m_h = 0;
};

TEST_F(FrameText, LatinWrapsAtSpacesAndSplitsLongWords) {
  const float tall = 1000;
  // One pixel more than "alpha beta" needs, which leaves no room for "gamma". All 16 characters
  // count as consumed (5 + 1 + 4 + 1 + 5), including the space dropped at the wrap.
  Laid words = Layout(u"alpha beta gamma", {0, 0, Width(u"alpha beta") + 1, tall});
  EXPECT_EQ(words.lines, (std::vector<std::u16string>{u"alpha beta", u"gamma"}));
  EXPECT_EQ(words.chars, 16u);

  // Trailing spaces go; a newline ends a line.
  Laid spaces = Layout(u"one   two\nthree", {0, 0, Width(u"one   tw"), tall});
  // The rect ends after "tw", so "two" moves down whole instead of being split, and the three
  // spaces before it belong to neither line.
  EXPECT_EQ(spaces.lines, (std::vector<std::u16string>{u"one", u"two", u"three"}));

  // A word wider than the rect is split where measuring stopped.
  const std::u16string word = u"abcdefghijklmnopqrstuvwxyz";
  float w = Width(u"abcdefg") + 1;
  uint32_t fit = 0, used = 0;
  // The measurer itself says how many letters fit in w. The split is compared with that count
  // rather than with 7, because another narrow letter might fit in the extra pixel.
  GrFontMeasureText(m_font, word.c_str(), (uint32_t)word.size(), (uint32_t)w,
                    (int32_t)std::lround(m_h), 0, &fit, &used);
  Laid split = Layout(word, {0, 0, w, tall});
  ASSERT_GE(split.lines.size(), 2u);
  EXPECT_EQ(split.lines[0], word.substr(0, fit));
  std::u16string joined;
  for (const std::u16string &line : split.lines)
    joined += line;
  // Splitting inside a word loses and repeats nothing, unlike a wrap at spaces.
  EXPECT_EQ(joined, word);

  // Too narrow for one character: each line still takes one.
  Laid narrow = Layout(u"abc", {0, 0, 0.5f, tall});
  EXPECT_EQ(narrow.lines, (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

TEST_F(FrameText, JapaneseBreaksAnywhereButAroundPunctuation) {
  // Both texts mix characters that may start or end a line with the comma U+3001, the full stop
  // U+3002 and the corner brackets U+300C and U+300D.
  const std::u16string texts[] = {
      u"\u3042\u3044\u3046\u3048\u3001\u304A\u304B\u304D\u3002\u304F\u3051\u300C\u3053\u3055"
      u"\u300D\u3057\u3059\u3001\u305B\u305D",
      u"\u300C\u65E5\u672C\u8A9E\u300D\u3002\u300C\u6F22\u5B57\u3001\u304B\u306A\u3002\u300D"
      u"\u300C\u6587\u7AE0\u300D",
  };
  const float cell = Width(u"\u3042");
  // If the font gave this character no width, the rect widths below would say nothing about
  // breaking, so the test stops here.
  ASSERT_GT(cell, 0);
  for (const std::u16string &text : texts) {
    // Runs that cannot break are at most 3 long here.
    for (uint32_t perLine = 3; perLine <= 8; ++perLine) {
      SCOPED_TRACE(perLine);
      // The rect is as wide as the first perLine characters plus half a pixel. Moving a break to
      // respect punctuation may only shorten a line, so perLine is an upper bound on its length
      // and not an exact count.
      Laid laid = Layout(text, {0, 0, Width(text.substr(0, perLine)) + 0.5f, 10000});
      std::u16string joined;
      for (size_t i = 0; i < laid.lines.size(); ++i) {
        const std::u16string &line = laid.lines[i];
        ASSERT_FALSE(line.empty());
        EXPECT_LE(line.size(), perLine);
        // The start of the first line and the end of the last are the ends of the text, not
        // breaks, so the rules skip them. The second text does begin with an opening bracket.
        if (i) {
          EXPECT_NE(line.front(), u'\u3001');
          EXPECT_NE(line.front(), u'\u3002');
        }
        if (i + 1 < laid.lines.size()) {
          EXPECT_NE(line.back(), u'\u300C');
        }
        joined += line;
      }
      EXPECT_EQ(joined, text);
      // The texts are 20 and 18 characters long and a line holds at most 8, so a single line would
      // mean that no wrapping took place.
      EXPECT_GE(laid.lines.size(), 2u);
    }
  }
}

TEST_F(FrameText, ExclusiveEffectsKeepTheFirstInTheirOrder) {
  // Of the bits 0x01, 0x08, 0x40 and 0x10 one survives, the earliest in that order, which is not
  // numeric: 0x50 is 0x40 with 0x10 and gives 0x40. The bits 0x02, 0x80 and 0x100 are outside the
  // contest, so 0x158 becomes 0x108: 0x08 beats 0x40 and 0x10, and 0x100 stays.
  struct Case {
    uint32_t in, out;
  } cases[] = {
      {0x48, 0x08}, {0x49, 0x01}, {0x50, 0x40}, {0x18, 0x08}, {0x10, 0x10},
      {0x40, 0x40}, {0x182, 0x182}, {0x58 | 0x100, 0x108},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(FrameTextResolveEffects(c.in), c.out);
  }
}

TEST_F(FrameText, TheRectHeightBoundsTheLineCount) {
  const std::u16string text = u"a\nb\nc\nd";
  // Lines are m_h high with a gap of 2 between them. Two need 2 * m_h + 2 and three need 3 * m_h +
  // 4, so a height of 2 * m_h + 4 holds two. They consume "a\nb\n", 4 characters, because the
  // newline that ends a line counts with it. A rect too low for even one line still gets one.
  struct Case {
    float height;
    uint32_t align;
    size_t lines;
    uint32_t chars;
  } cases[] = {
      {2 * m_h + 4, 0, 2, 4},
      {m_h, 0, 1, 2},
      {1, 0, 1, 2},
      {10000, 0, 4, 7},
      // One line takes what fits, newlines and all.
      {10000, FRAME_TEXT_SINGLE_LINE, 1, 7},
      {5000000, 0, 4, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.height);
    Laid laid = Layout(text, {0, 0, 500, c.height}, c.align);
    EXPECT_EQ(laid.lines.size(), c.lines);
    EXPECT_EQ(laid.chars, c.chars);
  }
  // The length stops the text as a 0 does.
  EXPECT_EQ(Layout(text, {0, 0, 500, 10000}, 0, 3).chars, 3u);
}

TEST_F(FrameText, LinesArePlacedByTheirAlignment) {
  // The corners are x0, y0, x1, y1, and y grows upwards: the top edge is 300 and the first line
  // hangs below it, at 300 - m_h.
  const FrameRect rect = {100, 100, 400, 300};
  const float step = m_h + 2;
  const float w = Width(u"abc");
  // x0 and firstY are the lower left corner of the first of two lines. At the bottom the second
  // line rests on 100, so the first is one step higher. Centred, the block is 2 * step - 2 high
  // around the middle of the rect, (250, 200): half of it above 200 is the top of the first line,
  // and m_h less is its lower edge.
  struct Case {
    const char *name;
    uint32_t align;
    float x0, firstY;
  } cases[] = {
      {"top left", 0, 100, 300 - m_h},
      {"bottom", FRAME_TEXT_ALIGN_BOTTOM, 100, 100 + step},
      {"right", FRAME_TEXT_ALIGN_RIGHT, 400 - w, 300 - m_h},
      {"centred", FRAME_TEXT_ALIGN_HCENTER | FRAME_TEXT_ALIGN_VCENTER, 250 - w / 2,
       (2 * step - 2) / 2 + 200 - m_h},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Laid laid = Layout(u"abc\nabc", rect, c.align);
    ASSERT_EQ(laid.data.size(), 2u);
    // Positions may be rounded to a whole pixel, hence the tolerance of just over half; a line's
    // width and height must match almost exactly.
    EXPECT_NEAR(laid.data[0].x0, c.x0, 0.51f);
    EXPECT_NEAR(laid.data[0].y0, c.firstY, 0.51f);
    EXPECT_NEAR(laid.data[0].x1 - laid.data[0].x0, w, 0.01f);
    EXPECT_NEAR(laid.data[0].y1 - laid.data[0].y0, m_h, 0.01f);
    // The first line has the larger y, so the difference is positive.
    EXPECT_NEAR(laid.data[0].y0 - laid.data[1].y0, step, 0.51f);
  }
}

TEST_F(FrameText, MeasureReportsTheBoundsSize) {
  const FrameRect rect = {0, 0, 1000, 1000};
  float size[2];
  FrameMeasureText(size, Root(), u"abc\nab", UINT32_MAX, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                   nullptr);
  // The widest line sets the width, and the height is two lines and the one gap between them.
  EXPECT_NEAR(size[0], Width(u"abc"), 0.51f);
  EXPECT_NEAR(size[1], 2 * m_h + 2, 0.51f);
  FrameMeasureText(size, Root(), u"", UINT32_MAX, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
  // Empty text measures as nothing at all, not as one line's height.
  EXPECT_EQ(size[0], 0);
  EXPECT_EQ(size[1], 0);
  // Layout needs somewhere to put its result, so passing neither params nor models asserts. The
  // bars are escaped because the expected message is a regular expression.
  EXPECT_DEATH(FrameLayoutText(Root(), u"x", 1, &rect, 0, 0, 0, 0, nullptr, nullptr),
               "params \\|\\| models");
}

TEST_F(FrameText, StylesGrowResolveDownwardsAndAreFoundByTag) {
  // Only style 0 exists here, so defining style 3 also brings 1 and 2 into being.
  FrameDefineTextStyle(3, 2, 0x100, 0xFF112233, u"Title");
  EXPECT_EQ(FrameGetTextStyle(9)->color, 0xFF112233u);  // beyond: the last
  // Style 2 was never defined itself: it reads as white on font 0, without a tag.
  const FrameTextStyle *grown = FrameGetTextStyle(2);
  EXPECT_EQ(grown->fontIndex, 0u);
  EXPECT_EQ(grown->color, 0xFFFFFFFFu);
  EXPECT_EQ(grown->markupTag, nullptr);
  // Tags match whatever their case, and an unknown tag gives -1 rather than the default style.
  EXPECT_EQ(FrameFindTextStyle(u"title"), 3);
  EXPECT_EQ(FrameFindTextStyle(u"NORMAL"), 0);
  EXPECT_EQ(FrameFindTextStyle(u"none"), -1);
  // The top byte of a colour is its alpha, and a style whose alpha is 0 is refused.
  EXPECT_DEATH(FrameDefineTextStyle(1, 0, 0, 0x00FFFFFF, nullptr), "color.a != 0");
  EXPECT_DEATH(FrameFindTextStyle(nullptr), "textMlFontTag");
  FrameClearTextStyles();
  EXPECT_EQ(FrameGetTextStyle(5)->color, 0xFFFFFFFFu);  // the built-in default

  uint32_t frame = FrameCreate(Root(), 0, 1, FrProcA, nullptr, nullptr);
  g_frLog.clear();
  // The table is empty since the clear above, yet the frame keeps index 3: an index is stored as
  // given, not checked against the styles defined.
  FrameSetTextStyle(frame, 3);
  EXPECT_EQ(FrameGetTextStyleIndex(frame), 3);
  EXPECT_EQ(FrTrace(frame, {FRAME_MSG_TEXT_STYLE}), "A53");
  // Children start with their parent's style.
  uint32_t child = FrameCreate(frame, 0, 1, FrProcA, nullptr, nullptr);
  EXPECT_EQ(FrameGetTextStyleIndex(child), 3);
}

// A decoder the test drives: it keeps every request and answers only when
// told, in the order told (or at once, as the text decoder does when every
// string is cached). It notes cancellations but answers cancelled requests
// anyway, as a decoder that lost a race would, so that whatever a frame
// hears is the frame layer's doing. The decoded text is the coded string.
struct FakeRequest {
  // Its own copy of the string, so an answer can be given long after the caller's string has gone.
  std::u16string coded;
  TextResultFunc resultFunc;
  // The id the frame layer queued the decode with, handed back unchanged in the answer.
  uint32_t param;
  bool cancelled;
};
// In the order of the decode calls; the tests name a request by its index here. Answered and
// cancelled requests stay, so the indexes hold and a request can be answered again.
std::vector<FakeRequest> s_fakeRequests;
bool s_fakeAnswerAtOnce;

void FakeAnswer(size_t index) {
  // A copy: the answer may queue another request.
  FakeRequest request = s_fakeRequests.at(index);
  request.resultFunc(request.param, request.coded.c_str());
}

void FakeDecode(const char16_t *codedString, TextResultFunc resultFunc, uint32_t param) {
  // Stored before any answer, because FakeAnswer reads the request back from the list. With
  // s_fakeAnswerAtOnce set, the result function then runs inside this call, while
  // FrameSetCodedText is still waiting for it.
  s_fakeRequests.push_back({codedString, resultFunc, param, false});
  if (s_fakeAnswerAtOnce)
    FakeAnswer(s_fakeRequests.size() - 1);
}

void FakeCancel(TextResultFunc resultFunc, uint32_t param) {
  for (FakeRequest &request : s_fakeRequests) {
    // A request is known by function and parameter together, the pair it was queued with.
    if (request.resultFunc == resultFunc && request.param == param)
      request.cancelled = true;
  }
}

const FrameTextDecoderProcs FAKE_DECODER = {FakeDecode, FakeCancel};

// Logs every FRAME_MSG_DECODED_TEXT as "frame:key:text".
class FrameCodedTextBase : public FrameFixture {
protected:
  void SetUp() override {
    FrameFixture::SetUp();
    g_frScript = [this](char, const FrameMsgHdr *hdr, void *param, void *, int32_t *) {
      if (hdr->msgId == FRAME_MSG_DECODED_TEXT) {
        auto *decoded = static_cast<FrameDecodedText *>(param);
        m_got.push_back(Got(hdr->frameId, decoded->key, decoded->text));
      }
      return false;
    };
  }
  // Used for the messages that arrive and for the expected values, so both have one form. Each
  // character is cut to a char, which suits only plain ASCII test text.
  static std::string Got(uint32_t frame, uint32_t key, const char16_t *text) {
    std::string line = std::to_string(frame) + ":" + std::to_string(key) + ":";
    for (; *text; ++text)
      line += (char)*text;
    return line;
  }
  std::vector<std::string> m_got;
};

class FrameCodedText : public FrameCodedTextBase {
protected:
  void SetUp() override {
    FrameCodedTextBase::SetUp();
    // The list and the flag are globals that outlive a test, so they are reset before the fake
    // decoder can be called.
    s_fakeRequests.clear();
    s_fakeAnswerAtOnce = false;
    FrameTextSetDecoder(&FAKE_DECODER);
  }
  void TearDown() override {
    // The frames go while the fake decoder is still installed, so a cancellation this causes
    // reaches the decoder that took the request. Only then does null bring back the text decoder.
    FrameFixture::TearDown();
    FrameTextSetDecoder(nullptr);
  }
  std::vector<bool> Cancelled() const {
    std::vector<bool> cancelled;
    for (const FakeRequest &request : s_fakeRequests)
      cancelled.push_back(request.cancelled);
    return cancelled;
  }
};

TEST_F(FrameCodedText, OnlyTheLastRequestOfAKeyIsDelivered) {
  // Requests 0 and 1 share key 7; 2 is key 8.
  struct Case {
    std::vector<size_t> answers;
    std::vector<std::string> got;  // key:text in order
  } cases[] = {
      {{0, 1, 2}, {"7:second", "8:first"}},
      {{2, 1, 0}, {"8:first", "7:second"}},
      {{1, 0, 2}, {"7:second", "8:first"}},
      // An answer given twice is heard once.
      {{2, 2, 0, 1, 1, 0}, {"8:first", "7:second"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answers));
    s_fakeRequests.clear();
    m_got.clear();
    uint32_t frame = FrameCreate(Root(), 0, 1, FrProcA, nullptr, nullptr);
    FrameSetCodedText(frame, u"first", 7);
    FrameSetCodedText(frame, u"second", 7);
    FrameSetCodedText(frame, u"first", 8);
    EXPECT_TRUE(m_got.empty());
    // Asking again with key 7 cancelled request 0 at once; key 8 is separate, though its string is
    // the same as that of request 0.
    EXPECT_EQ(Cancelled(), (std::vector<bool>{true, false, false}));
    // In the last case the first 2 delivers and the second finds its id gone. Request 0 lost its
    // id when it was cancelled, then 1 delivers once, and the final 1 and 0 are ignored.
    for (size_t index : c.answers)
      FakeAnswer(index);
    // The frame's id is known only once it is created, so it is put in front here.
    std::vector<std::string> expect;
    for (const std::string &got : c.got)
      expect.push_back(std::to_string(frame) + ":" + got);
    EXPECT_EQ(m_got, expect);
    FrameDestroy(frame);
  }
  uint32_t frame = FrameCreate(Root(), 0, 1, FrProcA, nullptr, nullptr);
  EXPECT_DEATH(FrameSetCodedText(frame, nullptr, 1), "string");
}

TEST_F(FrameCodedText, AnAnswerBeforeDecodeReturnsIsDelivered) {
  uint32_t frame = FrameCreate(Root(), 0, 1, FrProcA, nullptr, nullptr);
  // The answer now comes from inside decode, which works only because FrameSetCodedText records
  // the request before it calls the decoder.
  s_fakeAnswerAtOnce = true;
  FrameSetCodedText(frame, u"first", 7);
  EXPECT_EQ(m_got, (std::vector<std::string>{Got(frame, 7, u"first")}));
  // The answered request is done with: the next one of its key cancels nothing.
  s_fakeAnswerAtOnce = false;
  FrameSetCodedText(frame, u"second", 7);
  EXPECT_EQ(Cancelled(), (std::vector<bool>{false, false}));
  FakeAnswer(1);
  EXPECT_EQ(m_got.back(), Got(frame, 7, u"second"));
}

TEST_F(FrameCodedText, ADestroyedFrameHearsNothing) {
  uint32_t keeper = FrameCreate(Root(), 0, 1, FrProcA, nullptr, nullptr);
  uint32_t doomed = FrameCreate(Root(), 0, 2, FrProcA, nullptr, nullptr);
  FrameSetCodedText(keeper, u"kept", 1);
  FrameSetCodedText(doomed, u"lost", 1);
  FrameSetCodedText(doomed, u"lost too", 2);
  FrameDestroy(doomed);
  // Requests 1 and 2 belong to the destroyed frame. Request 0 stands although it has the same key
  // as 1, since a key counts only within its frame.
  EXPECT_EQ(Cancelled(), (std::vector<bool>{false, true, true}));
  // The id goes to the next frame, which asks with the same key.
  IdMgrFlushReleased();
  uint32_t heir = FrameCreate(Root(), 0, 3, FrProcA, nullptr, nullptr);
  // The checks below mean something only if the id really was reused.
  ASSERT_EQ(heir, doomed);
  FrameSetCodedText(heir, u"new", 1);
  // These late answers carry the old request ids, which are forgotten. Frame id and key alone
  // would match the new frame and hand it "lost".
  FakeAnswer(1);
  FakeAnswer(2);
  EXPECT_TRUE(m_got.empty());
  FakeAnswer(3);
  FakeAnswer(0);
  EXPECT_EQ(m_got, (std::vector<std::string>{Got(heir, 1, u"new"), Got(keeper, 1, u"kept")}));
}

// The text decoder behind the seam, over string files the kit writes.
class FrameCodedTextDecoder : public FrameCodedTextBase {
protected:
  void SetUp() override {
    FrameCodedTextBase::SetUp();
    m_prop = PropContextCreate(0);
    PropContextSet(m_prop);
    // String 5 is the one the test asks for.
    m_table.Set(0, 5, u"first");
    // A fresh folder: no string of it is cached, and a copy of the test
    // running beside this one writes files of its own.
    std::vector<std::u16string> paths =
        m_table.WriteFiles(m_folder.Native() + "/", 0, 1, UI_STRING_UTF16);
    // The download function does nothing: the string has to come from the files just written.
    TextSetDownloadFunc([](uint32_t) {}, 1024);
    // The pointers lead into paths, which must stay unchanged until the language files are set.
    std::vector<const char16_t *> list;
    for (const std::u16string &path : paths)
      list.push_back(path.c_str());
    TextSetLanguageFiles(0, (uint32_t)list.size(), list.data());
    TextSetLanguage(0);
  }
  void TearDown() override {
    // The frames go while the property context is still set; it is then unset before it is
    // destroyed, so it is never current after its end.
    FrameFixture::TearDown();
    PropContextSet(nullptr);
    PropContextDestroy(m_prop);
  }
  ScratchFolder m_folder;
  PropContext *m_prop = nullptr;
  UiStringTable m_table;
};

TEST_F(FrameCodedTextDecoder, DeliversTheDecodedString) {
  // String 5 is coded as 256 + 5 = 261, and a 0 ends the coded string.
  const char16_t coded[] = {256 + 5, 0};
  uint32_t frame = FrameCreate(Root(), 0, 1, FrProcA, nullptr, nullptr);
  FrameSetCodedText(frame, coded, 4);
  // The test pumps TextUpdate itself on each try, until the message arrives or the wait gives up.
  EXPECT_TRUE(WaitUntil([&] {
    TextUpdate(32);
    return !m_got.empty();
  }));
  EXPECT_EQ(m_got, (std::vector<std::string>{Got(frame, 4, u"first")}));
}

}  // namespace
