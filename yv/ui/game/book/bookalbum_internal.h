// Child codes of the album and the letter, and the album grid's rule.
#pragma once

#include <cstdint>

#include "engine/controls/ctlframelist.h"
#include "engine/frame/frmouse.h"
#include "yv/ui/game/book/book.h"
#include "yv/ui/game/book/bookpage_internal.h"

enum : int32_t {
  ALBUM_CHILD_BACKGROUND = 0,
  ALBUM_CHILD_GRID = 1,
  ALBUM_GRID_CHILD_LIST = 0,
  ALBUM_ICON_CHILD_SLOT = 0,
  ALBUM_ICON_CHILD_PICTURE = 3,
  LETTER_CHILD_CLOSE = 0,
  LETTER_CHILD_PAGE = 1,
  LETTER_PAGE_CHILD_VIEW = 1,
};

enum : uint32_t {
  ALBUM_BACKGROUND_TEXTURE = 332773,  // 256 x 512, the upper half shown
  ALBUM_SLOT_TEXTURE = 332775,        // 64 x 64
  BOOK_DROP_ACCEPT = 3,               // the answer of a drop query that accepts
};

// The item of a drag of type INV_DRAG_ITEM: its data points to the id.
inline uint32_t BookDraggedItem(const FrameDragMsg *drag) {
  return drag && drag->data ? *(const uint32_t *)drag->data : 0;
}

// The cursor of a drag of that type out of a book while it moves: the drag
// cursor where it would be taken, the no-drop image elsewhere. False for a
// drag of another type.
bool BookDragFeedback(uint32_t frame, const FrameDragMsg *drag, uint32_t type);

// The frame list functions of the album grid: three icons a row, from the
// top.
void BookAlbumGridLayout(uint32_t count, const uint32_t *items, const FrameLayoutRec *layout);
void BookAlbumGridMeasure(uint32_t count, const uint32_t *items, const FrameMeasureRec *measure);
// Shows the page's picture in target: greyed and half transparent while the
// page is missing.
void BookAlbumIconShowPicture(uint32_t page, uint32_t target);
