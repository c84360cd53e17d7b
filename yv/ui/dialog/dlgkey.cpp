// The key bindings page and its capture box.
#include "yv/ui/dialog/dlgkey.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"

namespace {

constexpr uint32_t KEY_COUNT = CONST_KEY_BINDINGS;
// Lies beyond KEY_COUNT, so it must be ruled out before s_keys is indexed.
constexpr uint32_t KEY_NONE = 0xffffffff;
// Never captured nor assigned: the default table parks keys on it.
constexpr uint32_t KEY_RESERVED = 116;
// Empties the capture box while a key is shown there; with the box empty it is captured like
// another key.
constexpr uint32_t KEY_CLEAR = 18;

// Child codes, used both to look controls up and to tell their notifications apart. CODE_BOUND is
// the list of keys held by the selected action, while CODE_BINDING is the text saying what the
// captured key is bound to.
enum : int32_t {
  CODE_HEADER = 0,
  CODE_ACTIONS_LABEL = 1,
  CODE_ACTIONS = 2,
  CODE_DESCRIPTION = 3,
  CODE_BOUND_LABEL = 4,
  CODE_BOUND = 5,
  CODE_CAPTURE_LABEL = 6,
  CODE_BINDING = 7,
  CODE_CAPTURE = 8,
  CODE_ASSIGN = 9,
  CODE_REMOVE = 10,
  CODE_DEFAULTS = 11,
  CODE_REVERT = 12,
};

enum : uint32_t {
  TEXT_NONE = 1,
  TEXT_ASSIGN = 20,
  TEXT_REMOVE = 21,
  TEXT_BOUND_TO = 164,
  TEXT_UNBOUND = 165,
  TEXT_ACTIONS = 167,
  TEXT_CAPTURE = 168,
  TEXT_BOUND = 169,
  TEXT_HEADER = 38703,
  TEXT_DEFAULTS = 41930,
  TEXT_REVERT = 41982,
  LABEL_COLOR = 0xFFFFEAB8,
  // The capture box's decode of a key name.
  DECODE_KEY_NAME = 0x4b6e,
};

uint32_t s_instance;
// Indexed by key, holding the action bound to it. Keys and actions share one number space, and a
// key that holds its own number is unbound: s_keys[40] == 40 means key 40 does nothing. A key thus
// has one action, while an action may have several keys.
uint32_t s_keys[KEY_COUNT];
// The table as it was when the page was created; Revert copies it back.
uint32_t s_keysAtOpen[KEY_COUNT];
// The key shown in the capture box, or KEY_NONE when the box is empty. The box keeps the same
// state in its user data, so code that clears one must clear the other.
uint32_t s_currKey = KEY_NONE;

uint32_t Child(uint32_t page, int32_t code) {
  return FrameGetChild(page, code);
}

// The view only wraps the list; selection, items and sorting are addressed to its page.
uint32_t ActionList(uint32_t page) {
  return CtlViewGetPage(Child(page, CODE_ACTIONS));
}

// Needs a selection in the action list, which DlgKeyCreate makes before its first use. The result
// is the item's code, which is the action number itself.
uint32_t SelectedAction(uint32_t page) {
  CtlFrameListSelection sel = {0, 0};
  FrameSendMessage(ActionList(page), CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &sel);
  ASSERT_MSG(sel.hasSelection, "actionSelected");
  return sel.hasSelection ? sel.code : 0;
}

// The table passed in must hold at least KEY_COUNT entries, since the whole of s_keys is compared.
bool DiffersFrom(const uint32_t *table) {
  return memcmp(s_keys, table, sizeof(s_keys)) != 0;
}

void AddBoundKey(uint32_t page, uint32_t key) {
  CtlListItem item = {};
  // The mask names the fields filled in. The key travels as the row's param, so that Remove can
  // find it again without going through the text.
  item.fieldMask = CtlListItem::FIELD_PARAM | CtlListItem::FIELD_TEXT;
  item.param = key;
  item.text = (char16_t *)ConstKeyGetName(key);
  CtlListInsertRow(Child(page, CODE_BOUND), &item);
}

// Rebuilds the list for the selected action by scanning the whole table. Remove is disabled first
// because the rebuilt rows have no chosen one yet; the list's select notification enables it
// again.
void DlgKeyFillBoundKeys(uint32_t page) {
  FrameEnable(Child(page, CODE_REMOVE), false);
  CtlListClear(Child(page, CODE_BOUND));
  uint32_t action = SelectedAction(page);
  for (uint32_t key = 0; key < KEY_COUNT; ++key)
    if (s_keys[key] == action)
      AddBoundKey(page, key);
}

// Records the key and refreshes what depends on it, the selected action and the table. Callers
// pass updateButtons when s_keys has changed, because only then can the comparisons behind
// Defaults and Revert come out differently.
void DlgKeySetCurrentKey(uint32_t page, uint32_t key, bool updateButtons) {
  s_currKey = key;
  if (updateButtons) {
    FrameEnable(Child(page, CODE_DEFAULTS), DiffersFrom(ConstKeyGetDefaultBindings()));
    FrameEnable(Child(page, CODE_REVERT), DiffersFrom(s_keysAtOpen));
  }
  uint32_t action = SelectedAction(page);
  // Assign is offered only where it would change something. The range test comes before
  // s_keys[key] and keeps KEY_NONE from being used as an index.
  FrameEnable(Child(page, CODE_ASSIGN),
              key != KEY_NONE && key != KEY_RESERVED && key < KEY_COUNT && s_keys[key] != action);
  uint32_t binding = Child(page, CODE_BINDING);
  // Three cases: no key gives the empty text, a key holding its own number is shown as unbound,
  // and otherwise the name of the bound action is inserted.
  if (key == KEY_NONE || key >= KEY_COUNT) {
    CtlTextSetCodedText(binding, TextEncodeId(TEXT_NONE));
  } else if (s_keys[key] == key) {
    CtlTextSetCodedText(binding, TextEncodeIdArgs(TEXT_BOUND_TO, TEXT_PARAM_CODED_FIRST,
                                                  TextEncodeId(TEXT_UNBOUND), 0));
  } else {
    CtlTextSetCodedText(binding, TextEncodeIdArgs(TEXT_BOUND_TO, TEXT_PARAM_CODED_FIRST,
                                                  ConstKeyGetName(s_keys[key]), 0));
  }
}

void ShowDescription(uint32_t page, uint32_t action) {
  CtlTextSetCodedText(Child(page, CODE_DESCRIPTION), ConstKeyGetSpecialName(action));
}

// Items of the action list in the order of their shown texts.
uint32_t ActionAfter(uint32_t itemA, uint32_t itemB) {
  // The fetched texts are terminated by hand before the compare, which takes plain string
  // pointers. A nonzero result means item A belongs after item B; equal texts give 0.
  TArray<char16_t> a(32), b(32);
  CtlTextSelGetText(itemA, &a);
  CtlTextSelGetText(itemB, &b);
  a.Add(0);
  b.Add(0);
  return CtlTextSelCompare(a.Ptr(), b.Ptr()) > 0;
}

// A text id of 0 leaves the control empty, for the description and binding texts that are filled
// in later.
uint32_t MakeText(uint32_t page, int32_t code, uint32_t style, uint32_t text, bool label) {
  uint32_t frame = FrameCreate(page, style, code, CtlTextProc, nullptr, nullptr);
  if (label)
    CtlTextSetColor(frame, LABEL_COLOR);
  if (text)
    CtlTextSetCodedText(frame, TextEncodeId(text));
  return frame;
}

uint32_t MakeButton(uint32_t page, int32_t code, uint32_t style, uint32_t text) {
  uint32_t button = FrameCreate(page, style, code, UiCtlBtnProc, nullptr, nullptr);
  CtlBtnSetCodedText(button, TextEncodeId(text));
  return button;
}

void DlgKeyCreate(uint32_t page) {
  ASSERT_MSG(!s_instance++, "!s_instance++");
  FrameSetTextStyle(MakeText(page, CODE_HEADER, 0x100, TEXT_HEADER, false), 8);
  s_currKey = KEY_NONE;
  // Without stored keys the page starts from the default table. Either way the result is copied to
  // s_keysAtOpen before any edit can happen.
  if (const uint32_t *keys = PrefGetKeys())
    memcpy(s_keys, keys, sizeof(s_keys));
  else
    memcpy(s_keys, ConstKeyGetDefaultBindings(), sizeof(s_keys));
  memcpy(s_keysAtOpen, s_keys, sizeof(s_keys));

  MakeText(page, CODE_ACTIONS_LABEL, 0x100, TEXT_ACTIONS, true);
  CtlViewPage list = {0, CtlFrameListSelProc, nullptr};
  uint32_t view = FrameCreate(page, 0x20000, CODE_ACTIONS, UiCtlViewProc, &list, nullptr);
  FrameAddClass(view, UiCtlPanelProc, 0);
  MakeText(page, CODE_DESCRIPTION, 0x40100, 0, false);
  FrameCreate(page, 0x100, CODE_CAPTURE, DlgKeyCaptureProc, nullptr, nullptr);
  MakeText(page, CODE_CAPTURE_LABEL, 0x100, TEXT_CAPTURE, true);
  MakeText(page, CODE_BINDING, 0x40100, 0, true);
  MakeText(page, CODE_BOUND_LABEL, 0x100, TEXT_BOUND, true);
  uint32_t bound = FrameCreate(page, 0, CODE_BOUND, UiCtlListProc, nullptr, nullptr);
  FrameAddClass(bound, UiCtlPanelProc, 0);
  MakeButton(page, CODE_ASSIGN, 0x224102, TEXT_ASSIGN);
  MakeButton(page, CODE_REMOVE, 0x220102, TEXT_REMOVE);
  MakeButton(page, CODE_DEFAULTS, 0x220100, TEXT_DEFAULTS);
  // Starts disabled because s_keys and s_keysAtOpen are still equal.
  FrameEnable(MakeButton(page, CODE_REVERT, 0x220100, TEXT_REVERT), false);

  uint32_t actions = ActionList(page);
  for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action) {
    // The action number is used as the item code, so selections and item notifications give the
    // action directly.
    uint32_t item = CtlFrameListAddItem(actions, 0, action, UiCtlTextItemProc, nullptr);
    CtlTextSelSetCodedText(item, ConstKeyGetName(action));
  }
  CtlFrameListSetSortFunc(actions, ActionAfter);
  // The selection must be in place before the two calls that follow the description, since both
  // ask SelectedAction for it.
  FrameSendMessage(actions, CTL_FRAMELIST_MSG_SELECT_ITEM, (void *)(uintptr_t)CONST_KEY_FIRST,
                   nullptr);
  ShowDescription(page, CONST_KEY_FIRST);
  DlgKeyFillBoundKeys(page);
  DlgKeySetCurrentKey(page, KEY_NONE, false);
  // The stored keys may already differ from the defaults, so this button needs its state set here;
  // the call above leaves it alone.
  FrameEnable(Child(page, CODE_DEFAULTS), DiffersFrom(ConstKeyGetDefaultBindings()));
}

// Changes s_keys, then refreshes the page and stores the table at the end. There is no separate
// confirm step: a change goes to the preferences at once, and Revert is the way back. The early
// returns leave both the table and the preferences untouched.
void DlgKeyOnButton(uint32_t page, int32_t code) {
  uint32_t next = s_currKey;
  switch (code) {
    case CODE_ASSIGN: {
      uint32_t action = SelectedAction(page);
      ASSERT_MSG(s_currKey < KEY_COUNT, "s_currKey < arrsize(s_keys)");
      if (s_currKey >= KEY_COUNT)
        return;
      // Overwrites the key's former action, so the key moves from one action to the other. Assign
      // is disabled when the key already has this action, so adding a row here does not list it
      // twice.
      s_keys[s_currKey] = action;
      AddBoundKey(page, s_currKey);
      uint32_t box = Child(page, CODE_CAPTURE);
      CtlEditSetText(box, u"");
      // Box and s_currKey are emptied together, ready for the next capture.
      FrameSetUserData(box, 0);
      next = KEY_NONE;
      break;
    }
    case CODE_REMOVE: {
      uint32_t bound = Child(page, CODE_BOUND);
      int32_t row = CtlListGetSelection(bound);
      ASSERT_MSG(row >= 0, "item.index != CTL_LIST_INDEX_NULL");
      if (row < 0)
        return;
      CtlListItem item = {};
      item.fieldMask = CtlListItem::FIELD_PARAM;
      item.index = (uint32_t)row;
      CtlListGetItem(bound, &item);
      ASSERT_MSG(item.param < KEY_COUNT, "(unsigned)item.param < arrsize(s_keys)");
      if (item.param >= KEY_COUNT)
        return;
      // Its own number marks the key as unbound.
      s_keys[item.param] = item.param;
      CtlListDeleteRow(bound, (uint32_t)row);
      break;
    }
    case CODE_DEFAULTS:
      memcpy(s_keys, ConstKeyGetDefaultBindings(), sizeof(s_keys));
      DlgKeyFillBoundKeys(page);
      break;
    case CODE_REVERT:
      memcpy(s_keys, s_keysAtOpen, sizeof(s_keys));
      DlgKeyFillBoundKeys(page);
      break;
    default:
      return;
  }
  // After Remove, Defaults or Revert the captured key stays current, but its binding may have
  // changed, so its text is refreshed too.
  DlgKeySetCurrentKey(page, next, true);
  PrefSetKeys(KEY_COUNT, s_keys);
}

// Selecting an action or capturing a key leaves s_keys alone, so those cases pass false for
// updateButtons. The captured key survives a change of action, and Assign is judged anew against
// the new one.
void DlgKeyOnNotify(uint32_t page, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case CODE_ACTIONS:
      if (rec->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
        ShowDescription(page, (uint32_t)(uintptr_t)rec->a);
        DlgKeyFillBoundKeys(page);
        DlgKeySetCurrentKey(page, s_currKey, false);
      } else if (rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && rec->a) {
        // Names arrive decoded after the items were added: keep the order.
        auto *item = (const FrameNotifyRec *)rec->a;
        if (item->notifyId == CTL_TEXTSEL_NOTIFY_DECODED && !item->a)
          CtlFrameListResortItem(ActionList(page), (uint32_t)item->childCode);
      }
      break;
    case CODE_BOUND:
      if (rec->notifyId == CTL_LIST_NOTIFY_SELECT)
        FrameEnable(Child(page, CODE_REMOVE), (int32_t)(intptr_t)rec->a != -1);
      break;
    case CODE_CAPTURE:
      if (rec->notifyId == DLG_KEY_CAPTURE_NOTIFY_KEY)
        DlgKeySetCurrentKey(page, (uint32_t)(uintptr_t)rec->a, false);
      break;
    case CODE_ASSIGN:
    case CODE_REMOVE:
    case CODE_DEFAULTS:
    case CODE_REVERT:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        DlgKeyOnButton(page, rec->childCode);
      break;
    default:
      break;
  }
}

FramePoint Measured(uint32_t frame) {
  FramePoint size = {0, 0};
  FrameMeasure(&size, frame, {0, 0});
  return size;
}

// Takes edges instead of a size. If the page is too small and the edges cross, the size becomes 0
// rather than negative.
void Place(uint32_t frame, float x0, float y0, float x1, float y1) {
  FrameSetRect(frame, {x0, y0}, {std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)});
}

// Columns fill from their top edge down and from their bottom edge up; the
// filling control takes what is left between.
void DlgKeyLayout(uint32_t page, float width, float height) {
  float h = FrameGetFontHeight(page);
  // The y axis points up: top starts at the page height and falls, while y starts at 0 and rises.
  // With height 400, a header of 20 and h = 10, the header spans 380 to 400 and the columns start
  // at 370.
  float top = height;
  uint32_t header = Child(page, CODE_HEADER);
  float headerH = Measured(header).y;
  Place(header, 0, top - headerH, width, top);
  top -= headerH + h;

  // Right column.
  float colW = 162;
  for (int32_t code : {CODE_BOUND_LABEL, CODE_CAPTURE_LABEL, CODE_BINDING})
    colW = std::max(colW, Measured(Child(page, code)).x);
  // The column is at least 162 wide and grows with its texts, but the page width has the last
  // word.
  colW = std::min(colW, width);
  float x0 = width - colW, x1 = width;
  float rTop = top;
  uint32_t boundLabel = Child(page, CODE_BOUND_LABEL);
  float labelH = Measured(boundLabel).y;
  Place(boundLabel, x0, rTop - labelH, x1, rTop);
  rTop -= labelH;
  float y = 0;
  auto button = [&](int32_t code) {
    uint32_t frame = Child(page, code);
    FramePoint size = Measured(frame);
    // At least 130 wide but no wider than the column, and centred: in a column of 162 a button of
    // 130 starts 16 from its left edge.
    float w = std::min(std::max(size.x, 130.0f), colW);
    float left = x0 + (colW - w) / 2;
    Place(frame, left, y, left + w, y + size.y);
    y += size.y;
  };
  // Called from the bottom up, so Revert ends lowest and Assign highest.
  button(CODE_REVERT);
  button(CODE_DEFAULTS);
  y += h / 2;
  button(CODE_REMOVE);
  button(CODE_ASSIGN);
  y += h / 2;
  uint32_t binding = Child(page, CODE_BINDING);
  // Keeps room for at least two and a half lines, so a short binding text does not shrink the
  // area.
  float bindingH = std::max(Measured(binding).y, 2.5f * h);
  Place(binding, x0, y, x1, y + bindingH);
  y += bindingH + h / 2;
  uint32_t capture = Child(page, CODE_CAPTURE);
  float captureH = Measured(capture).y;
  Place(capture, x0, y, x1, y + captureH);
  y += captureH;
  uint32_t captureLabel = Child(page, CODE_CAPTURE_LABEL);
  float captureLabelH = Measured(captureLabel).y;
  Place(captureLabel, x0, y, x1, y + captureLabelH);
  y += captureLabelH + h / 2;
  // The list fills the gap between the capture label and its own label, so it gives way first when
  // the page gets shorter.
  Place(Child(page, CODE_BOUND), x0, y, x1, rTop);

  // Left column.
  float lx1 = std::max(x0 - h, 0.0f);
  uint32_t actionsLabel = Child(page, CODE_ACTIONS_LABEL);
  float actionsLabelH = Measured(actionsLabel).y;
  Place(actionsLabel, 0, top - actionsLabelH, lx1, top);
  uint32_t description = Child(page, CODE_DESCRIPTION);
  float descriptionH = std::max(Measured(description).y, 4.5f * h);
  Place(description, 0, 0, lx1, descriptionH);
  Place(Child(page, CODE_ACTIONS), 0, descriptionH + h, lx1, top - actionsLabelH);
}

}  // namespace

int32_t DlgKeyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t page = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      DlgKeyCreate(page);
      break;
    case FRAME_MSG_DESTROY:
      ASSERT_MSG(s_instance, "!--s_instance");
      if (s_instance)
        --s_instance;
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      DlgKeyOnNotify(page, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT: {
      auto *rec = (const FrameLayoutRec *)param;
      if (rec)
        DlgKeyLayout(page, rec->clientWidth, rec->clientHeight);
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// An edit box that shows key names instead of typed text. Its user data is nonzero while it shows
// a key, and it reports each change of key to the page, with KEY_NONE for a cleared box.
int32_t DlgKeyCaptureProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t box = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlEditProc;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CHAR:
      // Swallows the character, so the box holds only names set by the code below.
      return 1;
    case FRAME_MSG_KEY_DOWN: {
      auto *rec = (const FrameKeyRec *)param;
      uint32_t key = rec->key;
      bool showing = FrameGetUserData(box) != 0;
      // With a key already shown, these three keep their normal handling; in an empty box they can
      // be captured.
      if (showing && (key == 9 || key == 20 || key == 22))
        break;
      if (key == KEY_RESERVED)
        return 1;
      if (key == KEY_CLEAR && showing) {
        CtlEditSetText(box, u"");
        FrameSetUserData(box, 0);
        FrameNotifyParent(box, DLG_KEY_CAPTURE_NOTIFY_KEY, (void *)(uintptr_t)KEY_NONE, nullptr);
        return 1;
      }
      // Keys beyond the table get default handling, so what reaches the page as a key can index
      // s_keys.
      if (key >= KEY_COUNT)
        break;
      // Set before the name is requested, because the decoded text is dropped while the user data
      // is 0.
      FrameSetUserData(box, 1);
      FrameSetCodedText(box, ConstKeyGetName(key), DECODE_KEY_NAME);
      FrameNotifyParent(box, DLG_KEY_CAPTURE_NOTIFY_KEY, (void *)(uintptr_t)key, nullptr);
      return 1;
    }
    case FRAME_MSG_FOCUS: {
      bool focused = param != nullptr;
      // Gaining and losing focus run through the same calls, so what is registered is also
      // released. The loop covers the 12 keys from 32 to 43, both ends included.
      auto bind = focused ? FrameRegisterKey : FrameUnregisterKey;
      bind(box, 9, KEY_FLAG_PRIORITY);
      for (uint32_t key = 32; key <= 43; ++key)
        bind(box, key, KEY_FLAG_ANY_MODIFIERS);
      break;
    }
    case FRAME_MSG_DECODED_TEXT: {
      auto *decoded = (const FrameDecodedText *)param;
      if (decoded && decoded->key == DECODE_KEY_NAME) {
        // The name may arrive after the box was cleared; it is then ignored, so that an old name
        // does not reappear.
        if (FrameGetUserData(box))
          CtlEditSetText(box, decoded->text ? decoded->text : u"");
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
