#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "testing/files.h"
#include "engine/frame/frplace.h"
#include "yv/pref/prapi.h"
#include "yv/ui/char/charselect.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// Names in name order, then `empties` empty slots, as the list is built.
void MakeList(TArray<CharListEntry> *list, std::vector<std::u16string> names, uint32_t empties) {
  list->Clear();
  for (const std::u16string &name : names) {
    CharListEntry entry = {};
    entry.index = -1;
    StrCopy(entry.info.name, name.c_str(), 20);
    list->Add(entry);
  }
  for (uint32_t i = 0; i < empties; ++i) {
    CharListEntry entry = {};
    entry.index = -1;
    list->Add(entry);
  }
}

std::vector<int32_t> Indexes(const TArray<CharListEntry> &list) {
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < list.Count(); ++i)
    out.push_back(list.Ptr()[i].index);
  return out;
}

std::vector<uint8_t> Bytes(const TArray<uint8_t> &a) {
  return std::vector<uint8_t>(a.Ptr(), a.Ptr() + a.Count());
}

// The stored order as the preference gives it back: up to its first zero.
uint32_t StoredLength(const TArray<uint8_t> &a) {
  uint32_t n = 0;
  while (n < a.Count() && a.Ptr()[n])
    ++n;
  return n;
}

std::u16string Names(const TArray<CharListEntry> &list) {
  std::u16string out;
  for (uint32_t i = 0; i < list.Count(); ++i)
    out += (list.Ptr()[i].info.name[0] ? std::u16string(list.Ptr()[i].info.name) : u"-") + u" ";
  return out;
}

TEST(CharSelectOrder, ApplyRepairsFromTheSmallestFreeIndex) {
  struct Case {
    const char *what;
    std::vector<uint8_t> order;
    std::vector<int32_t> indexes;  // three characters and two empty slots
    bool damaged;
  };
  const Case cases[] = {
      {"whole order", {3, 1, 2, 5, 4}, {2, 0, 1, 4, 3}, false},
      {"nothing stored", {}, {0, 1, 2, 3, 4}, false},
      {"shorter than the list", {5, 1}, {4, 0, 1, 2, 3}, false},
      {"repeated byte", {2, 2, 1}, {1, 2, 0, 3, 4}, true},
      {"out of range", {9, 1, 2}, {2, 0, 1, 3, 4}, true},
      {"zero byte", {0, 3, 1}, {1, 2, 0, 3, 4}, true},
      {"longer than the list", {1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TArray<CharListEntry> list;
    MakeList(&list, {u"Amber", u"Birch", u"Cedar"}, 2);
    EXPECT_EQ(CharSelectApplyOrder(&list, c.order.data(), (uint32_t)c.order.size()), c.damaged);
    EXPECT_EQ(Indexes(list), c.indexes);
  }
}

TEST(CharSelectOrder, SaveWritesPositionsUpToTheFirstEmptySlot) {
  struct Case {
    uint32_t characters, empties;
    std::vector<uint8_t> bytes;
  };
  // count + (count & 1) + 2 bytes, zero after the last character.
  const Case cases[] = {
      {3, 0, {3, 1, 2, 0, 0, 0}},
      {3, 1, {3, 1, 2, 0, 0, 0}},
      {3, 2, {3, 1, 2, 0, 0, 0, 0, 0}},
      {0, 2, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.characters << " characters, " << c.empties << " empty");
    std::vector<std::u16string> names = {u"Amber", u"Birch", u"Cedar"};
    names.resize(c.characters);
    TArray<CharListEntry> list;
    MakeList(&list, names, c.empties);
    const uint8_t order[] = {3, 1, 2, 4, 5};
    CharSelectApplyOrder(&list, order, (uint32_t)names.size() + c.empties);
    TArray<uint8_t> saved;
    CharSelectSaveOrder(list, &saved);
    EXPECT_EQ(Bytes(saved), c.bytes);
  }
}

TEST(CharSelectOrder, RepairedOrderReadsBackWhole) {
  TArray<CharListEntry> list;
  MakeList(&list, {u"Amber", u"Birch", u"Cedar"}, 1);
  const uint8_t order[] = {2, 2, 9};
  ASSERT_TRUE(CharSelectApplyOrder(&list, order, 3));
  TArray<uint8_t> saved;
  CharSelectSaveOrder(list, &saved);
  TArray<CharListEntry> again;
  MakeList(&again, {u"Amber", u"Birch", u"Cedar"}, 1);
  EXPECT_FALSE(CharSelectApplyOrder(&again, saved.Ptr(), StoredLength(saved)));
  EXPECT_EQ(Indexes(again), Indexes(list));
}

TEST(CharSelectOrder, DeletingKeepsTheOthersInPlace) {
  // Custom order: Cedar, Dune, Amber, (empty), Birch.
  TArray<CharListEntry> list;
  MakeList(&list, {u"Amber", u"Birch", u"Cedar", u"Dune"}, 1);
  const uint8_t order[] = {3, 5, 1, 2, 4};
  CharSelectApplyOrder(&list, order, 5);
  CharSelectSortByIndex(&list);
  EXPECT_EQ(Names(list), u"Cedar Dune Amber - Birch ");

  // Dune is deleted: the list is rebuilt with a stand-in of its name.
  TArray<CharListEntry> rebuilt;
  MakeList(&rebuilt, {u"Amber", u"Birch", u"Cedar", u"Dune"}, 1);
  memset(&rebuilt[3].info, 0, sizeof(CharacterInfo));
  StrCopy(rebuilt[3].info.name, u"Dune", 20);
  TArray<uint8_t> saved;
  CharSelectOrderWithout(&rebuilt, u"Dune", order, 5, &saved);

  // The next list has the three left and two empty slots.
  TArray<CharListEntry> next;
  MakeList(&next, {u"Amber", u"Birch", u"Cedar"}, 2);
  EXPECT_FALSE(CharSelectApplyOrder(&next, saved.Ptr(), StoredLength(saved)));
  CharSelectSortByIndex(&next);
  EXPECT_EQ(Names(next), u"Cedar - Amber - Birch ");
}

TEST(CharSelectOrder, PvpFirstThenOthersThenUnreadableThenEmpty) {
  TArray<CharListEntry> list;
  // The first summary byte stands for what the decode would say.
  MakeList(&list, {u"Zinc", u"amber", u"Birch", u"Cedar", u"Azure", u"Quill"}, 2);
  const uint8_t kind[] = {1, 0, 2, 1, 0, 2};  // 1 PvP, 0 not, 2 unreadable
  for (uint32_t i = 0; i < 6; ++i)
    list[i].info.data[0] = kind[i];
  // Empty slots go last, whatever their summary bytes say.
  list[6].info.data[0] = 1;
  CharSelectSortPvpFirst(&list, [](const CharacterInfo &info) {
    return info.data[0] == 2 ? -1 : (int32_t)info.data[0];
  });
  // StrCmp orders by code unit: upper case before lower case.
  EXPECT_EQ(Names(list), u"Cedar Zinc Azure amber Birch Quill - - ");
}

TEST(CharSelectOrder, PreferenceKeepsTheBytes) {
  ScratchFolder scratch;
  UiCtlTestStartPrefs(scratch.Path("prefs.ini"));
  struct Case {
    std::vector<uint8_t> saved, read;
  };
  const Case cases[] = {
      {{3, 1, 2, 0, 0, 0}, {3, 1, 2}},
      {{2, 1, 0, 0}, {2, 1}},
      {{0, 0}, {}},
      {{200, 7, 1, 4, 0, 0, 0, 0}, {200, 7, 1, 4}},
  };
  for (const Case &c : cases) {
    TArray<uint8_t> saved, read;
    saved.Append(c.saved.data(), (uint32_t)c.saved.size());
    CharSelectWriteOrderPref(saved);
    CharSelectReadOrderPref(&read);
    EXPECT_EQ(Bytes(read), c.read);
  }
  UiCtlTestStopPrefs();
}

}  // namespace
