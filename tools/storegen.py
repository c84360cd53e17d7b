#!/usr/bin/env python3
"""Writes the store window's art, its click and its texts.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids, and a short tone as an MP3 file:

    134737   512 x 128  the store's logo: a gold band with a dark rim
    200552   128 x 128  the pages' panel: a dark blue field, light rim and
                        a soft shadow, drawn as a grid of thirds
    200554   128 x 128  the second panel: the same in green
    200563   256 x 8    the top bar: a gold line fading to the sides
    175330              the click (MP3, a twentieth of a second)
    200700 to 200721    the start page's promotion banners, one per panel,
             256 x 64   drawn at 1024 x 256: a band in the panel's colour
    200722   64 x 64    the promotion button; 200723 its hover state
    200724   32 x 32    behind the start page's headers (its top 32 x 24)
    200725   256 x 128  the skill rows' icon overlays: five 56 x 56 cells,
                        0 the icon's frame, 2 the elite skill's gold frame
    200730 to 200733    the local shop's product pictures: a travel bag,
             256 x 256  a map, a figure and a chest, each on a framed
                        field of its own colour
    16978787 64 x 64    behind the category tabs
    16978798 16 x 16    a cart row's picture: a small gold coin
    16978789 64 x 32    beside the checkout's payment options: a bank card
                        with its magnetic stripe and a gold chip

    storegen.py OUTDIR           writes every file
    storegen.py --list           prints "id width height" per picture
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402
import vendorgen  # noqa: E402

LOGO = 134737
PANEL = 200552
PANEL_2 = 200554
TOP_BAR = 200563
CLICK = 175330
PROMO_BANNER = 200700
PROMO_PANELS = 22
PROMO_BUTTON = 200722
PROMO_BUTTON_HOVER = 200723
START_HEADER = 200724
SKILL_OVERLAY = 200725
PRODUCT = 200730
CATEGORY_TABS = 0x1031363
CART_ROW = 0x103136e
CARD = 0x1031365

# The store's words for the local run, by text id.
TEXTS = {
    33141: "Store",
    37736: "Buy now",
    38537: "Leave the store? The items in your cart are put back.",
    40542: "Prices include any taxes due.",
    40930: "The store is not shown in %str1%; it uses your account's language.",
    41250: "Please wait...",
    41252: "The purchase cannot go on. The store closes.",
    # The catalogue: start page, tabs, navigation bar, cart and details.
    73491: "Welcome to the store",
    73492: "<a=1>See all</a>",
    73493: "Offers",
    73494: "Account upgrades",
    73495: "Game content",
    32943: "Account upgrades",
    32944: "Game content",
    32947: "Cart",
    38536: "Check out",
    38551: "Leave the store",
    40824: "Remove",
    34888: "Quantity",
    32948: "Add to cart",
    71948: "Pay by phone",
    54218: "Skills",
    54242: "No further unit of this item can be bought.",
    80950: "Find out more",
    94066: "New items every season",
    94699: "Half price this week",
    # Prices: currency 2 (with its decimal comma), currency 3, any other,
    # and a reduced price after its regular one.
    34889: "%str1% EUR",
    34891: "%str1% GBP",
    33142: "$%str1%",
    78936: "%str2% (was %str1%)",
    # The checkout: the card and address pages, the payment options the
    # local login server offers (types 1 and 2), the note and the totals.
    40462: "Payment",
    34879: "Name on the card",
    34882: "Card number",
    34884: "Security code",
    43664: "Account holder",
    43663: "Bank",
    43662: "Bank code",
    43665: "Issue number",
    34886: "Expiry date",
    43666: "Start date",
    44249: "No start date",
    34854: "Credit card",
    34855: "Debit card",
    34866: "%str1%",
    36099: "%str1%",
    40461: "Billing address",
    34872: "Address",
    36095: "City",
    40399: "State or province",
    34887: "Postal code",
    36097: "Country",
    36096: "State or province",
    37711: "Check the order, then press Buy now.",
    # The totals by the words of the answer: the local login server sends
    # the order's amount as the subtotal (word 4) and the total (word 8).
    34893: "Discount",
    34885: "Tax",
    34880: "Subtotal",
    34883: "Store credit",
    34881: "Total",
    # The expiry and start month lists.
    1606: "January",
    1607: "February",
    1608: "March",
    1609: "April",
    1610: "May",
    1611: "June",
    1612: "July",
    1613: "August",
    1614: "September",
    1615: "October",
    1616: "November",
    1617: "December",
    # The country list's first item.
    79: "Choose",
    # The confirmation page after a purchase.
    34894: "Thank you. Your order number is %str1%.",
    38394: "Back to the store",
    38393: "Leave the store",
}


def logo():
    c = Canvas(512, 128)
    c.gradient(0, 16, 512, 112, argb(255, 120, 84, 30), argb(255, 60, 38, 12))
    c.frame(0, 16, 512, 112, 3, argb(255, 240, 210, 120), argb(255, 90, 60, 20))
    return c


def panel(field, rim):
    c = Canvas(128, 128)
    # The shadow lies below and to the right, inside the art's outer third.
    c.fill(8, 12, 128, 128, argb(90, 0, 0, 0))
    c.fill(0, 0, 120, 116, field)
    c.frame(0, 0, 120, 116, 2, rim, argb(255, 20, 24, 40))
    return c


def top_bar():
    c = Canvas(256, 8)
    for x in range(256):
        alpha = int(255 * min(1.0, min(x, 255 - x) / 48))
        c.fill(x, 2, x + 1, 6, argb(alpha, 240, 200, 90))
    return c


def banner(k):
    """A band shaded from the panel's hue, a light rim and a bright stripe."""
    c = Canvas(256, 64)
    r, g, b = (40 + 37 * k) % 200, (90 + 53 * k) % 200, (150 + 29 * k) % 200
    c.gradient(0, 0, 256, 64, argb(255, r + 50, g + 50, b + 50), argb(255, r // 3, g // 3, b // 3))
    c.fill(0, 40, 256, 44, argb(200, 250, 230, 160))
    c.frame(0, 0, 256, 64, 2, argb(255, 230, 220, 190), argb(255, 30, 30, 40))
    return c


def button(light):
    c = Canvas(64, 64)
    top = argb(255, 200, 150, 40) if light else argb(255, 150, 110, 30)
    c.gradient(0, 0, 64, 64, top, argb(255, 90, 60, 16))
    c.frame(0, 0, 64, 64, 3, argb(255, 250, 220, 140), argb(255, 60, 40, 10))
    return c


def start_header():
    c = Canvas(32, 32)
    c.gradient(0, 0, 32, 24, argb(200, 60, 70, 110), argb(200, 20, 24, 44))
    c.fill(0, 22, 32, 24, argb(255, 240, 200, 90))
    return c


def category_tabs():
    c = Canvas(64, 64)
    c.gradient(0, 0, 64, 64, argb(160, 24, 30, 60), argb(60, 10, 12, 24))
    return c


def cart_row():
    c = Canvas(16, 16)
    for y in range(16):
        for x in range(16):
            d = (x - 7.5) ** 2 + (y - 7.5) ** 2
            if d < 49:
                c.put(x, y, argb(255, 240, 190, 60) if d < 25 else argb(255, 150, 100, 20))
    return c


def card():
    c = Canvas(64, 32)
    c.gradient(2, 2, 62, 30, argb(255, 70, 110, 190), argb(255, 30, 50, 110))
    c.frame(2, 2, 62, 30, 1, argb(255, 170, 200, 250), argb(255, 20, 30, 70))
    c.fill(3, 8, 61, 13, argb(255, 20, 20, 28))
    c.fill(8, 17, 18, 25, argb(255, 230, 190, 80))
    c.frame(8, 17, 18, 25, 1, argb(255, 250, 225, 140), argb(255, 150, 110, 30))
    return c


def skill_overlay():
    """Cells of 56 x 56 from the left, four to a row: a dark frame for
    every icon, a light one, a gold one for elite skills, and two spare."""
    c = Canvas(256, 128)
    rims = [(argb(255, 90, 90, 100), argb(255, 20, 20, 26)),
            (argb(255, 230, 230, 240), argb(255, 120, 120, 130)),
            (argb(255, 250, 210, 90), argb(255, 150, 100, 20)),
            (argb(255, 120, 200, 120), argb(255, 30, 80, 30)),
            (argb(255, 200, 90, 90), argb(255, 80, 20, 20))]
    for i, (light, dark) in enumerate(rims):
        x, y = 56 * (i % 4), 56 * (i // 4)
        c.frame(x, y, x + 56, y + 56, 4 if i == 2 else 2, light, dark)
    return c


def product_field(c, top, bottom):
    c.gradient(0, 0, 256, 256, top, bottom)
    c.frame(0, 0, 256, 256, 6, argb(255, 240, 220, 160), argb(255, 40, 30, 20))


def disc(c, cx, cy, r, color):
    for y in range(int(cy - r), int(cy + r) + 1):
        for x in range(int(cx - r), int(cx + r) + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                c.put(x, y, color)


def product_bag():
    """The starter pack: a tied travel bag."""
    c = Canvas(256, 256)
    product_field(c, argb(255, 70, 120, 80), argb(255, 20, 50, 30))
    disc(c, 128, 160, 68, argb(255, 60, 36, 16))
    disc(c, 128, 156, 62, argb(255, 170, 120, 60))
    c.triangle([(92, 100), (164, 100), (128, 136)], argb(255, 170, 120, 60))
    c.fill(98, 84, 158, 100, argb(255, 170, 120, 60))
    c.fill(96, 100, 160, 110, argb(255, 230, 190, 70))
    return c


def product_map():
    """The adventure pack: an open map with a route."""
    c = Canvas(256, 256)
    product_field(c, argb(255, 60, 80, 140), argb(255, 20, 26, 60))
    c.fill(40, 60, 216, 200, argb(255, 220, 200, 150))
    c.frame(40, 60, 216, 200, 3, argb(255, 250, 236, 200), argb(255, 120, 90, 50))
    for x in (98, 158):
        c.fill(x, 60, x + 2, 200, argb(255, 170, 140, 90))
    c.line(60, 180, 110, 120, argb(255, 170, 40, 30), 4)
    c.line(110, 120, 150, 150, argb(255, 170, 40, 30), 4)
    c.line(150, 150, 196, 84, argb(255, 170, 40, 30), 4)
    disc(c, 196, 84, 8, argb(255, 200, 40, 30))
    return c


def product_figure():
    """The character slot: a figure beside a plus."""
    c = Canvas(256, 256)
    product_field(c, argb(255, 140, 90, 150), argb(255, 50, 24, 60))
    figure = argb(255, 235, 225, 210)
    disc(c, 104, 84, 28, figure)
    c.triangle([(104, 112), (52, 212), (156, 212)], figure)
    gold = argb(255, 240, 200, 80)
    c.fill(176, 96, 188, 152, gold)
    c.fill(154, 118, 210, 130, gold)
    return c


def product_chest():
    """The storage chest: a banded wooden chest."""
    c = Canvas(256, 256)
    product_field(c, argb(255, 150, 110, 60), argb(255, 60, 40, 20))
    c.gradient(48, 72, 208, 120, argb(255, 140, 84, 40), argb(255, 100, 56, 24))
    c.fill(48, 124, 208, 204, argb(255, 120, 70, 32))
    c.frame(48, 72, 208, 204, 4, argb(255, 200, 150, 90), argb(255, 50, 28, 10))
    band = argb(255, 210, 200, 170)
    for x in (72, 176):
        c.fill(x, 72, x + 10, 204, band)
    c.fill(48, 118, 208, 126, band)
    c.fill(118, 112, 138, 140, argb(255, 240, 200, 80))
    return c


def art():
    pictures = {
        LOGO: logo(),
        PANEL: panel(argb(230, 16, 28, 64), argb(255, 130, 160, 230)),
        PANEL_2: panel(argb(230, 16, 56, 32), argb(255, 130, 220, 150)),
        TOP_BAR: top_bar(),
        PROMO_BUTTON: button(False),
        PROMO_BUTTON_HOVER: button(True),
        START_HEADER: start_header(),
        CATEGORY_TABS: category_tabs(),
        CART_ROW: cart_row(),
        CARD: card(),
        SKILL_OVERLAY: skill_overlay(),
    }
    for k in range(PROMO_PANELS):
        pictures[PROMO_BANNER + k] = banner(k)
    for k, make in enumerate((product_bag, product_map, product_figure, product_chest)):
        pictures[PRODUCT + k] = make()
    return pictures


def sounds(outdir):
    """Writes the click as "<id>.mp3"; returns False without lame."""
    lame = shutil.which('lame')
    if not lame:
        sys.stderr.write('storegen: no lame, the click is left out\n')
        return False
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, '%d.wav' % CLICK)
        vendorgen.tone_wav(wav, (1320, 990), seconds=0.05)
        subprocess.run([lame, '-t', '--quiet', '-m', 'm', '-b', '64', wav,
                        os.path.join(outdir, '%d.mp3' % CLICK)], check=True)
    return True


def main(argv):
    result = art_main(argv, art(), __doc__)
    if result == 0 and len(argv) == 2 and argv[1] != '--list':
        sounds(argv[1])
    return result


if __name__ == '__main__':
    sys.exit(main(sys.argv))
