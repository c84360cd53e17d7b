// The mission client's redirect record, bound apart: its header and the
// constant tables' name one thing each their own way.
#pragma once

#include <cstdint>

void LdDefaultRedirectKey(uint8_t key[24]);
