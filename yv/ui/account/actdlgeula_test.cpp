/*
 * Checks the agreement from raw bytes to the player's answer: decoding, the table of versions and
 * files, and the dialog itself. The dialog tests store files made by Python under the table's file
 * ids, open the dialog through the shared fixture and read the shown lines back by message. They
 * are skipped where Python is not available.
 */
#include <set>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "testing/python.h"
#include "yv/const/const.h"
#include "yv/ui/account/actdlg_fixture_test.h"
#include "yv/ui/account/actdlgeula.h"

namespace {

// Text as Python's "utf-16" codec writes it: a byte-order mark first.
std::vector<uint8_t> Utf16File(const std::string &text) {
  // The codec writes in the machine's own byte order, so the bytes start with FF FE on a
  // little-endian machine, as the decoder expects. They come back as hex on one output line; no
  // output gives an empty file.
  std::vector<std::string> out =
      PythonRunShared("import sys\nprint(sys.stdin.read().encode('utf-16').hex())\n", text);
  return out.empty() ? std::vector<uint8_t>() : FromHex(out[0]);
}

TEST(EulaText, DecodesWholeUnitsAfterTheMark) {
  const struct {
    std::vector<uint8_t> bytes;
    std::u16string text;
  } CASES[] = {
      {{0xFF, 0xFE, 'H', 0, 'i', 0}, u"Hi"},
      {{'H', 0, 'i', 0}, u"Hi"},
      {{0xFF, 0xFE, 'H', 0, 'i'}, u"H"},  // an odd last byte is left out
      {{'A', 0, 0, 0, 'B', 0}, u"A"},     // the terminator ends it
      {{0xFF, 0xFE}, u""},
      {{0xFF}, u""},
      {{}, u""},
      {{0x3B, 0x04, 0xFF, 0xFE}, u"\u043B\uFEFF"},  // a later mark is text
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(HexBytes(c.bytes.data(), c.bytes.size()));
    // Starts with other content to show that decoding replaces the string and does not append to
    // it.
    std::u16string out = u"junk";
    EulaDecodeText(c.bytes.data(), (uint32_t)c.bytes.size(), &out);
    EXPECT_EQ(out, c.text);
  }
}

TEST(EulaTable, VersionsAndFilesPerTerritory) {
  const uint32_t VERSIONS[EULAS] = {17, 1, 23, 10, 0, 0, 0};
  for (uint32_t t = 0; t < EULAS; ++t) {
    SCOPED_TRACE(t);
    const ConstEula *e = ConstEulaGet(t);
    EXPECT_EQ(e->version, VERSIONS[t]);
    std::set<uint32_t> files(e->texts, e->texts + 11);
    // Counts the distinct files among the eleven languages: 3 for territory 0, 7 for territory 2,
    // and one shared by all languages elsewhere.
    size_t expected = t == 0 ? 3 : t == 2 ? 7 : 1;
    EXPECT_EQ(files.size(), expected);
    // The dialog test needs languages 0 and 2 to have different files here.
    if (t == 0) {
      EXPECT_NE(e->texts[2], e->texts[0]);
    }
  }
}

class EulaTest : public ActDlgTest {
protected:
  // Reads the items by index until one has no frame, so an empty list gives an empty vector.
  std::vector<std::u16string> Lines(uint32_t dlg) {
    uint32_t page = CtlViewGetPage(FrameGetChild(dlg, EULA_CHILD_TEXT));
    std::vector<std::u16string> lines;
    for (uint32_t i = 0;; ++i) {
      uint32_t item = CtlFrameListGetItemFrameId(page, i);
      if (!item)
        break;
      lines.push_back(LineText(item));
    }
    return lines;
  }
  static std::u16string LineText(uint32_t item) {
    std::u16string text;
    FrameSendMessage(item, EULA_LINE_MSG_GET_TEXT, &text, nullptr);
    return text;
  }
};

TEST_F(EulaTest, ShowsTheTerritorysTextAndAnswersOnce) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  const ConstEula *entry = ConstEulaGet(0);
  Store(entry->texts[0], Utf16File("Terms of play"));
  Store(entry->texts[2], Utf16File("Conditions de jeu"));
  uint32_t dlg = Open(ActDlgEulaProc, (void *)entry, {400, 360});
  std::vector<std::u16string> lines = Lines(dlg);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], u"Terms of play");

  // Another language shows its own file.
  m_world.textLanguage = 2;
  FrameSetUiScale(2, 1);  // how the language change reaches every frame
  Step();
  lines = Lines(dlg);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], u"Conditions de jeu");

  uint32_t accept = FrameGetChild(dlg, EULA_CHILD_ACCEPT);
  Click(accept);
  ASSERT_EQ(m_world.notes.size(), 1u);
  EXPECT_EQ(m_world.notes[0].id, EULA_NOTIFY_ACCEPTED);
  // The version the table test expects for territory 0, carried as a pointer value.
  EXPECT_EQ((uintptr_t)m_world.notes[0].a, 17u);
  EXPECT_FALSE(FrameIsEnabled(accept));
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, EULA_CHILD_DECLINE)));
  // Both buttons are disabled by now, so further clicks must not add a second note.
  Click(accept);
  Click(FrameGetChild(dlg, EULA_CHILD_DECLINE));
  EXPECT_EQ(m_world.notes.size(), 1u);
}

TEST_F(EulaTest, LongTextBreaksIntoLinesAndAMissingFileOnlyDeclines) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  const ConstEula *entry = ConstEulaGet(1);
  std::string words;
  for (int i = 0; i < 60; ++i)
    words += "agreement ";
  // 60 words of 10 characters each, 600 in all, are far too long for one line of a dialog 400
  // wide.
  Store(entry->texts[0], Utf16File(words));
  uint32_t dlg = Open(ActDlgEulaProc, (void *)entry, {400, 360});
  std::vector<std::u16string> lines = Lines(dlg);
  EXPECT_GT(lines.size(), 3u);
  std::u16string joined;
  for (const auto &l : lines)
    joined += l;
  // The byte-order mark Python put in front must not reach the shown text.
  EXPECT_EQ(joined.find(u'\uFEFF'), std::u16string::npos);
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dlg, EULA_CHILD_ACCEPT)));
  FrameDestroy(dlg);

  // Nothing was stored for territory 3, so its file cannot be opened. The single note expected
  // below is this dialog's, as the first one was never answered.
  dlg = Open(ActDlgEulaProc, (void *)ConstEulaGet(3), {400, 360});
  EXPECT_TRUE(Lines(dlg).empty());
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, EULA_CHILD_ACCEPT)));
  Click(FrameGetChild(dlg, EULA_CHILD_DECLINE));
  ASSERT_EQ(m_world.notes.size(), 1u);
  EXPECT_EQ(m_world.notes[0].id, EULA_NOTIFY_DECLINED);
}

}  // namespace
