/*
 * Drives the markup control on the test rig and checks the text it shows, the children it creates
 * and the notices its parent gets. A text is put in the string table under a coded unit and
 * reaches the control only when Decode() delivers it; a step of the rig then lays out and draws.
 * Tests call CtlHeard() just before an action, to leave only what follows it in the log.
 */
#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltextbtn.h"

namespace {

// Casts each unit to a char, so it suits plain ASCII only; null gives an empty string.
std::string Narrow(const char16_t *s) {
  std::string out;
  for (; s && *s; ++s)
    out += (char)*s;
  return out;
}

std::string Shown(uint32_t frame) {
  TArray<char16_t> text;
  CtlTextMlGetText(frame, &text);
  return Narrow(text.Ptr());
}

// The codes 1 and 2 that the tests pass in repeat CHILD_IMAGE and CHILD_LINK from the control and
// must change with them.
std::vector<uint32_t> Children(uint32_t frame, int32_t code) {
  std::vector<uint32_t> out;
  for (uint32_t c = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, c))
    if (FrameGetCode(c) == code)
      out.push_back(c);
  return out;
}

// The last link list a parent was sent.
std::vector<std::pair<uint32_t, std::string>> g_links;
int g_linkLists = 0;

// Copies the links out, because the control frees their texts before it builds the next list, then
// hands the message on to the usual parent procedure.
int32_t LinkParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *rec = (const FrameNotifyRec *)param;
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && rec->notifyId == CTLML_NOTIFY_LINKS) {
    ++g_linkLists;
    g_links.clear();
    auto *list = (const CtlTextMlLinkList *)rec->a;
    for (uint32_t i = 0; i < list->count; ++i)
      g_links.push_back({list->links[i].anchorId, Narrow(list->links[i].text)});
  }
  return CtlParentProc(hdr, param, extra);
}

class CtlTextMlTest : public CtlRigTest {
protected:
  // Sets the same text in both table languages. Decode() comes before the step, so the children
  // exist when the test looks for them.
  uint32_t MakeMl(uint32_t style, const char16_t *text, FramePoint size = {200, 100}) {
    m_table.Set(0, 6, text);
    m_table.Set(1, 6, text);
    uint32_t ml = Make(CtlTextMlProc, style, 3, m_coded6, {10, 10}, size);
    Decode();
    m_rig->Step(16);
    return ml;
  }
  const char16_t m_coded6[2] = {UI_WORD_VALUE_BASE + 6, 0};
};

TEST_F(CtlTextMlTest, TextArrivesDecodedAndRedecodes) {
  uint32_t ml = Make(CtlTextMlProc, 0, 3, m_coded);
  EXPECT_EQ(Shown(ml), "");
  TArray<char16_t> coded;
  FrameSendMessage(ml, CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
  // One coded unit and its terminator.
  EXPECT_EQ(coded.Count(), 2u);
  Decode();
  EXPECT_EQ(Shown(ml), "Hello");
  EXPECT_EQ(CtlHeard("notify"), "notify 3:9 0");
  FrameSendMessage(ml, CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
  EXPECT_EQ(coded.Count(), 2u);

  // The scale message makes the control drop its text and ask again, now in the other language.
  UiTextGetSeam()->setLanguage(1);
  FrameSetUiScale(0, 0x3);
  EXPECT_EQ(Shown(ml), "");
  Decode();
  EXPECT_EQ(Shown(ml), "Bonjour");

  // With the re-decode flag the parent may edit each decoded text.
  CtlTextMlRefreshText(ml);
  EXPECT_EQ(m_table.Pending(), 0u);
  CtlTextMlSetRedecode(ml, true);
  CtlHeard();
  CtlTextMlRefreshText(ml);
  Decode();
  // The edit notice, 8, comes before the decoded notice, 9.
  EXPECT_EQ(CtlHeard("notify"), "notify 3:8 0; notify 3:9 0");
  EXPECT_EQ(Shown(ml), "Bonjour");
}

TEST_F(CtlTextMlTest, SameColourTwiceDoesNotRelayout) {
  uint32_t ml = MakeMl(0, u"some <c=#ff0000>red</c> text");
  CtlHeard();
  CtlTextMlSetColor(ml, 0xFF00FF00);
  m_rig->Step(16);
  EXPECT_EQ(CtlHeard(), "layout; draw");
  CtlTextMlSetColor(ml, 0xFF00FF00);
  // 0 is the format the control already has, so this is no change either.
  CtlTextMlSetFormat(ml, 0);
  m_rig->Step(16);
  EXPECT_EQ(CtlHeard(), "");
  CtlTextMlSetAltColor(ml, 0xFF000001);
  m_rig->Step(16);
  EXPECT_EQ(CtlHeard(), "layout; draw");
}

TEST_F(CtlTextMlTest, WrappedLinkMakesOneButtonPerLine) {
  uint32_t ml = MakeMl(0, u"go <a=4 text=target>alpha beta gamma delta epsilon zeta</a> end",
                       {90, 200});
  std::vector<uint32_t> buttons = Children(ml, 2);
  ASSERT_GE(buttons.size(), 2u);
  char16_t joined[128];
  CtlTextMlAnchorQuery query = {4, 128};
  FrameSendMessage(ml, CTLML_MSG_GET_LINK_TEXT, &query, joined);
  std::string all = Narrow(joined), expect = "alphabetagammadeltaepsilonzeta";
  // Spaces are left out of the comparison, as a line break may fall on one.
  all.erase(std::remove(all.begin(), all.end(), ' '), all.end());
  EXPECT_EQ(all, expect);
  FrameSendMessage(ml, CTLML_MSG_GET_LINK_PARAM, &query, joined);
  EXPECT_EQ(Narrow(joined), "target");
  // A short buffer is cut, not overrun.
  char16_t small[6] = {1, 1, 1, 1, 1, 1};
  // 5 counts the terminator: four characters, the terminator in small[4], and small[5] untouched.
  CtlTextMlAnchorQuery shortQuery = {4, 5};
  FrameSendMessage(ml, CTLML_MSG_GET_LINK_TEXT, &shortQuery, small);
  EXPECT_EQ(small[4], 0);
  EXPECT_EQ(small[5], 1);

  // A click on a piece names the anchor.
  CtlHeard();
  CtlTextBtnClick(buttons[1]);
  EXPECT_EQ(CtlHeard("notify 3"), "notify 3:7 4");
}

TEST_F(CtlTextMlTest, ReportedLinksGoToTheParentOncePerText) {
  // The parent is swapped before MakeMl, so it already listens when the first list goes out.
  FrameDestroy(m_parent);
  m_parent = FrameCreate(0, 0, 1, LinkParentProc, nullptr, nullptr);
  FrameSetRect(m_parent, {0, 0}, {400, 300});
  g_linkLists = 0;
  uint32_t ml = MakeMl(CTLML_STYLE_REPORT_LINKS, u"a <a=1>one</a> b <a=2>two</a>");
  EXPECT_TRUE(Children(ml, 2).empty());
  EXPECT_EQ(g_linkLists, 1);
  ASSERT_EQ(g_links.size(), 2u);
  EXPECT_EQ(g_links[0], (std::pair<uint32_t, std::string>{1, "one"}));
  EXPECT_EQ(g_links[1], (std::pair<uint32_t, std::string>{2, "two"}));
  m_rig->Run(200, 60);
  EXPECT_EQ(g_linkLists, 1);
}

TEST_F(CtlTextMlTest, ClickOnAnImageInsideALinkNotifiesItsAnchor) {
  m_table.Set(0, 6, u"<a=5><img=0 size=(20,20)></a>text");
  uint32_t ml = Make(CtlTextMlProc, 0, 3, nullptr, {10, 10}, {200, 100});
  const char16_t *files[] = {u"nothing.tga"};
  CtlTextMlImagesMsg msg = {m_coded6, 1, files};
  FrameSendMessage(ml, CTLML_MSG_SET_CODED_TEXT_IMAGES, &msg, nullptr);
  Decode();
  m_rig->Step(16);
  std::vector<uint32_t> images = Children(ml, 1);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(FrameGetUserData(images[0]), 5u);
  CtlHeard();
  // The image sits at the top left: {0, 80} to {20, 100} of the control.
  Down(20, 100);
  // The control stands at {10, 10}, so the image covers {10, 90} to {30, 110} and (20, 100) is its
  // middle.
  Up(20, 100);
  EXPECT_NE(CtlHeard("notify 3").find("notify 3:7 5"), std::string::npos);
}

TEST_F(CtlTextMlTest, MeasuresItsLaidOutText) {
  uint32_t ml = MakeMl(0, u"one<br>two<br>three");
  FramePoint size;
  // {0, 0} sets no limit, so the breaks alone make the lines.
  FrameMeasure(&size, ml, {0, 0});
  float h = FrameGetFontHeight(ml);
  EXPECT_GT(size.x, 0);
  EXPECT_NEAR(size.y, 3 * h, 1.0f);  // <br> ends a line by the font height
  uint32_t none = Make(CtlTextMlProc, 0, 4, nullptr);
  FrameMeasure(&size, none, {0, 0});
  EXPECT_EQ(size.x, 0);
  EXPECT_EQ(size.y, 0);
}

}  // namespace
