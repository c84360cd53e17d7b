// The game's two tooltip procedures, for FrameSetTooltip: a tip that shows
// a fixed coded text, and a tip whose content object builds the text and
// rebuilds it when the broadcasts it names arrive, so that an open tip stays
// current. Both are drawn as the game's tooltip frame (UiCtlTipProc) around
// one markup text, at most 200, 400 or 600 units wide by the tip's style.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// Tip frame styles that choose the width limit (else 400).
enum : uint32_t {
  UI_TIP_STYLE_NARROW = 0x1000,  // 200
  UI_TIP_STYLE_WIDE = 0x2000,    // 600
};

// What a factory tip shows. The tip owns the object and destroys it with
// itself.
class UiTipContent {
public:
  virtual ~UiTipContent() = default;
  // The coded text to show; null for none.
  virtual const char16_t *GetText();
  // One of the subscribed broadcasts (or any other message of the tip)
  // arrived; true when the text must be built again.
  virtual bool HandleMessage(const FrameMsgHdr *hdr, void *param, void *extra);
  // Appends the broadcast ids the tip is to be subscribed to.
  virtual void GetMessages(TArray<uint32_t> *messages);
};

// The factory tip's argument block starts with its factory, which gets the
// whole block and returns a new content object. Put it first in a larger
// record for the factory's own data.
typedef UiTipContent *(*UiTipFactory)(const void *block);
struct UiTipFactoryCreate {
  UiTipFactory factory;
};

// Argument block: the coded string (copy it with its terminator).
int32_t UiTipTextProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Argument block: a UiTipFactoryCreate, first in the block.
int32_t UiTipFactoryProc(const FrameMsgHdr *hdr, void *param, void *extra);
