// A category page's entry list with its tiles, and the details page of one
// store record: its description, price, availability, the add-to-cart and
// phone buttons, its web links and, for records that sell skills, the
// skill list.
#include <algorithm>
#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/store/storecart_internal.h"
#include "yv/ui/store/storeentry_internal.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiwindow.h"

namespace {

enum : uint32_t {
  STYLE_TOGGLE = 0x8301,
  STYLE_BUTTON = 0x20302,
  STYLE_NOTICE = 0x301,
  STYLE_VIEW = 0x20300,
  STYLE_TITLE = 0x4300,
  STYLE_MARKER = 0x1380,
  TILE_STYLE_COMPACT = 0x2000,
  TILE_STYLE_TALL = 0x4000,
  TEXT_TOGGLE = 54218,
  TEXT_ADD = 32948,
  TEXT_PHONE = 71948,
  TEXT_NOTICE = 54242,
  TEXT_STYLE_PRICE = 7,
  TEXT_STYLE_HEADER = 8,
  TEXT_STYLE_TITLE = 1,
  COLOR_NOTICE = 0xFFFC423B,
  KIND_TEXT = 0,
  KIND_BANNER = 1,
  KIND_SKILLS = 3,
  TERRITORY_SECOND = 2,
  CATEGORY_NONE = 2,
  ART_ICON = 0x103136e,
  ART_MARKER = 200585,
};

constexpr float FADE_TIME = 0.125f;
constexpr float SLIDE_TIME = 0.125f;
constexpr float ICON_SIZE = 16;
constexpr float SKILL_IMAGE = 128;

const uint8_t SORT_RANK[STORE_RECORDS] = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,  10,
    99, 99, 99, 99, 99, 99, 99, 38, 39, 40, 41, 2,  3,  4,  5,  6,  7,  50, 50, 50,
    50, 50, 50, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 29, 50, 20, 21,
    22, 11, 61, 1,  2,  3,  4,  1,  30, 31, 0,  36, 37, 0,  45, 46, 0,  32, 33, 0,
    40, 41, 42, 0,  43, 44, 0,  23, 24, 25, 38, 39, 0,  47, 48, 0,  34, 35, 0,  0,
};

const uint32_t CATEGORY_TITLE[2] = {32943, 32944};

uint32_t Value(const void *param) {
  return (uint32_t)(uintptr_t)param;
}

void *Arg(uint32_t value) {
  return (void *)(uintptr_t)value;
}

uint32_t Child(uint32_t frame, int32_t code) {
  return frame ? FrameGetChild(frame, code) : 0;
}

void Show(uint32_t frame, int32_t code, bool show) {
  if (uint32_t child = Child(frame, code))
    FrameShow(child, show);
}

void Enable(uint32_t frame, int32_t code, bool enable) {
  if (uint32_t child = Child(frame, code))
    FrameEnable(child, enable);
}

bool Shown(uint32_t frame, int32_t code) {
  const uint32_t child = Child(frame, code);
  return child && FrameIsShown(child);
}

uint32_t Button(uint32_t parent, uint32_t style, int32_t code, uint32_t text) {
  const uint32_t button = FrameCreate(parent, style, code, UiCtlBtnProc, nullptr, nullptr);
  if (button)
    CtlBtnSetCodedText(button, TextEncodeId(text));
  return button;
}

// An archive picture of a 256 x 256 texture, size of it shown.
void SetImage(uint32_t image, uint32_t fileId, FramePoint size) {
  StorePictureSet(image, fileId, FramePoint{256, 256}, size);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers of the pages

CStoreCart *StorePageCart() {
  CStoreCart *cart = nullptr;
  FrameBroadcastMessage(STORE_MSG_GET_CART, nullptr, &cart);
  return cart;
}

void StorePageClick() {
  StoreSvc().playSound(STORE_SOUND_CLICK);
}

float StorePageHalfFont(uint32_t frame) {
  return FrameGetFontHeight(frame) / 2;
}

uint32_t StorePageRecordWord(uint32_t index, uint32_t word) {
  if (index >= STORE_RECORDS || word >= 9)
    return 0;
  const ConstStore *record = StoreCartSvc().recordGet(index);
  return record ? record->words[word] : 0;
}

uint32_t StorePageRecordCategory(uint32_t index) {
  if (index >= STORE_RECORDS)
    return CATEGORY_NONE;
  const ConstStore *record = StoreCartSvc().recordGet(index);
  return record ? (uint32_t)record->category : (uint32_t)CATEGORY_NONE;
}

FramePoint StorePageMeasure(uint32_t parent, int32_t code, float width) {
  FramePoint size = {};
  if (uint32_t child = Child(parent, code); child && FrameIsShown(child))
    FrameMeasure(&size, child, FramePoint{width, 0});
  return size;
}

FramePoint StorePagePlace(uint32_t parent, int32_t code, uint32_t flags, FrameRect *margins,
                          float width, float height) {
  const uint32_t child = Child(parent, code);
  if (!child || !FrameIsShown(child))
    return {};
  FrameMarginsParams params = {};
  if (width > 0) {
    params.inputMask |= FrameMarginsParams::INPUT_WIDTH_FIXED;
    params.width = width;
  }
  if (height > 0) {
    params.inputMask |= FrameMarginsParams::INPUT_HEIGHT_FIXED;
    params.height = height;
  }
  FrameMarginsPlace(child, flags, margins, &params);
  return {params.outWidth, params.outHeight};
}

// ---------------------------------------------------------------------------
// Tables

uint32_t StoreEntrySortRank(uint32_t index) {
  return index < STORE_RECORDS ? (uint32_t)SORT_RANK[index] : 99u;
}

uint32_t StoreDetailsLinkUrl(uint32_t entry, uint32_t link, uint32_t territory) {
  if (link == 1)
    return territory == TERRITORY_SECOND ? 49 : 48;
  if (link == 2) {
    switch (entry) {
      case 58: return 41;
      case 59: return 42;
      case 60: return 43;
      case 61: return 40;
      case 62: return 44;
    }
    if ((entry >= 68 && entry <= 86) || (entry >= 90 && entry <= 99))
      return 50;
    if (entry >= 87 && entry <= 89)
      return 51;
  } else if (link == 3) {
    switch (entry) {
      case 58:
      case 59: return 46;
      case 60: return 45;
      case 62: return 47;
    }
  }
  return 0;
}

// An address the table leaves empty is no link: it never reaches the
// browser, whose opener would refuse it anyway.
bool StoreOpenUrlId(uint32_t urlId) {
  if (urlId == URL_ID_NONE || urlId >= URL_IDS)
    return false;
  char url[URL_CHARS];
  UrlGet(urlId, sizeof(url), url);
  if (!url[0])
    return false;
  UiOpenUrl(urlId);
  return true;
}

void StoreDetailsPrice(const CStoreCart &cart, uint32_t index, StorePriceRecord *out) {
  *out = {};
  out->currency = cart.currency;
  if (index >= STORE_RECORDS)
    return;
  cart.GetPriceRow(index, out->price);
  if (!cart.IsDiscounted(index, false))
    return;
  const float row = cart.currency < NET_SHOP_CURS ? out->price[cart.currency] : 0;
  if (index == 63) {
    if (cart.IsDiscounted(63, true)) {
      out->regularPrice = row;
      cart.GetHalfPriceRow(index, out->price);
    }
  } else {
    out->regularPrice = cart.RegularPrice(row);
  }
}

uint32_t StoreDetailsRemapTarget(uint32_t shown) {
  if (shown >= STORE_RECORDS)
    return shown;
  const ConstStore *record = StoreCartSvc().recordGet(shown);
  const uint32_t region = StoreRegionPriceClass();
  const uint32_t own = StoreRecordPriceClass(record);
  if (own == region)
    return shown;
  const ConstStoreRange range = StoreCartSvc().categoryGet(record->category);
  const uint32_t code = StoreGetProductCode(shown);
  for (const ConstStore *const *row = range.first; row < range.last; ++row) {
    const uint32_t index = StoreRecordIndex(*row);
    const uint32_t priceClass = StoreRecordPriceClass(*row);
    if (StoreGetProductCode(index) == code && (priceClass == region || priceClass == 0))
      return index;
  }
  for (const ConstStore *const *row = range.first; row < range.last; ++row) {
    const uint32_t priceClass = StoreRecordPriceClass(*row);
    if (priceClass == own || priceClass == 0)
      return StoreRecordIndex(*row);
  }
  return shown;
}

namespace {

// ---------------------------------------------------------------------------
// Details page

class CStoreDetails : public CUiWindow {
public:
  void OnCreate(void *) override {
    const uint32_t f = m_frameId;
    FrameCreate(f, 0x300, STORE_DETAILS_IMAGE, StorePictureProc, nullptr, nullptr);
    if (uint32_t text = FrameCreate(f, 0x300, STORE_DETAILS_TEXT, CtlTextMlProc, nullptr, nullptr))
      CtlTextMlSetColor(text, 0xFFF0F0F0);
    FrameCreate(f, 0x300, STORE_DETAILS_BADGE_A, StoreBadgeProc, Arg(0), nullptr);
    FrameCreate(f, 0x300, STORE_DETAILS_BADGE_B, StoreBadgeProc, Arg(1), nullptr);
    if (uint32_t skills = FrameCreate(f, 0x300, STORE_DETAILS_SKILLS, StoreSkillListProc, nullptr,
                                      nullptr)) {
      FrameAddClass(skills, UiCtlDlgProc, UI_DLG_CLOSE);
      FrameSetZOrder(skills, 1);
      FrameShow(skills, false);
    }
    Button(f, STYLE_TOGGLE, STORE_DETAILS_TOGGLE, TEXT_TOGGLE);
    Button(f, STYLE_BUTTON, STORE_DETAILS_ADD, TEXT_ADD);
    Button(f, STYLE_BUTTON, STORE_DETAILS_PHONE, TEXT_PHONE);
    if (uint32_t notice = FrameCreate(f, STYLE_NOTICE, STORE_DETAILS_NOTICE, CtlTextProc, nullptr,
                                      nullptr)) {
      CtlTextSetCodedText(notice, TextEncodeId(TEXT_NOTICE));
      FrameSetTextStyle(notice, TEXT_STYLE_PRICE);
      CtlTextSetColor(notice, COLOR_NOTICE);
    }
    StorePriceRecord price = {};
    if (CStoreCart *cart = StorePageCart())
      price.currency = cart->currency;
    if (uint32_t text = FrameCreate(f, 0x300, STORE_DETAILS_PRICE, StorePriceProc, &price, nullptr))
      FrameSetTextStyle(text, TEXT_STYLE_PRICE);
    for (uint32_t msg : {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED, STORE_MSG_CART_REMAPPED,
                         STORE_MSG_CART_REMAP_DONE, STORE_MSG_CART_QUANTITY})
      FrameRegisterMessage(f, msg);
    // Nothing is shown before a record is.
    for (int32_t code : {STORE_DETAILS_IMAGE, STORE_DETAILS_TOGGLE, STORE_DETAILS_NOTICE,
                         STORE_DETAILS_PHONE, STORE_DETAILS_BADGE_A, STORE_DETAILS_BADGE_B})
      Show(f, code, false);
  }

  uint32_t Kind() const {
    switch (StorePageRecordWord(shownEntry, STORE_WORD_KIND)) {
      case KIND_BANNER: return KIND_BANNER;
      case KIND_SKILLS: return KIND_SKILLS;
      default: return KIND_TEXT;
    }
  }

  void UpdateAvailability() {
    CStoreCart *cart = StorePageCart();
    if (!cart || shownEntry >= STORE_RECORDS)
      return;
    const uint32_t a = cart->Availability(shownEntry);
    const bool inCart = cart->IndexOf(shownEntry) != (uint32_t)-1;
    Enable(m_frameId, STORE_DETAILS_ADD, a == STORE_AVAILABLE);
    Enable(m_frameId, STORE_DETAILS_PHONE, a == STORE_AVAILABLE);
    Show(m_frameId, STORE_DETAILS_PHONE, cart->IsListed(shownEntry));
    Show(m_frameId, STORE_DETAILS_PRICE, a == STORE_AVAILABLE);
    Show(m_frameId, STORE_DETAILS_NOTICE, a != STORE_AVAILABLE && !inCart);
  }

  void ShowEntry(uint32_t index) {
    // A record the store does not have shows nothing new.
    if (index >= STORE_RECORDS)
      return;
    const uint32_t f = m_frameId;
    shownEntry = index;
    UpdateAvailability();
    if (CStoreCart *cart = StorePageCart()) {
      StorePriceRecord price;
      StoreDetailsPrice(*cart, index, &price);
      Show(f, STORE_DETAILS_BADGE_A, false);
      Show(f, STORE_DETAILS_BADGE_B, false);
      if (uint32_t child = Child(f, STORE_DETAILS_PRICE))
        FrameSendMessage(child, STORE_CTL_MSG_SET_PRICE, &price, nullptr);
    }
    uint32_t files[STORE_RECORD_FILES];
    for (uint32_t i = 0; i < STORE_RECORD_FILES; ++i) {
      files[i] = StorePageRecordWord(index, STORE_WORD_FILE_A + i);
      fileReady[i] = files[i] && StoreFileRequestAndTest(files[i]) ? 1 : 0;
    }
    const uint32_t desc = StorePageRecordWord(index, STORE_WORD_DESC);
    const char16_t *subtitle = TextEncodeId(StorePageRecordWord(index, STORE_WORD_SUBTITLE));
    const uint32_t text = Child(f, STORE_DETAILS_TEXT);
    if (Kind() == KIND_SKILLS) {
      uint32_t counts[2] = {0, 0};
      if (uint32_t skills = Child(f, STORE_DETAILS_SKILLS))
        FrameSendMessage(skills, STORE_SKILL_MSG_FILL, Arg(index), counts);
      if (text)
        CtlTextMlSetCodedText(text, TextEncodeIdArgs(desc, 1, files[0], 2, files[1], 3,
                                                     counts[0] + counts[1], 4, counts[0], 5,
                                                     counts[1], 6, files[2], 10, subtitle, 0));
      Show(f, STORE_DETAILS_TOGGLE, true);
      if (uint32_t toggle = Child(f, STORE_DETAILS_TOGGLE))
        CtlBtnSetChecked(toggle, false);
      StorePictureSet(Child(f, STORE_DETAILS_IMAGE), files[3], FramePoint{SKILL_IMAGE, SKILL_IMAGE},
                      FramePoint{SKILL_IMAGE, SKILL_IMAGE});
      Show(f, STORE_DETAILS_IMAGE, true);
    } else {
      if (text)
        CtlTextMlSetCodedText(text, TextEncodeIdArgs(desc, 1, files[0], 2, files[1], 3, files[2],
                                                     10, subtitle, 0));
      Show(f, STORE_DETAILS_TOGGLE, false);
      Show(f, STORE_DETAILS_IMAGE, false);
    }
    Show(f, STORE_DETAILS_SKILLS, false);
    FrameContentInvalidate(f);
    FrameInvalidateLayout(f);
    FrameRecalcLayout(f);
  }

  void OnLink(uint32_t link) {
    StoreOpenUrlId(StoreDetailsLinkUrl(shownEntry, link, GcGetTerritory()));
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n)
      return;
    CStoreCart *cart = StorePageCart();
    switch (n->childCode) {
      case STORE_DETAILS_ADD:
        if (n->notifyId != 6 || !cart || shownEntry >= STORE_RECORDS)
          break;
        if (cart->Availability(shownEntry) != STORE_AVAILABLE)
          break;
        NotifyFlight();
        cart->Add(shownEntry);
        UpdateAvailability();
        StorePageClick();
        break;
      case STORE_DETAILS_PHONE:
        if (n->notifyId == 6 && cart && shownEntry < STORE_RECORDS) {
          cart->SetPhoneEntry(shownEntry);
          StorePageClick();
        }
        break;
      case STORE_DETAILS_TOGGLE:
        if (n->notifyId == 6) {
          Show(m_frameId, STORE_DETAILS_SKILLS, !Shown(m_frameId, STORE_DETAILS_SKILLS));
          FrameInvalidateLayout(m_frameId);
          StorePageClick();
        }
        break;
      case STORE_DETAILS_SKILLS:
        if (n->notifyId == 1) {
          Show(m_frameId, STORE_DETAILS_SKILLS, false);
          if (uint32_t toggle = Child(m_frameId, STORE_DETAILS_TOGGLE))
            CtlBtnSetChecked(toggle, false);
          if (n->b)
            *(uint32_t *)n->b = 1;
        }
        break;
      case STORE_DETAILS_TEXT:
        if (n->notifyId == CTLML_NOTIFY_LINK)
          OnLink(Value(n->a));
        break;
    }
  }

  // The category page flies the record's picture from the description
  // into the cart.
  void NotifyFlight() {
    struct {
      uint32_t fileId;
      FramePoint pos, size;
    } flight = {StorePageRecordWord(shownEntry, STORE_WORD_FILE_A), {}, {}};
    if (uint32_t text = Child(m_frameId, STORE_DETAILS_TEXT))
      FrameGetPlacement(text, &flight.pos, &flight.size, nullptr, nullptr);
    FrameNotifyParent(m_frameId, 6, &flight, nullptr);
  }

  void OnStoreMessage(uint32_t msgId, void *param) {
    switch (msgId) {
      case STORE_MSG_CART_ADDED:
      case STORE_MSG_CART_REMOVED:
      case STORE_MSG_CART_QUANTITY:
        if (shownEntry < STORE_RECORDS)
          ShowEntry(shownEntry);
        break;
      case STORE_MSG_CART_REMAPPED:
        if (const auto *pair = (const StoreCartPair *)param; pair && pair->first == shownEntry)
          ShowEntry(pair->second);
        break;
      case STORE_MSG_CART_REMAP_DONE:
        if (shownEntry < STORE_RECORDS) {
          const uint32_t target = StoreDetailsRemapTarget(shownEntry);
          if (target != shownEntry)
            ShowEntry(target);
        }
        break;
    }
  }

  // Every layout keeps b off the bottom and lays the description across
  // the bottom, short of 30 on the right; the rest is by kind.
  float Stack(const FrameRect &page, bool place) {
    const uint32_t f = m_frameId;
    const float b = StorePageHalfFont(f);
    const uint32_t kind = Kind();
    FrameRect m = page;
    m.y0 += b;
    if (kind != KIND_BANNER)
      m.x0 += b;
    const float width = std::max(m.x1 - m.x0 - 30, 1.0f);
    const float textHeight = StorePageMeasure(f, STORE_DETAILS_TEXT, width).y;
    if (place)
      if (uint32_t text = Child(f, STORE_DETAILS_TEXT))
        FrameSetRect(text, {m.x0, m.y0}, {width, textHeight});
    m.y0 += textHeight;
    float used = b + textHeight;
    const int32_t FOLLOWERS[] = {STORE_DETAILS_PHONE, STORE_DETAILS_NOTICE, STORE_DETAILS_PRICE,
                                 STORE_DETAILS_BADGE_A, STORE_DETAILS_BADGE_B};
    auto column = [&](float top, float x, bool right, std::initializer_list<int32_t> codes) {
      float y = top;
      float widest = 0;
      for (int32_t code : codes) {
        const FramePoint size = StorePageMeasure(f, code);
        if (size.x <= 0 && size.y <= 0)
          continue;
        y -= size.y;
        widest = std::max(widest, size.x);
        if (place)
          FrameSetRect(Child(f, code), {right ? x - size.x : x, y}, size);
        y -= b;
      }
      return std::make_pair(top - y, widest);
    };
    if (kind == KIND_BANNER) {
      const FramePoint image = StorePageMeasure(f, STORE_DETAILS_IMAGE);
      if (place && image.y > 0)
        FrameSetRect(Child(f, STORE_DETAILS_IMAGE), {page.x0, page.y1 - image.y},
                     {page.x1 - page.x0, image.y});
      const float top = page.y1 - image.y - b;
      auto [h, w] = column(top, page.x0 + b, false, {STORE_DETAILS_ADD});
      auto [h2, w2] = column(top - h, page.x0 + b, false,
                             {FOLLOWERS[0], FOLLOWERS[1], FOLLOWERS[2], FOLLOWERS[3], FOLLOWERS[4]});
      (void)w;
      (void)w2;
      return used + image.y + b + h + h2;
    }
    if (kind == KIND_SKILLS) {
      const float top = page.y1 - b;
      const FramePoint toggle = StorePageMeasure(f, STORE_DETAILS_TOGGLE);
      if (place && toggle.x > 0)
        FrameSetRect(Child(f, STORE_DETAILS_TOGGLE), {m.x0, top - toggle.y}, toggle);
      if (place && Shown(f, STORE_DETAILS_IMAGE))
        FrameSetRect(Child(f, STORE_DETAILS_IMAGE), {m.x0, top - toggle.y - b - SKILL_IMAGE},
                     {SKILL_IMAGE, SKILL_IMAGE});
      const float left = m.x0 + std::max(toggle.x, SKILL_IMAGE) + b;
      auto [h, w] = column(top, page.x1 - b, true,
                           {STORE_DETAILS_ADD, STORE_DETAILS_PHONE, STORE_DETAILS_PRICE,
                            STORE_DETAILS_BADGE_A, STORE_DETAILS_BADGE_B});
      const FramePoint notice = StorePageMeasure(f, STORE_DETAILS_NOTICE);
      if (place && notice.x > 0) {
        const float right = page.x1 - b - w - b;
        FrameSetRect(Child(f, STORE_DETAILS_NOTICE),
                     {left + std::max(right - left - notice.x, 0.0f) / 2, top - notice.y}, notice);
      }
      if (place && Shown(f, STORE_DETAILS_SKILLS)) {
        const float pw = page.x1 - page.x0, ph = page.y1 - page.y0;
        FrameSetRect(Child(f, STORE_DETAILS_SKILLS), {page.x0 + pw * 0.1f, page.y0 + ph * 0.1f},
                     {pw * 0.8f, ph * 0.8f});
      }
      return used + 25 + std::max(h, toggle.y + b + SKILL_IMAGE) + b;
    }
    auto [h, w] = column(page.y1 - b, page.x1 - b, true, {STORE_DETAILS_ADD});
    auto [h2, w2] = column(page.y1 - b - h, page.x1 - b, true,
                           {FOLLOWERS[0], FOLLOWERS[1], FOLLOWERS[2], FOLLOWERS[3], FOLLOWERS[4]});
    (void)w;
    (void)w2;
    return used + b + b + h + h2;
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (layout)
      Stack(FrameRect{0, 0, layout->clientWidth, layout->clientHeight}, true);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (measure && measure->desired && shownEntry < STORE_RECORDS)
      *measure->desired = {measure->availWidth,
                           Stack(FrameRect{0, 0, measure->availWidth, 1e6f}, false)};
  }

  uint32_t fileReady[STORE_RECORD_FILES] = {};
  uint32_t shownEntry = (uint32_t)-1;
};

// ---------------------------------------------------------------------------
// Entry list

uint32_t RecordOfItem(uint32_t item) {
  uint32_t record = STORE_ENTRY_NONE;
  FrameSendMessage(item, STORE_ENTRY_MSG_SHOW, nullptr, &record);
  return record;
}

uint32_t SortByRank(uint32_t a, uint32_t b) {
  return StoreEntrySortRank(RecordOfItem(b)) < StoreEntrySortRank(RecordOfItem(a)) ? 1 : 0;
}

class CStoreEntryList : public CUiWindow {
public:
  void OnCreate(void *) override {
    const CtlViewPage page = {0, CtlFrameListProc, nullptr};
    if (uint32_t view = FrameCreate(m_frameId, STYLE_VIEW, 0, UiCtlViewProc, (void *)&page, nullptr)) {
      const CtlViewPage header = {0, StoreEntryListHeaderProc, nullptr};
      FrameSendMessage(view, CTL_VIEW_MSG_SET_HEADER, (void *)&header, nullptr);
      CtlFrameListSetSortFunc(view, SortByRank);
    }
    static const uint32_t REGISTERED[] = {
        FRAME_MSG_RENDER,       STORE_MSG_CART_ADDED,   STORE_MSG_CATEGORY_CHANGED,
        STORE_MSG_SHOW_ENTRY,   STORE_MSG_CART_REMOVED, STORE_MSG_CART_QUANTITY,
        STORE_MSG_CART_REMAP_DONE};
    for (uint32_t msg : REGISTERED)
      FrameRegisterMessage(m_frameId, msg);
  }

  uint32_t View() const { return Child(m_frameId, 0); }
  uint32_t Header() const {
    uint32_t header = 0;
    if (uint32_t view = View())
      FrameSendMessage(view, CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
    return header;
  }

  void Refill() {
    const uint32_t view = View();
    CStoreCart *cart = StorePageCart();
    if (category == CATEGORY_NONE || !view)
      return;
    CtlFrameListClear(view);
    FrameSendMessage(view, CTL_VIEW_MSG_SET_VSCROLL_POS, Arg(0), nullptr);
    const ConstStoreRange range = StoreCartSvc().categoryGet(category);
    for (const ConstStore *const *row = range.first; cart && row < range.last; ++row) {
      const uint32_t index = StoreRecordIndex(*row);
      if (cart->IsListed(index))
        CtlFrameListAddItem(view, 0, index, StoreEntryTileProc, Arg(index));
    }
    if (uint32_t header = Header())
      FrameSendMessage(header, STORE_HEADER_MSG_CATEGORY, Arg(category), nullptr);
  }

  void RefillKeepingScroll() {
    const uint32_t view = View();
    if (!view)
      return;
    CtlViewScrollData data = {};
    FrameSendMessage(view, CTL_VIEW_MSG_GET_VSCROLL_DATA, nullptr, &data);
    Refill();
    FrameSendMessage(view, CTL_VIEW_MSG_SET_VSCROLL_POS, Arg(data.pos), nullptr);
  }

  void OnCategory(uint32_t c) {
    if (c != category)
      category = c;
    if (slide.target != 0) {
      slide.target = 0;
      if (uint32_t header = Header())
        FrameSendMessage(header, STORE_HEADER_MSG_CATEGORY, Arg(CATEGORY_NONE), nullptr);
    }
  }

  void Slide() {
    StoreSpringStep(slide.smoothTime, FrameGetElapsed(), &slide.value, slide.target,
                    &slide.velocity);
    if (slide.target == 0 && slide.value < 0.01f) {
      slide.target = 1;
      Refill();
      if (uint32_t view = View())
        for (uint32_t code = 0; code < STORE_RECORDS; ++code)
          if (uint32_t item = CtlFrameListGetItemFrameId(view, code))
            FrameSendMessage(item, STORE_ENTRY_MSG_SHOWN, Arg(shownEntry), nullptr);
    }
    Place();
  }

  void Place() {
    if (uint32_t view = View())
      FrameSetRect(view, {10, height * slide.value - height}, {std::max(width - 10, 1.0f), height});
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    width = layout->clientWidth;
    height = layout->clientHeight;
    Place();
  }

  StoreSpring1 slide = {SLIDE_TIME, 0, 0, 0};
  uint32_t category = CATEGORY_NONE;
  uint32_t shownEntry = (uint32_t)-1;
  float width = 0, height = 0;
};

class CStoreEntryListHeader : public CUiWindow {
public:
  void OnCreate(void *) override {
    if (uint32_t text = FrameCreate(m_frameId, 0x300, 0, CtlTextProc, nullptr, nullptr)) {
      FrameSetTextStyle(text, TEXT_STYLE_HEADER);
      FrameSetOpacity(text, 0);
    }
    if (uint32_t icon = FrameCreate(m_frameId, 0x300, 1, StorePictureProc, nullptr, nullptr))
      StorePictureSet(icon, STORE_ART_CART_ROW, FramePoint{ICON_SIZE, ICON_SIZE},
                      FramePoint{ICON_SIZE, ICON_SIZE});
  }
  void SetCategory(uint32_t category) {
    const uint32_t text = Child(m_frameId, 0);
    if (!text)
      return;
    if (category >= 2) {
      FrameFadeOpacity(text, 1, 0, FADE_TIME, FRAME_FADE_FROM_SOURCE);
      return;
    }
    CtlTextSetCodedText(text, TextEncodeId(CATEGORY_TITLE[category]));
    FrameFadeOpacity(text, 0, 1, FADE_TIME, FRAME_FADE_FROM_SOURCE);
  }
  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
    StorePagePlace(m_frameId, 1, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_USE_WIDTH,
                   &m, ICON_SIZE, ICON_SIZE);
    FrameMarginsShrink(StorePageHalfFont(m_frameId), FRAME_MARGINS_LEFT, &m);
    StorePagePlace(m_frameId, 0, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_FILL_WIDTH,
                   &m);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (!measure || !measure->desired)
      return;
    const FramePoint text = StorePageMeasure(m_frameId, 0);
    *measure->desired = {ICON_SIZE + StorePageHalfFont(m_frameId) + text.x,
                         std::max(ICON_SIZE, text.y)};
  }
};

// ---------------------------------------------------------------------------
// Entry tile

class CStoreEntryTile : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    record = Value(createParam);
    const uint32_t f = m_frameId;
    if (uint32_t title = FrameCreate(f, STYLE_TITLE, 1, CtlTextProc, nullptr, nullptr)) {
      CtlTextSetCodedText(title, TextEncodeId(StorePageRecordWord(record, STORE_WORD_TITLE)));
      FrameSetTextStyle(title, TEXT_STYLE_TITLE);
    }
    if (!Compact())
      if (uint32_t icon = FrameCreate(f, 0x300, 3, StorePictureProc, nullptr, nullptr))
        StorePictureSet(icon, STORE_ART_CART_ROW, FramePoint{ICON_SIZE, ICON_SIZE},
                        FramePoint{ICON_SIZE, ICON_SIZE});
    if (uint32_t image = FrameCreate(f, 0x300, 0, StorePictureProc, nullptr, u"ImgItem")) {
      FrameAddClass(image, StoreHoverProc, 0);
      FrameSetMouseFlags(image, 16, 0);
      const uint32_t file = StorePageRecordWord(record, STORE_WORD_FILE_A);
      if (file && StoreFileRequestAndTest(file))
        OnFileReady(file);
    }
    FrameRegisterMessage(f, STORE_MSG_FILE_READY);
    FrameRegisterMessage(f, STORE_MSG_SHOW_ENTRY);
    FrameSetMouseFlags(f, 1, 0);
  }
  bool Compact() const { return FrameTestStyles(m_frameId, TILE_STYLE_COMPACT) != 0; }

  void OnFileReady(uint32_t fileId) {
    if (!fileId || fileId != StorePageRecordWord(record, STORE_WORD_FILE_A))
      return;
    const uint32_t kind = StorePageRecordWord(record, STORE_WORD_KIND);
    FramePoint size = {256, 256};
    if (record == 54)
      size = {230, 230};
    else if (record == 56)
      size = {256, 256};
    else if ((record >= 37 && record <= 42) || kind == KIND_BANNER || kind == KIND_SKILLS)
      size = {185, 256};
    SetImage(Child(m_frameId, 0), fileId, size);
  }

  void OnShown(uint32_t entry) {
    if (Compact())
      return;
    const uint32_t marker = Child(m_frameId, 2);
    if (entry == record && !marker) {
      if (uint32_t made = FrameCreate(m_frameId, STYLE_MARKER, 2, StoreHoverProc, nullptr, nullptr))
        FrameSetZOrder(made, 1);
    } else if (entry != record && marker) {
      FrameDestroy(marker);
    }
  }

  void OnMouseDown(const FrameMouseMsg *mouse) override {
    if (!mouse || mouse->button != 0)
      return;
    FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, Arg(StorePageRecordCategory(record)), nullptr);
    FrameBroadcastMessage(STORE_MSG_SHOW_ENTRY, Arg(record), nullptr);
    StorePageClick();
  }

  float ImageHeight() const {
    return FrameTestStyles(m_frameId, TILE_STYLE_TALL) ? 200.0f : 128.0f;
  }

  FramePoint Stack(float width, bool place) {
    const uint32_t f = m_frameId;
    const float b = StorePageHalfFont(f);
    const float image = ImageHeight();
    if (Compact()) {
      const FramePoint title = StorePageMeasure(f, 1, std::max(width - image - 3 * b, 1.0f));
      const float h = std::max(image, title.y) + 2 * b;
      if (place) {
        FrameSetRect(Child(f, 0), {b, b}, {image, image});
        FrameSetRect(Child(f, 1), {2 * b + image, (h - title.y) / 2}, title);
        if (uint32_t marker = Child(f, 2))
          FrameSetRect(marker, {0, 0}, {width, h});
      }
      return {width, h};
    }
    const FramePoint title = StorePageMeasure(f, 1, std::max(width - 2 * b, 1.0f));
    const float h = b + ICON_SIZE + b + image + b + title.y + b;
    if (place) {
      float y = h - b - ICON_SIZE;
      FrameSetRect(Child(f, 3), {b, y}, {ICON_SIZE, ICON_SIZE});
      y -= b + image;
      FrameSetRect(Child(f, 0), {(width - image) / 2, y}, {image, image});
      y -= b + title.y;
      FrameSetRect(Child(f, 1), {b, y}, {std::max(width - 2 * b, 1.0f), title.y});
      if (uint32_t marker = Child(f, 2))
        FrameSetRect(marker, {0, 0}, {width, h});
    }
    return {width, h};
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (layout)
      Stack(layout->clientWidth, true);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (measure && measure->desired)
      *measure->desired = Stack(measure->availWidth > 0 ? measure->availWidth : 256, false);
  }

  uint32_t record = STORE_ENTRY_NONE;
};

}  // namespace

int32_t StoreDetailsProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId != FRAME_MSG_CREATE && hdr->param && *hdr->param) {
    auto *page = UiCtlInstance<CStoreDetails>(hdr);
    switch (hdr->msgId) {
      case STORE_ENTRY_MSG_SHOW:
        page->ShowEntry(Value(param));
        return 1;
      case STORE_MSG_CART_ADDED:
      case STORE_MSG_CART_REMOVED:
      case STORE_MSG_CART_QUANTITY:
      case STORE_MSG_CART_REMAPPED:
      case STORE_MSG_CART_REMAP_DONE:
        page->OnStoreMessage(hdr->msgId, param);
        return 1;
    }
  }
  return UiCtlInstanceProc<CStoreDetails>(hdr, param, extra);
}

int32_t StoreEntryListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId != FRAME_MSG_CREATE && hdr->param && *hdr->param) {
    auto *list = UiCtlInstance<CStoreEntryList>(hdr);
    switch (hdr->msgId) {
      case FRAME_MSG_RENDER:
        list->Slide();
        break;
      case STORE_MSG_CART_ADDED:
      case STORE_MSG_CART_REMOVED:
      case STORE_MSG_CART_QUANTITY:
        list->RefillKeepingScroll();
        return 1;
      case STORE_MSG_CATEGORY_CHANGED:
        list->OnCategory(Value(param));
        return 1;
      case STORE_MSG_SHOW_ENTRY:
        list->shownEntry = Value(param);
        return 1;
      case STORE_MSG_CART_REMAP_DONE:
        list->Refill();
        return 1;
    }
  }
  return UiCtlInstanceProc<CStoreEntryList>(hdr, param, extra);
}

int32_t StoreEntryListHeaderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == STORE_HEADER_MSG_CATEGORY && hdr->param && *hdr->param) {
    UiCtlInstance<CStoreEntryListHeader>(hdr)->SetCategory(Value(param));
    return 1;
  }
  return UiCtlInstanceProc<CStoreEntryListHeader>(hdr, param, extra);
}

int32_t StoreEntryTileProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId != FRAME_MSG_CREATE && hdr->param && *hdr->param) {
    auto *tile = UiCtlInstance<CStoreEntryTile>(hdr);
    switch (hdr->msgId) {
      case STORE_ENTRY_MSG_SHOW:
        if (extra)
          *(uint32_t *)extra = tile->record;
        return 1;
      case STORE_ENTRY_MSG_SHOWN:
        tile->OnShown(Value(param));
        return 1;
      case STORE_MSG_FILE_READY:
        tile->OnFileReady(Value(param));
        return 1;
      case STORE_MSG_SHOW_ENTRY:
        return 1;
    }
  }
  return UiCtlInstanceProc<CStoreEntryTile>(hdr, param, extra);
}

namespace {

struct Picture : ctlinstance<Picture> {
  void OnCreate(void *) {}
  StorePicture picture = {};
  char16_t path[FILE_ID_PATH_CHARS] = {};
};

}  // namespace

void StorePictureSet(uint32_t frame, uint32_t fileId, FramePoint texture, FramePoint shown) {
  if (!frame)
    return;
  const StorePicture picture = {fileId, texture, shown};
  FrameSendMessage(frame, STORE_PICTURE_MSG_SET, (void *)&picture, nullptr);
}

int32_t StorePictureProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Picture::Create(hdr, param);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CLASS_QUERY:
    case FRAME_MSG_CLASS_INIT:
    case FRAME_MSG_CLASS_SHUTDOWN:
      return FrameDefProc(hdr, param, extra);
  }
  Picture *picture = hdr->param ? (Picture *)*hdr->param : nullptr;
  if (!picture)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      Picture::Destroy(hdr);
      break;
    case STORE_PICTURE_MSG_SET:
      if (const auto *set = (const StorePicture *)param) {
        picture->picture = *set;
        picture->path[0] = 0;
        if (set->fileId)
          FileIdToPath(set->fileId, picture->path);
        FrameContentInvalidate(hdr->frameId);
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (const auto *measure = (const FrameMeasureRec *)param; measure && measure->desired) {
        *measure->desired = picture->picture.shown;
        return 1;
      }
      break;
    case FRAME_MSG_DRAW:
      if (const auto *draw = (const FrameDrawRec *)param;
          draw && (draw->dirtyLayers & 1) && picture->path[0]) {
        const StorePicture &p = picture->picture;
        FrameContentAddArt(hdr->frameId, draw->clientRect, picture->path,
                           Coord2u((uint32_t)p.texture.x, (uint32_t)p.texture.y), FramePoint{0, 0},
                           p.shown, 7, 0, 0, nullptr);
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
