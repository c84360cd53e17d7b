// The order of the character list: by name, by the player's own order kept
// in "SlotOrder", or PvP characters first.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/str.h"
#include "yv/pref/prapi.h"
#include "yv/ui/char/charselect.h"

namespace {

constexpr uint32_t PREF_STRING_SLOT_ORDER = 1;

bool IsEmpty(const CharListEntry &entry) {
  return !entry.info.name[0];
}

bool NameBefore(const CharListEntry &a, const CharListEntry &b) {
  return StrCmp(a.info.name, b.info.name) < 0;
}

}  // namespace

bool CharSelectApplyOrder(TArray<CharListEntry> *list, const uint8_t *order, uint32_t orderBytes) {
  uint32_t count = list->Count();
  TArray<uint8_t> seen;
  seen.SetCount(count);
  seen.ZeroRange(0, count);
  bool damaged = false;
  uint32_t used = std::min(orderBytes, count);
  for (uint32_t p = 0; p < used; ++p) {
    uint32_t idx = (uint32_t)order[p] - 1;  // a zero byte wraps out of range
    if (idx < count && !seen[idx]) {
      (*list)[p].index = (int32_t)idx;
      seen[idx] = 1;
    } else {
      damaged = true;
    }
  }
  // A stored order shorter than the list places the rest silently: new
  // characters and empty slots take the free positions in turn.
  uint32_t cursor = 0;
  for (uint32_t i = 0; i < count; ++i) {
    CharListEntry &entry = (*list)[i];
    if (entry.index != -1)
      continue;
    while (cursor < count && seen[cursor])
      ++cursor;
    ASSERT_MSG(cursor < count, "cursor < characterList.Count()");
    entry.index = (int32_t)cursor;
    seen[cursor] = 1;
  }
  return damaged;
}

void CharSelectSaveOrder(const TArray<CharListEntry> &list, TArray<uint8_t> *order) {
  uint32_t count = list.Count();
  uint32_t bytes = count + (count & 1) + 2;
  order->SetCount(bytes);
  order->ZeroRange(0, bytes);
  for (uint32_t i = 0; i < count; ++i) {
    const CharListEntry &entry = list.Ptr()[i];
    if (IsEmpty(entry))
      break;
    ASSERT_MSG(entry.index >= 0 && (uint32_t)entry.index <= count,
               "characterList[slotIndex].index <= characterList.Count()");
    // A position that does not fit a byte is left for the repair to place.
    (*order)[i] = entry.index < 255 ? (uint8_t)(entry.index + 1) : 0xff;
  }
}

void CharSelectOrderWithout(TArray<CharListEntry> *list, const char16_t *name,
                            const uint8_t *order, uint32_t orderBytes, TArray<uint8_t> *saved) {
  CharSelectApplyOrder(list, order, orderBytes);
  for (uint32_t i = 0; i < list->Count(); ++i) {
    if (!StrCmp((*list)[i].info.name, name)) {
      list->DeleteOrdered(i);
      break;
    }
  }
  CharSelectSaveOrder(*list, saved);
}

// The bytes ride in the UTF-16 preference two to a unit, low byte first;
// the zero bytes at the end make its terminator.
void CharSelectReadOrderPref(TArray<uint8_t> *order) {
  order->Clear();
  const char16_t *text = PrefGetString(PREF_STRING_SLOT_ORDER);
  if (!text)
    return;
  for (uint32_t i = 0; i < PREF_STRING_CHARS && text[i]; ++i) {
    uint8_t pair[2];
    BytePutLe16(pair, text[i]);
    if (!pair[0])
      return;
    order->Add(pair[0]);
    if (!pair[1])
      return;
    order->Add(pair[1]);
  }
}

void CharSelectWriteOrderPref(const TArray<uint8_t> &order) {
  char16_t text[PREF_STRING_CHARS] = {};
  uint32_t units = std::min<uint32_t>(order.Count() / 2, PREF_STRING_CHARS - 1);
  for (uint32_t i = 0; i < units; ++i)
    text[i] = ByteGetLe16(order.Ptr() + 2 * i);
  PrefSetString(PREF_STRING_SLOT_ORDER, text);
}

void CharSelectSortByName(TArray<CharListEntry> *list) {
  std::stable_sort(list->Ptr(), list->Term(), NameBefore);
}

void CharSelectSortByIndex(TArray<CharListEntry> *list) {
  std::stable_sort(list->Ptr(), list->Term(),
                   [](const CharListEntry &a, const CharListEntry &b) { return a.index < b.index; });
}

void CharSelectSortPvpFirst(TArray<CharListEntry> *list, CharSelectPvpProc pvpOf) {
  // A group per entry, compared before the names: a total order, so that
  // an unreadable summary cannot make the comparison disagree with itself.
  auto group = [pvpOf](const CharListEntry &e) {
    if (IsEmpty(e))
      return 3;
    switch (pvpOf(e.info)) {
      case 1:
        return 0;
      case 0:
        return 1;
      default:
        return 2;
    }
  };
  std::stable_sort(list->Ptr(), list->Term(),
                   [&group](const CharListEntry &a, const CharListEntry &b) {
                     int ga = group(a), gb = group(b);
                     if (ga != gb)
                       return ga < gb;
                     return ga < 2 && NameBefore(a, b);
                   });
}
