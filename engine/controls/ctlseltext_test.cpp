/*
 * Checks the natural comparison as a plain function, first on a table and then against a model in
 * Python, and drives live selectable texts in a test rig. The fixture makes an entry and puts a
 * logging class over it, so that a test can look at the notifications heard, the draw requests
 * with their rectangles and the text read back. Coded text shows after Decode() and draw requests
 * are read after a Step, so the tests run these before they look. Further tests put entries into
 * frame lists to check selection and sorting.
 */
#include "engine/controls/ctlseltext.h"

#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlscroll_test.h"
#include "testing/python.h"

namespace {

// Keeps the low byte of each unit, which is enough for the ASCII these tests compare. The string
// must be terminated and not null.
std::string Narrow(const char16_t *s) {
  std::string out;
  for (; *s; ++s)
    out += (char)*s;
  return out;
}

TEST(CtlTextSelCompareTest, NumbersCountOnlyWhenTheRestIsEqual) {
  // "a10b" against "a9c": the a's match, 10 against 9 is only remembered, and b before c decides,
  // giving -1. In "a10b" against "a9b" the rest is equal, so the remembered numbers give 1.
  // 4294967296 saturates to 4294967295 and therefore ties with it.
  struct Case {
    const char16_t *a, *b;
    int32_t result;
  } cases[] = {
      {u"item2", u"item10", -1}, {u"a10", u"a9", 1},       {u"a10b", u"a9c", -1},
      {u"a10b", u"a9b", 1},      {u"abc", u"abc", 0},      {u"", u"", 0},
      {u"a", u"a1", -1},         {u"b", u"a9", 1},         {u"x007", u"x7", 0},
      {u"0x10", u"15", 1},       {u"010", u"9", -1},       {u"0x", u"0", 1},
      {u"1a2", u"1a10", -1},     {u"5b1", u"3b1", 1},      {u"4294967296", u"4294967295", 0},
      {u"08", u"7", 1},  // an octal 0 against 7, then the 8 against the end
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.a) + " vs " + Narrow(c.b));
    EXPECT_EQ(CtlTextSelCompare(c.a, c.b), c.result);
    // Swapping the arguments must flip the sign, or a sort built on the comparison would have no
    // consistent order.
    EXPECT_EQ(CtlTextSelCompare(c.b, c.a), -c.result);
  }
}

// The comparison on random strings of digits, hexadecimal letters and
// others against one written in Python from the description alone.
TEST(CtlTextSelCompareTest, AgreesWithAPythonNaturalComparison) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // Reads one "a|b" pair a line and prints one result a line. The added '\0' makes the end of a
  // string sort before any other character. A difference in numbers waits in last until the next
  // pair of numbers or the end, and a differing character before that overrides it.
  const char *script = R"PY(
import re, sys

def read_number(s, i):
    # The C library's unsigned conversion with base 0, saturating at 32 bits.
    m = re.compile(r'0[xX][0-9a-fA-F]+').match(s, i)
    if m:
        return min(int(m.group()[2:], 16), 0xFFFFFFFF), m.end()
    m = re.compile(r'0[0-7]*').match(s, i)
    if m:
        return min(int(m.group(), 8), 0xFFFFFFFF), m.end()
    m = re.compile(r'[0-9]+').match(s, i)
    return min(int(m.group()), 0xFFFFFFFF), m.end()

def sign(x):
    return (x > 0) - (x < 0)

def natural(a, b):
    a += '\0'
    b += '\0'
    i = j = 0
    last = (0, 0)
    while True:
        ca, cb = a[i], b[j]
        if ca.isdigit() and cb.isdigit():
            if last[0] != last[1]:
                return sign(last[0] - last[1])
            na, i = read_number(a, i)
            nb, j = read_number(b, j)
            last = (na, nb)
            continue
        if ca != cb:
            return sign(ord(ca) - ord(cb))
        if ca == '\0':
            return sign(last[0] - last[1])
        i += 1
        j += 1

for line in sys.stdin.read().split('\n'):
    if line:
        a, b = line.split('|')
        print(natural(a, b))
)PY";
  UiRandom random(UiTestSeed());
  // The repeated zeros make octal and hexadecimal prefixes common, while 8 and 9 cut an octal
  // number short. Neither '|' nor a line break may be added here, since they separate the script's
  // input.
  const char alphabet[] = "0001234789aAbfxX-z";
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  std::string input;
  for (int n = 0; n < 3000; ++n) {
    std::u16string s[2];
    std::string line;
    for (int k = 0; k < 2; ++k) {
      // Lengths run from 0 to 8, so empty strings take part. A pair of two empty strings still
      // sends the line "|", which the script does not skip.
      uint32_t length = random.Next() % 9;
      for (uint32_t i = 0; i < length; ++i)
        s[k] += (char16_t)alphabet[random.Next() % (sizeof alphabet - 1)];
      // Often the same start, so that the numbers get their say.
      if (k == 1 && random.Next() % 2)
        s[1] = s[0].substr(0, s[0].size() / 2) + s[1];
      line += (k ? "|" : "") + std::string(s[k].begin(), s[k].end());
    }
    pairs.push_back({s[0], s[1]});
    input += line + "\n";
  }
  std::vector<std::string> expected = PythonRun(script, input);
  // Results are matched to pairs by index alone, so a missing or extra line would shift all that
  // follow it.
  ASSERT_EQ(expected.size(), pairs.size());
  int mismatches = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    int32_t got = CtlTextSelCompare(pairs[i].first.c_str(), pairs[i].second.c_str());
    // The first nine mismatches are printed; the rest are only counted, and the check after the
    // loop fails on them.
    if (std::to_string(got) != expected[i] && ++mismatches < 10)
      ADD_FAILURE() << std::string(pairs[i].first.begin(), pairs[i].first.end()) << " vs "
                    << std::string(pairs[i].second.begin(), pairs[i].second.end()) << ": " << got
                    << ", Python " << expected[i];
  }
  EXPECT_EQ(mismatches, 0);
}

// A class over an entry that logs its text requests before the entry
// answers them.
inline std::vector<std::string> g_selTextDrawn;

// Sits above the entry's own procedure and so sees the requests the entry sends itself. Every
// message has to go on to FrameDefProc, or the entry beneath would no longer work.
int32_t SelTextSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == CTL_TEXTSEL_MSG_DRAW_TEXT || hdr->msgId == CTL_TEXTSEL_MSG_DRAW_NUMBER) {
    auto *rec = (const FrameTextContentRec *)param;
    char line[128];
    // %g prints whole coordinates without decimals, so a column from 0 to 20 reads "0-20".
    snprintf(line, sizeof line, "%s '%s' %g-%g", hdr->msgId == CTL_TEXTSEL_MSG_DRAW_TEXT ? "text" : "number",
             Narrow(rec->text).c_str(), rec->rect.x0, rec->rect.x1);
    g_selTextDrawn.push_back(line);
  }
  return FrameDefProc(hdr, param, extra);
}

class CtlTextSelTest : public ScrollRigTest {
protected:
  // The log is a global and outlives a test, so each test has to start by emptying it.
  void SetUp() override {
    ScrollRigTest::SetUp();
    g_selTextDrawn.clear();
  }
  // The entry is 200 by 30 at (10, 10), so the mouse tests' (50, 25) is inside it and (300, 200)
  // is outside. The spy is added after creation and misses whatever was sent during it.
  uint32_t MakeEntry(uint32_t style, const char16_t *coded = nullptr) {
    uint32_t entry = FrameCreate(m_host, style, 4, CtlTextSelProc, (void *)coded, nullptr);
    FrameAddClass(entry, SelTextSpyProc, 0);
    FrameSetRect(entry, {10, 10}, {200, 30});
    return entry;
  }
  // Reading also empties the record: a second call returns only what was heard since the first.
  // Tests therefore call Heard() alone to drop what they do not want to check.
  std::vector<uint32_t> HeardIds() {
    std::vector<uint32_t> ids;
    for (const ScrollHeard &h : Heard())
      ids.push_back(h.id);
    return ids;
  }
  // An entry without text still yields a lone terminator, so the pointer can be read and the
  // result is "".
  std::string Text(uint32_t entry) {
    TArray<char16_t> text;
    CtlTextSelGetText(entry, &text);
    return Narrow(text.Ptr());
  }
  // Takes the centre of the visible rectangle, so the frame must already be laid out and in view.
  void Click(uint32_t frame) {
    FrameRect r;
    FrameGetVisibleRect(&r, frame);
    Down((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Up((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
  }
};

TEST_F(CtlTextSelTest, CodedTextDecodesOnceAndFollowsTheLanguage) {
  uint32_t entry = MakeEntry(0, m_coded);
  // The coded string has been handed over but not yet decoded, so there is nothing to show.
  EXPECT_EQ(Text(entry), "");
  Decode();
  EXPECT_EQ(Text(entry), "Hello");
  EXPECT_EQ(HeardIds(), (std::vector<uint32_t>{CTL_TEXTSEL_NOTIFY_DECODED}));
  // The same string again asks for nothing.
  CtlTextSelSetCodedText(entry, m_coded);
  EXPECT_EQ(m_table.Pending(), 0u);
  Decode();
  EXPECT_TRUE(HeardIds().empty());
  // The coded string is not set again here: the entry has to ask for its text anew by itself.
  UiTextGetSeam()->setLanguage(1);
  FrameSetUiScale(0, 0x3);
  Decode();
  EXPECT_EQ(Text(entry), "Bonjour");
  // A plain text replaces it; clearing leaves nothing, even with a decode
  // still under way.
  CtlTextSelSetText(entry, u"plain");
  EXPECT_EQ(Text(entry), "plain");
  // A coded string of one word, number 6, and a terminator. The text for it is set under language
  // 1, the one in force since the switch above.
  const char16_t other[2] = {UI_WORD_VALUE_BASE + 6, 0};
  m_table.Set(1, 6, u"Autre");
  CtlTextSelSetCodedText(entry, other);
  CtlTextSelSetCodedText(entry, nullptr);
  Decode();
  EXPECT_EQ(Text(entry), "");
  // Clearing must also forget the held string. Otherwise this would count as the same string
  // again, ask for nothing and leave the entry empty.
  CtlTextSelSetCodedText(entry, other);
  Decode();
  EXPECT_EQ(Text(entry), "Autre");
}

TEST_F(CtlTextSelTest, NumberColumnStandsLeftOfTheText) {
  uint32_t entry = MakeEntry(CTL_TEXTSEL_STYLE_SINGLE_LINE);
  FramePoint empty;
  FrameMeasure(&empty, entry, {300, 100});
  float line = FrameGetFontHeight(entry);
  EXPECT_FLOAT_EQ(empty.y, line + 2);  // the insets: 2 on top
  CtlTextSelSetText(entry, u"abc");
  FramePoint plain;
  FrameMeasure(&plain, entry, {300, 100});
  CtlTextSelSetNumber(entry, 3, 20);
  CtlTextSelNumber number = CtlTextSelGetNumber(entry);
  EXPECT_EQ(number.number, 3);
  EXPECT_FLOAT_EQ(number.width, 20);
  m_rig->Step(16);
  // The client area is 198 wide inside the insets of 1 either side.
  EXPECT_EQ(g_selTextDrawn, (std::vector<std::string>{"number '3' 0-20", "text 'abc' 20-198"}));
  FramePoint numbered;
  FrameMeasure(&numbered, entry, {300, 100});
  // The measured width grows by exactly the column's width, with no gap added.
  EXPECT_FLOAT_EQ(numbered.x, plain.x + 20);
  // A column wider than the entry takes it all; the width stays in bounds.
  g_selTextDrawn.clear();
  // The column is cut to the 198 available, which leaves the text an empty rectangle that is still
  // requested. -7 is drawn as a number, since only -1 means no column.
  CtlTextSelSetNumber(entry, -7, 500);
  m_rig->Step(16);
  EXPECT_EQ(g_selTextDrawn, (std::vector<std::string>{"number '-7' 0-198", "text 'abc' 198-198"}));
  FrameMeasure(&numbered, entry, {300, 100});
  // Text and column together exceed the 300 offered, so the measure stops at that limit.
  EXPECT_FLOAT_EQ(numbered.x, 300);
  // No column again.
  g_selTextDrawn.clear();
  CtlTextSelSetNumber(entry, -1, 0);
  m_rig->Step(16);
  EXPECT_EQ(g_selTextDrawn, (std::vector<std::string>{"text 'abc' 0-198"}));
}

TEST_F(CtlTextSelTest, MouseAsksForTheSelectionAndActivates) {
  struct Case {
    uint32_t style;
    std::vector<uint32_t> down, up;
  } cases[] = {
      {0, {7, 8}, {}},
      {CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE, {7}, {8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    uint32_t entry = MakeEntry(c.style);
    CtlTextSelSetText(entry, u"entry");
    m_rig->Step(16);
    Heard();
    Down(50, 25);
    EXPECT_EQ(HeardIds(), c.down);
    Up(50, 25);
    EXPECT_EQ(HeardIds(), c.up);
    // Released outside: no activation.
    Down(50, 25);
    // Without CLICK_ON_RELEASE the activation has already come with the press. Dropping it here
    // lets one check on the release serve both styles.
    Heard();
    MoveTo(300, 200);
    Up(300, 200);
    EXPECT_TRUE(HeardIds().empty());
    // Unselectable: deaf.
    CtlTextSelSetSelectable(entry, false);
    EXPECT_EQ(CtlTextSelIsSelectable(entry), 0u);
    Down(50, 25);
    Up(50, 25);
    EXPECT_TRUE(HeardIds().empty());
    // The next round's entry takes the same place under the same host, so this one has to go
    // first.
    FrameDestroy(entry);
  }
  // Hovering asks for the selection under SELECT_ON_HOVER.
  MakeEntry(CTL_TEXTSEL_STYLE_SELECT_ON_HOVER);
  m_rig->Step(16);
  Heard();
  MoveTo(40, 20);
  MoveTo(60, 20);
  std::vector<uint32_t> ids = HeardIds();
  // The loop below would pass on an empty list. How many requests two moves cause is left open;
  // only their kind is fixed.
  ASSERT_FALSE(ids.empty());
  for (uint32_t id : ids)
    EXPECT_EQ(id, (uint32_t)CTL_TEXTSEL_NOTIFY_SELECT_ME);
}

// Entries in a selectable frame list: clicks select, and an entry that is
// disabled or made unselectable hands its selection on.
TEST_F(CtlTextSelTest, EntriesOfASelectableListKeepOneSelection) {
  // With SELECT_NEXT a selection given up passes to the next entry; without it the list is left
  // with none.
  for (uint32_t style : {(uint32_t)CTL_FRAMELIST_STYLE_SELECT_NEXT, 0u}) {
    SCOPED_TRACE(style);
    uint32_t list = FrameCreate(m_host, style, 9, CtlFrameListSelProc, nullptr, nullptr);
    FrameSetRect(list, {10, 10}, {200, 150});
    uint32_t entries[3];
    const char16_t *texts[] = {u"one", u"two", u"three"};
    for (uint32_t i = 0; i < 3; ++i) {
      entries[i] = CtlFrameListAddItem(list, 0, i + 1, CtlTextSelProc, nullptr);
      CtlTextSelSetText(entries[i], texts[i]);
    }
    m_rig->Step(16);
    Click(entries[1]);
    uint32_t code = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(CtlTextSelIsSelected(entries[1]), 1u);
    Click(entries[0]);
    EXPECT_EQ(CtlTextSelIsSelected(entries[1]), 0u);
    EXPECT_EQ(CtlTextSelIsSelected(entries[0]), 1u);
    // Entry 0 gives up and code 2 takes over. Making that one unselectable then moves the
    // selection to code 3, as entry 0 is still disabled.
    FrameEnable(entries[0], false);
    bool selected = CtlFrameListGetSelection(list, &code);
    if (style) {
      EXPECT_TRUE(selected);
      EXPECT_EQ(code, 2u);
      EXPECT_EQ(CtlTextSelIsSelected(entries[1]), 1u);
      CtlTextSelSetSelectable(entries[1], false);
      EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
      EXPECT_EQ(code, 3u);
    } else {
      EXPECT_FALSE(selected);
    }
    EXPECT_EQ(CtlTextSelIsSelected(entries[0]), 0u);
    FrameDestroy(list);
  }
}

TEST_F(CtlTextSelTest, SortFunctionOrdersEntriesNaturally) {
  uint32_t list = FrameCreate(m_host, 0, 9, CtlFrameListProc, nullptr, nullptr);
  const char16_t *texts[] = {u"item10", u"item2", u"Item3", u"item1", u"item02"};
  for (uint32_t i = 0; i < 5; ++i)
    CtlTextSelSetText(CtlFrameListAddItem(list, 0, i + 1, CtlTextSelProc, nullptr), texts[i]);
  // Set after the items were added, so the list must also reorder those it already holds.
  CtlFrameListSetSortFunc(list, CtlTextSelSortFunc);
  std::string order;
  uint32_t item = 0, code = 0;
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
  // Each step asks for the item after the current code; item becomes 0 past the last one and ends
  // the walk. "item02" reads as octal 2 and ties with "item2", which was added earlier.
  while (item) {
    order += Text(item) + " ";
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, code, &item, &code);
  }
  // Capitals sort first; equal numbers keep their order.
  EXPECT_EQ(order, "Item3 item1 item2 item02 item10 ");
}

using CtlTextSelDeathTest = CtlTextSelTest;

TEST_F(CtlTextSelDeathTest, ItemContractIsAsserted) {
  // This style runs each death statement in a freshly started process. The entry here is not
  // changed by those statements, so the plain sends between them set up the next state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint32_t entry = MakeEntry(0);
  EXPECT_DEATH(FrameSendMessage(entry, CTL_TEXTSEL_MSG_DESELECT, nullptr, nullptr), "m_selected");
  FrameSendMessage(entry, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr);
  EXPECT_DEATH(FrameSendMessage(entry, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr), "!m_selected");
  // Deselected first, so that the last select breaks only the m_selectable rule.
  FrameSendMessage(entry, CTL_TEXTSEL_MSG_DESELECT, nullptr, nullptr);
  CtlTextSelSetSelectable(entry, false);
  EXPECT_DEATH(FrameSendMessage(entry, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr), "m_selectable");
  EXPECT_DEATH(CtlTextSelGetText(entry, nullptr), "unencodedText");
}

}  // namespace
