/*
 * Checks the reading window by listening to what it asks of itself while drawing. ReadSpyProc is
 * stacked on the window as an extra class, notes each text and content request in g_readHeard and
 * passes it on, so the window still draws normally. Set sends numbered strings, clears the notes
 * and steps the rig, which leaves just that step's drawing to compare.
 */
#include "engine/controls/ctlimeread.h"

#include <string>
#include <vector>

#include "engine/controls/ctlbtn_test.h"
#include "base/rtl/handle.h"
#include "engine/frame/frfont.h"

namespace {

// What the reading window asks of itself while drawing.
struct ReadHeard {
  // Holds copies, since the record's text pointer leads into the window's own storage, which the
  // next set rewrites.
  std::vector<std::u16string> texts;
  std::vector<FrameRect> rects;
  std::vector<uint32_t> flags;
  // A highlight, kind 1 on layer 4, is noted as 104.
  std::vector<uint32_t> requests;  // kind * 100 + layer
};
ReadHeard g_readHeard;

int32_t ReadSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == CTL_IMEREAD_MSG_DRAW_TEXT) {
    auto *rec = (const FrameTextContentRec *)param;
    g_readHeard.texts.emplace_back(rec->text, rec->length);
    g_readHeard.rects.push_back(rec->rect);
    g_readHeard.flags.push_back(rec->alignFlags);
  } else if (hdr->msgId == FRAME_MSG_CONTENT_REQUEST) {
    auto *rec = (const FrameContentRequest *)param;
    g_readHeard.requests.push_back(rec->kind * 100 + rec->layer);
  }
  return FrameDefProc(hdr, param, extra);
}

class CtlImeReadingTest : public CtlRigTest {
protected:
  uint32_t MakeReading(FramePoint size = {300, 120}) {
    uint32_t w = Make(CtlImeReadingProc, 0, 4, nullptr, {10, 10}, size);
    // Added after the window's own class, so the spy sees each message before the window handles
    // it.
    FrameAddClass(w, ReadSpyProc, 0);
    m_rig->Step(16);
    g_readHeard = {};
    return w;
  }
  void Set(uint32_t w, uint32_t horizontal, uint32_t count, int32_t selection) {
    m_strings.clear();
    for (uint32_t i = 0; i < count; ++i) {
      for (char ch : "r" + std::to_string(i))
        m_strings += (char16_t)ch;
      m_strings += u'\0';
    }
    CtlImeReadingRec rec = {horizontal, count, selection, 0, m_strings.data()};
    CtlImeReadingSet(w, &rec);
    // Cleared between sending and stepping, so anything heard earlier cannot mix with this
    // drawing.
    g_readHeard = {};
    m_rig->Step(16);
  }
  std::u16string m_strings;
};

TEST_F(CtlImeReadingTest, ARowShowsAtMostTwentyStringsSideBySide) {
  uint32_t w = MakeReading();
  Set(w, 1, 25, -1);
  ASSERT_EQ(g_readHeard.texts.size(), 20u);
  EXPECT_EQ(g_readHeard.texts[0], u"r0");
  EXPECT_EQ(g_readHeard.texts[19], u"r19");
  for (size_t i = 1; i < 20; ++i) {
    SCOPED_TRACE(i);
    // 0x14 is the single-line bit 0x10, which stacked strings use alone, plus 0x4 for vertical
    // centring.
    EXPECT_EQ(g_readHeard.flags[i], 0x14u);
    EXPECT_EQ(g_readHeard.rects[i].x0, g_readHeard.rects[i - 1].x1 + 3);
  }
  // No highlight in a row.
  for (uint32_t r : g_readHeard.requests)
    EXPECT_NE(r / 100, 1u);
}

TEST_F(CtlImeReadingTest, StackedStringsRunDownwardWithTheSelectionHighlighted) {
  uint32_t w = MakeReading();
  struct Case {
    int32_t selection;
    // With three strings the valid indices are 0 to 2, so 3 checks the first one past the end.
    bool highlighted;
  } cases[] = {{1, true}, {-1, false}, {3, false}, {7, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.selection);
    Set(w, 0, 3, c.selection);
    ASSERT_EQ(g_readHeard.texts.size(), 3u);
    EXPECT_EQ(g_readHeard.flags[0], 0x10u);
    // Y grows upward, so the second string's top edge y1 lies 2 below the first one's bottom edge
    // y0.
    EXPECT_EQ(g_readHeard.rects[1].y1, g_readHeard.rects[0].y0 - 2);
    EXPECT_EQ(g_readHeard.rects[2].y1, g_readHeard.rects[1].y0 - 2);
    int highlights = 0;
    for (uint32_t r : g_readHeard.requests)
      highlights += r == 104;
    EXPECT_EQ(highlights, c.highlighted ? 1 : 0);
  }
}

TEST_F(CtlImeReadingTest, MeasureLeavesRoomForFourLines) {
  uint32_t w = MakeReading();
  float line = FrameGetFontHeight(w);
  ASSERT_GT(line, 0);
  Set(w, 0, 1, 0);
  FramePoint one;
  // The zero height offered here counts as unlimited.
  FrameMeasure(&one, w, {0, 0});
  // One string of one line, three more lines and 6, inside the insets.
  EXPECT_NEAR(one.y, line * 4 + 6 + 4, 0.01);
  Set(w, 0, 5, 0);
  FramePoint five;
  FrameMeasure(&five, w, {0, 0});
  // Five lines, four gaps of 2 and 4 for the insets; from four strings on no spare room is added.
  EXPECT_NEAR(five.y, line * 5 + 2 * 4 + 4, 0.01);
  Set(w, 1, 2, 0);
  FramePoint row;
  FrameMeasure(&row, w, {0, 0});
  EXPECT_NEAR(row.y, line + 4, 0.01);
}

// Asks the window for content of kinds 0, 2, 1 and 9 while it draws.
std::vector<bool> g_readDrawn;
int32_t ReadAskProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  int32_t result = FrameDefProc(hdr, param, extra);
  // Bit 0x10 is layer 4, the layer the requests below are made for.
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 0x10)) {
    for (uint32_t kind : {0u, 2u, 1u, 9u}) {
      HGrModel model = nullptr;
      FrameContentAddRequest(hdr->frameId, kind, 0, {0, 0, 10, 10}, 4, &model);
      // A model comes back only if the window answered the request with content.
      g_readDrawn.push_back(model != nullptr);
      HandleCloseSafe(model);
    }
  }
  return result;
}

TEST_F(CtlImeReadingTest, OnlyTheTwoKnownRequestsDraw) {
  uint32_t w = MakeReading();
  FrameAddClass(w, ReadAskProc, 0);
  g_readDrawn.clear();
  Set(w, 0, 2, 0);
  // Kinds 0 and 1 are answered, 2 and 9 are not. Exactly four results also means that the window
  // drew this layer once during the step.
  EXPECT_EQ(g_readDrawn, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
