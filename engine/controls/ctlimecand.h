// The input method's candidate window: one page of the candidate list the
// system's input method offers while East-Asian text is composed, drawn in
// the game's own UI as up to ten numbered entries, stacked with a scroll
// bar or in one row with page buttons and a page counter. It never talks to
// the input method itself: a pick, a page turn or a scroll goes out as a
// graphics-device window command (IME_SELECT_CANDIDATE and its siblings)
// or as a synthesized Page Down / Page Up key. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Child codes.
enum : int32_t {
  CTL_IMECAND_CHILD_NEXT = 0,
  CTL_IMECAND_CHILD_PREV = 1,
  CTL_IMECAND_CHILD_CANDIDATE_FIRST = 2,
  CTL_IMECAND_CHILD_CANDIDATE_TERM = 12,  // exclusive
  CTL_IMECAND_CHILD_SCROLL = 13,
  CTL_IMECAND_CHILD_PAGE_TEXT = 14,
};

// Entries on one page at most.
constexpr uint32_t CTL_IMECAND_MAX_PAGE = CTL_IMECAND_CHILD_CANDIDATE_TERM -
                                          CTL_IMECAND_CHILD_CANDIDATE_FIRST;

enum : uint32_t {
  CTL_IMECAND_MSG_SET_CANDIDATES = 70,  // param: const CtlImeCandidates *
  CTL_IMECAND_MSG_GET_STYLE = 71,       // param: CtlImeCandStyle *, preset; a skin answers
};

// One page of the input method's list. Sizes above CTL_IMECAND_MAX_PAGE
// are taken as CTL_IMECAND_MAX_PAGE: the list comes from outside.
struct CtlImeCandidates {
  uint32_t vertical;     // 0: one row
  uint32_t count;        // candidates in the whole list
  uint32_t firstLabel;   // number shown on the first entry
  int32_t selection;     // index into the whole list, -1 for none
  uint32_t pageStart;
  uint32_t pageSize;     // entries per page
  uint32_t curPageSize;  // entries on this page
  const char16_t *strings;  // curPageSize strings, each NUL-terminated, back to back
};

// The children's classes and the gaps the window lays them out with.
struct CtlImeCandStyle {
  FrameProc nextProc;
  FrameProc prevProc;
  FrameProc candidateProc;
  FrameProc scrollProc;
  FrameProc pageTextProc;
  float prevGap;               // left of the prev button
  float scrollGap;             // left of the scroll bar
  float textGap;               // left of the page text
  float labelWidthHorizontal;  // label column of an entry in a row
  float minWidthVertical;      // narrowest stacked list
  float labelWidthVertical;    // label column of an entry in a stacked list
};

// No create param.
int32_t CtlImeCandProc(const FrameMsgHdr *hdr, void *param, void *extra);

void CtlImeCandSetCandidates(uint32_t frameId, const CtlImeCandidates *candidates);
// The window's own style request, as a skin would answer it.
void CtlImeCandGetStyle(uint32_t frameId, CtlImeCandStyle *style);
