// What the device's other units (model drawing) need of the device itself.
#pragma once

struct GrDevice;

// Opens the frame and the sub-frame, sending pending state first.
void GrDeviceOpenSubFrame(GrDevice *device);
