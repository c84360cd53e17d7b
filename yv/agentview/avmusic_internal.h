// The battle music's default view of the world: the manager's character
// views.
#pragma once

#include "yv/agentview/avsound.h"

void AvMusicViewsFromManager(uint32_t mask, TArray<AvMusicView> *views);
