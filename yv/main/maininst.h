// The installation check at start-up: whether this copy runs as it is,
// the installed copy is started instead, or the install or uninstall
// window runs first. First thread, before the archive is opened.
#pragma once

#include <cstdint>

// True to go on with the start-up, false to stop it. The argument goes on
// to the install window.
bool MainInstCheck(uint32_t argument);
// Set when this program is the installed copy or has its data file beside
// it; the download module's start runs in install mode without it.
bool MainInstIsInstalledCopy();
