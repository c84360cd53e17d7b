// The modification queue of 2D textures. A change that involves two
// textures sits in both their queues and runs only when it is first in
// both, so a blit from a texture that is itself still changing waits for
// those changes.
#include "engine/gr/grtexmod.h"

#include <cstring>
#include <list>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgunpack.h"

namespace {

enum : uint32_t {
  MOD_ADJUST_COLOR = 1,
  MOD_BLT = 3,
  MOD_COPY = 4,
  MOD_REMOVE_LEVEL = 7,
  MOD_UNPACK = 8,
};

// Blends of sources larger than this count as ten changes.
constexpr uint32_t SMALL_BLEND_SIDE = 64;

}  // namespace

// One end of a change: its place in one texture's queue. prev and next point to whole changes, not
// to links, because a neighbour may hold the same texture as its target or as its source; LinkOf
// finds out which. Null data means the link is in no queue.
struct GrTextureModLink {
  CIGrTexture2dData *data = nullptr;
  GrTextureMod *prev = nullptr;
  GrTextureMod *next = nullptr;
};

struct GrTextureMod {
  CIGrTexture2dData *source = nullptr;  // one reference held
  GrTextureModLink m_linkSource;
  GrTextureModLink m_linkTarget;
  uint32_t m_modType = 0;
  // The arguments of the kind.
  struct {
    struct {
      float brightness, contrast, hue, saturation, value;
    } adjust;
    struct {
      Coord2u destPos;
      Rect2u sourceRect;
      uint32_t level;
      uint32_t bltFlags;
    } blt;
    bool announce;
    uint32_t mode;
  } args = {};
};

namespace {

// Textures with queued changes, oldest first; the frame pass sets aside
// those it cannot advance and puts them back in front when it is done.
std::list<CIGrTexture2dData *> s_pending;
std::list<CIGrTexture2dData *> s_setAside;

std::list<CIGrTexture2dData *> &ListOf(CIGrTexture2dData *data) {
  // m_modList tells which list holds the texture: 0 none, 1 s_pending, 2 s_setAside. A list
  // iterator must be erased through its own list, so the number has to change with each move.
  return data->m_modList == 2 ? s_setAside : s_pending;
}

void PendingRemove(CIGrTexture2dData *data) {
  if (!data->m_modList)
    return;
  ListOf(data).erase(data->m_modListLink);
  data->m_modList = 0;
}

// A texture that is already waiting loses its place and goes to the back with each new change. The
// stored iterator lets PendingRemove work without a search.
void PendingMoveToTail(CIGrTexture2dData *data) {
  PendingRemove(data);
  data->m_modListLink = s_pending.insert(s_pending.end(), data);
  data->m_modList = 1;
}

// Asked before a change runs, so the last one may overshoot: with a budget of 60 and 59 spent, a
// blend that counts ten still runs and leaves 69.
bool BudgetSpent() {
  return g_textureModifiedThisFrame >= g_textureModifyBudget;
}

void ReleaseRecord(CIGrTexture2dData *data) {
  if (data->m_refCount.Release())
    delete data;
}

// The link through which mod sits in data's queue.
GrTextureModLink &LinkOf(GrTextureMod *mod, CIGrTexture2dData *data) {
  if (mod->m_linkTarget.data == data)
    return mod->m_linkTarget;
  ASSERT_MSG(mod->m_linkSource.data == data, "prev->m_linkTarget.data == data");
  return mod->m_linkSource;
}

// Appends mod to the queue of data. If X is adjusted and then blitted into Y, the queue of X holds
// both changes and that of Y only the blit, which is therefore first in Y but not yet in X.
void Link(GrTextureMod *mod, GrTextureModLink &link, CIGrTexture2dData *data) {
  link.data = data;
  link.next = nullptr;
  link.prev = data->m_modTail;
  if (link.prev)
    LinkOf(link.prev, data).next = mod;
  else {
    ASSERT_MSG(!data->m_modHead, "!data->m_modHead");
    data->m_modHead = mod;
  }
  data->m_modTail = mod;
  PendingMoveToTail(data);
}

void Unlink(GrTextureMod *mod, GrTextureModLink &link) {
  CIGrTexture2dData *data = link.data;
  // A change without a second texture never filled m_linkSource, and Drop unlinks both ends
  // without asking.
  if (!data) {
    ASSERT_MSG(!link.prev, "!prev");
    ASSERT_MSG(!link.next, "!next");
    return;
  }
  if (link.prev)
    LinkOf(link.prev, data).next = link.next;
  else
    data->m_modHead = link.next;
  if (link.next)
    LinkOf(link.next, data).prev = link.prev;
  else
    data->m_modTail = link.prev;
  ASSERT_MSG(!data->m_modHead || data->m_modTail, "!data->m_modHead || data->m_modTail");
  link = GrTextureModLink{};
  (void)mod;
  // A texture stays pending exactly while its queue holds anything.
  if (!data->m_modHead)
    PendingRemove(data);
}

// Out of both queues, the source let go and the record freed.
void Drop(GrTextureMod *mod) {
  // Both links go before the reference does: releasing the source may delete its record, and
  // Unlink still writes to the queue ends kept there.
  Unlink(mod, mod->m_linkTarget);
  Unlink(mod, mod->m_linkSource);
  if (mod->source)
    ReleaseRecord(mod->source);
  delete mod;
}

// Takes over a filled-in change and puts it last in the target's queue and, if there is a source,
// in that one's too. The reference keeps the source's data alive until Drop, even if its handles
// are closed meanwhile.
void Queue(GrTextureMod *mod, CIGrTexture2dData *target, CIGrTexture2dData *source) {
  ASSERT(target);
  ASSERT_MSG(!(target->m_flags & DDI_TEXTURE_RENDER_TARGET), "!target->IsRenderTarget()");
  if (mod->m_modType == MOD_BLT || mod->m_modType == MOD_COPY) {
    ASSERT_MSG(target != source, "target != source");
    ASSERT_MSG(!source || !(source->m_flags & DDI_TEXTURE_RENDER_TARGET),
               "!source || !source->IsRenderTarget()");
  }
  Link(mod, mod->m_linkTarget, target);
  if (source) {
    source->m_refCount.AddRef();
    mod->source = source;
    Link(mod, mod->m_linkSource, source);
  }
  target->MarkChanged();
}

void AssertModifiable(CIGrTexture2dData *data) {
  ASSERT_MSG(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION,
             "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
  ASSERT_MSG(!(data->m_flags & DDI_TEXTURE_RENDER_TARGET),
             "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
}

Rect2u WholeRect(CIGrTexture2dData *data) {
  return Rect2u{0, 0, data->m_dims.x, data->m_dims.y};
}

Coord2u LevelDims(Coord2u dims, uint32_t level) {
  return Coord2u(dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1);
}

//----------------------------------------------------------------------------
// The changes

void AdjustColor(CIGrTexture2dData *data, float brightness, float contrast, float hue,
                 float saturation, float value) {
  // A texture that is not valid swallows the change: nothing is marked or counted, and a queued
  // record is still dropped by ApplyModifications.
  if (!data->m_valid)
    return;
  AssertModifiable(data);
  float matrix[IMG_ADJ_MATRIX_ENTRIES];
  ImgAdjMatrixIdentity(matrix);
  // Both steps work on the same matrix, so the texels are gone over once however many of the
  // arguments are set.
  if (brightness != 0 || contrast != 1)
    ImgAdjMatrixBrightnessContrast(brightness, contrast, matrix);
  if (hue != 0 || saturation != 1 || value != 1)
    ImgAdjMatrixHsv(hue, saturation, value, matrix);
  if (data->m_bits)
    ImgAdjustColor(data->m_bits, data->m_format, data->m_dims, data->m_levels, matrix);
  data->MarkRegion(WholeRect(data));
  ++g_textureModifiedThisFrame;
}

void ProcessBlt(CIGrTexture2dData *data, CIGrTexture2dData *source, Coord2u pos, Rect2u rect,
                uint32_t level, uint32_t bltFlags) {
  if (!data->m_valid)
    return;
  ASSERT_MSG(data->m_ready, "m_ready");
  AssertModifiable(data);
  ASSERT_MSG(source->m_bits, "source.m_bits");
  ASSERT_MSG(source->m_ready, "source.m_ready");
  if (!source->m_valid)
    return;
  if (level >= source->m_levels || !data->m_levels) {
    LogMsgA(2, "ProcessBlt(): Level offset beyond available level data");
    return;
  }
  Coord2u d = data->m_dims;
  Coord2u s = LevelDims(source->m_dims, level);

  bool allocated = false;
  // A texture may live without pixels until something is written to it. From here on allocated
  // matters for the marking: a region alone would leave out the rest of the new buffer.
  if (!data->m_bits) {
    data->m_bits = ImgMemAlloc(data->m_format, d, data->m_levels, nullptr);
    allocated = true;
    // Whatever the blit leaves uncovered, or blends over, must not show old
    // heap contents.
    uint64_t w = (uint64_t)(rect.x1 < s.x ? rect.x1 : s.x) - rect.x0;
    uint64_t h = (uint64_t)(rect.y1 < s.y ? rect.y1 : s.y) - rect.y0;
    const uint32_t readsDest = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA | GR_BLT_PRESERVE_DEST_RGB;
    if (rect.x0 >= s.x || rect.y0 >= s.y || w != d.x || h != d.y || (bltFlags & readsDest)) {
      for (uint32_t i = 0; i < data->m_levels; ++i)
        memset(data->m_bits[i], 0, ImgCalcFormatLevelSize(data->m_format, d, i));
    }
  }

  // A position past the edge is pulled back to it, which keeps the subtractions below from going
  // under zero and leaves an empty rectangle. For a destination 16 wide and position 4000, x is 16
  // and the limit for x1 is 16 + 0 - 16 = 0.
  uint32_t x = pos.x < d.x ? pos.x : d.x;
  uint32_t y = pos.y < d.y ? pos.y : d.y;
  // The sums need 64 bits, since the size plus rect.x0 can pass 32. A source 64 wide placed at 96
  // in a destination 128 wide gets x1 = min(64, 128 + 0 - 96) = 32.
  uint64_t x1 = rect.x1, y1 = rect.y1;
  x1 = x1 < s.x ? x1 : s.x;
  x1 = x1 < (uint64_t)d.x + rect.x0 - x ? x1 : (uint64_t)d.x + rect.x0 - x;
  y1 = y1 < s.y ? y1 : s.y;
  y1 = y1 < (uint64_t)d.y + rect.y0 - y ? y1 : (uint64_t)d.y + rect.y0 - y;
  if (rect.x0 >= x1 || rect.y0 >= y1) {
    LogMsgA(2, "ProcessBlt(): Rectangle entirely outside bounds");
    if (allocated)
      data->MarkChanged();
    return;
  }
  Rect2u clipped = {rect.x0, rect.y0, (uint32_t)x1, (uint32_t)y1};

  // The source's levels from the chosen one down, at most as many as the destination has: a source
  // of 4 levels read from level 1 fills 3, and BuildLevels is told to go on from there.
  uint32_t n = source->m_levels - level;
  if (n > data->m_levels)
    n = data->m_levels;
  uint32_t passes = 1;
  // The path for whole images. A shifted blit cannot take it, because a position other than zero
  // has already made clipped smaller than the source.
  if (d.x == s.x && d.y == s.y && clipped.x0 == 0 && clipped.y0 == 0 && clipped.x1 == s.x &&
      clipped.y1 == s.y) {
    ImgBlt(data->m_bits, nullptr, data->m_format, nullptr, source->m_bits + level, nullptr,
           source->m_format, nullptr, d, n, bltFlags, &passes);
  } else {
    // The source's chain may be shorter than ours: the levels it lacks are
    // built from the ones copied.
    ImgBltRect(data->m_bits, nullptr, data->m_format, Coord2u(x, y), d, nullptr,
               source->m_bits + level, nullptr, source->m_format, clipped, s, nullptr, n,
               bltFlags, &passes);
  }
  data->BuildLevels(n);
  if (passes > 1)
    GrPerfNoteSlowBlit(__FILE__, __LINE__, "ProcessBlt()", data->m_format, source->m_format,
                       bltFlags);

  if (allocated)
    data->MarkChanged();
  else if (level)
    data->MarkRegion(WholeRect(data));
  else
    data->MarkRegion(Rect2u{x, y, x + clipped.x1 - clipped.x0, y + clipped.y1 - clipped.y0});
  // Plain copies do not count. The size that decides is the source's level 0, not the rectangle: a
  // source of 65 by 1 counts ten even if one texel is blended, one of 64 by 64 counts one.
  if (bltFlags & GR_BLT_BLEND) {
    bool large = source->m_dims.x > SMALL_BLEND_SIDE || source->m_dims.y > SMALL_BLEND_SIDE;
    g_textureModifiedThisFrame += large ? 10 : 1;
  }
}

void RemoveLevel(CIGrTexture2dData *data, bool announce) {
  if (!data->m_valid)
    return;
  AssertModifiable(data);
  Coord2u block = ImgFmtGetBlockSize(data->m_format);
  // A side that is down to one block cannot be halved again, even if levels are left: with blocks
  // of 4 by 4, a texture of 16 by 8 goes to 8 by 4 and stays there.
  if (data->m_levels <= 1 || data->m_dims.x == block.x || data->m_dims.y == block.y) {
    LogMsgA(2, "ProcessRemoveLevel(): Attempted to remove last level");
    return;
  }
  // Size and level count change before the reallocation, which is given the shape the buffer is to
  // end up with.
  --data->m_levels;
  data->m_dims = LevelDims(data->m_dims, 1);
  if (data->m_bits)
    data->m_bits = ImgMemRealloc(data->m_bits, data->m_format, data->m_dims, data->m_levels);
  if (announce)
    data->MarkChanged();
}

void Unpack(CIGrTexture2dData *data, uint32_t mode) {
  if (!data->m_valid)
    return;
  AssertModifiable(data);
  if (data->m_bits)
    ImgUnpack(data->m_bits, data->m_format, data->m_dims, data->m_levels, mode);
  data->MarkRegion(WholeRect(data));
  ++g_textureModifiedThisFrame;
}

// Carries out one change and leaves the queues alone. The change must still be linked, because its
// target is read from the link.
void Run(GrTextureMod *mod) {
  CIGrTexture2dData *target = mod->m_linkTarget.data;
  switch (mod->m_modType) {
    case MOD_ADJUST_COLOR:
      AdjustColor(target, mod->args.adjust.brightness, mod->args.adjust.contrast,
                  mod->args.adjust.hue, mod->args.adjust.saturation, mod->args.adjust.value);
      break;
    case MOD_BLT:
      ProcessBlt(target, mod->source, mod->args.blt.destPos, mod->args.blt.sourceRect,
                 mod->args.blt.level, mod->args.blt.bltFlags);
      break;
    case MOD_COPY:
      target->CopyFrom(mod->source);
      break;
    case MOD_REMOVE_LEVEL:
      RemoveLevel(target, mod->args.announce);
      break;
    case MOD_UNPACK:
      Unpack(target, mod->args.mode);
      break;
    default:
      ASSERT_MSG(false, "No valid case for switch variable 'm_modType'");
  }
}

// Used where readiness is tested: a copy may run into a texture that is not ready, while the other
// kinds wait until it is.
bool IsCopyInto(GrTextureMod *mod, CIGrTexture2dData *data) {
  return mod->m_modType == MOD_COPY && mod->m_linkTarget.data == data;
}

//----------------------------------------------------------------------------
// Callers

CIGrTexture2dData *ModifiableOf(HGrTexture texture, const char *typeText, const char *flagText) {
  GrTextureObject *texturePtr = GrTextureFromHandle(texture);
  ASSERT_MSG(IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D, typeText);
  // This has to come before m_data is read, as it may give the texture object a record of its own;
  // a pointer taken earlier could be the one shared with other textures.
  GrTextureMakeUnique(texturePtr);
  CIGrTexture2dData *data = static_cast<CIGrTexture2dData *>(texturePtr->m_data);
  ASSERT_MSG(data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION, flagText);
  return data;
}

CIGrTexture2dData *TextureOf(HGrTexture texture) {
  return ModifiableOf(texture, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D",
                      "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
}

// A change of one texture that counts against the budget.
bool CanRunCounted(CIGrTexture2dData *data) {
  // The queue must be empty even if there is budget left, or the new change would overtake those
  // that wait.
  return !data->m_modHead && data->m_ready && !BudgetSpent();
}

}  // namespace

//============================================================================
// Working off the queues
//============================================================================

void CIGrTexture2dData::ApplyModifications(bool force) {
  // Runs changes from the front until the queue is empty or the first one cannot run, because the
  // budget is spent or the other texture is not ready or has earlier changes. With force the
  // budget is ignored and the other texture's load may be finished here.
  if (!m_modHead)
    return;
  if (!m_ready && !IsCopyInto(m_modHead, this))
    return;
  if (!force && BudgetSpent())
    return;
  // Drop may let go of the last other reference when this texture is the source of a change. The
  // extra one keeps the object alive through the loop, and no member may be touched after it is
  // released.
  m_refCount.AddRef();
  while (GrTextureMod *mod = m_modHead) {
    if (!force && BudgetSpent())
      break;
    // Whichever end this texture is at, other is the texture at the opposite one, or null for a
    // change of a single texture.
    CIGrTexture2dData *other =
        mod->m_linkTarget.data != this ? mod->m_linkTarget.data : mod->m_linkSource.data;
    if (other) {
      if (other->m_modHead != mod || !(other->m_ready || IsCopyInto(mod, other))) {
        // A forced pass may finish the other texture's load and try again.
        if (force && other->FinishLoad())
          continue;
        break;
      }
      other->m_refCount.AddRef();
    }
    ASSERT_MSG(mod->m_linkTarget.data->m_modHead == mod, "m_linkTarget.data->m_modHead == this");
    ASSERT_MSG(!mod->m_linkSource.data || mod->m_linkSource.data->m_modHead == mod,
               "!m_linkSource.data || (m_linkSource.data->m_modHead == this)");
    Run(mod);
    Drop(mod);
    if (other) {
      // With the change gone, the next one in the other queue may be able to run, so it is tried
      // at once. The call can come back to this texture through another shared change, which is
      // why the loop reads m_modHead anew each round.
      other->ApplyModifications(force);
      ReleaseRecord(other);
    }
  }
  ReleaseRecord(this);
}

// Gives the waiting textures a turn from the front until the list or the budget runs out. One that
// is still in front after its turn is stuck on a load or on another texture. The call may delete
// data, so afterwards the pointer is only compared until it is found in the list.
void GrTextureModFramePass() {
  while (!s_pending.empty()) {
    CIGrTexture2dData *data = s_pending.front();
    data->ApplyModifications(false);
    if (BudgetSpent())
      break;
    if (!s_pending.empty() && s_pending.front() == data) {
      s_pending.pop_front();
      data->m_modListLink = s_setAside.insert(s_setAside.end(), data);
      data->m_modList = 2;
    }
  }
  for (CIGrTexture2dData *data : s_setAside)
    data->m_modList = 1;
  // The iterators stay valid across the splice.
  s_pending.splice(s_pending.begin(), s_setAside);
}

// Works from the back and stops at the first change that is still needed. A change goes if this
// texture is its target, or if its target has no owners and the change is the last one there. An
// adjustment followed by a blit into an owned texture stays: the blit ends the loop and needs the
// adjusted pixels.
void GrTextureModDropUnowned(CIGrTexture2dData *data) {
  while (GrTextureMod *mod = data->m_modTail) {
    CIGrTexture2dData *target = mod->m_linkTarget.data;
    if (target != data && !(!target->m_ownerCount && target->m_modTail == mod))
      break;
    Drop(mod);
  }
}

// Also drops changes that only read this texture, even if their target is still in use; such a
// target goes without them.
void GrTextureModDropAll(CIGrTexture2dData *data) {
  while (GrTextureMod *mod = data->m_modHead)
    Drop(mod);
  PendingRemove(data);
}

// The copy shows the source as of its place in the queue: changes queued on the source before it
// are included, later ones are not.
void GrTextureModQueueCopy(CIGrTexture2dData *target, CIGrTexture2dData *source) {
  GrTextureMod *mod = new GrTextureMod;
  mod->m_modType = MOD_COPY;
  Queue(mod, target, source);
}

//============================================================================
// Public calls
//============================================================================

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue,
                          float saturation, float value) {
  CIGrTexture2dData *data = TextureOf(texture);
  if (CanRunCounted(data)) {
    AdjustColor(data, brightness, contrast, hue, saturation, value);
    return;
  }
  GrTextureMod *mod = new GrTextureMod;
  mod->m_modType = MOD_ADJUST_COLOR;
  mod->args.adjust = {brightness, contrast, hue, saturation, value};
  Queue(mod, data, nullptr);
}

void GrTextureBlt(HGrTexture dest, Coord2u destPos, HGrTexture source, Rect2u sourceRect,
                  uint32_t sourceLevel, uint32_t bltFlags) {
  CIGrTexture2dData *destData =
      ModifiableOf(dest, "IGrTextureGetType(destPtr) == DDI_TEXTURE_2D",
                   "destData.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
  GrTextureObject *sourcePtr = GrTextureFromHandle(source);
  ASSERT_MSG(IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D,
             "IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D");
  CIGrTexture2dData *sourceData = static_cast<CIGrTexture2dData *>(sourcePtr->m_data);
  // The source must have an empty queue too. Even a blit that only reads from it makes this one
  // wait.
  if (CanRunCounted(destData) && !sourceData->m_modHead && sourceData->m_ready) {
    ProcessBlt(destData, sourceData, destPos, sourceRect, sourceLevel, bltFlags);
    return;
  }
  GrTextureMod *mod = new GrTextureMod;
  mod->m_modType = MOD_BLT;
  mod->args.blt = {destPos, sourceRect, sourceLevel, bltFlags};
  Queue(mod, destData, sourceData);
}

void GrTextureBltAll(HGrTexture dest, Coord2u destPos, HGrTexture source, uint32_t bltFlags) {
  GrTextureBlt(dest, destPos, source, Rect2u{0, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0, bltFlags);
}

void GrTextureRemoveLevel(HGrTexture texture, bool announce) {
  CIGrTexture2dData *data = TextureOf(texture);
  // Removing a level costs no budget, so a spent one does not matter here. Once queued, it waits
  // for budget like the others unless the pass is forced.
  if (!data->m_modHead && data->m_ready) {
    RemoveLevel(data, announce);
    return;
  }
  GrTextureMod *mod = new GrTextureMod;
  mod->m_modType = MOD_REMOVE_LEVEL;
  mod->args.announce = announce;
  Queue(mod, data, nullptr);
}

void GrTextureUnpack(HGrTexture texture, uint32_t mode) {
  CIGrTexture2dData *data = TextureOf(texture);
  mode = mode ? 1 : 0;
  if (CanRunCounted(data)) {
    Unpack(data, mode);
    return;
  }
  GrTextureMod *mod = new GrTextureMod;
  mod->m_modType = MOD_UNPACK;
  mod->args.mode = mode;
  Queue(mod, data, nullptr);
}
