// Names and descriptions built for items, compared with the coded strings
// the texts ask for.
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/item/cli/itfixture_test.h"
#include "yv/item/itemname.h"

namespace {

// Null becomes the visible text "(null)", because building a std::u16string from a null pointer is
// undefined. A missing description then shows up as a readable mismatch.
std::u16string Coded(const char16_t *text) {
  return text ? std::u16string(text) : std::u16string(u"(null)");
}

// An attribute word of the prefix (or suffix) kind naming item attribute
// index.
uint32_t AttributeWord(uint32_t index, bool suffix = false) {
  // The index sits above the low bit, which tells suffix from prefix: index 3 as a prefix gives
  // 0x700006, index 4 as a suffix gives 0x700009.
  return (7u << 20) | (index << 1) | (suffix ? 1 : 0);
}

class ItemNameTest : public ItemTest {
protected:
  // Returns an owned string, so the c_str() of a temporary stays valid until the end of the full
  // expression that encodes it.
  std::u16string Id(uint32_t textId) { return TextEncodeId(textId); }
};

TEST_F(ItemNameTest, NameCarriesTheQuantityAndNotesGoUnderTheValueLine) {
  const uint32_t attribute = 5, rank = 9, value = 40;
  ASSERT_EQ(Feed(Full(5, 2, {Word(1, attribute, rank)}, 3, ITEM_FLAG_SALE_VALUE, value)), 1u);
  const char16_t *name = nullptr, *description = nullptr;
  ItemCliGetNameText(5, ITEM_NAME_ALL, 0, &name, &description);

  // The arguments after a text id come as tag and value pairs, closed by 0. Here tag 1 carries the
  // number 3 and tag 10 the base name; the counted name is then itself the tag 10 argument of the
  // outer text 2365.
  std::u16string counted = TextEncodeIdArgs(2357, 1u, 3u, 10u, m_base.Ptr(), 0u);
  EXPECT_EQ(Coded(name), std::u16string(TextEncodeIdArgs(2365, 10u, counted.c_str(), 0u)));

  TextWordArray gold;
  // The value line shows the whole stack: 3 pieces at 40 each make 120.
  ItemFormatGoldInto(&gold, 3 * value, 1);
  std::u16string head = TextEncodeIdArgs(2442, 10u, Id(2393).c_str(), 11u, gold.Ptr(), 0u);
  std::u16string note = TextEncodeIdArgs(2473, 10u, Id(ConstAttribGetName(attribute)).c_str(), 1u,
                                         rank, 0u);
  std::u16string notes = TextEncodeIdArgs(2472, 10u, note.c_str(), 0u);
  TextWordArray expected;
  // Each block gets its own 2366 wrapping, and the order counts: the value line comes first, the
  // attribute note after it.
  TextAppendIdArgs(&expected, 2366, 10u, head.c_str(), 0u);
  TextAppendIdArgs(&expected, 2366, 10u, notes.c_str(), 0u);
  EXPECT_EQ(Coded(description), std::u16string(expected.Ptr()));
  // The singular name is the base name, wrapped.
  EXPECT_EQ(Coded(ItemCliGetName(5, ITEM_NAME_ALL & ~ITEM_NAME_PLURAL, 0)),
            std::u16string(TextEncodeIdArgs(2365, 10u, m_base.Ptr(), 0u)));
}

TEST_F(ItemNameTest, PrefixAndSuffixRules) {
  const std::u16string base = m_base.Ptr();
  auto attrib = [&](uint32_t index) { return Id(ConstItemGetAttribute(index)); };
  // Rows are filled by position, so the member order must match the initializers. Of two prefix
  // words the first wins: indexes 3 and 4 give the prefix of 3. The type 20 row has quantity 1 and
  // value 250, and its name counts 250.
  struct Case {
    const char *what;
    uint32_t type, flags, quantity, value;
    std::vector<uint32_t> code;
    std::u16string inner;  // the name before its colour
    uint32_t wrap;
  } cases[] = {
      {"two prefix words set one prefix", 2, 0, 1, 0, {AttributeWord(3), AttributeWord(4)},
       TextEncodeIdArgs(2352, 10u, base.c_str(), 11u, attrib(3).c_str(), 0u), 2365},
      {"prefix and suffix", 2, 0, 1, 0, {AttributeWord(3), AttributeWord(4, true)},
       TextEncodeIdArgs(2353, 10u, base.c_str(), 11u, attrib(3).c_str(), 12u, attrib(4).c_str(), 0u),
       2365},
      {"flag 0x10 without 0x10000000 has neither", 2, 0x10, 1, 0,
       {AttributeWord(3), AttributeWord(4, true)}, base, 2371},
      {"flag 0x10 with 0x10000000 keeps them", 2, 0x10000010, 1, 0, {AttributeWord(3)},
       TextEncodeIdArgs(2352, 10u, base.c_str(), 11u, attrib(3).c_str(), 0u), 65820},
      {"type 20 is named for its value", 20, 0, 1, 250, {},
       TextEncodeIdArgs(2357, 1u, 250u, 10u, base.c_str(), 0u), 2365},
  };
  // Every row gets an id of its own, 5 to 9, so no row can pass on a name cached for the row
  // before it.
  uint32_t itemId = 5;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Feed(Full(itemId, c.type, c.code, c.quantity, c.flags, c.value)), 1u);
    EXPECT_EQ(Coded(ItemCliGetName(itemId, ITEM_NAME_ALL, 0)),
              std::u16string(TextEncodeIdArgs(c.wrap, 10u, c.inner.c_str(), 0u)));
    ++itemId;
  }
}

TEST_F(ItemNameTest, RepeatedModifierShowsOnlyItsLastWord) {
  // 556 twice: only the second makes a line; one group gives one line.
  ASSERT_EQ(Feed(Full(5, 2, {Word(556, 3), Word(556, 7)})), 1u);
  // Request flags 0 miss the mask for the cached description, so this goes through a fresh build.
  const char16_t *description = ItemCliGetDisplayName(5, 0, 0);
  // The number shown is 7, from the second word; the 3 of the first word must leave no trace.
  std::u16string head = TextEncodeIdArgs(2436, 10u, Id(2071).c_str(), 1u, 7u, 0u);
  EXPECT_EQ(Coded(description), head);
}

TEST_F(ItemNameTest, SkippedAttributeTakesTheWordAfterItAlong) {
  ASSERT_EQ(Feed(Full(5, 2, {AttributeWord(3), Word(542, 4, 2)})), 1u);
  // The last argument here is the extra value. Being nonzero, it rules out the cached description.
  // The result is null although the second word is no attribute word itself.
  EXPECT_EQ(ItemCliGetDisplayName(5, ITEM_NAME_SKIP_ATTRIBS, 1), nullptr);
  // For the name the last argument is a quantity, not an extra value; nonzero, it forces a fresh
  // build too.
  EXPECT_EQ(Coded(ItemCliGetName(5, ITEM_NAME_SKIP_ATTRIBS | ITEM_NAME_PLURAL, 1)),
            std::u16string(m_base.Ptr()));
  // The counterpart without the flag: the same item does have a description, so the null above
  // comes from the flag and not from the words.
  EXPECT_NE(ItemCliGetDisplayName(5, 0, 1), nullptr);
}

// Indexes past the game's tables are skipped, never read.
TEST_F(ItemNameTest, WordsNamingEntriesPastTheTablesAreSkipped) {
  const uint32_t words[] = {
      Word(1, 51, 3),         Word(14, 1000, 1),     Word(8, 12),      Word(5, 13) | 0x80,
      Word(529, 14),          Word(532, 12),         Word(542, 51),    Word(545, 0, 60),
      Word(578, 0) | 0x3ffff, Word(582, 0) | 40000,  Word(587, 20),    Word(589, 14),
      Word(611, 500),         Word(615, 0, 200),     Word(606, 30),    Word(609, 200),
      Word(629, 0, 30),       Word(631, 20, 10),     Word(632, 0) | 5000, Word(634, 0),
      Word(635, 0),           Word(636, 0),          Word(637, 0),     Word(638, 0) | 0xffff,
      Word(641, 0),           Word(643, 0),          Word(645, 15),    (7u << 20) | (0xffffu << 1),
      Word(600, 0) | 60000,   Word(603, 100),        Word(625, 0, 99),
  };
  for (uint32_t word : words) {
    SCOPED_TRACE(word);
    ASSERT_EQ(Feed(Full(5, 5, {word})), 1u);
    // The text is not compared; the point is that the build gets through each word. Extra value 3
    // keeps the cached description from being returned in its place.
    ItemCliGetDisplayName(5, ITEM_NAME_ALL | ITEM_NAME_REQ_COLOR | ITEM_NAME_COUNTED, 3);
  }
}

TEST_F(ItemNameTest, CustomizerAndSuffixLinesFollowTheDescription) {
  ASSERT_EQ(Feed(Full(5, 2, {}, 1, ITEM_FLAG_NAME_SUFFIX)), 1u);
  ASSERT_EQ(Feed(ItemRecord(317).U32(5).Str(u"Ann", 32)), 1u);
  EXPECT_TRUE(ItemCliIsCustomized(5));
  // The item has no description of its own, so the customizer line starts the text without the
  // separator, id 2. The suffix line finds text before it and so puts the separator first.
  TextWordArray expected;
  TextAppendIdArgs(&expected, 2503, 7u, u"Ann", 0u);
  TextAppendId(&expected, 2);
  TextAppendId(&expected, 77462);
  EXPECT_EQ(Coded(ItemCliGetDisplayName(5, ITEM_NAME_CUSTOMIZER | ITEM_NAME_SUFFIX_TEXT, 0)),
            std::u16string(expected.Ptr()));
  // A customizer with control words would break the texts it goes into.
  EXPECT_EQ(Feed(ItemRecord(317).U32(5).Str(u"A\x0001", 32)), 0u);
}

// A window may ask for the name of an item that the server has sent only
// as its short record: it gets no name, the process goes on, and the log
// names the item once however often it is asked.
TEST_F(ItemNameTest, ItemWithoutDetailsHasNoNameAndIsLoggedOnce) {
  ASSERT_EQ(Feed(General(354, 5, 2)), 1u);
  ASSERT_EQ(Feed(General(354, 6, 2)), 1u);
  // Each pass of the inner loop asks for item 5 five times, so four flag values in two rounds make
  // 40 requests, which may leave one log line.
  for (int round = 0; round < 2; ++round) {
    for (uint32_t flags : {0u, 1u, (uint32_t)ITEM_NAME_ALL, 254u}) {
      SCOPED_TRACE(flags);
      EXPECT_EQ(Coded(ItemCliGetName(5, flags, 0)), u"");
      EXPECT_EQ(Coded(ItemCliGetName(5, flags, 3)), u"");
      // The stale values prove that both outputs are written, not merely left as they were.
      const char16_t *name = u"stale", *description = u"stale";
      ItemCliGetNameTextEx(5, flags, 0, 7, &name, &description);
      EXPECT_EQ(Coded(name), u"");
      EXPECT_EQ(description, nullptr);
      name = u"stale";
      // Without a description pointer the customizer could become the answer, but an item without
      // details must return before that is looked at.
      ItemCliGetNameText(5, flags | ITEM_NAME_CUSTOMIZER, 0, &name, nullptr);
      EXPECT_EQ(Coded(name), u"");
      EXPECT_EQ(ItemCliGetDisplayName(5, flags, 0), nullptr);
    }
  }
  // A second item shows that the log is kept per item: item 5 being logged already must not
  // silence item 6.
  ItemCliGetName(6, ITEM_NAME_ALL, 0);
  std::vector<std::string> early;
  for (const std::string &line : m_fake.logs)
    if (line.find("before its details") != std::string::npos)
      early.push_back(line);
  ASSERT_EQ(early.size(), 2u);
  // The space after the number keeps item 5 from matching a line about, say, item 50.
  EXPECT_NE(early[0].find("item 5 "), std::string::npos) << early[0];
  EXPECT_NE(early[1].find("item 6 "), std::string::npos) << early[1];

  // Once the details arrive the name is built as for any item.
  ASSERT_EQ(Feed(ItemRecord(356).U32(5).U32(1).U32(1).Str(m_base.Ptr(), 64).Words({})), 1u);
  EXPECT_EQ(Coded(ItemCliGetName(5, ITEM_NAME_ALL & ~ITEM_NAME_PLURAL, 0)),
            std::u16string(TextEncodeIdArgs(2365, 10u, m_base.Ptr(), 0u)));
}

}  // namespace
