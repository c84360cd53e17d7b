// Field controls and layout the store's form pages share.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "base/os/ostime.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/store/storeform_internal.h"
#include "yv/ui/store/storewin_internal.h"

namespace {

constexpr float DROP_LIST_HEIGHT = 160.0f;
constexpr int32_t LABEL_EDIT_INNER = 0;
constexpr uint32_t ART_TEX_OP = 7;

// The "__" item's data is a marker and not a table index, so it must be caught before the lookup.
const char16_t *CodeOf(uint32_t data, bool states) {
  if (data == STORE_FORM_COUNTRY_NONE)
    return u"__";
  return states ? ConstAddressGetStateCode(data) : ConstAddressGetCountryCode(data);
}

uint32_t CountrySort(const char16_t *textA, uint32_t dataA, const char16_t *textB, uint32_t dataB) {
  // A goes before B when B sorts after A.
  return StoreCountryCompare(textB, CodeOf(dataB, false), textA, CodeOf(dataA, false));
}

uint32_t StateSort(const char16_t *textA, uint32_t dataA, const char16_t *textB, uint32_t dataB) {
  return StoreCountryCompare(textB, CodeOf(dataB, true), textA, CodeOf(dataA, true));
}

struct Picture {
  uint32_t artId, width, height;
};

// Each picture frame keeps its own Picture on the heap, reached through hdr->param: made on
// create, freed on destroy, and read by measure and draw. Messages other than an answered measure
// go on to the default handler.
int32_t PictureProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto **slot = (Picture **)hdr->param;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // param leads to the pointer given to FrameCreate, which is the address of a local in
      // StoreFormPicture. The contents are copied because that local is gone once the function
      // returns.
      if (slot && param && *(void **)param) {
        *slot = (Picture *)MEM_ALLOC(sizeof(Picture), 0);
        **slot = *(const Picture *)*(void **)param;
      }
      break;
    case FRAME_MSG_DESTROY:
      if (slot && *slot) {
        MemFree(*slot);
        *slot = nullptr;
      }
      break;
    case FRAME_MSG_MEASURE:
      // Answers with the picture's own size and returns at once, so the default handler does not
      // measure it again.
      if (auto *measure = (FrameMeasureRec *)param; measure && measure->desired && slot && *slot) {
        *measure->desired = {(float)(*slot)->width, (float)(*slot)->height};
        return 1;
      }
      break;
    case FRAME_MSG_DRAW:
      if (const auto *draw = (const FrameDrawRec *)param;
          draw && (draw->dirtyLayers & 1) && slot && *slot) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath((*slot)->artId, path);
        Coord2u dims((*slot)->width, (*slot)->height);
        FrameContentAddArt(hdr->frameId, draw->frameRect, path, dims, FramePoint{0, 0},
                           FramePoint{(float)dims.x, (float)dims.y}, ART_TEX_OP, 0, 0, nullptr);
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

}  // namespace

uint32_t StoreFormPicture(uint32_t parent, int32_t code, uint32_t frameStyle, uint32_t artId,
                          uint32_t width, uint32_t height) {
  Picture picture = {artId, width, height};
  return FrameCreate(parent, frameStyle, code, PictureProc, &picture, nullptr);
}

uint32_t StoreFormEdit(uint32_t parent, int32_t code, uint32_t frameStyle, uint32_t editStyle,
                       uint32_t labelText, uint32_t chars) {
  UiCtlLabelEditCreate create = {editStyle, TextEncodeId(labelText)};
  uint32_t edit = FrameCreate(parent, frameStyle, code, UiCtlLabelEditProc, &create, nullptr);
  if (!edit)
    return 0;
  // The limit counts the ending zero too: room for 16 characters is sent as 17.
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(chars + 1), nullptr);
  // The filter is added to the edit inside the labelled control, not to the outer frame that
  // StoreFormEdit returns.
  if (uint32_t inner = FrameGetChild(edit, LABEL_EDIT_INNER))
    FrameAddClass(inner, StoreTextFilterProc, 0);
  return edit;
}

uint32_t StoreFormText(uint32_t parent, int32_t code, uint32_t frameStyle, uint32_t textId) {
  return FrameCreate(parent, frameStyle, code, CtlTextProc, (void *)TextEncodeId(textId), nullptr);
}

uint32_t StoreFormDropList(uint32_t parent, int32_t code, uint32_t frameStyle) {
  uint32_t list = FrameCreate(parent, frameStyle, code, UiCtlDropListProc, nullptr, nullptr);
  if (list)
    CtlDropListSetMaxHeight(list, DROP_LIST_HEIGHT);
  return list;
}

// The text is ended both before and after the message, so out is valid when the edit is missing
// and when the control fills the whole buffer. With chars 0 nothing is written.
void StoreFormGetText(uint32_t parent, int32_t code, char16_t *out, uint32_t chars) {
  if (!chars)
    return;
  out[0] = 0;
  if (uint32_t edit = FrameGetChild(parent, code))
    FrameSendMessage(edit, CTL_EDIT_MSG_GET_TEXT, (void *)(uintptr_t)chars, out);
  out[chars - 1] = 0;
}

uint32_t StoreFormTextLength(uint32_t parent, int32_t code) {
  uint32_t length = 0;
  if (uint32_t edit = FrameGetChild(parent, code))
    FrameSendMessage(edit, CTL_EDIT_MSG_GET_TEXT_LENGTH, nullptr, &length);
  return length;
}

void StoreFormClear(uint32_t parent, int32_t code) {
  if (uint32_t edit = FrameGetChild(parent, code))
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, (void *)u"", nullptr);
}

void StoreFormShow(uint32_t parent, int32_t code, bool shown) {
  if (uint32_t child = FrameGetChild(parent, code))
    FrameShow(child, shown);
}

// A child that does not exist counts as hidden.
bool StoreFormIsShown(uint32_t parent, int32_t code) {
  uint32_t child = FrameGetChild(parent, code);
  return child && FrameIsShown(child);
}

void StoreFormEnable(uint32_t parent, int32_t code, bool enabled) {
  if (uint32_t child = FrameGetChild(parent, code))
    FrameEnable(child, enabled);
}

// A missing list gives -1, the same value callers must expect for no selection.
int32_t StoreFormSelection(uint32_t parent, int32_t code) {
  uint32_t list = FrameGetChild(parent, code);
  return list ? CtlDropListGetSelection(list) : -1;
}

void StoreFormFillCountries(uint32_t list, bool withNone) {
  CtlDropListClear(list);
  CtlDropListSetSortFunc(list, CountrySort);
  if (withNone)
    CtlDropListAddItem(list, TextEncodeId(STORE_TEXT_COUNTRY_NONE), STORE_FORM_COUNTRY_NONE);
  // Places in the list follow the sort and not the table, so the table index goes along as item
  // data for CodeOf to turn back into a code. Entries without a name are left out.
  for (uint32_t i = 0; i < ADDRESS_COUNTRIES; ++i)
    if (const char16_t *name = ConstAddressGetCountryName(i))
      CtlDropListAddItem(list, name, i);
}

void StoreFormFillStates(uint32_t list) {
  CtlDropListClear(list);
  CtlDropListSetSortFunc(list, StateSort);
  for (uint32_t i = 0; i < ADDRESS_STATES; ++i)
    if (const char16_t *name = ConstAddressGetStateName(i))
      CtlDropListAddItem(list, name, i);
}

const char16_t *StoreFormCountryCode(uint32_t list, bool states) {
  int32_t selection = list ? CtlDropListGetSelection(list) : -1;
  if (selection < 0)
    return nullptr;
  return CodeOf(CtlDropListGetItemData(list, (uint32_t)selection), states);
}

void StoreFormSelectCode(uint32_t list, bool states, const char16_t *code) {
  uint32_t count = CtlDropListGetCount(list);
  // A null code skips the search and goes straight to the fallback below.
  for (uint32_t i = 0; code && i < count; ++i) {
    const char16_t *item = CodeOf(CtlDropListGetItemData(list, i), states);
    // Matches codes of exactly two characters: "US" finds its item, while "USA" finds none because
    // its third unit is not the end.
    if (item && item[0] == code[0] && item[1] == code[1] && !item[2] && !code[2]) {
      CtlDropListSetSelection(list, i);
      return;
    }
  }
  // In a country list with the "__" item, that item sorts first, so item 1 is the first real
  // country. A list with fewer than two items keeps its selection as it was.
  if (count > 1)
    CtlDropListSetSelection(list, 1);
}

namespace {

// Measures, and with `place` also places, the shown children top down.
float Stack(uint32_t frame, const int32_t *order, uint32_t count, float x, float width,
            float height, bool place) {
  // With a font height of 20 the gap is 10, so children 30 and 40 high use 30 + 10 + 40 = 80. In a
  // frame 200 high they are placed at y = 170 and y = 120, because y grows upwards.
  const float gap = FrameGetFontHeight(frame) / 2;
  float y = 0;
  bool first = true;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t child = FrameGetChild(frame, order[i]);
    // A hidden or missing child takes neither height nor gap, so the fields after it close up.
    if (!child || !FrameIsShown(child))
      continue;
    if (!first)
      y += gap;
    first = false;
    FramePoint size = {};
    // The height offered is far beyond any page, so only the width limits the child, as wrapped
    // text needs.
    FrameMeasure(&size, child, {width, 100000});
    if (place) {
      // A child that measures no width gets the full width, and a wider one is held to it.
      float w = std::min(size.x > 0 ? size.x : width, width);
      FrameSetRect(child, {x, height - y - size.y}, {w, size.y});
    }
    y += size.y;
  }
  return y;
}

}  // namespace

float StoreFormStackHeight(uint32_t frame, const int32_t *order, uint32_t count, float width) {
  // Runs the same loop as the placing call, so both agree on the height; x and the frame height
  // play no part when nothing is placed.
  return Stack(frame, order, count, 0, width, 0, false);
}

float StoreFormStack(uint32_t frame, const int32_t *order, uint32_t count, float x, float width,
                     float height) {
  return Stack(frame, order, count, x, width, height, true);
}

CStoreCart *StoreFormCart(uint32_t frame) {
  // The message reaches only the frame asked; the open store answers when
  // the frame does not.
  CStoreCart *cart = nullptr;
  FrameSendMessage(frame, STORE_MSG_GET_CART, nullptr, &cart);
  // The result is still null when no store is open, so callers have to check it.
  if (!cart)
    if (CStoreBase *base = StoreBaseCurrent())
      cart = &base->cart;
  return cart;
}

void StoreFormNumber(int64_t value, char16_t out[24]) {
  // The longest value, -9223372036854775808, takes 20 characters and an end mark, so 24 units are
  // enough here and in out.
  char digits[24];
  snprintf(digits, sizeof(digits), "%lld", (long long)value);
  uint32_t i = 0;
  for (; digits[i]; ++i)
    out[i] = (char16_t)digits[i];
  out[i] = 0;
}

// An item whose data is 0 looks the same as no selection.
uint32_t StoreFormListValue(uint32_t parent, int32_t code) {
  uint32_t list = FrameGetChild(parent, code);
  int32_t selection = list ? CtlDropListGetSelection(list) : -1;
  return selection < 0 ? 0 : CtlDropListGetItemData(list, (uint32_t)selection);
}

// The codes are both input and output: each is used to select its item in the refilled list, then
// read back from the selection, since the fallback may have picked another one.
void StoreFormRebuildAddress(uint32_t countryList, uint32_t stateList, const char16_t **country,
                             const char16_t **state) {
  if (!*country)
    return;
  if (countryList) {
    // Filled without the "__" item, because getting this far means that a country was already
    // chosen.
    StoreFormFillCountries(countryList, false);
    StoreFormSelectCode(countryList, false, *country);
    *country = StoreFormCountryCode(countryList, false);
  }
  if (stateList) {
    StoreFormFillStates(stateList);
    StoreFormSelectCode(stateList, true, *state);
    *state = StoreFormCountryCode(stateList, true);
  }
}

void StoreFormToday(uint32_t *year, uint32_t *month, uint32_t *day) {
  TimeDesc now = {};
  // The time comes from the installed pay services, so replacing fileTime there also changes what
  // the forms take for today.
  TimeFileTimeToDesc(StorePaySvc().fileTime(), &now);
  *year = now.year;
  *month = now.month;
  *day = now.day;
}

void StoreFormPut(char16_t *field, uint32_t chars, const char16_t *src) {
  if (!chars)
    return;
  uint32_t n = 0;
  // Stops one unit short to leave room for the end mark: a field of 4 takes "ABCDE" as "ABC". A
  // null src gives an empty text, and units behind the end mark keep their old content.
  for (; src && src[n] && n + 1 < chars; ++n)
    field[n] = src[n];
  field[n] = 0;
}
