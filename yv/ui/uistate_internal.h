// The defaults of the shell's table that come from the text system and the
// web-address module, whose headers cannot meet the mission client's in one
// file.
#pragma once

#include "yv/ui/uistate.h"

void UiShellBindText(UiShellServices *services);
void UiShellBindUrl(UiShellServices *services);
