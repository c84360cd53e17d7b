// The card-select control: a row of choices as 3D cards standing on an arc
// in a small perspective scene of its own, drawn inside the control's
// frame. Cards flip up one after another when the control is shown, the
// card under the mouse and the selected one grow on a damped spring, the
// row scrolls when the mouse nears either end, and a click or the arrow
// keys choose a card. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"

// Control messages.
enum : uint32_t {
  CARDSELECT_MSG_ADD = 70,           // param: CardSelectAdd
  CARDSELECT_MSG_CLEAR = 71,
  CARDSELECT_MSG_DISABLE = 72,       // param: index
  CARDSELECT_MSG_ENABLE = 73,        // param: index
  CARDSELECT_MSG_GET_SELECTION = 74,  // extra: out s32
  CARDSELECT_MSG_IS_ON_ARC = 75,     // param: index, extra: out s32
  CARDSELECT_MSG_RESTART = 76,
  CARDSELECT_MSG_SELECT = 77,        // param: index (-1: none)
  CARDSELECT_MSG_SET_MATERIAL = 78,  // param: CardSelectSetMaterial
  CARDSELECT_MSG_SET_TEXT = 79,      // param: CardSelectSetText
};

// Notifications to the parent (a, b as listed).
enum : uint32_t {
  CARDSELECT_NOTIFY_HOT = 6,       // a: mouse (1 when on the card), b: index
  CARDSELECT_NOTIFY_SELECT = 7,    // a: doubleClick, b: index
  CARDSELECT_NOTIFY_DISABLED = 8,  // a: index
};

enum : uint32_t {
  CARDSELECT_TEXT_VERTICAL = 1,
  CARDSELECT_SPOT_SIZE = 32,
};

// The creation argument, copied.
struct CardSelectParams {
  float cardWidth;
  float cardHeight;
  float endDepth;
  float middleDepth;
  float textScale;
  uint32_t visibleCards;  // at least 2
};

struct CardSelectAdd {
  uint32_t enabled;
  HGrMaterial material;
  float uMin, vMin, uMax, vMax;
};

struct CardSelectSetMaterial {
  uint32_t index;
  HGrMaterial material;
};

struct CardSelectSetText {
  uint32_t index;
  uint32_t flags;  // CARDSELECT_TEXT_VERTICAL
  const char16_t *coded;
};

// The control's window class (CCardSelect); create argument: CardSelectParams.
class CCardSelect;
int32_t CardSelectProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Sounds: the game's data names no files for them; our data set's short
// tones (archive files CARDSELECT_SOUND_FILES) are played by the default
// player that start-up installs (none: silent).
enum : uint32_t {
  CARDSELECT_SOUND_APPEAR = 0,
  CARDSELECT_SOUND_HOVER = 1,
  CARDSELECT_SOUND_SELECT = 2,
  CARDSELECT_SOUNDS = 3,
};
extern const uint32_t CARDSELECT_SOUND_FILES[CARDSELECT_SOUNDS];
typedef void (*CardSelectSoundProc)(uint32_t sound);
// Returns the previous player.
CardSelectSoundProc CardSelectSetSoundProc(CardSelectSoundProc proc);
CardSelectSoundProc CardSelectDefaultSoundProc();

// A card's state as the control holds it now; false for a bad index.
struct CardSelectCardState {
  uint32_t flags;  // 1 appeared, 2 enabled, 4 hot, 8 picked, 0x10 vertical, 0x20 on the arc
  float scale;
  float fadeIn;
  float t;
  float scrollTarget;
  const char16_t *text;  // the decoded label
  HGrMaterial material;  // the picture's
  uint32_t labelModels;   // text models of the label
  float label[4];         // the label's bounds on the card (x0, y0, x1, y1) in scene units
};
bool CardSelectGetCardState(uint32_t frame, uint32_t index, CardSelectCardState *out);

// ---- The control's geometry, shared with its tests -------------------------

// A damped value stepped once a frame.
struct CardSelectSpring {
  float smoothTime;
  float value;
  float target;
  float velocity;
};
void CardSelectSpringStep(CardSelectSpring *spring, float dt);

// Arc position of card i of count with v visible cards at a scroll offset.
float CardSelectArcT(uint32_t i, uint32_t count, uint32_t visibleCards, float scroll);
// The scroll limit m; the row may scroll in [-m, m] when m >= 0 and count
// > v - 2, else it is held at 0.
float CardSelectScrollLimit(uint32_t count, uint32_t visibleCards);
// The arc's control points (visibleCards - 1 of them, x y z each).
void CardSelectBuildArc(const CardSelectParams &params, float viewWidth, float *points);
// The Catmull-Rom spline through count points at t in [0, 1].
void CardSelectSpline(const float *points, uint32_t count, float t, float position[3],
                      float tangent[3]);
// The view: visible width of the plane z = 0 and horizontal field of view
// for a frame of that aspect (width / height).
void CardSelectSizeView(float aspect, float cardHeight, float *viewWidth, float *fov);
// The shared 32 x 32 spot texture as ARGB pixels, row by row.
void CardSelectMakeSpot(uint32_t pixels[CARDSELECT_SPOT_SIZE * CARDSELECT_SPOT_SIZE]);
