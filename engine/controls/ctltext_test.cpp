/*
 * Drives the static text control through its public calls and compares what was heard with an
 * expected string. A spy class on the control logs redraws of the text layer and the parent's
 * procedure logs notifications, both into one shared list, so their order is checked too. Decoding
 * is pumped by hand through Decode, which lets a test look at the control while its text is still
 * undecoded. Reading the list through Heard empties it, so a check covers what came since the last
 * read.
 */
#include "engine/controls/ctltext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/frame/frtext_internal.h"
#include "engine/gr/grdev.h"
#include "testing/ui/uikit.h"
#include "testing/ui/uitext.h"

namespace {

// Logs the text layer's redraws and the control's notifications.
std::vector<std::string> g_heard;

int32_t SpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The layer test keeps redraws of other layers out of the log, as the expected strings count
  // text redraws.
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 0x40))
    g_heard.push_back("draw");
  return FrameDefProc(hdr, param, extra);
}

int32_t ParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *rec = (const FrameNotifyRec *)param;
  // Ids below FRAME_NOTIFY_EX are left out of the log. rec is read only once the message id has
  // matched, since param means something else in other messages.
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && rec->notifyId >= FRAME_NOTIFY_EX) {
    g_heard.push_back("notify " + std::to_string(rec->notifyId) + " " +
                      std::to_string((uintptr_t)rec->a));
  }
  return FrameDefProc(hdr, param, extra);
}

// Stops at the terminator or at the end of the array, so an empty array gives an empty string.
// Units are narrowed to char, so it suits ASCII text.
std::string Text(const TArray<char16_t> &text) {
  std::string out;
  for (uint32_t i = 0; i < text.Count() && text[i]; ++i)
    out += (char)text[i];
  return out;
}

std::string Shown(uint32_t frame) {
  TArray<char16_t> text;
  CtlTextGetText(frame, &text);
  return Text(text);
}

// Joins the log with "; " and clears it. A call whose result is dropped serves to forget what came
// before.
std::string Heard() {
  std::string out;
  for (const std::string &s : g_heard)
    out += (out.empty() ? "" : "; ") + s;
  g_heard.clear();
  return out;
}

class CtlTextTest : public testing::Test {
protected:
  void SetUp() override {
    m_rig = std::make_unique<UiRig>(FrameRigOptions(FrameRigStartDecoding));
    m_table.Set(0, 5, u"Hello");
    m_table.Set(1, 5, u"Bonjour");
    m_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {400, 300});
    // What creating and placing the parent logged is not part of a test.
    g_heard.clear();
  }
  void TearDown() override {
    // The frames go before the rig, and the rig before the string table, which is a member and
    // outlives TearDown.
    FrameDestroy(m_parent);
    m_rig.reset();
  }
  uint32_t Make(uint32_t style, const char16_t *coded) {
    uint32_t frame = FrameCreate(m_parent, style, 2, CtlTextProc, (void *)coded, nullptr);
    FrameSetRect(frame, {10, 10}, {200, 40});
    // Added after creation, so the spy hears nothing of the create message.
    FrameAddClass(frame, SpyProc, 0);
    return frame;
  }
  void Decode() { UiTextGetSeam()->update(16); }

  UiStringTable m_table;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0;
  // One coded unit naming table entry 5, then the terminator: two units in all.
  const char16_t m_coded[2] = {UI_WORD_VALUE_BASE + 5, 0};
};

TEST_F(CtlTextTest, CodedTextShowsOnceDecodedAndAgainInANewLanguage) {
  uint32_t text = Make(0, m_coded);
  EXPECT_EQ(Shown(text), "");
  TArray<char16_t> coded;
  CtlTextGetCodedText(text, &coded);
  EXPECT_EQ(coded.Count(), 2u);
  EXPECT_EQ(coded[0], m_coded[0]);
  Decode();
  EXPECT_EQ(Shown(text), "Hello");
  m_rig->Step(16);
  // The second number is the decode's key, 0 here and 1 after the switch to language 1. The
  // notification comes before the draw because drawing waits for the step.
  EXPECT_EQ(Heard(), "notify 6 0; draw");

  // The language changes: decoded again, and not stacked behind the old.
  UiTextGetSeam()->setLanguage(1);
  FrameSetUiScale(0, 0x3);
  EXPECT_EQ(Shown(text), "");
  Decode();
  EXPECT_EQ(Shown(text), "Bonjour");
  // No step has run since the decode, so no draw is expected yet.
  EXPECT_EQ(Heard(), "notify 6 1");
  CtlTextGetCodedText(text, &coded);
  // Still the unit and its terminator: neither decoded text has leaked into the coded one.
  EXPECT_EQ(coded.Count(), 2u);

  // A plain text is never decoded again.
  CtlTextSetText(text, u"plain");
  FrameSetUiScale(0, 0x3);
  // Nothing waiting in the table shows that no decode was asked for.
  EXPECT_EQ(m_table.Pending(), 0u);
  EXPECT_EQ(Shown(text), "plain");
}

// The late decode must neither replace the plain text nor be notified.
TEST_F(CtlTextTest, PlainTextSetDuringADecodeStands) {
  uint32_t text = Make(0, m_coded);
  CtlTextSetText(text, u"plain");
  Decode();
  EXPECT_EQ(Shown(text), "plain");
  EXPECT_EQ(Heard(), "");
}

TEST_F(CtlTextTest, OnlyRealChangesRedraw) {
  uint32_t text = Make(0, nullptr);
  CtlTextSetText(text, u"abc");
  m_rig->Step(16);
  EXPECT_EQ(Heard(), "draw");
  // The cases run in order on one frame: a "same" case expects nothing because the case before it
  // has already set that value.
  struct Case {
    const char *name;
    std::function<void(uint32_t)> change;
    const char *expect;
  } cases[] = {
      {"new colour", [](uint32_t f) { CtlTextSetColor(f, 0xFFFF0000); }, "draw"},
      {"same colour", [](uint32_t f) { CtlTextSetColor(f, 0xFFFF0000); }, ""},
      {"new layout parameter", [](uint32_t f) { CtlTextSetLayoutParam(f, 2); }, "draw"},
      {"same layout parameter", [](uint32_t f) { CtlTextSetLayoutParam(f, 2); }, ""},
      {"new text", [](uint32_t f) { CtlTextSetText(f, u"abcd"); }, "draw"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.change(text);
    m_rig->Step(16);
    EXPECT_EQ(Heard(), c.expect);
  }
  EXPECT_EQ(CtlTextGetColor(text), 0xFFFF0000u);
}

TEST_F(CtlTextTest, ModelStyleRecoloursWithoutRedrawing) {
  uint32_t text = Make(CTLTEXT_STYLE_MODEL, nullptr);
  CtlTextSetText(text, u"abc");
  m_rig->Step(16);
  Heard();
  const TArray<HGrModel> &models = FrameGetRecord(text)->content.layers[FRAME_CONTENT_LAYER_TEXT];
  // Without a model in the layer the recolouring below would prove nothing.
  ASSERT_GT(models.Count(), 0u);
  CtlTextSetModelColor(text, 0xFF00FF00);
  CtlTextSetModelColor(text, 0xFF00FF00);
  m_rig->Step(16);
  EXPECT_EQ(Heard(), "");
}

// An available size of 0 sets no limit: the words measure as one line at {0, 0} and wrap only when
// given 0.6 of their own width.
TEST_F(CtlTextTest, MeasuresItsText) {
  uint32_t text = Make(0, nullptr);
  uint32_t line = Make(CTLTEXT_STYLE_SINGLE_LINE, nullptr);
  FramePoint size;
  FrameMeasure(&size, text, {0, 0});
  EXPECT_EQ(size.x, 0);
  EXPECT_EQ(size.y, 0);
  FrameMeasure(&size, line, {0, 0});
  EXPECT_EQ(size.x, 0);
  EXPECT_FLOAT_EQ(size.y, FrameGetFontHeight(line));
  CtlTextSetText(text, u"some words");
  FrameMeasure(&size, text, {0, 0});
  EXPECT_GT(size.x, 0);
  EXPECT_FLOAT_EQ(size.y, FrameGetFontHeight(text));
  // Narrower than the text: it wraps onto more lines.
  FramePoint narrow;
  FrameMeasure(&narrow, text, {size.x * 0.6f, 0});
  EXPECT_LE(narrow.x, size.x * 0.6f);
  EXPECT_GT(narrow.y, size.y);
}

using CtlTextDeathTest = CtlTextTest;

TEST_F(CtlTextDeathTest, ModelColourNeedsTheModelStyle) {
  uint32_t text = Make(0, nullptr);
  // gtest runs a death statement in a child process, so the frame is still there for the second
  // one.
  EXPECT_DEATH(CtlTextSetModelColor(text, 1), "CTLTEXT_STYLE_MODEL");
  EXPECT_DEATH(CtlTextSetText(text, nullptr), "text");
}

}  // namespace
