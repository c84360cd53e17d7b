// Paying an item by phone: the page asks the login service for the payment
// provider's offer for the player's country, shows it on an offer panel
// with the item's phone price and the provider's pages, and sends the
// access code the player typed.
#include <cstring>
#include <iterator>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "base/services/url.h"
#include "engine/frame/frcontent.h"
#include "engine/text/text.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/store/storeform_internal.h"
#include "yv/ui/store/storewin_internal.h"
#include "yv/ui/uiwindow.h"

namespace {

// Runs the phone payment page, made of two option tiles and two offer panels that the page moves
// with springs. Start hands the prices to tiles and panels; a listed item then waits for a tile
// click, while another goes straight to option 1. Select asks for the offer and disables the page,
// and OnNetEvent enables it again and passes the offer to the chosen panel or reports a failure to
// the parent. The panel sends the typed code up as a notice, and the page turns it into the
// purchase call. Tiles, panels and springs share one numbering, which ties an option to its
// frames.
enum : uint32_t {
  // One past the two real options, 0 and 1, so it can never equal a tile's child code.
  OPTION_NONE = 2,
  PAGE_WIDTH = 575,
  PAGE_HEIGHT = 406,
  TEXT_WAIT = 41250,
  STYLE_WAIT = 48,
  // The tile adds its option to this, giving 71949 for option 0 and 71950 for option 1.
  TEXT_TILE_FIRST = 71949,
  TEXT_OFFER1 = 77599,
  TEXT_OFFER0 = 63045,
  ACCESS_CODE_CHARS = 18,
  PANEL_MSG_RESET = 70,
  PANEL_MSG_OFFER = 71,
  PANEL_MSG_PRICE = 72,
  // Has the same number as PANEL_MSG_RESET. The two do not clash because one is sent to tiles and
  // the other to panels, and each has its own procedure.
  TILE_MSG_PRICE = 70,
  NOTIFY_TILE_CLICK = 7,
  // This, NOTIFY_CODE and NOTIFY_FAILED are all 6. The sender tells them apart: a tile or a panel
  // notifying the page, or the page notifying its parent.
  NOTIFY_TILE_QUERY = 6,
  NOTIFY_CODE = 6,
  NOTIFY_FAILED = 6,
};

// The order is relied on: a tile's code is its option, a panel's code is CHILD_PANEL0 plus the
// option, and codes 0 to 3 index m_springs. Moving one means changing the loops and casts that use
// them.
enum : int32_t {
  CHILD_TILE0 = 0,
  CHILD_TILE1 = 1,
  CHILD_PANEL0 = 2,
  CHILD_PANEL1 = 3,
  CHILD_WAIT = 4,
};

// Codes 1, 2, 3 and 5 are pictures and 11 and 12 are texts; these have no name here and appear as
// plain numbers in OnCreate and OnLayout.
enum : int32_t {
  PANEL_BUY = 0,
  PANEL_GB_PICTURE = 4,
  PANEL_CODE = 6,
  PANEL_PRICE = 7,
  PANEL_NAME = 8,
  PANEL_OFFER = 9,
  PANEL_OPTION0_TEXT = 10,
  PANEL_PRIVACY = 13,
  PANEL_SUPPORT = 14,
  PANEL_TERMS = 15,
};

constexpr float SPRING_TIME = 0.25f;
constexpr float MARGIN = 25;

// The phone price of the cart's phone entry for an option: option 0 the
// third price table, option 1 the second.
StorePriceRecord PhonePrice(const CStoreCart &cart, uint32_t option) {
  StorePriceRecord record = {};
  StoreGetPriceRow(option == 0 ? 2 : 1, cart.phoneEntry, record.price);
  record.currency = cart.currency;
  return record;
}

// The service numbers the two ways the other way round: option 0 is sent as 1 and option 1 as 0.
// The purchase call in the page's OnChildNotify makes the same swap.
uint32_t MethodOf(uint32_t option) {
  return option == 0 ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Option tile

class CStorePhoneTile : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    // The create parameter carries the option number itself, not an address.
    m_option = (uint32_t)(uintptr_t)createParam;
    StoreFormPicture(m_frameId, 0, 0, m_option ? 0x1050420 : 0x105041f, 64, 64);
    StoreFormText(m_frameId, 1, 0, TEXT_TILE_FIRST + m_option);
    FrameCreate(m_frameId, 0, 2, StorePriceProc, nullptr, nullptr);
  }
  void OnMouseDown(const FrameMouseMsg *mouse) override {
    if (mouse->button != 0)
      return;
    // The page's Select runs inside this call and may disable the page, but it leaves the tile
    // alive, so the tile can still be redrawn afterwards.
    FrameNotifyParent(m_frameId, NOTIFY_TILE_CLICK, nullptr, nullptr);
    FrameContentInvalidate(m_frameId);
    StoreSvc().playSound(STORE_SOUND_CLICK);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (measure->desired)
      *measure->desired = {160, 120};
  }
  void OnLayout(const FrameLayoutRec *layout) override {
    static const int32_t ORDER[] = {0, 1, 2};
    StoreFormStack(m_frameId, ORDER, 3, 0, layout->clientWidth,
                   layout->clientHeight);
  }
  uint32_t m_option = 0;
};

int32_t StorePhoneTileProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Tiles receive their price in `param`, whereas panels receive theirs in `extra`. The price is
  // passed on to child 2, the price control made in OnCreate.
  if (hdr->param && *hdr->param && hdr->msgId == TILE_MSG_PRICE) {
    if (uint32_t price = FrameGetChild(hdr->frameId, 2); price && param)
      FrameSendMessage(price, STORE_CTL_MSG_SET_PRICE, param, nullptr);
    return 1;
  }
  return UiCtlInstanceProc<CStorePhoneTile>(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// Offer panel

class CStorePhonePanel : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    m_option = (uint32_t)(uintptr_t)createParam;
    // Buy starts disabled and follows the code field: it is enabled when the field has text.
    uint32_t buy = FrameCreate(m_frameId, 0x20300, PANEL_BUY, UiCtlBtnProc,
                               (void *)TextEncodeId(31), nullptr);
    if (buy)
      FrameEnable(buy, false);
    StoreFormPicture(m_frameId, 1, 0, 0x1050419, 16, 16);
    StoreFormPicture(m_frameId, 2, 0, 0x105041a, 16, 16);
    StoreFormPicture(m_frameId, 3, 0, 0x105041b, 128, 128);
    StoreFormPicture(m_frameId, PANEL_GB_PICTURE, 0, 0x105041c, 64, 32);
    StoreFormPicture(m_frameId, 5, 0, 0x105041d, 64, 32);
    StoreFormEdit(m_frameId, PANEL_CODE, 0, CTL_EDIT_STYLE_NUMERIC, 1, ACCESS_CODE_CHARS);
    if (uint32_t price = FrameCreate(m_frameId, 0, PANEL_PRICE, StorePriceProc, nullptr, nullptr))
      FrameSetTextStyle(price, 7);
    if (uint32_t name = StoreFormText(m_frameId, PANEL_NAME, 0, 0))
      FrameSetTextStyle(name, 7);
    FrameCreate(m_frameId, 0, PANEL_OFFER, CtlTextProc, nullptr, nullptr);
    StoreFormText(m_frameId, PANEL_OPTION0_TEXT, 0, 63256);
    StoreFormText(m_frameId, 11, 0, 78153);
    StoreFormText(m_frameId, 12, 0, 63046);
    static const uint32_t LINKS[][2] = {{PANEL_PRIVACY, 63437}, {PANEL_SUPPORT, 68152},
                                        {PANEL_TERMS, 63436}};
    for (const auto &link : LINKS)
      FrameCreate(m_frameId, 0, (int32_t)link[0], UiCtlBtnProc, (void *)TextEncodeId(link[1]),
                  nullptr);
    // Both depend on the option, and the picture also on the country, so it stays hidden until an
    // offer has been taken.
    StoreFormShow(m_frameId, PANEL_GB_PICTURE, false);
    StoreFormShow(m_frameId, PANEL_OPTION0_TEXT, m_option == 0);
    // Without this registration the panel would miss the end of a purchase, and Buy and the code
    // field would stay disabled after it.
    FrameRegisterMessage(m_frameId, STORE_MSG_PURCHASE_DONE);
    ShowLinks();
  }

  // Wipes a code that was typed but not sent when the panel goes away.
  void OnDestroy() override { StoreFormClear(m_frameId, PANEL_CODE); }

  // A provider page shows only where it has an address.
  void ShowLinks() {
    CStoreCart *cart = StoreFormCart(m_frameId);
    uint32_t record = cart ? cart->phoneEntry : STORE_RECORDS;
    // The index is the link kind passed to StorePhoneProviderLink, so this order of terms, privacy
    // and support must stay, although the child codes run in another order.
    static const int32_t CODES[] = {PANEL_TERMS, PANEL_PRIVACY, PANEL_SUPPORT};
    for (uint32_t kind = 0; kind < 3; ++kind) {
      char url[URL_CHARS];
      bool has = StorePhoneProviderLink(kind, record, m_country == 1, m_option,
                                        StorePaySvc().providerHost(), url, sizeof(url));
      StoreFormShow(m_frameId, CODES[kind], has);
    }
  }

  // Makes the panel ready for a new code. Buy is set last, from the length of the field after
  // clearing, so it ends up disabled until something is typed.
  void Reset() {
    StoreFormEnable(m_frameId, PANEL_BUY, false);
    StoreFormEnable(m_frameId, PANEL_CODE, true);
    StoreFormClear(m_frameId, PANEL_CODE);
    StoreFormEnable(m_frameId, PANEL_BUY, StoreFormTextLength(m_frameId, PANEL_CODE) != 0);
  }

  // Fits the panel to the offer's country and texts. The country must be exactly "GB" or "DE";
  // another one leaves m_country as it was, so "FR" on a new panel keeps 0, and after "DE" it
  // keeps 1.
  void TakeOffer(const StorePhoneOffer *offer) {
    if (offer->country[0] == u'G' && offer->country[1] == u'B' && !offer->country[2])
      m_country = 0;
    else if (offer->country[0] == u'D' && offer->country[1] == u'E' && !offer->country[2])
      m_country = 1;
    const char16_t *text = m_option == 1 ? offer->offer1 : offer->offer0;
    // The offer's own text goes in as a literal parameter of a stored text, which differs by
    // option.
    if (uint32_t child = FrameGetChild(m_frameId, PANEL_OFFER))
      CtlTextSetCodedText(child, TextEncodeIdArgs(m_option == 1 ? TEXT_OFFER1 : TEXT_OFFER0,
                                                  TEXT_PARAM_LITERAL_FIRST, text, 0));
    StoreFormShow(m_frameId, PANEL_OPTION0_TEXT, m_option == 0);
    StoreFormShow(m_frameId, PANEL_GB_PICTURE, m_option == 0 && m_country == 0);
    ShowLinks();
    // Showing and hiding children changes the space they take, because OnLayout gives a hidden
    // child no size.
    FrameInvalidateLayout(m_frameId);
  }

  // Shows the price it is given, but takes the name from the cart's current phone entry. Without a
  // cart or a record for that entry the old name stays.
  void TakePrice(const StorePriceRecord *price) {
    if (uint32_t child = FrameGetChild(m_frameId, PANEL_PRICE))
      FrameSendMessage(child, STORE_CTL_MSG_SET_PRICE, (void *)price, nullptr);
    CStoreCart *cart = StoreFormCart(m_frameId);
    const ConstStore *record = cart ? ConstStoreGet(cart->phoneEntry) : nullptr;
    if (uint32_t child = FrameGetChild(m_frameId, PANEL_NAME); child && record)
      CtlTextSetCodedText(child, TextEncodeId(record->words[STORE_WORD_TITLE]));
  }

  // Sends the typed code to the page once. Both controls are disabled before the code is read, so
  // a second click cannot send it again; Reset enables the field when the purchase is done or a
  // new offer arrives.
  void Buy() {
    FrameBroadcastMessage(STORE_MSG_WAIT, nullptr, nullptr);
    StoreFormEnable(m_frameId, PANEL_BUY, false);
    StoreFormEnable(m_frameId, PANEL_CODE, false);
    char16_t code[ACCESS_CODE_CHARS + 1];
    StoreFormGetText(m_frameId, PANEL_CODE, code, ACCESS_CODE_CHARS + 1);
    // The page uses the code during this call. It gets a pointer to a local buffer that is wiped
    // on the next line, so a handler must not keep that pointer.
    FrameNotifyParent(m_frameId, NOTIFY_CODE, code, nullptr);
    // The code travels once; the field and this copy are wiped.
    explicit_bzero(code, sizeof(code));
    StoreFormClear(m_frameId, PANEL_CODE);
  }

  // Builds the address anew from the current entry, country and option, so it follows the last
  // offer. When there is no page for them nothing opens, even if a notice arrives from a hidden
  // button.
  void Open(uint32_t kind) {
    CStoreCart *cart = StoreFormCart(m_frameId);
    if (!cart)
      return;
    char url[URL_CHARS];
    if (StorePhoneProviderLink(kind, cart->phoneEntry, m_country == 1, m_option,
                               StorePaySvc().providerHost(), url, sizeof(url)))
      StorePaySvc().openUrl(url);
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    switch (n->childCode) {
      case PANEL_BUY:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
          Buy();
        break;
      case PANEL_CODE:
        if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED)
          StoreFormEnable(m_frameId, PANEL_BUY, StoreFormTextLength(m_frameId, PANEL_CODE) != 0);
        break;
      case PANEL_TERMS:
      case PANEL_PRIVACY:
      case PANEL_SUPPORT:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICK || n->notifyId == CTL_BTN_NOTIFY_CHECKED)
          Open(n->childCode == PANEL_TERMS     ? STORE_LINK_TERMS
               : n->childCode == PANEL_PRIVACY ? STORE_LINK_PRIVACY
                                               : STORE_LINK_SUPPORT);
        break;
    }
  }

  // The page less a margin on both sides: 575 - 50 by 406 - 50, which is 525 by 356.
  void OnMeasure(FrameMeasureRec *measure) override {
    if (measure->desired)
      *measure->desired = {(float)PAGE_WIDTH - 2 * MARGIN, (float)PAGE_HEIGHT - 2 * MARGIN};
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    const float w = layout->clientWidth, h = layout->clientHeight;
    const float gap = FrameGetFontHeight(m_frameId) / 2;
    // A hidden or missing child measures zero and takes no room of its own, though the gap after
    // it is still added.
    auto size = [&](int32_t code, float avail) {
      FramePoint s = {};
      if (uint32_t child = FrameGetChild(m_frameId, code); child && FrameIsShown(child))
        FrameMeasure(&s, child, {avail, h});
      return s;
    };
    // Laid out from the top down; y grows upwards.
    auto place = [&](int32_t code, float x, float y, FramePoint s) {
      if (uint32_t child = FrameGetChild(m_frameId, code))
        FrameSetRect(child, {x, h - y - s.y}, s);
    };
    // Along the top: the links, text 12 at the right, pictures 1 and 4.
    float x = MARGIN, y = MARGIN, row = 0;
    for (int32_t code : {PANEL_TERMS, PANEL_PRIVACY, PANEL_SUPPORT}) {
      FramePoint s = size(code, w / 4);
      place(code, x, y, s);
      x += s.x + gap;
      row = s.y > row ? s.y : row;
    }
    FramePoint s12 = size(12, w / 3);
    place(12, w - MARGIN - s12.x, y, s12);
    // The next row starts below the taller of the links and text 12, whichever that is.
    y += (row > s12.y ? row : s12.y) + gap;
    FramePoint s1 = size(1, w);
    place(1, MARGIN, y, {w - 2 * MARGIN, s1.y});
    FramePoint s4 = size(PANEL_GB_PICTURE, w);
    place(PANEL_GB_PICTURE, w - MARGIN - s4.x, y + s1.y, s4);
    float top = y + s1.y + s4.y + gap;
    // Along the bottom: picture 5, picture 2, the price and the name.
    float bottom = h - MARGIN;
    FramePoint s5 = size(5, w), s7 = size(PANEL_PRICE, w / 3), s8 = size(PANEL_NAME, w / 2);
    place(5, MARGIN, bottom - s5.y, s5);
    place(PANEL_PRICE, w - MARGIN - s7.x, bottom - s7.y, s7);
    place(PANEL_NAME, (w - s8.x) / 2, bottom - s8.y, s8);
    FramePoint s2 = size(2, w);
    bottom -= (s5.y > s7.y ? s5.y : s7.y) + gap;
    place(2, MARGIN, bottom - s2.y, {w - 2 * MARGIN, s2.y});
    bottom -= s2.y + gap;
    // Between: picture 3 at the left, the offer, buy, code and texts above each other.
    FramePoint s3 = size(3, w);
    place(3, MARGIN, top, s3);
    // What is left beside picture 3. With w 525, a picture 128 wide and a gap of 8, left is 161
    // and width is 525 - 161 - 25 = 339.
    float left = MARGIN + s3.x + gap, width = w - left - MARGIN;
    float yb = bottom;
    // Listed from the bottom up, with the space to leave above each item. From a bottom of 300, an
    // offer 20 high is placed at 280; the 25 after it puts the lower edge of Buy at 255.
    const struct {
      int32_t code;
      float after;
    } STACK[] = {{PANEL_OFFER, 25}, {PANEL_BUY, 5}, {PANEL_CODE, 2 * gap},
                 {PANEL_OPTION0_TEXT, gap}, {11, 0}};
    for (const auto &item : STACK) {
      FramePoint s = size(item.code, width);
      yb -= s.y;
      // Buy keeps its own width and sits at the right margin; the others start at `left` and take
      // the full width.
      float at = item.code == PANEL_BUY ? w - MARGIN - s.x : left;
      place(item.code, at, yb, {item.code == PANEL_BUY ? s.x : width, s.y});
      yb -= item.after;
    }
  }

  uint32_t m_option = 0;
  uint32_t m_country = 0;  // 0 "GB", 1 "DE"
};

// Handles the panel's own messages before the general procedure. Offers and prices come in
// `extra`, and a null one is ignored but still answered with 1. The end of a purchase resets the
// panel and then goes on to the default handling.
int32_t StorePhonePanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *panel = UiCtlInstance<CStorePhonePanel>(hdr);
    switch (hdr->msgId) {
      case PANEL_MSG_RESET:
        panel->Reset();
        return 1;
      case STORE_MSG_PURCHASE_DONE:
        panel->Reset();
        return FrameDefProc(hdr, param, extra);
      case PANEL_MSG_OFFER:
        if (extra)
          panel->TakeOffer((const StorePhoneOffer *)extra);
        return 1;
      case PANEL_MSG_PRICE:
        if (extra)
          panel->TakePrice((const StorePriceRecord *)extra);
        return 1;
    }
  }
  return UiCtlInstanceProc<CStorePhonePanel>(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// Page

class CStorePhonePage : public CUiWindow {
public:
  // One child's motion. Positions are the top left corner counted down from the page's top, and vx
  // and vy carry the speed from one frame to the next.
  struct Spring {
    float x, y, targetX, targetY, vx, vy;
  };

  void OnCreate(void *) override {
    FrameCreate(m_frameId, 0, CHILD_TILE0, StorePhoneTileProc, (void *)0, nullptr);
    FrameCreate(m_frameId, 0, CHILD_TILE1, StorePhoneTileProc, (void *)1, nullptr);
    FrameCreate(m_frameId, 0, CHILD_PANEL0, StorePhonePanelProc, (void *)0, nullptr);
    FrameCreate(m_frameId, 0, CHILD_PANEL1, StorePhonePanelProc, (void *)1, nullptr);
    // Everything starts hidden: Start shows the tiles for a listed item, and OnNetEvent shows a
    // panel once its offer has come.
    for (int32_t code = CHILD_TILE0; code <= CHILD_PANEL1; ++code)
      if (uint32_t child = FrameGetChild(m_frameId, code))
        FrameShow(child, false);
    FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
    FrameRegisterMessage(m_frameId, FRAME_MSG_RAW_EVENT);
    FrameRegisterMessage(m_frameId, STORE_MSG_PAY_BY_PHONE);
    StartPositions();
    FrameSetMouseFlags(m_frameId, 0, ~0u);
    // The store base enables a page it has just made: the request, which
    // disables the page until the answer, waits for the first frame.
    m_startPending = true;
  }

  // Falls back to 575 by 406 while the page has no placement yet, so that start positions can be
  // worked out during OnCreate.
  FramePoint Size() {
    FramePoint pos = {}, size = {};
    FrameGetPlacement(m_frameId, &pos, &size, nullptr, nullptr);
    if (size.x <= 0 || size.y <= 0)
      size = {(float)PAGE_WIDTH, (float)PAGE_HEIGHT};
    return size;
  }

  FramePoint ChildSize(int32_t code) {
    FramePoint s = {};
    if (uint32_t child = FrameGetChild(m_frameId, code))
      FrameMeasure(&s, child, Size());
    return s;
  }

  // Puts the tiles above the page with targets halfway down it, and parks the panels below it at
  // rest. On a page of 575 by 406 a tile of 160 by 120 has its target x at 109.75 or 299.5 and its
  // target y at 143; a panel of 525 by 356 waits at x 25, y 762.
  void StartPositions() {
    FramePoint page = Size();
    for (int32_t tile : {CHILD_TILE0, CHILD_TILE1}) {
      FramePoint s = ChildSize(tile);
      float cx = (tile == CHILD_TILE0 ? 0.33f : 0.66f) * page.x;
      m_springs[tile] = {cx - s.x / 2, -100, cx - s.x / 2, page.y / 2 - s.y / 2, 0, 0};
    }
    FramePoint panel = ChildSize(CHILD_PANEL0);
    for (int32_t code : {CHILD_PANEL0, CHILD_PANEL1}) {
      float x = (page.x - panel.x) / 2, y = page.y + panel.y;
      m_springs[code] = {x, y, x, y, 0, 0};
    }
  }

  // Begins again for the cart's current phone entry; without a cart nothing changes. Clearing
  // m_selected matters, since Select ignores an option that is already chosen and a second
  // unlisted item would then send no request.
  void Start() {
    CStoreCart *cart = StoreFormCart(m_frameId);
    if (!cart)
      return;
    // Kept for the purchase, which uses this code and not whatever the cart holds by then.
    m_currentItem = StoreGetProductCode(cart->phoneEntry);
    m_selected = OPTION_NONE;
    StartPositions();
    bool tiles = cart->IsListed(cart->phoneEntry);
    for (int32_t tile : {CHILD_TILE0, CHILD_TILE1})
      if (uint32_t child = FrameGetChild(m_frameId, tile))
        FrameShow(child, tiles);
    // The price is a local of this pass, so tile and panel have to use it while the message is
    // being handled.
    for (uint32_t option = 0; option < 2; ++option) {
      StorePriceRecord price = PhonePrice(*cart, option);
      if (uint32_t tile = FrameGetChild(m_frameId, (int32_t)option))
        FrameSendMessage(tile, TILE_MSG_PRICE, &price, nullptr);
      if (uint32_t panel = FrameGetChild(m_frameId, CHILD_PANEL0 + (int32_t)option))
        FrameSendMessage(panel, PANEL_MSG_PRICE, nullptr, &price);
    }
    if (!tiles)
      Select(1);
  }

  // Asks for the offer of an option and locks the page until the answer. Choosing the same option
  // again does nothing, so repeated clicks send one request.
  void Select(uint32_t option) {
    if (option == m_selected)
      return;
    m_selected = option;
    if (option == OPTION_NONE) {
      StartPositions();
      return;
    }
    CStoreCart *cart = StoreFormCart(m_frameId);
    StorePaySvc().getPhoneOffer(cart ? StoreGetProductCode(cart->phoneEntry) : m_currentItem,
                                MethodOf(option));
    m_requesting = true;
    FrameEnable(m_frameId, false);
    // Removes a box left from an earlier request, so that CHILD_WAIT names a single child.
    if (uint32_t old = FrameGetChild(m_frameId, CHILD_WAIT))
      FrameDestroy(old);
    if (uint32_t box = FrameCreate(m_frameId, STYLE_WAIT, CHILD_WAIT, CtlTextProc,
                                   (void *)TextEncodeId(TEXT_WAIT), nullptr))
      FrameAddClass(box, UiCtlDlgProc, 0);
  }

  void OnNetEvent(const FrameRawEventRec *event) override {
    uint32_t code = 0, bytes = 0;
    const uint8_t *payload = nullptr;
    // Only the answer to this page's request counts.
    if (!UiCharClientEvent(event, &code, &payload, &bytes) || code != STORE_EVENT_PHONE_OFFER ||
        !m_requesting)
      return;
    // Undone before the offer is looked at, so that the page is usable again after a failure as
    // well.
    m_requesting = false;
    FrameEnable(m_frameId, true);
    if (uint32_t box = FrameGetChild(m_frameId, CHILD_WAIT))
      FrameDestroy(box);
    StorePhoneOffer offer;
    bool read = StoreReadPhoneOffer(payload, bytes, &offer);
    if (!read || offer.result != 0 || m_selected == OPTION_NONE) {
      // An offer outside the protocol fails like a refused one.
      uint32_t failed[1] = {read && offer.result ? offer.result : 1u};
      m_selected = OPTION_NONE;
      FrameNotifyParent(m_frameId, NOTIFY_FAILED, failed, nullptr);
      return;
    }
    FramePoint page = Size();
    // The tiles move to the left edge, their middles at one and two thirds of the height: on a
    // page 406 high a tile of 120 aims for about 75 and 211.
    for (int32_t tile : {CHILD_TILE0, CHILD_TILE1}) {
      FramePoint s = ChildSize(tile);
      m_springs[tile].targetX = 10;
      m_springs[tile].targetY = page.y * (tile == CHILD_TILE0 ? 1.0f : 2.0f) / 3 - s.y / 2;
    }
    int32_t shown = m_selected == 0 ? CHILD_PANEL0 : CHILD_PANEL1;
    int32_t other = m_selected == 0 ? CHILD_PANEL1 : CHILD_PANEL0;
    FramePoint s = ChildSize(shown);
    // The other panel slides out below the page, while the chosen one starts far above and falls
    // to the middle.
    m_springs[other].targetY = page.y + ChildSize(other).y;
    m_springs[shown] = {(page.x - s.x) / 2, -1500, (page.x - s.x) / 2, (page.y - s.y) / 2, 0, 0};
    if (uint32_t panel = FrameGetChild(m_frameId, shown)) {
      FrameShow(panel, true);
      // Reset comes before the offer, so a code typed for an earlier offer is gone when the new
      // one shows.
      FrameSendMessage(panel, PANEL_MSG_RESET, nullptr, nullptr);
      FrameSendMessage(panel, PANEL_MSG_OFFER, nullptr, &offer);
    }
    // Applies the new start positions at once, so the panel is not seen where it was parked before
    // the next frame.
    MoveChildren();
  }

  void OnRender(const float *seconds) override {
    // Cleared before Start runs, so that it happens once for a new page.
    if (m_startPending) {
      m_startPending = false;
      Start();
    }
    float dt = seconds ? *seconds : 0;
    // Steps the hidden children too; a missing time counts as 0.
    for (Spring &s : m_springs) {
      StoreSpringStep(SPRING_TIME, dt, &s.x, s.targetX, &s.vx);
      StoreSpringStep(SPRING_TIME, dt, &s.y, s.targetY, &s.vy);
    }
    MoveChildren();
  }

  void MoveChildren() {
    for (int32_t code = CHILD_TILE0; code <= CHILD_PANEL1; ++code)
      if (uint32_t child = FrameGetChild(m_frameId, code)) {
        // Positions run down from the page's top; y grows upwards.
        FramePoint s = ChildSize(code);
        // A panel 356 high at y 25 on a page of 406 goes to 406 - 25 - 356 = 25. At y 762 it goes
        // to -712, outside the page.
        FrameSetRect(child, {m_springs[code].x, Size().y - m_springs[code].y - s.y}, s);
      }
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if ((n->childCode == CHILD_TILE0 || n->childCode == CHILD_TILE1)) {
      if (n->notifyId == NOTIFY_TILE_CLICK)
        Select((uint32_t)n->childCode);
      else if (n->notifyId == NOTIFY_TILE_QUERY && n->a)
        *(uint32_t *)n->a = m_selected == (uint32_t)n->childCode;
    } else if ((n->childCode == CHILD_PANEL0 || n->childCode == CHILD_PANEL1) &&
               n->notifyId == NOTIFY_CODE && n->a) {
      // Option 0 is sent as 1 and option 1 as 0, the same swap as in MethodOf.
      StorePaySvc().phonePurchase(m_currentItem, n->childCode == CHILD_PANEL0 ? 1 : 0, 1,
                                  (const char16_t *)n->a);
    }
  }

  void OnMeasure(FrameMeasureRec *measure) override {
    if (measure->desired)
      *measure->desired = {(float)PAGE_WIDTH, (float)PAGE_HEIGHT};
  }

  Spring m_springs[4] = {};
  // Holds NET_SHOP_ITEMS until Start has read a product code from the cart.
  uint32_t m_currentItem = NET_SHOP_ITEMS;
  uint32_t m_selected = OPTION_NONE;
  bool m_startPending = false;
  // True from the request to its answer; offers that arrive at other times are dropped.
  bool m_requesting = false;
};

int32_t StorePhonePageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param && hdr->msgId == STORE_MSG_PAY_BY_PHONE) {
    auto *page = UiCtlInstance<CStorePhonePage>(hdr);
    // This start replaces the one waiting for the first frame. Left pending, it would run Start
    // again, forget the choice and could send a second request.
    page->m_startPending = false;
    page->Start();
    return FrameDefProc(hdr, param, extra);
  }
  return UiCtlInstanceProc<CStorePhonePage>(hdr, param, extra);
}
