// The sky and the lights of an environment, driven through its hooks. The
// map installs them (with its water) at start-up; without them the
// environment blends its settings and draws nothing of its own.
//
// Threads: the thread that drives the map and the device.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grmodel.h"
#include "engine/map/environment/env.h"

// Fills the sky, light and module members of hooks; the others are kept.
void EnvModulesFillHooks(EnvHooks *hooks);
// The sky's models for this frame (none before the first update).
void EnvBuildSkyRenderList(Env *env, TArray<HGrModel> *list);
// The frame's models of the environment: the cloud layers seen from eye,
// the sky and, while a show runs, the fireworks.
void EnvBuildRenderList(Env *env, const float eye[3], TArray<HGrModel> *list);
// 0 the default light zone, 1 the agents' zone, 2 the sky's.
void EnvSelectLightZone(Env *env, uint32_t zone);
