// The map: the world of one mission area, kept in slot 5 of the current
// property context from MapLoad to MapUnload or the next MapLoad. Every
// operation acts on the map of the calling thread's current context.
//
// Threads: the thread that owns the property context (the UI and game
// thread for the interactive one); nothing here takes a lock.
#pragma once

#include <cstdint>

struct MapStartPoint;

// ---------------------------------------------------------------------------
// Lifetime and identity

typedef void (*MapLoadProgressProc)(void *user, float value);

// Loads the map file and makes it current; a file that cannot be loaded
// gives an empty 6,144 x 6,144 map instead. The reserved word goes to every
// chunk handler unread; pass 0. False only without a name.
bool MapLoad(const char16_t *fileName, uint32_t reserved, MapLoadProgressProc callback, void *user);
// Stops every sound, destroys the current map and empties the slot.
void MapUnload();
bool MapIsCreated();
void MapSetId(int32_t id);
int32_t MapGetId();

// ---------------------------------------------------------------------------
// Frame

// Places the camera; outDir receives the unit vector from eye to target
// (zero when they meet).
void MapSetView(float time, const float eye[3], const float target[3], const float up[3],
                float outDir[3]);
void MapBeginCinematic();
void MapEndCinematic();  // nothing without a map

// ---------------------------------------------------------------------------
// Display preferences: process-wide, kept across maps

enum : uint32_t {
  MAP_PREF_VIS_DEBUG = 0,     // 0 or 1
  MAP_PREF_REFLECTIONS = 1,   // 0 to 3
  MAP_PREF_TEX_QUALITY = 2,   // 0 to 4
  MAP_PREF_HIGH_DETAIL = 3,   // truth value
};
constexpr uint32_t MAP_PREF_REFLECTIONS_TERM = 4;
constexpr uint32_t MAP_PREF_TEX_QUALITY_TERM = 5;

uint32_t MapGetPref(uint32_t index);
void MapSetPref(uint32_t index, uint32_t value);

// ---------------------------------------------------------------------------
// Queries of the small chunks; each needs a map

// {x0, y0, x1, y1} in world units.
void MapGetRect(float rect[4]);
uint32_t MapGetStartPointCount(uint32_t type);
// Null when index is past the count.
const MapStartPoint *MapGetStartPoint(uint32_t type, uint32_t index);
void MapGetMissionCamera(float eye[3], float target[3]);
