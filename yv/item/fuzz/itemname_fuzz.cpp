// Fuzzing entry of the item name builder: any bytes are an item's fields
// and code as the server sends them (type, flags, quantity, value, price,
// the request flags and extra value of a window, then the code words).
// Every index the builder takes from a word must be checked before it
// reads a table: nothing may assert.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "yv/item/itemcode.h"
#include "yv/item/itemname.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 24)
    return 0;
  PropContext *props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(props);
  {
    TextWordArray base;
    TextEncodeIdInto(&base, 900);
    ItemNameInput in = {};
    in.baseName = base.Ptr();
    in.type = data[0] % (ITEM_TYPES + 2);
    in.requestFlags = ByteGetLe16(data + 1);
    in.quantity = ByteGetLe16(data + 3);
    in.itemFlags = ByteGetLe32(data + 5);
    in.value = ByteGetLe32(data + 9);
    in.price = ByteGetLe32(data + 13);
    in.extraValue = ByteGetLe32(data + 17);
    // Words of the code, the terminator after them as the client stores it.
    std::vector<uint32_t> code;
    for (size_t at = 24; at + 4 <= size && code.size() < ITEM_CODE_MAX; at += 4)
      code.push_back(ByteGetLe32(data + at));
    code.push_back(ITEM_CODE_TERMINATOR);
    in.codeCount = (uint32_t)code.size();
    in.code = code.data();
    CItemNameBuilder builder;
    ItemNameOutput out;
    builder.Build(in, &out);
    if (!out.name || !out.singularName)
      abort();
    builder.Build(in, &out);  // buffers kept from the first run
    TextResetScratch();
  }
  PropContextSet(nullptr);
  PropContextDestroy(props);
  return 0;
}
