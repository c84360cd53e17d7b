/*
 * Keeps the Direct3D textures behind the core's texture ids, creating each on first use and
 * filling it through the core's blit callbacks. A context's table finds textures by id and also
 * lists them in order of last use. Binds and use records mark textures and add up the bytes a
 * frame touches; the frame pass weighs that sum against the video memory budget and makes textures
 * coarser or finer a level at a time. Default-pool textures must be released before a device reset
 * and rebuilt by the restore call after it, which probes the supported formats before creating
 * anything.
 */
#include "engine/gr/dx9/dxtexture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxbuffer.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "platform/d3d9/d3d9.h"

namespace {

enum : uint32_t {
  DDI_TEXTURE_2D = 0,
  DDI_TEXTURE_CUBE = 2,
};
// Texture flags of the core read here.
enum : uint32_t {
  TEX_KEEP_LEVEL = 0x8,  // one level more than the detail setting allows
  TEX_NO_LOD = 0x10,
  TEX_NO_BUDGET = 0x20,
  TEX_NO_DXT1 = 0x80,  // with COMPAT_NO_DXT1_ALPHA
  TEX_PRELOAD = 0x200,
  DDI_TEXTURE_RENDER_TARGET = 0x10000,
  DDI_TEXTURE_TRANSFER_DEVICE = 0x20000,
};
constexpr uint32_t GR_FORMATS = 23;
// One past the last format, so D3dFormat maps it to D3DFMT_UNKNOWN and Create falls back to its
// placeholder.
constexpr uint32_t GR_FORMAT_NONE = 23;
constexpr uint32_t GR_FORMAT_ARGB8888 = 0, GR_FORMAT_XRGB8888 = 1, GR_FORMAT_RGB888 = 4;
constexpr uint32_t GR_FORMAT_DXT1 = 15;
constexpr uint32_t CAPS_CUBE_MIPMAP = 0x1;
constexpr uint32_t CAPS_RT_TEXTURES = 0x80000;
constexpr uint32_t CAPS_RT_ALPHA_TEXTURES = 0x100000;
constexpr uint32_t COMPAT_16BIT_RT_NEEDS_16BIT_DISPLAY = 0x4;
constexpr uint32_t COMPAT_NO_DXT1_ALPHA = 0x200000;
constexpr uint32_t MIB = 0x100000;
// More than this many frames must pass after the last over-budget frame before a level is given
// back, which keeps textures from swinging between two levels.
constexpr uint32_t RESTORE_WAIT_FRAMES = 600;
constexpr uint32_t MAX_LOWERED_PER_FRAME = 4;

struct FormatInfo {
  D3DFORMAT d3d;
  bool alpha;
};
// Indexed by the core's format number, so the order is fixed. D3DFMT_UNKNOWN entries are skipped
// by ProbeFormats and therefore never get a bit in the support masks. The alpha flag only decides
// whether a usable render-target format also sets CAPS_RT_ALPHA_TEXTURES.
const FormatInfo FORMATS[GR_FORMATS] = {
    {D3DFMT_A8R8G8B8, true}, {D3DFMT_X8R8G8B8, false}, {D3DFMT_A4R4G4B4, true},
    {D3DFMT_A1R5G5B5, true}, {D3DFMT_R8G8B8, false},   {D3DFMT_R5G6B5, false},
    {D3DFMT_X1R5G5B5, false}, {D3DFMT_R32F, false},    {D3DFMT_A8L8, true},
    {D3DFMT_A4L4, true},     {D3DFMT_UNKNOWN, false},  {D3DFMT_L8, false},
    {D3DFMT_A8, true},       {D3DFMT_UNKNOWN, false},  {D3DFMT_V8U8, false},
    {D3DFMT_DXT1, true},     {D3DFMT_DXT2, true},      {D3DFMT_DXT3, true},
    {D3DFMT_DXT4, true},     {D3DFMT_DXT5, true},      {D3DFMT_UNKNOWN, true},
    {D3DFMT_DXT5, false},    {D3DFMT_DXT5, false},
};

D3DFORMAT D3dFormat(uint32_t grFormat) {
  return grFormat < GR_FORMATS ? FORMATS[grFormat].d3d : D3DFMT_UNKNOWN;
}

}  // namespace

// One core texture on the device. The record stays in the table while its texture pointer is null,
// after a release for a reset or a failed creation, and that null is how IDxTexRestore finds what
// to rebuild.
struct IDxTexture {
  IDirect3DBaseTexture9 *texture;
  // System-memory twin made on demand for textures outside the managed pool; it serves partial
  // updates and reading render targets back.
  IDirect3DTexture9 *m_bufferStaging;
  IDxContext *m_context;
  // Smallest value IDxTexBind passed, started afresh when a bind is the frame's first use. Among
  // textures at the same level, the frame pass lowers the largest value first and restores the
  // smallest first.
  float nearest;
  uint32_t pool;
  uint32_t dims[2];
  uint32_t flags;
  uint32_t m_format;
  uint32_t bitsPerPixel;
  uint32_t lastUsedFrame;
  uint32_t levels;
  // Most detailed level the device may use; 0 is full size.
  uint32_t lod;
  uint32_t m_textureId;
  uint32_t m_type;
  // Estimated size from the current lod downwards. It has to change together with lod, because the
  // frame's byte sum and the budget arithmetic read it.
  uint32_t bytes;
};

// Both vectors hold the same records: texArray owns the id lookup and has null holes, list has no
// holes. Create adds to both and Destroy removes from both.
struct IDxTexTable {
  std::vector<IDxTexture *> texArray;
  std::vector<IDxTexture *> list;  // least recently used first
  // Textures whose lod is coarser than the detail setting. At 0 the frame pass skips its restore
  // step.
  uint32_t degradedCount = 0;
  uint32_t lastOverBudgetFrame = 0;
  // Highest sampler count since the last IDxTexEndBatch; the slots from here up hold -1.
  uint32_t boundCount = 0;
  int32_t bound[SHADER_MAX_STAGES] = {-1, -1, -1, -1, -1, -1, -1};
};

namespace {

IDxTexTable *Table(IDxContext *context) {
  if (!context->texTable)
    context->texTable = new IDxTexTable;
  return context->texTable;
}

// Never creates: an id past the table, or one without a record, gives null.
IDxTexture *Find(IDxContext *context, uint32_t id) {
  IDxTexTable *t = context->texTable;
  return t && id < t->texArray.size() ? t->texArray[id] : nullptr;
}

// Estimates the memory from one level downwards. A 64x32 texture of 32 bits with mipmaps at lod 1
// is 32x16, so 2048 bytes, and the factor 4/3 for the smaller levels makes it 2730. With a single
// level the lod is ignored and no third is added.
uint32_t SizeAtLod(const IDxTexture *tex, uint32_t lod) {
  uint32_t shift = tex->levels > 1 ? lod : 0;
  // The shift is held to 31 because shifting a 32-bit value by 32 or more is undefined; a side
  // never drops below one texel.
  uint64_t w = std::max<uint64_t>(tex->dims[0] >> std::min(shift, 31u), 1);
  uint64_t h = std::max<uint64_t>(tex->dims[1] >> std::min(shift, 31u), 1);
  uint64_t bytes = tex->bitsPerPixel * w * h / 8;
  if (tex->levels > 1)
    bytes = bytes * 4 / 3;
  return (uint32_t)std::min<uint64_t>(bytes, 0xFFFFFFFFu);
}

// Keeps list in order of use; a record that is not in it yet is simply appended.
void MoveToTail(IDxTexTable *t, IDxTexture *tex) {
  auto it = std::find(t->list.begin(), t->list.end(), tex);
  if (it != t->list.end())
    t->list.erase(it);
  t->list.push_back(tex);
}

// Direct3D honours SetLOD only for managed textures, so others keep lod 0, as do textures no
// larger than 4x4.
bool Lodable(const IDxTexture *tex) {
  return !(tex->flags & TEX_NO_LOD) && tex->pool == D3DPOOL_MANAGED &&
         (tex->dims[0] > 4 || tex->dims[1] > 4);
}

// On failure the result is D3DFMT_UNKNOWN, which Create does not count as a 16-bit display.
D3DFORMAT DisplayFormat(IDxContext *context) {
  D3DDISPLAYMODE mode = {};
  if (FAILED(context->device->GetDisplayMode(0, &mode)))
    return D3DFMT_UNKNOWN;
  return mode.Format;
}

// Takes the record out of both the id array and the list before freeing it, so a loop over list
// must not call this for its current element.
void Destroy(IDxTexture *tex) {
  IDxContext *context = tex->m_context;
  IDxTexTable *t = context->texTable;
  ASSERT_MSG(tex->m_textureId < t->texArray.size() && tex == t->texArray[tex->m_textureId],
             "this == m_context->texArray[m_textureId]");
  t->texArray[tex->m_textureId] = nullptr;
  // The count has to drop with the texture, or the frame pass would go on looking for a degraded
  // texture that no longer exists.
  if (tex->lod > context->textureDetail && t->degradedCount)
    --t->degradedCount;
  if (tex->texture)
    tex->texture->Release();
  if (tex->m_bufferStaging)
    tex->m_bufferStaging->Release();
  auto it = std::find(t->list.begin(), t->list.end(), tex);
  if (it != t->list.end())
    t->list.erase(it);
  delete tex;
}

// Has the core write every level, and for a cube every face, straight into locked device memory,
// passing the pitch Direct3D chose for each level.
void Upload(IDxTexture *tex) {
  const DdiCoreCallbacks *core = IDxCore();
  uint32_t id = tex->m_textureId;
  if (tex->m_type == DDI_TEXTURE_2D) {
    IDirect3DTexture9 *t2d = static_cast<IDirect3DTexture9 *>(tex->texture);
    for (uint32_t level = 0; level < tex->levels; ++level) {
      D3DLOCKED_RECT lr;
      if (SUCCEEDED(t2d->LockRect(level, &lr, nullptr, 0))) {
        core->textureBlt(id, lr.pBits, tex->m_format, (uint32_t)lr.Pitch, level);
        t2d->UnlockRect(level);
      }
    }
  } else {
    IDirect3DCubeTexture9 *cube = static_cast<IDirect3DCubeTexture9 *>(tex->texture);
    for (uint32_t face = 0; face < 6; ++face) {
      for (uint32_t level = 0; level < tex->levels; ++level) {
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(cube->LockRect((D3DCUBEMAP_FACES)face, level, &lr, nullptr, 0))) {
          core->textureCubeBlt(id, face, lr.pBits, tex->m_format, (uint32_t)lr.Pitch, level);
          cube->UnlockRect((D3DCUBEMAP_FACES)face, level);
        }
      }
    }
  }
  // Must follow the last copy: the core gives up its own bits here.
  if (tex->flags & DDI_TEXTURE_TRANSFER_DEVICE)
    core->textureDiscardBits(id);
}

// Leaves tex->texture null on failure, which callers test instead of the result. A cube uses width
// as its edge and ignores height.
HRESULT MakeTexture(IDxContext *context, IDxTexture *tex, uint32_t width, uint32_t height,
                    uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool) {
  IDirect3DDevice9 *device = context->device;
  if (tex->m_type == DDI_TEXTURE_CUBE) {
    IDirect3DCubeTexture9 *cube = nullptr;
    HRESULT hr = device->CreateCubeTexture(width, levels, usage, format, pool, &cube, nullptr);
    tex->texture = SUCCEEDED(hr) ? cube : nullptr;
    return hr;
  }
  IDirect3DTexture9 *t2d = nullptr;
  HRESULT hr = device->CreateTexture(width, height, levels, usage, format, pool, &t2d, nullptr);
  tex->texture = SUCCEEDED(hr) ? t2d : nullptr;
  return hr;
}

// Builds the record for an id that has none: reads the description from the core, settles on a
// format, makes the device texture, applies the detail setting and uploads. A record is entered
// even when the device texture could not be made, so the next lookup finds it rather than trying
// again.
IDxTexture *Create(IDxContext *context, uint32_t id) {
  IDxTexTable *t = Table(context);
  // Ids index the array directly, so it grows to reach the largest one seen; new slots are null.
  if (t->texArray.size() <= id)
    t->texArray.resize((size_t)id + 1);
  ASSERT_MSG(!t->texArray[id], "!context->texArray[textureId]");
  const DdiCoreCallbacks *core = IDxCore();
  IDxTexture *tex = new IDxTexture{};
  tex->m_context = context;
  tex->m_textureId = id;
  tex->nearest = std::numeric_limits<float>::infinity();
  tex->m_format = GR_FORMAT_NONE;
  tex->m_type = core->textureGetType(id);
  core->textureGetDesc(id, tex->dims, &tex->levels, &tex->flags);
  // At least one level is assumed from here on, as levels - 1 is used as the upper limit for lod.
  if (!tex->levels)
    tex->levels = 1;
  if (tex->m_type == DDI_TEXTURE_CUBE && !(context->adapter.caps & CAPS_CUBE_MIPMAP))
    tex->levels = 1;
  bool renderTarget = tex->flags & DDI_TEXTURE_RENDER_TARGET;

  D3DFORMAT display = DisplayFormat(context);
  // The 16-bit formats R5G6B5 to A4R4G4B4 are numbered 23 to 26, but X4R4G4B4 is 30, with 8-bit
  // and other formats between, hence the separate test.
  bool display16 = display >= D3DFMT_R5G6B5 && (display <= D3DFMT_A4R4G4B4 ||
                                                display == D3DFMT_X4R4G4B4);
  uint32_t compat = context->adapter.compatFlags;
  uint32_t mask = renderTarget ? context->texSupportedRenderTargets : context->texSupportedFormats;
  uint32_t format = 0, bits = 0;
  // The core offers its formats one by one and the first that passes wins, so its order is the
  // order of preference. The range check comes before the shift, which keeps the bit inside the
  // mask.
  for (uint32_t i = 0; core->textureGetFormat(id, i, &format, &bits); ++i) {
    if (format == GR_FORMAT_DXT1 && (tex->flags & TEX_NO_DXT1) && (compat & COMPAT_NO_DXT1_ALPHA))
      continue;
    if (renderTarget && (compat & COMPAT_16BIT_RT_NEEDS_16BIT_DISPLAY) && bits == 16 &&
        !display16)
      continue;
    if (format < GR_FORMATS && (mask & (1u << format))) {
      tex->m_format = format;
      tex->bitsPerPixel = bits;
      break;
    }
  }
  if (renderTarget && tex->m_format != GR_FORMAT_NONE &&
      !(context->texSupportedRenderTargets & (1u << tex->m_format))) {
    LogMsgA(2, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x",
            tex->m_format, (uint32_t)display, context->texSupportedFormats,
            context->texSupportedRenderTargets, context->adapter.caps);
    ASSERT_MSG(false, "context->texSupportedRenderTargets & (1 << m_format)");
  }

  D3DFORMAT d3dFormat = D3dFormat(tex->m_format);
  // No offered format was usable. Clearing the render-target flag makes IDxTexGetSurface refuse
  // the texture as a target, and the placeholder stays in the managed pool, so it survives a
  // reset.
  if (d3dFormat == D3DFMT_UNKNOWN) {
    // Something to bind: a small placeholder, never uploaded.
    tex->flags &= ~DDI_TEXTURE_RENDER_TARGET;
    tex->pool = D3DPOOL_MANAGED;
    // With zero bits SizeAtLod gives 0, so the placeholder adds nothing to the frame's byte sum.
    tex->bitsPerPixel = 0;
    tex->levels = 1;
    MakeTexture(context, tex, 4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED);
  } else {
    uint32_t usage = renderTarget ? D3DUSAGE_RENDERTARGET : 0;
    tex->pool = renderTarget ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    HRESULT hr = MakeTexture(context, tex, tex->dims[0], tex->dims[1], tex->levels, usage,
                             d3dFormat, (D3DPOOL)tex->pool);
    // A render target needs video memory at once, so managed textures are evicted, and the buffers
    // freed too, before one more try. Buffers stay while a batch is being drawn, as that batch may
    // be using them.
    if (FAILED(hr) && renderTarget) {
      context->device->EvictManagedResources();
      if (!context->drawInBatch)
        IDxBufferFreeAll(context);
      MakeTexture(context, tex, tex->dims[0], tex->dims[1], tex->levels, usage, d3dFormat,
                  (D3DPOOL)tex->pool);
    }
    if (tex->texture) {
      if (tex->flags & TEX_PRELOAD) {
        tex->texture->SetPriority(1);
        tex->texture->PreLoad();
      }
      uint32_t detail = context->textureDetail;
      if (detail && Lodable(tex)) {
        // With detail 2 a texture starts at lod 2, or at 1 with TEX_KEEP_LEVEL. The subtraction
        // cannot wrap because detail is not 0 here, and the coarsest existing level is the limit.
        uint32_t lod = detail - (tex->flags & TEX_KEEP_LEVEL ? 1 : 0);
        tex->lod = std::min(lod, tex->levels - 1);
        tex->texture->SetLOD(tex->lod);
      }
      // Reached only when the texture exists, so after a failed creation the core is not told to
      // discard bits that were never copied.
      if (!renderTarget)
        Upload(tex);
    }
  }
  // Needs the final lod, levels and bitsPerPixel, so it comes after both branches.
  tex->bytes = SizeAtLod(tex, tex->lod);
  t->texArray[id] = tex;
  t->list.push_back(tex);
  core->idAddDeviceRef(context->deviceIndex, DDI_ID_TEXTURE, id);
  return tex;
}

// Moves a texture to another level and keeps degradedCount and bytes in step; true only if the
// level really changed, which the frame pass relies on when it counts changes.
bool SetLod(IDxTexture *tex, uint32_t lod) {
  if (!tex->texture || !Lodable(tex) || lod == tex->lod)
    return false;
  IDxContext *context = tex->m_context;
  IDxTexTable *t = context->texTable;
  lod = std::min(lod, tex->levels - 1);
  // Asked again after clamping: lod 9 on a texture with 4 levels becomes 3, which may be where it
  // already is.
  if (lod == tex->lod)
    return false;
  tex->texture->SetLOD(lod);
  uint32_t detail = context->textureDetail;
  // Counts only crossings of the detail setting. With detail 1, going from 1 to 2 adds one, 2 to 3
  // changes nothing, and the step from 2 back to 1 takes it off again.
  if (tex->lod <= detail && lod > detail)
    ++t->degradedCount;
  else if (tex->lod > detail && lod == detail && t->degradedCount)
    --t->degradedCount;
  tex->lod = lod;
  tex->bytes = SizeAtLod(tex, lod);
  return true;
}

// First use in the frame counts the bytes once.
void MarkUsed(IDxContext *context, IDxTexture *tex, bool setNearest, float value) {
  // Only the first use in a frame adds the bytes, so a texture drawn with many times still counts
  // once against the budget.
  if (tex->lastUsedFrame != context->frameNumber) {
    tex->lastUsedFrame = context->frameNumber;
    context->texBytesThisFrame += tex->bytes;
    if (setNearest)
      tex->nearest = value;
  } else if (setNearest) {
    // Later binds in the same frame can only lower the value.
    tex->nearest = std::min(tex->nearest, value);
  }
  MoveToTail(context->texTable, tex);
}

// Fills the masks of formats usable as textures and as render targets, bit f standing for core
// format f. Create chooses from these masks, so this has to run before it, and again after a
// reset, which may change the display or depth format.
void ProbeFormats(IDxContext *context) {
  IDirect3D9 *d3d = IDxD3DGet();
  ASSERT(d3d);
  IDirect3DSurface9 *depthBuffer = nullptr;
  D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
  if (SUCCEEDED(context->device->GetDepthStencilSurface(&depthBuffer)) && depthBuffer) {
    D3DSURFACE_DESC desc;
    if (SUCCEEDED(depthBuffer->GetDesc(&desc)))
      depthFormat = desc.Format;
    depthBuffer->Release();
  }
  ASSERT(depthBuffer);
  D3DFORMAT display = DisplayFormat(context);
  // The capability bits are earned again below: they come back only if at least one format passes
  // every render-target test.
  context->adapter.caps &= ~(CAPS_RT_TEXTURES | CAPS_RT_ALPHA_TEXTURES);
  context->texSupportedFormats = 0;
  context->texSupportedRenderTargets = 0;
  uint32_t compat = context->adapter.compatFlags;
  uint32_t ordinal = context->adapter.ordinal;
  D3DDEVTYPE type = (D3DDEVTYPE)context->adapter.deviceType;
  for (uint32_t f = 0; f < GR_FORMATS; ++f) {
    D3DFORMAT d3dFormat = FORMATS[f].d3d;
    if (d3dFormat == D3DFMT_UNKNOWN)
      continue;
    // Removes the 8-bit-per-channel colour formats from both masks, since the render-target tests
    // are skipped too.
    if ((compat & COMPAT_DISABLE_32BIT_TEXTURES) &&
        (f == GR_FORMAT_ARGB8888 || f == GR_FORMAT_XRGB8888 || f == GR_FORMAT_RGB888))
      continue;
    HRESULT hr = d3d->CheckDeviceFormat(ordinal, type, display, 0, D3DRTYPE_TEXTURE, d3dFormat);
    ASSERT_MSG(hr == D3D_OK || hr == D3DERR_NOTAVAILABLE,
               "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
    if (hr == D3D_OK)
      context->texSupportedFormats |= 1u << f;
    if (compat & COMPAT_DISABLE_RENDER_TARGET_TEXTURES)
      continue;
    hr = d3d->CheckDeviceFormat(ordinal, type, display, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                d3dFormat);
    ASSERT_MSG(hr == D3D_OK || hr == D3DERR_NOTAVAILABLE,
               "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
    if (hr != D3D_OK)
      continue;
    // A format counts as a render target only if it also works with the depth buffer the device
    // has now.
    hr = d3d->CheckDepthStencilMatch(ordinal, type, display, d3dFormat, depthFormat);
    ASSERT_MSG(hr == D3D_OK || hr == D3DERR_NOTAVAILABLE,
               "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
    if (hr == D3D_OK) {
      context->texSupportedRenderTargets |= 1u << f;
      context->adapter.caps |= CAPS_RT_TEXTURES;
      if (FORMATS[f].alpha)
        context->adapter.caps |= CAPS_RT_ALPHA_TEXTURES;
    }
  }
}

}  // namespace

// Creates on a miss, which uploads the whole texture; callers that must not cause that use Find.
IDxTexture *IDxTexGetObject(IDxContext *context, uint32_t id) {
  if (IDxTexture *tex = Find(context, id))
    return tex;
  return Create(context, id);
}

// Marks the textures named by a bit mask as used this frame, creating missing ones ahead of
// drawing. The record holds its size at 0, the number of mask words at 8 and the words from 12. No
// nearest value comes with it.
uint32_t IDxTexUse(IDxContext *context, const DdiCommand *record) {
  if (!context->device || context->devLost)
    return DDI_RESULT_OK;
  uint32_t bytes = DdiGet<uint32_t>(record, 0);
  uint32_t words = DdiGet<uint32_t>(record, 8);
  // The mask words must lie in the record.
  if (12 + 4 * (uint64_t)words > bytes)
    return DDI_RESULT_ERROR;
  for (uint32_t k = 0; k < words; ++k) {
    uint32_t mask = DdiGet<uint32_t>(record, 12 + 4 * (size_t)k);
    while (mask) {
      // Takes the highest set bit each time; the loop condition guarantees a nonzero mask, which
      // __builtin_clz requires. Word 1 with mask 0x5 gives ids 34 and then 32.
      uint32_t b = 31 - (uint32_t)__builtin_clz(mask);
      mask &= ~(1u << b);
      IDxTexture *tex = IDxTexGetObject(context, 32 * k + b);
      MarkUsed(context, tex, false, 0);
    }
  }
  return DDI_RESULT_OK;
}

// Copies a changed rectangle from the core into an existing texture. The rectangle is left, top,
// right, bottom at 12 to 24, with right and bottom exclusive.
uint32_t IDxTexRefreshRect(IDxContext *context, const DdiCommand *record) {
  uint32_t id = DdiGet<uint32_t>(record, 8);
  // The update is not lost: dropping the record makes the next use create the texture and, unless
  // it is a render target, upload it in full.
  if (context->devLost) {
    IDxTexRelease(context, id);
    return DDI_RESULT_OK;
  }
  // A texture that has no record yet needs no update, because creating it copies the current
  // contents.
  IDxTexture *tex = Find(context, id);
  if (!tex || !tex->texture)
    return DDI_RESULT_OK;
  ASSERT_MSG(tex->m_type == DDI_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
  IDirect3DTexture9 *target = static_cast<IDirect3DTexture9 *>(tex->texture);
  // Textures outside the managed pool are written through the system-memory twin and then
  // transferred with UpdateTexture.
  if (tex->pool != D3DPOOL_MANAGED && !tex->m_bufferStaging) {
    if (FAILED(context->device->CreateTexture(tex->dims[0], tex->dims[1], tex->levels, 0,
                                              D3dFormat(tex->m_format), D3DPOOL_SYSTEMMEM,
                                              &tex->m_bufferStaging, nullptr)))
      return DDI_RESULT_OK;
    ASSERT(tex->m_bufferStaging);
  }
  // Right and bottom are cut to the texture, so in a 64-wide texture 60 to 80 becomes 60 to 64,
  // while a rectangle starting at 64 or beyond ends up empty and is dropped.
  uint32_t rect[4] = {DdiGet<uint32_t>(record, 12), DdiGet<uint32_t>(record, 16),
                      std::min(DdiGet<uint32_t>(record, 20), tex->dims[0]),
                      std::min(DdiGet<uint32_t>(record, 24), tex->dims[1])};
  if (rect[0] >= rect[2] || rect[1] >= rect[3])
    return DDI_RESULT_OK;
  IDirect3DTexture9 *locked = tex->m_bufferStaging ? tex->m_bufferStaging : target;
  std::vector<void *> bits(tex->levels);
  std::vector<uint32_t> pitches(tex->levels);
  uint32_t levels = 0;
  for (; levels < tex->levels; ++levels) {
    D3DLOCKED_RECT lr = {};
    // The lock covers the whole level, which would normally mark all of it as changed; the flag
    // prevents that, and AddDirtyRect below marks just the rectangle.
    HRESULT hr = locked->LockRect(levels, &lr, nullptr, D3DLOCK_NO_DIRTY_UPDATE);
    if (FAILED(hr)) {
      IDxReportFailure(hr, __FILE__, __LINE__);
      break;
    }
    ASSERT_MSG(lr.pBits, "lock.pBits");
    bits[levels] = lr.pBits;
    pitches[levels] = (uint32_t)lr.Pitch;
  }
  // The core writes all levels in one call, so it is called only when every level is locked.
  if (levels == tex->levels) {
    const uint32_t pos[2] = {rect[0], rect[1]};
    IDxCore()->textureBltRect(id, bits.data(), tex->m_format, pos, tex->dims, pitches.data(),
                              rect, levels);
  }
  // Unlocks exactly the levels that were locked, also when the loop stopped early.
  for (uint32_t i = 0; i < levels; ++i)
    locked->UnlockRect(i);
  if (levels != tex->levels)
    return DDI_RESULT_OK;
  WinRect dirty = {(int32_t)rect[0], (int32_t)rect[1], (int32_t)rect[2], (int32_t)rect[3]};
  HRESULT hr = locked->AddDirtyRect(&dirty);
  if (FAILED(hr))
    IDxReportFailure(hr, __FILE__, __LINE__);
  // UpdateTexture moves only the dirty part, so it has to come after AddDirtyRect and after the
  // unlocks.
  if (tex->m_bufferStaging) {
    hr = context->device->UpdateTexture(tex->m_bufferStaging, target);
    if (FAILED(hr))
      IDxReportFailure(hr, __FILE__, __LINE__);
  }
  return DDI_RESULT_OK;
}

// Does nothing for an id without a record. The current render target must be replaced before its
// texture is released.
void IDxTexRelease(IDxContext *context, uint32_t id) {
  IDxTexture *tex = Find(context, id);
  if (!tex)
    return;
  if (tex->flags & DDI_TEXTURE_RENDER_TARGET)
    ASSERT_MSG((int32_t)id != context->devRenderTarget,
               "textureId != IDxDeviceGetRenderTarget(context)");
  Destroy(tex);
  ASSERT_MSG(!context->texTable->texArray[id], "!context->texArray[textureId]");
}

// Makes the first samplerCount samplers hold the given ids, -1 meaning none, and clears the
// samplers left over from earlier binds. The table's bound array mirrors the device, so only
// differences are sent.
void IDxTexBind(IDxContext *context, uint32_t samplerCount, const int32_t *ids, float value) {
  ASSERT_MSG(samplerCount <= SHADER_MAX_STAGES, "samplerCount <= SHADER_MAX_STAGES");
  IDxTexTable *t = Table(context);
  for (uint32_t s = t->boundCount; s < samplerCount; ++s)
    t->bound[s] = -1;
  t->boundCount = std::max(t->boundCount, samplerCount);
  // Clearing comes first and leaves -1 in the mirror, so the loop below passes over the -1 ids as
  // already matching. With 5, 7, 9 bound and ids 5, -1 given, samplers 2 and 1 are cleared and
  // sampler 0 is left alone.
  for (uint32_t s = t->boundCount; s-- > 0;) {
    if ((s >= samplerCount || ids[s] == -1) && t->bound[s] != -1) {
      context->device->SetTexture(s, nullptr);
      t->bound[s] = -1;
    }
  }
  for (uint32_t s = samplerCount; s-- > 0;) {
    if (ids[s] == t->bound[s])
      continue;
    ASSERT_MSG(ids[s] != DDI_INVALID_ID, "textureId[index] != DDI_INVALID_ID");
    IDxTexture *tex = IDxTexGetObject(context, (uint32_t)ids[s]);
    MarkUsed(context, tex, true, value);
    if (tex->texture) {
      HRESULT hr = context->device->SetTexture(s, tex->texture);
      if (FAILED(hr))
        IDxReportFailure(hr, __FILE__, __LINE__);
    }
    t->bound[s] = ids[s];
  }
}

// Clears the samplers so that no texture stays set on the device between batches; the next bind
// starts from an empty mirror.
void IDxTexEndBatch(IDxContext *context) {
  IDxTexTable *t = context->texTable;
  if (!t)
    return;
  for (uint32_t s = t->boundCount; s-- > 0;) {
    if (t->bound[s] != -1) {
      context->device->SetTexture(s, nullptr);
      t->bound[s] = -1;
    }
  }
  t->boundCount = 0;
}

// Gives the top-level surface of a 2D texture, or for a render target with readBack a
// system-memory copy that can be locked. The caller owns one reference to the surface and must
// release it. Format and size are filled in even when the call fails.
uint32_t IDxTexGetSurface(IDxContext *context, uint32_t id, bool readBack, bool needRenderTarget,
                          uint32_t *outFormat, uint32_t *outDims, IDirect3DSurface9 **outSurface) {
  *outSurface = nullptr;
  IDxTexture *tex = IDxTexGetObject(context, id);
  *outFormat = tex->m_format;
  outDims[0] = tex->dims[0];
  outDims[1] = tex->dims[1];
  bool renderTarget = tex->flags & DDI_TEXTURE_RENDER_TARGET;
  if (needRenderTarget && !renderTarget)
    return DDI_RESULT_FAILED;
  if (!tex->texture || tex->m_type != DDI_TEXTURE_2D)
    return DDI_RESULT_OUT_OF_VIDEO_MEMORY;
  IDirect3DTexture9 *t2d = static_cast<IDirect3DTexture9 *>(tex->texture);
  IDirect3DSurface9 *textureSurface = nullptr;
  HRESULT hr = t2d->GetSurfaceLevel(0, &textureSurface);
  if (FAILED(hr)) {
    IDxReportFailure(hr, __FILE__, __LINE__);
    return DDI_RESULT_FAILED;
  }
  ASSERT(textureSurface);
  // A texture that is not a render target is handed out directly, even for reading back.
  if (!readBack || !renderTarget) {
    *outSurface = textureSurface;
    return DDI_RESULT_OK;
  }
  // GetRenderTargetData demands a system-memory surface of the same size and format, which the
  // twin provides; once made it is kept for later captures.
  if (!tex->m_bufferStaging &&
      FAILED(context->device->CreateTexture(tex->dims[0], tex->dims[1], 1, 0,
                                            D3dFormat(tex->m_format), D3DPOOL_SYSTEMMEM,
                                            &tex->m_bufferStaging, nullptr))) {
    textureSurface->Release();
    return DDI_RESULT_OUT_OF_VIDEO_MEMORY;
  }
  IDirect3DSurface9 *stagingSurface = nullptr;
  hr = tex->m_bufferStaging->GetSurfaceLevel(0, &stagingSurface);
  if (FAILED(hr) || !stagingSurface) {
    textureSurface->Release();
    IDxReportFailure(hr, __FILE__, __LINE__);
    return DDI_RESULT_FAILED;
  }
  hr = context->device->GetRenderTargetData(textureSurface, stagingSurface);
  // Only the copy is handed out, so the target's reference is dropped whether or not the transfer
  // worked.
  textureSurface->Release();
  if (SUCCEEDED(hr)) {
    *outSurface = stagingSurface;
    return DDI_RESULT_OK;
  }
  stagingSurface->Release();
  switch (hr) {
    case D3DERR_DRIVERINTERNALERROR: context->needsUpdate = 1; return DDI_RESULT_UPDATE_NEEDED;
    case D3DERR_DEVICELOST: return DDI_RESULT_DEVICE_LOST;
    case D3DERR_NOTAVAILABLE: return DDI_RESULT_FAILED;
    default: IDxReportFailure(hr, __FILE__, __LINE__); return DDI_RESULT_OK;
  }
}

// Only looks the texture up; without a record the size is 0 by 0 and the result false.
bool IDxTexGetSize(IDxContext *context, uint32_t id, uint32_t *outDims) {
  IDxTexture *tex = Find(context, id);
  outDims[0] = tex ? tex->dims[0] : 0;
  outDims[1] = tex ? tex->dims[1] : 0;
  return tex != nullptr;
}

// Moves the existing textures to a new detail level; textures made later read the setting in
// Create.
void IDxTexSetDetail(IDxContext *context, uint32_t detail) {
  if (detail == context->textureDetail)
    return;
  context->textureDetail = detail;
  IDxTexTable *t = context->texTable;
  if (!t)
    return;
  // The loop below puts textures at the new setting or one level finer, so none counts as degraded
  // any more. The setting itself is stored first because SetLod compares against it.
  t->degradedCount = 0;
  if (context->devLost)
    return;
  // Detail 2 gives lod 2, or 1 with TEX_KEEP_LEVEL; detail 0 gives 0 for both, as there is no
  // finer level to keep.
  for (IDxTexture *tex : t->list)
    SetLod(tex, detail && (tex->flags & TEX_KEEP_LEVEL) ? detail - 1 : detail);
}

// Balances texture memory once per frame, before frameNumber moves on, since only textures used in
// the current frame are eligible. Over budget it lowers up to four textures by a level; well under
// it, and long enough after, it restores one.
void IDxTexFramePass(IDxContext *context, uint32_t frameMemory) {
  IDxTexTable *t = context->texTable;
  uint64_t budget = context->vidMemAtReset;
  uint64_t used = (uint64_t)frameMemory + context->texBytesThisFrame;
  // Cleared before any return, so that the next frame's sum starts at zero whatever happens here.
  context->texBytesThisFrame = 0;
  // When other memory alone fills seven eighths of the budget, for example 56 of 64 MiB, texture
  // levels are left as they are.
  if (!t || !budget || frameMemory >= budget * 7 / 8)
    return;
  std::vector<IDxTexture *> candidates;
  auto eligible = [&](IDxTexture *tex) {
    return tex->lastUsedFrame == context->frameNumber &&
           !(tex->flags & (TEX_NO_LOD | TEX_NO_BUDGET)) && tex->pool == D3DPOOL_MANAGED;
  };
  if (budget < used) {
    t->lastOverBudgetFrame = context->frameNumber;
    for (IDxTexture *tex : t->list) {
      // A texture already at its coarsest level has nothing left to give up.
      if (eligible(tex) && tex->lod + 1 < tex->levels)
        candidates.push_back(tex);
    }
    // The most detailed textures go first and, among equals, those with the largest nearest value;
    // the stable sort leaves remaining ties in least-recently-used order.
    std::stable_sort(candidates.begin(), candidates.end(), [](IDxTexture *a, IDxTexture *b) {
      if (a->lod != b->lod)
        return a->lod < b->lod;
      return a->nearest > b->nearest;
    });
    uint32_t lowered = 0;
    for (IDxTexture *tex : candidates) {
      if (used <= budget || lowered == MAX_LOWERED_PER_FRAME)
        break;
      uint32_t before = tex->bytes;
      if (SetLod(tex, tex->lod + 1)) {
        ++lowered;
        // Takes off what the step saved. A 256x256 texture of 32 bits with mipmaps falls from
        // 349525 to 87381 bytes, so 262144 are regained.
        used -= std::min<uint64_t>(used, before - tex->bytes);
      }
    }
    return;
  }
  // A level is given back only with a degraded texture, a long enough quiet spell and more than 1
  // MiB to spare. The last condition also keeps budget - MIB below from wrapping.
  if (!t->degradedCount || context->frameNumber - t->lastOverBudgetFrame <= RESTORE_WAIT_FRAMES ||
      used + MIB >= budget)
    return;
  for (IDxTexture *tex : t->list) {
    if (eligible(tex) && tex->lod > context->textureDetail)
      candidates.push_back(tex);
  }
  // The reverse of the order above: the coarsest texture first, then the one with the smallest
  // nearest value.
  std::stable_sort(candidates.begin(), candidates.end(), [](IDxTexture *a, IDxTexture *b) {
    if (a->lod != b->lod)
      return a->lod > b->lod;
    return a->nearest < b->nearest;
  });
  for (IDxTexture *tex : candidates) {
    // Candidates have a lod above the detail setting, so it is at least 1 and the subtraction
    // cannot wrap.
    uint64_t extra = SizeAtLod(tex, tex->lod - 1) - tex->bytes;
    // The grown texture must still leave 1 MiB free; one that does not fit is passed over for the
    // next, and the first that fits ends the frame's work.
    if (used + extra < budget - MIB) {
      SetLod(tex, tex->lod - 1);
      break;
    }
  }
}

// Before a reset only default-pool textures are released, because Direct3D refuses to reset while
// any exist; managed ones survive. With destroyAll every record and the table itself go.
void IDxTexReleaseDeviceTextures(IDxContext *context, bool destroyAll) {
  IDxTexTable *t = context->texTable;
  if (!t)
    return;
  if (destroyAll) {
    // Destroy removes the record from list, which is what ends this loop; it also needs the table,
    // so that is deleted last.
    while (!t->list.empty())
      Destroy(t->list.back());
    delete t;
    context->texTable = nullptr;
    return;
  }
  for (IDxTexture *tex : t->list) {
    if (tex->pool != D3DPOOL_DEFAULT)
      continue;
    if (tex->texture)
      tex->texture->Release();
    if (tex->m_bufferStaging)
      tex->m_bufferStaging->Release();
    // Null marks the texture as lost for IDxTexRestore, while the record keeps its id, flags and
    // size.
    tex->texture = nullptr;
    tex->m_bufferStaging = nullptr;
  }
}

// The counterpart after a reset: probes the formats, then rebuilds every record without a device
// texture, including those whose creation failed earlier.
void IDxTexRestore(IDxContext *context) {
  ProbeFormats(context);
  IDxTexTable *t = context->texTable;
  if (!t)
    return;
  // Gathered in a separate vector because Destroy and Create both change list.
  std::vector<IDxTexture *> lost;
  for (IDxTexture *tex : t->list) {
    if (!tex->texture)
      lost.push_back(tex);
  }
  // Render targets are rebuilt first, then preloaded textures, then the rest, larger before
  // smaller within each group.
  std::stable_sort(lost.begin(), lost.end(), [](IDxTexture *a, IDxTexture *b) {
    bool rtA = a->flags & DDI_TEXTURE_RENDER_TARGET, rtB = b->flags & DDI_TEXTURE_RENDER_TARGET;
    if (rtA != rtB)
      return rtA;
    bool preA = a->flags & TEX_PRELOAD, preB = b->flags & TEX_PRELOAD;
    if (preA != preB)
      return preA;
    return a->bytes > b->bytes;
  });
  for (IDxTexture *tex : lost) {
    uint32_t id = tex->m_textureId;
    // The id is copied beforehand because this frees the record, and the slot must be empty, as
    // Create asserts.
    Destroy(tex);
    Create(context, id);
  }
}

// Size of a single surface, without the third that SizeAtLod adds for mipmaps. A 64x32 DXT1
// surface at 4 bits per texel is 1024 bytes; a format not listed counts as 0.
uint32_t IDxTexSurfaceBytes(const D3DSURFACE_DESC *desc) {
  uint32_t bits;
  switch (desc->Format) {
    case D3DFMT_R8G8B8: bits = 24; break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_G16R16:
    case D3DFMT_V16U16: bits = 32; break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_V8U8: bits = 16; break;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: bits = 8; break;
    case D3DFMT_DXT1: bits = 4; break;
    default: bits = 0; break;
  }
  // Multiplied in 64 bits and capped, so a huge surface gives the largest 32-bit value instead of
  // wrapping to a small one.
  return (uint32_t)std::min<uint64_t>((uint64_t)bits * desc->Width * desc->Height / 8,
                                      0xFFFFFFFFu);
}
