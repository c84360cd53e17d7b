// The composite base: equip slots with their costume overrides and
// cascade, the links of item types, link scale, the pending list and the
// link rebuild.
#include "yv/composite/cpsbase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsfixture_test.h"
#include "yv/const/programmer/programmer.h"

namespace {

// A composite of a profession that records the slot operations.
class Recorder : public CIComposite {
public:
  explicit Recorder(uint32_t profession) : m_profession(profession) {}
  // The overrides note the call and then run the base version, so link state and the pending list
  // behave as in a plain composite.
  void ApplySlot(uint32_t slot) override {
    calls.push_back("apply " + std::to_string(slot));
    CIComposite::ApplySlot(slot);
  }
  void RefreshSlot(uint32_t slot) override {
    calls.push_back("refresh " + std::to_string(slot));
    CIComposite::RefreshSlot(slot);
  }
  void RemoveItem(uint32_t slot) override {
    calls.push_back("remove " + std::to_string(slot));
    CIComposite::RemoveItem(slot);
  }
  uint32_t Rebuild() override {
    ++rebuilds;
    // With finish off it reports unfinished work without touching the links, which keeps the
    // composite on the pending list.
    return finish ? CIComposite::Rebuild() : 0;
  }
  uint32_t GetProfession() override { return m_profession; }

  // Swapping empties the record, so each check sees only the calls made since the last Take.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  std::vector<std::string> calls;
  uint32_t rebuilds = 0;
  bool finish = true;
  uint32_t m_profession;
};

class CompositeBaseTest : public cpstest::Fixture {
protected:
  cpstest::FakeServices m_services;
  std::vector<HComposite> m_handles;

  void SetUp() override {
    Fixture::SetUp();
    // The fake services go in after the base fixture is up and come out before it is torn down.
    m_services.Install();
  }
  void TearDown() override {
    // Composites are released while the fake services are still installed.
    for (HComposite h : m_handles)
      HandleClose(h);
    m_services.Restore();
    Fixture::TearDown();
  }
  // The handle kept in m_handles owns the recorder; the returned pointer is borrowed and is good
  // only until that handle is closed.
  Recorder *Make(uint32_t profession) {
    auto *r = new Recorder(profession);
    const float origin[3] = {0, 0, 0};
    r->m_model = ModelCreateDefault(u"composite_test", origin);
    m_handles.push_back(HandleCreate(r, "HComposite", COMPOSITE_KEY, nullptr, nullptr));
    return r;
  }
  // Changes only the fake item table. Composites already wearing the item notice nothing until
  // SetSlotItem or CompositeOnItemChanged runs.
  static void Item(uint32_t id, uint32_t fileId, uint8_t type, uint16_t dye = 0, uint8_t material = 0) {
    cpstest::FakeServices::items[id] = {fileId, type, material, dye, 0, 0};
  }
};

// Follows slot 0 from empty through one item, a dye, another item and back to empty. Remove
// appears only when the slot held something, and it comes before apply because it needs the old
// item's type.
TEST_F(CompositeBaseTest, SameItemTwiceDoesNothingAndADyeOnlyRefreshes) {
  Recorder *c = Make(COMPOSITE_PROFESSION_NONE);
  Item(10, 5000, 1);
  c->SetSlotItem(0, 10, 0);
  EXPECT_EQ(c->Take(), std::vector<std::string>({"apply 0"}));
  EXPECT_EQ(c->GetSlotItem(0), 10u);
  c->SetSlotItem(0, 10, 0);
  EXPECT_TRUE(c->Take().empty());
  // File 5000 and type 1 stay the same and only the dye differs, so the link is refreshed rather
  // than removed and applied.
  c->SetSlotItem(0, 10, 7);
  EXPECT_EQ(c->Take(), std::vector<std::string>({"refresh 0"}));
  EXPECT_EQ(c->GetSlotItemData(0).dyeValue, 7u);
  EXPECT_TRUE(c->GetSlotItemData(0).flags & 0x20000000);
  c->SetSlotItem(0, 10, 7);
  EXPECT_TRUE(c->Take().empty());
  Item(11, 5001, 1);
  c->SetSlotItem(0, 11, 0);
  EXPECT_EQ(c->Take(), std::vector<std::string>({"remove 0", "apply 0"}));
  c->SetSlotItem(0, 0, 0);
  EXPECT_EQ(c->Take(), std::vector<std::string>({"remove 0"}));
  EXPECT_EQ(c->GetSlotItemData(0).fileId, 0u);
  c->SetSlotItem(0, 0, 0);
  EXPECT_TRUE(c->Take().empty());
}

// Runs with the mission setting on and off, as it decides only whether the head slot is read again
// after a body costume changes.
TEST_F(CompositeBaseTest, BodyCostumeOverridesTheBodySlotsWithItsDye) {
  for (uint32_t fix : {1u, 0u}) {
    SCOPED_TRACE(fix);
    cpstest::FakeServices::costumeRefreshFix = fix;
    Recorder *c = Make(3);
    // The costume item carries the file of part 3 in column 0, while the wearer's profession 3
    // reads column 2. The set is found from any such file, and the parts shown come from the
    // wearer's column.
    const uint32_t costume = ConstCostumeGetBodyPart(1, 3, 0);
    ASSERT_EQ(ConstCostumeFindBodySet(costume, 0), 1u);
    Item(20, 7000, 3);  // worn on the head, slot 4
    c->SetSlotItem(4, 20, 0);
    Item(30, costume, 0, 0x0505, 9);
    c->Take();
    // The head item's data changed meanwhile: the cascade reads it again.
    Item(20, 7000, 3, 3);
    // The dye given here, 0x0606, beats the item's own 0x0505, and the covered slots must get it
    // too. Material 9 still comes from the item.
    c->SetSlotItem(7, 30, 0x0606);

    struct Expect {
      uint32_t slot, part;
    } expect[] = {{2, 3}, {3, 1}, {5, 0}, {6, 2}};
    for (const Expect &e : expect) {
      SCOPED_TRACE(e.slot);
      const CompositeItemData &d = c->GetSlotItemData(e.slot);
      EXPECT_EQ(d.fileId, ConstCostumeGetBodyPart(1, e.part, 2));
      EXPECT_EQ(d.dyeValue, 0x0606u);
      EXPECT_EQ(d.material, 9u);
      EXPECT_EQ(d.flags & 0x20000006u, 0x20000006u);
      // The slots show costume parts but hold no item, so the id stays 0 while the file id is set.
      EXPECT_EQ(c->GetSlotItem(e.slot), 0u);
    }
    std::vector<std::string> calls = c->Take();
    // The covered slots were empty, so there is no remove. Slot 7 comes first because the cascade
    // starts only once the costume is stored, and it then goes 5, 3, 6, 2.
    std::vector<std::string> want = {"apply 7", "apply 5", "apply 3", "apply 6", "apply 2"};
    if (fix)
      want.push_back("refresh 4");
    EXPECT_EQ(calls, want);

    // Off again: the body slots go back to empty.
    c->SetSlotItem(7, 0, 0);
    // Clearing slot 7 changes each override back to 0, and with no item underneath the slot data
    // is reset.
    for (uint32_t slot : {2u, 3u, 5u, 6u})
      EXPECT_EQ(c->GetSlotItemData(slot).fileId, 0u) << slot;
  }
}

// A 4 in the table is COMPOSITE_LINKS, meaning no link; types 3 and 0 have none at all.
TEST_F(CompositeBaseTest, ItemTypesChooseTheirLinks) {
  struct Case {
    uint32_t type, first, second;
  } cases[] = {{1, 1, 4}, {42, 1, 4}, {5, 0, 4}, {35, 0, 4}, {16, 2, 4},
               {24, 3, 4}, {32, 0, 1}, {3, 4, 4}, {0, 4, 4}};
  for (const Case &c : cases) {
    uint32_t first, second;
    CompositeItemTypeLinks(c.type, &first, &second);
    EXPECT_EQ(first, c.first) << c.type;
    EXPECT_EQ(second, c.second) << c.type;
  }
  Recorder *c = Make(COMPOSITE_PROFESSION_NONE);
  Item(40, 8000, 32);
  c->SetSlotItem(0, 40, 0);
  EXPECT_EQ(c->m_linkSlot[0], 0u);
  EXPECT_EQ(c->m_linkSlot[1], 0u);
  // Links 0 and 1 give bits 1 and 2, together 3.
  EXPECT_EQ(c->m_linkInvalid, 3u);
  // The model file is missing: the links stay empty and the rebuild is done.
  CompositeUpdatePending();
  EXPECT_EQ(c->rebuilds, 1u);
  EXPECT_EQ(CompositePendingCount(), 0u);
  EXPECT_FALSE(c->m_linkModels[0]);
  EXPECT_EQ(c->m_linkInvalid, 0u);
  c->SetSlotItem(0, 0, 0);
  EXPECT_EQ(c->m_linkSlot[0], COMPOSITE_LINK_NONE);
  EXPECT_EQ(c->m_linkSlot[1], COMPOSITE_LINK_NONE);
}

TEST_F(CompositeBaseTest, LinkScaleFollowsTheCreaturesHeight) {
  struct Case {
    float linkScale, height, scale;
  } cases[] = {{1.0f, 120.0f, 1.2f}, {1.0f, 60.0f, 1.0f}, {1.0f, 48.0f, 1.0f},
               {1.0f, 96.0f, 1.0f},  {1.0f, 40.0f, 0.8f}, {1.0f, 86.4f * 1.2f, 1.2f},
               {1.0f, 108.0f, 1.2f}, {1.0f, 36.0f * 1.5f, 1.0f}, {1.5f, 120.0f, 1.5f}};
  for (const Case &c : cases)
    EXPECT_FLOAT_EQ(CompositeLinkScale(c.linkScale, c.height), c.scale) << c.height;
  EXPECT_FLOAT_EQ(CompositeLinkScale(1.0f, 100.8f), 1.2f);
  EXPECT_FLOAT_EQ(CompositeLinkScale(1.0f, 43.2f), 0.8f);
  EXPECT_FLOAT_EQ(CompositeLinkScale(1.0f, 97.2f), 1.2f);
  EXPECT_FLOAT_EQ(CompositeLinkScale(1.0f, 46.8f), 0.8f);
}

TEST_F(CompositeBaseTest, PendingListHoldsEachOnceUntilItsRebuildIsDone) {
  Recorder *a = Make(COMPOSITE_PROFESSION_NONE);
  Recorder *b = Make(COMPOSITE_PROFESSION_NONE);
  a->MarkPending();
  b->MarkPending();
  // Marking a again moves it behind b instead of adding a second entry, so the count stays 2.
  a->MarkPending();
  EXPECT_EQ(CompositePendingCount(), 2u);
  b->finish = false;
  CompositeUpdatePending();
  EXPECT_EQ(a->rebuilds, 1u);
  EXPECT_EQ(b->rebuilds, 1u);
  EXPECT_EQ(CompositePendingCount(), 1u);
  CompositeUpdatePending();
  EXPECT_EQ(a->rebuilds, 1u);
  // Only b, which reported unfinished work, is rebuilt on the second walk.
  EXPECT_EQ(b->rebuilds, 2u);
  b->finish = true;
  CompositeUpdatePending();
  EXPECT_EQ(CompositePendingCount(), 0u);
  EXPECT_EQ(CompositeCount(), 2u);
  // The last composite to go empties the texture cache.
  Store(900, cpstest::Dds({4, 4}, 0xffffffff));
  // The returned handle is closed at once, so the entry counted next is held by the cache alone.
  HandleClose(CompositeTextureCacheGet(900, COMPOSITE_CACHE_HALF_DROP, nullptr));
  EXPECT_EQ(CompositeTextureCacheCount(), 1u);
  for (HComposite h : m_handles)
    HandleClose(h);
  // Emptied so that TearDown does not close the same handles twice.
  m_handles.clear();
  EXPECT_EQ(CompositeCount(), 0u);
  EXPECT_EQ(CompositeTextureCacheCount(), 0u);
}

// One item is worn by two composites in different slots, and a single notice must refresh exactly
// the slot that shows it in each.
TEST_F(CompositeBaseTest, ChangedItemDataReachesEverySlotShowingIt) {
  Recorder *a = Make(COMPOSITE_PROFESSION_NONE);
  Recorder *b = Make(COMPOSITE_PROFESSION_NONE);
  Item(50, 9000, 1);
  a->SetSlotItem(1, 50, 0);
  b->SetSlotItem(2, 50, 0);
  a->Take();
  b->Take();
  Item(50, 9000, 1, 4);
  CompositeOnItemChanged(50);
  EXPECT_EQ(a->GetSlotItemData(1).dyeValue, 4u);
  EXPECT_EQ(b->GetSlotItemData(2).dyeValue, 4u);
  EXPECT_EQ(a->Take(), std::vector<std::string>({"refresh 1"}));
  EXPECT_EQ(b->Take(), std::vector<std::string>({"refresh 2"}));
}

TEST_F(CompositeBaseTest, CallerFaultsAreAssertions) {
  Recorder *c = Make(COMPOSITE_PROFESSION_NONE);
  // Slot 9 is one past the last. The second argument is a regular expression, hence the escaped
  // brackets, and the statement dies in a child process, so c can be used again.
  EXPECT_DEATH(c->SetSlotItem(9, 1, 0), "slot < arrsize\\(m_slotItemId\\)");
  EXPECT_DEATH(c->GetSlotItemData(9), "slot < arrsize\\(m_slotItemData\\)");
  EXPECT_DEATH(c->GetSlotModel(9), "equipSlot < ITEM_EQUIP_SLOTS");
  EXPECT_DEATH(CompositeSetSlotItem(nullptr, 0, 1, 0), "composite");
}

}  // namespace
