// Fuzzing entry of the store window: the input is a run of the login
// service's answers as the window and its pages hear them (events 55, 56,
// 59, 201, the checkout's 60 and the phone page's 190
// with any byte count and contents, or an item list or purchase result of
// the full size with chosen header words), mixed with the pages' and
// boxes' notifications, on a store open over a silent login client. No
// input may crash or assert.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uitext.h"
#include "yv/ui/store/store.h"

namespace {

PropContext *s_props;
PropContext *s_outside;  // current again between inputs, as at exit

void Step(UiRig *rig) {
  rig->Step(16);
  PropContextSet(s_props);
}

struct World {
  UiStringTable texts;
  std::unique_ptr<UiRig> rig;
  uint32_t parent = 0;
};

World *world;

World *Start() {
  if (world)
    return world;
  world = [] {
    auto *w = new World;
    s_outside = PropContextGet();
    w->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
      FrameRigStartDecoding(rig);
      s_props = PropContextGet();
    }));
    PropContextSet(s_props);
    static const StoreServices services = {
        [](uint32_t) {},
        [] {},
        [] {},
        [](const char16_t *, const char16_t *) {},
        [](const uint32_t *, const char16_t *const *) {},
        [](uint32_t, const uint32_t *, const uint32_t *, const uint32_t *, const char16_t *const *,
           const char16_t *, const char16_t *) {},
        [] {},
        [](uint32_t) {},
        [](int32_t, int32_t) {},
    };
    StoreSetServices(&services);
    static const StorePayServices pay = {
        [](uint32_t, const uint32_t *, const uint32_t *) {},
        [](uint32_t, uint32_t) {},
        [](uint32_t, uint32_t, uint32_t, const char16_t *) {},
        [](const char *) { return false; },
        [] { return "pay.example.test"; },
        [] { return (uint64_t)129000000000000000ull; },
    };
    StorePaySetServices(&pay);
    w->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
    FrameSetRect(w->parent, {0, 0}, {800, 600});
    atexit([] {
      PropContextSet(s_props);
      FrameDestroy(world->parent);
      world->rig.reset();
      PropContextSet(s_outside);
      delete world;
    });
    return w;
  }();
  return world;
}

struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
};

const uint32_t CODES[] = {STORE_EVENT_LINK,     STORE_EVENT_ITEMS,       STORE_EVENT_PURCHASE,
                          STORE_EVENT_PHONE,    STORE_EVENT_SUBTOTAL,    STORE_EVENT_PHONE_OFFER};

void Post(UiRig *rig, uint32_t code, const std::vector<uint8_t> &payload) {
  std::vector<uint8_t> block(sizeof(EventNetworkHead) + payload.size());
  EventNetworkHead head = {code, 0, (uint32_t)payload.size()};
  memcpy(block.data(), &head, sizeof(head));
  if (!payload.empty())
    memcpy(block.data() + sizeof(head), payload.data(), payload.size());
  rig->PushEvent(EVENT_NETWORK, block.data(), (uint32_t)block.size());
  Step(rig);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  World *w = Start();
  PropContextSet(s_props);
  Reader in = {data, size};
  StoreCreateRec create = {in.Word(), in.Word(), in.Byte() & 1u};
  uint32_t store = FrameCreate(w->parent, 64, 4, StoreBaseProc, &create, nullptr);
  FrameSetRect(store, {0, 0}, {800, 600});
  for (int ops = 0; in.n && ops < 48 && FrameIsValid(store); ++ops) {
    uint8_t op = in.Byte();
    switch (op % 4) {
      case 0: {
        // Any byte count and contents.
        uint32_t code = CODES[(op >> 2) % std::size(CODES)];
        std::vector<uint8_t> payload(in.Byte() | (in.Byte() & 0x3F) << 8);
        for (uint8_t &b : payload)
          b = in.Byte();
        Post(w->rig.get(), code, payload);
        break;
      }
      case 1: {
        // A record of the full size: the header words from the input, the
        // rest (codes and prices) bytes from the input as far as it goes.
        bool items = op & 4;
        std::vector<uint8_t> payload(items ? STORE_ITEM_RECORD_BYTES : STORE_PURCHASE_RECORD_BYTES);
        for (uint32_t i = 0; i < 4; ++i)
          BytePutLe32(payload.data() + 4 * i, in.Byte() & 0x80 ? in.Word() : in.Byte() % 6);
        for (size_t i = 16; i < payload.size() && in.n && (in.Byte() & 0x7F); ++i)
          payload[i] = in.Byte();
        Post(w->rig.get(), items ? STORE_EVENT_ITEMS : (op & 8 ? STORE_EVENT_PHONE : STORE_EVENT_PURCHASE),
             payload);
        break;
      }
      case 2: {
        // A page or a box speaks up; a missing one is stood in for.
        int32_t code = in.Byte() % 34;
        uint32_t child = FrameGetChild(store, code);
        bool standIn = !child;
        if (standIn)
          child = FrameCreate(store, 0, code, FrameDefProc, nullptr, nullptr);
        uint32_t notifyId = 6 + in.Byte() % 66;
        FrameRect out = {};
        // The phone page hands over its error record, the others a word.
        uint32_t record[4] = {in.Byte(), 0, 0, 0};
        void *a = code == STORE_CHILD_PHONE_PAYMENT ? (void *)record : (void *)(uintptr_t)record[0];
        FrameNotifyParent(child, notifyId, a, &out);
        if (standIn && FrameIsValid(child))
          FrameDestroy(child);
        break;
      }
      default: {
        uint32_t msg = STORE_MSG_CART_ADDED + in.Byte() % 17;
        uint32_t words[2] = {in.Byte() & 0x80 ? in.Word() : in.Byte() % 110u, in.Byte()};
        void *param = msg == STORE_MSG_CART_QUANTITY || msg == STORE_MSG_CART_REMAPPED
                          ? (void *)words : (void *)(uintptr_t)words[0];
        CStoreCart *cart = nullptr;
        FrameSendMessage(store, msg, param, &cart);
        Step(w->rig.get());
        break;
      }
    }
  }
  if (FrameIsValid(store))
    FrameDestroy(store);
  Step(w->rig.get());
  PropContextSet(s_outside);
  return 0;
}
