// What the cart's unit shares with the file prefetch.
#pragma once

#include "yv/ui/store/store.h"

// The installed cart services (records, region, UI messages).
const StoreCartServices &StoreCartSvc();
