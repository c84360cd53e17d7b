// Non-client elements: pressed and hovered elements of the tracked frame,
// moving by the title bar, resizing by the edges, the close box; and the
// titles and hotkey texts of frames.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse_internal.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frnc_internal.h"
#include "engine/frame/frplace_internal.h"

namespace {

// A move or resize starts once the mouse travelled more than this.
constexpr float START_DISTANCE_SQ = 16;
// Applied before the frame's own limits in Resize, so a maximum smaller than this still wins.
constexpr float MIN_USER_SIZE = 10;

// Null while no frame is tracked, and the mouse hooks then do nothing. A message handler can end
// the tracking, so code that sends a message looks at this again before using it.
Frame *s_focus;  // the tracked frame
// The element pressed, or 0 when none is. It decides whether a mouse move resizes, moves or only
// hovers.
uint32_t s_clickElement;
uint32_t s_trackElement;
float s_pressX, s_pressY;  // normalised
// The place and size at the press. Each mouse move is worked out from these and not from the last
// step, so limits and rounding never add up during a drag.
FramePoint s_startPos;     // from the parent's client top
float s_startWidth, s_startHeight;
bool s_started;
uint32_t s_cursorShape;

// Relies on the eight sizing codes being consecutive, 4 to 11.
bool IsSizing(uint32_t e) {
  return e >= FRAME_NC_TOP_LEFT && e <= FRAME_NC_LEFT;
}

uint32_t IdOf(const Frame *frame) {
  return frame ? frame->msg.m_frameId : 0;
}

// Stores both elements before sending, so a handler that asks FrameGetNonclientElements sees the
// new ones. Pressing the title bar (12) while hovering over it, with nothing pressed before, gives
// changed = 1 | 1 << 12 = 4097; bit 0 stands for no element. Codes must stay below 32 for the
// shifts. A different doubleClick alone sends nothing.
void SetElements(uint32_t click, uint32_t track, uint32_t doubleClick) {
  if (click == s_clickElement && track == s_trackElement)
    return;
  uint32_t changed = 0;
  if (click != s_clickElement)
    changed |= 1u << s_clickElement | 1u << click;
  if (track != s_trackElement)
    changed |= 1u << s_trackElement | 1u << track;
  s_clickElement = click;
  s_trackElement = track;
  if (s_focus) {
    FrameNcElementsMsg msg = {doubleClick, changed, click, track};
    s_focus->msg.Send(FRAME_MSG_NC_ELEMENTS, &msg, nullptr);
  }
}

// Opposite corners share a shape, as do opposite edges. The title bar, the close box and the
// client area give 0. The procs are called only when the shape changes.
void SetCursor(uint32_t e) {
  uint32_t shape = 0;
  if (e == FRAME_NC_TOP_LEFT || e == FRAME_NC_BOTTOM_RIGHT)
    shape = 5;
  else if (e == FRAME_NC_TOP_RIGHT || e == FRAME_NC_BOTTOM_LEFT)
    shape = 4;
  else if (e == FRAME_NC_RIGHT || e == FRAME_NC_LEFT)
    shape = 2;
  else if (e == FRAME_NC_TOP || e == FRAME_NC_BOTTOM)
    shape = 3;
  if (shape == s_cursorShape)
    return;
  s_cursorShape = shape;
  if (const FrameMouseCursorProcs *procs = FrameMouseGetCursorProcs(); procs->setSystem)
    procs->setSystem(shape);
}

// The travel since the press in UI units, and whether it is far enough.
bool Travel(const EventMousePayload &event, float *d, float *e) {
  FramePoint root;
  FrameGetScreenSize(&root);
  // Clamped, so the travel stops at the screen's border. A mouse going from 0.25 to 0.5 on a root
  // 1024 wide has travelled 256 units. A positive second value means upwards.
  float x = std::clamp(event.x, 0.0f, 1.0f), y = std::clamp(event.y, 0.0f, 1.0f);
  *d = (x - s_pressX) * root.x;
  *e = (y - s_pressY) * root.y;
  // A travel of 3 units gives 9 and does not start; 5 gives 25 and does. Once started, the
  // distance no longer matters, so the frame also follows the mouse back to the press point.
  return s_started || *d * *d + *e * *e > START_DISTANCE_SQ;
}

// Sends the begin message the first time; false when the frame went away.
bool Start(uint32_t stateBit, uint32_t msgId) {
  if (s_started)
    return true;
  // Set before the message: a handler may end the tracking, and Finish sends the end message only
  // if this is set.
  s_started = true;
  // The id is kept because the handler may destroy the frame; the pointer alone could not tell.
  uint32_t id = IdOf(s_focus);
  s_focus->state.Set(stateBit, 0, 0);
  s_focus->msg.Send(msgId, nullptr, nullptr);
  return CMsg::Validate(id) && s_focus && IdOf(s_focus) == id;
}

// Ends a move or resize under way: the state bit cleared, the end message.
void Finish() {
  if (!s_started || !s_focus)
    return;
  // Cleared before the end message, so a nested call finds nothing left to end.
  s_started = false;
  if (s_clickElement == FRAME_NC_TITLE) {
    s_focus->state.Set(0, FRAME_STATE_MOVING, 0);
    s_focus->msg.Send(FRAME_MSG_MOVE_END, nullptr, nullptr);
  } else if (IsSizing(s_clickElement)) {
    s_focus->state.Set(0, FRAME_STATE_SIZING, 0);
    s_focus->msg.Send(FRAME_MSG_SIZE_END, nullptr, nullptr);
  }
}

void Resize(uint32_t el, const EventMousePayload &event) {
  float d, e;
  if (!Travel(event, &d, &e))
    return;
  if (!Start(FRAME_STATE_SIZING, FRAME_MSG_SIZE_BEGIN))
    return;
  bool left = el == FRAME_NC_TOP_LEFT || el == FRAME_NC_BOTTOM_LEFT || el == FRAME_NC_LEFT;
  bool right = el == FRAME_NC_TOP_RIGHT || el == FRAME_NC_BOTTOM_RIGHT || el == FRAME_NC_RIGHT;
  bool top = el == FRAME_NC_TOP_LEFT || el == FRAME_NC_TOP_RIGHT || el == FRAME_NC_TOP;
  bool bottom = el == FRAME_NC_BOTTOM_RIGHT || el == FRAME_NC_BOTTOM_LEFT || el == FRAME_NC_BOTTOM;
  float w = s_startWidth, h = s_startHeight;
  // Sizes grow from the start size: a left edge dragged by -50 turns 300 into 350. Vertical travel
  // counts upwards, so the top edge adds it and the bottom edge subtracts it.
  if (left)
    w = std::max(s_startWidth - d, MIN_USER_SIZE);
  else if (right)
    w = std::max(s_startWidth + d, MIN_USER_SIZE);
  if (top)
    h = std::max(s_startHeight + e, MIN_USER_SIZE);
  else if (bottom)
    h = std::max(s_startHeight - e, MIN_USER_SIZE);
  // A limit of 0 means none. The maximum comes last and wins if the two contradict each other.
  FramePoint minSize = FramePlacementGetMinSize(s_focus);
  int32_t maxSize[2];
  FramePlacementGetMaxSize(s_focus, maxSize);
  if (minSize.x)
    w = std::max(w, minSize.x);
  if (minSize.y)
    h = std::max(h, minSize.y);
  if (maxSize[0])
    w = std::min(w, (float)maxSize[0]);
  if (maxSize[1])
    h = std::min(h, (float)maxSize[1]);
  // The side opposite the dragged one stays in place: with x at 100 and the width going from 300
  // to 350, x becomes 50. The y value counts down from the parent's top, so a top edge that rises
  // by 30 makes it 30 smaller.
  float x = s_startPos.x, y = s_startPos.y;
  if (left)
    x = s_startPos.x - (w - s_startWidth);
  if (top)
    y = s_startPos.y + s_startHeight - h;
  // The move comes first: it anchors the frame to left and top, and the two size calls then keep
  // those edges. On a frame anchored to both sides of an axis they would change nothing.
  FramePlacementMoveFromTop(s_focus, x, y);
  FramePlacementSetWidth(s_focus, w);
  FramePlacementSetHeight(s_focus, h);
}

// ---- Titles ------------------------------------------------------------------------

// Each text: the coded string, its terminator, then once decoded the text
// and its terminator.
struct Record {
  // The sort key. FrameNcOnDestroy removes the record, so the pointer does not outlive the frame.
  Frame *frame;
  std::u16string hotkey;
  std::u16string title;
  bool hotkeyPending = false;  // a decode is queued
  bool titlePending = false;
};

// Sorted by the frame's address.
std::vector<std::unique_ptr<Record>> s_records;

const FrameTextDecoderProcs TEXT_DECODER = {TextDecode, TextDecodeCancel};
const FrameTextDecoderProcs *s_decoder = &TEXT_DECODER;

// The first record whose frame is not below this one. That is also the place where a new record
// goes in to keep the order.
size_t LowerBound(const Frame *frame) {
  size_t lo = 0, hi = s_records.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if ((uintptr_t)s_records[mid]->frame < (uintptr_t)frame)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

Record *Find(const Frame *frame) {
  size_t at = LowerBound(frame);
  return at < s_records.size() && s_records[at]->frame == frame ? s_records[at].get() : nullptr;
}

size_t CodedLength(const char16_t *coded) {
  size_t n = 0;
  while (coded[n])
    ++n;
  return n;
}

// The text after the coded string, or the empty text.
const char16_t *Decoded(const std::u16string &buffer) {
  if (buffer.empty())
    return u"";
  // Before the answer the buffer is "AB\0": the terminator is at 2, nothing follows it, and the
  // text is empty. After it, "AB\0xy\0" gives a pointer to "xy".
  size_t end = buffer.find(u'\0');
  if (end == std::u16string::npos || end + 1 >= buffer.size())
    return u"";
  return buffer.c_str() + end + 1;
}

void Append(TextResultFunc self, uint32_t frameId, const char16_t *text, bool title) {
  (void)self;
  // The answer may come late, so the id is checked before the record is looked up.
  if (!CMsg::Validate(frameId))
    return;
  Frame *frame = FrameFromId(frameId);
  Record *record = Find(frame);
  if (!record)
    return;
  std::u16string &buffer = title ? record->title : record->hotkey;
  (title ? record->titlePending : record->hotkeyPending) = false;
  buffer.append(text);
  buffer.push_back(u'\0');
  FrameContentInvalidate(frameId);
}

// Title and hotkey have a function each because a queued decode is cancelled by its function and
// frame id; with one shared function, cancelling the title would hit the hotkey too.
void OnTitle(uint32_t frameId, const char16_t *text) {
  Append(OnTitle, frameId, text, true);
}

void OnHotkey(uint32_t frameId, const char16_t *text) {
  Append(OnHotkey, frameId, text, false);
}

void SetText(uint32_t frame, const char16_t *coded, bool title) {
  ASSERT_MSG(frame, "frameId");
  ASSERT_MSG(coded, "text");
  Frame *record = FrameFromId(frame);
  if (!coded)
    return;
  size_t at = LowerBound(record);
  if (at == s_records.size() || s_records[at]->frame != record) {
    auto fresh = std::make_unique<Record>();
    fresh->frame = record;
    s_records.insert(s_records.begin() + (ptrdiff_t)at, std::move(fresh));
  }
  Record *rec = s_records[at].get();
  std::u16string &buffer = title ? rec->title : rec->hotkey;
  bool &pending = title ? rec->titlePending : rec->hotkeyPending;
  TextResultFunc done = title ? OnTitle : OnHotkey;
  // The latest text wins: an earlier decode still queued never appends.
  if (pending)
    s_decoder->cancel(done, frame);
  // Set before decode is called, because an answer given at once clears it. Set afterwards, it
  // would stay true with nothing queued.
  pending = true;
  // This also drops the text decoded earlier, so the getters return the empty text until the new
  // answer arrives.
  buffer.assign(coded, CodedLength(coded));
  buffer.push_back(u'\0');
  // A copy: the result may be appended to the buffer before decode returns.
  std::u16string request = buffer;
  s_decoder->decode(request.c_str(), done, frame);
}

}  // namespace

// ---- Mouse layer hooks -------------------------------------------------------------

void FrameNcOnPress(const EventMousePayload &event, uint32_t element) {
  // The button state must be exactly 1; a press while another button is held does nothing.
  if (event.buttons != 1 || !s_focus)
    return;
  s_pressX = event.x;
  s_pressY = event.y;
  s_started = false;
  if (IsSizing(element)) {
    s_startPos = FramePlacementGetPosFromTop(s_focus);
    const FrameRect &r = s_focus->placement.m_frameRect;
    ASSERT_MSG(r.x0 <= r.x1 && r.y0 <= r.y1, "MathRectIsValid(rect)");
    s_startWidth = r.x1 - r.x0;
    s_startHeight = r.y1 - r.y0;
    const FramePosition &pos = s_focus->placement.m_position;
    // For an axis anchored to one side, equal edge values mean size 0, which layout replaces with
    // a measured size. Dragging the other axis keeps that 0, so this one stays measured unless the
    // frame has a minimum.
    if ((element == FRAME_NC_TOP || element == FRAME_NC_BOTTOM) && pos.left == pos.right)
      s_startWidth = 0;
    if ((element == FRAME_NC_RIGHT || element == FRAME_NC_LEFT) && pos.top == pos.bottom)
      s_startHeight = 0;
  } else if (element == FRAME_NC_TITLE) {
    s_startPos = FramePlacementGetPosFromTop(s_focus);
  } else if (element != FRAME_NC_CLOSE) {
    return;
  }
  SetCursor(element);
  SetElements(element, element, event.flag & 1);
}

// A pressed element holds the mouse: sizing and title bar stay the hovered element wherever the
// mouse goes. The close box instead reports what is really under the mouse, since only a release
// over it closes.
void FrameNcOnMove(const EventMousePayload &event, uint32_t element) {
  if (!s_focus)
    return;
  if (IsSizing(s_clickElement)) {
    Resize(s_clickElement, event);
    if (s_focus)
      SetElements(s_clickElement, s_clickElement, event.flag & 1);
  } else if (s_clickElement == FRAME_NC_CLOSE) {
    SetElements(FRAME_NC_CLOSE, element, event.flag & 1);
  } else if (s_clickElement == FRAME_NC_TITLE) {
    float d, e;
    if (!Travel(event, &d, &e))
      return;
    if (!Start(FRAME_STATE_MOVING, FRAME_MSG_MOVE_BEGIN))
      return;
    // Subtracted because the position counts down from the parent's top while the travel counts
    // up.
    FramePlacementMoveFromTop(s_focus, s_startPos.x + d, s_startPos.y - e);
    SetElements(FRAME_NC_TITLE, FRAME_NC_TITLE, event.flag & 1);
  } else {
    SetCursor(element);
    SetElements(s_clickElement, element, event.flag & 1);
  }
}

void FrameNcOnRelease(const EventMousePayload &event, uint32_t element) {
  if (!s_focus)
    return;
  if (IsSizing(s_clickElement) || s_clickElement == FRAME_NC_TITLE) {
    uint32_t id = IdOf(s_focus);
    Finish();
    if (!CMsg::Validate(id) || !s_focus)
      return;
  } else if (s_clickElement == FRAME_NC_CLOSE && element == FRAME_NC_CLOSE) {
    // On true nothing more is touched. Otherwise, as after a veto, the elements are reset below.
    if (FrameCloseInternal(IdOf(s_focus)))
      return;
  }
  if (!s_focus)
    return;
  SetCursor(element);
  SetElements(0, element, event.flag & 1);
}

void FrameNcLeave() {
  // A move or resize under way ends with the mouse leaving the frame.
  if (s_focus) {
    uint32_t id = IdOf(s_focus);
    // Must come before SetElements, because Finish reads the pressed element to choose the end
    // message.
    Finish();
    if (!CMsg::Validate(id))
      s_focus = nullptr;
  }
  // Sent while the frame is still tracked, so it hears that both elements went back to 0.
  SetElements(0, 0, 0);
  s_started = false;
  s_focus = nullptr;
}

// Resets nothing; FrameNcLeave does that for the frame tracked before.
void FrameNcTrack(Frame *frame) {
  s_focus = frame;
}

void FrameNcRedecodeTitles() {
  for (size_t i = 0; i < s_records.size(); ++i) {
    Record *record = s_records[i].get();
    if (record->title.empty())
      continue;
    uint32_t frame = IdOf(record->frame);
    if (record->titlePending)
      s_decoder->cancel(OnTitle, frame);
    record->titlePending = true;
    // Cut back to the coded string and its terminator, so the title reads as empty until the new
    // answer is appended.
    record->title.resize(record->title.find(u'\0') + 1);
    std::u16string request = record->title;
    s_decoder->decode(request.c_str(), OnTitle, frame);
  }
}

void FrameNcOnDestroy(Frame *frame) {
  ASSERT_MSG(frame != s_focus, "this != s_focus");
  size_t at = LowerBound(frame);
  if (at == s_records.size() || s_records[at]->frame != frame)
    return;
  uint32_t id = IdOf(frame);
  // Cancelled with the same function and id they were queued with, before the record goes.
  if (s_records[at]->titlePending)
    s_decoder->cancel(OnTitle, id);
  if (s_records[at]->hotkeyPending)
    s_decoder->cancel(OnHotkey, id);
  s_records.erase(s_records.begin() + (ptrdiff_t)at);
}

// The table is kept by pointer and must outlive its use. Switch while no decode is queued, since a
// later cancel goes to the new decoder.
void FrameNcSetDecoder(const FrameTextDecoderProcs *procs) {
  s_decoder = procs ? procs : &TEXT_DECODER;
}

// ---- The frame API -----------------------------------------------------------------

void FrameGetNonclientElements(uint32_t frame, uint32_t *clickElement, uint32_t *trackElement) {
  ASSERT_MSG(clickElement, "clickElement");
  ASSERT_MSG(trackElement, "trackElement");
  ASSERT_MSG(frame, "frameId");
  Frame *record = FrameFromId(frame);
  bool tracked = record == s_focus;
  *clickElement = tracked ? s_clickElement : 0;
  *trackElement = tracked ? s_trackElement : 0;
}

void FrameSetTitle(uint32_t frame, const char16_t *codedString) {
  SetText(frame, codedString, true);
}

void FrameSetHotkey(uint32_t frame, const char16_t *codedString) {
  SetText(frame, codedString, false);
}

// The pointer leads into the record's buffer; it is good until the title is set or decoded again
// or the frame is destroyed. The caller copies what it wants to keep.
const char16_t *FrameGetTitle(uint32_t frame) {
  ASSERT_MSG(frame, "frameId");
  Record *record = Find(FrameFromId(frame));
  return record ? Decoded(record->title) : u"";
}

const char16_t *FrameGetHotkey(uint32_t frame) {
  ASSERT_MSG(frame, "frameId");
  Record *record = Find(FrameFromId(frame));
  return record ? Decoded(record->hotkey) : u"";
}
