// The skill list of a record that sells a chapter's skills, against the
// skill table read directly.
#include <algorithm>
#include <set>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "yv/char/cli/ccquery.h"
#include "yv/const/constskill.h"
#include "yv/ui/store/storewin_test.h"

namespace {

// The skills of (chapter, profession) a list offers.
uint32_t Offered(uint32_t chapter, uint32_t profession) {
  uint32_t count = 0, cursor = 0, id = 0;
  while (CharCliSkillEnumByChapterProfession(chapter, profession, &cursor, &id))
    if (!(ConstSkillGet(id)->flags & (0x80000 | 0x2000000)))
      ++count;
  return count;
}

class StoreSkillTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    m_list = FrameCreate(m_owner, 0, 41, StoreSkillListProc, nullptr, nullptr);
    FrameSetRect(m_list, {0, 0}, {500, 400});
  }
  // Fills the list; its items, and those hidden (only headers hide).
  struct Items {
    uint32_t counts[2] = {};
    uint32_t all = 0, hidden = 0;
  };
  Items Fill(uint32_t record) {
    Items out;
    FrameSendMessage(m_list, STORE_SKILL_MSG_FILL, (void *)(uintptr_t)record, out.counts);
    const uint32_t view = FrameGetChild(m_list, 0);
    for (uint32_t code = 0; CtlFrameListGetItemFrameId(view, code); ++code) {
      ++out.all;
      out.hidden += !CtlFrameListIsItemShown(view, code);
    }
    return out;
  }
  uint32_t m_list = 0;
};

TEST_F(StoreSkillTest, CombinedListsFileTheCoreSkillsUnderTheChapter) {
  const Items items = Fill(27);
  uint32_t core = 0, chapter = 0, rows = 0;
  for (uint32_t p = 0; p < 7; ++p) {
    core += Offered(0, p);
    chapter += Offered(1, p);
    rows += (Offered(0, p) + Offered(1, p) + 1) / 2;
  }
  ASSERT_GT(core + chapter, 0u) << "the skill table offers nothing to list";
  EXPECT_EQ(items.counts[0], core);
  EXPECT_EQ(items.counts[1], chapter);
  // Every profession keeps its header in a combined list.
  EXPECT_EQ(items.hidden, 0u);
  EXPECT_EQ(items.all, 7 + rows);
}

TEST_F(StoreSkillTest, ChapterListsHideProfessionsWithoutSkills) {
  for (uint32_t record : {50u, 53u}) {
    SCOPED_TRACE(record);
    const uint32_t chapter = record == 50 ? 1 : 4;
    const uint32_t professions = record == 50 ? 7 : 11;
    const Items items = Fill(record);
    uint32_t skills = 0, withSkills = 0, rows = 0;
    for (uint32_t p = 0; p < professions; ++p) {
      skills += Offered(chapter, p);
      withSkills += Offered(chapter, p) != 0;
      rows += (Offered(chapter, p) + 1) / 2;
    }
    EXPECT_EQ(items.counts[0], 0u);
    EXPECT_EQ(items.counts[1], skills);
    EXPECT_EQ(items.hidden, professions - withSkills);
    EXPECT_EQ(items.all, professions + rows);
  }
}

TEST_F(StoreSkillTest, OtherRecordsListNothingAndARefillStartsOver) {
  Fill(27);
  const Items items = Fill(30);
  EXPECT_EQ(items.counts[0] + items.counts[1], 0u);
  EXPECT_EQ(items.all, 0u);
}

}  // namespace

namespace {

std::vector<uint32_t> OfferedIds(uint32_t chapter, uint32_t profession) {
  std::vector<uint32_t> ids;
  uint32_t cursor = 0, id = 0;
  while (CharCliSkillEnumByChapterProfession(chapter, profession, &cursor, &id))
    if (!(ConstSkillGet(id)->flags & (0x80000 | 0x2000000)))
      ids.push_back(id);
  return ids;
}

std::u16string CellText(uint32_t row, int32_t cell) {
  TArray<char16_t> text;
  CtlTextGetText(FrameGetChild(row, cell), &text);
  return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
}

// Once every name of a profession is in, its rows show them sorted.
TEST_F(StoreSkillTest, NamesArriveSortedIntoTheRows) {
  // The first profession of chapter 4 with skills of distinct names.
  uint32_t profession = 11, code = 0;
  std::vector<uint32_t> ids;
  for (uint32_t p = 0; p < 11 && profession == 11; ++p) {
    ids = OfferedIds(4, p);
    std::set<uint32_t> names;
    for (uint32_t id : ids)
      names.insert(ConstSkillGet(id)->name);
    if (ids.size() >= 3 && names.size() == ids.size())
      profession = p;
    else
      code += 1 + (uint32_t)(ids.size() + 1) / 2;
  }
  ASSERT_LT(profession, 11u) << "no profession to sort";
  // Names falling as the ids rise: the list turns the order round.
  std::vector<std::u16string> names;
  for (size_t i = 0; i < ids.size(); ++i) {
    std::u16string name = u"Skill ";
    name += (char16_t)(u'Z' - i);
    m_table.Set(0, ConstSkillGet(ids[i])->name, name);
    names.push_back(name);
  }
  Fill(53);
  for (int i = 0; i < 20; ++i) {
    UiTextGetSeam()->update(16);
    Steps(1);
  }
  std::sort(names.begin(), names.end());
  const uint32_t view = FrameGetChild(m_list, 0);
  const uint32_t first = CtlFrameListGetItemFrameId(view, code + 1);
  const uint32_t last = CtlFrameListGetItemFrameId(view, code + (uint32_t)(ids.size() + 1) / 2);
  ASSERT_TRUE(first && last);
  EXPECT_EQ(CellText(first, 0), names[0]);
  EXPECT_EQ(CellText(first, 1), names[1]);
  // An odd count leaves the last row's second cell empty.
  EXPECT_EQ(CellText(last, 1), ids.size() % 2 ? u"" : names.back());
}

}  // namespace
