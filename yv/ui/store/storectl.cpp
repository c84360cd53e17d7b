// Small controls the store pages share: the form fields' character filter,
// the price text, the image tab button, the hover highlight, the badge,
// the add-to-cart flight and the order totals.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmodel.h"
#include "engine/text/text.h"
#include "yv/ui/store/store.h"

namespace {

// Implements the window procedures of the small controls used by the store pages. The tab button,
// the flight and the totals keep their state in an instance made on the create message and reached
// through hdr->param; the other procedures work from the message and the frame alone. Tab buttons
// share image lists that are loaded at class init and released at class shutdown. Pulse and flight
// advance on render messages, which they register for only while something moves. The totals panel
// turns purchase words into price records and sends them to its price children, whose measured
// sizes then decide its own size and layout.
enum : uint32_t {
  ART_TEX_OP = 7,
  TAB_SKINS = 5,
  // Layer flags of art modulated by the model's colour and alpha: the
  // disabled tint and the pulsing highlight need both.
  TAB_SKIN_LAYER_FLAGS = 410,
  TAB_IMAGE_NORMAL = 0,
  TAB_IMAGE_HOVER = 1,
  TAB_IMAGE_SELECTED = 2,
  TAB_IMAGE_HIGHLIGHT = 3,
  TAB_LABEL_STYLE = 7,
  TAB_LABEL_ALIGN = CTLTEXT_STYLE_ALIGN_1 | CTLTEXT_STYLE_ALIGN_4,  // centred both ways
  TAB_NOTIFY_SELECTED = 6,
  COLOR_WHITE = 0xFFFFFFFF,
  COLOR_ENABLED = 0xFFDCDCDC,
  COLOR_DISABLED = 0xFF808080,
  TINT_DISABLED = 0x8f8f8f8f,
  BADGE_TEXT_STYLE = 0x24000,
  BADGE_TEXT_LAYOUT = 8,
  TOTALS_LABEL_STYLE = 0x8300,
  // A price's text arrives decoded after the panel has measured: the
  // panel hears of every change and lays its rows out again.
  TOTALS_PRICE_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_RECALC,
  TOTALS_ROWS = 5,
};

constexpr float TAB_PULSE_TIME = 0.5f;
constexpr float FLIGHT_TIME = 0.25f;
constexpr float FADE_TIME = 0.25f;
constexpr float BADGE_MARGIN = 5;
constexpr float BADGE_SIZE = 128;
constexpr float HOVER_GROW = 4;
constexpr float PI = 3.14159265f;

void ArtPath(uint32_t fileId, char16_t path[FILE_ID_PATH_CHARS]) {
  FileIdToPath(fileId, path);
}

// t is not clamped: from 10 to 30, 0.5 gives 20, and a spring value of 1.1 carries on to 32.
FramePoint Lerp(FramePoint a, FramePoint b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The create message's param points at the place holding the creator's value, hence the extra
// dereference.
const void *CreateValue(void *param) {
  return param ? *(void **)param : nullptr;
}

// ---- Tab button ------------------------------------------------------------------

HFrameImageList s_tabSkins[TAB_SKINS];

// The first matching bit wins, so the order of the tests matters: a style with both 0x10000 and
// 0x2000 gives skin 4, not 1. No matching bit gives skin 0, the same as 0x1000.
uint32_t TabSkinOf(uint32_t frame) {
  const uint32_t style = FrameTestStyles(frame, 0xFFFFFFFF);
  if (style & 0x1000)
    return 0;
  if (style & 0x10000)
    return 4;
  if (style & 0x4000)
    return 2;
  if (style & 0x2000)
    return 1;
  if (style & 0x8000)
    return 3;
  return 0;
}

// These two skins also put the image on the left with the label to its right; the others put the
// image on the right. Draw and the layout message must both ask here, or image and label would
// overlap.
bool SkinShowsSelection(uint32_t skin) {
  return skin == 0 || skin == 4;
}

struct TabButton : ctlinstance<TabButton> {
  // Owned handle to the highlight of the latest draw. It lets Pulse change the alpha without a
  // redraw, and is closed before each new draw and when the pulsing ends.
  HGrModel highlight = nullptr;
  StoreSpring1 pulse = {TAB_PULSE_TIME, 0, 1, 0};
  // Also records that the render message is registered, so registering and unregistering stay
  // paired.
  uint32_t pulsing = 0;
  uint32_t selected = 0;

  // The creator's value is the label's coded text; null leaves the label empty. If the label
  // cannot be created the button still works without one.
  void OnCreate(void *createParam) {
    const uint32_t label = FrameCreate(m_frameId, TAB_LABEL_ALIGN, 0, CtlTextProc, nullptr, nullptr);
    if (!label)
      return;
    if (createParam)
      CtlTextSetCodedText(label, (const char16_t *)createParam);
    if (SkinShowsSelection(TabSkinOf(m_frameId)))
      FrameSetTextStyle(label, TAB_LABEL_STYLE);
    Recolour();
  }
  void CloseHighlight() {
    HandleCloseSafe(highlight);
    highlight = nullptr;
  }
  // White needs both an enabled button and the mouse over it; a disabled button stays grey under
  // the mouse.
  void Recolour() {
    const uint32_t label = FrameGetChild(m_frameId, 0);
    if (!label)
      return;
    const bool enabled = FrameIsEnabled(m_frameId);
    CtlTextSetColor(label, enabled && FrameIsMouseOver(m_frameId) ? COLOR_WHITE
                           : enabled                              ? COLOR_ENABLED
                                                                  : COLOR_DISABLED);
  }
  // Sets only this button's flag. Another button keeps its selection until it gets
  // STORE_TAB_MSG_SET_SELECTED with null.
  void Select() {
    selected = 1;
    // The frame is used again after this call, so the parent must not destroy the button while
    // handling the notification.
    FrameNotifyParent(m_frameId, TAB_NOTIFY_SELECTED, nullptr, nullptr);
    FrameContentInvalidate(m_frameId);
    StoreSvc().playSound(STORE_SOUND_CLICK);
  }
  // Switching on while already pulsing restarts the pulse from 0 without registering a second
  // time. Switching off is harmless to repeat, which the destroy message relies on.
  void SetPulsing(bool on) {
    if (on) {
      pulse.value = 0;
      pulse.target = 1;
      pulse.velocity = 0;
      if (!pulsing)
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
      pulsing = 1;
    } else {
      if (pulsing)
        FrameUnregisterMessage(m_frameId, FRAME_MSG_RENDER);
      pulsing = 0;
      CloseHighlight();
    }
    FrameContentInvalidate(m_frameId);
  }
  // The target turns round at 0.9 and 0.1 because a spring slows as it nears its target. Rising to
  // 0.92 sets the target to 0; the value then falls until it is below 0.1 and the target becomes 1
  // again.
  void Pulse() {
    StoreSpringStep(pulse.smoothTime, FrameGetElapsed(), &pulse.value, pulse.target,
                    &pulse.velocity);
    if (pulse.value > 0.9f && pulse.target == 1)
      pulse.target = 0;
    else if (pulse.value < 0.1f && pulse.target == 0)
      pulse.target = 1;
    // There is no highlight until Draw has run with the pulse switched on.
    if (highlight)
      GrModelSetAlpha(highlight, PulseAlpha());
  }
  // The spring may pass 0 or 1 a little as it turns.
  uint8_t PulseAlpha() const {
    // Without the clamp a value of 1.02 would give 260, which wraps to 4 in a byte and turns the
    // brightest moment almost transparent.
    return (uint8_t)std::lround(std::clamp(pulse.value, 0.0f, 1.0f) * 255);
  }
  void Draw(const FrameDrawRec *draw) {
    // Comes before the early return and before the highlight is added again, since adding it
    // overwrites the stored handle.
    CloseHighlight();
    const uint32_t skin = TabSkinOf(m_frameId);
    HFrameImageList skins = s_tabSkins[skin];
    if (!skins)
      return;
    const FrameRect &r = draw->clientRect;
    // The image is a square of the shorter side: in a tab 200 by 40 it is 40 wide, at x 0 for skin
    // 0 and at x 160 for skin 1.
    const float side = std::min(r.x1 - r.x0, r.y1 - r.y0);
    const float x0 = SkinShowsSelection(skin) ? r.x0 : r.x1 - side;
    const FrameRect square = {x0, r.y0, x0 + side, r.y0 + side};
    const bool enabled = FrameIsEnabled(m_frameId);
    uint32_t image = TAB_IMAGE_NORMAL;
    // Hover wins over selection. A disabled tab that is selected still shows its selected image,
    // with the tint below.
    if (enabled && FrameIsMouseOver(m_frameId))
      image = TAB_IMAGE_HOVER;
    else if (selected && SkinShowsSelection(skin))
      image = TAB_IMAGE_SELECTED;
    // This handle is needed just long enough to apply the tint, unlike the highlight's, which is
    // kept for Pulse.
    HGrModel model = nullptr;
    FrameContentAddImage(m_frameId, square, skins, image, 0, &model);
    if (model) {
      if (!enabled) {
        const uint32_t tint = TINT_DISABLED;
        GrModelSetColor(model, &tint);
      }
      HandleClose(model);
    }
    if (pulsing) {
      FrameContentAddImage(m_frameId, square, skins, TAB_IMAGE_HIGHLIGHT, 1, &highlight);
      // A redraw in mid-pulse takes over the current alpha, so the brightness does not jump.
      if (highlight)
        GrModelSetAlpha(highlight, PulseAlpha());
    }
  }
};

// ---- Flight ---------------------------------------------------------------------

struct Flight : ctlinstance<Flight> {
  // An empty path means there is nothing to draw.
  char16_t path[FILE_ID_PATH_CHARS] = {};
  StoreSpring1 progress = {FLIGHT_TIME, 0, 1, 0};
  FramePoint startSize = {}, endSize = {}, startPos = {}, endPos = {};
  bool flying = false;

  // Everything is copied out of the creator's value here, so later steps do not refer to it.
  // Without a value the frame stays idle and draws nothing.
  void OnCreate(void *createParam) {
    const auto *value = (const StoreFlightValue *)createParam;
    FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    if (!value)
      return;
    ArtPath(value->fileId, path);
    startPos = {value->startX, value->startY};
    startSize = {value->startWidth, value->startHeight};
    endPos = {value->endX, value->endY};
    endSize = {value->endSize, value->endSize};
    // Placed at the start before the first render message, so the picture does not wait for a step
    // to get its rectangle.
    FrameSetRect(m_frameId, startPos, startSize);
    FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
    flying = true;
  }
  // Advances the spring by the elapsed time and uses its value as t for both size and position.
  void Step() {
    if (!flying)
      return;
    StoreSpringStep(progress.smoothTime, FrameGetElapsed(), &progress.value, progress.target,
                    &progress.velocity);
    const float t = progress.value;
    const FramePoint size = Lerp(startSize, endSize, t);
    FramePoint pos = Lerp(startPos, endPos, t);
    // The sideways offsets bend the straight path and vanish at both ends. At t = 0.25 the picture
    // is half its start width to the left, at 0.5 back on the line, and at 0.75 half the width to
    // the right; the vertical offset is half the start height up at 0.25 and down at 0.75.
    pos.x += std::cos(2 * PI * t + PI / 2) * startSize.x / 2;
    pos.y += std::sin(2 * PI * t) * startSize.y / 2;
    FrameSetRect(m_frameId, pos, size);
    // The spring creeps towards 1, so the flight counts as finished just short of it: the picture
    // fades out where it is and the render messages stop.
    if (t > 0.98f) {
      FrameFadeOpacity(m_frameId, 1, 0, FADE_TIME, 1);
      FrameUnregisterMessage(m_frameId, FRAME_MSG_RENDER);
      flying = false;
    }
  }
};

// ---- Totals -----------------------------------------------------------------------

struct TotalsRow {
  uint32_t text;
  // Index into the words given to Fill, where the row's amount is stored.
  uint32_t word;
  // An optional row is hidden unless its amount is above zero.
  bool optional;
};
// The position in this table is also the child code of the row's price and its place from the top;
// the label's code is that position plus TOTALS_ROWS.
const TotalsRow TOTALS[TOTALS_ROWS] = {
    {34893, 6, true}, {34885, 5, true}, {34880, 4, false}, {34883, 7, true}, {34881, 8, false},
};
// The order in which Fill sends the amounts. It does not affect where the rows appear, which
// follows the table's own order.
const uint32_t TOTALS_ORDER[TOTALS_ROWS] = {2, 3, 1, 0, 4};

// Each row is a pair of children: codes 0 to 4 are the prices and 5 to 9 their labels. The prices
// are created empty and get their text from Fill.
struct Totals : ctlinstance<Totals> {
  void OnCreate(void *) {
    for (uint32_t row = 0; row < TOTALS_ROWS; ++row)
      FrameCreate(m_frameId, TOTALS_PRICE_STYLE, (int32_t)row, StorePriceProc, nullptr, nullptr);
    for (uint32_t row = 0; row < TOTALS_ROWS; ++row) {
      const uint32_t label = FrameCreate(m_frameId, TOTALS_LABEL_STYLE, (int32_t)(row + TOTALS_ROWS),
                                         CtlTextProc, nullptr, nullptr);
      if (label)
        CtlTextSetCodedText(label, TextEncodeId(TOTALS[row].text));
    }
  }
  void Fill(const uint32_t *words) {
    StorePriceRecord price = {};
    price.currency = words[STORE_TOTALS_WORD_CURRENCY];
    // An unknown currency becomes NET_SHOP_CURS, which marks that there is no slot to write and
    // keeps the index inside the price array.
    const uint32_t slot = price.currency < NET_SHOP_CURS ? price.currency : NET_SHOP_CURS;
    for (uint32_t row : TOTALS_ORDER) {
      float amount;
      // The word holds the bits of a float, not an integer: 0x3F800000 is 1.0. Copying the bytes
      // reads it without breaking the aliasing rules.
      memcpy(&amount, &words[TOTALS[row].word], sizeof(amount));
      const bool shown = !TOTALS[row].optional || amount > 0;
      // One record serves all the rows, so the slot must be written each time, with 0 for a hidden
      // row, or it would carry the previous row's amount.
      if (slot < NET_SHOP_CURS)
        price.price[slot] = shown ? amount : 0;
      const uint32_t priceChild = FrameGetChild(m_frameId, (int32_t)row);
      const uint32_t label = FrameGetChild(m_frameId, (int32_t)(row + TOTALS_ROWS));
      if (priceChild)
        FrameSendMessage(priceChild, STORE_CTL_MSG_SET_PRICE, &price, nullptr);
      // Price and label are switched together, because Measure and Layout ask only the price
      // whether the row is shown.
      if (TOTALS[row].optional) {
        if (priceChild)
          FrameShow(priceChild, shown);
        if (label)
          FrameShow(label, shown);
      }
    }
    // Rows may have appeared or gone, which changes the panel's height as well as the places of
    // the rows.
    FrameInvalidateLayout(m_frameId);
    FrameRecalcLayout(m_frameId);
  }
  // The widest label, the widest price and the height of the shown rows.
  void Measure(FramePoint *labels, FramePoint *prices, float *height) const {
    *labels = *prices = {};
    *height = 0;
    for (uint32_t row = 0; row < TOTALS_ROWS; ++row) {
      const uint32_t priceChild = FrameGetChild(m_frameId, (int32_t)row);
      const uint32_t label = FrameGetChild(m_frameId, (int32_t)(row + TOTALS_ROWS));
      // Layout skips rows by the same test; the two must agree, or the height reported here would
      // not match the rows placed there.
      if (!priceChild || !label || !FrameIsShown(priceChild))
        continue;
      FramePoint a = {}, b = {};
      FrameMeasure(&a, label, FramePoint{0, 0});
      FrameMeasure(&b, priceChild, FramePoint{0, 0});
      // The columns are widened separately, so the widest label and the widest price may come from
      // different rows.
      labels->x = std::max(labels->x, a.x);
      prices->x = std::max(prices->x, b.x);
      *height += std::max(a.y, b.y);
    }
  }
  // Stacks the rows from the top edge down: in a height of 100, a first row 20 tall lies at y 80
  // and the next one below it.
  void Layout(float width, float height) const {
    float y = height;
    for (uint32_t row = 0; row < TOTALS_ROWS; ++row) {
      const uint32_t priceChild = FrameGetChild(m_frameId, (int32_t)row);
      const uint32_t label = FrameGetChild(m_frameId, (int32_t)(row + TOTALS_ROWS));
      if (!priceChild || !label || !FrameIsShown(priceChild))
        continue;
      FramePoint a = {}, b = {};
      FrameMeasure(&a, label, FramePoint{0, 0});
      FrameMeasure(&b, priceChild, FramePoint{0, 0});
      const float rowHeight = std::max(a.y, b.y);
      y -= rowHeight;
      // Both parts get the height of the taller one, so label and price share the same band.
      FrameSetRect(label, {0, y}, {a.x, rowHeight});
      // Prices are aligned to the right edge: one 60 wide in a panel of 300 starts at 240.
      FrameSetRect(priceChild, {width - b.x, y}, {b.x, rowHeight});
    }
  }
};

}  // namespace

// ---- Text filter and price -------------------------------------------------------------

int32_t StoreTextFilterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Answering 1 ends the message here, so the character does not reach FrameDefProc; everything
  // else passes through.
  if (hdr->msgId == FRAME_MSG_CHAR && param) {
    const uint16_t ch = ((const FrameCharRec *)param)->ch;
    // Markup brackets never reach a form field.
    if (ch == u'<' || ch == u'>')
      return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t StorePriceProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // The control is built on CtlTextMlProc, which expects coded text. The creator's price record
    // is therefore swapped for its text before the query goes on. A null record gives an empty
    // text, to be set later by message, as the totals panel does.
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      const auto *price = (const StorePriceRecord *)query->createParam;
      if (query->baseParam)
        *query->baseParam = price ? (void *)StorePriceRecordCoded(price) : nullptr;
      return CtlClassQuery(hdr, param, extra, CtlTextMlProc);
    }
    // A null record leaves the present text as it is, and the message is still answered.
    case STORE_CTL_MSG_SET_PRICE:
      if (param)
        CtlTextMlSetCodedText(hdr->frameId, StorePriceRecordCoded((const StorePriceRecord *)param));
      return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Tab button -----------------------------------------------------------------------

int32_t StoreTabButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // The skins' art ids follow one another from STORE_ART_TAB_SKIN. Each 128 by 128 art holds
    // four 64 by 64 cells, one for each TAB_IMAGE value from 0 to 3.
    case FRAME_MSG_CLASS_INIT:
      for (uint32_t skin = 0; skin < TAB_SKINS; ++skin) {
        ASSERT_MSG(!s_tabSkins[skin], "!s_tabSkins[skin]");
        char16_t path[FILE_ID_PATH_CHARS];
        ArtPath(STORE_ART_TAB_SKIN + skin, path);
        s_tabSkins[skin] = FrameImageListCreateFromArt(0, ART_TEX_OP, TAB_SKIN_LAYER_FLAGS,
                                                       Coord2u(64, 64),
                                                       Coord2u(128, 128), path, 4);
      }
      return FrameDefProc(hdr, param, extra);
    // Clearing the entries matters twice: Draw returns early on a null list, and a later class
    // init asserts that they are null.
    case FRAME_MSG_CLASS_SHUTDOWN:
      for (HFrameImageList &skin : s_tabSkins) {
        HandleCloseSafe(skin);
        skin = nullptr;
      }
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE:
      TabButton::Create(hdr, param);
      return FrameDefProc(hdr, param, extra);
  }
  // Without an instance there is no state to work on, so such messages take the default path.
  TabButton *tab = hdr->param ? (TabButton *)*hdr->param : nullptr;
  if (!tab)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // Must come before the instance is destroyed: it unregisters the render message and closes
      // the highlight's handle, both of which need the instance.
      tab->SetPulsing(false);
      TabButton::Destroy(hdr);
      break;
    case FRAME_MSG_DRAW:
      if (const auto *draw = (const FrameDrawRec *)param; draw && (draw->dirtyLayers & 1))
        tab->Draw(draw);
      break;
    case FRAME_MSG_LAYOUT:
      // The label takes the room beside the image.
      if (const auto *layout = (const FrameLayoutRec *)param)
        if (uint32_t label = FrameGetChild(hdr->frameId, 0)) {
          // A tab 200 by 40 leaves the label 160 wide, starting at x 40 for skins 0 and 4 and at x
          // 0 for the others.
          const float side = std::min(layout->clientWidth, layout->clientHeight);
          const float x = SkinShowsSelection(TabSkinOf(hdr->frameId)) ? side : 0;
          FrameSetRect(label, {x, 0}, {std::max(layout->clientWidth - side, 0.0f),
                                       layout->clientHeight});
        }
      return 1;
    case FRAME_MSG_MOUSE_DOWN:
      // Only button 0 selects; other presses go on to the default handling.
      if (const auto *mouse = (const FrameMouseMsg *)param; mouse && mouse->button == 0) {
        tab->Select();
        return 1;
      }
      break;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_OVER:
      // Both messages can change the label's colour and the image that Draw chooses, so the
      // recolouring and the redraw are both needed.
      tab->Recolour();
      FrameContentInvalidate(hdr->frameId);
      break;
    case FRAME_MSG_RENDER:
      if (tab->pulsing)
        tab->Pulse();
      break;
    // Has the full effect of a click, with the sound and the notification to the parent.
    case STORE_TAB_MSG_SELECT:
      tab->Select();
      return 1;
    case STORE_TAB_MSG_PULSE:
      // The param serves as a flag: non-null starts the pulse, null stops it.
      tab->SetPulsing(param != nullptr);
      return 1;
    // Changes the look only, without sound or notification, so a parent can use it while handling
    // a selection without setting off another one.
    case STORE_TAB_MSG_SET_SELECTED:
      tab->selected = param != nullptr;
      FrameContentInvalidate(hdr->frameId);
      return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Hover highlight and badge ---------------------------------------------------------

int32_t StoreHoverProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW:
      // The highlight needs style 0x20 on the frame besides the mouse being over it; without that
      // style the class draws nothing.
      if (const auto *draw = (const FrameDrawRec *)param;
          draw && (draw->dirtyLayers & 1) && FrameTestStyles(hdr->frameId, 0x20) &&
          FrameIsMouseOver(hdr->frameId)) {
        const FrameRect &r = draw->frameRect;
        // The highlight reaches 4 beyond the frame on every side, so a frame of 100 by 20 gets one
        // of 108 by 28.
        const FrameRect grown = {r.x0 - HOVER_GROW, r.y0 - HOVER_GROW, r.x1 + HOVER_GROW,
                                 r.y1 + HOVER_GROW};
        char16_t path[FILE_ID_PATH_CHARS];
        ArtPath(STORE_ART_HOVER, path);
        FrameContentAddArtGridThirds(hdr->frameId, grown, path, Coord2u(32, 32), ART_TEX_OP, 0, 0,
                                     nullptr);
      }
      break;
    case FRAME_MSG_MOUSE_OVER:
      // The highlight is drawn content, so it appears or goes only when the frame is drawn again.
      FrameContentInvalidate(hdr->frameId);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t StoreBadgeProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // The creator's value is a number carried in a pointer, not an address: zero chooses text
      // 88096, anything else 80522.
      const uint32_t kind = (uint32_t)(uintptr_t)CreateValue(param);
      const uint32_t text = FrameCreate(frame, BADGE_TEXT_STYLE, 0, CtlTextProc, nullptr, nullptr);
      if (text) {
        CtlTextSetCodedText(text, TextEncodeId(kind ? 80522 : 88096));
        CtlTextSetLayoutParam(text, BADGE_TEXT_LAYOUT);
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      // The margin is taken off both sides, which leaves 118 by 118 for the text in a badge of
      // 128. Smaller badges stop at zero instead of going negative.
      if (const auto *layout = (const FrameLayoutRec *)param)
        if (uint32_t text = FrameGetChild(frame, 0))
          FrameSetRect(text, {BADGE_MARGIN, BADGE_MARGIN},
                       {std::max(layout->clientWidth - 2 * BADGE_MARGIN, 0.0f),
                        std::max(layout->clientHeight - 2 * BADGE_MARGIN, 0.0f)});
      return 1;
    case FRAME_MSG_MEASURE:
      // The wanted size is fixed and equals the art's, so a badge given that size shows its
      // picture unscaled; the text has no influence on it.
      if (const auto *measure = (const FrameMeasureRec *)param; measure && measure->desired)
        *measure->desired = {BADGE_SIZE, BADGE_SIZE};
      return 1;
    case FRAME_MSG_DRAW:
      if (const auto *draw = (const FrameDrawRec *)param; draw && (draw->dirtyLayers & 1)) {
        char16_t path[FILE_ID_PATH_CHARS];
        ArtPath(STORE_ART_BADGE, path);
        FrameContentAddArt(frame, draw->frameRect, path, Coord2u(128, 128), FramePoint{0, 0},
                           FramePoint{128, 128}, ART_TEX_OP, 0, 0, nullptr);
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Flight ------------------------------------------------------------------------

int32_t StoreFlyToCartProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // The instance is made before the default handling and has already placed the frame by then.
    case FRAME_MSG_CREATE:
      Flight::Create(hdr, param);
      return FrameDefProc(hdr, param, extra);
  }
  Flight *flight = hdr->param ? (Flight *)*hdr->param : nullptr;
  if (!flight)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      Flight::Destroy(hdr);
      break;
    case FRAME_MSG_RENDER:
      flight->Step();
      break;
    case FRAME_MSG_DRAW:
      // The whole 256 by 256 art is fitted into the client area, so the picture changes size along
      // with the frame that Step resizes.
      if (const auto *draw = (const FrameDrawRec *)param; draw && (draw->dirtyLayers & 1) &&
                                                          flight->path[0])
        FrameContentAddArt(hdr->frameId, draw->clientRect, flight->path, Coord2u(256, 256),
                           FramePoint{0, 0}, FramePoint{256, 256}, ART_TEX_OP, 0, 0, nullptr);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Totals ---------------------------------------------------------------------------

int32_t StoreTotalsProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Totals::Create(hdr, param);
      return FrameDefProc(hdr, param, extra);
  }
  Totals *totals = hdr->param ? (Totals *)*hdr->param : nullptr;
  if (!totals)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      Totals::Destroy(hdr);
      break;
    // The param must point at words that reach at least index 8, the highest one named in the row
    // table, and include the currency's word.
    case STORE_CTL_MSG_TOTALS:
      if (param)
        totals->Fill((const uint32_t *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (const auto *measure = (const FrameMeasureRec *)param; measure && measure->desired) {
        // With labels 120 wide, prices 60 and a font height of 20, the panel asks for 120 + 10 +
        // 60 = 190. If either column is empty the gap is dropped.
        FramePoint labels, prices;
        float height;
        totals->Measure(&labels, &prices, &height);
        // Half a line between the labels' column and the prices'.
        const float gap = labels.x > 0 && prices.x > 0 ? FrameGetFontHeight(hdr->frameId) / 2 : 0;
        *measure->desired = {labels.x + gap + prices.x, height};
      }
      return 1;
    case FRAME_MSG_LAYOUT:
      // Layout sets the prices against the right edge, so any width beyond the measured one widens
      // the space between the columns.
      if (const auto *layout = (const FrameLayoutRec *)param)
        totals->Layout(layout->clientWidth, layout->clientHeight);
      return 1;
  }
  return FrameDefProc(hdr, param, extra);
}
