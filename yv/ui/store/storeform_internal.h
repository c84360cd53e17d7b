// What the store's form pages (checkout, account, phone payment) share:
// their field controls and the top-to-bottom layout of the shown ones.
#pragma once

#include <cstdint>

#include "yv/ui/store/store.h"

enum : uint32_t {
  STORE_FORM_NOTIFY_COMPLETE = 6,  // to the parent: data 1 complete, 0 not
  STORE_FORM_NOTIFY_OTHER = 7,
  STORE_FORM_COUNTRY_NONE = 0xffff,  // item data of the "__" country item
  STORE_TEXT_COUNTRY_NONE = 79,
};

// The skinned edit with its label, the store's character filter and room
// for `chars` characters.
uint32_t StoreFormEdit(uint32_t parent, int32_t code, uint32_t frameStyle, uint32_t editStyle,
                       uint32_t labelText, uint32_t chars);
uint32_t StoreFormText(uint32_t parent, int32_t code, uint32_t frameStyle, uint32_t textId);
uint32_t StoreFormDropList(uint32_t parent, int32_t code, uint32_t frameStyle);
// A picture of store art drawn over the whole frame; it measures as
// width by height.
uint32_t StoreFormPicture(uint32_t parent, int32_t code, uint32_t frameStyle, uint32_t artId,
                          uint32_t width, uint32_t height);
// Copies the child edit's text (at most chars - 1 characters, terminated).
void StoreFormGetText(uint32_t parent, int32_t code, char16_t *out, uint32_t chars);
uint32_t StoreFormTextLength(uint32_t parent, int32_t code);
// Empties an edit, wiping the copies this side of the control.
void StoreFormClear(uint32_t parent, int32_t code);
void StoreFormShow(uint32_t parent, int32_t code, bool shown);
bool StoreFormIsShown(uint32_t parent, int32_t code);
void StoreFormEnable(uint32_t parent, int32_t code, bool enabled);
int32_t StoreFormSelection(uint32_t parent, int32_t code);

// Country and US state lists: "__" first (countries only), sorted with
// StoreCountryCompare. The item data is the address table's index.
void StoreFormFillCountries(uint32_t list, bool withNone);
void StoreFormFillStates(uint32_t list);
// The code of the selected item, null when none.
const char16_t *StoreFormCountryCode(uint32_t list, bool states);
// Selects the item whose code is `code`, else item 1.
void StoreFormSelectCode(uint32_t list, bool states, const char16_t *code);

// Places the shown children of `order` from the top of a frame `height`
// high (y grows upwards) down, with gaps of half a line height; returns
// the height used.
float StoreFormStack(uint32_t frame, const int32_t *order, uint32_t count, float x, float width,
                     float height);
// The height StoreFormStack would use.
float StoreFormStackHeight(uint32_t frame, const int32_t *order, uint32_t count, float width);

// The open store's cart (STORE_MSG_GET_CART); null outside a store.
CStoreCart *StoreFormCart(uint32_t frame);
// A number as a literal text parameter.
void StoreFormNumber(int64_t value, char16_t out[24]);
// The item data of a list's selection, 0 without one.
uint32_t StoreFormListValue(uint32_t parent, int32_t code);
// The country and state lists filled again after a language change, the
// chosen codes kept (item 1 where a code is gone); nothing before a
// country was chosen.
void StoreFormRebuildAddress(uint32_t countryList, uint32_t stateList, const char16_t **country,
                             const char16_t **state);

// The current date (months and days from 1).
void StoreFormToday(uint32_t *year, uint32_t *month, uint32_t *day);

// Writes src into a field of `chars` units, ended within it.
void StoreFormPut(char16_t *field, uint32_t chars, const char16_t *src);
