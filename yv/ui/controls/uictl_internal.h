// What the skins share: art named by archive file id and the texture
// operation they draw it with.
#pragma once

#include <cstdint>

#include "base/rtl/file.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"

constexpr uint32_t UI_CTL_TEX_OP = 7;

struct UiCtlArt {
  char16_t text[FILE_ID_PATH_CHARS];
  explicit UiCtlArt(uint32_t fileId) { FileIdToPath(fileId, text); }
};

// Grid of thirds over rect with the usual operation.
inline void UiCtlAddGrid(uint32_t frame, const FrameRect &rect, uint32_t fileId, Coord2u artDims,
                         uint32_t layer, HGrModel *model = nullptr) {
  FrameContentAddArtGridThirds(frame, rect, UiCtlArt(fileId).text, artDims, UI_CTL_TEX_OP, 0,
                               layer, model);
}

// The whole of a square art over rect.
inline void UiCtlAddArt(uint32_t frame, const FrameRect &rect, uint32_t fileId, uint32_t size,
                        uint32_t texOp, uint32_t layerFlags, uint32_t layer) {
  FrameContentAddArt(frame, rect, UiCtlArt(fileId).text, Coord2u(size, size), FramePoint{0, 0},
                     FramePoint{(float)size, (float)size}, texOp, layerFlags, layer, nullptr);
}

inline HFrameImageList UiCtlCreateImageList(uint32_t format, uint32_t texOp, uint32_t layerFlags,
                                            Coord2u image, Coord2u art, uint32_t fileId,
                                            uint32_t count) {
  return FrameImageListCreateFromArt(format, texOp, layerFlags, image, art, UiCtlArt(fileId).text,
                                     count);
}

// The hover light of buttons and drop lists.
constexpr uint32_t UI_CTL_ART_HOVER = 134700;
inline void UiCtlAddHover(uint32_t frame, const FrameRect &rect, uint32_t layer) {
  UiCtlAddArt(frame, rect, UI_CTL_ART_HOVER, 32, 14, 0x100000, layer);
}

// The tint word kept directly in a class's instance slot.
inline uint32_t UiCtlSlotWord(const FrameMsgHdr *hdr) {
  return hdr->param ? (uint32_t)(uintptr_t)*hdr->param : 0;
}
// Stores a new tint; true when it changed.
inline bool UiCtlSetSlotWord(const FrameMsgHdr *hdr, uint32_t word) {
  if (!hdr->param || UiCtlSlotWord(hdr) == word)
    return false;
  *hdr->param = (void *)(uintptr_t)word;
  return true;
}

// The dialog's caption: the title, and "  [hotkey]" when there is a hotkey
// text, cut to fit with its terminator.
constexpr uint32_t UI_DLG_TITLE_CHARS = 64;
void UiCtlDlgFormatTitle(const char16_t *title, const char16_t *hotkey,
                         char16_t out[UI_DLG_TITLE_CHARS]);
