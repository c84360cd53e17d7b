// The item client's messages on the game connection: the descriptions of
// what it sends (100 to 134) and receives (312 to 369), registered on the
// game channel before main, and the receive handlers. The server is outside
// input: a handler that finds a record missing logs it and ends the
// connection (returns 0); it never asserts on what the server sent.
#include <cmath>
#include <iterator>

#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "net/msg/msgrecord.h"
#include "yv/item/cli/itcli_internal.h"
#include "yv/item/cli/itcliinv_internal.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcmsgdef.h"

using namespace ItemClient;

namespace {

// ---------------------------------------------------------------------------
// Descriptions

#define IT_RUN(n, index) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, index, n), MSG_FIELD(MSG_FIELD_ARRAY, 0, 0)
// These nine fields are read by General::Read in this same order, so the two have to change
// together. The narrow GC_U8 and GC_U16 fields still take a whole 32-bit word each in the record,
// which is why every read there is a U32.
#define IT_GENERAL GC_U32, GC_U32, GC_U8, GC_U8, GC_U16, GC_U16, GC_U8, GC_U32, GC_U32
// Details::Read takes these in order. GC_GROUP(64) makes the GC_U32 after it repeat, and a group
// takes in all the fields that follow, so IT_DETAILS has to stay at the end of a message, as it
// does in 356, 357 and 358.
#define IT_DETAILS GC_U32, GC_U32, GC_STR(64), GC_GROUP(64), GC_U32  // definition to code

// Each description starts with its message id, followed by the fields in the order they are sent.
const uint32_t S100[] = {100, GC_U32};
const uint32_t S101[] = {101, GC_U32, GC_U32, GC_U8};
const uint32_t S102[] = {102, GC_U32, GC_U8, GC_U16, GC_U8};
const uint32_t S103[] = {103, GC_U16};
const uint32_t S104[] = {104, GC_U32};
// The second argument of IT_RUN is a shift, not a size: ItemCliRecvRecordBytes counts a run as `n
// << index` bytes. So (4, 2) is four 32-bit elements, and the (4, 1) in 133 is four 16-bit ones.
const uint32_t S105[] = {105, GC_U32, IT_RUN(4, 2)};
const uint32_t S106[] = {106, GC_U32, GC_U8};
const uint32_t S107[] = {107, GC_U32, GC_U32};
const uint32_t S108[] = {108, GC_U32, GC_U32};
const uint32_t S109[] = {109, GC_U32, GC_U32};
const uint32_t S110[] = {110, GC_U32, GC_U32};
const uint32_t S111[] = {111, GC_U32};
// The group repeats the pair GC_U8, GC_U32 up to six times; the first GC_U8 stands outside it and
// is sent once.
const uint32_t S112[] = {112, GC_U8, GC_GROUP(6), GC_U8, GC_U32};
const uint32_t S113[] = {113, GC_U32, GC_U16, GC_U8};
const uint32_t S114[] = {114, GC_U16};
const uint32_t S115[] = {115, GC_U8, GC_U8};
const uint32_t S116[] = {116, GC_U32, GC_U32, GC_U16, GC_U8};
const uint32_t S118[] = {118, GC_U16, GC_U32, GC_U32};
const uint32_t S119[] = {119};
const uint32_t S120[] = {120};
const uint32_t S121[] = {121};
const uint32_t S122[] = {122, GC_U8};
const uint32_t S123[] = {123, GC_U32, GC_U32};
const uint32_t S124[] = {124, GC_U32, GC_U16, GC_U8};
const uint32_t S125[] = {125, GC_U32};
const uint32_t S126[] = {126, GC_U8, GC_U32};
const uint32_t S127[] = {127, GC_U16, GC_U32};
const uint32_t S128[] = {128};
const uint32_t S129[] = {129};
const uint32_t S130[] = {130, GC_U8};
const uint32_t S131[] = {131, GC_U8, GC_U8};
const uint32_t S132[] = {132, GC_U16};
const uint32_t S133[] = {133, GC_U16, GC_U16, IT_RUN(4, 1), GC_U8, GC_U8, GC_U8};
const uint32_t S134[] = {134, GC_U8, GC_U8, GC_U8};
const MsgSendDef s_sendTable[] = {
    GC_DEF(S100), GC_DEF(S101), GC_DEF(S102), GC_DEF(S103), GC_DEF(S104), GC_DEF(S105),
    GC_DEF(S106), GC_DEF(S107), GC_DEF(S108), GC_DEF(S109), GC_DEF(S110), GC_DEF(S111),
    GC_DEF(S112), GC_DEF(S113), GC_DEF(S114), GC_DEF(S115), GC_DEF(S116), GC_DEF(S118),
    GC_DEF(S119), GC_DEF(S120), GC_DEF(S121), GC_DEF(S122), GC_DEF(S123), GC_DEF(S124),
    GC_DEF(S125), GC_DEF(S126), GC_DEF(S127), GC_DEF(S128), GC_DEF(S129), GC_DEF(S130),
    GC_DEF(S131), GC_DEF(S132), GC_DEF(S133), GC_DEF(S134),
};
// The constant is passed as the table's length on registration, so a description added or dropped
// has to change it too. The table holds 34 entries, since 117 has no description.
static_assert(std::size(s_sendTable) == ITEM_SEND_MESSAGES);

// The order of the fields has to match the order of the reads in the handler, because
// MsgRecordFields only steps forward through the record. There is no 333 or 342.
const uint32_t R312[] = {312, GC_U32, GC_U16, GC_U32};
const uint32_t R313[] = {313, GC_U32};
const uint32_t R314[] = {314, GC_U32, GC_U32};
const uint32_t R315[] = {315, GC_U32, GC_U8, GC_STR(8), GC_STR(8), GC_STR(8), GC_STR(8)};
const uint32_t R316[] = {316, GC_U32, GC_U32};
const uint32_t R317[] = {317, GC_U32, GC_STR(32)};
const uint32_t R318[] = {318, GC_U32, GC_U32};
const uint32_t R319[] = {319, GC_U8, GC_U32};
const uint32_t R320[] = {320, GC_U32, GC_U16, GC_U8};
const uint32_t R321[] = {321, GC_U16, GC_U32, GC_U16, GC_U8};
const uint32_t R322[] = {322, GC_U16, GC_U8, GC_U8, GC_U16, GC_U8, GC_U32};
const uint32_t R323[] = {323, GC_U16, GC_U32};
const uint32_t R324[] = {324, GC_U16, GC_U32};
const uint32_t R325[] = {325, GC_U16};
const uint32_t R326[] = {326, GC_U16, GC_U16};
const uint32_t R327[] = {327, GC_U16, GC_U8};
const uint32_t R328[] = {328, GC_U16};
const uint32_t R329[] = {329, GC_U16, GC_U8, GC_U16, GC_U8, GC_U32};
const uint32_t R330[] = {330, GC_U16, GC_U8, GC_U32, GC_U32};
const uint32_t R331[] = {331, GC_U16, GC_U8};
const uint32_t R332[] = {332, GC_U16, GC_U16, GC_U8};
const uint32_t R334[] = {334, GC_U16, GC_U32, GC_U16, GC_U8};
const uint32_t R335[] = {335, GC_U16, GC_U8, GC_U8};
const uint32_t R336[] = {336, GC_U16, GC_U32};
const uint32_t R337[] = {337, GC_U16, GC_U16};
const uint32_t R338[] = {338, GC_U16, GC_U32};
const uint32_t R339[] = {339, GC_U16, GC_U32};
const uint32_t R340[] = {340, GC_U16, GC_U32};
const uint32_t R341[] = {341, GC_U16, GC_U32, GC_U32};
const uint32_t R343[] = {343, GC_U16, GC_U32, GC_U16, GC_U8};
const uint32_t R344[] = {344, GC_U32, GC_U8, GC_U8};
const uint32_t R345[] = {345, GC_U32, GC_U32};
const uint32_t R346[] = {346, GC_U32};
const uint32_t R347[] = {347, GC_U32, GC_U32, GC_U32, GC_U32};
const uint32_t R348[] = {348, GC_U8, GC_U8};
const uint32_t R349[] = {349, GC_U32, GC_U16};
const uint32_t R350[] = {350, GC_U32, GC_U8};
const uint32_t R351[] = {351, GC_U32, GC_U32};
// After the group come seven fields, which make one template entry; RecvTemplate relies on that
// number when it reads 7 words per entry. The GC_GROUP(7) itself is the most entries a record has
// room for, a separate 7.
const uint32_t R352[] = {352,    GC_U16, GC_GROUP(7), GC_U8,  GC_U16,
                         GC_U8,  GC_U16, GC_U16,      GC_U16, GC_U16};
const uint32_t R353[] = {353, GC_U32, GC_U32};
const uint32_t R354[] = {354, IT_GENERAL};
const uint32_t R355[] = {355, IT_GENERAL};
const uint32_t R356[] = {356, GC_U32, IT_DETAILS};
const uint32_t R357[] = {357, IT_GENERAL, IT_DETAILS};
const uint32_t R358[] = {358, IT_GENERAL, IT_DETAILS};
const uint32_t R359[] = {359, GC_U16, GC_U32, IT_RUN(3, 2)};
const uint32_t R360[] = {360};
const uint32_t R361[] = {361};
const uint32_t R362[] = {362};
const uint32_t R363[] = {363, GC_U8};
const uint32_t R364[] = {364, GC_U16, GC_U16};
const uint32_t R365[] = {365, GC_U8, GC_U32};
const uint32_t R366[] = {366, GC_U16, GC_U32, IT_RUN(3, 2)};
const uint32_t R367[] = {367};
const uint32_t R368[] = {368};
const uint32_t R369[] = {369, GC_U8};

// ---------------------------------------------------------------------------
// Reading records

uint32_t Fault(const char *what, uint32_t id) {
  // Returns 0 so that a handler can log and end the connection in one statement, `return
  // Fault(...)`.
  Log("ItemCli: %s (%u)", what, id);
  return 0;
}

// The result has to be tested before use: the id comes straight from a message and may name an
// item that is not there.
CItem *Item(uint32_t itemId) {
  return FindItem(Context(), itemId);
}

CInventory *Inventory(uint32_t inventoryId) {
  return FindInventory(Context(), inventoryId);
}

// A record's run of 32-bit elements: its count, then room for `room`.
void ReadRun(MsgRecordFields *r, uint32_t room, uint32_t out[]) {
  // The loop reads `room` words whatever the count says, since the record keeps space for them
  // all; that leaves the reader just past the run. A count above `room` does no harm. With room 3,
  // count 1 and the words 7, 9, 9, the result is 7, 0, 0.
  uint32_t count = r->U32();
  for (uint32_t i = 0; i < room; ++i) {
    uint32_t v = r->U32();
    out[i] = i < count ? v : 0;
  }
}

// The part of an item that 354, 355, 357 and 358 have in common. Read has to run before
// Details::Read on the same reader, because the details follow these nine words in the record.
struct General {
  uint32_t itemId, fileId, type, material, dye, formulaPlus1, formulaArg, flags, value;
  void Read(MsgRecordFields *r) {
    itemId = r->U32();
    fileId = r->U32();
    type = r->U32();
    material = r->U32();
    dye = r->U32();
    formulaPlus1 = r->U32();
    formulaArg = r->U32();
    flags = r->U32();
    value = r->U32();
  }
};

// The second part of an item, sent alone in 356 and after the general part in 357 and 358. Read
// only copies and bounds the data; Check has to pass before the values go to ItemSetDetails.
struct Details {
  uint32_t definition, quantity;
  char16_t baseName[64];
  uint32_t codeCount;
  uint32_t code[ITEM_CODE_MAX];
  void Read(MsgRecordFields *r) {
    definition = r->U32();
    quantity = r->U32();
    r->Text(baseName, 64);
    codeCount = r->U32();
    // The count is cut to the size of `code` before the loop uses it. Words beyond that are left
    // unread, which is harmless only because the code is the last thing in these records.
    if (codeCount > ITEM_CODE_MAX)
      codeCount = ITEM_CODE_MAX;
    // Elements of `code` from codeCount on stay uninitialized, so users have to go by the count.
    for (uint32_t i = 0; i < codeCount; ++i)
      code[i] = r->U32();
  }
  // The stored code gets its own terminator; names are built from a valid
  // coded base name.
  bool Check(uint32_t itemId) const {
    // codeCount is tested first because an empty code is allowed and has no last element to look
    // at.
    if (codeCount && code[codeCount - 1] == ITEM_CODE_TERMINATOR) {
      Log("ItemCli: code of item %u ends with its terminator", itemId);
      return false;
    }
    // An empty name is refused here without asking TextValidateCoded. Callers answer a failed
    // Check by dropping the message and returning 1, so a bad name costs the item data but not the
    // connection.
    if (!baseName[0] || !TextValidateCoded(baseName)) {
      Log("ItemCli: item %u has no valid name", itemId);
      return false;
    }
    return true;
  }
};

// ---------------------------------------------------------------------------
// Handlers

uint32_t RecvAssign(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t itemId = r.U32(), state = r.U32();
  // Described as a GC_U32, but the word holds the bits of a float, so reading it with U32 would
  // give a meaningless number.
  float seconds = r.Float();
  // An item that exists but is not IsDetailHigh counts as missing here, so its details have to
  // arrive before it can be assigned.
  CItem *item = Item(itemId);
  if (!item || !item->IsDetailHigh())
    return Fault("item", itemId);
  Assign(Context(), item, state, seconds);
  return 1;
}

uint32_t RecvBookValue(const void *record, void *) {
  MsgRecordFields r(record);
  Broadcast(UI_MSG_ITEM_BOOK_VALUE, {r.U32()});
  return 1;
}

uint32_t RecvBookOpen(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t a = r.U32(), b = r.U32();
  Broadcast(UI_MSG_ITEM_BOOK_OPEN, {a, b});
  return 1;
}

uint32_t RecvBookPage(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t book = r.U32(), page = r.U32();
  char16_t texts[4][8];
  for (auto &text : texts)
    r.Text(text, 8);
  // Both numbers set the size of a vector below, so they are limited before anything is resized. A
  // page out of range is skipped and the connection stays up.
  if (book >= ITEM_BOOK_ID_LIMIT || page >= ITEM_BOOK_PAGE_LIMIT) {
    Log("ItemCli: book %u page %u out of range", book, page);
    return 1;
  }
  ItemCliContext *c = Context();
  if (c->books.size() <= book)
    c->books.resize(book + 1);
  // The reference is taken after `books` has been resized, because a resize can move the inner
  // vectors and leave an earlier reference dangling. On empty vectors, book 2 page 5 makes three
  // books, and six pages in the last of them.
  std::vector<Page> &pages = c->books[book];
  if (pages.size() <= page)
    pages.resize(page + 1);
  for (uint32_t i = 0; i < 4; ++i) {
    pages[page].texts[i] = texts[i];
    // Set even when the text is empty, so that a received empty text can be told from one that has
    // not come yet.
    pages[page].present[i] = true;
  }
  return 1;
}

uint32_t RecvQuantity(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t itemId = r.U32(), quantity = r.U32();
  CItem *item = Item(itemId);
  if (!item || !item->IsDetailHigh())
    return Fault("item", itemId);
  item->quantity = (uint16_t)quantity;
  // The singular name stays as it was.
  std::u16string singular = item->singularName;
  ItemBuildNames(Context(), item);
  // ItemBuildNames may rewrite every name, so the saved one goes back in after it, and before
  // ItemChanged, so that nobody is told of the item while it holds the wrong singular name.
  item->singularName = singular;
  ItemChanged(item);
  return 1;
}

uint32_t RecvCustomizer(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t itemId = r.U32();
  char16_t name[32];
  r.Text(name, 32);
  CItem *item = Item(itemId);
  if (!item)
    return Fault("item", itemId);
  // The name goes into texts as a literal, which holds no control words.
  for (const char16_t *p = name; *p; ++p)
    if (*p < STRING_CHAR_FIRST)
      return Fault("customizer name with control words", itemId);
  // Reached only after the whole name has been checked, so a refused name leaves the old one in
  // place.
  item->customizer = name;
  ItemChanged(item);
  return 1;
}

uint32_t RecvItemFile(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t itemId = r.U32(), fileId = r.U32();
  // File id 0 means no file, so there is nothing to request. It is logged and passed over rather
  // than treated as a fault.
  if (!fileId) {
    Log("ItemCli: file id 0 for item %u", itemId);
    return 1;
  }
  FileRequest(Context(), itemId, 1, &fileId);
  return 1;
}

uint32_t RecvWeaponBar(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t kind = r.U32(), value = r.U32();
  // Kinds other than 3 are accepted and have no effect.
  if (kind == 3)
    Broadcast(UI_MSG_ITEM_WEAPON_BAR, {0, value});
  return 1;
}

// Keeps message 320 in the table, so it is accepted as a known message and its fields are dropped.
uint32_t RecvIgnored(const void *, void *) {
  return 1;
}

uint32_t RecvPlaceItem(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), itemId = r.U32(), bagId = r.U32(), position = r.U32();
  ItemCliContext *c = Context();
  CInventory *inv = Inventory(invId);
  CItem *item = Item(itemId);
  CBag *bag = BagFind(c, bagId);
  if (!inv || !item || !bag)
    return Fault(!inv ? "inventory" : !item ? "item" : "bagParent", !inv ? invId : itemId);
  // An item lies in one bag at a time.
  if (item->bag && !InvRemoveItem(item->bag->inventory, item))
    return 0;
  if (!InvPlaceItem(inv, bag, item, position))
    return 0;
  // Asked for only once the item is in its bag, so a failed placement requests nothing. For a
  // composite item, fileId goes to FileRequestComposite instead of FileRequest.
  if (item->data.flags & ITEM_FLAG_COMPOSITE)
    FileRequestComposite(c, item->data.fileId);
  return 1;
}

uint32_t RecvAddBag(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), kind = r.U32(), bagSlot = r.U32(), bagId = r.U32(), size = r.U32(),
           bagItemId = r.U32();
  CInventory *inv = Inventory(invId);
  if (!inv)
    return Fault("inventory", invId);
  CItem *bagItem = nullptr;
  // Bag item id 0 means the bag has no item of its own; any other id has to exist.
  if (bagItemId && !(bagItem = Item(bagItemId)))
    return Fault("item", bagItemId);
  // An item can have one bag open. The same bag id again is let through to InvAddBag; only a
  // different one is a fault.
  if (bagItem && bagItem->openedBag && bagItem->openedBag->bagId != bagId)
    return Fault("bag item already open", bagItemId);
  return InvAddBag(Context(), inv, kind, bagSlot, bagId, size, bagItem) ? 1 : 0;
}

uint32_t RecvGold(const void *record, void *) {
  MsgRecordFields r(record);
  // Four messages share this handler, so the id is read from the first word of the record; the
  // reader `r` starts after that word.
  uint32_t id = ByteGetLe32((const uint8_t *)record);
  uint32_t invId = r.U32(), amount = r.U32();
  CInventory *inv = Inventory(invId);
  if (!inv)
    return Fault("inventory", invId);
  // The id selects both the purse and the sign: 323 adds and 338 subtracts in the inventory's own
  // gold, 324 adds and 339 subtracts in storage. An amount of 50 in message 339 therefore reaches
  // InvGold as storage, -50.
  bool storage = id == 324 || id == 339;
  bool minus = id == 338 || id == 339;
  InvGold(inv, storage, minus ? -(int32_t)amount : (int32_t)amount);
  return 1;
}

// Serves both 325 and 328, which carry the same single field.
uint32_t RecvDestroyInventory(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32();
  CInventory *inv = Inventory(invId);
  if (!inv)
    return Fault("inventory", invId);
  InventoryDestroy(Context(), inv);
  return 1;
}

// The inventory and one of its bags by id.
bool InvBag(MsgRecordFields *r, CInventory **inv, CBag **bag) {
  // Takes exactly two words from the caller's reader, so the caller can go on with the third;
  // RecvResizeBag reads its size that way.
  uint32_t invId = r->U32(), bagId = r->U32();
  *inv = Inventory(invId);
  *bag = BagFind(Context(), bagId);
  if (!*inv || !*bag) {
    // The fault is logged here, so callers just return 0. Either pointer may be null by then and
    // must not be used.
    Fault(!*inv ? "inventory" : "bag", !*inv ? invId : bagId);
    return false;
  }
  return true;
}

uint32_t RecvCompactBag(const void *record, void *) {
  MsgRecordFields r(record);
  CInventory *inv;
  CBag *bag;
  if (!InvBag(&r, &inv, &bag))
    return 0;
  InvCompactBag(inv, bag);
  return 1;
}

uint32_t RecvCreateInventory(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), notPlayer = r.U32();
  return InvCreate(Context(), invId, notPlayer) ? 1 : 0;
}

uint32_t RecvOpenBagItem(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), bagSlot = r.U32(), bagId = r.U32(), size = r.U32(),
           bagItemId = r.U32();
  CInventory *inv = Inventory(invId);
  CItem *bagItem = Item(bagItemId);
  if (!inv || !bagItem)
    return Fault(!inv ? "inventory" : "item", !inv ? invId : bagItemId);
  // The same rule as in RecvAddBag: opening the bag this item already has open is allowed, opening
  // a second one is not.
  if (bagItem->openedBag && bagItem->openedBag->bagId != bagId)
    return Fault("bag item already open", bagItemId);
  return InvOpenBagItem(Context(), inv, bagSlot, bagId, size, bagItem) ? 1 : 0;
}

// An optional item: 0 is none, any other id must exist.
bool OptionalItem(uint32_t itemId, CItem **item) {
  *item = itemId ? Item(itemId) : nullptr;
  // True with a null item means "none" and is a valid answer; false means the id was given but not
  // found, and is already logged.
  if (itemId && !*item) {
    Fault("item", itemId);
    return false;
  }
  return true;
}

uint32_t RecvWeaponSet(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), set = r.U32(), mainId = r.U32(), offId = r.U32();
  CInventory *inv = Inventory(invId);
  CItem *main, *off;
  if (!inv)
    return Fault("inventory", invId);
  // Checked before the items are looked up, so a set out of range never reaches InvSetWeaponSet.
  if (set >= ITEM_PLAYER_EQUIP_SETS)
    return Fault("set < ITEM_PLAYER_EQUIP_SETS", set);
  // Id 0 for either hand passes a null item on to InvSetWeaponSet. If the first lookup fails the
  // second is skipped and `off` stays unset, which is why this returns at once.
  if (!OptionalItem(mainId, &main) || !OptionalItem(offId, &off))
    return 0;
  InvSetWeaponSet(inv, set, main, off);
  return 1;
}

uint32_t RecvActiveSet(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), set = r.U32();
  CInventory *inv = Inventory(invId);
  if (!inv)
    return Fault("inventory", invId);
  if (set >= ITEM_PLAYER_EQUIP_SETS)
    return Fault("set < ITEM_PLAYER_EQUIP_SETS", set);
  InvSetActiveSet(inv, set);
  return 1;
}

uint32_t RecvResizeBag(const void *record, void *) {
  MsgRecordFields r(record);
  CInventory *inv;
  CBag *bag;
  if (!InvBag(&r, &inv, &bag))
    return 0;
  // The new size is the third field, which InvBag has left next in the reader.
  InvResizeBag(inv, bag, r.U32());
  return 1;
}

uint32_t RecvMoveItem(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), itemId = r.U32(), bagId = r.U32(), position = r.U32();
  CInventory *inv = Inventory(invId);
  CItem *item = Item(itemId);
  CBag *bag = BagFind(Context(), bagId);
  if (!inv || !item || !bag)
    return Fault(!inv ? "inventory" : !item ? "item" : "bagParent", !inv ? invId : itemId);
  // Tested before the item is taken out, so a refused move leaves it where it was. The range test
  // has to come first, as it guards the index. The target slot must be empty, so moving an item
  // onto its own slot is a fault too.
  if (position >= bag->slots.size() || bag->slots[position])
    return Fault("!bagParent->GetItem(slot)", position);
  // A bag may have no inventory set; then the one named in the message stands in for it.
  if (item->bag && !InvRemoveItem(item->bag->inventory ? item->bag->inventory : inv, item))
    return 0;
  if (!InvPlaceItem(inv, bag, item, position))
    return 0;
  // An item in storage is not kept in a weapon set. This runs after the placement, so a failed
  // move does not touch the sets.
  if (bag->kind == ITEM_BAG_STORAGE)
    InvLeaveWeaponSets(inv, item);
  return 1;
}

uint32_t RecvSwapBagSlots(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), slot1 = r.U32(), slot2 = r.U32();
  CInventory *inv = Inventory(invId);
  if (!inv)
    return Fault("inventory", invId);
  // Swapping a slot with itself changes nothing, so it succeeds without calling InvSwapBagSlots.
  // The inventory still has to exist.
  if (slot1 == slot2)
    return 1;
  return InvSwapBagSlots(inv, slot1, slot2) ? 1 : 0;
}

uint32_t RecvTakeOutItem(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), itemId = r.U32();
  CItem *item = Item(itemId);
  // Unlike most handlers, this one takes an unknown item as already gone and succeeds. The test
  // stands before the inventory's, so in that case a missing inventory is not a fault either.
  if (!item)
    return 1;
  CInventory *inv = Inventory(invId);
  if (!inv)
    return Fault("inventory", invId);
  if (!item->IsInInventory())
    return Fault("item->FlagInternalTest(ITEM_FLAG_INTERNAL_INVENTORY)", itemId);
  if (!InvRemoveItem(inv, item))
    return 0;
  if (item->weaponSetMask)
    InvLeaveWeaponSets(inv, item);
  return 1;
}

uint32_t RecvRemoveBag(const void *record, void *) {
  MsgRecordFields r(record);
  CInventory *inv;
  CBag *bag;
  if (!InvBag(&r, &inv, &bag))
    return 0;
  return InvRemoveBag(inv, bag) ? 1 : 0;
}

uint32_t RecvHeldItem(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), itemId = r.U32();
  CInventory *inv = Inventory(invId);
  CItem *item;
  if (!inv)
    return Fault("inventory", invId);
  if (!OptionalItem(itemId, &item))
    return 0;
  InvSetHeld(inv, item);
  return 1;
}

uint32_t RecvSwapItems(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), id1 = r.U32(), id2 = r.U32();
  CInventory *inv = Inventory(invId);
  CItem *item1 = Item(id1), *item2 = Item(id2);
  if (!inv || !item1 || !item2)
    return Fault(!inv ? "inventory" : !item1 ? "item1" : "item2", !inv ? invId : id1);
  // Both items must be different and lie in a bag, because their bags and positions are what gets
  // exchanged.
  if (item1 == item2 || !item1->IsInInventory() || !item2->IsInInventory() || !item1->bag ||
      !item2->bag)
    return Fault("item1->IsInInventory() && item2->IsInInventory()", id1);
  // Bags and positions are saved now, because the removals below take the items out of them. With
  // item1 in bag A at 2 and item2 in bag B at 5, item1 ends in B at 5 and item2 in A at 2.
  CBag *bag1 = item1->bag, *bag2 = item2->bag;
  uint32_t pos1 = item1->bagPosition, pos2 = item2->bagPosition;
  // The tests are crossed on purpose: item2 is the one that will lie in bag1, so it is item2 that
  // leaves the weapon sets when bag1 is storage, and the other way round below.
  if (bag1->kind == ITEM_BAG_STORAGE)
    InvLeaveWeaponSets(inv, item2);
  if (bag2->kind == ITEM_BAG_STORAGE)
    InvLeaveWeaponSets(inv, item1);
  // Both items come out before either goes in, so that each target slot is free when InvPlaceItem
  // runs. Nothing is put back if a step fails; the 0 ends the connection.
  if (!InvRemoveItem(bag1->inventory ? bag1->inventory : inv, item1) ||
      !InvRemoveItem(bag2->inventory ? bag2->inventory : inv, item2))
    return 0;
  if (!InvPlaceItem(bag2->inventory ? bag2->inventory : inv, bag2, item1, pos2) ||
      !InvPlaceItem(bag1->inventory ? bag1->inventory : inv, bag1, item2, pos1))
    return 0;
  return 1;
}

uint32_t RecvTakeOffBag(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), bagItemId = r.U32(), bagId = r.U32(), position = r.U32();
  CInventory *inv = Inventory(invId);
  CItem *bagItem = Item(bagItemId);
  if (!inv || !bagItem)
    return Fault(!inv ? "inventory" : "item", !inv ? invId : bagItemId);
  return InvTakeOffBag(inv, bagItem, BagFind(Context(), bagId), position) ? 1 : 0;
}

uint32_t RecvTome(const void *record, void *) {
  // The item id is passed on without a lookup, so a window that gets this cannot take it for
  // granted that the item exists.
  MsgRecordFields r(record);
  uint32_t itemId = r.U32(), a = r.U32(), b = r.U32();
  Broadcast(UI_MSG_ITEM_TOME, {itemId, a, b});
  return 1;
}

uint32_t RecvPrice(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t itemId = r.U32(), price = r.U32();
  CItem *item = Item(itemId);
  if (!item)
    return Fault("item", itemId);
  item->price = price;
  // The price is stored first, so names built here already see it. Items that are not IsDetailHigh
  // keep the names they have.
  if (item->IsDetailHigh())
    ItemBuildNames(Context(), item);
  ItemChanged(item);
  return 1;
}

uint32_t RecvPriceClear(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t itemId = r.U32();
  // Clearing the price of an unknown item is no fault, in contrast to RecvPrice: there is nothing
  // left to clear.
  if (CItem *item = Item(itemId)) {
    item->price = 0;
    if (item->IsDetailHigh())
      ItemBuildNames(Context(), item);
    ItemChanged(item);
  }
  return 1;
}

uint32_t RecvMarketAdd(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t itemId = r.U32(), a = r.U32(), b = r.U32(), age = r.U32();
  ItemCliContext *c = Context();
  // Entries gather in marketPending until RecvMarketCommit moves them into a list. The limit
  // bounds what can pile up before a commit; entries beyond it are logged and dropped.
  if (c->marketPending.size() >= ITEM_MARKET_PENDING_MAX) {
    Log("ItemCli: more than %u pending market entries", (uint32_t)ITEM_MARKET_PENDING_MAX);
    return 1;
  }
  // The message gives an age, which keeps changing, so the moment itself is stored: an age of 30
  // received at second 1000 becomes 970.
  c->marketPending.push_back({itemId, a, b, TimeGetSeconds() - age});
  return 1;
}

uint32_t RecvMarketCommit(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t list = r.U32(), value = r.U32();
  if (list >= ITEM_MARKET_LISTS) {
    Log("ItemCli: market list %u out of range", list);
    return 1;
  }
  ItemCliContext *c = Context();
  // A list is created on its first commit, so until then its pointer is null and readers have to
  // test it.
  if (!c->marketLists[list])
    c->marketLists[list] = std::make_unique<MarketList>();
  // The gathered entries replace the old ones as a whole. A commit with nothing pending therefore
  // empties the list.
  c->marketLists[list]->entries = std::move(c->marketPending);
  // A vector that has been moved from is valid but its contents are unspecified; clear() makes
  // sure the next batch starts empty.
  c->marketPending.clear();
  c->marketLists[list]->value = value;
  Broadcast(UI_MSG_ITEM_MARKET, {list});
  return 1;
}

uint32_t RecvRelease(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t itemId = r.U32(), agent = r.U32();
  ItemCliContext *c = Context();
  CItem *item = Item(itemId);
  if (!item)
    return Fault("item", itemId);
  if (item->IsAssigned())
    Unassign(c, item);
  item->data.flags &= ~ITEM_FLAG_RELEASED;
  if (item->agent)
    Services().avAttachItemView(item->agent, agent);
  return 1;
}

uint32_t RecvProfession(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t itemId = r.U32(), profession = r.U32();
  CItem *item = Item(itemId);
  if (!item)
    return Fault("item", itemId);
  // The field is described as GC_U8, so the cast loses nothing. No window is told of the change.
  item->profession = (uint8_t)profession;
  return 1;
}

uint32_t RecvPreview(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t a = r.U32(), b = r.U32();
  // Both ids have to agree and be nonzero: 5, 5 broadcasts 5, while 5, 6 and 0, 0 do nothing.
  if (a && a == b)
    Broadcast(UI_MSG_ITEM_PREVIEW, {a});
  return 1;
}

uint32_t RecvTemplate(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t invId = r.U32(), count = r.U32();
  uint32_t entries[7 * ITEM_EQUIP_TEMPLATE_ENTRIES];
  // The count is cut to the room in `entries` before it controls the loop. Each entry is 7 words,
  // so a count of 2 reads 14.
  if (count > ITEM_EQUIP_TEMPLATE_ENTRIES)
    count = ITEM_EQUIP_TEMPLATE_ENTRIES;
  for (uint32_t i = 0; i < 7 * count; ++i)
    entries[i] = r.U32();
  // A template for an unknown inventory is dropped without a fault.
  if (CInventory *inv = Inventory(invId))
    InvSetTemplate(inv, count, entries);
  return 1;
}

uint32_t RecvRemoveItem(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t itemId = r.U32(), removedId = r.U32();
  // Two equal ids mean the item stays, and nothing is removed. Otherwise each id acts by itself:
  // (5, 8) destroys 8 and then gives notice of 5, (0, 8) only destroys, and (5, 0) only gives
  // notice.
  if (itemId && itemId == removedId) {
    Broadcast(UI_MSG_ITEM_KEPT, {itemId});
    return 1;
  }
  if (removedId) {
    ItemCliContext *c = Context();
    CItem *removed = Item(removedId);
    if (!removed)
      return Fault("item", removedId);
    if (removed->IsInInventory() && removed->bag) {
      // Saved before the removal, because the item's bag can no longer be relied on afterwards,
      // and the weapon sets still need the inventory.
      CInventory *inv = removed->bag->inventory;
      if (!InvRemoveItem(inv, removed))
        return 0;
      if (inv && removed->weaponSetMask)
        InvLeaveWeaponSets(inv, removed);
    }
    // The item leaves its bag and weapon sets first, so that neither keeps a pointer to a
    // destroyed item. From here on only the id may be used, as the broadcast does.
    ItemDestroy(c, removed);
    Broadcast(UI_MSG_ITEM_DESTROYED, {removedId});
  }
  if (itemId)
    Broadcast(UI_MSG_ITEM_REMOVE_NOTICE, {itemId});
  return 1;
}

// 354 and 355; 357 and 358 with the details.
uint32_t RecvGeneral(const void *record, void *) {
  uint32_t id = ByteGetLe32((const uint8_t *)record);
  MsgRecordFields r(record);
  General g;
  g.Read(&r);
  // Stays uninitialized for 354 and 355, which carry no details; each later use of `d` is guarded
  // by `details`.
  Details d;
  bool details = id == 357 || id == 358;
  if (details)
    d.Read(&r);
  if (!g.fileId) {
    if (details) {
      char name[64];
      uint32_t i = 0;
      // Makes a plain log text of a coded name: units outside 0x20 to 0x7F become '?'. The bound
      // `i + 1` leaves room for the terminator, so at most 63 characters are copied.
      for (; i + 1 < sizeof(name) && d.baseName[i]; ++i)
        name[i] = d.baseName[i] < 0x80 && d.baseName[i] >= 0x20 ? (char)d.baseName[i] : '?';
      name[i] = 0;
      Log("FileId=0, item name=%s. type=%d", name, (int)g.type);
    } else {
      Log("FileId=0, type=%d", (int)g.type);
    }
    return 1;
  }
  // Has to come before ItemReplace and ItemSetGeneral, so that a message with bad details changes
  // nothing instead of leaving an item with only its general part.
  if (details && !d.Check(g.itemId))
    return 1;
  ItemCliContext *c = Context();
  // 355 and 358 are the replacing forms of 354 and 357.
  bool replace = id == 355 || id == 358;
  if (replace && g.itemId < ITEM_ID_LIMIT)
    ItemReplace(c, g.itemId);
  bool existed = false;
  // A refusal drops the message but keeps the connection. `existed` is filled in by this call and
  // is needed below.
  if (!ItemSetGeneral(c, g.itemId, g.fileId, g.type, g.material, g.dye, g.formulaPlus1,
                      g.formulaArg, g.flags, g.value, &existed))
    return 1;
  // Looked up only after ItemSetGeneral has succeeded, since before that the item may not exist;
  // that success is why the result is used without a test.
  CItem *item = Item(g.itemId);
  if (details)
    ItemSetDetails(c, item, d.definition, d.quantity, d.baseName, d.codeCount, d.code);
  // Only an item updated in place is reported as changed; a new or replaced one is not reported
  // from here.
  if (existed && !replace)
    ItemChanged(item);
  return 1;
}

uint32_t RecvDetails(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t itemId = r.U32();
  Details d;
  d.Read(&r);
  CItem *item = Item(itemId);
  // An unknown item ends the connection, while bad details for a known one are only dropped.
  if (!item)
    return Fault("item", itemId);
  if (!d.Check(itemId))
    return 1;
  ItemSetDetails(Context(), item, d.definition, d.quantity, d.baseName, d.codeCount, d.code);
  return 1;
}

uint32_t RecvSalvageOffer(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t value = r.U32(), itemId = r.U32(), components[3];
  // A run shorter than three is filled up with zeros, so the broadcast has five words whatever the
  // count was.
  ReadRun(&r, 3, components);
  Broadcast(UI_MSG_ITEM_SALVAGE_OFFER, {value, itemId, components[0], components[1], components[2]});
  return 1;
}

uint32_t RecvUpgradeValues(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t value = r.U32(), itemId = r.U32(), values[3];
  ReadRun(&r, 3, values);
  Broadcast(UI_MSG_ITEM_UPGRADE_366, {value, itemId, values[0], values[1], values[2]});
  return 1;
}

uint32_t RecvItemValue(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t value = r.U32(), agent = r.U32();
  Services().avApplyItemValue(value, agent);
  return 1;
}

// Messages that only tell the windows: no payload, or the fields as they
// came.
template <uint32_t MESSAGE, uint32_t FIELDS>
uint32_t RecvNotice(const void *record, void *) {
  MsgRecordFields r(record);
  // Two words are the most a notice carries (365), so a message with more fields needs a larger
  // array here first.
  uint32_t words[2] = {};
  for (uint32_t i = 0; i < FIELDS; ++i)
    words[i] = r.U32();
  // With FIELDS 0 the windows get a null pointer and a length of 0, so they must not read a
  // payload for those messages.
  Services().broadcast(MESSAGE, FIELDS ? words : nullptr, FIELDS);
  return 1;
}

// A handler with a comma in its template arguments has to be put in parentheses in the table, or
// the preprocessor would take it for two macro arguments.
#define RECV(name, proc) GC_RECV(R##name, proc)
// Ties each description to its handler. Messages that share a handler, such as 323, 324, 338 and
// 339, still need one entry each, because lookups go by the description's id.
const MsgRecvDef s_recvTable[] = {
    RECV(312, RecvAssign),
    RECV(313, RecvBookValue),
    RECV(314, RecvBookOpen),
    RECV(315, RecvBookPage),
    RECV(316, RecvQuantity),
    RECV(317, RecvCustomizer),
    RECV(318, RecvItemFile),
    RECV(319, RecvWeaponBar),
    RECV(320, RecvIgnored),
    RECV(321, RecvPlaceItem),
    RECV(322, RecvAddBag),
    RECV(323, RecvGold),
    RECV(324, RecvGold),
    RECV(325, RecvDestroyInventory),
    RECV(326, RecvCompactBag),
    RECV(327, RecvCreateInventory),
    RECV(328, RecvDestroyInventory),
    RECV(329, RecvOpenBagItem),
    RECV(330, RecvWeaponSet),
    RECV(331, RecvActiveSet),
    RECV(332, RecvResizeBag),
    RECV(334, RecvMoveItem),
    RECV(335, RecvSwapBagSlots),
    RECV(336, RecvTakeOutItem),
    RECV(337, RecvRemoveBag),
    RECV(338, RecvGold),
    RECV(339, RecvGold),
    RECV(340, RecvHeldItem),
    RECV(341, RecvSwapItems),
    RECV(343, RecvTakeOffBag),
    RECV(344, RecvTome),
    RECV(345, RecvPrice),
    RECV(346, RecvPriceClear),
    RECV(347, RecvMarketAdd),
    RECV(348, RecvMarketCommit),
    RECV(349, RecvRelease),
    RECV(350, RecvProfession),
    RECV(351, RecvPreview),
    RECV(352, RecvTemplate),
    RECV(353, RecvRemoveItem),
    RECV(354, RecvGeneral),
    RECV(355, RecvGeneral),
    RECV(356, RecvDetails),
    RECV(357, RecvGeneral),
    RECV(358, RecvGeneral),
    RECV(359, RecvSalvageOffer),
    RECV(360, (RecvNotice<UI_MSG_ITEM_SALVAGE_END, 0>)),
    RECV(361, (RecvNotice<UI_MSG_ITEM_SALVAGE_361, 0>)),
    RECV(362, (RecvNotice<UI_MSG_ITEM_SALVAGE_362, 0>)),
    RECV(363, (RecvNotice<UI_MSG_ITEM_SALVAGE_363, 1>)),
    RECV(364, RecvItemValue),
    RECV(365, (RecvNotice<UI_MSG_ITEM_UPGRADE_OPEN, 2>)),
    RECV(366, RecvUpgradeValues),
    RECV(367, (RecvNotice<UI_MSG_ITEM_UPGRADE_CLOSE, 0>)),
    RECV(368, (RecvNotice<UI_MSG_ITEM_UPGRADE_368, 0>)),
    RECV(369, (RecvNotice<UI_MSG_ITEM_UPGRADE_369, 1>)),
};
// Like the check on the send table, this keeps the registered length right: 56 entries, the ids
// 312 to 369 without 333 and 342.
static_assert(std::size(s_recvTable) == ITEM_RECV_MESSAGES);

// ItemCliRegisterMessages, once before main.
struct RegisterMessages {
  // The object is defined after both tables because objects in one source file are initialized in
  // the order of their definitions, and registration needs the tables filled.
  RegisterMessages() { ItemCliRegisterMessages(); }
} s_registerMessages;

}  // namespace

// Only the tables' addresses and lengths are passed on; both tables are static and so last as long
// as the program.
void ItemCliRegisterMessages(void *owner) {
  MsgChannelRegister(GC_PROTOCOL_GAME, owner, s_sendTable, ITEM_SEND_MESSAGES, s_recvTable,
                     ITEM_RECV_MESSAGES);
}

// Gives null for an id without an entry, such as 333, so callers have to test the result.
ItemCliRecvProc ItemCliGetRecvProc(uint32_t messageId) {
  for (const MsgRecvDef &def : s_recvTable)
    if (def.cmds[0] == messageId)
      return def.dispatch;
  return nullptr;
}

// Works out how large a record is in memory from its description, with each group at its greatest
// count; 0 means the id is unknown. For 354 that is 4 bytes of id and nine words, 40 in all.
uint32_t ItemCliRecvRecordBytes(uint32_t messageId) {
  for (const MsgRecvDef &def : s_recvTable) {
    if (def.cmds[0] != messageId)
      continue;
    uint32_t bytes = 4, groupItem = 0, groups = 0;
    for (uint32_t i = 1; i < def.count; ++i) {
      uint32_t cmd = def.cmds[i];
      uint32_t size = 0;
      switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_INT: size = 4; break;
        case MSG_FIELD_STRING: size = MSG_FIELD_COUNT_GET(cmd) << MSG_FIELD_INDEX_GET(cmd); break;
        case MSG_FIELD_ARRAY_COUNT:
          // The 4 is the run's own count word, followed by room for all its elements: IT_RUN(3, 2)
          // takes 4 + (3 << 2) = 16 bytes, so a 359 record is 4 + 4 + 4 + 16 = 28. The
          // MSG_FIELD_ARRAY after it falls to the default and adds nothing.
          size = 4 + (MSG_FIELD_COUNT_GET(cmd) << MSG_FIELD_INDEX_GET(cmd));
          break;
        case MSG_FIELD_GROUP: size = 4; groups = MSG_FIELD_COUNT_GET(cmd); break;
        default: break;
      }
      // The group's count word is added once to `bytes`; every field after it belongs to one
      // element. This works for a single group at the end of a message. For 352 the fixed part is
      // 12 bytes and an element 28, so the result is 12 + 7 * 28 = 208.
      if (groups && MSG_FIELD_TYPE_GET(cmd) != MSG_FIELD_GROUP)
        groupItem += size;
      else
        bytes += size;
    }
    return bytes + groups * groupItem;
  }
  return 0;
}
