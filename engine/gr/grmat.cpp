/*
 * Builds materials and hands their parts to the back end. A creation call normalises flags and
 * indices, packs them into a shader, and looks the shader and the texture list up in hash tables,
 * so that equal descriptions end in one object. A newly stored shader is analysed for the flags
 * and ranges that the sort order and drawing depend on, so shaders are shared before the material
 * is made. References keep the objects alive; the tables hold bare pointers, which the destructors
 * take out. Static initialisers register the callbacks through which the back end fetches
 * textures, passes and programs by id.
 */
#include "engine/gr/grmat.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmat_internal.h"

namespace {

// Positive, so a test for array >= 0 lets it through; code that looks for the highest index has to
// exclude it by name or skip the record.
constexpr int32_t NO_INDEX = 0x7fffffff;  // texArray and texTransform of records without

// GrShaderShare compares the kind before calling Equals, and that check is what makes the
// downcasts in Equals valid.
enum : uint32_t {
  KIND_BINARY = 0,
  KIND_LAYERS = 1,
  KIND_PASSES = 2,
  KIND_PROGRAMMED = 3,
};

// Sharing tables: hash to the objects with it. They hold no references.
template <class T>
using ShareTable = std::unordered_multimap<uint32_t, T *>;

// One table per T. All shader kinds live together in the CGrShader table, so a hash match there
// says nothing about the kind.
template <class T>
ShareTable<T> &Table() {
  static ShareTable<T> *table = new ShareTable<T>;  // outlives objects freed at exit
  return *table;
}

// Several objects can have the same hash, so the entry is found by pointer. m_hash must still be
// the value the object was stored under, or the entry stays behind as a dangling pointer.
template <class T>
void Unshare(ShareTable<T> &table, T *object) {
  auto range = table.equal_range(object->m_hash);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == object) {
      table.erase(it);
      return;
    }
  }
}

// Folds one more block into a running hash. The old value goes through HashDword first because a
// bare XOR would give the same result for two blocks in either order.
uint32_t HashMore(uint32_t hash, const void *data, size_t bytes) {
  return HashDword(hash) ^ HashBytes(data, (uint32_t)bytes);
}
// Hashes the raw bytes of the elements, so T must have no padding. For a vector of pointers the
// addresses are hashed, not what they point to.
template <class T>
uint32_t HashMore(uint32_t hash, const std::vector<T> &v) {
  return HashMore(hash, v.data(), v.size() * sizeof(T));
}

bool IsOneOf(uint32_t op, std::initializer_list<uint32_t> ops) {
  return std::find(ops.begin(), ops.end(), op) != ops.end();
}

//----------------------------------------------------------------------------
// Shaders

class CGrShaderLayers : public CGrShader {
public:
  // Passes are planned afresh from the layers at each call; only the per-layer arrays are stored.
  bool GetPass(uint32_t pass, uint32_t *stageCounts, uint32_t *stages, bool *last) override;
  bool Equals(CGrShader *other) override {
    auto *o = static_cast<CGrShaderLayers *>(other);
    return texOp == o->texOp && texArray == o->texArray && texTransform == o->texTransform &&
           texFlags == o->texFlags;
  }
  void Analyse();

  // The four arrays run in parallel with one entry per layer. They are compared and hashed after
  // normalisation, so a texTransform that is not used is stored as -1.
  std::vector<uint32_t> texOp;
  std::vector<int32_t> texArray, texTransform;
  std::vector<uint32_t> texFlags;
};

// Pass and programmed shaders keep their records ready-made.
class CGrShaderRecords : public CGrShader {
public:
  // On entry stageCounts[pass] is the room in stages, counted in records; on success it becomes
  // the number written. With too little room nothing is written and the result is false. For
  // recordCount {3, 2}, pass 1 skips 3 records, copies records 3 and 4 and sets last.
  bool GetPass(uint32_t pass, uint32_t *stageCounts, uint32_t *stages, bool *last) override {
    ASSERT(pass < recordCount.size());
    uint32_t first = 0;
    for (uint32_t p = 0; p < pass; ++p)
      first += recordCount[p];
    if (stageCounts[pass] < recordCount[pass])
      return false;
    stageCounts[pass] = recordCount[pass];
    memcpy(stages, &records[first * DDI_STAGE_WORDS],
           recordCount[pass] * DDI_STAGE_WORDS * sizeof *stages);
    *last = pass + 1 == recordCount.size();
    return true;
  }
  // Points into the vector, so the result is good only until records grows.
  uint32_t *Record(uint32_t index) { return &records[index * DDI_STAGE_WORDS]; }
  uint32_t RecordTotal() const { return (uint32_t)(records.size() / DDI_STAGE_WORDS); }

  std::vector<uint32_t> recordCount;  // per pass, pass end included
  // DDI_STAGE_WORDS words per record, the passes back to back. A pass closes with a record whose
  // alpha operation is GR_TEXOPS; its colour operation is the blend with the frame.
  std::vector<uint32_t> records;
};

class CGrShaderPasses : public CGrShaderRecords {
public:
  // The split into passes is compared as well, since the hash covers only the flags and the
  // records.
  bool Equals(CGrShader *other) override {
    auto *o = static_cast<CGrShaderPasses *>(other);
    return recordCount == o->recordCount && records == o->records;
  }
  void Analyse();
};

class CGrShaderProgrammed : public CGrShaderRecords {
public:
  ~CGrShaderProgrammed() override;
  bool Equals(CGrShader *other) override;
  void Analyse();

  // Same index as the passes. The programs are shared objects, so comparing pointers is enough to
  // tell whether two passes run the same code.
  std::vector<CGrMaterialProgram *> pixel, vertex;  // a reference each; vertex entries may be null
  std::vector<uint32_t> textureCount;
};

}  // namespace

//----------------------------------------------------------------------------
// Programs

// Constant names are shared between programs with equal lists.

class CGrConstantNames : public CRefObject {
public:
  ~CGrConstantNames() override;

  std::vector<std::string> names;
  // Taken with c_str() from names, so names must not change once these are filled in: growing the
  // vector or editing a string would leave them dangling.
  std::vector<const char *> pointers;  // what the back end reads
  uint32_t m_hash = 0;
};

// Needs no m_shared test, because a name list goes into the table as soon as it is made.
CGrConstantNames::~CGrConstantNames() {
  Unshare(Table<CGrConstantNames>(), this);
}

// One program's code with its kind and optional constant names. Programs of equal kind and bytes
// are one object, which lets shaders compare them by address.
class CGrMaterialProgram : public GrIdObject {
public:
  ~CGrMaterialProgram() override {
    // A duplicate that lost the lookup in GrMaterialProgramCreate was never stored, so it must not
    // touch the table, but it still gives up its reference to the names.
    if (m_shared)
      Unshare(Table<CGrMaterialProgram>(), this);
    if (names && names->m_refCount.Release())
      delete names;
  }

  uint32_t kind = 0;
  std::vector<uint8_t> bytes;
  CGrConstantNames *names = nullptr;
  uint32_t m_hash = 0;
  bool m_shared = false;
};

namespace {

// Accepts null because a pass may have no vertex program.
void ProgramRelease(CGrMaterialProgram *program) {
  if (program && program->m_refCount.Release())
    delete program;
}

// Also runs for a candidate that GrShaderShare drops in favour of an equal shader, which returns
// the references taken while the candidate was built.
CGrShaderProgrammed::~CGrShaderProgrammed() {
  for (CGrMaterialProgram *p : pixel)
    ProgramRelease(p);
  for (CGrMaterialProgram *p : vertex)
    ProgramRelease(p);
}

// Compares only the four record words that can differ on their own. The arguments, alpha operation
// and layer follow from textureCount, and the program ids follow from the program pointers.
bool CGrShaderProgrammed::Equals(CGrShader *other) {
  auto *o = static_cast<CGrShaderProgrammed *>(other);
  if (textureCount != o->textureCount || pixel != o->pixel || vertex != o->vertex ||
      records.size() != o->records.size())
    return false;
  for (uint32_t i = 0; i < RecordTotal(); ++i) {
    const uint32_t *a = Record(i), *b = o->Record(i);
    for (uint32_t word : {DDI_STAGE_COLOR_OP, DDI_STAGE_TEX_ARRAY, DDI_STAGE_TEX_FLAGS,
                          DDI_STAGE_TEX_TRANSFORM})
      if (a[word] != b[word])
        return false;
  }
  return true;
}

//----------------------------------------------------------------------------
// Analysis

void CGrShaderLayers::Analyse() {
  // Starting at -1 makes the range, highest index plus one, come out as 0 when no index is used.
  // Arrays {0, 2} give 3; negative entries such as -2 do not count.
  int32_t maxArray = -1, maxTransform = -1;
  bool anyWithoutOpaqueAlpha = false;
  for (size_t i = 0; i < texOp.size(); ++i) {
    uint32_t f = texFlags[i];
    maxArray = std::max(maxArray, texArray[i]);
    if (f & GR_TEXFLAG_TRANSFORM)
      maxTransform = std::max(maxTransform, texTransform[i]);
    if (texArray[i] == -2 || texArray[i] == -3)
      m_flags |= 0x100000;
    // The DXTL flag takes precedence: a layer with both it and a 0x18 bit sets 0x40000 only.
    if (f & GR_TEXFLAG_DXTL)
      m_flags |= 0x40000;
    else if (f & 0x18)
      m_flags |= 0x20000;
    if (f & 0x60)
      m_flags |= 0x80000;
    if (f & GR_TEXFLAG_NEW_PASS)
      m_flags |= 0x40000000;
    if (!(f & GR_TEXFLAG_OPAQUE_ALPHA))
      anyWithoutOpaqueAlpha = true;
  }
  m_texArrayRange = (uint32_t)(maxArray + 1);
  m_texTransformRange = (uint32_t)(maxTransform + 1);
  // Needs at least one layer; with an empty texOp both reads would be undefined. GrMaterialCreate
  // refuses a layer count of 0 before it gets here.
  uint32_t first = texOp[0], lastOp = texOp.back();
  if (first != GR_TEXOP_LOAD)
    m_flags |= 0x8000000;
  // Translucent takes three things: a first operation other than 0, 1 and 2, a last one other than
  // 1 and 2, and some layer without the opaque alpha flag. Operations {3, 3} without that flag are
  // translucent.
  if (!IsOneOf(first, {0, 1, 2}) && !IsOneOf(lastOp, {1, 2}) && anyWithoutOpaqueAlpha) {
    m_flags |= GR_SHADER_TRANSLUCENT;
    // Blending is consistent only if all layers use the same operation and it is 3 or 13. {3, 3}
    // passes, while {3, 13} and {4, 4} are marked inconsistent.
    bool consistent = first == 3 || first == 13;
    for (size_t i = 1; i < texOp.size(); ++i)
      consistent = consistent && texOp[i] == first;
    if (!consistent)
      m_flags |= GR_SHADER_INCONSISTENT_BLEND;
  }
}

void CGrShaderPasses::Analyse() {
  uint64_t arrayBits = 0;
  int32_t maxArray = -1, maxTransform = -1;
  // Assumed at first, then taken back below if some pass-end record has colour operation 0.
  m_flags |= 0x8000000;
  for (uint32_t i = 0; i < RecordTotal(); ++i) {
    const uint32_t *r = Record(i);
    int32_t array = (int32_t)r[DDI_STAGE_TEX_ARRAY];
    if (r[DDI_STAGE_TEX_FLAGS] & GR_TEXFLAG_NEW_PASS)
      m_flags |= 0x40000000;
    // A pass-end record. It has to be skipped here because its array and transform words hold
    // NO_INDEX, which would ruin both maxima.
    if (r[DDI_STAGE_ALPHA_OP] == GR_TEXOPS) {
      if (r[DDI_STAGE_COLOR_OP] == 0)
        m_flags &= ~0x8000000u;
      continue;
    }
    if (array >= 0) {
      maxArray = std::max(maxArray, array);
      // Indices of 64 and up get no bit, since shifting a 64-bit value that far is undefined.
      arrayBits |= array < 64 ? uint64_t(1) << array : 0;
    }
    if (r[DDI_STAGE_TEX_FLAGS] & GR_TEXFLAG_TRANSFORM)
      maxTransform = std::max(maxTransform, (int32_t)r[DDI_STAGE_TEX_TRANSFORM]);
    if (r[DDI_STAGE_COLOR_OP] == 23 || r[DDI_STAGE_ALPHA_OP] == 23)
      m_flags |= 0x4000;
    if (array == -2 || array == -3)
      m_flags |= 0x100000;
    // Gathers the bits 0x4, 0x8, 0x100 and 0x200, the same ones GrStageComplete writes for texture
    // flags 0x8 and 0x10. The next test does so for flags 0x20 and 0x40.
    if (r[DDI_STAGE_ARGS] & 0x30c)
      m_flags |= 0x20000;
    if (r[DDI_STAGE_ARGS] & 0xc30)
      m_flags |= 0x80000;
  }
  m_texArrayRange = (uint32_t)(maxArray + 1);
  m_texTransformRange = (uint32_t)(maxTransform + 1);
  // The arrays in use must run from 0 without gaps. Arrays 0 and 1 give range 2 and bits 3, which
  // equals (1 << 2) - 1; arrays 0 and 2 give range 3 and bits 5 instead of 7, and the assertion
  // fires.
  ASSERT_MSG(m_texArrayRange < 64 && (uint64_t(1) << m_texArrayRange) - 1 == arrayBits,
             "(1u << m_texArrayRange) - 1 == texArrayBits");

  // Translucent when a pass blends with the frame and its alpha is not
  // known to be opaque; a pass that replaces the frame ends the question.
  bool opaqueAlpha = false;
  for (uint32_t i = 0; i < RecordTotal(); ++i) {
    const uint32_t *r = Record(i);
    if (r[DDI_STAGE_ALPHA_OP] != GR_TEXOPS) {
      // Alpha operation 16 leaves the verdict of the stage before it standing; another operation
      // replaces it with the stage's own flag.
      if (r[DDI_STAGE_ALPHA_OP] != 16)
        opaqueAlpha = r[DDI_STAGE_TEX_FLAGS] & GR_TEXFLAG_OPAQUE_ALPHA;
      continue;
    }
    uint32_t op = r[DDI_STAGE_COLOR_OP];
    // Drops a translucent verdict from earlier passes too, and later passes are no longer looked
    // at.
    if (op == 0) {
      m_flags &= ~GR_SHADER_TRANSLUCENT;
      break;
    }
    if (!IsOneOf(op, {1, 2, 16, 17, 18}) && !opaqueAlpha)
      m_flags |= GR_SHADER_TRANSLUCENT;
    // The next pass has to show opaque alpha with its own stages.
    opaqueAlpha = false;
  }
  if (m_flags & GR_SHADER_TRANSLUCENT) {
    // GR_TEXOPS stands for "no pass seen yet", so the first pass is tested only for being 3 or 13.
    // Blends 3 and 3 agree; 3 followed by 13 is inconsistent.
    uint32_t blend = GR_TEXOPS;
    for (uint32_t i = 0; i < RecordTotal(); ++i) {
      const uint32_t *r = Record(i);
      if (r[DDI_STAGE_ALPHA_OP] != GR_TEXOPS)
        continue;
      uint32_t op = r[DDI_STAGE_COLOR_OP];
      if ((op != 3 && op != 13) || (blend != GR_TEXOPS && op != blend))
        m_flags |= GR_SHADER_INCONSISTENT_BLEND;
      blend = op;
    }
  }
}

void CGrShaderProgrammed::Analyse() {
  ASSERT_MSG(RecordTotal(), "stageCount");
  // Each pass is checked against its own pass-end record, the one that
  // carries the pass's frame blend.
  uint32_t first = 0;
  for (uint32_t pass = 0; pass < recordCount.size(); ++pass) {
    // A pass has at least its end record, so recordCount[pass] - 1 does not wrap. With counts {3,
    // 2} the end records are 2 and 4.
    uint32_t blend = Record(first + recordCount[pass] - 1)[DDI_STAGE_COLOR_OP];
    // Only the first pass decides on translucency; the passes after it are merely checked for
    // consistency, and only if the first one was translucent.
    if (pass == 0 && !IsOneOf(blend, {0, 1, 2}))
      m_flags |= GR_SHADER_TRANSLUCENT;
    if ((m_flags & GR_SHADER_TRANSLUCENT) && blend != 3 && blend != 13)
      m_flags |= GR_SHADER_INCONSISTENT_BLEND;
    first += recordCount[pass];
  }
  int32_t maxArray = -1, maxTransform = -1;
  for (uint32_t i = 0; i < RecordTotal(); ++i) {
    const uint32_t *r = Record(i);
    int32_t array = (int32_t)r[DDI_STAGE_TEX_ARRAY];
    // The pass-end records are not skipped in this loop, so NO_INDEX must be kept out: adding 1 to
    // it below would overflow an int32_t.
    if (array >= 0 && array != NO_INDEX)
      maxArray = std::max(maxArray, array);
    if (r[DDI_STAGE_TEX_FLAGS] & GR_TEXFLAG_TRANSFORM)
      maxTransform = std::max(maxTransform, (int32_t)r[DDI_STAGE_TEX_TRANSFORM]);
    if (r[DDI_STAGE_TEX_FLAGS] & 0x800000)
      m_flags |= 0x4000;
  }
  m_texArrayRange = (uint32_t)(maxArray + 1);
  m_texTransformRange = (uint32_t)(maxTransform + 1);
}

//----------------------------------------------------------------------------
// Layered passes

bool CGrShaderLayers::GetPass(uint32_t pass, uint32_t *stageCounts, uint32_t *stages,
                              bool *last) {
  // The plan decides which layers fall into this pass and names them by layer number; a pass it
  // cannot deliver is reported to the caller as false.
  if (!GrStagePlan((uint32_t)texOp.size(), texOp.data(), texFlags.data(), pass, stageCounts,
                   stages, last))
    return false;
  // Has to come before the loop: it gives the records without a texture their array and transform
  // values, and the loop then passes over them.
  GrStageComplete(stages, stageCounts[pass]);
  for (uint32_t i = 0; i < stageCounts[pass]; ++i) {
    uint32_t *r = stages + i * DDI_STAGE_WORDS;
    // The layer number is the index into the per-layer arrays, so this is where a planned stage
    // gets the array and transform of its layer.
    int32_t layer = (int32_t)r[DDI_STAGE_TEX_LAYER];
    if (layer == -1)
      continue;
    ASSERT_MSG((uint32_t)layer < texArray.size(), "curr->texLayer < m_data->normal.texArray.Count()");
    ASSERT_MSG((uint32_t)layer < texTransform.size(),
               "curr->texLayer < m_data->normal.texTransform.Count()");
    r[DDI_STAGE_TEX_ARRAY] = (uint32_t)texArray[layer];
    r[DDI_STAGE_TEX_TRANSFORM] = (uint32_t)texTransform[layer];
  }
  return true;
}

// Every layer's texture flags must describe one argument stage.
void CheckTexFlags(uint32_t layerCount, const uint32_t *texFlags) {
  // Gathered over all layers because the last rule concerns the material as a whole: DXTL on one
  // layer rules out the 0x18 bits on another.
  bool anyDxtl = false, anyConstant = false;
  for (uint32_t layer = 0; layer < layerCount; ++layer) {
    uint32_t flags = texFlags[layer];
    uint32_t color = flags & GR_TEXFLAG_ARG_COLOR_MASK, alpha = flags & GR_TEXFLAG_ARG_ALPHA_MASK;
    ASSERT_MSG(!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK),
               "!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK)");
    ASSERT_MSG(!(flags & GR_TEXFLAG_OP_ARG_MASK) || color || alpha,
               "!(flags & GR_TEXFLAG_OP_ARG_MASK) || (flags & GR_TEXFLAG_ARG_COLOR_MASK) || "
               "(flags & GR_TEXFLAG_ARG_ALPHA_MASK)");
    ASSERT_MSG(!(color | alpha) || (flags & GR_TEXFLAG_OP_ARG_MASK),
               "!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) || "
               "(flags & GR_TEXFLAG_OP_ARG_MASK)");
    // x & (0 - x) isolates the lowest set bit, so the test holds only if a single bit is set. For
    // 6 it yields 2, which differs, and the assertion fires.
    ASSERT_MSG(!color || color == (color & (0u - color)),
               "!(flags & GR_TEXFLAG_ARG_COLOR_MASK) || ((flags & GR_TEXFLAG_ARG_COLOR_MASK) == "
               "MathLowBitValue(flags & GR_TEXFLAG_ARG_COLOR_MASK))");
    ASSERT_MSG(!alpha || alpha == (alpha & (0u - alpha)),
               "!(flags & GR_TEXFLAG_ARG_ALPHA_MASK) || ((flags & GR_TEXFLAG_ARG_ALPHA_MASK) == "
               "MathLowBitValue(flags & GR_TEXFLAG_ARG_ALPHA_MASK))");
    ASSERT_MSG(!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK),
               "!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK)");
    anyDxtl = anyDxtl || (flags & GR_TEXFLAG_DXTL);
    anyConstant = anyConstant || (flags & 0x18);
  }
  ASSERT_MSG(!anyDxtl || !anyConstant, "!anyDxtl || !anyConstant");
}

//----------------------------------------------------------------------------
// Flags and sort orders

uint32_t ShaderFlags(uint32_t mf, uint32_t sortOrder) {
  // Translates material flag bits to shader flag bits. Material flags with no counterpart here are
  // lost to the shader, so materials that differ only in those can still share one.
  uint32_t f = 0;
  if (mf & 0x1)
    f |= 0x2;
  if (mf & 0x8)
    f |= 0x20;
  if (mf & 0x10)
    f |= 0x40;
  if (mf & 0x20)
    f |= 0x80;
  if (mf & 0x40)
    f |= 0x100;
  if (mf & 0x400)
    f |= 0x800 | 0x20000000;
  if (mf & 0x8000)
    f |= 0x8000 | 0x20000000;
  // Passed on only if none of the three 0x700000 bits is set.
  if ((mf & 0x10000) && !(mf & 0x700000))
    f |= 0x10000;
  // At most one of the three results is set and the lowest bit wins: 0x300000 gives 0x800000
  // alone.
  if (mf & 0x100000)
    f |= 0x800000;
  else if (mf & 0x200000)
    f |= 0x1000000;
  else if (mf & 0x400000)
    f |= 0x2000000;
  if (mf & 0x800000)
    f |= 0x20000;
  if (mf & 0x1000000)
    f |= 0x80000;
  // Exactly one of 0x10, 0x8 and 0x4 comes out. Disabled culling overrides the choice that
  // 0x200000 would make.
  if (mf & GR_MATERIAL_DISABLE_CULLING)
    f |= 0x10;
  else if (mf & 0x200000)
    f |= 0x8;
  else
    f |= 0x4;
  if (sortOrder == 1)
    f |= 0x2000;
  return f;
}

// Turns the requested order into one that fits the material. An unsuitable request is logged and
// replaced, not refused, so creation goes on.
uint32_t ChooseSortOrder(uint32_t requested, uint32_t mf, bool translucent) {
  if (requested == GR_SORT_DEFAULT) {
    // Tested in the same order as in ShaderFlags, so with several bits set the flag and the
    // default sort order come from the same bit.
    if (mf & 0x100000)
      return 12;
    if (mf & 0x200000)
      return 13;
    if (mf & 0x400000)
      return 14;
    return translucent ? 11 : 2;
  }
  if (translucent) {
    // Orders 1 to 3 are not accepted for translucent materials: a request for 2 becomes 11, while
    // 12 stays 12.
    if (requested >= 1 && requested <= 3) {
      LogMsgA(2, "Sort order %u not valid for translucent material", requested);
      return 11;
    }
    return requested;
  }
  // An opaque material that asks for 11, for instance, gets 2.
  if (!IsOneOf(requested, {1, 2, 3, 12, 13, 14})) {
    LogMsgA(2, "Sort order %u not valid for opaque material", requested);
    return 2;
  }
  return requested;
}

// Shares the shader and makes the material; one reference for the caller.
CGrMaterial *MakeMaterial(CGrCollage *collage, CGrShader *shader, uint32_t materialFlags,
                          uint32_t sortOrder) {
  // Must come first, for two reasons: sharing runs the analysis that sets the translucent and
  // inconsistent flags read below, and it may delete the shader passed in, so only the returned
  // pointer may be used.
  shader = GrShaderShare(shader);
  sortOrder = ChooseSortOrder(sortOrder, materialFlags, shader->m_flags & GR_SHADER_TRANSLUCENT);
  // These bits are kept only for inconsistent blending. Clearing them otherwise lets materials
  // that differ in nothing else be shared.
  if (!(shader->m_flags & GR_SHADER_INCONSISTENT_BLEND))
    materialFlags &= ~0xe0000u;
  return GrMaterialShare(collage, shader, materialFlags, sortOrder, false);
}

// Trades the caller's reference for a handle. The handle holds its own reference, so the one from
// creation is released once the handle exists.
HGrMaterial MakeHandle(CGrMaterial *material) {
  if (!material)
    return nullptr;
  ASSERT(PropIsInteractive());
  HGrMaterial handle = HandleCreate(material, "HGrMaterial", GR_MATERIAL_KEY, nullptr, nullptr);
  IGrMaterialRelease(material);
  return handle;
}

}  // namespace

//============================================================================
// Object lifetimes and sharing

CGrCollage::~CGrCollage() {
  if (m_shared)
    Unshare(Table<CGrCollage>(), this);
  for (GrTextureObject *t : m_texture)
    GrTextureObjectRelease(t);
}

void CGrCollage::RefreshIds() {
  // Textures change ids when they are re-created; reading them costs little.
  m_textureIds.resize(m_texture.size());
  // Counts down with the test before the decrement, so the unsigned index ends properly and an
  // empty collage is left alone.
  for (size_t i = m_texture.size(); i-- > 0;)
    m_textureIds[i] = (uint32_t)GrTextureGetId(m_texture[i]);
}

// The derived part is already gone here, so the entry can be found only through the stored hash
// and the pointer, not by comparing contents.
CGrShader::~CGrShader() {
  if (m_shared)
    Unshare(Table<CGrShader>(), this);
}

// Gives back the shader and collage references that GrMaterialShare took over from its caller.
CGrMaterial::~CGrMaterial() {
  if (m_shared)
    Unshare(Table<CGrMaterial>(), this);
  GrShaderRelease(m_shader);
  GrCollageRelease(m_collage);
}

void GrShaderRelease(CGrShader *shader) {
  if (shader && shader->m_refCount.Release())
    delete shader;
}

void GrCollageRelease(CGrCollage *collage) {
  if (collage && collage->m_refCount.Release())
    delete collage;
}

// Returns the collage for exactly these textures in this order, with one reference for the caller.
// The lookup compares texture pointers, so {a, b} and {b, a} are different collages.
CGrCollage *GrCollageShare(GrTextureObject *const *texture, uint32_t count) {
  uint32_t hash = HashBytes(texture, count * (uint32_t)sizeof *texture);
  ShareTable<CGrCollage> &table = Table<CGrCollage>();
  auto range = table.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it) {
    CGrCollage *c = it->second;
    if (c->m_texture.size() == count && std::equal(texture, texture + count, c->m_texture.begin())) {
      c->m_refCount.AddRef();
      return c;
    }
  }
  auto *c = new CGrCollage;
  c->m_refCount.AddRef();
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_MSG(texture[i], "m_texture[layer]");
    // Besides keeping the texture alive, this reference keeps its address from being reused while
    // the collage is in the table, which the pointer comparison above depends on.
    texture[i]->m_refCount.AddRef();
    c->m_texture.push_back(texture[i]);
    // The mask has 32 bits, so a cube texture at index 32 or higher is not recorded; shifting
    // further would be undefined.
    if (IGrTextureGetType(texture[i]) == DDI_TEXTURE_CUBE && i < 32)
      c->m_cubeMask |= 1u << i;
  }
  c->m_hash = hash;
  c->m_shared = true;
  table.emplace(hash, c);
  GrIdObjectAssign(c, DDI_ID_COLLAGE);
  return c;
}

// Takes ownership of the candidate, which must have its kind, flags and hash filled in. The result
// is either the candidate or an equal older shader, with one reference added for the caller.
CGrShader *GrShaderShare(CGrShader *candidate) {
  ShareTable<CGrShader> &table = Table<CGrShader>();
  auto range = table.equal_range(candidate->m_hash);
  for (auto it = range.first; it != range.second; ++it) {
    CGrShader *s = it->second;
    // The kind must be tested before Equals, which casts blindly. Only the caller's flags are
    // compared, since the stored shader has gained others from its analysis.
    if (s->m_kind == candidate->m_kind &&
        (s->m_flags & GR_SHADER_CALLER_MASK) == (candidate->m_flags & GR_SHADER_CALLER_MASK) &&
        s->Equals(candidate)) {
      // It was not stored yet, so m_shared is false and its destructor leaves the table alone.
      delete candidate;
      s->m_refCount.AddRef();
      return s;
    }
  }
  candidate->m_refCount.AddRef();
  candidate->m_shared = true;
  table.emplace(candidate->m_hash, candidate);
  // Binary shaders get neither an id nor an analysis here. A shader found above needs neither, as
  // both were done when it was first stored.
  if (candidate->m_kind != KIND_BINARY)
    GrIdObjectAssign(candidate, DDI_ID_MATERIAL);
  switch (candidate->m_kind) {
  case KIND_LAYERS:
    static_cast<CGrShaderLayers *>(candidate)->Analyse();
    break;
  case KIND_PASSES:
    static_cast<CGrShaderPasses *>(candidate)->Analyse();
    break;
  case KIND_PROGRAMMED:
    static_cast<CGrShaderProgrammed *>(candidate)->Analyse();
    break;
  }
  return candidate;
}

// Takes over the caller's references to collage and shader.
CGrMaterial *GrMaterialShare(CGrCollage *collage, CGrShader *shader, uint32_t flags,
                             uint32_t sortOrder, bool binary) {
  // The sort order is left out of the hash and compared below instead, so materials that differ
  // only in it share a hash value. The pointers can stand for the contents because both objects
  // are already shared.
  uint32_t hash = (uint32_t)(uintptr_t)collage ^ flags ^ (uint32_t)(uintptr_t)shader ^
                  (binary ? 0x80000000u : 0);
  ShareTable<CGrMaterial> &table = Table<CGrMaterial>();
  auto range = table.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it) {
    CGrMaterial *m = it->second;
    // For binary materials the sort order is ignored, so a request with another order finds the
    // same material.
    if (m->m_collage == collage && m->m_shader == shader && m->m_flags == flags &&
        m->m_shader->IsBinary() == binary && (binary || m->m_sortOrder == sortOrder)) {
      // The existing material has its own references to both objects, so the caller's are surplus
      // and would leak if kept.
      GrShaderRelease(shader);
      GrCollageRelease(collage);
      m->m_refCount.AddRef();
      return m;
    }
  }
  auto *m = new CGrMaterial;
  m->m_refCount.AddRef();
  m->m_collage = collage;
  m->m_shader = shader;
  m->m_flags = flags;
  m->m_sortOrder = sortOrder;
  // Only binary materials start unresolved; the accessors below call GrMaterialResolve before they
  // read the shader or the sort order.
  m->m_resolved = !binary;
  m->m_hash = hash;
  m->m_shared = true;
  table.emplace(hash, m);
  return m;
}

// Covers fewer flags than ShaderFlags. The mappings they have in common agree, but 0x4000 to
// 0x1000 exists only here, and no culling bit is set by default.
uint32_t GrMaterialBinaryShaderFlags(uint32_t mf) {
  uint32_t f = 0;
  if (mf & 0x1)
    f |= 0x2;
  if (mf & 0x20)
    f |= 0x80;
  if (mf & 0x40)
    f |= 0x100;
  if (mf & GR_MATERIAL_DISABLE_CULLING)
    f |= 0x10;
  if (mf & 0x4000)
    f |= 0x1000;
  return f;
}

// Fills in the words a planned stage still lacks: no programs, the argument bits, and placeholder
// indices where there is no texture. It may also replace operations whose inputs are missing.
void GrStageComplete(uint32_t *stages, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t *r = stages + i * DDI_STAGE_WORDS;
    r[DDI_STAGE_PIXEL_PROGRAM] = r[DDI_STAGE_VERTEX_PROGRAM] = (uint32_t)-1;
    r[DDI_STAGE_ARGS] = 0;
    bool textured = (int32_t)r[DDI_STAGE_TEX_LAYER] != -1;
    // A pass-end record has no arguments, so it keeps the 0 set above.
    if (r[DDI_STAGE_ALPHA_OP] != GR_TEXOPS) {
      uint32_t f = r[DDI_STAGE_TEX_FLAGS], args = 0;
      // Without a texture the colour can come only from the source named by flag 0x20 or 0x8, with
      // 0x20 first. If neither is set, operation 16 takes the place of the requested one.
      if (!textured) {
        if (f & 0x20)
          args = 0x10;
        else if (f & 0x8)
          args = 0x4;
        else
          r[DDI_STAGE_COLOR_OP] = 16;
      } else {
        args = 0x1;
        // The first stage has no stage before it to combine with, so a textured one needs a second
        // source from its flags. Without one its operation becomes 0. Later stages keep theirs.
        if (i == 0) {
          if (f & 0x20)
            args = 0x401;
          else if (f & (0x8 | GR_TEXFLAG_DXTL))
            args = 0x101;
          else
            r[DDI_STAGE_COLOR_OP] = 0;
        }
      }
      // The alpha half mirrors the colour half with the argument bits one place higher. A textured
      // first stage with flags 0x60 gets 0x401 for colour and 0x802 for alpha, together 0xc03.
      if (r[DDI_STAGE_ALPHA_OP] != 16) {
        if (!textured) {
          if (f & 0x40)
            args |= 0x20;
          else if (f & 0x10)
            args |= 0x8;
          else
            r[DDI_STAGE_ALPHA_OP] = 16;
        } else {
          args |= 0x2;
          if (i == 0) {
            if (f & 0x40)
              args |= 0x802;
            else if (f & 0x10)
              args |= 0x202;
            else
              r[DDI_STAGE_ALPHA_OP] = 0;
          }
        }
      }
      r[DDI_STAGE_ARGS] = args;
    }
    // Textured records are left as they are; CGrShaderLayers::GetPass fills these two words from
    // the layer.
    if (!textured) {
      r[DDI_STAGE_TEX_ARRAY] = NO_INDEX;
      r[DDI_STAGE_TEX_TRANSFORM] = (uint32_t)-1;
    }
  }
}

//============================================================================
// Creation

CGrMaterial *IGrMaterialCreate(uint32_t layerCount, GrTextureObject *const *texture,
                               const uint32_t *texOp, const uint32_t *texFlags,
                               const int32_t *texArray, const int32_t *texTransform,
                               uint32_t materialFlags, uint32_t sortOrder) {
  // This reference is not released here: MakeMaterial passes it on to GrMaterialShare, which keeps
  // it or gives it back.
  CGrCollage *collage = GrCollageShare(texture, layerCount);
  if (texFlags)
    CheckTexFlags(layerCount, texFlags);
  auto *s = new CGrShaderLayers;
  s->m_kind = KIND_LAYERS;
  s->m_flags = ShaderFlags(materialFlags, sortOrder) & GR_SHADER_CALLER_MASK;
  s->texOp.assign(texOp, texOp + layerCount);
  s->texArray.assign(layerCount, 0);
  s->texTransform.assign(layerCount, 0);
  s->texFlags.assign(layerCount, 0);
  for (uint32_t i = 0; i < layerCount; ++i) {
    uint32_t &f = s->texFlags[i];
    f = texFlags ? texFlags[i] : 0;
    s->texArray[i] = texArray ? texArray[i] : 0;
    s->texTransform[i] = texTransform ? texTransform[i] : 0;
    // The flag survives only with operations 1, 2, 4, 5, 7 and 8. A layer with operation 3 loses
    // it, and the analysis then counts that layer as not opaque.
    if ((f & GR_TEXFLAG_OPAQUE_ALPHA) && !IsOneOf(texOp[i], {1, 2, 4, 5, 7, 8}))
      f &= ~GR_TEXFLAG_OPAQUE_ALPHA;
    if (s->texArray[i] < 0)
      f |= 0x1000000;
    else
      f &= ~0x1000u;
    // A transform index that is not used is wiped, so that layers differing only in it still
    // compare equal.
    if (!(f & GR_TEXFLAG_TRANSFORM))
      s->texTransform[i] = -1;
  }
  // Computed after the loop so that it covers the normalised values, the same ones Equals
  // compares.
  s->m_hash = HashMore(HashMore(HashMore(HashMore(s->m_flags, s->texOp), s->texArray),
                                s->texTransform),
                       s->texFlags);
  return MakeMaterial(collage, s, materialFlags, sortOrder);
}

HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture *texture,
                             const uint32_t *texOp, const uint32_t *texFlags,
                             const int32_t *texArray, const int32_t *texTransform,
                             uint32_t materialFlags, uint32_t sortOrder) {
  if (!layerCount || !texture || !texOp || sortOrder >= GR_SORTS) {
    ASSERT(layerCount);
    ASSERT(texture);
    ASSERT(texOp);
    ASSERT(sortOrder < GR_SORTS);
    return nullptr;
  }
  // Layers beneath a load layer would be overwritten by it.
  uint32_t start = 0;
  // Searches from the top for the highest load layer and drops what lies below it. With operations
  // {3, GR_TEXOP_LOAD, 4} start becomes 1 and two layers remain. Layer 0 needs no test, as start
  // is already 0.
  for (uint32_t layer = layerCount - 1; layer >= 1; --layer) {
    ASSERT_MSG(texOp[layer] < GR_TEXOP_FIRST_EFFECT, "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
    if (texOp[layer] == GR_TEXOP_LOAD) {
      start = layer;
      break;
    }
  }
  std::vector<GrTextureObject *> textures(layerCount - start);
  for (uint32_t layer = start; layer < layerCount; ++layer) {
    auto *t = static_cast<GrTextureObject *>(HandleGetObject(texture[layer], GR_TEXTURE_KEY));
    // One unusable texture handle refuses the whole material. No reference has been taken by then,
    // so there is nothing to give back.
    if (!t) {
      ASSERT_MSG(t, "texturePtr[layer]");
      return nullptr;
    }
    textures[layer - start] = t;
  }
  // The optional arrays are shifted by the same start as the operations, so entry 0 still belongs
  // to the lowest remaining layer; a null array stays null.
  return MakeHandle(IGrMaterialCreate(layerCount - start, textures.data(), texOp + start,
                                      texFlags ? texFlags + start : nullptr,
                                      texArray ? texArray + start : nullptr,
                                      texTransform ? texTransform + start : nullptr,
                                      materialFlags, sortOrder));
}

HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t *bufferOp,
                                   const uint32_t *stageCount, uint32_t stageTotalCount,
                                   const HGrTexture *texture, const uint32_t *texArgs,
                                   const uint32_t *texColorOp, const uint32_t *texAlphaOp,
                                   const uint32_t *texFlags, const int32_t *texArray,
                                   const int32_t *texTransform, uint32_t materialFlags,
                                   uint32_t sortOrder) {
  if (!passCount || !bufferOp || !stageCount || !stageTotalCount || !texture || !texColorOp ||
      !texAlphaOp) {
    ASSERT(passCount);
    ASSERT(bufferOp);
    ASSERT(stageCount);
    ASSERT(stageTotalCount);
    ASSERT(texture);
    ASSERT(texColorOp);
    ASSERT(texAlphaOp);
    return nullptr;
  }
  std::vector<GrTextureObject *> textures;
  auto *s = new CGrShaderPasses;
  s->m_kind = KIND_PASSES;
  s->m_flags = ShaderFlags(materialFlags, sortOrder) & GR_SHADER_CALLER_MASK;
  uint32_t stage = 0;
  for (uint32_t pass = 0; pass < passCount; ++pass) {
    // Collects the 0x480000 bits seen so far in this pass. They spread to the stages that follow
    // and to the pass-end record, but not back to earlier stages nor into the next pass.
    uint32_t carried = 0;
    s->recordCount.push_back(stageCount[pass] + 1);
    // stage is not reset between passes: the stage arrays list the stages of all passes one after
    // another.
    for (uint32_t i = 0; i < stageCount[pass]; ++i, ++stage) {
      ASSERT(stage < stageTotalCount);
      ASSERT_MSG(texColorOp[stage] < GR_TEXOPS, "texColorOp[stage] < GR_TEXOPS");
      ASSERT_MSG(texAlphaOp[stage] < GR_TEXOPS, "texAlphaOp[stage] < GR_TEXOPS");
      int32_t layer = -1;
      // A stage may go without a texture and then has layer -1. Layers count real textures only,
      // so handles {a, null, b} give layers 0, -1 and 1.
      if (auto *t = static_cast<GrTextureObject *>(HandleGetObject(texture[stage], GR_TEXTURE_KEY))) {
        layer = (int32_t)textures.size();
        textures.push_back(t);
      }
      uint32_t flags = (texFlags ? texFlags[stage] : 0) | carried;
      int32_t array = texArray ? texArray[stage] : 0;
      int32_t transform =
          texTransform && (flags & GR_TEXFLAG_TRANSFORM) ? texTransform[stage] : -1;
      if (array < 0)
        flags |= 0x1000000;
      else
        flags &= ~0x1000u;
      if (texColorOp[stage] == 23 || texAlphaOp[stage] == 23)
        flags |= 0x800000;
      carried |= flags & 0x480000;
      uint32_t r[DDI_STAGE_WORDS] = {texArgs ? texArgs[stage] : 0, texColorOp[stage],
                                     texAlphaOp[stage], flags, (uint32_t)layer, (uint32_t)array,
                                     (uint32_t)transform, (uint32_t)-1, (uint32_t)-1};
      s->records.insert(s->records.end(), r, r + DDI_STAGE_WORDS);
    }
    // Reversed blend operations reach the frame buffer as their plain forms.
    uint32_t op = bufferOp[pass];
    static const uint8_t PLAIN[6] = {1, 2, 4, 5, 7, 8};
    // 17 to 22 index the table: 17 becomes 1, 19 becomes 4 and 22 becomes 8. Other operations pass
    // through. The analysis therefore sees the plain forms.
    if (op >= 17 && op <= 22)
      op = PLAIN[op - 17];
    uint32_t end[DDI_STAGE_WORDS] = {(uint32_t)NO_INDEX, op,         GR_TEXOPS,
                                     carried,            (uint32_t)-1, (uint32_t)NO_INDEX,
                                     (uint32_t)NO_INDEX, (uint32_t)-1, (uint32_t)-1};
    s->records.insert(s->records.end(), end, end + DDI_STAGE_WORDS);
  }
  s->m_hash = HashMore(s->m_flags, s->records);
  CGrCollage *collage = GrCollageShare(textures.data(), (uint32_t)textures.size());
  return MakeHandle(MakeMaterial(collage, s, materialFlags, sortOrder));
}

HGrMaterial GrMaterialCreateProgrammed(uint32_t passCount, const HGrMaterialProgram *pixelProgram,
                                       const HGrMaterialProgram *vertexProgram,
                                       const uint32_t *textureCount, const HGrTexture *texture,
                                       const uint32_t *texFlags, const int32_t *texArray,
                                       const int32_t *texTransform, const uint32_t *frameBlend,
                                       uint32_t materialFlags, uint32_t sortOrder) {
  if (!pixelProgram || !textureCount || !texture || !frameBlend) {
    ASSERT(pixelProgram);
    ASSERT(textureCount);
    ASSERT(texture);
    ASSERT(frameBlend);
    return nullptr;
  }
  auto program = [](HGrMaterialProgram h) {
    return h ? static_cast<CGrMaterialProgram *>(HandleGetObject(h, GR_MATERIAL_PROGRAM_KEY))
             : nullptr;
  };
  auto *s = new CGrShaderProgrammed;
  s->m_kind = KIND_PROGRAMMED;
  // Has its own mask in place of GR_SHADER_CALLER_MASK. Bit 0x20000000 is set as soon as a vertex
  // program array is given, even if some of its entries are null.
  s->m_flags = (ShaderFlags(materialFlags, sortOrder) & 0x2381b9fe) | GR_SHADER_PROGRAMMED |
               (vertexProgram ? 0x20000000 : 0);
  std::vector<GrTextureObject *> textures;
  uint32_t index = 0;
  for (uint32_t pass = 0; pass < passCount; ++pass) {
    CGrMaterialProgram *pixel = program(pixelProgram[pass]);
    CGrMaterialProgram *vertex = vertexProgram ? program(vertexProgram[pass]) : nullptr;
    ASSERT(pixel);
    // The shader owns these references, and its destructor releases them.
    for (CGrMaterialProgram *p : {pixel, vertex})
      if (p)
        p->m_refCount.AddRef();
    s->pixel.push_back(pixel);
    s->vertex.push_back(vertex);
    s->textureCount.push_back(textureCount[pass]);
    s->recordCount.push_back(textureCount[pass] + 1);
    // index runs on over all passes. As one texture is pushed per step, it is also the texture's
    // position in the collage and serves as the layer.
    for (uint32_t i = 0; i < textureCount[pass]; ++i, ++index) {
      auto *t = static_cast<GrTextureObject *>(HandleGetObject(texture[index], GR_TEXTURE_KEY));
      ASSERT_MSG(t, "texturePtr[index]");
      textures.push_back(t);
      uint32_t flags = texFlags ? texFlags[index] : 0;
      int32_t array = texArray ? texArray[index] : 0;
      // A layer flagged for a transform but given no array uses index 0; one without the flag gets
      // -1.
      int32_t transform =
          (flags & GR_TEXFLAG_TRANSFORM) ? (texTransform ? texTransform[index] : 0) : -1;
      if (array < 0)
        flags |= 0x1000000;
      uint32_t r[DDI_STAGE_WORDS] = {0x3, 0, 16, flags, index, (uint32_t)array,
                                     (uint32_t)transform, (uint32_t)-1, (uint32_t)-1};
      s->records.insert(s->records.end(), r, r + DDI_STAGE_WORDS);
    }
    ASSERT_MSG(frameBlend[pass] < GR_TEXOPS, "stage->colorOp < GR_TEXOPS");
    // The pass-end record carries the frame blend and the ids of the programs; the texture records
    // before it hold -1 for both programs.
    uint32_t end[DDI_STAGE_WORDS] = {(uint32_t)NO_INDEX, frameBlend[pass], GR_TEXOPS, 0,
                                     (uint32_t)-1, (uint32_t)NO_INDEX, (uint32_t)NO_INDEX,
                                     (uint32_t)pixel->m_id,
                                     vertex ? (uint32_t)vertex->m_id : (uint32_t)-1};
    s->records.insert(s->records.end(), end, end + DDI_STAGE_WORDS);
  }
  // The program lists are hashed by address, which works because equal programs are one object and
  // the shader holds references to them.
  s->m_hash = HashMore(HashMore(HashMore(HashMore(HashMore(0, s->records), &s->m_flags, 4),
                                         s->textureCount),
                                s->pixel),
                       s->vertex);
  CGrCollage *collage = GrCollageShare(textures.data(), (uint32_t)textures.size());
  return MakeHandle(MakeMaterial(collage, s, materialFlags, sortOrder));
}

HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void *data,
                                           uint32_t constantCount, const char *const *constants) {
  if (!size || !data || (constantCount && !constants)) {
    ASSERT(size);
    ASSERT(data);
    ASSERT(!constantCount || constants);
    return nullptr;
  }
  CGrConstantNames *names = nullptr;
  if (constantCount) {
    uint32_t hash = 0;
    for (uint32_t i = 0; i < constantCount; ++i)
      hash = HashMore(hash, constants[i], strlen(constants[i]));
    ShareTable<CGrConstantNames> &table = Table<CGrConstantNames>();
    auto range = table.equal_range(hash);
    // The search stops at the first match, because names is then no longer null. Names are
    // compared as strings and in order.
    for (auto it = range.first; it != range.second && !names; ++it) {
      CGrConstantNames *n = it->second;
      if (n->names.size() == constantCount &&
          std::equal(n->names.begin(), n->names.end(), constants))
        names = n;
    }
    if (names) {
      names->m_refCount.AddRef();
    } else {
      names = new CGrConstantNames;
      names->m_refCount.AddRef();
      names->names.assign(constants, constants + constantCount);
      // Done only after the list is complete, since adding further names could move the strings
      // these pointers refer to.
      for (const std::string &name : names->names)
        names->pointers.push_back(name.c_str());
      names->m_hash = hash;
      table.emplace(hash, names);
    }
  }
  // Built before the lookup so that the hash and the comparison can use its own copy of the bytes;
  // the caller's data is not needed afterwards.
  auto *p = new CGrMaterialProgram;
  p->kind = kind;
  p->bytes.assign((const uint8_t *)data, (const uint8_t *)data + size);
  p->names = names;
  p->m_hash = HashMore(HashMore(0, p->bytes), &kind, 4);
  ShareTable<CGrMaterialProgram> &table = Table<CGrMaterialProgram>();
  CGrMaterialProgram *shared = nullptr;
  auto range = table.equal_range(p->m_hash);
  for (auto it = range.first; it != range.second && !shared; ++it)
    if (it->second->kind == kind && it->second->bytes == p->bytes)
      shared = it->second;
  if (shared) {
    // Its m_shared is still false, so the destructor skips the table and only gives back the
    // reference to the names.
    delete p;
    p = shared;
  } else {
    p->m_shared = true;
    table.emplace(p->m_hash, p);
    // Any kind other than GR_PROGRAM_VERTEX gets its id from the pixel programs.
    GrIdObjectAssign(p, kind == GR_PROGRAM_VERTEX ? DDI_ID_VERTEX_PROGRAM : DDI_ID_PIXEL_PROGRAM);
  }
  ASSERT(PropIsInteractive());
  // Unlike in MakeHandle nothing is released afterwards, because no reference was taken for the
  // program above; the handle's own keeps it alive.
  return HandleCreate(p, "HGrMaterialProgram", GR_MATERIAL_PROGRAM_KEY, nullptr, nullptr);
}

//============================================================================
// Accessors

void IGrMaterialAddRef(CGrMaterial *material) {
  material->m_refCount.AddRef();
}

void IGrMaterialRelease(CGrMaterial *material) {
  if (material && material->m_refCount.Release())
    delete material;
}

CGrMaterial *IGrMaterialFromHandle(HGrMaterial material) {
  return static_cast<CGrMaterial *>(HandleGetObject(material, GR_MATERIAL_KEY));
}

// Resolving comes first, since a binary material starts out unresolved and its sort order and
// shader are read right after.
void IGrMaterialGetDrawInfo(CGrMaterial *m, GrMaterialDrawInfo *info) {
  GrMaterialResolve(m);
  ASSERT_MSG(m->m_sortOrder != GR_SORT_DEFAULT, "m_sortOrder != GR_SORT_DEFAULT");
  ASSERT_MSG(m->m_shader, "m_shader");
  info->shaderId = m->m_shader->m_id;
  info->shaderFlags = m->m_shader->m_flags;
  info->collageId = m->m_collage->m_id;
  info->materialFlags = m->m_flags;
  info->sortOrder = m->m_sortOrder;
}

// One more than the highest array index the shader uses, so 0 means it uses none.
uint32_t IGrMaterialGetTexArrayRange(CGrMaterial *m) {
  GrMaterialResolve(m);
  return m->m_shader->m_texArrayRange;
}

uint32_t IGrMaterialGetTexTransformRange(CGrMaterial *m) {
  GrMaterialResolve(m);
  return m->m_shader->m_texTransformRange;
}

bool IGrMaterialIsValid(CGrMaterial *m) {
  GrMaterialResolve(m);
  return m->m_valid;
}

// Does not resolve, in contrast to IGrMaterialIsValid: a material that waits for its textures
// simply counts as not ready until it has been resolved.
bool IGrMaterialIsReady(CGrMaterial *m) {
  if (!m->m_valid)
    return false;
  // Without this flag the answer is true at once, whatever the state of the textures.
  if (!(m->m_flags & GR_MATERIAL_READY_WITH_TEXTURES))
    return true;
  if (!m->m_resolved)
    return false;
  CGrCollage *c = m->m_collage;
  // The result is remembered in the collage, so materials with the same textures benefit from one
  // check. Nothing here resets it.
  if (c->m_ready)
    return true;
  for (GrTextureObject *t : c->m_texture)
    if (!GrTextureIsLoaded(t))
      return false;
  c->m_ready = true;
  return true;
}

bool GrMaterialIsReady(HGrMaterial material) {
  CGrMaterial *m = IGrMaterialFromHandle(material);
  ASSERT_MSG(m, "ptr");
  return IGrMaterialIsReady(m);
}

// The ids are refreshed first because a texture that was re-created has a new one, and marking the
// old id would miss it.
void IGrMaterialUseTextures(CGrMaterial *m, uint32_t deviceId, uint32_t maskIndex, float depth) {
  ASSERT(depth >= 0);
  CGrCollage *c = m->m_collage;
  c->RefreshIds();
  GrIdMarkTexturesInUse(deviceId, (uint32_t)c->m_textureIds.size(), c->m_textureIds.data(),
                        m->m_shader->GetTextureMask(maskIndex), depth);
}

//============================================================================
// Core callbacks

uint32_t DdiCollageGetTextures(uint32_t collageId, const uint32_t **textureIds) {
  // The caller gets a pointer into the collage, not a copy. It is good while the collage lives,
  // and a later refresh may overwrite the ids.
  auto *c = GrIdGetAs<CGrCollage>(DDI_ID_COLLAGE, collageId);
  c->RefreshIds();
  *textureIds = c->m_textureIds.data();
  return (uint32_t)c->m_textureIds.size();
}

uint32_t DdiShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t *stageCounts,
                          uint32_t *stages, uint32_t *shaderFlags, uint32_t *lastPass) {
  // The shader flags are written on both outcomes. Returns 1 for a real pass and 0 when the
  // fallback below was substituted.
  auto *s = GrIdGetAs<CGrShader>(DDI_ID_MATERIAL, shaderId);
  *shaderFlags = s->m_flags;
  bool last = false;
  if (s->GetPass(pass, stageCounts, stages, &last)) {
    *lastPass = last;
    return 1;
  }
  // A pass that cannot be had draws the vertex colour over the frame.
  static const int32_t FALLBACK[2][DDI_STAGE_WORDS] = {
      {0x10, 0, 16, 0, -1, -1, -1, -1, -1},
      {0, 0, 24, 0, -1, -1, -1, -1, -1},
  };
  // Writes two records whatever room was given, so the caller's buffer must hold at least two.
  // Setting lastPass then keeps the caller from asking for further passes.
  memcpy(stages, FALLBACK, sizeof FALLBACK);
  stageCounts[pass] = 2;
  *lastPass = 1;
  return 0;
}

namespace {

// Looks the program up among the ids of the given type. The code and the name pointers belong to
// the program and are good as long as it lives; without names the count is 0 and the list null.
const void *ProgramGet(uint32_t type, uint32_t programId, uint32_t *bytes, uint32_t *constCount,
                       const void **consts) {
  auto *p = GrIdGetAs<CGrMaterialProgram>(type, programId);
  *bytes = (uint32_t)p->bytes.size();
  *constCount = p->names ? (uint32_t)p->names->pointers.size() : 0;
  *consts = p->names ? p->names->pointers.data() : nullptr;
  return p->bytes.data();
}

}  // namespace

const void *DdiPixelProgramGet(uint32_t programId, uint32_t *bytes, uint32_t *constCount,
                               const void **consts) {
  return ProgramGet(DDI_ID_PIXEL_PROGRAM, programId, bytes, constCount, consts);
}

const void *DdiVertexProgramGet(uint32_t programId, uint32_t *bytes, uint32_t *constCount,
                                const void **consts) {
  return ProgramGet(DDI_ID_VERTEX_PROGRAM, programId, bytes, constCount, consts);
}

uint32_t DdiShaderIsBinary(uint32_t shaderId) {
  return GrIdGetAs<CGrShader>(DDI_ID_MATERIAL, shaderId)->IsBinary();
}

namespace {

// The variable exists only so that its initialiser runs at start-up. The table is edited in place,
// which leaves the entries of other modules as they are.
const bool s_slots = [] {
  DdiCoreCallbacks *table = GrCoreCallbacksEdit();
  table->collageGetTextures = DdiCollageGetTextures;
  table->shaderGetPass = DdiShaderGetPass;
  table->shaderGetBinary = DdiShaderGetBinary;
  table->pixelProgramGet = DdiPixelProgramGet;
  table->vertexProgramGet = DdiVertexProgramGet;
  table->shaderIsBinary = DdiShaderIsBinary;
  return true;
}();

}  // namespace

namespace {

// What the device validates of a material is its shader; a material file
// still being read is not ready.
GrIdObject *MaterialGetShader(HGrMaterial material, bool *ready) {
  CGrMaterial *m = IGrMaterialFromHandle(material);
  // For an unknown material ready is left untouched, so the caller has to look at the result
  // first.
  if (!m)
    return nullptr;
  *ready = m->m_resolved;
  return m->m_shader;
}

const bool s_hooks = [] {
  // The first call installs empty hooks just to obtain the current ones. One entry is changed and
  // the set is put back, so hooks installed by others survive, whichever initialiser runs first.
  GrDeviceHooks hooks = GrDeviceSetHooks(GrDeviceHooks{});
  hooks.materialGetShader = MaterialGetShader;
  GrDeviceSetHooks(hooks);
  return true;
}();

}  // namespace
