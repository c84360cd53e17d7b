// The store: one full-screen window of the game UI, opened from the
// pre-game screens, with its pages, its cart and prices, its 3D backdrop and
// the prefetch of the pictures its pages show. The pages are children of the
// store base window and talk to it through child notifications and the
// store UI messages below. UI thread only.
#pragma once

#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/model/model.h"
#include "yv/const/const.h"

// ---------------------------------------------------------------------------
// Store UI messages: a private range, meaningful only while the store exists.

enum : uint32_t {
  STORE_MSG_CART_ADDED = 0x20000000,        // store record index
  STORE_MSG_CATEGORY_CHANGED = 0x20000001,  // category 0 or 1
  STORE_MSG_PURCHASE_DONE = 0x20000002,     // 1 success, 0 failure
  STORE_MSG_STORE_PAGE_RESET = 0x20000003,
  STORE_MSG_GET_CART = 0x20000004,      // extra: CStoreCart ** out
  STORE_MSG_GET_CATEGORY = 0x20000005,  // extra: uint32_t * out; nobody answers
  STORE_MSG_FILE_READY = 0x20000006,    // file id
  STORE_MSG_SHOW_ENTRY = 0x20000007,    // store record index
  STORE_MSG_PAY_BY_PHONE = 0x20000008,  // payment option
  STORE_MSG_WAIT = 0x20000009,
  STORE_MSG_CART_REMOVED = 0x2000000a,   // store record index, -1 cart emptied
  STORE_MSG_CART_QUANTITY = 0x2000000b,  // StoreCartPair {index, quantity}
  STORE_MSG_SELECT_CATEGORY = 0x2000000c,
  STORE_MSG_SHOW_PROMOTION = 0x2000000d,
  STORE_MSG_CART_REMAPPED = 0x2000000e,  // StoreCartPair {old, new}
  STORE_MSG_CART_REMAP_DONE = 0x2000000f,
  STORE_MSG_LINK_PAGE = 0x20000010,
};

struct StoreCartPair {
  uint32_t first;
  uint32_t second;
};

// ---------------------------------------------------------------------------
// Pages and children of the store base window

enum : uint32_t {
  STORE_STATE_CHECKOUT = 0,
  STORE_STATE_CONFIRM = 1,
  STORE_STATE_CREATE_LOGIN = 2,
  STORE_STATE_CREATE_NEW = 3,
  STORE_STATE_LINK_EXISTING = 4,
  STORE_STATE_LOGIN = 5,
  STORE_STATE_PHONE_PAYMENT = 6,
  STORE_STATE_PROMO = 7,
  STORE_STATE_START_PAGE = 8,
  STORE_STATE_STORE_START = 9,
  STORE_STATE_STORE_LAST = 10,
  STORE_STATES = 11,
};

// Child codes of the store frame; 0 to 20 are the rows of s_storeChildren.
enum : uint32_t {
  STORE_CHILD_BTN_CANCEL = 0,
  STORE_CHILD_BTN_NEXT = 1,
  STORE_CHILD_BTN_PREV = 2,
  STORE_CHILD_BTN_SHOP_PREV = 3,
  STORE_CHILD_CATEGORIES = 4,
  STORE_CHILD_CHECKOUT = 5,
  STORE_CHILD_CHECKOUT_NEXT = 6,
  STORE_CHILD_CONFIRM = 7,
  STORE_CHILD_CREATE_LOGIN = 8,
  STORE_CHILD_CREATE_NEW = 9,
  STORE_CHILD_NEW_NEXT = 10,
  STORE_CHILD_LINK_EXISTING = 11,
  STORE_CHILD_LOGIN_NEXT = 12,
  STORE_CHILD_LOGO = 13,
  STORE_CHILD_PHONE_PAYMENT = 14,
  STORE_CHILD_PROMO = 15,
  STORE_CHILD_NAV_BAR = 16,
  STORE_CHILD_START_PAGE = 17,
  STORE_CHILD_STORE = 18,
  STORE_CHILD_TOP_BAR = 19,
  STORE_CHILD_WARNING = 20,
  STORE_CHILDREN = 21,
  STORE_CHILD_LEAVE_BOX = 22,
  STORE_CHILD_PURCHASE_WAIT = 23,
  STORE_CHILD_ACCOUNT_WAIT = 24,
  STORE_CHILD_CONNECTING = 25,
  STORE_CHILD_CHECKOUT_ABORT = 26,
  STORE_CHILD_ERROR_LINK = 27,
  STORE_CHILD_ERROR_ITEMS = 28,
  STORE_CHILD_ERROR_PURCHASE = 29,
  STORE_CHILD_ERROR_NO_LINK = 30,
  STORE_CHILD_ERROR_PHONE = 31,
  STORE_CHILD_LANGUAGE_BOX = 32,
};

enum : uint32_t {
  STORE_ORDER_ENTRIES = 100,
  STORE_SOUND_CLICK = 175330,
  STORE_MUSIC_MODE = 4,
  STORE_MUSIC_LEAVE = 0xf1145736,
};

// The creation record the pre-game screen hands to the store.
struct StoreCreateRec {
  uint32_t shopContext;
  uint32_t featureFlags;
  uint32_t openPromotion;
};

// Forms the pages fill for a request (frame messages 70 and 71 with the
// record as extra). The store zero-fills each before it asks and wipes it
// once the login client has taken the fields. Texts are UTF-16, ended
// within their room.
struct StoreOrderForm {
  uint32_t itemCount;
  uint32_t productCode[STORE_ORDER_ENTRIES];
  uint32_t quantity[STORE_ORDER_ENTRIES];
  uint32_t cardType;
  char16_t securityCode[6];
  uint32_t issueNumber;
  uint32_t startMonth;
  uint32_t startYear;
  char16_t holderName[64];
  char16_t address[64];
  char16_t city[28];
  char16_t stateCode[3];
  char16_t stateText[28];
  char16_t countryCode[3];
  char16_t regionText[28];
  char16_t cardNumber[64];
  char16_t postalCode[12];
  char16_t expiry[64];
  char16_t accountField1[64];
  char16_t accountField2[64];
  char16_t accountField3[10];
};

struct StoreLoginForm {
  char16_t accountName[36];
  char16_t password[16];
};

struct StoreAccountForm {
  uint32_t birthYear;
  uint32_t birthMonth;
  uint32_t birthDay;
  uint32_t choice;
  char16_t accountName[36];
  char16_t password[16];
  char16_t freeText1[256];
  char16_t freeText2[32];
  char16_t firstName[28];
  char16_t lastName[28];
  char16_t addressLine1[32];
  char16_t addressLine2[32];
  char16_t city[28];
  char16_t stateCode[32];
  char16_t stateText[32];
  char16_t countryCode[28];
  char16_t regionText[28];
  char16_t postalCode[12];
  char16_t phone[20];
  char16_t email[64];
  uint32_t optIn;
};

// What the store base calls outside the UI: the login client's store
// transactions, the click sound and the music. Defaults are the real
// entries; tests install fakes. A null entry keeps the default.
struct StoreServices {
  void (*request)(uint32_t shopContext);
  void (*getItems)();
  void (*getItemsGuest)();
  void (*login)(const char16_t *accountName, const char16_t *password);
  void (*createAccount)(const uint32_t values[5], const char16_t *const texts[16]);
  void (*purchase)(uint32_t itemCount, const uint32_t *productIds, const uint32_t *quantities,
                   const uint32_t values[5], const char16_t *const texts[13],
                   const char16_t *cardNumber, const char16_t *cardCode);
  void (*end)();
  void (*playSound)(uint32_t fileId);
  void (*setMusic)(int32_t mode, int32_t id);
};
// Installs the table (null: the defaults); returns the one in use before.
StoreServices StoreSetServices(const StoreServices *services);
// The real entries, which null restores (start-up installs them).
const StoreServices *StoreDefaultServices();
const StoreServices &StoreSvc();

// The store base window's frame procedure; the UI root creates it as child
// 4 with style 64 and a StoreCreateRec.
int32_t StoreBaseProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Answers of the login service (frame message 66)

enum : uint32_t {
  STORE_EVENT_LINK = 55,       // shop request, login, account creation
  STORE_EVENT_ITEMS = 56,      // item list
  STORE_EVENT_PURCHASE = 59,   // purchase result
  STORE_EVENT_PHONE = 201,     // phone purchase result
  STORE_RESULT_NO_LINK = 11,   // event 55: the account cannot be linked
  STORE_RESULT_GUEST = 176,    // event 55: no store account, go on as guest
};

enum : uint32_t {
  STORE_RECORDS = 100,         // store records 0 to 99
  STORE_ENTRY_NONE = 100,
  NET_SHOP_CURS = 4,
  NET_SHOP_DISCOUNTS = 4,
  NET_SHOP_ITEMS = 78,
  STORE_SHOP_CODES = 128,
  STORE_ITEM_RECORD_BYTES = 10768,
  STORE_PURCHASE_RECORD_BYTES = 36,
};

// Event 56, read field by field. Only items below itemCount are meaningful.
struct StoreItemRecord {
  uint32_t result;
  uint32_t currency;   // < NET_SHOP_CURS
  uint32_t discount;   // < NET_SHOP_DISCOUNTS
  uint32_t itemCount;  // <= NET_SHOP_ITEMS
  uint32_t itemCode[STORE_SHOP_CODES];
  float priceA[NET_SHOP_CURS][STORE_SHOP_CODES];
  float priceC[NET_SHOP_CURS][STORE_SHOP_CODES];
  float priceB[NET_SHOP_CURS][STORE_SHOP_CODES];
};

// Events 59 and 201: nine words; word 2 the currency, word 6 an f32 amount.
struct StorePurchaseRecord {
  uint32_t words[STORE_PURCHASE_RECORD_BYTES / 4];
};

// Reads a payload from the wire. False when the byte count does not cover
// the record or a field is outside the protocol's limits (a non-zero result
// is read, not refused).
bool StoreReadItemRecord(const uint8_t *payload, uint32_t bytes, StoreItemRecord *out);
bool StoreReadPurchaseRecord(const uint8_t *payload, uint32_t bytes, StorePurchaseRecord *out);

// ---------------------------------------------------------------------------
// Cart, prices and availability

// What a price display is given.
struct StorePriceRecord {
  float price[NET_SHOP_CURS];
  uint32_t currency;
  float regularPrice;  // 0 = none
};

struct StoreCartEntry {
  const ConstStore *record;
  uint32_t quantity;
};

class CStoreCart {
public:
  CStoreCart();
  void Add(uint32_t index);
  void Remove(uint32_t index);
  void Clear();
  void SetQuantity(uint32_t index, uint32_t n);
  uint32_t QuantityOf(uint32_t index) const;
  uint32_t IndexOf(uint32_t index) const;
  // 0 may be added, 1 no further unit allowed, 5 cart full.
  uint32_t Availability(uint32_t index) const;
  bool IsListed(uint32_t index) const;
  bool IsDiscounted(uint32_t index, bool forPrice) const;
  bool HasFlag(uint32_t mask) const { return (featureFlags & mask) != 0; }
  float RegularPrice(float price) const;
  void GetPriceRow(uint32_t index, float out[NET_SHOP_CURS]) const;
  void GetHalfPriceRow(uint32_t index, float out[NET_SHOP_CURS]) const;
  void TakeItemRecord(const StoreItemRecord *record);
  void TakePurchaseResult(const StorePurchaseRecord *record);
  void SetFeatureFlags(uint32_t flags) { featureFlags = flags; }
  void SetPhoneEntry(uint32_t index);
  void RemapRegion();
  uint32_t Count() const { return entries.Count(); }

  TArray<StoreCartEntry> entries{32};
  uint32_t phoneEntry = 0;
  uint32_t currency = 0;
  uint32_t discount = 0;
  uint32_t featureFlags = 0;
  uint32_t primaryEntry = STORE_ENTRY_NONE;
  uint32_t purchased = 0;
};

uint32_t StoreGetProductCode(uint32_t index);
// The text id for the currency; the amount as text in *out (NUL-ended).
uint32_t StorePriceText(uint32_t currency, float amount, char16_t *out, uint32_t outChars);
// A price record's text: StorePriceRecordCoded, below.

// ---------------------------------------------------------------------------
// File prefetch of the pictures the pages show

// 1 when the file is readable, else 0; the first request of an absent file
// starts its download, and STORE_MSG_FILE_READY follows once it is here.
uint32_t StoreFileRequest(uint32_t fileId, uint32_t release);
uint32_t StoreFileRequestAndTest(uint32_t fileId);
void StoreFilePrefetchCategory(ConstStoreRange range);
// Closes every prefetch handle; the store base calls it when it goes.
void StoreFileReset();

// ---------------------------------------------------------------------------
// 3D backdrop behind the pages

struct StoreSpring1 {
  float smoothTime, value, target, velocity;
};
struct StoreSpring3 {
  float smoothTime, value[3], target[3], velocity[3];
};
struct StoreBackdrop {
  HModel models[5];
  StoreSpring3 colour;
  StoreSpring1 weights[5];
  HModel overlayModel;
  uint32_t state;  // of the last target: the overlay follows it
};
// Springs at rest (colour 1.0 s, weights 0.25 s); no model yet.
void StoreBackdropInit(StoreBackdrop *backdrop);
void StoreBackdropOpen(StoreBackdrop *backdrop);
void StoreBackdropClose(StoreBackdrop *backdrop);
// Targets of the shown entry's group, else of the page state.
void StoreBackdropSetTarget(StoreBackdrop *backdrop, uint32_t state, uint32_t shownEntry);
// Frame messages 61 (tick), 8 (content) and 49 (3D pass) of the store
// frame; true when handled.
bool StoreBackdropProc(StoreBackdrop *backdrop, const FrameMsgHdr *hdr, void *param,
                       void *extra);

// ---------------------------------------------------------------------------
// Shared controls of the pages

int32_t StoreTextFilterProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StorePriceProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreTabButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreHoverProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreBadgeProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreFlyToCartProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreTotalsProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The error notice (creation value: a text id; frame message 70 the flag).
int32_t StoreErrorNoticeProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Records, price tables and price texts (the cart's unit)

// Words of a store record the store reads; its maximum quantity is the
// first byte after the category.
enum : uint32_t {
  STORE_WORD_PRICE_CLASS = 0,  // 0 every region, 1 to 6 one region's variant
  STORE_WORD_TITLE = 1,
  STORE_WORD_SUBTITLE = 2,
  STORE_WORD_KIND = 3,         // layout of the details page: 0, 1 or 3
  STORE_WORD_DESC = 4,
  STORE_WORD_FILE_A = 5,       // fileA to fileC: pictures of the description
  STORE_RECORD_FILES = 4,      // fileA, fileB, fileC, fileD (the details image)
  STORE_PRICE_TABLES = 3,
  STORE_CART_MOST_UNITS = 127,  // a cart holding more accepts no further unit
};
// CStoreCart::Availability.
enum : uint32_t {
  STORE_AVAILABLE = 0,
  STORE_NO_FURTHER_UNIT = 1,
  STORE_CART_FULL = 5,
};
uint32_t StoreRecordIndex(const ConstStore *record);
uint32_t StoreRecordMaxQuantity(const ConstStore *record);
uint32_t StoreRecordPriceClass(const ConstStore *record);
uint32_t StoreRecordFile(const ConstStore *record, uint32_t which);  // 0: none
// From the account's territory and the text language.
uint32_t StoreRegionPriceClass();
// A row of the process-wide price tables (0 to 2), one price per currency.
void StoreGetPriceRow(uint32_t table, uint32_t index, float out[NET_SHOP_CURS]);
// Coded texts (scratch results) of StorePriceText and of a price record.
const char16_t *StorePriceCoded(uint32_t currency, float amount);
const char16_t *StorePriceRecordCoded(const StorePriceRecord *record);

// What the cart's unit calls: the records and the UI messages.
struct StoreCartServices {
  const ConstStore *(*recordGet)(uint32_t index);               // ConstStoreGet
  ConstStoreRange (*categoryGet)(uint32_t category);            // ConstStoreGetCategory
  uint32_t (*accountTerritory)();                               // GcGetAccountTerritory
  uint32_t (*textLanguage)();                                   // TextGetLanguage
  void (*broadcast)(uint32_t msgId, void *param, void *extra);  // FrameBroadcastMessage
};
// Null restores the defaults; returns the previous table.
const StoreCartServices *StoreCartSetServices(const StoreCartServices *services);
// The real entries, which null restores (start-up installs them).
const StoreCartServices *StoreCartDefaultServices();

// What the file prefetch calls.
struct StoreFileServices {
  uint32_t (*requestFiles)(uint32_t count, const uint32_t *ids, uint32_t flags);  // DnRequestFiles
  HFile (*openFile)(uint32_t fileId);  // FileOpenId for reading
  bool (*readComplete)(HFile file);    // FileIsReadComplete
  void (*closeFile)(HFile file);       // HandleClose
};
// Null restores the defaults; returns the previous table.
const StoreFileServices *StoreFileSetServices(const StoreFileServices *services);
// The real entries, which null restores (start-up installs them).
const StoreFileServices *StoreFileDefaultServices();

// ---------------------------------------------------------------------------
// Backdrop (its unit)

// One smoothing step of a critically damped spring over dt seconds.
void StoreSpringStep(float smoothTime, float dt, float *value, float target, float *velocity);
// Steps the colour spring, then the five weight springs.
void StoreBackdropTick(StoreBackdrop *backdrop, float dt);

// What the backdrop calls for its models; the music goes through StoreSvc.
struct StoreBackdropServices {
  HModel (*modelCreate)(const char16_t *fileName, const float position[3], uint32_t createFlags,
                        const HGrTexture *blitTextures);  // ModelCreate
  void (*modelClose)(HModel model);                     // HandleClose
  void (*modelRender)(HModel model, float elapsed, ModelRenderList *list,
                      uint32_t renderFlags);            // ModelRender
};
// Null restores the defaults; returns the previous table.
const StoreBackdropServices *StoreBackdropSetServices(const StoreBackdropServices *services);
// The real entries, which null restores (start-up installs them).
const StoreBackdropServices *StoreBackdropDefaultServices();

// ---------------------------------------------------------------------------
// Shared controls and the error notice (their units)

enum : uint32_t {
  STORE_ART_TAB_SKIN = 200580,  // five skins from here: 128 x 128, four 64 x 64 images
  STORE_ART_HOVER = 200585,     // 32 x 32, drawn as a grid of thirds
  STORE_ART_BADGE = 200586,     // 128 x 128
  STORE_ART_NOTICE = 200587,    // 64 x 64, four 32 x 32 images
};
enum : uint32_t {
  STORE_CTL_MSG_TOTALS = 70,       // StoreTotalsProc; param: the totals record's words
  STORE_CTL_MSG_SET_PRICE = 78,    // StorePriceProc; param: const StorePriceRecord *
  STORE_TAB_MSG_SELECT = 70,       // StoreTabButtonProc: as a click
  STORE_TAB_MSG_PULSE = 71,        // param: 0 off, else on
  STORE_TAB_MSG_SET_SELECTED = 72, // param: 0 or 1
  STORE_NOTICE_MSG_SET_ERROR = 70, // StoreErrorNoticeProc; param: 0 or the error flag
  STORE_TOTALS_WORD_CURRENCY = 2,  // words 4 to 8 are f32 amounts
  STORE_TOTALS_WORDS = 9,
};
// StoreFlyToCartProc's creation value; the end size is endSize by endSize.
struct StoreFlightValue {
  uint32_t fileId;
  float startX, startY, startWidth, startHeight;
  float endX, endY;
  uint32_t reserved;
  float endSize;
};

// ---------------------------------------------------------------------------
// Catalogue pages: the start page, the category page with its entry list,
// the details of a record and its skill list, the category tabs and the
// navigation bar with the cart list (their units)

// Frame messages of the catalogue's pages.
enum : uint32_t {
  STORE_ENTRY_MSG_SHOW = 70,       // details: param the record; tile: extra uint32_t * its record
  STORE_ENTRY_MSG_SHOWN = 71,      // tile: param the shown record (selection marker)
  STORE_HEADER_MSG_CATEGORY = 70,  // list header: param the category, 2 fades the title out
  STORE_SKILL_MSG_FILL = 70,       // skill list: param the record; extra uint32_t[2] counts
  STORE_SKILL_MSG_ROW = 71,        // skill row: param const StoreSkillEntry *, extra the count
  STORE_CATALOGUE_MSG_RESET = 70,  // catalogue frame: back from the confirmation
  STORE_ROW_MSG_RECORD = 70,       // cart row: extra uint32_t * its record
  STORE_ROW_MSG_QUANTITY = 71,     // cart row: param the quantity
};

int32_t StoreDetailsProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreEntryListProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreEntryListHeaderProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Creation value: the record index.
int32_t StoreEntryTileProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreStartPageProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Creation value: the panel id.
int32_t StorePromoPanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StorePromoButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Creation value: the category.
int32_t StoreStartColumnProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreStartColumnHeaderProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreStartHeaderProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreCatalogueProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreCategoryTabsProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreNavBarProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Style 0x1000: read-only (the checkout page's).
int32_t StoreCartListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Creation value: the record index.
int32_t StoreCartRowProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreSkillListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Creation value: the profession.
int32_t StoreSkillProfessionProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreSkillRowProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The web page a link of a record's description opens (a URL id of
// UiOpenUrl), 0 for none: link 1 the territory's, 2 and 3 the record's.
uint32_t StoreDetailsLinkUrl(uint32_t entry, uint32_t link, uint32_t territory);
// Opens the page of a URL id; none for 0 or an id whose address is empty.
bool StoreOpenUrlId(uint32_t urlId);
// The price the details page shows: only record 63 shows its half price.
void StoreDetailsPrice(const CStoreCart &cart, uint32_t index, StorePriceRecord *out);
// The price a cart row shows: the account slots and record 63 at half price.
void StoreCartRowPrice(const CStoreCart &cart, uint32_t index, StorePriceRecord *out);
// After the cart moved to the region's records, the record the details
// page shows in place of `shown` (itself when it stays).
uint32_t StoreDetailsRemapTarget(uint32_t shown);
// The entry lists' order: lower ranks first.
uint32_t StoreEntrySortRank(uint32_t index);
// The start page's promotion panel and the record its click opens
// (STORE_ENTRY_NONE: none), both from the account's feature flags.
uint32_t StorePromoPanelOf(const CStoreCart &cart);
uint32_t StorePromoRecordOf(const CStoreCart &cart);
// Order allowed: at least one entry and every quantity above 0.
bool StoreCartCheckoutAllowed(const CStoreCart &cart);

// One skill of a skill list.
struct StoreSkillEntry {
  uint32_t chapter;
  uint32_t profession;
  char16_t name[128];
  uint32_t skillId;
};
// Chapter, professions and the chapter-0 skills too, of a record that
// sells skills; false for any other record.
bool StoreSkillRecordScope(uint32_t index, uint32_t *chapter, uint32_t *professions,
                           bool *withCore);

enum : uint32_t {
  STORE_ART_PROMO_BANNER = 200700,        // 22 banners from here, one per panel: 1024 x 256
  STORE_ART_PROMO_BUTTON = 200722,        // 64 x 64, drawn as a grid
  STORE_ART_PROMO_BUTTON_HOVER = 200723,  // 64 x 64
  STORE_ART_START_HEADER = 200724,        // 32 x 32, its upper 32 x 24 behind the start headers
  STORE_ART_CATEGORY_TABS = 0x1031363,    // 64 x 64, behind the category tabs
  STORE_ART_CART_ROW = 0x103136e,         // 16 x 16, a cart row's picture
};

// ---------------------------------------------------------------------------
// Checkout, confirmation, promotion, store account and phone payment pages

enum : uint32_t {
  NET_SHOP_CARDS = 14,          // payment options of a subtotal answer
  STORE_CARD_TYPE_INVALID = 0,
  STORE_CARD_TYPE_START = 8,    // start date, issue number, "no start" box
  STORE_CARD_TYPE_START_ONLY = 9,
  STORE_CARD_TYPE_ACCOUNT = 12, // three account fields, no expiry
  STORE_CARD_TYPE_NO_FIELDS = 13,
  STORE_CARD_TYPES = 14,
  STORE_EVENT_SUBTOTAL = 60,
  STORE_EVENT_PHONE_OFFER = 190,
  STORE_SUBTOTAL_BYTES = 168,
  STORE_SUBTOTAL_RETRY = 34,     // the login service asks to be asked again
  STORE_PHONE_OFFER_BYTES = 92,
  STORE_SUBTOTAL_AMOUNTS = 5,
};

// A payment option of a subtotal answer.
struct StoreCardOption {
  uint32_t cardType;
  int32_t value;  // -1 none
};

// Event 60. Only options below optionCount are meaningful.
struct StoreSubtotal {
  uint32_t result;
  uint32_t reserved0;
  uint32_t currency;  // < NET_SHOP_CURS
  uint32_t reserved1;
  float amounts[STORE_SUBTOTAL_AMOUNTS];
  uint32_t optionCount;  // < NET_SHOP_CARDS
  uint32_t cardType[16];
  int32_t value[16];  // -1 none
};
// Event 190; texts UTF-16, ended within their room once read.
struct StorePhoneOffer {
  uint32_t result;
  uint32_t currency;  // < NET_SHOP_CURS
  uint32_t reserved;
  char16_t country[4];
  char16_t offer1[20];
  char16_t offer0[16];
};
// As StoreReadItemRecord: false for a short record or a field outside the
// protocol's limits.
bool StoreReadSubtotal(const uint8_t *payload, uint32_t bytes, StoreSubtotal *out);
bool StoreReadPhoneOffer(const uint8_t *payload, uint32_t bytes, StorePhoneOffer *out);

// Card rules. Months 1 to 12.
struct StoreCardState {
  uint32_t type;  // 0: no option selected
  uint32_t holderChars, numberChars, codeChars;
  bool noStartDate;  // check box 15 of type 8
  uint32_t startMonth, startYear, expiryMonth, expiryYear;
  uint32_t accountChars[3];
};
uint32_t StoreCardCodeChars(uint32_t type);
bool StoreCardComplete(const StoreCardState &card);
// "%02d/%s" of the expiry month and the year item's text.
void StoreCardExpiry(uint32_t month, const char16_t *yearText, char16_t *out, uint32_t outChars);

// True when the item (text, two-letter code) A sorts after B: the home
// countries first, then by name with ASCII case ignored.
bool StoreCountryCompare(const char16_t *textA, const char16_t *codeA, const char16_t *textB,
                         const char16_t *codeB);

// Store account rules.
bool StoreAccountNameValid(const char16_t *name);
bool StorePasswordValid(const char16_t *password, const char16_t *again);
bool StoreExtraTextsValid(const char16_t *text1, const char16_t *text2);
// Whole years from the birth date to today (months 1 to 12).
int32_t StoreAgeYears(uint32_t year, uint32_t month, uint32_t day, uint32_t nowYear,
                      uint32_t nowMonth, uint32_t nowDay);
constexpr int32_t STORE_MIN_AGE = 13;
// Drops every character a phone number may not hold; true when any was.
bool StorePhoneClean(char16_t *text);
uint32_t StorePhoneDigits(const char16_t *text);
bool StoreEmailValid(const char16_t *email);

// The payment provider's pages (kind: 0 terms, 1 privacy, 2 support) for a
// store record, an offer country ("DE" takes the German pages) and a phone
// option. False, with *out empty, when there is none: no host is set, the
// record has no pages, or the option's group has none for it.
enum : uint32_t { STORE_LINK_TERMS = 0, STORE_LINK_PRIVACY = 1, STORE_LINK_SUPPORT = 2 };
bool StorePhoneProviderLink(uint32_t kind, uint32_t record, bool german, uint32_t option,
                            const char *host, char *out, uint32_t outChars);
// True for a bare host name with an optional port ("pay.example.test",
// "localhost:8443"): what the provider host setting may hold.
bool StoreProviderHostValid(const char *host);

// What the payment pages call outside the UI. Defaults are the real entries.
struct StorePayServices {
  void (*getSubtotal)(uint32_t count, const uint32_t *productIds, const uint32_t *quantities);
  void (*getPhoneOffer)(uint32_t productCode, uint32_t method);
  void (*phonePurchase)(uint32_t productCode, uint32_t method, uint32_t value,
                        const char16_t *accessCode);
  bool (*openUrl)(const char *url);
  const char *(*providerHost)();  // the payment provider's host; "" none
  uint64_t (*fileTime)();         // TimeGetFileTime: today for the date lists and the age
};
// Null restores the defaults; returns the previous table.
const StorePayServices *StorePaySetServices(const StorePayServices *services);
// The real entries, which null restores (start-up installs them).
const StorePayServices *StorePayDefaultServices();
const StorePayServices &StorePaySvc();

// The promotion page's text of a row (0 to 11) for a shop currency.
uint32_t StorePromoTextId(uint32_t row, uint32_t currency);

int32_t StoreCheckoutProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreConfirmProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StorePromoProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreLinkPageProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreCreateLoginProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreCreateNewProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StorePhonePageProc(const FrameMsgHdr *hdr, void *param, void *extra);
