// The context of slot 16, the item table and the reset steps.
#include <cstdarg>
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/prop.h"
#include "yv/const/const.h"
#include "yv/item/cli/itcli_internal.h"

using namespace ItemClient;

namespace {

// Owns the item records: a table indexed by item id in the context, which is created and destroyed
// with its property context. Server data arrives in two steps, ItemSetGeneral and then
// ItemSetDetails, and ItemDestroy cuts the links held by bags and inventories before it frees a
// record. Calls to other modules go through this table of functions, which tests can swap.
ItemCliServices s_services = ItemCliDefaultServices();

void *CreateSlot() {
  return ItemCliContextCreate();
}

void DestroySlot(void *object) {
  ItemCliContextDestroy((ItemCliContext *)object);
}

// ItemCliRegisterContext: the context comes and goes with each property
// context.
struct ItemCliRegisterContext {
  ItemCliRegisterContext() {
    PropSetCreateProc(PROP_SLOT_ITEM, CreateSlot);
    PropSetDestroyProc(PROP_SLOT_ITEM, DestroySlot);
  }
} s_registerContext;

// The order matters. ItemDestroy follows item->bag and walks the bags and inventories, so it
// relies on the first two steps leaving no pointer to a freed bag or inventory. It nulls table
// entries without resizing, which keeps the loop valid.
void ResetSteps(ItemCliContext *c) {
  InventoryDestroyAll(c);
  BagReleaseAll(c);
  for (CItem *item : c->itemArray)
    if (item)
      ItemDestroy(c, item);
  // clear alone would keep the memory of a table grown by high ids.
  c->itemArray.clear();
  c->itemArray.shrink_to_fit();
  FileReset(c);
  MarketClear(c);
}

}  // namespace

namespace ItemClient {

ItemCliContext *Context() {
  ItemCliContext *c = (ItemCliContext *)PropContextGetSlot(PROP_SLOT_ITEM);
  ASSERT(c);
  return c;
}

const ItemCliServices &Services() {
  return s_services;
}

// An empty list is sent as a null pointer with count 0.
void Broadcast(uint32_t message, std::initializer_list<uint32_t> words) {
  s_services.broadcast(message, words.size() ? words.begin() : nullptr, (uint32_t)words.size());
}

// Text beyond 255 characters is cut; vsnprintf still ends it with a zero.
void Log(const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  s_services.log(2, text);
}

CItem *FindItem(ItemCliContext *c, uint32_t itemId) {
  return itemId < c->itemArray.size() ? c->itemArray[itemId] : nullptr;
}

// The caller must have checked the id, as a bad one asserts. Id 327 in an empty table makes 328
// entries, the unused ones null.
CItem *ItemGetOrCreate(ItemCliContext *c, uint32_t itemId) {
  ASSERT(itemId < ITEM_ID_LIMIT);
  if (c->itemArray.size() <= itemId)
    c->itemArray.resize(itemId + 1, nullptr);
  // Taken after the resize, which may move the table and would leave an earlier reference
  // dangling.
  CItem *&slot = c->itemArray[itemId];
  if (!slot) {
    slot = new CItem;
    slot->id = itemId;
  }
  return slot;
}

// An existing record is rewritten in place, so pointers to it in bags and weapon sets stay good.
// The item drops to low detail with no code or names until ItemSetDetails runs. On a refused id,
// *existed is not written.
bool ItemSetGeneral(ItemCliContext *c, uint32_t itemId, uint32_t fileIdWord, uint32_t type,
                    uint32_t material, uint32_t dye, uint32_t formulaPlus1, uint32_t formulaArg,
                    uint32_t flags, uint32_t value, bool *existed) {
  // Id 0 is never an item; ids past the limit would grow the table without
  // bound.
  if (!itemId || itemId >= ITEM_ID_LIMIT) {
    Log("ItemCli: item id %u out of range", itemId);
    return false;
  }
  CItem *item = FindItem(c, itemId);
  uint32_t keptFlags = 0, price = 0;
  *existed = item != nullptr;
  if (item) {
    if (item->IsAssigned())
      Unassign(c, item);
    // Only the inventory flag survives, which clears the high detail flag. It also decides below
    // whether bag, position and weapon sets are kept.
    keptFlags = item->internalFlags & ITEM_FLAG_INTERNAL_INVENTORY;
    price = item->price;
    item->code.clear();
    item->customizer.clear();
    item->description.clear();
    item->baseName.clear();
    item->name.clear();
    item->singularName.clear();
  } else {
    item = ItemGetOrCreate(c, itemId);
  }
  item->internalFlags = keptFlags;
  item->data.type = (uint8_t)type;
  item->data.material = (uint8_t)material;
  item->data.dye = (uint16_t)dye;
  item->data.value = value;
  item->data.flags = flags;
  item->price = price;
  item->quantity = 1;
  item->formula = ITEM_FORMULAS_NONE;
  item->formulaArg = 0;
  // The top bit is no part of the id but asks for the file: 0x80000123 stores 0x123 and requests
  // it below, unless the item is a composite.
  item->data.fileId = fileIdWord & 0x7fffffff;
  item->profession = ITEM_PROFESSION_ANY;
  // The low 16 bits hold the formula plus one, so 0 means none and 1 means formula 0.
  if (formulaPlus1 & 0xffff) {
    item->formula = (uint16_t)((formulaPlus1 & 0xffff) - 1);
    item->formulaArg = (uint8_t)formulaArg;
  }
  if (!keptFlags) {
    item->bag = nullptr;
    item->bagPosition = 0;
    item->weaponSetMask = 0;
  }
  if ((fileIdWord & 0x80000000) && !(flags & ITEM_FLAG_COMPOSITE))
    FileRequest(c, itemId, 1, &item->data.fileId);
  return true;
}

// Works from the item's current fields, so quantity, price, flags and code must be set first. A
// missing description clears the old one.
void ItemBuildNames(ItemCliContext *c, CItem *item) {
  ItemNameInput in = {item->baseName.c_str(),
                      item->quantity,
                      item->data.type,
                      0,
                      ITEM_NAME_ALL,
                      item->data.flags,
                      item->data.value,
                      item->price,
                      (uint32_t)item->code.size(),
                      item->code.data()};
  ItemNameOutput out;
  c->nameBuilder.Build(in, &out);
  item->name = out.name;
  item->singularName = out.singularName;
  if (out.description)
    item->description = out.description;
  else
    item->description.clear();
}

void ItemSetDetails(ItemCliContext *c, CItem *item, uint32_t definition, uint32_t quantity,
                    const char16_t *baseName, uint32_t codeCount, const uint32_t *code) {
  item->definition = definition;
  item->quantity = (uint16_t)quantity;
  item->code.assign(code, code + codeCount);
  // The stored code is one word longer than codeCount; the size passed on to the name builder and
  // the book lookup includes this terminator.
  item->code.push_back(ITEM_CODE_TERMINATOR);
  item->baseName = baseName;
  ItemBuildNames(c, item);
  item->internalFlags |= ITEM_FLAG_INTERNAL_DETAIL_HIGH;

  if (item->data.type != ITEM_TYPE_BOOK)
    return;
  // ITEM_BOOKS is the default for a code without a book word, so the check below catches that as
  // well as an unknown book.
  uint32_t book = ItemCodeGetWide((uint32_t)item->code.size(), item->code.data(), ITEM_MOD_BOOK,
                                  ITEM_BOOKS);
  if (book >= ITEM_BOOKS)
    return;
  // Words 1 to 6 are the pages' files, word 0 the book's own.
  const ConstItemBook *record = ConstItemGetBook(book);
  // Room for six page files and the book's own. Zero page words are skipped, so the list stays
  // packed.
  uint32_t files[7], count = 0;
  for (uint32_t i = 1; i < 7; ++i)
    if (record->words[i])
      files[count++] = record->words[i];
  files[count++] = record->words[0];
  FileRequest(c, item->id, count, files);
}

void ItemDestroy(ItemCliContext *c, CItem *item) {
  if (item->IsAssigned())
    Unassign(c, item);
  ASSERT_MSG(item->id < c->itemArray.size() && c->itemArray[item->id] == item,
             "m_itemArray[itemId] == item");
  // The entry is nulled, not erased, because every later item is found by its index.
  c->itemArray[item->id] = nullptr;
  // A bag must never keep a destroyed record.
  if (CBag *bag = item->bag) {
    // The count drops only when the slot really holds this item, so a stale position cannot upset
    // another item's place.
    if (item->bagPosition < bag->slots.size() && bag->slots[item->bagPosition] == item) {
      bag->slots[item->bagPosition] = nullptr;
      --bag->itemCount;
    }
  }
  // Nor a bag its bag item, nor an inventory its held item or weapons.
  for (CBag *bag : c->bagArray)
    if (bag && bag->bagItem == item)
      bag->bagItem = nullptr;
  for (auto &entry : c->inventoryTable) {
    CInventory *inv = entry.second.get();
    if (inv->heldItem == item)
      inv->heldItem = nullptr;
    for (auto &set : inv->weaponSets)
      for (CItem *&hand : set)
        if (hand == item)
          hand = nullptr;
  }
  delete item;
}

// Callers use this after the record is complete, since the view, the windows and the composites
// may read it at once.
void ItemChanged(CItem *item) {
  if (item->agent)
    s_services.avRefreshItemView(item->agent);
  Broadcast(UI_MSG_ITEM_CHANGED, {item->id});
  s_services.compositeOnItemChanged(item->id);
}

// Clears the way for a new record under the same id, without a notice. The id is used after the
// record is gone, so it must not be read from the item.
void ItemReplace(ItemCliContext *c, uint32_t itemId) {
  if (CItem *item = FindItem(c, itemId)) {
    ItemDestroy(c, item);
    MarketDropItem(c, itemId);
  }
}

}  // namespace ItemClient

// Returns the table it replaces, so a caller can put it back; null restores the defaults.
ItemCliServices ItemCliSetServices(const ItemCliServices *services) {
  ItemCliServices previous = s_services;
  s_services = services ? *services : ItemCliDefaultServices();
  return previous;
}

const ItemCliServices &ItemCliGetServices() {
  return s_services;
}

ItemCliContext *ItemCliContextCreate() {
  ItemCliContext *c = new ItemCliContext;
  RegisterItemAgentDef();
  ResetSteps(c);
  return c;
}

void ItemCliContextDestroy(ItemCliContext *c) {
  if (!c)
    return;
  ResetSteps(c);
  // Pending timers are cancelled before the context is deleted, so that none fires into freed
  // memory.
  for (auto &entry : c->timers)
    entry.second->CancelAll();
  c->timers.clear();
  delete c;
}

void ItemCliReset() {
  ResetSteps(Context());
}

bool ItemCliValidate(uint32_t itemId) {
  return FindItem(Context(), itemId) != nullptr;
}

bool ItemCliHasInventory() {
  return Context()->playerInventory != nullptr;
}

uint32_t ItemCliGetPlayerInventoryId() {
  return PlayerInventory(Context())->id;
}

// Points into the live record: a later ItemSetGeneral changes what it shows, and destroying the
// item ends its life.
const ItemCliData *ItemCliGetData(uint32_t itemId) {
  CItem *item = FindItem(Context(), itemId);
  ASSERT_MSG(item, "ptr");
  return &item->data;
}
