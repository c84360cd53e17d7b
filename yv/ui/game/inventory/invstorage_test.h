// The storage windows' tests share this: the inventory rig with the
// storage's services faked (panes, the account feature, the element table,
// the preferences) and the gold counters of the gold display's seam.
#pragma once

#include <map>
#include <utility>

#include "engine/controls/ctlpage.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/inventory/invdrop_test.h"
#include "yv/ui/game/inventory/invstorage.h"

struct InvStorageWorld {
  uint32_t panes = 1, feature = 0, gold = 0, storageGold = 0;
  std::map<uint32_t, uint32_t> itemElement;  // item -> element; others 41
  // element -> {flags, slot}; elements not named have no slot.
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> elements;
  std::map<uint32_t, uint32_t> prefValues;
  uint32_t highestRecord = 0;  // the highest element whose record was read, + 1
};
inline InvStorageWorld *g_invStorage;

inline const InvStorageServices INV_STORAGE_FAKE = {
    .paneCount = [] { return g_invStorage->panes; },
    .featureTotal = [](uint32_t feature) { return feature == 100 ? g_invStorage->feature : 0u; },
    .element =
        [](uint32_t item) {
          auto it = g_invStorage->itemElement.find(item);
          return it == g_invStorage->itemElement.end() ? 41u : it->second;
        },
    .elementRecord =
        [](uint32_t element, uint32_t *flags, uint32_t *slot) {
          g_invStorage->highestRecord = std::max(g_invStorage->highestRecord, element + 1);
          auto it = g_invStorage->elements.find(element);
          *flags = it == g_invStorage->elements.end() ? 0 : it->second.first;
          *slot = it == g_invStorage->elements.end() ? 41 : it->second.second;
        },
    .transferGold =
        [](uint32_t gold, uint32_t storage) {
          UiPieceWorld::Call("ItemCliTransferGold", {gold, storage});
        },
    .bagId = [](int32_t bag) { return UiPieceWorld::BagItemId(bag); },
    .prefGetFlag = UiPieceWorld::PrefGetFlag,
    .prefGetValue =
        [](uint32_t pref) {
          auto it = g_invStorage->prefValues.find(pref);
          return it == g_invStorage->prefValues.end() ? 0u : it->second;
        },
    .prefSetValue = [](uint32_t pref, uint32_t value) { g_invStorage->prefValues[pref] = value; },
};

inline const GmGoldServices INV_STORAGE_GOLD = {
    [] { return g_invStorage->gold; },
    [] { return g_invStorage->storageGold; },
    UiPieceWorld::Quantity,
    [](uint32_t amount, uint32_t) { return TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, amount, 0u); },
};

class InvStorageTest : public InvTest {
protected:
  void SetUp() override {
    InvTest::SetUp();
    g_invStorage = &m_storage;
    m_oldStorage = InvStorageSetServices(&INV_STORAGE_FAKE);
    m_oldGold = GmGoldSetServices(&INV_STORAGE_GOLD);
  }
  void TearDown() override {
    InvTest::TearDown();
    InvStorageSetServices(&m_oldStorage);
    GmGoldSetServices(&m_oldGold);
    g_invStorage = nullptr;
  }
  // Elements 0 to n - 1 kept in the material storage, each at its own slot.
  void Elements(uint32_t n) {
    for (uint32_t e = 0; e < n; ++e)
      m_storage.elements[e] = {0, e};
  }
  // A storage bag of size positions in bag slot bag.
  void StorageBag(uint32_t bag, uint32_t size) { m_world.bagSizes[bag] = size; }
  // A material of element e in the material bag at position e.
  void Material(uint32_t item, uint32_t e, uint32_t quantity = 1) {
    Item(item, T_TROPHY, 0, quantity);
    m_storage.itemElement[item] = e;
  }

  InvStorageWorld m_storage;
  InvStorageServices m_oldStorage = {};
  GmGoldServices m_oldGold = {};
};
