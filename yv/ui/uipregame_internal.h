// The pre-game scene's state, for its own units and its tests.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grlight.h"
#include "engine/model/model.h"
#include "yv/ui/char/uichmodel.h"
#include "yv/ui/char/uichsummary.h"

enum : uint32_t {
  PREGAME_CAM_PITCH = 0x1,
  PREGAME_CAM_YAW = 0x2,
  PREGAME_CAM_ZOOM = 0x4,
  PREGAME_CAMERA_MODES = 4,
  PREGAME_NONE = 0xffffffff,
  PREGAME_MODELS = 9,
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
  HModel models[PREGAME_MODELS] = {};
  HGrLight keyLight = nullptr, fillLight = nullptr, rimLight = nullptr;
  HGrLightZone lightZone = nullptr;
  ModelRenderList sceneModels{64};
  // Model 4 reads the post-processed scene: the target it was last given.
  HGrTexture renderTarget = nullptr;
  ModelRenderList effectModels{64};
};

// The landscape (uipregamedraw.cpp): models, lights and the spot; the key
// light put back each tick; the head marker; the 3D pass.
void PregameDrawCreate(PregameScene *scene);
void PregameDrawDestroy(PregameScene *scene);
void PregameDrawTickLights(PregameScene *scene);
void PregameDrawPlaceMarker(PregameScene *scene, UiCharModel *model);
void PregameDrawRender(PregameScene *scene, float dt, UiCharModel *focused);
// Which of the two ground-detail models (2 or 3) a device draws, from its
// capability bits (metric 19) and shader level (metric 9).
uint32_t PregameDetailModel(uint32_t deviceCaps, uint32_t shaderLevel);

// The living scene, or null.
PregameScene *PregameGetScene();

// Camera work, on the scene given.
void PregameSetCameraMode(PregameScene *scene, uint32_t mode);
void PregameZoom(PregameScene *scene, float amount);
void PregameFitCamera(PregameScene *scene, bool refresh);
void PregameStepCamera(PregameScene *scene, float dt);
// eye and lookAt from the current values.
void PregameComputeCamera(const PregameScene *scene, float eye[3], float lookAt[3]);
