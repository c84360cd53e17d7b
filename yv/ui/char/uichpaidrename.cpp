// The confirmed rename: the player retypes the old name before the accept
// button works, and answers a last question before the request goes out.
#include <cstring>
#include <iterator>

#include "base/rtl/str.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "net/gamelib/gmname.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/char/uichrename.h"
#include "yv/ui/char/uichrename_internal.h"
#include "yv/ui/controls/uictl.h"

namespace {

// CHILD_CONFIRM is the box for the old name typed again, CHILD_ENTRY the one for the new name. The
// plain rename dialog numbers its children differently: there 4 is the new name.
enum : int32_t {
  CHILD_CONFIRM = 4,
  CHILD_ENTRY = 5,
  CHILD_PROMPT = 6,
  CHILD_WARNING = 7,
  CHILD_NEW_LABEL = 8,
  CHILD_CONFIRM_LABEL = 10,
  CHILD_CONFIRM_STATE = 12,
  CHILD_QUESTION = 13,
};

// The texts and the two edit boxes from the top down.
const CharDialogLine LINES[] = {
    {CHILD_PROMPT, 276},        {CHILD_CONFIRM_LABEL, 276}, {CHILD_WARNING, 276},
    {CHILD_CONFIRM, 276},       {CHILD_CONFIRM_STATE, 276}, {CHILD_NEW_LABEL, 276},
    {CHILD_ENTRY, 276},
};

uint32_t MakeText(uint32_t parent, uint32_t style, int32_t code, uint32_t textId) {
  uint32_t text = FrameCreate(parent, style, code, CtlTextProc, nullptr, nullptr);
  CtlTextSetCodedText(text, TextEncodeId(textId));
  return text;
}

// Supplies the children, the layout and the rule for the accept button; the base class does the
// sending. Send calls Request here, and the base's OnNetEvent takes the answer, then closes the
// dialog or shows the error.
class CCharPaidRename : public CCharRenameBase {
public:
  void OnCreate(void *createParam) override {
    // Comes first, because the prompt text and Update both read the old name.
    TakeOldName(createParam);
    // OnNetEvent drops events of any other kind, so this has to match the request that Request
    // makes.
    m_eventCode = GC_KIND_RENAME_CHARACTER_PAID;
    m_errorKind = GC_KIND_RENAME_CHARACTER_PAID;
    uint32_t f = m_frameId;
    CharRenameMakeButton(f, 0x222300, RENAME_CHILD_CANCEL, 444);
    CharRenameMakeButton(f, 0x224300, RENAME_CHILD_ACCEPT, 445);
    MakeText(f, 0x300, CHILD_WARNING, 87531);
    uint32_t confirm = FrameCreate(f, 0x2c300, CHILD_CONFIRM, UiCtlEditProc, nullptr, nullptr);
    FrameSetFocus(confirm);
    MakeText(f, 0x300, CHILD_NEW_LABEL, 87532);
    FrameCreate(f, 0x300, CHILD_ENTRY, UiCtlEditProc, nullptr, nullptr);
    uint32_t prompt = FrameCreate(f, 0x300, CHILD_PROMPT, CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(prompt, TextEncodeIdArgs(87530, 7, m_oldCharacterName, 0));
    MakeText(f, 0x20300, CHILD_CONFIRM_LABEL, 87734);
    MakeText(f, 0x20300, CHILD_CONFIRM_STATE, 87532);
    // Runs once the children exist. The new name is still empty, so the accept button starts out
    // disabled.
    Update();
    FrameRegisterMessage(f, FRAME_MSG_RAW_EVENT);
  }
  void OnLayout(const FrameLayoutRec *layout) override {
    if (layout->clientWidth == 0 || layout->clientHeight == 0)
      return;
    FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
    // The margins shrink with each line placed, and the buttons then get what is left, so the
    // lines must go first.
    CharDialogPlaceLines(m_frameId, &margins, LINES, std::size(LINES));
    CharDialogPlaceButtons(m_frameId, &margins, RENAME_CHILD_CANCEL, RENAME_CHILD_ACCEPT, 100);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    CharDialogMeasure(m_frameId, measure, LINES, std::size(LINES), RENAME_CHILD_ACCEPT);
  }
  void OnEnable(uintptr_t enabled) override {
    // Update reads the frame's enabled state for the buttons. The new-name box is switched here,
    // so that it can't be edited away from the name Send has stored while the answer is awaited.
    Update();
    FrameEnable(FrameGetChild(m_frameId, CHILD_ENTRY), enabled != 0);
  }
  void OnChildNotify(const FrameNotifyRec *notify) override {
    switch (notify->childCode) {
      case RENAME_CHILD_CANCEL:
        if (notify->notifyId == 6) {
          // Copied because the parent's handler may destroy this dialog, and m_frameId must not be
          // read after that. FrameIsValid then tells whether there is still a frame to destroy.
          uint32_t frame = m_frameId;
          FrameNotifyParent(frame, 7, nullptr, nullptr);
          if (FrameIsValid(frame))
            FrameDestroy(frame);
        }
        break;
      case RENAME_CHILD_ACCEPT:
        // The question box is its own guard: as long as that child exists, pressing accept again
        // opens no second one.
        if (notify->notifyId == 6 && !FrameGetChild(m_frameId, CHILD_QUESTION)) {
          uint32_t box = FrameCreate(m_frameId, 0x254000, CHILD_QUESTION, DlgMsgProc, nullptr,
                                     nullptr);
          FrameAddClass(box, UiCtlDlgProc, 0);
          DlgMsgSetText(box, TextEncodeId(87755));
          DlgMsgSetYesText(box, TextEncodeId(25));
          DlgMsgSetNoText(box, TextEncodeId(26));
        }
        break;
      case CHILD_QUESTION:
        // Any other answer sends nothing. Send reads the new name from its box at this point, not
        // when accept was pressed.
        if (notify->notifyId == DLG_MSG_NOTIFY_YES)
          Send(CHILD_ENTRY);
        break;
      // The accept button depends on both boxes, so a change in either one has to run Update.
      case CHILD_CONFIRM:
      case CHILD_ENTRY:
        if (notify->notifyId == 6)
          Update();
        break;
    }
  }

protected:
  void Request(const char16_t *oldName, const char16_t *newName) override {
    UiCharHostGet()->renameCharacterConfirmed(oldName, newName);
  }
  void Update() override {
    bool enabled = FrameIsEnabled(m_frameId);
    // Zeroed, so that a lookup that finds no confirm box counts as nothing typed.
    char16_t typed[GC_CHARACTER_CHARS] = {};
    if (uint32_t confirm = FrameGetChild(m_frameId, CHILD_CONFIRM))
      CtlEditGetText(confirm, GC_CHARACTER_CHARS, typed);
    // Only the typed text is normalized; the stored old name is compared as it is.
    GmNameNormalize(typed);
    bool confirmed = !StrCmp(typed, m_oldCharacterName);
    if (uint32_t state = FrameGetChild(m_frameId, CHILD_CONFIRM_STATE))
      CtlTextSetCodedText(state, TextEncodeId(confirmed ? 87736 : 87735));
    char16_t name[GC_CHARACTER_CHARS];
    GetNewName(CHILD_ENTRY, name);
    FrameEnable(FrameGetChild(m_frameId, RENAME_CHILD_CANCEL), enabled);
    // Needs four things at once: an enabled dialog, a new name that is not empty, one that differs
    // from the old name, and the old name retyped. The cancel button needs only the first.
    FrameEnable(FrameGetChild(m_frameId, RENAME_CHILD_ACCEPT),
                enabled && name[0] && StrCmp(name, m_oldCharacterName) && confirmed);
  }
};

}  // namespace

int32_t CharPaidRenameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CCharPaidRename>(hdr, param, extra);
}
