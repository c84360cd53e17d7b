// A sweep of generator inputs that reaches every section of the vertex
// shader generator: light counts at their ends, each haze mode, option
// mixes, skinned and tangent-frame formats and texture-coordinate words of
// every vector and space. The generator's own tests and the tests of the
// devices that run its shaders walk the same list.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxshgen.h"

struct ShgenSweepCase {
  uint32_t key;
  uint32_t fvf;
  uint32_t wordList;  // index into ShgenSweepWordLists()
  const std::vector<uint32_t> *words;
};

// Bones of the skinned formats: enough to push the bone registers high.
inline constexpr uint32_t SHGEN_SWEEP_BONES = 20;

inline const std::vector<std::vector<uint32_t>> &ShgenSweepWordLists() {
  static const std::vector<std::vector<uint32_t>> lists = {
      {},
      {0, 1},
      {0x2C, 0x2B | 0x200, 0x2028, TEXGEN_UNUSED},
      {0x18 | 0x200, 0x19, 0x1A, 0x3A, 0x0A, 0x0D},
      {0x10000 | 0x100 | 0, 0x8000 | 0x39, 0x400 | 0x2B, 0x20000 | 0x40000 | 0x3B},
      {0x38, 0x29 | 0x8000, 0x3C, 0x2000 | 0x3B, 0x1B},
  };
  return lists;
}

inline const std::vector<ShgenSweepCase> &ShgenSweep() {
  static const std::vector<ShgenSweepCase> cases = [] {
    const uint32_t counts[] = {0, 1, 7};
    const uint32_t options[] = {0x1, 0x3, 0xD, 0x12, 0x1F};
    const uint32_t fvfs[] = {
        D3DFVF_XYZ,
        D3DFVF_XYZ | D3DFVF_NORMAL | 2 << D3DFVF_TEXCOUNT_SHIFT,
        D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | 1 << D3DFVF_TEXCOUNT_SHIFT,
        D3DFVF_XYZB1 | D3DFVF_NORMAL | 1 << D3DFVF_TEXCOUNT_SHIFT,
        D3DFVF_XYZ | D3DFVF_TANGENT_FRAME | 1 << D3DFVF_TEXCOUNT_SHIFT,
        D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT |
            1 << D3DFVF_TEXCOUNT_SHIFT,
    };
    const std::vector<std::vector<uint32_t>> &lists = ShgenSweepWordLists();
    std::vector<ShgenSweepCase> out;
    for (uint32_t fvf : fvfs)
      for (uint32_t list = 0; list < lists.size(); ++list)
        for (uint32_t dir : counts)
          for (uint32_t point : counts)
            for (uint32_t haze = 0; haze < 3; ++haze)
              for (uint32_t option : options)
                out.push_back({ShgenKey(dir, point, haze, option), fvf, list, &lists[list]});
    return out;
  }();
  return cases;
}
