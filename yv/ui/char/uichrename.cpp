/*
 * Provides the layout helpers and the request handling that the rename dialogs share, followed by
 * the plain dialog. Send reads the entry box, marks the request pending, disables the dialog and
 * calls the derived class's Request; OnNetEvent later matches the answer against the stored names
 * and closes the dialog or shows an error. A derived class has to take the old name, set
 * m_eventCode and register for raw events when it is created, or no answer would be recognized.
 */
#include "yv/ui/char/uichrename.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/byteorder.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/char/uichrename_internal.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uinetwait.h"
#include "yv/ui/uierror.h"

// ---------------------------------------------------------------------------
// Shared

uint32_t CharRenameMakeButton(uint32_t parent, uint32_t style, int32_t code, uint32_t textId) {
  uint32_t button = FrameCreate(parent, style, code, UiCtlBtnProc, nullptr, nullptr);
  CtlBtnSetCodedText(button, TextEncodeId(textId));
  return button;
}

// Puts both buttons in one row from the right edge: the first is outermost and the second goes in
// the room left beside it. The margins are then restored and only the taller height comes off the
// bottom, so heights of 24 and 28 take 28 and not 52.
void CharDialogPlaceButtons(uint32_t dialog, FrameRect *margins, int32_t first, int32_t second,
                            float width) {
  const uint32_t BUTTON_PLACE = 137;  // bottom, right, use width
  FrameRect saved = *margins;
  float tallest = 0;
  for (int32_t code : {first, second}) {
    uint32_t button = FrameGetChild(dialog, code);
    if (!button)
      continue;
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED, width, 0, 0, 0, 0, 0};
    FrameMarginsPlace(button, BUTTON_PLACE, margins, &params);
    tallest = std::max(tallest, params.outHeight);
  }
  *margins = saved;
  FrameMarginsShrink(tallest, FRAME_MARGINS_BOTTOM, margins);
}

// The order of the array is the order on screen. Every line, the last included, is followed by a
// gap of one font height, which also keeps the text off the buttons.
void CharDialogPlaceLines(uint32_t dialog, FrameRect *margins, const CharDialogLine *lines,
                          uint32_t count) {
  const float gap = FrameGetFontHeight(dialog);
  for (uint32_t i = 0; i < count; ++i) {
    FrameMarginsPlace(FrameGetChild(dialog, lines[i].child), lines[i].flags, margins, nullptr);
    FrameMarginsShrink(gap, FRAME_MARGINS_TOP, margins);
  }
}

// Repeats the steps of CharDialogPlaceLines with the same flags and gaps, so a change to one needs
// the same change in the other, or the dialog's height no longer fits its content.
void CharDialogMeasure(uint32_t dialog, const FrameMeasureRec *measure,
                       const CharDialogLine *lines, uint32_t count, int32_t accept) {
  const float width = std::min(measure->availWidth, CHAR_DIALOG_WIDTH_MAX);
  const float gap = FrameGetFontHeight(dialog);
  FrameRect margins = {0, 0, width, measure->availHeight};
  FramePoint needed = {0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    FrameMarginsMeasure(FrameGetChild(dialog, lines[i].child), lines[i].flags, &margins, &needed,
                        nullptr);
    FrameMarginsReserve(gap, FRAME_MARGINS_TOP, &margins, &needed);
  }
  FramePoint button = {0, 0};
  // One button stands for the whole row, since the two sit side by side.
  if (uint32_t b = FrameGetChild(dialog, accept))
    FrameMeasure(&button, b, {width, measure->availHeight});
  // The capped available width, not that of the widest line.
  measure->desired->x = width;
  measure->desired->y = needed.y + button.y;
}

void CCharRenameBase::TakeOldName(void *createParam) {
  ASSERT_MSG(createParam, "msg.createParam");
  // The parameter points to a pointer to the name, not to the characters, so both levels are
  // checked. The copy lets the caller's string go away after creation.
  const char16_t *name = *(const char16_t *const *)createParam;
  ASSERT_MSG(name, "msg.createParam");
  StrCopy(m_oldCharacterName, name, GC_CHARACTER_CHARS);
}

void CCharRenameBase::GetNewName(uint32_t entry, char16_t out[GC_CHARACTER_CHARS]) const {
  // Set first, so that a missing entry box gives an empty name, which Send and both Update methods
  // refuse.
  out[0] = 0;
  uint32_t frame = FrameGetChild(m_frameId, (int32_t)entry);
  if (frame)
    CtlEditGetText(frame, GC_CHARACTER_CHARS, out);
}

void CCharRenameBase::Send(uint32_t entry) {
  // One request at a time: the dialog stays disabled until the answer.
  if (m_pending)
    return;
  // Kept in the member, because OnNetEvent compares the answer with it.
  GetNewName(entry, m_newCharacterName);
  if (!m_newCharacterName[0])
    return;
  // Set before Request runs, so that an answer arriving during that call would already be
  // accepted.
  m_pending = true;
  FrameEnable(m_frameId, false);
  // OnNetEvent finds this child by its code and destroys it when the answer is in.
  FrameCreate(m_frameId, 0, RENAME_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
  Request(m_oldCharacterName, m_newCharacterName);
}

void CCharRenameBase::OnNetEvent(const FrameRawEventRec *event) {
  uint32_t kind, bytes;
  const uint8_t *block;
  // The order matters: kind, block and bytes have no values until UiCharClientEvent has filled
  // them, so kind can only be tested after it.
  if (!m_pending || !UiCharClientEvent(event, &kind, &block, &bytes) || kind != m_eventCode)
    return;
  // The answer comes from outside: a short block, or one for another
  // rename, is not ours.
  if (bytes < RENAME_EVENT_BYTES)
    return;
  char16_t oldName[GC_CHARACTER_CHARS], newName[GC_CHARACTER_CHARS];
  for (uint32_t i = 0; i < GC_CHARACTER_CHARS; ++i) {
    // Names are little-endian 16-bit units, so unit 3 of the new name starts at RENAME_EVENT_NEW +
    // 6.
    newName[i] = ByteGetLe16(block + RENAME_EVENT_NEW + 2 * i);
    oldName[i] = ByteGetLe16(block + RENAME_EVENT_OLD + 2 * i);
  }
  // The block need not hold a terminator; forcing one keeps StrCmp inside the arrays.
  newName[GC_CHARACTER_CHARS - 1] = oldName[GC_CHARACTER_CHARS - 1] = 0;
  if (StrCmp(m_oldCharacterName, oldName) || StrCmp(m_newCharacterName, newName))
    return;

  // From here on a repeated answer is ignored, and the player may send again.
  m_pending = false;
  uint32_t result = ByteGetLe32(block);
  FrameDestroy(FrameGetChild(m_frameId, RENAME_CHILD_WAIT));
  FrameEnable(m_frameId, true);
  // Three outcomes: 0 reports the names to the parent and closes the dialog, 1 just leaves it open
  // and enabled again, and any other code opens the error box.
  if (result == 0) {
    // The parent's handler may destroy this dialog while it still reads the names, so it gets a
    // copy on the stack instead of the members.
    CharRenameResult done;
    memcpy(done.oldName, m_oldCharacterName, sizeof(done.oldName));
    memcpy(done.newName, m_newCharacterName, sizeof(done.newName));
    // Kept locally for the same reason: the object may be gone once the parent has been told.
    uint32_t frame = m_frameId;
    FrameNotifyParent(frame, 6, &done, nullptr);
    if (FrameIsValid(frame))
      FrameDestroy(frame);
  } else if (result != 1) {
    UiErrorReply reply = {};
    reply.code = result;
    UiErrorBoxCreateForError(m_frameId, RENAME_CHILD_ERROR, m_errorKind, reply);
  }
}

// ---------------------------------------------------------------------------
// The plain rename dialog

namespace {

enum : int32_t {
  CHILD_ENTRY = 4,
  CHILD_PROMPT = 5,
};
constexpr uint32_t LINE_PLACE = 276;  // top, fill width, use height

// The accept button sends at once here. The base class calls back into Request for the host
// function to use.
class CCharRename : public CCharRenameBase {
public:
  void OnCreate(void *createParam) override {
    TakeOldName(createParam);
    m_eventCode = GC_KIND_RENAME_CHARACTER;
    m_errorKind = GC_KIND_RENAME_CHARACTER;
    CharRenameMakeButton(m_frameId, 0x222300, RENAME_CHILD_CANCEL, 444);
    CharRenameMakeButton(m_frameId, 0x224300, RENAME_CHILD_ACCEPT, 445);
    uint32_t entry = FrameCreate(m_frameId, 0x300, CHILD_ENTRY, UiCtlEditProc, nullptr, nullptr);
    FrameSetFocus(entry);
    uint32_t prompt = FrameCreate(m_frameId, 0x300, CHILD_PROMPT, CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(prompt, TextEncodeIdArgs(446, 7, m_oldCharacterName, 0));
    // The answer arrives as a raw event, which the dialog has to register for.
    FrameRegisterMessage(m_frameId, FRAME_MSG_RAW_EVENT);
    // Comes last, when the buttons and the entry exist; with nothing typed yet, accept starts out
    // disabled.
    Update();
  }
  void OnEnable(uintptr_t enabled) override {
    Update();
    // Locked together with the dialog, so that the text stays the name that was sent while the
    // answer is awaited.
    FrameEnable(FrameGetChild(m_frameId, CHILD_ENTRY), enabled != 0);
  }
  void OnLayout(const FrameLayoutRec *layout) override {
    if (layout->clientWidth == 0 || layout->clientHeight == 0)
      return;
    FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
    // Prompt, one gap, entry, then the buttons from the bottom. OnMeasure adds up the same pieces
    // in the same order, so the two have to change together.
    FrameMarginsPlace(FrameGetChild(m_frameId, CHILD_PROMPT), LINE_PLACE, &margins, nullptr);
    FrameMarginsShrink(FrameGetFontHeight(m_frameId), FRAME_MARGINS_TOP, &margins);
    FrameMarginsPlace(FrameGetChild(m_frameId, CHILD_ENTRY), LINE_PLACE, &margins, nullptr);
    CharDialogPlaceButtons(m_frameId, &margins, RENAME_CHILD_CANCEL, RENAME_CHILD_ACCEPT, 100);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    float width = std::min(measure->availWidth, CHAR_DIALOG_WIDTH_MAX);
    FrameRect margins = {0, 0, width, measure->availHeight};
    FramePoint needed = {0, 0};
    FrameMarginsMeasure(FrameGetChild(m_frameId, CHILD_PROMPT), LINE_PLACE, &margins, &needed,
                        nullptr);
    // The only gap: unlike CharDialogMeasure, nothing is reserved between the entry and the
    // buttons, because OnLayout leaves no space there either.
    FrameMarginsReserve(FrameGetFontHeight(m_frameId), FRAME_MARGINS_TOP, &margins, &needed);
    FrameMarginsMeasure(FrameGetChild(m_frameId, CHILD_ENTRY), LINE_PLACE, &margins, &needed,
                        nullptr);
    FramePoint button = {0, 0};
    if (uint32_t accept = FrameGetChild(m_frameId, RENAME_CHILD_ACCEPT))
      FrameMeasure(&button, accept, {width, measure->availHeight});
    measure->desired->x = width;
    measure->desired->y = needed.y + button.y;
  }
  void OnChildNotify(const FrameNotifyRec *notify) override {
    if (notify->notifyId != 6)
      return;
    switch (notify->childCode) {
      case RENAME_CHILD_CANCEL: {
        // Telling the parent may already destroy the dialog, so the id is copied and checked
        // before it is used again.
        uint32_t frame = m_frameId;
        FrameNotifyParent(frame, 7, nullptr, nullptr);
        if (FrameIsValid(frame))
          FrameDestroy(frame);
        break;
      }
      case RENAME_CHILD_ACCEPT:
        Send(CHILD_ENTRY);
        break;
      case CHILD_ENTRY:
        Update();
        break;
    }
  }

protected:
  void Request(const char16_t *oldName, const char16_t *newName) override {
    UiCharHostGet()->renameCharacter(oldName, newName);
  }
  void Update() override {
    bool enabled = FrameIsEnabled(m_frameId);
    FrameEnable(FrameGetChild(m_frameId, RENAME_CHILD_CANCEL), enabled);
    char16_t name[GC_CHARACTER_CHARS];
    GetNewName(CHILD_ENTRY, name);
    // StrCmp gives 0 for equal strings, so typing the old name again leaves the button disabled,
    // just as an empty box does.
    FrameEnable(FrameGetChild(m_frameId, RENAME_CHILD_ACCEPT),
                enabled && name[0] && StrCmp(name, m_oldCharacterName));
  }
};

}  // namespace

int32_t CharRenameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CCharRename>(hdr, param, extra);
}
