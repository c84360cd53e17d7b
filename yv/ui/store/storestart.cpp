// The store's start page: a title, the promotion panel the account's
// feature flags choose, and one column per store category headed by its
// name. The panel opens its promoted record; a header opens its category.
#include <algorithm>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/store/storecart_internal.h"
#include "yv/ui/store/storeentry_internal.h"
#include "yv/ui/uiwindow.h"

namespace {

// PANELS is the size of PANEL_TEXT and the bound for a panel number. PANEL_DEFAULT applies when
// there is no cart or none of the flags in the panel table is set.
enum : uint32_t {
  STYLE_VIEW = 0x20300,
  STYLE_LINE = 0x4300,
  TEXT_TITLE = 73491,
  TEXT_HEADER = 73493,
  TEXT_MORE = 73492,
  TEXT_BUTTON = 80950,
  TEXT_STYLE_TITLE = 9,
  TEXT_STYLE_NAME = 8,
  TEXT_STYLE_MORE = 1,
  FORMAT_CENTRED = 64,
  LINE_LAYOUT = 16,
  WHITE = 0xFFFFFFFF,
  HIGHLIGHT = 0xFFFFBA00,
  PANELS = 22,
  PANEL_DEFAULT = 12,
  ITEM_STYLE_WIDE = 0x6300,
  ITEM_STYLE_COMPACT = 0x2300,
  ART_TEX_OP = 7,
};

// Child codes for two different parents, the start page and the promotion panel, which is why
// CHILD_PROMO and PANEL_BANNER can both be 0.
enum : int32_t {
  CHILD_PROMO = 0,
  CHILD_HEADER = 1,
  CHILD_VIEW = 2,
  CHILD_TITLE = 4,
  PANEL_BANNER = 0,
  PANEL_BUTTON = 1,
  PANEL_UPPER = 4,
  PANEL_LOWER = 5,
};

// The banner's picture size and also the greatest width it is shown at; BannerSize keeps the 4 to
// 1 shape below that.
constexpr float BANNER_WIDTH = 1024;
constexpr float BANNER_HEIGHT = 256;

// One row of a priority table: the first row whose flag the cart has decides.
struct FlagChoice {
  uint32_t flag;
  uint32_t value;
};

// The row order is the priority and does not follow the flag values: 0x40000 is tested before
// 0x80, for example. With 0x4 and 0x8 both set the panel is 1.
const FlagChoice PANEL_BY_FLAG[] = {
    {0x4, 1},      {0x8, 4},   {0x20, 7},    {0x40, 8},    {0x40000, 20},
    {0x80, 9},     {0x80000, 21}, {0x100, 10}, {0x200, 11}, {0x400, 12},
    {0x4000, 16},  {0x8000, 17}, {0x10000, 18}, {0x20000, 19},
};

// Has an order of its own and fewer flags than the panel table. Flag 0x100, for instance, chooses
// panel 10 but no record, so clicking that panel opens nothing.
const FlagChoice RECORD_BY_FLAG[] = {
    {0x20, 73}, {0x8, 61}, {0x40, 76}, {0x40000, 95}, {0x80, 79},
    {0x80000, 98}, {0x200, 83}, {0x400, 87}, {0x20000, 92},
};

// A text id of 0 means the panel has no such line; no child is made for it.
struct PanelText {
  uint32_t upper, lower;
  bool highlighted;
};
// Indexed by panel number, so a row's position matters and the number of rows must match PANELS.
const PanelText PANEL_TEXT[PANELS] = {
    {0, 0, false},         {78769, 78771, false}, {80948, 80949, false}, {78770, 78772, false},
    {0, 88095, false},     {0, 88928, false},     {0, 89037, false},     {0, 90035, false},
    {0, 92286, false},     {0, 92295, false},     {93367, 92304, false}, {0, 93056, false},
    {0, 94066, false},     {0, 94706, true},      {0, 94706, true},      {0, 94706, true},
    {94703, 94699, true},  {94704, 94699, true},  {94705, 94699, true},  {0, 96305, false},
    {0, 97690, false},     {0, 97841, false},
};

// The text block: width g and right margin m as parts of the banner's
// width, the lower line's bottom at f of its height.
struct TextBlock {
  float g, m, f;
};
// Returns the fractions for one panel. For panel 2 on a banner 1024 wide, the block is about 290
// wide, ends about 51 before the right edge and so starts near 683.
TextBlock BlockOf(uint32_t panel) {
  switch (panel) {
    case 1: return {0.375f, 0.575f, 0.85f};
    case 2:
    case 3: return {0.28333f, 0.05f, 0.6f};
    case 4: return {0.6f, 0.4f, 0.6f};
    case 5: return {0.35f, 0.025f, 0.37f};
    case 6: return {0.35f, 0.025f, 0.47f};
    // The negative margin moves the block's right edge past the banner's by 0.16 of its width.
    case 10: return {0.75f, -0.16f, 0.45f};
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18: return {0.4f, 0.025f, 0.47f};
    default: return {0.35f, 0.025f, 0.5f};
  }
}

// Reads back a number that Arg packed into a pointer-sized message or creation parameter.
uint32_t Value(const void *param) {
  return (uint32_t)(uintptr_t)param;
}

void *Arg(uint32_t value) {
  return (void *)(uintptr_t)value;
}

// The header art: 32 x 24 of a 32 x 32 texture.
void AddHeaderArt(uint32_t frame, const FrameRect &rect) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(STORE_ART_START_HEADER, path);
  FrameContentAddArt(frame, rect, path, Coord2u(32, 32), FramePoint{0, 0}, FramePoint{32, 24},
                     ART_TEX_OP, 0, 0, nullptr);
}

// Creates a centred white markup text. Returns 0 if the frame could not be made, in which case
// nothing is set on it and callers skip their own settings.
uint32_t MarkupText(uint32_t parent, uint32_t style, int32_t code, uint32_t text, uint32_t textStyle) {
  const uint32_t made = FrameCreate(parent, style, code, CtlTextMlProc, nullptr, nullptr);
  if (made) {
    CtlTextMlSetCodedText(made, TextEncodeId(text));
    CtlTextMlSetFormat(made, FORMAT_CENTRED);
    CtlTextMlSetColor(made, WHITE);
    FrameSetTextStyle(made, (int32_t)textStyle);
  }
  return made;
}

// Shared by both ways of choosing a category in a column header, a click on the header and a click
// on its link.
void SelectCategory(uint32_t category) {
  FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, Arg(category), nullptr);
  StorePageClick();
}

// ---------------------------------------------------------------------------
// Start page

class CStoreStartPage : public CUiWindow {
public:
  // Builds title, header strip, promotion panel and the view with the two columns. The panel is
  // chosen here from the cart's flags and handed over as the creation parameter, so it stays as it
  // is for the life of the page.
  void OnCreate(void *) override {
    const uint32_t f = m_frameId;
    MarkupText(f, 0x300, CHILD_TITLE, TEXT_TITLE, TEXT_STYLE_TITLE);
    FrameCreate(f, 0x300, CHILD_HEADER, StoreStartHeaderProc, nullptr, nullptr);
    const CStoreCart *cart = StorePageCart();
    const uint32_t panel = cart ? StorePromoPanelOf(*cart) : PANEL_DEFAULT;
    FrameCreate(f, 0x300, CHILD_PROMO, StorePromoPanelProc, Arg(panel), nullptr);
    const CtlViewPage page = {0, CtlFrameListProc, nullptr};
    if (uint32_t view = FrameCreate(f, STYLE_VIEW, CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr)) {
      // The list gets this layout function so that its items stand next to each other; each item's
      // code is its category number.
      CtlFrameListSetLayoutFunc(view, SideBySide);
      for (uint32_t category = 0; category < 2; ++category)
        CtlFrameListAddItem(view, 0x300, category, StoreStartColumnProc, Arg(category));
    }
    FrameRegisterMessage(f, FRAME_MSG_TICK);
  }

  // The two columns share the page's width.
  static void SideBySide(uint32_t count, const uint32_t *items, const FrameLayoutRec *layout) {
    // Without items the division below would be by zero.
    if (!count)
      return;
    // Every column gets an equal share and the full height: two columns in 800 are 400 wide, at 0
    // and 400.
    const float width = layout->clientWidth / (float)count;
    for (uint32_t i = 0; i < count; ++i)
      FrameSetRect(items[i], {width * (float)i, 0}, {width, layout->clientHeight});
  }

  // Reacts to notice 6, which the promotion panel sends when clicked. The record is looked up from
  // the cart's flags at that moment; the panel number carried by the notice is not used.
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n || n->childCode != CHILD_PROMO || n->notifyId != 6)
      return;
    const CStoreCart *cart = StorePageCart();
    const uint32_t record = cart ? StorePromoRecordOf(*cart) : STORE_ENTRY_NONE;
    // Ends here if no promoted record applies, before the number is used to look up a category.
    if (record >= STORE_RECORDS)
      return;
    // The category is selected before the entry is shown, so the page the entry belongs to is
    // chosen first.
    FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, Arg(StorePageRecordCategory(record)), nullptr);
    FrameBroadcastMessage(STORE_MSG_SHOW_ENTRY, Arg(record), nullptr);
  }

  // Goes down the page from the top: title, header, promotion panel, and the view in what is left.
  // With place false it only subtracts the heights and moves nothing. Either way the result is the
  // height used above the view, including the gap of 3.
  float Stack(FrameRect m, bool place) {
    const uint32_t f = m_frameId;
    // Kept because m.y1 falls with each child; the difference at the end is the result.
    const float top = m.y1;
    const uint32_t fill = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT;
    const float width = m.x1 - m.x0;
    for (int32_t code : {CHILD_TITLE, CHILD_HEADER, CHILD_PROMO}) {
      // Measured at the full width first, since the panel's height follows from its width.
      const FramePoint size = StorePageMeasure(f, code, width);
      if (place)
        StorePagePlace(f, code, fill, &m, width, size.y);
      else
        m.y1 -= size.y;
    }
    m.y1 -= 3;
    // The view keeps a height of at least one unit even if the parts above fill the page.
    if (place)
      if (uint32_t view = FrameGetChild(f, CHILD_VIEW))
        FrameSetRect(view, {m.x0, m.y0}, {width, std::max(m.y1 - m.y0, 1.0f)});
    return top - m.y1;
  }
  void OnLayout(const FrameLayoutRec *layout) override {
    if (layout)
      Stack(FrameRect{0, 0, layout->clientWidth, layout->clientHeight}, true);
  }
  // The page takes all the room it is offered; its content scrolls or shrinks inside the view.
  void OnMeasure(FrameMeasureRec *measure) override {
    if (measure && measure->desired)
      *measure->desired = {measure->availWidth, measure->availHeight};
  }
};

// ---------------------------------------------------------------------------
// Promotion panel

class CStorePromoPanel : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    // A number past the last panel becomes 21, which keeps the PANEL_TEXT lookup below in range.
    // It is set first because Line reads it as well.
    panel = std::min(Value(createParam), (uint32_t)PANELS - 1);
    const uint32_t f = m_frameId;
    if (uint32_t banner = FrameCreate(f, 0x300, PANEL_BANNER, StorePictureProc, nullptr, nullptr)) {
      // The picture gives up its mouse flags so that the click lands on the panel, which turns on
      // its own at the end.
      FrameSetMouseFlags(banner, 0, 0xFFFFFFFF);
      // The banner pictures have consecutive file numbers in panel order, starting with panel 0.
      StorePictureSet(banner, STORE_ART_PROMO_BANNER + panel, FramePoint{BANNER_WIDTH, BANNER_HEIGHT},
                      FramePoint{BANNER_WIDTH, BANNER_HEIGHT});
    }
    const PanelText &text = PANEL_TEXT[panel];
    if (text.upper)
      Line(PANEL_UPPER, text.upper, WHITE);
    if (text.lower)
      Line(PANEL_LOWER, text.lower, text.highlighted ? HIGHLIGHT : WHITE);
    // Only these two panels carry a button; OnLayout finds no such child on the others and skips
    // it.
    if (panel == 2 || panel == 3)
      FrameCreate(f, 0x300, PANEL_BUTTON, StorePromoButtonProc, nullptr, nullptr);
    FrameSetMouseFlags(f, 1, 0);
  }

  // Adds one text line under the given child code. Its size and place are left to OnLayout, which
  // needs the final width.
  void Line(int32_t code, uint32_t textId, uint32_t colour) {
    const uint32_t line = FrameCreate(m_frameId, STYLE_LINE, code, CtlTextProc, nullptr, nullptr);
    if (!line)
      return;
    FrameSetMouseFlags(line, 0, 0xFFFFFFFF);  // the panel takes the click
    CtlTextSetCodedText(line, TextEncodeId(textId));
    CtlTextSetLayoutParam(line, LINE_LAYOUT);
    CtlTextSetColor(line, colour);
    // Panels 4 and 10 use text style 10, all others style 9.
    FrameSetTextStyle(line, panel == 4 || panel == 10 ? 10 : 9);
  }

  // Only button 0 counts. The panel does not open anything itself but tells the start page, which
  // picks the record.
  void OnMouseDown(const FrameMouseMsg *mouse) override {
    if (!mouse || mouse->button != 0)
      return;
    FrameNotifyParent(m_frameId, 6, Arg(panel), nullptr);
    StorePageClick();
  }

  // Limits the width to 1024 and derives the height from it: 800 gives 800 by 200, 1400 gives 1024
  // by 256. A width of zero or less is treated as not known and gives the full size.
  static FramePoint BannerSize(float width) {
    const float w = std::min(width > 0 ? width : BANNER_WIDTH, BANNER_WIDTH);
    return {w, w * BANNER_HEIGHT / BANNER_WIDTH};
  }

  // Places the parts from the bottom of the text block upwards, as y grows towards the top: lower
  // line, upper line, button. Each one starts from the top of the one before, and a part that is
  // missing adds no height.
  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    const uint32_t f = m_frameId;
    const FramePoint banner = BannerSize(layout->clientWidth);
    // Centres the banner when the panel is wider than 1024: a width of 1224 leaves 100 on each
    // side.
    const float left = (layout->clientWidth - banner.x) / 2;
    const float bottom = layout->clientHeight - banner.y;
    if (uint32_t image = FrameGetChild(f, PANEL_BANNER))
      FrameSetRect(image, {left, bottom}, banner);
    const TextBlock block = BlockOf(panel);
    const float g = block.g * banner.x;
    // The block's left edge, found by going back from the banner's right edge by the margin and
    // the block's own width.
    const float x = left + banner.x - g - block.m * banner.x;
    // The lower line's bottom lies f of the banner's height down from its top.
    const float lowerBottom = bottom + banner.y * (1 - block.f);
    // Stands in for the top of the lower line if the panel has none.
    float lowerTop = lowerBottom;
    if (uint32_t lower = FrameGetChild(f, PANEL_LOWER)) {
      const FramePoint size = StorePageMeasure(f, PANEL_LOWER, g);
      FrameSetRect(lower, {x, lowerBottom}, {g, size.y});
      lowerTop = lowerBottom + size.y;
    }
    const float font = FrameGetFontHeight(f);
    float upperTop = lowerTop;
    if (uint32_t upper = FrameGetChild(f, PANEL_UPPER)) {
      const FramePoint size = StorePageMeasure(f, PANEL_UPPER, g);
      // The gap between the two lines is the font height less 10, so a font height of 14 leaves 4.
      const float upperBottom = lowerTop + font - 10;
      FrameSetRect(upper, {x, upperBottom}, {g, size.y});
      upperTop = upperBottom + size.y;
    }
    if (uint32_t button = FrameGetChild(f, PANEL_BUTTON)) {
      const FramePoint size = StorePageMeasure(f, PANEL_BUTTON);
      // Centred over the text block, with the button's top edge two font heights above the topmost
      // line.
      FrameSetRect(button, {x + (g - size.x) / 2, upperTop + 2 * font - size.y}, size);
    }
  }
  // Uses the same BannerSize as the layout, so the measured height is just what the banner fills.
  void OnMeasure(FrameMeasureRec *measure) override {
    if (measure && measure->desired)
      *measure->desired = {measure->availWidth, BannerSize(measure->availWidth).y};
  }

  uint32_t panel = PANEL_DEFAULT;
};

class CStorePromoButton : public CUiWindow {
public:
  void OnCreate(void *) override {
    if (uint32_t text = FrameCreate(m_frameId, 0x300, 0, CtlTextProc, nullptr, nullptr)) {
      CtlTextSetCodedText(text, TextEncodeId(TEXT_BUTTON));
      CtlTextSetLayoutParam(text, FORMAT_CENTRED);
    }
  }
  // The picture depends on whether the mouse is over the button, so each change needs a new draw.
  void OnMouseOver(uintptr_t) override { FrameContentInvalidate(m_frameId); }
  void OnDraw(const FrameDrawRec *draw) override {
    if (!draw || !(draw->dirtyLayers & 1))
      return;
    const FrameRect &r = draw->frameRect;
    // The art reaches beyond the frame, and by different amounts on each side: 9 left, 25 right,
    // 12 below, 22 above. A frame of 140 by 28 is drawn as 174 by 62.
    const FrameRect grown = {r.x0 - 9, r.y0 - 12, r.x1 + 25, r.y1 + 22};
    const float borders[4] = {16.6667f, 12, 34.3333f, 12};
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(FrameIsMouseOver(m_frameId) ? STORE_ART_PROMO_BUTTON_HOVER : STORE_ART_PROMO_BUTTON,
                 path);
    FrameContentAddArtGrid(m_frameId, grown, borders, path, Coord2u(64, 64), ART_TEX_OP, 0, 0,
                           nullptr);
  }
  void OnLayout(const FrameLayoutRec *layout) override {
    if (layout)
      if (uint32_t text = FrameGetChild(m_frameId, 0))
        FrameSetRect(text, {0, 0}, {layout->clientWidth, layout->clientHeight});
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (!measure || !measure->desired)
      return;
    // The text counts as at least 120 wide, and a font height is added both ways. A text of 90 by
    // 14 with a font height of 14 makes a button of 134 by 28.
    const FramePoint text = StorePageMeasure(m_frameId, 0);
    const float font = FrameGetFontHeight(m_frameId);
    *measure->desired = {std::max(text.x, 120.0f) + font, text.y + font};
  }
};

// ---------------------------------------------------------------------------
// Columns

// The records each column would offer, best first.
const uint32_t CANDIDATES_0[] = {67, 63, 64, 0,  1,  2,  3,  4,  5,  31, 32, 33, 34, 35,
                                 36, 65, 7,  8,  9,  10, 11, 12, 66, 14, 16, 17, 18};

// Stacks the tiles from the top down in list order, each at the column's full width and its own
// measured height.
void StackItems(uint32_t count, const uint32_t *items, const FrameLayoutRec *layout) {
  float y = layout->clientHeight;
  for (uint32_t i = 0; i < count; ++i) {
    FramePoint size = {};
    FrameMeasure(&size, items[i], FramePoint{layout->clientWidth, 0});
    // Subtracted before placing, because y is a tile's bottom edge: in a height of 300, a first
    // tile 50 tall sits at 250.
    y -= size.y;
    FrameSetRect(items[i], {0, y}, {layout->clientWidth, size.y});
  }
}

// The counterpart of StackItems: it measures each tile at the same width, so the sum of heights is
// what the stack will take. The width is that of the widest tile.
void MeasureItems(uint32_t count, const uint32_t *items, const FrameMeasureRec *measure) {
  FramePoint total = {};
  for (uint32_t i = 0; i < count; ++i) {
    FramePoint size = {};
    FrameMeasure(&size, items[i], FramePoint{measure->availWidth, 0});
    total.x = std::max(total.x, size.x);
    total.y += size.y;
  }
  if (measure->desired)
    *measure->desired = total;
}

// A header as child 0 over a list of record tiles as child 1. The tiles are chosen once, on
// creation, from the cart and the region.
class CStoreStartColumn : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    category = Value(createParam);
    FrameCreate(m_frameId, 0x300, 0, StoreStartColumnHeaderProc, Arg(category), nullptr);
    const uint32_t list = FrameCreate(m_frameId, 0x300, 1, CtlFrameListProc, nullptr, nullptr);
    if (!list)
      return;
    CtlFrameListSetLayoutFunc(list, StackItems);
    CtlFrameListSetMeasureFunc(list, MeasureItems);
    const CStoreCart *cart = StorePageCart();
    // Without a cart, or for a category other than 0 and 1, the column keeps its header and an
    // empty list.
    if (!cart || category > 1)
      return;
    // Only records the cart lists and the region may buy become tiles.
    const uint32_t region = StoreRegionPriceClass();
    // Adds a tile if the record's price class is the region's or 0, the cart lists it, and the
    // list does not have it yet. The record index doubles as the item code, which is how a repeat
    // is noticed.
    auto offer = [&](uint32_t index, uint32_t style) {
      const uint32_t priceClass = StoreRecordPriceClass(StoreCartSvc().recordGet(index));
      if ((priceClass == region || priceClass == 0) && cart->IsListed(index) &&
          !CtlFrameListGetItemFrameId(list, index))
        CtlFrameListAddItem(list, style, index, StoreEntryTileProc, Arg(index));
    };
    if (category == 0) {
      for (uint32_t index : CANDIDATES_0)
        offer(index, ITEM_STYLE_WIDE);
      return;
    }
    // Each of these lists must have exactly six entries, since the loop below reads six from
    // whichever is chosen.
    static const uint32_t BY_DEFAULT[] = {61, 58, 49, 87, 89, 19};
    static const uint32_t BY_0X800[] = {87, 49, 50, 51, 52, 53};
    // The repeated 100 fills the list up to six; it can give one tile at most, because offer
    // refuses an index already present.
    static const uint32_t BY_0X1000[] = {70, 79, 98, 100, 100, 100};
    static const uint32_t BY_0X2000[] = {19, 61, 87, 89, 58, 49};
    static const uint32_t BY_0X4000[] = {59, 58, 87, 89, 61, 19};
    static const uint32_t BY_0X10000[] = {19, 87, 88, 89, 61, 58};
    // Tested in this order, so with several flags set the first one here wins: 0x800 and 0x2000
    // together choose BY_0X800.
    const uint32_t *list1 = cart->HasFlag(0x800)     ? BY_0X800
                            : cart->HasFlag(0x1000)  ? BY_0X1000
                            : cart->HasFlag(0x2000)  ? BY_0X2000
                            : cart->HasFlag(0x4000)  ? BY_0X4000
                            : cart->HasFlag(0x10000) ? BY_0X10000
                                                     : BY_DEFAULT;
    // The index is checked before offer is called, because offer fetches the record first and asks
    // the cart afterwards.
    for (uint32_t i = 0; i < 6; ++i)
      if (list1[i] < STORE_RECORDS)
        offer(list1[i], ITEM_STYLE_COMPACT);
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
    // The header is placed first and takes its height from the top; the list then gets its place
    // in the rest.
    StorePagePlace(m_frameId, 0, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                   &m);
    StorePagePlace(m_frameId, 1, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                   &m);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (!measure || !measure->desired)
      return;
    const FramePoint header = StorePageMeasure(m_frameId, 0, measure->availWidth);
    const FramePoint list = StorePageMeasure(m_frameId, 1, measure->availWidth);
    *measure->desired = {std::max(header.x, list.x), header.y + list.y};
  }

  uint32_t category = 0;
};

// The head of a column: the category's name over a line of markup. A click on the header and a
// click on a link in that line both select the category.
class CStoreStartColumnHeader : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    category = Value(createParam);
    if (uint32_t name = MarkupText(m_frameId, 0x300, 1, category ? 73495 : 73494, TEXT_STYLE_NAME))
      FrameSetMouseFlags(name, 0, 0xFFFFFFFF);  // the header takes the click
    // Unlike the name, this text keeps its mouse flags, so its links can be clicked; they are
    // reported to OnChildNotify as child 0.
    MarkupText(m_frameId, 0x20300, 0, TEXT_MORE, TEXT_STYLE_MORE);
    FrameSetMouseFlags(m_frameId, 1, 0);
  }
  void OnMouseDown(const FrameMouseMsg *mouse) override {
    if (mouse && mouse->button == 0)
      SelectCategory(category);
  }
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (n && n->childCode == 0 && n->notifyId == CTLML_NOTIFY_LINK)
      SelectCategory(category);
  }
  void OnDraw(const FrameDrawRec *draw) override {
    if (draw && (draw->dirtyLayers & 1))
      AddHeaderArt(m_frameId, draw->frameRect);
  }
  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
    const float b = StorePageHalfFont(m_frameId);
    // The inset leaves out the bottom; OnMeasure adds a second half font height, which stays free
    // beneath the lower line.
    FrameMarginsShrink(b, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &m);
    StorePagePlace(m_frameId, 1, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                   &m);
    StorePagePlace(m_frameId, 0, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                   &m);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (!measure || !measure->desired)
      return;
    const float b = StorePageHalfFont(m_frameId);
    // The same inset as in OnLayout, so that wrapped lines are measured at the width they get, and
    // never less than 1.
    const float width = std::max(measure->availWidth - 2 * b, 1.0f);
    const FramePoint name = StorePageMeasure(m_frameId, 1, width);
    const FramePoint more = StorePageMeasure(m_frameId, 0, width);
    *measure->desired = {measure->availWidth, name.y + more.y + 2 * b};
  }

  uint32_t category = 0;
};

// A strip of header art across the page, half a font height tall. Its text is created but hidden,
// and the height does not depend on it.
class CStoreStartHeader : public CUiWindow {
public:
  void OnCreate(void *) override {
    if (uint32_t text = MarkupText(m_frameId, 0x300, 0, TEXT_HEADER, TEXT_STYLE_TITLE))
      FrameShow(text, false);
  }
  void OnDraw(const FrameDrawRec *draw) override {
    if (draw && (draw->dirtyLayers & 1))
      AddHeaderArt(m_frameId, draw->frameRect);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (measure && measure->desired)
      *measure->desired = {measure->availWidth, StorePageHalfFont(m_frameId)};
  }
};

}  // namespace

// The first flag in table order decides, and PANEL_DEFAULT is the answer when none is set.
uint32_t StorePromoPanelOf(const CStoreCart &cart) {
  for (const FlagChoice &choice : PANEL_BY_FLAG)
    if (cart.HasFlag(choice.flag))
      return choice.value;
  return PANEL_DEFAULT;
}

// Walks its own table, apart from the one for panels, and returns STORE_ENTRY_NONE if no flag
// matches; the caller must test for that before using the result as an index.
uint32_t StorePromoRecordOf(const CStoreCart &cart) {
  for (const FlagChoice &choice : RECORD_BY_FLAG)
    if (cart.HasFlag(choice.flag))
      return choice.value;
  return STORE_ENTRY_NONE;
}

int32_t StoreStartPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CStoreStartPage>(hdr, param, extra);
}

// The creation parameter is the panel number, packed with Arg.
int32_t StorePromoPanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CStorePromoPanel>(hdr, param, extra);
}

int32_t StorePromoButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CStorePromoButton>(hdr, param, extra);
}

// The creation parameter is the category, which the column also passes on to its header.
int32_t StoreStartColumnProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CStoreStartColumn>(hdr, param, extra);
}

int32_t StoreStartColumnHeaderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CStoreStartColumnHeader>(hdr, param, extra);
}

int32_t StoreStartHeaderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CStoreStartHeader>(hdr, param, extra);
}
