// The rig's terrain profile, open to its tests.
#pragma once

#include "yv/ui/game/camrig.h"

// The slope (z per horizontal unit from the look-at point toward the eye)
// of a view ray a at distance b, raised where the terrain between the
// look-at point and the eye would cut it.
float CamRigProfileSlope(CCameraRig *rig, const float dir[2], float a, float b,
                         const float lookAt[3]);
// The pitch that keeps an eye at distance along -dir clear of the terrain.
float CamRigTerrainPitch(CCameraRig *rig, const float dir[2], float pitch, float distance,
                         const float lookAt[3]);
