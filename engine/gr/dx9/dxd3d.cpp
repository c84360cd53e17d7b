/*
 * Loads Direct3D on demand, shares one Direct3D object under a reference count, and sets vertex
 * formats on devices. Binding creates the object and then runs the installed survey; the last
 * release undoes this in reverse order. Separately, GR format words are translated to Direct3D
 * words, which go to the device directly or, when engine bits are present, through declarations
 * that are built once and cached by word.
 */
#include "engine/gr/dx9/dxd3d.h"

#include <cstdio>
#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/grfvf.h"

// ---------------------------------------------------------------------------
// Binding

namespace {

struct Binding {
  D3d9Library module = nullptr;
  IDirect3D9 *d3d = nullptr;
  int32_t m_refCount = 0;
  IDxSurveyBuildProc surveyBuild = nullptr;
  IDxSurveyFreeProc surveyFree = nullptr;

  // The order matters: the survey is freed while Direct3D is still there, and the object is
  // released before the library holding its code is unloaded. The survey callbacks stay installed,
  // so a later bind can run them again.
  void Unbind() {
    if (surveyFree)
      surveyFree();
    if (d3d)
      d3d->Release();
    d3d = nullptr;
    if (module)
      D3d9LibraryFree(module);
    module = nullptr;
  }

  // A reference still held when the process ends is a leak of a device.
  ~Binding() {
    ASSERT(!m_refCount);
    // The adapter list is a static of its own unit and may already be gone.
    surveyFree = nullptr;
    Unbind();
  }
};

Binding s_binding;

bool Bind() {
  Binding &b = s_binding;
  // Makes repeated calls cheap and runs the survey once per binding. As the object is stored
  // before the survey starts, a call to IDxD3DGet from inside it returns here instead of binding
  // again.
  if (b.d3d)
    return true;
  // A library left loaded by an earlier failed attempt is reused; Unbind frees it.
  if (!b.module)
    b.module = D3d9LibraryLoad("d3d9.dll");
  if (!b.module)
    return false;
  D3d9CreateProc create = D3d9LibraryGetProc(b.module, "Direct3DCreate9");
  if (!create)
    return false;
  b.d3d = create(D3D_SDK_VERSION);
  if (!b.d3d)
    return false;
  if (b.surveyBuild)
    b.surveyBuild(b.d3d);
  return true;
}

}  // namespace

IDirect3D9 *IDxD3DGet() { return Bind() ? s_binding.d3d : nullptr; }

bool IDxD3DAcquire() {
  // Counted before the attempt, so callers release in the same way whether or not it succeeded.
  s_binding.m_refCount++;
  return Bind();
}

void IDxD3DRelease() {
  ASSERT(s_binding.m_refCount > 0);
  if (--s_binding.m_refCount == 0)
    s_binding.Unbind();
}

// Takes effect at the next bind; if Direct3D is already bound, the build callback is not run now.
void IDxD3DSetSurvey(IDxSurveyBuildProc build, IDxSurveyFreeProc free) {
  s_binding.surveyBuild = build;
  s_binding.surveyFree = free;
}

void IDxReportFailure(HRESULT result, const char *file, int line) {
  char text[64];
  snprintf(text, sizeof text, "!FAILED(result), result = 0x%x", uint32_t(result));
  ErrAssert(text, file, line);
}

// ---------------------------------------------------------------------------
// Vertex formats

namespace {

// Searched in order; a row matches when all its GR bits are present.
struct FvfRow {
  uint32_t gr;
  uint32_t d3d;
};
// The combined row must precede plain position, which would otherwise consume the position bit and
// leave the group bit unmatched for the final assert.
const FvfRow FVF_ROWS[] = {
    {GR_FVF_POSITION | GR_FVF_GROUP, D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR},
    {GR_FVF_POSITION, D3DFVF_XYZ},
    {GR_FVF_NORMAL, D3DFVF_NORMAL},
    {GR_FVF_TANGENT, D3DFVF_TANGENT},
    {GR_FVF_BITANGENT, D3DFVF_BITANGENT},
    {GR_FVF_DIFFUSE, D3DFVF_DIFFUSE},
    {GR_FVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME},
};

}  // namespace

uint32_t IDxFvfFromGr(uint32_t grFvf) {
  ASSERT_MSG(!(grFvf & GR_FVF_TANGENT_FRAME) ||
                 !(grFvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)),
             "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
  uint32_t d3d = 0;
  uint32_t coords = grFvf & GR_FVF_TEXCOORD_MASK;
  // The highest coordinate bit decides the count, gaps included: bits 8 and 10 give 10 - 7 = 3
  // sets. The test also keeps zero from __builtin_clz, whose result is undefined for it.
  if (coords) {
    uint32_t highest = 31 - uint32_t(__builtin_clz(coords));
    d3d |= (highest - 7) << D3DFVF_TEXCOUNT_SHIFT;
  }
  uint32_t currFlag = grFvf & ~GR_FVF_TEXCOORD_MASK;
  for (const FvfRow &row : FVF_ROWS) {
    if (!currFlag)
      break;
    if ((currFlag & row.gr) == row.gr) {
      currFlag &= ~row.gr;
      d3d |= row.d3d;
    }
  }
  ASSERT_MSG(!currFlag, "currFlag");
  return d3d;
}

uint32_t IDxBuildDeclaration(uint32_t d3dFvf, D3DVERTEXELEMENT9 elements[IDX_DECL_MAX_ELEMENTS]) {
  uint32_t count = 0;
  uint16_t offset = 0;
  // Appends an element at the running offset, so the order of the calls is the vertex layout in
  // memory. Position, normal, diffuse and one texture set land at 0, 12, 24 and 28.
  auto add = [&](uint8_t type, uint8_t usage, uint8_t usageIndex, uint16_t bytes) {
    elements[count++] = {0, offset, type, D3DDECLMETHOD_DEFAULT, usage, usageIndex};
    offset = uint16_t(offset + bytes);
  };
  add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
  // The position type is a multi-bit field, not a flag, so it is masked and compared as a whole.
  if ((d3dFvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1)
    add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0, 4);
  if (d3dFvf & D3DFVF_NORMAL)
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
  if (d3dFvf & D3DFVF_TANGENT)
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0, 12);
  if (d3dFvf & D3DFVF_BITANGENT)
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0, 12);
  if (d3dFvf & D3DFVF_DIFFUSE)
    add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
  if (d3dFvf & D3DFVF_TANGENT_FRAME) {
    // These reuse the usages of the full-size vectors, which is why a format may not have both.
    add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0, 4);
    add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 0, 4);
    add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0, 4);
  }
  uint32_t sets = (d3dFvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // At most eight sets fit a vertex; the count field could say fifteen.
  for (uint32_t i = 0; i < sets && i < 8; i++)
    add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, uint8_t(i), 8);
  // The largest case is 9 elements, 8 texture sets and this marker, exactly IDX_DECL_MAX_ELEMENTS.
  elements[count++] = D3DDECL_END;
  return count;
}

struct IDxDeclCache {
  std::unordered_map<uint32_t, IDirect3DVertexDeclaration9 *> byFvf;
};

void IDxSetVertexFormat(IDirect3DDevice9 *device, IDxDeclCache **cache, uint32_t d3dFvf) {
  if (!(d3dFvf & D3DFVF_ENGINE_MASK)) {
    HRESULT hr = device->SetFVF(d3dFvf);
    if (FAILED(hr))
      IDxReportFailure(hr, __FILE__, __LINE__);
    return;
  }
  ASSERT_MSG(!(d3dFvf & D3DFVF_TANGENT_FRAME) ||
                 !(d3dFvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT)),
             "!(fvf & D3DFVF_TANGENT_FRAME) || "
             "!(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT))");
  if (!*cache)
    *cache = new IDxDeclCache;
  // A reference into the map: a new word inserts a null entry, which creation below fills in
  // place.
  IDirect3DVertexDeclaration9 *&declaration = (*cache)->byFvf[d3dFvf];
  if (!declaration) {
    D3DVERTEXELEMENT9 elements[IDX_DECL_MAX_ELEMENTS];
    IDxBuildDeclaration(d3dFvf, elements);
    // Erasing the entry lets the next call try again and keeps nulls out of the map, as
    // IDxDeclCacheFree calls Release on each entry untested.
    if (FAILED(device->CreateVertexDeclaration(elements, &declaration)) || !declaration) {
      (*cache)->byFvf.erase(d3dFvf);
      return;
    }
  }
  HRESULT hr = device->SetVertexDeclaration(declaration);
  if (FAILED(hr))
    IDxReportFailure(hr, __FILE__, __LINE__);
}

void IDxDeclCacheFree(IDxDeclCache **cache) {
  if (!*cache)
    return;
  for (auto &[fvf, declaration] : (*cache)->byFvf)
    declaration->Release();
  // Clearing the caller's pointer makes a second call harmless and lets IDxSetVertexFormat start a
  // new cache.
  delete *cache;
  *cache = nullptr;
}
