// The flip book: two-page spreads on two sheets, one lying open and one
// turning, with the contents on page 0. The fold line of the turning sheet
// follows the mouse through a spring; a jump chains turns page by page.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/time.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/ui/game/book/book.h"
#include "yv/ui/game/book/bookflip_internal.h"

namespace {

// Turns mouse drags, contents titles and the contents button into page turns. BookFlipProc passes
// the mouse to CPageTurner, which keeps only numbers: the resting page, the turning page and the
// fold's position and target. On each tick UpdateSheets advances the turner, decides which of the
// two sheets carries the turning spread, and sends both sheets their page and place. A sheet holds
// a left and a right host plus two shading strips. Notifications climb the other way, from host to
// sheet to flip book to parent, and are renumbered on the way.
constexpr float W = BOOK_FLIP_WIDTH, H = BOOK_FLIP_HEIGHT, HALF = W / 2;
// The two limits add up to 512, so they mirror each other about the middle: a dragged sheet has to
// pass its limit before letting go completes the turn.
constexpr float COMPLETE_BACKWARD = 179.2f, COMPLETE_FORWARD = 332.8f;
constexpr uint32_t SLOW_MS = 1000;
// Smoothing times for the spring; the smaller one makes a jump run faster than a drag. A released
// sheet keeps the drag value until a jump or RestOn changes it.
constexpr float SMOOTH_DRAG = 0.15f, SMOOTH_JUMP = 0.1f;

struct HotRect {
  float x0, y0, x1, y1;
};
// Order matters, because the first match wins: the four corners lie inside the two halves, so (10,
// 10) is region 0 although region 4 contains it too. RightSide relies on odd indices being on the
// right, and Release on the corners being those below 4.
const HotRect HOT[PAGE_ELEMENTS] = {{0, 0, 64, 64},      {448, 0, 512, 64},
                                    {0, 386, 64, 450},   {448, 386, 512, 450},
                                    {0, 0, 256, 450},    {256, 0, 512, 450}};

bool RightSide(uint32_t region) {
  return region == 1 || region == 3 || region == 5;
}

float Clamp(float x, float lo, float hi) {
  return std::min(std::max(x, lo), hi);
}

}  // namespace

// Edges are half open, so x = 256 belongs to the right half and x = 512 is already outside.
// PAGE_ELEMENTS is the answer for a miss.
uint32_t BookFlipHotRegion(float x, float y) {
  for (uint32_t r = 0; r < PAGE_ELEMENTS; ++r)
    if (x >= HOT[r].x0 && x < HOT[r].x1 && y >= HOT[r].y0 && y < HOT[r].y1)
      return r;
  return PAGE_ELEMENTS;
}

// ---- Page turner ----

void CPageTurner::Sound(uint32_t fileId) {
  if (playSound)
    playSound(fileId);
}

// Lifts a sheet if nothing else is turning and there is a page on that side: a left press on page
// 0 and a right press on the last page are refused. The page itself does not change here; only
// Update moves m_pageFront.
bool CPageTurner::Press(float x, float y, uint32_t nowMs) {
  if (!Resting() || m_pageFront < 0)
    return false;
  const uint32_t r = BookFlipHotRegion(x, y);
  if (r == PAGE_ELEMENTS)
    return false;
  if (RightSide(r)) {
    if (m_pageFront + 1 >= (int32_t)m_pageCount)
      return false;
    // The fold starts at the edge where the sheet lies, and the spring then pulls it to the mouse:
    // a forward turn runs from W down to 0, a backward one from 0 up to W.
    pos = W;
    m_pageTurning = m_pageFront + 1;
    direction = TURN_FORWARD;
  } else {
    if (m_pageFront == 0)
      return false;
    pos = 0;
    m_pageTurning = m_pageFront - 1;
    direction = TURN_BACKWARD;
  }
  smoothing = SMOOTH_DRAG;
  posTarget = Clamp(x, 0, W);
  // The held region doubles as the state. Release compares it with the region under the mouse to
  // recognise a click on a corner.
  state = r;
  pressX = x;
  pressY = y;
  pressTime = nowMs;
  return true;
}

// Only the target moves; Update pulls the fold after it. With no sheet held the move is ignored,
// which also covers a drag that a jump has cut short by setting the state to idle.
void CPageTurner::Drag(float x) {
  if (state != TURN_STATE_IDLE)
    posTarget = Clamp(x, 0, W);
}

void CPageTurner::Release(float x, float y, uint32_t nowMs) {
  if (state == TURN_STATE_IDLE)
    return;
  uint32_t r = BookFlipHotRegion(x, y);
  // Letting go outside the book counts as one of the halves, never as a corner, so it cannot pass
  // for a click on the corner that was pressed.
  if (r == PAGE_ELEMENTS)
    r = x < HALF ? 4 : 5;
  // A press and release in the same corner completes the turn however short the movement: 500, 10
  // to 490, 20 stays in region 1. Otherwise the distance decides: a forward turn let go at x = 300
  // completes, at x = 400 it falls back.
  const bool complete = (state < 4 && r == state) ||
                        (direction == TURN_BACKWARD && x > COMPLETE_BACKWARD) ||
                        (direction == TURN_FORWARD && x < COMPLETE_FORWARD);
  if (complete) {
    if (direction == TURN_BACKWARD) {
      m_pageTarget = m_pageFront - 1;
      posTarget = W;
    } else {
      m_pageTarget = m_pageFront + 1;
      posTarget = 0;
    }
  } else {
    // Target and front page are equal again, so Update only springs the sheet back and commits
    // nothing.
    m_pageTarget = m_pageFront;
    posTarget = direction == TURN_BACKWARD ? 0 : W;
  }
  // The quick sound needs a completed turn within 1000 ms of the press; an abandoned one gets the
  // slow sound however short it was.
  Sound(complete && nowMs - pressTime < SLOW_MS ? BOOK_SOUND_TURN : BOOK_SOUND_SLOW);
  state = TURN_STATE_IDLE;
}

// Moves the fold by one spring step and, once it has arrived, commits one page. A jump over
// several pages is a chain of such arrivals.
void CPageTurner::Update(float dt) {
  if (pos != posTarget) {
    SmoothDamp f = {smoothing, pos, posTarget, velocity};
    MathSmoothDamp(&f, dt);
    pos = f.current;
    velocity = f.velocity;
    // The spring only creeps up on its target, and the arrival test below needs exact equality,
    // hence the snap within one unit. The velocity is left as it is and carries into the next turn
    // of a chain.
    if (std::fabs(pos - posTarget) < 1)
      pos = posTarget;
  }
  // Nothing is committed while a sheet is held, while the fold is moving, or when the target is
  // the page already in front.
  if (m_pageTarget == m_pageFront || state != TURN_STATE_IDLE || pos != posTarget)
    return;
  // From page 2 to 4: the first arrival makes 3 the front page, puts the fold back at W and starts
  // turning 4; the second makes 4 the front page and sets m_pageTurning to -1, meaning no turning
  // sheet.
  if (m_pageTarget > m_pageFront) {
    ++m_pageFront;
    if (m_pageFront == m_pageTarget) {
      m_pageTurning = -1;
    } else {
      pos = W;
      posTarget = 0;
      m_pageTurning = m_pageFront + 1;
      // Sounds the turn now beginning; GoToPage has already played the one for the first turn of
      // the chain.
      if (flags & TURN_FLAG_SOUND_EACH)
        Sound(BOOK_SOUND_TURN);
    }
  } else {
    --m_pageFront;
    if (m_pageFront == m_pageTarget) {
      m_pageTurning = -1;
    } else {
      pos = 0;
      posTarget = W;
      m_pageTurning = m_pageFront - 1;
      if (flags & TURN_FLAG_SOUND_EACH)
        Sound(BOOK_SOUND_TURN);
    }
  }
  ASSERT_MSG(m_pageFront < (int32_t)m_pageCount, "m_pageFront < m_pageCount");
}

// Drops any turn under way and lies still on the page, without a sound. The page is not checked
// here, so callers must pass one below m_pageCount.
void CPageTurner::RestOn(uint32_t page) {
  m_pageFront = m_pageTarget = (int32_t)page;
  pos = posTarget = 0;
  velocity = 0;
  smoothing = SMOOTH_JUMP;
  direction = TURN_NONE;
  m_pageTurning = -1;
  flags &= ~TURN_FLAG_SOUND_EACH;
  state = TURN_STATE_IDLE;
}

void CPageTurner::GoToPage(uint32_t page, bool immediate) {
  // Pages come from contents entries of the open book; one past it is
  // refused rather than shown.
  if (page >= m_pageCount)
    return;
  m_pageTarget = (int32_t)page;
  state = TURN_STATE_IDLE;
  // Read before posTarget is changed. A fold already under way keeps its position and only gets a
  // new target, while a resting one is first put at the edge its turn starts from.
  const bool moving = posTarget != pos;
  flags &= ~TURN_FLAG_SOUND_EACH;
  if (immediate) {
    RestOn(page);
    return;
  }
  if (m_pageFront < (int32_t)page) {
    posTarget = 0;
    if (!moving)
      pos = W;
    direction = TURN_FORWARD;
    // The sheet shows the neighbouring page, not the destination; Update works through the rest
    // one page at a time.
    m_pageTurning = m_pageFront + 1;
  } else if ((int32_t)page < m_pageFront) {
    posTarget = W;
    if (!moving)
      pos = 0;
    direction = TURN_BACKWARD;
    m_pageTurning = m_pageFront - 1;
  }
  // One or two pages sound turn by turn; from three on a single riffle covers the whole chain.
  if (std::abs((int32_t)page - m_pageFront) < 3) {
    flags |= TURN_FLAG_SOUND_EACH;
    Sound(BOOK_SOUND_TURN);
  } else {
    Sound(BOOK_SOUND_RIFFLE);
  }
  smoothing = SMOOTH_JUMP;
}

// Limits a long jump to three visible turns by first resting three pages short of the destination.
// From page 2 to 12 it rests on 9 and then turns to 10, 11 and 12. The resting page lies between
// the old front page and the destination, so it is in range.
void CPageTurner::JumpToPage(uint32_t page) {
  if (page >= m_pageCount)
    return;
  const int32_t distance = (int32_t)page - m_pageFront;
  if (distance > 3)
    RestOn(page - 3);
  else if (distance < -3)
    RestOn(page + 3);
  GoToPage(page, false);
}

// ---- Sheets ----

namespace {

enum : int32_t {
  SHEET_HOST_LEFT = 0,
  SHEET_HOST_RIGHT = 1,
  SHEET_SHADE_A = 2,
  SHEET_SHADE_B = 3,
  SHEET_HOST_TOC_LEFT = 4,
  SHEET_HOST_TOC_RIGHT = 5,
  // The sheets' child codes equal their indices in BookFlip::sheets; SendSheetPage and FlipNotify
  // convert between the two without a table.
  FLIP_CHILD_SHEET0 = 0,
  FLIP_CHILD_SHEET1 = 1,
  FLIP_CHILD_CLOSE = 2,
  FLIP_CHILD_TOC = 3,
  SHEETS = 2,
  // Stands for "no sheet chosen yet" in UpdateSheets, so it must differ from both sheet indices.
  CTL_EX = 4,
};
enum : uint32_t {
  SHEET_MSG_PLACE = 70,
  SHEET_MSG_SET_PAGE = 71,
  // Shares its number with SHEET_MSG_PLACE; the two go to different frame procedures.
  SHADE_MSG_FOLD = 70,
  BUTTON_STYLE_TOC = 0x1000000,
  // Notifications of a sheet to the flip book.
  SHEET_NOTIFY_ACTION = 6,
  SHEET_NOTIFY_INSERT = 9,
  SHEET_NOTIFY_TAKE_OUT = 10,
  SHEET_NOTIFY_INSERT_TOC = 12,
  SHEET_NOTIFY_JUMP = 13,
  // Of a page host.
  HOST_NOTIFY_MARKER = 6,
  // The same number as HOST_NOTIFY_TITLE: SheetNotify tells them apart by whether a page host or a
  // contents host sent it.
  HOST_NOTIFY_ACTION = 7,
  HOST_NOTIFY_TAKE_OUT = 8,
  HOST_NOTIFY_TITLE = 7,
};
// The buttons hang 34 px above the book's bottom edge (frames run y upwards).
constexpr float CLOSE_X = 506, TOC_X = -58, BUTTON_Y = 34;

// Both sheets get the same fold position and direction on a tick; only flat separates the resting
// sheet from the turning one.
struct SheetPlace {
  float x;
  uint32_t flat;
  uint32_t direction;
};

struct Sheet {
  uint32_t m_frameId = 0;
  int32_t page = -1;
};

// Both sheets' strips share these flags. That works because a flat sheet hides its strips, so only
// the turning sheet's are drawn.
uint32_t s_foldA, s_foldB;  // the last fold flag each strip procedure was given

void Send(uint32_t frame, uint32_t msg, uintptr_t value) {
  if (frame)
    FrameSendMessage(frame, msg, (void *)value, nullptr);
}

// Returns the host that already exists under this code, so changing from one page to another keeps
// the host and only sends it a new number. The procedure is used only when the host is created, so
// each code must always go with the same one.
uint32_t MakeHost(uint32_t sheet, int32_t code, FrameProc proc) {
  uint32_t host = FrameGetChild(sheet, code);
  if (host)
    return host;
  // Hidden until the sheet is placed: a page drawn before its holder has
  // a size would keep nothing until it shows again.
  host = FrameCreate(sheet, FRAME_STYLE_HIDDEN, code, BookPageHostProc, nullptr, nullptr);
  const BookHostCreate create = {0, proc, nullptr};
  if (host)
    FrameSendMessage(host, BOOK_HOST_MSG_CREATE, (void *)&create, nullptr);
  return host;
}

void DestroyChild(uint32_t frame, int32_t code) {
  if (uint32_t child = FrameGetChild(frame, code))
    FrameDestroy(child);
}

// A negative page empties the sheet. The contents and the ordinary pages use different host codes,
// and one pair is destroyed before the other is made, so SheetPlaceHalves finds at most one pair.
void SheetSetPage(Sheet *s, int32_t n) {
  s->page = n;
  const uint32_t f = s->m_frameId;
  if (n < 0) {
    for (int32_t code : {SHEET_HOST_LEFT, SHEET_HOST_RIGHT, SHEET_HOST_TOC_LEFT, SHEET_HOST_TOC_RIGHT})
      DestroyChild(f, code);
    return;
  }
  if (n == PAGE_INDEX_TOC) {
    DestroyChild(f, SHEET_HOST_LEFT);
    DestroyChild(f, SHEET_HOST_RIGHT);
    const uint32_t left = MakeHost(f, SHEET_HOST_TOC_LEFT, BookTocHalfProc);
    const uint32_t right = MakeHost(f, SHEET_HOST_TOC_RIGHT, BookTocHalfProc);
    FrameRecalcLayout(f);
    const uint32_t count = BookContextExists() ? BookContextGet()->pageCount : 0;
    // The halves share the bound 10: with 22 pages the left gets 1 and 10, the right 10 and 19.
    // With 7 pages the left gets 1 and 7 and the right 7 and 7, an empty span.
    const BookTocDef l = {std::min(1u, count), std::min(10u, count), BOOK_SIDE_LEFT};
    const BookTocDef r = {std::min(10u, count), std::min(19u, count), BOOK_SIDE_RIGHT};
    if (left)
      FrameSendMessage(left, BOOK_PAGE_MSG_SET_PAGE, (void *)&l, nullptr);
    if (right)
      FrameSendMessage(right, BOOK_PAGE_MSG_SET_PAGE, (void *)&r, nullptr);
    return;
  }
  DestroyChild(f, SHEET_HOST_TOC_LEFT);
  DestroyChild(f, SHEET_HOST_TOC_RIGHT);
  const uint32_t left = MakeHost(f, SHEET_HOST_LEFT, BookLeftPageProc);
  const uint32_t right = MakeHost(f, SHEET_HOST_RIGHT, BookRightPageProc);
  FrameRecalcLayout(f);
  Send(left, BOOK_PAGE_MSG_SET_PAGE, (uintptr_t)n);
  Send(right, BOOK_PAGE_MSG_SET_PAGE, (uintptr_t)n);
}

// Fades the shading out near both outer edges so that it does not pop in or out as a turn starts
// or ends. At width 512, x = 460 gives (512 - 480) / 64 = 0.5, x = 52 gives 32 / 64 = 0.5, and x =
// 256 gives 1.
float StripOpacity(float x) {
  float a = 1;
  if (x + 20 > 448)
    a = (W - (x + 20)) / 64;
  else if (x - 20 < 64)
    a = (x - 20) / 64;
  return Clamp(a, 0, 1);
}

// Lays out the two halves of a sheet and its shading around their common edge at rightX. A sheet
// without both hosts is empty and is left alone.
void SheetPlaceHalves(Sheet *s, const SheetPlace &p) {
  const uint32_t f = s->m_frameId;
  uint32_t left = FrameGetChild(f, SHEET_HOST_LEFT), right = FrameGetChild(f, SHEET_HOST_RIGHT);
  if (!left)
    left = FrameGetChild(f, SHEET_HOST_TOC_LEFT);
  if (!right)
    right = FrameGetChild(f, SHEET_HOST_TOC_RIGHT);
  if (!left || !right)
    return;
  uint32_t a = FrameGetChild(f, SHEET_SHADE_A), b = FrameGetChild(f, SHEET_SHADE_B);
  float half, leftX, rightX, rightScroll;
  uint32_t fold;
  if (p.flat) {
    half = HALF, leftX = 0, rightX = HALF, rightScroll = 0, fold = 0;
  } else if (p.direction == TURN_FORWARD) {
    // The turning sheet covers everything from the fold to the right edge, split evenly: x = 300
    // gives halves 106 wide at 300 and 406. At x = 0 they are 256 wide at 0 and 256, just as on a
    // flat sheet, so nothing jumps when the turn ends.
    half = (W - p.x) / 2, leftX = p.x, rightX = p.x + half, rightScroll = half - HALF, fold = 1;
  } else if (p.direction == TURN_BACKWARD) {
    // The mirror case covers from the left edge to the fold: x = 200 gives halves 100 wide at 0
    // and 100. The right page's content is shifted by the width it has lost, 100 - 256 = -156.
    half = p.x / 2, leftX = 0, rightX = half, rightScroll = half - HALF, fold = 0;
    // The strips change sides with the direction, since below a always goes left of the common
    // edge and b right of it.
    std::swap(a, b);
  } else {
    for (uint32_t c : {left, right, a, b})
      if (c)
        FrameShow(c, false);
    return;
  }
  // Halves of 8 units or less are hidden; going forward that is x = 496 and beyond.
  const bool shown = half > 8;
  FrameShow(left, shown);
  FrameShow(right, shown);
  if (shown) {
    const float w = MathRound(half);
    FrameSetRect(left, {MathRound(leftX) + 0.5f, 0}, {w, H});
    FrameSetScrollOffset(left, {0, 0});
    FrameSetRect(right, {MathRound(rightX), 0}, {w, H});
    FrameSetScrollOffset(right, {rightScroll, 0});
  }
  const bool strips = shown && !p.flat;
  if (a)
    FrameShow(a, strips);
  if (b)
    FrameShow(b, strips);
  if (!strips)
    return;
  const float alpha = StripOpacity(p.x);
  // A strip is never wider than the half it lies on: halves of 100 get strips of 100, halves of
  // 200 get 128.
  const float strip = std::min(half, 128.0f);
  if (a) {
    Send(a, SHADE_MSG_FOLD, fold);
    FrameSetRect(a, {rightX - strip + 0.5f, 0}, {strip, H});
  }
  if (b) {
    Send(b, SHADE_MSG_FOLD, fold);
    FrameSetRect(b, {rightX - 0.5f, 0}, {strip, H});
  }
  for (uint32_t c : {a, b})
    if (c) {
      // The fold message redraws a strip only when the flag changes, but its size changes as the
      // fold moves, so each placing asks for a redraw.
      FrameContentInvalidate(c);
      FrameSetOpacity(c, alpha);
    }
}

// The flip book's own record.
struct BookFlip {
  uint32_t m_frameId = 0;
  CPageTurner turner;
  // The page last sent to each sheet. UpdateSheets compares against it to avoid refilling a sheet
  // that already shows the right spread.
  struct {
    uint32_t flat;
    int32_t page;
  } sheets[SHEETS] = {{1, -1}, {0, -1}};
};

void SendSheetPage(BookFlip *b, uint32_t slot) {
  Send(FrameGetChild(b->m_frameId, (int32_t)slot), SHEET_MSG_SET_PAGE,
       (uintptr_t)(intptr_t)b->sheets[slot].page);
}

// Gives the turning and the resting page a sheet each, preferring the sheet that already holds the
// page. With sheet 0 resting on 2, a forward turn puts 3 on sheet 1. When it ends, sheet 1 still
// holds 3 and simply becomes the flat one, while sheet 0 is sent -1 and emptied.
void UpdateSheets(BookFlip *b, float dt) {
  if (!BookContextExists() || BookContextGet()->bookId >= BOOK_DEFS)
    return;
  CPageTurner &t = b->turner;
  t.Update(dt);
  uint32_t f = CTL_EX, back = CTL_EX;
  for (uint32_t s = 0; s < SHEETS && f == CTL_EX; ++s)
    if (b->sheets[s].page == t.m_pageTurning)
      f = s;
  for (uint32_t s = 0; s < SHEETS && back == CTL_EX; ++s)
    if (s != f && b->sheets[s].page == t.m_pageFront)
      back = s;
  // Neither the search above nor this fallback may give both roles to one sheet; the assertion
  // below holds them to that.
  if (f == CTL_EX)
    f = back == 0 ? 1 : 0;
  if (back == CTL_EX)
    back = f == 0 ? 1 : 0;
  ASSERT_MSG(f != back, "sheetCodeFront != sheetCodeBack");
  const int32_t pages[SHEETS] = {f == 0 ? t.m_pageTurning : t.m_pageFront,
                                 f == 1 ? t.m_pageTurning : t.m_pageFront};
  for (uint32_t s = 0; s < SHEETS; ++s) {
    b->sheets[s].flat = s == f ? 0 : 1;
    if (b->sheets[s].page != pages[s]) {
      b->sheets[s].page = pages[s];
      SendSheetPage(b, s);
    }
  }
  const uint32_t front = FrameGetChild(b->m_frameId, (int32_t)f);
  const uint32_t behind = FrameGetChild(b->m_frameId, (int32_t)back);
  // The turning sheet lies over the resting one. The two buttons were created at order 1 and stay
  // above both.
  if (front)
    FrameSetZOrder(front, 0);
  if (behind)
    FrameSetZOrder(behind, -1);
  const SheetPlace pf = {t.pos, 0, t.direction}, pb = {t.pos, 1, t.direction};
  if (front)
    FrameSendMessage(front, SHEET_MSG_PLACE, (void *)&pf, nullptr);
  if (behind)
    FrameSendMessage(behind, SHEET_MSG_PLACE, (void *)&pb, nullptr);
}

void SetPage(BookFlip *b, int32_t page) {
  CPageTurner &t = b->turner;
  // The count comes first, because the range check below and the turner's own checks depend on it.
  t.m_pageCount = BookContextExists() ? BookContextGet()->pageCount : 0;
  if (page >= 0 && (uint32_t)page < t.m_pageCount) {
    t.RestOn((uint32_t)page);
    UpdateSheets(b, 0);
  }
  // Sent even when the numbers are unchanged: another book also opens on page 0, and UpdateSheets
  // alone would take the sheets to be up to date.
  for (uint32_t s = 0; s < SHEETS; ++s)
    SendSheetPage(b, s);
}

void PlaySoundSvc(uint32_t fileId) {
  BookSvc().playSound(fileId);
}

void FlipCreate(BookFlip *b) {
  const uint32_t f = b->m_frameId;
  BookArtLoad(BOOK_TYPE_FLIP);
  b->turner.playSound = PlaySoundSvc;
  for (int32_t code : {FLIP_CHILD_SHEET0, FLIP_CHILD_SHEET1}) {
    const uint32_t sheet = FrameCreate(f, 0, code, BookSheetProc, nullptr, nullptr);
    if (sheet)
      FrameSetZOrder(sheet, code == FLIP_CHILD_SHEET0 ? 0 : -1);
  }
  if (uint32_t close = FrameCreate(f, BOOK_BUTTON_STYLE_CLOSE, FLIP_CHILD_CLOSE, BookButtonProc,
                                   nullptr, nullptr))
    FrameSetZOrder(close, 1);
  if (uint32_t toc = FrameCreate(f, BUTTON_STYLE_TOC, FLIP_CHILD_TOC, BookButtonProc, nullptr,
                                 nullptr))
    FrameSetZOrder(toc, 1);
  // The spring, the choice of sheets and their placing all run from the tick; without it a press
  // would change the turner's numbers but move nothing on screen.
  FrameRegisterMessage(f, FRAME_MSG_TICK);
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(BOOK_CURSOR_ART, path);
  const int32_t hotspot[2] = {7, 14};
  FrameSetCursorArt(f, path, hotspot);
}

void FlipNotify(BookFlip *b, const FrameNotifyRec *n) {
  const uint32_t f = b->m_frameId;
  switch (n->childCode) {
    case FLIP_CHILD_CLOSE:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(f, BOOK_NOTIFY_CLOSE, nullptr, nullptr);
      return;
    case FLIP_CHILD_TOC:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        b->turner.JumpToPage(PAGE_INDEX_TOC);
      return;
    case FLIP_CHILD_SHEET0:
    case FLIP_CHILD_SHEET1:
      break;
    default:
      return;
  }
  switch (n->notifyId) {
    case SHEET_NOTIFY_ACTION:
      FrameNotifyParent(f, BOOK_NOTIFY_ACTION, nullptr, nullptr);
      break;
    case SHEET_NOTIFY_INSERT:
    case SHEET_NOTIFY_INSERT_TOC:
      FrameNotifyParent(f, BOOK_NOTIFY_INSERT, n->a, nullptr);
      break;
    // The sheet's notification carries no page, so the page is looked up from the sheet that sent
    // it; the child code serves as the index.
    case SHEET_NOTIFY_TAKE_OUT: {
      const int32_t page = b->sheets[n->childCode].page;
      FrameNotifyParent(f, BOOK_NOTIFY_TAKE_OUT, (void *)(intptr_t)page, nullptr);
      break;
    }
    case SHEET_NOTIFY_JUMP:
      b->turner.JumpToPage((uint32_t)(uintptr_t)n->a);
      break;
    default:
      break;
  }
}

// A shading strip: art file 8 or 9 over the frame, mirrored while the
// fold runs right to left.
int32_t ShadeProc(const FrameMsgHdr *hdr, void *param, void *extra, uint32_t art, uint32_t *fold) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      FrameSetMouseFlags(hdr->frameId, 0, (uint32_t)-1);
      return result;
    }
    case SHADE_MSG_FOLD: {
      const uint32_t flag = (uint32_t)(uintptr_t)param;
      if (flag != *fold) {
        *fold = flag;
        FrameContentInvalidate(hdr->frameId);
      }
      return 1;
    }
    case FRAME_MSG_DRAW: {
      const auto *rec = (const FrameDrawRec *)param;
      if (!rec || !(rec->dirtyLayers & 1))
        break;
      HGrMaterial m = BookArtGetMaterial(art);
      if (!m)
        break;
      FrameRect r = rec->clientRect;
      // Swapped edges make the rectangle run right to left, which mirrors the picture, so one
      // piece of art serves both directions.
      if (*fold)
        std::swap(r.x0, r.x1);
      FrameContentAddMaterial(hdr->frameId, r, m, {1, 1}, {0, 0}, 0, nullptr);
      // The material handle obtained above is released here, on the one path where it is not null.
      HandleCloseSafe(m);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookShadeAProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return ShadeProc(hdr, param, extra, BOOK_ART_SHADE_A, &s_foldA);
}

int32_t BookShadeBProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return ShadeProc(hdr, param, extra, BOOK_ART_SHADE_B, &s_foldB);
}

// Renumbers what the hosts report for the flip book and drops anything else. Markers and titles
// pass their payload on; an action or a take-out goes up without one.
void SheetNotify(Sheet *s, const FrameNotifyRec *n) {
  const uint32_t f = s->m_frameId;
  switch (n->childCode) {
    case SHEET_HOST_LEFT:
    case SHEET_HOST_RIGHT:
      if (n->notifyId == HOST_NOTIFY_MARKER)
        FrameNotifyParent(f, SHEET_NOTIFY_INSERT, n->a, nullptr);
      else if (n->notifyId == HOST_NOTIFY_ACTION)
        FrameNotifyParent(f, SHEET_NOTIFY_ACTION, nullptr, nullptr);
      else if (n->notifyId == HOST_NOTIFY_TAKE_OUT)
        FrameNotifyParent(f, SHEET_NOTIFY_TAKE_OUT, nullptr, nullptr);
      break;
    case SHEET_HOST_TOC_LEFT:
    case SHEET_HOST_TOC_RIGHT:
      if (n->notifyId == HOST_NOTIFY_MARKER)
        FrameNotifyParent(f, SHEET_NOTIFY_INSERT_TOC, n->a, nullptr);
      else if (n->notifyId == HOST_NOTIFY_TITLE)
        FrameNotifyParent(f, SHEET_NOTIFY_JUMP, n->a, nullptr);
      break;
    default:
      break;
  }
}

}  // namespace

int32_t BookSheetProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (Sheet *s = CtlRecordCreate<Sheet>(hdr)) {
        s->m_frameId = hdr->frameId;
        FrameSetMouseFlags(hdr->frameId, 0, (uint32_t)-1);
        for (int32_t code : {SHEET_SHADE_A, SHEET_SHADE_B}) {
          // The strips are made once with the sheet and survive page changes, since SheetSetPage
          // destroys only hosts. They start hidden and lie above the pages.
          const uint32_t strip =
              FrameCreate(hdr->frameId, FRAME_STYLE_HIDDEN, code,
                          code == SHEET_SHADE_A ? BookShadeAProc : BookShadeBProc, nullptr, nullptr);
          if (strip)
            FrameSetZOrder(strip, 1);
        }
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Sheet>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Sheet *s = CtlRecordGet<Sheet>(hdr);
  if (!s)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case SHEET_MSG_PLACE:
      if (param)
        SheetPlaceHalves(s, *(const SheetPlace *)param);
      return 1;
    case SHEET_MSG_SET_PAGE:
      SheetSetPage(s, (int32_t)(intptr_t)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        SheetNotify(s, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      return 1;  // the flip book places the halves on every tick
    case FRAME_MSG_MEASURE: {
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {W, H};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookFlipProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (BookFlip *b = CtlRecordCreate<BookFlip>(hdr)) {
        b->m_frameId = hdr->frameId;
        FlipCreate(b);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<BookFlip>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  BookFlip *b = CtlRecordGet<BookFlip>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  const uint32_t f = b->m_frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
      const auto *m = (const FrameMouseMsg *)param;
      // Only button 0 lifts or lets go of a sheet, and a move counts as a drag only while bit 0 of
      // the button state is set.
      if (m && m->button == 0)
        b->turner.Press(m->x, m->y, TimeGetMs());
      return 1;
    }
    case FRAME_MSG_MOUSE_MOVE: {
      const auto *m = (const FrameMouseMsg *)param;
      if (m && (m->buttonState & 1))
        b->turner.Drag(m->x);
      return 1;
    }
    case FRAME_MSG_MOUSE_UP: {
      const auto *m = (const FrameMouseMsg *)param;
      if (m && m->button == 0)
        b->turner.Release(m->x, m->y, TimeGetMs());
      return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        FlipNotify(b, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      for (int32_t code : {FLIP_CHILD_SHEET0, FLIP_CHILD_SHEET1})
        if (uint32_t sheet = FrameGetChild(f, code))
          FrameSetRect(sheet, {0, 0}, {W, H});
      if (uint32_t close = FrameGetChild(f, FLIP_CHILD_CLOSE))
        FrameMove(close, {CLOSE_X, BUTTON_Y});
      if (uint32_t toc = FrameGetChild(f, FLIP_CHILD_TOC))
        FrameMove(toc, {TOC_X, BUTTON_Y});
      return 1;
    case FRAME_MSG_MEASURE: {
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {W, H};
      return 1;
    }
    case FRAME_MSG_TICK:
      // A tick without a record counts as no time passed, but the sheets are still checked and
      // placed.
      UpdateSheets(b, param ? ((const FrameTickRec *)param)->smoothed : 0);
      return 1;
    case BOOK_MSG_OPEN:
      SetPage(b, PAGE_INDEX_TOC);
      return 1;
    case BOOK_MSG_CHANGED:
    case BOOK_MSG_INVENTORY:
      // Unlike opening, a change leaves the turner where it is, so the reader keeps the page and
      // any turn under way. Both sheets are sent their page again because its content may differ
      // although its number does not.
      b->turner.m_pageCount = BookContextExists() ? BookContextGet()->pageCount : 0;
      for (uint32_t s = 0; s < SHEETS; ++s)
        SendSheetPage(b, s);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
