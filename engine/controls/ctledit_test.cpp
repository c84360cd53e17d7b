/*
 * Drives one edit control at a time through the messages, helper calls, key presses and mouse
 * clicks that a program and a user would produce, then reads back its text, its notifications, the
 * clipboard and the calls made to the input method. Keys go to the focused edit, which is the
 * newest one until a test moves the focus. CtlHeard hands over the recorded notifications and
 * empties the record, so each check covers only what happened since the last call. Carets and
 * selections are mostly checked indirectly, by typing a character and seeing where it lands or
 * what it replaces.
 */
#include "engine/controls/ctledit.h"

#include "engine/controls/ctledit_test.h"

namespace {

// Typed characters are filtered one by one as they go in; a set text is
// filtered whole, each character between its kept neighbours. The rig types
// no whitespace, so those cases set it.
TEST_F(CtlEditTest, CharactersPassTheStyleFilter) {
  // The set flag picks the path: a whole-string CtlEditSetText, or typing one character at a time.
  // In the multiword alpha case " ab  c1d " loses its leading space, the double space becomes one
  // and the digit goes, which leaves "ab cd ". The literal after \x7f is split because c is a hex
  // digit and would otherwise join the escape.
  struct Case {
    const char *name;
    uint32_t style;
    bool set;
    std::u16string input;
    std::u16string text;
  } cases[] = {
      {"plain, control characters become spaces", 0, true, u"a\tb\x7f" u"c", u"a b c"},
      {"single-line newline is a space", 0, true, u"a\nb", u"a b"},
      {"lower", CTL_EDIT_STYLE_LOWERCASE, false, u"HeLLo1", u"hello1"},
      {"upper", CTL_EDIT_STYLE_UPPERCASE, false, u"HeLLo1", u"HELLO1"},
      {"capitalised words", CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE, true,
       u"hELLO wORLD", u"Hello World"},
      {"capitalised typing", CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE, false, u"hELLO",
       u"Hello"},
      {"multiword alpha", CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA, true, u" ab  c1d ",
       u"ab cd "},
      {"numeric", CTL_EDIT_STYLE_NUMERIC, false, u"1a2-3", u"123"},
      {"numeric set", CTL_EDIT_STYLE_NUMERIC, true, u"1a2 -3", u"123"},
      {"alpha", CTL_EDIT_STYLE_ALPHA, false, u"a1b\xe9!", u"ab\xe9"},
      {"alpha and numeric", CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC, false, u"a1_b2", u"a1b2"},
      {"no whitespace", CTL_EDIT_STYLE_NO_WHITESPACE, true, u"a b\tc\nd", u"abcd"},
      {"multi-line keeps newlines", CTL_EDIT_STYLE_MULTILINE, true, u"a\nb\tc", u"a\nb c"},
      {"no newline", CTL_EDIT_STYLE_NO_NEWLINE | CTL_EDIT_STYLE_MULTILINE, true, u"a\nb", u"ab"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t edit = MakeEdit(c.style);
    if (c.set)
      CtlEditSetText(edit, c.input.c_str());
    else
      Type(c.input);
    char16_t buffer[64];
    FrameSendMessage(edit, CTL_EDIT_MSG_GET_TEXT, (void *)64, buffer);
    std::u16string got(buffer);
    // Readers of a multiword text do not see its trailing space.
    if (c.style & CTL_EDIT_STYLE_MULTIWORD)
      EXPECT_EQ(got + u" ", c.text);
    else
      EXPECT_EQ(got, c.text);
    FrameDestroy(edit);
  }
}

TEST_F(CtlEditTest, MultiwordHidesATrailingSpaceFromReaders) {
  uint32_t edit = MakeEdit(CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA);
  CtlEditSetText(edit, u"ab ");
  EXPECT_EQ(Text(edit), "ab");
  EXPECT_EQ(CtlEditGetTextLength(edit), 2u);
  // A small buffer cuts first, then the space at its end goes too.
  CtlEditSetText(edit, u"ab cd");
  char16_t buffer[4];
  CtlEditGetText(edit, 4, buffer);
  EXPECT_EQ(std::u16string(buffer), u"ab");
  // The length describes the whole text, whatever the smaller buffer could take.
  EXPECT_EQ(CtlEditGetTextLength(edit), 5u);
}

TEST_F(CtlEditTest, CapacityHoldsOnEveryPath) {
  // The capacity counts the terminator, so 10 leaves room for nine characters.
  uint32_t edit = MakeEdit(0, 10);
  Type(u"abcdefghijkl");
  EXPECT_EQ(Text(edit), "abcdefghi");
  // Each accepted character raises one change notification and the two refused ones raise none. An
  // entry with its separator is 14 characters and the last has no separator, so nine entries make
  // 14 * 9 - 2 = 124.
  EXPECT_EQ(CtlHeard("notify").size(), std::string("notify 3:6 0; ").size() * 9 - 2);
  Type(u"z");  // full: nothing
  EXPECT_EQ(CtlHeard("notify"), "");
  // Selecting 2 to 5 in the full text frees 10 + 3 - 10 = 3 places, as FreeRoom computes it. X
  // replaces "cde" and Y then still fits.
  CtlEditSetSelection(edit, 2, 5);
  Type(u"XY");  // the selection's room is free
  EXPECT_EQ(Text(edit), "abXYfghi");
  // Drops the notifications of X and Y, so that the next check hears only what the set text
  // causes.
  CtlHeard();

  CtlEditSetText(edit, u"0123456789abcdef");
  EXPECT_EQ(Text(edit), "012345678");
  EXPECT_EQ(CtlHeard("notify"), "");  // setting is no change by the user

  // Eight characters are offered but the selection frees three places, so only "PQR" goes in. The
  // whole paste counts as one change.
  m_rig->clipboard = u"PQRSTUVW";
  CtlEditSetSelection(edit, 0, 3);
  Press({VK_CONTROL, 'V'});
  EXPECT_EQ(Text(edit), "PQR345678");
  EXPECT_EQ(CtlHeard("notify"), "notify 3:6 0");

  // A lower capacity cuts the text and pulls the caret inside: Backspace
  // takes the last kept character.
  CtlEditSetSelection(edit, 9, 9);
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)4, nullptr);
  EXPECT_EQ(Text(edit), "PQR");
  Press({VK_BACK});
  EXPECT_EQ(Text(edit), "PQ");
}

TEST_F(CtlEditTest, PasteIsFilteredAndRespectsNoPaste) {
  uint32_t edit = MakeEdit(CTL_EDIT_STYLE_NUMERIC, 7);
  m_rig->clipboard = u"12ab34 5678";
  Press({VK_CONTROL, 'V'});
  EXPECT_EQ(Text(edit), "1234");  // six characters read, the letters and space dropped

  uint32_t locked = MakeEdit(CTL_EDIT_STYLE_NO_PASTE);
  Press({VK_CONTROL, 'V'});
  EXPECT_EQ(Text(locked), "");
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_READ_ONLY, (void *)1, nullptr);
  EXPECT_EQ(CtlEditIsReadOnly(edit), 1u);
  // The other edit was made last and holds the focus, so without this the keys would never reach
  // the read-only one.
  FrameSetFocus(edit);
  Press({VK_CONTROL, 'V'});
  Type(u"9");
  Press({VK_BACK});
  EXPECT_EQ(Text(edit), "1234");
}

TEST_F(CtlEditTest, EditingKeysMoveDeleteAndNotify) {
  uint32_t edit = MakeEdit(0);
  Type(u"one two  three");
  CtlHeard();
  // Word moves stop at the start of a word, and only whitespace separates words. From the end of
  // "one two  three" the caret goes to 9, before "three".
  Press({VK_CONTROL, VK_LEFT});
  Type(u"^");
  EXPECT_EQ(Text(edit), "one two  ^three");
  // The first press only returns to the start of "^three", since the ^ now belongs to that word.
  // The second reaches "two" at index 4.
  Press({VK_CONTROL, VK_LEFT});
  Press({VK_CONTROL, VK_LEFT});
  Type(u"<");
  EXPECT_EQ(Text(edit), "one <two  ^three");
  // Moving right skips the rest of the word and both spaces, so the caret lands at 10, before the
  // ^.
  Press({VK_CONTROL, VK_RIGHT});
  Type(u">");
  EXPECT_EQ(Text(edit), "one <two  >^three");
  Press({VK_HOME});
  Press({VK_SHIFT, VK_RIGHT});
  Press({VK_SHIFT, VK_RIGHT});
  Press({VK_RIGHT});  // collapses to the upper end
  // The caret is at 2 after the collapse, so Delete takes the e of "one" and not the two
  // characters that were selected.
  Press({VK_DELETE});
  EXPECT_EQ(Text(edit), "on <two  >^three");
  Press({VK_END});
  Press({VK_BACK});
  EXPECT_EQ(Text(edit), "on <two  >^thre");
  CtlHeard();

  Press({VK_CONTROL, 'A'});
  Press({VK_DELETE});
  EXPECT_EQ(Text(edit), "");
  EXPECT_EQ(CtlHeard("notify"), "notify 3:6 0");

  Press({VK_RETURN});
  Press({VK_ESCAPE});
  Press({VK_TAB});
  EXPECT_EQ(CtlHeard("notify"), "notify 3:9 0; notify 3:10 0; notify 3:11 0");
}

TEST_F(CtlEditTest, CopyAndCutSelectionButNeverAPassword) {
  uint32_t edit = MakeEdit(0);
  Type(u"secret");
  CtlEditSetSelection(edit, 1, 4);
  Press({VK_CONTROL, 'C'});
  EXPECT_EQ(EditNarrow(m_rig->clipboard), "ecr");
  Press({VK_CONTROL, 'X'});
  EXPECT_EQ(Text(edit), "set");
  EXPECT_EQ(EditNarrow(m_rig->clipboard), "ecr");

  uint32_t password = MakeEdit(CTL_EDIT_STYLE_PASSWORD);
  Type(u"hunter");
  // A known clipboard value shows that neither copy nor cut wrote to it, even with the whole
  // password selected.
  m_rig->clipboard = u"kept";
  Press({VK_CONTROL, 'A'});
  Press({VK_CONTROL, 'C'});
  Press({VK_CONTROL, 'X'});
  EXPECT_EQ(EditNarrow(m_rig->clipboard), "kept");
  EXPECT_EQ(Text(password), "hunter");
}

TEST_F(CtlEditTest, SetTextPutsTheCaretAtTheEndOrForMultiLineAtTheStart) {
  uint32_t single = MakeEdit(0);
  CtlEditSetText(single, u"abc");
  Type(u"X");
  EXPECT_EQ(Text(single), "abcX");
  uint32_t multi = MakeEdit(CTL_EDIT_STYLE_MULTILINE);
  CtlEditSetText(multi, u"abc");
  Type(u"X");
  EXPECT_EQ(Text(multi), "Xabc");
}

TEST_F(CtlEditTest, FocusSelectsAllUnlessKeptAndCollapsesOnLoss) {
  uint32_t edit = MakeEdit(0);
  CtlEditSetText(edit, u"abc");
  FrameSetFocus(0);
  m_rig->Step(16);
  // Only an edit holding the input method reports a change on leaving.
  EXPECT_EQ(CtlHeard("notify"), "notify 3:8 0");
  FrameSetFocus(edit);
  m_rig->Step(16);
  EXPECT_EQ(CtlHeard("notify"), "notify 3:7 0");
  Type(u"z");  // replaces everything
  EXPECT_EQ(Text(edit), "z");

  uint32_t kept = MakeEdit(CTL_EDIT_STYLE_KEEP_SELECTION);
  CtlEditSetText(kept, u"abc");
  // Only "b" is selected. If regaining the focus selected everything, Q would replace all three
  // characters.
  CtlEditSetSelection(kept, 1, 2);
  FrameSetFocus(0);
  FrameSetFocus(kept);
  m_rig->Step(16);
  Type(u"Q");
  EXPECT_EQ(Text(kept), "aQc");
}

TEST_F(CtlEditTest, AnEmptyEditWithAHintClicksToZeroAndCopiesTheHint) {
  uint32_t edit = MakeEdit(0);
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_CODED_HINT, (void *)m_coded, nullptr);
  // The hint counts as shown only once its coded string is decoded and while the text is empty.
  Decode();
  m_rig->Step(16);
  Down(100, 25);
  Up(100, 25);
  Type(u"a");
  EXPECT_EQ(Text(edit), "a");
  // Emptying the text brings the hint back, and Ctrl+C then copies the hint.
  Press({VK_BACK});
  Press({VK_CONTROL, 'C'});
  EXPECT_EQ(EditNarrow(m_rig->clipboard), "Hello");
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_CODED_HINT, nullptr, nullptr);
  m_rig->clipboard = u"";
  Press({VK_CONTROL, 'C'});
  EXPECT_EQ(EditNarrow(m_rig->clipboard), "");
}

TEST_F(CtlEditTest, ClicksPlaceTheCaretAndADoubleClickSelectsAWord) {
  uint32_t edit = MakeEdit(0);
  CtlEditSetText(edit, u"abc def");
  Down(11, 25);  // left of the first character
  Up(11, 25);
  Type(u"<");
  EXPECT_EQ(Text(edit), "<abc def");
  Down(205, 25);  // right of the text
  Up(205, 25);
  Type(u">");
  EXPECT_EQ(Text(edit), "<abc def>");
  // Moves the caret off the end to index 5, the start of "def>". The double click then selects
  // that whole word, > included, and W replaces it.
  Press({VK_CONTROL, VK_LEFT});
  WinPoint p = Pixel(150, 25);
  m_rig->ButtonDown(0, p.x, p.y, true);
  m_rig->Step(16);
  Up(150, 25);
  Type(u"W");
  EXPECT_EQ(Text(edit), "<abc W");
}

// The input method keeps a copy of the focused edit's text and selection;
// an edit without the IME style tells it nothing.
TEST_F(CtlEditTest, TheImeFollowsTheFocusedEditsTextAndSelection) {
  // Returns the text and selection calls recorded so far and clears the record. Calls of other
  // kinds are dropped unreported.
  auto calls = [&] {
    std::string out;
    for (const UiImeCall &call : m_rig->imeCalls) {
      if (call.kind == UiImeCall::TEXT)
        out += "text '" + EditNarrow(call.text) + "'; ";
      else if (call.kind == UiImeCall::SELECTION)
        out += "sel " + std::to_string(call.value[0]) + " " + std::to_string(call.value[1]) + " " +
               std::to_string(call.value[2]) + "; ";
    }
    m_rig->imeCalls.clear();
    return out;
  };
  uint32_t plain = MakeEdit(0);
  Type(u"ab");
  m_rig->imeCalls.clear();
  uint32_t edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
  calls();
  Type(u"xY");
  EXPECT_EQ(calls(), "text 'x'; sel 1 1 1; text 'xY'; sel 2 2 2; ");
  // The caret moves to 1 while the other end stays at 2. A pure selection change sends no text
  // again.
  Press({VK_SHIFT, VK_LEFT});
  EXPECT_EQ(calls(), "sel 1 1 2; ");
  CtlEditSetSelection(edit, 0, 2);
  EXPECT_EQ(calls(), "sel 0 0 2; ");
  // From here the IME edit is unfocused, so even a new selection in it must stay unreported, and
  // so must typing in the plain edit.
  FrameSetFocus(plain);
  m_rig->Step(16);
  Type(u"c");
  CtlEditSetSelection(edit, 1, 1);
  EXPECT_EQ(calls(), "");
}

using CtlEditDeathTest = CtlEditTest;

// EXPECT_DEATH runs its statement in a child process, so the edit survives here for the next case.
// GoogleTest runs suites whose names end in DeathTest before the others.
TEST_F(CtlEditDeathTest, MisuseAsserts) {
  uint32_t edit = MakeEdit(0);
  CtlEditSetText(edit, u"ab");
  EXPECT_DEATH(FrameSendMessage(edit, CTL_EDIT_MSG_IS_READ_ONLY, nullptr, nullptr), "readOnly");
  EXPECT_DEATH(FrameSendMessage(edit, CTL_EDIT_MSG_GET_TEXT_LENGTH, nullptr, nullptr), "textLen");
  EXPECT_DEATH(FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, nullptr, nullptr),
               "charCount >= 1");
  // An index may equal the length, because m_text also counts its terminator. For "ab" 2 is valid
  // and 3 is the first refused.
  EXPECT_DEATH(CtlEditSetSelection(edit, 3, 0), "cursorIndex < m_text.Count");
  EXPECT_DEATH(CtlEditSetSelection(edit, 0, 3), "selectionTermIndex < m_text.Count");
  EXPECT_DEATH(FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, nullptr, nullptr), "text");
  // These style combinations are refused at creation: IME with password, multiword without alpha,
  // and multiword with no whitespace. The cast gives the lone enumerator the type of the OR-ed
  // values, without which the list has no single element type.
  for (uint32_t style : {CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_PASSWORD,
                         (uint32_t)CTL_EDIT_STYLE_MULTIWORD,
                         CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NO_WHITESPACE})
    EXPECT_DEATH(Make(CtlEditProc, style, 4, nullptr), "");
}

}  // namespace
