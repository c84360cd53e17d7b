// The fast paths of vertex conversion and the cloth stream assemblers. Each
// is a static object that registers itself before main.
#include "engine/gr/grfvf_internal.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"

namespace {

// The three template arguments feed both the registered key and the constants of the vertex
// walker, so a converter cannot be found under one key and convert by another.
template <uint32_t D, uint32_t S, uint32_t T>
class FvfFastConverter final : public FvfConverter {
public:
  FvfFastConverter() : FvfConverter(D, S, T) {}

  void Convert(uint8_t *dest, const uint8_t *destTerm, const uint8_t *source, uint32_t count,
               const GrMatrix *matrices) const override {
    FvfConvertVertices(dest, source, count, matrices, FvfFixedKey<D, S, T != 0>{});
    // The walker advances its own copy of the pointer, so the end is worked out again from the
    // count. Two vertices of 0x0105 must end 64 bytes on; another value means that caller and
    // converter disagree on the size.
    dest += (size_t)count * FvfSize(D);
    ASSERT(dest == destTerm);
  }
};

// Position and normal, with up to four texture coordinate sets.
FvfFastConverter<0x0001, 0x0005, 0> s_conv00;
// The source has no normal here, so the walker writes zeros for it.
FvfFastConverter<0x0005, 0x0001, 0> s_conv01;
// The destination drops the group, so the transform is 1 and each vertex goes through the matrix
// its group index selects.
FvfFastConverter<0x0005, 0x0007, 1> s_conv02;
FvfFastConverter<0x0101, 0x0105, 0> s_conv03;
FvfFastConverter<0x0105, 0x0101, 0> s_conv04;
FvfFastConverter<0x0105, 0x0105, 1> s_conv05;
FvfFastConverter<0x0101, 0x0103, 1> s_conv06;
FvfFastConverter<0x0105, 0x0107, 1> s_conv07;
FvfFastConverter<0x0301, 0x0305, 0> s_conv08;
FvfFastConverter<0x0305, 0x0301, 0> s_conv09;
FvfFastConverter<0x0305, 0x0305, 1> s_conv10;
FvfFastConverter<0x0305, 0x0307, 1> s_conv11;
FvfFastConverter<0x0701, 0x0705, 0> s_conv12;
FvfFastConverter<0x0705, 0x0701, 0> s_conv13;
FvfFastConverter<0x0705, 0x0705, 1> s_conv14;
FvfFastConverter<0x0705, 0x0707, 1> s_conv15;
FvfFastConverter<0x0F01, 0x0F05, 0> s_conv16;
FvfFastConverter<0x0F05, 0x0F01, 0> s_conv17;
FvfFastConverter<0x0F05, 0x0F05, 1> s_conv18;
FvfFastConverter<0x0F05, 0x0F07, 1> s_conv19;
// Dropping texture coordinates.
FvfFastConverter<0x0005, 0x0105, 0> s_conv20;
FvfFastConverter<0x0005, 0x0305, 0> s_conv21;
FvfFastConverter<0x0005, 0x0705, 0> s_conv22;
FvfFastConverter<0x0005, 0x0F05, 0> s_conv23;
FvfFastConverter<0x0005, 0x0107, 1> s_conv24;
FvfFastConverter<0x0005, 0x0307, 1> s_conv25;
FvfFastConverter<0x0005, 0x0707, 1> s_conv26;
FvfFastConverter<0x0005, 0x0F07, 1> s_conv27;
// Adding or dropping sets.
FvfFastConverter<0x0705, 0x0105, 0> s_conv28;
// Sets 0 and 1 are copied and set 2, which the source lacks, is zeroed.
FvfFastConverter<0x0705, 0x0305, 0> s_conv29;
FvfFastConverter<0x0105, 0x0305, 0> s_conv30;
FvfFastConverter<0x0705, 0x0105, 1> s_conv31;
FvfFastConverter<0x0705, 0x0305, 1> s_conv32;
FvfFastConverter<0x0105, 0x0305, 1> s_conv33;
// Packing normal, tangent and bitangent into a tangent frame.
FvfFastConverter<0x0141, 0x0135, 0> s_conv34;
FvfFastConverter<0x0341, 0x0335, 0> s_conv35;
// The group is dropped, so the three vectors are transformed before they are packed.
FvfFastConverter<0x0341, 0x0337, 1> s_conv36;
// The group is kept and the transform is 0: the index is copied along and the vectors are packed
// as they stand.
FvfFastConverter<0x0343, 0x0337, 0> s_conv37;
FvfFastConverter<0x0741, 0x0735, 0> s_conv38;
FvfFastConverter<0x0741, 0x0737, 1> s_conv39;
FvfFastConverter<0x0743, 0x0737, 0> s_conv40;
FvfFastConverter<0x0F41, 0x0F37, 1> s_conv41;
FvfFastConverter<0x0F43, 0x0F37, 0> s_conv42;
FvfFastConverter<0x0F41, 0x0F35, 0> s_conv43;

// Interleaves separate streams into position, normal and N coordinate sets, a stride of 24 + 8 * N
// bytes, so 40 for two sets.
template <uint32_t N, uint32_t NEGATE>
class FvfFastAssembler final : public FvfStreamAssembler {
public:
  FvfFastAssembler() : FvfStreamAssembler(N, NEGATE) {}

  void Assemble(uint8_t *dest, const float *positions, const float *normals,
                const float *texCoords, uint32_t count) const override {
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(dest, positions + 3 * i, 12);
      // A local copy, since the caller's normals are const and must survive the negation.
      float n[3] = {normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]};
      if (NEGATE) {
        // 0 - c, so that a zero component stays +0.
        for (float &c : n)
          c = 0.0f - c;
      }
      std::memcpy(dest + 12, n, 12);
      // The N sets of one vertex lie together in the input, so a single copy moves them all.
      std::memcpy(dest + 24, texCoords + 2 * N * i, 8 * N);
      dest += 24 + 8 * N;
    }
  }
};

// The first digit is the number of sets, the second whether normals are negated.
FvfFastAssembler<1, 0> s_asm10;
FvfFastAssembler<2, 0> s_asm20;
FvfFastAssembler<3, 0> s_asm30;
FvfFastAssembler<4, 0> s_asm40;
FvfFastAssembler<1, 1> s_asm11;
FvfFastAssembler<2, 1> s_asm21;
FvfFastAssembler<3, 1> s_asm31;
FvfFastAssembler<4, 1> s_asm41;

}  // namespace
