// Child codes of the contents halves and entries, and the marker rule.
#pragma once

#include <cstdint>

#include "yv/ui/game/book/book.h"

enum : int32_t {
  TOC_CHILD_HINT = 0,
  TOC_CHILD_PICTURE = 1,
  TOC_CHILD_LIST = 2,
  TOC_CHILD_TITLE = 3,
  TOC_CHILD_HEAD = 4,
  ENTRY_CHILD_MARKER = 0,
  ENTRY_CHILD_TITLE = 1,
  ENTRY_CHILD_LEADER = 2,
  ENTRY_CHILD_NUMBER = 3,
};

enum : uint32_t {
  ENTRY_NOTIFY_MARKER = 6,
  ENTRY_NOTIFY_TITLE = 7,
};

struct BookTocMarker {
  uint32_t row;
  uint32_t state;
  bool enabled;
};
// The marker of a page: in the book, held by the player, or missing.
BookTocMarker BookTocMarkerFor(bool inserted, bool held, uint32_t bookType);
