// The shopping cart: entries, availability, the primary entry, discounts
// and the region's variants.
#include "base/os/exe/errdump/errassert.h"
#include "engine/text/text.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/store/store.h"
#include "yv/ui/store/storecart_internal.h"

namespace {

// The initialisers are positional and must follow the member order of StoreCartServices.
const StoreCartServices DEFAULT_SERVICES = {
    ConstStoreGet,
    ConstStoreGetCategory,
    GcGetAccountTerritory,
    TextGetLanguage,
    FrameBroadcastMessage,
};
// Never null, because StoreCartSetServices turns null into the defaults; Svc can therefore
// dereference it unchecked.
const StoreCartServices *s_services = &DEFAULT_SERVICES;

const StoreCartServices &Svc() {
  return *s_services;
}

// The account-slot records; the first present in this order leads the cart.
const uint32_t PRIMARY_ORDER[] = {14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36};

// Records whose availability rests on others; tested again after a removal.
const uint32_t DEPENDENT_ORDER[] = {87, 88, 89, 84, 80, 85, 81, 82, 86, 83, 74, 75, 76,
                                    77, 78, 79, 73, 71, 72, 70, 68, 69, 61, 58, 59, 60,
                                    62, 19, 56, 17, 49, 50, 51, 52, 53, 55, 57};

// Must name the same records as PRIMARY_ORDER. One that passes here but is missing there could
// never be found by FirstPrimaryPresent.
bool IsPrimary(uint32_t index) {
  return (index >= 7 && index <= 12) || index == 14 || (index >= 31 && index <= 36);
}

// The records on sale: all but 20 to 26, 30 and 84 to 86.
bool IsOnSale(uint32_t index) {
  // An index past the last record also counts as on sale, which is why IsListed tests the range
  // first.
  return !((index >= 20 && index <= 26) || index == 30 || (index >= 84 && index <= 86));
}

// The number itself travels in the pointer, so a receiver must not dereference it. Quantity and
// remap messages differ: they pass the address of a StoreCartPair.
void *Arg(uint32_t value) {
  return (void *)(uintptr_t)value;
}

// The process-wide price rows, by table, record and currency.
float s_prices[STORE_PRICE_TABLES][STORE_RECORDS][NET_SHOP_CURS];

}  // namespace

// Keeps the pointer, not a copy, so the table must outlive its use. Null goes back to the
// defaults, and the result lets a caller restore what was there.
const StoreCartServices *StoreCartSetServices(const StoreCartServices *services) {
  const StoreCartServices *previous = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const StoreCartServices *StoreCartDefaultServices() {
  return &DEFAULT_SERVICES;
}

const StoreCartServices &StoreCartSvc() {
  return *s_services;
}

// ---- Records ----------------------------------------------------------------------

uint32_t StoreRecordIndex(const ConstStore *record) {
  // The index is the distance from record 0, so the record must lie in the same contiguous array
  // that the installed services return.
  return (uint32_t)(record - Svc().recordGet(0));
}

uint32_t StoreRecordMaxQuantity(const ConstStore *record) {
  // A maximum of 0 marks a record that cannot be ordered: IsListed leaves it out and SetQuantity
  // clamps it to 0.
  return record->reserved[0];
}

uint32_t StoreRecordPriceClass(const ConstStore *record) {
  // Class 0 fits every region; other classes must equal StoreRegionPriceClass.
  return record->words[STORE_WORD_PRICE_CLASS];
}

uint32_t StoreRecordFile(const ConstStore *record, uint32_t which) {
  ASSERT(which < STORE_RECORD_FILES);
  return record->words[STORE_WORD_FILE_A + which];
}

uint32_t StoreRegionPriceClass() {
  return ConstStoreGetRegionPriceClass(Svc().accountTerritory(), Svc().textLanguage());
}

// Regional variants of a product share a code: records 0 to 5 all have code 1. The fallback 31
// appears nowhere in the table, so an index out of range matches no record.
uint32_t StoreGetProductCode(uint32_t index) {
  static const uint8_t CODES[STORE_RECORDS] = {
      1,  1,  1,  1,  1,  1,  15, 2,  2,  2,  2,  2,  2,  16, 13, 17, 23, 21, 32, 3,
      4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 22, 18, 18, 18, 18, 18, 18, 19, 19, 19,
      19, 19, 19, 20, 20, 20, 20, 20, 20, 24, 25, 26, 27, 28, 29, 30, 33, 35, 38, 39,
      36, 37, 41, 40, 42, 43, 44, 45, 46, 47, 48, 50, 49, 51, 52, 53, 54, 55, 56, 57,
      59, 61, 62, 64, 58, 60, 63, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75, 74, 76, 77};
  return index < STORE_RECORDS ? CODES[index] : 31;
}

// ---- The cart ----------------------------------------------------------------------

CStoreCart::CStoreCart() = default;

// Returns a position in entries, not a record index. It holds only until the next removal, which
// can move the last entry.
uint32_t CStoreCart::IndexOf(uint32_t index) const {
  for (uint32_t i = 0; i < entries.Count(); ++i) {
    if (StoreRecordIndex(entries[i].record) == index)
      return i;
  }
  return (uint32_t)-1;
}

// 0 can mean absent or present with quantity 0, since SetQuantity keeps such an entry; IndexOf
// tells them apart.
uint32_t CStoreCart::QuantityOf(uint32_t index) const {
  const uint32_t position = IndexOf(index);
  return position == (uint32_t)-1 ? 0 : entries[position].quantity;
}

namespace {

uint32_t Units(const CStoreCart &cart) {
  uint32_t units = 0;
  for (uint32_t i = 0; i < cart.entries.Count(); ++i)
    units += cart.entries[i].quantity;
  return units;
}

// Skipping the current primary entry finds the next one in the order; STORE_ENTRY_NONE skips
// nothing.
uint32_t FirstPrimaryPresent(const CStoreCart &cart, uint32_t skip) {
  for (uint32_t index : PRIMARY_ORDER) {
    if (index != skip && cart.IndexOf(index) != (uint32_t)-1)
      return index;
  }
  return STORE_ENTRY_NONE;
}

// The entry goes and the primary entry is chosen anew before the broadcast, so receivers see the
// cart as it now stands. The index is passed in because the entry can no longer supply it.
void RemoveAt(CStoreCart *cart, uint32_t position, uint32_t index) {
  cart->entries.DeleteUnordered(position);
  if (cart->primaryEntry == index)
    cart->primaryEntry = FirstPrimaryPresent(*cart, STORE_ENTRY_NONE);
  Svc().broadcast(STORE_MSG_CART_REMOVED, Arg(index), nullptr);
  // A record that needed the removed one may no longer stay.
  for (uint32_t dependent : DEPENDENT_ORDER) {
    // Looked up anew each time, because a removal in this loop, or in the recursion below, shifts
    // positions.
    const uint32_t at = cart->IndexOf(dependent);
    if (at == (uint32_t)-1)
      continue;
    // Availability gives one of three answers, so only STORE_CART_FULL drops the dependent; one at
    // its own maximum stays. Each recursion removes an entry, so it ends.
    const uint32_t availability = cart->Availability(dependent);
    if (availability != STORE_AVAILABLE && availability != STORE_NO_FURTHER_UNIT)
      RemoveAt(cart, at, dependent);
  }
}

}  // namespace

// Does not consult Availability, so the limits hold only if the caller asks it first.
void CStoreCart::Add(uint32_t index) {
  const uint32_t position = IndexOf(index);
  if (position != (uint32_t)-1) {
    // The pair carries the quantity after the increment. It lives on the stack, so its address is
    // good only during the broadcast.
    StoreCartPair pair = {index, ++entries[position].quantity};
    Svc().broadcast(STORE_MSG_CART_QUANTITY, &pair, nullptr);
    return;
  }
  entries.Add({Svc().recordGet(index), 1});
  // The entry must already be in the cart for the search to see it. With 7 present, adding 14
  // makes 14 primary; adding 31 after that changes nothing.
  if (IsPrimary(index))
    primaryEntry = primaryEntry == STORE_ENTRY_NONE ? index : FirstPrimaryPresent(*this, STORE_ENTRY_NONE);
  Svc().broadcast(STORE_MSG_CART_ADDED, Arg(index), nullptr);
}

void CStoreCart::Remove(uint32_t index) {
  const uint32_t position = IndexOf(index);
  ASSERT_MSG(position != (uint32_t)-1, "index != (unsigned)-1");
  if (position == (uint32_t)-1)
    return;
  RemoveAt(this, position, index);
}

// Unlike RemoveAt, this announces each entry while it is still in the cart. The final -1 goes out
// once the cart is empty, but before primaryEntry is reset.
void CStoreCart::Clear() {
  for (uint32_t i = 0; i < entries.Count(); ++i)
    Svc().broadcast(STORE_MSG_CART_REMOVED, Arg(StoreRecordIndex(entries[i].record)), nullptr);
  entries.Clear();
  Svc().broadcast(STORE_MSG_CART_REMOVED, Arg((uint32_t)-1), nullptr);
  // Only a cart that had a primary entry, and for which no payment was recorded, moves to discount
  // class 2.
  if (primaryEntry != STORE_ENTRY_NONE) {
    primaryEntry = STORE_ENTRY_NONE;
    if (!purchased)
      discount = 2;
  }
}

void CStoreCart::SetQuantity(uint32_t index, uint32_t n) {
  const uint32_t position = IndexOf(index);
  ASSERT_MSG(position != (uint32_t)-1, "index != (unsigned)-1");
  if (position == (uint32_t)-1)
    return;
  // An off-sale record gets a limit of 0. Asking for 9 of a record with maximum 2 stores 2, and
  // the broadcast carries the stored value.
  const uint32_t most = IsOnSale(index) ? StoreRecordMaxQuantity(entries[position].record) : 0;
  entries[position].quantity = n < most ? n : most;
  StoreCartPair pair = {index, entries[position].quantity};
  Svc().broadcast(STORE_MSG_CART_QUANTITY, &pair, nullptr);
}

uint32_t CStoreCart::Availability(uint32_t index) const {
  // Tested before the sale list, so a full cart gives this answer for any record.
  if (Units(*this) > STORE_CART_MOST_UNITS)
    return STORE_CART_FULL;
  if (!IsOnSale(index))
    return STORE_NO_FURTHER_UNIT;
  // Add can pass the maximum, so the difference is signed: 2 - 3 gives -1 and not a huge unsigned
  // count.
  const int64_t left =
      (int64_t)StoreRecordMaxQuantity(Svc().recordGet(index)) - (int64_t)QuantityOf(index);
  return left > 0 ? STORE_AVAILABLE : STORE_NO_FURTHER_UNIT;
}

// The entry lists offer the records on sale that an order may hold and
// that the region buys, so that one product shows once, in its region's variant.
bool CStoreCart::IsListed(uint32_t index) const {
  if (index >= STORE_RECORDS || !IsOnSale(index))
    return false;
  const ConstStore *record = Svc().recordGet(index);
  const uint32_t priceClass = StoreRecordPriceClass(record);
  return StoreRecordMaxQuantity(record) > 0 &&
         (priceClass == 0 || priceClass == StoreRegionPriceClass());
}

bool CStoreCart::IsDiscounted(uint32_t index, bool forPrice) const {
  if (IsPrimary(index)) {
    if (HasFlag(0x10))
      return true;
    if (!HasFlag(0x4))
      return false;
    // Without forPrice the question is only whether such records are discounted at all, whatever
    // the cart holds.
    if (!forPrice)
      return true;
    if (discount == 2)
      return index == primaryEntry || primaryEntry == STORE_ENTRY_NONE;
    if (index == primaryEntry)
      return false;
    // With 9, 7 and 31 in the cart, 7 is primary and pays in full, so 9 is found here and gets the
    // discount.
    const uint32_t first = FirstPrimaryPresent(*this, primaryEntry);
    if (first != STORE_ENTRY_NONE)
      return first == index;
    // No second primary record is in the cart yet, so any other one would be the second and is
    // discounted. An empty cart discounts none.
    return primaryEntry != STORE_ENTRY_NONE;
  }
  switch (index) {
    case 17:
    case 63: return HasFlag(0x10);
    case 19: return HasFlag(0x2000);
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 87: return HasFlag(0x800);
    case 61: return HasFlag(0x8) || HasFlag(0x2000);
    case 70:
    case 79:
    case 98: return HasFlag(0x1000);
    default: return false;
  }
}

void CStoreCart::SetPhoneEntry(uint32_t index) {
  phoneEntry = index;
  Svc().broadcast(STORE_MSG_PAY_BY_PHONE, Arg(index), nullptr);
}

void CStoreCart::RemapRegion() {
  const uint32_t region = StoreRegionPriceClass();
  // Only the first entry is compared; if it already fits, the rest are left alone and no message
  // goes out. An empty cart still sends the final one.
  if (entries.Count() && StoreRecordPriceClass(entries[0].record) == region)
    return;
  for (uint32_t i = 0; i < entries.Count(); ++i) {
    const ConstStore *old = entries[i].record;
    const uint32_t oldIndex = StoreRecordIndex(old);
    const uint32_t code = StoreGetProductCode(oldIndex);
    const ConstStoreRange range = Svc().categoryGet(old->category);
    for (const ConstStore *const *row = range.first; row < range.last; ++row) {
      const uint32_t newIndex = StoreRecordIndex(*row);
      const uint32_t priceClass = StoreRecordPriceClass(*row);
      // The first row of the category with the same code and a fitting class wins. If none fits,
      // the entry stays as it is, without a message.
      if (StoreGetProductCode(newIndex) != code || (priceClass != region && priceClass != 0))
        continue;
      // The quantity is kept. Two variants of one product can end up as two entries with the same
      // record; they are not merged.
      entries[i].record = *row;
      if (primaryEntry == oldIndex)
        primaryEntry = newIndex;
      StoreCartPair pair = {oldIndex, newIndex};
      Svc().broadcast(STORE_MSG_CART_REMAPPED, &pair, nullptr);
      break;
    }
  }
  Svc().broadcast(STORE_MSG_CART_REMAP_DONE, nullptr, nullptr);
}

// ---- Prices -----------------------------------------------------------------------

float CStoreCart::RegularPrice(float price) const {
  // Looks up the full price behind a reduced one by exact float comparison, so a recomputed price
  // that differs in the last bit gives 0. The currency matters: 4.49 gives 8.99 in currency 2 but
  // 5.99 in currency 3.
  switch (currency) {
    case 2:
      if (price == 4.49f || price == 6.74f)
        return 8.99f;
      return 0;
    case 3:
      if (price == 2.99f || price == 4.49f)
        return 5.99f;
      return 0;
    case 0:
    case 1:
      if (price == 4.95f)
        return 9.95f;
      if (price == 4.99f || price == 7.49f)
        return 9.99f;
      return 0;
    default: return 0;
  }
}

void CStoreCart::GetPriceRow(uint32_t index, float out[NET_SHOP_CURS]) const {
  StoreGetPriceRow(0, index, out);
}

void CStoreCart::GetHalfPriceRow(uint32_t index, float out[NET_SHOP_CURS]) const {
  StoreGetPriceRow(0, index, out);
  for (uint32_t k = 0; k < NET_SHOP_CURS; ++k)
    out[k] *= 0.5f;
}

void StoreGetPriceRow(uint32_t table, uint32_t index, float out[NET_SHOP_CURS]) {
  ASSERT(table < STORE_PRICE_TABLES && index < STORE_RECORDS);
  for (uint32_t k = 0; k < NET_SHOP_CURS; ++k)
    out[k] = s_prices[table][index][k];
}

void CStoreCart::TakeItemRecord(const StoreItemRecord *record) {
  currency = record->currency;
  // Only table 0 is emptied; tables 1 and 2 keep their rows for codes the new record does not
  // name.
  for (auto &row : s_prices[0])
    for (float &price : row)
      price = 0;
  const uint32_t count = record->itemCount < STORE_SHOP_CODES ? record->itemCount : STORE_SHOP_CODES;
  for (uint32_t i = 0; i < count; ++i) {
    // No break after a match, because one code fills the rows of all its regional variants.
    for (uint32_t j = 0; j < STORE_RECORDS; ++j) {
      if (StoreGetProductCode(j) != record->itemCode[i])
        continue;
      for (uint32_t k = 0; k < NET_SHOP_CURS; ++k) {
        // The source is indexed by currency then item, the table by record then currency. Table 1
        // takes priceC and table 2 priceB.
        s_prices[0][j][k] = record->priceA[k][i];
        s_prices[1][j][k] = record->priceC[k][i];
        s_prices[2][j][k] = record->priceB[k][i];
      }
    }
  }
  discount = record->discount;
}

// Word 6 holds the bits of a float. Zero, negative and NaN amounts leave purchased as it was, and
// nothing here resets it.
void CStoreCart::TakePurchaseResult(const StorePurchaseRecord *record) {
  float amount;
  static_assert(sizeof(amount) == sizeof(record->words[6]));
  __builtin_memcpy(&amount, &record->words[6], sizeof(amount));
  if (amount > 0)
    purchased = 1;
}
