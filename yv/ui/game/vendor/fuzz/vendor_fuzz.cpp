// Fuzzing entry of the vendor window: the input is a run of the character
// client's vendor messages as the window hears them (service records of
// any kind with any factor and offered ids, refusals and completions of
// any kind and code), the item client's news of items and gold, mixed
// with the player's presses of Buy and Sell, on a window open over the
// piece fakes. No input may crash or assert.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uipiece.h"
#include "testing/ui/uitext.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/vendor/vendor.h"
#include "yv/ui/game/vendor/vnguild.h"
#include "yv/ui/uiicon.h"

namespace {

PropContext *s_props;
PropContext *s_outside;  // current again between inputs, as at exit

// The rig's passes run in the event context; the window's calls use its
// properties (the text module's context among them) too.
void Step(UiRig *rig) {
  rig->Step(16);
  PropContextSet(s_props);
}

struct World {
  UiStringTable texts;
  std::unique_ptr<UiRig> rig;
  UiPieceWorld pieces;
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
    static const VnServices services = {
        UiPieceWorld::ItemData,     UiPieceWorld::Quantity,     UiPieceWorld::Customized,
        UiPieceWorld::EquippedSlot, UiPieceWorld::SetMask,      UiPieceWorld::InInventory,
        UiPieceWorld::Name,         UiPieceWorld::NameText,     UiPieceWorld::Gold,
        UiPieceWorld::Inventory,    UiPieceWorld::EquippedItem, UiPieceWorld::BagItems,
        UiPieceWorld::BagItemId,    UiPieceWorld::ItemBagSlot,  UiPieceWorld::TransactExecute,
        UiPieceWorld::PrefGetFlag,  UiPieceWorld::PrefSetFlag,  UiPieceWorld::PlaySound,
        nullptr,
    };
    VnSetServices(&services);
    // The guild and account-name pages: a character without a guild.
    static const VnGuildServices guild = {
        .guildId = [] { return 0u; },
        .rank = [] { return 0u; },
        .guildName = [](uint32_t) -> const char16_t * { return nullptr; },
        .guildCape = [](uint32_t) -> const uint32_t * { return nullptr; },
        .allianceLeader = [] { return 0u; },
        .allianceFaction = [](uint32_t *faction, uint32_t *points) { *faction = *points = 0; },
        .stat = [](uint32_t) { return 6000u; },
        .allegiance = [] { return 4u; },
        .playerId = [] { return 1u; },
        .playerName = [](uint32_t) -> const char16_t * { return u"Ada Quill"; },
        .playerDisplayName = [](uint32_t) -> const char16_t * { return u"Ada Quill"; },
        .controlledAgent = [] { return 0u; },
        .accountName = []() -> const CharCliAcctNameData * { return nullptr; },
        .summary = [](uint32_t, GcCharacterSummary *) { return false; },
        .registerGuild = [](uint32_t, const char16_t *, const char16_t *) {},
        .buyService = [](uint32_t, uint32_t, uint32_t, const uint32_t *) {},
        .contribute = [](uint32_t, uint32_t, uint32_t) {},
        .buyTabard = [](uint32_t, const CharGuildTabard &) {},
        .setAccountName = [](uint32_t, const char16_t *) {},
        .displayText = [](uint32_t, const char16_t *) {},
        .random = [] { return 7u; },
        .formatGold = [](uint32_t, uint32_t) -> const char16_t * { return u""; },
        .agentDollProc = FrameDefProc,
    };
    VnGuildSetServices(&guild);
    static const GmGoldServices gold = {[] { return g_uiPiece->gold; }, [] { return 0u; },
                                        UiPieceWorld::Quantity, nullptr};
    GmGoldSetServices(&gold);
    for (uint32_t id = 1; id <= 8; ++id) {
      UiPieceItem &item = w->pieces.items[id];
      item.data.value = id * 977;
      item.data.flags = id & 1 ? 0x80000 : 0x10;
      item.quantity = id * 31;
      item.bag = id % 6 == 5 ? ITEM_BAG_SLOTS : id % 6;
      item.equipSlot = id % 6 == 5 ? 3 : 9;
    }
    for (uint32_t bag = 0; bag < 5; ++bag) {
      w->pieces.bagItems[bag] = 100 + bag;
      w->pieces.prefFlags[VendorBagPrefFlag(bag)] = 1;
    }
    w->pieces.gold = 123456;
    w->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
    FrameSetRect(w->parent, {0, 0}, {800, 600});
    // The rig goes before the graphics core's own statics check that
    // nothing is left.
    atexit([] {
      PropContextSet(s_props);
      FrameDestroy(world->parent);
      // No frame pass here: the graphics code's statics may already be gone.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  World *w = Start();
  PropContextSet(s_props);
  Reader in = {data, size};
  uint32_t window = FrameCreate(w->parent, 0, 72, VendorProc, nullptr, u"Vendor");
  FrameSetRect(window, {10, 10}, {420, 520});
  w->pieces.answer = (UiPieceWorld::Answer)(in.Byte() % 3);
  w->pieces.refuseCode = in.Byte();
  for (int ops = 0; in.n && ops < 64 && FrameIsValid(window); ++ops) {
    switch (in.Byte() % 6) {
      case 0: {
        CharCliVendorFloatList record = {};
        // The service pages read other record shapes and clients of their
        // own: vnservice_fuzz.cpp opens those.
        uint32_t kind = in.Byte() % 20u;
        if (kind != VN_KIND_BUY && kind != VN_KIND_SELL && kind < VN_KINDS)
          kind = VN_KIND_NO_PAGE;
        record.head = {kind, in.Word(), in.Word(), in.Byte() & 1u};
        record.value = [&] {
          uint32_t bits = in.Word();
          float f;
          std::memcpy(&f, &bits, 4);
          return f;
        }();
        std::vector<uint32_t> ids(in.Byte() % 12);
        for (uint32_t &id : ids)
          id = in.Byte() & 0x80 ? in.Word() : in.Byte() % 10;
        record.list = {(uint32_t)ids.size(), ids.data()};
        FrameSendMessage(window, VN_MSG_ADD_PAGE, &record.head, nullptr);
        break;
      }
      case 1: {
        uint32_t words[2] = {in.Byte() % 20u, in.Byte()};
        FrameBroadcastMessage(UI_MSG_CHAR_VENDOR_OPEN, words, nullptr);
        break;
      }
      case 2: {
        uint32_t kind = in.Byte() % 20u;
        FrameBroadcastMessage(UI_MSG_CHAR_VENDOR_CLOSE, &kind, nullptr);
        break;
      }
      case 3: {
        uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VN_CHILD_PAGE), in.Byte() % 4);
        if (!page)
          break;
        int32_t code = FrameHasClass(page, VnBuyProc) ? VN_BUY_CHILD_BUY : VN_SELL_CHILD_SELL;
        if (uint32_t button = FrameGetChild(page, code))
          if (FrameIsEnabled(button))
            FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
        break;
      }
      case 4: {
        // The item client's news of any item: its icon (the id as the
        // word itself) and its record.
        uint32_t item = in.Byte() % 12;
        FrameBroadcastMessage(UI_MSG_ITEM_ICON_CHANGED, (void *)(uintptr_t)item, nullptr);
        FrameBroadcastMessage(UI_MSG_ITEM_CHANGED, &item, nullptr);
        break;
      }
      default:
        w->pieces.SetGold(in.Word());
        Step(w->rig.get());
        break;
    }
  }
  if (FrameIsValid(window))
    FrameDestroy(window);
  Step(w->rig.get());
  w->pieces.calls.clear();
  w->pieces.sounds.clear();
  PropContextSet(s_outside);
  return 0;
}
