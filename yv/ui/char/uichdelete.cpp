#include "yv/ui/char/uichdelete.h"

#include <iterator>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "net/gamelib/gmname.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/char/uichrename_internal.h"
#include "yv/ui/controls/uictl.h"

namespace {

enum : int32_t {
  CHILD_PROMPT = 0,
  CHILD_EDIT = 1,
  CHILD_DELETE = 2,
  CHILD_CANCEL = 3,
};

// The name's prompt, then the edit box the player types it into.
const CharDialogLine LINES[] = {{CHILD_PROMPT, 276}, {CHILD_EDIT, 304}};

void Finish(uint32_t frame, uint32_t notifyId, void *a) {
  FrameNotifyParent(frame, notifyId, a, nullptr);
  if (FrameIsValid(frame))
    FrameDestroy(frame);
}

}  // namespace

int32_t CharDeleteProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefProc);
    case FRAME_MSG_CREATE: {
      const void *createParam = param ? *(void *const *)param : nullptr;
      ASSERT_MSG(createParam, "msg.createParam");
      ASSERT_MSG(!*hdr->param, "!*hdr.param");
      const char16_t *name = *(const char16_t *const *)createParam;
      ASSERT_MSG(name, "msg.createParam");
      auto *copy = (char16_t *)MEM_ALLOC(GC_CHARACTER_CHARS * sizeof(char16_t), 0);
      StrCopy(copy, name, GC_CHARACTER_CHARS);
      *hdr->param = copy;
      int32_t result = FrameDefProc(hdr, param, extra);
      FrameSetTextStyle(frame, 8);
      uint32_t prompt = FrameCreate(frame, 0x300, CHILD_PROMPT, CtlTextProc, nullptr, nullptr);
      CtlTextSetCodedText(prompt, TextEncodeIdArgs(469, 7, copy, 0));
      uint32_t edit = FrameCreate(frame, 0x2c300, CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
      FrameSetFocus(edit);
      uint32_t accept = CharRenameMakeButton(frame, 0x24300, CHILD_DELETE, 448);
      FrameEnable(accept, false);
      CharRenameMakeButton(frame, 0x22300, CHILD_CANCEL, 24);
      return result;
    }
    case FRAME_MSG_LAYOUT: {
      const FrameLayoutRec *layout = (const FrameLayoutRec *)param;
      if (layout->clientWidth == 0 || layout->clientHeight == 0)
        break;
      FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
      CharDialogPlaceLines(frame, &margins, LINES, std::size(LINES));
      CharDialogPlaceButtons(frame, &margins, CHILD_CANCEL, CHILD_DELETE, 120);
      break;
    }
    case FRAME_MSG_MEASURE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      CharDialogMeasure(frame, (const FrameMeasureRec *)param, LINES, std::size(LINES),
                        CHILD_DELETE);
      return result;
    }
    case FRAME_MSG_DESTROY:
      if (hdr->param && *hdr->param) {
        MemFree(*hdr->param);
        *hdr->param = nullptr;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      const FrameNotifyRec *notify = (const FrameNotifyRec *)param;
      ASSERT_MSG(hdr->param && *hdr->param, "ptr");
      char16_t *name = (char16_t *)*hdr->param;
      if (notify->notifyId != 6)
        break;
      if (notify->childCode == CHILD_EDIT) {
        // Typed names count in their canonical form: case and spacing
        // never keep the player from confirming.
        char16_t typed[GC_CHARACTER_CHARS] = {};
        CtlEditGetText(notify->childId, GC_CHARACTER_CHARS, typed);
        GmNameNormalize(typed);
        FrameEnable(FrameGetChild(frame, CHILD_DELETE), !StrCmp(typed, name));
      } else if (notify->childCode == CHILD_DELETE) {
        Finish(frame, 6, name);
      } else if (notify->childCode == CHILD_CANCEL) {
        Finish(frame, 7, nullptr);
      }
      return 1;
    }
  }
  return FrameDefProc(hdr, param, extra);
}
