/*
 * Fills the caller's 24-byte buffer with the mission client's reconnect key.
 */
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/uierror_internal.h"

void UiErrorReconnectKey(uint8_t key[24]) {
  MissionCliGetReconnectKey(key);
}
