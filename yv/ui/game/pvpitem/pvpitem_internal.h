// Inside the PvP equipment folder.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/ui/game/pvpitem/pvpitem.h"

// Whether the agent falls short of the PvP item's attribute requirement.
bool PvpItemRequirementUnmet(uint32_t agent, uint32_t index);

// The frame's record, or null before it is made and after it is gone.
template <class T>
T *PvpRecord(const FrameMsgHdr *hdr) {
  return hdr->param && *hdr->param ? (T *)*hdr->param : nullptr;
}
