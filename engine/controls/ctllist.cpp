// The list control's record, items, rows and control messages. Layout,
// drawing and input are in ctllistdraw.cpp.
#include "engine/controls/ctllist.h"

#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist_internal.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/franchor.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"

namespace {

// Shared by every list: a decode answer finds its item by id alone.
uint32_t s_listTextId = 0;

// Column widths that rounding has pushed just below zero still pass the check in Create.
constexpr float LIST_WIDTH_EPSILON = 1.1920929e-7f;

// ---- Items -------------------------------------------------------------------

CtlListEntry *NewEntry(const CtlListItem &req) {
  // Header, image ids and data share one block, in that order: 2 images and 5 data bytes add 8 + 5
  // bytes to the struct. The counts are fixed here for the life of the entry, which is why SetItem
  // refuses larger ones. A field missing from the mask counts as empty, whatever its count says.
  uint32_t imageCount = (req.fieldMask & CtlListItem::FIELD_IMAGES) ? req.imageCount : 0;
  uint32_t dataBytes = (req.fieldMask & CtlListItem::FIELD_DATA) ? req.dataBytes : 0;
  size_t bytes = sizeof(CtlListEntry) + sizeof(uint32_t) * imageCount + dataBytes;
  void *block = MEM_ALLOC(bytes, 0);
  memset(block, 0, bytes);
  auto *entry = new (block) CtlListEntry;
  entry->imageCount = imageCount;
  entry->dataBytes = dataBytes;
  uint32_t *images = entry->Images();
  if (imageCount)
    memcpy(images, req.images, sizeof(uint32_t) * imageCount);
  entry->data = dataBytes ? (uint8_t *)(images + imageCount) : nullptr;
  if (dataBytes)
    memcpy(entry->data, req.data, dataBytes);
  // A negative offset means no decoded text has arrived yet.
  entry->decodedOffset = -1;
  entry->fieldMask = req.fieldMask;
  return entry;
}

// The entry was built with placement new, so its destructor is called by hand. The one MemFree
// also releases the images and data that trail it.
void FreeEntry(CtlListEntry *entry) {
  entry->ReleaseModels();
  entry->~CtlListEntry();
  MemFree(entry);
}

// Each request takes a new id, so a late answer to an earlier request matches no entry and
// DecodedText drops it. The id is stored before the request is sent.
void StartDecode(uint32_t frame, CtlListEntry *entry) {
  entry->textId = ++s_listTextId;
  FrameSetCodedText(frame, entry->text.Ptr(), entry->textId);
}

// The buffer holds the coded text with its terminator, and the decoded text is later appended
// behind it. The terminator counts: an empty string still gives a count of 1, so it is treated as
// text and sent for decoding.
void StoreText(CtlListEntry *entry, const char16_t *coded) {
  entry->text.Clear();
  entry->text.Append(coded, StrLen(coded) + 1);
  entry->decodedOffset = -1;
}

// ---- Rows --------------------------------------------------------------------

bool RowHasUserData(const CtlListRow *row) {
  // A null param counts as no user data, so a row with neither data bytes nor a param is deleted
  // without telling the parent.
  for (uint32_t c = 0; c < row->items.Count(); ++c)
    if (row->items[c]->dataBytes || row->items[c]->param)
      return true;
  return false;
}

// The parent hears of the deletion while the row and its items still exist under that index. The
// slot is only set to null, so the caller has to remove it from the array.
void DestroyRow(CtlList *list, uint32_t index) {
  CtlListRow *row = list->rows[index];
  if (RowHasUserData(row))
    FrameNotifyParent(list->frame, CTL_LIST_NOTIFY_ROW_DELETING, (void *)(uintptr_t)index, nullptr);
  for (uint32_t c = 0; c < row->items.Count(); ++c)
    FreeEntry(row->items[c]);
  row->~CtlListRow();
  MemFree(row);
  list->rows[index] = nullptr;
}

bool HeaderStyle(const CtlList *list) { return FrameTestStyles(list->frame, CTL_LIST_STYLE_HEADER); }

// The maximum is the last scrollable row, counted without the header. An emptied list computes -1
// or less, which is clamped to 0.
void SendRange(CtlList *list, int32_t max) {
  if (max < 0)
    max = 0;
  if (uint32_t bar = list->ScrollBar())
    CtlScrollSetRange(bar, 0, max);
}

// Callers send the range first, so the position reaches a bar that already knows the new maximum.
void SendPosIfBottom(CtlList *list) {
  if (FrameTestStyles(list->frame, CTL_LIST_STYLE_ORIGIN_BOTTOM))
    CtlListSendScrollPos(list);
}

// ---- Messages ----------------------------------------------------------------

void InsertRow(CtlList *list, CtlListItem *items) {
  // The items form an array with one element per column, and the first alone decides the position.
  // A missing or too large index appends: with 4 rows, index 9 becomes 4. The count is taken
  // before the insertion, which the range sent at the end relies on.
  uint32_t count = list->rows.Count();
  bool header = HeaderStyle(list);
  uint32_t pos = count;
  if ((items[0].fieldMask & CtlListItem::FIELD_INDEX) && items[0].index < count)
    pos = items[0].index;
  // In a list with a header, row 0 can be filled only while the list is empty; Create uses this to
  // put the header in.
  ASSERT_MSG(!(header && pos == CTL_LIST_INDEX_HEADER) || !count,
             "!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()");
  if (header && pos == CTL_LIST_INDEX_HEADER && count)
    return;
  // All columns are checked before anything is allocated, so a bad request leaves no half-built
  // row behind.
  uint32_t columns = list->widths.Count();
  for (uint32_t c = 0; c < columns; ++c) {
    const CtlListItem &req = items[c];
    bool hasImages = (req.fieldMask & CtlListItem::FIELD_IMAGES) && req.imageCount;
    bool hasData = (req.fieldMask & CtlListItem::FIELD_DATA) && req.dataBytes;
    ASSERT_MSG(!hasImages || req.images, "!imageCount || images");
    ASSERT_MSG(!hasData || req.data, "!dataBytes || data");
    if ((hasImages && !req.images) || (hasData && !req.data))
      return;
  }

  auto *row = new (MEM_ALLOC(sizeof(CtlListRow), 0)) CtlListRow;
  // The row joins the list before its texts are sent for decoding, because DecodedText finds
  // entries by walking the rows.
  list->rows.Insert(row, pos);
  for (uint32_t c = 0; c < columns; ++c) {
    CtlListItem &req = items[c];
    // The request is written to as well, so the caller can read back where the row landed.
    req.index = pos;
    req.column = c;
    CtlListEntry *entry = NewEntry(req);
    ASSERT_MSG(row->items.Count() < columns, "m_rowArray[msg->index].Count() < m_widths.Count()");
    row->items.Add(entry);
    if ((req.fieldMask & CtlListItem::FIELD_TEXT) && req.text)
      StoreText(entry, req.text);
    if (req.fieldMask & CtlListItem::FIELD_FLAGS)
      entry->flags = req.flags;
    if (req.fieldMask & CtlListItem::FIELD_COLOR) {
      entry->color = req.color;
      entry->effects = req.effects;
    }
    if (req.fieldMask & CtlListItem::FIELD_PARAM)
      entry->param = req.param;
    if (entry->text.Count())
      StartDecode(list->frame, entry);
  }

  // Rows from the insertion point on have new indexes, so the remembered hover cell may name
  // another row.
  list->hover = {-1, -1};
  list->heldUnknown = true;
  // The same row stays selected: with row 2 selected, an insertion at 2 or above it in the list
  // makes the selection 3. The parent is not notified.
  if (list->selection >= 0 && (uint32_t)list->selection >= pos)
    ++list->selection;
  FrameRecalcLayout(list->frame);
  FrameContentInvalidate(list->frame);
  // The count before the insertion equals the last index after it: 3 old rows give a maximum of 3,
  // or 2 with a header. When the header itself goes in, the count is 0 and nothing is subtracted.
  SendRange(list, (int32_t)count - (header && count ? 1 : 0));
  SendPosIfBottom(list);
}

bool Selectable(const CtlList *list, int32_t row) {
  // The disabled flag of the first column speaks for the whole row. Create sets it on header
  // items, which keeps the header from being selected.
  if (row < 0 || (uint32_t)row >= list->rows.Count() || !list->widths.Count())
    return false;
  return !(list->rows[row]->items[0]->flags & CTL_LIST_ITEM_DISABLED);
}

void DeleteRow(CtlList *list, uint32_t index) {
  // An index of -1 stands for the selected row. If nothing is selected it stays -1, which as an
  // unsigned value fails the range check below.
  if (index == (uint32_t)-1)
    index = (uint32_t)list->selection;
  bool header = HeaderStyle(list);
  ASSERT_MSG(!header || index != CTL_LIST_INDEX_HEADER,
             "!FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) || index != CTL_LIST_INDEX_HEADER");
  if (header && index == CTL_LIST_INDEX_HEADER)
    return;
  if (index >= list->rows.Count() || !list->widths.Count())
    return;

  list->hover = {-1, -1};
  list->heldUnknown = true;
  DestroyRow(list, index);
  list->rows.DeleteOrdered(index);
  // The array is shorter now, so the first row is passed through the scroll code again in case it
  // no longer fits.
  CtlListScrollToRow(list, (int32_t)list->first);
  uint32_t count = list->rows.Count();

  // A selection below the deleted row moves up with its row: 4 becomes 3 when row 1 goes.
  if (list->selection >= 0 && (uint32_t)list->selection > index) {
    --list->selection;
    ASSERT_MSG((uint32_t)list->selection <= count, "m_selection <= count");
  } else if (list->selection >= 0 && (uint32_t)list->selection == index) {
    // Looks for a replacement, starting with the row that took the deleted place, then going
    // towards 0, then the rows after it. With 5 rows and row 2 deleted, the order is 2, 1, 0, 3.
    // If the list is now empty, count - 1 wraps to -1 as a signed value, neither loop runs and
    // nothing is selected.
    int32_t found = -1;
    for (int32_t r = (int32_t)(index < count ? index : count - 1); r >= 0 && found < 0; --r)
      if (Selectable(list, r))
        found = r;
    for (uint32_t r = index + 1; r < count && found < 0; ++r)
      if (Selectable(list, (int32_t)r))
        found = (int32_t)r;
    // The old index no longer names the row it did: only a changed index
    // counts as a change, but the parent hears of it either way.
    CtlListSelect(list, found, true);
  }

  list->visible = 0;
  FrameRecalcLayout(list->frame);
  FrameContentInvalidate(list->frame);
  // The count is already the new one here, unlike in InsertRow: 3 rows left give a maximum of 2,
  // or 1 with a header.
  SendRange(list, (int32_t)count - (header ? 2 : 1));
  SendPosIfBottom(list);
}

// The header row survives. The others are destroyed from the end, leaving null slots that Trunc
// then removes. The selection is dropped without a select notification, unlike in DeleteRow.
void Clear(CtlList *list) {
  uint32_t keep = HeaderStyle(list) ? 1 : 0;
  for (uint32_t r = list->rows.Count(); r > keep; --r)
    DestroyRow(list, r - 1);
  if (list->rows.Count() > keep)
    list->rows.Trunc(keep);
  list->selection = -1;
  list->visible = 0;
  list->hover = {-1, -1};
  list->heldUnknown = true;
  CtlListMarkAll(list);
  FrameInvalidateLayout(list->frame);
  FrameRecalcLayout(list->frame);
  FrameContentInvalidate(list->frame);
  SendRange(list, 0);
  CtlListUpdateRowsAtEnd(list);
}

void MoveRow(CtlList *list, const CtlListMoveRec *msg) {
  // The destination is the index the row has after the move: moving 0 to 2 turns A B C D into B C
  // A D. A list without columns fails the test without tripping either assertion.
  uint32_t count = list->rows.Count();
  bool ok = list->widths.Count() && msg->srcIndex < count && msg->dstIndex < count;
  ASSERT_MSG(ok || msg->srcIndex < count, "IsItem(msg.srcIndex)");
  ASSERT_MSG(ok || msg->dstIndex < count, "IsItem(msg.dstIndex)");
  if (!ok)
    return;
  if (HeaderStyle(list)) {
    ASSERT_MSG(msg->srcIndex != CTL_LIST_INDEX_HEADER, "msg.srcIndex != CTL_LIST_INDEX_HEADER");
    ASSERT_MSG(msg->dstIndex != CTL_LIST_INDEX_HEADER, "msg.dstIndex != CTL_LIST_INDEX_HEADER");
    if (msg->srcIndex == CTL_LIST_INDEX_HEADER || msg->dstIndex == CTL_LIST_INDEX_HEADER)
      return;
  }
  uint32_t src = msg->srcIndex, dst = msg->dstIndex;
  if (src == dst)
    return;
  CtlListRow *row = list->rows[src];
  list->rows.DeleteOrdered(src);
  // The array is one shorter at this point, so a destination equal to the old last index appends.
  list->rows.Insert(row, dst);
  list->heldUnknown = true;
  // The selection follows its row. In the 0 to 2 move, a selection of 1 or 2 drops by one and a
  // selection of 0 becomes 2. In a move from 3 to 1, a selection of 1 or 2 rises by one.
  int32_t sel = list->selection;
  if (sel == (int32_t)src)
    list->selection = (int32_t)dst;
  else if (src < dst && sel > (int32_t)src && sel <= (int32_t)dst)
    --list->selection;
  else if (dst < src && sel >= (int32_t)dst && sel < (int32_t)src)
    ++list->selection;
  list->hover = {-1, -1};
  FrameContentInvalidate(list->frame);
}

// The item a get, set or find request names; null (after the lookup's
// assertions) when there is none.
CtlListEntry *Lookup(CtlList *list, uint32_t row, uint32_t column) {
  // The tests repeat the assertions, so callers get null rather than a bad access if execution
  // goes on past a failed one.
  ASSERT_MSG(row < list->rows.Count(), "field.row < m_rowArray.Count()");
  ASSERT_MSG(column < list->widths.Count(), "field.column < m_widths.Count()");
  if (row >= list->rows.Count() || column >= list->widths.Count())
    return nullptr;
  CtlListRow *r = list->rows[row];
  ASSERT_MSG(column < r->items.Count(), "IsItem(field)");
  if (column >= r->items.Count())
    return nullptr;
  CtlListEntry *entry = r->items[column];
  ASSERT_MSG(entry, "ptr");
  return entry;
}

// In a list of one column the requested column is ignored, so callers may leave it unset.
uint32_t ColumnOf(const CtlList *list, uint32_t column) {
  return list->widths.Count() < 2 ? 0 : column;
}

void GetItem(CtlList *list, CtlListItem *msg) {
  if (!msg->fieldMask)
    return;
  // As in DeleteRow, -1 asks for the selected row, and the resolved index is written back to the
  // request.
  if (msg->index == (uint32_t)-1)
    msg->index = (uint32_t)list->selection;
  // An index of -1 on return tells the caller that there was no such row; the other fields are
  // left as they were.
  if (msg->index >= list->rows.Count()) {
    msg->index = (uint32_t)-1;
    return;
  }
  bool wantImages = msg->fieldMask & CtlListItem::FIELD_IMAGES;
  bool wantData = msg->fieldMask & CtlListItem::FIELD_DATA;
  ASSERT_MSG(!wantImages || msg->images, "!(msg->fieldMask & CtlListItem::FIELD_IMAGES) || msg->images");
  ASSERT_MSG(!wantData || msg->data, "!(msg->fieldMask & CtlListItem::FIELD_DATA) || msg->data");
  if ((wantImages && !msg->images) || (wantData && !msg->data))
    return;
  CtlListEntry *entry = Lookup(list, msg->index, ColumnOf(list, msg->column));
  if (!entry)
    return;
  // The caller gets the decoded text, or an empty string while the answer is still outstanding.
  if ((msg->fieldMask & CtlListItem::FIELD_TEXT) && msg->text && msg->textChars) {
    const char16_t *decoded = entry->Decoded();
    StrCopy(msg->text, decoded ? decoded : u"", msg->textChars);
  }
  if (msg->fieldMask & CtlListItem::FIELD_FLAGS)
    msg->flags = entry->flags;
  if (msg->fieldMask & CtlListItem::FIELD_PARAM)
    msg->param = entry->param;
  if (msg->fieldMask & CtlListItem::FIELD_COLOR) {
    msg->color = entry->color;
    msg->effects = entry->effects;
  }
  if (wantImages) {
    // The image count goes in as the room in the caller's buffer and comes back as the number
    // copied: room for 4 and 2 stored gives 2.
    uint32_t n = msg->imageCount < entry->imageCount ? msg->imageCount : entry->imageCount;
    if (n)
      memcpy(msg->images, entry->Images(), sizeof(uint32_t) * n);
    msg->imageCount = n;
  }
  if (wantData) {
    uint32_t n = msg->dataBytes < entry->dataBytes ? msg->dataBytes : entry->dataBytes;
    if (n)
      memcpy(msg->data, entry->data, n);
  }
}

void SetItem(CtlList *list, const CtlListItem *msg) {
  if (!msg->fieldMask)
    return;
  ASSERT_MSG(msg->index < list->rows.Count(), "msg.index < m_rowArray.Count()");
  if (msg->index >= list->rows.Count())
    return;
  CtlListEntry *entry = Lookup(list, msg->index, ColumnOf(list, msg->column));
  if (!entry)
    return;
  // Every check comes before the first write, so a refused request leaves the item as it was.
  bool setImages = msg->fieldMask & CtlListItem::FIELD_IMAGES;
  bool setData = msg->fieldMask & CtlListItem::FIELD_DATA;
  bool setText = msg->fieldMask & CtlListItem::FIELD_TEXT;
  // The arrays cannot grow beyond what NewEntry allocated. A shorter set overwrites the front and
  // keeps the rest: writing 2 images into an item with 3 leaves the third in place.
  ASSERT_MSG(!setImages || msg->imageCount <= entry->imageCount,
             "!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.imageCount <= ptr->imageCount");
  ASSERT_MSG(!setData || msg->dataBytes <= entry->dataBytes,
             "!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.dataBytes <= ptr->dataBytes");
  if ((setImages && (msg->imageCount > entry->imageCount || (msg->imageCount && !msg->images))) ||
      (setData && (msg->dataBytes > entry->dataBytes || (msg->dataBytes && !msg->data))) ||
      (setText && !msg->text))
    return;

  entry->fieldMask = msg->fieldMask;
  if (setText)
    StoreText(entry, msg->text);
  if (msg->fieldMask & CtlListItem::FIELD_FLAGS)
    entry->flags = msg->flags;
  if (setImages && msg->imageCount)
    memcpy(entry->Images(), msg->images, sizeof(uint32_t) * msg->imageCount);
  if (setData && msg->dataBytes)
    memcpy(entry->data, msg->data, msg->dataBytes);
  if (msg->fieldMask & CtlListItem::FIELD_PARAM)
    entry->param = msg->param;
  if (msg->fieldMask & CtlListItem::FIELD_COLOR) {
    entry->color = msg->color;
    entry->effects = msg->effects;
  }
  // The stored measurement belongs to the old contents, so the item has to be measured again.
  entry->state &= ~CtlListEntry::STATE_MEASURED;
  if (setText)
    FrameRecalcLayout(list->frame);
  FrameContentInvalidate(list->frame);
  if (setText)
    StartDecode(list->frame, entry);
}

// Every field named in the mask must match, so an empty mask matches the first item tried. The
// text is compared in its coded form, not the decoded one. Images and data are compared as
// prefixes: a query for 7, 8 matches an item holding 7, 8, 9, and a count of 0 matches whatever is
// stored.
bool Matches(const CtlListEntry *entry, const CtlListItem *q) {
  if (q->fieldMask & CtlListItem::FIELD_TEXT) {
    // A text still being decoded never matches.
    if (entry->decodedOffset < 0 || !q->text || StrCmp(q->text, entry->text.Ptr()))
      return false;
  }
  if ((q->fieldMask & CtlListItem::FIELD_FLAGS) && q->flags != entry->flags)
    return false;
  if (q->fieldMask & CtlListItem::FIELD_IMAGES) {
    if (q->imageCount > entry->imageCount ||
        (q->imageCount && (!q->images || memcmp(q->images, entry->Images(), sizeof(uint32_t) * q->imageCount))))
      return false;
  }
  if (q->fieldMask & CtlListItem::FIELD_DATA) {
    if (q->dataBytes > entry->dataBytes ||
        (q->dataBytes && (!q->data || memcmp(q->data, entry->data, q->dataBytes))))
      return false;
  }
  if ((q->fieldMask & CtlListItem::FIELD_PARAM) && q->param != entry->param)
    return false;
  if ((q->fieldMask & CtlListItem::FIELD_COLOR) &&
      (q->effects != entry->effects || q->color != entry->color))
    return false;
  return true;
}

void FindItem(CtlList *list, CtlListItem *q) {
  // The index is only a result: the search does not start from the value passed in, and -1 remains
  // if nothing matches.
  q->index = (uint32_t)-1;
  uint32_t column = ColumnOf(list, q->column);
  ASSERT_MSG(column < list->widths.Count(), "column < m_widths.Count()");
  if (column >= list->widths.Count())
    return;
  // The header row is skipped, so it is never reported as a match.
  for (uint32_t r = HeaderStyle(list) ? 1 : 0; r < list->rows.Count(); ++r) {
    if (column < list->rows[r]->items.Count() && Matches(list->rows[r]->items[column], q)) {
      q->index = r;
      return;
    }
  }
}

// A row or column of -1 covers all of them. Measurements are dropped, but the texts are kept and
// not decoded again.
void RefreshItems(CtlList *list, const CtlListField *field) {
  int32_t column = list->widths.Count() < 2 ? 0 : field->column;
  for (uint32_t r = 0; r < list->rows.Count(); ++r) {
    if (field->row != -1 && (uint32_t)field->row != r)
      continue;
    CtlListRow *row = list->rows[r];
    for (uint32_t c = 0; c < row->items.Count(); ++c)
      if (column == -1 || (uint32_t)column == c)
        row->items[c]->state &= ~CtlListEntry::STATE_MEASURED;
  }
  FrameContentInvalidate(list->frame);
}

// Ids are unique, so the first match is the only one. Answers come back in
// the order asked, mostly rows in order: the search starts at the row of
// the last answer and wraps.
void DecodedText(CtlList *list, const FrameDecodedText *msg) {
  // With 8 rows and a hint of 5 the order is 5, 6, 7, 0 to 4. Deletions can leave the hint past
  // the end, in which case the search starts at 0.
  uint32_t count = list->rows.Count();
  uint32_t start = list->decodeHint < count ? list->decodeHint : 0;
  for (uint32_t n = 0; n < count; ++n) {
    uint32_t r = (start + n) % count;
    CtlListRow *row = list->rows[r];
    for (uint32_t c = 0; c < row->items.Count(); ++c) {
      CtlListEntry *entry = row->items[c];
      if (!entry->text.Count() || entry->textId != msg->key)
        continue;
      list->decodeHint = r;
      // An entry takes one answer per request; a second one with the same id is ignored.
      ASSERT_MSG(entry->decodedOffset == -1, "item->offsetResolved == (unsigned)-1");
      if (entry->decodedOffset != -1)
        return;
      // A null answer is stored as an empty string, so the entry still counts as decoded.
      const char16_t *text = msg->text ? msg->text : u"";
      // The offset is read before the append: "ab" and its terminator take 3 places, so the
      // decoded text starts at 3. An offset stays valid when the buffer grows and moves, where a
      // pointer would not.
      entry->decodedOffset = (int32_t)entry->text.Count();
      entry->text.Append(text, StrLen(text) + 1);
      entry->state &= ~CtlListEntry::STATE_MEASURED;
      FrameRecalcLayout(list->frame);
      FrameContentInvalidate(list->frame);
      return;
    }
  }
}

// Cuts each text back to its coded part and asks again under a new id. The offset has to return to
// -1 first, since DecodedText refuses an entry that already has an answer. Layout is recalculated
// as the answers come in.
void Redecode(CtlList *list) {
  for (uint32_t r = 0; r < list->rows.Count(); ++r) {
    CtlListRow *row = list->rows[r];
    for (uint32_t c = 0; c < row->items.Count(); ++c) {
      CtlListEntry *entry = row->items[c];
      if (!entry->text.Count())
        continue;
      if (entry->decodedOffset >= 0) {
        entry->text.Trunc((uint32_t)entry->decodedOffset);
        entry->decodedOffset = -1;
      }
      entry->state &= ~CtlListEntry::STATE_MEASURED;
      StartDecode(list->frame, entry);
    }
  }
}

// A row of -1 means the selection, and without a valid row nothing is sent. The point arrives in
// the list's coordinates and is converted to the parent's, since the parent receives it.
void RowNotify(CtlList *list, uint32_t notifyId, const CtlListRowPoint *msg) {
  int32_t row = msg->row == -1 ? list->selection : msg->row;
  if (row < 0 || (uint32_t)row >= list->rows.Count())
    return;
  FramePoint pt;
  FrameConvertPoint(&pt, list->frame, {msg->x, msg->y}, FrameGetParent(list->frame));
  CtlListRowPoint rec = {row, msg->word, pt.x, pt.y};
  FrameNotifyParent(list->frame, notifyId, &rec, nullptr);
}

// The list holds its own duplicate of the handle, and closes it here or in Destroy; the caller
// keeps its own. A null handle just removes the current list.
void SetImageList(CtlList *list, HFrameImageList imageList) {
  HandleCloseSafe(list->imageList);
  list->imageList = imageList ? HandleDuplicate(imageList) : nullptr;
  CtlListMarkAll(list);
  FrameContentInvalidate(list->frame);
}

// ---- Creation and destruction ------------------------------------------------

void Create(CtlList *list, uint32_t style, const CtlListCreate *create) {
  FrameSetMouseFlags(list->frame, MOUSE_FLAG_RIGHT | MOUSE_FLAG_WHEEL, 0);
  FrameRegisterMessage(list->frame, FRAME_MSG_UI_SCALE);
  uint32_t bar = FrameCreate(list->frame, 0, CTL_LIST_SCROLL_CODE, CtlScrollProc, nullptr, nullptr);
  // The bar's page is the rows that fit at the end: one until measured.
  if (bar)
    CtlScrollSetSize(bar, list->rowsAtEnd);
  FrameLayoutAddItem(list->frame, CTL_LIST_SCROLL_CODE,
                     (style & CTL_LIST_STYLE_SCROLL_LEFT) ? LAYOUT_SLOT | LAYOUT_LEFT
                                                          : LAYOUT_SLOT | LAYOUT_RIGHT,
                     0);

  if (create) {
    ASSERT_MSG(create->columns, "create->columns");
    ASSERT_MSG(!list->widths.Count(), "!m_widths.Count()");
    // Widths are fractions of the whole, and the last column takes what is left: 0.25 and 0.5 in a
    // three-column list leave 0.25. The last column's own width is never read, and a null width
    // array gives the earlier columns 0.
    float remaining = 1.0f;
    for (uint32_t c = 0; c + 1 < create->columns; ++c) {
      float w = create->widths ? create->widths[c] : 0;
      ASSERT_MSG(w > -LIST_WIDTH_EPSILON, "colWidth > -FLT_EPSILON");
      ASSERT_MSG(w <= remaining, "colWidth <= remainingWidth");
      list->widths.Add(w);
      remaining -= w;
    }
    list->widths.Add(remaining);
  } else {
    list->widths.Add(1.0f);
  }

  // The header is an ordinary row 0 whose items are forced to be disabled. The caller's items are
  // modified for this: existing flags are kept and extended, while flags not named in the mask are
  // replaced. It has to go in now, while the list is empty, because InsertRow refuses index 0
  // later.
  if (style & CTL_LIST_STYLE_HEADER) {
    ASSERT_MSG(!(style & CTL_LIST_STYLE_ORIGIN_BOTTOM), "!CTL_LIST_STYLE_ORIGIN_BOTTOM");
    ASSERT_MSG(create, "create");
    ASSERT_MSG(!create || create->headerItems, "create->headerItems");
    if (create && create->headerItems) {
      CtlListItem *items = create->headerItems;
      for (uint32_t c = 0; c < list->widths.Count(); ++c) {
        items[c].fieldMask |= CtlListItem::FIELD_INDEX;
        items[c].index = 0;
        if (items[c].fieldMask & CtlListItem::FIELD_FLAGS) {
          items[c].flags |= CTL_LIST_ITEM_DISABLED;
        } else {
          items[c].flags = CTL_LIST_ITEM_DISABLED;
          items[c].fieldMask |= CtlListItem::FIELD_FLAGS;
        }
      }
      InsertRow(list, items);
    }
  }
  CtlListUpdateRowsAtEnd(list);
}

// Rows with user data still announce their deletion to the parent, from the last row to the first.
void Destroy(CtlList *list) {
  HandleCloseSafe(list->imageList);
  list->imageList = nullptr;
  for (uint32_t r = list->rows.Count(); r > 0; --r)
    DestroyRow(list, r - 1);
  list->rows.Clear();
  list->widths.Clear();
}

}  // namespace

// ---- Shared with the drawing half ------------------------------------------------

uint32_t CtlList::ScrollBar() const { return FrameGetChild(frame, CTL_LIST_SCROLL_CODE); }

// The array is emptied after the handles are closed, so a second call closes nothing twice.
void CtlListEntry::ReleaseModels() {
  for (uint32_t i = 0; i < models.Count(); ++i)
    HandleCloseSafe(models[i]);
  models.Clear();
}

void CtlListMarkAll(CtlList *list) {
  for (uint32_t r = 0; r < list->rows.Count(); ++r)
    list->MarkRow(r);
}

void CtlListSelect(CtlList *list, int32_t row, bool notify) {
  // This style also suppresses the notification, even when the caller asked for one.
  if (FrameTestStyles(list->frame, CTL_LIST_STYLE_NO_SELECT))
    return;
  ASSERT_MSG(row == -1 || (row >= 0 && (uint32_t)row < list->rows.Count() && list->widths.Count()),
             "index == (unsigned)-1 || IsItem(index)");
  if (row != -1 && (row < 0 || (uint32_t)row >= list->rows.Count() || !list->widths.Count()))
    return;
  // The old index can be stale: after DeleteRow removes the selected last row it equals the row
  // count, so it is checked before the row is marked.
  if (row != list->selection) {
    if (list->selection >= 0 && (uint32_t)list->selection < list->rows.Count())
      list->MarkRow((uint32_t)list->selection);
    // Choosing a disabled row clears the selection instead of keeping the old one.
    if (row >= 0 && !Selectable(list, row))
      row = -1;
    list->selection = row;
    if (row >= 0) {
      // The new selection is stored before this call, which is given only the list and reads the
      // row from there.
      CtlListSelectionIntoView(list);
      list->MarkRow((uint32_t)row);
    }
    FrameContentInvalidate(list->frame);
  }
  // The parent gets the selection that resulted, which is -1 if the requested row was disabled. It
  // is told even if nothing changed.
  if (notify)
    FrameNotifyParent(list->frame, CTL_LIST_NOTIFY_SELECT, (void *)(intptr_t)list->selection, nullptr);
}

// ---- Proc --------------------------------------------------------------------------

int32_t CtlListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // These messages are handled before the record is looked up, because it may not exist yet or is
  // about to go.
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefProc);
    case FRAME_MSG_CREATE: {
      auto *list = CtlRecordCreate<CtlList>(hdr);
      if (!list)
        return FrameDefProc(hdr, param, extra);
      // The frame id must be set before Create, which makes the scroll bar and inserts the header
      // through it.
      list->frame = hdr->frameId;
      list->ops = CtlListOpsFor(hdr->style);
      Create(list, hdr->style, (const CtlListCreate *)(param ? *(void **)param : nullptr));
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CtlList>(hdr, [](CtlList *list) { Destroy(list); });
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  auto *list = CtlRecordGet<CtlList>(hdr);
  if (!list)
    return FrameDefProc(hdr, param, extra);
  if (hdr->msgId == FRAME_MSG_MEASURE) {
    // The base's answer (the anchored scroll bar) gives way to the rows'.
    int32_t result = FrameDefProc(hdr, param, extra);
    CtlListDrawProc(list, hdr, param, extra);
    return result;
  }

  // After its own handling, each of these messages also goes to the default proc at the end.
  switch (hdr->msgId) {
    case FRAME_MSG_DECODED_TEXT:
      DecodedText(list, (const FrameDecodedText *)param);
      break;
    case FRAME_MSG_UI_SCALE:
      Redecode(list);
      break;
    case CTL_LIST_MSG_INSERT_ROW:
      ASSERT_MSG(param, "items");
      if (param)
        InsertRow(list, (CtlListItem *)param);
      break;
    case CTL_LIST_MSG_CLEAR:
      Clear(list);
      break;
    // The parameter is the row number itself, not a pointer, so null means row 0 and is not
    // rejected. Scrolling and setting the selection work the same way.
    case CTL_LIST_MSG_DELETE_ROW:
      DeleteRow(list, (uint32_t)(uintptr_t)param);
      break;
    case CTL_LIST_MSG_REFRESH_ITEMS:
      if (param)
        RefreshItems(list, (const CtlListField *)param);
      break;
    case CTL_LIST_MSG_FIND_ITEM:
      if (param)
        FindItem(list, (CtlListItem *)param);
      break;
    case CTL_LIST_MSG_GET_ITEM:
      if (param)
        GetItem(list, (CtlListItem *)param);
      break;
    case CTL_LIST_MSG_GET_ROW_COUNT:
      if (extra)
        *(uint32_t *)extra = list->rows.Count();
      break;
    case CTL_LIST_MSG_GET_SCROLL:
      if (extra)
        *(uint32_t *)extra = list->first;
      break;
    case CTL_LIST_MSG_GET_SELECTION:
      if (extra)
        *(int32_t *)extra = list->selection;
      break;
    case CTL_LIST_MSG_ACTIVATE_ROW:
      if (param)
        RowNotify(list, CTL_LIST_NOTIFY_CLICK, (const CtlListRowPoint *)param);
      break;
    case CTL_LIST_MSG_MOVE_ROW:
      if (param)
        MoveRow(list, (const CtlListMoveRec *)param);
      break;
    case CTL_LIST_MSG_CONTEXT_ROW:
      if (param)
        RowNotify(list, CTL_LIST_NOTIFY_CONTEXT, (const CtlListRowPoint *)param);
      break;
    case CTL_LIST_MSG_SET_IMAGE_LIST:
      SetImageList(list, (HFrameImageList)param);
      break;
    case CTL_LIST_MSG_SET_ITEM:
      if (param)
        SetItem(list, (const CtlListItem *)param);
      break;
    case CTL_LIST_MSG_SCROLL_TO: {
      uint32_t row = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(row < list->rows.Count(), "index < m_rowArray.Count()");
      if (row < list->rows.Count())
        CtlListScrollToRow(list, (int32_t)row);
      break;
    }
    case CTL_LIST_MSG_SET_SCROLL_CLASS: {
      uint32_t bar = list->ScrollBar();
      ASSERT_MSG(bar, "scroll");
      if (bar && param)
        FrameAddClass(bar, (FrameProc)param, 0);
      break;
    }
    case CTL_LIST_MSG_SET_SELECTION: {
      uint32_t row = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(row == (uint32_t)-1 || row < list->rows.Count(),
                 "index == (unsigned)-1 || index < m_rowArray.Count()");
      // The parent is not notified of a selection set through this message.
      if (row == (uint32_t)-1 || row < list->rows.Count())
        CtlListSelect(list, (int32_t)row, false);
      break;
    }
    // Everything else, such as hit tests and metrics, is offered to the drawing half.
    default:
      CtlListDrawProc(list, hdr, param, extra);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Wrappers ----------------------------------------------------------------------

void CtlListInsertRow(uint32_t frameId, CtlListItem *items) {
  // Expects one item per column; their index and column are filled in by the insertion.
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_LIST_MSG_INSERT_ROW, items, nullptr);
}

void CtlListClear(uint32_t frameId) {
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_LIST_MSG_CLEAR, nullptr, nullptr);
}

void CtlListDeleteRow(uint32_t frameId, uint32_t row) {
  // A row of -1 deletes the selected row.
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_LIST_MSG_DELETE_ROW, (void *)(uintptr_t)row, nullptr);
}

void CtlListRefreshItems(uint32_t frameId, int32_t row, int32_t column) {
  ASSERT_MSG(frameId, "frameId");
  // The record is on the stack, so the message has to be handled before the send returns. The
  // other wrappers that pass local records rely on this too.
  CtlListField field = {row, column};
  FrameSendMessage(frameId, CTL_LIST_MSG_REFRESH_ITEMS, &field, nullptr);
}

void CtlListFindItem(uint32_t frameId, CtlListItem *item) {
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_LIST_MSG_FIND_ITEM, item, nullptr);
}

void CtlListHitTest(uint32_t frameId, float x, float y, int32_t *row, int32_t *column) {
  ASSERT_MSG(frameId, "frameId");
  // Row and column start at -1, so the caller sees "nothing hit" if no handler fills them in.
  // Either output pointer may be null.
  CtlListHitTestRec rec = {x, y, -1, -1};
  FrameSendMessage(frameId, CTL_LIST_MSG_HIT_TEST, &rec, nullptr);
  if (row)
    *row = rec.row;
  if (column)
    *column = rec.column;
}

void CtlListGetItem(uint32_t frameId, CtlListItem *item) {
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_LIST_MSG_GET_ITEM, item, nullptr);
}

uint32_t CtlListGetRowCount(uint32_t frameId) {
  ASSERT_MSG(frameId, "frameId");
  // The default is what the caller gets if the frame does not answer.
  uint32_t count = 0;
  FrameSendMessage(frameId, CTL_LIST_MSG_GET_ROW_COUNT, nullptr, &count);
  return count;
}

void CtlListGetMetrics(uint32_t frameId, CtlListMetrics *metrics) {
  ASSERT_MSG(frameId, "frameId");
  *metrics = {};
  FrameSendMessage(frameId, CTL_LIST_MSG_GET_METRICS, nullptr, metrics);
}

uint32_t CtlListGetScroll(uint32_t frameId) {
  ASSERT_MSG(frameId, "frameId");
  uint32_t first = 0;
  FrameSendMessage(frameId, CTL_LIST_MSG_GET_SCROLL, nullptr, &first);
  return first;
}

int32_t CtlListGetSelection(uint32_t frameId) {
  ASSERT_MSG(frameId, "frameId");
  int32_t selection = -1;
  FrameSendMessage(frameId, CTL_LIST_MSG_GET_SELECTION, nullptr, &selection);
  return selection;
}

void CtlListActivateRow(uint32_t frameId, int32_t row, float x, float y) {
  ASSERT_MSG(frameId, "frameId");
  // The point is in the list's own coordinates, and a row of -1 means the selected one.
  CtlListRowPoint rec = {row, 0, x, y};
  FrameSendMessage(frameId, CTL_LIST_MSG_ACTIVATE_ROW, &rec, nullptr);
}

void CtlListMoveRow(uint32_t frameId, uint32_t srcIndex, uint32_t dstIndex) {
  ASSERT_MSG(frameId, "frameId");
  CtlListMoveRec rec = {srcIndex, dstIndex};
  FrameSendMessage(frameId, CTL_LIST_MSG_MOVE_ROW, &rec, nullptr);
}

void CtlListContextRow(uint32_t frameId, int32_t row, float x, float y) {
  ASSERT_MSG(frameId, "frameId");
  CtlListRowPoint rec = {row, 0, x, y};
  FrameSendMessage(frameId, CTL_LIST_MSG_CONTEXT_ROW, &rec, nullptr);
}

void CtlListSetImageList(uint32_t frameId, HFrameImageList imageList) {
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_LIST_MSG_SET_IMAGE_LIST, imageList, nullptr);
}

void CtlListSetItem(uint32_t frameId, CtlListItem *item) {
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_LIST_MSG_SET_ITEM, item, nullptr);
}

void CtlListScrollTo(uint32_t frameId, uint32_t row) {
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_LIST_MSG_SCROLL_TO, (void *)(uintptr_t)row, nullptr);
}

void CtlListSetScrollClass(uint32_t frameId, FrameProc proc) {
  // The proc is added to the scroll bar's frame, not to the list; a null one is ignored.
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_LIST_MSG_SET_SCROLL_CLASS, (void *)proc, nullptr);
}

void CtlListSetSelection(uint32_t frameId, uint32_t row) {
  // Passing -1 clears the selection. A disabled row, including the header, has the same effect.
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_LIST_MSG_SET_SELECTION, (void *)(uintptr_t)row, nullptr);
}
