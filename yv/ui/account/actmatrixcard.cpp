// The matrix-card dialog.
#include "yv/ui/account/actmatrixcard.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "net/services/netcrypt.h"
#include "yv/ui/account/actfrlogin.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"

namespace {

enum : uint32_t {
  TEXT_TITLE = 58760,
  TEXT_EXPLAIN = 58761,
  TEXT_CANCEL = 24,
  TEXT_CONFIRM = 31,
  TEXT_CLEAR = 61655,
  ERROR_KIND_MATRIX_CARD = 191,
  STYLE_BUTTON = 0x20100,
  STYLE_ANSWER = 0x1000100,
  STYLE_KEY = 0x20000,
  ART_CELL = 0x1F1010,  // 32 x 32, drawn over every cell
  CELL_PLAIN = 0,
  CELL_LABEL = 1,
  CELL_REQUESTED = 2,
  CELL_TYPES = 3,
  CELL_MSG_LABEL = 70,      // param: the character
  CELL_MSG_REQUESTED = 71,  // param: the character
  KEYPAD_NOTIFY_DIGIT = 6,  // a: the digit
  KEYPAD_NOTIFY_CLEAR = 7,
};
constexpr float KEY_SIZE = 32;
constexpr float CARD_SIZE = 256;
constexpr float BUTTON_WIDTH = 120;
const uint32_t CELL_COLORS[CELL_TYPES] = {0, 0x7F0000FF, 0x7F00FF00};

struct ArtPath {
  char16_t text[FILE_ID_PATH_CHARS];
  explicit ArtPath(uint32_t fileId) { FileIdToPath(fileId, text); }
};

// ---------------------------------------------------------------------------
// Cells of the card picture: a text over a coloured background and the
// cell art.

struct Cell {
  uint32_t type;
};

int32_t CellProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlTextProc);
    case FRAME_MSG_CREATE:
      if (Cell *cell = CtlRecordCreate<Cell>(hdr))
        cell->type = CELL_PLAIN;
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Cell>(hdr);
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      Cell *cell = CtlRecordGet<Cell>(hdr);
      // The background in layer 0, the art over it in layer 1.
      const FrameRect &r = draw->clientRect;
      if (cell && (draw->dirtyLayers & 1) && CELL_COLORS[cell->type])
        FrameContentAddRect(frame, r, CELL_COLORS[cell->type], 0, 0, nullptr);
      if (draw->dirtyLayers & 2)
        FrameContentAddArt(frame, r, ArtPath(ART_CELL).text, Coord2u(32, 32), FramePoint{0, 0},
                           FramePoint{32, 32}, 4, 0, 1, nullptr);
      break;
    }
    case CELL_MSG_LABEL:
    case CELL_MSG_REQUESTED:
      if (Cell *cell = CtlRecordGet<Cell>(hdr)) {
        cell->type = hdr->msgId == CELL_MSG_LABEL ? CELL_LABEL : CELL_REQUESTED;
        char16_t text[2] = {(char16_t)(uintptr_t)param, 0};
        CtlTextSetText(frame, text);
        FrameContentInvalidate(frame);
      }
      return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// The card picture: 10 x 10 items, row 0 and column 0 the labels; item
// row * 10 + column is the child of that code.
void CardCreate(uint32_t card, const uint32_t *cells) {
  for (uint32_t item = 0; item < MATRIX_ROW_COUNT * MATRIX_COLUMN_COUNT; ++item) {
    uint32_t cell = FrameCreate(card, 256, (int32_t)item, CellProc, nullptr, nullptr);
    FrameSetTextStyle(cell, 7);
  }
  for (uint32_t row = 1; row < MATRIX_ROW_COUNT; ++row)
    FrameSendMessage(FrameGetChild(card, (int32_t)(row * 10)), CELL_MSG_LABEL,
                     (void *)(uintptr_t)(u'0' + row), nullptr);
  for (uint32_t column = 1; column < MATRIX_COLUMN_COUNT; ++column)
    FrameSendMessage(FrameGetChild(card, (int32_t)column), CELL_MSG_LABEL,
                     (void *)(uintptr_t)(u'A' + column - 1), nullptr);
  for (uint32_t k = 0; cells && k < 3; ++k) {
    int32_t item = MatrixCardCellItem(cells[k]);
    if (item >= 0)
      FrameSendMessage(FrameGetChild(card, item), CELL_MSG_REQUESTED,
                       (void *)(uintptr_t)(u'1' + k), nullptr);
  }
}

void CardLayout(uint32_t card, const FrameLayoutRec *layout) {
  float w = layout->clientWidth / (float)MATRIX_COLUMN_COUNT;
  float h = layout->clientHeight / (float)MATRIX_ROW_COUNT;
  for (uint32_t item = 0; item < MATRIX_ROW_COUNT * MATRIX_COLUMN_COUNT; ++item) {
    uint32_t row = item / MATRIX_COLUMN_COUNT, column = item % MATRIX_COLUMN_COUNT;
    if (uint32_t cell = FrameGetChild(card, (int32_t)item))
      FrameSetRect(cell, {w * (float)column, layout->clientHeight - h * (float)(row + 1)}, {w, h});
  }
}

int32_t CardProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      CardCreate(hdr->frameId, param ? *(const uint32_t *const *)param : nullptr);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        CardLayout(hdr->frameId, (const FrameLayoutRec *)param);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// The keypad: ten digit keys in shuffled slots, three to a row, and the
// clear key filling the fourth row after slot 9.

float HalfFont(uint32_t frame) {
  return FrameGetFontHeight(frame) / 2;
}

void KeypadCreate(uint32_t keypad) {
  for (uint32_t digit = 0; digit < MATRIX_KEYS; ++digit) {
    uint32_t key = FrameCreate(keypad, STYLE_KEY, (int32_t)digit, UiCtlBtnProc, nullptr, nullptr);
    char16_t label[2] = {(char16_t)(u'0' + digit), 0};
    CtlBtnSetText(key, label);
  }
  uint32_t clear =
      FrameCreate(keypad, STYLE_KEY, MATRIX_KEY_CLEAR, UiCtlBtnProc, nullptr, nullptr);
  CtlBtnSetCodedText(clear, TextEncodeId(TEXT_CLEAR));
}

void KeypadLayout(uint32_t keypad, const FrameLayoutRec *layout) {
  uint8_t slot[MATRIX_KEYS];
  MatrixCardShuffle(slot, ActSvc().keypadDraw, nullptr);
  float pitch = KEY_SIZE + HalfFont(keypad);
  float height = layout->clientHeight;
  for (uint32_t digit = 0; digit < MATRIX_KEYS; ++digit) {
    if (uint32_t key = FrameGetChild(keypad, (int32_t)digit))
      FrameSetRect(key, MatrixCardKeyPosition(slot[digit], pitch, height), {KEY_SIZE, KEY_SIZE});
  }
  if (uint32_t clear = FrameGetChild(keypad, MATRIX_KEY_CLEAR))
    FrameSetRect(clear, {pitch, height - 4 * pitch}, {KEY_SIZE + pitch, KEY_SIZE});
}

int32_t KeypadProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t keypad = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      KeypadCreate(keypad);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        KeypadLayout(keypad, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE:
      if (param) {
        auto *rec = (const FrameMeasureRec *)param;
        float half = HalfFont(keypad);
        *rec->desired = {2 * half + 3 * KEY_SIZE, 3 * half + 4 * KEY_SIZE};
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec->notifyId != CTL_BTN_NOTIFY_CLICK)
        break;
      if (rec->childCode >= 0 && rec->childCode < (int32_t)MATRIX_KEYS)
        FrameNotifyParent(keypad, KEYPAD_NOTIFY_DIGIT, (void *)(uintptr_t)rec->childCode, nullptr);
      else if (rec->childCode == MATRIX_KEY_CLEAR)
        FrameNotifyParent(keypad, KEYPAD_NOTIFY_CLEAR, nullptr, nullptr);
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// The dialog

uint32_t Child(uint32_t dlg, int32_t code) {
  return FrameGetChild(dlg, code);
}

void UpdateConfirm(uint32_t dlg) {
  uint32_t answer = Child(dlg, MATRIX_CHILD_ANSWER);
  if (uint32_t confirm = Child(dlg, MATRIX_CHILD_CONFIRM))
    FrameEnable(confirm, answer && CtlEditGetTextLength(answer) > 0);
}

void AppendDigit(uint32_t dlg, uint32_t digit) {
  uint32_t answer = Child(dlg, MATRIX_CHILD_ANSWER);
  if (!answer || digit > 9)
    return;
  char16_t text[MATRIX_ANSWER_CHARS + 1] = {};
  CtlEditGetText(answer, MATRIX_ANSWER_CHARS + 1, text);
  size_t length = 0;
  while (text[length])
    ++length;
  // The login client sends no more than the field holds.
  if (length >= MATRIX_ANSWER_CHARS)
    return;
  text[length] = (char16_t)(u'0' + digit);
  text[length + 1] = 0;
  CtlEditSetText(answer, text);
  CtlEditSetSelection(answer, (uint32_t)length + 1, (uint32_t)length + 1);
  UpdateConfirm(dlg);
}

void Confirm(uint32_t dlg) {
  uint32_t answer = Child(dlg, MATRIX_CHILD_ANSWER);
  if (!answer)
    return;
  char16_t text[MATRIX_ANSWER_CHARS + 1] = {};
  CtlEditGetText(answer, MATRIX_ANSWER_CHARS + 1, text);
  if (!text[0])
    return;
  CtlEditSetText(answer, u"");
  UpdateConfirm(dlg);
  FrameNotifyParent(dlg, MATRIX_NOTIFY_ANSWER, text, nullptr);
  memset(text, 0, sizeof text);
}

// A cell the card does not have: the server's request cannot be answered.
bool RefuseCells(uint32_t dlg, const uint32_t *cells) {
  for (uint32_t k = 0; k < 3; ++k) {
    if (cells[k] < MATRIX_CELLS)
      continue;
    LogMsgA(2, "Matrix card cell %u out of range", cells[k]);
    uint8_t block[LOGIN_RESULT_BYTES] = {};
    memcpy(block, &cells[k], 4);
    ActSvc().errorBoxForLogin(dlg, MATRIX_CHILD_ERROR_BOX, ERROR_KIND_MATRIX_CARD, block);
    return true;
  }
  return false;
}

void Create(uint32_t dlg, const uint32_t *cells) {
  bool refused = !cells || RefuseCells(dlg, cells);
  uint32_t title = FrameCreate(dlg, 256, MATRIX_CHILD_TITLE, CtlTextProc, nullptr, nullptr);
  CtlTextSetCodedText(title, TextEncodeId(TEXT_TITLE));
  FrameSetTextStyle(title, 7);
  uint32_t cancel = FrameCreate(dlg, STYLE_BUTTON, MATRIX_CHILD_CANCEL, UiCtlBtnProc, nullptr,
                                nullptr);
  CtlBtnSetCodedText(cancel, TextEncodeId(TEXT_CANCEL));
  uint32_t confirm = FrameCreate(dlg, STYLE_BUTTON, MATRIX_CHILD_CONFIRM, UiCtlBtnProc, nullptr,
                                 nullptr);
  CtlBtnSetCodedText(confirm, TextEncodeId(TEXT_CONFIRM));
  uint32_t answer = FrameCreate(dlg, STYLE_ANSWER, MATRIX_CHILD_ANSWER, UiCtlEditProc, nullptr,
                                nullptr);
  FrameSendMessage(answer, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(MATRIX_ANSWER_CHARS + 1),
                   nullptr);
  uint32_t explain = FrameCreate(dlg, 256, MATRIX_CHILD_EXPLAIN, CtlTextProc, nullptr, nullptr);
  CtlTextSetCodedText(explain, TextEncodeId(TEXT_EXPLAIN));
  FrameCreate(dlg, 768, MATRIX_CHILD_CARD, CardProc, refused ? nullptr : (void *)cells, nullptr);
  FrameCreate(dlg, 768, MATRIX_CHILD_KEYPAD, KeypadProc, nullptr, nullptr);
  UpdateConfirm(dlg);
  if (refused)
    return;
  FrameSetFocus(answer);
}

// Top to bottom: the title; the card on the left; beside it the
// explanation, the answer field, the keypad and the two buttons.
void Layout(uint32_t dlg, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, h = layout->clientHeight;
  float gap = HalfFont(dlg);
  float font = FrameGetFontHeight(dlg);
  float top = h - gap;
  if (uint32_t title = Child(dlg, MATRIX_CHILD_TITLE)) {
    FrameSetRect(title, {gap, top - font}, {w - 2 * gap, font});
    top -= font + gap;
  }
  if (uint32_t card = Child(dlg, MATRIX_CHILD_CARD))
    FrameSetRect(card, {gap, top - CARD_SIZE}, {CARD_SIZE, CARD_SIZE});
  float x = 2 * gap + CARD_SIZE;
  float right = w - x - gap;
  float column = right > BUTTON_WIDTH ? right : BUTTON_WIDTH;
  if (uint32_t explain = Child(dlg, MATRIX_CHILD_EXPLAIN)) {
    FramePoint size;
    FrameMeasure(&size, explain, {column, 0});
    FrameSetRect(explain, {x, top - size.y}, {column, size.y});
    top -= size.y + gap;
  }
  if (uint32_t answer = Child(dlg, MATRIX_CHILD_ANSWER)) {
    FrameSetRect(answer, {x, top - font - 8}, {BUTTON_WIDTH, font + 8});
    top -= font + 8 + gap;
  }
  if (uint32_t keypad = Child(dlg, MATRIX_CHILD_KEYPAD)) {
    FramePoint size;
    FrameMeasure(&size, keypad, {column, 0});
    FrameSetRect(keypad, {x, top - size.y}, size);
    // Laid out again every time, so the keys move.
    FrameInvalidateLayout(keypad);
  }
  float buttonHeight = font + 12;
  if (uint32_t cancel = Child(dlg, MATRIX_CHILD_CANCEL))
    FrameSetRect(cancel, {w - gap - BUTTON_WIDTH, gap}, {BUTTON_WIDTH, buttonHeight});
  if (uint32_t confirm = Child(dlg, MATRIX_CHILD_CONFIRM))
    FrameSetRect(confirm, {w - 2 * (gap + BUTTON_WIDTH), gap}, {BUTTON_WIDTH, buttonHeight});
}

void OnChildNotify(uint32_t dlg, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case MATRIX_CHILD_KEYPAD:
      if (rec->notifyId == KEYPAD_NOTIFY_DIGIT) {
        AppendDigit(dlg, (uint32_t)(uintptr_t)rec->a);
      } else if (rec->notifyId == KEYPAD_NOTIFY_CLEAR) {
        if (uint32_t answer = Child(dlg, MATRIX_CHILD_ANSWER))
          CtlEditSetText(answer, u"");
        UpdateConfirm(dlg);
      }
      break;
    case MATRIX_CHILD_ANSWER:
      if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED)
        UpdateConfirm(dlg);
      else if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER)
        Confirm(dlg);
      break;
    case MATRIX_CHILD_CONFIRM:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        Confirm(dlg);
      break;
    case MATRIX_CHILD_CANCEL:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(dlg, MATRIX_NOTIFY_CANCEL, nullptr, nullptr);
      break;
    case MATRIX_CHILD_ERROR_BOX:
      if (rec->notifyId == 6)
        FrameNotifyParent(dlg, MATRIX_NOTIFY_CANCEL, nullptr, nullptr);
      break;
  }
}

}  // namespace

int32_t MatrixCardCellItem(uint32_t cell) {
  if (cell >= MATRIX_CELLS)
    return -1;
  return (int32_t)(cell % 9 + cell / 9 * MATRIX_COLUMN_COUNT + 11);
}

void MatrixCardShuffle(uint8_t slot[MATRIX_KEYS], MatrixDrawProc draw, void *user) {
  for (uint32_t i = 0; i < MATRIX_KEYS; ++i)
    slot[i] = (uint8_t)i;
  for (uint32_t i = MATRIX_KEYS - 1; i > 0; --i) {
    uint32_t j = draw(i + 1, user);
    uint8_t t = slot[i];
    slot[i] = slot[j];
    slot[j] = t;
  }
}

uint32_t MatrixDrawSystem(uint32_t bound, void *) {
  ASSERT_MSG(bound, "bound");
  // Drawing again above the last whole multiple of the bound keeps every
  // value equally likely.
  uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  for (;;) {
    uint32_t value = 0;
    CryptRandom(sizeof value, &value);
    if (value < limit)
      return value % bound;
  }
}

FramePoint MatrixCardKeyPosition(uint32_t slot, float pitch, float height) {
  return {pitch * (float)(slot % 3), height - pitch * (float)(slot / 3 + 1)};
}

int32_t ActMatrixCardProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t dlg = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE:
      Create(dlg, param ? *(const uint32_t *const *)param : nullptr);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(dlg, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      OnChildNotify(dlg, (const FrameNotifyRec *)param);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
