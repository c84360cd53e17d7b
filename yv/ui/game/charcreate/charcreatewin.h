// The character-creation window: the root of the six-step wizard (chapter,
// profession, sex, appearance, body, name) in which the player builds a new
// character against the preview server. It owns the wizard's context,
// shows the pages of the current state, offers Back, Next, Cancel and
// Create and a clickable bar of the states, sends the create request
// (mission message 138) and hands the result to the UI shell.
//
// The UI shell creates it as its child 3 (style 0x80, z order 1) with a
// CharCreateWinCreate. Notifications to the parent: 6 give up after a failed
// final step, 7 cancelled by the player, 8 created (a: UiCharacterRecord *).
// UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

struct CharCreateWinCreate {
  uint32_t isPvp;
  uint32_t sceneFrame;  // the pre-game scene, which shows the preview character
};

int32_t CharCreateWinProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The state bar (child 9) and one of its tabs.
int32_t CharCreateStateBarProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t CharCreateStateTabProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The camera help of the name state (child 2).
int32_t CharCreateCameraHelpProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Children of the window; the child code is the row of its table.
enum : int32_t {
  CHAR_CREATE_CHILD_APPEARANCE = 0,
  CHAR_CREATE_CHILD_BODY_SCALE = 1,
  CHAR_CREATE_CHILD_CAMERA_HELP = 2,
  CHAR_CREATE_CHILD_CHAPTER = 3,
  CHAR_CREATE_CHILD_DOLL = 4,
  CHAR_CREATE_CHILD_ITEM_COLOR = 5,
  CHAR_CREATE_CHILD_NAME = 6,
  CHAR_CREATE_CHILD_PROFESSION = 7,
  CHAR_CREATE_CHILD_SEX = 8,
  CHAR_CREATE_CHILD_STATE = 9,
  CHAR_CREATE_CHILD_CANCEL = 10,
  CHAR_CREATE_CHILD_CREATE = 11,
  CHAR_CREATE_CHILD_NEXT = 12,
  CHAR_CREATE_CHILD_PREV = 13,
  CHAR_CREATE_CHILD_TITLE = 14,
  CHAR_CREATE_CHILDREN = 15,
  CHAR_CREATE_CHILD_NET_WAIT = 16,
  CHAR_CREATE_CHILD_REFUSED = 17,    // error box of a refused creation
  CHAR_CREATE_CHILD_PLAY_ERROR = 18, // error box of the final step
};

enum : uint32_t {
  CHAR_CREATE_NOTIFY_GIVE_UP = 6,
  CHAR_CREATE_NOTIFY_CANCELLED = 7,
  CHAR_CREATE_NOTIFY_CREATED = 8,

  // Queries (extra: uint32_t *out).
  CHAR_CREATE_MSG_IS_CANCELLED = 0x10000167,
  CHAR_CREATE_MSG_IS_FINISHING = 0x10000168,

  // Art of the window and the chooser (tools/charcreategen.py).
  CHAR_CREATE_ART_TAB = 176820,          // 64 x 64: four 32 x 32 tab images
  CHAR_CREATE_ART_CAMERA_HELP = 176821,  // 64 x 128
  CHAR_CREATE_ART_CARD_WORLD = 176822,   // the chooser's cards
  CHAR_CREATE_ART_CARD_PVP = 176823,

  CHAR_CREATE_NAME_CHARS = 20,
  NET_CHARACTER_SUMMARY_MAX = 64,
  // Bytes of mission message 138's record: name, appearance word, 0.
  CHAR_CREATE_REQUEST_BYTES = 48,
};

// What the window hands the shell with notification 8.
struct CharCreateResult {
  uint32_t id[4];
  char16_t name[CHAR_CREATE_NAME_CHARS];
  uint32_t value;
  uint32_t summaryBytes;  // at most NET_CHARACTER_SUMMARY_MAX
  uint8_t summary[NET_CHARACTER_SUMMARY_MAX];
};

// Mission message 138's record for a name and appearance word: the name in
// 20 UTF-16 code units (little-endian, zero-filled), the word, then 0.
void CharCreateEncodeRequest(const char16_t *name, uint32_t appearance,
                             uint8_t out[CHAR_CREATE_REQUEST_BYTES]);

// The "SlotOrder" bytes after a new character: `order` is the stored order
// (byte i: display position + 1 of the i-th kept character in name order),
// `keptNames` the names of the account's visible characters, `newName` the
// new character's, `slot` its display position. A stored order that does
// not fit the kept characters is repaired first. False (out untouched)
// when the slot has no byte value (-1 or above 254).
bool CharCreateBuildSlotOrder(const uint8_t *order, uint32_t orderBytes,
                              const char16_t *const *keptNames, uint32_t keptCount,
                              const char16_t *newName, uint32_t slot, TArray<uint8_t> *out);

// ---- Seam ----------------------------------------------------------------
// The page procedures (charcreatepages.h) and what the window reaches
// beyond its own library. The defaults are the real entries; tests replace
// members (null members keep the defaults).
struct CharCreateWinHost {
  FrameProc pages[CHAR_CREATE_CHILDREN];  // by child code; only page rows are read
  FrameProc buttonProc;                   // the game-skinned button
  FrameProc panelProc;                    // the shell's panel background
  void (*sendCreate)(const uint8_t record[CHAR_CREATE_REQUEST_BYTES]);  // mission message 138
  bool (*summaryByIndex)(uint32_t index, void *summary);  // GcGetCharacterSummaryByIndex
  void (*selectCharacter)(const char16_t *name);          // GcSelectCharacter
  uint32_t (*createValue)();                              // CharCliGetCreateValue
  void (*playSound)(uint32_t sound);                      // the UI's click
  uint32_t (*netWait)(uint32_t parent, int32_t code);     // the network-wait dialog
  // Error boxes: a refused creation (code, name) and a failed final step.
  uint32_t (*refusedBox)(uint32_t parent, int32_t code, uint32_t error, const char16_t *name);
  uint32_t (*resultBox)(uint32_t parent, int32_t code, uint32_t kind, uint32_t result);
};
const CharCreateWinHost *CharCreateWinSetHost(const CharCreateWinHost *host);
// The real entries, which null restores (start-up installs them).
const CharCreateWinHost *CharCreateWinDefaultHost();
// The UI's click, through the host (the state bar's tabs use it too).
void CharCreateWinPlayClick();
