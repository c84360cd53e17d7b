// The vertex converter and stream assembler families and their registries.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/rtl/hash.h"
#include "engine/gr/grfvf.h"

class FvfKey {
public:
  uint32_t m_destFvf;
  uint32_t m_sourceFvf;
  uint32_t m_transform;

  FvfKey(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform)
      : m_destFvf(destFvf), m_sourceFvf(sourceFvf), m_transform(transform) {}
  uint32_t GetHash() const {
    return (m_sourceFvf * 2) ^ (m_destFvf >> 4) ^ m_transform ^ m_destFvf;
  }
  bool operator==(const FvfKey &key) const {
    return m_destFvf == key.m_destFvf && m_sourceFvf == key.m_sourceFvf &&
           m_transform == key.m_transform;
  }
};

// A fast path for one (destination, source, transform) key. Converters are
// static objects: they register when constructed and unlink when destroyed.
class FvfConverter : public FvfKey {
public:
  THashLink m_link;

  FvfConverter(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform);
  virtual ~FvfConverter();
  FvfConverter(const FvfConverter &) = delete;
  FvfConverter &operator=(const FvfConverter &) = delete;

  // Writes count vertices from dest on; ends exactly at destTerm (asserted).
  virtual void Convert(uint8_t *dest, const uint8_t *destTerm, const uint8_t *source,
                       uint32_t count, const GrMatrix *matrices) const = 0;
};

const FvfConverter *FvfConverterFind(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform);
uint32_t FvfConverterCount();
// Every registered converter in registration order, for walking: null ends.
const FvfConverter *FvfConverterFirst();
const FvfConverter *FvfConverterNext(const FvfConverter *converter);

// The field-by-field path that serves every key without a fast path; t is
// the effective transform.
void FvfConvertGeneric(uint8_t *dest, uint32_t destFvf, const uint8_t *source, uint32_t sourceFvf,
                       uint32_t count, const GrMatrix *matrices, bool t);

class FvfStreamKey {
public:
  uint32_t m_texCoordSets;
  uint32_t m_negate;

  FvfStreamKey(uint32_t texCoordSets, uint32_t negate)
      : m_texCoordSets(texCoordSets), m_negate(negate) {}
  uint32_t GetHash() const { return m_negate ? m_texCoordSets << 1 : m_texCoordSets; }
  bool operator==(const FvfStreamKey &key) const {
    return m_texCoordSets == key.m_texCoordSets && m_negate == key.m_negate;
  }
};

class FvfStreamAssembler : public FvfStreamKey {
public:
  THashLink m_link;

  FvfStreamAssembler(uint32_t texCoordSets, uint32_t negate);
  virtual ~FvfStreamAssembler();
  FvfStreamAssembler(const FvfStreamAssembler &) = delete;
  FvfStreamAssembler &operator=(const FvfStreamAssembler &) = delete;

  virtual void Assemble(uint8_t *dest, const float *positions, const float *normals,
                        const float *texCoords, uint32_t count) const = 0;
};

const FvfStreamAssembler *FvfStreamAssemblerFind(uint32_t texCoordSets, uint32_t negate);
uint32_t FvfStreamAssemblerCount();

//-----------------------------------------------------------------------------
// Field layout and the vertex walker shared by the generic path and the fast
// paths. A fast path instantiates the walker with its key as constants, so
// the compiler reduces it to straight-line code for that pair of formats.

constexpr uint8_t FVF_SIZE_LOW[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
constexpr uint8_t FVF_SIZE_VECTORS[8] = {0, 12, 12, 24, 12, 24, 24, 36};

constexpr uint32_t FvfSize(uint32_t fvf) {
  return FVF_SIZE_LOW[fvf & 0xF] + FVF_SIZE_VECTORS[(fvf >> 4) & 0x7] +
         8 * (uint32_t)std::popcount((fvf >> 8) & 0xFF);
}

// Byte offset of a field (one flag below GR_FVF_TEXCOORD0) within a vertex.
constexpr uint32_t FvfOffset(uint32_t fvf, uint32_t flag) {
  return FvfSize(fvf & (flag - 1) & 0x7F);
}

// Byte offset of texture coordinate set k.
constexpr uint32_t FvfTexOffset(uint32_t fvf, uint32_t k) {
  return FvfSize(fvf & 0x7F) + 8 * (uint32_t)std::popcount(fvf & GR_FVF_TEXCOORD_MASK &
                                                           ((GR_FVF_TEXCOORD0 << k) - 1));
}

inline void FvfPutZero(uint8_t *dest, uint32_t bytes) {
  std::memset(dest, 0, bytes);
}
inline void FvfCopy(uint8_t *dest, const uint8_t *source, uint32_t bytes) {
  std::memcpy(dest, source, bytes);
}
inline void FvfLoad(float v[3], const uint8_t *source) {
  std::memcpy(v, source, 12);
}
inline void FvfTransformPoint(uint8_t *dest, const GrMatrix *m, const uint8_t *source) {
  float v[3];
  FvfLoad(v, source);
  GrMatrixTransformPoint(v, m, v);
  std::memcpy(dest, v, 12);
}
inline void FvfTransformVector(uint8_t *dest, const GrMatrix *m, const uint8_t *source) {
  float v[3];
  FvfLoad(v, source);
  GrMatrixTransformVector(v, m, v);
  std::memcpy(dest, v, 12);
}
// Packs three vectors of the source, each first transformed when m is set.
inline void FvfPackFrame(uint8_t *dest, const GrMatrix *m, const uint8_t *normal,
                         const uint8_t *tangent, const uint8_t *bitangent) {
  const uint8_t *in[3] = {normal, tangent, bitangent};
  for (int i = 0; i < 3; ++i) {
    float v[3];
    FvfLoad(v, in[i]);
    if (m)
      GrMatrixTransformVector(v, m, v);
    uint32_t packed = GrFvfPackVector(v);
    std::memcpy(dest + 4 * i, &packed, 4);
  }
}

// Formats as run-time values (the generic path) ...
struct FvfRuntimeKey {
  uint32_t d, s;
  bool t;
  uint32_t Dest() const { return d; }
  uint32_t Source() const { return s; }
  bool Transform() const { return t; }
};

// ... or as constants (a fast path).
template <uint32_t D, uint32_t S, bool T>
struct FvfFixedKey {
  static constexpr uint32_t Dest() { return D; }
  static constexpr uint32_t Source() { return S; }
  static constexpr bool Transform() { return T; }
};

template <class K>
inline void FvfConvertVertices(uint8_t *d, const uint8_t *s, uint32_t count,
                               const GrMatrix *matrices, K key) {
  const uint32_t D = key.Dest(), S = key.Source();
  const bool t = key.Transform();
  const uint32_t dSize = FvfSize(D), sSize = FvfSize(S);
  // The three vector fields between group and frame, in vertex order.
  const uint32_t vectors[3] = {GR_FVF_NORMAL, GR_FVF_TANGENT, GR_FVF_BITANGENT};
  for (uint32_t i = 0; i < count; ++i, d += dSize, s += sSize) {
    const GrMatrix *m = nullptr;
    if (t)
      m = (S & GR_FVF_GROUP) ? &matrices[s[FvfOffset(S, GR_FVF_GROUP)]] : matrices;
    if (D & GR_FVF_POSITION) {
      if (!(S & GR_FVF_POSITION))
        FvfPutZero(d, 12);
      else if (t)
        FvfTransformPoint(d, m, s);
      else
        FvfCopy(d, s, 12);
    }
    if (D & GR_FVF_GROUP) {
      uint8_t *out = d + FvfOffset(D, GR_FVF_GROUP);
      if (S & GR_FVF_GROUP)
        FvfCopy(out, s + FvfOffset(S, GR_FVF_GROUP), 4);
      else
        FvfPutZero(out, 4);
    }
    for (uint32_t flag : vectors) {
      if (!(D & flag))
        continue;
      uint8_t *out = d + FvfOffset(D, flag);
      const uint8_t *in = s + FvfOffset(S, flag);
      if (!(S & flag))
        FvfPutZero(out, 12);
      else if (t)
        FvfTransformVector(out, m, in);
      else
        FvfCopy(out, in, 12);
    }
    if (D & GR_FVF_DIFFUSE) {
      uint8_t *colour = d + FvfOffset(D, GR_FVF_DIFFUSE);
      if (S & GR_FVF_DIFFUSE)
        FvfCopy(colour, s + FvfOffset(S, GR_FVF_DIFFUSE), 4);
      else
        FvfPutZero(colour, 4);
    }
    if (D & GR_FVF_TANGENT_FRAME) {
      uint8_t *out = d + FvfOffset(D, GR_FVF_TANGENT_FRAME);
      const uint32_t all = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
      if (S & GR_FVF_TANGENT_FRAME)
        FvfCopy(out, s + FvfOffset(S, GR_FVF_TANGENT_FRAME), 12);
      else if ((S & all) == all)
        FvfPackFrame(out, m, s + FvfOffset(S, GR_FVF_NORMAL), s + FvfOffset(S, GR_FVF_TANGENT),
                     s + FvfOffset(S, GR_FVF_BITANGENT));
      else
        FvfPutZero(out, 12);
    }
    for (uint32_t k = 0; k < GR_FVF_MAX_TEXCOORDS; ++k) {
      uint32_t set = GR_FVF_TEXCOORD0 << k;
      if (!(D & set))
        continue;
      if (S & set)
        FvfCopy(d + FvfTexOffset(D, k), s + FvfTexOffset(S, k), 8);
      else
        FvfPutZero(d + FvfTexOffset(D, k), 8);
    }
  }
}
