// The preview doll's services as installed (charcreatefiles.cpp).
#pragma once

#include "yv/ui/game/charcreate/charcreatedoll.h"

const CrDollServices &CrDollGetServices();
