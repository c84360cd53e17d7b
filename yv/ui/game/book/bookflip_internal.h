// The flip book's page turner: the fold line of the turning sheet on a
// critically damped spring, the drag rules and the chained turns of a jump.
#pragma once

#include <cstdint>

enum : uint32_t {
  BOOK_FLIP_WIDTH = 512,
  BOOK_FLIP_HEIGHT = 450,
  BOOK_SOUND_TURN = 332789,
  BOOK_SOUND_SLOW = 332785,
  BOOK_SOUND_RIFFLE = 332791,
  BOOK_CURSOR_ART = 134684,
  TURN_BACKWARD = 0,
  TURN_FORWARD = 1,
  TURN_NONE = 2,
  TURN_STATE_IDLE = 6,
  PAGE_ELEMENTS = 6,
  TURN_FLAG_SOUND_EACH = 0x1,
};

// The hot region of a point: 0..3 the corners, 4 and 5 the halves, 6 none.
uint32_t BookFlipHotRegion(float x, float y);

struct CPageTurner {
  float smoothing = 0.15f;
  float pos = 0;
  float posTarget = 0;
  float velocity = 0;
  uint32_t flags = 0;
  uint32_t direction = TURN_NONE;
  uint32_t state = TURN_STATE_IDLE;
  float pressX = 0, pressY = 0;
  uint32_t pressTime = 0;
  int32_t m_pageTurning = -1;
  uint32_t m_pageCount = 0;
  int32_t m_pageFront = -1;
  int32_t m_pageTarget = -1;
  void (*playSound)(uint32_t fileId) = nullptr;

  bool Resting() const { return m_pageTarget == m_pageFront; }
  // A press of the left mouse button; false when it starts no drag.
  bool Press(float x, float y, uint32_t nowMs);
  void Drag(float x);
  void Release(float x, float y, uint32_t nowMs);
  void Update(float dt);
  void GoToPage(uint32_t page, bool immediate);
  void JumpToPage(uint32_t page);
  // At rest on the page, no sound.
  void RestOn(uint32_t page);

 private:
  void Sound(uint32_t fileId);
};
