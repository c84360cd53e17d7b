"""The comm and trade messages of the game server, for missionpeer.py.

Written from the protocol's description, apart from the client's tables:
what the client sends (99 a chat line; trade requests 0 to 7) and what the
server sends (265 a forward request; trade answers and notices 0 to 9).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gcpeer import U8, U32, string  # noqa: E402

VALUE = 0x10  # a 32-bit value: type 0, index 1

COMM_RECV = {99: [VALUE, string(138)]}  # target agent, line of up to 137 units
COMM_SEND = {265: [U32]}                # slot of the line to forward

TRADE_RECV = {
    0: [U32],       # partner agent
    1: [],          # cancel
    2: [U32, U8],   # add item: item, quantity
    3: [U32],       # offer gold
    4: [],          # accept
    5: [U32, U8],   # remove item: item, quantity
    6: [],          # withdraw gold
    7: [],          # submit offer
}
TRADE_SEND = {
    0: [U32],       # the partner asks for a trade
    1: [U8],        # status of the pending request
    2: [U8, U32],   # status, count
    3: [U32],       # flags
    4: [U32, U8],   # the partner's item, quantity
    5: [U32],       # the asked-for trade is open
    6: [], 7: [], 8: [], 9: [],
}

RECV = {**COMM_RECV, **TRADE_RECV}
SEND = {**COMM_SEND, **TRADE_SEND}
