#include <cstring>
#include <vector>

#include "base/os/ime/ime.h"
#include "engine/controls/ctledit_test.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimeread.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctltext.h"
#include "engine/event/event.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frtext.h"

namespace {

// What the edit asked of the classes above it during its draws.
struct EditAsked {
  uint32_t kind;
  FrameRect rect;
  uint32_t layer;
};
std::vector<EditAsked> g_editAsked;
std::vector<std::u16string> g_editTexts;
std::vector<FrameRect> g_editTextRects;
std::vector<std::string> g_editWindows;

int32_t EditContentSpy(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CONTENT_REQUEST && param) {
    auto *r = (const FrameContentRequest *)param;
    g_editAsked.push_back({r->kind, r->rect, r->layer});
  }
  if (hdr->msgId == CTL_EDIT_MSG_TEXT_CONTENT && param) {
    auto *r = (const FrameTextContentRec *)param;
    std::u16string text;
    for (uint32_t i = 0; i < r->length && r->text[i]; ++i)
      text += r->text[i];
    g_editTexts.push_back(text);
    g_editTextRects.push_back(r->rect);
  }
  return FrameDefProc(hdr, param, extra);
}

// A stand-in for the candidate and reading windows: logs its data and
// wants 40 x 20.
int32_t EditFakeWindowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == 70)
    g_editWindows.push_back("data " + std::to_string(FrameGetParent(hdr->frameId) ? 1 : 0));
  if (hdr->msgId == FRAME_MSG_MEASURE && param) {
    FrameDefProc(hdr, param, extra);
    if (auto *rec = (const FrameMeasureRec *)param; rec->desired)
      *rec->desired = {40, 20};
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t EditScrollSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE)
    g_editWindows.push_back("scroll bar");
  return CtlScrollProc(hdr, param, extra);
}

const char16_t *g_editWarningText;

// A skin stacked on the edit: a Caps Lock warning and its own scroll bar.
int32_t EditSkinProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlEditProc;
      return FrameDefProc(hdr, param, extra);
    case CTL_EDIT_MSG_CAPS_WARNING:
      ((CtlEditCapsWarning *)extra)->createParam = (void *)g_editWarningText;
      return 1;
    case CTL_EDIT_MSG_CHILD_PROCS:
      FrameDefProc(hdr, param, extra);
      ((CtlEditChildProcs *)extra)->scrollProc = EditScrollSpyProc;
      return 1;
    default:
      return FrameDefProc(hdr, param, extra);
  }
}

class CtlEditDrawTest : public CtlEditTest {
protected:
  void SetUp() override {
    CtlEditTest::SetUp();
    g_editWarningText = m_coded;
    g_editAsked.clear();
    g_editTexts.clear();
    g_editTextRects.clear();
    g_editWindows.clear();
  }
  void TearDown() override {
    CtlEditSetImeWindowProcs(CtlImeCandProc, CtlImeReadingProc);
    CtlEditTest::TearDown();
  }
  uint32_t Spied(uint32_t edit) {
    FrameAddClass(edit, EditContentSpy, 0);
    FrameContentInvalidate(edit);
    m_rig->Step(16);
    return edit;
  }
  // Redraws and returns the last request of a kind.
  EditAsked Last(uint32_t edit, uint32_t kind) {
    g_editAsked.clear();
    g_editTextRects.clear();
    g_editTexts.clear();
    FrameContentInvalidate(edit);
    m_rig->Step(16);
    EditAsked found = {~0u, {0, 0, 0, 0}, 0};
    for (const EditAsked &a : g_editAsked)
      if (a.kind == kind)
        found = a;
    return found;
  }
  float Width(uint32_t edit, const std::u16string &text) {
    FrameRect rect = {0, 0, 1e6f, 1e6f};
    float size[2] = {0, 0};
    FrameMeasureText(size, edit, text.c_str(), (uint32_t)text.size(), &rect,
                     FRAME_TEXT_SINGLE_LINE, -1, 0, nullptr);
    return size[0];
  }
  std::string Commands() {
    std::string out;
    for (const UiImeCall &call : m_rig->imeCalls)
      if (call.kind == UiImeCall::COMMAND)
        out += std::to_string(call.value[0]) + " ";
    m_rig->imeCalls.clear();
    return out;
  }
};

// A single line wider than its field follows the caret in 80-unit steps
// and never shows empty room past the text's end.
TEST_F(CtlEditDrawTest, ASingleLineScrollsSidewaysInEightyUnitSteps) {
  uint32_t edit = Spied(MakeEdit(0));
  const float width = 192, p = FrameGetPixelSize();
  std::u16string text;
  for (int i = 0; i < 8; ++i)
    text += u"0123456789";
  const float textWidth = Width(edit, text);
  ASSERT_GT(textWidth, width + 100);
  CtlEditSetText(edit, text.c_str());  // caret at the end

  EditAsked caret = Last(edit, 1);
  ASSERT_EQ(g_editTextRects.size(), 1u);
  EXPECT_FLOAT_EQ(g_editTextRects[0].x0, width - textWidth);
  // At the right edge the caret moves in by a pixel.
  EXPECT_FLOAT_EQ(caret.rect.x1, width);
  EXPECT_FLOAT_EQ(caret.rect.x0, width - 2 * p);
  EXPECT_EQ(caret.layer, 7u);

  Press({VK_HOME});
  caret = Last(edit, 1);
  EXPECT_FLOAT_EQ(g_editTextRects[0].x0, 0);
  EXPECT_FLOAT_EQ(caret.rect.x0, 0) << "a caret at x = 0 is drawn a pixel right";
  EXPECT_FLOAT_EQ(caret.rect.x1, 2 * p);

  // A caret just past the right edge scrolls one step, not to the end.
  uint32_t k = 1;
  while (Width(edit, text.substr(0, k)) <= width)
    ++k;
  ASSERT_LT(Width(edit, text.substr(0, k)), width + 80);
  CtlEditSetSelection(edit, k, k);
  Last(edit, 1);
  EXPECT_FLOAT_EQ(g_editTextRects[0].x0, -80);

  // A selection is drawn on layer 8, cut to the field.
  CtlEditSetSelection(edit, k, 0);
  EditAsked selection = Last(edit, 13);
  EXPECT_EQ(selection.layer, 8u);
  EXPECT_FLOAT_EQ(selection.rect.x0, 0);
  EXPECT_FLOAT_EQ(selection.rect.x1, Width(edit, text.substr(0, k)) - 80);

  // A short text snaps back to the left margin.
  CtlEditSetText(edit, u"abc");
  Last(edit, 1);
  EXPECT_FLOAT_EQ(g_editTextRects[0].x0, 0);
  EXPECT_EQ(g_editTexts[0], u"abc");
}

TEST_F(CtlEditDrawTest, APasswordShowsStarsAndHighlightsFollowTheirRuns) {
  uint32_t edit = Spied(MakeEdit(CTL_EDIT_STYLE_PASSWORD));
  CtlEditSetText(edit, u"hunter");
  Last(edit, 0);
  EXPECT_EQ(g_editTexts[0], u"******");

  uint32_t plain = Spied(MakeEdit(0));
  CtlEditSetText(plain, u"abcdef");
  const uint32_t values[] = {0, 1, 1, 0, 9, 9};
  CtlEditCharAttributes attributes = {6, values};
  FrameSendMessage(plain, CTL_EDIT_MSG_SET_CHAR_ATTRIBUTES, &attributes, nullptr);
  Last(plain, 0);
  std::vector<EditAsked> marks;
  for (const EditAsked &a : g_editAsked)
    if (a.layer == 4)
      marks.push_back(a);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].kind, 3u);
  EXPECT_FLOAT_EQ(marks[0].rect.x0, Width(plain, u"a"));
  EXPECT_FLOAT_EQ(marks[0].rect.x1, Width(plain, u"abc"));
  EXPECT_FLOAT_EQ(marks[0].rect.y0, -1);
  EXPECT_EQ(marks[1].kind, 11u);
  EXPECT_FLOAT_EQ(marks[1].rect.x1, Width(plain, u"abcdef"));
}

// The warning comes from the class above when Caps Lock is on at focus or
// when the key is pressed, and fades away (and goes) when it is off.
TEST_F(CtlEditDrawTest, CapsLockWarnsAPasswordFieldThroughTheClassAbove) {
  uint32_t other = MakeEdit(0);
  uint32_t edit = MakeEdit(CTL_EDIT_STYLE_PASSWORD, 0, EditSkinProc);
  FrameSetRect(edit, {100, 100}, {200, 40});  // room on the left for the warning
  EXPECT_EQ(FrameGetChild(edit, 3), 0u);
  m_rig->SetCapsLock(true);
  m_rig->Step(16);
  Press({VK_CAPITAL});
  uint32_t warning = FrameGetChild(edit, 3);
  ASSERT_NE(warning, 0u);
  m_rig->Run(300, 60);
  EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 1);
  // Left of the edit, its top at the edit's lower edge.
  Decode();
  m_rig->Step(16);
  FramePoint pos, size;
  FrameGetPlacement(warning, &pos, &size, nullptr, nullptr);
  EXPECT_GT(size.x, 0);
  EXPECT_FLOAT_EQ(pos.x, -4 - size.x - 16) << size.x << " " << size.y << " " << pos.y;
  EXPECT_FLOAT_EQ(pos.y + size.y, -4);

  Type(u"x");  // typing fades it out
  m_rig->Run(300, 60);
  EXPECT_EQ(FrameGetChild(edit, 3), 0u);

  FrameSetFocus(other);
  m_rig->Step(16);
  FrameSetFocus(edit);  // still on: back at focus
  m_rig->Step(16);
  EXPECT_NE(FrameGetChild(edit, 3), 0u);
  FrameSetFocus(other);
  m_rig->Run(300, 60);
  EXPECT_EQ(FrameGetChild(edit, 3), 0u);

  // Without a class that answers there is no warning.
  uint32_t bare = MakeEdit(CTL_EDIT_STYLE_PASSWORD);
  Press({VK_CAPITAL});
  EXPECT_EQ(FrameGetChild(bare, 3), 0u);
  m_rig->SetCapsLock(false);
  m_rig->Step(16);
}

TEST_F(CtlEditDrawTest, AMultiLineTextThatFitsShowsTheWholeBar) {
  uint32_t edit = MakeEdit(CTL_EDIT_STYLE_MULTILINE, 0, EditSkinProc, {200, 100});
  EXPECT_EQ(g_editWindows, std::vector<std::string>{"scroll bar"}) << "asked of the class above";
  uint32_t bar = FrameGetChild(edit, 0);
  ASSERT_NE(bar, 0u);
  CtlEditSetText(edit, u"one\ntwo\nthree");
  m_rig->Step(16);
  EXPECT_EQ(CtlScrollGetSize(bar), 3u);
  CtlScrollRange range;
  CtlScrollGetRange(bar, &range);
  EXPECT_EQ(range.min, 0);
  EXPECT_EQ(range.max, 2);
  EXPECT_EQ(CtlScrollGetPos(bar), 0);

  uint32_t hidden = MakeEdit(CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_HIDE_SCROLL);
  EXPECT_FALSE(FrameIsVisible(FrameGetChild(hidden, 0)));
}

// Twenty lines in a box that shows a few: the view moves by lines and pages
// with the wheel, the bar, and the caret keys.
TEST_F(CtlEditDrawTest, AMultiLineEditScrollsByLinesAndPages) {
  uint32_t edit = Spied(MakeEdit(CTL_EDIT_STYLE_MULTILINE, 0, CtlEditProc, {200, 100}));
  std::u16string text;
  for (int i = 0; i < 20; ++i)
    text += (i ? u"\nline " : u"line ") + std::u16string(1, u'a' + i);
  CtlEditSetText(edit, text.c_str());
  m_rig->Step(16);
  uint32_t bar = FrameGetChild(edit, 0);
  const float fontHeight = FrameGetFontHeight(edit);
  const int32_t shown = (int32_t)((92 + 2) / (fontHeight + 2));
  ASSERT_GE(shown, 2);
  ASSERT_LT(shown, 10);
  const int32_t last = 20 - shown;
  EXPECT_EQ(CtlScrollGetSize(bar), 1u);
  CtlScrollRange range;
  CtlScrollGetRange(bar, &range);
  EXPECT_EQ(range.max, last);
  auto top = [&] {
    FrameContentInvalidate(edit);
    g_editTexts.clear();
    m_rig->Step(16);
    return g_editTexts.empty() ? std::string() : EditNarrow(g_editTexts.back()).substr(0, 6);
  };
  EXPECT_EQ(top(), "line a");

  WinPoint p = Pixel(100, 60);
  m_rig->Wheel(-120, p.x, p.y);
  m_rig->Step(16);
  EXPECT_EQ(CtlScrollGetPos(bar), 1);
  EXPECT_EQ(top(), "line b");
  m_rig->Wheel(120, p.x, p.y);
  m_rig->Step(16);
  EXPECT_EQ(top(), "line a");

  FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_POSITION, (void *)5, nullptr);
  EXPECT_EQ(top(), "line f");
  EXPECT_EQ(CtlScrollGetPos(bar), 5);
  FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_LINE_PREV, nullptr, nullptr);
  EXPECT_EQ(top(), "line e");
  FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_PAGE_NEXT, nullptr, nullptr);
  top();
  EXPECT_EQ(CtlScrollGetPos(bar), std::min(4 + shown, last));

  // The caret at the start: Page Down moves it and the view a page on.
  Press({VK_CONTROL, VK_HOME});
  EXPECT_EQ(top(), "line a");
  Press({VK_NEXT});
  EXPECT_EQ(CtlScrollGetPos(bar), shown);
  Type(u"P");
  EXPECT_EQ(Text(edit).find(std::string("Pline ") + (char)('a' + shown)), 7u * shown);
  Press({VK_BACK});

  // Down keeps the column; leaving the view scrolls it by a line.
  Press({VK_CONTROL, VK_HOME});
  Press({VK_RIGHT});
  for (int i = 0; i < shown; ++i)
    Press({VK_DOWN});
  EXPECT_EQ(top(), "line b");
  Type(u"D");
  EXPECT_EQ(Text(edit).substr(7u * shown, 8), std::string("lDine ") + (char)('a' + shown) + "\n");
  Press({VK_BACK});
  Press({VK_UP});
  Type(u"U");
  EXPECT_EQ(Text(edit).substr(7u * (shown - 1), 3), "lUi");
  Press({VK_BACK});

  // Page Down at the end of the text does nothing.
  Press({VK_CONTROL, VK_END});
  EXPECT_EQ(CtlScrollGetPos(bar), last);
  Press({VK_NEXT});
  EXPECT_EQ(CtlScrollGetPos(bar), last);
  Type(u"Z");
  EXPECT_EQ(Text(edit).back(), 'Z') << Text(edit);
  // End and Home stay on their line; Enter is a newline and still notifies.
  Press({VK_HOME});
  Type(u"H");
  EXPECT_EQ(Text(edit).substr(Text(edit).size() - 8), "Hline tZ");
  CtlHeard();
  Press({VK_RETURN});
  EXPECT_EQ(CtlHeard("notify"), "notify 3:6 0; notify 3:9 0");
  EXPECT_EQ(Text(edit).substr(Text(edit).size() - 9), "H\nline tZ");
}

// ---- Input method -------------------------------------------------------------

// clauses: {min, max, attribute} each.
std::vector<uint8_t> EditCompositionEvent(const std::u16string &text, uint32_t cursor,
                                          uint32_t anchor, uint32_t composing,
                                          const std::vector<uint32_t> &clauses = {}) {
  uint32_t textBytes = (uint32_t)(text.size() + 1) * 2;
  uint32_t clauseBytes = (uint32_t)clauses.size() * 4;
  std::vector<uint8_t> event(36 + textBytes + clauseBytes);
  uint32_t head[9] = {cursor,    anchor,      0, composing, 0, clauseBytes / 12,
                      textBytes, clauseBytes, textBytes + clauseBytes};
  memcpy(event.data(), head, sizeof(head));
  memcpy(event.data() + 36, text.c_str(), textBytes);
  if (clauseBytes)
    memcpy(event.data() + 36 + textBytes, clauses.data(), clauseBytes);
  return event;
}

// The system's composition, as SDL's text-editing events bring it, is
// shown inside the edit and its commit becomes the edit's text.
TEST_F(CtlEditDrawTest, ACompositionThroughTheKitsEventsCommitsIntoTheEdit) {
  uint32_t edit = Spied(MakeEdit(CTL_EDIT_STYLE_ENABLE_IME));
  m_rig->Step(16);
  EXPECT_EQ(Commands(), "1 ");
  CtlEditSetText(edit, u"ab");
  CtlEditSetSelection(edit, 1, 1);
  m_rig->Step(16);
  CtlHeard();

  m_rig->TextEditing("\xE3\x81\x8B\xE3\x81\xAA", 2, 0);  // かな
  m_rig->Step(16);
  m_rig->Step(16);
  char16_t buffer[16];
  CtlEditGetText(edit, 16, buffer);
  EXPECT_EQ(std::u16string(buffer), u"a\u304B\u306Ab");
  EXPECT_EQ(CtlHeard("notify"), "notify 3:6 0");
  // The input method is told where the text is.
  bool rect = false;
  for (const UiImeCall &call : m_rig->imeCalls)
    rect |= call.kind == UiImeCall::RECT;
  EXPECT_TRUE(rect);

  m_rig->TextInput("\xE3\x81\x8B\xE3\x81\xAA");
  m_rig->Step(16);
  m_rig->Step(16);
  Type(u"x");
  CtlEditGetText(edit, 16, buffer);
  EXPECT_EQ(std::u16string(buffer), u"a\u304B\u306Axb");
}

// Losing the focus mid-composition drops the composition, closes both of
// the input method's windows and tells the parent the text changed.
TEST_F(CtlEditDrawTest, FocusLossCancelsACompositionAndClosesTheWindows) {
  CtlEditSetImeWindowProcs(EditFakeWindowProc, EditFakeWindowProc);
  uint32_t edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
  FrameSetRect(edit, {100, 100}, {200, 40});  // room below for the windows
  CtlEditSetText(edit, u"ab");
  m_rig->Step(16);
  m_rig->TextEditing("\xE3\x81\x8B", 1, 0);
  m_rig->Step(16);
  uint8_t candidates[32] = {};
  m_rig->PushEvent(EVENT_IME_CANDIDATES_OPENED, candidates, sizeof candidates);
  uint32_t reading[4] = {1, 1, 0xFFFFFFFF, 0};
  m_rig->PushEvent(EVENT_IME_READING, reading, sizeof reading);
  m_rig->Step(16);
  ASSERT_NE(FrameGetChild(edit, 1), 0u);
  ASSERT_NE(FrameGetChild(edit, 2), 0u);
  EXPECT_EQ(g_editWindows, (std::vector<std::string>{"data 1", "data 1"}));
  // Both sit under the composition, side by side.
  FramePoint a, b, size;
  FrameGetPlacement(FrameGetChild(edit, 2), &a, &size, nullptr, nullptr);
  FrameGetPlacement(FrameGetChild(edit, 1), &b, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(b.x, a.x + 40);
  EXPECT_FLOAT_EQ(a.y, -20);
  Commands();
  CtlHeard();

  FrameSetFocus(0);
  m_rig->Step(16);
  EXPECT_EQ(Commands(), "5 2 0 ");
  EXPECT_EQ(FrameGetChild(edit, 1), 0u);
  EXPECT_EQ(FrameGetChild(edit, 2), 0u);
  EXPECT_EQ(CtlHeard("notify"), "notify 3:6 0; notify 3:8 0");
  EXPECT_EQ(Text(edit), "ab");
}

// The input method's blocks as its layer posts them: a head of words with
// the byte count last, then the data.
std::vector<uint8_t> EditImeBlock(std::vector<uint32_t> head, const std::u16string &data,
                                  uint32_t cut = 0) {
  head.push_back((uint32_t)data.size() * 2 - cut);
  std::vector<uint8_t> block(head.size() * 4 + data.size() * 2 - cut);
  memcpy(block.data(), head.data(), head.size() * 4);
  memcpy(block.data() + head.size() * 4, data.data(), data.size() * 2 - cut);
  return block;
}

// A reading block: one {unit, 0} slot per character.
std::vector<uint8_t> EditReadingBlock(const std::u16string &chars, uint32_t count) {
  std::u16string slots;
  for (char16_t c : chars)
    slots += std::u16string{c, u'\0'};
  return EditImeBlock({1, count, 0xFFFFFFFF}, slots);
}

std::vector<std::u16string> g_editReadings;

int32_t EditReadingSpy(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == CTL_IMEREAD_MSG_DRAW_TEXT && param) {
    auto *rec = (const FrameTextContentRec *)param;
    g_editReadings.emplace_back(rec->text, rec->length);
  }
  return FrameDefProc(hdr, param, extra);
}

// The candidate list and the reading the input method sends while the
// player composes open the toolkit's own windows with the list's page,
// labels and selection and the reading's characters; counts the data does
// not hold are not believed.
TEST_F(CtlEditDrawTest, TheInputMethodsListsOpenTheToolkitsWindows) {
  uint32_t edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
  FrameSetRect(edit, {100, 300}, {600, 40});
  CtlEditSetText(edit, u"ab");
  m_rig->Step(16);
  m_rig->TextEditing("\xE3\x81\x8B", 1, 0);
  m_rig->Step(16);
  auto push = [&](uint32_t id, const std::vector<uint8_t> &block) {
    m_rig->PushEvent(id, block.data(), (uint32_t)block.size());
    m_rig->Step(16);
  };
  auto entry = [&](int32_t i) {
    TArray<char16_t> text;
    CtlTextSelGetText(FrameGetChild(FrameGetChild(edit, 1), CTL_IMECAND_CHILD_CANDIDATE_FIRST + i),
                      &text);
    return std::u16string(text.Ptr());
  };
  auto pageText = [&] {
    TArray<char16_t> text;
    CtlTextGetText(FrameGetChild(FrameGetChild(edit, 1), CTL_IMECAND_CHILD_PAGE_TEXT), &text);
    return std::u16string(text.Ptr());
  };
  const std::u16string page = std::u16string(u"\u4E00\0\u4E8C\0\u4E09\0d\0e", 9) + u'\0';

  // A changed list with no window yet shows nothing; an opened one does.
  push(EVENT_IME_CANDIDATES, EditImeBlock({0, 42, 1, 7, 5, 5, 5}, page));
  EXPECT_EQ(FrameGetChild(edit, 1), 0u);
  push(EVENT_IME_CANDIDATES_OPENED, EditImeBlock({0, 42, 1, 7, 5, 5, 5}, page));
  uint32_t cand = FrameGetChild(edit, 1);
  ASSERT_NE(cand, 0u);
  EXPECT_EQ(pageText(), u"8/42");
  for (int32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    uint32_t e = FrameGetChild(cand, CTL_IMECAND_CHILD_CANDIDATE_FIRST + i);
    EXPECT_EQ(FrameIsShown(e), i < 5);
    if (i < 5) {
      EXPECT_EQ(CtlTextSelGetNumber(e).number, i + 1);
      EXPECT_EQ(CtlTextSelIsSelected(e), i == 2 ? 1u : 0u);  // 7 on the page from 5
    }
  }
  EXPECT_EQ(entry(0), u"\u4E00");
  EXPECT_EQ(entry(4), u"e");
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(cand, CTL_IMECAND_CHILD_PREV)));

  // Changes reach the open window: a page without a selection, then data
  // that holds fewer strings than it claims, with or without the last
  // terminator: only whole strings are shown.
  struct Case {
    uint32_t cut;  // bytes left off the strings
    std::u16string text;
    const char16_t *last;  // the last filled entry
    int32_t filled;
  } cases[] = {
      {0, u"3/9", u"e", 5},
      {2, u"3/9", u"d", 4},        // "e" lacks its terminator
      {6, u"3/9", u"\u4E09", 3},  // so does "d"
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cut);
    push(EVENT_IME_CANDIDATES, EditImeBlock({0, 42, 1, 0xFFFFFFFF, 10, 5, 5}, page, c.cut));
    EXPECT_EQ(pageText(), c.text);
    EXPECT_EQ(entry(c.filled - 1), c.last);
    for (int32_t i = 0; i < 5; ++i)
      EXPECT_EQ(FrameIsEnabled(FrameGetChild(cand, CTL_IMECAND_CHILD_CANDIDATE_FIRST + i)),
                i < c.filled);
  }

  // The reading: one string per character, cut to what the bytes hold
  // and to the window's twenty.
  push(EVENT_IME_READING, EditReadingBlock(u"kan", 3));
  uint32_t reading = FrameGetChild(edit, 2);
  ASSERT_NE(reading, 0u);
  FrameAddClass(reading, EditReadingSpy, 0);
  // Both sit under the composition, side by side.
  FramePoint a, b, size, candSize;
  FrameGetPlacement(reading, &a, &size, nullptr, nullptr);
  FrameGetPlacement(cand, &b, &candSize, nullptr, nullptr);
  EXPECT_FLOAT_EQ(b.x, a.x + size.x);
  EXPECT_FLOAT_EQ(b.y, -candSize.y);
  struct ReadCase {
    std::u16string chars;
    uint32_t count;
    size_t shown;
  } reads[] = {{u"kan", 3, 3}, {u"kan", 9, 3}, {std::u16string(25, u'x'), 25, 20}};
  for (const ReadCase &r : reads) {
    SCOPED_TRACE(r.count);
    push(EVENT_IME_READING, EditReadingBlock(r.chars, r.count));
    g_editReadings.clear();
    FrameContentInvalidate(reading);
    m_rig->Step(16);
    ASSERT_EQ(g_editReadings.size(), r.shown);
    EXPECT_EQ(g_editReadings[0], r.chars.substr(0, 1));
  }

  // The input method closes them when the composition ends.
  m_rig->PushEvent(EVENT_IME_CANDIDATES_CLOSED);
  m_rig->PushEvent(EVENT_IME_READING_CLOSED);
  m_rig->Step(16);
  EXPECT_EQ(FrameGetChild(edit, 1), 0u);
  EXPECT_EQ(FrameGetChild(edit, 2), 0u);

  // Opened again, they close with the focus.
  push(EVENT_IME_CANDIDATES_OPENED, EditImeBlock({1, 42, 1, 7, 5, 5, 5}, page));
  push(EVENT_IME_READING, EditReadingBlock(u"kan", 3));
  ASSERT_NE(FrameGetChild(edit, 1), 0u);
  ASSERT_NE(FrameGetChild(edit, 2), 0u);
  Commands();
  FrameSetFocus(0);
  m_rig->Step(16);
  EXPECT_EQ(Commands(), "5 2 0 ");
  EXPECT_EQ(FrameGetChild(edit, 1), 0u);
  EXPECT_EQ(FrameGetChild(edit, 2), 0u);
}

TEST_F(CtlEditDrawTest, ACompositionUpdateWhileTheImeIsClosedChangesNothing) {
  uint32_t edit = Spied(MakeEdit(0));
  CtlEditSetText(edit, u"ab");
  m_rig->Step(16);
  CtlHeard();
  std::vector<uint8_t> event = EditCompositionEvent(u"zz", 1, 1, 1);
  m_rig->PushEvent(EVENT_IME_COMPOSITION, event.data(), (uint32_t)event.size());
  m_rig->Step(16);
  EXPECT_EQ(Text(edit), "ab");
  EXPECT_EQ(CtlHeard("notify"), "");

  // Opened, the same update goes in; indices past its text are held to it.
  EventImeStatus status = {0, 1, 0};
  m_rig->PushEvent(EVENT_IME_STATUS, &status, sizeof status);
  event = EditCompositionEvent(u"zz", 9, 1, 0);
  m_rig->PushEvent(EVENT_IME_COMPOSITION, event.data(), (uint32_t)event.size());
  m_rig->Step(16);
  EXPECT_EQ(Text(edit), "zz");
  EXPECT_EQ(CtlHeard("notify"), "notify 3:6 0");
  Type(u"q");
  EXPECT_EQ(Text(edit), "zq");  // the selection [1, 2) was replaced

  // Each clause the update carries is drawn in its attribute's colour;
  // one that runs past the text is held to it.
  event = EditCompositionEvent(u"abcd", 4, 4, 1, {0, 1, 1, 1, 3, 3, 3, 9, 0});
  m_rig->PushEvent(EVENT_IME_COMPOSITION, event.data(), (uint32_t)event.size());
  m_rig->Step(16);
  EXPECT_EQ(Text(edit), "abcd");
  g_editAsked.clear();
  FrameContentInvalidate(edit);
  m_rig->Step(16);
  std::vector<uint32_t> clauses;
  for (const EditAsked &a : g_editAsked)
    if (a.layer == 4)
      clauses.push_back(a.kind);
  EXPECT_EQ(clauses, (std::vector<uint32_t>{6, 8, 5}));
}

}  // namespace
