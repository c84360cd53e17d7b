// The credits: the window that lists the credits of one chapter, either
// browsed with a chapter selector or rolled once past the screen, and the
// category entries it lists. The names are localized strings: each entry
// holds text ids only and decodes its lists of names itself. UI thread
// only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---- Credits table ------------------------------------------------------------

// One block of the credits. Text ids of CONST_TEXT_NONE are left out; a
// column's text is a list of names separated by ";".
struct CreditsRecord {
  int32_t chapter;
  uint32_t heading;
  uint32_t subheading;
  uint32_t columnA;  // centred names
  uint32_t columnB;  // names in two columns
};

// The next record of the chapter after *cursor (0 on the first call), in
// table order, or null; the cursor becomes the record's index + 1.
const CreditsRecord *ConstCreditsFindNext(int32_t chapter, uint32_t *cursor);
uint32_t ConstCreditsGetCount();

// ---- Category entry ---------------------------------------------------------

enum : int32_t {
  CREDITS_CHILD_HEADING = 0,
  CREDITS_CHILD_SUBHEADING = 1,
  CREDITS_CHILD_CENTRED_FIRST = 2,  // column A, one name per code
  CREDITS_CHILD_CENTRED_TERM = 0x1000002,
  // Column B: odd offsets from the first on the left, even ones on the right.
  CREDITS_CHILD_COLUMNS_FIRST = 0x1000003,
  CREDITS_CHILD_COLUMNS_TERM = 0x11000003,
};

// Create argument: const CreditsRecord * (required).
int32_t CreditsCategoryProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t CreditsHeadingProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t CreditsSubheadingProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t CreditsNameProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Window -----------------------------------------------------------------------

enum : uint32_t {
  // With it the window is browsed (a chapter selector over a scrolled
  // list); without it the list rolls past once and the window closes.
  CREDITS_WND_STYLE_BROWSE = 0x1000,
  CREDITS_WND_MSG_SHOW_CHAPTER = 70,  // param: the chapter
  CREDITS_WND_CHILD_LIST = 0,         // the view (browsed) or the list (rolled)
  CREDITS_WND_CHILD_CHAPTERS = 1,     // the chapter selector (browsed)
  CREDITS_CHAPTER_FIRST = 1,
  CREDITS_CHAPTER_LAST = 5,
};
// Units per second a roll moves.
constexpr float CREDITS_ROLL_SPEED = 16;

int32_t CreditsWndProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The frame list of the window's entries.
uint32_t CreditsWndGetList(uint32_t frame);
