/*
 * Drives the character info panel against a fake host and checks its text lines, their visibility
 * and its answers to queries. AddCharacter encodes a summary into s_characters, FakeSummary hands
 * it out by name when the panel asks the host, and the tests compare each child's coded text with
 * text built from the same ids. A character has to be in the map before the panel is created or
 * updated with its name, since the name is all the test passes in.
 */
#include <gtest/gtest.h>

#include "engine/frame/frplace.h"  // before the controls' test rig

#include <map>
#include <string>

#include "base/rtl/str.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccdata.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/char/uichinfo.h"
#include "yv/ui/char/uichsummary.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

std::map<std::u16string, GcCharacterSummary> s_characters;

void FakeSummary(const char16_t *name, GcCharacterSummary *out) {
  // Zeroed first, so a name that is not in the map yields a summary of 0 bytes; the "Nobody Here"
  // case depends on that.
  memset(out, 0, sizeof(*out));
  auto it = s_characters.find(name ? name : u"");
  if (it != s_characters.end())
    *out = it->second;
}

// Only one pair of map and word has a value, so a line showing text 4242 proves that the panel
// asked for both the right map and the right word.
uint32_t FakeMapWord(uint32_t mapId, uint32_t word) {
  return mapId == 12 && word == UI_CHAR_MAP_WORD_NAME ? 4242u : 0u;
}

// A character of profession (appearance kind 3) and sex (kind 6).
void AddCharacter(const char16_t *name, uint32_t profession, uint32_t sex, uint32_t chapter,
                  uint32_t pvp, uint32_t secondary, uint32_t mapId, bool hall) {
  UiCharSummary s;
  s.appearance = CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_PROFESSION, profession) |
                 CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_SEX, sex);
  s.chapter = chapter;
  s.isPvp = pvp;
  s.secondaryProfession = secondary;
  s.level = 14;
  s.mapId = mapId;
  // One non-zero byte in the id is enough to count as being in a guild hall. "Cold Slate" has map
  // 12 as well, and its test expects text 511 instead of 4242, so the hall wins over the map name.
  if (hall)
    s.guildHallId[5] = 3;
  // Stored in encoded form, so the panel has to decode it and the test covers that step too.
  TArray<uint8_t> bytes;
  UiCharSummaryEncode(&s, &bytes);
  GcCharacterSummary info = {};
  StrCopy(info.name, name, GC_CHARACTER_CHARS);
  info.bytes = bytes.Count();
  memcpy(info.data, bytes.Ptr(), bytes.Count());
  s_characters[name] = info;
}

class CharInfoTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // The map outlives a single test, so characters left by an earlier one would still be found.
    s_characters.clear();
    UiCharHostGet()->getCharacterSummary = FakeSummary;
    UiCharHostGet()->mapWord = FakeMapWord;
  }
  // The host table is shared as well; resetting it keeps the fakes from being called after this
  // fixture is gone.
  void TearDown() override {
    UiCharHostReset();
    UiCtlTest::TearDown();
  }
  // Returns a child's coded text without its terminating null, if the array counts one, so that it
  // equals a string built from a plain pointer. The count is checked before the last element is
  // read, which makes an empty array give an empty string.
  std::u16string Line(uint32_t panel, int32_t code) {
    TArray<char16_t> coded;
    CtlTextGetCodedText(FrameGetChild(panel, code), &coded);
    return std::u16string(coded.Ptr(), coded.Count() && !coded[coded.Count() - 1]
                                           ? coded.Count() - 1 : coded.Count());
  }
  // Makes a string of it, because EXPECT_EQ on two pointers would compare addresses and not
  // characters.
  static std::u16string Coded(const char16_t *coded) { return coded; }
  uint32_t Query(uint32_t panel, uint32_t msg) {
    // 0x55 is none of the values the tests expect, so a message the panel leaves unanswered fails
    // instead of passing as 0.
    uint32_t value = 0x55;
    FrameSendMessage(panel, msg, nullptr, &value);
    return value;
  }
};

// One panel shows all three characters in turn, so a line that an update fails to refresh turns up
// as a mismatch.
TEST_F(CharInfoTest, LinesAndAnswersFollowTheSummary) {
  AddCharacter(u"Amber Reed", 2, 1, 3, 0, 5, 12, false);
  AddCharacter(u"Cold Slate", 4, 0, 1, 1, 0, 12, true);
  AddCharacter(u"Odd Fern", 12, 1, 2, 0, 0, 0, false);
  const char16_t *first = u"Amber Reed";
  uint32_t panel = FrameCreate(m_parent, 0, 14, CharInfoProc, (void *)first, nullptr);
  FrameSetRect(panel, {0, 0}, {300, 200});
  Steps();

  // A roleplaying character: campaign, two professions, a named place.
  EXPECT_EQ((int32_t)Query(panel, CHAR_INFO_MSG_GET_CHAPTER), 3);
  EXPECT_EQ(Query(panel, CHAR_INFO_MSG_GET_IS_PVP), 0u);
  EXPECT_EQ(Query(panel, CHAR_INFO_MSG_GET_PROF_PRIMARY), 2u);
  EXPECT_EQ(Query(panel, CHAR_INFO_MSG_GET_PROF_SECONDARY), 5u);
  EXPECT_EQ(Query(panel, CHAR_INFO_MSG_GET_VALID), 1u);
  // The id joined to the end of a line is 10 for the two characters that are not PvP and 11 for
  // the PvP one.
  EXPECT_EQ(Line(panel, 6), Coded(TextConcatId(TextEncodeId(456), 10)));
  EXPECT_EQ(Line(panel, 0), Coded(TextConcatId(TextEncodeId(ConstChapterGetGroupName(3)), 10)));
  EXPECT_EQ(Line(panel, 2),
            Coded(TextConcatId(TextEncodeIdArgs(455, 10, TextEncodeId(4242), 0), 10)));
  // 14 is the level AddCharacter gives to every character.
  EXPECT_EQ(Line(panel, 1), Coded(TextConcatId(TextEncodeIdArgs(458, 1, 14u, 0), 10)));
  std::u16string a = TextEncodeId(ConstCharGetProfessionName(2));
  std::u16string b = TextEncodeId(ConstCharGetProfessionName(5));
  EXPECT_EQ(Line(panel, 4),
            Coded(TextConcatId(TextEncodeIdArgs(767, 10, a.c_str(), 11, b.c_str(), 0), 10)));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, 0)));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, 5)));

  // A PvP character in a guild hall: no campaign line, the hall as place.
  FrameSendMessage(panel, CHAR_INFO_MSG_UPDATE, (void *)u"Cold Slate", nullptr);
  EXPECT_EQ(Query(panel, CHAR_INFO_MSG_GET_IS_PVP), 1u);
  EXPECT_EQ((int32_t)Query(panel, CHAR_INFO_MSG_GET_CHAPTER), 1);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, 0)));
  EXPECT_EQ(Line(panel, 6), Coded(TextConcatId(TextEncodeId(457), 11)));
  EXPECT_EQ(Line(panel, 2),
            Coded(TextConcatId(TextEncodeIdArgs(455, 10, TextEncodeId(511), 0), 11)));

  // No profession the tables know: "none".
  FrameSendMessage(panel, CHAR_INFO_MSG_UPDATE, (void *)u"Odd Fern", nullptr);
  // The query still reports the raw 12; only the line falls back to text 3.
  EXPECT_EQ(Query(panel, CHAR_INFO_MSG_GET_PROF_PRIMARY), 12u);
  EXPECT_EQ(Line(panel, 4), Coded(TextConcatId(TextEncodeId(3), 10)));
  FrameDestroy(panel);
}

// Two ways to have no usable summary, an old version and no record at all, must look the same:
// chapter -1, both professions 11, children 3 and 5 shown and the other five hidden.
TEST_F(CharInfoTest, OldOrMissingSummariesShowOnlyTheInvalidLine) {
  GcCharacterSummary old = {};
  StrCopy(old.name, u"Grey Moth", GC_CHARACTER_CHARS);
  old.bytes = 37;
  old.data[0] = 3;  // an older version: it decodes, but must be updated first
  s_characters[u"Grey Moth"] = old;
  for (const char16_t *name : {u"Grey Moth", u"Nobody Here"}) {
    // Tells the two rounds apart in a failure: 71 for the G of "Grey Moth", 78 for the N of
    // "Nobody Here".
    SCOPED_TRACE((int)name[0]);
    uint32_t panel = FrameCreate(m_parent, 0, 14, CharInfoProc, (void *)name, nullptr);
    Steps();
    EXPECT_EQ((int32_t)Query(panel, CHAR_INFO_MSG_GET_CHAPTER), -1);
    EXPECT_EQ(Query(panel, CHAR_INFO_MSG_GET_PROF_PRIMARY), 11u);
    EXPECT_EQ(Query(panel, CHAR_INFO_MSG_GET_PROF_SECONDARY), 11u);
    EXPECT_EQ(Query(panel, CHAR_INFO_MSG_GET_VALID), 0u);
    EXPECT_EQ(Query(panel, CHAR_INFO_MSG_GET_IS_PVP), 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, 5)));
    for (int32_t code : {0, 1, 2, 4, 6})
      EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, code))) << code;
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, 3)));
    FrameDestroy(panel);
  }
}

}  // namespace
