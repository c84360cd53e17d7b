// The matrix-card dialog "MatrixCard" of the login frame: after a login the
// server may name three cells of the player's printed 9 x 9 code card; the
// dialog shows a picture of the card with those cells marked "1", "2" and
// "3", a masked answer field and an on-screen keypad whose digits are
// shuffled every time it is laid out.
//
// Create parameter: const uint32_t * to the three requested cells (row * 9
// + column). A cell of 81 or more is refused: the dialog shows an error box
// and notifies MATRIX_NOTIFY_CANCEL when it is closed.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

int32_t ActMatrixCardProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  MATRIX_NOTIFY_CANCEL = 6,
  MATRIX_NOTIFY_ANSWER = 7,  // a: const char16_t *, at most MATRIX_ANSWER_CHARS
};

enum : uint32_t {
  MATRIX_CELLS = 81,
  MATRIX_ROW_COUNT = 10,     // of the card picture, row 0 the labels
  MATRIX_COLUMN_COUNT = 10,  // column 0 the labels
  MATRIX_ANSWER_CHARS = 10,  // what the login client sends
  MATRIX_KEYS = 10,
};

// Children of the dialog.
enum : int32_t {
  MATRIX_CHILD_TITLE = 0,
  MATRIX_CHILD_CANCEL = 1,
  MATRIX_CHILD_CONFIRM = 2,
  MATRIX_CHILD_ANSWER = 3,
  MATRIX_CHILD_EXPLAIN = 4,
  MATRIX_CHILD_CARD = 5,
  MATRIX_CHILD_KEYPAD = 6,
  MATRIX_CHILD_ERROR_BOX = 7,
  MATRIX_KEY_CLEAR = 10,  // of the keypad; digit d is its child d
};

// The card picture's item that marks a requested cell; -1 for a cell that
// is not on the card.
int32_t MatrixCardCellItem(uint32_t cell);

// A uniform draw from [0, bound), bound >= 1.
typedef uint32_t (*MatrixDrawProc)(uint32_t bound, void *user);
// The keypad's order: slot[d] is the slot of digit d, a uniformly random
// permutation of 0..9 (Fisher-Yates).
void MatrixCardShuffle(uint8_t slot[MATRIX_KEYS], MatrixDrawProc draw, void *user);
// A uniform draw from the system's random source.
uint32_t MatrixDrawSystem(uint32_t bound, void *user);

// Where a key of the slot goes (lower-left corner, y upward) in a keypad of
// the height, with the key pitch.
FramePoint MatrixCardKeyPosition(uint32_t slot, float pitch, float height);
