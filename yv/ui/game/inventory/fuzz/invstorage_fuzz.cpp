// Fuzzing entry of the account storage and the material pane: the input
// sets what the item client reports when the storage opens (how many
// panes, any bag sizes, the element table's flags and slots, the storage
// notice's flags) and then runs its news as the windows hear it: items
// placed and taken out at any bag slot and position, bags compacted and
// resized, items changed, gold counters moved, items and gold dragged and
// dropped on the window, the panes, the tabs and the material pane. No
// input may crash, assert, write outside a slot array or make more than 14
// pane tabs.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uipiece.h"
#include "testing/ui/uitext.h"
#include "yv/pref/prapi.h"
#include "yv/pref/prdata.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/inventory/inventory.h"
#include "yv/ui/game/inventory/invstorage.h"

namespace {

// Opens one account storage window per input and plays item, gold and drag events at it. Start
// builds the shared world once; Reset then spends the input's first bytes on the state the window
// finds when it opens, and the rest choose up to 64 operations. The service tables read the fields
// of World live, so an operation sets a field first and then broadcasts the message that makes the
// window look again. CheckTabs runs after the opening step and after each operation that leaves
// the window valid.
PropContext *s_props;
PropContext *s_outside;  // current again between inputs, as at exit

// Puts the rig's property context back after stepping, since the code that follows works on
// frames.
void Step(UiRig *rig) {
  rig->Step(16);
  PropContextSet(s_props);
}

// The plain counters and maps are what the service lambdas report. The rig has to go before the
// pieces, which member order alone would not give, so the exit handler resets it explicitly.
struct World {
  UiStringTable texts;
  std::unique_ptr<UiRig> rig;
  UiPieceWorld pieces;
  uint32_t parent = 0;
  uint32_t panes = 0, feature = 0, gold = 0, storageGold = 0;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> elements;  // flags, slot
  std::map<uint32_t, uint32_t> itemElement;
  std::map<uint32_t, uint32_t> prefs;
};

World *world;

// The tables are static because the setters receive their addresses and the windows use them long
// after this returns. Their lambdas go through the global world, which must be set before any of
// them is called.
void InstallServices() {
  // The mask agrees with canEquip: item 12 gives 1 << 3, item 4 gives 0. Inventory 1 belongs to
  // agent 100, matching the inventory the broadcasts name and the agent the window is created
  // with.
  static const InvServices ITEMS = {
      .itemValid = [](uint32_t item) { return UiPieceWorld::Find(item) != nullptr; },
      .itemData = UiPieceWorld::ItemData,
      .quantity = UiPieceWorld::Quantity,
      .canEquip = [](uint32_t item) { return item % 3 == 0; },
      .equipSlotMask = [](uint32_t item) { return item % 3 == 0 ? 1u << (item % 9) : 0u; },
      .equippedSlot = UiPieceWorld::EquippedSlot,
      .bagInfo = UiPieceWorld::BagInfo,
      .canApplyUpgrade = [](uint32_t, uint32_t) { return false; },
      .upgradeTargetType = [](uint32_t) { return (uint32_t)ITEM_TYPES; },
      .tool = [](uint32_t) { return (uint32_t)ITEM_TOOLS; },
      .formula = [](uint32_t) { return (uint32_t)ITEM_FORMULAS_NONE; },
      .typeEquipSlot = [](uint32_t) { return (uint32_t)ITEM_EQUIP_SLOT_NONE; },
      .itemInventory = [](uint32_t item) { return UiPieceWorld::InInventory(item) ? 1u : 0u; },
      .weaponSetMask = UiPieceWorld::SetMask,
      .canDye = [](uint32_t) { return false; },
      .bagSize = UiPieceWorld::BagSize,
      .bagItems = UiPieceWorld::BagItemsAt,
      .bagItemId = UiPieceWorld::BagItemId,
      .itemName = UiPieceWorld::Name,
      .dyeItem = [](uint32_t, uint32_t, const uint32_t *) {},
      .combineItems = [](uint32_t, uint32_t) {},
      .applyToInventoryItem = [](uint32_t, uint32_t, uint32_t) {},
      .useItem = [](uint32_t) {},
      .useBagItem = [](uint32_t, int32_t) {},
      .swapBagSlots = [](int32_t, int32_t) {},
      .moveBag = [](uint32_t, int32_t, int32_t) {},
      .destroyItem = [](uint32_t) {},
      .placeBookPage = [](uint32_t, uint32_t, int32_t, uint32_t) {},
      .controlledAgent = [] { return 100u; },
      .inventoryAgent = [](uint32_t inventory) { return inventory == 1 ? 100u : 0u; },
      .unequip = [](uint32_t, uint32_t, uint32_t, uint32_t) {},
      .tradeOffer =
          [](uint32_t *gold, uint32_t *count, const TradeCliOfferItem **items) {
            *gold = 0;
            *count = 0;
            *items = nullptr;
          },
      .backgroundVariant = [] { return 0u; },
      .playSound = UiPieceWorld::PlaySound,
  };
  InvSetServices(&ITEMS);
  // The pane count is passed on unbounded, so it is the window that has to hold the number of tabs
  // down.
  static const InvStorageServices STORAGE = {
      .paneCount = [] { return world->panes; },
      .featureTotal = [](uint32_t) { return world->feature; },
      .element =
          [](uint32_t item) {
            // Valid elements are 0 to 40, so 41 stands for an item without one. An input can also
            // map an item to any other word.
            auto it = world->itemElement.find(item);
            return it == world->itemElement.end() ? 41u : it->second;
          },
      .elementRecord =
          [](uint32_t element, uint32_t *flags, uint32_t *slot) {
            // The table has 41 records: a read past them is the fault.
            if (element >= 41)
              abort();
            // Looked up with find, so a read adds no record. Reset fills all 41, which leaves the
            // fallback for a table not yet filled.
            auto it = world->elements.find(element);
            *flags = it == world->elements.end() ? 0 : it->second.first;
            *slot = it == world->elements.end() ? 41 : it->second.second;
          },
      .transferGold = [](uint32_t, uint32_t) {},
      .bagId = [](int32_t bag) { return UiPieceWorld::BagItemId(bag); },
      .prefGetFlag = [](uint32_t) { return 0u; },
      .prefGetValue =
          [](uint32_t pref) {
            // A preference never set reads as 0, and what the window stores is read back until the
            // next Reset.
            auto it = world->prefs.find(pref);
            return it == world->prefs.end() ? 0u : it->second;
          },
      .prefSetValue = [](uint32_t pref, uint32_t value) { world->prefs[pref] = value; },
  };
  InvStorageSetServices(&STORAGE);
  static const GmGoldServices GOLD = {[] { return world->gold; },
                                      [] { return world->storageGold; }, UiPieceWorld::Quantity,
                                      nullptr};
  GmGoldSetServices(&GOLD);
}

// The item images read flag preferences: the preferences start on a
// file of their own, their change messages going nowhere.
void StartPrefs() {
  // The entries are positional and must stay in the order PrefHooks declares them. The hook with
  // out parameters writes all four, so its caller never reads an unset value.
  static const PrefHooks HOOKS = {
      [](uint32_t, uint32_t, uintptr_t) {},
      [](uint32_t, const uint32_t[]) {},
      [](uint32_t, const uint8_t[]) {},
      [](uint32_t, const uint8_t[]) {},
      [] { return 0u; },
      [](bool, uint32_t *caps, uint32_t *mem, uint32_t *a, uint32_t *b) {
        *caps = 0;
        *mem = 0;
        *a = *b = 1;
      },
      [] { return false; },
      [](float, EventProc, uint32_t) {},
      [](EventProc, uint32_t) {},
  };
  PrefSetHooks(&HOOKS);
  // An array and not a pointer to a literal, because mkdtemp writes the unique name over the X
  // characters. Each process gets its own folder, so parallel runs do not share a preference file.
  char folder[] = "/tmp/invstoragefuzzXXXXXX";
  // Static so that the pointer handed to PrefLocalSetPath stays valid after the return.
  static std::u16string path;
  if (mkdtemp(folder))
    for (const char *c = folder; *c; ++c)
      path += (char16_t)*c;
  path += u"/prefs.ini";
  PrefLocalSetPath(path.c_str());
  // Comes last, once the hooks and the path it may use are in place.
  PrefInitialize();
}

World *Start() {
  if (world)
    return world;
  StartPrefs();
  world = new World;
  s_outside = PropContextGet();
  world->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStartDecoding(rig);
    s_props = PropContextGet();
  }));
  PropContextSet(s_props);
  // Needs world to be assigned already and must precede the first storage window.
  InstallServices();
  world->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  FrameSetRect(world->parent, {0, 0}, {800, 600});
  // Frames are destroyed under the rig's context while the rig still exists; the outside context
  // returns only after that.
  atexit([] {
    PropContextSet(s_props);
    FrameDestroy(world->parent);
    world->rig.reset();
    PropContextSet(s_outside);
    delete world;
  });
  return world;
}

// An exhausted input reads as zeros, so operations need no length checks of their own.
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
  // Mostly small values that hit real slots, items and elements,
  // sometimes any word.
  uint32_t Value() { return Byte() & 0x80 ? Word() : Byte() % 48; }
};

// What the storage notice finds: panes of any size, a material bag and an
// element table from the input, a few items spread over the bags.
void Reset(World *w, Reader *in) {
  // The order of the reads below is the input format: moving one changes what every saved input
  // means.
  w->pieces.items.clear();
  w->pieces.bagItems.clear();
  w->pieces.bagSizes.clear();
  w->panes = in->Value();
  w->feature = in->Value();
  // The low bit of the first byte picks the form: 00 05 gives 5000 gold, while 01 takes the next
  // four bytes as any word.
  w->gold = in->Byte() & 1 ? in->Word() : in->Byte() * 1000u;
  w->storageGold = in->Byte() & 1 ? in->Word() : in->Byte() * 4000u;
  // The material bag of any size; panes small enough that a run stays
  // quick (their slots are the bag panel's, fuzzed on their own).
  w->pieces.bagSizes[INV_MATERIAL_BAG_SLOT] = in->Byte();
  for (uint32_t bag = ITEM_BAG_SLOT_STORAGE_FIRST; bag < ITEM_BAG_SLOTS; ++bag)
    w->pieces.bagSizes[bag] = in->Byte() % 24u;
  w->elements.clear();
  // An element usually keeps its own number as slot. With bit 0x40 set in the second byte the slot
  // comes from the input, so two elements may share one or name one outside the pane.
  for (uint32_t e = 0; e < 41; ++e)
    w->elements[e] = {in->Byte() & 3u, in->Byte() & 0x40 ? in->Value() : e};
  w->itemElement.clear();
  for (uint32_t id = 1; id <= 12; ++id) {
    UiPieceItem &item = w->pieces.items[id];
    item.data.type = (uint8_t)(id * 7);
    item.quantity = id;
    // Odd ids share bag 5; even ids 2 to 12 go to bags 9, 11, 13, 15, 17 and 19. Positions are
    // free, so items may overlap or lie outside their bag.
    item.bag = id % 2 ? 5 : 7 + id % 14;
    item.position = in->Value();
    w->itemElement[id] = in->Value();
  }
  // Replaces the whole map, so no page choice survives from the last input. The stored page is 0
  // to 15, which goes beyond the 14 panes.
  w->prefs = {{INV_STORAGE_PREF_PAGE, in->Byte() % 16u}};
}

// Frame 0 is ignored, so callers can pass the result of a child lookup without testing it.
void Deliver(uint32_t frame, uint32_t msgId, void *param) {
  if (frame)
    FrameGetRecord(frame)->msg.Send(msgId, param, nullptr);
}

// Both messages point at the local item and accept, which is enough because the sends finish
// before the return. The result is the window's answer to the drag, or 0 without a frame.
uint32_t Drag(uint32_t frame, uint32_t type, uint32_t item, uint32_t modifiers, bool drop) {
  if (!frame)
    return 0;
  int32_t accept = 0;
  FrameDragMsg drag = {0, 0, type, &item, 0, &accept, modifiers, 0};
  Deliver(frame, FRAME_MSG_DRAG_OVER, &drag);
  // A refused drag is never dropped. The validity check is repeated because the first message may
  // have closed the frame, and the drop carries the answer by value instead of a place to write
  // it.
  if (drop && accept && FrameIsValid(frame)) {
    drag.dropAccepted = accept;
    drag.accept = nullptr;
    Deliver(frame, FRAME_MSG_DROP, &drag);
  }
  return (uint32_t)accept;
}

// No more than the 14 panes and the material tab.
void CheckTabs(uint32_t window) {
  // Without a pages child the loop does not run and the check passes with no tabs.
  const uint32_t pages = FrameGetChild(window, INV_STORAGE_CHILD_PAGES);
  uint32_t tabs = 0;
  for (uint32_t c = pages ? FrameGetRelative(pages, FRAME_RELATION_FIRST_CHILD, 0) : 0; c;
       c = FrameGetRelative(pages, FRAME_RELATION_NEXT_CHILD, c)) {
    // Pages have codes from 0 up, and the tab of page n has code ~n: page 0 has tab -1, page 14
    // has tab -15, the lowest allowed.
    const int32_t code = FrameGetCode(c);
    if (code < -(int32_t)INV_STORAGE_PANES - 1 || code > (int32_t)INV_STORAGE_MATERIAL_TAB)
      abort();
    tabs += code < 0;
  }
  // Counting catches repeated codes, which the range test above lets through.
  if (tabs > INV_STORAGE_PANES + 1)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  World *w = Start();
  PropContextSet(s_props);
  Reader in = {data, size};
  // Must come before the window is created, since opening it reads the pane count, bag sizes and
  // elements.
  Reset(w, &in);
  InvAccountCreate create = {100, in.Byte() & 1u, in.Byte() & 1u};
  uint32_t window =
      FrameCreate(w->parent, FRAME_STYLE_POPUP, 35, InvAccountProc, &create, nullptr);
  FrameSetRect(window, {10, 10}, {440, 560});
  Step(w->rig.get());
  CheckTabs(window);
  for (int ops = 0; in.n && ops < 64 && FrameIsValid(window); ++ops) {
    // Looked up anew for each operation, because an earlier one may have changed the window's
    // children.
    const uint32_t pages = FrameGetChild(window, INV_STORAGE_CHILD_PAGES);
    switch (in.Byte() % 9) {
      case 0:
      case 1: {
        uint32_t item = in.Value(), bag = in.Value(), position = in.Value();
        // Tested first because indexing the map would create an item for an unknown id.
        if (UiPieceWorld::Find(item)) {
          w->pieces.items[item].bag = bag;
          w->pieces.items[item].position = position;
        }
        uint32_t words[4] = {1, item, bag, position};
        FrameBroadcastMessage(in.Byte() & 1 ? UI_MSG_ITEM_PLACED : UI_MSG_ITEM_REMOVED, words,
                              nullptr);
        break;
      }
      case 2: {
        uint32_t bag = in.Value();
        // Keeps the limits of Reset: up to 255 positions for the material bag and 23 for the
        // others. A slot out of range changes nothing in the fakes but is still announced.
        if (bag < ITEM_BAG_SLOTS)
          w->pieces.bagSizes[bag] = bag == INV_MATERIAL_BAG_SLOT ? in.Byte() : in.Byte() % 24u;
        uint32_t words[3] = {1, bag, 0};
        const uint32_t msg = in.Byte() & 1 ? UI_MSG_ITEM_BAG_COMPACTED : UI_MSG_ITEM_BAG_RESIZED;
        FrameBroadcastMessage(msg, words, nullptr);
        break;
      }
      case 3: {
        uint32_t item = in.Value();
        // Unknown ids get an entry too; Reset clears them all.
        w->itemElement[item] = in.Value();
        FrameBroadcastMessage(UI_MSG_ITEM_CHANGED, &item, nullptr);
        break;
      }
      case 4: {
        w->gold = in.Byte() & 1 ? in.Word() : in.Byte() * 500u;
        w->storageGold = in.Byte() & 1 ? in.Word() : in.Byte() * 5000u;
        // The message carries only the character's gold; the stored amount reaches the window
        // through the gold service.
        uint32_t words[2] = {1, w->gold};
        FrameBroadcastMessage(UI_MSG_ITEM_GOLD, words, nullptr);
        const int32_t button =
            in.Byte() & 1 ? INV_STORAGE_CHILD_DEPOSIT : INV_STORAGE_CHILD_WITHDRAW;
        if (uint32_t b = FrameGetChild(window, button))
          CtlBtnClick(b);
        break;
      }
      case 5:
        Drag(window, in.Byte() % 16u, in.Value(), 0, in.Byte() & 1);
        break;
      case 6: {
        // An item over a tab (the material tab among them), dropped or not.
        const int32_t page = (int32_t)(in.Byte() % 16u);
        // Pages 0 to 15 become tab codes -1 to -16. A tab that does not exist gives frame 0, which
        // Drag ignores.
        Drag(pages ? FrameGetChild(pages, ~page) : 0, in.Byte() % 8u, in.Value(), in.Byte() & 4u,
             in.Byte() & 1);
        break;
      }
      case 7: {
        const uint32_t pane = pages ? FrameGetChild(pages, INV_STORAGE_MATERIAL_TAB) : 0;
        Drag(pane, in.Byte() % 8u, in.Value(), in.Byte() & 4u, in.Byte() & 1);
        if (pane && in.Byte() & 1)
          Deliver(pane, FRAME_MSG_DRAG_HOVER, nullptr);
        break;
      }
      default:
        // Selects only a page that exists; the step below runs either way.
        if (const int32_t page = (int32_t)(in.Byte() % 16u); pages && FrameGetChild(pages, page))
          CtlPageSelectPage(pages, page);
        Step(w->rig.get());
        break;
    }
    // The operation may have closed the window, and then there are no tabs to check.
    if (FrameIsValid(window))
      CheckTabs(window);
  }
  if (FrameIsValid(window))
    FrameDestroy(window);
  Step(w->rig.get());
  // The fakes' records live as long as the process, so they are emptied here to keep them from
  // growing with every input.
  w->pieces.calls.clear();
  w->pieces.sounds.clear();
  PropContextSet(s_outside);
  return 0;
}
