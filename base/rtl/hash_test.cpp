/*
 * Tests the byte hash and the intrusive hash table with its value and text keys. Small key classes
 * with chosen hashes put nodes into known slots, so chains, doubling and order can be checked
 * exactly. Table sets up the link offset and eight slots, Nodes owns and numbers the nodes it
 * adds, and the order helpers read the lists back as key values. ExpectSlotsConsistent compares
 * the slot lists with the full list after growth or removal.
 */
#include "base/rtl/hash.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

// Keys whose hash is the value itself, so tests choose the slots.
class SlotKey {
public:
  uint32_t m_value = 0;
  SlotKey() = default;
  explicit SlotKey(uint32_t value) : m_value(value) {}
  uint32_t GetHash() const { return m_value; }
  bool operator==(const SlotKey &key) const { return m_value == key.m_value; }
};

// Keys that share hashes while differing, so only the key test tells them apart.
class CollidingKey {
public:
  uint32_t m_value = 0;
  CollidingKey() = default;
  explicit CollidingKey(uint32_t value) : m_value(value) {}
  // Only the hashes 0, 1 and 2 occur, so growth never splits these chains.
  uint32_t GetHash() const { return m_value % 3; }
  bool operator==(const CollidingKey &key) const { return m_value == key.m_value; }
};

template <class K>
struct Node : K {
  THashLink link;
  uint32_t serial = 0;
};

template <class K>
struct Table : THashTable<Node<K>, K> {
  Table() {
    // The link's offset is measured on a real object, since base and derived class both hold data
    // and offsetof is only guaranteed for standard-layout types.
    static Node<K> probe;
    this->SetLinkOffset((uint32_t)((char *)&probe.link - (char *)&probe), 8);
  }
};

// Owns the nodes, since the table never does. Either may be destroyed first: a dying node leaves
// its lists, and a dying table unlinks its nodes.
template <class K>
struct Nodes {
  std::vector<std::unique_ptr<Node<K>>> all;
  Node<K> *Add(Table<K> *table, uint32_t value) {
    all.push_back(std::make_unique<Node<K>>());
    Node<K> *n = all.back().get();
    n->m_value = value;
    // Serials start at 1, so the 0 that ExpectSlotsConsistent begins each slot with is below all
    // of them.
    n->serial = (uint32_t)all.size();
    table->HashAdd(n, n->GetHash());
    return n;
  }
};

template <class K>
std::vector<uint32_t> FullOrder(const Table<K> &table) {
  std::vector<uint32_t> values;
  for (Node<K> *n = table.Head(); n; n = table.Next(n))
    values.push_back(n->m_value);
  return values;
}

template <class K>
std::vector<uint32_t> SlotOrder(const Table<K> &table, uint32_t slot) {
  std::vector<uint32_t> values;
  TList<void> *list = table.SlotList(slot);
  for (void *n = list->Head(); n; n = list->Next(n))
    values.push_back(((Node<K> *)n)->m_value);
  return values;
}

// Every node sits in the slot its stored hash selects, in insertion order,
// and the slots together hold exactly the full list.
template <class K>
void ExpectSlotsConsistent(const Table<K> &table) {
  uint32_t slots = table.SlotCount();
  ASSERT_GE(slots, 2u);
  ASSERT_EQ(slots & (slots - 1), 0u);
  ASSERT_EQ(table.m_slotMask, slots - 1);
  size_t inSlots = 0;
  for (uint32_t s = 0; s < slots; ++s) {
    TList<void> *list = table.SlotList(s);
    uint32_t lastSerial = 0;
    for (void *v = list->Head(); v; v = list->Next(v)) {
      Node<K> *n = (Node<K> *)v;
      ASSERT_EQ(n->link.m_hash & table.m_slotMask, s);
      // Strictly rising serials show that the slot kept insertion order, even after a rebuild.
      ASSERT_GT(n->serial, lastSerial);
      lastSerial = n->serial;
      ++inSlots;
    }
  }
  ASSERT_EQ(inSlots, FullOrder(table).size());
}

TEST(Hash, ByteHashUsesEveryByte) {
  // An empty input gives the start value, and the null pointer is not read.
  EXPECT_EQ(HashBytes(nullptr, 0), 0x325D1EAEu);
  uint32_t key = 0x12345678;
  // The bytes of 0x12345678 as a little-endian machine stores them.
  uint8_t bytes[4] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(HashDword(key), HashBytes(bytes, 4));

  // One byte through the table: 256 distinct hashes only with 256 distinct
  // table values.
  std::set<uint32_t> single;
  // For a single byte the start value, and with it the entry chosen by its top byte 0x32, is the
  // same each time; only the entry of the byte itself differs.
  for (uint32_t b = 0; b < 256; ++b) {
    uint8_t byte = (uint8_t)b;
    single.insert(HashBytes(&byte, 1));
  }
  EXPECT_EQ(single.size(), 256u);

  uint8_t buf[16] = {};
  uint32_t base = HashBytes(buf, sizeof(buf));
  // Changes one position at a time and restores it, so each of the 16 bytes is shown to affect the
  // result.
  for (size_t i = 0; i < sizeof(buf); ++i) {
    buf[i] = 1;
    EXPECT_NE(HashBytes(buf, sizeof(buf)), base) << i;
    buf[i] = 0;
  }
}

TEST(Hash, ValueHashSpreadsOverSlots) {
  // Dense ids and ids that differ only above the slot bits both spread.
  for (uint32_t shift : {0u, 10u, 16u}) {
    std::vector<uint32_t> chain(1024);
    for (uint32_t i = 0; i < 8192; ++i)
      ++chain[HashDword(i << shift) & 1023];
    uint32_t longest = 0;
    for (uint32_t c : chain)
      longest = c > longest ? c : longest;
    EXPECT_LE(longest, 32u) << shift;  // mean 8
  }
}

TEST(Hash, FindsValueKeysThroughGrowth) {
  Table<THashKeyVal> table;
  Nodes<THashKeyVal> nodes;
  EXPECT_EQ(table.SlotCount(), 8u);
  std::vector<uint32_t> added;
  for (uint32_t i = 0; i < 3000; ++i) {
    // The largest key is 2999 * 7919 + 13 = 23749094, so nothing wraps and all keys differ.
    uint32_t key = i * 7919u + 13;
    nodes.Add(&table, key);
    added.push_back(key);
  }
  EXPECT_EQ(table.SlotCount(), 1024u);  // grown to the maximum and no further
  ExpectSlotsConsistent(table);
  EXPECT_EQ(FullOrder(table), added);
  for (uint32_t i = 0; i < 3000; ++i)
    ASSERT_EQ(table.Find(THashKeyVal(added[i])), nodes.all[i].get()) << i;
  // 14 is no stored key, because 14 - 13 is not a multiple of 7919.
  EXPECT_EQ(table.Find(THashKeyVal(14)), nullptr);
}

TEST(Hash, TextKeysIgnoreCase) {
  Table<THashKeyStrI> table;
  std::vector<std::unique_ptr<Node<THashKeyStrI>>> nodes;
  // Several names begin alike, so a comparison that stopped at the shorter string would find the
  // wrong node.
  const char16_t *names[] = {u"Display", u"Sound", u"display2", u"Keys", u"Dis"};
  for (const char16_t *name : names) {
    nodes.push_back(std::make_unique<Node<THashKeyStrI>>());
    nodes.back()->m_str = name;
    table.HashAdd(nodes.back().get(), nodes.back()->GetHash());
  }
  EXPECT_EQ(table.Find(THashKeyStrI(u"DISPLAY")), nodes[0].get());
  EXPECT_EQ(table.Find(THashKeyStrI(u"sound")), nodes[1].get());
  EXPECT_EQ(table.Find(THashKeyStrI(u"Display2")), nodes[2].get());
  EXPECT_EQ(table.Find(THashKeyStrI(u"dis")), nodes[4].get());
  EXPECT_EQ(table.Find(THashKeyStrI(u"Displa")), nullptr);
  EXPECT_EQ(table.Find(THashKeyStrI(u"")), nullptr);
}

TEST(Hash, FifthNodeInOneSlotDoublesTheTable) {
  struct Case {
    uint32_t maxSlots, slotsAfter;
    std::vector<uint32_t> slot0;
  } cases[] = {
      {1024, 16, {0, 16, 32}},    // doubled before linking the fifth node
      {8, 8, {0, 8, 16, 24, 32}}, // at the maximum the chain just grows
  };
  for (const Case &c : cases) {
    Table<SlotKey> table;
    Nodes<SlotKey> nodes;
    // Set before any node is added; with 8 as the maximum, the check for room to double (8 >= 16)
    // fails at once.
    table.m_maxSlots = c.maxSlots;
    for (uint32_t v : {0u, 8u, 16u, 24u})
      nodes.Add(&table, v);
    EXPECT_EQ(table.SlotCount(), 8u);
    nodes.Add(&table, 32);
    EXPECT_EQ(table.SlotCount(), c.slotsAfter);
    EXPECT_EQ(SlotOrder(table, 0), c.slot0);
    EXPECT_EQ(FullOrder(table), (std::vector<uint32_t>{0, 8, 16, 24, 32}));
    ExpectSlotsConsistent(table);
  }

  // Three nodes in every slot: no chain reaches four, no growth.
  Table<SlotKey> spread;
  Nodes<SlotKey> nodes;
  for (uint32_t v = 0; v < 24; ++v)
    nodes.Add(&spread, v);
  EXPECT_EQ(spread.SlotCount(), 8u);

  // A table at its maximum keeps chaining without error.
  Table<SlotKey> full;
  full.HashSetSlotCount(1024);
  // Every value is 5 modulo 1024, so all 20 nodes share slot 5.
  for (uint32_t i = 0; i < 20; ++i)
    nodes.Add(&full, i * 1024 + 5);
  EXPECT_EQ(full.SlotCount(), 1024u);
  EXPECT_EQ(SlotOrder(full, 5).size(), 20u);
  // The last node of the chain, found after passing 19 others whose stored hashes differ.
  EXPECT_EQ(full.Find(SlotKey(19 * 1024 + 5)), nodes.all.back().get());
}

TEST(Hash, FindComparesKeysAndReturnsTheFirstMatch) {
  Table<CollidingKey> table;
  Nodes<CollidingKey> nodes;
  // 7, 1, 4, 100 and 10 all hash to 1. Adding 10 finds four nodes there and doubles the table to
  // 16 slots, and the second 7 doubles it to 32.
  Node<CollidingKey> *first7 = nodes.Add(&table, 7);
  for (uint32_t v = 0; v < 12; ++v)  // same hashes as 7, different keys
    nodes.Add(&table, v == 7 ? 100 : v);
  Node<CollidingKey> *second7 = nodes.Add(&table, 7);
  EXPECT_GT(table.SlotCount(), 8u);  // grown; relinking kept the slot order
  EXPECT_EQ(table.Find(CollidingKey(7)), first7);
  EXPECT_EQ(table.Find(CollidingKey(4))->m_value, 4u);
  // 13 also hashes to 1, so every node in that chain matches by hash and is refused by the key
  // test.
  EXPECT_EQ(table.Find(CollidingKey(13)), nullptr);  // a hash match alone is no hit

  table.Unlink(first7);
  EXPECT_FALSE(first7->link.m_linkToFull.IsLinked());
  EXPECT_FALSE(first7->link.m_linkToSlot.IsLinked());
  EXPECT_EQ(table.Find(CollidingKey(7)), second7);
  ExpectSlotsConsistent(table);
}

TEST(Hash, ReorderChangesOnlyTheIterationOrder) {
  Table<SlotKey> table;
  Nodes<SlotKey> nodes;
  // With 8 slots, 1, 9 and 17 share slot 1 and 2 has its own.
  for (uint32_t v : {1u, 9u, 17u, 2u})
    nodes.Add(&table, v);
  Node<SlotKey> *n17 = nodes.all[2].get();
  table.HashReorder(n17, LIST_LINK_AFTER, nullptr);  // to the head
  EXPECT_EQ(FullOrder(table), (std::vector<uint32_t>{17, 1, 9, 2}));
  table.HashReorder(n17, LIST_LINK_BEFORE, nodes.all[3].get());
  EXPECT_EQ(FullOrder(table), (std::vector<uint32_t>{1, 9, 17, 2}));
  // Both moves left the slot list as it was, so the order in which equal keys would be found does
  // not change.
  EXPECT_EQ(SlotOrder(table, 1), (std::vector<uint32_t>{1, 9, 17}));
  EXPECT_EQ(table.Find(SlotKey(17)), n17);
}

TEST(Hash, NodesLeaveAndTablesEmpty) {
  Table<SlotKey> table;
  Nodes<SlotKey> nodes;
  // Each key from 0 to 9 is added four times, ten serials apart.
  for (uint32_t v = 0; v < 40; ++v)
    nodes.Add(&table, v % 10);
  // A node destroyed while in the table leaves both of its lists.
  nodes.all.erase(nodes.all.begin() + 3);
  EXPECT_EQ(FullOrder(table).size(), 39u);
  ExpectSlotsConsistent(table);
  EXPECT_EQ(table.Find(SlotKey(3))->serial, 14u);

  table.HashDestroy();
  EXPECT_EQ(table.Head(), nullptr);
  EXPECT_EQ(table.SlotCount(), 0u);
  // With no slots left, the lookup has to return before it indexes the slot array.
  EXPECT_EQ(table.Find(SlotKey(3)), nullptr);
  for (auto &n : nodes.all) {
    EXPECT_FALSE(n->link.m_linkToFull.IsLinked());
    EXPECT_FALSE(n->link.m_linkToSlot.IsLinked());
  }

  // The emptied table can be set up and filled again.
  table.SetLinkOffset(table.m_hashOffset, 2);
  nodes.Add(&table, 77);
  EXPECT_EQ(table.Find(SlotKey(77)), nodes.all.back().get());
}

TEST(HashDeathTest, MisuseIsFatal) {
  Table<SlotKey> table;
  Nodes<SlotKey> nodes;
  EXPECT_EXIT(table.HashSetSlotCount(12), testing::ExitedWithCode(1), "!\\(count & \\(count - 1\\)\\)");
  EXPECT_EXIT(table.HashSetSlotCount(1), testing::ExitedWithCode(1), "count >= 2");
  EXPECT_EXIT(table.HashSetSlotCount(0), testing::ExitedWithCode(1), "count >= 2");
  // The full list is empty, so the first assertion holds and the slots built by Table's
  // constructor trip the second. Once a node is added, the first one fires instead.
  EXPECT_EXIT(table.SetLinkOffset(0, 8), testing::ExitedWithCode(1), "!m_slotListArray.Count\\(\\)");
  Node<SlotKey> *n = nodes.Add(&table, 1);
  EXPECT_EXIT(table.SetLinkOffset(0, 8), testing::ExitedWithCode(1), "!m_fullList.Head\\(\\)");
  // The node keeps its link but is in no list now, which HashReorder must refuse.
  table.Unlink(n);
  EXPECT_EXIT(table.HashReorder(n, LIST_LINK_AFTER, nullptr), testing::ExitedWithCode(1),
              "link.m_linkToFull.IsLinked\\(\\)");

  // A bare THashTable never had SetLinkOffset called; 8 is a valid count, so only the check of the
  // link offset can stop it.
  THashTable<Node<SlotKey>, SlotKey> unset;
  EXPECT_EXIT(unset.HashSetSlotCount(8), testing::ExitedWithCode(1), "LINK_OFFSET_UNINIT");
}

}  // namespace
