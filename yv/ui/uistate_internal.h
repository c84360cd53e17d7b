// The defaults of the shell's table that come from modules whose headers
// cannot meet the mission client's in one file.
#pragma once

#include "yv/ui/uistate.h"

void UiShellBindText(UiShellServices *services);
void UiShellBindUrl(UiShellServices *services);
// The game UI's own start-up side: login block, languages, context, districts.
void UiShellBindUi(UiShellServices *services);
