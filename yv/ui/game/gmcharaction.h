// The character-action button: a button that pops up a short list of what
// the player can do with a named character (up to six actions, chosen by a
// mask), picked by a click on an entry or by dragging over the list from
// the press. The host gets the chosen action as a notification. UI thread
// only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  CHAR_ACTIONS = 6,
  CHAR_ACTION_NONE = CHAR_ACTIONS,   // no action highlighted
  CHAR_ACTION_MASK = (1u << CHAR_ACTIONS) - 1,
  CHAR_ACTION_NAME_CHARS = 21,       // with the terminator
  CHAR_ACTION_CHILD_LIST = 0,
  // To the host: an action was chosen (a: the action).
  CHAR_ACTION_NOTIFY_CHOSEN = 9,
  // To an item: param the highlight flag.
  CHAR_ACTION_ITEM_MSG_HIGHLIGHT = 70,
  // From an item to its list: it was clicked.
  CHAR_ACTION_ITEM_NOTIFY_CLICK = 6,
  CHAR_ACTION_TEXT_NORMAL = 0xfff0f0f0,
  CHAR_ACTION_TEXT_HIGHLIGHTED = 0xffffeab8,
};

// The button's create record; without one the button is disabled.
struct GmCharActionCreate {
  uint32_t actionMask;    // bit n: action n is offered
  const char16_t *name;   // the character; longer names are cut
};

// The label text of an action (the character's name is its argument).
uint32_t GmCharActionLabel(uint32_t action);

int32_t GmCharActionProc(const FrameMsgHdr *hdr, void *param, void *extra);
// One entry of the pop-up list.
int32_t GmCharActionItemProc(const FrameMsgHdr *hdr, void *param, void *extra);
