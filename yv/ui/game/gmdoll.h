// The character doll: a frame that draws one character model in 3D inside
// the UI. It shows a player composite it builds from an appearance word
// and equipment, or a composite it is given (a monster, an NPC). The user
// turns it by dragging and zooms towards a camera slot (an attachment
// point such as the head); an optional backdrop of two scrolling texture
// layers and a tint sits behind it. Windows create it as a child frame.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/frame/frame.h"

typedef HHandle HComposite;
struct CompositeTabard;

// Frame styles.
enum : uint32_t {
  DOLL_STYLE_BACKGROUND = 0x1000,    // a backdrop is made
  DOLL_STYLE_PLAYER_FLAG = 0x2000,   // the player composite's flag
  DOLL_STYLE_NORMALIZE = 0x4000,     // models 72 units high, camera at 34
  DOLL_STYLE_CLEAR = 0x8000,         // clears first; the backdrop draws on its own
  DOLL_STYLE_PLAYER_KIND7 = 0x10000, // player composite kind 7 instead of 6
  DOLL_STYLE_LOCK_ITEMS = 0x20000,   // item messages are ignored
};

// Control messages.
enum : uint32_t {
  DOLL_MSG_PAUSE = 70,                    // param: const float * seconds
  DOLL_MSG_SET_APPEARANCE = 71,           // param: the appearance word
  DOLL_MSG_SET_BACKGROUND_COLOR = 72,     // param: const GmDollColor *
  DOLL_MSG_SET_HIDDEN_PARTS = 73,         // param: the int32 mask
  DOLL_MSG_SET_COMPOSITE = 74,            // param: const GmDollComposite * or null
  DOLL_MSG_SET_COMPOSITE_CLOSE_UP = 75,   // as 74, camera slots at 10 degrees for good
  DOLL_MSG_SET_ITEM = 76,                 // param: const GmDollItem *
  DOLL_MSG_SET_ROTATION = 77,             // param: const GmDollRotation *
  DOLL_MSG_SET_OPACITY = 78,              // param: const float * 0 to 1
  DOLL_MSG_SET_EMBLEM = 79,               // param: const CompositeTabard * or null
  DOLL_MSG_SET_TEAM_COLOR = 80,           // param: the value
  DOLL_MSG_SET_FLAGS = 81,                // param: const GmDollFlags *
  DOLL_MSG_SET_CAMERA = 82,               // param: const GmDollCamera *
  DOLL_MSG_SET_PLAYER_ITEM = 83,          // param: const GmDollPlayerItem *
  DOLL_MSG_EX = 84,                       // ends the range
  DOLL_MSG_GET_STATE = 0x7ffffff1,        // extra: GmDollState * (tests, views)
};

// Notifications to the parent.
enum : uint32_t {
  DOLL_NOTIFY_CLICK = 6,       // a: the button
  DOLL_NOTIFY_MOUSE_OVER = 7,  // a: the mouse-over param
};

// Flags of DOLL_MSG_SET_FLAGS.
enum : uint32_t {
  DOLL_FLAG_PLAIN = 0x1,        // rebuild without emblem or team colour
  DOLL_FLAG_HIDE_SLOT_4 = 0x2,
  DOLL_FLAG_HIDE_SLOT_7 = 0x4,
  DOLL_FLAG_HIDE_SLOT_8 = 0x8,
};

enum : uint32_t {
  DOLL_EQUIP_SLOTS = 9,
  DOLL_CAMERA_SLOTS = 14,
  DOLL_CAMERA_NONE = 14,
  DOLL_CAMERA_DEFAULT = 6,
  DOLL_CAMERA_HEAD = 3,
  // Art nobody gives: the backdrop's two layers and the rotate cursor.
  DOLL_ART_BACKDROP_0 = 266310,
  DOLL_ART_BACKDROP_1 = 266311,
  DOLL_ART_ROTATE_CURSOR = 266312,
};

struct GmDollColor {
  uint32_t color;  // ARGB
  uint32_t immediate;
};
struct GmDollComposite {
  HComposite composite;  // the doll takes a handle of its own
};
struct GmDollItem {
  uint32_t item;
  uint32_t slot;
  uint32_t dye;
};
struct GmDollRotation {
  uint32_t enabled;
  uint32_t cursor;
  uint32_t baseSlot;  // DOLL_CAMERA_NONE: none
};
struct GmDollFlags {
  uint32_t mask;
  uint32_t value;
};
struct GmDollCamera {
  uint32_t slot;
  uint32_t immediate;
};
struct GmDollPlayerItem {
  uint32_t id;
  uint32_t extra;
  uint32_t dye;
};

// What the doll shows now (DOLL_MSG_GET_STATE).
struct GmDollState {
  float heading, headingTarget;
  float zoom, zoomTarget;
  float fov, fovTarget;
  float lookAt[3], lookAtTarget[3];
  float backdropColor[4];
  uint32_t items[DOLL_EQUIP_SLOTS];
  int32_t hiddenMask;
  uint32_t flags;
  uint32_t cameraSlot, baseSlot;
  uint32_t mouseFlags;
  bool hasModel, givenComposite;
  uint32_t drawnModels;       // graphics models of the doll in the last render
  uint32_t drawnBackdrops;    // backdrop models in the last render
};

int32_t GmDollProc(const FrameMsgHdr *hdr, void *param, void *extra);

// One step of the critically damped spring every animated value of the
// doll follows.
void GmDollSmoothDamp(float *current, float target, float *velocity, float smoothTime, float dt);

bool GmDollGetState(uint32_t frame, GmDollState *state);
