// The album: one icon per page, three a row, in colour when the page is in
// the album and grey when it is missing. Page items dropped on it are
// inserted; inserted removable pages are dragged out to a bag slot.
#include <algorithm>
#include <cmath>

#include "base/rtl/handle.h"
#include "base/rtl/file.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/book/bookalbum_internal.h"
#include "yv/ui/game/gmtipitem.h"

namespace {

// Shows the pages of an album as a grid of icons and turns dragging on them into insert
// notifications and page drags. The album frame holds a background and a grid, the grid holds a
// list, and the list holds one icon per page. Open, changed and inventory messages to the album
// end in a rebuild of that list. An icon keeps only its page number and the state of a press;
// which pages are in the book is read from the shared book context each time, so nothing here has
// to be kept in step with it.
constexpr float ALBUM_SIZE = 256, ICON_SIZE = 64;
constexpr uint32_t ICONS_PER_ROW = 3;
constexpr float DRAG_START_SQUARED = 9;  // 3 units
enum : uint32_t {
  STYLE_CHILD = 0x300,
  DLG_FLAGS = 65,
  TEX_FLAGS = 0x30,
  TEX_OP = 7,
  LAYER_FLAGS = 0x12,
  MATERIAL_FLAGS = 0x3e0,
  CURSOR_ART = 8957,
  CURSOR_NO_DROP_IMAGE = 89820,
  CURSOR_DRAG_ART = 9075,
  TIP_NAME_FLAGS = 255,
};

// Counts the contents as page 0, so real pages run from 1 to PageCount() - 1. It is 0 without a
// context, and callers test for that before subtracting 1 from the unsigned value.
uint32_t PageCount() {
  return BookContextExists() ? BookContextGet()->pageCount : 0;
}

// An image child showing a texture file as a one-layer material.
uint32_t TextureImage(uint32_t parent, int32_t code, uint32_t fileId, const FramePoint &uv,
                      const FramePoint &size) {
  const uint32_t image = FrameCreate(parent, STYLE_CHILD, code, CtlImgProc, nullptr, nullptr);
  if (!image)
    return 0;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  // If the texture does not load, the image child is still returned, only without a picture.
  if (HGrTexture texture = GrTextureLoad(path, TEX_FLAGS)) {
    const uint32_t op = TEX_OP, flags = LAYER_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, MATERIAL_FLAGS, 0);
    HandleClose(texture);
    CtlImgSetImage(image, material, {0, 0}, uv, size);
    HandleCloseSafe(material);
  }
  return image;
}

// Whether a dropped item is a page of the open book that is not in it yet.
int32_t InsertablePage(const FrameDragMsg *drag) {
  if (!drag || drag->type != INV_DRAG_ITEM || !BookContextExists())
    return -1;
  const int32_t page = BookFindPageOfItem(BookDraggedItem(drag));
  // Page 0 and -1 are ruled out before the shift, whose count would otherwise be negative. Page 3
  // tests bit 2 of the mask.
  if (page <= 0 || (BookContextGet()->pageMask >> (page - 1) & 1))
    return -1;
  return page;
}

// ---- Icon ----
struct Icon {
  uint32_t m_frameId = 0;
  // Meaningful only while pressing is set.
  float pressX = 0, pressY = 0;
  // Set by a left press on an inserted, removable page; cleared by the left release or when the
  // drag starts.
  uint32_t pressing = 0;
  // Stays -1 until BOOK_PAGE_MSG_SET_PAGE arrives; Inserted answers false for it.
  int32_t page = -1;
};

bool Inserted(int32_t page) {
  return page > 0 && BookContextExists() && (BookContextGet()->pageMask >> (page - 1) & 1);
}

// The page is not known yet at creation, so the picture child stays unset until the page message
// fills it.
void IconCreate(Icon *icon) {
  const uint32_t f = icon->m_frameId;
  if (uint32_t slot = TextureImage(f, ALBUM_ICON_CHILD_SLOT, ALBUM_SLOT_TEXTURE, {1, 1},
                                   {ICON_SIZE, ICON_SIZE})) {
    FrameSetZOrder(slot, 0);
    BookSetTransparent(slot);
  }
  if (uint32_t picture =
          FrameCreate(f, STYLE_CHILD, ALBUM_ICON_CHILD_PICTURE, BookPictureProc, nullptr, nullptr)) {
    FrameSetZOrder(picture, 1);
    BookSetTransparent(picture);
  }
}

// Tries three cases in order: an inserted page with a title shows that title, a page the player
// carries shows the item's tip, and otherwise the tip is cleared so that none is left from an
// earlier state.
void IconSetTip(Icon *icon) {
  const uint32_t f = icon->m_frameId;
  const uint32_t pageItem = BookFindPageItem((uint32_t)icon->page);
  BookPageInfo info;
  BookGetPageInfo((uint32_t)icon->page, &info);
  if (info.inserted && info.texts[0]) {
    uint32_t length = 0;
    while (info.texts[0][length])
      ++length;
    // The size is in bytes and includes the terminator: a title of five units gives (5 + 1) * 2 =
    // 12.
    FrameSetTooltip(f, 0, UiTipTextProc, (void *)info.texts[0], (length + 1) * sizeof(char16_t));
  } else if (pageItem) {
    GmTipItemCreate tip = {pageItem, TIP_NAME_FLAGS};
    FrameSetTooltip(f, 0, GmTipItemProc, &tip, sizeof tip);
  } else {
    FrameClearTooltip(f);
  }
}

void IconMove(Icon *icon, const FrameMouseMsg *m) {
  // The page is tested again because it may have left the book between the press and this move.
  if (!icon->pressing || !Inserted(icon->page))
    return;
  const float dx = m->x - icon->pressX, dy = m->y - icon->pressY;
  // Compares squares, which saves the root: a move of (2, 2) gives 8 and is still a press, (3, 0)
  // gives 9 and starts the drag.
  if (dx * dx + dy * dy < DRAG_START_SQUARED)
    return;
  // Cleared before the drag begins, so further moves cannot start a second one.
  icon->pressing = 0;
  // The drag goes ahead even if no drag frame could be made; it then merely lacks the picture.
  if (FrameCreateDragFrame(0, BookPictureProc, nullptr, {ICON_SIZE, ICON_SIZE},
                           {ICON_SIZE / 2, ICON_SIZE / 2}))
    BookAlbumIconShowPicture((uint32_t)icon->page, FrameGetDragFrame());
  // The payload counts pages from 0, so page 1 travels as 0. The Inserted test above guarantees a
  // context and a page of at least 1, so neither access can fail.
  const BookDragPage payload = {BookContextGet()->itemId, (uint32_t)icon->page - 1};
  FrameDragBegin(icon->m_frameId, 0, 0, INV_DRAG_BOOK_PAGE, &payload, sizeof payload);
}

// ---- Grid ----
void GridShow(uint32_t grid) {
  const uint32_t list = FrameGetChild(grid, ALBUM_GRID_CHILD_LIST);
  if (!list)
    return;
  // The list is rebuilt rather than updated, so an icon's frame id must not be kept across this
  // call.
  CtlFrameListClear(list);
  // Starts at 1 because the contents get no icon. The page number doubles as the child code, and a
  // page count of 5 gives icons 1 to 4.
  for (uint32_t page = 1; page < PageCount(); ++page)
    if (uint32_t icon = CtlFrameListAddItem(list, STYLE_CHILD, page, BookAlbumIconProc, nullptr))
      FrameSendMessage(icon, BOOK_PAGE_MSG_SET_PAGE, (void *)(uintptr_t)page, nullptr);
}

struct Grid : ctlinstance<Grid> {
  void OnCreate(void *) {
    const uint32_t list =
        FrameCreate(m_frameId, STYLE_CHILD, ALBUM_GRID_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
    if (!list)
      return;
    // Both callbacks receive only the list's items, so they take the page count from the book
    // context.
    CtlFrameListSetLayoutFunc(list, BookAlbumGridLayout);
    CtlFrameListSetMeasureFunc(list, BookAlbumGridMeasure);
    m_layout.BeginColumn(3, 3, false);
    m_layout.AddFrame(ALBUM_GRID_CHILD_LIST, 3, 3, false);
    m_layout.End();
  }
};

}  // namespace

// Sets the cursor for a drag of the given type and adds the no-drop image when the target refuses
// it. False means another kind of drag, for which the cursor is left alone and the caller goes on
// to its default handling.
bool BookDragFeedback(uint32_t frame, const FrameDragMsg *drag, uint32_t type) {
  if (!drag || drag->type != type)
    return false;
  const int32_t hotspot[2] = {0, 0};
  FrameSetCursorArt(frame, UiCtlArt(drag->dropAccepted ? CURSOR_DRAG_ART : CURSOR_ART).text, hotspot);
  if (!drag->dropAccepted)
    FrameSetCursorImage(frame, UiCtlArt(CURSOR_NO_DROP_IMAGE).text);
  return true;
}

// Serves both the picture child of an icon and the drag frame, which run the same picture
// procedure. A missing page is drawn grey at half opacity.
void BookAlbumIconShowPicture(uint32_t page, uint32_t target) {
  BookPageInfo info;
  BookGetPageInfo(page, &info);
  const ItemPageDef *def = info.pageDef;
  if (!target)
    return;
  // The file is taken as an archive texture unless the page is flagged as an icon. Without a
  // definition the file id is 0. Layout 0 is the 64x64 one, which matches ICON_SIZE.
  const BookPictureSpec spec = {def && (def->flags & ITEM_PAGE_FLAG_ICON) ? 0u : 1u,
                                def ? def->fileId : 0, 0, info.inserted ? 0u : 1u};
  FrameSendMessage(target, BOOK_PICTURE_MSG_SET, (void *)&spec, nullptr);
  FrameSetOpacity(target, info.inserted ? 1.0f : 0.5f);
}

// Places the icons row by row from the top. Vertical positions grow upwards, so y starts at the
// client height and drops by one cell at each new row. With 64-unit cells, a height of 128 and
// five icons, the first three stand at y 64 and x 0, 64 and 128, the other two at y 0.
void BookAlbumGridLayout(uint32_t count, const uint32_t *items, const FrameLayoutRec *layout) {
  if (!count || !layout)
    return;
  FramePoint cell = {0, 0};
  // The first icon's size stands for the others, which holds because an icon always measures
  // ICON_SIZE square.
  FrameMeasure(&cell, items[0], {0, 0});
  // Without a context this is 0 and no icon is placed.
  const uint32_t icons = std::min(count, PageCount() ? PageCount() - 1 : 0);
  float x = 0, y = layout->clientHeight;
  for (uint32_t i = 0; i < icons; ++i) {
    if (i % ICONS_PER_ROW == 0) {
      x = 0;
      y -= cell.y;
    }
    FrameSetRect(items[i], {x, y}, cell);
    x += cell.x;
  }
}

// Must agree with BookAlbumGridLayout on cell size and icons per row, or rows would fall outside
// the area asked for.
void BookAlbumGridMeasure(uint32_t count, const uint32_t *items, const FrameMeasureRec *measure) {
  if (!measure || !measure->desired)
    return;
  *measure->desired = {0, 0};
  if (!count)
    return;
  FramePoint cell = {0, 0};
  FrameMeasure(&cell, items[0], {0, 0});
  // Rows come from the page count and are rounded up: 10 pages need 4 rows, which is 256 units
  // with 64-unit cells. The width is three cells even when fewer icons exist.
  const uint32_t pages = PageCount() ? PageCount() - 1 : 0;
  *measure->desired = {ICONS_PER_ROW * cell.x,
                       (float)MathCeilToUnsigned((float)pages / ICONS_PER_ROW) * cell.y};
}

int32_t BookAlbumProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t f = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      BookArtLoad(BOOK_TYPE_ALBUM);
      FrameCreate(f, STYLE_CHILD, ALBUM_CHILD_GRID, BookAlbumGridProc, nullptr, nullptr);
      TextureImage(f, ALBUM_CHILD_BACKGROUND, ALBUM_BACKGROUND_TEXTURE, {1, 0.5f},
                   {ALBUM_SIZE, 2 * ALBUM_SIZE});
      FrameAddClass(f, UiCtlDlgProc, DLG_FLAGS);
      FrameSetMouseFlags(f, MOUSE_FLAG_DROP, 0);
      return result;
    }
    case FRAME_MSG_CLOSE_QUERY:
      // The dialog's own close closes the whole book window.
      if (extra)
        *(uint32_t *)extra = 1;
      FrameNotifyParent(f, BOOK_NOTIFY_CLOSE, nullptr, nullptr);
      return 1;
    case FRAME_MSG_DROP: {
      // The drop position plays no part, since the page follows from the item. The test is
      // repeated here because the book may have changed since the last drag-over message.
      const int32_t page = InsertablePage((const FrameDragMsg *)param);
      if (page > 0)
        FrameNotifyParent(f, BOOK_NOTIFY_INSERT, (void *)(intptr_t)page, nullptr);
      return 1;
    }
    case FRAME_MSG_DRAG_OVER: {
      const auto *drag = (const FrameDragMsg *)param;
      // Uses the same test as the drop, so the cursor promises only what a drop would do at that
      // moment.
      if (drag && drag->accept)
        *drag->accept = InsertablePage(drag) > 0 ? (int32_t)BOOK_DROP_ACCEPT : 0;
      return 1;
    }
    case FRAME_MSG_LAYOUT: {
      const auto *rec = (const FrameLayoutRec *)param;
      if (!rec)
        break;
      FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
      if (uint32_t c = FrameGetChild(f, ALBUM_CHILD_BACKGROUND)) {
        // The background is placed with a copy, so the grid is centred in the full client area
        // whatever the call does to its rectangle.
        FrameRect all = m;
        FrameMarginsPlace(c, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &all, nullptr);
      }
      if (uint32_t c = FrameGetChild(f, ALBUM_CHILD_GRID))
        FrameMarginsPlace(c, FRAME_MARGINS_CENTER, &m, nullptr);
      return 1;
    }
    case FRAME_MSG_MEASURE:
      BookMeasureFixed(param, ALBUM_SIZE, ALBUM_SIZE);
      return 1;
    case BOOK_MSG_OPEN:
      // Only opening sets the title; it then falls through to the rebuild that changes also need.
      if (const char16_t *name = BookGetItemName())
        FrameSetTitle(f, name);
      [[fallthrough]];
    case BOOK_MSG_CHANGED:
    case BOOK_MSG_INVENTORY:
      if (uint32_t grid = FrameGetChild(f, ALBUM_CHILD_GRID)) {
        FrameEnable(grid, true);
        // Carries no data: the grid reads the book context itself.
        FrameSendMessage(grid, BOOK_MSG_OPEN, nullptr, nullptr);
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookAlbumGridProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Grid::Create(hdr, param);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      Grid::Destroy(hdr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_LAYOUT:
      Grid::Layout(hdr, param);
      return 1;
    case FRAME_MSG_MEASURE: {
      const auto *rec = (const FrameMeasureRec *)param;
      if (!rec || !rec->desired)
        break;
      *rec->desired = {0, 0};
      // Without a list the zero size set above stands.
      if (uint32_t list = FrameGetChild(hdr->frameId, ALBUM_GRID_CHILD_LIST))
        FrameMeasure(rec->desired, list, {rec->availWidth, rec->availHeight});
      return 1;
    }
    case BOOK_MSG_OPEN:
      GridShow(hdr->frameId);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookAlbumIconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t f = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (Icon *icon = CtlRecordCreate<Icon>(hdr)) {
        icon->m_frameId = f;
        IconCreate(icon);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Icon>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Creation and destruction are handled above because the record does not exist before the one or
  // after the other. If it could not be made, the icon falls back to default behaviour.
  Icon *icon = CtlRecordGet<Icon>(hdr);
  if (!icon)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
      const auto *m = (const FrameMouseMsg *)param;
      BookPageInfo info;
      // Pages that are missing or not removable never arm a drag, but the press is still consumed.
      if (m && m->button == 0 && Inserted(icon->page) && BookGetPageInfo((uint32_t)icon->page, &info) &&
          info.pageDef && (info.pageDef->flags & ITEM_PAGE_FLAG_REMOVABLE)) {
        icon->pressX = m->x;
        icon->pressY = m->y;
        icon->pressing = 1;
      }
      return 1;
    }
    case FRAME_MSG_MOUSE_MOVE:
      if (param)
        IconMove(icon, (const FrameMouseMsg *)param);
      return 1;
    case FRAME_MSG_MOUSE_UP:
      if (param && ((const FrameMouseMsg *)param)->button == 0)
        icon->pressing = 0;
      return 1;
    case FRAME_MSG_DRAG_END:
      // Undoes what the drag set up: the frame made in IconMove and the cursor set by
      // BookDragFeedback.
      FrameDestroyDragFrame();
      FrameClearCursor(f);
      return 1;
    case FRAME_MSG_DRAG_MOVE:
      if (BookDragFeedback(f, (const FrameDragMsg *)param, INV_DRAG_BOOK_PAGE))
        return 1;
      break;
    case FRAME_MSG_LAYOUT: {
      const auto *rec = (const FrameLayoutRec *)param;
      if (!rec)
        break;
      const FrameRect all = {0, 0, rec->clientWidth, rec->clientHeight};
      if (uint32_t c = FrameGetChild(f, ALBUM_ICON_CHILD_SLOT)) {
        FrameRect m = all;
        FrameMarginsPlace(c, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
      }
      if (uint32_t c = FrameGetChild(f, ALBUM_ICON_CHILD_PICTURE); c && FrameIsShown(c)) {
        // Copied for the same reason as the slot's rectangle: each child is placed from the
        // untouched client area.
        FrameRect m = all;
        FrameMarginsPlace(c, FRAME_MARGINS_CENTER, &m, nullptr);
      }
      return 1;
    }
    case FRAME_MSG_MEASURE:
      BookMeasureFixed(param, ICON_SIZE, ICON_SIZE);
      return 1;
    case BOOK_PAGE_MSG_SET_PAGE:
      // The page number is the pointer's value, not something it points to. It is stored first
      // because IconSetTip reads it from the record.
      icon->page = (int32_t)(uintptr_t)param;
      BookAlbumIconShowPicture((uint32_t)icon->page, FrameGetChild(f, ALBUM_ICON_CHILD_PICTURE));
      IconSetTip(icon);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
