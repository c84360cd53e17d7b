// The device context's Direct3D device: create and destroy with the
// context, the first device by the update command, the frame's clear,
// scene and present, and the recovery of a lost device.
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

struct DdiCommand;
struct IDxContext;

// DDI_CMD_CREATE after the context is in its slot: binds Direct3D and takes
// the adapter's record. The Direct3D device waits for the first update.
uint32_t IDxDeviceCreate(IDxContext *context, uint32_t adapter);
// DDI_CMD_DESTROY before the context is freed.
void IDxDeviceDestroy(IDxContext *context);

uint32_t IDxDeviceClear(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceUpdate(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceEndFrame(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceReset(IDxContext *context, const DdiCommand *record);
