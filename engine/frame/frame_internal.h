// The frame record and the layers behind the frame API: ids and class
// chains (frmsg.cpp), relations, stacking and state (frrel.cpp), the
// record's lifecycle (frame.cpp) and the system's passes (frsys.cpp).
// UI thread only; nothing here takes a lock.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/frame/frame.h"
#include "engine/frame/frkey_internal.h"
#include "engine/frame/frmouse_internal.h"
#include "engine/frame/frtimer_internal.h"

struct Frame;
struct FrameRelation;
class CMsg;

// ---------------------------------------------------------------------------
// Message part

struct FrameClass {
  FrameProc proc;  // null in a slot not yet set
  void *param;     // the class's instance, stored by the class itself
  uint32_t flags;  // bit 31 CLASS_FLAG_DISPATCHABLE, the rest the class's
};

// One subscription of one frame to one broadcast id.
struct FrameMsgRegNode {
  CMsg *owner;
  uint32_t msgId;
  TLink<FrameMsgRegNode> m_msgLink;    // in the message's list
  TLink<FrameMsgRegNode> m_ownerLink;  // in the owner's m_regList
};

// The frame's id, class chain and subscriptions.
class CMsg {
public:
  TArray<FrameClass> m_classes{21};  // index 0 the base-most class
  int32_t m_childCode = 0;
  uint32_t m_frameId = 0;
  TList<FrameMsgRegNode> m_regList;

  // Takes a frame id for owner.
  void Construct(Frame *owner, int32_t childCode);
  // Builds the chain from the most derived proc down and creates it.
  void Initialize(FrameProc proc, void *createParam);
  void DestroyClasses();
  // Frees the id (after the next update), drops the subscriptions; after
  // the last CMsg every registered proc gets FRAME_MSG_CLASS_SHUTDOWN.
  void Release();

  int32_t Send(uint32_t msgId, void *param, void *extra);
  int32_t CallClass(FrameClass *curr, uint32_t msgId, void *param, void *extra);
  int32_t Notify(uint32_t notifyId, void *a, void *b);
  void Register(uint32_t msgId);
  void Unregister(uint32_t msgId);
  static void Broadcast(uint32_t msgId, void *param, void *extra);
  static void CallProc(FrameProc proc, uint32_t msgId, void *param);
  static bool Validate(uint32_t id);

  uint32_t AddClassSlot();
  void SetClass(uint32_t index, FrameProc proc, uint32_t flags);
  void RemoveTopClass(uint32_t index);
  bool HasClass(FrameProc proc) const;
  void SetClassFlags(FrameProc proc, uint32_t set, uint32_t clear);
};

// The record of a live id; asserts "Validate(id)".
Frame *FrameFromId(uint32_t id);
// Frees the ids of frames destroyed since the last call.
void IdMgrFlushReleased();
// Live CMsgs, and procs that have had FRAME_MSG_CLASS_INIT since the table
// was last emptied.
uint32_t FrameMsgLiveCount();
uint32_t FrameProcCount();

// ---------------------------------------------------------------------------
// Relations

// A relation whose m_parent is null and that sits in a child list is a
// walk marker: every walk passes over it.
struct FrameRelation {
  // Keys of the code and name tables; each is also its table's node.
  struct KeyCode {
    FrameRelation *m_parent = nullptr;
    int32_t code = 0;
    uint32_t GetHash() const;
    bool operator==(const KeyCode &key) const {
      return m_parent == key.m_parent && code == key.code;
    }
  };
  struct NameKey {
    FrameRelation *m_parent = nullptr;
    uint32_t hash = 0;  // StrHashI of the control name, 0 without one
    uint32_t GetHash() const;
    bool operator==(const NameKey &key) const {
      return m_parent == key.m_parent && hash == key.hash;
    }
  };
  struct CodeNode : KeyCode {
    THashLink m_link;
    FrameRelation *m_owner = nullptr;
  };
  struct NameNode : NameKey {
    THashLink m_link;
    FrameRelation *m_owner = nullptr;
  };

  CodeNode m_keyCode;
  NameNode m_nameKey;
  TList<FrameRelation> m_childList;  // creation order
  TList<FrameRelation> m_depthList;  // ascending m_sortKey, stable
  int32_t m_sortKey = 0;
  TLink<FrameRelation> m_childLink;
  TLink<FrameRelation> m_depthLink;
  Frame *m_frame = nullptr;  // the owner; null for a marker
  bool m_named = false;       // entered in the name table

  FrameRelation();
  ~FrameRelation();
  FrameRelation(const FrameRelation &) = delete;
  FrameRelation &operator=(const FrameRelation &) = delete;

  void Init(Frame *frame, Frame *parent, int32_t code, const char16_t *name);
  void InitMarker();
  void AttachTopLevel(uint32_t style);
  void DetachTopLevel();
  void Unlink();

  Frame *GetParent() const;
  Frame *GetRelative(uint32_t relation, const FrameRelation *ref) const;
  Frame *GetRelativeLayer(uint32_t relation, const FrameRelation *sibling,
                          bool *layerChanged) const;
  Frame *StepMarker(uint32_t relation, FrameRelation *marker);
  int32_t GetSortKey() const { return m_sortKey; }
  void SetSortKey(int32_t key);
  void Reorder(uint32_t where, FrameRelation *sibling);
  void Activate();
  bool IsAncestorOf(const Frame *frame) const;
};

Frame *FrameFindChild(const FrameRelation *parent, int32_t code);
Frame *FrameFindNamed(const FrameRelation *parent, uint32_t nameHash);
Frame *FrameGetRoot();
bool FrameHasRoot();
// The root record: no parent, style 0, code 0, no class, no message.
Frame *FrameCreateRoot();
// FrameClose's steps; 1 when the frame is gone afterwards, 0 when vetoed.
uint32_t FrameCloseInternal(uint32_t frame);
// Bottom to top / in creation order.
void FrameCollectPopups(TArray<Frame *> *array);
void FrameCollectOverlays(TArray<Frame *> *array);

// The tooltip and drag frames stay in front of ordinary popups; the tip
// and mouse layers name them here (0: none).
void FrameTipSetFrame(uint32_t frame);
bool FrameTipIsTipFrame(const Frame *frame);
void FrameDragSetFrame(uint32_t frame);

// The render cache rebuilds its frame list and draw order after these.
void FrameCacheInvalidateOrder();
uint32_t FrameCacheOrderSerial();

// ---------------------------------------------------------------------------
// State

struct FrameState {
  uint32_t m_bits = FRAME_STATE_INITIAL;
  Frame *m_owner = nullptr;

  // new = (set | (old & ~clear)) ^ toggle; the layers that own bits are
  // told of every change. Sends no frame message.
  void Set(uint32_t set, uint32_t clear, uint32_t toggle);
  uint32_t Test(uint32_t mask) const { return m_bits & mask; }
  bool IsEnabledDeep() const;
  bool IsVisibleDeep() const;
  bool VisibilityFlipped(uint32_t newState, uint32_t changed) const;
};

// ---------------------------------------------------------------------------
// The system's passes (behind the event handlers)

bool FrameSystemIsInitialized();
uint32_t FrameSystemRoot();
// The update event: smoothing, id release, broadcast 61.
void FrameSystemTick(uint32_t ms);
// The draw event; param is the event's (asserted non-null).
void FrameSystemDraw(void *param);
// The display-size event.
void FrameSystemViewSize(int32_t width, int32_t height);
float FrameSystemCarry();
// Saves every drawn frame as "Capture/%08u.bmp" in a 640 x 480 mode; at
// start-up during the playback of an input recording.
void FrameSystemBeginCapture();

// ---------------------------------------------------------------------------
// Placement record (the placement code's)

struct FramePosition {
  uint32_t anchorFlags;  // FRAME_ANCHOR_*
  float left;
  float bottom;
  float right;
  float top;
};

struct FramePlacement {
  TLink<FramePlacement> m_queueLink;  // in the layout queue; unlinked when not queued
  FramePosition m_position{1, 0, 0, 0, 0};
  FrameRect m_clientRect{};  // frame rectangle less the insets
  FrameRect m_clipRect{};    // where this frame's children are clipped
  FrameRect m_frameRect{};
  int16_t m_maxSize[2] = {0, 0};  // 0: no limit
  int16_t m_defSize[2] = {0, 0};  // 0: the form's
  int16_t m_scroll[2] = {0, 0};   // children's scroll offset, whole units
};

// ---------------------------------------------------------------------------
// Members filled by the layers of later modules

constexpr uint32_t FRAME_CONTENT_LAYER_COUNT = 10;

struct FrameDimming;

// What the frame shows: models per content layer, rebuilt by the frame's
// draw message for the layers marked dirty (frcontent.cpp).
struct FrameContent {
  uint32_t dirtyLayers = 0x3FF;  // all ten layers dirty at creation
  FrameDimming *dimming = nullptr;  // frames with FRAME_STYLE_DIM_SCREEN
  TArray<HandleRecord *> layers[FRAME_CONTENT_LAYER_COUNT];
  float opacity = 1.0f;
  TLink<Frame> m_queueLink;  // in the content-update queue
};

// Content layer hooks of the frame's lifecycle (frcontent.cpp).
void FrameContentInit(Frame *frame);
void FrameContentRelease(Frame *frame);
// Visibility flipped: every layer of the frame and its subtree is redrawn.
void FrameContentOnVisibility(Frame *frame);
// After a layout: rebuild, or re-place the models where the frame moved.
void FrameContentOnPlaced(Frame *frame, bool rebuild);
// The caret layer follows the focus: shown and blinking from a gain.
void FrameContentOnFocus(Frame *frame, bool gained);
// Once per draw event: the queued draw steps, the caret blink and the
// dimming fade-ins.
void FrameContentUpdate(float seconds);
// The frame's dimming model, or null (for the render cache).
HandleRecord *FrameContentGetDimModel(const Frame *frame);
// Drops every frame's content and the shared dimming material.
void FrameContentShutdown();

// Render cache (frcache.cpp).
void FrameCacheInvalidateDisplay();
void FrameCacheRecordCreated();
void FrameCacheRecordReleased();
// Rebuilds what is invalid and draws the display list on the device.
void FrameCacheDraw(HandleRecord *device, float seconds);

// The mouse part (frmouse_internal.h) and the timer part (frtimer_internal.h).

// ---------------------------------------------------------------------------
// The frame record

struct Frame {
  uint32_t cacheDepth = 0;
  FrameContent content;
  void *cursor = nullptr;
  int32_t formControl = -1;  // this frame's control in its parent's form
  int32_t formIndex = -1;    // the form bound to this frame
  FrameKeyPart keys;
  FrameMouse mouse;
  CMsg msg;
  uint32_t nonClientKey = 0;
  FramePlacement placement;
  FrameRelation relation;
  FrameState state;
  uint32_t style = 0;
  uint32_t textStyle = 0;
  FrameTimers timers;
  void *tooltip = nullptr;
  uint32_t userData = 0;

  // Placement state (owned by placement code)
  TArray<struct FrameLayoutItem *> layoutItems{64};  // anchor layout, in the order added
};
