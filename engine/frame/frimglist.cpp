// The image-list store behind the frame API's HFrameImageList.
#include "engine/frame/frimglist.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"

namespace {

constexpr uint32_t PAGE_TEXTURE_FLAGS = 0x70;
constexpr uint32_t ART_TEXTURE_FLAGS = 0x70;
constexpr uint32_t LAYER_FLAGS_ADDED = 0x180;
constexpr uint32_t MATERIAL_FLAGS_ADDED = 0x3E0;

// An image index yields a page number and a slot through Locate, and that page number is the index
// into m_pages of each layer and into m_materials. Entries are made on demand, so a null entry and
// an array too short for the page both mean that nothing has been made yet. The list closes the
// handles in both arrays when it is destroyed.
class CFrameImageList : public CRefObject {
public:
  ~CFrameImageList() override;

  uint32_t m_layers = 1;
  uint32_t m_format[FRAME_IMAGE_LIST_LAYERS] = {};
  uint32_t m_texOp[FRAME_IMAGE_LIST_LAYERS] = {};
  uint32_t m_layerFlags[FRAME_IMAGE_LIST_LAYERS] = {};
  TArray<HGrTexture> m_pages[FRAME_IMAGE_LIST_LAYERS]{TArray<HGrTexture>(64),
                                                      TArray<HGrTexture>(64)};
  // One cached material per page, built from the page textures present at the time. PageTexture
  // drops the entry when the page gains a texture, and callers receive duplicates, so closing
  // theirs leaves this one alone.
  TArray<HGrMaterial> m_materials{64};
  Coord2u m_imgDims;
  Coord2u m_pageDims;
  uint32_t m_nextIndex = 0;
  TArray<uint32_t> m_freeList{64};
  uint32_t m_materialFlags = 0;
  uint32_t m_sortOrder = 0;

  void CheckIndex(uint32_t index) const;
  // Page and position in it of an image.
  uint32_t Locate(uint32_t index, Coord2u *pos) const;
  HGrTexture PageTexture(uint32_t index, uint32_t layer, Coord2u *pos);
  HGrMaterial PageMaterial(uint32_t page);
  bool HasPageTexture(uint32_t page) const {
    for (uint32_t layer = 0; layer < m_layers; ++layer) {
      if (page < m_pages[layer].Count() && m_pages[layer][page])
        return true;
    }
    return false;
  }
  void Blit(uint32_t index, Coord2u destOffset, HGrTexture source, Rect2u sourceRect,
            uint32_t level, uint32_t flags);
};

CFrameImageList::~CFrameImageList() {
  for (TArray<HGrTexture> &pages : m_pages) {
    for (uint32_t i = 0; i < pages.Count(); ++i)
      HandleCloseSafe(pages[i]);
  }
  for (uint32_t i = 0; i < m_materials.Count(); ++i)
    HandleCloseSafe(m_materials[i]);
}

// The scan takes time in proportion to the number of free indices, and it is also what catches an
// index freed twice.
void CFrameImageList::CheckIndex(uint32_t index) const {
  ASSERT(index < m_nextIndex);
  for (const uint32_t *ptr = m_freeList.Ptr(); ptr != m_freeList.Term(); ++ptr)
    ASSERT(index != *ptr);
}

// Images fill a page row by row. With 32 x 32 images on a 256 x 256 page there are 8 to a row and
// 64 to a page, so index 9 gives position (32, 32) on page 0, and index 70, slot 6, gives (192, 0)
// on page 1.
uint32_t CFrameImageList::Locate(uint32_t index, Coord2u *pos) const {
  uint32_t perRow = m_pageDims.x / m_imgDims.x;
  uint32_t perPage = perRow * (m_pageDims.y / m_imgDims.y);
  uint32_t slot = index % perPage;
  pos->x = m_imgDims.x * (slot % perRow);
  pos->y = m_imgDims.y * (slot / perRow);
  ASSERT(pos->x < m_pageDims.x);
  ASSERT(pos->y < m_pageDims.y);
  return index / perPage;
}

HGrTexture CFrameImageList::PageTexture(uint32_t index, uint32_t layer, Coord2u *pos) {
  uint32_t page = Locate(index, pos);
  TArray<HGrTexture> &pages = m_pages[layer];
  if (page < pages.Count() && pages[page])
    return pages[page];
  if (page >= pages.Count()) {
    uint32_t old = pages.Count();
    // The new entries must be zeroed, as null marks a page without a texture. With two entries
    // present and page 5 wanted, the count becomes 6 and entries 2 to 5 are cleared; 2 to 4 stay
    // null until they are needed.
    pages.SetCount(page + 1);
    pages.ZeroRange(old, page + 1 - old);
  }
  pages[page] = GrTextureCreateModifiable(m_format[layer], m_pageDims, 0, PAGE_TEXTURE_FLAGS);
  // The page's material was made without this texture; the next request
  // makes one that has it.
  if (page < m_materials.Count() && m_materials[page]) {
    HandleClose(m_materials[page]);
    m_materials[page] = nullptr;
  }
  return pages[page];
}

HGrMaterial CFrameImageList::PageMaterial(uint32_t page) {
  if (page >= m_materials.Count()) {
    uint32_t old = m_materials.Count();
    m_materials.SetCount(page + 1);
    m_materials.ZeroRange(old, page + 1 - old);
  }
  if (!m_materials[page]) {
    HGrTexture textures[FRAME_IMAGE_LIST_LAYERS];
    uint32_t ops[FRAME_IMAGE_LIST_LAYERS], flags[FRAME_IMAGE_LIST_LAYERS];
    // Counted apart from layer so that the arrays have no gaps: a page with a texture only in
    // layer 1 gives a material of one texture, with that layer's op and flags in first place.
    uint32_t count = 0;
    for (uint32_t layer = 0; layer < m_layers; ++layer) {
      if (page >= m_pages[layer].Count() || !m_pages[layer][page])
        continue;
      textures[count] = m_pages[layer][page];
      ops[count] = m_texOp[layer];
      flags[count] = m_layerFlags[layer];
      ++count;
    }
    m_materials[page] = GrMaterialCreate(count, textures, ops, flags, nullptr, nullptr,
                                         m_materialFlags | MATERIAL_FLAGS_ADDED, m_sortOrder);
  }
  return m_materials[page] ? HandleDuplicate(m_materials[page]) : nullptr;
}

// The common end of the copy and blit calls. The index check comes first because PageTexture would
// create a page for whatever index it is given.
void CFrameImageList::Blit(uint32_t index, Coord2u destOffset, HGrTexture source,
                           Rect2u sourceRect, uint32_t level, uint32_t flags) {
  CheckIndex(index);
  uint32_t layer = (flags & FRAME_IMAGE_BLIT_LAYER1) ? 1 : 0;
  ASSERT(layer < m_layers);
  Coord2u pos;
  HGrTexture page = PageTexture(index, layer, &pos);
  GrTextureBlt(page, Coord2u(pos.x + destOffset.x, pos.y + destOffset.y), source, sourceRect,
               level, flags & FRAME_IMAGE_BLIT_BLEND);
}

CFrameImageList *ListFromHandle(HFrameImageList list) {
  CRefObject *object = HandleGetObject(list, FRAME_IMAGE_LIST_KEY);
  ASSERT_MSG(object, "ptr");
  return static_cast<CFrameImageList *>(object);
}

// The null check is separate from the lookup so that a null handle asserts "imgList".
// FrameImageListCopyImage names its two handles itself and goes straight to ListFromHandle.
CFrameImageList *Resolve(HFrameImageList list) {
  ASSERT_MSG(list, "imgList");
  return ListFromHandle(list);
}

uint32_t RoundUpPow2(uint32_t value) {
  uint32_t result = 1;
  while (result < value)
    result <<= 1;
  return result;
}

// The last step of both create calls. The caller must have set m_pageDims, and a zero image size
// stops here before Locate can divide by it.
HFrameImageList NewList(CFrameImageList *list, uint32_t format, uint32_t texOp,
                        uint32_t layerFlags, Coord2u imgDims) {
  ASSERT(imgDims.x);
  ASSERT(imgDims.y);
  list->m_format[0] = format;
  list->m_texOp[0] = texOp;
  list->m_layerFlags[0] = layerFlags | LAYER_FLAGS_ADDED;
  list->m_imgDims = imgDims;
  return HandleCreate(list, "HFrameImageList", FRAME_IMAGE_LIST_KEY, nullptr, nullptr);
}

}  // namespace

HFrameImageList FrameImageListCreate(uint32_t format, uint32_t texOp, uint32_t layerFlags,
                                     Coord2u imgDims, uint32_t) {
  // A page is at most 512 wide and high; a larger image would leave a page
  // no room for one image.
  ASSERT(imgDims.x <= FRAME_IMAGE_LIST_MAX_PAGE);
  ASSERT(imgDims.y <= FRAME_IMAGE_LIST_MAX_PAGE);
  CFrameImageList *list = new CFrameImageList;
  // The rounded size is less than twice the image size, so a page holds exactly one image and the
  // page number equals the index: 24 x 24 images get 32 x 32 pages.
  list->m_pageDims = Coord2u(RoundUpPow2(imgDims.x), RoundUpPow2(imgDims.y));
  return NewList(list, format, texOp, layerFlags, imgDims);
}

// The page size is artDims as given, without rounding. Indices past the art's last slot fall on
// further pages of that size, which PageTexture makes: with 256 x 256 art and 32 x 32 images,
// index 64 is the first on page 1.
HFrameImageList FrameImageListCreateFromArt(uint32_t format, uint32_t texOp, uint32_t layerFlags,
                                            Coord2u imgDims, Coord2u artDims,
                                            const char16_t *artFilename, uint32_t imageCount) {
  ASSERT(artFilename);
  ASSERT(imgDims.x);
  ASSERT(imgDims.y);
  // With room for at least one image each way, Locate never divides by a perPage of 0.
  ASSERT(artDims.x >= imgDims.x);
  ASSERT(artDims.y >= imgDims.y);
  CFrameImageList *list = new CFrameImageList;
  list->m_pageDims = artDims;
  list->m_nextIndex = imageCount;
  list->m_pages[0].Add(GrTextureLoad(artFilename, ART_TEXTURE_FLAGS));
  return NewList(list, format, texOp, layerFlags, imgDims);
}

// Only the settings are stored. The layer's page textures come with the first blit into each page,
// and that is also when the page's cached material is replaced.
void FrameImageListAddLayer(HFrameImageList imgList, uint32_t format, uint32_t texOp,
                            uint32_t layerFlags) {
  CFrameImageList *list = Resolve(imgList);
  uint32_t layer = list->m_layers;
  ASSERT_MSG(layer < FRAME_IMAGE_LIST_LAYERS, "layer < LAYERS");
  list->m_format[layer] = format;
  list->m_texOp[layer] = texOp;
  list->m_layerFlags[layer] = layerFlags | LAYER_FLAGS_ADDED;
  list->m_layers = layer + 1;
}

// Cached materials are not rebuilt: a page that has one keeps its old flags and sort order until
// PageTexture drops it.
void FrameImageListSetParams(HFrameImageList imgList, uint32_t materialFlags, uint32_t sortOrder) {
  CFrameImageList *list = Resolve(imgList);
  list->m_materialFlags = materialFlags;
  list->m_sortOrder = sortOrder;
}

void FrameImageListGetImageSize(FramePoint *size, HFrameImageList imgList) {
  ASSERT(size);
  CFrameImageList *list = Resolve(imgList);
  size->x = (float)list->m_imgDims.x;
  size->y = (float)list->m_imgDims.y;
}

// No texture is made or cleared here or on freeing, so a reused index still shows its old pixels
// until it is written.
uint32_t FrameImageListAllocImage(HFrameImageList imgList) {
  CFrameImageList *list = Resolve(imgList);
  if (list->m_freeList.Count())
    return list->m_freeList.Pop();
  return list->m_nextIndex++;
}

void FrameImageListFreeImage(HFrameImageList imgList, uint32_t index) {
  CFrameImageList *list = Resolve(imgList);
  list->CheckIndex(index);
  list->m_freeList.Add(index);
}

HGrMaterial FrameImageListGetImage(HFrameImageList imgList, uint32_t index, FramePoint *texDims,
                                   FramePoint *texPos) {
  ASSERT(texDims);
  ASSERT(texPos);
  CFrameImageList *list = Resolve(imgList);
  list->CheckIndex(index);
  Coord2u pos;
  uint32_t page = list->Locate(index, &pos);
  float pw = (float)list->m_pageDims.x, ph = (float)list->m_pageDims.y;
  // Inset half a texel on every side so that filtering never reaches a
  // neighbouring image.
  texDims->x = (float)list->m_imgDims.x / pw - 1.0f / pw;
  // For the 32 x 32 image at (32, 32) on a 256 x 256 page, the size is 31 / 256 and the position
  // 32.5 / 256, so the area runs from texel 32.5 to 63.5.
  texDims->y = (float)list->m_imgDims.y / ph - 1.0f / ph;
  texPos->x = (float)pos.x / pw + 0.5f / pw;
  texPos->y = (float)pos.y / ph + 0.5f / ph;
  // An image never written has no page texture yet; an empty one makes
  // the material possible and draws nothing.
  if (!list->HasPageTexture(page))
    list->PageTexture(index, 0, &pos);
  // At least one layer has a texture for the page by now, so the material is not built from an
  // empty set.
  return list->PageMaterial(page);
}

HGrTexture FrameImageListCreateImageTexture(HFrameImageList imgList, uint32_t index,
                                            FramePoint *texDims, FramePoint *texPos) {
  ASSERT(texDims);
  ASSERT(texPos);
  CFrameImageList *list = Resolve(imgList);
  list->CheckIndex(index);
  Coord2u img = list->m_imgDims;
  // The image gets a texture of its own and sits in its corner, so the coordinates do not depend
  // on the page: a 20 x 10 image gives a 32 x 16 texture, position (1/64, 1/32) and size (19/32,
  // 9/16).
  Coord2u dims(RoundUpPow2(img.x), RoundUpPow2(img.y));
  texPos->x = 0.5f / (float)dims.x;
  texPos->y = 0.5f / (float)dims.y;
  texDims->x = (float)(img.x - 1) / (float)dims.x;
  texDims->y = (float)(img.y - 1) / (float)dims.y;
  HGrTexture result = GrTextureCreateModifiable(GR_FORMAT_ARGB8888, dims, 0, PAGE_TEXTURE_FLAGS);
  HGrTexture scratch = GrTextureCreateModifiable(GR_FORMAT_ARGB8888, dims, 0, PAGE_TEXTURE_FLAGS);
  Coord2u pos;
  uint32_t page = list->Locate(index, &pos);
  // Layer 0 goes down plain and the second is blended over it. A layer without a texture for the
  // page is skipped, not made, so reading an image adds no pages to the list.
  for (uint32_t layer = 0; layer < list->m_layers; ++layer) {
    const TArray<HGrTexture> &pages = list->m_pages[layer];
    if (page >= pages.Count() || !pages[page])
      continue;
    GrTextureBlt(scratch, Coord2u(0, 0), pages[page],
                 Rect2u{pos.x, pos.y, pos.x + img.x, pos.y + img.y}, 0, 0);
    GrTextureBltAll(result, Coord2u(0, 0), scratch, layer ? (uint32_t)FRAME_IMAGE_BLIT_BLEND : 0u);
  }
  HandleClose(scratch);
  return result;
}

void FrameImageListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                             uint32_t srcIndex, uint32_t flags) {
  ASSERT_MSG(dstList, "dstList");
  ASSERT_MSG(srcList, "srcList");
  CFrameImageList *dst = ListFromHandle(dstList);
  CFrameImageList *src = ListFromHandle(srcList);
  ASSERT_MSG(dst->m_imgDims == src->m_imgDims, "m_imgDims == srcList.m_imgDims");
  src->CheckIndex(srcIndex);
  Coord2u pos;
  // The source is layer 0 whatever the flags say; FRAME_IMAGE_BLIT_LAYER1 picks only the layer
  // written. The handle is held by value, so it stays good if both lists are the same one and Blit
  // grows the page array. Blit checks dstIndex.
  HGrTexture source = src->PageTexture(srcIndex, 0, &pos);
  dst->Blit(dstIndex, Coord2u(0, 0), source,
            Rect2u{pos.x, pos.y, pos.x + src->m_imgDims.x, pos.y + src->m_imgDims.y}, 0, flags);
}

void FrameImageListBlitImage(HFrameImageList imgList, uint32_t index, HGrTexture srcTexture,
                             Coord2u srcPos, uint32_t level, uint32_t flags) {
  CFrameImageList *list = Resolve(imgList);
  Coord2u img = list->m_imgDims;
  list->Blit(index, Coord2u(0, 0), srcTexture,
             Rect2u{srcPos.x, srcPos.y, srcPos.x + img.x, srcPos.y + img.y}, level, flags);
}

void FrameImageListBlitTexture(HFrameImageList imgList, uint32_t index, Coord2u destOffset,
                               HGrTexture srcTexture, Rect2u srcRect, uint32_t level,
                               uint32_t flags) {
  Resolve(imgList)->Blit(index, destOffset, srcTexture, srcRect, level, flags);
}

uint32_t FrameImageListGetPageCount(HFrameImageList imgList, uint32_t layer) {
  CFrameImageList *list = Resolve(imgList);
  // The bound is the fixed number of layers, not m_layers, so a layer not yet added may be asked
  // for and counts 0.
  ASSERT(layer < FRAME_IMAGE_LIST_LAYERS);
  uint32_t count = 0;
  for (uint32_t i = 0; i < list->m_pages[layer].Count(); ++i)
    count += list->m_pages[layer][i] != nullptr;
  return count;
}

Coord2u FrameImageListGetPageSize(HFrameImageList imgList) {
  return Resolve(imgList)->m_pageDims;
}
