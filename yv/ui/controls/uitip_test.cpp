/*
 * Creates both kinds of tip as ordinary child frames and checks the coded text their markup child
 * holds. The fixed-text tip is measured under several widths to show that it wraps within its
 * style's limit. The factory tip gets a content object that counts its calls in a global record,
 * so building, rebuilding on broadcasts and destruction can each be checked. Missing arguments are
 * checked last, as fatal errors.
 */
#include "yv/ui/controls/uitip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/controls/ctlml.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

class UiTipTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // Entry 900 is the one that CODED refers to, so it must be in the table before a tip is
    // decoded.
    m_table.Set(0, 900, LONG_TEXT);
  }
  static constexpr const char16_t *LONG_TEXT =
      u"A tooltip with a long line of text that has to wrap somewhere, because no tip may grow "
      u"wider than its limit: the words go on and on, well past what two hundred or four hundred "
      u"units can hold on one line, and even past six hundred units of width in the widest tip.";
  // One coded word and the terminator that the text tip needs to find its end.
  const char16_t CODED[2] = {(char16_t)(UI_WORD_VALUE_BASE + 900), 0};

  // Decoding is not finished by creating the tip; the text update and the frame loop take turns
  // for a few rounds before sizes are measured.
  void Decode() {
    for (int i = 0; i < 3; ++i) {
      UiTextGetSeam()->update(16);
      Steps(1);
    }
  }
  std::u16string CodedTextOf(uint32_t tip) {
    TArray<char16_t> text;
    FrameSendMessage(FrameGetChild(tip, 0), CTLML_MSG_GET_CODED_TEXT, nullptr, &text);
    // Drops one trailing terminator if the array has it, so the result compares equal to a plain
    // string.
    return std::u16string(text.Ptr(), text.Count() && !text[text.Count() - 1] ? text.Count() - 1
                                                                              : text.Count());
  }
};

TEST_F(UiTipTest, TextTipWrapsWithinTheLimitOfItsStyle) {
  const struct {
    uint32_t style;
    float offered, limit;
  } CASES[] = {
      {UI_TIP_STYLE_NARROW, 400, 200},
      {UI_TIP_STYLE_WIDE, 800, 600},
      {0, 800, 400},
      {0, 300, 300},  // the offer is smaller than the limit
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << ", " << c.offered << " offered");
    uint32_t tip = FrameCreate(m_parent, c.style, 5, UiTipTextProc, (void *)CODED, nullptr);
    Decode();
    EXPECT_EQ(CodedTextOf(tip), std::u16string(CODED));
    FramePoint size = {};
    FrameMeasure(&size, tip, FramePoint{c.offered, 2000});
    // The tooltip frame's insets (7 on either side) come on top.
    EXPECT_LE(size.x, std::min(c.limit + 14, c.offered));
    // The upper bound alone would also accept an empty or undecoded tip; for the narrow style the
    // width must exceed 200 * 0.75 = 150.
    EXPECT_GT(size.x, c.limit * 0.75f) << "the text fills the lines it wraps";
    FramePoint unlimited = {};
    // At 5000 units the width no longer limits the text, which gives the height to compare the
    // wrapped tip with.
    FrameMeasure(&unlimited, FrameGetChild(tip, 0), FramePoint{5000, 2000});
    EXPECT_GT(size.y, unlimited.y) << "wrapped onto more lines";
    FrameDestroy(tip);
  }
}

// Global because the factory is a plain function pointer and the content outlives the call that
// makes it. rebuild is an input: it sets what HandleMessage answers.
struct Counts {
  int built = 0, texts = 0, destroyed = 0;
  bool rebuild = true;
};
Counts g_counts;
constexpr uint32_t MSG_WATCHED = 0x10000990;
constexpr uint32_t MSG_OTHER = 0x10000991;

// Its text names how often it was built.
class CountingContent : public UiTipContent {
public:
  ~CountingContent() override { ++g_counts.destroyed; }
  const char16_t *GetText() override {
    // The count goes up first, so the first text is word 901, the second 902, and the text on show
    // tells which build it came from. m_text keeps the string alive after the return.
    m_text = std::u16string(1, (char16_t)(UI_WORD_VALUE_BASE + 900 + (++g_counts.texts)));
    return m_text.c_str();
  }
  bool HandleMessage(const FrameMsgHdr *hdr, void *, void *) override {
    // Other messages of the tip arrive here as well and must not cause a rebuild, or the counts
    // would drift.
    return hdr->msgId == MSG_WATCHED && g_counts.rebuild;
  }
  void GetMessages(TArray<uint32_t> *messages) override { messages->Add(MSG_WATCHED); }
  std::u16string m_text;
};

// base comes first so that the tip can read the block as a UiTipFactoryCreate and the factory can
// read it as the whole record; the cookie proves that it got the latter.
struct CountingCreate {
  UiTipFactoryCreate base;
  uint32_t cookie;
};

TEST_F(UiTipTest, FactoryTipRebuildsOnItsBroadcastsAndDestroysItsContentOnce) {
  g_counts = {};
  // Captures nothing, which lets the lambda convert to the plain function pointer UiTipFactory.
  CountingCreate create = {{[](const void *block) -> UiTipContent * {
                             EXPECT_EQ(((const CountingCreate *)block)->cookie, 77u);
                             ++g_counts.built;
                             return new CountingContent;
                           }},
                           77};
  uint32_t tip = FrameCreate(m_parent, 0, 5, UiTipFactoryProc, &create, nullptr);
  EXPECT_EQ(g_counts.built, 1);
  EXPECT_EQ(CodedTextOf(tip), std::u16string(1, (char16_t)(UI_WORD_VALUE_BASE + 901)));

  const struct {
    uint32_t message;
    bool rebuild;
    // The running total after the step: creation made the first text, so the first rebuild brings
    // it to 2.
    int texts;
  } STEPS[] = {
      {MSG_WATCHED, true, 2},
      {MSG_WATCHED, true, 3},
      {MSG_OTHER, true, 3},     // not subscribed: never reaches the tip
      {MSG_WATCHED, false, 3},  // the content says nothing changed
  };
  for (const auto &s : STEPS) {
    SCOPED_TRACE(testing::Message() << std::hex << s.message << " rebuild " << s.rebuild);
    g_counts.rebuild = s.rebuild;
    // The checks follow without a Steps call, so the rebuild has to happen within the broadcast
    // itself.
    FrameBroadcastMessage(s.message, nullptr, nullptr);
    EXPECT_EQ(g_counts.texts, s.texts);
    EXPECT_EQ(CodedTextOf(tip), std::u16string(1, (char16_t)(UI_WORD_VALUE_BASE + 900 + s.texts)));
  }
  EXPECT_EQ(g_counts.destroyed, 0);
  FrameDestroy(tip);
  EXPECT_EQ(g_counts.destroyed, 1);
  // The content is deleted by now, so the count may only stay at 3.
  FrameBroadcastMessage(MSG_WATCHED, nullptr, nullptr);
  EXPECT_EQ(g_counts.texts, 3) << "unsubscribed with the frame";
  EXPECT_EQ(g_counts.built, 1);
}

TEST_F(UiTipTest, MissingArgumentsAreFatal) {
  UiTipFactoryCreate none = {nullptr};
  // EXPECT_DEATH runs its statement in a child process and matches the assertion text, so the
  // fixture goes on unharmed. The last case passes a block, which gets past the first check and
  // fails on the null factory.
  EXPECT_DEATH(FrameCreate(m_parent, 0, 5, UiTipTextProc, nullptr, nullptr), "msg.createParam");
  EXPECT_DEATH(FrameCreate(m_parent, 0, 5, UiTipFactoryProc, nullptr, nullptr), "msg.createParam");
  EXPECT_DEATH(FrameCreate(m_parent, 0, 5, UiTipFactoryProc, &none, nullptr), "createParam.factory");
}

}  // namespace
