/*
 * Drives the drop list through its public calls and through simulated mouse and key input, then
 * checks its state and the notifications its parent hears. The fixture registers each item text in
 * a string table under a fresh id and hands the control a coded string for it, so a text is
 * readable only after Decode has run. CtlHeard returns what was heard since the last call and
 * empties it, so each expected string covers just the steps since then. An entry such as "notify
 * 3:6 2" reads as child code 3, notification 6 (select), new index 2.
 */
#include "engine/controls/ctldrop.h"

#include <deque>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"

namespace {

constexpr uint32_t VK_ESCAPE_KEY = 0x1B, VK_UP_KEY = 0x26, VK_DOWN_KEY = 0x28;

class CtlDropTest : public CtlRigTest {
protected:
  // A drop list at {20, 200} in the parent, child code 3, with items of
  // the given texts (text ids 200 onwards).
  uint32_t MakeDrop(uint32_t style, const std::vector<std::u16string> &texts) {
    // The field covers x 20 to 140 and y 200 to 220 in the parent, which is why the mouse test
    // presses at 30, 210.
    uint32_t drop = Make(CtlDropListProc, style, 3, nullptr, {20, 200}, {120, 20});
    for (const std::u16string &text : texts)
      Add(drop, text);
    Decode();
    m_rig->Step(16);
    // Throws away what was heard during the setup, so a test starts with an empty record.
    CtlHeard();
    return drop;
  }
  // The number of strings stored so far gives the next id, so ids stay distinct across all the
  // lists of one test: the first item gets 200, the second 201. The same id is passed as the
  // item's data.
  void Add(uint32_t drop, const std::u16string &text, bool enabled = true) {
    uint32_t id = 200 + (uint32_t)m_coded16.size();
    m_table.Set(0, id, text);
    m_coded16.push_back({(char16_t)(UI_WORD_VALUE_BASE + id), 0});
    if (enabled)
      CtlDropListAddItem(drop, m_coded16.back().c_str(), id);
    else
      CtlDropListAddDisabledItem(drop, m_coded16.back().c_str(), id);
  }
  // The buffer holds 32 characters, so chars must not exceed that. Each character is narrowed to a
  // byte, which suits the plain ASCII texts used here.
  std::string Text(uint32_t drop, uint32_t index, uint32_t chars = 32) {
    char16_t buffer[32] = {};
    CtlDropListGetItemText(drop, index, buffer, chars);
    std::string out;
    for (uint32_t i = 0; buffer[i]; ++i)
      out += (char)buffer[i];
    return out;
  }
  void Press(uint32_t vk) {
    m_rig->Keys({vk});
    m_rig->Step(16);
  }
  uint32_t ListOf(uint32_t drop) { return FrameGetChild(drop, CTL_DROPLIST_LIST_CODE); }

  std::deque<std::u16string> m_coded16;  // stays put as it grows
};

TEST_F(CtlDropTest, TypingSelectsByPrefixUntilAPause) {
  uint32_t drop = MakeDrop(CTL_DROPLIST_STYLE_TYPE_AHEAD,
                           {u"Apple", u"Cab", u"aBacus", u"ABBA", u"cabin"});
  CtlDropListOpen(drop);
  m_rig->Step(16);
  EXPECT_EQ(CtlHeard("notify"), "notify 3:8 0");
  // "a" selects Apple (0). "ab" then matches aBacus (2) and ABBA (3) whatever their case, and the
  // first of them wins.
  Press('A');
  Press('B');
  EXPECT_EQ(CtlDropListGetSelection(drop), 2);
  EXPECT_EQ(CtlListGetSelection(ListOf(drop)), 2);  // the open list follows
  Press('C');  // "abc" matches nothing: the selection stays
  EXPECT_EQ(CtlHeard("notify"), "notify 3:6 0; notify 3:6 2");

  // Outlasts the type-ahead pause, so the next letter starts a new prefix instead of extending
  // "abc".
  m_rig->Run(1100, 60);
  Press('C');
  Press('A');
  Press('B');
  Press(' ');
  EXPECT_EQ(CtlDropListGetSelection(drop), 1);  // "cab ": "cabin" lacks the space
  // One notification for four keys: "c" already lands on Cab, and "ca" and "cab" keep it there, so
  // the selection does not change again.
  EXPECT_EQ(CtlHeard("notify"), "notify 3:6 1");
  EXPECT_TRUE(CtlDropListIsOpen(drop));

  // Closed, letters do nothing.
  Press(VK_ESCAPE_KEY);
  EXPECT_FALSE(CtlDropListIsOpen(drop));
  m_rig->Run(1100, 60);
  Press('A');
  EXPECT_EQ(CtlDropListGetSelection(drop), 1);
  EXPECT_EQ(CtlHeard("notify"), "notify 3:7 0");
}

TEST_F(CtlDropTest, ArrowsStopAtTheEnds) {
  uint32_t drop = MakeDrop(CTL_DROPLIST_STYLE_TYPE_AHEAD, {u"one", u"two", u"three"});
  FrameSetFocus(drop);
  CtlDropListSetSelection(drop, (uint32_t)-1);  // the last item
  EXPECT_EQ(CtlDropListGetSelection(drop), 2);
  // Up on a closed list neither opens it nor moves the selection, while Down opens it and leaves
  // the selection where it was.
  Press(VK_UP_KEY);  // closed: not taken
  EXPECT_EQ(CtlDropListGetSelection(drop), 2);
  Press(VK_DOWN_KEY);  // closed: opens
  EXPECT_TRUE(CtlDropListIsOpen(drop));
  Press(VK_DOWN_KEY);
  EXPECT_EQ(CtlDropListGetSelection(drop), 2);
  Press(VK_UP_KEY);
  Press(VK_UP_KEY);
  Press(VK_UP_KEY);
  EXPECT_EQ(CtlDropListGetSelection(drop), 0);
  // Five arrow presses on the open list or opening it give three entries: the Down at index 2 and
  // the last Up at index 0 change nothing and so stay silent.
  EXPECT_EQ(CtlHeard("notify"), "notify 3:8 0; notify 3:6 1; notify 3:6 0");
  CtlDropListSetSelection(drop, 1);  // by the caller: no notification
  EXPECT_EQ(CtlHeard("notify"), "");
  EXPECT_EQ(CtlListGetSelection(ListOf(drop)), 1);

  // From no selection, Up takes the last item and Down the first.
  uint32_t empty = MakeDrop(CTL_DROPLIST_STYLE_TYPE_AHEAD, {});
  CtlDropListSetSelection(empty, (uint32_t)-1);
  // With no items, -1 has no last item to stand for and the selection stays at none.
  EXPECT_EQ(CtlDropListGetSelection(empty), -1);
  FrameSetFocus(empty);
  Press(VK_DOWN_KEY);
  Press(VK_UP_KEY);
  EXPECT_EQ(CtlDropListGetSelection(empty), -1);
  Add(empty, u"x");
  Add(empty, u"y");
  Decode();
  Press(VK_UP_KEY);
  EXPECT_EQ(CtlDropListGetSelection(empty), 1);
}

TEST_F(CtlDropTest, ClearingAnOpenListClosesItAndAddedItemsShowAtTheNextOpening) {
  uint32_t drop = MakeDrop(0, {u"one", u"two"});
  // Items added by message leave the selection at none, unlike those of the create param, where
  // the first one becomes selected.
  EXPECT_EQ(CtlDropListGetSelection(drop), -1);
  CtlDropListOpen(drop);
  Add(drop, u"three");
  Decode();
  m_rig->Step(16);
  // The open list keeps the rows it was filled with, so the third item is missing until the list
  // is closed and opened again.
  EXPECT_EQ(CtlListGetRowCount(ListOf(drop)), 2u);
  CtlDropListClose(drop);
  CtlDropListOpen(drop);
  EXPECT_EQ(CtlListGetRowCount(ListOf(drop)), 3u);
  EXPECT_EQ(CtlHeard("notify"), "notify 3:8 0; notify 3:7 0; notify 3:8 0");

  CtlDropListClear(drop);
  EXPECT_FALSE(CtlDropListIsOpen(drop));
  // Clearing reports the closing, but the loss of the selection brings no select notification.
  EXPECT_EQ(CtlHeard("notify"), "notify 3:7 0");
  EXPECT_EQ(CtlDropListGetCount(drop), 0u);
  EXPECT_EQ(CtlDropListGetSelection(drop), -1);
}

TEST_F(CtlDropTest, TheMouseOpensPicksAndCloses) {
  uint32_t drop = MakeDrop(0, {u"one", u"two", u"three"});
  Add(drop, u"off", false);
  Decode();
  Down(30, 210);
  Up(30, 210);
  ASSERT_TRUE(CtlDropListIsOpen(drop));
  EXPECT_EQ(CtlHeard("notify"), "notify 3:8 0");
  Decode();  // the list's rows grow to their texts
  m_rig->Step(16);

  // The list hangs below the field, as wide as it.
  uint32_t list = ListOf(drop);
  FramePoint pos, size;
  FrameGetPlacement(list, &pos, &size, nullptr, nullptr);
  EXPECT_FLOAT_EQ(size.x, 120);
  // Four rows, the disabled one included, each as high as the font.
  EXPECT_FLOAT_EQ(size.y, 4 * FrameGetFontHeight(list));
  FramePoint top;
  // Heights grow upward, so y = size.y is the top edge of the list; it must meet the bottom of the
  // field at 200.
  FrameConvertPoint(&top, list, {0, size.y}, m_parent);
  EXPECT_NEAR(top.y, 200, 0.01);

  // Row 1 of the list, by its own coordinates.
  float line = FrameGetFontHeight(list);
  FramePoint row1;
  // The middle of row 1 lies one and a half lines below the top edge; row 3 below uses 3.5 in the
  // same way.
  FrameConvertPoint(&row1, list, {10, size.y - line * 1.5f}, m_parent);
  MoveTo(row1.x, row1.y);
  EXPECT_EQ(CtlListGetSelection(list), 1);  // the row under a free mouse
  Down(row1.x, row1.y);
  Up(row1.x, row1.y);
  m_rig->Step(16);
  EXPECT_FALSE(CtlDropListIsOpen(drop));
  EXPECT_EQ(CtlDropListGetSelection(drop), 1);
  // The pick is reported before the closing.
  EXPECT_EQ(CtlHeard("notify"), "notify 3:6 1; notify 3:7 0");

  // A disabled item cannot be picked; a second press on the field closes.
  Down(30, 210);
  Up(30, 210);
  Decode();
  m_rig->Step(16);
  FramePoint row3;
  FrameConvertPoint(&row3, ListOf(drop), {10, size.y - line * 3.5f}, m_parent);
  Down(row3.x, row3.y);
  Up(row3.x, row3.y);
  EXPECT_TRUE(CtlDropListIsOpen(drop));
  // The press alone closes the list, without waiting for the release.
  Down(30, 210);
  EXPECT_FALSE(CtlDropListIsOpen(drop));
  EXPECT_EQ(CtlDropListGetSelection(drop), 1);
  EXPECT_EQ(CtlHeard("notify"), "notify 3:8 0; notify 3:7 0");
}

TEST_F(CtlDropTest, ItemsComeFromTheCreateParamAndSortOnceDecoded) {
  std::vector<std::u16string> texts = {u"pear", u"apple", u"fig"};
  // Builds three one-character coded strings, each with its terminator, and then one more
  // terminator as the empty string that ends the sequence.
  std::u16string param;
  for (uint32_t i = 0; i < texts.size(); ++i) {
    m_table.Set(0, 300 + i, texts[i]);
    param += (char16_t)(UI_WORD_VALUE_BASE + 300 + i);
    param += u'\0';
  }
  param += u'\0';
  uint32_t drop = Make(CtlDropListProc, 0, 3, param.c_str(), {20, 200}, {120, 20});
  EXPECT_EQ(CtlDropListGetCount(drop), 3u);
  EXPECT_EQ(CtlDropListGetSelection(drop), 0);
  EXPECT_EQ(Text(drop, 0), "");  // still decoding
  // Set while the texts are still undecoded, so the order can only come out right if the items are
  // sorted as the texts arrive.
  CtlDropListSetSortFunc(drop, [](const char16_t *a, uint32_t, const char16_t *b, uint32_t) {
    return (uint32_t)(std::u16string(a) < std::u16string(b));
  });
  Decode();
  EXPECT_EQ(Text(drop, 0) + " " + Text(drop, 1) + " " + Text(drop, 2), "apple fig pear");
  // Room for three characters gives two and the terminator.
  EXPECT_EQ(Text(drop, 2, 3), "pe");
  CtlDropListSetItemData(drop, (uint32_t)-1, 77);
  EXPECT_EQ(CtlDropListGetItemData(drop, 2), 77u);

  // A new language decodes them again.
  m_table.Set(1, 300, u"Birne");
  m_table.Set(1, 301, u"Apfel");
  m_table.Set(1, 302, u"Feige");
  UiTextGetSeam()->setLanguage(1);
  FrameSetUiScale(0, 0x3);
  // The old language's texts are gone at once, not kept until the new ones arrive.
  EXPECT_EQ(Text(drop, 2), "");
  Decode();
  // The new texts are sorted afresh: pear came last, but its new text Birne belongs in the middle.
  EXPECT_EQ(Text(drop, 0) + " " + Text(drop, 1) + " " + Text(drop, 2), "Apfel Birne Feige");
}

TEST_F(CtlDropTest, BrokenCallsAssert) {
  // With a single item the only valid index is 0, so index 1 below tests the first one past the
  // end. The patterns are regular expressions, hence the escaped parentheses.
  uint32_t drop = MakeDrop(0, {u"one"});
  EXPECT_DEATH(CtlDropListSetSelection(drop, 5), "selection < prop->items.Count\\(\\)");
  EXPECT_DEATH(CtlDropListGetItemData(drop, 1), "msg->index < prop->items.Count\\(\\)");
  EXPECT_DEATH(CtlDropListAddItem(drop, nullptr, 0), "text");
}

}  // namespace
