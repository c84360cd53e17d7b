// What the two rename dialogs share: the old name, the request that runs
// one at a time, and the answer from the login client.
#pragma once

#include <cstdint>

#include "engine/frame/frplace.h"
#include "yv/ui/char/uichrename.h"
#include "yv/ui/uiwindow.h"

class CCharRenameBase : public CUiWindow {
public:
  void OnNetEvent(const FrameRawEventRec *event) override;

protected:
  // Copies the old name from the create argument (a pointer to a pointer).
  void TakeOldName(void *createParam);
  // The entry's name (at most 19 characters); empty when it holds none.
  void GetNewName(uint32_t entry, char16_t out[GC_CHARACTER_CHARS]) const;
  // Disables the dialog, shows the wait and sends the request once.
  void Send(uint32_t entry);
  virtual void Request(const char16_t *oldName, const char16_t *newName) = 0;
  virtual void Update() = 0;

  uint32_t m_eventCode = 0;  // the login client's answer to wait for
  uint32_t m_errorKind = 0;
  char16_t m_oldCharacterName[GC_CHARACTER_CHARS] = {};
  char16_t m_newCharacterName[GC_CHARACTER_CHARS] = {};
  bool m_pending = false;
};

enum : int32_t {
  RENAME_CHILD_CANCEL = 0,
  RENAME_CHILD_ACCEPT = 1,
  RENAME_CHILD_WAIT = 2,
  RENAME_CHILD_ERROR = 3,
};

// The answer of both rename requests: result, new name, old name.
enum : uint32_t {
  RENAME_EVENT_BYTES = 84,
  RENAME_EVENT_NEW = 4,
  RENAME_EVENT_OLD = 44,
};

// The two buttons side by side along the bottom of the margins (first,
// then second), each `width` wide; the margins then shrink from the bottom
// by the taller one.
void CharDialogPlaceButtons(uint32_t dialog, FrameRect *margins, int32_t first, int32_t second,
                            float width);

constexpr float CHAR_DIALOG_WIDTH_MAX = 450;

// One line of a confirm-by-name dialog: a child and its placement flags.
struct CharDialogLine {
  int32_t child;
  uint32_t flags;
};
// The lines from the top of the margins down, a gap of the font's height
// after each.
void CharDialogPlaceLines(uint32_t dialog, FrameRect *margins, const CharDialogLine *lines,
                          uint32_t count);
// What a confirm-by-name dialog asks for: at most 450 wide, as tall as
// its lines with their gaps and the accept button under them.
void CharDialogMeasure(uint32_t dialog, const FrameMeasureRec *measure,
                       const CharDialogLine *lines, uint32_t count, int32_t accept);

// A skinned dialog button with a text.
uint32_t CharRenameMakeButton(uint32_t parent, uint32_t style, int32_t code, uint32_t textId);
