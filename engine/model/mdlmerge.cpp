// Combining geometry files on one skeleton. The sources stay as they are:
// everything the merged geometry keeps is copied into blocks of the
// destination, since the sources may be purged once the call returns.
#include "engine/model/mdlmerge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"

namespace {

// Offsets and sizes for records that are walked as raw bytes. The vertex values fit together: 12
// bytes of position, a 4-byte group number at 12 and 12 bytes of normal at 16 make the 28 fixed
// bytes, and the format's other data starts there.
enum : uint32_t {
  BINARY_MTL = 1,
  MAX_STAGES = 15,
  MAX_GROUPS = 256,
  CLOUD_BYTES = 88,
  EMITTER_BYTES = 80,
  PLANE_BYTES = 16,
  POINT_BYTES = 24,
  BONE_HEAD_BYTES = 16,
  BONE_PARENT_MASK = 0xFF,
  BONE_KEPT_MASK = 0xC0000000,
  BONE_NO_SLOT = 0x10000000,
  GEOMETRY_FLAG_FILTER_BLITS = 0x10,
  SEAM_BYTES = 12,
  VERTEX_GROUP = 12,
  VERTEX_NORMAL = 16,
  VERTEX_FIXED_BYTES = 28,
};

// Rotating between the XOR steps makes a hash depend on the order of its words, so callers that
// want order ignored must sort first, as FindGroup does.
uint32_t Rotl3(uint32_t h) { return (h << 3) | (h >> 29); }

// Goes through an integer so that little-endian, possibly unaligned record bytes become a host
// float without an aliasing cast.
float GetF(const uint8_t *p) {
  float f;
  uint32_t bits = ByteGetLe32(p);
  memcpy(&f, &bits, 4);
  return f;
}

struct CopyRun;
struct SeamVertex;
struct SeamCopyCmd;
struct ComboSet;

// A distinct set of bones used by one ComboSet, held in ascending order. With flags at 0 the group
// is neither numbered nor written, and index stays -1. The runs are borrowed from m_runs, which
// owns them.
struct GroupData {
  uint32_t flags = 0;  // 1 has vertices, 2 used by a cloth
  int32_t index = -1;
  uint32_t count = 0;
  uint32_t bones[MAX_TRANSFORM_IDS] = {};
  std::vector<CopyRun *> runs;
};

// A stretch of consecutive source vertices that are copied together. It points into source memory,
// so it must be used up before the sources can be purged. A run welded onto another has neither
// seam nor cmd set.
struct CopyRun {
  uint32_t vertexCount;
  const uint8_t *first;
  uint32_t firstIndex;
  uint32_t geoset;  // position within its set
  SeamVertex *seam = nullptr;
  SeamCopyCmd *cmd = nullptr;  // the command this run heads
};

// One output vertex for a seam within one set. WidenSeams may move it to another group, and then
// the first run must move between the groups' run lists with it.
struct SeamCopyCmd {
  CopyRun *first;
  std::vector<CopyRun *> more;  // weld onto the first's combined vertex
  GroupData *group;
  ComboSet *set;
};

// A vertex shared by several geosets, possibly from different sources. Position and normal come
// from the first one met. The groups list gets an entry for every occurrence, welded ones too, so
// WidenSeams sees all bones involved.
struct SeamVertex {
  float position[3], normal[3];
  std::vector<SeamCopyCmd *> cmds;
  std::vector<GroupData *> groups;
};

// Everything that shares one material and one toggle, and so can be drawn as one geoset. It
// borrows pointers into the sources for materials, geosets, clouds and cloths; the Write and Copy
// steps turn these into destination blocks.
struct ComboSet {
  uint32_t mtlType = 0;
  const ModelGeometry *source = nullptr;
  const ModelFileMaterial *layered = nullptr;
  uint32_t firstStage = 0;
  const ModelBinaryMaterial *binary = nullptr;
  uint32_t firstTex = 0, firstConst = 0, firstBinding = 0;
  uint32_t count = 0;  // stages or textures
  // Final material number, given in WriteMaterials; the geosets, clouds and cloths written
  // afterwards store it.
  int32_t index = -1;
  // Toggle action number counted from 1, with 0 for content that is not toggled.
  uint32_t toggle = 0;
  uint32_t binaryName = 0;
  // Sixteen entries cover the limit of MAX_STAGES, which FindOrCreate checks before filling them.
  // The first array holds merged name numbers, the second the untouched texture words.
  uint32_t texPathIndex[16] = {}, raw[16] = {};
  uint32_t hash = 0;
  // Set by the first geoset that joins; later geosets must have the same fvf, since the set has a
  // single vertex stride.
  bool haveFormat = false;
  uint32_t fvf = 0, stride = 0;
  uint32_t indexTotal[3] = {};
  std::vector<const ModelGeosetInfo *> geosets;
  std::vector<const uint8_t *> clouds, emitters, planes, cloths;
  std::vector<uint32_t> drags, types;
  std::vector<std::unique_ptr<GroupData>> groups;
  std::unordered_multimap<uint32_t, GroupData *> groupHash;
  // For each geoset of the set, its source group numbers mapped to the set's groups.
  std::vector<std::vector<GroupData *>> geoGroups;
  // For each geoset of the set, source vertex number to merged vertex number. BuildRuns sizes it
  // and CopyVertices fills it, then rewrites the indices through it.
  std::vector<std::vector<uint32_t>> remap;
  uint8_t *verts = nullptr;  // in a block of the destination
  uint32_t vertexCount = 0;
  std::vector<uint16_t> tris[3];
  uint32_t groupCount = 0;  // numbered groups
};

// Numbers names in the order they are first seen and ignores ASCII case: after "Skin.tga" gets 0,
// "SKIN.TGA" also returns 0 and the first spelling is the one kept.
struct NameTable {
  std::vector<std::u16string> names;
  std::unordered_map<std::u16string, uint32_t> index;  // by the name with A-Z folded

  uint32_t Find(const char16_t *name) {
    std::u16string key(name);
    for (char16_t &c : key)
      if (c >= u'A' && c <= u'Z')
        c = (char16_t)(c - u'A' + u'a');
    auto it = index.find(key);
    if (it != index.end())
      return it->second;
    uint32_t at = (uint32_t)names.size();
    names.push_back(name);
    index.emplace(key, at);
    return at;
  }
};

// What happens to one bone of the skeleton, indexed by its old number. Pivot and flags are copied
// at the start of the merge. newIndex is -1 for a dropped bone, and transform is -1 for one
// without a matrix slot.
struct BoneRemap {
  float pivot[3] = {};
  uint32_t flags = 0;
  uint32_t mark = 0;  // 0 unused, 1 needs a slot, 2 ancestor or action point only
  int32_t newIndex = -1;
  int32_t transform = -1;
  uint32_t actionPtCount = 0;
};

struct ActionPoint {
  uint32_t id;
  float position[3];
  uint32_t bone;
  uint32_t toggle;
  int32_t emitter;  // running emitter number, -1 for the skeleton's own
};

// The in-place partition sort of the program: it fixes the order of
// entries with equal keys, which later numbering depends on.
template <class T, class Key>
void PartitionSort(std::vector<T> *v, Key key) {
  // Fewer than two entries are already in order, and the partition loop below needs a first
  // element to use as pivot.
  if (v->size() < 2)
    return;
  std::vector<std::pair<size_t, size_t>> stack;
  size_t lo = 0, hi = v->size();
  for (;;) {
    // Taking the middle element as pivot makes the sort unstable in a fixed way: entries A, B, C
    // with equal keys come out as B, A, C. Replacing this with a standard sort would change the
    // numbering of action points and emitters.
    std::swap((*v)[lo], (*v)[lo + (hi - lo) / 2]);
    uint32_t pivot = key((*v)[lo]);
    size_t i = lo, j = hi;
    for (;;) {
      // The scans stop at the first key above the pivot from the left and the first key below it
      // from the right. What lies between j and i once they cross equals the pivot and is already
      // in place.
      ++i;
      while (i < hi && key((*v)[i]) <= pivot)
        ++i;
      --j;
      while (j > lo && key((*v)[j]) >= pivot)
        --j;
      if (j < i)
        break;
      std::swap((*v)[i], (*v)[j]);
    }
    std::swap((*v)[lo], (*v)[j]);
    std::pair<size_t, size_t> left(lo, j), right(i, hi);
    size_t leftSize = j - lo, rightSize = hi - i;
    std::pair<size_t, size_t> larger = leftSize >= rightSize ? left : right;
    std::pair<size_t, size_t> smaller = leftSize >= rightSize ? right : left;
    // The larger part waits on the stack while the smaller is sorted at once, so each nested part
    // is at most half as long and the stack stays logarithmic in depth.
    if (larger.second - larger.first > 1)
      stack.push_back(larger);
    if (smaller.second - smaller.first > 1) {
      lo = smaller.first;
      hi = smaller.second;
      continue;
    }
    if (stack.empty())
      return;
    lo = stack.back().first;
    hi = stack.back().second;
    stack.pop_back();
  }
}

// An expanded cloth record: its group transform counts and lists start at
// byte 46; its bound records follow the vertices and indices.
struct ClothLayout {
  uint32_t groups, transforms, bounds;
  size_t transformAt, boundAt, bytes;
};

// Works out where the parts of a variable-length cloth record lie from the counts in its head. The
// sums use 64-bit values so that large counts do not wrap in 32 bits on the way. MarkBones and
// WriteCloths both rely on it, so a layout change belongs here alone.
ClothLayout ClothOf(const uint8_t *head) {
  uint64_t P = ByteGetLe32(head), Q = ByteGetLe32(head + 4), T = head[19];
  uint64_t V = ByteGetLe16(head + 20), I = ByteGetLe32(head + 22), L = ByteGetLe32(head + 26);
  uint64_t R = ByteGetLe32(head + 30), E = ByteGetLe16(head + 34), F = ByteGetLe16(head + 36);
  uint64_t G = ByteGetLe16(head + 38), V1 = ByteGetLe16(head + 40), I1 = ByteGetLe32(head + 42);
  // Two bits of head byte 12 change the length: 0x40 selects which count sizes one table, and 0x2
  // removes a trailing table of 18-byte entries.
  uint64_t N = (head[12] & 0x40) ? V : L;
  uint64_t M = !(head[12] & 0x2) ? V - V1 : 0;
  ClothLayout c;
  c.groups = (uint32_t)P;
  c.transforms = (uint32_t)Q;
  c.bounds = (uint32_t)R;
  // The group counts take 4 bytes each after the 46-byte head, so with 2 groups the transform list
  // starts at byte 54.
  c.transformAt = 46 + 4 * P;
  // With P 2, Q 3, V 4, T 1, I 6 and bit 0x40 set, N is 4 and the bounds start at 46 + 36 + 80 +
  // 12 = 174.
  c.boundAt = 46 + 4 * (P + Q + N) + V * (12 + 8 * T) + 2 * I;
  c.bytes = c.boundAt + 36 * R + 4 * E + 8 * F + 8 * G + 2 * I1 + 18 * M;
  return c;
}

// Names that stand for an archive file id are shown as a hexadecimal number; an id of 0 means an
// ordinary name, which is copied as it is.
void Display(const char16_t *name, char16_t *out) {
  if (uint32_t id = ExtractArchiveFileId(name, nullptr))
    StrPrintf(out, MAX_PATH, u"%#08x", id);
  else
    StrCopy(out, name, MAX_PATH);
}

// Runs one merge. Sources are first gathered into material sets, then bones are marked, vertices
// cut into runs and seams joined; after that the skeleton is cut down and the destination tables
// are written. The steps share m_sets and m_bones, and each depends on numbers fixed by an earlier
// one, so Run's order is part of the design. State piles up in the members, so an object serves a
// single merge.
class Combiner {
public:
  Combiner(ModelGeometry *dest, ModelSkeleton *skeleton, const HGrTexture *blitTexs)
      : m_skel(skeleton), m_blitTexs(blitTexs), m_d(dest->desc) {
    // -1 marks a blit id that has no texture name yet; 0 would be a valid name number.
    std::fill(std::begin(m_blitCache), std::end(m_blitCache), -1);
  }

  void Run(uint32_t count, ModelGeometry *const *sources, uint32_t *results);

private:
  // Gathering.
  bool Gather(const ModelGeometry *src);
  ComboSet *FindOrCreate(const ModelGeometry *src, uint32_t mtlIndex, uint32_t toggle);
  uint32_t TextureIndex(const char16_t *dir, const char16_t *name, uint32_t texId);
  bool Equal(const ComboSet &a, const ComboSet &b) const;
  GroupData *FindGroup(ComboSet *set, const uint32_t *bones, uint32_t count);
  // Steps.
  void MarkBones();
  void BuildRuns();
  void WidenSeams();
  void NumberGroups();
  void BuildToggles();
  void MergeActionPoints();
  void RebuildBones();
  void WriteNames();
  void WriteMaterials();
  void FilterTexAnims();
  void CopyVertices();
  void WriteGeosets();
  void WriteClouds();
  void WriteCloths();
  void MarkGroup(const GroupData *group);
  template <class T>
  T *Alloc(size_t count) {
    // Blocks are attached to the destination, so the tables written into them live with it and not
    // with the combiner.
    return ModelAllocBlock<T>(&m_d.blocks, count);
  }

  ModelSkeleton *m_skel;
  const HGrTexture *m_blitTexs;
  // A reference to the destination's own description: writes take effect at once, and flags
  // gathered from one source are already visible while the next is read.
  ModelGeometryDesc &m_d;
  std::vector<std::unique_ptr<ComboSet>> m_sets;
  std::unordered_multimap<uint32_t, ComboSet *> m_setHash;
  NameTable m_textures, m_binaries;
  // Number of distinct blit ids in use, not of the stages that use them.
  uint32_t m_blitCount = 0;
  bool m_blitUsed[MODEL_NUM_TEX_BLITIDS] = {};
  int32_t m_blitCache[MODEL_NUM_TEX_BLITIDS];
  uint32_t m_layeredCount = 0, m_stageCount = 0, m_binaryCount = 0, m_binaryTexCount = 0,
           m_binaryConstCount = 0, m_bindingCount = 0;
  // Keyed by the two id words of a seam record and shared by all sets and sources, which is how
  // pieces of different files find their common vertices.
  std::map<std::pair<uint32_t, uint32_t>, SeamVertex *> m_seamIndex;
  std::vector<std::unique_ptr<SeamVertex>> m_seams;
  std::vector<std::unique_ptr<CopyRun>> m_runs;
  std::vector<std::unique_ptr<SeamCopyCmd>> m_cmds;
  std::vector<BoneRemap> m_bones;
  std::vector<uint32_t> m_emitterPoint;  // per running emitter number, its sorted point
  // Next free matrix slot, and after RebuildBones the number of slots handed out.
  uint32_t m_slots = 0;
  // Toggle numbers of the source being gathered, from 1 with 0 for none; Gather resets them for
  // each source.
  std::vector<uint8_t> m_geoToggle, m_cloudToggle, m_clothToggle;
};

//----------------------------------------------------------------------------
// Gathering

uint32_t Combiner::TextureIndex(const char16_t *dir, const char16_t *name, uint32_t texId) {
  // The first name met for a blit id stands for that id in the whole merge. Later stages with the
  // same id get its number whatever their own name is, so they can still compare as equal.
  uint32_t blitId = texId & 0x1F;
  if (blitId < MODEL_NUM_TEX_BLITIDS && m_blitCache[blitId] >= 0)
    return (uint32_t)m_blitCache[blitId];
  char16_t full[MAX_PATH];
  // A relative name is joined to its source's directory first; otherwise the same short name in
  // two directories would wrongly become one texture.
  if (dir[0] && PathIsRelative(name))
    PathCombine(full, dir, name, MAX_PATH);
  else
    StrCopy(full, name, MAX_PATH);
  uint32_t index = m_textures.Find(full);
  if (blitId < MODEL_NUM_TEX_BLITIDS)
    m_blitCache[blitId] = (int32_t)index;
  return index;
}

// Decides whether two materials can be drawn as one. The hash just narrows the search, so each
// property that must agree is compared here. Toggle numbers must agree too, because a merged set
// is switched on and off as a whole.
bool Combiner::Equal(const ComboSet &a, const ComboSet &b) const {
  if (a.mtlType != b.mtlType || a.toggle != b.toggle || a.count != b.count)
    return false;
  if (a.mtlType != BINARY_MTL) {
    const ModelFileMaterial &x = *a.layered, &y = *b.layered;
    if (x.materialFlags != y.materialFlags || x.stateBits != y.stateBits || x.kind != y.kind ||
        x.value != y.value || x.pixelShaderId != y.pixelShaderId)
      return false;
    const ModelStageTable &sa = a.source->desc.m_layeredMtls.stages;
    const ModelStageTable &sb = b.source->desc.m_layeredMtls.stages;
    for (uint32_t i = 0; i < a.count; ++i) {
      uint32_t p = a.firstStage + i, q = b.firstStage + i;
      // Just the low five bits of the address word are compared, the same ones WriteMaterials
      // keeps; a difference elsewhere would vanish in the output.
      if (a.texPathIndex[i] != b.texPathIndex[i] || a.raw[i] != b.raw[i] ||
          (sa.arrays[MODEL_STAGE_ADDRESS][p] & 0x1F) != (sb.arrays[MODEL_STAGE_ADDRESS][q] & 0x1F))
        return false;
      for (uint32_t arr : {MODEL_STAGE_FLAGS, MODEL_STAGE_TEXCOORD, MODEL_STAGE_HASH, MODEL_STAGE_OP})
        if (sa.arrays[arr][p] != sb.arrays[arr][q])
          return false;
    }
    return true;
  }
  const ModelBinaryMaterial &x = *a.binary, &y = *b.binary;
  // The material file is compared by its merged name: equal numbers of two
  // sources may name different files.
  if (x.materialFlags != y.materialFlags || x.stateBits != y.stateBits ||
      a.binaryName != b.binaryName || x.value != y.value || x.byte8 != y.byte8 ||
      x.constEnd - x.constFirst != y.constEnd - y.constFirst)
    return false;
  // Constants and bindings sit at different offsets in each source, so the loops compare entries
  // relative to each material's first one. The lengths were found equal above, which keeps both
  // sides in range.
  const ModelBinaryMaterials &ma = a.source->desc.m_binaryMtls, &mb = b.source->desc.m_binaryMtls;
  for (uint32_t i = 0; i < a.count; ++i) {
    const ModelBinaryTexture &s = ma.texs[a.firstTex + i], &t = mb.texs[b.firstTex + i];
    if (a.texPathIndex[i] != b.texPathIndex[i] || a.raw[i] != b.raw[i] ||
        (s.addressMode & 0x1F) != (t.addressMode & 0x1F) || s.stageFlags != t.stageFlags)
      return false;
  }
  for (uint32_t i = 0; i < x.constEnd - x.constFirst; ++i) {
    const ModelAnimConst &s = ma.consts[a.firstConst + i], &t = mb.consts[b.firstConst + i];
    if (s.first != t.first || s.second != t.second)
      return false;
  }
  for (uint32_t i = 0; i < x.byte8; ++i) {
    const ModelTexBinding &s = ma.bindings[a.firstBinding + i],
                          &t = mb.bindings[b.firstBinding + i];
    if (s.first != t.first || s.second != t.second)
      return false;
  }
  return true;
}

// Finds the set for one material and toggle, or makes it. Material numbers run through the layered
// materials and then the binary ones: with 3 layered materials, number 4 is binary material 1.
// Null means the material cannot be used, and callers drop whatever refers to it.
ComboSet *Combiner::FindOrCreate(const ModelGeometry *src, uint32_t mtlIndex, uint32_t toggle) {
  const ModelGeometryDesc &d = src->desc;
  char16_t dir[MAX_PATH] = {};
  // A source named by an archive id has no directory, so dir stays empty and its names are taken
  // as they are.
  if (!ExtractArchiveFileId(src->m_name.c_str(), nullptr))
    PathRemoveFileName(dir, src->m_name.c_str(), MAX_PATH);
  bool filter = m_d.m_geometryFlags & GEOMETRY_FLAG_FILTER_BLITS;
  auto set = std::make_unique<ComboSet>();
  set->source = src;
  set->toggle = toggle;
  const ModelNameList &names = d.textureNames;
  if (mtlIndex < d.m_layeredMtls.mtlCount) {
    const ModelLayeredMaterials &l = d.m_layeredMtls;
    // Materials store a stage count but no offset, so the first stage is the sum of the counts
    // before it: with counts 2, 3 and 1, material 2 starts at stage 5.
    uint32_t first = 0;
    for (uint32_t i = 0; i < mtlIndex; ++i)
      first += l.mtls[i].stageCount;
    const ModelFileMaterial &mtl = l.mtls[mtlIndex];
    if (mtl.stageCount > MAX_STAGES || first + mtl.stageCount > l.stages.count)
      return nullptr;
    uint32_t *const *a = l.stages.arrays;
    // The stages are checked in a loop of their own, before any name is added or blit id marked,
    // so a refused material leaves nothing behind in the shared tables.
    for (uint32_t i = 0; i < mtl.stageCount; ++i) {
      uint32_t texId = a[MODEL_STAGE_ADDRESS][first + i] & 0x1F;
      if ((a[MODEL_STAGE_TEXTURE][first + i] & 0x7F) >= names.count)
        return nullptr;
      // Under the filter flag, a material that wants a blit texture the caller has not supplied is
      // refused, and the geosets, clouds and cloths using it are left out.
      if (filter && texId < MODEL_NUM_TEX_BLITIDS && !m_blitTexs[texId])
        return nullptr;
    }
    set->layered = &mtl;
    set->firstStage = first;
    set->count = mtl.stageCount;
    set->hash = mtl.materialFlags;
    for (uint32_t i = 0; i < mtl.stageCount; ++i) {
      uint32_t k = first + i, texId = a[MODEL_STAGE_ADDRESS][k] & 0x1F;
      set->texPathIndex[i] = TextureIndex(dir, names.names[a[MODEL_STAGE_TEXTURE][k] & 0x7F], texId);
      set->raw[i] = a[MODEL_STAGE_TEXTURE][k];
      if (texId < MODEL_NUM_TEX_BLITIDS && !m_blitUsed[texId]) {
        m_blitUsed[texId] = true;
        ++m_blitCount;
      }
      // Only properties that Equal also compares may go into the hash; otherwise equal materials
      // could land under different hashes and never meet.
      set->hash = Rotl3(set->hash ^ a[MODEL_STAGE_OP][k] ^ a[MODEL_STAGE_FLAGS][k]);
    }
  } else {
    const ModelBinaryMaterials &b = d.m_binaryMtls;
    uint32_t index = mtlIndex - d.m_layeredMtls.mtlCount;
    if (index >= b.mtlCount)
      return nullptr;
    // As with stages, offsets come from summing the counts of earlier materials: byte6 counts
    // textures and byte8 bindings. Constants are different and carry their own range, constFirst
    // up to but not including constEnd.
    uint32_t tex = 0, binding = 0;
    for (uint32_t i = 0; i < index; ++i) {
      tex += b.mtls[i].byte6;
      binding += b.mtls[i].byte8;
    }
    const ModelBinaryMaterial &mtl = b.mtls[index];
    if (mtl.byte6 > MAX_STAGES || tex + mtl.byte6 > b.texCount ||
        binding + mtl.byte8 > b.bindingCount || mtl.constFirst > mtl.constEnd ||
        mtl.constEnd > b.constCount || mtl.byte1 >= d.materialNames.count)
      return nullptr;
    for (uint32_t i = 0; i < mtl.byte6; ++i) {
      uint32_t texId = b.texs[tex + i].addressMode & 0x1F;
      if ((b.texs[tex + i].texture & 0x7F) >= names.count)
        return nullptr;
      if (filter && texId < MODEL_NUM_TEX_BLITIDS && !m_blitTexs[texId])
        return nullptr;
    }
    set->mtlType = BINARY_MTL;
    set->binary = &mtl;
    set->firstTex = tex;
    set->firstConst = mtl.constFirst;
    set->firstBinding = binding;
    set->count = mtl.byte6;
    const char16_t *file = d.materialNames.names[mtl.byte1];
    char16_t full[MAX_PATH];
    if (dir[0] && PathIsRelative(file))
      PathCombine(full, dir, file, MAX_PATH);
    else
      StrCopy(full, file, MAX_PATH);
    // The number is by merged file name, since byte1 has meaning only inside its own source.
    set->binaryName = m_binaries.Find(full);
    set->hash = set->binaryName;
    for (uint32_t i = 0; i < mtl.byte6; ++i) {
      const ModelBinaryTexture &t = b.texs[tex + i];
      uint32_t texId = t.addressMode & 0x1F;
      set->texPathIndex[i] = TextureIndex(dir, names.names[t.texture & 0x7F], texId);
      set->raw[i] = t.texture;
      if (texId < MODEL_NUM_TEX_BLITIDS && !m_blitUsed[texId]) {
        m_blitUsed[texId] = true;
        ++m_blitCount;
      }
      set->hash = Rotl3(set->hash ^ set->texPathIndex[i]);
    }
  }
  // Different materials may share a hash, so every candidate is compared in full.
  auto range = m_setHash.equal_range(set->hash);
  for (auto it = range.first; it != range.second; ++it)
    if (Equal(*it->second, *set))
      return it->second;
  ComboSet *made = set.get();
  // The totals grow only for a new set. WriteMaterials allocates its tables from them and then
  // fills them set by set, so both must count the same things.
  if (made->mtlType == BINARY_MTL) {
    ++m_binaryCount;
    m_binaryTexCount += made->count;
    m_binaryConstCount += made->binary->constEnd - made->binary->constFirst;
    m_bindingCount += made->binary->byte8;
  } else {
    ++m_layeredCount;
    m_stageCount += made->count;
  }
  m_setHash.emplace(made->hash, made);
  m_sets.push_back(std::move(set));
  return made;
}

// One source into the material sets; false when the source cannot take part.
bool Combiner::Gather(const ModelGeometry *src) {
  const ModelGeometryDesc &d = src->desc;
  // Refusal comes before anything is added to the destination, so a refused source has no effect
  // on the result. The same holds for the toggle type refused below.
  if (d.lightCount || d.lightningCount || d.streakCount) {
    LogMsgA(2, "unsupported visobject");
    return false;
  }
  m_geoToggle.assign(d.geosetCount, 0);
  m_cloudToggle.assign(d.cloudCount, 0);
  m_clothToggle.assign(d.clothCount, 0);
  for (uint32_t k = 0; k < d.toggleActionCount; ++k) {
    const uint8_t *list = d.toggleActions[k];
    uint32_t n = ByteGetLe32(list);
    for (uint32_t j = 0; j < n; ++j) {
      // A list is a count followed by 8-byte pairs of type and index, so entry 1 has its type at
      // byte 12 and its index at byte 16. If two actions name the same item, the later one wins.
      uint32_t type = ByteGetLe32(list + 4 + 8 * (size_t)j);
      uint32_t index = ByteGetLe32(list + 8 + 8 * (size_t)j);
      if (type == 0 && index < d.geosetCount)
        m_geoToggle[index] = (uint8_t)(k + 1);
      else if (type == 1) {
        LogMsgA(2, "unsupported visobject");
        return false;
      } else if (type == 2 && index < d.cloudCount) {
        m_cloudToggle[index] = (uint8_t)(k + 1);
      } else if (type == 4 && index < d.clothCount) {
        m_clothToggle[index] = (uint8_t)(k + 1);
      }
    }
  }
  // The flags must be merged before the first FindOrCreate call of this source, since that reads
  // the filter flag from the destination.
  m_d.m_geometryFlags |= d.m_geometryFlags;
  m_d.classFlags |= d.classFlags;

  uint32_t planeAt = 0;
  for (uint32_t c = 0; c < d.cloudCount; ++c) {
    const uint8_t *cloud = d.m_sClouds + CLOUD_BYTES * (size_t)c;
    uint32_t planes = ByteGetLe32(cloud + 84);
    // Planes are stored cloud after cloud without offsets, so the running position has to advance
    // even for a cloud that is then skipped. With 2, 0 and 3 planes the clouds start at 0, 2 and
    // 2.
    uint32_t start = planeAt;
    planeAt += planes;
    if (GetF(cloud + 16) < 0 || planeAt > d.sourceCount || planeAt < start)
      continue;
    ComboSet *set = FindOrCreate(src, ByteGetLe32(cloud + 8), m_cloudToggle[c]);
    if (!set)
      continue;
    set->clouds.push_back(cloud);
    uint32_t own = ByteGetLe32(cloud + 80);
    // Emitters are collected in ordinal order, whatever their order in the source, because
    // WriteClouds later gives them back to the clouds by count and position.
    for (uint32_t k = 0; k < own; ++k)
      for (uint32_t e = 0; e < d.m_emitterCount; ++e)
        if (d.emitterCloud[e] == c && d.emitterOrdinal[e] == k)
          set->emitters.push_back(d.emitters + EMITTER_BYTES * (size_t)e);
    for (uint32_t p = start; p < planeAt; ++p) {
      set->planes.push_back(d.sources + PLANE_BYTES * (size_t)p);
      // The block holds the 16-byte planes of the whole source, then 4-byte drags, then 4-byte
      // types. With 3 planes the drags begin at byte 48 and the types at byte 60.
      set->drags.push_back(ByteGetLe32(d.sources + 16 * (size_t)d.sourceCount + 4 * (size_t)p));
      set->types.push_back(ByteGetLe32(d.sources + 20 * (size_t)d.sourceCount + 4 * (size_t)p));
    }
  }
  for (uint32_t c = 0; c < d.clothCount; ++c)
    if (ComboSet *set = FindOrCreate(src, ByteGetLe32(d.cloths[c] + 8), m_clothToggle[c]))
      set->cloths.push_back(d.cloths[c]);
  for (uint32_t g = 0; g < d.geosetCount; ++g) {
    const ModelGeosetInfo &geo = d.geosets[g];
    uint32_t required = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
    // The merge reads position, group and normal at fixed offsets, so a format without them cannot
    // be used. At least one group is needed as the fallback for vertices with a bad group number,
    // and the size test asks for 36 bytes or more.
    if ((geo.grFvf & required) != required || (geo.grFvf & GR_FVF_DIFFUSE) || !geo.groupCount ||
        GrFvfGetVertexSize(geo.grFvf) < VERTEX_FIXED_BYTES + 8)
      continue;
    ComboSet *set = FindOrCreate(src, geo.materialIndex, m_geoToggle[g]);
    if (!set)
      continue;
    if (!set->haveFormat) {
      set->haveFormat = true;
      set->fvf = geo.grFvf;
      set->stride = GrFvfGetVertexSize(geo.grFvf);
    } else if (set->fvf != geo.grFvf) {
      continue;
    }
    set->geosets.push_back(&geo);
    for (uint32_t k = 0; k < 3; ++k)
      set->indexTotal[k] += geo.indexCount[k];
  }
  return true;
}

// Returns the set's group for these bones, creating it when new. Sorting makes {5, 2} and {2, 5}
// the same group. Groups are held by pointer, so those handed out earlier stay valid when more are
// added.
GroupData *Combiner::FindGroup(ComboSet *set, const uint32_t *bones, uint32_t count) {
  uint32_t sorted[MAX_TRANSFORM_IDS];
  count = std::min(count, (uint32_t)MAX_TRANSFORM_IDS);
  std::copy(bones, bones + count, sorted);
  std::sort(sorted, sorted + count);
  uint32_t hash = 0;
  for (uint32_t i = 0; i < count; ++i)
    hash = Rotl3(hash ^ sorted[i]);
  auto range = set->groupHash.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second->count == count && std::equal(sorted, sorted + count, it->second->bones))
      return it->second;
  auto group = std::make_unique<GroupData>();
  group->count = count;
  std::copy(sorted, sorted + count, group->bones);
  GroupData *made = group.get();
  set->groups.push_back(std::move(group));
  set->groupHash.emplace(hash, made);
  return made;
}

//----------------------------------------------------------------------------
// Groups, copy runs and seams

void Combiner::MarkGroup(const GroupData *group) {
  // Mark 1 asks for a matrix slot. The bone numbers were range-checked when the groups were made,
  // so they can index m_bones directly.
  for (uint32_t i = 0; i < group->count; ++i)
    m_bones[group->bones[i]].mark = 1;
}

// Turns the bone lists of cloths and geosets into groups. Cloth bones are marked at once, as the
// cloths are kept whole; the bones of geoset groups wait until BuildRuns finds vertices that use
// them. Cloth groups are made first and so get the lower numbers.
void Combiner::MarkBones() {
  uint32_t boneCount = (uint32_t)m_bones.size();
  for (auto &setPtr : m_sets) {
    ComboSet *set = setPtr.get();
    for (const uint8_t *cloth : set->cloths) {
      ClothLayout c = ClothOf(cloth);
      uint32_t at = 0;
      for (uint32_t g = 0; g < c.groups; ++g) {
        // The lists of all groups lie end to end, so the position runs on from one group to the
        // next. Bones outside the skeleton are skipped but still step over their entry.
        uint32_t n = ByteGetLe32(cloth + 46 + 4 * (size_t)g), bones[MAX_TRANSFORM_IDS], kept = 0;
        for (uint32_t k = 0; k < n && at < c.transforms; ++k, ++at) {
          uint32_t bone = ByteGetLe32(cloth + c.transformAt + 4 * (size_t)at);
          if (bone < boneCount && kept < MAX_TRANSFORM_IDS)
            bones[kept++] = bone;
        }
        GroupData *group = FindGroup(set, bones, kept);
        // Flag 2 keeps the group in the numbering even if no vertex uses it.
        group->flags |= 2;
        MarkGroup(group);
      }
      for (uint32_t r = 0; r < c.bounds; ++r) {
        uint32_t bone = ByteGetLe32(cloth + c.boundAt + 36 * (size_t)r);
        if (bone >= boneCount)
          continue;
        GroupData *group = FindGroup(set, &bone, 1);
        // A bound record hangs on a single bone, which therefore needs a group of its own.
        group->flags |= 2;
        MarkGroup(group);
      }
    }
    for (const ModelGeosetInfo *geo : set->geosets) {
      std::vector<GroupData *> groups;
      uint32_t at = 0;
      for (uint32_t g = 0; g < geo->groupCount; ++g) {
        uint32_t n = geo->groups[g], bones[MAX_TRANSFORM_IDS], kept = 0;
        for (uint32_t k = 0; k < n && at < geo->yCount; ++k, ++at)
          if (geo->groupTransforms[at] < boneCount && kept < MAX_TRANSFORM_IDS)
            bones[kept++] = geo->groupTransforms[at];
        groups.push_back(FindGroup(set, bones, kept));
      }
      set->geoGroups.push_back(std::move(groups));
    }
    for (const uint8_t *cloud : set->clouds) {
      int32_t bone = (int32_t)ByteGetLe32(cloud + 4);
      // WriteClouds repeats this test when it replaces the bone by its slot. The two must agree,
      // or it could store the -1 of a bone that was never given one.
      if (bone > 0 && (uint32_t)bone < boneCount)
        m_bones[bone].mark = 1;
    }
  }
}

// Cuts the geosets into runs of vertices that share a group and hangs them on that group, so that
// copying goes group by group. A seam vertex is a run by itself: if vertices 0 to 5 use one group
// and 6 to 9 another, with a seam at 3, the runs are 0-2, 3, 4-5 and 6-9.
void Combiner::BuildRuns() {
  // This is 1/256, the largest difference per float at which two seam vertices are still welded
  // into one.
  const float TOLERANCE = 0.00390625f;
  for (auto &setPtr : m_sets) {
    ComboSet *set = setPtr.get();
    set->remap.resize(set->geosets.size());
    for (uint32_t p = 0; p < set->geosets.size(); ++p) {
      const ModelGeosetInfo &geo = *set->geosets[p];
      const std::vector<GroupData *> &groups = set->geoGroups[p];
      set->remap[p].assign(geo.vertexCount, 0);
      uint32_t seam = 0;
      // Moves a shared cursor forward and never back, so it must be asked about rising vertex
      // numbers. Asking twice about the same vertex is fine, and after a hit the cursor stays on
      // its record.
      auto seamVertex = [&](uint32_t i) {
        // Seam records in the wrong order are never met and are skipped.
        while (seam < geo.anchorCount && ByteGetLe32(geo.anchors + SEAM_BYTES * (size_t)seam) < i)
          ++seam;
        return seam < geo.anchorCount && ByteGetLe32(geo.anchors + SEAM_BYTES * (size_t)seam) == i;
      };
      // A group number beyond the geoset's list falls back to group 0, which Gather made sure
      // exists.
      auto groupOf = [&](uint32_t i) {
        uint32_t g = ByteGetLe32(geo.vertices + (size_t)i * set->stride + VERTEX_GROUP);
        return g < groups.size() ? g : 0;
      };
      for (uint32_t i = 0; i < geo.vertexCount;) {
        const uint8_t *v = geo.vertices + (size_t)i * set->stride;
        GroupData *group = groups[groupOf(i)];
        auto run = std::make_unique<CopyRun>(CopyRun{1, v, i, p});
        if (!seamVertex(i)) {
          uint32_t g = groupOf(i);
          while (i + run->vertexCount < geo.vertexCount && groupOf(i + run->vertexCount) == g &&
                 !seamVertex(i + run->vertexCount))
            ++run->vertexCount;
          MarkGroup(group);
          group->runs.push_back(run.get());
          group->flags |= 1;
          i += run->vertexCount;
          m_runs.push_back(std::move(run));
          continue;
        }
        // The cursor still points at the record of vertex i, because no later vertex has been
        // asked about on this path.
        const uint8_t *rec = geo.anchors + SEAM_BYTES * (size_t)seam;
        std::pair<uint32_t, uint32_t> key(ByteGetLe32(rec + 4), ByteGetLe32(rec + 8));
        SeamVertex *sv;
        auto it = m_seamIndex.find(key);
        if (it == m_seamIndex.end()) {
          auto made = std::make_unique<SeamVertex>();
          // The first vertex met supplies position and normal for every copy, so that the pieces
          // meet without a gap.
          for (uint32_t k = 0; k < 3; ++k) {
            made->position[k] = GetF(v + 4 * k);
            made->normal[k] = GetF(v + VERTEX_NORMAL + 4 * k);
          }
          sv = made.get();
          m_seams.push_back(std::move(made));
          m_seamIndex.emplace(key, sv);
        } else {
          sv = it->second;
        }
        sv->groups.push_back(group);
        // Welding needs the same set, since a vertex belongs to one vertex block, and matching
        // floats after the fixed 28 bytes. Position, group and normal are not compared, because
        // the seam settles them for all copies.
        SeamCopyCmd *same = nullptr;
        for (SeamCopyCmd *cmd : sv->cmds) {
          if (cmd->set != set)
            continue;
          bool equal = true;
          for (uint32_t at = VERTEX_FIXED_BYTES; at + 4 <= set->stride && equal; at += 4)
            equal = std::abs(GetF(cmd->first->first + at) - GetF(v + at)) <= TOLERANCE;
          if (equal) {
            same = cmd;
            break;
          }
        }
        if (same) {
          // A welded vertex is not added to a group's runs, so it is not copied; CopyVertices
          // points its indices at the head vertex instead.
          same->more.push_back(run.get());
        } else {
          auto cmd = std::make_unique<SeamCopyCmd>(SeamCopyCmd{run.get(), {}, group, set});
          run->seam = sv;
          run->cmd = cmd.get();
          group->runs.push_back(run.get());
          group->flags |= 1;
          MarkGroup(group);
          sv->cmds.push_back(cmd.get());
          m_cmds.push_back(std::move(cmd));
        }
        m_runs.push_back(std::move(run));
        ++i;
      }
    }
  }
}

// Gives the output vertices of a seam one common group, the union of the bones of its pieces, so
// they follow the same bones. Groups {1, 4} and {4, 7} become {1, 4, 7}, cut off at
// MAX_TRANSFORM_IDS. BuildRuns must be complete, as the union takes in only bones marked by then.
void Combiner::WidenSeams() {
  for (auto &sv : m_seams) {
    uint32_t kept[MAX_TRANSFORM_IDS], count = 0;
    for (GroupData *group : sv->groups) {
      for (uint32_t i = 0; i < group->count; ++i) {
        uint32_t bone = group->bones[i];
        if (!m_bones[bone].mark || std::find(kept, kept + count, bone) != kept + count)
          continue;
        if (count < MAX_TRANSFORM_IDS)
          kept[count++] = bone;
        else
          LogMsgA(2, "too many seam groups for combine");
      }
    }
    if (!count)
      continue;
    for (SeamCopyCmd *cmd : sv->cmds) {
      GroupData *to = FindGroup(cmd->set, kept, count);
      if (to == cmd->group)
        continue;
      std::vector<CopyRun *> &from = cmd->group->runs;
      // The run has to leave the old list or its vertex would be copied twice. Clearing bit 1
      // drops a group left without runs, unless a cloth still holds it with bit 2.
      from.erase(std::remove(from.begin(), from.end(), cmd->first), from.end());
      if (from.empty())
        cmd->group->flags &= ~1u;
      to->runs.push_back(cmd->first);
      to->flags |= 1;
      cmd->group = to;
    }
  }
}

// Numbers the groups in use within each set: flags 1, 0, 2 give numbers 0, -1, 1. WriteGeosets
// lists groups under the same test and in the same order, so a vertex's number matches a position
// in that list. Too many groups are logged once and the merge goes on.
void Combiner::NumberGroups() {
  bool logged = false;
  for (auto &set : m_sets) {
    int32_t n = 0;
    for (auto &group : set->groups)
      if (group->flags)
        group->index = n++;
    set->groupCount = (uint32_t)n;
    if (n > (int32_t)MAX_GROUPS && !logged) {
      char16_t display[MAX_PATH];
      Display(m_skel->m_name.c_str(), display);
      LogMsgA(2, "Too many groups for '%S'", display);
      logged = true;
    }
  }
}

//----------------------------------------------------------------------------
// Toggles, action points and bones

void Combiner::BuildToggles() {
  // Must run before MergeActionPoints, which replaces the skeleton's action points that are read
  // here.
  uint32_t toggles = m_skel->desc.toggleCount;
  if (!toggles)
    return;
  std::vector<std::vector<uint32_t>> lists(toggles);
  const ModelSkeletonDesc &s = m_skel->desc;
  // With the filter flag the skeleton's own points are not carried over, so they get no toggle
  // entries either.
  if (!(m_d.m_geometryFlags & GEOMETRY_FLAG_FILTER_BLITS)) {
    for (uint32_t i = 0; i < s.actionPointCount; ++i) {
      const uint8_t *point = s.actionPoints + POINT_BYTES * (size_t)i;
      uint32_t id = ByteGetLe32(point), toggle = ByteGetLe32(point + 20);
      // Toggle numbers count from 1 here as well, hence the subtraction before the range test.
      if (id && toggle && toggle - 1 < toggles)
        lists[toggle - 1].insert(lists[toggle - 1].end(), {3, i});
    }
  }
  // Running totals in set order. Cloths and clouds are later written in that same order, so the
  // numbers stored here match their places in the output.
  uint32_t geoset = 0, cloth = 0, cloud = 0;
  for (auto &set : m_sets) {
    bool hasVertices = !set->geosets.empty();
    if (set->toggle && set->toggle - 1 < toggles) {
      std::vector<uint32_t> &list = lists[set->toggle - 1];
      if (hasVertices)
        list.insert(list.end(), {0, geoset});
      for (uint32_t c = 0; c < set->cloths.size(); ++c)
        list.insert(list.end(), {4, cloth + c});
      for (uint32_t c = 0; c < set->clouds.size(); ++c)
        list.insert(list.end(), {2, cloud + c});
    }
    geoset += hasVertices ? 1 : 0;
    cloth += (uint32_t)set->cloths.size();
    cloud += (uint32_t)set->clouds.size();
  }
  size_t words = 0;
  // A list takes one word for its count and two per entry. Two toggles with 2 entries and none
  // need 1 + 4 + 1 = 6 words, or 24 bytes.
  for (auto &list : lists)
    words += 1 + list.size();
  const uint8_t **ptrs = Alloc<const uint8_t *>(toggles);
  uint8_t *block = Alloc<uint8_t>(4 * words);
  for (uint32_t t = 0; t < toggles; ++t) {
    ptrs[t] = block;
    BytePutLe32(block, (uint32_t)lists[t].size() / 2);
    block += 4;
    for (uint32_t w : lists[t]) {
      BytePutLe32(block, w);
      block += 4;
    }
  }
  m_d.toggleActionCount = toggles;
  m_d.toggleActions = ptrs;
}

// Gives the emitters their own action points and puts them in one table with the skeleton's,
// sorted by bone. Points with a bad bone are dropped when they are the skeleton's own, but moved
// to bone 0 when an emitter needs them.
void Combiner::MergeActionPoints() {
  const ModelSkeletonDesc &s = m_skel->desc;
  uint32_t boneCount = (uint32_t)m_bones.size();
  std::vector<ActionPoint> points;
  if (!(m_d.m_geometryFlags & GEOMETRY_FLAG_FILTER_BLITS)) {
    for (uint32_t i = 0; i < s.actionPointCount; ++i) {
      const uint8_t *p = s.actionPoints + POINT_BYTES * (size_t)i;
      ActionPoint a = {ByteGetLe32(p), {GetF(p + 4), GetF(p + 8), GetF(p + 12)},
                       ByteGetLe32(p + 16), ByteGetLe32(p + 20), -1};
      if (a.bone < boneCount)
        points.push_back(a);
    }
  }
  // Emitters are numbered through the sets in order; WriteClouds counts the same way to look up
  // its entry in m_emitterPoint.
  int32_t emitter = 0;
  for (auto &set : m_sets) {
    for (const uint8_t *e : set->emitters) {
      uint32_t bone = ByteGetLe32(e);
      points.push_back({0, {GetF(e + 4), GetF(e + 8), GetF(e + 12)},
                        bone < boneCount ? bone : 0, 0, emitter++});
    }
  }
  for (const ActionPoint &a : points) {
    BoneRemap &b = m_bones[a.bone];
    // A bone that only carries a point must survive the cut but needs no matrix slot, so an
    // existing mark of 1 is left alone.
    if (!b.mark)
      b.mark = 2;
    ++b.actionPtCount;
  }
  // The bones store a count of their points, so the points of one bone have to lie together.
  // Renumbering keeps the bones in their order, and the sort stays valid.
  PartitionSort(&points, [](const ActionPoint &a) { return a.bone; });
  m_emitterPoint.assign((size_t)emitter, 0);
  uint8_t *block = Alloc<uint8_t>(POINT_BYTES * points.size());
  for (uint32_t i = 0; i < points.size(); ++i) {
    const ActionPoint &a = points[i];
    uint8_t *p = block + POINT_BYTES * (size_t)i;
    BytePutLe32(p, a.id);
    memcpy(p + 4, a.position, 12);
    BytePutLe32(p + 16, a.bone);
    BytePutLe32(p + 20, a.toggle);
    // The sort has moved the points, so the emitter's link can only be recorded at this stage.
    if (a.emitter >= 0)
      m_emitterPoint[(size_t)a.emitter] = i;
  }
  m_skel->desc.actionPointCount = (uint32_t)points.size();
  m_skel->desc.actionPoints = points.empty() ? nullptr : block;
}

// Drops unused bones from the skeleton, gives matrix slots to those with mark 1 and replaces the
// parent numbers by pop counts. It reads the action point counts, so MergeActionPoints comes
// before it.
void Combiner::RebuildBones() {
  ModelSkeletonDesc &s = m_skel->desc;
  uint32_t count = (uint32_t)m_bones.size();
  // Going from the last bone down lets a mark climb a whole chain in one pass, as long as parents
  // have lower numbers than their children.
  for (uint32_t i = count; i--;) {
    BoneRemap &b = m_bones[i];
    if (!b.mark)
      continue;
    uint32_t parent = b.flags & BONE_PARENT_MASK;
    // Parents are stored from 1, and 0 means there is none.
    if (parent && parent - 1 < count && !m_bones[parent - 1].mark)
      m_bones[parent - 1].mark = 2;
  }
  std::vector<uint32_t> stack;
  int32_t index = 0;
  std::vector<uint32_t> kept;
  for (uint32_t i = 0; i < count; ++i) {
    BoneRemap &b = m_bones[i];
    uint32_t extra = 0;
    if (b.mark == 0)
      continue;
    if (b.mark == 1)
      b.transform = (int32_t)m_slots++;
    else
      extra = BONE_NO_SLOT;
    b.newIndex = index++;
    // The stack holds the old numbers, from 1, of the open ancestors. For a root with two children
    // the pops are 0, 0 and 1: the second child closes the first and lands under the root again.
    uint32_t parent = b.flags & BONE_PARENT_MASK;
    // A parent that is not an ancestor on the stack makes the bone a root.
    auto at = std::find(stack.rbegin(), stack.rend(), parent);
    uint32_t pop = (!parent || at == stack.rend()) ? (uint32_t)stack.size()
                                                   : (uint32_t)(at - stack.rbegin());
    stack.resize(stack.size() - pop);
    uint32_t points = std::min(b.actionPtCount, (uint32_t)MDLEXP_MAX_ANIM_ACTIONPOINTS - 1);
    // The top two bits are kept. The point count goes in from bit 8 and the pop count replaces the
    // parent in the low byte, which is why the parent had to be read first.
    b.flags = (b.flags & BONE_KEPT_MASK) | extra | (points << 8) | std::min(pop, 255u);
    stack.push_back(i + 1);
    kept.push_back(i);
  }
  // The low byte takes the depth still open after the last bone, 2 in the case of a root with two
  // children.
  s.animHeadWord = (s.animHeadWord & ~0xFFu) | std::min((uint32_t)stack.size(), 255u);

  // Builds fresh tables for one skeleton description and leaves the old records unchanged;
  // keyframe data is shared by pointer. Old tracks are looked up by old bone number, so the new
  // table is installed last.
  auto rebuild = [&](ModelSkeletonDesc *k) {
    ModelTrack *tracks = ModelAllocBlock<ModelTrack>(&k->blocks, kept.size());
    uint8_t *heads = ModelAllocBlock<uint8_t>(&k->blocks, BONE_HEAD_BYTES * kept.size());
    for (uint32_t n = 0; n < kept.size(); ++n) {
      const BoneRemap &b = m_bones[kept[n]];
      uint8_t *head = heads + BONE_HEAD_BYTES * (size_t)n;
      memcpy(head, b.pivot, 12);
      BytePutLe32(head + 12, b.flags);
      tracks[n] = {head, k->boneTracks[kept[n]].keys};
    }
    // Bone sets name bones from 1.
    const uint8_t **sets = k->deformerCount
                               ? ModelAllocBlock<const uint8_t *>(&k->blocks, k->deformerCount)
                               : nullptr;
    for (uint32_t d = 0; d < k->deformerCount; ++d) {
      const uint8_t *src = k->deformers[d];
      uint32_t n = ByteGetLe32(src + 12);
      uint8_t *rec = ModelAllocBlock<uint8_t>(&k->blocks, 16 + 4 * (size_t)n);
      memcpy(rec, src, 16);
      for (uint32_t j = 0; j < n; ++j) {
        uint32_t bone = ByteGetLe32(src + 16 + 4 * (size_t)j);
        // A dropped bone has newIndex -1 and so becomes 0, the value for no bone; a bone now at
        // index 2 is written as 3.
        int32_t renumbered = bone && bone - 1 < count ? m_bones[bone - 1].newIndex + 1 : 0;
        BytePutLe32(rec + 16 + 4 * (size_t)j, (uint32_t)renumbered);
      }
      sets[d] = rec;
    }
    if (k->deformerCount)
      k->deformers = sets;
    k->boneTracks = tracks;
    k->animCount = (uint32_t)kept.size();
  };
  rebuild(&s);
  for (uint32_t l = 0; l < m_skel->m_lineageCount; ++l) {
    ModelSkeletonDesc &k = m_skel->m_lineage[l]->desc;
    // The new numbers fit only a related skeleton with the same bone count as before the cut. The
    // saved count is used because rebuild has already changed the one in s.
    if (k.animCount == count)
      rebuild(&k);
  }
}

//----------------------------------------------------------------------------
// Tables

void WriteNameList(std::vector<ModelBlock> *blocks, const NameTable &table, ModelNameList *out) {
  // An empty table resets the list without allocating. Otherwise the strings go back to back into
  // one block, with one extra character each for the terminator.
  if (table.names.empty()) {
    *out = ModelNameList();
    return;
  }
  size_t chars = 0;
  for (const std::u16string &n : table.names)
    chars += n.size() + 1;
  const char16_t **ptrs = ModelAllocBlock<const char16_t *>(blocks, table.names.size());
  char16_t *text = ModelAllocBlock<char16_t>(blocks, chars);
  for (uint32_t i = 0; i < table.names.size(); ++i) {
    ptrs[i] = text;
    memcpy(text, table.names[i].c_str(), (table.names[i].size() + 1) * sizeof(char16_t));
    text += table.names[i].size() + 1;
  }
  *out = {(uint32_t)table.names.size(), ptrs};
}

void Combiner::WriteNames() {
  WriteNameList(&m_d.blocks, m_textures, &m_d.textureNames);
  WriteNameList(&m_d.blocks, m_binaries, &m_d.materialNames);
}

void Combiner::WriteMaterials() {
  uint32_t index = 0;
  // Layered materials are numbered before binary ones, the order FindOrCreate expects when it
  // reads a material number. Sets that are layered, binary, layered get 0, 2 and 1.
  for (int pass = 0; pass < 2; ++pass)
    for (auto &set : m_sets)
      if ((set->mtlType == BINARY_MTL) == (pass == 1))
        set->index = (int32_t)index++;

  ModelLayeredMaterials &l = m_d.m_layeredMtls;
  l.mtlCount = m_layeredCount;
  l.stageCount = m_stageCount;
  l.option = m_blitCount;
  l.mtls = Alloc<ModelFileMaterial>(m_layeredCount);
  // The stage arrays share one block, each m_stageCount words long and placed after the one
  // before.
  uint32_t *words = Alloc<uint32_t>((size_t)MODEL_STAGE_ARRAYS * m_stageCount);
  l.stages.count = m_stageCount;
  for (uint32_t a = 0; a < MODEL_STAGE_ARRAYS; ++a)
    l.stages.arrays[a] = words ? words + (size_t)a * m_stageCount : nullptr;
  ModelBinaryMaterials &b = m_d.m_binaryMtls;
  b.mtlCount = m_binaryCount;
  b.texCount = m_binaryTexCount;
  b.constCount = m_binaryConstCount;
  b.bindingCount = m_bindingCount;
  b.mtls = Alloc<ModelBinaryMaterial>(m_binaryCount);
  b.texs = Alloc<ModelBinaryTexture>(m_binaryTexCount);
  b.consts = Alloc<ModelAnimConst>(m_binaryConstCount);
  b.bindings = Alloc<ModelTexBinding>(m_bindingCount);

  uint32_t layered = 0, stage = 0, binary = 0, tex = 0, constant = 0, binding = 0;
  for (auto &set : m_sets) {
    if (set->mtlType != BINARY_MTL) {
      ModelFileMaterial &mtl = l.mtls[layered++];
      mtl = *set->layered;
      mtl.colorTrack = 0;
      uint32_t *const *src = set->source->desc.m_layeredMtls.stages.arrays;
      for (uint32_t i = 0; i < set->count; ++i, ++stage) {
        uint32_t k = set->firstStage + i;
        l.stages.arrays[MODEL_STAGE_ADDRESS][stage] = src[MODEL_STAGE_ADDRESS][k] & 0x1F;
        for (uint32_t arr : {MODEL_STAGE_FLAGS, MODEL_STAGE_TEXCOORD, MODEL_STAGE_OP, MODEL_STAGE_HASH})
          l.stages.arrays[arr][stage] = src[arr][k];
        l.stages.arrays[MODEL_STAGE_SLOT][stage] = 0;
        // The low seven bits change from the source's name number to the merged one and the rest
        // stays: word 0x183 with merged name 5 becomes 0x185.
        l.stages.arrays[MODEL_STAGE_TEXTURE][stage] = set->texPathIndex[i] | (set->raw[i] & 0xFFFFFF80);
      }
      continue;
    }
    const ModelBinaryMaterials &sb = set->source->desc.m_binaryMtls;
    ModelBinaryMaterial &mtl = b.mtls[binary++];
    mtl = *set->binary;
    mtl.byte1 = set->binaryName;
    mtl.colorTrack = 0;
    // The constants are packed anew across sources, so the range must be moved to where this
    // material's constants land.
    mtl.constFirst = constant;
    for (uint32_t i = 0; i < set->count; ++i) {
      const ModelBinaryTexture &t = sb.texs[set->firstTex + i];
      b.texs[tex++] = {t.stageFlags, set->texPathIndex[i] | (set->raw[i] & 0xFFFFFF80),
                       t.addressMode & 0x1F};
    }
    for (uint32_t c = set->binary->constFirst; c < set->binary->constEnd; ++c) {
      const ModelAnimConst &src = sb.consts[c];
      ModelAnimConst &dst = b.consts[constant++];
      dst = {src.first, src.second, 0, src.constId, nullptr};
      if (src.name) {
        // The name moves into the merged geometry with the constant.
        size_t n = strlen(src.name) + 1;
        char *copy = Alloc<char>(n);
        memcpy(copy, src.name, n);
        dst.name = copy;
      }
    }
    mtl.constEnd = constant;
    for (uint32_t i = 0; i < set->binary->byte8; ++i) {
      const ModelTexBinding &src = sb.bindings[set->firstBinding + i];
      b.bindings[binding++] = {src.first, 0, src.second};
    }
  }
}

void Combiner::FilterTexAnims() {
  // Keeps the texture animations whose hash, at byte 16 of the head, is used by a merged stage or
  // binding. It needs the finished material tables. A zero in those tables means no animation and
  // is not collected.
  ModelSkeletonDesc &s = m_skel->desc;
  if (!s.texAnimCount)
    return;
  std::vector<uint32_t> hashes;
  const ModelLayeredMaterials &l = m_d.m_layeredMtls;
  for (uint32_t i = 0; i < l.stageCount; ++i)
    if (l.stages.arrays[MODEL_STAGE_HASH][i])
      hashes.push_back(l.stages.arrays[MODEL_STAGE_HASH][i]);
  for (uint32_t i = 0; i < m_d.m_binaryMtls.bindingCount; ++i)
    if (m_d.m_binaryMtls.bindings[i].second)
      hashes.push_back(m_d.m_binaryMtls.bindings[i].second);
  std::vector<ModelTrack> kept;
  for (uint32_t i = 0; i < s.texAnimCount; ++i)
    if (std::find(hashes.begin(), hashes.end(), ByteGetLe32(s.texAnims[i].head + 16)) !=
        hashes.end())
      kept.push_back(s.texAnims[i]);
  ModelTrack *tracks = ModelAllocBlock<ModelTrack>(&s.blocks, kept.size());
  std::copy(kept.begin(), kept.end(), tracks);
  s.texAnimCount = (uint32_t)kept.size();
  s.texAnims = tracks;
}

//----------------------------------------------------------------------------
// Vertices, indices, geosets, clouds

void Combiner::CopyVertices() {
  for (auto &setPtr : m_sets) {
    ComboSet *set = setPtr.get();
    size_t total = 0;
    // An upper bound: welded vertices are counted here but not copied, so next may end below it.
    for (const ModelGeosetInfo *g : set->geosets)
      total += g->vertexCount;
    set->verts = Alloc<uint8_t>(total * set->stride);
    uint32_t next = 0;
    for (auto &group : set->groups) {
      // Writing in group order decides the new vertex numbers. A run of 3 from source vertex 4,
      // written when next is 10, maps 4, 5 and 6 to 10, 11 and 12.
      for (CopyRun *run : group->runs) {
        uint8_t *dst = set->verts + (size_t)next * set->stride;
        memcpy(dst, run->first, (size_t)run->vertexCount * set->stride);
        for (uint32_t k = 0; k < run->vertexCount; ++k) {
          BytePutLe32(dst + (size_t)k * set->stride + VERTEX_GROUP, (uint32_t)group->index);
          set->remap[run->geoset][run->firstIndex + k] = next + k;
        }
        if (run->seam) {
          // Overwrites the copied values with the seam's, so that copies in different sets agree
          // exactly and not just within a tolerance.
          memcpy(dst, run->seam->position, 12);
          memcpy(dst + VERTEX_NORMAL, run->seam->normal, 12);
          for (CopyRun *more : run->cmd->more)
            set->remap[more->geoset][more->firstIndex] = next;
        }
        next += run->vertexCount;
      }
    }
    set->vertexCount = next;
    if (next > 65536) {
      // More than 16-bit indices can reach: the set draws nothing.
      char16_t display[MAX_PATH];
      Display(m_skel->m_name.c_str(), display);
      LogMsgA(2, "Too many vertices for '%S'", display);
      set->vertexCount = 0;
      continue;
    }
    for (uint32_t d = 0; d < 3; ++d) {
      // A level for which no geoset has indices stays empty, and WriteGeosets then uses the level
      // before it.
      if (!set->indexTotal[d])
        continue;
      for (uint32_t p = 0; p < set->geosets.size(); ++p) {
        const ModelGeosetInfo &g = *set->geosets[p];
        // A level with as many indices as the one before is read from that one. With counts 600,
        // 300, 300 the third level takes the second's list; with three equal counts it goes back
        // to the first.
        uint32_t level = d;
        if (d == 2 && g.indexCount[2] == g.indexCount[1])
          level = 1;
        if (level == 1 && g.indexCount[1] == g.indexCount[0])
          level = 0;
        for (uint32_t i = 0; i < g.indexCount[level]; ++i) {
          uint16_t source = g.indices[level][i];
          set->tris[d].push_back(
              (uint16_t)(source < g.vertexCount ? set->remap[p][source] : 0));
        }
      }
    }
  }
}

// Writes one geoset per set that has vertices; a set with just clouds or cloths gets none. Bone
// numbers are turned into matrix slots here, so RebuildBones must have run.
void Combiner::WriteGeosets() {
  uint32_t n = 0;
  for (auto &set : m_sets)
    n += set->vertexCount ? 1 : 0;
  m_d.geosetCount = n;
  if (!n)
    return;
  ModelGeosetInfo *geosets = Alloc<ModelGeosetInfo>(n);
  uint8_t *heads = Alloc<uint8_t>(36 * (size_t)n);
  uint32_t g = 0;
  for (auto &set : m_sets) {
    if (!set->vertexCount)
      continue;
    ModelGeosetInfo &out = geosets[g];
    uint8_t *head = heads + 36 * (size_t)g++;
    BytePutLe16(head, (uint16_t)set->index);
    out = {};
    out.head = head;
    out.materialIndex = (uint32_t)set->index;
    out.vertexCount = set->vertexCount;
    out.grFvf = set->fvf;
    out.vertices = set->verts;
    for (uint32_t d = 0; d < 3; ++d) {
      // A level without its own indices repeats the one before.
      const std::vector<uint16_t> &tris = set->tris[d].empty() && d ? set->tris[d - 1] : set->tris[d];
      uint16_t *indices = Alloc<uint16_t>(tris.size());
      std::copy(tris.begin(), tris.end(), indices);
      out.indexCount[d] = (uint32_t)tris.size();
      out.indices[d] = indices;
    }
    std::vector<uint32_t> counts, slots;
    for (auto &group : set->groups) {
      // The same test as in NumberGroups; listing an unnumbered group would shift those after it
      // away from the numbers stored in the vertices.
      if (!group->flags)
        continue;
      counts.push_back(group->count);
      for (uint32_t i = 0; i < group->count; ++i) {
        int32_t slot = m_bones[group->bones[i]].transform;
        slots.push_back(slot >= 0 ? (uint32_t)slot : 0);
      }
    }
    uint32_t *groups = Alloc<uint32_t>(counts.size());
    std::copy(counts.begin(), counts.end(), groups);
    uint32_t *transforms = Alloc<uint32_t>(slots.size());
    std::copy(slots.begin(), slots.end(), transforms);
    out.groupCount = (uint32_t)counts.size();
    out.groups = groups;
    out.yCount = (uint32_t)slots.size();
    out.groupTransforms = transforms;
  }
  m_d.geosets = geosets;
}

void Combiner::WriteClouds() {
  uint32_t clouds = 0, emitters = 0, planes = 0;
  for (auto &set : m_sets) {
    clouds += (uint32_t)set->clouds.size();
    emitters += (uint32_t)set->emitters.size();
    planes += (uint32_t)set->planes.size();
  }
  if (!clouds && !emitters && !planes)
    return;
  uint8_t *cloudBlock = Alloc<uint8_t>(CLOUD_BYTES * (size_t)clouds);
  // 24 bytes per plane: the 16-byte record, then the drag and type tables of 4 bytes each, in the
  // layout Gather reads.
  uint8_t *planeBlock = Alloc<uint8_t>(24 * (size_t)planes);
  // Keeps the owning cloud next to the record, since the sort below moves emitters away from their
  // cloud's position.
  struct Emitter {
    uint8_t rec[EMITTER_BYTES];
    uint8_t cloud;
  };
  std::vector<Emitter> list;
  uint32_t c = 0, p = 0, running = 0;
  uint32_t boneCount = (uint32_t)m_bones.size();
  for (auto &set : m_sets) {
    for (const uint8_t *cloud : set->clouds) {
      uint8_t *out = cloudBlock + CLOUD_BYTES * (size_t)c;
      memcpy(out, cloud, CLOUD_BYTES);
      int32_t bone = (int32_t)ByteGetLe32(cloud + 4);
      if (bone > 0 && (uint32_t)bone < boneCount)
        BytePutLe32(out + 4, (uint32_t)m_bones[bone].transform);
      BytePutLe32(out + 8, (uint32_t)set->index);
      ++c;
    }
    // Each cloud owns its emitter count of the set's emitters, in order.
    uint32_t base = c - (uint32_t)set->clouds.size();
    std::vector<uint32_t> owners;
    // One owner entry per emitter: clouds with 2 and 1 emitters, the first being cloud 4, give 4,
    // 4, 5.
    for (uint32_t k = 0; k < set->clouds.size(); ++k)
      owners.insert(owners.end(), ByteGetLe32(set->clouds[k] + 80), base + k);
    for (uint32_t i = 0; i < set->emitters.size(); ++i) {
      Emitter em;
      memcpy(em.rec, set->emitters[i], EMITTER_BYTES);
      // Links the emitter to its sorted action point. The counter runs across sets and must
      // advance once per emitter, as in MergeActionPoints.
      BytePutLe32(em.rec + 16, m_emitterPoint[running++]);
      em.cloud = (uint8_t)(i < owners.size() ? owners[i] : base);
      list.push_back(em);
    }
    for (uint32_t i = 0; i < set->planes.size(); ++i, ++p) {
      memcpy(planeBlock + PLANE_BYTES * (size_t)p, set->planes[i], PLANE_BYTES);
      BytePutLe32(planeBlock + 16 * (size_t)planes + 4 * (size_t)p, set->drags[i]);
      BytePutLe32(planeBlock + 20 * (size_t)planes + 4 * (size_t)p, set->types[i]);
    }
  }
  PartitionSort(&list, [](const Emitter &e) { return (uint32_t)e.rec[16]; });
  uint8_t *emitterBlock = Alloc<uint8_t>((EMITTER_BYTES + 2) * list.size());
  // Two byte tables follow the records: with 3 emitters the clouds start at byte 240 and the
  // ordinals at 243.
  uint8_t *cloudOf = emitterBlock + EMITTER_BYTES * list.size(), *ordinalOf = cloudOf + list.size();
  std::vector<uint8_t> perCloud(clouds);
  for (uint32_t e = 0; e < list.size(); ++e) {
    memcpy(emitterBlock + EMITTER_BYTES * (size_t)e, list[e].rec, EMITTER_BYTES);
    cloudOf[e] = list[e].cloud;
    // Ordinals are counted again in the sorted order, so within a cloud they follow the new
    // emitter positions.
    ordinalOf[e] = list[e].cloud < clouds ? perCloud[list[e].cloud]++ : 0;
  }
  m_d.cloudCount = clouds;
  m_d.m_emitterCount = (uint32_t)list.size();
  m_d.sourceCount = planes;
  m_d.m_sClouds = cloudBlock;
  m_d.emitters = emitterBlock;
  m_d.emitterCloud = cloudOf;
  m_d.emitterOrdinal = ordinalOf;
  m_d.sources = planeBlock;
}

void Combiner::WriteCloths() {
  uint32_t count = 0;
  size_t bytes = 0;
  for (auto &set : m_sets)
    for (const uint8_t *cloth : set->cloths) {
      ++count;
      bytes += ClothOf(cloth).bytes;
    }
  if (!count)
    return;
  const uint8_t **ptrs = Alloc<const uint8_t *>(count);
  uint8_t *block = Alloc<uint8_t>(bytes);
  uint32_t n = 0;
  uint32_t boneCount = (uint32_t)m_bones.size();
  // Bones outside the skeleton or without a slot fall back to slot 0.
  auto slot = [&](uint32_t bone) {
    return bone < boneCount && m_bones[bone].transform >= 0 ? (uint32_t)m_bones[bone].transform : 0u;
  };
  for (auto &set : m_sets) {
    for (const uint8_t *cloth : set->cloths) {
      ClothLayout c = ClothOf(cloth);
      // The record is copied first and then patched in the copy, so the source keeps its own bone
      // and material numbers.
      memcpy(block, cloth, c.bytes);
      for (uint32_t t = 0; t < c.transforms; ++t) {
        uint8_t *at = block + c.transformAt + 4 * (size_t)t;
        BytePutLe32(at, slot(ByteGetLe32(at)));
      }
      BytePutLe32(block + 8, (uint32_t)set->index);
      for (uint32_t r = 0; r < c.bounds; ++r) {
        uint8_t *at = block + c.boundAt + 36 * (size_t)r;
        BytePutLe32(at, slot(ByteGetLe32(at)));
      }
      ptrs[n++] = block;
      block += c.bytes;
    }
  }
  m_d.clothCount = count;
  m_d.cloths = ptrs;
}

// Carries out the whole merge. The result for a source is its class flags if it took part and 0
// otherwise; the results array may be null.
void Combiner::Run(uint32_t count, ModelGeometry *const *sources, uint32_t *results) {
  const ModelSkeletonDesc &s = m_skel->desc;
  m_d.word12 = s.modelSignature;
  m_d.word16 = s.visSignature;
  for (uint32_t i = 0; i < count; ++i) {
    const ModelGeometry *src = sources[i];
    // Sources of another skeleton or another set of toggles are left out
    // without a word.
    bool merged = src->desc.word12 == s.modelSignature && src->desc.word16 == s.visSignature &&
                  Gather(src);
    if (results)
      results[i] = merged ? src->desc.classFlags : 0;
  }
  // Pivots and parents are saved before RebuildBones replaces the tracks. The table keeps the old
  // bone count, by which the sources' bone numbers are checked up to the end.
  m_bones.resize(s.animCount);
  for (uint32_t i = 0; i < s.animCount; ++i) {
    const uint8_t *head = s.boneTracks[i].head;
    for (uint32_t k = 0; k < 3; ++k)
      m_bones[i].pivot[k] = GetF(head + 4 * k);
    m_bones[i].flags = ByteGetLe32(head + 12);
  }
  // Bones must be marked before they are numbered, numbered before slots are written, and
  // materials indexed before geosets, clouds and cloths refer to them. Moving a step can leave a
  // -1 in the output.
  MarkBones();
  BuildRuns();
  WidenSeams();
  NumberGroups();
  BuildToggles();
  MergeActionPoints();
  RebuildBones();
  WriteNames();
  WriteMaterials();
  FilterTexAnims();
  CopyVertices();
  WriteGeosets();
  WriteClouds();
  WriteCloths();
  if (m_d.m_geometryFlags & MODEL_GEOMETRY_FLAG_WORLD_SLOT)
    m_d.boneCount = m_slots;
}

// Adapts MdlCombine to the procedure table's argument order; the per-source results are thrown
// away.
void CombineProc(ModelSkeleton *skeleton, ModelGeometry *out, uint32_t count,
                 ModelGeometry *const *geometries, const HGrTexture *blitTexs) {
  std::vector<uint32_t> results(count);
  MdlCombine(out, count, geometries, skeleton, blitTexs, results.data());
}

// The constructor of the static object below registers the combiner during static initialization,
// without a call from elsewhere.
struct Install {
  Install() { MdlCombineInstall(); }
} s_install;

}  // namespace

// Merges geometries into dest and cuts the skeleton down to match, so the skeleton is changed in
// place and must belong to this model alone. blitTexs is indexed by blit id, so it needs
// MODEL_NUM_TEX_BLITIDS entries.
void MdlCombine(ModelGeometry *dest, uint32_t geomCount, ModelGeometry *const *geometries,
                ModelSkeleton *skeleton, const HGrTexture *blitTexs, uint32_t *results) {
  ASSERT_MSG(geomCount, "geomCount");
  ASSERT(dest && geometries && skeleton && blitTexs);
  Combiner combiner(dest, skeleton, blitTexs);
  combiner.Run(geomCount, geometries, results);
}

void MdlCombineInstall() {
  // The current table is read, changed in one entry and written back, so procedures set by others
  // stay in place.
  ModelUnitProcs procs = ModelGetUnitProcs();
  procs.combine = CombineProc;
  ModelSetUnitProcs(procs);
}
