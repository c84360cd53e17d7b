// The control library's conventions. Every control is a frame whose
// behaviour lives in one frame proc: its state is one heap record per
// frame, kept in the class's instance slot (*hdr->param) from
// FRAME_MSG_CREATE to FRAME_MSG_DESTROY; its messages are numbered from
// FRAME_MSG_EX and its notifications from FRAME_NOTIFY_EX, per class; each
// message has a wrapper in the control's API.
//
// Interactive controls stack on CtlDefProc (click-to-focus, Tab and
// Shift+Tab), dialogs on CtlDefDlgProc (first focus, enabling). Controls
// draw their elements through content requests (FrameContentAddRequest):
// a class stacked above a control gets each request first and may answer
// it with its own look. UI thread only.
#pragma once

#include <cstdint>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/controls/ctllayout.h"
#include "engine/frame/frame.h"

// Style bits every control reads.
enum : uint32_t {
  CTL_STYLE_OWN_ENABLE = 0x20,  // keeps its enabled state when its dialog changes
  CTL_STYLE_TABSTOP = 0x1000,   // takes the keyboard focus by click and Tab
};

// ---------------------------------------------------------------------------
// Default procs

// Base of interactive controls; its base is the base frame class.
int32_t CtlDefProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Base of dialogs; no base of its own.
int32_t CtlDefDlgProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Focus walk

enum : uint32_t {
  CTL_WALK_BACKWARD = 0x1,
  CTL_WALK_SKIP_START = 0x2,  // do not look inside the start frame first
};
typedef bool (*CtlWalkAcceptProc)(uint32_t frameId, void *user);
// Visits the controls (class CtlDefProc, enabled, visible) after start in
// walk order, children before their container, wrapping inside the
// innermost dialog, until accept answers true or the walk comes back.
void CtlFocusWalk(uint32_t start, uint32_t flags, CtlWalkAcceptProc accept, void *user);

// ---------------------------------------------------------------------------
// Instance records

// Before a class handles a message: the slot, when there is one, is filled.
inline void CtlAssertInstance(const FrameMsgHdr *hdr) {
  ASSERT_MSG(hdr->param == nullptr || *hdr->param != nullptr,
             "hdr.param == NULL || *hdr.param != NULL");
}

// A control's plain record T in its class's instance slot. At
// FRAME_MSG_CREATE: made and stored (null, after the assertion, when the
// slot is missing or already filled).
template <class T>
T *CtlRecordCreate(const FrameMsgHdr *hdr) {
  ASSERT_MSG(hdr->param && !*hdr->param, "hdr.param && !*hdr.param");
  if (!hdr->param || *hdr->param)
    return nullptr;
  T *record = new (MEM_ALLOC(sizeof(T), 0)) T;
  *hdr->param = record;
  return record;
}

// Any other message: the record, or null when the frame has none.
template <class T>
T *CtlRecordGet(const FrameMsgHdr *hdr) {
  CtlAssertInstance(hdr);
  return hdr->param ? (T *)*hdr->param : nullptr;
}

// At FRAME_MSG_DESTROY: `release` lets go of what the record holds, then the
// record is freed and the slot emptied. Nothing happens without a record.
template <class T, class Release>
void CtlRecordDestroy(const FrameMsgHdr *hdr, Release release) {
  if (!hdr->param || !*hdr->param)
    return;
  T *record = (T *)*hdr->param;
  release(record);
  record->~T();
  MemFree(record);
  *hdr->param = nullptr;
}
template <class T>
void CtlRecordDestroy(const FrameMsgHdr *hdr) {
  CtlRecordDestroy<T>(hdr, [](T *) {});
}

// FRAME_MSG_CLASS_QUERY of a class stacked on `base`.
inline int32_t CtlClassQuery(const FrameMsgHdr *hdr, void *param, void *extra,
                             FrameProc base) {
  *((FrameBaseClassQuery *)param)->baseProc = base;
  return FrameDefProc(hdr, param, extra);
}

// The head every window record made with ctlinstance has: its frame and a
// layout helper bound to it.
struct CtlInstanceHead {
  uint32_t m_frameId = 0;
  Ui::CLayout m_layout;
};

// A record type T (deriving from ctlinstance<T>) with a create step
// `void OnCreate(void *createParam)`:
//
//   case FRAME_MSG_CREATE: ctlinstance<T>::Create(hdr, param); break;
//   case FRAME_MSG_DESTROY: ctlinstance<T>::Destroy(hdr); break;
//   default: ctlinstance<T>::Ptr(hdr)->...
template <class T>
struct ctlinstance : CtlInstanceHead {
  static T *Create(const FrameMsgHdr *hdr, void *param) {
    T *ptr = CtlRecordCreate<T>(hdr);
    if (!ptr)
      return nullptr;
    ptr->m_frameId = hdr->frameId;
    ptr->m_layout.SetFrame(hdr->frameId);
    void *createParam = param ? *(void **)param : nullptr;
    ptr->OnCreate(createParam);
    return ptr;
  }

  static T *Ptr(const FrameMsgHdr *hdr) {
    ASSERT_MSG(hdr->param, "hdr.param");
    if (!hdr->param)
      return nullptr;
    ASSERT_MSG(*hdr->param, "*hdr.param");
    return (T *)*hdr->param;
  }

  static void Destroy(const FrameMsgHdr *hdr) { CtlRecordDestroy<T>(hdr); }

  // FRAME_MSG_LAYOUT: the helper places the children in the client area.
  static void Layout(const FrameMsgHdr *hdr, const void *param);
  // FRAME_MSG_MEASURE, after FrameDefProc answered: the helper's size
  // replaces the answer unless both components are 0.
  static void Measure(const FrameMsgHdr *hdr, const void *param);
};

// The layout and measure steps of any record with a head.
void CtlInstanceLayout(CtlInstanceHead *head, const void *layoutParam);
void CtlInstanceMeasure(CtlInstanceHead *head, const void *measureParam);

template <class T>
void ctlinstance<T>::Layout(const FrameMsgHdr *hdr, const void *param) {
  if (T *ptr = Ptr(hdr))
    CtlInstanceLayout(ptr, param);
}

template <class T>
void ctlinstance<T>::Measure(const FrameMsgHdr *hdr, const void *param) {
  if (T *ptr = Ptr(hdr))
    CtlInstanceMeasure(ptr, param);
}
