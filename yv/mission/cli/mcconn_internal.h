// What the mission client's other units need of its context module.
#pragma once

#include "yv/mission/cli/mcconn.h"

// The current context and host; both must be installed.
MissionCliContext *MissionCliCurrentContext();
const MissionCliHost *MissionCliHostOf();
