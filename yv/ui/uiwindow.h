// The game UI's window class: the base of the game's dialogs, panels, list
// entries and game windows. A class derived from CUiWindow is attached to a
// frame through UiCtlInstanceProc<Class>, which keeps one instance per
// class entry of the frame in that entry's slot, turns the frame messages
// below into calls of the virtual handlers and passes every message on to
// the lower classes with FrameDefProc.
//
// The window's handler always runs before the lower classes see the
// message, so a window drawn on the skinned dialog adds its content before
// the dialog adds its frame art, and answers the dialog also gives (insets,
// hit tests) are settled by the dialog last.
//
// Broadcast handlers (OnPreRender, OnTick, OnKeyRemap, OnLanguageChange,
// OnNetEvent, OnRender) are reached only after the window subscribed its
// frame with FrameRegisterMessage, as a rule in OnCreate.
//
// Threads: the UI thread only, inside the frame system's delivery.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/frame/frame.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"

// Messages that reach a handler and are named nowhere else.
enum : uint32_t {
  UI_WINDOW_MSG_LANGUAGE = 64,
};

// No virtual destructor: the frame procedure destroys an instance as its
// own class. The constructor gets nothing; OnCreate gets the create
// argument given to FrameCreate (null for a class added with
// FrameAddClass). m_frameId is set before any handler runs.
class CUiWindow {
public:
  virtual void OnPreRender(const FrameTickRec *tick);
  virtual void OnTick(const FrameTickRec *tick);
  virtual void OnAddContent(FrameContentRequest *request);
  virtual void OnChar(const FrameCharRec *ch);
  virtual void OnCloseQuery(uint32_t *veto);
  virtual void OnDraw(const FrameDrawRec *draw);
  virtual void OnCreate(void *createParam);
  virtual void Reserved0();
  virtual void OnDestroy();
  virtual void OnEnable(uintptr_t enabled);
  virtual void OnGetInsets(FrameRect *insets);
  virtual void Reserved1(uint32_t value);
  virtual void Reserved2(uint32_t value);
  virtual void OnKeyDown(const FrameKeyRec *key);
  virtual void OnKeyRemap();
  virtual void OnLanguageChange(const void *change);
  virtual void OnMouseDown(const FrameMouseMsg *mouse);
  virtual void OnMouseOver(uintptr_t entered);
  virtual void OnMouseMove(const FrameMouseMsg *mouse);
  virtual void OnMouseUp(const FrameMouseMsg *mouse);
  virtual void OnNetEvent(const FrameRawEventRec *event);
  virtual void OnChildNotify(const FrameNotifyRec *notify);
  virtual void OnNotify(const FrameNotifyRec *notify, uint32_t *handled);
  virtual void OnMove(const FramePlacedRec *placed);
  virtual void OnRender(const float *seconds);
  virtual void OnCustomDraw(const FrameRenderRec *render);
  virtual void OnShow(uintptr_t shown);
  virtual void OnLayout(const FrameLayoutRec *layout);
  virtual void OnMeasure(FrameMeasureRec *measure);
  virtual void OnDecodedText(const FrameDecodedText *text);
  virtual void OnTimer(const FrameTimerMsg *timer);

  // The handler of the message, then FrameDefProc in every case; returns
  // what FrameDefProc returns.
  int32_t Dispatch(const FrameMsgHdr *hdr, void *param, void *extra);

  uint32_t m_frameId = 0;
};

// The instance of the header's class entry; asserts "hdr.param" without a
// slot and "ptr" on an empty one.
inline CUiWindow *UiCtlInstancePtr(const FrameMsgHdr *hdr) {
  ASSERT_MSG(hdr->param, "hdr.param");
  auto *ptr = (CUiWindow *)*hdr->param;
  ASSERT_MSG(ptr, "ptr");
  return ptr;
}

template <class T>
T *UiCtlInstance(const FrameMsgHdr *hdr) {
  return static_cast<T *>(UiCtlInstancePtr(hdr));
}

// The common path of a window class's frame procedure: creates the
// instance at message 9, dispatches while it lives, deletes it at message
// 11. Messages before creation (4, 5, 6) are dropped here: a class that
// answers them does so in its own procedure before calling this one.
template <class T>
int32_t UiCtlInstanceProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  static_assert(std::is_base_of_v<CUiWindow, T>);
  if (hdr->msgId == FRAME_MSG_CREATE) {
    ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
    void *block = MEM_ALLOC(sizeof(T), 0);
    *hdr->param = static_cast<CUiWindow *>(new (block) T);
    UiCtlInstancePtr(hdr)->m_frameId = hdr->frameId;
  }
  int32_t result = 0;
  if (hdr->param && *hdr->param)
    result = UiCtlInstancePtr(hdr)->Dispatch(hdr, param, extra);
  if (hdr->msgId == FRAME_MSG_DESTROY) {
    T *window = static_cast<T *>(UiCtlInstancePtr(hdr));
    window->T::~T();  // as its own class: no virtual destructor
    MemFree(window);
    *hdr->param = nullptr;
  }
  return result;
}

// The game skin's start-up: the skinned controls install it where they are
// linked in (the skinned dialog for the error boxes and the network-wait
// dialog); the UI start-up runs it once the toolkit is up. Without one,
// boxes keep the toolkit's own look.
void UiWindowSetSkinStartProc(void (*proc)());
void UiWindowStartSkin();
