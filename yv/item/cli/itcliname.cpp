// Name requests of the windows: the cached names, or a fresh build with
// other request flags, a quantity or an extra value.
#include <unordered_set>

#include "base/os/exe/errdump/errassert.h"
#include "yv/item/cli/itcli_internal.h"

using namespace ItemClient;

namespace {

// Items already reported as asked for by name before their details came, so
// that a window asking every frame logs the item once.
struct ShortNameLog {
  const ItemCliContext *context = nullptr;
  std::unordered_set<uint32_t> items;
};
thread_local ShortNameLog t_shortNameLog;

// The item with its details, or null while the server has sent only its
// short record: that has no name yet, and a window may well ask before the
// details arrive.
CItem *Detailed(uint32_t itemId) {
  ItemCliContext *c = Context();
  CItem *item = FindItem(c, itemId);
  ASSERT_MSG(item, "ptr");
  if (item->IsDetailHigh())
    return item;
  ShortNameLog &log = t_shortNameLog;
  if (log.context != c) {
    log.context = c;
    log.items.clear();
  }
  if (log.items.insert(itemId).second)
    Log("ItemCli: name of item %u asked before its details", itemId);
  return nullptr;
}

ItemNameOutput Build(CItem *item, uint32_t requestFlags, uint32_t quantity, uint32_t extra) {
  ItemNameInput in = {item->baseName.c_str(),
                      quantity ? quantity : item->quantity,
                      item->data.type,
                      extra,
                      requestFlags,
                      item->data.flags,
                      item->data.value,
                      item->price,
                      (uint32_t)item->code.size(),
                      item->code.data()};
  ItemNameOutput out;
  Context()->nameBuilder.Build(in, &out);
  return out;
}

// The customizer line and the suffix text, as request flags 0x4 and 0x10
// ask.
void AppendLines(ItemCliContext *c, CItem *item, uint32_t requestFlags) {
  TextWordArray line;
  if ((requestFlags & ITEM_NAME_CUSTOMIZER) && !item->customizer.empty()) {
    if (!c->descResult.empty()) {
      TextAppendCoded(&line, c->descResult.c_str());
      TextAppendId(&line, 2);
    }
    TextAppendIdArgs(&line, 2503, 7u, item->customizer.c_str(), 0u);
    c->descResult = line.Ptr();
  }
  line.SetCount(0);
  if ((requestFlags & ITEM_NAME_SUFFIX_TEXT) && (item->data.flags & ITEM_FLAG_NAME_SUFFIX)) {
    if (!c->descResult.empty()) {
      TextAppendCoded(&line, c->descResult.c_str());
      TextAppendId(&line, 2);
    }
    TextAppendId(&line, 77462);
    c->descResult = line.Ptr();
  }
}

const char16_t *OrNull(const std::u16string &text) {
  return text.empty() ? nullptr : text.c_str();
}

}  // namespace

const char16_t *ItemCliGetName(uint32_t itemId, uint32_t requestFlags, uint32_t quantity) {
  CItem *item = Detailed(itemId);
  if (!item)
    return u"";
  if ((requestFlags & 0x3) == 0x3 && !quantity)
    return item->name.c_str();
  ItemNameOutput out = Build(item, requestFlags, quantity, 0);
  ItemCliContext *c = Context();
  c->nameResult = (requestFlags & ITEM_NAME_PLURAL) ? out.name : out.singularName;
  return c->nameResult.c_str();
}

void ItemCliGetNameTextEx(uint32_t itemId, uint32_t requestFlags, uint32_t quantity,
                          uint32_t extraValue, const char16_t **text,
                          const char16_t **description) {
  CItem *item = Detailed(itemId);
  if (!item) {
    if (text)
      *text = u"";
    if (description)
      *description = nullptr;
    return;
  }
  ItemCliContext *c = Context();
  if ((requestFlags & 0xfd) == 0xfd && !quantity) {
    c->nameResult = (requestFlags & ITEM_NAME_PLURAL) ? item->name : item->singularName;
    c->descResult = item->description;
  } else {
    ItemNameOutput out = Build(item, requestFlags, quantity, extraValue);
    c->nameResult = (requestFlags & ITEM_NAME_PLURAL) ? out.name : out.singularName;
    c->descResult = out.description ? out.description : u"";
  }
  if (text)
    *text = c->nameResult.c_str();
  if (!description) {
    // Without a description the customizer is the answer.
    if ((requestFlags & ITEM_NAME_CUSTOMIZER) && !item->customizer.empty() && text)
      *text = item->customizer.c_str();
    return;
  }
  AppendLines(c, item, requestFlags);
  *description = OrNull(c->descResult);
}

void ItemCliGetNameText(uint32_t itemId, uint32_t requestFlags, uint32_t quantity,
                        const char16_t **text, const char16_t **description) {
  ItemCliGetNameTextEx(itemId, requestFlags, quantity, 0, text, description);
}

const char16_t *ItemCliGetDisplayName(uint32_t itemId, uint32_t requestFlags,
                                      uint32_t extraValue) {
  CItem *item = Detailed(itemId);
  if (!item)
    return nullptr;
  ItemCliContext *c = Context();
  if (!extraValue && (requestFlags & 0xe5) == 0xe5) {
    c->descResult = item->description;
  } else {
    ItemNameOutput out = Build(item, requestFlags, 0, extraValue);
    c->descResult = out.description ? out.description : u"";
  }
  AppendLines(c, item, requestFlags);
  return OrNull(c->descResult);
}
