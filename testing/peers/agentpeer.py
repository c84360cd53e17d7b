"""The game server of gcpeer.py, sending the agent messages too.

    agentpeer.py KEYS PRIVATE < script.json

Runs gcpeer.py's game server (its steps and its script) with the agent
messages added to its tables: 31 to 48 from the server, and the clock stall
reports 11 and 12 (no fields) from the client. A send step's value written
with a decimal point (100.0) goes as the bit pattern of a 32-bit float, in
a float field as in an integer field that carries one (the radii of 33);
a negative integer goes in two's complement of its field's width.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gcpeer  # noqa: E402
import msgpeer  # noqa: E402

U32 = 0x404
U16 = 0x204
U8 = 0x104
F32 = 0x1
F32B = 0x21
XY = 0x2
XYB = 0x12

AGENT_SEND = {
    31: [U32],  # elapsed ms
    32: [U32],  # time
    # agent, instance, definition, flags, position, plane, facing, facing
    # mode, max speed, move speed, bounding radius, team token, team radius,
    # movement end, rotation end, snapshot time, detour count, velocity,
    # target, target plane, target agent, segment point, segment plane
    33: [U32, U32, U8, U8, XYB, U16, XY, U8, F32B, F32, U32, U32, U32, U32, U32, U32, U32,
         XY, XYB, U16, U32, XYB, U16],
    34: [U32],
    35: [U32, U32],
    36: [U32, U32],  # agent, position checksum
    37: [U32, U32],
    38: [U32, XY, U8],
    39: [U32, U8],
    40: [U32, F32B],
    41: [U32],
    42: [U32, XYB, U16, U16],  # agent, point, plane, current plane
    43: [U32, XYB, U16, U16, U32],
    44: [U32, F32, U8],
    45: [U32, XYB, U16],
    46: [U32],
    47: [U32, U32, U32],  # agent, angle and rate as float bits
    48: [U32, U32],
}
AGENT_RECV = {11: [], 12: []}


def word(value, width):
    if isinstance(value, float):
        return struct.unpack("<I", struct.pack("<f", value))[0]
    return value & ((1 << (8 * width)) - 1)


def encode_fields(words, values):
    out = []
    for w, v in zip(words, values):
        t, _, count = msgpeer.field_type(w)
        width = count if t in (4, 8) else 4
        out.append([word(x, width) for x in v] if isinstance(v, list) else word(v, width))
    return msgpeer.encode_fields(words, out + values[len(words):])


if __name__ == "__main__":
    gcpeer.GAME_SEND.update(AGENT_SEND)
    gcpeer.GAME_RECV.update(AGENT_RECV)
    gcpeer.encode_fields = encode_fields
    sys.exit(gcpeer.main())
