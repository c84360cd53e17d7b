#include "engine/gr/grmodel.h"
