// The skill image: one skill's icon inside the frame cell of its type, drawn
// plain or desaturated, with overlay effects as child frames (recharge
// sweep, adrenaline charge, duration bar, marks, hot-key glyph, badges).
// Users set its state only through the control messages below. Icons are
// shared by every skill image through one texture cache.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"

enum : uint32_t {
  GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME = 0x1000,
  GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000,
};

// Control messages. "flag" arguments are (void *)(uintptr_t) values; pairs
// point to two values, and null stands for {0, 0}.
enum : uint32_t {
  GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE = 70,
  GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL = 71,       // GmCtlSkillImageIconModel * (required)
  GM_CTL_SKILL_IMAGE_MSG_SET_AGENT = 72,            // agent id
  GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE = 73,       // const uint32_t[2] {value, maximum}
  GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER = 74, // const float * seconds (required)
  GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED = 75,
  GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED = 76,
  GM_CTL_SKILL_IMAGE_MSG_SET_DURATION = 77,         // const float[2] {remaining, total}
  GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE = 78,
  GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED = 79,
  GM_CTL_SKILL_IMAGE_MSG_SET_KEY = 80,              // key code; GM_CTL_SKILL_IMAGE_KEYS: none
  GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT = 81,
  GM_CTL_SKILL_IMAGE_MSG_SET_ANIMATED_HIGHLIGHT = 82,
  GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE = 83,
  GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE = 84,         // const float[2] {remaining, total}
  GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET = 85,
  GM_CTL_SKILL_IMAGE_MSG_SET_HINT = 86,
  GM_CTL_SKILL_IMAGE_MSG_SET_SKILL = 87,            // skill id; 0: none
  GM_CTL_SKILL_IMAGE_KEYS = 117,
};

// Child codes of the overlay effects.
enum : int32_t {
  GM_CTL_SKILL_IMAGE_CHILD_DISABLED = 0,
  GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE = 1,
  GM_CTL_SKILL_IMAGE_CHILD_CAPTURE = 2,
  GM_CTL_SKILL_IMAGE_CHILD_DURATION = 3,
  GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE = 4,
  GM_CTL_SKILL_IMAGE_CHILD_SELECTED = 5,
  GM_CTL_SKILL_IMAGE_CHILD_KEY = 6,
  GM_CTL_SKILL_IMAGE_CHILD_PENDING = 7,
  GM_CTL_SKILL_IMAGE_CHILD_HIGHLIGHT = 8,
  GM_CTL_SKILL_IMAGE_CHILD_ANIMATED_HIGHLIGHT = 9,
  GM_CTL_SKILL_IMAGE_CHILD_ACTIVE = 10,
  GM_CTL_SKILL_IMAGE_CHILD_HINT = 11,
  GM_CTL_SKILL_IMAGE_CHILD_RECHARGE = 12,
  GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS = 13,
  GM_CTL_SKILL_IMAGE_CHILD_DROP_TARGET = 14,
};

enum : uint32_t {
  GM_CTL_SKILL_IMAGE_ART_FRAMES = 265556,  // 256 x 256, twelve 56 x 56 cells
  GM_CTL_SKILL_IMAGE_ART_EMPTY = 265559,   // the empty slot's icon
  GM_CTL_SKILL_IMAGE_FRAME_CELLS = 12,
};

// Answer of GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL: a model the caller
// closes, on the unit rect.
struct GmCtlSkillImageIconModel {
  HGrModel model;
  float x0, y0, x1, y1;
};

int32_t GmCtlSkillImageProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The frame cell (0 to 11) a skill's icon is drawn in, and the colour its
// duration bar takes, for the image's style.
uint32_t GmCtlSkillImageFrameCell(uint32_t skillId, uint32_t style);
uint32_t GmCtlSkillImageTypeColor(uint32_t skillId, uint32_t style);

// A quad model over rect {x0, y0, x1, y1} showing the texture rectangle at
// uvPos of uvSize; the caller owns it. A null material asserts.
HGrModel SkillImageCreateQuadModel(const float rect[4], HGrMaterial material,
                                   const float uvPos[2], const float uvSize[2]);

// ---- The shared icon cache -----------------------------------------------------

// The top game-state frame brackets its life with AddRef and Release,
// preloads the icons of the map being entered and trims the cache when it
// leaves a map (to 100 unreferenced records).
void SkillImageCacheAddRef();
void SkillImageCacheRelease();
void SkillImagePreloadIcons(uint32_t count, const uint32_t *fileIds);
void SkillImageCacheTrim();
