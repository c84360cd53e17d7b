// The catalogue pages' tests: the store base of storewin_test.h over a
// catalogue of the tests' own whose cart messages reach the frames.
#pragma once

#include <string>
#include <vector>

#include "yv/ui/store/storeentry_internal.h"
#include "yv/ui/store/storewin_test.h"
#include "yv/ui/uiapi.h"

// Record i: category 0 below 50, else 1; at most 200 units (record 3: 2);
// records 0 to 5 are regional variants of price classes 1 to 6 (product
// code 1); record i has kind 3 when it sells skills, and files
// 1000 + 10 i + 1 to 4.
class StoreEntryTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    s_self = this;
    m_previous = StoreCartSetServices(&SERVICES);
  }
  void TearDown() override {
    StoreTest::TearDown();
    StoreCartSetServices(m_previous);
    s_self = nullptr;
  }

  static const ConstStore *Record(uint32_t index) { return &Rows().rows[index]; }
  static ConstStoreRange Category(uint32_t category) {
    const ConstStore *const *first = Rows().byCategory + (category ? 50 : 0);
    return ConstStoreRange{first, first + 50};
  }

  // A frame of the owner that takes the given broadcast and keeps what it
  // was sent as text (UTF-8 addresses) or as a number.
  uint32_t Listen(uint32_t msgId) {
    uint32_t frame = FrameCreate(m_owner, 0, 90 + (int32_t)m_listeners++, ListenProc, nullptr, nullptr);
    FrameRegisterMessage(frame, msgId);
    return frame;
  }
  static int32_t ListenProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == UI_MSG_OPEN_URL && param)
      s_self->m_heard.push_back((const char *)param);
    else if (hdr->msgId >= STORE_MSG_CART_ADDED && hdr->msgId <= STORE_MSG_LINK_PAGE)
      s_self->m_heard.push_back(std::to_string(hdr->msgId - STORE_MSG_CART_ADDED) + ":" +
                                std::to_string((int32_t)(uintptr_t)param));
    return FrameDefProc(hdr, param, extra);
  }

  std::vector<std::string> m_heard;
  uint32_t m_territory = 0;
  uint32_t m_language = 0;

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
        r.words[STORE_WORD_PRICE_CLASS] = i <= 5 ? i + 1 : 0;
        r.words[STORE_WORD_TITLE] = 5000 + i;
        r.words[STORE_WORD_DESC] = 6000 + i;
        bool skills = i == 27 || i == 28 || i == 29 || (i >= 49 && i <= 53);
        r.words[STORE_WORD_KIND] = skills ? 3 : 0;
        for (uint32_t f = 0; f < STORE_RECORD_FILES; ++f)
          r.words[STORE_WORD_FILE_A + f] = 1000 + 10 * i + f + 1;
        byCategory[i] = &r;
      }
    }
  };
  static Table &Rows() {
    static Table table;
    return table;
  }
  static inline StoreEntryTest *s_self = nullptr;
  static const StoreCartServices SERVICES;
  const StoreCartServices *m_previous = nullptr;
  uint32_t m_listeners = 0;
};

inline const StoreCartServices StoreEntryTest::SERVICES = {
    [](uint32_t index) { return Record(index); },
    Category,
    [] { return s_self->m_territory; },
    [] { return s_self->m_language; },
    FrameBroadcastMessage,
};
