// Fuzzing entry of the inventory window: the input is a run of the item
// client's news as the window hears it (bags swapped, removed, resized;
// items placed, taken out, equipped and changed, with any inventory, slot,
// position and flag), the character and guild clients' visibility and
// guild news, the view's bag messages, the bags bar's and panels'
// notifications, bag keys, the party selector's choice of any agent and
// the storage menu's agent and type, on a window open over fakes of the
// clients. No input may crash, assert or make the window grow without end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <map>
#include <memory>
#include <utility>

#include "base/rtl/prop.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uipiece.h"
#include "testing/ui/uitext.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/pref/prapi.h"
#include "yv/pref/prdata.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/inventory/inventory.h"
#include "yv/ui/game/inventory/invwin.h"
#include "yv/ui/game/templates/templates.h"
#include "yv/ui/uiicon.h"

namespace {

// One test world is built on the first input and kept until exit; every input then resets its
// scripted state, opens a fresh window, turns bytes into client news, notifications and keys, and
// destroys the window again. The service callbacks answer from that same world, so an op that has
// state to change writes it to the fakes first and sends the message after, and the window reads
// the new answers while handling it. The window's children are checked after an op, and a broken
// rule ends in abort(). The rig's property context, s_props, is made current before frames are
// touched.
PropContext *s_props;
PropContext *s_outside;  // current again between inputs, as at exit

// Selects s_props again after the step, so the code that follows runs in the rig's context
// whichever one the step left current.
void Step(UiRig *rig) {
  rig->Step(16);
  PropContextSet(s_props);
}

// State behind the fake clients, allocated once by Start and freed at exit. Reset and the ops
// write it; the service callbacks look at it when they are called, so a change here needs no new
// installation of the services.
struct World {
  UiStringTable texts;
  std::unique_ptr<UiRig> rig;
  UiPieceWorld pieces;
  uint32_t parent = 0;
  // Used as a yes or no: OwnerProc answers the aggregate query with 1 for any nonzero value.
  uint32_t aggregate = 0;
  uint32_t visibility = 0;
  uint32_t guildLevel = 0;
  // The agent RosterProc reports as chosen; Reset makes it 100 (the controlled one) or 200 (the
  // active hero).
  uint32_t selected = 100;
  std::map<uint32_t, uint32_t> prefs;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> equipped;  // {inventory, slot} -> item
};

// A global because the callbacks capture nothing and have no other way to their state. It is null
// until Start has run, hence the tests in OwnerProc and RosterProc.
World *world;

// The game view's side: answers the aggregate query.
int32_t OwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param) {
    const auto *n = (const FrameNotifyRec *)param;
    if (n->notifyId == INV_WIN_NOTIFY_AGGREGATE_QUERY)
      return world && world->aggregate ? 1 : 0;
    // Other extended notifications end here with 0; those below FRAME_NOTIFY_EX go on to the
    // default handling.
    if (n->notifyId >= FRAME_NOTIFY_EX)
      return 0;
  }
  return FrameDefProc(hdr, param, extra);
}

// The party selector and the agent doll are other windows': stand-ins.
int32_t RosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The answer is written through extra, so a query that brings no room for it falls to the
  // default.
  if (hdr->frameId && hdr->msgId == POSSE_MSG_GET_SELECTED && extra && world) {
    *(uint32_t *)extra = world->selected;
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// Inventory 1 belongs to agent 100 and 2 to agent 200, matching the keys Reset puts in equipped;
// every other agent gets 0.
uint32_t Inventory(uint32_t agent) {
  return agent == 100 ? 1 : agent == 200 ? 2 : 0;
}

// The tables are static, so the addresses handed to the setters stay valid after this returns. The
// item requests (dye, combine, use, move, destroy and the like) do nothing: a request from the
// window changes no item, and the fakes move only through Reset and the ops.
void InstallServices() {
  static const InvWinServices WIN = {
      .statVisibility = [] { return world->visibility; },
      .setVisibility = [](uint32_t, uint32_t) {},
      .controlledAgent = [] { return 100u; },
      .agentInventory = Inventory,
      .equippedItem =
          [](uint32_t inventory, uint32_t slot, uint32_t *inEffect) {
            // The low bit of the item id doubles as the in-effect flag: item 5 is in effect, item
            // 6 is worn but not. A slot with no entry gives item 0, not in effect.
            auto it = world->equipped.find({inventory, slot});
            *inEffect = it != world->equipped.end() && (it->second & 1);
            return it == world->equipped.end() ? 0u : it->second;
          },
      .isActiveHero = [](uint32_t agent) { return agent == 200; },
      .isPvpCharacter = [] { return true; },
      .mapKind = [] { return 0u; },
      .playerGuildId = [] { return 3u; },
      .guildLevel = [](uint32_t) { return world->guildLevel; },
      .bagItemId = [](uint32_t bag) { return UiPieceWorld::BagItemId((int32_t)bag); },
      .agentName = [](uint32_t) -> const char16_t * { return nullptr; },
      .prefGetValue =
          [](uint32_t pref) {
            // A preference nobody has set reads as 0. What the window stores lasts until the next
            // Reset replaces the map.
            auto it = world->prefs.find(pref);
            return it == world->prefs.end() ? 0u : it->second;
          },
      .prefSetValue = [](uint32_t pref, uint32_t value) { world->prefs[pref] = value; },
      .storageMenuProc = nullptr,
      .bagPanelProc = nullptr,
      .bagsBarProc = nullptr,
      .slotProc = nullptr,
      .agentDollProc = FrameDefProc,
      .rosterProc = RosterProc,
  };
  InvWinSetServices(&WIN);
  // Equipping is decided by the item id alone: multiples of 3 can be worn, in the slot given by id
  // % 9. Item 3 gets mask 1 << 3, item 6 gets 1 << 6, item 9 gets 1 << 0, and item 4 gets no slot.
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
  static const GmGoldServices GOLD = {[] { return g_uiPiece->gold; }, [] { return 0u; },
                                      UiPieceWorld::Quantity, nullptr};
  GmGoldSetServices(&GOLD);
  // The storage menu's own questions: an outpost, and no store to read.
  static TemplatesServices templates = *[] {
    // The setter hands back the table in force, so null goes in just to read it and the table is
    // put back at once. The copy keeps the existing entries apart from the two replaced below.
    const TemplatesServices *real = TemplatesSetServices(nullptr);
    TemplatesSetServices(real);
    return real;
  }();
  templates.mapKind = [] { return 0u; };
  templates.rescan = [](uint32_t) {};
  TemplatesSetServices(&templates);
}

// The item images read flag preferences: the preferences start on a
// file of their own, their change messages going nowhere.
void StartPrefs() {
  // Every hook does nothing or gives a fixed answer. An EventProc passed to the last two is
  // dropped, so no preference event fires later, in the middle of some other input.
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
  // mkdtemp writes the unique name over the X characters, so this must be a writable array and not
  // a pointer to a literal. Each process gets its own folder and shares no preference file with
  // one running beside it.
  char folder[] = "/tmp/invfuzzXXXXXX";
  // Static, so the pointer given to PrefLocalSetPath outlives this function.
  static std::u16string path;
  if (mkdtemp(folder))
    for (const char *c = folder; *c; ++c)
      path += (char16_t)*c;
  path += u"/prefs.ini";
  PrefLocalSetPath(path.c_str());
  PrefInitialize();
}

// Does its work once; later calls return the same world. The preferences are started before the
// rig, and the services are in place before the first window can ask them anything.
World *Start() {
  if (world)
    return world;
  StartPrefs();
  world = new World;
  // Taken before the rig exists, since the rig brings its own context; this one is put back after
  // every input and at exit.
  s_outside = PropContextGet();
  world->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStartDecoding(rig);
    // Recorded inside the rig's setup callback, while the context the frames will live in is
    // current.
    s_props = PropContextGet();
  }));
  PropContextSet(s_props);
  InstallServices();
  world->parent = FrameCreate(0, 0, 1, OwnerProc, nullptr, nullptr);
  FrameSetRect(world->parent, {0, 0}, {800, 600});
  // The order matters: the frames go while their own context is selected, then the rig, then the
  // outer context returns, and the world the callbacks read is freed last. Exit handlers run in
  // reverse order of registration, so the static path string made in StartPrefs is still alive
  // here.
  atexit([] {
    PropContextSet(s_props);
    FrameDestroy(world->parent);
    world->rig.reset();
    PropContextSet(s_outside);
    delete world;
  });
  return world;
}

// Consumes the input from front to back. An exhausted reader keeps giving 0, so an op cut off in
// the middle still gets all its operands without reading past the end.
struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  // Low byte first: bytes 01 02 00 00 give 0x201. If the input ends early, the remaining high
  // bytes are 0.
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
  // Mostly small values that hit real slots and items, sometimes any word.
  uint32_t Value() { return Byte() & 0x80 ? Word() : Byte() % 24; }
};

// The world the window starts from: two bags with a few items, the doll's
// member wearing two of them.
void Reset(World *w, Reader *in) {
  w->pieces.items.clear();
  w->pieces.bagItems = {{0, 900}, {1, 901}, {3, 903}};
  w->pieces.bagSizes = {{0, 20}, {1, 5}, {3, 12}};
  // Spreads the items over bag slots 0 to 3, some of them out of range: item 4 sits in bag 0 at
  // position 12 of 20, item 5 in bag 1 at position 15 although that bag holds 5, and item 2 names
  // slot 2, which has no bag.
  for (uint32_t id = 1; id <= 10; ++id) {
    UiPieceItem &item = w->pieces.items[id];
    item.data.type = (uint8_t)(id * 7);
    item.data.flags = id * 0x10101;
    item.quantity = id;
    item.bag = id % 4;
    item.position = id * 3;
  }
  for (uint32_t bag : {900u, 901u, 903u})
    w->pieces.items[bag].data.type = ITEM_TYPE_BAG;
  w->equipped = {{{1, 0}, 3}, {{1, 2}, 5}, {{2, 2}, 7}};
  // The first four bytes of the input are the starting state, in this order: the saved bag (0 to
  // 23), the aggregate answer, the chosen agent (odd for 100, even for 200) and the guild level.
  // The ops begin at the fifth byte.
  w->prefs = {{INV_PREF_BAG, in->Byte() % 24u}};
  w->aggregate = in->Byte() & 1;
  w->selected = in->Byte() & 1 ? 100 : 200;
  w->guildLevel = in->Byte();
}

// Sends to the frame's own record, so neither focus nor a mouse position is needed. Frame 0 is
// ignored.
void Deliver(uint32_t frame, uint32_t msgId, void *param) {
  if (frame)
    FrameGetRecord(frame)->msg.Send(msgId, param, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Comes before the context is selected because the first call is what sets s_props.
  World *w = Start();
  PropContextSet(s_props);
  Reader in = {data, size};
  Reset(w, &in);
  uint32_t window = FrameCreate(w->parent, FRAME_STYLE_POPUP, 35, InventoryProc, nullptr, nullptr);
  FrameSetRect(window, {10, 10}, {300, 560});
  // Ends when the bytes run out, after 64 ops, or once an op has made the window go away.
  for (int ops = 0; in.n && ops < 64 && FrameIsValid(window); ++ops) {
    // Looked up anew for every op, as the one before may have removed or rebuilt the doll; 0 means
    // there is none.
    uint32_t doll = FrameGetChild(window, INV_WIN_CHILD_DOLL);
    // Values 0 to 12 have a case and 13 is the default, so byte 27 gives a drag. Adding a case
    // changes the modulus and with it what every saved input does.
    switch (in.Byte() % 14) {
      case 0: {
        // Word 0 is inventory 1, the controlled agent's. Braced initialisers run left to right, so
        // the first value read is always word 1. The fakes' bags are not swapped along with the
        // news.
        uint32_t words[3] = {1, in.Value(), in.Value()};
        FrameBroadcastMessage(UI_MSG_ITEM_BAG_SLOTS_SWAPPED, words, nullptr);
        break;
      }
      case 1: {
        uint32_t slot = in.Value();
        // Erased before the broadcast, so a window that asks during the message finds the slot
        // empty. Erasing an empty slot does nothing, and the news goes out all the same.
        w->pieces.bagItems.erase(slot);
        uint32_t words[2] = {1, slot};
        FrameBroadcastMessage(UI_MSG_ITEM_BAG_REMOVED, words, nullptr);
        break;
      }
      case 2: {
        // A bag of any size placed in any slot.
        uint32_t slot = in.Byte() % 6, bagSize = in.Byte();
        // Slot 2 gets bag item 902, and so on. Both maps are written before either message, so the
        // size (0 to 255) already holds when the window hears of the bag.
        w->pieces.bagItems[slot] = 900 + slot;
        w->pieces.bagSizes[slot] = bagSize;
        uint32_t added[3] = {1, slot, 900 + slot};
        FrameBroadcastMessage(UI_MSG_ITEM_BAG_ADDED, added, nullptr);
        uint32_t resized[3] = {1, slot, bagSize};
        FrameBroadcastMessage(UI_MSG_ITEM_BAG_RESIZED, resized, nullptr);
        break;
      }
      case 3: {
        uint32_t item = in.Value(), bag = in.Value(), position = in.Value();
        // The test keeps operator[] from creating an item for an unknown id; the message is sent
        // either way, naming items the client does not have.
        if (UiPieceWorld::Find(item)) {
          w->pieces.items[item].bag = bag;
          w->pieces.items[item].position = position;
        }
        uint32_t words[4] = {1, item, bag, position};
        FrameBroadcastMessage(in.Byte() & 1 ? UI_MSG_ITEM_PLACED : UI_MSG_ITEM_REMOVED, words,
                              nullptr);
        break;
      }
      case 4: {
        uint32_t inventory = in.Byte() % 3, item = in.Value(), slot = in.Value();
        // Keeps the fake to real equipment slots, while the message still carries any slot value.
        if (slot < INV_EQUIP_SLOTS)
          w->equipped[{inventory, slot}] = item;
        uint32_t words[4] = {inventory, item, slot, in.Byte() & 1u};
        FrameBroadcastMessage(in.Byte() & 1 ? UI_MSG_ITEM_EQUIPPED : UI_MSG_ITEM_UNEQUIPPED,
                              words, nullptr);
        FrameBroadcastMessage(UI_MSG_ITEM_CHANGED, &item, nullptr);
        break;
      }
      case 5: {
        uint32_t message = INV_WIN_MSG_AGGREGATE_CREATED + in.Byte() % 4;
        // Changed before the message goes out, so a query made while it is handled gets the new
        // answer.
        w->aggregate = in.Byte() & 1;
        FrameSendMessage(window, message, (void *)(uintptr_t)in.Value(), nullptr);
        break;
      }
      case 6: {
        uint32_t notify = in.Byte() & 1 ? INV_BAGS_NOTIFY_CLICK : INV_BAGS_NOTIFY_HOVER_OPEN;
        // Raised from the bags bar's own frame, so it arrives at the window as that child's
        // notification, with any value as the slot.
        FrameNotifyParent(FrameGetChild(window, INV_WIN_CHILD_BAGS), notify,
                          (void *)(uintptr_t)in.Value(), nullptr);
        break;
      }
      case 7:
        // Child codes from 0 up are the bag slots' panels. A slot without a panel uses no input
        // byte.
        for (uint32_t slot = 0; slot < INV_WIN_BAG_SLOTS; ++slot)
          if (uint32_t panel = FrameGetChild(window, (int32_t)slot))
            FrameNotifyParent(panel, in.Byte() & 1 ? INV_BAG_NOTIFY_DRAG_ENDED
                                                    : INV_BAG_NOTIFY_RESIZED,
                              nullptr, nullptr);
        break;
      case 8: {
        // Starts two below the first bag key, so keys just outside the range are tried as well.
        FrameKeyRec key = {INV_WIN_KEY_BAG_FIRST - 2 + in.Byte() % 8u, 0, 0};
        Deliver(window, FRAME_MSG_KEY_DOWN, &key);
        break;
      }
      case 9: {
        w->visibility = in.Word();
        uint32_t words[2] = {in.Word(), w->visibility};
        FrameBroadcastMessage(UI_MSG_INV_VISIBILITY, words, nullptr);
        break;
      }
      case 10: {
        w->guildLevel = in.Byte();
        // Guild ids 0 to 4, of which 3 is the player's own according to playerGuildId; the other
        // four are news about strangers.
        uint32_t words[2] = {in.Byte() % 5u, w->guildLevel};
        FrameBroadcastMessage(in.Byte() & 1 ? UI_MSG_GUILD_LEVEL : UI_MSG_GUILD_CLEARED, words,
                              nullptr);
        break;
      }
      case 11: {
        // Gives 0, 100 or 200: no known agent, the controlled one, or the hero. Byte 5 gives 5 % 3
        // * 100 = 200.
        uint32_t agent = in.Byte() % 3 * 100;
        FrameNotifyParent(FrameGetChild(window, INV_WIN_CHILD_ROSTER), POSSE_NOTIFY_SELECTED,
                          (void *)(uintptr_t)agent, nullptr);
        break;
      }
      case 12:
        // The menu hangs under the doll, so without a doll or menu the op does nothing and takes
        // no operands.
        if (uint32_t menu = doll ? FrameGetChild(doll, INV_DOLL_CHILD_SAVE_LOAD) : 0) {
          FrameSendMessage(menu, TEMPLATES_STORAGE_MSG_SET_AGENT, (void *)(uintptr_t)in.Value(),
                           nullptr);
          // The modulus is one more than the number of types, so ACCOUNT_TEMPLATE_TYPES itself
          // comes up too.
          FrameSendMessage(menu, TEMPLATES_STORAGE_MSG_SET_TYPE,
                           (void *)(uintptr_t)(in.Byte() % (ACCOUNT_TEMPLATE_TYPES + 1)), nullptr);
        }
        break;
      default: {
        int32_t accept = 0;
        uint32_t item = in.Value();
        // Points at two locals, item and accept, so the message and the step after it stay inside
        // this block.
        FrameDragMsg drag = {0, 0, in.Byte() % 16u, &item, 0, &accept, 0, 0};
        Deliver(window, FRAME_MSG_DRAG_OVER, &drag);
        // The one op that lets time pass while the window is open, giving delayed work a chance to
        // run between news.
        Step(w->rig.get());
        break;
      }
    }
    // At most one bag panel shows, and panels are only those of bag slots.
    uint32_t shown = 0;
    // Walks all direct children after the op rather than once at the end, as a later op could hide
    // a bad state again.
    for (uint32_t child = FrameGetRelative(window, FRAME_RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelative(window, FRAME_RELATION_NEXT_CHILD, child)) {
      int32_t code = FrameGetCode(child);
      if (code >= 0 && code < (int32_t)INV_WIN_BAG_SLOTS && FrameIsShown(child))
        ++shown;
      if (code < 0 || code > INV_WIN_CHILD_ROSTER)
        abort();
    }
    if (shown > 1)
      abort();
  }
  // An op may already have destroyed the window, and it must not be destroyed twice.
  if (FrameIsValid(window))
    FrameDestroy(window);
  // One more step after the destroy, so that work still pending runs within this input and not in
  // the next.
  Step(w->rig.get());
  // The fakes' logs are not read here and would pile up over a long run.
  w->pieces.calls.clear();
  w->pieces.sounds.clear();
  PropContextSet(s_outside);
  return 0;
}
