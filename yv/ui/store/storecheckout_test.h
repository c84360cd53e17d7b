// The payment pages' tests share this: the store fixture with the pay
// services faked, a date of the test's choosing and field helpers.
#pragma once

#include "base/os/ostime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "base/services/url.h"
#include "engine/controls/ctledit.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/store/storeform_internal.h"
#include "yv/ui/store/storewin_test.h"

class StorePayTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    g_storeProviderHost = "pay.example.test";
    SetToday(2010, 6, 15);
  }

  void SetToday(uint32_t year, uint32_t month, uint32_t day) {
    TimeDesc desc = {year, month, day, 0, 12, 0, 0};
    g_storeToday = TimeDescToFileTime(&desc);
  }

  // The store on the page of `state`, the cart holding `records`.
  CStoreBase *OpenOn(uint32_t state, std::initializer_list<uint32_t> records) {
    CStoreBase *store = OpenOnStartPage();
    for (uint32_t r : records)
      store->cart.Add(r);
    store->linkState = STORE_LINK_DONE;
    store->state.SetState(state);
    store->ApplyState();
    Steps();
    return store;
  }

  static uint32_t Sub(uint32_t page, int32_t code) { return FrameGetChild(page, code); }
  // Types into an edit of the page as the user would (the change is reported).
  void Type(uint32_t page, int32_t code, const char16_t *text) {
    uint32_t edit = Sub(Sub(page, code), 0);
    ASSERT_NE(edit, 0u) << code;
    CtlEditSetText(edit, text);
    // Setting the text is silent; typing reports the change.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    Steps(1);
  }
  std::u16string Text(uint32_t page, int32_t code) {
    char16_t buffer[300] = {};
    StoreFormGetText(page, code, buffer, 300);
    return buffer;
  }
  // Chooses a list item as the user would.
  void Choose(uint32_t page, int32_t code, uint32_t index) {
    uint32_t list = Sub(page, code);
    ASSERT_NE(list, 0u) << code;
    CtlDropListSetSelection(list, index);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, (void *)(uintptr_t)index, nullptr);
    Steps(1);
  }
  // The item of a country or state list whose code is `code`.
  static uint32_t ItemOf(uint32_t list, bool states, const char16_t *code) {
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
      uint32_t data = CtlDropListGetItemData(list, i);
      const char16_t *c = data == STORE_FORM_COUNTRY_NONE
                              ? u"__"
                              : (states ? ConstAddressGetStateCode(data)
                                        : ConstAddressGetCountryCode(data));
      if (c && std::u16string(c) == code)
        return i;
    }
    ADD_FAILURE() << "no item";
    return 0;
  }

  static std::vector<uint8_t> Subtotal(uint32_t result, std::vector<uint32_t> types,
                                       std::vector<int32_t> values = {}, uint32_t currency = 0) {
    std::vector<uint8_t> out(STORE_SUBTOTAL_BYTES);
    BytePutLe32(out.data(), result);
    BytePutLe32(out.data() + 8, currency);
    BytePutLe32(out.data() + 36, (uint32_t)types.size());
    for (uint32_t i = 0; i < types.size(); ++i) {
      BytePutLe32(out.data() + 40 + 4 * i, types[i]);
      BytePutLe32(out.data() + 104 + 4 * i, i < values.size() ? (uint32_t)values[i] : ~0u);
    }
    return out;
  }

};
