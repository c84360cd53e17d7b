// Tooltip frames: the fixed-text tip and the factory tip.
#include "yv/ui/controls/uitip.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"

// Content that overrides none of these three methods is still valid: it shows no text, never asks
// for a rebuild and subscribes to nothing.
const char16_t *UiTipContent::GetText() {
  return nullptr;
}

bool UiTipContent::HandleMessage(const FrameMsgHdr *, void *, void *) {
  return false;
}

void UiTipContent::GetMessages(TArray<uint32_t> *) {}

namespace {

constexpr int32_t CHILD_TEXT = 0;
constexpr uint32_t TEXT_STYLE = 0x280;

// One per tip frame, kept in the frame's *hdr->param slot from create to destroy. content stays
// null for a fixed-text tip.
struct TipInstance {
  uint32_t frameId = 0;
  UiTipContent *content = nullptr;  // the factory tip's
};

uint32_t TextChild(uint32_t frame) {
  return FrameGetChild(frame, CHILD_TEXT);
}

// Message 9 of either tip: the instance and the markup text child. Returns
// the argument block.
const void *CreateTip(const FrameMsgHdr *hdr, void *param, TipInstance **out) {
  ASSERT_MSG(hdr->param && !*hdr->param, "!obj");
  // On create, param points to the pointer to the argument block, hence the extra dereference.
  const void *block = param ? *(void **)param : nullptr;
  ASSERT_MSG(block, "msg.createParam");
  auto *tip = new (MEM_ALLOC(sizeof(TipInstance), 0)) TipInstance;
  tip->frameId = hdr->frameId;
  *hdr->param = tip;
  uint32_t text = FrameCreate(hdr->frameId, TEXT_STYLE, CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
  // Sets no mouse flag and clears all of them, so the text does not take the mouse for itself.
  FrameSetMouseFlags(text, 0, ~0u);
  *out = tip;
  return block;
}

// Does nothing when the slot is empty, so a second call does no harm.
void DestroyTip(const FrameMsgHdr *hdr) {
  if (!hdr->param || !*hdr->param)
    return;
  auto *tip = (TipInstance *)*hdr->param;
  if (tip->content) {
    UiTipContent *content = tip->content;
    // Cleared before the delete, so a message that arrives while the content is being destroyed
    // finds null and is not passed to it.
    tip->content = nullptr;
    delete content;
  }
  // The memory came from MEM_ALLOC with placement new, so the destructor and MemFree are called
  // separately; delete would not match.
  tip->~TipInstance();
  MemFree(tip);
  *hdr->param = nullptr;
}

// The narrow and wide styles cap the width; the text wraps inside it.
void MeasureTip(const FrameMsgHdr *hdr, FrameMeasureRec *rec) {
  if (!rec || !rec->desired)
    return;
  // Narrow wins if both styles are set.
  float limit = (hdr->style & UI_TIP_STYLE_NARROW) ? 200.0f
                : (hdr->style & UI_TIP_STYLE_WIDE) ? 600.0f
                                                   : 400.0f;
  uint32_t text = TextChild(hdr->frameId);
  if (!text)
    return;
  // Only the width is capped: a wide tip offered 800 measures its text at 600, and an unstyled one
  // offered 300 at 300.
  FrameMeasure(rec->desired, text, FramePoint{std::min(limit, rec->availWidth), rec->availHeight});
}

// Messages both tips answer alike; true when the message is settled.
bool CommonMessage(const FrameMsgHdr *hdr, void *param, int32_t *result) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlTipProc;
      *result = 1;
      return true;
    case FRAME_MSG_MEASURE:
      // Stores the text's size but does not settle the message, so FrameDefProc still sees it
      // afterwards.
      MeasureTip(hdr, (FrameMeasureRec *)param);
      return false;
    default:
      return false;
  }
}

// Asks the content for its text anew each time; used on create and after each message that calls
// for a rebuild.
void SetContentText(TipInstance *tip) {
  if (uint32_t text = TextChild(tip->frameId))
    CtlTextMlSetCodedText(text, tip->content->GetText());
}

}  // namespace

int32_t UiTipTextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  int32_t result = 0;
  if (CommonMessage(hdr, param, &result))
    return result;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    TipInstance *tip = nullptr;
    auto *coded = (const char16_t *)CreateTip(hdr, param, &tip);
    CtlTextMlSetCodedText(TextChild(tip->frameId), coded);
  } else if (hdr->msgId == FRAME_MSG_DESTROY) {
    // The instance is gone before FrameDefProc gets the destroy message, so nothing after this may
    // use it.
    DestroyTip(hdr);
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiTipFactoryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  int32_t result = 0;
  if (CommonMessage(hdr, param, &result))
    return result;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    TipInstance *tip = nullptr;
    auto *create = (const UiTipFactoryCreate *)CreateTip(hdr, param, &tip);
    ASSERT_MSG(create->factory, "createParam.factory");
    // The factory gets the whole block, so it can read data placed behind the UiTipFactoryCreate.
    tip->content = create->factory(create);
    ASSERT_MSG(tip->content, "content");
    SetContentText(tip);
    TArray<uint32_t> messages;
    // Asked once, after the first text is set; ids the content would add later are not subscribed.
    tip->content->GetMessages(&messages);
    for (uint32_t i = 0; i < messages.Count(); ++i)
      FrameRegisterMessage(tip->frameId, messages[i]);
  } else if (hdr->msgId == FRAME_MSG_DESTROY) {
    DestroyTip(hdr);
  } else if (hdr->param && *hdr->param) {
    auto *tip = (TipInstance *)*hdr->param;
    // The slot is filled before the factory has run, so content can still be null here. Measure
    // messages come this way too, so HandleMessage must pick out the ids it cares about.
    if (tip->content && tip->content->HandleMessage(hdr, param, extra))
      SetContentText(tip);
  }
  return FrameDefProc(hdr, param, extra);
}
