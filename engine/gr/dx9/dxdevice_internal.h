// Shared by the device unit and its window unit.
#pragma once

#include <cstdint>

#include "engine/gr/dx9/dxdevice.h"
#include "engine/gr/dx9/dxdriver.h"

// Metrics of the core's current mode; false when undefined.
bool IDxMetricGet(IDxContext *context, uint32_t metric, uint32_t *value);
uint32_t IDxMetricOr(IDxContext *context, uint32_t metric, uint32_t fallback);
// fromDriver marks the setting changed in the core, so that it sends an
// update.
void IDxMetricSet(IDxContext *context, uint32_t mode, uint32_t metric, uint32_t value,
                  bool fromDriver);
// The core's mode; GR_MODE_NONE when it has none.
uint32_t IDxCoreMode(IDxContext *context);

// Set while an update or a destroy runs, so that the window messages they
// cause do not start another.
bool IDxDeviceIsUpdating();

// Device windows not hidden; the last one destroyed posts the quit message.
int32_t IDxWindowCountAdd(int32_t delta);  // returns the count before

// dxwindow: the window, its placement and the desktop mode.
bool IDxWindowCreate(IDxContext *context);
void IDxWindowDestroy(IDxContext *context);
void IDxWindowReadDesktopMode(IDxContext *context);
void IDxWindowRestyle(IDxContext *context);
void IDxWindowPlace(IDxContext *context, uint32_t flags);
void IDxWindowMove(IDxContext *context);
void IDxWindowSetTitle(IDxContext *context);
// Rebuilds the hardware cursor from the cursor texture.
void IDxWindowRebuildCursor(IDxContext *context);
