// The minion window ("PartyMinions"): the own party's minions in two
// collapsible groups, in a scroll view that fits the window to its
// contents. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  // Children of the minion roster: the two lists and their headers.
  PT_MINION_CHILD_LIST = 1,
  PT_MINION_CHILD_SPIRITS = 2,
  PT_MINION_CHILD_LIST_HEADER = 4,
  PT_MINION_CHILD_SPIRITS_HEADER = 5,
  PT_MINION_TEXT_LIST = 88052,
  PT_MINION_TEXT_SPIRITS = 94075,
  // Class flags of the minions: listed at all, and in the second group.
  PT_MINION_CLASS_LISTED = 0x100,
  PT_MINION_CLASS_SPIRIT = 0x4000,
  PT_MINION_CLASS_SHOWN = 0x400,  // needed as well with ROSTER_STYLE_MONSTER_CLASS
};

// The window; its only child (0) is the scroll view holding the roster.
int32_t PtMinionWindowProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create param: pointer to the party index (0: the own party). Message 71
// (out u32) reads and clears whether it changed.
int32_t PtMinionRosterProc(const FrameMsgHdr *hdr, void *param, void *extra);
