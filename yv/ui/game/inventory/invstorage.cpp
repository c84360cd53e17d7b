// The account storage window: the account's storage panes as tabs of a
// page control, the material pane as the last tab, and the storage gold
// with deposit and withdraw within the purse's and the storage's limits.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/account/cli/acctcli.h"
#include "yv/const/const.h"
#include "yv/item/cli/itcli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/inventory/inventory.h"
#include "yv/ui/game/inventory/invstorage.h"

namespace {

// TAB_LAYER is a bit number, tested as 1 << 5 = 0x20 in the dirty layers. SPLIT_MODIFIER is a mask
// tested against a drag's modifiers. MATERIAL_ICON and ICON_FORMAT share the value 17 but are
// unrelated: one picks an image in the list, the other is passed when the list is made.
enum : uint32_t {
  PAGES_STYLE = 0x22300,
  PAGE_STYLE_TABS = 0x1000,
  GOLD_STYLE = 0x10300,
  BUTTON_STYLE = 0x20300,
  DEPOSIT_DIALOG_STYLE = GM_GOLD_SPLIT_STYLE_DEPOSIT,
  WITHDRAW_DIALOG_STYLE = GM_GOLD_SPLIT_STYLE_WITHDRAW,
  TEXT_DEPOSIT = 796,
  TEXT_DEPOSIT_OK = 797,
  TEXT_DEPOSIT_PROMPT = 798,
  TEXT_WITHDRAW = 799,
  TEXT_WITHDRAW_OK = 800,
  TEXT_WITHDRAW_PROMPT = 801,
  TEXT_PANE_TITLE = 18434,
  TEXT_MATERIAL_TAB = 18435,
  MATERIAL_ICON = 17,
  TAB_LAYER = 5,
  TAB_TIMER = 0,
  SPLIT_MODIFIER = 0x4,
  ICON_FORMAT = 17,
  ICON_TEXOP = 7,
  ICON_LAYER_FLAGS = 18,  // the models' alpha fades the icons
};
// Layout and Measure both use these sizes, so a change reaches the two together.
constexpr float GOLD_HEIGHT = 24, BUTTON_WIDTH = 120;
constexpr float TAB_WIDTH = 43, TAB_HEIGHT = 32;
constexpr float TAB_HOVER_SECONDS = 0.5f;
constexpr float FADED_OPACITY = 0.5f;

// The tabs' regular texts and icons; the extra pane shifts them.
const InvStorageTab TAB_LOOKS[INV_STORAGE_PANES + 1] = {
    {47760, 0},  {47761, 1},  {47762, 2},  {47763, 3},  {87534, 8},
    {87535, 9},  {87536, 10}, {87537, 11}, {87538, 4},  {100282, 5},
    {100283, 6}, {100284, 7}, {100285, 12}, {100279, 16}, {TEXT_MATERIAL_TAB, MATERIAL_ICON},
};

// ---- Services ----------------------------------------------------------------------

bool Detailed(uint32_t item) {
  // Just the success of a lookup counts; the definition found is dropped.
  uint32_t definition = 0;
  return ItemCliGetItemDef(item, &definition) || ItemCliGetLootDef(item, &definition);
}

// InvStorageSetServices walks this struct as an array of pointers, so a member that is not a
// pointer would break it. The lambdas capture nothing, which lets them convert to plain function
// pointers. Without an inventory the pane count and the bag id are both 0.
const InvStorageServices DEFAULT_SERVICES = {
    .paneCount = [] { return ItemCliHasInventory() ? ItemCliGetStorageBagCount() : 0u; },
    .featureTotal = AccountCliFeatureGetTotal,
    .element =
        [](uint32_t item) {
          // ITEM_ELEMENTS is the answer for no element: item 0, an id that fails validation, or an
          // item with neither definition. The tests run in that order, so the later lookups see
          // only a validated id.
          return item && ItemCliValidate(item) && Detailed(item) ? ItemCliGetElement(item)
                                                                 : (uint32_t)ITEM_ELEMENTS;
        },
    .elementRecord =
        [](uint32_t element, uint32_t *flags, uint32_t *slot) {
          // The record is read straight away, so the element passed in has to be one that has a
          // record.
          const ConstItemElement *record = ConstItemGetElement(element);
          *flags = record->words[1];
          *slot = record->words[2];
        },
    .transferGold = ItemCliTransferGold,
    .bagId = [](int32_t bag) { return ItemCliHasInventory() ? ItemCliGetBagId(bag) : 0u; },
    .prefGetFlag = PrefGetFlag,
    .prefGetValue = PrefGetValue,
    .prefSetValue = PrefSetValue,
};
// The table the code below calls through. It starts as the defaults and is changed by
// InvStorageSetServices.
InvStorageServices s_services = DEFAULT_SERVICES;

// ---- Tab icons ---------------------------------------------------------------------

// One list for every tab of every storage window: made with the first
// page control, closed with the last.
uint32_t s_livePageControls;
// Null until the first page control exists and again after the last is gone. The tab's draw tests
// it and leaves the icon out when it is null.
HFrameImageList s_iconImageList;

void CountPages() {
  // The old count decides: 0 goes on to make the list, while 1 or more just records another user.
  if (s_livePageControls++)
    return;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(INV_ART_STORAGE_TABS, path);
  s_iconImageList = FrameImageListCreateFromArt(ICON_FORMAT, ICON_TEXOP, ICON_LAYER_FLAGS,
                                                Coord2u(32, 32), Coord2u(256, 256), path,
                                                INV_STORAGE_TAB_ICONS);
}

void UncountPages() {
  ASSERT_MSG(s_livePageControls, "s_livePageControls");
  // The count is tested again after the assert, so a surplus call cannot wrap it from 0 to
  // 4294967295. Going from 2 to 1 keeps the list; going from 1 to 0 closes it.
  if (s_livePageControls && --s_livePageControls == 0) {
    HandleCloseSafe(s_iconImageList);
    s_iconImageList = nullptr;
  }
}

// ---- Page control ------------------------------------------------------------------

struct Pages {
  // One record per page control. The extra pane and the available count are copied from
  // PagesCreate when the control is made, and SetUpTab reads them for each page added later.
  uint32_t m_frame = 0;
  uint32_t m_extraPane = 0;
  uint32_t m_available = 0;
};

// Lives on the stack of Create, so InvAccountPagesProc copies the fields during the create message
// and keeps no pointer to it.
struct PagesCreate {
  uint32_t extraPane;
  uint32_t available;
};

// Runs once the page control has made the tab. A tab of 0 means that no frame was found for the
// page, and nothing is set.
void SetUpTab(const Pages *p, uint32_t tab, uint32_t index) {
  if (!tab)
    return;
  const InvStorageTab look = InvStorageTabLook(index, p->m_available, p->m_extraPane != 0);
  const char16_t *text = TextEncodeId(look.text);
  // The size is in bytes and includes the terminator: a text of 5 characters gives (5 + 1) * 2 =
  // 12.
  FrameSetTooltip(tab, 0, UiTipTextProc, (void *)text,
                  (uint32_t)((StrLen(text) + 1) * sizeof(char16_t)));
  FrameSetTooltipPlacement(tab, 10, 5, {0, 0});
  // Lets the tab take part in drags; InvAccountTabProc answers the drag messages.
  FrameSetMouseFlags(tab, MOUSE_FLAG_DROP, 0);
  // A pane not bought yet shows faded.
  if (index >= p->m_available && look.icon != MATERIAL_ICON)
    FrameSetOpacity(tab, FADED_OPACITY);
}

// Tabs carry the bitwise complement of their page's code, which keeps the two kinds of children
// apart under one parent. Page 0 has tab code -1 and page 3 has -4, and applying ~ again gives the
// page back.
int32_t PageOfTab(uint32_t tab) {
  return ~FrameGetCode(tab);
}

// What a tab asks its page control, and a drop on a tab handed to the
// tab's page.
int32_t TabNotify(Pages *p, const FrameNotifyRec *n) {
  const int32_t page = ~n->childCode;
  switch (n->notifyId) {
    case INV_STORAGE_TAB_NOTIFY_DROP:
      // The page itself is the child with the plain code. If it has no frame, or the notice
      // carries no drop record, nothing is sent, yet the notice still counts as handled.
      if (uint32_t frame = FrameGetChild(p->m_frame, page); frame && n->a)
        FrameSendMessage(frame, INV_BAG_MSG_STORAGE_DROP, n->a, nullptr);
      return 1;
    case INV_STORAGE_TAB_NOTIFY_INDEX:
      return page;
    case INV_STORAGE_TAB_NOTIFY_EXTRA:
      return (int32_t)p->m_extraPane;
    default:
      return -1;
  }
}

// ---- Window ------------------------------------------------------------------------

struct Account {
  // One record per storage window. Children are not stored but looked up by code through Child, so
  // a dialog that has closed leaves no stale id behind.
  uint32_t m_frame = 0;
  uint32_t m_extraPane = 0;
};

uint32_t Child(const Account *a, int32_t code) {
  return FrameGetChild(a->m_frame, code);
}

// Each direction needs gold at its source and room at its target. With an empty purse the deposit
// button is off, and with a full storage it is off however much is carried. Runs at creation and
// after either gold message.
void UpdateButtons(const Account *a) {
  const uint32_t carried = GmGoldSvc().gold(), stored = GmGoldSvc().storageGold();
  FrameEnable(Child(a, INV_STORAGE_CHILD_DEPOSIT), carried != 0 && stored < GM_GOLD_STORAGE_MAX);
  FrameEnable(Child(a, INV_STORAGE_CHILD_WITHDRAW), stored != 0 && carried < GM_GOLD_CARRIED_MAX);
}

uint32_t MakeButton(const Account *a, int32_t code, uint32_t text) {
  const uint32_t button =
      FrameCreate(a->m_frame, BUTTON_STYLE, code, UiCtlBtnProc, nullptr, nullptr);
  if (button)
    CtlBtnSetCodedText(button, TextEncodeId(text));
  return button;
}

// The argument is a bag slot number carried in the pointer field, not an address.
void AddPage(uint32_t pages, int32_t code, uint32_t style, FrameProc proc, uint32_t arg) {
  CtlPageItem item = {nullptr, style, code, proc, (void *)(uintptr_t)arg};
  CtlPageAddPage(pages, &item);
}

void Create(Account *a, const InvAccountCreate *create) {
  a->m_extraPane = create && create->extraPane ? 1 : 0;
  const bool material = create && create->material;
  // The server may claim more panes than there are bag slots for them.
  uint32_t n = s_services.paneCount();
  if (n > INV_STORAGE_PANES) {
    LogMsgA(2, "storage: %u panes, showing %u", n, (uint32_t)INV_STORAGE_PANES);
    n = INV_STORAGE_PANES;
  }
  // At least one pane is treated as owned, so a count of 0, as given without an inventory, becomes
  // 1.
  n = std::max(n, 1u);
  const uint32_t available =
      InvStorageAvailablePanes(s_services.featureTotal(INV_STORAGE_FEATURE), a->m_extraPane != 0);
  // A lone pane without the material page needs no tabs. The loop below still adds the other panes
  // in that case, but they are disabled.
  const uint32_t style = material || n > 1 ? (uint32_t)PAGE_STYLE_TABS : 0u;
  // Has to be complete before the first page is added, because adding a page already chooses the
  // tab's text and fading from it.
  PagesCreate pagesCreate = {a->m_extraPane, available};
  const uint32_t pages = FrameCreate(a->m_frame, PAGES_STYLE, INV_STORAGE_CHILD_PAGES,
                                     InvAccountPagesProc, &pagesCreate, nullptr);
  // Read before any page is added: a switch notice makes OnNotify write this same preference.
  const uint32_t selected = s_services.prefGetValue(INV_STORAGE_PREF_PAGE);
  // Goes over all the panes, not just the owned ones. If the page control could not be made, the
  // loop does not run.
  for (uint32_t i = 0; pages && i < INV_STORAGE_PANES; ++i) {
    const uint32_t bagSlot = ITEM_BAG_SLOT_STORAGE_FIRST + i;
    const bool owned = i < n;
    // An owned pane with no bag behind it gets no page. Page codes follow the pane index and not
    // the number added, so the gap does not shift later panes or the saved selection.
    if (owned && InvSvc().bagSize((int32_t)bagSlot) == 0)
      continue;
    // A pane the account does not own is an empty panel of its own bag
    // slot, never another bag's.
    AddPage(pages, (int32_t)i, style, InvBagProc, bagSlot);
    // Ownership and availability are separate limits. With n = 5 and 4 available, pane 4 is owned
    // but disabled. With n = 3 and 5 available, panes 3 and 4 are disabled too, though their tabs
    // are not faded, since SetUpTab looks at availability alone.
    if (!owned || i >= available)
      CtlPageDisablePage(pages, (int32_t)i);
    if (!style)
      if (uint32_t page = CtlPageGetPageFrame(pages, (int32_t)i))
        FrameSetTitle(page, TextEncodeId(TEXT_PANE_TITLE));
    // A saved pane that is not owned, or was skipped above, is not selected, and the page control
    // keeps its own choice.
    if (owned && i == selected)
      CtlPageSelectPage(pages, (int32_t)i);
  }
  // Added after the panes so that its tab comes last. Its code, INV_STORAGE_MATERIAL_TAB, is also
  // what the preference holds when this page was the last one open.
  if (pages && material) {
    AddPage(pages, INV_STORAGE_MATERIAL_TAB, PAGE_STYLE_TABS, InvElementBagProc,
            INV_MATERIAL_BAG_SLOT);
    if (selected == INV_STORAGE_MATERIAL_TAB)
      CtlPageSelectPage(pages, INV_STORAGE_MATERIAL_TAB);
  }
  FrameCreate(a->m_frame, GOLD_STYLE, INV_STORAGE_CHILD_GOLD, GmGoldProc, nullptr, nullptr);
  MakeButton(a, INV_STORAGE_CHILD_DEPOSIT, TEXT_DEPOSIT);
  MakeButton(a, INV_STORAGE_CHILD_WITHDRAW, TEXT_WITHDRAW);
  FrameSetMouseFlags(a->m_frame, MOUSE_FLAG_DROP, 0);
  FrameRegisterMessage(a->m_frame, UI_MSG_GOLD_CARRIED);
  FrameRegisterMessage(a->m_frame, UI_MSG_GOLD_STORAGE);
  // Comes after both buttons exist. The gold messages report later changes, so the first state has
  // to be set here.
  UpdateButtons(a);
}

// At most one dialog exists per code: asking again brings the open one forward and keeps what was
// typed in it.
void OpenDialog(const Account *a, int32_t code, uint32_t style, uint32_t prompt, uint32_t ok) {
  if (uint32_t open = Child(a, code)) {
    FrameActivate(open);
    return;
  }
  GmGoldSplitCreate create = {prompt, ok};
  if (uint32_t dialog = FrameCreate(a->m_frame, style, code, GmGoldSplitProc, &create, nullptr))
    FrameAddClass(dialog, UiCtlDlgProc, 0);
}

void Deposit(const Account *a) {
  const uint32_t most = GmGoldGetMaxDeposit();
  if (!most)
    return;
  const uint32_t carried = GmGoldSvc().gold(), stored = GmGoldSvc().storageGold();
  // With a single coin possible there is nothing to ask, so it moves at once. transferGold takes
  // the two new totals, not the amount: a purse of 1 and a storage of 200 become 0 and 201.
  if (most == 1)
    s_services.transferGold(carried - 1, stored + 1);
  else
    OpenDialog(a, INV_STORAGE_CHILD_DEPOSIT_DIALOG, DEPOSIT_DIALOG_STYLE, TEXT_DEPOSIT_PROMPT,
               TEXT_DEPOSIT_OK);
}

void Withdraw(const Account *a) {
  const uint32_t most = GmGoldGetMaxWithdraw();
  if (!most)
    return;
  const uint32_t carried = GmGoldSvc().gold(), stored = GmGoldSvc().storageGold();
  // The mirror of Deposit: the purse gains the coin and the storage loses it, again given as new
  // totals.
  if (most == 1)
    s_services.transferGold(carried + 1, stored - 1);
  else
    OpenDialog(a, INV_STORAGE_CHILD_WITHDRAW_DIALOG, WITHDRAW_DIALOG_STYLE, TEXT_WITHDRAW_PROMPT,
               TEXT_WITHDRAW_OK);
}

// The dialog's amount against the limits as they stand now: the counters
// may have moved while it was open.
void MoveAmount(bool deposit, uint32_t amount) {
  const uint32_t most = deposit ? GmGoldGetMaxDeposit() : GmGoldGetMaxWithdraw();
  // An amount beyond the limit is refused whole, not cut down to fit. This check also protects the
  // unsigned subtractions below, which would wrap if the amount exceeded its source.
  if (!amount || amount > most) {
    LogMsgA(2, "storage: %s of %u refused, at most %u", deposit ? "deposit" : "withdrawal",
            amount, most);
    return;
  }
  // Read after the check so that the new totals start from the current counters. Depositing 250
  // from a purse of 300 into a storage of 1000 sends 50 and 1250.
  const uint32_t carried = GmGoldSvc().gold(), stored = GmGoldSvc().storageGold();
  if (deposit)
    s_services.transferGold(carried - amount, stored + amount);
  else
    s_services.transferGold(carried + amount, stored - amount);
}

void OnNotify(Account *a, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case INV_STORAGE_CHILD_PAGES:
      // The page code travels in the pointer field itself. Create reads the stored value back to
      // reopen the same page.
      if (n->notifyId == CTL_PAGE_NOTIFY_SWITCHED)
        s_services.prefSetValue(INV_STORAGE_PREF_PAGE, (uint32_t)(uintptr_t)n->a);
      return;
    case INV_STORAGE_CHILD_GOLD:
      // An accepted drop on the gold display acts as a press of the withdraw button, so it goes
      // through Withdraw and its limits.
      if (n->notifyId == GM_GOLD_NOTIFY_DROP && n->a &&
          ((const FrameDragMsg *)n->a)->dropAccepted != 0)
        CtlBtnClick(Child(a, INV_STORAGE_CHILD_WITHDRAW));
      return;
    case INV_STORAGE_CHILD_DEPOSIT:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Deposit(a);
      return;
    case INV_STORAGE_CHILD_WITHDRAW:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Withdraw(a);
      return;
    case INV_STORAGE_CHILD_DEPOSIT_DIALOG:
    case INV_STORAGE_CHILD_WITHDRAW_DIALOG:
      // Here the field does point at something: the amount is read at once, and the child code
      // tells which way the gold goes.
      if (n->notifyId == GM_GOLD_SPLIT_NOTIFY_AMOUNT && n->a)
        MoveAmount(n->childCode == INV_STORAGE_CHILD_DEPOSIT_DIALOG, *(const uint32_t *)n->a);
      return;
    default:
      return;
  }
}

// A missing child measures as zero, so callers can add it up without testing for it.
FramePoint Measured(uint32_t frame, FramePoint avail) {
  FramePoint size = {0, 0};
  if (frame)
    FrameMeasure(&size, frame, avail);
  return size;
}

// From the bottom edge up: the gold, half a line, deposit, withdraw, a
// line, the pages.
void Layout(const Account *a, float w, float h) {
  // y grows upward from the bottom edge. With a line of 16 and buttons 20 high, the gold takes 0
  // to 24, deposit starts at 32, withdraw at 52 and the pages at 72 + 16 = 88.
  const float line = FrameGetFontHeight(a->m_frame);
  float y = 0;
  if (uint32_t gold = Child(a, INV_STORAGE_CHILD_GOLD)) {
    // The gold is no wider than the window and is centred: a width of 100 in a window of 300
    // starts at x = 100.
    const float gw = std::min(w, Measured(gold, {w, GOLD_HEIGHT}).x);
    FrameSetRect(gold, {(w - gw) / 2, y}, {gw, GOLD_HEIGHT});
  }
  y += GOLD_HEIGHT + line / 2;
  for (int32_t code : {INV_STORAGE_CHILD_DEPOSIT, INV_STORAGE_CHILD_WITHDRAW})
    if (uint32_t button = Child(a, code)) {
      const float bh = Measured(button, {BUTTON_WIDTH, h}).y;
      FrameSetRect(button, {(w - BUTTON_WIDTH) / 2, y}, {BUTTON_WIDTH, bh});
      y += bh;
    }
  y += line;
  // The pages get what is left above the rest, and a window too low for the fixed parts gives them
  // height 0 and not a negative one.
  if (uint32_t pages = Child(a, INV_STORAGE_CHILD_PAGES))
    FrameSetRect(pages, {0, y}, {w, std::max(0.0f, h - y)});
}

FramePoint Measure(const Account *a, float w, float h) {
  const float line = FrameGetFontHeight(a->m_frame);
  // Has to add up the same gaps as Layout. With a line of 16 this is 24 + 8 + 16 = 48, and two
  // buttons of 20 bring it to 88, the height at which Layout starts the pages.
  FramePoint used = {BUTTON_WIDTH, GOLD_HEIGHT + line / 2 + line};
  used.x = std::max(used.x, Measured(Child(a, INV_STORAGE_CHILD_GOLD), {w, GOLD_HEIGHT}).x);
  for (int32_t code : {INV_STORAGE_CHILD_DEPOSIT, INV_STORAGE_CHILD_WITHDRAW})
    used.y += Measured(Child(a, code), {BUTTON_WIDTH, h}).y;
  const FramePoint pages = Measured(Child(a, INV_STORAGE_CHILD_PAGES), {w, h});
  used.x = std::max(used.x, pages.x);
  used.y += pages.y;
  return used;
}

}  // namespace

// The feature total is capped before the sum, so a larger one adds no more panes. The extra pane
// comes on top of the cap.
uint32_t InvStorageAvailablePanes(uint32_t featureTotal, bool extraPane) {
  return INV_STORAGE_BASE_PANES + std::min(featureTotal, (uint32_t)INV_STORAGE_FEATURE_MAX) +
         (extraPane ? 1u : 0u);
}

InvStorageTab InvStorageTabLook(uint32_t tab, uint32_t available, bool extraPane) {
  // Also catches a negative page number, which becomes a very large value once cast to unsigned.
  if (tab > INV_STORAGE_PANES)
    return {CONST_TEXT_NONE, 0};
  // The test for 0 available panes comes before available - 1 is formed, so the subtraction cannot
  // wrap. The material tab keeps its own look whatever the extra pane does.
  if (tab == INV_STORAGE_MATERIAL_TAB || !extraPane || !available || tab < available - 1)
    return TAB_LOOKS[tab];
  if (tab == available - 1)
    return {INV_STORAGE_EXTRA_TEXT, INV_STORAGE_EXTRA_ICON};
  // The extra pane takes the last available place and pushes later looks up by one. With 5
  // available, tabs 0 to 3 keep theirs, tab 4 shows the extra look and tab 5 shows entry 4. Here
  // tab is at least 1, so the index stays valid.
  return TAB_LOOKS[tab - 1];
}

int32_t InvAccountPagesProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, UiCtlPageProc);
    case FRAME_MSG_CREATE: {
      // The base class creates its part first; the record for this class follows.
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (Pages *p = CtlRecordCreate<Pages>(hdr)) {
        p->m_frame = hdr->frameId;
        if (auto *create = (const PagesCreate *)(param ? *(void **)param : nullptr)) {
          p->m_extraPane = create->extraPane;
          p->m_available = create->available;
        }
        // Counted only when the record was made. The destroy case tests for the record in turn, so
        // each count has its matching release.
        CountPages();
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      if (CtlRecordGet<Pages>(hdr)) {
        CtlRecordDestroy<Pages>(hdr);
        UncountPages();
      }
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Pages *p = hdr->param ? CtlRecordGet<Pages>(hdr) : nullptr;
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case CTL_PAGE_MSG_GET_LAYOUT: {
      // The base fills in the layout first; setting the tab procedure before that could be
      // overwritten.
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (extra && !param)
        ((CtlPageLayout *)extra)->tabProc = InvAccountTabProc;
      return result;
    }
    case CTL_PAGE_MSG_ADD_PAGE: {
      // The base has to add the page first, because SetUpTab looks up the tab that this creates,
      // under the complement of the page code.
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (auto *item = (const CtlPageItem *)param)
        SetUpTab(p, FrameGetChild(p->m_frame, ~item->pageCode), (uint32_t)item->pageCode);
      return result;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // Takes the three private notices, and only from tab buttons. Everything else, ordinary
      // clicks on tabs included, goes on to the base class, which does the page switching.
      if (n && IsBtnCode(n->childCode) &&
          (n->notifyId == INV_STORAGE_TAB_NOTIFY_DROP ||
           n->notifyId == INV_STORAGE_TAB_NOTIFY_INDEX ||
           n->notifyId == INV_STORAGE_TAB_NOTIFY_EXTRA))
        return TabNotify(p, n);
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t InvAccountTabProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t tab = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // The icon is added only when its own layer is being redrawn and the shared list exists.
      if (!draw || !(draw->dirtyLayers & (1u << TAB_LAYER)) || !s_iconImageList)
        return FrameDefProc(hdr, param, extra);
      const int32_t result = FrameDefProc(hdr, param, extra);
      const uint32_t index = (uint32_t)PageOfTab(tab);
      // The tab keeps no record of its own, so it asks the page control whether there is an extra
      // pane. The feature total is read again at each redraw.
      const uint32_t extraPane =
          (uint32_t)FrameNotifyParent(tab, INV_STORAGE_TAB_NOTIFY_EXTRA, nullptr, nullptr);
      const uint32_t available = InvStorageAvailablePanes(
          s_services.featureTotal(INV_STORAGE_FEATURE), extraPane != 0);
      const InvStorageTab look = InvStorageTabLook(index, available, extraPane != 0);
      const FrameRect &r = draw->frameRect;
      // The icon is a square as high as the tab's shorter side. A tab of 43 by 32 gives a side of
      // 32, set 10 in from the left and reaching 4 past the y1 edge.
      const float side = std::min(r.x1 - r.x0, r.y1 - r.y0);
      FrameContentAddImage(tab, {r.x0 + 10, r.y1 + 4 - side, r.x0 + 10 + side, r.y1 + 4},
                           s_iconImageList, look.icon, TAB_LAYER, nullptr);
      return result;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {0, 0, 0, 0};
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {TAB_WIDTH, TAB_HEIGHT};
      return 1;
    }
    case FRAME_MSG_DRAG_HOVER:
      // A drag that stays for half a second opens the page; one that leaves earlier stops the
      // timer, so passing over the tabs switches nothing.
      if (param)
        FrameSetTimer(tab, TAB_TIMER, TAB_HOVER_SECONDS);
      else
        FrameKillTimer(tab, TAB_TIMER);
      return 1;
    case FRAME_MSG_TIMER: {
      auto *timer = (const FrameTimerMsg *)param;
      if (!timer || timer->timerId != TAB_TIMER)
        break;
      // Stopped before the click, so one hover opens the page once.
      FrameKillTimer(tab, TAB_TIMER);
      CtlBtnClick(tab);
      return 1;
    }
    case FRAME_MSG_DRAG_OVER: {
      auto *drag = (const FrameDragMsg *)param;
      if (!drag || !drag->accept)
        return 1;
      int32_t code = INV_ACCEPT_NONE;
      if (drag->type == INV_DRAG_ITEM) {
        code = (int32_t)INV_STORAGE_ACCEPT_ITEM;
        const uint32_t item = drag->data ? *(const uint32_t *)drag->data : 0;
        // The material tab takes only items that have an element. Validity is tested first, so
        // InvElementOfItem is not asked about a bad id or the 0 that stands for missing data.
        if (PageOfTab(tab) == INV_STORAGE_MATERIAL_TAB &&
            (!InvSvc().itemValid(item) || InvElementOfItem(item) == INV_ELEMENT_NONE))
          code = INV_ACCEPT_NONE;
      }
      *drag->accept = code;
      return 1;
    }
    case FRAME_MSG_DROP: {
      auto *drag = (const FrameDragMsg *)param;
      // Without this, a timer started by the hover could still switch the page after the drop. It
      // runs before the type test, so it holds for a refused drag too.
      FrameKillTimer(tab, TAB_TIMER);
      if (!drag || drag->type != INV_DRAG_ITEM || !drag->data)
        return 1;
      const uint32_t split = (drag->modifiers & SPLIT_MODIFIER) ? 1 : 0;
      // A split drop opens the page before the item is handed over.
      if (split)
        CtlBtnClick(tab);
      InvSlotDrop drop = {*(const uint32_t *)drag->data, split};
      // Goes to InvAccountPagesProc, whose TabNotify passes the record on to the page. The record
      // is on this stack, so the page has to read it during the call.
      FrameNotifyParent(tab, INV_STORAGE_TAB_NOTIFY_DROP, &drop, nullptr);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t InvAccountProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    const int32_t result = FrameDefProc(hdr, param, extra);
    if (Account *a = CtlRecordCreate<Account>(hdr)) {
      a->m_frame = hdr->frameId;
      Create(a, (const InvAccountCreate *)(param ? *(void **)param : nullptr));
    }
    return result;
  }
  // Messages that arrive before the record exists fall through to the default handling.
  Account *a = hdr->param ? CtlRecordGet<Account>(hdr) : nullptr;
  if (!a)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Account>(hdr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DRAG_OVER: {
      auto *drag = (const FrameDragMsg *)param;
      // Gold is accepted only while at least one coin can be deposited. For other drag types the
      // answer is left untouched.
      if (drag && drag->accept && drag->type == INV_DRAG_GOLD)
        *drag->accept = GmGoldGetMaxDeposit() ? (int32_t)INV_STORAGE_ACCEPT_GOLD : INV_ACCEPT_NONE;
      return 1;
    }
    case FRAME_MSG_DROP: {
      auto *drag = (const FrameDragMsg *)param;
      // The drop presses the deposit button, so it follows the same path as a click and does not
      // read an amount from the drag.
      if (drag && drag->type == INV_DRAG_GOLD)
        CtlBtnClick(Child(a, INV_STORAGE_CHILD_DEPOSIT));
      return 1;
    }
    case UI_MSG_GOLD_CARRIED:
    case UI_MSG_GOLD_STORAGE:
      UpdateButtons(a);
      return 0;
    case FRAME_MSG_CHILD_NOTIFY:
      // Ids below FRAME_NOTIFY_EX are left to the base class.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(a, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        Layout(a, rec->clientWidth, rec->clientHeight);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = Measure(a, rec->availWidth, rec->availHeight);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

const InvStorageServices &InvStorageSvc() {
  return s_services;
}

// Returns the old table by value, so a caller can restore it by passing its address back. Null
// entries in the new table keep their defaults, and a null argument restores all the defaults.
InvStorageServices InvStorageSetServices(const InvStorageServices *services) {
  InvStorageServices previous = s_services;
  // The live table is reset before the argument is read, so the argument must not be the reference
  // that InvStorageSvc returns: its overrides would already be gone.
  s_services = DEFAULT_SERVICES;
  if (!services)
    return previous;
  const void *const *from = (const void *const *)services;
  void **to = (void **)&s_services;
  for (size_t i = 0; i < sizeof(InvStorageServices) / sizeof(void *); ++i)
    if (from[i])
      to[i] = (void *)from[i];
  return previous;
}

const InvStorageServices *InvStorageDefaultServices() {
  return &DEFAULT_SERVICES;
}
