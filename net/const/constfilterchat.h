// The chat filter: masks filtered words with hyphens, in place.
#pragma once

#include <cstdint>

// Filter levels 1 to 3 mask; any other level leaves the text alone.
void ChatFilterApply(char16_t *text, uint32_t level);
