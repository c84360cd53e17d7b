// The game's edit box: its skin over the toolkit edit, the skinned input
// method windows, and the edit with a label in front of it.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimeread.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"

namespace {

enum : uint32_t {
  EDIT_ART = 134716,
  EDIT_ART_FOCUS = 134717,
  IME_ART_INDICATOR = 8959,
  ARROW_ART_PUSHED = 134698,
  ARROW_ART_HOT = 134696,
  ARROW_ART_CHECK = 157942,
};

// The toolkit edit's content requests.
enum : uint32_t {
  EDIT_CONTENT_BACKGROUND = 0,
  EDIT_CONTENT_CARET = 1,
  EDIT_CONTENT_IME_INDICATOR = 12,
  EDIT_CONTENT_SELECTION = 13,
};

constexpr uint32_t EDIT_TEXT_CAPS_WARNING = 42;
constexpr uint32_t IME_LANG_CHT = 2, IME_LANG_CHS = 3, IME_LANG_IGNORED = 5;

// Shared by all edit boxes: made once at class init, closed at class shutdown.
HGrMaterial s_editCaretMaterial;
HGrMaterial s_editSelectionMaterial;
HFrameImageList s_imeIndicators;
TextWordArray *s_capsWarning;

// Language 0 makes UiCtlImeIndicatorImage answer -1, so no indicator is drawn until a real state
// routine is set.
void NoImeState(uint32_t *language, uint32_t *mode) {
  *language = 0;
  *mode = 0;
}
// Never null, so the edit box calls it without a check; UiCtlSetImeStateProc keeps this true.
UiCtlImeStateProc s_imeState = NoImeState;

// Returns 1 even without a material, so the request counts as answered and does not go on to the
// toolkit.
int32_t AddMaterial(uint32_t frame, const FrameContentRequest *request, HGrMaterial material) {
  if (material)
    FrameContentAddMaterial(frame, request->rect, material, FramePoint{1, 1}, FramePoint{0, 0},
                            request->layer, request->model);
  return 1;
}

// Must be balanced by EditBoxShutdown before it runs again. The caret handle stands for all three
// in the assertion, as they are made and closed together.
void EditBoxInit() {
  ASSERT_MSG(!s_editCaretMaterial, "!s_editCaretMaterial");
  s_editCaretMaterial = GrBuildSolidMaterialDefault(0xFFF0F0F0);
  s_editSelectionMaterial = GrBuildSolidMaterialDefault(0x60A096DC);
  s_imeIndicators = UiCtlCreateImageList(17, UI_CTL_TEX_OP, 0, Coord2u(17, 17), Coord2u(128, 128),
                                         IME_ART_INDICATOR, 24);
}

// Encoded when first asked for: the text system is up by then.
const char16_t *CapsWarning() {
  if (!s_capsWarning) {
    s_capsWarning = new TextWordArray;
    TextEncodeIdInto(s_capsWarning, EDIT_TEXT_CAPS_WARNING);
  }
  // The array stays owned here; the pointer is good until EditBoxShutdown deletes it.
  return s_capsWarning->Ptr();
}

void EditBoxShutdown() {
  HandleCloseSafe(s_editCaretMaterial);
  HandleCloseSafe(s_editSelectionMaterial);
  HandleCloseSafe(s_imeIndicators);
  // Cleared so that EditBoxInit can run again; its assertion would fail on a stale caret handle.
  s_editCaretMaterial = s_editSelectionMaterial = nullptr;
  s_imeIndicators = nullptr;
  delete s_capsWarning;
  s_capsWarning = nullptr;
}

// The candidate window's page buttons: the small arrow button routine with
// a fixed label; the label moves 2 right and 2 down while pushed.
template <const char16_t *LABEL>
int32_t ImePageBtnProc(const FrameMsgHdr *hdr, void *param, void *extra);

// inset is the margin at rest on all four sides. Background and check mark are answered here;
// other content goes on to UiCtlBtnProc.
int32_t ArrowBtnProc(const FrameMsgHdr *hdr, void *param, void *extra, float inset) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlBtnProc;
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      if (request->kind == 0) {
        uint32_t art = 0;
        if (CtlBtnIsPushed(frame))
          art = ARROW_ART_PUSHED;
        else if (FrameIsMouseOver(frame))
          art = ARROW_ART_HOT;
        if (art)
          UiCtlAddGrid(frame, request->rect, art, Coord2u(32, 32), 0);
        return 1;
      }
      if (request->kind == 1) {
        if (CtlBtnIsChecked(frame))
          FrameContentAddArt(frame, request->rect, UiCtlArt(ARROW_ART_CHECK).text,
                             Coord2u(64, 64), FramePoint{32, 0}, FramePoint{32, 32},
                             UI_CTL_TEX_OP, 0, 4, nullptr);
        return 1;
      }
      break;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra) {
        // With inset 4 the margins are 4 on each side at rest and {6, 2, 2, 6} while pushed: left
        // and top gain what right and bottom lose, so the label moves without changing its room.
        float shift = CtlBtnIsPushed(frame) ? 2.0f : 0.0f;
        *(FrameRect *)extra = {inset + shift, inset - shift, inset - shift, inset + shift};
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// A frame routine is a bare function pointer with no place for a label, so each label gets an
// instance of its own. Setting the text does not end the message; it still goes on to
// ArrowBtnProc.
template <const char16_t *LABEL>
int32_t ImePageBtnProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATED)
    CtlBtnSetText(hdr->frameId, LABEL);
  return ArrowBtnProc(hdr, param, extra, 4);
}

constexpr char16_t NEXT_LABEL[] = u">";
constexpr char16_t PREV_LABEL[] = u"<";

int32_t ImeItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The number column also centres horizontally.
  if (hdr->msgId == 81 && param) {
    // Works on a copy, so the sender's record keeps its own alignment flags.
    FrameTextContentRec rec = *(const FrameTextContentRec *)param;
    rec.alignFlags |= 1;
    return UiCtlTextItemProc(hdr, &rec, extra);
  }
  return UiCtlTextItemProc(hdr, param, extra);
}

int32_t ImePageTextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlTextProc;
      return 1;
    case FRAME_MSG_CREATE:
      CtlTextSetLayoutParam(hdr->frameId, 17);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

}  // namespace

// Null puts the silent default back. The old routine is returned so that a caller can restore it
// later.
UiCtlImeStateProc UiCtlSetImeStateProc(UiCtlImeStateProc proc) {
  UiCtlImeStateProc previous = s_imeState;
  s_imeState = proc ? proc : NoImeState;
  return previous;
}

UiCtlImeStateProc UiCtlDefaultImeStateProc() {
  return NoImeState;
}

// -1 means no indicator. A mode below 0x10000 gives image 0 when it is 0 and otherwise the
// language number itself. From 0x10000 on, the upper 16 bits pick an image within the language's
// own run: language 2 with mode 0x30001 gives 3 + 4 = 7, language 3 with mode 0x10000 gives 1 + 15
// = 16.
int32_t UiCtlImeIndicatorImage(bool focus, uint32_t language, uint32_t mode) {
  if (!focus || language == 0 || language == IME_LANG_IGNORED)
    return -1;
  if (mode < 0x10000)
    return mode ? (int32_t)language : 0;
  ASSERT_MSG(language == IME_LANG_CHT || language == IME_LANG_CHS,
             "imeLang == IME_LANG_CHT || imeLang == IME_LANG_CHS");
  return (int32_t)(mode >> 16) + (language == IME_LANG_CHT ? 4 : 15);
}

// Added as a class above the toolkit edit, so it names no base class of its own. Several cases
// fill or change a record and then break, which lets the toolkit carry on with the result.
int32_t UiCtlEditBoxProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      EditBoxInit();
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      EditBoxShutdown();
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      switch (request->kind) {
        case EDIT_CONTENT_BACKGROUND: {
          // A read-only box takes no typing, so it stays unlit even with the focus.
          bool lit = FrameHasFocus(frame) && !CtlEditIsReadOnly(frame);
          UiCtlAddGrid(frame, request->rect, lit ? EDIT_ART_FOCUS : EDIT_ART, Coord2u(32, 16),
                       request->layer, request->model);
          return 1;
        }
        case EDIT_CONTENT_CARET:
          return AddMaterial(frame, request, s_editCaretMaterial);
        case EDIT_CONTENT_SELECTION:
          return AddMaterial(frame, request, s_editSelectionMaterial);
        case EDIT_CONTENT_IME_INDICATOR: {
          // Zeros lead to -1, so a state routine that writes nothing shows no indicator.
          uint32_t language = 0, mode = 0;
          s_imeState(&language, &mode);
          int32_t image = UiCtlImeIndicatorImage(FrameHasFocus(frame), language, mode);
          if (image >= 0 && s_imeIndicators)
            FrameContentAddImage(frame, request->rect, s_imeIndicators, (uint32_t)image,
                                 request->layer, request->model);
          return 1;
        }
        default:
          break;
      }
      break;
    }
    case FRAME_MSG_ENABLE:
      FrameContentInvalidate(frame);
      break;
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {6, 3, 6, 3};
      return 1;
    // Changes just the colour in the toolkit's record and breaks, so the text is drawn further
    // down the chain with it.
    case CTL_EDIT_MSG_TEXT_CONTENT: {
      auto *rec = (FrameTextContentRec *)param;
      if (rec)
        rec->color = FrameIsEnabled(frame) ? 0xFFF0F0F0 : 0xFFA0A0A0;
      break;
    }
    case CTL_EDIT_MSG_CAPS_WARNING:
      ASSERT_MSG(extra, "param");
      if (extra)
        *(CtlEditCapsWarning *)extra = {(void *)CapsWarning(), UiCtlTipProc};
      break;
    // The toolkit edit takes the routines for its input method windows and scroll bar from here,
    // which is how the skinned ones below come into use.
    case CTL_EDIT_MSG_CHILD_PROCS:
      ASSERT_MSG(extra, "param");
      if (extra)
        *(CtlEditChildProcs *)extra = {UiCtlImeCandProc, UiCtlImeReadingProc, UiCtlScrollProc};
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlImeCandProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlImeCandProc;
      return 1;
    case FRAME_MSG_CREATED:
      FrameAddClass(hdr->frameId, UiCtlPanelProc, UI_PANEL_LIGHT);
      break;
    // The record comes in param here, while the records that the edit box fills for the toolkit
    // come in extra.
    case CTL_IMECAND_MSG_GET_STYLE:
      ASSERT_MSG(param, "param");
      if (param)
        *(CtlImeCandStyle *)param = {ImePageBtnProc<NEXT_LABEL>, ImePageBtnProc<PREV_LABEL>,
                                     ImeItemProc, UiCtlScrollProc, ImePageTextProc,
                                     2, 3, 6, 16, 60, 24};
      return 1;
    case FRAME_MSG_DRAW:
      return 1;  // the panel above draws the background
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlImeReadingProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlImeReadingProc;
      return 1;
    case FRAME_MSG_CREATED:
      FrameAddClass(hdr->frameId, UiCtlPanelProc, UI_PANEL_LIGHT);
      break;
    case FRAME_MSG_CONTENT_REQUEST:
      if (((const FrameContentRequest *)param)->kind == 0)
        return 1;  // the panel above draws the background
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The toolkit edit with the skin added on top at creation, so UiCtlEditBoxProc sees a message
// before CtlEditProc does.
int32_t UiCtlEditProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlEditProc;
      return 1;
    case FRAME_MSG_CREATE:
      FrameAddClass(hdr->frameId, UiCtlEditBoxProc, 0);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- The edit with a label --------------------------------------------------

namespace {

enum : int32_t { LABEL_EDIT_CHILD_EDIT = 0, LABEL_EDIT_CHILD_LABEL = 1 };

void LabelEditLayout(uint32_t frame, const FrameLayoutRec *rec) {
  uint32_t edit = FrameGetChild(frame, LABEL_EDIT_CHILD_EDIT);
  uint32_t label = FrameGetChild(frame, LABEL_EDIT_CHILD_LABEL);
  if (!edit || !label)
    return;
  const float w = rec->clientWidth, h = rec->clientHeight;
  FramePoint labelSize, editSize;
  FrameMeasure(&labelSize, label, {w, h});
  FrameMeasure(&editSize, edit, {w, h});
  // With a label 16 high and an edit 22 high, (22 - 16) / 2 = 3 comes off the top, so the label
  // starts 3 below the edit's upper edge.
  FrameRect margins = {0, 0, w, h};
  // The label's line sits level with the edit's.
  FrameMarginsShrink((editSize.y - labelSize.y) / 2, FRAME_MARGINS_TOP, &margins);
  FrameMarginsPlace(label, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_WIDTH,
                    &margins, nullptr);
  // Undoes the shift made for the label, so the edit starts at the full client height. Placing the
  // label has already taken its strip off the left; half a font height more makes the gap.
  margins.y1 = h;
  FrameMarginsShrink(FrameGetFontHeight(frame) / 2, FRAME_MARGINS_LEFT, &margins);
  FrameMarginsPlace(edit, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &margins, nullptr);
}

}  // namespace

// Makes two frames act as one edit: control messages go down to the inner edit, and its
// notifications go up to the parent as this frame's own.
int32_t UiCtlLabelEditProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // param points to the creation argument, which is itself a pointer. If either is null, the
      // edit gets the fixed style bits alone and the label gets no text.
      auto *create = param ? (const UiCtlLabelEditCreate *)*(void **)param : nullptr;
      uint32_t editStyle = (create ? create->editStyle : 0) | 0x300;
      FrameCreate(frame, editStyle, LABEL_EDIT_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
      uint32_t label = FrameCreate(frame, 0x300, LABEL_EDIT_CHILD_LABEL, CtlTextMlProc,
                                   (void *)(create ? create->codedLabel : nullptr), nullptr);
      CtlTextMlSetFormat(label, 16);
      FrameSetMouseFlags(label, 0, ~0u);
      break;
    }
    case FRAME_MSG_ENABLE:
      if (uint32_t edit = FrameGetChild(frame, LABEL_EDIT_CHILD_EDIT))
        FrameEnable(edit, param != nullptr);
      break;
    // Sent from this frame, so the parent sees the label edit's child code and not the 0 of the
    // inner edit.
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec && rec->childCode == LABEL_EDIT_CHILD_EDIT && rec->notifyId >= 6 &&
          rec->notifyId <= 11)
        FrameNotifyParent(frame, rec->notifyId, rec->a, rec->b);
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        LabelEditLayout(frame, (const FrameLayoutRec *)param);
      break;
    // The size from the default handling is overwritten: the full available width, and the taller
    // of the two children as height. A missing child counts as 0.
    case FRAME_MSG_MEASURE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired) {
        FramePoint labelSize = {0, 0}, editSize = {0, 0};
        if (uint32_t label = FrameGetChild(frame, LABEL_EDIT_CHILD_LABEL))
          FrameMeasure(&labelSize, label, {measure->availWidth, measure->availHeight});
        if (uint32_t edit = FrameGetChild(frame, LABEL_EDIT_CHILD_EDIT))
          FrameMeasure(&editSize, edit, {measure->availWidth, measure->availHeight});
        *measure->desired = {measure->availWidth, std::max(labelSize.y, editSize.y)};
      }
      return result;
    }
    case UI_LABEL_EDIT_MSG_GET_LABEL_SIZE:
      if (extra) {
        FramePoint size = {0, 0};
        // So much room is offered that the label reports the size of its text, not one fitted to
        // the frame.
        if (uint32_t label = FrameGetChild(frame, LABEL_EDIT_CHILD_LABEL))
          FrameMeasure(&size, label, {100000, 100000});
        *(FramePoint *)extra = size;
      }
      return 1;
    // The colour travels in the pointer value itself; nothing is dereferenced.
    case UI_LABEL_EDIT_MSG_SET_LABEL_COLOR:
      if (uint32_t label = FrameGetChild(frame, LABEL_EDIT_CHILD_LABEL))
        CtlTextMlSetColor(label, (uint32_t)(uintptr_t)param);
      return 1;
    default:
      // The edit's control messages. A case above with a number in this range would catch the
      // message first, so the label edit's own messages must stay outside it. Without an edit the
      // answer is 0.
      if (hdr->msgId >= 70 && hdr->msgId <= 81) {
        uint32_t edit = FrameGetChild(frame, LABEL_EDIT_CHILD_EDIT);
        return edit ? FrameSendMessage(edit, hdr->msgId, param, extra) : 0;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

FramePoint UiCtlLabelEditGetLabelSize(uint32_t frame) {
  FramePoint size = {0, 0};
  FrameSendMessage(frame, UI_LABEL_EDIT_MSG_GET_LABEL_SIZE, nullptr, &size);
  return size;
}
