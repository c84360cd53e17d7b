"""The game server of agentpeer.py, sending character messages too.

    charpeer.py KEYS PRIVATE < script.json

Runs agentpeer.py's game server (gcpeer.py's steps and script) with the
character messages a short game needs added to its tables: players, chat,
skill bars and recharge, statistics. The layouts are written from the
protocol's description, apart from the client's own tables.

A send step's field may be a coded string, {"coded": [segment, ...]} with
"from" and "to" to send a slice of its words (the server cuts a chat line
anywhere); a segment is [text id, [[kind, value], ...]], kinds 7 to 9
carrying a literal and the others a number. A step
{"op": "coded", "name": ..., "coded": [...]} reports the words of a coded
string, {"coded": name, "words": [...]}, for the test to expect.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agentpeer  # noqa: E402
import gcpeer  # noqa: E402
from gcpeer import U8, U16, U32, count_words, string  # noqa: E402
import msgpeer  # noqa: E402
from msgpeer import report  # noqa: E402

AGENT = 0x10  # an agent id: 4 bytes on the wire

CHAR_SEND = {
    88: [U32, string(32)],                                  # player, name
    89: [U32, AGENT, U32, U8, U32, U32, string(32)],        # player, agent, appearance, level,
                                                            # flags, unused, name
    90: [U32],                                              # player
    93: [string(122)],                                      # coded text fragment
    94: [U16, U8],                                          # sender player, channel
    97: [U16, U8],                                          # sender player, channel
    218: [AGENT, U8, U16, U32],                             # agent, hot key, skill, copy
    219: [AGENT] + count_words(8) + count_words(8) + [U8],  # agent, skills, copies, create
    230: [AGENT, U16, U32, U32],                           # agent, skill, copy, seconds
    231: [AGENT, U16, U32],                                 # agent, skill, copy
    232: [AGENT, U16, U32],
    234: [U32] * 15,                                        # the fifteen statistics
    239: [U32, U32],                                        # stat, delta
    240: [U32, U32],                                        # bits, mask
}

# Coded-string words.
TERM_FINAL = 0
TERM_INTERMEDIATE = 1
CONCAT_CODED = 2
WORD_VALUE_BASE = 256
WORD_BIT_MORE = 0x8000
DIGIT = 32512


def number_words(value):
    """A number in base 32,512, most significant digit first; every word
    but the last carries the continuation bit."""
    digits = []
    while True:
        digits.append(value % DIGIT)
        value //= DIGIT
        if not value:
            break
    digits.reverse()
    return [d + WORD_VALUE_BASE + (WORD_BIT_MORE if i < len(digits) - 1 else 0)
            for i, d in enumerate(digits)]


def literal_words(text):
    out = []
    for ch in text:
        if ch in "[]\\":
            out.append(ord("\\"))
        out.append(ord(ch))
    return out + [TERM_INTERMEDIATE]


def coded_words(segments):
    """The words of a coded string, its final terminator included."""
    out = []
    for segment in segments:
        text_id, params = segment[0], segment[1] if len(segment) > 1 else []
        if out:
            out.append(CONCAT_CODED)
        out += number_words(text_id)
        for kind, value in params:
            out.append(WORD_VALUE_BASE + kind)
            out += literal_words(value) if 7 <= kind <= 9 else number_words(value)
    return out + [TERM_FINAL]


def encode_fields(words, values):
    """agentpeer.py's values (floats as their bits, negative integers in
    two's complement), coded strings as text, and a list's entries as a
    list of integers in place of their hex bytes."""
    out = []
    size = 4
    for w, v in zip(words, values):
        t, index, count = msgpeer.field_type(w)
        if isinstance(v, dict) and "coded" in v:
            words_ = coded_words(v["coded"])[:-1]
            words_ = words_[v.get("from", 0):v.get("to", len(words_))]
            out.append("".join(chr(x) for x in words_))
        elif t == 11:
            size = 1 << index
            out.append(v)
        elif t in (6, 10) and isinstance(v, list):
            out.append(b"".join(agentpeer.word(x, size).to_bytes(size, "little") for x in v).hex())
        elif isinstance(v, str):
            out.append(v)
        elif isinstance(v, list):
            out.append([agentpeer.word(x, 4) for x in v])
        else:
            out.append(agentpeer.word(v, count if t in (4, 8) else 4))
    return msgpeer.encode_fields(words, out + values[len(words):])


class CharPeer(gcpeer.ScriptPeer):
    """gcpeer.py's server with the coded-string report step."""

    def step(self, step):
        if step["op"] == "coded":
            report(coded=step["name"], words=coded_words(step["coded"]))
            return True
        return super().step(step)


if __name__ == "__main__":
    gcpeer.GAME_SEND.update(agentpeer.AGENT_SEND)
    gcpeer.GAME_SEND.update(CHAR_SEND)
    gcpeer.GAME_RECV.update(agentpeer.AGENT_RECV)
    gcpeer.encode_fields = encode_fields
    gcpeer.ScriptPeer = CharPeer
    sys.exit(gcpeer.main())
