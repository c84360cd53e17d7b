// What the status control's units share.
#pragma once

#include "yv/ui/game/gmstatus.h"

// The services installed now.
const GmAgentStatusServices &GmAgentStatusServicesNow();
