// Keyboard focus and key dispatch: the focus frame, modal frames, key
// registrations (hot keys), the key remap table, and the routing of the
// event context's key, character and input-method events to frames.
// UI thread only.
//
// A key press is remembered until its release, so the release reaches
// exactly the frame that got the press, with the code it was sent, however
// focus, registrations or the remap table change in between.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---------------------------------------------------------------------------
// Codes, flags and messages

// Codes 0 to 116 are the OS layer's keys; others are command codes that
// only the remap table produces.
constexpr uint32_t KEY_NUM_KEYS = 117;
// A registration for every typed character.
constexpr uint32_t KEY_ANY = 0xFFFFFFFF;

enum : uint32_t {
  KEY_FLAG_PRIORITY = 0x1,        // beats the focus frame
  KEY_FLAG_ALT = 0x2,             // Alt must be down
  KEY_FLAG_ANY_MODIFIERS = 0x4,   // any modifiers; loses to an exact match
  KEY_FLAG_CTRL = 0x8,            // Ctrl must be down
  KEY_FLAG_REPEAT = 0x10,         // also gets auto-repeats
  KEY_FLAG_SHIFT = 0x20,          // Shift must be down
  KEY_FLAG_REGISTERED = 0x40,     // set on every per-key registration
};

// The flags word of key and character messages for an auto-repeat (and of
// every release).
constexpr uint32_t KEY_REPEAT_WORD = 0x4000;

enum : uint32_t {
  FRAME_MSG_CHAR = 3,                    // FrameCharRec
  FRAME_MSG_IME_CANDIDATES_OPEN = 22,    // FrameImeListRec of a changed list: to an open window
  FRAME_MSG_IME_CANDIDATES_CLOSE = 23,   // param null
  FRAME_MSG_IME_CANDIDATES_CHANGE = 24,  // FrameImeListRec of an opened list: opens the window
  FRAME_MSG_IME_STATE = 25,              // FrameImeStateRec
  FRAME_MSG_IME_READING_HIDE = 26,       // param null
  FRAME_MSG_IME_READING = 27,            // FrameImeReadingRec
  FRAME_MSG_IME_EVENT = 28,              // FrameImeEventRec
  FRAME_MSG_IME_COMPOSITION = 29,        // FrameImeCompositionRec
  FRAME_MSG_KEY_DOWN = 30,               // FrameKeyRec
  FRAME_MSG_KEY_UP = 32,                 // FrameKeyRec
};

struct FrameKeyRec {
  uint32_t key;  // as dispatched (for a release: as dispatched at the press)
  uint32_t flags;
  uint32_t modifiers;  // bit 0 Alt, 1 Ctrl, 2 Shift
};

struct FrameCharRec {
  uint16_t ch;
  uint32_t flags;
  uint32_t modifiers;
};

// Head: vertical, count, horizontal reading, selection (~0 for none), page
// start, page size, strings that follow, their byte count.
struct FrameImeListRec {
  uint32_t head[8];
  const void *data;  // what follows the head in the event
};

struct FrameImeStateRec {
  uint32_t status;
  uint32_t mode;
};

// Head: horizontal, count, error index (~0 for none), byte count; then one
// {unit, 0} slot per character.
struct FrameImeReadingRec {
  uint32_t head[4];
  const void *data;
};

struct FrameImeEventRec {
  uint32_t words[3];
};

// A clause of the composition: {u32 min, u32 max, u32 attribute}.
constexpr uint32_t FRAME_IME_CLAUSE_BYTES = 12;

struct FrameImeCompositionRec {
  uint32_t words[5];
  const char16_t *text;
  uint32_t length;       // characters
  const void *clauses;   // clauseCount clauses; null when clauseCount is 0
  uint32_t clauseCount;
};

// ---------------------------------------------------------------------------
// Focus

// frame 0: no focus. A frame that is not visible does not take it.
void FrameSetFocus(uint32_t frame);
uint32_t FrameGetFocus();

// ---------------------------------------------------------------------------
// Registrations

void FrameRegisterKey(uint32_t frame, uint32_t key, uint32_t flags);
// Every typed character; replaces the frame's earlier one.
void FrameRegisterAnyKey(uint32_t frame, uint32_t flags);
// Removes the frame's registrations of key whose flags, less
// KEY_FLAG_REGISTERED, equal flags.
void FrameUnregisterKey(uint32_t frame, uint32_t key, uint32_t flags);
void FrameUnregisterAllKeys(uint32_t frame);

// The frame gets FRAME_MSG_KEY_UP {key} when key, now held, is released;
// replaces the frame's oldest press still held. Nothing when key is not held.
void FrameExpectKeyRelease(uint32_t frame, uint32_t key);
// Drops the frame's oldest press still held: its release goes nowhere.
void FrameForgetKeyRelease(uint32_t frame);

// ---------------------------------------------------------------------------
// Remap table: entry i the code that OS key i also stands for.

// count must be KEY_NUM_KEYS; broadcasts FRAME_MSG_KEY_REMAP.
void FrameSetKeyRemapTable(uint32_t count, const uint32_t *table);
void FrameGetKeyRemapTable(uint32_t count, uint32_t *table);
// From *enumIndex on: the next OS key whose entry is key; false at the end.
bool FrameEnumKeyRemap(uint32_t key, uint32_t *enumIndex, uint32_t *osKey);

// ---------------------------------------------------------------------------
// Input state

// The event layer's tracked state; key < KEY_NUM_KEYS.
bool FrameIsKeyDown(uint32_t key);
// The OS input layer's state now (Caps Lock: its toggle).
bool FrameIsOsKeyDown(uint32_t key);
