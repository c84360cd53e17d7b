// The store base window's own parts, shared by its units and tests.
#pragma once

#include "yv/ui/store/store.h"
#include "yv/ui/uiinterfacestate.h"
#include "yv/ui/uiwindow.h"

enum : uint32_t {
  STORE_LINK_NONE = 0,
  STORE_LINK_PENDING = 1,  // login or account creation sent
  STORE_LINK_DONE = 2,
};

// A next link one past the last state: the page is complete, which
// enables the needs-next buttons; it is never followed.
constexpr uint32_t STORE_NEXT_COMPLETE = STORE_STATES;

// Messages the store base sends its pages and boxes.
enum : uint32_t {
  STORE_PAGE_MSG_FILL = 70,    // extra: the form to fill; reset for others
  STORE_PAGE_MSG_FILL2 = 71,   // login form, refresh, cart point
  STORE_PAGE_MSG_THIRD = 72,
  STORE_PAGE_MSG_CHECKOUT = 73,  // param: 1 the cart is ready
  STORE_SCREEN_MSG_ACTIVE = 83,
};

struct StoreChildRow {
  const char16_t *name;
  FrameProc proc;
  uint32_t mask;  // bit n: shown in state n
  int32_t sort;
  bool focus;
  bool needsNext;
  bool panel;
};
extern const StoreChildRow s_storeChildren[STORE_CHILDREN];
extern const char16_t *const s_storeFormNames[STORE_STATES];

// Pages of the store whose windows this build does not have yet: an
// empty frame holds their place and their panel.
int32_t StorePageProc(const FrameMsgHdr *hdr, void *param, void *extra);

int32_t StoreBtnCancelProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreBtnCheckoutNextProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreBtnNextProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreBtnPrevProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreWarningProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreTopBarProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StoreLogoProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t StorePanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
// How far a panel's art reaches above its frame: the rim is drawn there.
constexpr float STORE_PANEL_RIM_ABOVE = 16;

enum : uint32_t {
  STORE_ART_LOGO = 134737,
  STORE_ART_TOP_BAR = 200563,
  STORE_ART_PANEL = 200552,
  STORE_ART_PANEL_2 = 200554,
};

class CStoreBase : public CUiWindow {
public:
  CStoreBase();
  ~CStoreBase();

  void OnCreate(void *createParam) override;
  void OnDestroy() override;
  void OnNetEvent(const FrameRawEventRec *event) override;
  void OnChildNotify(const FrameNotifyRec *notify) override;
  void OnLanguageChange(const void *change) override;

  // The store UI messages; true when handled.
  bool OnStoreMessage(uint32_t msgId, void *param, void *extra);
  void OnRenderBroadcast();

  void ApplyState();
  void UpdateCheckout();
  void GoBack();
  void SelectState(uint32_t state);
  void SetNextLink(uint32_t next);
  void LeavePromotion();
  void Close();
  void RequestShop();
  void SendPurchase();
  void SendCreateAccount();
  void SendLogin();
  void ShowError(int32_t childCode, uint32_t eventCode, const uint8_t *payload, uint32_t bytes);

  StoreBackdrop backdrop;
  CStoreCart cart;
  uint32_t shopContext = 0;
  uint32_t shownEntry = STORE_ENTRY_NONE;
  uint32_t linkState = STORE_LINK_NONE;
  uint32_t linkPageValid = 0;
  uint32_t payByPhone = 0;
  uint32_t openPromotion = 0;
  int32_t languageBefore = -1;
  CInterfaceState state{STORE_STATES, STORE_STATE_LINK_EXISTING};

private:
  uint32_t Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
  void SendToChild(int32_t code, uint32_t msgId, void *param, void *extra);
  void DestroyChild(int32_t code);
  void Click();
  void CreateWaitBox(int32_t code, uint32_t style);
  void OnItems(const uint8_t *payload, uint32_t bytes);
  void OnPurchase(uint32_t code, const uint8_t *payload, uint32_t bytes);
};

// The open store (one at most: child 4 of the UI root), null when none.
CStoreBase *StoreBaseCurrent();
