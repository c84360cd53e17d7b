/*
 * Checks the intrusive lists by walking them in both directions and comparing the values met with
 * an expected order. Node carries two links, and ListA and ListB each thread nodes through one of
 * them, setting the link offset on construction because Link refuses a list without one. Forward
 * and Backward turn a ring into a vector, which ExpectOrder compares with literal orders and the
 * random test with a model. The death tests run each misuse in a child process and expect exit
 * code 1 with the text of the failed check.
 */
#include "base/rtl/list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace {

struct Node {
  // Placed ahead of the links so that neither link offset is zero: a node's address then differs
  // from its links' addresses, and mixing them up shows.
  uint32_t value = 0;
  TLink<Node> linkA;
  TLink<Node> linkB;
};

constexpr int32_t OFFSET_A = (int32_t)offsetof(Node, linkA);
constexpr int32_t OFFSET_B = (int32_t)offsetof(Node, linkB);

struct ListA : TList<Node> {
  ListA() { SetLinkOffset(OFFSET_A); }
};
struct ListB : TList<Node> {
  ListB() { SetLinkOffset(OFFSET_B); }
};

// Walks are bounded so that a broken ring fails instead of hanging.
constexpr size_t MAX_WALK = 100;

std::vector<uint32_t> Forward(const TList<Node> &list) {
  std::vector<uint32_t> out;
  for (Node *n = list.Head(); n && out.size() < MAX_WALK; n = list.Next(n))
    out.push_back(n->value);
  return out;
}

// Walks from the tail back to the head, checking both directions agree.
std::vector<uint32_t> Backward(const TList<Node> &list) {
  // The tail is found by a forward walk, as TList has no call that returns it.
  Node *tail = nullptr;
  size_t steps = 0;
  for (Node *n = list.Head(); n && steps < MAX_WALK; n = list.Next(n), ++steps)
    tail = n;
  std::vector<uint32_t> out;
  // Prev steps back two links and reads that link's next-node word. At the head this passes the
  // terminator and reaches the tail, whose tagged word gives null and ends the walk.
  for (Node *n = tail; n && out.size() < MAX_WALK; n = list.Prev(n))
    out.insert(out.begin(), n->value);
  return out;
}

void ExpectOrder(const TList<Node> &list, const std::vector<uint32_t> &expect) {
  EXPECT_EQ(Forward(list), expect);
  EXPECT_EQ(Backward(list), expect);
}

struct Nodes {
  Node n[8];
  // Each value equals the node's index, so an expected order can be written as a list of indices.
  Nodes() {
    for (uint32_t i = 0; i < 8; ++i)
      n[i].value = i;
  }
};

}  // namespace

TEST(List, EmptyListAndSingleNode) {
  // In an empty list the terminator is its own neighbour on both sides, so both modes must build
  // the same ring.
  for (uint32_t mode : {LIST_LINK_AFTER, LIST_LINK_BEFORE}) {
    ListA list;
    Node node;
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_FALSE(node.linkA.IsLinked());
    list.Link(&node, mode, nullptr);
    EXPECT_EQ(list.Head(), &node);
    EXPECT_EQ(list.Next(&node), nullptr);
    EXPECT_EQ(list.Prev(&node), nullptr);
    EXPECT_TRUE(node.linkA.IsLinked());
    list.Unlink(&node);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_FALSE(node.linkA.IsLinked());
  }
}

TEST(List, EndIsTaggedPseudoNodeOfTerminator) {
  ListA list;
  Node a, b;
  // Adding OFFSET_A to this address gives the terminator again, so the sum that finds the next
  // node's link also works at the end of the ring.
  unsigned_ptr pseudo = (unsigned_ptr)&list.m_terminator - (unsigned_ptr)OFFSET_A;
  EXPECT_EQ(list.m_terminator.m_nextNode, pseudo + 1);
  EXPECT_EQ(list.m_terminator.m_prevLink, &list.m_terminator);
  list.Link(&a, LIST_LINK_BEFORE, nullptr);
  list.Link(&b, LIST_LINK_BEFORE, nullptr);
  EXPECT_EQ(list.m_terminator.m_nextNode, (unsigned_ptr)&a);
  EXPECT_EQ(list.m_terminator.m_prevLink, &b.linkA);
  EXPECT_EQ(a.linkA.m_nextNode, (unsigned_ptr)&b);
  // The tagged word moves along with the tail: linking b before the terminator copies it from a,
  // and a's word then names b.
  EXPECT_EQ(b.linkA.m_nextNode, pseudo + 1);
  EXPECT_EQ(b.linkA.m_prevLink, &a.linkA);
  EXPECT_EQ(a.linkA.m_prevLink, &list.m_terminator);
  // A link reset by the list uses its node's address as pseudo-node; one
  // that never met a list uses its own.
  list.Unlink(&a);
  EXPECT_EQ(a.linkA.m_nextNode, (unsigned_ptr)&a + 1);
  EXPECT_EQ(a.linkB.m_nextNode, (unsigned_ptr)&a.linkB + 1);
  EXPECT_EQ(a.linkB.m_prevLink, &a.linkB);
}

// Random links, relinks and unlinks against a plain vector; a second list
// threads the same nodes through their other link and must not notice.
TEST(List, RandomOperationsMatchModel) {
  // The seed is fixed, so a failing round comes back on every run.
  std::mt19937 rng(12345);
  Nodes nodes;
  ListA a;
  ListB b;
  std::vector<uint32_t> modelA, modelB;
  auto step = [&](TList<Node> &list, std::vector<uint32_t> &model) {
    uint32_t i = rng() % 8;
    Node *node = &nodes.n[i];
    auto it = std::find(model.begin(), model.end(), i);
    // One step in four unlinks, even when the node is not in the list; its link is then its own
    // neighbour and nothing else changes.
    if (rng() % 4 == 0) {
      list.Unlink(node);
      if (it != model.end())
        model.erase(it);
      return;
    }
    // The node leaves the model before an anchor is picked, just as Link takes it out of its ring
    // before inserting it. That way pick already indexes the shortened order, and the anchor can't
    // be the node itself, which Link refuses.
    if (it != model.end())
      model.erase(it);
    uint32_t mode = rng() % 2 ? LIST_LINK_AFTER : LIST_LINK_BEFORE;
    // Anchor on a linked node other than this one, or on the terminator.
    size_t pick = model.empty() ? 0 : rng() % (model.size() + 1);
    Node *existing = pick < model.size() ? &nodes.n[model[pick]] : nullptr;
    list.Link(node, mode, existing);
    // The terminator lies both before the head and after the tail, so after it means position 0
    // and before it means the end. With a model of {5, 2} and pick 0, after gives position 1 and
    // before gives 0.
    size_t pos;
    if (!existing)
      pos = mode == LIST_LINK_AFTER ? 0 : model.size();
    else
      pos = pick + (mode == LIST_LINK_AFTER ? 1 : 0);
    model.insert(model.begin() + (ptrdiff_t)pos, i);
  };
  for (int round = 0; round < 2000; ++round) {
    step(a, modelA);
    step(b, modelB);
    // ASSERT_EQ leaves the test at the first mismatch, so no further steps run on a ring that is
    // already wrong.
    ASSERT_EQ(Forward(a), modelA) << round;
    ASSERT_EQ(Backward(a), modelA) << round;
    ASSERT_EQ(Forward(b), modelB) << round;
    ASSERT_EQ(Backward(b), modelB) << round;
  }
  for (uint32_t i = 0; i < 8; ++i) {
    bool inA = std::find(modelA.begin(), modelA.end(), i) != modelA.end();
    EXPECT_EQ(nodes.n[i].linkA.IsLinked(), inA);
  }
}

TEST(List, LinkMovesNodeBetweenListsAndUnlinkTwiceIsHarmless) {
  Nodes nodes;
  ListA first, second;
  for (uint32_t i = 0; i < 3; ++i)
    first.Link(&nodes.n[i], LIST_LINK_BEFORE, nullptr);
  second.Link(&nodes.n[1], LIST_LINK_AFTER, nullptr);  // leaves the first list
  ExpectOrder(first, {0, 2});
  ExpectOrder(second, {1});
  // The first call makes the link its own neighbour, so the second removal writes back the values
  // it already holds.
  second.Unlink(&nodes.n[1]);
  second.Unlink(&nodes.n[1]);
  first.Unlink(&nodes.n[1]);  // never in this list now
  ExpectOrder(first, {0, 2});
  ExpectOrder(second, {});
}

TEST(List, DestroyedNodesAndListsLeaveCleanly) {
  ListA list;
  Node keep;
  keep.value = 9;
  {
    Node gone;
    list.Link(&gone, LIST_LINK_BEFORE, nullptr);
    list.Link(&keep, LIST_LINK_BEFORE, nullptr);
  }  // the destroyed node leaves through its link
  ExpectOrder(list, {9});

  Nodes nodes;
  {
    ListA dying;
    for (Node &n : nodes.n)
      dying.Link(&n, LIST_LINK_BEFORE, nullptr);
  }
  // The list's destructor resets every link still in its ring; otherwise these nodes would point
  // into a dead terminator.
  for (Node &n : nodes.n) {
    EXPECT_FALSE(n.linkA.IsLinked());
    EXPECT_EQ(n.linkA.m_nextNode, (unsigned_ptr)&n + 1);
  }
  // The orphaned nodes can join another list.
  list.Link(&nodes.n[3], LIST_LINK_AFTER, nullptr);
  ExpectOrder(list, {3, 9});
  list.UnlinkAll();
  ExpectOrder(list, {});
  EXPECT_FALSE(keep.linkA.IsLinked());
  EXPECT_FALSE(nodes.n[3].linkA.IsLinked());
}

TEST(List, NewLinksHeapNodeAtTail) {
  ListA list;
  for (uint32_t i = 0; i < 3; ++i)
    list.New()->value = i;
  ExpectOrder(list, {0, 1, 2});
  // The destructor must run before MemFree: it takes the link out of the ring, which moves Head on
  // to the next node and in the end stops the loop.
  while (Node *n = list.Head()) {
    n->~Node();
    MemFree(n);
  }
}

TEST(List, Splice) {
  struct Case {
    // Both bounds are exclusive: {1, 4} moves nodes 2 and 3 and leaves 1 and 4 in the source.
    int after, before;  // source nodes 0..5, -1 for the ends
    uint32_t mode;
    int existing;  // destination nodes 10..12, -1 for the terminator
    std::vector<uint32_t> source, dest;
  } cases[] = {
      {-1, -1, LIST_LINK_BEFORE, -1, {}, {10, 11, 12, 0, 1, 2, 3, 4, 5}},
      {-1, -1, LIST_LINK_AFTER, -1, {}, {0, 1, 2, 3, 4, 5, 10, 11, 12}},
      {1, 4, LIST_LINK_AFTER, 10, {0, 1, 4, 5}, {10, 2, 3, 11, 12}},
      {1, 4, LIST_LINK_BEFORE, 10, {0, 1, 4, 5}, {2, 3, 10, 11, 12}},
      {1, 4, LIST_LINK_AFTER, 12, {0, 1, 4, 5}, {10, 11, 12, 2, 3}},
      {-1, 2, LIST_LINK_BEFORE, 12, {2, 3, 4, 5}, {10, 11, 0, 1, 12}},
      {3, -1, LIST_LINK_AFTER, -1, {0, 1, 2, 3}, {4, 5, 10, 11, 12}},
      {2, 4, LIST_LINK_BEFORE, -1, {0, 1, 2, 4, 5}, {10, 11, 12, 3}},
      {2, 3, LIST_LINK_AFTER, -1, {0, 1, 2, 3, 4, 5}, {10, 11, 12}},   // adjacent: nothing
      {5, -1, LIST_LINK_AFTER, -1, {0, 1, 2, 3, 4, 5}, {10, 11, 12}},  // after the tail
      {-1, 0, LIST_LINK_AFTER, -1, {0, 1, 2, 3, 4, 5}, {10, 11, 12}},  // before the head
  };
  for (const Case &c : cases) {
    // Entries 6 to 9 stay unlinked, so that index and value agree for source and destination nodes
    // alike.
    Node n[13];
    ListA source, dest;
    for (uint32_t i = 0; i < 6; ++i) {
      n[i].value = i;
      source.Link(&n[i], LIST_LINK_BEFORE, nullptr);
    }
    for (uint32_t i = 10; i < 13; ++i) {
      n[i].value = i;
      dest.Link(&n[i], LIST_LINK_BEFORE, nullptr);
    }
    auto at = [&](int i) { return i < 0 ? nullptr : &n[i]; };
    // For {1, 4, LIST_LINK_AFTER, 10} the run is 2 to 3: node 10 now leads to 2, 3 takes over 10's
    // old successor 11, and 1 closes up to 4.
    dest.Splice(&source, at(c.after), at(c.before), c.mode, at(c.existing));
    SCOPED_TRACE(testing::Message() << c.after << " " << c.before << " " << c.mode << " " << c.existing);
    ExpectOrder(source, c.source);
    ExpectOrder(dest, c.dest);
  }
  // Into an empty list, and the moved nodes unlink from their new list.
  Nodes nodes;
  ListA source, dest;
  for (Node &node : nodes.n)
    source.Link(&node, LIST_LINK_BEFORE, nullptr);
  dest.Splice(&source, &nodes.n[0], &nodes.n[7], LIST_LINK_AFTER, nullptr);
  ExpectOrder(source, {0, 7});
  ExpectOrder(dest, {1, 2, 3, 4, 5, 6});
  // Nodes 1 and 6 are the two ends of the moved run, so unlinking them works on the seams that
  // Splice wrote on either side of the new terminator.
  dest.Unlink(&nodes.n[1]);
  dest.Unlink(&nodes.n[6]);
  ExpectOrder(dest, {2, 3, 4, 5});
}

TEST(ListDeathTest, Misuse) {
  Nodes nodes;
  ListA list;
  list.Link(&nodes.n[0], LIST_LINK_BEFORE, nullptr);
  EXPECT_EXIT(list.Link(&nodes.n[0], LIST_LINK_AFTER, &nodes.n[0]), testing::ExitedWithCode(1),
              "node != existingNode");
  EXPECT_EXIT(list.Link(&nodes.n[1], 3, nullptr), testing::ExitedWithCode(1),
              "No valid case for switch variable 'linkType'");
  // The anchor must not be null here, since the check that node and anchor differ comes first and
  // would fire for two nulls. The newline in the pattern keeps it from matching that longer
  // condition.
  EXPECT_EXIT(list.Link(nullptr, LIST_LINK_AFTER, &nodes.n[0]), testing::ExitedWithCode(1),
              "Assertion: node\n");
  EXPECT_EXIT(list.Next(nullptr), testing::ExitedWithCode(1), "Assertion: node\n");
  EXPECT_EXIT(list.Prev(nullptr), testing::ExitedWithCode(1), "Assertion: node\n");
  EXPECT_EXIT(list.Unlink(nullptr), testing::ExitedWithCode(1), "Assertion: node\n");
  // A new offset would misplace the link of every node already in the ring, so only an empty list
  // accepts one.
  EXPECT_EXIT(list.SetLinkOffset(OFFSET_B), testing::ExitedWithCode(1), "!Head\\(\\)");
  // An odd address looks like the tagged end of a ring, so it is refused as a node.
  EXPECT_EXIT(list.Next((Node *)((unsigned_ptr)&nodes.n[0] + 1)), testing::ExitedWithCode(1),
              "!TermCheck\\(ptr\\)");

  // A bare TList has had no SetLinkOffset call, so its offset still holds the uninitialised
  // marker.
  TList<Node> unset;
  EXPECT_EXIT(unset.Link(&nodes.n[1], LIST_LINK_AFTER, nullptr), testing::ExitedWithCode(1),
              "m_linkOffset != LINK_OFFSET_UNINIT");
  // Anchoring on a node whose link never sat in a list of this offset.
  ListB other;
  other.Link(&nodes.n[2], LIST_LINK_BEFORE, nullptr);
  // Node 2 is linked through linkB only. Its linkA still uses its own address as pseudo-node, so
  // the offset read back is 0 instead of OFFSET_A, and NextLink stops the insertion.
  EXPECT_EXIT(list.Link(&nodes.n[3], LIST_LINK_AFTER, &nodes.n[2]), testing::ExitedWithCode(1),
              "linkOffset == CalcLinkOffset\\(\\)");
}

TEST(ListDeathTest, SpliceMisuse) {
  Nodes nodes;
  ListA source, dest;
  for (Node &node : nodes.n)
    source.Link(&node, LIST_LINK_BEFORE, nullptr);
  EXPECT_EXIT(source.Splice(&source, nullptr, nullptr, LIST_LINK_AFTER, nullptr),
              testing::ExitedWithCode(1), "sourceTerminator != &m_terminator");
  // The source has to hold nodes for this case: with nothing between the bounds, Splice returns
  // before it looks at linkType.
  EXPECT_EXIT(dest.Splice(&source, nullptr, nullptr, 0, nullptr), testing::ExitedWithCode(1),
              "No valid case for switch variable 'linkType'");
  // The bounds in the wrong order would carry the source terminator along.
  EXPECT_EXIT(dest.Splice(&source, &nodes.n[7], &nodes.n[2], LIST_LINK_AFTER, nullptr),
              testing::ExitedWithCode(1), "Assertion: firstNode\n");
  // Node 0 is the head, so the last link of the run would be the source terminator. The link
  // before that is the tail, node 7, whose tagged word gives null and trips the check.
  EXPECT_EXIT(dest.Splice(&source, &nodes.n[3], &nodes.n[0], LIST_LINK_AFTER, nullptr),
              testing::ExitedWithCode(1), "Assertion: lastNextNode\n");
  ListB otherOffset;
  EXPECT_EXIT(otherOffset.Splice(&source, nullptr, nullptr, LIST_LINK_AFTER, nullptr),
              testing::ExitedWithCode(1), "m_linkOffset == list->m_linkOffset");
  TList<Node> unset;
  EXPECT_EXIT(unset.Splice(&source, nullptr, nullptr, LIST_LINK_AFTER, nullptr),
              testing::ExitedWithCode(1), "m_linkOffset != LINK_OFFSET_UNINIT");
}

// A misplaced link comes from a wrong offset or a node pointer off its
// alignment; either is caught before anything is read or written through it,
// so that an optimiser cannot assume the check away and a sanitizer sees no
// misaligned access first.
TEST(ListDeathTest, MisalignedLink) {
  Nodes nodes;
  ListA list;
  // Two bytes off leaves bit 0 clear, so the address passes the tag test and is stopped by the
  // test of the link's low two bits.
  Node *shifted = (Node *)((unsigned_ptr)&nodes.n[0] + 2);
  EXPECT_EXIT(list.Link(shifted, LIST_LINK_BEFORE, nullptr), testing::ExitedWithCode(1),
              "!\\(link & 3\\)");
  list.Link(&nodes.n[1], LIST_LINK_BEFORE, nullptr);
  // Here the node is well placed and the anchor is not, so the check is reached through
  // LinkOrTerminator.
  EXPECT_EXIT(list.Link(&nodes.n[2], LIST_LINK_AFTER, shifted), testing::ExitedWithCode(1),
              "!\\(link & 3\\)");
  EXPECT_EXIT(list.Next(shifted), testing::ExitedWithCode(1), "!\\(link & 3\\)");
  EXPECT_EXIT(list.Unlink(shifted), testing::ExitedWithCode(1), "!\\(link & 3\\)");

  TList<Node> offByTwo;
  EXPECT_EXIT(offByTwo.SetLinkOffset(OFFSET_A + 2), testing::ExitedWithCode(1),
              "!\\(offset & 3\\)");
}
