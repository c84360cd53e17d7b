// The pre-game scene's state, for its own units and its tests.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "yv/ui/char/uichmodel.h"
#include "yv/ui/char/uichsummary.h"

enum : uint32_t {
  PREGAME_CAM_PITCH = 0x1,
  PREGAME_CAM_YAW = 0x2,
  PREGAME_CAM_ZOOM = 0x4,
  PREGAME_CAMERA_MODES = 4,
  PREGAME_NONE = 0xffffffff,
};

struct PregameCharSlot {
  UiCharModel *model;  // a reference of the scene's; null for an empty slot
  char16_t name[20];
};

struct PregameDeferredEquip {
  uint32_t slot;
  UiCharSummary summary;
};

struct PregameScene {
  uint32_t frame = 0;
  SmoothDamp pitch = {};
  uint32_t cameraMode = 0;
  float eye[3] = {}, lookAt[3] = {};
  SmoothDamp2 offset = {};
  SmoothDamp distance = {};
  SmoothDamp fov = {};
  float heightNow = 70, heightMin = 70, heightMax = 70;
  SmoothDamp yaw = {};
  float windTime = 0;
  uint32_t charCreation = PREGAME_NONE;
  float spotPos[3] = {};
  float spotDir[3] = {0, 1, 0};
  uint32_t focusedSlot = PREGAME_NONE;
  uint32_t savedFocus = PREGAME_NONE;
  TArray<PregameCharSlot> charSlots{5};
  uint32_t createSlot = PREGAME_NONE;
  TArray<PregameDeferredEquip *> deferred{4};
  float aspect = 4.0f / 3.0f;  // of the frame, for framing the character
};

// The living scene, or null.
PregameScene *PregameGetScene();

// Camera work, on the scene given.
void PregameSetCameraMode(PregameScene *scene, uint32_t mode);
void PregameZoom(PregameScene *scene, float amount);
void PregameFitCamera(PregameScene *scene, bool refresh);
void PregameStepCamera(PregameScene *scene, float dt);
// eye and lookAt from the current values.
void PregameComputeCamera(const PregameScene *scene, float eye[3], float lookAt[3]);
