// The store base window's own parts, shared by its units and tests.
#pragma once

#include "yv/ui/store/store.h"
