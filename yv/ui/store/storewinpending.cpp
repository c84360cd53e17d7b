// Weak stand-ins until the cart, backdrop and prefetch units land.
#include "yv/ui/store/store.h"

// Weak definitions let the store link before its cart, backdrop and prefetch code exist; a strong
// definition in the same link replaces its weak one without a clash.
#define WEAK __attribute__((weak))
WEAK CStoreCart::CStoreCart() {}
WEAK void CStoreCart::Clear() { entries.SetCount(0); }
// Only currency and discount are taken; the record's codes and prices are not kept.
WEAK void CStoreCart::TakeItemRecord(const StoreItemRecord *r) { currency = r->currency; discount = r->discount; }
WEAK void CStoreCart::TakePurchaseResult(const StorePurchaseRecord *) {}
WEAK void StoreBackdropInit(StoreBackdrop *) {}
WEAK void StoreBackdropOpen(StoreBackdrop *) {}
WEAK void StoreBackdropClose(StoreBackdrop *) {}
WEAK void StoreBackdropSetTarget(StoreBackdrop *, uint32_t, uint32_t) {}
WEAK bool StoreBackdropProc(StoreBackdrop *, const FrameMsgHdr *, void *, void *) { return false; }
WEAK void StoreFilePrefetchCategory(ConstStoreRange) {}
WEAK void StoreFileReset() {}
