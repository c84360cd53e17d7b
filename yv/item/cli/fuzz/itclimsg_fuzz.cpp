// Fuzzing entry of the item messages: any bytes are what a game server
// sends on the game connection, decoded by the game channel into the item
// client's handlers after a scripted set-up (a player inventory with a
// carried bag and an equipment bag, items in both, an assigned item). The
// first byte sets the scene (file requests enabled; downloads done at
// once). Nothing may assert, nothing may grow past its limit, and the
// client must reset and tear down clean.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/agent/agent_internal.h"
#include "net/msg/msgcodec.h"
#include "yv/item/cli/itcli_internal.h"
#include "yv/net/cli/gcconn.h"

namespace {

MsgChannel *s_channel;
std::vector<uint8_t> s_record;
uint8_t s_scene;

void Check(bool ok) {
  if (!ok) {
    fprintf(stderr, "fuzz check failed\n");
    abort();
  }
}

ItemCliServices Services() {
  ItemCliServices s = {};
  s.broadcast = [](uint32_t, const uint32_t *, uint32_t) {};
  s.send = [](const void *, uint32_t) {};
  s.log = [](uint32_t, const char *) {};
  s.dnRequestFiles = [](uint32_t, const uint32_t *, uint32_t) { return 1u; };
  s.dnCallWhenDone = [](void (*proc)()) {
    if (s_scene & 2)
      proc();
  };
  s.dnRemoveCallback = [](void (*)()) {};
  s.compositeGetFiles = [](uint32_t count, const uint32_t *ids, TArray<uint32_t> *files) {
    for (uint32_t i = 0; i < count; ++i)
      files->Add(ids[i] ^ 0x5555);
  };
  s.compositeOnItemChanged = [](uint32_t) {};
  s.avRefreshItemView = [](uint32_t) {};
  s.avCreateItemView = [](uint32_t, uint32_t) {};
  s.avRemoveItemView = [](uint32_t) {};
  s.avSetGadgetState = [](uint32_t, uint32_t) {};
  s.avAttachItemView = [](uint32_t, uint32_t) {};
  s.avApplyItemValue = [](uint32_t, uint32_t) {};
  return s;
}

// Server messages as they travel: a 16-bit id, then each field at its width.
struct Wire {
  std::vector<uint8_t> bytes;
  Wire &Id(uint16_t id) { return Int(id, 2); }
  Wire &Int(uint32_t v, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i)
      bytes.push_back((uint8_t)(v >> (8 * i)));
    return *this;
  }
  Wire &Name() {  // the coded text of text id 900, one unit
    Int(1, 2);
    return Int(0x484, 2);
  }
};

Wire SetUp() {
  Wire w;
  w.Id(327).Int(1, 2).Int(0, 1);
  w.Id(322).Int(1, 2).Int(1, 1).Int(0, 1).Int(40, 2).Int(8, 1).Int(0, 4);
  w.Id(322).Int(1, 2).Int(2, 1).Int(0, 1).Int(30, 2).Int(9, 1).Int(0, 4);
  const uint32_t types[] = {2, 12, 3, 43, 2};
  for (uint32_t item = 5; item < 10; ++item) {
    w.Id(357).Int(item, 4).Int(0x80000000 | item, 4).Int(types[item - 5], 1).Int(0, 1).Int(0, 2)
        .Int(0, 2).Int(0, 1).Int(item == 9 ? 4 : 1, 4).Int(10, 4);
    w.Int(77, 4).Int(2, 4).Name().Int(1, 1).Int((592u << 20) | item, 4);
  }
  w.Id(321).Int(1, 2).Int(5, 4).Int(30, 2).Int(0, 1);
  w.Id(321).Int(1, 2).Int(6, 4).Int(30, 2).Int(1, 1);
  w.Id(321).Int(1, 2).Int(7, 4).Int(40, 2).Int(2, 1);
  w.Id(321).Int(1, 2).Int(9, 4).Int(40, 2).Int(3, 1);
  w.Id(312).Int(8, 4).Int(3, 2).Int(0x40200000, 4);  // 2.5 s
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  // The item tables alone: the game channel's other clients are not the
  // target here.
  static int s_owner;
  ItemCliRegisterMessages(&s_owner);
  uint32_t largest = 0;
  s_channel = MsgChannelAcquire(GC_PROTOCOL_GAME, &s_owner, &largest);
  Check(s_channel != nullptr);
  s_record.resize(largest);
  static const ItemCliServices services = Services();
  ItemCliSetServices(&services);
  atexit([] { MsgChannelRelease(s_channel); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size)
    return 0;
  s_scene = data[0];
  PropContext *props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(props);
  TimeContextStart(TimeSecondsToFileTime(800000000), 0);
  if (s_scene & 1)
    ItemCliEnableFileRequests();

  MsgDecoder decoder;
  Wire setUp = SetUp();
  MsgDecoderInit(&decoder, s_channel, s_record.data());
  Check(MsgDecode(&decoder, setUp.bytes.data(), (uint32_t)setUp.bytes.size(), nullptr) == 1);
  Check(ItemCliValidate(9) && ItemCliHasInventory());

  // A copy of exact size, so that the address checker sees any stray read.
  std::vector<uint8_t> stream(data + 1, data + size);
  MsgDecoderInit(&decoder, s_channel, s_record.data());
  MsgDecode(&decoder, stream.data(), (uint32_t)stream.size(), nullptr);

  ItemCliContext *c = ItemClient::Context();
  Check(c->itemArray.size() <= ITEM_ID_LIMIT);
  Check(c->books.size() <= ITEM_BOOK_ID_LIMIT);
  for (const auto &book : c->books)
    Check(book.size() <= ITEM_BOOK_PAGE_LIMIT);
  Check(c->marketPending.size() <= ITEM_MARKET_PENDING_MAX);
  for (const auto &entry : c->timers)
    Check(ItemCliValidate(entry.first));
  // Every placed item is where its bag says, and counted.
  for (ItemClient::CBag *bag : c->bagArray) {
    if (!bag)
      continue;
    uint32_t count = 0;
    for (uint32_t i = 0; i < bag->slots.size(); ++i)
      if (ItemClient::CItem *item = bag->slots[i]) {
        Check(item->bag == bag && item->bagPosition == i);
        Check(ItemClient::FindItem(c, item->id) == item);
        ++count;
      }
    Check(count == bag->itemCount);
  }
  // The windows' reads of what is left.
  if (ItemCliHasInventory()) {
    TArray<uint32_t> items;
    for (int32_t slot = 0; slot < (int32_t)ITEM_BAG_SLOTS; ++slot)
      ItemCliGetBagItems(slot, &items);
    uint32_t ids[64], count;
    ItemCliGetCarriedItems(ItemCliGetPlayerInventoryId(), 64, ids, &count);
    for (uint32_t i = 0; i < count; ++i)
      if (ItemCliValidate(ids[i]) && ItemClient::FindItem(c, ids[i])->IsDetailHigh())
        ItemCliGetName(ids[i], ITEM_NAME_ALL, 0);
  }
  AgentContextGet()->world[WORLD_SYNC].timerQueue.Advance(5000);
  ItemCliReset();
  Check(c->timers.empty() && c->itemArray.empty());
  PropContextSet(nullptr);
  PropContextDestroy(props);
  return 0;
}
