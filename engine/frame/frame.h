// The frame system: the toolkit's windows inside the 3D view. A frame is
// known by its id; behaviour is a chain of class procedures that receive
// numbered messages; frames form one tree under the root, with popups and
// overlays as top-level frames. Everything here runs on the UI thread of
// the interactive event context.
//
// A frame id of 0 is never a frame; where a call allows it, 0 stands for
// the root. Calls that need a frame assert "frameId" on 0 and "Validate(id)"
// on an id that is not live, and then do nothing.
#pragma once

#include <cstdint>

struct Frame;
struct FrameMsgHdr;
struct HandleRecord;

// ---------------------------------------------------------------------------
// Coordinates

// UI units, origin at the bottom-left of the screen, y upwards; (x0, y0) is
// a rectangle's lower-left corner.
struct FramePoint {
  float x;
  float y;
};

struct FrameRect {
  float x0;
  float y0;
  float x1;
  float y1;
};

// ---------------------------------------------------------------------------
// Messages

// Procs receive (header, param, extra) and return a result that sends,
// notifications, FrameEnable and FrameShow hand back to their caller.
typedef int32_t (*FrameProc)(const FrameMsgHdr *hdr, void *param, void *extra);

// Built for every delivery.
struct FrameMsgHdr {
  uint32_t frameId;  // 0 for the class-wide messages 4, 5 and 6
  uint32_t msgId;
  void **param;      // the receiving class's instance slot; null class-wide
  uint32_t style;    // the frame's style word at the time of delivery
  uint32_t flags;    // the receiving class entry's flags
  uint32_t reserved; // the receiving class's index; 0 for messages 9 and 11
};

enum : uint32_t {
  FRAME_MSG_CONTENT_REQUEST = 1,
  FRAME_MSG_ACTIVATE = 2,
  FRAME_MSG_CLASS_QUERY = 4,
  FRAME_MSG_CLASS_INIT = 5,
  FRAME_MSG_CLASS_SHUTDOWN = 6,
  FRAME_MSG_CLOSE_QUERY = 7,
  FRAME_MSG_DRAW = 8,
  FRAME_MSG_CREATE = 9,
  FRAME_MSG_CREATED = 10,
  FRAME_MSG_DESTROY = 11,
  FRAME_MSG_ENABLE = 12,
  FRAME_MSG_GET_INSETS = 19,
  FRAME_MSG_FOCUS = 31,
  FRAME_MSG_OPACITY = 33,
  FRAME_MSG_MOUSE_OVER = 35,
  FRAME_MSG_CHILD_NOTIFY = 46,
  FRAME_MSG_NOTIFY = 47,
  FRAME_MSG_RENDER_CUSTOM = 49,
  FRAME_MSG_SHOW = 50,
  FRAME_MSG_LAYOUT = 51,
  FRAME_MSG_MEASURE = 52,
  FRAME_MSG_TEXT_STYLE = 53,
  FRAME_MSG_DECODED_TEXT = 54,
  FRAME_MSG_TIMER = 55,
  FRAME_MSG_PRE_RENDER = 60,
  FRAME_MSG_TICK = 61,
  FRAME_MSG_INPUT_STATE = 62,
  FRAME_MSG_KEY_REMAP = 63,
  FRAME_MSG_UI_SCALE = 64,
  FRAME_MSG_MOUSE_OVER_FRAME = 65,
  FRAME_MSG_RAW_EVENT = 66,
  FRAME_MSG_RENDER = 67,
  FRAME_MSG_POST_RENDER = 68,
  FRAME_MSG_SCREEN_SIZE = 69,
  FRAME_MSG_EX = 70,  // first control message
};

// Notifications (the notifyId of messages 46 and 47).
enum : uint32_t {
  FRAME_NOTIFY_CLOSING = 1,         // a 0, b pointer to the veto word
  FRAME_NOTIFY_CHILD_CREATED = 2,
  FRAME_NOTIFY_CHILD_DESTROYING = 3,
  FRAME_NOTIFY_RESIZED = 4,
  FRAME_NOTIFY_MOUSE = 5,
  FRAME_NOTIFY_EX = 6,  // first control notification
};

// Bit 31 of a class entry's flags: the entry receives sends, notifications
// and broadcasts. Set by the frame system alone.
constexpr uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000;

// Param of FRAME_MSG_CLASS_QUERY. A class built on another stores the base
// procedure, the flags of the base's entry and the create parameter to pass
// it; it may change the new frame's style through `style`.
struct FrameBaseClassQuery {
  uint32_t parentId;  // 0 when the frame has no parent
  uint32_t *style;
  void *createParam;  // the asking class's
  FrameProc *baseProc;    // out, preset null
  uint32_t *baseFlags;    // out, preset 0
  void **baseParam;       // out, preset to createParam
};

// Param of FRAME_MSG_NOTIFY and FRAME_MSG_CHILD_NOTIFY.
struct FrameNotifyRec {
  uint32_t childId;
  int32_t childCode;
  uint32_t notifyId;
  void *a;
  void *b;
};

// Param of FRAME_MSG_TICK and FRAME_MSG_PRE_RENDER.
struct FrameTickRec {
  float smoothed;  // seconds
  float raw;       // seconds
  void *eventParam;  // the draw event's parameter (pre-render only)
};

// Param of FRAME_MSG_INPUT_STATE.
struct FrameInputStateRec {
  uint32_t oldState;
  uint32_t newState;
};

// Param of FRAME_MSG_RAW_EVENT.
struct FrameRawEventRec {
  uint32_t header[3];  // mode, id, byte count
  const void *payload;
};

// ---------------------------------------------------------------------------
// State and style bits

enum : uint32_t {
  FRAME_STATE_SCROLLED = 0x1,
  FRAME_STATE_CLIPPED_OUT = 0x2,  // the last layout left it no area
  FRAME_STATE_EMPTY = 0x2,
  FRAME_STATE_CREATED = 0x4,
  FRAME_STATE_DESTROYING = 0x8,
  FRAME_STATE_DISABLED = 0x10,
  FRAME_STATE_FOCUS = 0x20,
  FRAME_STATE_MOUSE_OVER = 0x40,
  FRAME_STATE_DRAG_OVER = 0x80,
  FRAME_STATE_HIDDEN = 0x200,
  FRAME_STATE_OWN_OPACITY = 0x400,
  FRAME_STATE_LAID_OUT = 0x800,
  FRAME_STATE_NO_RENDER_MSG = 0x1000,
  FRAME_STATE_LAYOUT_PENDING = 0x2000,
  FRAME_STATE_CACHEABLE = 0x4000,
  FRAME_STATE_MOVING = 0x8000,
  FRAME_STATE_SIZING = 0x10000,
  FRAME_STATE_TRANSPARENT = 0x20000,
  // A frame with any of these is not drawn, cached or hit, nor is its subtree.
  FRAME_STATE_INVISIBLE_MASK = 0x20202,
  FRAME_STATE_INITIAL = 0x4100,
};

enum : uint32_t {
  FRAME_STYLE_HIDDEN = 0x1,
  FRAME_STYLE_DISABLED = 0x2,
  FRAME_STYLE_MODAL = 0x10,  // modal and dimming
  FRAME_STYLE_DIM_SCREEN = 0x10,
  FRAME_STYLE_POPUP = 0x20,
  FRAME_STYLE_RENDER_MSG = 0x40,  // render message, clipped children
  FRAME_STYLE_CLIP_CHILDREN = 0x40,
  FRAME_STYLE_FILL_PARENT = 0x80,
  FRAME_STYLE_PARENT_LAYOUT = 0x100,
  FRAME_STYLE_PARENT_RECALC = 0x200,
  FRAME_STYLE_OVERLAY = 0x400,
};

// Relations of FrameGetRelative.
enum : uint32_t {
  FRAME_RELATION_FIRST_DEPTH = 0,
  FRAME_RELATION_FIRST_CHILD = 1,
  FRAME_RELATION_NEXT_DEPTH = 2,
  FRAME_RELATION_LAST_CHILD = 3,
  FRAME_RELATION_PREV_DEPTH = 4,
  FRAME_RELATION_NEXT_CHILD = 5,
  FRAME_RELATION_PREV_CHILD = 6,
  FRAME_RELATION_LAST_DEPTH = 7,
};

// ---------------------------------------------------------------------------
// Frames: creation, destruction, tree

// parentId 0: the root. proc is the topmost class; createParam reaches it
// with FRAME_MSG_CREATE. controlName (may be null) names the frame for
// form lookups.
uint32_t FrameCreate(uint32_t parentId, uint32_t style, int32_t childCode, FrameProc proc,
                     void *createParam, const char16_t *controlName);
// Destroys the frame and its subtree; an id that is no longer live is
// ignored. Returns 1 when the frame was destroyed.
uint32_t FrameDestroy(uint32_t frame);
void FrameDestroyChildren(uint32_t frame);
// Asks the frame (message 7) and its parent (notification 1); destroys the
// frame unless one of them vetoes.
void FrameClose(uint32_t frame);

bool FrameIsValid(uint32_t frame);
void FrameAssertValid(uint32_t frame);
uint32_t FrameIsDestroying(uint32_t frame);
Frame *FrameGetRecord(uint32_t frame);  // for the control library

uint32_t FrameGetParent(uint32_t frame);
uint32_t FrameGetChild(uint32_t parentId, int32_t childCode);
// Only FIRST_CHILD, LAST_CHILD, NEXT_CHILD and PREV_CHILD; fromFrame is the
// reference sibling of the last two.
uint32_t FrameGetRelative(uint32_t frame, uint32_t relation, uint32_t fromFrame);
int32_t FrameGetCode(uint32_t frame);
bool FrameIsAncestor(uint32_t ancestor, uint32_t frame);

// Raises the popup holding the frame; the old top gets FRAME_MSG_ACTIVATE 0.
void FrameActivate(uint32_t frame);
void FrameSetZOrder(uint32_t frame, int32_t layer);
// where 0: after sibling (0: first); 1: before sibling (0: last).
void FrameReorder(uint32_t frame, uint32_t where, uint32_t sibling);

int32_t FrameEnable(uint32_t frame, bool enable);
bool FrameIsEnabled(uint32_t frame);
bool FrameIsEffectivelyEnabled(uint32_t frame);
int32_t FrameShow(uint32_t frame, bool show);
bool FrameIsShown(uint32_t frame);
bool FrameIsVisible(uint32_t frame);
bool FrameHasFocus(uint32_t frame);
bool FrameIsMouseOver(uint32_t frame);
uint32_t FrameTestStyles(uint32_t frame, uint32_t mask);

void FrameSetUserData(uint32_t frame, uint32_t value);
uint32_t FrameGetUserData(uint32_t frame);

// ---------------------------------------------------------------------------
// Messages, classes and broadcasts

// msgId >= FRAME_MSG_EX. Returns the receiving proc's result, 0 when no
// class is dispatchable.
int32_t FrameSendMessage(uint32_t frame, uint32_t msgId, void *param, void *extra);
// Packs the arguments into a FrameTextParams and sends it as param.
struct FrameTextParams {
  const char16_t *text;
  uint32_t length;
  FrameRect rect;
  uint32_t a, b, c, d, e;
};
int32_t FrameSendTextParams(uint32_t frame, uint32_t msgId, const char16_t *text, uint32_t length,
                            const FrameRect *rect, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                            uint32_t e);
// Passes the message to the next lower class of the chain; 0 when none.
int32_t FrameDefProc(const FrameMsgHdr *hdr, void *param, void *extra);
// notifyId >= FRAME_NOTIFY_EX. Message 47 to the child, then 46 to its
// parent unless the child set the handled word. Returns the parent's result.
int32_t FrameNotifyParent(uint32_t childFrame, uint32_t notifyId, void *a, void *b);

// Appends a topmost class; returns its index.
uint32_t FrameAddClass(uint32_t frame, FrameProc proc, uint32_t flags);
void FrameSetClass(uint32_t frame, uint32_t index, FrameProc proc, uint32_t flags);
// Removes the topmost class without a message; its owner cleans up first.
void FrameRemoveClass(uint32_t frame, uint32_t index);
void FrameSetClassFlags(uint32_t frame, FrameProc proc, uint32_t set, uint32_t clear);
bool FrameHasClass(uint32_t frame, FrameProc proc);

void FrameRegisterMessage(uint32_t frame, uint32_t msgId);
void FrameUnregisterMessage(uint32_t frame, uint32_t msgId);
// msgId >= FRAME_MSG_EX; the frame system's own 60 to 69 go the same path.
void FrameBroadcastMessage(uint32_t msgId, void *param, void *extra);

// ---------------------------------------------------------------------------
// The frame system

// Once, with the graphics device; creates the root and registers the
// event handlers on the active event context.
void FrameSystemInit(HandleRecord *device);
// Destroys every frame; the system may be started again afterwards.
void FrameSystemShutdown();
// The device given to FrameSystemInit; null while the system is down.
HandleRecord *FrameSystemGetDevice();
// The smoothed and raw elapsed seconds of the last update.
float FrameGetElapsed();
float FrameGetRawElapsed();
