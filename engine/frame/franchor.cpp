/*
 * Places a frame's children by an ordered list of anchor items, and works out how much room those
 * items need. Each item's Apply sizes one child, positions it in one of nine slots or beside an
 * earlier item, and appends the result to the FrameLayoutState of the run, where later items find
 * it as their sibling; list order therefore matters. FrameLayoutItemsRun moves the children for
 * real, while FrameLayoutItemsMeasure runs the same steps without moving them and then sums the
 * slots. Coordinates start at the bottom left, with y growing upwards. The frame owns its items
 * until FrameLayoutItemsRelease.
 */
#include "engine/frame/franchor.h"

#include <cmath>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace_internal.h"

namespace {

// Slots by row (bottom, middle, top) and column (left, centre, right).
//   bottom: 1 0 2   middle: 4 3 5   top: 7 6 8
constexpr uint32_t SLOT_COUNT = 9;

constexpr uint32_t SIDE_FLAGS = LAYOUT_ABOVE | LAYOUT_RIGHT_OF | LAYOUT_LEFT_OF | LAYOUT_BELOW;
// An item to the left or right of its sibling shares its row, so these flags tie the two heights
// together; the vertical ones below tie the widths.
constexpr uint32_t HORIZONTAL_SIDES = LAYOUT_RIGHT_OF | LAYOUT_LEFT_OF;
constexpr uint32_t VERTICAL_SIDES = LAYOUT_ABOVE | LAYOUT_BELOW;
// With none of these flags, pairA is a fixed size. With one of them it holds that role's value
// instead.
constexpr uint32_t PAIR_A_ROLES = LAYOUT_MAX_SIZE | LAYOUT_MIN_SIZE | LAYOUT_OFFSET;

bool IsTopLevel(const Frame *frame) {
  return (frame->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) != 0;
}

// Strict comparison, so a slot still at its initial zero size counts as empty.
bool HasArea(const FrameRect &r) { return r.x0 < r.x1 && r.y0 < r.y1; }

// The gap between siblings: one line of the default text style.
float Gap() { return FrameGetTextStyleHeight(0); }

}  // namespace

// One run of a frame's items (placing or measuring).
struct FrameLayoutState {
  // anchorFlags, codes and rects grow together, one entry per placed item, so an index from
  // FindSibling fits all three.
  TArray<uint32_t> anchorFlags{64};  // per placed item: the flags that chose its slot
  FrameRect slots[SLOT_COUNT];
  float w, h;
  TArray<int32_t> codes{64};
  TArray<FrameRect> rects{16};

  // Each slot starts as a zero-size rectangle on its anchor point and later grows to enclose its
  // items, so it keeps touching that point. In a 200 by 100 frame, slot 8 starts at (200, 100).
  FrameLayoutState(float width, float height) : w(width), h(height) {
    const float points[SLOT_COUNT][2] = {{w / 2, 0},     {0, 0},     {w, 0},
                                         {w / 2, h / 2}, {0, h / 2}, {w, h / 2},
                                         {w / 2, h},     {0, h},     {w, h}};
    for (uint32_t i = 0; i < SLOT_COUNT; ++i)
      slots[i] = {points[i][0], points[i][1], points[i][0], points[i][1]};
  }

  // The last placed item with that code (LAYOUT_SIBLING_PREVIOUS: the last
  // placed item); -1 when there is none.
  int32_t FindSibling(int32_t code) const {
    // With nothing placed yet, this gives -1, the same answer as a failed search.
    if (code == LAYOUT_SIBLING_PREVIOUS)
      return (int32_t)codes.Count() - 1;
    for (uint32_t i = codes.Count(); i-- > 0;)
      if (codes[i] == code)
        return (int32_t)i;
    return -1;
  }

  // Bottom wins over top and left over right; an axis with neither flag falls in the middle. Top
  // with right gives 2 * 3 + 2 = 8.
  static uint32_t SlotOf(uint32_t flags) {
    uint32_t row = flags & LAYOUT_BOTTOM ? 0 : flags & LAYOUT_TOP ? 2 : 1;
    uint32_t column = flags & LAYOUT_LEFT ? 1 : flags & LAYOUT_RIGHT ? 2 : 0;
    return row * 3 + column;
  }

  // The extent of the column and the row that flags' slot lies in.
  FrameRect RowColumnExtent(uint32_t flags) const {
    // For an edge column or row, the outer side is the frame's own edge and the inner side is the
    // farthest reach of its three slots. For a central one, both sides come from the slots.
    FrameRect e;
    if (flags & LAYOUT_LEFT) {
      e.x0 = 0;
      e.x1 = std::fmax(std::fmax(slots[1].x1, slots[4].x1), slots[7].x1);
    } else if (flags & LAYOUT_RIGHT) {
      e.x0 = std::fmin(std::fmin(slots[2].x0, slots[5].x0), slots[8].x0);
      e.x1 = w;
    } else {
      e.x0 = std::fmin(std::fmin(slots[0].x0, slots[3].x0), slots[6].x0);
      e.x1 = std::fmax(std::fmax(slots[0].x1, slots[3].x1), slots[6].x1);
    }
    if (flags & LAYOUT_BOTTOM) {
      e.y0 = 0;
      e.y1 = std::fmax(std::fmax(slots[0].y1, slots[1].y1), slots[2].y1);
    } else if (flags & LAYOUT_TOP) {
      e.y0 = std::fmin(std::fmin(slots[6].y0, slots[7].y0), slots[8].y0);
      e.y1 = h;
    } else {
      e.y0 = std::fmin(std::fmin(slots[3].y0, slots[4].y0), slots[5].y0);
      e.y1 = std::fmax(std::fmax(slots[3].y1, slots[4].y1), slots[5].y1);
    }
    return e;
  }

  // Centre slots count twice their larger half, since they grow both ways.
  float SlotWidth(uint32_t slot) const {
    // In a frame 100 wide, a centre slot from 40 to 70 reaches 10 left and 20 right of the middle,
    // so it counts as 40 wide, not 30.
    const FrameRect &s = slots[slot];
    if (slot % 3 == 0)
      return 2 * std::fmax(s.x1 - w / 2, w / 2 - s.x0);
    return s.x1 - s.x0;
  }

  float SlotHeight(uint32_t slot) const {
    const FrameRect &s = slots[slot];
    if (slot / 3 == 1)
      return 2 * std::fmax(s.y1 - h / 2, h / 2 - s.y0);
    return s.y1 - s.y0;
  }

  // Raises running to the length needed by three slots in a line, where b is the middle one. If b
  // is filled it has to stay centred, so the larger outer slot counts on both sides: lengths 30,
  // 20 and 10 with gap 4 need 20 + 2 * 30 + 2 * 4 = 88. If b is empty, the outer two are simply
  // added.
  void AddLine(uint32_t a, uint32_t b, uint32_t c, float (FrameLayoutState::*size)(uint32_t) const,
               float gap, float *running) const {
    uint32_t n = (HasArea(slots[a]) ? 1 : 0) + (HasArea(slots[c]) ? 1 : 0);
    float total;
    if (!HasArea(slots[b])) {
      if (!n)
        return;
      total = (this->*size)(a) + (this->*size)(c);
    } else {
      ++n;
      total = (this->*size)(b) + 2 * std::fmax((this->*size)(a), (this->*size)(c));
    }
    float value = (float)(n - 1) * gap + total;
    if (value > *running)
      *running = value;
  }
};

// The item base: slot order destroy, measure, apply, matches.
struct FrameLayoutItem {
  // Items are deleted through this base type, so the destructor has to be virtual.
  virtual ~FrameLayoutItem() = default;
  virtual void Measure(const FrameLayoutState &, FramePoint *) {}
  // False when the parent died during the run.
  virtual bool Apply(FrameLayoutState *state, Frame *parent, bool apply) = 0;
  virtual bool MatchesCode(int32_t) const { return false; }
};

namespace {

struct FrameAnchorItem : FrameLayoutItem {
  // Looked up again at each run, so the item holds no pointer to a child that may come and go.
  int32_t code;
  uint32_t flags;
  int32_t siblingCode;
  FramePoint pairA;
  // Read only when a maximum and a minimum are both given; it then holds the maximum and pairA the
  // minimum.
  FramePoint pairB;

  bool MatchesCode(int32_t c) const override { return c == code; }

  bool Apply(FrameLayoutState *s, Frame *parent, bool apply) override {
    uint32_t parentId = parent->msg.m_frameId;
    // A missing child does not end the item. It is still recorded, with zero size, so later items
    // can refer to its code.
    Frame *child = FrameFindChild(&parent->relation, code);
    // Popups and overlays add nothing to the measured size. They also leave no entry, so while
    // measuring, later items cannot find them as siblings.
    if (!apply && child && IsTopLevel(child))
      return true;
    bool slot = (flags & LAYOUT_SLOT) != 0;
    float ox = 0, oy = 0;
    if (flags & LAYOUT_OFFSET) {
      ox = pairA.x;
      oy = pairA.y;
    }
    float gap = flags & LAYOUT_GAP ? Gap() : 0;

    FrameRect sr = {0, 0, 0, 0};
    // Runs before this item is recorded, so it can only match earlier ones. If there is no match,
    // sr stays a zero rectangle at the origin.
    int32_t sibling = s->FindSibling(siblingCode);
    if (sibling >= 0) {
      ASSERT_MSG((uint32_t)sibling < s->anchorFlags.Count(),
                 "siblingIndex < state.anchorFlags.Count()");
      sr = s->rects[(uint32_t)sibling];
      // Moves the side of the sibling that faces this item out to the edge of its whole column or
      // row, so that the item clears everything placed there and not just the sibling.
      if (flags & LAYOUT_EXTEND) {
        FrameRect e = s->RowColumnExtent(s->anchorFlags[(uint32_t)sibling]);
        if (flags & LAYOUT_RIGHT_OF)
          sr.x1 = e.x1;
        else if (flags & LAYOUT_LEFT_OF)
          sr.x0 = e.x0;
        if (flags & LAYOUT_ABOVE)
          sr.y1 = e.y1;
        else if (flags & LAYOUT_BELOW)
          sr.y0 = e.y0;
      }
    }
    float sw = sr.x1 - sr.x0, sh = sr.y1 - sr.y0;
    bool horizontal = (flags & HORIZONTAL_SIDES) != 0;
    bool vertical = (flags & VERTICAL_SIDES) != 0;

    float w = 0, h = 0;
    // A hidden child with LAYOUT_COLLAPSE_HIDDEN keeps zero size but still gets a position and an
    // entry.
    if (child && (!child->state.Test(FRAME_STATE_INVISIBLE_MASK) ||
                  !(flags & LAYOUT_COLLAPSE_HIDDEN))) {
      if (!(flags & PAIR_A_ROLES)) {
        w = pairA.x;
        h = pairA.y;
      }
      float aw, ah;
      if (IsTopLevel(child)) {
        aw = ah = 1;
      } else if (slot) {
        aw = s->w;
        ah = s->h;
      } else {
        float cx = (sr.x0 + sr.x1) / 2, cy = (sr.y0 + sr.y1) / 2;
        // Room left on the chosen side. To the right of a sibling ending at 80 in a frame 200
        // wide, with offset 5 and gap 4, it is 200 - 80 - 5 - 4 = 111. Centred on 60, it is twice
        // the distance to the nearer edge, 120.
        aw = flags & LAYOUT_RIGHT_OF ? s->w - sr.x1 - ox - gap
             : flags & LAYOUT_LEFT_OF ? sr.x0 + ox - gap
             : flags & LAYOUT_LEFT    ? s->w - sr.x0 - ox
             : flags & LAYOUT_CENTER  ? 2 * std::fmin(cx + ox, s->w - cx - ox)
             : flags & LAYOUT_RIGHT   ? sr.x1 + ox
                                      : s->w;
        ah = flags & LAYOUT_ABOVE    ? s->h - sr.y1 - oy - gap
             : flags & LAYOUT_BELOW  ? sr.y0 + oy - gap
             : flags & LAYOUT_BOTTOM ? s->h - sr.y0 - oy
             : flags & LAYOUT_CENTER ? 2 * std::fmin(cy + oy, s->h - cy - oy)
             : flags & LAYOUT_TOP    ? sr.y1 + oy
                                     : s->h;
      }
      aw = std::fmin(aw, s->w);
      ah = std::fmin(ah, s->h);
      // Filling is left out while measuring; otherwise the result would report the room offered
      // and not the room needed.
      if (apply && (flags & LAYOUT_FILL_WIDTH))
        w = aw;
      if (apply && (flags & LAYOUT_FILL_HEIGHT))
        h = ah;
      if (flags & LAYOUT_MAX_SIZE) {
        const FramePoint &limit = flags & LAYOUT_MIN_SIZE ? pairB : pairA;
        // Zero on an axis means no limit there.
        if (limit.x != 0)
          aw = std::fmin(aw, limit.x);
        if (limit.y != 0)
          ah = std::fmin(ah, limit.y);
      }
      if (flags & LAYOUT_MAX_SIBLING) {
        if (horizontal)
          ah = std::fmin(ah, sh);
        if (vertical)
          aw = std::fmin(aw, sw);
      }
      ApplyMinimum(horizontal, vertical, sw, sh, &aw, &ah);
      if (flags & LAYOUT_MATCH_SIBLING) {
        if (horizontal)
          h = sh;
        if (vertical)
          w = sw;
      }
      // Zero means still undecided. The child is measured with any side already fixed and the
      // available room for the other, and only undecided sides take the answer: with w 80 and h 0,
      // just h comes from m.
      if (w == 0 || h == 0) {
        uint32_t childId = child->msg.m_frameId;
        FramePoint m = FramePlacementMeasure(child, w != 0 ? w : aw, h != 0 ? h : ah);
        // Measuring can destroy frames, so both ids were saved and are checked before either
        // pointer is used again. A dead parent ends the run; a dead child is dropped, but its item
        // is still recorded.
        if (!CMsg::Validate(parentId))
          return false;
        if (!CMsg::Validate(childId)) {
          child = nullptr;
        } else {
          // Its later size changes re-lay this frame out.
          child->style |= FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_RECALC;
        }
        if (w == 0)
          w = m.x;
        if (h == 0)
          h = m.y;
      }
      // The earlier call raised the available room; this one raises the size itself, which may be
      // fixed or measured below the minimum.
      ApplyMinimum(horizontal, vertical, sw, sh, &w, &h);
      if (!apply && (flags & LAYOUT_MEASURE_NO_WIDTH))
        w = 0;
      if (!apply && (flags & LAYOUT_MEASURE_NO_HEIGHT))
        h = 0;
      w = std::fmax(w, 0.0f);
      h = std::fmax(h, 0.0f);
    }

    // An item without its own slot joins the slot of its sibling and inherits those flags, so a
    // chain of items widens one slot. With no sibling, 0 selects the centre slot, 3.
    uint32_t sf = slot ? flags : sibling >= 0 ? s->anchorFlags[(uint32_t)sibling] : 0;
    float slotX = sf & LAYOUT_LEFT ? 0 : sf & LAYOUT_RIGHT ? s->w - w : (s->w - w) / 2;
    float slotY = sf & LAYOUT_BOTTOM ? 0 : sf & LAYOUT_TOP ? s->h - h : (s->h - h) / 2;
    float x, y;
    if (slot) {
      x = slotX;
      y = slotY;
    } else {
      // Side flags come first, then alignment with an edge or the middle of the sibling. With no
      // horizontal flag, the item follows the column of the slot it joined.
      x = flags & LAYOUT_RIGHT_OF ? sr.x1 + gap
          : flags & LAYOUT_LEFT_OF ? sr.x0 - w - gap
          : flags & LAYOUT_LEFT    ? sr.x0
          : flags & LAYOUT_CENTER  ? (sr.x0 + sr.x1) / 2 - w / 2
          : flags & LAYOUT_RIGHT   ? sr.x1 - w
                                   : slotX;
      y = flags & LAYOUT_ABOVE    ? sr.y1 + gap
          : flags & LAYOUT_BELOW  ? sr.y0 - h - gap
          : flags & LAYOUT_BOTTOM ? sr.y0
          : flags & LAYOUT_CENTER ? (sr.y0 + sr.y1) / 2 - h / 2
          : flags & LAYOUT_TOP    ? sr.y1 - h
                                  : slotY;
    }
    x += ox;
    y += oy;
    // The lower bound is applied last, so a child larger than the frame is pinned to the left and
    // bottom edges. Popups may lie outside the frame.
    if (child && !(child->style & FRAME_STYLE_POPUP)) {
      x = std::fmax(std::fmin(x, s->w - w), 0.0f);
      y = std::fmax(std::fmin(y, s->h - h), 0.0f);
    }

    FrameRect r = {x, y, x + w, y + h};
    FrameRect &grow = s->slots[FrameLayoutState::SlotOf(sf)];
    grow = {std::fmin(grow.x0, r.x0), std::fmin(grow.y0, r.y0), std::fmax(grow.x1, r.x1),
            std::fmax(grow.y1, r.y1)};
    s->codes.Add(code);
    s->rects.Add(r);
    s->anchorFlags.Add(sf);

    // Tested again, because measuring may have cleared child.
    if (child && apply) {
      FramePlacementMove(child, x, y);
      FramePlacementSetWidth(child, w);
      FramePlacementSetHeight(child, h);
    }
    return true;
  }

  // LAYOUT_MIN_SIZE and LAYOUT_MIN_SIBLING on a size pair.
  void ApplyMinimum(bool horizontal, bool vertical, float sw, float sh, float *w, float *h) const {
    // pairA holds the minimum even when a maximum is also given.
    if (flags & LAYOUT_MIN_SIZE) {
      *w = std::fmax(*w, pairA.x);
      *h = std::fmax(*h, pairA.y);
    }
    if (flags & LAYOUT_MIN_SIBLING) {
      if (horizontal)
        *h = std::fmax(*h, sh);
      if (vertical)
        *w = std::fmax(*w, sw);
    }
  }

  // A slot item with side flags widens the measure by the line it forms
  // with the item before it.
  void Measure(const FrameLayoutState &s, FramePoint *running) override {
    // Items without their own slot are skipped, as their rectangles already widened the slot they
    // joined.
    if (!(flags & LAYOUT_SLOT) || !(flags & SIDE_FLAGS))
      return;
    int32_t before;
    // By now the whole run is recorded, so a search for the previous item would return the last
    // one of all. The entry before this item's own is wanted instead.
    if (siblingCode == LAYOUT_SIBLING_PREVIOUS) {
      int32_t own = s.FindSibling(code);
      before = own >= 0 ? own - 1 : -1;
    } else {
      before = s.FindSibling(siblingCode);
    }
    if (before < 0)
      return;
    float g = Gap();
    uint32_t other = FrameLayoutState::SlotOf(s.anchorFlags[(uint32_t)before]);
    uint32_t own = FrameLayoutState::SlotOf(flags);
    if (flags & HORIZONTAL_SIDES) {
      float ws = s.SlotWidth(other), wo = s.SlotWidth(own);
      // If one of the two is centred, the other's width and the gap count on both sides to keep it
      // in the middle: a neighbour of 30 and a gap of 4 beside a centred 20 need 2 * 34 + 20 = 88.
      float value = own % 3 == 0     ? 2 * (ws + g) + wo
                    : other % 3 == 0 ? 2 * (wo + g) + ws
                                     : ws + wo + g;
      running->x = std::fmax(running->x, value);
    }
    if (flags & VERTICAL_SIDES) {
      float hs = s.SlotHeight(other), ho = s.SlotHeight(own);
      float value = own / 3 == 1     ? 2 * (hs + g) + ho
                    : other / 3 == 1 ? 2 * (ho + g) + hs
                                     : hs + ho + g;
      running->y = std::fmax(running->y, value);
    }
  }
};

}  // namespace

void FrameLayoutItemsAdd(Frame *frame, int32_t childCode, uint32_t flags, int32_t siblingCode,
                         const FramePoint &pairA, const FramePoint &pairB) {
  // The first item has no earlier one to stand beside, so it is forced into a slot of its own.
  if (!frame->layoutItems.Count())
    flags |= LAYOUT_SLOT;
  FrameAnchorItem *item = new FrameAnchorItem();
  item->code = childCode;
  item->flags = flags;
  item->siblingCode = siblingCode;
  item->pairA = pairA;
  item->pairB = pairB;
  frame->layoutItems.Add(item);
  FramePlacementPropagateChange(frame);
  if (CMsg::Validate(frame->msg.m_frameId))
    FramePlacementQueue(frame, false);
}

void FrameLayoutItemsRun(Frame *frame, float w, float h) {
  if (!frame->layoutItems.Count())
    return;
  FrameLayoutState state(w, h);
  // Items added by a proc during the run take part in it.
  for (uint32_t i = 0; i < frame->layoutItems.Count(); ++i)
    if (!frame->layoutItems[i]->Apply(&state, frame, true))
      return;
}

// Places the items without moving them, then takes the widest row as the width and the tallest
// column as the height. Returns zero when there are no items or the frame died during the run.
FramePoint FrameLayoutItemsMeasure(Frame *frame, float w, float h) {
  if (!frame->layoutItems.Count())
    return {0, 0};
  FrameLayoutState state(w, h);
  for (uint32_t i = 0; i < frame->layoutItems.Count(); ++i)
    if (!frame->layoutItems[i]->Apply(&state, frame, false))
      return {0, 0};
  float g = Gap();
  FramePoint size = {0, 0};
  // AddLine treats its second slot as the centred one, so each line lists the middle slot second.
  const uint32_t rows[3][3] = {{1, 0, 2}, {4, 3, 5}, {7, 6, 8}};
  const uint32_t columns[3][3] = {{1, 4, 7}, {0, 3, 6}, {2, 5, 8}};
  for (const auto &row : rows)
    state.AddLine(row[0], row[1], row[2], &FrameLayoutState::SlotWidth, g, &size.x);
  for (const auto &column : columns)
    state.AddLine(column[0], column[1], column[2], &FrameLayoutState::SlotHeight, g, &size.y);
  // Has to follow the placing loop, since it compares finished slots and recorded flags.
  for (uint32_t i = 0; i < frame->layoutItems.Count(); ++i)
    frame->layoutItems[i]->Measure(state, &size);
  return size;
}

void FrameLayoutItemsRelease(Frame *frame) {
  TArray<FrameLayoutItem *> &items = frame->layoutItems;
  for (uint32_t i = items.Count(); i-- > 0;)
    delete items[i];
  // Leaves no deleted pointers in the list.
  items.Clear();
}

// Both pairs are zero, so unless a flag decides the size, it comes from measuring the child.
void FrameLayoutAddItem(uint32_t frame, int32_t childCode, uint32_t flags, int32_t siblingCode) {
  ASSERT_MSG(frame, "frameId");
  FrameLayoutItemsAdd(FrameFromId(frame), childCode, flags, siblingCode, FramePoint{0, 0},
                      FramePoint{0, 0});
}
