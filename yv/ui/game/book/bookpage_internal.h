// Child codes of the half pages and what the tests read of them.
#pragma once

#include <cstdint>

#include "yv/ui/game/book/book.h"

enum : int32_t {
  LEFT_CHILD_TAKE_OUT = 0,
  LEFT_CHILD_ACTION = 1,
  LEFT_CHILD_HINT = 2,
  LEFT_CHILD_PICTURE = 3,
  LEFT_CHILD_NAME = 4,
  RIGHT_CHILD_MARKER = 0,
  RIGHT_CHILD_HINT = 1,
  RIGHT_CHILD_SEAL = 2,
  RIGHT_CHILD_BODY = 3,
  RIGHT_CHILD_INSERT = 4,
  RIGHT_CHILD_TITLE = 5,
  RIGHT_CHILD_MISSING = 6,
  RIGHT_CHILD_NUMBER = 7,
};

enum : uint32_t {
  // A half page's notifications to its holder.
  PAGE_NOTIFY_INSERT = 6,  // a: page (right page marker, contents marker)
  PAGE_NOTIFY_TITLE = 7,   // a: page (contents title link)
};

// Small helpers the page frames share.
void BookSetTransparent(uint32_t frame);  // hidden from the mouse
// Shows or hides a child; true when that changed anything.
bool BookShowChild(uint32_t frame, int32_t code, bool show);
// Answers a measure with a fixed size.
void BookMeasureFixed(void *param, float width, float height);

// The background art file of a half page; ART_FILES for none.
uint32_t BookPageBackgroundArt(uint32_t bookType, uint32_t side, bool blank);
