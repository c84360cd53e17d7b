// The store base window: page state machine, children per page and the
// dialogue with the login service.
#include "yv/ui/store/storewin_internal.h"
