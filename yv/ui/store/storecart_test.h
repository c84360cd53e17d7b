// A store catalogue of the tests' own behind the cart's services, and the
// store messages the cart's unit broadcast, as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yv/ui/store/store.h"

// Record i: category 0 below 50, else 1; at most 200 units (record 3: 2);
// records 0 to 5 and 7 to 12 (one product code each) are regional
// variants of price classes 1 to 6, all others serve every region; files
// 1000 + 10 i + 1 to 4, none for records 90 and above.
class StoreRecordsTest : public testing::Test {
protected:
  void SetUp() override {
    s_test = this;
    m_previous = StoreCartSetServices(&SERVICES);
  }
  void TearDown() override {
    StoreCartSetServices(m_previous);
    s_test = nullptr;
  }

  static const ConstStore *Record(uint32_t index) { return &Rows().rows[index]; }
  static ConstStoreRange Category(uint32_t category) {
    const ConstStore *const *first = Rows().byCategory + (category ? 50 : 0);
    return ConstStoreRange{first, first + 50};
  }

  // The messages since the last call.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    out.swap(m_messages);
    return out;
  }
  static uint32_t QuantityUnits(const CStoreCart &cart) {
    uint32_t units = 0;
    for (uint32_t i = 0; i < cart.Count(); ++i)
      units += cart.entries[i].quantity;
    return units;
  }

  uint32_t m_territory = 0;
  uint32_t m_language = 0;
  std::vector<std::string> m_messages;

private:
  struct Table {
    ConstStore rows[STORE_RECORDS];
    const ConstStore *byCategory[STORE_RECORDS];
    Table() {
      for (uint32_t i = 0; i < STORE_RECORDS; ++i) {
        ConstStore &r = rows[i];
        r = {};
        r.key = i;
        r.category = i < 50 ? 0 : 1;
        r.reserved[0] = i == 3 ? 2 : 200;
        r.words[STORE_WORD_PRICE_CLASS] = i <= 5 ? i + 1 : i >= 7 && i <= 12 ? i - 6 : 0;
        for (uint32_t f = 0; f < STORE_RECORD_FILES; ++f)
          r.words[STORE_WORD_FILE_A + f] = i < 90 ? 1000 + 10 * i + f + 1 : 0;
        byCategory[i] = &r;
      }
    }
  };
  static Table &Rows() {
    static Table table;
    return table;
  }
  static std::string Name(uint32_t msgId, void *param) {
    const uint32_t value = (uint32_t)(uintptr_t)param;
    const StoreCartPair *pair = (const StoreCartPair *)param;
    switch (msgId) {
      case STORE_MSG_CART_ADDED: return "added " + std::to_string(value);
      case STORE_MSG_CART_REMOVED: return "removed " + std::to_string((int32_t)value);
      case STORE_MSG_CART_QUANTITY:
        return "quantity " + std::to_string(pair->first) + " " + std::to_string(pair->second);
      case STORE_MSG_CART_REMAPPED:
        return "remapped " + std::to_string(pair->first) + " " + std::to_string(pair->second);
      case STORE_MSG_CART_REMAP_DONE: return "remap done";
      case STORE_MSG_PAY_BY_PHONE: return "phone " + std::to_string(value);
      case STORE_MSG_FILE_READY: return "ready " + std::to_string(value);
      default: return "message " + std::to_string(msgId);
    }
  }
  static inline StoreRecordsTest *s_test = nullptr;
  static const StoreCartServices SERVICES;
  const StoreCartServices *m_previous = nullptr;
};

inline const StoreCartServices StoreRecordsTest::SERVICES = {
    [](uint32_t index) { return Record(index); },
    Category,
    [] { return s_test->m_territory; },
    [] { return s_test->m_language; },
    [](uint32_t msgId, void *param, void *) { s_test->m_messages.push_back(Name(msgId, param)); },
};
