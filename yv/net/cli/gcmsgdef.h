// Field words of the login client's message tables.
#pragma once

#include "net/msg/msgchannel.h"

#define GC_U32 MSG_FIELD(MSG_FIELD_INT, 0, 4)
#define GC_U16 MSG_FIELD(MSG_FIELD_INT, 0, 2)
#define GC_U8 MSG_FIELD(MSG_FIELD_INT, 0, 1)
#define GC_BLOCK(n) MSG_FIELD(MSG_FIELD_BLOCK, 0, n)
#define GC_SBLOCK(n) MSG_FIELD(MSG_FIELD_BLOCK_B, 0, n)
#define GC_STR(n) MSG_FIELD(MSG_FIELD_STRING, 1, n)
// A 16-bit count, then at most n bytes (or n 32-bit words).
#define GC_BYTES(n) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 0, n), MSG_FIELD(MSG_FIELD_ARRAY, 0, 0)
#define GC_WORDS(n) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 2, n), MSG_FIELD(MSG_FIELD_ARRAY, 0, 0)
#define GC_GROUP(n) MSG_FIELD(MSG_FIELD_GROUP, 0, n)

#define GC_DEF(name) {name, (uint32_t)(sizeof(name) / sizeof(name[0]))}
#define GC_RECV(name, proc) {name, (uint32_t)(sizeof(name) / sizeof(name[0])), proc}
