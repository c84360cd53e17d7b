// The store base window's tests share this: the UI kit's rig, a fake login
// client that writes down the store's requests, and answers injected as
// the login client posts them (frame message 66).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/event/event.h"
#include "engine/frame/frfade.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/store/storewin_internal.h"

inline std::vector<std::string> g_storeCalls;

inline std::string StoreTestText(const char16_t *text) {
  std::string out;
  for (; text && *text; ++text)
    out += (char)*text;
  return out;
}

inline const StoreServices STORE_TEST_FAKE = {
    .request = [](uint32_t context) { g_storeCalls.push_back("Request " + std::to_string(context)); },
    .getItems = [] { g_storeCalls.push_back("GetItems"); },
    .getItemsGuest = [] { g_storeCalls.push_back("GetItemsGuest"); },
    .login =
        [](const char16_t *name, const char16_t *password) {
          g_storeCalls.push_back("Login " + StoreTestText(name) + " " + StoreTestText(password));
        },
    .createAccount =
        [](const uint32_t values[5], const char16_t *const texts[16]) {
          std::string call = "CreateAccount " + std::to_string(values[0]);
          for (uint32_t i = 0; i < 16; ++i)
            call += "|" + StoreTestText(texts[i]);
          g_storeCalls.push_back(call);
        },
    .purchase =
        [](uint32_t count, const uint32_t *codes, const uint32_t *quantities, const uint32_t values[5],
           const char16_t *const texts[13], const char16_t *card, const char16_t *code) {
          std::string call = "Purchase " + std::to_string(count);
          for (uint32_t i = 0; i < count; ++i)
            call += " " + std::to_string(codes[i]) + "x" + std::to_string(quantities[i]);
          call += " type " + std::to_string(values[0]);
          for (uint32_t i = 0; i < 13; ++i)
            call += "|" + StoreTestText(texts[i]);
          call += "|" + StoreTestText(card) + "|" + StoreTestText(code);
          g_storeCalls.push_back(call);
        },
    .end = [] { g_storeCalls.push_back("End"); },
    .playSound = [](uint32_t id) { g_storeCalls.push_back("Sound " + std::to_string(id)); },
    .setMusic =
        [](int32_t mode, int32_t id) {
          g_storeCalls.push_back("Music " + std::to_string(mode) + " " +
                                 std::to_string((uint32_t)id));
        },
};

// The payment pages' calls, written down as the store's are.
inline std::string g_storeProviderHost;
inline uint64_t g_storeToday;

inline const StorePayServices STORE_PAY_TEST_FAKE = {
    .getSubtotal =
        [](uint32_t count, const uint32_t *codes, const uint32_t *quantities) {
          std::string call = "Subtotal";
          for (uint32_t i = 0; i < count; ++i)
            call += " " + std::to_string(codes[i]) + "x" + std::to_string(quantities[i]);
          g_storeCalls.push_back(call);
        },
    .getPhoneOffer =
        [](uint32_t code, uint32_t method) {
          g_storeCalls.push_back("PhoneOffer " + std::to_string(code) + " " + std::to_string(method));
        },
    .phonePurchase =
        [](uint32_t code, uint32_t method, uint32_t value, const char16_t *access) {
          g_storeCalls.push_back("PhonePurchase " + std::to_string(code) + " " +
                                 std::to_string(method) + " " + std::to_string(value) + " " +
                                 StoreTestText(access));
        },
    .openUrl =
        [](const char *url) {
          g_storeCalls.push_back(std::string("Open ") + url);
          return true;
        },
    .providerHost = [] { return g_storeProviderHost.c_str(); },
    .fileTime = [] { return g_storeToday; },
};

// The drawing tests' downloads: every file the store asks for has arrived;
// the pictures themselves are read from the tests' files by name.
inline const StoreFileServices STORE_FILES_ARRIVED = {
    [](uint32_t, const uint32_t *, uint32_t) { return 1u; },
    [](uint32_t) { return (HFile)(uintptr_t)1; },
    [](HFile) { return true; },
    [](HFile) {},
};

// An answer of the login client, posted as it posts them; the next pass
// hands it to the frames.
inline void StorePostAnswer(UiRig &rig, uint32_t code, const std::vector<uint8_t> &payload) {
  std::vector<uint8_t> block(sizeof(EventNetworkHead) + payload.size());
  EventNetworkHead head = {code, 0, (uint32_t)payload.size()};
  memcpy(block.data(), &head, sizeof(head));
  if (!payload.empty())
    memcpy(block.data() + sizeof(head), payload.data(), payload.size());
  rig.PushEvent(EVENT_NETWORK, block.data(), (uint32_t)block.size());
}

class StoreTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_storeCalls.clear();
    m_old = StoreSetServices(&STORE_TEST_FAKE);
    m_oldPay = StorePaySetServices(&STORE_PAY_TEST_FAKE);
    s_notices = &m_notices;
    m_owner = FrameCreate(m_parent, 0, 2, OwnerProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {800, 600});
  }
  void TearDown() override {
    FrameDestroy(m_owner);
    Steps();
    StoreSetServices(&m_old);
    StorePaySetServices(m_oldPay);
    s_notices = nullptr;
    g_storeCalls.clear();
    UiCtlTest::TearDown();
  }

  static int32_t OwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param && s_notices) {
      const auto *n = (const FrameNotifyRec *)param;
      if (n->notifyId >= FRAME_NOTIFY_EX)
        s_notices->push_back(n->notifyId);
    }
    return FrameDefProc(hdr, param, extra);
  }

  // The store as the UI shell makes it, with the calls it made cleared.
  CStoreBase *Open(StoreCreateRec create = {7, 0, 0}) {
    m_store = FrameCreate(m_owner, 64, 4, StoreBaseProc, &create, nullptr);
    FrameSetRect(m_store, {0, 0}, {800, 600});
    Steps();
    return StoreBaseCurrent();
  }
  // Linked (55 result 0) and with an item list: the start page is up.
  CStoreBase *OpenOnStartPage(StoreCreateRec create = {7, 0, 0}) {
    CStoreBase *store = Open(create);
    Answer(STORE_EVENT_LINK, Words({0}));
    Answer(STORE_EVENT_ITEMS, ItemRecord(0, 0, 0));
    Steps();
    g_storeCalls.clear();
    return store;
  }

  static std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out(4 * words.size());
    uint32_t i = 0;
    for (uint32_t w : words)
      BytePutLe32(out.data() + 4 * i++, w);
    return out;
  }
  static std::vector<uint8_t> ItemRecord(uint32_t currency, uint32_t discount, uint32_t count) {
    std::vector<uint8_t> out(STORE_ITEM_RECORD_BYTES);
    BytePutLe32(out.data() + 4, currency);
    BytePutLe32(out.data() + 8, discount);
    BytePutLe32(out.data() + 12, count);
    return out;
  }
  static std::vector<uint8_t> PurchaseRecord(uint32_t result, uint32_t currency) {
    std::vector<uint8_t> out(STORE_PURCHASE_RECORD_BYTES);
    BytePutLe32(out.data(), result);
    BytePutLe32(out.data() + 8, currency);
    return out;
  }

  void Answer(uint32_t code, const std::vector<uint8_t> &payload) {
    StorePostAnswer(*m_rig, code, payload);
    Steps(1);
  }

  // A notification of the child; one that does not exist is stood in for
  // by a bare frame of its code for the time of the call.
  void Notify(int32_t childCode, uint32_t notifyId, uintptr_t data = 0, void *b = nullptr) {
    uint32_t child = FrameGetChild(m_store, childCode);
    bool standIn = !child;
    if (standIn)
      child = FrameCreate(m_store, 0, childCode, FrameDefProc, nullptr, nullptr);
    FrameNotifyParent(child, notifyId, (void *)data, b);
    if (standIn && FrameIsValid(child))
      FrameDestroy(child);
  }
  uint32_t Child(int32_t code) const { return FrameGetChild(m_store, code); }
  // The children the current page shows, once the fades have run.
  std::vector<uint32_t> Shown() {
    Steps(25);
    std::vector<uint32_t> out;
    for (uint32_t code = 0; code < STORE_CHILDREN; ++code)
      if (uint32_t child = Child((int32_t)code); child && FrameGetOpacity(child) > 0.99f)
        out.push_back(code);
    return out;
  }

  StoreServices m_old = {};
  const StorePayServices *m_oldPay = nullptr;
  std::vector<uint32_t> m_notices;
  static inline std::vector<uint32_t> *s_notices = nullptr;
  uint32_t m_owner = 0;
  uint32_t m_store = 0;
};
