/*
 * Forwards the loading screen's default redirect-key request to the mission client.
 */
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/loading/ldframe_internal.h"

void LdDefaultRedirectKey(uint8_t key[24]) {
  MissionCliGetRedirectKey(key);
}
