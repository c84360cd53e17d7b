// Debug drawing modes of the graphics device (0 to GR_DEBUGS - 1). A mode
// becomes an override object the device consults while it queues draws:
// every draw's material is replaced by one of a few flat-coloured materials
// chosen from the draw's flags, and in modes 2 and 3 every clear also clears
// the colour. Mode 1 shows the back end's performance overlay instead;
// mode 0 is normal drawing.
//
// Threads: the thread that drives the graphics device.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

class CGrMaterial;

// The colour a forced clear uses.
constexpr uint32_t GR_DEBUG_CLEAR_COLOR = 0x00000080;

class GrDebugOverride : public CRefObject {
public:
  ~GrDebugOverride() override;

  // Replaces a draw's shader, shader flags, texture set and material flags
  // by those of the override material its material flags (and, in mode 5,
  // its shader flags) choose.
  virtual void Select(int32_t *shaderId, uint32_t *shaderFlags, int32_t *collageId,
                      uint32_t *materialFlags);

  struct Entry {
    CGrMaterial *m_material;  // a reference
    int32_t collageId;
    int32_t shaderId;
    uint32_t shaderFlags;
    uint32_t materialFlags;
  };

  uint32_t m_forceColorClear = 0;
  uint32_t m_entryCount = 0;
  Entry m_entries[6] = {};
};

// Null for modes 0 and 1. Either way queues the overlay switch (command 14,
// on for mode 1) on the default device's resource queue. The object comes
// with one reference, which the device keeps.
GrDebugOverride *GrDebugCreate(uint32_t mode);
void GrDebugRelease(GrDebugOverride *debug);

// The device's clear: forces a colour clear in the modes that ask for it.
void GrDebugAdjustClear(const GrDebugOverride *debug, uint32_t *flags, uint32_t *color);
