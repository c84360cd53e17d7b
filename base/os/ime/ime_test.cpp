/*
 * Drives the input-method layer in two ways. The first fixture feeds window messages straight to
 * the filter and the translation, against a scripted method table that reads one global, which is
 * reset before each test and filled by the test before it sends a message. The second injects SDL
 * text events into a headless window and reads the records that come out of the OS input queue.
 * Record blocks are heap memory owned by the receiver, so the code that reads a block also frees
 * it.
 */
#include "base/os/ime/ime.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/os/exe/heap.h"
#include "base/os/osinput_internal.h"
#include "platform/win/win_sdl.h"

namespace {

// The system's input method as the tests script it.
struct FakeIme {
  uint32_t layout = 0;
  bool open = true;
  // Bit 0 is native mode: StatusRecords expects a Korean layout to report open with 1 and closed
  // with 0.
  uint32_t conversion = 1;
  std::u16string composition, result;
  // Handed back as the return value of the composition call itself, not through the buffer.
  int32_t cursor = 0;
  std::vector<uint8_t> attributes;
  // Character offsets into composition; the fake hands them over as four bytes each.
  std::vector<uint32_t> clauses;
  std::vector<std::u16string> candidates;
  // Points into the strings of candidates and is rebuilt on each call, so the pointers hold only
  // until candidates changes.
  std::vector<const char16_t *> candidatePointers;
  // Only selection, pageStart and pageSize count here; the fake overwrites count and strings from
  // candidates.
  ImeCandidateList list = {};
  // One {action, index, value} entry per notify call, in call order.
  std::vector<std::vector<uint32_t>> notices;
  std::vector<bool> associations;
  uint32_t processKey = 0;
  std::vector<uint32_t> keysDown;
} g_fake;

// Copies at most bytes and returns how many were copied, so 8 source bytes into a 6-byte buffer
// give 6. With nothing to copy, memcpy is skipped and neither pointer is touched.
int32_t Copy(void *buffer, uint32_t bytes, const void *src, uint32_t srcBytes) {
  uint32_t n = srcBytes < bytes ? srcBytes : bytes;
  if (n)
    memcpy(buffer, src, n);
  return (int32_t)n;
}

// The entries follow the member order of ImeMethods. A lambda without captures converts to a plain
// function pointer, which is why the whole script lives in a global. The last member, textRect,
// stays null and so counts as a failed call.
const ImeMethods FAKE = {
    [] { return g_fake.layout; },
    [](WinWindow) { return true; },
    [](WinWindow, bool *open, uint32_t *conversion) {
      *open = g_fake.open;
      *conversion = g_fake.conversion;
      return true;
    },
    [](WinWindow, uint32_t part, void *buffer, uint32_t bytes) -> int32_t {
      switch (part) {
        case GCS_COMPSTR:
          return Copy(buffer, bytes, g_fake.composition.data(),
                      (uint32_t)g_fake.composition.size() * 2);
        case GCS_RESULTSTR:
          return Copy(buffer, bytes, g_fake.result.data(), (uint32_t)g_fake.result.size() * 2);
        case GCS_CURSORPOS:
          return g_fake.cursor;
        case GCS_COMPATTR:
          return Copy(buffer, bytes, g_fake.attributes.data(), (uint32_t)g_fake.attributes.size());
        case GCS_COMPCLAUSE:
          return Copy(buffer, bytes, g_fake.clauses.data(), (uint32_t)g_fake.clauses.size() * 4);
      }
      // A part the script does not cover is a failed call, which differs from 0, an empty string.
      return -1;
    },
    [](WinWindow, ImeCandidateList *list) {
      g_fake.candidatePointers.clear();
      for (const std::u16string &s : g_fake.candidates)
        g_fake.candidatePointers.push_back(s.c_str());
      *list = g_fake.list;
      // Taken from the strings, so a test cannot give a count that disagrees with them.
      list->count = (uint32_t)g_fake.candidates.size();
      list->strings = g_fake.candidatePointers.data();
      return true;
    },
    [](WinWindow, uint32_t action, uint32_t index, uint32_t value) {
      g_fake.notices.push_back({action, index, value});
    },
    [](WinWindow, bool on) { g_fake.associations.push_back(on); },
    [](WinWindow) { return g_fake.processKey; },
    [](uint32_t key) -> int16_t {
      // Reports keys as down only; the toggle bit is never set.
      for (uint32_t k : g_fake.keysDown)
        if (k == key)
          return (int16_t)0x8000;
      return 0;
    },
    nullptr,
};

constexpr uint32_t LAYOUT_JPN = 0xE0010411;
constexpr uint32_t LAYOUT_KOR = 0xE0010412;
constexpr uint32_t LAYOUT_CHT = 0xE0080404;
// The 4 in the high word is the sub id behind the by-length pages in CandidateBlocks. LAYOUT_CHT
// has 8 in the same place, and StatusRecords expects it back as 8 << 16.
constexpr uint32_t LAYOUT_CHS_SUB4 = 0xE0040804;

class Ime : public testing::Test {
 protected:
  void SetUp() override {
    // Must come before the attach, which already logs an association: RequestsReachTheInputMethod
    // expects that first false in the list.
    g_fake = FakeIme();
    ImeInitialize(&FAKE);
    ImeAttachWindow(0);
  }
  void TearDown() override { ImeShutdown(0); }

  // Takes the layout as a language change does.
  void UseLayout(uint32_t layout) {
    g_fake.layout = layout;
    // The layout goes into the message as well as into the fake, so the layer sees the same one
    // whichever it reads.
    OsInput in = {0, WM_INPUTLANGCHANGE, 0, layout, nullptr};
    OsMsg msg = {};
    ASSERT_EQ(ImeFilterMessage(&in), 1u);
    ASSERT_TRUE(ImeTranslate(&in, &msg));
  }
  // A message through the filter and the translation; the record's kind,
  // or ~0 when none.
  uint32_t Pass(uint32_t message, uint32_t wParam, uint32_t lParam, OsMsg *msg) {
    OsInput in = {0, message, wParam, lParam, nullptr};
    // The filter runs first, as on the real message path; its result is not needed, since the
    // translation tells whether there is a record.
    ImeFilterMessage(&in);
    *msg = OsMsg{};
    // ~0 cannot be mistaken for a record, whose kinds run from 4 to 12.
    return ImeTranslate(&in, msg) ? msg->kind : ~0u;
  }
};

struct Composition {
  ImeCompositionHeader header;
  std::u16string text;
  std::vector<ImeRun> runs;
};

// Copies the block into owned strings and vectors, then frees it. The message keeps its old
// payload pointer, so call this once per record and do not read the payload afterwards.
Composition ReadComposition(const OsMsg &msg) {
  Composition c;
  const uint8_t *block = (const uint8_t *)msg.payload;
  memcpy(&c.header, block, sizeof(c.header));
  // textBytes counts the terminator: "ab" takes 6 bytes, and 6 / 2 - 1 gives its 2 characters.
  c.text.assign((const char16_t *)(block + sizeof(c.header)), c.header.textBytes / 2 - 1);
  c.runs.resize(c.header.runCount);
  // The runs follow the text directly and may start off a 4-byte boundary: behind the 32-byte
  // header and 6 bytes of text they start at 38. Hence a byte copy, not a cast pointer.
  if (c.header.runBytes)
    memcpy(c.runs.data(), block + sizeof(c.header) + c.header.textBytes, c.header.runBytes);
  MemFree(msg.payload);
  return c;
}

}  // namespace

// Must stay in the global namespace, where ImeRun is: the vector comparison inside gtest finds it
// through its argument's namespace.
bool operator==(const ImeRun &a, const ImeRun &b) {
  return a.start == b.start && a.end == b.end && a.attribute == b.attribute;
}

TEST(ImeLanguage, FromLayout) {
  // 0x0C04 shares its low byte with both Chinese layouts and still gives none, so the low byte
  // alone does not decide the language.
  struct {
    uint32_t layout, lang;
  } cases[] = {{LAYOUT_KOR, IME_LANG_KOR}, {0xE0080404, IME_LANG_CHT}, {0xE0040804, IME_LANG_CHS},
               {LAYOUT_JPN, IME_LANG_JPN}, {0x04090409, IME_LANG_NONE}, {0x0C04, IME_LANG_NONE}};
  for (const auto &c : cases)
    EXPECT_EQ(ImeLanguageOf(c.layout), c.lang) << std::hex << c.layout;
}

// Japanese: the composition goes into the mirrored text at the selection,
// clauses become runs, and the result string ends the composition.
TEST_F(Ime, JapaneseCompositionAndClauses) {
  UseLayout(LAYOUT_JPN);
  const char16_t text[] = u"ab";
  // Two letters and the terminator.
  ImeSetText(text, 3);
  ImeSetSelection(1, 1, 1);
  g_fake.composition = u"\u304B\u306A\u6F22\u5B57";
  g_fake.cursor = 2;
  g_fake.attributes = {1, 1, 9, 9};
  // Two clauses, 0 to 2 and 2 to 4. Shifted by the insertion point 1 they become the runs 1 to 3
  // and 3 to 5, each with the attribute of its characters.
  g_fake.clauses = {0, 2, 4};
  OsMsg msg;
  ASSERT_EQ(Pass(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS | GCS_COMPATTR |
                                            GCS_COMPCLAUSE, &msg),
            OS_MSG_IME_COMPOSITION);
  Composition c = ReadComposition(msg);
  EXPECT_EQ(c.text, u"a\u304B\u306A\u6F22\u5B57b");
  EXPECT_EQ(c.header.start, 1u);
  EXPECT_EQ(c.header.end, 5u);
  // The insertion point 1 plus the cursor 2 inside the composition.
  EXPECT_EQ(c.header.caret, 3u);
  EXPECT_EQ(c.header.composing, 1u);
  EXPECT_EQ(c.header.interim, 0u);
  // Attribute 9 is none the system defines: folded into 6.
  EXPECT_EQ(c.runs, (std::vector<ImeRun>{{1, 3, 1}, {3, 5, 6}}));

  g_fake.result = u"\u6F22";
  ASSERT_EQ(Pass(WM_IME_COMPOSITION, 0, GCS_RESULTSTR, &msg), OS_MSG_IME_COMPOSITION);
  c = ReadComposition(msg);
  EXPECT_EQ(c.text, u"a\u6F22b");
  // The one-character result replaces all four composed characters, and the selection collapses
  // behind it: 1 + 1 = 2.
  EXPECT_EQ(c.header.start, 2u);
  EXPECT_EQ(c.header.end, 2u);
  EXPECT_EQ(c.header.composing, 0u);
}

TEST_F(Ime, JapaneseClauseWalk) {
  // All cases compose four characters at position 0. With offsets {0, 3} the last clause has no
  // end offset, so it runs to the end of the text and gets attribute 0, although the character
  // there has 3. With {0, 4, 4} the offset 4 is already the text length, so no empty run 4 to 4
  // follows.
  struct Case {
    const char *name;
    std::vector<uint32_t> clauses;
    std::vector<ImeRun> runs;
  } cases[] = {
      {"no clauses keeps no runs", {}, {}},
      {"last offset without a next", {0, 3}, {{0, 3, 2}, {3, 4, 0}}},
      {"offset at the end stops", {0, 4, 4}, {{0, 4, 2}}},
  };
  UseLayout(LAYOUT_JPN);
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // An empty text with the caret at 0 keeps the runs unshifted, so they compare directly with
    // the clause offsets.
    const char16_t empty[] = u"";
    ImeSetText(empty, 1);
    ImeSetSelection(0, 0, 0);
    g_fake.composition = u"abcd";
    g_fake.attributes = {2, 2, 2, 3};
    g_fake.clauses = k.clauses;
    OsMsg msg;
    ASSERT_EQ(Pass(WM_IME_COMPOSITION, 0, GCS_COMPSTR, &msg), OS_MSG_IME_COMPOSITION);
    EXPECT_EQ(ReadComposition(msg).runs, k.runs);
    // Closes the composition so that the next case does not build on this one; the record it gives
    // is freed unread.
    Pass(WM_IME_ENDCOMPOSITION, 0, 0, &msg);
    MemFree(msg.payload);
  }
}

// Korean composes one interim character under the caret.
TEST_F(Ime, KoreanInterim) {
  UseLayout(LAYOUT_KOR);
  g_fake.composition = u"\uD55C";
  OsMsg msg;
  ASSERT_EQ(Pass(WM_IME_COMPOSITION, 0, GCS_COMPSTR, &msg), OS_MSG_IME_COMPOSITION);
  Composition c = ReadComposition(msg);
  // The flag tells the control that the character is still being formed; the end lies one
  // character behind the start at 0.
  EXPECT_EQ(c.header.interim, 1u);
  EXPECT_EQ(c.header.end, 1u);
}

// Traditional Chinese without an identified input method: the composition
// is a reading, posted as a record of its own, not a composition.
TEST_F(Ime, TraditionalChineseCompositionIsAReading) {
  UseLayout(LAYOUT_CHT);
  // The reading is posted to the OS input queue instead of coming from the translation, so the
  // layer has to be installed there for OsInputGet to deliver it.
  ImeInstall(&FAKE);
  g_fake.composition = u"\u3105\u3106";
  OsInput in = {0, WM_IME_COMPOSITION, 0, GCS_COMPSTR, nullptr};
  EXPECT_EQ(ImeFilterMessage(&in), 1u);
  OsMsg msg = {};
  bool reading = false;
  while (OsInputGet(&msg)) {
    // Records of other kinds may share the queue and do not matter here.
    if (msg.kind != OS_MSG_IME_READING)
      continue;
    reading = true;
    const uint8_t *block = (const uint8_t *)msg.payload;
    ImeReadingHeader header;
    memcpy(&header, block, sizeof(header));
    EXPECT_EQ(header.horizontal, 1u);
    EXPECT_EQ(header.count, 2u);
    EXPECT_EQ(header.errorIndex, 0xFFFFFFFFu);
    // Two entries of four bytes: each a 16-bit character followed by a 16-bit zero. U+3105 is
    // stored low byte first as 05 31, then 00 00.
    EXPECT_EQ(header.bytes, 8u);
    const uint8_t expect[8] = {0x05, 0x31, 0, 0, 0x06, 0x31, 0, 0};
    EXPECT_EQ(memcmp(block + sizeof(header), expect, 8), 0);
    MemFree(msg.payload);
  }
  // Taken out before the last check, so that the hooks do not reach into the following tests.
  ImeInstall(nullptr);
  EXPECT_TRUE(reading);
}

TEST_F(Ime, CandidateBlocks) {
  // For Japanese, selection 4 with pages of 3 puts the page at 3, because 4 is the second entry of
  // the page 3 to 5. Selection 9 in a list of 6 becomes 0xFFFFFFFF and the page starts at 0. A
  // Korean page size of 20 is cut to 10.
  struct Case {
    const char *name;
    uint32_t layout;
    std::vector<std::u16string> candidates;
    ImeCandidateList list;  // selection, page start and size
    // bytes counts each string with its terminator: "ab", "cd" and "e" take 3 + 3 + 2 = 8
    // characters, which is 16 bytes.
    ImeCandidateHeader header;
    std::vector<std::u16string> strings;
  } cases[] = {
      {"spaces and controls dropped", LAYOUT_JPN, {u"a b", u"c\td", u"e"}, {0, 0, 0, 9, nullptr},
       {1, 3, 1, 0, 0, 9, 3, 16}, {u"ab", u"cd", u"e"}},
      // Japanese pages follow the selection.
      {"japanese page of the selection", LAYOUT_JPN,
       {u"0", u"1", u"2", u"3", u"4", u"5"}, {0, 4, 0, 3, nullptr},
       {1, 6, 1, 4, 3, 3, 3, 12}, {u"3", u"4", u"5"}},
      {"selection past the list", LAYOUT_JPN, {u"0", u"1", u"2", u"3", u"4", u"5"},
       {0, 9, 0, 3, nullptr}, {1, 6, 1, 0xFFFFFFFF, 0, 3, 3, 12}, {u"0", u"1", u"2"}},
      {"korean has no selection, page at most 10", LAYOUT_KOR,
       {u"\uD55C", u"\u97D3"}, {0, 1, 0, 20, nullptr},
       {0, 2, 1, 0xFFFFFFFF, 0, 10, 2, 8}, {u"\uD55C", u"\u97D3"}},
      // Simplified Chinese sub id 4: pages of up to 9 characters.
      {"simplified pages by length", LAYOUT_CHS_SUB4,
       {u"aaaa", u"bbbb", u"cccc", u"dd", u"eeee"}, {0, 2, 0, 9, nullptr},
       {1, 5, 1, 0xFFFFFFFF, 2, 2, 2, 16}, {u"cccc", u"dd"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    UseLayout(c.layout);
    g_fake.candidates = c.candidates;
    // In the simplified case "aaaa" and "bbbb" make 8 characters and a third string would pass 9,
    // so the next page starts at 2. There "cccc" and "dd" make 6 and "eeee" would give 10, so the
    // page has two strings, whatever page size the list asked for.
    g_fake.list = c.list;
    OsMsg msg;
    // The 1 in lParam is a bit mask naming the first candidate list; 2 further down names the
    // second.
    ASSERT_EQ(Pass(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1, &msg), OS_MSG_IME_CANDIDATES_OPENED);
    ImeCandidateHeader header;
    memcpy(&header, msg.payload, sizeof(header));
    // The header is eight 32-bit fields without padding, so comparing bytes compares the fields.
    EXPECT_EQ(memcmp(&header, &c.header, sizeof(header)), 0)
        << header.vertical << " " << header.count << " " << header.horizontalReading << " "
        << header.selection << " " << header.pageStart << " " << header.pageSize << " "
        << header.strings << " " << header.bytes;
    const char16_t *s = (const char16_t *)((const uint8_t *)msg.payload + sizeof(header));
    std::vector<std::u16string> strings;
    for (uint32_t i = 0; i < header.strings; ++i) {
      strings.emplace_back(s);
      // The strings are packed back to back; the next one starts behind this one's terminator.
      s += strings.back().size() + 1;
    }
    EXPECT_EQ(strings, c.strings);
    MemFree(msg.payload);
  }
  OsMsg msg;
  EXPECT_EQ(Pass(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1, &msg), OS_MSG_IME_CANDIDATES_CLOSED);
  // A change notice for another list than the first gives no record.
  EXPECT_EQ(Pass(WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 2, &msg), ~0u);
}

TEST_F(Ime, StatusRecords) {
  struct Case {
    const char *name;
    uint32_t layout;
    bool open;
    uint32_t conversion;
    // Bit 0 is the open state and the sub id sits in the upper half: 1 | (8 << 16) is 0x80001.
    uint32_t value;
  } cases[] = {
      {"japanese open", LAYOUT_JPN, true, 0, 1},
      {"korean alphanumeric is closed", LAYOUT_KOR, true, 0, 0},
      {"korean native", LAYOUT_KOR, true, 1, 1},
      {"traditional sub id 8 indicator", LAYOUT_CHT, true, 1, 1 | (8 << 16)},
      {"closed", LAYOUT_JPN, false, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Set by hand and not through UseLayout, which would take the status record that this test
    // wants to look at.
    g_fake.layout = c.layout;
    g_fake.open = c.open;
    g_fake.conversion = c.conversion;
    OsMsg msg;
    ASSERT_EQ(Pass(WM_INPUTLANGCHANGE, 0, c.layout, &msg), OS_MSG_IME_STATUS);
    EXPECT_EQ(msg.value, c.value);
    EXPECT_EQ(msg.flag, ImeLanguageOf(c.layout));
    EXPECT_EQ(msg.x, 0);
  }
}

TEST(ImeKeys, ProcessedKeys) {
  // The modifiers change the answer for one and the same key: F10 is kept with Ctrl but not alone,
  // and F6 is kept with Shift but not with Ctrl.
  struct {
    const char *name;
    uint32_t key;
    bool ctrl, shift, kept;
  } cases[] = {
      {"Ctrl+Shift+F10", 0x79, true, true, true},  {"Ctrl+F10", 0x79, true, false, true},
      {"Shift+F7", 0x76, false, true, true},       {"Ctrl+F7", 0x76, true, false, true},
      {"Ctrl+F6", 0x75, true, false, false},       {"Shift+F6", 0x75, false, true, true},
      {"Ctrl+Shift+Space", 0x20, true, true, false}, {"Apps", 0x5D, false, false, true},
      {"F2", 0x71, false, false, true},            {"F10 alone", 0x79, false, false, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ImeIsProcessedKey(c.key, c.ctrl, c.shift), c.kept) << c.name;
}

TEST_F(Ime, RequestsReachTheInputMethod) {
  // Eight candidates make 7 the last valid index and 8 the first one past the list.
  g_fake.candidates.assign(8, u"x");
  ImeRequest(IME_ENABLE, 0, 0);
  ImeRequest(IME_SELECT_CANDIDATE_PAGE, 0, 7);
  // Past the list the input method holds: dropped.
  ImeRequest(IME_SELECT_CANDIDATE, 0, 8);
  // The largest index is a case of its own: a range check that added 1 to it would wrap round to 0
  // and let it through.
  ImeRequest(IME_SELECT_CANDIDATE_PAGE, 0, 0xFFFFFFFF);
  ImeRequest(IME_CANCEL_COMPOSITION, 0, 0);
  ImeRequest(IME_DISABLE, 0, 0);
  // Attaching starts disabled.
  EXPECT_EQ(g_fake.associations, (std::vector<bool>{false, true, false}));
  // The page request alone gives two notices, the candidate first and then the page start. The two
  // requests past the list leave no trace.
  EXPECT_EQ(g_fake.notices, (std::vector<std::vector<uint32_t>>{
                                {NI_SELECTCANDIDATESTR, 0, 7},
                                {NI_SETCANDIDATE_PAGESTART, 0, 7},
                                {NI_COMPOSITIONSTR, CPS_CANCEL, 0}}));
  // Runs in a child process, so the failed assertion ends that process and not the test run.
  EXPECT_DEATH(ImeRequest(7, 0, 0), "unknown input-method request");
}

// End to end: the window layer's text-editing events through the main
// window's procedure, the filter and the translation into the records the
// edit control reads.
namespace {

WinResult MainProc(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  // A message taken by the input queue ends here; only the others get the default handling.
  if (OsInputPost(window, message, wParam, lParam))
    return 0;
  return WinDefWindowProc(window, message, wParam, lParam);
}

class ImeWindow : public testing::Test {
 public:
  void SetUp() override {
    // LC_ALL and LC_CTYPE take precedence over LANG, so both must be gone for the Japanese locale
    // to count.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "ja_JP.UTF-8", 1);
    // The window layer is started anew after the environment is set, so nothing is left of an
    // earlier test's session.
    WinShutdown();
    ASSERT_TRUE(WinInit(WIN_MODE_HEADLESS));
    WinClass main = {u"ImeMain", MainProc, 0};
    ASSERT_TRUE(WinRegisterClass(&main));
    OsInputReset();
    m_window = WinCreateWindow(u"ImeMain", u"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                               100, nullptr);
    ASSERT_NE(m_window, 0u);
    ImeInitialize(&IME_WINDOW_METHODS);
    ImeInstall(&IME_WINDOW_METHODS);
    ImeAttachWindow(m_window);
    // Throws away what creating and attaching the window left in the queue; the tests count
    // records exactly.
    Drain();
  }
  void TearDown() override {
    // The layer lets go of the window while it still exists; the window layer and the queue go
    // afterwards.
    ImeShutdown(m_window);
    ImeInstall(nullptr);
    WinShutdown();
    OsInputReset();
    unsetenv("LANG");
  }

  // Every record waiting, blocks read and freed.
  struct Record {
    OsMsg msg;
    Composition composition;
  };
  // Works in two stages: the pump dispatches waiting window messages, whose procedure posts them
  // to the input queue, and then the queue is emptied. Without the first stage an injected event
  // would not have become a record yet.
  std::vector<Record> Drain() {
    bool quit = false;
    while (!quit && OsPumpMessage(&quit)) {
    }
    std::vector<Record> out;
    OsMsg msg = {};
    while (OsInputGet(&msg)) {
      // The copied message still holds the payload pointer, but the block is freed while the
      // composition is read; use only the composition.
      Record r = {msg, {}};
      if (msg.kind == OS_MSG_IME_COMPOSITION)
        r.composition = ReadComposition(msg);
      else
        EXPECT_EQ(msg.payload, nullptr) << msg.kind;
      out.push_back(r);
    }
    return out;
  }
  // The compositions only; any other record fails the test.
  std::vector<Composition> Compositions() {
    std::vector<Composition> out;
    for (const Record &r : Drain()) {
      EXPECT_EQ(r.msg.kind, OS_MSG_IME_COMPOSITION);
      out.push_back(r.composition);
    }
    return out;
  }
  void Editing(const char *text, int32_t start, int32_t length) {
    SDL_Event e = {};
    e.type = SDL_TEXTEDITING;
    // At most size - 1 bytes are copied into a zeroed event, so the text stays terminated.
    strncpy(e.edit.text, text, sizeof(e.edit.text) - 1);
    e.edit.start = start;
    e.edit.length = length;
    WinSdlInjectEvent(m_window, &e);
  }
  void Committed(const char *text) {
    SDL_Event e = {};
    e.type = SDL_TEXTINPUT;
    strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    WinSdlInjectEvent(m_window, &e);
  }
  // The edit control holds "ab" with the caret between the letters.
  void EditControl() {
    // Comes first: without the context, composition updates give no records, as
    // NoContextTypesCommittedText shows.
    ImeRequest(IME_ENABLE, 0, 0);
    const char16_t text[] = u"ab";
    OsImeSetText(text, 3);
    OsImeSetSelection(1, 1, 1);
    // Drops the status record that enabling brings, so the tests see only what follows.
    Drain();
  }

  WinWindow m_window = 0;
};

struct Expect {
  std::u16string text;
  uint32_t start, end, caret, composing;
  std::vector<ImeRun> runs;
};

void Check(const std::vector<Composition> &got, const std::vector<Expect> &want) {
  // Returns on a difference in count, which keeps the indexing below inside both vectors.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].text, want[i].text);
    EXPECT_EQ(got[i].header.start, want[i].start);
    EXPECT_EQ(got[i].header.end, want[i].end);
    EXPECT_EQ(got[i].header.caret, want[i].caret);
    EXPECT_EQ(got[i].header.composing, want[i].composing);
    EXPECT_EQ(got[i].runs, want[i].runs);
  }
}

}  // namespace

// The status follows the context: the layout of the user's locale, open
// once an edit control enables input methods.
TEST_F(ImeWindow, StatusFollowsTheContext) {
  ImeRequest(IME_ENABLE, 0, 0);
  std::vector<Record> records = Drain();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].msg.kind, OS_MSG_IME_STATUS);
  EXPECT_EQ(records[0].msg.value, 1u);
  EXPECT_EQ(records[0].msg.flag, IME_LANG_JPN);
}

// Typing, converting a clause and committing: each update reaches the
// mirrored text with its caret and clause runs, and the committed text is
// the result, never typed again as characters.
TEST_F(ImeWindow, CompositionFromTextEditing) {
  EditControl();
  std::vector<Composition> got;
  // Draining after each event keeps the updates apart, so each record shows the state of one step.
  auto step = [&] {
    for (const Composition &c : Compositions())
      got.push_back(c);
  };
  // The caret lands at 1 + 2 = 3, and the two characters form one run with attribute 0.
  Editing("\xE3\x81\x8B\xE3\x81\xAA", 2, 0);  // "kana" typed, caret at its end
  step();
  // Start 0 and length 2 mark the converted clause: the caret goes to 1, the run 1 to 3 gets
  // attribute 1, and the remaining character keeps 0.
  Editing("\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8C", 0, 2);  // first clause converted
  step();
  Committed("\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8C");
  step();
  // Four records for three events, because the commit brings both a result and an end. Both are
  // read after the commit and show the same closed state, with the selection at 1 + 3 = 4.
  Check(got, {{u"a\u304B\u306Ab", 1, 3, 3, 1, {{1, 3, 0}}},
              {u"a\u6F22\u5B57\u304Cb", 1, 4, 1, 1, {{1, 3, 1}, {3, 4, 0}}},
              // The result and the end, read in the same batch.
              {u"a\u6F22\u5B57\u304Cb", 4, 4, 0, 0, {}},
              {u"a\u6F22\u5B57\u304Cb", 4, 4, 0, 0, {}}});
  // Text committed with no composition open is typed.
  Committed("x");
  std::vector<Record> records = Drain();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].msg.kind, OS_MSG_CHAR);
  EXPECT_EQ(records[0].msg.value, (uint32_t)'x');
}

// An update emptied by the system, and the controls' own cancel and
// complete requests, each end the composition once.
TEST_F(ImeWindow, CompositionEnds) {
  struct Case {
    const char *name;
    // Takes the fixture as an argument, since a lambda without captures cannot reach it otherwise.
    void (*end)(ImeWindow *);
    std::u16string text;
    // Where the selection collapses: 1 when the composed character is dropped, 2 when it stays in
    // the text.
    uint32_t at;
  } cases[] = {
      {"emptied", [](ImeWindow *t) { t->Editing("", 0, 0); }, u"ab", 1},
      {"cancelled", [](ImeWindow *) { ImeRequest(IME_CANCEL_COMPOSITION, 0, 0); }, u"ab", 1},
      {"completed", [](ImeWindow *) { ImeRequest(IME_COMPLETE_COMPOSITION, 0, 0); },
       u"a\u304Bb", 2},
      // Taking the context away keeps what was composed, as completing does,
      // and the system's input method lets go of it.
      {"disabled", [](ImeWindow *) { ImeRequest(IME_DISABLE, 0, 0); }, u"a\u304Bb", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Restores "ab" and the context for each case, whatever the one before left behind.
    EditControl();
    Editing("\xE3\x81\x8B", 1, 0);
    ASSERT_EQ(Compositions().size(), 1u);
    c.end(this);
    std::vector<Composition> got;
    // Picks compositions out by kind, because Compositions() would fail on a status record.
    for (const Record &r : Drain())
      if (r.msg.kind == OS_MSG_IME_COMPOSITION)
        got.push_back(r.composition);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got.back().text, c.text);
    EXPECT_EQ(got.back().header.start, c.at);
    EXPECT_EQ(got.back().header.end, c.at);
    EXPECT_EQ(got.back().header.composing, 0u);
    // Nothing is left open to end again.
    Editing("", 0, 0);
    EXPECT_TRUE(Drain().empty());
  }
}

// Korean commits a syllable and starts the next in one batch of events:
// the end of the first must not end the second, nor leave its interim
// character in the text as typed.
TEST_F(ImeWindow, CommitAndContinueInOneBatch) {
  setenv("LANG", "ko_KR.UTF-8", 1);
  // WinImeLayout is called after the locale has changed. The message is only posted here; the
  // drain inside EditControl carries it out.
  WinPostMessage(m_window, WM_INPUTLANGCHANGE, 0, WinImeLayout());
  EditControl();
  Editing("\xED\x95\x9C", 1, 0);
  Drain();
  Committed("\xED\x95\x9C");
  // Sent without draining in between, so both events are waiting when the records are read.
  Editing("\xE3\x84\xB1", 1, 0);
  std::vector<Composition> got = Compositions();
  ASSERT_FALSE(got.empty());
  // The committed syllable stays at 1, and the new one is open from 2 to 3 behind it.
  Check({got.back()}, {{u"a\uD55C\u3131b", 2, 3, 3, 1, {}}});
  EXPECT_EQ(got.back().header.interim, 1u);
  Editing("\xEA\xB0\x81", 1, 0);
  got = Compositions();
  ASSERT_EQ(got.size(), 1u);
  // The update replaces the interim character; appending would have given five characters.
  EXPECT_EQ(got[0].text, u"a\uD55C\uAC01b");
}

// Without the context the system's compositions are not the game's: only
// committed text arrives, as characters.
TEST_F(ImeWindow, NoContextTypesCommittedText) {
  // EditControl is not called, so the window still has the disabled state that attaching gave it.
  Editing("\xE3\x81\x8B", 1, 0);
  Committed("\xE3\x81\x8B");
  std::vector<Record> records = Drain();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].msg.kind, OS_MSG_CHAR);
  // The three UTF-8 bytes arrive as one character value.
  EXPECT_EQ(records[0].msg.value, 0x304Bu);
}

// A composition longer than a short event holds comes in an extended one
// and arrives whole.
TEST_F(ImeWindow, LongComposition) {
  EditControl();
  std::string text;
  std::u16string want = u"a";
  for (int i = 0; i < 20; ++i) {
    text += "\xE3\x81\x82";
    want += u'\u3042';
  }
  want += u"b";
  SDL_Event e = {};
  e.type = SDL_TEXTEDITING_EXT;
  // The text of an extended event is a separate SDL allocation that goes along with the event. Its
  // 60 bytes exceed the 32 that SDL_TEXTEDITING has room for.
  e.editExt.text = SDL_strdup(text.c_str());
  e.editExt.start = 20;
  WinSdlInjectEvent(m_window, &e);
  std::vector<Composition> got = Compositions();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, want);
  // The insertion point 1 plus the 20 composed characters.
  EXPECT_EQ(got[0].header.caret, 21u);
}

TEST_F(ImeWindow, TextRectReachesTheSystem) {
  OsImeSetCompositionRect(10, 20, 110, 40);
  // Read back from the window layer, so the rectangle has passed through the installed method
  // table; no enabled context is needed for it.
  WinRect rect;
  ASSERT_TRUE(WinImeGetRect(m_window, &rect));
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.bottom, 40);
}
