// The mission client's reconnect record, bound apart: its header and the
// constant tables' name one thing each their own way.
#pragma once

#include <cstdint>

void UiErrorReconnectKey(uint8_t key[24]);
