#include "engine/controls/ctlautoedit.h"

#include "engine/controls/ctledit_test.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"

namespace {

// Candidates are coded strings: here literals, back to back, each with its
// terminator.
std::u16string AcCoded(std::initializer_list<std::u16string> texts) {
  std::u16string out;
  for (const std::u16string &text : texts)
    out += (text.empty() ? u"" : u"\x03" + text + u"\x01") + std::u16string(1, 0);
  return out;
}

const std::u16string AC_FRUIT = AcCoded({u"Apple", u"apricot", u"Banana"});

void AcSet(uint32_t edit, const std::u16string &set) {
  CtlEditAutoCompleteSetCandidates(edit, set.data(), (uint32_t)set.size());
}

class CtlAutoEditTest : public CtlEditTest {
protected:
  uint32_t MakeAuto(uint32_t style = 0) {
    uint32_t edit = MakeEdit(style, 0, CtlEditAutoCompleteProc);
    FrameSetRect(edit, {10, 200}, {200, 30});
    AcSet(edit, AC_FRUIT);
    m_rig->Step(16);
    return edit;
  }
  // Types, then lets the list's items take their texts in.
  void TypeAndDecode(const std::u16string &text) {
    Type(text);
    Decode();
    m_rig->Step(16);
  }
  std::string Shown(uint32_t list) {
    std::string out;
    for (uint32_t code = 0; code < 3; ++code)
      if (CtlFrameListGetItemFrameId(list, code))
        out += CtlFrameListIsItemShown(list, code) ? "1" : "0";
      else
        out += "-";
    return out;
  }
};

// Typing a, p shows Apple and apricot and completes to the first with its
// tail selected; the next letter replaces the tail; Backspace completes
// nothing.
TEST_F(CtlAutoEditTest, TypingCompletesWithTheFirstShownCandidate) {
  uint32_t edit = MakeAuto();
  EXPECT_EQ(FrameGetChild(edit, 0), 0u);
  TypeAndDecode(u"a");
  uint32_t list = FrameGetChild(edit, 0);
  ASSERT_NE(list, 0u);
  TypeAndDecode(u"p");
  EXPECT_EQ(Shown(list), "110");
  EXPECT_EQ(Text(edit), "Apple");
  Type(u"r");
  EXPECT_EQ(Text(edit), "apricot");
  EXPECT_EQ(Shown(list), "010");
  Press({VK_BACK});  // the selected tail goes; no completion
  EXPECT_EQ(Text(edit), "apr");
  Press({VK_BACK});
  EXPECT_EQ(Text(edit), "ap");
  EXPECT_EQ(Shown(list), "110");

  // Emptied, the list closes.
  Press({VK_BACK});
  Press({VK_BACK});
  EXPECT_EQ(Text(edit), "");
  EXPECT_EQ(FrameGetChild(edit, 0), 0u);
}

// The arrows walk the shown items, the edit showing each; past the last
// the typed text comes back.
TEST_F(CtlAutoEditTest, ArrowsPickACandidateAndComeBackToTheTypedText) {
  uint32_t edit = MakeAuto();
  TypeAndDecode(u"a");
  uint32_t list = FrameGetChild(edit, 0);
  TypeAndDecode(u"p");
  Press({VK_BACK});  // the completion's own case stays
  EXPECT_EQ(Text(edit), "Ap");
  Press({VK_DOWN});
  EXPECT_EQ(Text(edit), "Apple");
  Press({VK_DOWN});
  EXPECT_EQ(Text(edit), "apricot");
  uint32_t selected = 99;
  EXPECT_TRUE(CtlFrameListGetSelection(list, &selected));
  EXPECT_EQ(selected, 1u);
  Press({VK_DOWN});
  EXPECT_EQ(Text(edit), "Ap");
  EXPECT_FALSE(CtlFrameListGetSelection(list, &selected));
  Press({VK_UP});
  EXPECT_EQ(Text(edit), "apricot");

  // A click on an item takes its text, selects it all and closes the list.
  FrameRect rect;
  CtlFrameListGetItemRect(list, 0, &rect);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  WinPoint p = m_rig->UiToPixel((rect.x0 + rect.x1) / 2 / screen.x,
                                (rect.y0 + rect.y1) / 2 / screen.y);
  m_rig->MouseMove(p.x, p.y);
  m_rig->Step(16);
  m_rig->Click(0, p.x, p.y);
  m_rig->Step(16);
  m_rig->Step(16);
  EXPECT_EQ(Text(edit), "Apple");
  EXPECT_EQ(FrameGetChild(edit, 0), 0u);
  Type(u"Z");  // everything was selected
  EXPECT_EQ(Text(edit), "Z");
}

TEST_F(CtlAutoEditTest, ANewCandidateSetKeepsWhatItNamesAgain) {
  uint32_t edit = MakeAuto(CTL_EDITAC_STYLE_LIST_ON_FOCUS);
  uint32_t list = FrameGetChild(edit, 0);
  ASSERT_NE(list, 0u) << "open on focus";
  uint32_t apple = CtlFrameListGetItemFrameId(list, 0);
  Decode();
  m_rig->Step(16);
  AcSet(edit, AC_FRUIT);
  EXPECT_EQ(CtlFrameListGetItemFrameId(list, 0), apple);
  EXPECT_EQ(Shown(list), "111");
  // Case does not make another candidate; a set without Banana drops it.
  AcSet(edit, AcCoded({u"APPLE", u"apricot", u"", u"cherry"}));
  EXPECT_EQ(CtlFrameListGetItemFrameId(list, 0), apple);
  EXPECT_EQ(CtlFrameListGetItemFrameId(list, 2), 0u);
  EXPECT_NE(CtlFrameListGetItemFrameId(list, 3), 0u);
  // The last string may lack its terminator.
  std::u16string cut = AcCoded({u"kiwi"});
  AcSet(edit, cut.substr(0, cut.size() - 1));
  EXPECT_EQ(CtlFrameListGetItemFrameId(list, 0), 0u);
  EXPECT_NE(CtlFrameListGetItemFrameId(list, 4), 0u);

  // Under the edit, as wide; losing the focus closes it.
  m_rig->Step(16);
  FramePoint pos, size;
  FrameGetPlacement(list, &pos, &size, nullptr, nullptr);
  EXPECT_FLOAT_EQ(pos.y + size.y, 0);
  EXPECT_FLOAT_EQ(size.x, 200);
  FrameSetFocus(0);
  m_rig->Step(16);
  EXPECT_EQ(FrameGetChild(edit, 0), 0u);
}

}  // namespace
