// Between the public socket functions and the back end that fills the
// socket slots of the I/O table.
#pragma once

#include <cstdint>

#include "base/os/exe/exesock.h"

// The procedure types of the socket slots.
typedef uint32_t (*IoSocketConnectSlot)(uint32_t *socketId, const NetAddress *addr,
                                        IoSocketNotifyProc notifyProc, uint32_t unused1,
                                        void *param, const void *data, uint32_t bytes,
                                        uint32_t unused2, uint32_t unused3,
                                        uint32_t sendBufferSize, uint32_t recvBufferSize);
typedef void (*IoSocketCancelConnectSlot)(IoSocketNotifyProc notifyProc, uint32_t socketId);
typedef uint32_t (*IoSocketSendSlot)(IoSocket *socket, const void *data, uint32_t bytes);
typedef uint32_t (*IoSocketSendNotifySlot)(IoSocket *socket, const void *data, uint32_t bytes,
                                           void *param);
typedef void (*IoSocketDisconnectSlot)(IoSocket *socket, bool postClose);
typedef void (*IoSocketDeleteSlot)(IoSocket *socket);
typedef void (*IoSocketSetNagleSlot)(IoSocket *socket, uint32_t value);

// Inspection of the back end's socket objects, for tests. Select message
// ids repeat every 16,384 sockets.
uint32_t IoSocketGetSelectId(const IoSocket *socket);
int IoSocketGetSystemSocket(const IoSocket *socket);
