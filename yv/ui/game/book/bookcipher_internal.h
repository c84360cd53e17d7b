// Child codes of the cipher device and what the tests read of it.
#pragma once

#include <cstdint>

#include "yv/ui/game/book/book.h"

enum : int32_t {
  CIPHER_CHILD_CLOSE = 0,
  CIPHER_CHILD_MODEL = 1,
  CIPHER_CHILD_CONTENTS = 2,  // page host of BookCipherContentsProc
  CIPHER_CHILD_PAGE = 3,      // page host of BookCipherPageProc
  CIPHER_CHILD_STRIP = 4,
  CIPHER_CONTENTS_CHILD_TEXT = 0,
  CIPHER_CONTENTS_CHILD_HINT = 1,
  CIPHER_CONTENTS_CHILD_SLOT = 2,
  CIPHER_CONTENTS_CHILD_LIST = 3,
  CIPHER_CONTENTS_CHILD_HEAD = 4,
  CIPHER_CONTENTS_CHILD_PENDING = 5,
  CIPHER_PAGE_CHILD_TAKE_OUT = 0,
  CIPHER_PAGE_CHILD_HINT = 1,
  CIPHER_PAGE_CHILD_VIEW = 2,
  CIPHER_PAGE_CHILD_TITLE = 4,
  CIPHER_SLOT_CHILD_PICTURE = 0,
};

enum : uint32_t {
  CIPHER_MODEL_FILE = 329762,
  CIPHER_SEQUENCE_SWAP = 0x30502bc2,
  CIPHER_SEQUENCE_FLAGS = 4,
  // Notifications inside the device, a: int32_t * answer where one is asked.
  CIPHER_NOTIFY_PICK = 6,         // contents: a page was chosen, a: page
  CIPHER_NOTIFY_PICK_TITLE = 7,   // contents: a page title was chosen, a: page
  CIPHER_NOTIFY_SLOT_DRAGGED = 6,  // slot: the pending item was dragged away
  CIPHER_NOTIFY_SLOT_ASK = 7,      // slot: which item is pending?
  CIPHER_NOTIFY_ASK_PENDING = 9,   // contents: which item is pending?
  CIPHER_NOTIFY_FORGET = 10,       // contents: nothing is pending any more
  CIPHER_NOTIFY_TAKE_OUT = 9,      // page view: take the page out
  CIPHER_PAGE_MSG_ENABLE = 73,     // page view: {enable}
  CIPHER_MSG_GET_STATE = 90,       // device: extra the record's address (BookCipherGetState)
};

// The device's state, as its window holds it.
struct BookCipherState {
  uint32_t settled;
  int32_t pendingItem;
  uint32_t shownPage;
  float openness;
  float target;
  float velocity;
};
bool BookCipherGetState(uint32_t frame, BookCipherState *out);
