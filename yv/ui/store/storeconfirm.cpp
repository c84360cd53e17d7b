// The confirmation page after a purchase (its reference number and totals,
// back to the store or out of it) and the promotion page.
#include <cstdio>
#include <iterator>

#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/store/storeform_internal.h"
#include "yv/ui/store/storewin_internal.h"

namespace {

// Builds two store pages as frame windows. The confirmation page creates two buttons, a reference
// text and a totals panel; STORE_PAGE_MSG_FILL brings it the purchase record, and Show hands the
// reference to the text and the amounts to the panel before asking for a new layout. Its button
// clicks become notifications to the parent, which acts on them. The promotion page picks its
// texts by row and the cart's currency while it is being created, then scales a 1024-wide design
// to the page in OnLayout. Child codes are what tie creation, filling, layout and clicks together.
enum : uint32_t {
  TEXT_BACK = 38394,
  TEXT_LEAVE = 38393,
  TEXT_REFERENCE = 34894,
  STYLE_BUTTON = 0x20300,
  NOTIFY_LEAVE = 6,
  NOTIFY_BACK = 7,
  ART_TEX_OP = 7,
  PROMO_TEXTS = 12,
  // Codes 0 to 4 belong to the pictures, so the text of row r has code 5 + r, and the link is the
  // text of row 0.
  PROMO_FIRST_TEXT = 5,
  PROMO_LINK = 5,
  PROMO_COLOR = 0xFFFFFFFF,
  PROMO_LAYOUT = 16,
  ART_PROMO_MAIN = 0x1050418,
  ART_PROMO_PIECE = 0x1050416,
  ART_PROMO_HIGHLIGHT = 0x1031363,
};

enum : int32_t { CONFIRM_BACK = 0, CONFIRM_LEAVE = 1, CONFIRM_REFERENCE = 2, CONFIRM_TOTALS = 3 };

constexpr float DESIGN_WIDTH = 1024;

void Click() {
  StoreSvc().playSound(STORE_SOUND_CLICK);
}

// Mirroring moves the sampling origin to the right edge and makes the width negative: a 256 by 64
// art is read from (256, 0) with size (-256, 64), so it appears flipped left to right.
void AddArt(uint32_t frame, const FrameRect &rect, uint32_t fileId, uint32_t w, uint32_t h,
            bool mirrored, uint32_t layer) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  FramePoint from = mirrored ? FramePoint{(float)w, 0} : FramePoint{0, 0};
  FramePoint size = mirrored ? FramePoint{-(float)w, (float)h} : FramePoint{(float)w, (float)h};
  FrameContentAddArt(frame, rect, path, Coord2u(w, h), from, size, ART_TEX_OP, 0, layer, nullptr);
}

// Text ids of the promotion by row and shop currency.
const uint32_t PROMO_TEXT_IDS[PROMO_TEXTS][NET_SHOP_CURS] = {
    {63737, 63737, 63737, 63737}, {75236, 75236, 75236, 75236}, {75240, 75240, 75241, 75242},
    {63494, 63494, 63494, 63494}, {63611, 63611, 63611, 63611}, {63728, 63728, 63728, 63728},
    {63729, 63729, 63729, 63729}, {63438, 63438, 63438, 63438}, {63731, 63731, 63732, 63733},
    {63730, 63730, 63730, 63730}, {63736, 63736, 63736, 63736}, {63735, 63735, 63735, 63735},
};
// Runs parallel to the rows of PROMO_TEXT_IDS; a row added to one table needs its entry in the
// other.
const uint32_t PROMO_TEXT_STYLES[PROMO_TEXTS] = {8, 9, 7, 0, 0, 0, 0, 7, 0, 7, 0, 7};

// Texts 14 and 16: the highlight behind them, mirrored.
int32_t PromoHighlightProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && param) {
    const auto *draw = (const FrameDrawRec *)param;
    float grow = FrameGetFontHeight(hdr->frameId) / 4;
    FrameRect r = draw->frameRect;
    // Only the sides grow, each by a quarter of the font height: a height of 20 adds 5 on the left
    // and 5 on the right.
    r.x0 -= grow;
    r.x1 += grow;
    AddArt(hdr->frameId, r, ART_PROMO_HIGHLIGHT, 256, 64, true, 7);
  }
  return FrameDefProc(hdr, param, extra);
}

}  // namespace

// A currency outside the table falls back to column 0, while a row outside it gives text id 0. Row
// 2 with currency 2 gives 75241; row 12 gives 0.
uint32_t StorePromoTextId(uint32_t row, uint32_t currency) {
  return row < PROMO_TEXTS ? PROMO_TEXT_IDS[row][currency < NET_SHOP_CURS ? currency : 0] : 0;
}

// ---------------------------------------------------------------------------
// Confirmation

class CStoreConfirmPage : public CUiWindow {
public:
  void OnCreate(void *) override {
    FrameCreate(m_frameId, STYLE_BUTTON, CONFIRM_BACK, UiCtlBtnProc, (void *)TextEncodeId(TEXT_BACK),
                nullptr);
    FrameCreate(m_frameId, STYLE_BUTTON, CONFIRM_LEAVE, UiCtlBtnProc,
                (void *)TextEncodeId(TEXT_LEAVE), nullptr);
    // The reference and the totals start without content; Show finds them again by their codes and
    // fills them.
    FrameCreate(m_frameId, 0, CONFIRM_REFERENCE, CtlTextProc, nullptr, nullptr);
    // The totals' amounts arrive decoded after the page has measured them:
    // the page lays itself out again whenever the panel's size changes.
    FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, CONFIRM_TOTALS, StoreTotalsProc, nullptr,
                nullptr);
  }

  // The purchase result as the login service sent it (36 bytes, read by
  // the store base before it passes it on).
  void Show(const uint8_t *record) {
    // The reference is the little-endian word at byte 12. The largest value, 4294967295, has ten
    // digits and fits the buffer with its terminator.
    char16_t text[24];
    StoreFormNumber(ByteGetLe32(record + 12), text);
    if (uint32_t reference = FrameGetChild(m_frameId, CONFIRM_REFERENCE))
      CtlTextSetCodedText(reference,
                          TextEncodeIdArgs(TEXT_REFERENCE, TEXT_PARAM_LITERAL_FIRST, text, 0));
    uint32_t words[STORE_TOTALS_WORDS];
    // The panel picks its amounts by word index, so the record is decoded whole: word 4, for
    // example, comes from bytes 16 to 19. The record must hold at least 4 * STORE_TOTALS_WORDS
    // bytes.
    for (uint32_t w = 0; w < STORE_TOTALS_WORDS; ++w)
      words[w] = ByteGetLe32(record + 4 * w);
    if (uint32_t totals = FrameGetChild(m_frameId, CONFIRM_TOTALS))
      FrameSendMessage(totals, STORE_CTL_MSG_TOTALS, words, nullptr);
    // OnLayout centres the reference and the panel by their measured sizes, which the new contents
    // may have changed.
    FrameInvalidateLayout(m_frameId);
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (n->notifyId != CTL_BTN_NOTIFY_CLICK)
      return;
    if (n->childCode == CONFIRM_BACK) {
      Click();
      FrameNotifyParent(m_frameId, NOTIFY_BACK, nullptr, nullptr);
    } else if (n->childCode == CONFIRM_LEAVE) {
      Click();
      FrameNotifyParent(m_frameId, NOTIFY_LEAVE, nullptr, nullptr);
    }
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    const float line = FrameGetFontHeight(m_frameId), h = line / 2;
    const float w = layout->clientWidth, mid = w / 2;
    // From the bottom edge upwards (y grows upwards).
    float y = h;
    FramePoint size = {};
    if (uint32_t reference = FrameGetChild(m_frameId, CONFIRM_REFERENCE)) {
      // The measured width centres the text: 200 wide on a page of 1000, it starts at 400.
      FrameMeasure(&size, reference, {w, layout->clientHeight});
      FrameSetRect(reference, {mid - size.x / 2, y}, size);
      y += size.y;
    }
    // With a font height of 20 and a reference 20 tall, the reference starts at 10 and the totals
    // at 10 + 20 + 10 + 40 = 80.
    y += h + 2 * line;
    if (uint32_t totals = FrameGetChild(m_frameId, CONFIRM_TOTALS)) {
      FrameMeasure(&size, totals, {w, layout->clientHeight - y});
      FrameSetRect(totals, {mid - size.x / 2, y}, size);
      y += size.y;
    }
    y += 2 * line;
    // The sizes stay zero for a missing button, so the other one keeps its place.
    FramePoint back = {}, leave = {};
    uint32_t backBtn = FrameGetChild(m_frameId, CONFIRM_BACK);
    uint32_t leaveBtn = FrameGetChild(m_frameId, CONFIRM_LEAVE);
    if (backBtn)
      FrameMeasure(&back, backBtn, {mid, line * 3});
    if (leaveBtn)
      FrameMeasure(&leave, leaveBtn, {mid, line * 3});
    // The buttons share a row around the middle: this one ends half a line left of it and the
    // other begins half a line right of it, a full line apart.
    if (backBtn)
      FrameSetRect(backBtn, {mid - h - back.x, y}, back);
    if (leaveBtn)
      FrameSetRect(leaveBtn, {mid + h, y}, leave);
  }
};

int32_t StoreConfirmProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The fill message needs an existing window instance. A null record changes nothing but is still
  // answered with 1.
  if (hdr->param && *hdr->param && hdr->msgId == STORE_PAGE_MSG_FILL) {
    if (param)
      UiCtlInstance<CStoreConfirmPage>(hdr)->Show((const uint8_t *)param);
    return 1;
  }
  return UiCtlInstanceProc<CStoreConfirmPage>(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// Promotion

class CStorePromoPage : public CUiWindow {
public:
  void OnCreate(void *) override {
    StoreFormPicture(m_frameId, 0, 0, ART_PROMO_MAIN, 256, 256);
    for (int32_t code = 1; code <= 4; ++code)
      StoreFormPicture(m_frameId, code, 0, ART_PROMO_PIECE, 32, 32);
    // The currency is read once, here, so a later change in the cart does not alter texts already
    // created. Without a cart, column 0 is used.
    CStoreCart *cart = StoreFormCart(m_frameId);
    uint32_t currency = cart ? cart->currency : 0;
    for (uint32_t row = 0; row < PROMO_TEXTS; ++row) {
      uint32_t style = row == 0 ? 0x24000 : row <= 2 ? 0x4000 : 0;
      uint32_t text = StoreFormText(m_frameId, (int32_t)(PROMO_FIRST_TEXT + row), style,
                                    StorePromoTextId(row, currency));
      if (!text)
        continue;
      CtlTextSetColor(text, PROMO_COLOR);
      CtlTextSetLayoutParam(text, PROMO_LAYOUT);
      FrameSetTextStyle(text, PROMO_TEXT_STYLES[row]);
    }
    // The hover class only draws the highlight; the click itself is handled by the page's
    // OnMouseDown. The two masks are complements, as -17 is every bit except 16.
    if (uint32_t link = FrameGetChild(m_frameId, PROMO_LINK)) {
      FrameAddClass(link, StoreHoverProc, 0);
      FrameSetMouseFlags(link, 16, (uint32_t)-17);
    }
    // Codes 14 and 16 are rows 9 and 11.
    for (int32_t code : {14, 16})
      if (uint32_t text = FrameGetChild(m_frameId, code))
        FrameAddClass(text, PromoHighlightProc, 0);
  }

  void OnMouseDown(const FrameMouseMsg *mouse) override {
    if (mouse->button != 0)
      return;
    // The sound answers a press of button 0 anywhere on the page, even one that misses the link.
    Click();
    uint32_t link = FrameGetChild(m_frameId, PROMO_LINK);
    if (!link)
      return;
    FramePoint pos = {}, size = {};
    FrameGetPlacement(link, &pos, &size, nullptr, nullptr);
    // The far edges are excluded: a link at x 100 with width 50 takes 100 up to, but not
    // including, 150.
    if (mouse->x >= pos.x && mouse->x < pos.x + size.x && mouse->y >= pos.y &&
        mouse->y < pos.y + size.y)
      FrameNotifyParent(m_frameId, 6, nullptr, nullptr);
  }

  void OnDraw(const FrameDrawRec *draw) override {
    if (!(draw->dirtyLayers & 1))
      return;
    const FrameRect &r = draw->frameRect;
    AddArt(m_frameId, r, 0x1053b33, 256, 256, false, 0);
    // As y grows upwards, this band covers the bottom quarter of the page and the next one the top
    // quarter.
    AddArt(m_frameId, {r.x0, r.y0, r.x1, r.y0 + (r.y1 - r.y0) / 4}, 0x1048d12, 256, 64, false, 0);
    AddArt(m_frameId, {r.x0, r.y1 - (r.y1 - r.y0) / 4, r.x1, r.y1}, 0x1050414, 256, 64, false, 0);
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    // The design is 1024 wide; everything scales with the page.
    const float s = layout->clientWidth / DESIGN_WIDTH;
    // The gap follows the font height and not the page scale.
    const float gap = FrameGetFontHeight(m_frameId) / 2;
    const float top = layout->clientHeight;  // design y runs down from here
    // A rectangle is placed by its lower edge, hence top offset plus height. On a page 512 wide s
    // is 0.5, so the picture is 128 square, at x 32, with its lower edge 176 below the top.
    if (uint32_t main = FrameGetChild(m_frameId, 0))
      FrameSetRect(main, {64 * s, top - (96 + 256) * s}, {256 * s, 256 * s});
    for (int32_t code = 1; code <= 4; ++code)
      if (uint32_t piece = FrameGetChild(m_frameId, code))
        FrameSetRect(piece, {(64 + 64 * (code - 1)) * s, top - (384 + 32) * s}, {32 * s, 32 * s});
    // The text column spans design x 384 to 960. Each text takes the full width but only its
    // measured height, so longer texts push the later rows down.
    float x = 384 * s, y = 64 * s, width = 576 * s;
    for (uint32_t row = 0; row < PROMO_TEXTS; ++row) {
      uint32_t text = FrameGetChild(m_frameId, (int32_t)(PROMO_FIRST_TEXT + row));
      if (!text)
        continue;
      FramePoint size = {};
      FrameMeasure(&size, text, {width, layout->clientHeight});
      FrameSetRect(text, {x, top - y - size.y}, {width, size.y});
      y += size.y + gap;
    }
  }
};

int32_t StorePromoProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CStorePromoPage>(hdr, param, extra);
}
