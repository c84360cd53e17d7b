// Field words of the character message descriptions and the two tables.
#pragma once

#include <cstdint>

#include "net/msg/msgchannel.h"

// The field words this message set uses.
#define CF_ID 0x10u                            // 32-bit id (agents)
#define CF_BYTE 0x104u                         // 1 byte in a 32-bit slot
#define CF_WORD 0x204u                         // 2 bytes in a 32-bit slot
#define CF_DWORD 0x404u                        // 4 bytes
#define CF_POINT 0x12u                         // two floats
#define CF_POINT3 0x3u                         // three floats
#define CF_TEXT(n) (((n) << 8) + 0x17u)        // n characters reserved
#define CF_DWORDS(m) (((m) << 8) + 0x2bu), 0x6u  // count, then m words
#define CF_BYTES(m) (((m) << 8) + 0x0bu), 0x6u   // count, then m bytes
#define CF_REPEAT(m) (((m) << 8) + 0x0cu)      // count, then m copies

extern const MsgSendDef g_charMsgSendTable[];
extern const MsgRecvDef g_charMsgRecvTable[];
