"""The login server of the local run: it answers the client's requests as
they come, rather than following a script, for as long as a player may sit
at the client.

    localpeer.py KEYS PRIVATE < settings.json

Listens on 127.0.0.1, prints "port N", then serves one connection after
another and prints one JSON line per event. The settings:

    {"user_id": hex, "token": hex,      what the account service issued
     "game": port, "game_host": address, the game server a play goes to
                                        (127.0.0.1 unless named)
     "characters": [{"name": ..., "profession": n, "sex": n, "level": n,
                     "chapter": n, "pvp": 0 | 1, "items": [[id, colour, flags]]}],
     "motd": path,                      the message of the day (archive file 10)
     "timeout": seconds, "connections": n}

With "connections" it ends (exit code 0) once that many connections have
closed; without it, when no client comes for the timeout.

A login is admitted when it carries the account service's user id and
token; any other is refused with result 5 and reported. An admitted login
gets the account's character list: each character's summary is packed as the
client stores it (version 6). Playing a character answers with the
character's id and the game server's address. Characters the game server
created (settings "created_file", see localgame.py) join the list. A
character the client deletes (7) leaves the list for as long as this server
runs; the settings and the file of created characters are left as they are,
and every other character keeps its id, which the game server looks up by
its place among all of them. Renaming (42) is refused.

The session names territory 0. When the client's copy of archive file 10
differs from the "motd" file (the CRC-32 it sends), the file follows, stored
as it is; either way the update ends with an empty chunk. A new account
(message 4), the matrix card's answer (50) are answered with success and
reported, and so is an accepted licence version (38).

The store finds the account linked to a store account (a store login is
accepted too) and lists a few items with their prices. An order's subtotal
offers two payment options; a card or phone purchase is accepted with a
reference number, and a phone offer names the country "GB".

The account's contacts (FRIENDS) come with every admitted login, while its
transaction waits: each as a list entry (10) and the friends' statuses
(11), so that the friends window shows them at once. A friend added by name
(26) is accepted; one filed as a friend (category 1) is reported offline at
once and online FRIEND_ONLINE_SECONDS later, so that the friends window
moves him to its online group.
"""

import json
import os
import socket
import struct
import sys
import threading
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gcpeer  # noqa: E402
from gcpeer import U32, block, string  # noqa: E402
from msgpeer import PeerError, ScriptPeer, report  # noqa: E402
from netkeys import Keys  # noqa: E402

# What the client sends besides gcpeer.py's messages: summary (9), delete (7), play
# (10), game server (41) and rename (42).
RECV = dict(gcpeer.LOGIN_RECV)
RECV.update({
    7: [U32, string(20)],
    10: [U32, string(20)],
    41: [U32] * 6,
    42: [U32, string(20), string(20)],
    # A played character's summary, stored as it leaves a map.
    9: [U32, string(20)] + gcpeer.count_bytes(64),
    # The store: shop request, login, item lists (linked, guest), end.
    29: [U32, U32],
    36: [U32, string(64), string(16)],
    39: [U32],
    45: [U32],
    48: [U32],
    26: [U32, U32, string(20), string(20)],
    # The store's payment: phone purchase, phone offer, card purchase.
    51: [U32, U32, U32, U32, string(18)],
    52: [U32, U32, U32],
    54: [U32] * 6 + [block(256)] + [string(n) for n in (32, 64, 64, 28, 4, 4, 12, 8, 32, 28, 64,
                                                        64, 10)]
    + gcpeer.count_words(128) + gcpeer.count_words(128),
})
# A contact list entry (10): transaction, category, user id, friend name;
# a friend's status (11): status, user id, friend name, character name.
SEND = dict(gcpeer.LOGIN_SEND)
SEND.update({10: [U32, U32, block(16), string(20)],
             11: [U32, block(16), string(20), string(20)]})
FRIEND_CATEGORY = 1
FRIEND_IGNORED = 2
FRIEND_ONLINE = 1
FRIEND_OFFLINE = 0
FRIEND_ONLINE_SECONDS = 3
# The account's contacts: category, friend name, status and the character
# played (the friend name when the same). An ignored player has no status.
FRIENDS = [(FRIEND_CATEGORY, "Mira Fenn", FRIEND_ONLINE, "Mira Fenn"),
           (FRIEND_CATEGORY, "Tobin Ash", FRIEND_ONLINE, "Tobin the Tall"),
           (FRIEND_CATEGORY, "Wren Dale", FRIEND_OFFLINE, "Wren Dale"),
           (FRIEND_IGNORED, "Grub Nettle", None, "Grub Nettle")]

# What the store hears besides gcpeer.py's messages: an item of the list
# (product code, three tables of four prices, a text) and the list's end
# (currency, discount).
SEND.update({
    29: [U32, U32, U32],
    35: [U32, U32, gcpeer.block(16), gcpeer.block(16), gcpeer.block(16), string(16)],
    36: [U32, U32, U32, string(4), string(20), string(16)],
})

# The local store's items: product code and its price in each currency;
# the second and third tables carry the same prices. The client's store
# rows sell code 1 as the starter pack, 2 the adventure pack, 23 the
# character slot and 3 the storage chest.
STORE_ITEMS = [(1, 9.99), (2, 19.99), (23, 4.99), (3, 14.99)]
# Prices and totals in one currency (currency 0 shows each price in two and
# cannot show the totals' single amount).
STORE_CURRENCY = 1
STORE_DISCOUNT = 0
# The payment options of every subtotal (card types; -1: no value), the
# first reference number and the phone offer.
STORE_CARD_OPTIONS = [(1, -1), (2, -1)]
STORE_FIRST_REFERENCE = 100001
STORE_PHONE_COUNTRY = "GB"
STORE_PHONE_NUMBER = "0900 555 0100"

REFUSED = 5
# The territory the session names: the login screen's message of the day
# follows it.
SESSION_TERRITORY = 0
# Archive file 10 travels in chunks of at most this many bytes.
CHUNK = 4096
# The territory every answer names, and the version of its licence
# agreement the account has accepted (the client's own table's), so none is
# due. An account without a territory would be one still to be set up, which
# the client sends to its account screen at once.
TERRITORY = 0
LICENCE_ACCEPTED = 17
SUMMARY_VERSION = 6

# Slots of the appearance word: (shift, bits).
APPEARANCE = {
    "sex": (0, 1), "body": (1, 4), "skin": (5, 5), "hair_color": (10, 5),
    "face": (15, 5), "profession": (20, 4), "hair_style": (24, 6), "race": (30, 2),
}


def appearance(character):
    word = 0
    for name, (shift, bits) in APPEARANCE.items():
        word |= (character.get(name, 0) & ((1 << bits) - 1)) << shift
    return word


def summary(character):
    """The packed summary: version, map, place code, appearance, guild hall,
    the bit fields (chapter, level, PvP, secondary profession, extra items),
    the item count, then each item's id, colour and flags."""
    items = character.get("items", [])[:5]
    bits = ((character.get("chapter", 1) & 0xF) | (character.get("level", 1) & 0x1F) << 4
            | (character.get("pvp", 0) & 1) << 9 | (character.get("secondary", 0) & 0xF) << 10)
    out = struct.pack("<HHII16sIB4x", SUMMARY_VERSION, character.get("map", 0),
                      character.get("place", 0x6E657762), appearance(character), bytes(16),
                      bits, len(items))
    for item in items:
        out += struct.pack("<HHB", *item)
    return out


def created_characters(settings):
    """The characters the game server created (localgame.py), one JSON
    record a line in the file "created_file" names; none without one."""
    path = settings.get("created_file")
    if not path or not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def all_characters(settings):
    return settings.get("characters", []) + created_characters(settings)


def listed_characters(settings, deleted):
    """(index among all characters, character) of those not deleted."""
    return [(index, c) for index, c in enumerate(all_characters(settings))
            if c["name"] not in deleted]


def user_guid(name):
    """The user GUID the server gives a contact, made of its name."""
    return zlib.crc32(name.encode("utf-8")).to_bytes(4, "little") * 4


def character_id(index):
    return bytes([0x10 + index] * 16)


def socket_address(host, port):
    """The client's 24-byte socket address of host:port (an IPv4 address)."""
    return (struct.pack("<H", socket.AF_INET) + struct.pack(">H", port) + socket.inet_aton(host)
            + bytes(16))


class Conversation:
    """A server's side of one connection: `talk` says what it does."""

    def serve(self):
        """One connection, until the client closes it."""
        try:
            self.talk()
        except PeerError as error:
            # The client may close its connection at any time.
            if not str(error).startswith("connection closed with 0 "):
                raise
            report(closed=True)


class LocalServer(Conversation):
    def __init__(self, peer, settings):
        self.peer = peer
        self.settings = settings
        # Names of the characters deleted while this server runs.
        self.deleted = set()
        # The friends' timers send beside the loop that answers requests.
        self.sending = threading.Lock()
        self.reference = STORE_FIRST_REFERENCE - 1

    def send(self, mid, fields):
        with self.sending:
            self.peer.send_message(mid, fields)

    def login_reply(self, trans, char_id):
        self.send(17, [trans, TERRITORY, 0, "00" * 8, "00" * 8, "00" * 16, char_id.hex(), 0,
                       0, "", LICENCE_ACCEPTED, 0])

    def address(self, trans, result):
        address = socket_address(self.settings.get("game_host", "127.0.0.1"),
                                 self.settings.get("game", 0))
        self.send(8, [trans, TERRITORY, address.hex(), result])

    def login(self, fields):
        trans, user_id, token, character = fields[0], fields[1], fields[2], fields[3]
        if (user_id != self.settings.get("user_id", "").lower()
                or token != self.settings.get("token", "").lower()):
            report(login="refused")
            self.send(3, [trans, REFUSED])
            return
        report(login="admitted", character=character)
        for index, c in listed_characters(self.settings, self.deleted):
            data = summary(c)
            self.send(7, [trans, character_id(index).hex(), 0, c["name"], len(data), data.hex()])
        self.send_friends(trans)
        self.login_reply(trans, bytes(16))
        self.address(trans, 0)

    def play(self, fields):
        trans, name = fields
        listed = {c["name"]: index for index, c in listed_characters(self.settings, self.deleted)}
        report(play=name)
        if name not in listed:
            self.send(3, [trans, REFUSED])
            return
        self.login_reply(trans, character_id(listed[name]))
        self.address(trans, 0)

    def delete(self, fields):
        trans, name = fields
        listed = [c["name"] for _, c in listed_characters(self.settings, self.deleted)]
        if name not in listed:
            report(delete=name, result="unknown")
            self.send(3, [trans, REFUSED])
            return
        self.deleted.add(name)
        report(delete=name, result="deleted")
        self.send(3, [trans, 0])

    def update_motd(self, client_crc):
        """Archive file 10 as the client needs it: {size, CRC-32, the bytes
        stored as they are} in chunks when its copy differs, then the empty
        chunk that ends the update."""
        path = self.settings.get("motd")
        data = b""
        if path:
            with open(path, "rb") as f:
                data = f.read()
        crc = zlib.crc32(data)
        if data and crc != client_crc:
            update = struct.pack("<II", len(data), crc) + data
            for at in range(0, len(update), CHUNK):
                chunk = update[at:at + CHUNK]
                self.send(23, [len(chunk), chunk.hex()])
        report(motd=len(data) if data and crc != client_crc else 0)
        self.send(23, [0, ""])

    def store_items(self, trans):
        for code, price in STORE_ITEMS:
            prices = struct.pack("<4f", price, price, price, price).hex()
            self.send(35, [trans, code, prices, prices, prices, ""])
        report(store="items", count=len(STORE_ITEMS))
        self.send(29, [trans, STORE_CURRENCY, STORE_DISCOUNT])

    def store_totals(self, trans, reference, amount):
        """Message 30: reference, currency, then the five amounts (the third
        travels with its sign the other way)."""
        def bits(x):
            return struct.unpack("<I", struct.pack("<f", x))[0]
        self.send(30, [trans, 0, reference, STORE_CURRENCY, bits(amount), 0, bits(-0.0), 0,
                       bits(amount)])

    def store_amount(self, codes, quantities):
        prices = dict(STORE_ITEMS)
        return sum(prices.get(c, 0.0) * q for c, q in zip(codes, quantities))

    @staticmethod
    def words(hexdata):
        data = bytes.fromhex(hexdata)
        return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data), 4)]

    def store_subtotal(self, fields):
        trans, codes, quantities = fields[0], self.words(fields[2]), self.words(fields[4])
        amount = self.store_amount(codes, quantities)
        report(store="subtotal", items=len(codes), amount=round(amount, 2))
        values = b"".join((v & 0xFFFFFFFF).to_bytes(4, "little") for _, v in STORE_CARD_OPTIONS)
        types = b"".join(t.to_bytes(4, "little") for t, _ in STORE_CARD_OPTIONS)
        n = len(STORE_CARD_OPTIONS)
        self.send(31, [trans, n, values.hex(), n, types.hex()])
        self.store_totals(trans, 0, amount)
        self.send(3, [trans, 0])

    def store_purchase(self, trans, amount, kind):
        # The card itself travels encrypted and is never looked at here.
        self.reference += 1
        report(store=kind, reference=self.reference)
        self.store_totals(trans, self.reference, amount)
        self.send(3, [trans, 0])

    def send_friends(self, trans):
        """The contact list as entries of the waiting transaction, then the
        friends' statuses."""
        for category, name, _, _ in FRIENDS:
            self.send(10, [trans, category, user_guid(name).hex(), name])
        for _, name, status, character in FRIENDS:
            if status is not None:
                self.send(11, [status, user_guid(name).hex(), name, character])
        report(friends=len(FRIENDS))

    def add_friend(self, fields):
        trans, category, character, name = fields[:4]
        report(add_friend=name, category=category)
        self.send(3, [trans, 0])
        if category != FRIEND_CATEGORY:
            return
        user = user_guid(name)
        self.send(11, [FRIEND_OFFLINE, user.hex(), name, character])
        online = threading.Timer(FRIEND_ONLINE_SECONDS, self.friend_online,
                                 (user, name, character))
        online.daemon = True
        online.start()

    def friend_online(self, user, name, character):
        try:
            self.send(11, [FRIEND_ONLINE, user.hex(), name, character])
            report(friend_online=name)
        except (PeerError, OSError, AttributeError):
            pass  # the client has gone meanwhile

    def talk(self):
        self.peer.stream.take(16)
        report(connected=True)
        self.peer.step({"op": "handshake"})
        while True:
            mid, fields = self.peer.recv_message()
            if mid == 0:
                continue  # keep-alive
            if mid == 13:
                report(logout=True)
                continue
            if mid == 2:
                self.send(1, [77, SESSION_TERRITORY, 0, 0])  # the session
            elif mid == 35:
                self.update_motd(fields[0])
            elif mid == 4:
                report(create_account=fields[3])
                self.send(3, [fields[0], 0])
            elif mid == 38:
                report(licence=fields[0])
            elif mid == 50:
                report(matrix_card=fields[1])
                self.send(3, [fields[0], 0])
            elif mid == 56:
                self.login(fields)
            elif mid == 10:
                self.play(fields)
            elif mid == 41:
                report(game_server=fields[1:])
                self.address(fields[0], 0)
            elif mid in (29, 36):
                report(store="login" if mid == 36 else "request")
                self.send(3, [fields[0], 0])
            elif mid in (39, 48):
                self.store_items(fields[0])
            elif mid == 45:
                report(store="end")
                self.send(3, [fields[0], 0])
            elif mid == 43:
                self.store_subtotal(fields)
            elif mid == 54:
                self.store_purchase(fields[0], self.store_amount(self.words(fields[21]),
                                                                 self.words(fields[23])), "purchase")
            elif mid == 52:
                report(store="phone_offer", product=fields[1], method=fields[2])
                self.send(36, [fields[0], STORE_CURRENCY, 0, STORE_PHONE_COUNTRY,
                               STORE_PHONE_NUMBER, STORE_PHONE_NUMBER])
                self.send(3, [fields[0], 0])
            elif mid == 51:
                prices = dict(STORE_ITEMS)
                self.store_purchase(fields[0], prices.get(fields[1], 0.0), "phone_purchase")
            elif mid == 26:
                self.add_friend(fields)
            elif mid == 7:
                self.delete(fields)
            elif mid == 9:
                report(summary=fields[1])
                self.send(3, [fields[0], 0])
            elif mid == 42:
                report(id=mid, fields=fields)
                self.send(3, [fields[0], REFUSED])  # the local account keeps its names


def serve_connections(peer, server, settings):
    """Serves one client after another ("connections" of them, or for ever);
    a connection that fails is reported and the next one is awaited."""
    left = settings.get("connections")
    while left is None or left > 0:
        try:
            peer.accept()
        except socket.timeout:
            report(error="no client came")
            return 1
        report(accepted=True)
        try:
            server.serve()
        except (PeerError, OSError) as error:
            report(error=str(error))
        finally:
            if peer.conn:
                peer.conn.close()
                peer.conn = None
        if left is not None:
            left -= 1
    return 0


def main():
    settings = json.load(sys.stdin)
    peer = ScriptPeer(Keys(sys.argv[1], sys.argv[2]), RECV, SEND,
                      timeout=float(settings.get("timeout", 3600)))
    return serve_connections(peer, LocalServer(peer, settings), settings)


if __name__ == "__main__":
    sys.exit(main())
