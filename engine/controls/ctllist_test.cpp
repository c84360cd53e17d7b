#include "engine/controls/ctllist.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"

namespace {

// What the list's parent heard, and what it answers: owner-draw rows are
// measured from listRowHeights (by row, 10 units when missing).
struct ListHeard {
  // Short strings in order of arrival, such as "17 2" for the notification id and the row, so that
  // a test compares a whole sequence at once.
  std::vector<std::string> notes;
  std::map<int32_t, float> rowHeights;
  std::vector<CtlListDrawItemRec> drawn;  // notification 9, in order
  bool hover = false;                     // keep notifications 18 and 19
};
// A frame procedure gets no fixture pointer, so it reaches the running test's record through this
// global. Null between tests, and ListParentProc then leaves everything to FrameDefProc.
ListHeard *g_listHeard = nullptr;

std::string ListRowText(const char *name, int32_t row, int32_t column) {
  return std::string(name) + " " + std::to_string(row) + "," + std::to_string(column);
}

// Answers the measure request, files the list's other notifications as notes, and hands everything
// else to FrameDefProc.
int32_t ListParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *rec = (const FrameNotifyRec *)param;
  // The message id is tested first because param is a FrameNotifyRec only for a child
  // notification; rec must not be read before that.
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && g_listHeard && rec->notifyId >= FRAME_NOTIFY_EX) {
    ListHeard *h = g_listHeard;
    switch (rec->notifyId) {
      case CTL_LIST_NOTIFY_MEASURE_ITEM: {
        auto *m = (const CtlListMeasureItemRec *)rec->a;
        // The width answered is the width offered, so an owner-draw item fills its column and a
        // test can read the column width from its rect.
        auto it = h->rowHeights.find(m->row);
        *m->size = {m->availWidth, it == h->rowHeights.end() ? 10.0f : it->second};
        return 0;
      }
      case CTL_LIST_NOTIFY_DRAW_ITEM:
        // The record is copied because it is read after the call has returned. Tests use its row,
        // column, rect and position, not the models pointer, which belongs to the drawing in
        // progress.
        h->drawn.push_back(*(const CtlListDrawItemRec *)rec->a);
        return 0;
      case CTL_LIST_NOTIFY_SELECT:
      case CTL_LIST_NOTIFY_ROW_DELETING:
        // Here a is the number itself and not a pointer, so it is narrowed back to a signed value;
        // a cleared selection reads "17 -1".
        h->notes.push_back(std::to_string(rec->notifyId) + " " +
                           std::to_string((int32_t)(intptr_t)rec->a));
        return 0;
      case CTL_LIST_NOTIFY_CLICK:
      case CTL_LIST_NOTIFY_CONTEXT:
      case CTL_LIST_NOTIFY_DOUBLE_CLICK: {
        auto *p = (const CtlListRowPoint *)rec->a;
        h->notes.push_back(std::to_string(rec->notifyId) + " " + std::to_string(p->row));
        return 0;
      }
      case CTL_LIST_NOTIFY_PRESS: {
        auto *p = (const CtlListPressRec *)rec->a;
        h->notes.push_back("8 " + std::to_string(p->row) + " param " + std::to_string(p->param));
        return 0;
      }
      case CTL_LIST_NOTIFY_DRAG_END:
      case CTL_LIST_NOTIFY_DRAG_MOVE:
      case CTL_LIST_NOTIFY_DROP:
      case CTL_LIST_NOTIFY_DRAG_OVER: {
        auto *p = (const CtlListDragRec *)rec->a;
        auto *drag = (const FrameDragMsg *)p->drag;
        if (rec->notifyId == CTL_LIST_NOTIFY_DRAG_OVER && drag->accept)
          *drag->accept = 1;  // the parent takes what is dragged over the list
        std::string note = std::to_string(rec->notifyId) + " " + std::to_string(p->row) + " param " +
                           std::to_string(p->param);
        // Drag notes repeat with mouse moves over the same row, so a note equal to the one before
        // it is dropped. The same text may still return later, after a different note.
        if (h->notes.empty() || h->notes.back() != note)
          h->notes.push_back(note);
        return 0;
      }
      case CTL_LIST_NOTIFY_HOVER_ENTER:
      case CTL_LIST_NOTIFY_HOVER_LEAVE: {
        auto *p = (const CtlListHoverRec *)rec->a;
        // Off by default, as mouse moves in the click tests would otherwise mix enter and leave
        // notes into the exact sequences they compare.
        if (h->hover)
          h->notes.push_back(ListRowText(rec->notifyId == 18 ? "enter" : "leave", p->row, p->column));
        return 0;
      }
      default:
        if (rec->childCode == 5)  // the list's own; its scroll bar's go elsewhere
          h->notes.push_back(std::to_string(rec->notifyId));
        return 0;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// Fixture with a parent that listens, a two-language text table and helpers to fill and probe
// lists. Lists are 200 by 100 units unless a test says otherwise, so their top edge lies at 110 in
// parent units.
class CtlListTest : public CtlRigTest {
protected:
  void SetUp() override {
    CtlRigTest::SetUp();
    g_listHeard = &m_heard;
    FrameAddClass(m_parent, ListParentProc, 0);
    // Language 0 gives "Row A" for id 100, "Row F" for id 105, and starts again with "Row A" at id
    // 126, so texts are unique for the first 26 rows only. Language 1 gives the same word for all
    // of them.
    for (uint32_t i = 0; i < 40; ++i) {
      std::u16string text = u"Row ";
      text += (char16_t)(u'A' + i % 26);
      m_table.Set(0, 100 + i, text);
      m_table.Set(1, 100 + i, u"Zeile");
    }
  }
  // The record stays connected while the base tears down, since destroying a list can still send
  // row deletions. m_heard is a member and outlives this call.
  void TearDown() override {
    CtlRigTest::TearDown();
    g_listHeard = nullptr;
  }

  // A list at {10, 10} in the parent, child code 5.
  uint32_t MakeList(uint32_t style, const CtlListCreate *create, FramePoint size = {200, 100}) {
    uint32_t list = FrameCreate(m_parent, style, 5, CtlListProc, (void *)create, nullptr);
    FrameSetRect(list, {10, 10}, size);
    return list;
  }
  // The coded string of text id 100 + i.
  const char16_t *Coded(uint32_t i) {
    // The string is one code word and a terminator. Its characters may sit inside the string
    // object itself, so a container that moves its elements would break pointers handed out
    // earlier; a deque does not on push_back.
    m_coded16.push_back({(char16_t)(UI_WORD_VALUE_BASE + 100 + i), 0});
    return m_coded16.back().c_str();
  }
  // Fields not given stay zero, so index and column name row 0 and column 0 until a test sets
  // them.
  CtlListItem Item(uint32_t fieldMask, const char16_t *text = nullptr, uint32_t param = 0,
                   uint32_t flags = 0) {
    CtlListItem item = {};
    item.fieldMask = fieldMask;
    item.text = (char16_t *)text;
    item.param = param;
    item.flags = flags;
    return item;
  }
  // Rows of one column, texted 0..count-1; flags per row from disabled.
  void AddRows(uint32_t list, uint32_t count, std::vector<uint32_t> disabled = {},
               uint32_t param = 0) {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t flags = std::find(disabled.begin(), disabled.end(), i) != disabled.end()
                           ? (uint32_t)CTL_LIST_ITEM_DISABLED
                           : 0u;
      // A param of 0 leaves FIELD_PARAM out of the mask instead of writing a zero. Rows added that
      // way carry no user data and are deleted without a notification.
      CtlListItem item = Item(CtlListItem::FIELD_TEXT | CtlListItem::FIELD_FLAGS |
                                  (param ? CtlListItem::FIELD_PARAM : 0u),
                              Coded(i), param, flags);
      // Without FIELD_INDEX the row goes to the end, so in an empty list without a header row i
      // holds text id 100 + i.
      CtlListInsertRow(list, &item);
    }
  }
  // Joins the notes and empties the record, so each call covers what happened since the one
  // before. Calls whose result is dropped discard the notes of the setup.
  std::string Notes() {
    std::string out;
    for (const std::string &s : m_heard.notes)
      out += (out.empty() ? "" : "; ") + s;
    m_heard.notes.clear();
    return out;
  }
  // Returns an empty string both for a text that is not decoded yet and for a row that does not
  // exist. chars is the capacity told to the list and must not exceed the 64 of the buffer.
  std::string ItemText(uint32_t list, uint32_t row, uint32_t chars = 64) {
    char16_t buffer[64] = {};
    CtlListItem item = Item(CtlListItem::FIELD_TEXT);
    item.index = row;
    item.text = buffer;
    item.textChars = chars;
    CtlListGetItem(list, &item);
    std::string out;
    for (uint32_t i = 0; buffer[i]; ++i)
      out += (char)buffer[i];
    return out;
  }
  // Draw and return the rows the parent was asked to draw.
  std::vector<int32_t> DrawnRows() {
    // The record is emptied before the step, so the result holds this frame's drawing alone. An
    // empty result means either that no row fits or that nothing had to be redrawn.
    m_heard.drawn.clear();
    m_rig->Step(16);
    std::vector<int32_t> rows;
    for (const CtlListDrawItemRec &rec : m_heard.drawn)
      if (rec.column == 0)
        rows.push_back(rec.row);
    return rows;
  }
  // Takes list coordinates, where y grows upward: in a list 100 units high, y = 95 is near the
  // top.
  CtlListField Hit(uint32_t list, float x, float y) {
    CtlListField at;
    CtlListHitTest(list, x, y, &at.row, &at.column);
    return at;
  }
  // Sends from the scroll bar child to its parent, so the list handles it as if the bar itself had
  // reported a user's action.
  void Notify(uint32_t list, uint32_t notifyId, int32_t value = 0) {
    FrameNotifyParent(FrameGetChild(list, CTL_LIST_SCROLL_CODE), notifyId, (void *)(intptr_t)value,
                      nullptr);
  }

  ListHeard m_heard;
  std::deque<std::u16string> m_coded16;  // stays put as it grows
};

// ---- Rows, items and messages ---------------------------------------------------------------

TEST_F(CtlListTest, ColumnWidthsComeFromTheCreateRecord) {
  const float half[] = {0.5f}, split[] = {0.25f, 0.5f};
  struct Case {
    const char *name;
    const CtlListCreate *create;
    std::vector<float> lefts;  // x of each column's items
  };
  CtlListCreate two = {2, half, nullptr}, three = {3, split, nullptr};
  // With 200 units of width, fractions 0.25 and 0.5 give columns of 50 and 100, so the lefts are
  // 0, 50 and 150 and the last column keeps the remaining 50.
  const Case cases[] = {{"none", nullptr, {0}}, {"two", &two, {0, 100}}, {"three", &three, {0, 50, 150}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t list = MakeList(CTL_LIST_STYLE_OWNER_DRAW, c.create);
    std::vector<CtlListItem> items(c.lefts.size(), Item(CtlListItem::FIELD_PARAM, nullptr, 1));
    CtlListInsertRow(list, items.data());
    DrawnRows();
    ASSERT_EQ(m_heard.drawn.size(), c.lefts.size());
    float right = 0;
    for (size_t i = 0; i < c.lefts.size(); ++i) {
      EXPECT_FLOAT_EQ(m_heard.drawn[i].position.x, c.lefts[i]);
      right = c.lefts[i] + m_heard.drawn[i].rect.x1;
    }
    EXPECT_FLOAT_EQ(right, 200);  // the last column takes the rest
    // The row hangs from the top; each column hits its own item.
    for (size_t i = 0; i < c.lefts.size(); ++i) {
      CtlListField at = Hit(list, c.lefts[i] + 1, 95);
      EXPECT_EQ(at.row, 0);
      EXPECT_EQ(at.column, (int32_t)i);
    }
    // The single row is 10 units high and covers y from 90 to 100, so 85 lies below it.
    EXPECT_EQ(Hit(list, 5, 85).row, -1);
    FrameDestroy(list);
  }
}

TEST_F(CtlListTest, DeletingRowsMovesTheSelection) {
  struct Case {
    const char *name;
    uint32_t rows;
    std::vector<uint32_t> disabled;
    int32_t select;
    uint32_t remove;
    int32_t after;
    const char *notes;
  } cases[] = {
      // The last row, selected: the nearest selectable row above.
      {"last", 4, {2}, 3, 3, 1, "17 1"},
      // The selected row: the row that moved into its place.
      {"middle", 4, {}, 1, 1, 1, "17 1"},
      // Nothing selectable above: the first selectable one after.
      {"below", 4, {0}, 1, 1, 1, "17 1"},
      {"none", 2, {1}, 0, 0, -1, "17 -1"},
      // Rows above the selection shift it silently; rows below leave it.
      {"above", 4, {}, 2, 0, 1, ""},
      {"after", 4, {}, 1, 3, 1, ""},
      {"selection", 4, {}, 2, (uint32_t)-1, 2, "17 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t list = MakeList(0, nullptr);
    AddRows(list, c.rows, c.disabled);
    CtlListSetSelection(list, (uint32_t)c.select);
    // Drops what was heard so far, so that the next read holds the notes of the deletion alone.
    Notes();
    // In the case "last", row 3 goes, row 2 is disabled, and the selection lands on 1 with a note.
    // In "above", row 0 goes and the selection slips from 2 to 1 with none, because it still names
    // the same row.
    CtlListDeleteRow(list, c.remove);
    EXPECT_EQ(CtlListGetSelection(list), c.after);
    EXPECT_EQ(Notes(), c.notes);
    EXPECT_EQ(CtlListGetRowCount(list), c.rows - 1);
    FrameDestroy(list);
  }
}

TEST_F(CtlListTest, RowsWithUserDataAnnounceTheirDeletion) {
  uint32_t plain = MakeList(0, nullptr);
  AddRows(plain, 3);
  CtlListDeleteRow(plain, 1);
  CtlListClear(plain);
  FrameDestroy(plain);
  EXPECT_EQ(Notes(), "");

  uint32_t list = MakeList(0, nullptr);
  // A user value is enough to have a row's deletion announced; the row inserted below has a data
  // block instead and is announced as well.
  AddRows(list, 3, {}, 7);
  uint8_t data[3] = {1, 2, 3};
  CtlListItem item = Item(CtlListItem::FIELD_DATA);
  item.data = data;
  item.dataBytes = 3;
  CtlListInsertRow(list, &item);
  CtlListDeleteRow(list, 1);
  EXPECT_EQ(Notes(), "7 1");
  CtlListClear(list);
  // Rows are cleared from the last to the first, so each announced index still names the row it
  // had before the clear. Destroying the list, further down, keeps the same order.
  EXPECT_EQ(Notes(), "7 2; 7 1; 7 0");
  AddRows(list, 2, {}, 9);
  FrameDestroy(list);
  EXPECT_EQ(Notes(), "7 1; 7 0");
}

TEST_F(CtlListTest, ItemsAreFoundAndReadBackOnceDecoded) {
  uint32_t list = MakeList(0, nullptr);
  AddRows(list, 3, {}, 5);
  CtlListItem query = Item(CtlListItem::FIELD_TEXT, Coded(1));
  CtlListFindItem(list, &query);
  EXPECT_EQ((int32_t)query.index, -1);  // still decoding
  EXPECT_EQ(ItemText(list, 1), "");
  Decode();

  // Set to something other than the expected row, so that the 1 read next must have been written
  // by the search.
  query.index = 0;
  CtlListFindItem(list, &query);
  EXPECT_EQ(query.index, 1u);
  query.fieldMask |= CtlListItem::FIELD_PARAM;
  // All fields in the mask must match: the text still fits row 1, but its user value is 5, so
  // nothing is found.
  query.param = 6;
  CtlListFindItem(list, &query);
  EXPECT_EQ((int32_t)query.index, -1);

  EXPECT_EQ(ItemText(list, 1), "Row B");
  // The capacity counts the terminator, so 4 leaves room for three characters.
  EXPECT_EQ(ItemText(list, 1, 4), "Row");  // cut, and terminated
  EXPECT_EQ(ItemText(list, 7), "");

  // Images and data: as many as both sides hold.
  uint32_t images[3] = {4, 5, 6};
  uint8_t data[4] = {9, 8, 7, 6};
  CtlListItem rich = Item(CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_DATA);
  rich.images = images;
  rich.imageCount = 2;
  rich.data = data;
  rich.dataBytes = 4;
  CtlListInsertRow(list, &rich);
  uint32_t gotImages[3] = {};
  uint8_t gotData[2] = {};
  CtlListItem get = Item(CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_DATA);
  get.index = 3;
  get.images = gotImages;
  get.imageCount = 3;
  get.data = gotData;
  get.dataBytes = 2;
  CtlListGetItem(list, &get);
  // Three slots were offered and two images are stored, so the count comes back as 2 and the third
  // slot keeps its zero. For the data it is the buffer that is smaller: 2 of the 4 bytes arrive.
  EXPECT_EQ(get.imageCount, 2u);
  EXPECT_EQ(gotImages[1], 5u);
  EXPECT_EQ(gotImages[2], 0u);
  EXPECT_EQ(gotData[1], 8);

  // An index of -1 names the selection and comes back with it.
  CtlListSetSelection(list, 2);
  CtlListItem sel = Item(CtlListItem::FIELD_PARAM);
  sel.index = (uint32_t)-1;
  CtlListGetItem(list, &sel);
  EXPECT_EQ(sel.index, 2u);
  EXPECT_EQ(sel.param, 5u);
}

TEST_F(CtlListTest, NewTextIsDecodedAgainAndALanguageChangeRedecodesAll) {
  uint32_t list = MakeList(0, nullptr);
  AddRows(list, 2);
  Decode();
  CtlListItem set = Item(CtlListItem::FIELD_TEXT, Coded(5));
  set.index = 1;
  CtlListSetItem(list, &set);
  // The old text is gone as soon as a new one is set; the item reads as empty, not as "Row B",
  // until the new text is decoded.
  EXPECT_EQ(ItemText(list, 1), "");
  Decode();
  EXPECT_EQ(ItemText(list, 1), "Row F");

  UiTextGetSeam()->setLanguage(1);
  FrameSetUiScale(0, 0x3);
  // Texts decoded in the former language are dropped too, so a reader sees an empty text for a
  // while and never a mix of both languages.
  EXPECT_EQ(ItemText(list, 0), "");
  Decode();
  EXPECT_EQ(ItemText(list, 0), "Zeile");
  EXPECT_EQ(ItemText(list, 1), "Zeile");
}

TEST_F(CtlListTest, SelectionSkipsDisabledRowsAndNoSelectListsStayQuiet) {
  uint32_t list = MakeList(0, nullptr);
  AddRows(list, 4, {1});
  CtlListSetSelection(list, 2);
  CtlListSetSelection(list, 1);  // a disabled row clears it
  EXPECT_EQ(CtlListGetSelection(list), -1);
  EXPECT_EQ(Notes(), "");
  CtlListMoveRow(list, 0, 3);  // rows now 1 2 3 0
  CtlListSetSelection(list, 3);
  // The rows 1 2 3 0 become 1 0 2 3, and the selection follows row 0 to index 1. The next move
  // takes the front row to index 2, which gives 0 2 3 1 and shifts the selection to 0.
  CtlListMoveRow(list, 3, 1);  // the selection goes with its row
  EXPECT_EQ(CtlListGetSelection(list), 1);
  CtlListMoveRow(list, 0, 2);  // and shifts with the rows between
  EXPECT_EQ(CtlListGetSelection(list), 0);

  uint32_t quiet = MakeList(CTL_LIST_STYLE_NO_SELECT, nullptr, {200, 100});
  // Moved clear of the first list, which ends at y = 110, so that the clicks below reach this one.
  // It spans 150 to 250, which puts y = 245 in its top row.
  FrameMove(quiet, {10, 150});
  AddRows(quiet, 3);
  Decode();
  m_rig->Step(16);
  CtlListSetSelection(quiet, 1);
  FrameSetFocus(quiet);
  m_rig->Keys({0x28});
  m_rig->Step(16);
  Down(20, 245);
  Up(20, 245);
  EXPECT_EQ(CtlListGetSelection(quiet), -1);
  // The press itself is still reported; neither the key nor the click sends a selection, and the
  // release sends no click.
  EXPECT_EQ(Notes(), "8 0 param 0");
}

// ---- Layout, drawing and input ----------------------------------------------------------------

TEST_F(CtlListTest, AHeaderTallerThanTheContentShowsNothing) {
  CtlListItem header[1] = {Item(0)};
  CtlListCreate create = {1, nullptr, header};
  // 20 units more than the list is high. The header is not cut off; neither it nor the rows below
  // it are drawn or hit.
  m_heard.rowHeights[0] = 120;
  uint32_t list = MakeList(CTL_LIST_STYLE_HEADER | CTL_LIST_STYLE_OWNER_DRAW, &create);
  for (uint32_t i = 0; i < 3; ++i) {
    CtlListItem item = Item(CtlListItem::FIELD_PARAM, nullptr, 1);
    CtlListInsertRow(list, &item);
  }
  EXPECT_EQ(DrawnRows(), std::vector<int32_t>{});
  EXPECT_EQ(Hit(list, 5, 95).row, -1);
  EXPECT_EQ(Hit(list, 5, 5).row, -1);

  // A header that fits sits on top and is never selected.
  m_heard.rowHeights[0] = 30;
  // Items keep their measured size until they are marked, so the new height in rowHeights has no
  // effect without this refresh of all rows and columns.
  CtlListRefreshItems(list, -1, -1);
  EXPECT_EQ(DrawnRows(), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(Hit(list, 5, 95).row, 0);
  // The header covers 70 to 100 and row 1 the 10 units below it, so y = 65 falls in row 1.
  EXPECT_EQ(Hit(list, 5, 65).row, 1);
  CtlListSetSelection(list, 0);
  EXPECT_EQ(CtlListGetSelection(list), -1);
  FrameSetFocus(list);
  for (uint32_t i = 0; i < 4; ++i) {  // Up from none: the last row, then toward the header
    m_rig->Keys({0x26});
    m_rig->Step(16);
  }
  // The fourth press cannot go past row 1 to the header, yet it notifies again with the unchanged
  // selection.
  EXPECT_EQ(Notes(), "17 3; 17 2; 17 1; 17 1");
}

TEST_F(CtlListTest, ARowOvershootingByAQuarterStillShows) {
  struct Case {
    float height;
    std::vector<int32_t> shown;
    // Three rows need 30 units. At 29.8 the third overshoots by 0.2 and is still drawn; at 29.7 it
    // overshoots by 0.3 and is not. The count of rows at the end has no such tolerance, so it is
    // already 2 at 29.8.
    uint32_t rowsAtEnd;
  } cases[] = {{30, {0, 1, 2}, 3}, {29.8f, {0, 1, 2}, 2}, {29.7f, {0, 1}, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.height);
    uint32_t list = MakeList(CTL_LIST_STYLE_OWNER_DRAW, nullptr, {200, c.height});
    for (uint32_t i = 0; i < 6; ++i) {
      CtlListItem item = Item(0);
      CtlListInsertRow(list, &item);
    }
    EXPECT_EQ(DrawnRows(), c.shown);
    EXPECT_EQ(CtlScrollGetSize(FrameGetChild(list, CTL_LIST_SCROLL_CODE)), c.rowsAtEnd);
    FrameDestroy(list);
  }
}

TEST_F(CtlListTest, ScrollBarNotificationsMoveTheFirstRow) {
  uint32_t list = MakeList(CTL_LIST_STYLE_OWNER_DRAW, nullptr, {200, 50});
  for (uint32_t i = 0; i < 20; ++i) {
    CtlListItem item = Item(0);
    CtlListInsertRow(list, &item);
  }
  // Uses up the first drawing, so that a later step which leaves the first row unchanged can be
  // seen to draw nothing.
  DrawnRows();
  uint32_t bar = FrameGetChild(list, CTL_LIST_SCROLL_CODE);
  // Five rows of 10 units fit in 50, so the last possible first row is 20 - 5 = 15. Paging back
  // goes 10 - 6 = 4 and paging on 4 + 4 = 8; values outside 0 to 15 are clamped, as 99 and -4
  // show.
  struct Step {
    uint32_t notifyId;
    int32_t value;
    uint32_t first;
  } steps[] = {
      {CTL_SCROLL_NOTIFY_POSITION, 10, 10}, {CTL_SCROLL_NOTIFY_PAGE_PREV, 0, 4},  // visible + 1
      {CTL_SCROLL_NOTIFY_PAGE_NEXT, 0, 8},                                        // visible - 1
      {CTL_SCROLL_NOTIFY_LINE_NEXT, 0, 9},  {CTL_SCROLL_NOTIFY_LINE_PREV, 0, 8},
      {CTL_SCROLL_NOTIFY_POSITION, 99, 15},  // the last page
      {CTL_SCROLL_NOTIFY_LINE_NEXT, 0, 15}, {CTL_SCROLL_NOTIFY_PAGE_PREV, 0, 9},
      {CTL_SCROLL_NOTIFY_POSITION, -4, 0},
  };
  uint32_t last = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.notifyId);
    Notify(list, s.notifyId, s.value);
    EXPECT_EQ(CtlListGetScroll(list), s.first);
    EXPECT_EQ(CtlScrollGetPos(bar), (int32_t)s.first);  // echoed to the bar
    // Redrawn from the new first row; an unchanged one draws nothing.
    std::vector<int32_t> rows = DrawnRows();
    if (s.first != last) {
      ASSERT_EQ(rows.size(), 5u);
      EXPECT_EQ(rows.front(), (int32_t)s.first);
    } else {
      EXPECT_TRUE(rows.empty());
    }
    last = s.first;
  }
  // Rows from the bottom run the other way.
  uint32_t up = MakeList(CTL_LIST_STYLE_OWNER_DRAW | CTL_LIST_STYLE_ORIGIN_BOTTOM, nullptr,
                         {200, 50});
  for (uint32_t i = 0; i < 20; ++i) {
    CtlListItem item = Item(0);
    CtlListInsertRow(up, &item);
  }
  DrawnRows();
  // With rows stacked upward, a line toward the top reveals a higher index, so the first row goes
  // from 0 to 1.
  Notify(up, CTL_SCROLL_NOTIFY_LINE_PREV);
  EXPECT_EQ(CtlListGetScroll(up), 1u);
  DrawnRows();
  Notify(up, CTL_SCROLL_NOTIFY_POSITION, 15);
  EXPECT_EQ(CtlListGetScroll(up), 0u);
  // The bar counts from the other end: its position is 15 minus the first row, so first row 0 puts
  // it at its maximum of 15.
  EXPECT_EQ(CtlScrollGetPos(FrameGetChild(up, CTL_LIST_SCROLL_CODE)), 15);
}

TEST_F(CtlListTest, WithOneRowAtTheEndTheLastRowReachesTheTop) {
  // The last row alone is taller than the 30 units of the list, so no row fits at the end. One is
  // counted all the same, which makes 3 - 1 = 2 a valid first row.
  m_heard.rowHeights = {{0, 10}, {1, 10}, {2, 40}};
  uint32_t list = MakeList(CTL_LIST_STYLE_OWNER_DRAW, nullptr, {200, 30});
  for (uint32_t i = 0; i < 3; ++i) {
    CtlListItem item = Item(0);
    CtlListInsertRow(list, &item);
  }
  CtlListScrollTo(list, 2);
  EXPECT_EQ(DrawnRows(), std::vector<int32_t>{});  // too tall to show, but on top
  EXPECT_EQ(CtlListGetScroll(list), 2u);
}

TEST_F(CtlListTest, AnUndecodedItemMeasuresThreeUnits) {
  uint32_t list = MakeList(0, nullptr);
  AddRows(list, 1);
  m_rig->Step(16);
  EXPECT_EQ(Hit(list, 5, 99.5f).row, 0);
  EXPECT_EQ(Hit(list, 5, 97.5f).row, 0);
  // The item covers y from 97 to 100 until its text is there, so 97.5 still hits it and 96.5 does
  // not.
  EXPECT_EQ(Hit(list, 5, 96.5f).row, -1);
  Decode();
  m_rig->Step(16);
  float line = FrameGetFontHeight(list);
  // Once decoded, the item is one line of text high; the point is half a unit above its lower
  // edge.
  EXPECT_EQ(Hit(list, 5, 100 - line + 0.5f).row, 0);
}

TEST_F(CtlListTest, MouseSelectsPressesAndReleases) {
  uint32_t list = MakeList(0, nullptr);
  AddRows(list, 3, {1}, 4);
  Decode();
  m_rig->Step(16);
  float line = FrameGetFontHeight(list);
  // The middle of the top row: the list begins at 10 and is 100 high, and half a line is taken off
  // its top edge. Subtracting whole lines reaches rows 1 and 2.
  float y0 = 10 + 100 - line / 2;  // row 0, parent units
  Down(20, y0);
  // The order matters to a parent: the selection is reported before the press, so it is up to date
  // when the press arrives.
  EXPECT_EQ(Notes(), "17 0; 8 0 param 4");
  Up(20, y0);
  EXPECT_EQ(Notes(), "10 0");
  // A disabled item neither selects nor notifies, but the release still
  // activates the selection.
  Down(20, y0 - line);
  EXPECT_EQ(Notes(), "");
  Up(20, y0 - line);
  EXPECT_EQ(Notes(), "10 0");
  // Anywhere in the list, the selected row.
  Down(150, 15);
  Up(150, 15);
  EXPECT_EQ(Notes(), "10 0");
  WinPoint p = Pixel(20, y0 - 2 * line);
  m_rig->ButtonDown(2, p.x, p.y);
  m_rig->Step(16);
  m_rig->ButtonUp(2, p.x, p.y);
  m_rig->Step(16);
  // Button 2 selects the row too, but ends in a context notification, with no press or click.
  EXPECT_EQ(Notes(), "17 2; 16 2");
  m_rig->ButtonDown(0, p.x, p.y);
  m_rig->Step(16);
  m_rig->ButtonUp(0, p.x, p.y);
  m_rig->Step(16);
  // The last argument makes this press a double click. It sends 6 in place of 8, and again reports
  // the selection first although it has not changed.
  m_rig->ButtonDown(0, p.x, p.y, true);
  m_rig->Step(16);
  EXPECT_EQ(Notes(), "17 2; 8 2 param 4; 10 2; 17 2; 6 2");
}

TEST_F(CtlListTest, HoverFollowsTheMouse) {
  const float half[] = {0.5f};
  CtlListCreate two = {2, half, nullptr};
  uint32_t list = MakeList(0, &two);
  m_heard.hover = true;
  CtlListItem items[2] = {Item(CtlListItem::FIELD_TEXT, Coded(0)), Item(CtlListItem::FIELD_TEXT, Coded(1))};
  CtlListInsertRow(list, items);
  Decode();
  m_rig->Step(16);
  // The middle of the one row. At x = 20 and 150 the mouse is 10 and 140 units into the list, on
  // either side of the column border at 100.
  float y = 110 - FrameGetFontHeight(list) / 2;
  MoveTo(20, y);
  MoveTo(150, y);
  MoveTo(150, 20);
  MoveTo(300, 200);
  // An item is left before the next one is entered. Moving below the row leaves the last item
  // while the mouse is still inside the list, so going outside afterwards adds nothing.
  EXPECT_EQ(Notes(), "enter 0,0; leave 0,0; enter 0,1; leave 0,1");
}

TEST_F(CtlListTest, KeysSkipDisabledRowsAndAlwaysNotify) {
  uint32_t list = MakeList(CTL_STYLE_TABSTOP, nullptr);
  AddRows(list, 5, {0, 2});
  Decode();
  m_rig->Step(16);
  FrameSetFocus(list);
  // Four times Down, three times Up, then a key that moves nothing. Disabled rows 0 and 2 are
  // jumped over; at either end, and for the last key, the selection stays and is reported again.
  for (uint32_t vk : {0x28, 0x28, 0x28, 0x28, 0x26, 0x26, 0x26, 0x41}) {
    m_rig->Keys({vk});
    m_rig->Step(16);
  }
  EXPECT_EQ(Notes(), "17 1; 17 3; 17 4; 17 4; 17 3; 17 1; 17 1; 17 1");
}

TEST_F(CtlListTest, TheScrollBarShowsOnlyWhenRowsOverflow) {
  struct Case {
    uint32_t style;
    uint32_t rows;
    bool shown;
  } cases[] = {{0, 5, false}, {CTL_LIST_STYLE_SCROLL_ALWAYS, 5, true}, {0, 20, true},
               {CTL_LIST_STYLE_SCROLL_LEFT, 20, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style + c.rows);
    uint32_t list = MakeList(CTL_LIST_STYLE_OWNER_DRAW | c.style, nullptr);
    for (uint32_t i = 0; i < c.rows; ++i) {
      CtlListItem item = Item(0);
      CtlListInsertRow(list, &item);
    }
    DrawnRows();
    uint32_t bar = FrameGetChild(list, CTL_LIST_SCROLL_CODE);
    EXPECT_EQ(FrameIsShown(bar), c.shown);
    float width = 200;
    if (c.shown) {
      FramePoint size;
      FrameMeasure(&size, bar, {200, 100});
      // The rows lose the width of the bar plus a gap of a quarter of the font height. With the
      // bar on the left, the rows start where that gap ends.
      width -= size.x + FrameGetFontHeight(list) * 0.25f;
    }
    ASSERT_FALSE(m_heard.drawn.empty());
    EXPECT_FLOAT_EQ(m_heard.drawn[0].rect.x1, width);
    float left = (c.style & CTL_LIST_STYLE_SCROLL_LEFT) ? 200 - width : 0;
    // Compared to within one pixel, unlike the width.
    EXPECT_NEAR(m_heard.drawn[0].position.x, left, FrameGetPixelSize());
    // The bar sits on its side.
    FramePoint pos;
    FrameGetPlacement(bar, &pos, nullptr, nullptr, nullptr);
    if (c.shown) {
      EXPECT_EQ(pos.x < 100, (c.style & CTL_LIST_STYLE_SCROLL_LEFT) != 0);
    }
    FrameDestroy(list);
  }
}

TEST_F(CtlListTest, WheelAndSelectionScrollTheList) {
  uint32_t list = MakeList(CTL_LIST_STYLE_OWNER_DRAW, nullptr, {200, 50});
  for (uint32_t i = 0; i < 20; ++i) {
    CtlListItem item = Item(0);
    CtlListInsertRow(list, &item);
  }
  DrawnRows();
  WinPoint p = Pixel(50, 30);
  // Puts the mouse over the list before the wheel turns; one notch of 120 then moves the list by
  // one row.
  m_rig->MouseMove(p.x, p.y);
  m_rig->Wheel(-120, p.x, p.y);
  m_rig->Step(16);
  EXPECT_EQ(CtlListGetScroll(list), 1u);
  m_rig->Wheel(120, p.x, p.y);
  m_rig->Step(16);
  EXPECT_EQ(CtlListGetScroll(list), 0u);
  CtlListSetSelection(list, 12);  // below the page: it becomes the last shown
  // Five rows fit, so row 12 is the last one shown when the first is 12 - 4 = 8.
  EXPECT_EQ(CtlListGetScroll(list), 8u);
  DrawnRows();
  CtlListSetSelection(list, 3);   // above: it becomes the first
  EXPECT_EQ(CtlListGetScroll(list), 3u);
}

// The text messages items sent, in drawing order (rows from the top).
std::map<int32_t, uint32_t> g_listTextMsgs;

// Notes the three text messages under a running number and passes them on, so the texts are still
// drawn. The range test relies on the three ids being consecutive.
int32_t ListTextSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId >= CTL_LIST_MSG_DRAW_TEXT && hdr->msgId <= CTL_LIST_MSG_DRAW_TEXT_SELECTED)
    g_listTextMsgs[(int32_t)g_listTextMsgs.size()] = hdr->msgId;
  return FrameDefProc(hdr, param, extra);
}

TEST_F(CtlListTest, TextIsRestyledUnlessTheLastWriteGaveAColour) {
  uint32_t list = MakeList(0, nullptr);
  // Added on top of the list, so it sees the messages the list sends to itself before the list's
  // own procedure does.
  FrameAddClass(list, ListTextSpyProc, 0);
  CtlListItem colored = Item(CtlListItem::FIELD_TEXT | CtlListItem::FIELD_COLOR, Coded(0));
  colored.color = 0xFF00FF00;
  CtlListInsertRow(list, &colored);
  // The disabled index counts the rows added here, so its 0 is row 1 of the list, below the
  // coloured one.
  AddRows(list, 2, {0});
  CtlListSetSelection(list, 2);
  Decode();
  // Emptied right before the step, so that the numbering starts at 0 with the topmost row that
  // sends a message.
  g_listTextMsgs.clear();
  m_rig->Step(16);
  // Row 0 is laid out directly in its colour; row 1 (disabled) and row 2
  // (selected) go through the messages a skin may answer.
  EXPECT_EQ(g_listTextMsgs, (std::map<int32_t, uint32_t>{{0, CTL_LIST_MSG_DRAW_TEXT_DISABLED},
                                                          {1, CTL_LIST_MSG_DRAW_TEXT_SELECTED}}));

  CtlListItem text = Item(CtlListItem::FIELD_TEXT, Coded(3));
  text.index = 0;
  // The mask holds a text but no colour, and this last write decides: row 0 now goes through the
  // plain text message like a row that was never coloured.
  CtlListSetItem(list, &text);
  Decode();
  g_listTextMsgs.clear();
  m_rig->Step(16);
  EXPECT_EQ(g_listTextMsgs.size(), 3u);
  EXPECT_EQ(g_listTextMsgs[0], (uint32_t)CTL_LIST_MSG_DRAW_TEXT);
  CtlListItem get = Item(CtlListItem::FIELD_COLOR);
  get.index = 0;
  CtlListGetItem(list, &get);
  EXPECT_EQ(get.color, 0xFF00FF00u);  // kept, but no longer in force
}

TEST_F(CtlListTest, DragsOverTheListNameTheRowUnderThePoint) {
  uint32_t list = MakeList(0, nullptr);
  AddRows(list, 3, {}, 6);
  Decode();
  m_rig->Step(16);
  // The list is both the frame being dragged and the one dropped on, so a single gesture yields
  // the notes of both sides: 13 and 12, 15 and 14.
  FrameSetMouseFlags(list, MOUSE_FLAG_DROP, 0);
  float line = FrameGetFontHeight(list);
  MoveTo(20, 110 - line / 2);
  FrameDragBegin(list, 0, FRAME_DRAG_CLICK, 1, nullptr, 0);
  // 1.5 and 1.6 lines below the top edge are both inside row 1, so the second move changes the
  // point but not the row.
  MoveTo(20, 110 - line * 1.5f);  // row 1
  MoveTo(20, 110 - line * 1.6f);
  Down(20, 110 - line * 1.6f);
  Up(20, 110 - line * 1.6f);
  std::string notes = Notes();
  // Looks for each note by itself, since the order and any further notes of the gesture are not
  // what is tested.
  for (const char *want : {"13 1 param 6", "15 1 param 6", "14 1 param 6", "12 1 param 6"})
    EXPECT_NE(notes.find(want), std::string::npos) << want << " in " << notes;
}

TEST_F(CtlListTest, UnderAHeaderTheSelectedRowIsScrolledIntoSight) {
  CtlListItem header[1] = {Item(0)};
  CtlListCreate create = {1, nullptr, header};
  uint32_t list = MakeList(CTL_LIST_STYLE_HEADER | CTL_LIST_STYLE_OWNER_DRAW, &create, {200, 50});
  for (uint32_t i = 0; i < 20; ++i) {
    CtlListItem item = Item(0);
    CtlListInsertRow(list, &item);
  }
  EXPECT_EQ(DrawnRows(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  struct Case {
    uint32_t select;
    std::vector<int32_t> shown;
  } cases[] = {{10, {0, 7, 8, 9, 10}}, {4, {0, 4, 5, 6, 7}}, {20, {0, 17, 18, 19, 20}}, {1, {0, 1, 2, 3, 4}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.select);
    CtlListSetSelection(list, c.select);
    EXPECT_EQ(DrawnRows(), c.shown);
  }
}

TEST_F(CtlListTest, BrokenCallsAssert) {
  CtlListItem header[1] = {Item(0)};
  CtlListCreate create = {1, nullptr, header};
  uint32_t list = MakeList(CTL_LIST_STYLE_HEADER, &create);
  CtlListItem item = Item(CtlListItem::FIELD_INDEX);
  item.index = 0;
  // Each death test runs its call in a child process, so the list here is unharmed and can be used
  // for the next one.
  EXPECT_DEATH(CtlListInsertRow(list, &item),
               "header && insert == CTL_LIST_INDEX_HEADER");
  EXPECT_DEATH(CtlListDeleteRow(list, 0), "index != CTL_LIST_INDEX_HEADER");
  // The list holds its header alone, so index 4 is out of range. The expected text is a regular
  // expression, hence the escaped parentheses.
  EXPECT_DEATH(CtlListSetSelection(list, 4), "index < m_rowArray.Count\\(\\)");
  // One and a half times the content width, more than there is to give to the first column.
  const float wide[] = {1.5f};
  CtlListCreate bad = {2, wide, nullptr};
  EXPECT_DEATH(MakeList(0, &bad), "colWidth <= remainingWidth");
}

}  // namespace
