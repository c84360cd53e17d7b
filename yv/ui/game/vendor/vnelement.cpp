// The crafting element cache: per element the total the player carries
// and the material stacks in ascending quantity, kept up to date from the
// item client's messages while a crafting page is open. Also the service
// pages' seam to the item and character clients.
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/const/const.h"
#include "yv/ui/game/vendor/vnservice.h"

namespace {

// Keeps, for each element, a running total and a list of carried material stacks from smallest to
// largest. Build creates the one shared table and feeds the carried items through Add; later Add,
// Remove and Update change single stacks, while GetTotal and Next read the result. The changes
// rest on Link and Unlink, which keep list order and total in step. Build has to come before these
// calls, and Destroy ends the table's life. The second half holds a replaceable table of client
// calls, which also tells the cache an item's element.
struct Head {
  uint32_t total;
  uint32_t first;  // node index, 0: none
};
// A node sits in one element's list or, zeroed, has its index in freeNodes. Links are indexes
// rather than addresses, so they stay good if the array's storage moves.
struct Node {
  uint32_t itemId;
  uint32_t quantity;
  uint32_t next;
};

struct ElementCache {
  Head m_elementCache[VN_ELEMENTS] = {};
  // Entry 0 is a dummy that Build adds first, which is why index 0 can mean no node.
  TArray<Node> nodes{21};
  TArray<uint32_t> freeNodes{64};
};

ElementCache *s_elementTable;

bool IsMaterial(uint32_t itemId) {
  const ItemCliData *data = itemId ? VnSvc().itemData(itemId) : nullptr;
  return data && data->type == VN_ITEM_TYPE_MATERIAL;
}

// The element of a material, or VN_ELEMENTS when the item names none the
// table knows (the server's word).
uint32_t ElementOf(uint32_t itemId) {
  const uint32_t element = VnSvcEx().itemElement(itemId);
  if (element >= VN_ELEMENTS) {
    LogMsgA(2, "vendor: material %u names element %u, left out", itemId, element);
    return VN_ELEMENTS;
  }
  return element;
}

// Links node n into element e's list after the last node whose quantity
// is at most the node's, so equal quantities keep their arrival order.
void Link(ElementCache *c, uint32_t e, uint32_t n) {
  Node *nodes = c->nodes.Ptr();
  uint32_t *link = &c->m_elementCache[e].first;
  // Walking a pointer to the link, not to the node, treats the head and the middle of a list
  // alike. With 5, 20 and 250 listed, a new 20 passes the 5 and the old 20 and stops at the link
  // to 250.
  while (*link && nodes[*link].quantity <= nodes[n].quantity)
    link = &nodes[*link].next;
  nodes[n].next = *link;
  *link = n;
  // Adds the quantity stored in the node, so that field must be set before Link is called.
  c->m_elementCache[e].total += nodes[n].quantity;
}

// Unlinks the item's node from element e's list; its index, 0 when absent.
uint32_t Unlink(ElementCache *c, uint32_t e, uint32_t itemId) {
  Node *nodes = c->nodes.Ptr();
  for (uint32_t *link = &c->m_elementCache[e].first; *link; link = &nodes[*link].next) {
    const uint32_t n = *link;
    if (nodes[n].itemId != itemId)
      continue;
    *link = nodes[n].next;
    nodes[n].next = 0;
    // Takes off the stored quantity, not the client's present one, so callers have to unlink
    // before they write a new quantity.
    c->m_elementCache[e].total -= nodes[n].quantity;
    return n;
  }
  return 0;
}

bool Cache() {
  ASSERT_MSG(s_elementTable, "s_elementTable");
  return s_elementTable != nullptr;
}

}  // namespace

void VnCarriedItems(TArray<uint32_t> *items) {
  // The bags share one array, so this relies on bagItems adding to it. Bag order becomes the
  // arrival order that decides between equal stacks.
  for (int32_t bag = ITEM_BAG_SLOT_BASIC_FIRST; bag <= (int32_t)ITEM_BAG_SLOT_BASIC_LAST; ++bag)
    VnSvc().bagItems(bag, items);
}

void VnElementCacheBuild() {
  ASSERT_MSG(!s_elementTable, "!s_elementTable");
  if (s_elementTable)
    VnElementCacheDestroy();
  s_elementTable = new (MEM_ALLOC(sizeof(ElementCache), 0)) ElementCache;
  s_elementTable->nodes.Reserve(19);
  // Must come before the first Add, so that real nodes start at index 1.
  s_elementTable->nodes.Add({0, 0, 0});
  // Every carried stack counts, however many the bags hold.
  TArray<uint32_t> items(64);
  VnCarriedItems(&items);
  for (uint32_t i = 0; i < items.Count(); ++i)
    VnElementCacheAdd(items[i]);
}

void VnElementCacheDestroy() {
  if (!s_elementTable)
    return;
  // The table was made by placement new in heap memory, so its destructor has to be called by hand
  // before the memory goes back.
  s_elementTable->~ElementCache();
  MemFree(s_elementTable);
  s_elementTable = nullptr;
}

bool VnElementCacheExists() {
  return s_elementTable != nullptr;
}

bool VnElementCacheAdd(uint32_t itemId) {
  if (!Cache() || !IsMaterial(itemId))
    return false;
  const uint32_t e = ElementOf(itemId);
  if (e >= VN_ELEMENTS)
    return false;
  ElementCache *c = s_elementTable;
  // A stack already listed is not listed twice.
  if (uint32_t n = Unlink(c, e, itemId)) {
    // If a stack of 10 in a total of 30 now holds 25, Unlink leaves 20 and Link makes it 45.
    c->nodes[n].quantity = VnSvc().itemQuantity(itemId);
    Link(c, e, n);
    return true;
  }
  const uint32_t n = c->freeNodes.Count() ? c->freeNodes.Pop() : c->nodes.Add({0, 0, 0});
  c->nodes[n] = {itemId, VnSvc().itemQuantity(itemId), 0};
  Link(c, e, n);
  return true;
}

// The list is found through the item client, so the item must still answer as a material of the
// same element. Otherwise the result is false and the node stays listed.
bool VnElementCacheRemove(uint32_t itemId) {
  if (!Cache() || !IsMaterial(itemId))
    return false;
  const uint32_t e = ElementOf(itemId);
  if (e >= VN_ELEMENTS)
    return false;
  ElementCache *c = s_elementTable;
  const uint32_t n = Unlink(c, e, itemId);
  if (!n)
    return false;
  c->nodes[n] = {0, 0, 0};
  c->freeNodes.Add(n);
  return true;
}

// Changes only stacks already listed; an unlisted item or an unchanged quantity gives false.
bool VnElementCacheUpdate(uint32_t itemId) {
  if (!Cache() || !VnSvc().itemInInventory(itemId) || !IsMaterial(itemId))
    return false;
  const uint32_t e = ElementOf(itemId);
  if (e >= VN_ELEMENTS)
    return false;
  ElementCache *c = s_elementTable;
  const uint32_t quantity = VnSvc().itemQuantity(itemId);
  for (uint32_t n = c->m_elementCache[e].first; n; n = c->nodes[n].next) {
    if (c->nodes[n].itemId != itemId)
      continue;
    if (c->nodes[n].quantity == quantity)
      return false;
    Unlink(c, e, itemId);
    c->nodes[n].quantity = quantity;
    Link(c, e, n);
    return true;
  }
  return false;
}

uint32_t VnElementCacheGetTotal(uint32_t element) {
  if (!Cache() || element >= VN_ELEMENTS)
    return 0;
  return s_elementTable->m_elementCache[element].total;
}

// The cursor is 0 for the head, then the index of the next node, and -1 after the last. The
// element picks the list only on the first step. Changing the cache in mid-walk can move or free
// the node the cursor names.
uint32_t VnElementCacheNext(uint32_t element, int32_t *cursor) {
  if (!Cache() || element >= VN_ELEMENTS || !cursor || *cursor < 0)
    return 0;
  const ElementCache *c = s_elementTable;
  const uint32_t n = *cursor ? (uint32_t)*cursor : c->m_elementCache[element].first;
  if (!n || n >= c->nodes.Count())
    return 0;
  const Node &node = c->nodes[n];
  *cursor = node.next ? (int32_t)node.next : -1;
  return node.itemId;
}

// Swaps 38 and 40 and leaves other values alone, so applying it twice gives the element back.
uint32_t VnElementCell(uint32_t element) {
  return element == 38 ? 40 : element == 40 ? 38 : element;
}

// ---- Seam ------------------------------------------------------------------------

namespace {

bool DefaultFormula(uint32_t formula, VnFormula *out) {
  *out = {};
  if (formula >= ITEM_FORMULAS)
    return false;
  const ConstItemFormula *row = ConstItemGetFormula(formula);
  out->gold = row->words[1];
  out->points = row->words[2];
  // The constant rows carry no component lists of their own in this
  // build's data set: a formula costs gold and points only.
  out->count = 0;
  return true;
}

// The entries that take an item validate it first. A bad item gives an out-of-range value such as
// VN_ELEMENTS or ITEM_FORMULAS, or else 0 or false.
const VnServiceServices DEFAULT_SERVICES = {
    .itemElement = [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetElement(item) : (uint32_t)VN_ELEMENTS; },
    .elementName = [](uint32_t element) -> const char16_t * {
      return element < VN_ELEMENTS ? ItemCliGetElementName(element) : nullptr;
    },
    .itemFormula = [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetFormula(item) : (uint32_t)ITEM_FORMULAS; },
    .itemFormulaArg = [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetFormulaArg(item) : 0u; },
    .formula = DefaultFormula,
    .stat = CharCliGetStat,
    .itemDef = [](uint32_t item, uint32_t *definition) {
      *definition = 0;
      return ItemCliValidate(item) && ItemCliGetItemDef(item, definition);
    },
    .lootDef = [](uint32_t item, uint32_t *definition) {
      *definition = 0;
      return ItemCliValidate(item) && ItemCliGetLootDef(item, definition);
    },
    .itemProfession = [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetProfession(item) : 0u; },
    .colorComponents =
        [](uint32_t item, uint32_t *components) {
          components[0] = components[1] = components[2] = components[3] = 0;
          return ItemCliValidate(item) ? ItemCliGetColorComponents(item, components) : 0u;
        },
    .upgradeTargetType =
        [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetUpgradeTargetType(item) : 0u; },
    .canCustomize = [](uint32_t item) { return ItemCliValidate(item) && ItemCliCanCustomize(item); },
    .controlledAgent = CharCliAgentGetControlled,
    .primaryProfession = CharCliAgentGetPrimaryProfession,
    .requestQuote = CharCliTransactRequestQuote,
    .cancel = CharCliTransactCancel,
};
VnServiceServices s_services = DEFAULT_SERVICES;

}  // namespace

const VnServiceServices &VnSvcEx() {
  return s_services;
}

// Starts from the defaults, not from the table in force, so an earlier replacement does not
// linger. Passing the returned copy back later restores it.
VnServiceServices VnServiceSetServices(const VnServiceServices *services) {
  VnServiceServices previous = s_services;
  s_services = DEFAULT_SERVICES;
  if (!services)
    return previous;
  const void *const *from = (const void *const *)services;
  void **to = (void **)&s_services;
  // Reads the struct as a row of pointers, so each member must be a function pointer of that size.
  // A null entry keeps the default.
  for (size_t i = 0; i < sizeof(VnServiceServices) / sizeof(void *); ++i)
    if (from[i])
      to[i] = (void *)from[i];
  return previous;
}

const VnServiceServices *VnServiceDefaultServices() {
  return &DEFAULT_SERVICES;
}
