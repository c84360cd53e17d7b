// The item name builder: an item's name (with its quantity), the name of
// one piece and its description, all as coded strings, from the base name,
// type, flags, value and item code. One builder per item client, reused for
// every request; its buffers keep their capacity between runs. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/text/text.h"

enum : uint32_t {
  // Request flags.
  ITEM_NAME_COLORED = 0x1,
  ITEM_NAME_PLURAL = 0x2,
  ITEM_NAME_CUSTOMIZER = 0x4,
  ITEM_NAME_PRICE = 0x8,
  ITEM_NAME_SUFFIX_TEXT = 0x10,
  ITEM_NAME_TYPE_LINE = 0x20,
  ITEM_NAME_TYPE_TEXT = 0x40,
  ITEM_NAME_VALUE_LINE = 0x80,
  ITEM_NAME_SKIP_ATTRIBS = 0x100,
  ITEM_NAME_REQ_COLOR = 0x200,
  ITEM_NAME_COUNTED = 0x400,
  ITEM_NAME_ALL = 0xff,

  ITEM_NAME_TEXT_NONE = 100298,
};

struct ItemNameInput {
  const char16_t *baseName;  // a valid, non-empty coded string
  uint32_t quantity;
  uint32_t type;
  uint32_t extraValue;
  uint32_t requestFlags;
  uint32_t itemFlags;
  uint32_t value;
  uint32_t price;
  uint32_t codeCount;  // words, terminator included
  const uint32_t *code;
};

// Results point into the builder and hold until its next run; null for
// an output not built (the description when every line is empty).
struct ItemNameOutput {
  const char16_t *name;
  const char16_t *singularName;
  const char16_t *description;
};

class CItemNameBuilder {
public:
  CItemNameBuilder();
  ~CItemNameBuilder();
  CItemNameBuilder(const CItemNameBuilder &) = delete;
  CItemNameBuilder &operator=(const CItemNameBuilder &) = delete;

  void Build(const ItemNameInput &in, ItemNameOutput *out);

private:
  struct State;
  std::unique_ptr<State> m_state;
};

// Coded text of a gold amount: 2498 {rest}, 2499 {thousands}, or with both
// 2500 (flag set) or 2501 {thousands, rest}.
const char16_t *ItemFormatGoldInto(TextWordArray *out, uint32_t amount, uint32_t flag);
