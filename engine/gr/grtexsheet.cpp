// Texture sheets: the rectangles are the leaves of a binary tree of splits
// over the sheet; freeing a leaf merges it with a free sibling, back up
// the tree. Nodes come from a pool and allocation records are recycled, so
// steady use allocates nothing.
#include "engine/gr/grtexsheet.h"

#include <list>
#include <unordered_map>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/pool.h"
#include "base/rtl/prop.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"

namespace {

constexpr uint32_t SHEET_KEY = HandleKey("grts");
constexpr uint32_t SPARE_CHUNK = 64;

}  // namespace

struct GrSheetAllocation;

// Hands out rectangles of one shared texture. Inner nodes of the tree always have two children
// that together cover them; a leaf is either used as a whole or free as a whole. Each rectangle
// given out has a GrSheetAllocation that ties its texture object to its leaf.
class CIGrRectangleSheet : public CRefObject {
public:
  struct Node {
    static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;
    uint32_t guardValue;
    Node *parent;
    bool used;
    Node *child[2];
    Rect2u rect;
  };

  CIGrRectangleSheet(Coord2u dims, uint32_t format, uint32_t flags);
  ~CIGrRectangleSheet() override;

  Node *Find(Node *node, uint32_t w, uint32_t h, bool trial);
  void FreeNode(Node *node);
  void EnsureTexture();
  void CopyRect(const Rect2u &rect, void *const *bits, uint32_t format, Coord2u dataDims,
                uint32_t levels);
  uint8_t *OpenRect(const Rect2u &rect, uint32_t *pitch);
  GrTextureObject *Add(Coord2u dims, Rect2u *rect, void *const *bits, uint32_t format,
                       Coord2u dataDims, uint32_t levels);
  bool CanFit(Coord2u dims);

  std::list<GrSheetAllocation *> m_allocations;
  uint32_t m_flags;
  uint32_t m_format;
  uint32_t m_totalTexels;
  // The area of all leaves not in use. It says nothing about their shapes, so a request below this
  // number can still fail.
  uint32_t m_freeTexels;
  Node *m_root;
  CPool m_nodePool = {};
  std::vector<GrSheetAllocation *> m_spare;
  // Null until EnsureTexture is first called; the sheet holds one reference.
  GrTextureObject *m_texture = nullptr;

private:
  Node *NewNode(Node *parent, Rect2u rect);
  void ReturnNode(Node *node);
  void FreeTree(Node *node);
};

struct GrSheetAllocation {
  // The record's own place in m_allocations, so that it can be taken out without a search.
  std::list<GrSheetAllocation *>::iterator link;
  CIGrRectangleSheet *sheet;  // null once the sheet is gone
  CIGrRectangleSheet::Node *node;
};

namespace {

typedef CIGrRectangleSheet::Node Node;

uint32_t Width(const Node *node) {
  return node->rect.x1 - node->rect.x0;
}
uint32_t Height(const Node *node) {
  return node->rect.y1 - node->rect.y0;
}

// The texture objects of rectangles and their allocation records.
std::unordered_map<GrTextureObject *, GrSheetAllocation *> s_rectangles;

// Runs when a rectangle's texture object is destroyed. The map is the only way from that object
// back to its leaf.
void CloseRectangle(GrTextureObject *texture, uint32_t) {
  auto it = s_rectangles.find(texture);
  ASSERT(it != s_rectangles.end());
  GrSheetAllocation *allocation = it->second;
  s_rectangles.erase(it);
  IGrTextureSheetRelease(allocation);
}

CIGrRectangleSheet *SheetOf(HGrTextureSheet sheet) {
  CIGrRectangleSheet *ptr = static_cast<CIGrRectangleSheet *>(HandleGetObject(sheet, SHEET_KEY));
  ASSERT(ptr);
  return ptr;
}

}  // namespace

//============================================================================
// The sheet
//============================================================================

CIGrRectangleSheet::CIGrRectangleSheet(Coord2u dims, uint32_t format, uint32_t flags)
    : m_flags(flags), m_format(format), m_totalTexels(dims.x * dims.y),
      m_freeTexels(dims.x * dims.y) {
  // Made in the body and not in the initialiser list: m_root is declared before m_nodePool, so the
  // pool NewNode takes from would not be set up yet.
  m_root = NewNode(nullptr, Rect2u{0, 0, dims.x, dims.y});
}

CIGrRectangleSheet::~CIGrRectangleSheet() {
  if (m_texture)
    GrTextureObjectRelease(m_texture);
  for (GrSheetAllocation *allocation : m_spare)
    delete allocation;
  // Rectangles still in use keep their texture; only their records remain.
  for (GrSheetAllocation *allocation : m_allocations)
    allocation->sheet = nullptr;
  m_allocations.clear();
  FreeTree(m_root);
  PoolDestroy(&m_nodePool);
  ASSERT_MSG(!m_refCount.Count(), "!m_refCount");
}

Node *CIGrRectangleSheet::NewNode(Node *parent, Rect2u rect) {
  Node *node = (Node *)PoolAlloc(&m_nodePool, sizeof(Node), "CIGrRectangleSheet::Node");
  *node = Node{Node::GUARD_VALUE, parent, false, {nullptr, nullptr}, rect};
  return node;
}

void CIGrRectangleSheet::ReturnNode(Node *node) {
  ASSERT_MSG(node->guardValue == Node::GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
  // Cleared so that a stale pointer to a returned node does not go on passing the guard checks.
  node->guardValue = 0;
  PoolFree(&m_nodePool, node, sizeof(Node));
}

void CIGrRectangleSheet::FreeTree(Node *node) {
  if (node->child[0]) {
    FreeTree(node->child[0]);
    FreeTree(node->child[1]);
  }
  ReturnNode(node);
}

// Returns a leaf of exactly w by h, cutting a larger free one in at most two steps. For 16 by 16
// in an empty sheet of 64 by 64, the root is cut into bands 16 and 48 high, then the upper band
// into pieces 16 and 48 wide. The next 16 by 16 request goes down the same band and lands beside
// the first. A trial makes the same cuts but leaves the leaf unused.
Node *CIGrRectangleSheet::Find(Node *node, uint32_t w, uint32_t h, bool trial) {
  if (node->child[0]) {
    ASSERT_MSG(node->child[1], "node->child[1]");
    // A child of the same height as the request is the better fit.
    int first = h != Height(node->child[0]) ? 1 : 0;
    if (Node *found = Find(node->child[first], w, h, trial))
      return found;
    return Find(node->child[1 - first], w, h, trial);
  }
  if (node->used || Width(node) < w || Height(node) < h)
    return nullptr;
  if (Width(node) == w && Height(node) == h) {
    if (!trial)
      node->used = true;
    return node;
  }
  const Rect2u &r = node->rect;
  bool leftChild = node->parent && node->parent->child[0] == node;
  // Cuts off the width if the height already fits, or if the node is a first child that is too
  // wide; otherwise the height. The side that is cut always differs from the request, so neither
  // child comes out empty.
  if (h == Height(node) || (leftChild && w != Width(node))) {
    node->child[0] = NewNode(node, Rect2u{r.x0, r.y0, r.x0 + w, r.y1});
    node->child[1] = NewNode(node, Rect2u{r.x0 + w, r.y0, r.x1, r.y1});
  } else {
    node->child[0] = NewNode(node, Rect2u{r.x0, r.y0, r.x1, r.y0 + h});
    node->child[1] = NewNode(node, Rect2u{r.x0, r.y0 + h, r.x1, r.y1});
  }
  return Find(node->child[0], w, h, trial);
}

// Makes a leaf free and folds it into its parent as long as the sibling is a free leaf as well, so
// that large requests fit again. A leaf from a trial is not marked used, so the texel count is
// left alone and only the merging happens.
void CIGrRectangleSheet::FreeNode(Node *node) {
  ASSERT_MSG(node->guardValue == Node::GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
  ASSERT_MSG(!node->child[0] && !node->child[1], "!node->child[0] && !node->child[1]");
  if (node->used) {
    m_freeTexels += Width(node) * Height(node);
    ASSERT_MSG(m_freeTexels <= m_totalTexels, "m_freeTexels <= rootWidth * rootHeight");
    node->used = false;
  }
  while (Node *parent = node->parent) {
    Node *sibling = parent->child[0] == node ? parent->child[1] : parent->child[0];
    // A sibling that is split still has a used leaf somewhere below it, otherwise it would have
    // been merged before.
    if (sibling->used || sibling->child[0])
      break;
    ReturnNode(parent->child[0]);
    ReturnNode(parent->child[1]);
    parent->child[0] = parent->child[1] = nullptr;
    node = parent;
  }
}

// Puts off making the texture until a rectangle is placed or the texture is asked for. The
// modification flag is added whatever flags the sheet was made with, since its texels are written
// after creation.
void CIGrRectangleSheet::EnsureTexture() {
  if (m_texture)
    return;
  CIGrTexture2dData *data = new CIGrTexture2dData(m_flags | GR_TEXTURE_ENABLE_MODIFICATION);
  data->SetEmpty(m_format, Coord2u(Width(m_root), Height(m_root)), 0);
  m_texture = GrTextureObjectCreate(data, false);
  m_texture->m_refCount.AddRef();
}

void CIGrRectangleSheet::CopyRect(const Rect2u &rect, void *const *bits, uint32_t format,
                                  Coord2u dataDims, uint32_t levels) {
  CIGrTexture2dData *data = static_cast<CIGrTexture2dData *>(m_texture->m_data);
  ASSERT_MSG(data->m_ready, "m_ready");
  bool allocated = false;
  if (!data->m_bits) {
    data->m_bits = ImgMemAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
    allocated = true;
  }
  uint32_t copied = levels < data->m_levels ? levels : data->m_levels;
  uint32_t passes = 1;
  ImgBltRect(data->m_bits, nullptr, data->m_format, Coord2u(rect.x0, rect.y0), data->m_dims,
             nullptr, bits, nullptr, format, Rect2u{0, 0, dataDims.x, dataDims.y}, dataDims,
             nullptr, copied, 0, &passes);
  if (passes > 1)
    GrPerfNoteSlowBlit(__FILE__, __LINE__, "ProcessBlt()", data->m_format, format, 0);
  if (allocated)
    data->MarkChanged();
  else
    data->MarkRegion(rect);
}

// The rectangle's texels in level 0, marked as CopyRect marks them.
uint8_t *CIGrRectangleSheet::OpenRect(const Rect2u &rect, uint32_t *pitch) {
  CIGrTexture2dData *data = static_cast<CIGrTexture2dData *>(m_texture->m_data);
  ASSERT_MSG(data->m_ready, "m_ready");
  // The pointer handed out reaches level 0 only, so there must be no smaller levels that would go
  // out of date.
  ASSERT(data->m_levels == 1);
  if (!data->m_bits) {
    data->m_bits = ImgMemAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
    data->MarkChanged();
  } else {
    data->MarkRegion(rect);
  }
  // Assumes whole bytes per texel. The pitch is that of the whole sheet: at 4 bytes and 256 wide
  // it is 1024, and a rectangle at (16, 2) starts at 2 * 1024 + 16 * 4 = 2112.
  uint32_t bytes = ImgFmtGetBitCount(data->m_format) / 8;
  *pitch = data->m_dims.x * bytes;
  return static_cast<uint8_t *>(data->m_bits[0]) + (size_t)rect.y0 * *pitch + rect.x0 * bytes;
}

GrTextureObject *CIGrRectangleSheet::Add(Coord2u dims, Rect2u *rect, void *const *bits,
                                         uint32_t format, Coord2u dataDims, uint32_t levels) {
  // Compared in 64 bits so that huge sizes cannot wrap around; past this point the product is
  // known to fit in 32. On either failure *rect is left as it was.
  if ((uint64_t)dims.x * dims.y > m_freeTexels)
    return nullptr;
  Node *node = Find(m_root, dims.x, dims.y, false);
  if (!node)
    return nullptr;
  m_freeTexels -= dims.x * dims.y;
  *rect = node->rect;
  EnsureTexture();
  if (bits) {
    ASSERT_MSG(dataDims.x <= dims.x && dataDims.y <= dims.y,
               "dataDims.x <= dims.x && dataDims.y <= dims.y");
    ASSERT_MSG(!(m_flags & GR_TEXTURE_SINGLE_LEVEL) || levels == 1,
               "!mipLevels || levels == 1");
    CopyRect(node->rect, bits, format, dataDims, levels);
  }
  GrSheetAllocation *allocation;
  if (!m_spare.empty()) {
    allocation = m_spare.back();
    m_spare.pop_back();
  } else {
    allocation = new GrSheetAllocation;
  }
  allocation->sheet = this;
  allocation->node = node;
  allocation->link = m_allocations.insert(m_allocations.end(), allocation);

  // A new texture object for each rectangle, all on the sheet's one data record. Destroying the
  // object is what gives the rectangle back, through CloseRectangle, which needs the map entry
  // made below.
  GrTextureObject *texture = GrTextureObjectCreate(m_texture->m_data, false);
  GrTextureSetDestroyCallback(texture, CloseRectangle, 0);
  s_rectangles[texture] = allocation;
  return texture;
}

bool CIGrRectangleSheet::CanFit(Coord2u dims) {
  uint64_t texels = (uint64_t)dims.x * dims.y;
  if (texels > m_freeTexels)
    return false;
  if (texels >= m_totalTexels / 4)
    return true;
  // The trial may cut leaves on its way. FreeNode merges them again, so that asking leaves the
  // tree as it was.
  Node *node = Find(m_root, dims.x, dims.y, true);
  if (!node)
    return false;
  FreeNode(node);
  return true;
}

//============================================================================
// Public calls
//============================================================================

HGrTextureSheet GrTextureSheetCreate(Coord2u dims) {
  ASSERT(PropIsInteractive());
  CIGrRectangleSheet *sheet = new CIGrRectangleSheet(dims, GR_FORMAT_ARGB8888, 0x10110);
  return HandleCreate(sheet, "HGrTextureSheet", SHEET_KEY, nullptr, nullptr);
}

HGrTexture GrTextureSheetAdd(HGrTextureSheet sheet, Coord2u dims, Rect2u *rect) {
  CIGrRectangleSheet *ptr = SheetOf(sheet);
  ASSERT(PropIsInteractive());
  // Without bits nothing is copied, so the format, size and level count passed here go unused.
  GrTextureObject *texture = ptr->Add(dims, rect, nullptr, GR_FORMATS, Coord2u(), 0);
  return texture ? GrTextureCreateHandle(texture) : nullptr;
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet) {
  CIGrRectangleSheet *ptr = SheetOf(sheet);
  ptr->EnsureTexture();
  return GrTextureCreateHandle(ptr->m_texture);
}

bool GrTextureSheetCanFit(HGrTextureSheet sheet, Coord2u dims) {
  return SheetOf(sheet)->CanFit(dims);
}

bool GrTextureSheetIsFull(HGrTextureSheet sheet) {
  // Only true once no texel is left. A sheet with scattered small gaps is not full by this test,
  // yet may refuse a request.
  return !SheetOf(sheet)->m_freeTexels;
}

CIGrRectangleSheet *IGrTextureSheetCreate(Coord2u dims, uint32_t format, uint32_t flags) {
  return new CIGrRectangleSheet(dims, format, flags);
}

GrTextureObject *IGrTextureSheetAdd(CIGrRectangleSheet *sheet, Coord2u dims, void *const *bits,
                                    uint32_t format, Coord2u dataDims, uint32_t levels,
                                    Rect2u *rect) {
  ASSERT_MSG(sheet, "ptr");
  ASSERT(PropIsInteractive());
  GrTextureObject *texture = sheet->Add(dims, rect, bits, format, dataDims, levels);
  // The caller gets a reference of its own here, where GrTextureSheetAdd wraps the object in a
  // handle instead.
  if (texture)
    texture->m_refCount.AddRef();
  return texture;
}

GrTextureObject *IGrTextureSheetAddInPlace(CIGrRectangleSheet *sheet, Coord2u dims,
                                           Rect2u *rect, uint8_t **texels, uint32_t *pitch) {
  ASSERT_MSG(sheet, "ptr");
  ASSERT(PropIsInteractive());
  GrTextureObject *texture = sheet->Add(dims, rect, nullptr, sheet->m_format, Coord2u(), 0);
  // The outputs for texels and pitch are only written on success.
  if (!texture)
    return nullptr;
  texture->m_refCount.AddRef();
  *texels = sheet->OpenRect(*rect, pitch);
  return texture;
}

void IGrTextureSheetDestroy(CIGrRectangleSheet *sheet) {
  delete sheet;
}

void IGrTextureSheetRelease(GrSheetAllocation *allocation) {
  CIGrRectangleSheet *sheet = allocation->sheet;
  // The destructor of the sheet has cleared this pointer and freed the tree, so node and link are
  // no longer valid and only the record is left to free.
  if (!sheet) {
    delete allocation;
    return;
  }
  sheet->m_allocations.erase(allocation->link);
  sheet->FreeNode(allocation->node);
  if (sheet->m_spare.capacity() == sheet->m_spare.size())
    sheet->m_spare.reserve(sheet->m_spare.size() + SPARE_CHUNK);
  // Kept for the next Add, which fills in all its fields again. Room is made 64 records at a time,
  // so that most releases do not allocate.
  sheet->m_spare.push_back(allocation);
}
