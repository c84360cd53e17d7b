// The game UI's entry points for the UI shell and the windows beside it:
// the skill icons' shared texture cache, the camera settings of the options
// pages, a skill's concise text, the camera's ground view, the value tables
// of the skill-list preferences and the kind under which a map is shown.
// Each hands the work to the unit that owns it. UI thread only.
#pragma once

#include <cstdint>

struct ConstMissionClientData;
struct PrefValueMapping;

// ---- Skill icon cache ------------------------------------------------------------

// Add-references and releases pair; the first one makes the cache and the
// last one frees it.
void GmCtlSkillImageCacheAddRef();
void GmCtlSkillImageCacheRelease();
// Frees the oldest icons no control uses until 100 remain.
void GmCtlSkillImageCacheTrim();
// Starts loading the icons in order; a count of 0 does nothing.
void GmCtlSkillImageCachePreload(uint32_t count, const uint32_t *iconFileIdFirst);

// ---- Camera -----------------------------------------------------------------------

void GmApiSetCameraFov(float degrees);
void GmApiSetCameraRotationSpeed(float factor);
// Where the camera stands and looks to see the ground point from yaw.
void GmApiGetGroundView(const float point[2], float yaw, float eye[3], float lookAt[3]);

// ---- Texts, preferences, maps --------------------------------------------------------

// The skill's description over its ranks (0 to 12, or 0 to 15 for title
// skills); concise as asked. A scratch coded string.
const char16_t *GmApiGetSkillConciseText(uint32_t skillId, bool concise);
// The {client value, stored value} table of a mapped value preference;
// a null table and count 0 for the others.
void GmPrefGetValueMapping(uint32_t pref, const PrefValueMapping **table, uint32_t *count);
// The kind a map is shown as: its table's kind, or 5 or 10 where the
// character's campaign progress decides. 0 for a map id past the table.
uint32_t GmMapGetDisplayKind(uint32_t mapId);
// The same for a map's record as given.
uint32_t GmMapGetDisplayKindOf(uint32_t mapId, const ConstMissionClientData &map);
