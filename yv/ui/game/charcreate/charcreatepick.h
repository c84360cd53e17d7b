// The appearance pages of character creation: a group of four pickers
// (hair style, hair colour, face, skin colour), each a grid of up to
// sixteen small dolls showing the character with one choice of its kind.
// Clicking a doll or moving with the arrow keys sets the value in the
// creation context. Only the picker under the mouse is active; the others
// fade to a faint background and rebuild their dolls only when they come
// back.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  CR_PICK_DOLLS = 16,
  CR_PICK_COLUMNS = 4,
  // Messages of the picker.
  CR_PICK_MSG_ACTIVE = 70,  // param: flag
  CR_PICK_MSG_GET_STATE = 0x7ffffff0,  // extra: uint32_t * CR_PICK_STATE_* (tests)
  CR_PICK_STATE_DIRTY = 0x1,
  CR_PICK_STATE_ACTIVE = 0x2,
  CR_PICK_STATE_RELAYOUT = 0x4,
  // Messages of a picker's doll (past the doll control's).
  CR_PICK_DOLL_MSG_PICKED = 84,  // param: flag
  CR_PICK_DOLL_MSG_FADE = 85,    // param: const CrPickFade *
  // Keys bound to the picker.
  CR_PICK_KEY_DOWN = 28,
  CR_PICK_KEY_LEFT = 29,
  CR_PICK_KEY_RIGHT = 30,
  CR_PICK_KEY_UP = 31,
};

// Child codes of the group and of a picker.
enum : int32_t {
  CR_APPEARANCE_CHILD_HAIR_STYLE = 0,
  CR_APPEARANCE_CHILD_HAIR_COLOR = 1,
  CR_APPEARANCE_CHILD_FACE = 2,
  CR_APPEARANCE_CHILD_SKIN_COLOR = 3,
  CR_PICK_CHILD_BACKGROUND = 0,
  CR_PICK_CHILD_LABEL = 1,
  CR_PICK_CHILD_SELECTION = 2,
  CR_PICK_CHILD_DOLL_FIRST = 3,  // + doll index
};

struct CrPickFade {
  float from;
  float to;
  float seconds;
};

// The group is CrAppearanceProc (charcreatepages.h): create param
// CCharCreateContext *, child 0 of the wizard. It makes the pickers, and
// each picker its dolls.
int32_t CrAppearancePickProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t CrAppearancePickDollProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Rules ----------------------------------------------------------------------

// The cell a key moves to from `picked` in a grid of `count` choices, four
// a row, wrapping within the column or the row.
int32_t CrPickMove(int32_t picked, uint32_t key, uint32_t count);
// Lower-left corner of cell i in a picker `height` high, and that height.
FramePoint CrPickCell(uint32_t index, float height);
float CrPickHeight(uint32_t count);
// Number of choices of an appearance kind for a race, sex and profession.
uint32_t CrPickChoiceCount(uint32_t kind, uint32_t race, uint32_t sex, uint32_t profession);
// A stored appearance value back to the page's index (the inverse of the
// context's choice mapping); the value itself when nothing maps to it.
uint32_t CrPickIndexOf(uint32_t kind, uint32_t value, uint32_t race, uint32_t sex,
                       uint32_t profession);
