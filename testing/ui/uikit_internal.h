// Inside the UI test kit: what the rig's handlers reach of the rig.
#pragma once

#include <cstdint>

struct EventContext;
class UiRig;

struct UiRigAccess {
  static void Updated(UiRig *rig, uint32_t elapsed);
  static void Started(UiRig *rig, EventContext *context);
  static void EndFrame(UiRig *rig);
};
