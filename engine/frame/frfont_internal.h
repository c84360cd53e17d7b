// The font table's reset, for tests: definitions otherwise live for the run.
#pragma once

#include "engine/frame/frfont.h"

// Forgets every definition and cached font; both selectors go back to 0.
void FrameFontClearDefinitions();
