// What the catalogue's pages share: the cart they read, the click, the
// children of the details page and the small helpers of their layouts.
#pragma once

#include "engine/frame/frplace.h"
#include "yv/ui/store/store.h"

// The open store's cart, asked of the store base; null without a store.
CStoreCart *StorePageCart();
void StorePageClick();
// Half the frame's font height: the pages' margin.
float StorePageHalfFont(uint32_t frame);
// The record's word, 0 for an index outside the records.
uint32_t StorePageRecordWord(uint32_t index, uint32_t word);
uint32_t StorePageRecordCategory(uint32_t index);
// Placement helpers over FrameMarginsPlace: a child placed at its measured
// size (exact when width or height is given), consuming its height when
// asked. Nothing happens for a missing or hidden child.
FramePoint StorePagePlace(uint32_t parent, int32_t code, uint32_t flags, FrameRect *margins,
                          float width = 0, float height = 0);
FramePoint StorePageMeasure(uint32_t parent, int32_t code, float width = 0);

// Children of the details page.
enum : int32_t {
  STORE_DETAILS_ADD = 0,
  STORE_DETAILS_PHONE = 1,
  STORE_DETAILS_IMAGE = 2,
  STORE_DETAILS_NOTICE = 3,
  STORE_DETAILS_PRICE = 4,
  STORE_DETAILS_BADGE_A = 5,
  STORE_DETAILS_BADGE_B = 6,
  STORE_DETAILS_TEXT = 7,
  STORE_DETAILS_TOGGLE = 8,
  STORE_DETAILS_SKILLS = 9,
};

// A picture of the archive drawn over the frame: message 70 with a
// StorePicture sets it (a file id of 0 draws nothing).
struct StorePicture {
  uint32_t fileId;
  FramePoint texture;  // the texture's size
  FramePoint shown;    // the part shown, from its top left corner
};
enum : uint32_t { STORE_PICTURE_MSG_SET = 70 };
int32_t StorePictureProc(const FrameMsgHdr *hdr, void *param, void *extra);
void StorePictureSet(uint32_t frame, uint32_t fileId, FramePoint texture, FramePoint shown);
