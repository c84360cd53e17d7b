// The key layer's share of the frame record and its hooks in the frame
// core. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/list.h"

struct Frame;

// One record type for three uses: a per-key registration, a KEY_ANY
// registration, and a press sent to a frame and not yet released (key the
// code the frame was sent, flags those of the registration that won).
struct KeyRegistration {
  uint32_t key = 0;
  uint32_t flags = 0;
  Frame *frame = nullptr;
  TLink<KeyRegistration> m_frameLink;  // in the frame's list
  TLink<KeyRegistration> m_keyLink;    // in a key's list or the KEY_ANY list
};

// Held by every frame record.
struct FrameKeyPart {
  TList<KeyRegistration> m_dispatchList;  // presses not yet released
  TList<KeyRegistration> m_registerList;  // registrations, KEY_ANY too

  FrameKeyPart();
  ~FrameKeyPart();
};

// Hooks of the frame core: after the classes were built; on every change
// of the state word; after the classes got FRAME_MSG_DESTROY.
void FrameKeyOnCreate(Frame *frame);
void FrameKeyOnStateChange(Frame *frame, uint32_t newState, uint32_t changed);
void FrameKeyOnDestroy(Frame *frame);

// Whether the frame may get keys now: shown, enabled, and inside the top
// modal frame (the focus frame always may).
bool FrameKeyCanReceive(const Frame *frame);
uint32_t FrameKeyGetImeState();

// The event handlers, registered with the frame system's.
void FrameKeyRegisterHandlers();
void FrameKeyUnregisterHandlers();
// The input-method status event; the frame system broadcasts the change.
void FrameKeyOnImeStatus(uint32_t x, uint32_t status, uint32_t mode);

// The mouse layer's Escape handling: true when it took the key (a drag
// cancelled or an ephemeral frame destroyed). Null: nothing takes it.
typedef bool (*FrameKeyEscapeProc)(uint32_t key);
void FrameKeySetEscapeProc(FrameKeyEscapeProc proc);
