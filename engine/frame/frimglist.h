// Frame image lists: many small images of one size (icons, item and skill
// pictures) packed into power-of-two texture pages of at most 512 x 512, so
// that every image of a page draws through the page's one material. Images
// are addressed by index; a list is cut from one art file or filled at run
// time by blits, and may carry a second layer drawn over the first.
//
// Every call takes a list handle; a null one asserts "imgList" ("dstList",
// "srcList"). An index must have been handed out and not be free ("index <
// m_nextIndex", "index != *ptr"). UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"

typedef HHandle HFrameImageList;

constexpr uint32_t FRAME_IMAGE_LIST_KEY = HandleKey("fril");

enum : uint32_t {
  FRAME_IMAGE_LIST_LAYERS = 2,
  FRAME_IMAGE_LIST_MAX_PAGE = 512,
  // Flag word of the blits and copies.
  FRAME_IMAGE_BLIT_BLEND = 0x1,  // passed on to the texture blit
  FRAME_IMAGE_BLIT_LAYER1 = 0x2,  // write the second layer
};

// ---------------------------------------------------------------------------
// Lists

// An empty list of one layer; pages are the image size rounded up to powers
// of two. Images above 512 in either dimension assert (no room on a page).
// extra is not used.
HFrameImageList FrameImageListCreate(uint32_t format, uint32_t texOp, uint32_t layerFlags,
                                     Coord2u imgDims, uint32_t extra);
// Page 0 is the art file, of artDims; indices below imageCount are in use.
HFrameImageList FrameImageListCreateFromArt(uint32_t format, uint32_t texOp, uint32_t layerFlags,
                                            Coord2u imgDims, Coord2u artDims,
                                            const char16_t *artFilename, uint32_t imageCount);
// The second layer ("layer < LAYERS" beyond it).
void FrameImageListAddLayer(HFrameImageList list, uint32_t format, uint32_t texOp,
                            uint32_t layerFlags);
// Flags (0x3E0 is added) and sort order of the page materials made from now on.
void FrameImageListSetParams(HFrameImageList list, uint32_t materialFlags, uint32_t sortOrder);
void FrameImageListGetImageSize(FramePoint *size, HFrameImageList list);

// ---------------------------------------------------------------------------
// Indices

// The last index freed, else a fresh one.
uint32_t FrameImageListAllocImage(HFrameImageList list);
void FrameImageListFreeImage(HFrameImageList list, uint32_t index);

// ---------------------------------------------------------------------------
// Drawing and filling

// A new handle to the material of the image's page (the caller closes it),
// and the image's place in texture coordinates, inset half a texel.
HGrMaterial FrameImageListGetImage(HFrameImageList list, uint32_t index, FramePoint *texDims,
                                   FramePoint *texPos);
// A new ARGB 8888 texture holding the image with its layers composed (the
// caller owns it), and the image's place in it.
HGrTexture FrameImageListCreateImageTexture(HFrameImageList list, uint32_t index,
                                            FramePoint *texDims, FramePoint *texPos);
// Copies one image; both lists have one image size.
void FrameImageListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                             uint32_t srcIndex, uint32_t flags);
// An image-sized area of a texture at srcPos into the image; level is the
// source's mip level.
void FrameImageListBlitImage(HFrameImageList list, uint32_t index, HGrTexture srcTexture,
                             Coord2u srcPos, uint32_t level, uint32_t flags);
// srcRect of a texture to the image's position plus destOffset.
void FrameImageListBlitTexture(HFrameImageList list, uint32_t index, Coord2u destOffset,
                               HGrTexture srcTexture, Rect2u srcRect, uint32_t level,
                               uint32_t flags);

// Pages that have a texture in a layer (for tests and diagnostics).
uint32_t FrameImageListGetPageCount(HFrameImageList list, uint32_t layer);
Coord2u FrameImageListGetPageSize(HFrameImageList list);
