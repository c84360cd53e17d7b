// The game UI's window class.
#include "yv/ui/uiwindow.h"

// The handlers do nothing by default, so a derived window overrides just those it needs. They
// return nothing: an answer is written through the pointer a handler receives, and the message's
// return value comes from FrameDefProc.
void CUiWindow::OnPreRender(const FrameTickRec *) {}
void CUiWindow::OnTick(const FrameTickRec *) {}
void CUiWindow::OnAddContent(FrameContentRequest *) {}
void CUiWindow::OnChar(const FrameCharRec *) {}
void CUiWindow::OnCloseQuery(uint32_t *) {}
void CUiWindow::OnDraw(const FrameDrawRec *) {}
void CUiWindow::OnCreate(void *) {}
// Dispatch calls none of the three Reserved methods.
void CUiWindow::Reserved0() {}
void CUiWindow::OnDestroy() {}
void CUiWindow::OnEnable(uintptr_t) {}
void CUiWindow::OnGetInsets(FrameRect *) {}
void CUiWindow::Reserved1(uint32_t) {}
void CUiWindow::Reserved2(uint32_t) {}
void CUiWindow::OnKeyDown(const FrameKeyRec *) {}
void CUiWindow::OnKeyRemap() {}
void CUiWindow::OnLanguageChange(const void *) {}
void CUiWindow::OnMouseDown(const FrameMouseMsg *) {}
void CUiWindow::OnMouseOver(uintptr_t) {}
void CUiWindow::OnMouseMove(const FrameMouseMsg *) {}
void CUiWindow::OnMouseUp(const FrameMouseMsg *) {}
void CUiWindow::OnNetEvent(const FrameRawEventRec *) {}
void CUiWindow::OnChildNotify(const FrameNotifyRec *) {}
void CUiWindow::OnNotify(const FrameNotifyRec *, uint32_t *) {}
void CUiWindow::OnMove(const FramePlacedRec *) {}
void CUiWindow::OnRender(const float *) {}
void CUiWindow::OnCustomDraw(const FrameRenderRec *) {}
void CUiWindow::OnShow(uintptr_t) {}
void CUiWindow::OnLayout(const FrameLayoutRec *) {}
void CUiWindow::OnMeasure(FrameMeasureRec *) {}
void CUiWindow::OnDecodedText(const FrameDecodedText *) {}
void CUiWindow::OnTimer(const FrameTimerMsg *) {}

// Turns one frame message into one handler call and casts param or extra to the type that message
// carries. The pointers are passed on unchecked, so an override has to test for null itself, as
// CUiTabard::OnDraw and OnMeasure do. Handled or not, the message then goes to FrameDefProc, and a
// handler cannot prevent that.
int32_t CUiWindow::Dispatch(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_PRE_RENDER:
      OnPreRender((const FrameTickRec *)param);
      break;
    case FRAME_MSG_TICK:
      OnTick((const FrameTickRec *)param);
      break;
    case FRAME_MSG_CONTENT_REQUEST:
      OnAddContent((FrameContentRequest *)param);
      break;
    case FRAME_MSG_CHAR:
      OnChar((const FrameCharRec *)param);
      break;
    case FRAME_MSG_CLOSE_QUERY:
      // The answer goes into extra; param is not passed on.
      OnCloseQuery((uint32_t *)extra);
      break;
    case FRAME_MSG_DRAW:
      OnDraw((const FrameDrawRec *)param);
      break;
    case FRAME_MSG_CREATE:
      // The frame system hands over the place that holds the argument.
      OnCreate(param ? *(void **)param : nullptr);
      break;
    case FRAME_MSG_DESTROY:
      OnDestroy();
      break;
    case FRAME_MSG_ENABLE:
      // param is the value itself here, not a pointer, so an override must not follow it.
      // OnMouseOver and OnShow work the same way.
      OnEnable((uintptr_t)param);
      break;
    case FRAME_MSG_GET_INSETS:
      // The handler fills in the rectangle that extra points at.
      OnGetInsets((FrameRect *)extra);
      break;
    case FRAME_MSG_KEY_DOWN:
      OnKeyDown((const FrameKeyRec *)param);
      break;
    case FRAME_MSG_KEY_REMAP:
      OnKeyRemap();
      break;
    case UI_WINDOW_MSG_LANGUAGE:
      OnLanguageChange(param);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      OnMouseDown((const FrameMouseMsg *)param);
      break;
    case FRAME_MSG_MOUSE_OVER:
      OnMouseOver((uintptr_t)param);
      break;
    case FRAME_MSG_MOUSE_MOVE:
      OnMouseMove((const FrameMouseMsg *)param);
      break;
    case FRAME_MSG_MOUSE_UP:
      OnMouseUp((const FrameMouseMsg *)param);
      break;
    case FRAME_MSG_RAW_EVENT:
      OnNetEvent((const FrameRawEventRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      OnChildNotify((const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_NOTIFY:
      // The one handler here that gets both: the notification in param and a place for the answer
      // in extra.
      OnNotify((const FrameNotifyRec *)param, (uint32_t *)extra);
      break;
    case FRAME_MSG_PLACED:
      OnMove((const FramePlacedRec *)param);
      break;
    case FRAME_MSG_RENDER:
      OnRender((const float *)param);
      break;
    case FRAME_MSG_RENDER_CUSTOM:
      OnCustomDraw((const FrameRenderRec *)param);
      break;
    case FRAME_MSG_SHOW:
      OnShow((uintptr_t)param);
      break;
    case FRAME_MSG_LAYOUT:
      OnLayout((const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE:
      // The record is not const because the handler writes its result through it; CUiTabard stores
      // its size by way of the desired pointer.
      OnMeasure((FrameMeasureRec *)param);
      break;
    case FRAME_MSG_DECODED_TEXT:
      OnDecodedText((const FrameDecodedText *)param);
      break;
    case FRAME_MSG_TIMER:
      OnTimer((const FrameTimerMsg *)param);
      break;
    // Messages without a handler, a control's own among them, still reach FrameDefProc below.
    default:
      break;
  }
  // A handler may have destroyed the frame; FrameDefProc answers 0 for an
  // id that is no longer live, and nothing here touches the instance.
  return FrameDefProc(hdr, param, extra);
}

namespace {
// One procedure for the whole program, null until UiWindowSetSkinStartProc is called.
void (*s_skinStart)();
}  // namespace

// Replaces the earlier procedure without calling it; null takes it away.
void UiWindowSetSkinStartProc(void (*proc)()) {
  s_skinStart = proc;
}

void UiWindowStartSkin() {
  // With no procedure set, starting the skin does nothing, so a caller need not check first.
  if (s_skinStart)
    s_skinStart();
}
