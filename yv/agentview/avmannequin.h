// Mannequins: player composites standing in the world without an agent,
// placed, dressed and removed by index at the server's word.
//
// Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/model/model.h"

enum : uint32_t {
  MANNEQUIN_MAX = 64,
  MANNEQUIN_SEQUENCE = 0x8985FC38,
  MANNEQUIN_DOWNLOAD_FLAGS = 16,
};

// Indexes below MANNEQUIN_MAX (asserted: the API checks what the server
// sends). Create dresses the index's mannequin anew at its stored place.
void AvMannequinCreate(uint32_t index, uint32_t appearance, uint32_t count,
                       const uint32_t *items, const uint32_t *dyes, const uint32_t *dyeFlags);
// Stored for the next create; a standing model does not move.
void AvMannequinPlace(uint32_t index, const float position[3], const float facing[2]);
// The API's form: facing as an angle.
void AvMannequinPlaceAngle(uint32_t index, float facing, const float position[3]);
// The manager's call: around the focus point.
void AvMannequinRenderFocus(float elapsed, ModelRenderList *list);
// Out-of-range and empty indexes are ignored.
void AvMannequinRelease(uint32_t index);
// Every mannequin closer than 5,000 to the point, without advancing time.
void AvMannequinRender(const float point[3], ModelRenderList *list);
void AvMannequinShutdown();
HModel AvMannequinGetModel(uint32_t index);

//============================================================================
// Seams
//============================================================================

struct AvMannequinServices {
  // A player composite of the appearance at the position; *model takes a
  // new handle of its model. Null when nothing could be made.
  HHandle (*createPlayer)(uint32_t appearance, const float position[3], HModel *model);
  void (*setItem)(HHandle composite, uint32_t item, uint32_t dye, uint32_t dyeFlags);
  // The files the items need, fetched ahead.
  void (*requestFiles)(uint32_t count, const uint32_t *items);
  void (*release)(HHandle composite);
};

const AvMannequinServices &AvMannequinServ();
// Null restores the defaults; returns the previous table.
const AvMannequinServices *AvMannequinSetServices(const AvMannequinServices *services);
// The real entries, which null restores (start-up installs them).
const AvMannequinServices *AvMannequinDefaultServices();
