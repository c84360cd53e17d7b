// The message layer's slot of the property context: the message connections
// of the context by player id.
#pragma once

#include <cstdint>

struct MsgConn;

// Creator and destroyer of the property slot (the destroyer accepts null).
void *MsgPropCreate();
void MsgPropDestroy(void *object);

// The connection leaves the current context's table.
void MsgPropRemoveConn(MsgConn *msgConn, uint32_t playerId);
