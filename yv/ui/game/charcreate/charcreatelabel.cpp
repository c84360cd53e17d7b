// The labels and sounds the character-creation pages share.
#include "engine/controls/ctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "base/rtl/file.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/game/charcreate/charcreateart.h"
#include "yv/ui/game/charcreate/charcreatepage.h"
#include "yv/ui/game/charcreate/charcreatepage_internal.h"

namespace {

// Null until CrPageSetSoundProc installs a procedure, and CrPlaySound is silent while it is null.
void (*s_soundProc)(uint32_t sound);

}  // namespace

const uint32_t CR_SOUND_FILES[CR_SOUNDS] = {164449, 164450, 164451};

// Returns the earlier procedure so that a caller can put it back. Null turns the sounds off.
CrPageSoundProc CrPageSetSoundProc(CrPageSoundProc proc) {
  CrPageSoundProc previous = s_soundProc;
  s_soundProc = proc;
  return previous;
}

// Only hands out the procedure; the caller has to install it with CrPageSetSoundProc. Numbers
// outside the sound table are dropped, which keeps the array index in range.
CrPageSoundProc CrPageDefaultSoundProc() {
  return [](uint32_t sound) {
    if (sound < CR_SOUNDS)
      UiPlaySoundFile(CR_SOUND_FILES[sound]);
  };
}

void CrPlaySound(uint32_t sound) {
  if (s_soundProc)
    s_soundProc(sound);
}

// The art reaches 5 to the left of the text and 8 above it.
int32_t CrLabelBackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && param) {
    auto *draw = (const FrameDrawRec *)param;
    const FrameRect &r = draw->clientRect;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(CR_ART_LABEL_BACKDROP, path);
    // A client rect from (10, 20) to (110, 40) gives art from (5, 20) to (110, 48).
    FrameContentAddArt(hdr->frameId, {r.x0 - 5, r.y0, r.x1, r.y1 + 8}, path, Coord2u(256, 64),
                       {0, 0}, {256, 64}, 7, 0, 0, nullptr);
  }
  // Drawing goes on to the default procedure as well, so the backdrop is added to the label's own
  // content and does not replace it.
  return FrameDefProc(hdr, param, extra);
}

// Returns the label's frame id, or 0 when the frame could not be made; in that case nothing is
// styled.
uint32_t CrCreateLabel(uint32_t parent, uint32_t style, int32_t code, uint32_t textId,
                       const char16_t *name, bool backdrop) {
  const uint32_t label =
      FrameCreate(parent, style, code, CtlTextProc, (void *)TextEncodeId(textId), name);
  if (!label)
    return 0;
  FrameSetTextStyle(label, CR_LABEL_TEXT_STYLE);
  CtlTextSetColor(label, CR_LABEL_COLOR);
  CtlTextSetLayoutParam(label, CR_LABEL_LAYOUT);
  FrameSetMouseFlags(label, 0, ~0u);
  // The backdrop is a further class on the label's own frame and not a child, so it uses the
  // label's client rect when it draws.
  if (backdrop)
    FrameAddClass(label, CrLabelBackdropProc, 0);
  return label;
}
