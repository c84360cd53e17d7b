// The 3D model view: a control that renders one animated model inside its
// frame with its own camera, one directional light and no fog, in the
// middle of the frame draw pass (FRAME_MSG_RENDER_CUSTOM; the host creates
// it with FRAME_STYLE_RENDER_MSG). The host gives it the eye, the target,
// the light, the model file and the sequence to play; every draw advances
// the animation by the elapsed time. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  CTL_3DMODEL_MSG_SET_EYE = 70,        // param: const float[3]
  CTL_3DMODEL_MSG_SET_LIGHT = 71,      // param: const Ctl3dModelLight *
  CTL_3DMODEL_MSG_SET_MODEL = 73,      // param: const Ctl3dModelFile *
  CTL_3DMODEL_MSG_PLAY_SEQUENCE = 74,  // param: const Ctl3dModelSequence *
  CTL_3DMODEL_MSG_SET_TARGET = 75,     // param: const float[3]
};

// Both intensities 0: the view has no light.
struct Ctl3dModelLight {
  uint8_t secondColor[3];  // R, G, B
  float secondIntensity;
  float direction[3];
  uint8_t mainColor[3];  // R, G, B
  float mainIntensity;
};

struct Ctl3dModelFile {
  const char16_t *fileName;
};

struct Ctl3dModelSequence {
  uint32_t playFlags;
  uint32_t sequenceId;
};

// No create param.
int32_t Ctl3dModelProc(const FrameMsgHdr *hdr, void *param, void *extra);

void Ctl3dModelSetEye(uint32_t frameId, const float eye[3]);
void Ctl3dModelSetTarget(uint32_t frameId, const float target[3]);
void Ctl3dModelSetLight(uint32_t frameId, const float direction[3], const uint8_t mainColor[3],
                        float mainIntensity, const uint8_t secondColor[3], float secondIntensity);
// Closes the shown model first.
void Ctl3dModelSetModel(uint32_t frameId, const char16_t *fileName);
void Ctl3dModelPlaySequence(uint32_t frameId, uint32_t sequenceId, uint32_t playFlags);
