// The auto-complete edit keeps its candidates in a case-insensitive hash
// table whose full list gives the order they came in. A new candidate set
// marks the entries it names with a new generation; those left with the old
// one go. The drop-down list is child 0 of the edit: a scrolling view
// whose page is a selectable frame list of selectable texts, one per entry,
// the entry's code as the item's code. Control messages the view does not
// know reach the list, so the list is driven through the view.
#include "engine/controls/ctlautoedit.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"

namespace {

// Gives an edit a drop-down of matching candidates. The entries live in the control's record,
// while the list frame exists only when open and is filled again from the entries each time. A
// text change filters the list and completes the text, arrow keys walk the shown items, an item's
// notification comes back through the list, and each layout pass places the list beside the edit.
// These paths share `previous`, the text last read from the edit on a change, which tells growth
// from deletion and lets the arrows restore it.
constexpr int32_t CHILD_CANDIDATE_LIST = 0;
constexpr uint32_t AC_LIST_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | 0x128;
constexpr uint32_t AC_ITEM_STYLE = CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE |
                                   CTL_TEXTSEL_STYLE_SINGLE_LINE |
                                   CTL_TEXTSEL_STYLE_SELECT_ON_HOVER | 0x1;
constexpr uint32_t AC_KEY_DOWN = 28;
constexpr uint32_t AC_KEY_UP = 31;

// The inherited key m_str points into this entry's own text, so the text must not change while the
// entry is in the table. The list knows the entry by its code, which stays the same when a later
// candidate set names it again.
struct AcEntry : THashKeyStrI {
  THashLink m_link;
  TArray<char16_t> text{128};
  uint32_t generation = 0;
  uint32_t code = 0;
};

struct CtlEditAutoComplete {
  uint32_t frame = 0;
  TArray<char16_t> previous{128};
  uint32_t nextCode = 0;
  THashTable<AcEntry, THashKeyStrI> entries;
  uint32_t generation = 0;
};

// Unlinked while its key text is still alive, then destroyed by hand because it was built by
// placement new in a MEM_ALLOC block.
void AcDeleteEntry(CtlEditAutoComplete *ac, AcEntry *entry) {
  ac->entries.Unlink(entry);
  entry->~AcEntry();
  MemFree(entry);
}

// The values set here stand unless a handler of the message overwrites them. The message runs
// other code, which is why AcOpenList checks the frame afterwards.
CtlEditAutoCompleteLayout AcLayout(uint32_t frame) {
  CtlEditAutoCompleteLayout layout = {CtlTextSelProc, CtlViewProc, 0, 0, 0, 0, 100};
  FrameSendMessage(frame, CTL_EDITAC_MSG_GET_LAYOUT, nullptr, &layout);
  return layout;
}

void AcEditText(uint32_t frame, TArray<char16_t> *text) {
  uint32_t length = CtlEditGetTextLength(frame);
  text->SetCount(length + 1);
  CtlEditGetText(frame, length + 1, text->Ptr());
  // The text is cut after its first terminator, so Count() - 1 is always its length: "cat" gives a
  // count of 4, an empty edit 1.
  text->Trunc(StrLen(text->Ptr()) + 1);
}

// The item's shown text, terminated.
void AcItemText(uint32_t list, uint32_t code, TArray<char16_t> *text) {
  text->Clear();
  if (uint32_t item = CtlFrameListGetItemFrameId(list, code))
    CtlTextSelGetText(item, text);
  // Callers read text[0] and pass Ptr() as a string, so a missing item must still give a
  // terminator.
  if (!text->Count())
    text->Add(0);
}

// Shows the item when its text begins with typed; an item whose text has
// not arrived is left as it is.
void AcFilterItem(uint32_t list, uint32_t code, const TArray<char16_t> &typed) {
  TArray<char16_t> text;
  AcItemText(list, code, &text);
  if (!text[0])
    return;
  uint32_t length = typed.Count() - 1;
  // Only the typed length is compared, ignoring case: "ca" shows "Cat" and hides "dog".
  CtlFrameListShowItem(list, code, !StrCmpI(text.Ptr(), typed.Ptr(), length));
}

// Needs the list to be closed, and can end without one when the edit goes away or creation fails,
// so AcTyped looks the child up again. Items go in unfiltered; AcListNotify sorts and filters each
// one when its text is decoded.
void AcOpenList(CtlEditAutoComplete *ac) {
  ASSERT_MSG(!FrameGetChild(ac->frame, CHILD_CANDIDATE_LIST),
             "!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST)");
  CtlEditAutoCompleteLayout layout = AcLayout(ac->frame);
  if (!FrameIsValid(ac->frame))
    return;
  CtlViewPage page = {0, CtlFrameListSelProc, nullptr};
  uint32_t list = FrameCreate(ac->frame, AC_LIST_STYLE, CHILD_CANDIDATE_LIST, layout.listProc,
                              &page, nullptr);
  if (!list)
    return;
  FrameSetZOrder(list, -1);
  for (AcEntry *entry = ac->entries.Head(); entry; entry = ac->entries.Next(entry))
    CtlFrameListAddItem(list, AC_ITEM_STYLE, entry->code, layout.itemProc, entry->text.Ptr());
  CtlFrameListSetSortFunc(list, CtlTextSelSortFunc);
  FrameInvalidateLayout(ac->frame);
}

void AcCloseList(CtlEditAutoComplete *ac) {
  if (uint32_t list = FrameGetChild(ac->frame, CHILD_CANDIDATE_LIST))
    FrameDestroy(list);
}

void AcSetCandidates(CtlEditAutoComplete *ac, const CtlEditAutoCompleteCandidates *set) {
  // Flipping between 0 and 1 is enough, because the sweep at the end removes every entry still
  // carrying the old value.
  uint32_t generation = !ac->generation;
  uint32_t list = FrameGetChild(ac->frame, CHILD_CANDIDATE_LIST);
  CtlEditAutoCompleteLayout layout = {};
  if (list)
    layout = AcLayout(ac->frame);
  // A null set or null strings counts as no text: the loop is skipped and the sweep deletes all
  // entries.
  const char16_t *s = set && set->strings ? set->strings : nullptr;
  uint32_t total = s ? set->totalChars : 0;
  for (uint32_t at = 0; at < total;) {
    // A string that runs to the end without its terminator ends there.
    uint32_t length = 0;
    while (at + length < total && s[at + length])
      ++length;
    if (length) {
      // The copy supplies the terminator that the last string may lack.
      TArray<char16_t> key;
      key.Append(s + at, length);
      key.Add(0);
      // A name already known, from the old set or earlier in this one, keeps its entry, code and
      // list item. As case is ignored, "Cat" after "cat" leaves the first spelling on show.
      if (AcEntry *found = ac->entries.Find(THashKeyStrI(key.Ptr()))) {
        found->generation = generation;
      } else {
        auto *entry = new (MEM_ALLOC(sizeof(AcEntry), 0)) AcEntry;
        entry->text.Append(key.Ptr(), key.Count());
        // Set after the append, which may move the buffer, and before the entry is hashed by its
        // key.
        entry->m_str = entry->text.Ptr();
        entry->generation = generation;
        entry->code = ac->nextCode++;
        ac->entries.HashAdd(entry, entry->GetHash());
        if (list)
          CtlFrameListAddItem(list, AC_ITEM_STYLE, entry->code, layout.itemProc,
                              entry->text.Ptr());
      }
    }
    // Steps over the terminator too. In "cat", 0, 0, "dog" (8 characters) the strings start at 0,
    // 4 and 5; the empty one at 4 is skipped, and 9 ends the loop.
    at += length + 1;
  }
  for (AcEntry *entry = ac->entries.Head(); entry;) {
    // Taken first, since the entry may be freed below.
    AcEntry *next = ac->entries.Next(entry);
    if (entry->generation != generation) {
      if (list)
        CtlFrameListRemoveItem(list, entry->code);
      AcDeleteEntry(ac, entry);
    }
    entry = next;
  }
  ac->generation = generation;
}

// The edit's text changed: filter the list and complete what was typed.
void AcTyped(CtlEditAutoComplete *ac, uint32_t style) {
  uint32_t frame = ac->frame;
  TArray<char16_t> typed;
  AcEditText(frame, &typed);
  uint32_t length = typed.Count() - 1;
  if (!length && !(style & CTL_EDITAC_STYLE_LIST_ON_FOCUS)) {
    AcCloseList(ac);
  } else if (FrameGetFocus() == frame) {
    uint32_t list = FrameGetChild(frame, CHILD_CANDIDATE_LIST);
    if (list) {
      for (AcEntry *entry = ac->entries.Head(); entry; entry = ac->entries.Next(entry))
        AcFilterItem(list, entry->code, typed);
    } else {
      AcOpenList(ac);
      list = FrameGetChild(frame, CHILD_CANDIDATE_LIST);
    }
    // Completes only when the text grew. Going from "c" to "ca" may fill in "cat", but deleting
    // back to "c" must not, or the removed characters would return at once.
    if (list && length > ac->previous.Count() - 1) {
      uint32_t code = 0, item = 0;
      CtlFrameListGetRelativeShownItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
      TArray<char16_t> text;
      if (item)
        AcItemText(list, code, &text);
      // An item whose text has not arrived reads as empty, so it is too short to complete with.
      if (item && StrLen(text.Ptr()) >= length) {
        CtlEditSetText(frame, text.Ptr());
        // Selects just the added part: "ca" completed to "cat" is selected from 3 back to 2, so
        // the next character typed replaces the "t".
        CtlEditSetSelection(frame, CtlEditGetTextLength(frame), length);
      }
    } else if (list) {
      CtlFrameListClearSelection(list);
    }
    FrameInvalidateLayout(frame);
  }
  // typed was read before the completion, so the next change is measured against the user's own
  // characters.
  ac->previous.Clear();
  ac->previous.Append(typed.Ptr(), typed.Count());
}

void AcScrollIntoView(uint32_t list, uint32_t code) {
  FrameRect rect;
  CtlFrameListGetItemRect(list, code, &rect);
  uint32_t page = CtlViewGetPage(list);
  if (!page)
    return;
  FramePoint lo, hi;
  // Both corners of the item are converted from the coordinates of frame 0 to those of the page,
  // which the view scrolls.
  FrameConvertPoint(&lo, 0, {rect.x0, rect.y0}, page);
  FrameConvertPoint(&hi, 0, {rect.x1, rect.y1}, page);
  CtlViewScrollRectIntoView(list, {lo.x, lo.y, hi.x, hi.y});
}

void AcArrow(CtlEditAutoComplete *ac, bool down) {
  uint32_t list = FrameGetChild(ac->frame, CHILD_CANDIDATE_LIST);
  if (!list)
    return;
  uint32_t selected = 0, item = 0, code = 0;
  bool hasSelection = CtlFrameListGetSelection(list, &selected);
  // With no selection, Down enters at the first shown item and Up at the last. With three items
  // shown, repeated Down gives the first, second, third, the typed text, then the first again.
  uint32_t relation = hasSelection ? (down ? CTL_FRAMELIST_NEXT : CTL_FRAMELIST_PREV)
                                   : (down ? CTL_FRAMELIST_FIRST : CTL_FRAMELIST_LAST);
  CtlFrameListGetRelativeShownItem(list, relation, selected, &item, &code);
  if (!item) {
    if (hasSelection) {
      // Past either end: back to what was typed.
      CtlFrameListClearSelection(list);
      CtlEditSetText(ac->frame, ac->previous.Ptr());
    }
    return;
  }
  CtlFrameListSelectItem(list, code);
  TArray<char16_t> text;
  AcItemText(list, code, &text);
  CtlEditSetText(ac->frame, text.Ptr());
  // Setting the text can lead to the list being closed, so it is checked before scrolling.
  if (FrameIsValid(list))
    AcScrollIntoView(list, code);
}

void AcListNotify(CtlEditAutoComplete *ac, const FrameNotifyRec *rec) {
  uint32_t list = FrameGetChild(ac->frame, CHILD_CANDIDATE_LIST);
  // The page's notifications pass the view unchanged.
  if (!list || rec->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !rec->a)
    return;
  // The item's own notification is nested in the list's, and its childCode is the entry's code.
  auto *item = (const FrameNotifyRec *)rec->a;
  uint32_t code = (uint32_t)item->childCode;
  if (item->notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATED) {
    TArray<char16_t> text;
    // The text is copied out before AcCloseList destroys the item it comes from.
    AcItemText(list, code, &text);
    CtlEditSetText(ac->frame, text.Ptr());
    CtlEditSetSelection(ac->frame, CtlEditGetTextLength(ac->frame), 0);
    AcCloseList(ac);
  } else if (item->notifyId == CTL_TEXTSEL_NOTIFY_DECODED) {
    // The item was added before its text was known, so its sort position and visibility can only
    // be settled now.
    CtlFrameListResortItem(list, code);
    TArray<char16_t> typed;
    AcEditText(ac->frame, &typed);
    AcFilterItem(list, code, typed);
  }
}

void AcPlaceList(CtlEditAutoComplete *ac) {
  uint32_t list = FrameGetChild(ac->frame, CHILD_CANDIDATE_LIST);
  if (!list)
    return;
  CtlEditAutoCompleteLayout layout = AcLayout(ac->frame);
  FramePoint size = {0, 0};
  FrameGetPlacement(ac->frame, nullptr, &size, nullptr, nullptr);
  float width = std::max(0.0f, size.x - layout.xOffset + layout.widthAdjust);
  FramePoint wanted = {0, 0};
  FrameMeasure(&wanted, list, {width, layout.maxListHeight});
  float height = std::min(wanted.y, layout.maxListHeight);
  // y grows upwards and names the list's lower edge, so the list hangs down from offsetBelow. With
  // offsetBelow 0 and height 60, y is -60; if the edit's origin is 40 above the root's lower edge,
  // that lands at -20 and the list moves above the edit.
  float y = layout.offsetBelow - height;
  // Off the lower screen edge: above the edit instead.
  FramePoint root;
  FrameConvertPoint(&root, ac->frame, {layout.xOffset, y}, 0);
  if (root.y < 0)
    y = size.y + layout.offsetAbove;
  FrameSetRect(list, {layout.xOffset, y}, {width, height});
}

}  // namespace

int32_t CtlEditAutoCompleteProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlEditProc;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE: {
      ASSERT_MSG(!*hdr->param, "!obj");
      auto *ac = new (MEM_ALLOC(sizeof(CtlEditAutoComplete), 0)) CtlEditAutoComplete;
      *hdr->param = ac;
      ac->frame = frame;
      // previous always keeps a terminator, so that Count() - 1 in AcTyped cannot go below zero.
      ac->previous.Add(0);
      // Built only to measure the byte offset of m_link, by which the table reaches an entry's
      // link; it is never added. The offset must be set before the first entry is hashed.
      AcEntry probe;
      ac->entries.SetLinkOffset((uint32_t)((char *)&probe.m_link - (char *)&probe), 32);
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      if (hdr->param && *hdr->param) {
        auto *ac = (CtlEditAutoComplete *)*hdr->param;
        // AcDeleteEntry unlinks the head, so each turn meets a new one until the table is empty.
        while (AcEntry *entry = ac->entries.Head())
          AcDeleteEntry(ac, entry);
        ac->~CtlEditAutoComplete();
        MemFree(ac);
        *hdr->param = nullptr;
      }
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Without a record, before creation or after destruction, the base class handles the message
  // alone.
  if (!hdr->param || !*hdr->param)
    return FrameDefProc(hdr, param, extra);
  auto *ac = (CtlEditAutoComplete *)*hdr->param;
  switch (hdr->msgId) {
    case CTL_EDITAC_MSG_SET_CANDIDATES:
      AcSetCandidates(ac, (const CtlEditAutoCompleteCandidates *)param);
      return 1;
    case FRAME_MSG_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec && rec->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
        AcTyped(ac, hdr->style);
        // The change may have destroyed the frame and freed ac with it, so nothing after this may
        // touch either.
        if (!FrameIsValid(frame))
          return 0;
      }
      break;
    }
    case FRAME_MSG_KEY_DOWN: {
      auto *key = (const FrameKeyRec *)param;
      if (key && (key->key == AC_KEY_DOWN || key->key == AC_KEY_UP)) {
        AcArrow(ac, key->key == AC_KEY_DOWN);
        // Both arrow keys stop here even with no list open, so the edit below does not get them.
        return 1;
      }
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      if (param && ((const FrameNotifyRec *)param)->childCode == CHILD_CANDIDATE_LIST) {
        AcListNotify(ac, (const FrameNotifyRec *)param);
        if (!FrameIsValid(frame))
          return 0;
      }
      break;
    case FRAME_MSG_FOCUS:
      // Losing the focus closes the list. Gaining it opens one only with the list-on-focus style;
      // otherwise the first typed text does.
      if (!param)
        AcCloseList(ac);
      else if ((hdr->style & CTL_EDITAC_STYLE_LIST_ON_FOCUS) &&
               !FrameGetChild(frame, CHILD_CANDIDATE_LIST))
        AcOpenList(ac);
      break;
    case FRAME_MSG_LAYOUT: {
      // The base class goes first and may destroy the edit, hence the check before the list is
      // placed.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (FrameIsValid(frame))
        AcPlaceList(ac);
      return result;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// strings holds the candidates one after another, each ended by a zero that totalChars counts.
// AcSetCandidates copies each one, so the entries keep no pointer into the caller's buffer.
void CtlEditAutoCompleteSetCandidates(uint32_t frameId, const char16_t *strings,
                                      uint32_t totalChars) {
  CtlEditAutoCompleteCandidates set = {strings, 0, totalChars};
  FrameSendMessage(frameId, CTL_EDITAC_MSG_SET_CANDIDATES, &set, nullptr);
}
