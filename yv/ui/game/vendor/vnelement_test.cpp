// The element cache over the piece fakes: totals, smallest-first order and
// the item client's changes.
#include <random>

#include "testing/python.h"
#include "yv/ui/game/vendor/vnservice_test.h"

namespace {

class VnElementTest : public VnSvcTest {
protected:
  void TearDown() override {
    VnElementCacheDestroy();
    VnSvcTest::TearDown();
  }
  static std::vector<uint32_t> Walk(uint32_t element) {
    std::vector<uint32_t> ids;
    int32_t cursor = 0;
    while (uint32_t id = VnElementCacheNext(element, &cursor)) {
      ids.push_back(id);
      if (ids.size() > 100)
        break;
    }
    EXPECT_EQ(VnElementCacheNext(element, &cursor), 0u);
    return ids;
  }
};

TEST_F(VnElementTest, StacksRunSmallestFirstWithTheirTotal) {
  Material(11, 5, 5);
  Material(12, 5, 250, 2);
  Material(13, 5, 20, 4);
  Material(14, 7, 9);
  Typed(15, 8, 0, 40);  // not a material
  m_svc.items[15].element = 5;
  VnElementCacheBuild();
  EXPECT_EQ(VnElementCacheGetTotal(5), 275u);
  EXPECT_EQ(Walk(5), (std::vector<uint32_t>{11, 13, 12}));
  EXPECT_EQ(VnElementCacheGetTotal(7), 9u);
  EXPECT_EQ(Walk(6), std::vector<uint32_t>{});

  // A stack growing past the others moves last; equal ones keep the order
  // they came in.
  m_world.items[11].quantity = 300;
  EXPECT_TRUE(VnElementCacheUpdate(11));
  EXPECT_FALSE(VnElementCacheUpdate(11));
  EXPECT_EQ(Walk(5), (std::vector<uint32_t>{13, 12, 11}));
  Material(16, 5, 20, 1);
  EXPECT_TRUE(VnElementCacheAdd(16));
  EXPECT_EQ(Walk(5), (std::vector<uint32_t>{13, 16, 12, 11}));
  EXPECT_EQ(VnElementCacheGetTotal(5), 590u);

  // Other types are no business of the cache.
  EXPECT_FALSE(VnElementCacheAdd(15));
  EXPECT_FALSE(VnElementCacheUpdate(15));
  EXPECT_FALSE(VnElementCacheRemove(15));

  EXPECT_TRUE(VnElementCacheRemove(14));
  EXPECT_FALSE(VnElementCacheRemove(14));
  EXPECT_EQ(VnElementCacheGetTotal(7), 0u);
  EXPECT_EQ(Walk(7), std::vector<uint32_t>{});
  // A freed node serves the next stack.
  Material(17, 7, 3);
  EXPECT_TRUE(VnElementCacheAdd(17));
  EXPECT_EQ(Walk(7), std::vector<uint32_t>{17});
  EXPECT_EQ(Walk(5), (std::vector<uint32_t>{13, 16, 12, 11}));
}

// Sixty stacks over every bag, many of equal size: the order is a stable
// sort by quantity of the order the bags are read in, as Python's sorted.
TEST_F(VnElementTest, EveryCarriedStackIsCountedInStableOrder) {
  std::mt19937 random(115);
  std::vector<uint32_t> quantities;
  uint32_t total = 0;
  for (uint32_t i = 0; i < 60; ++i) {
    const uint32_t q = 1 + random() % 12;
    quantities.push_back(q);
    total += q;
    Material(100 + i, 3, q, i / 12);
  }
  VnElementCacheBuild();
  EXPECT_EQ(VnElementCacheGetTotal(3), total);
  const std::vector<uint32_t> walked = Walk(3);
  ASSERT_EQ(walked.size(), 60u);
  std::vector<uint32_t> expected(60);
  for (uint32_t i = 0; i < 60; ++i)
    expected[i] = 100 + i;
  std::stable_sort(expected.begin(), expected.end(),
                   [&](uint32_t a, uint32_t b) { return quantities[a - 100] < quantities[b - 100]; });
  EXPECT_EQ(walked, expected);
  if (!PythonAvailable())
    return;
  std::string list;
  for (uint32_t q : quantities)
    list += std::to_string(q) + ",";
  const std::vector<std::string> oracle =
      PythonRun("q = [" + list + "]\nfor i in sorted(range(len(q)), key=lambda i: q[i]):\n    print(100 + i)\n");
  ASSERT_EQ(oracle.size(), 60u);
  for (uint32_t i = 0; i < 60; ++i)
    EXPECT_EQ(oracle[i], std::to_string(walked[i])) << i;
}

}  // namespace
