// Texture stage planning: turns a material's texture layers into passes of
// fixed-function texture stages. Commutative layers share a pass; at most
// one order-dependent colour operation is handled per pass.
//
// Threads: any; no state is kept between calls.
#pragma once

#include <cstdint>

// Texture operations. 0 to 2 load the stage's input; 16 to 23 are the
// argument-reversed forms of some of 0 to 15; GR_TEXOPS means none.
constexpr uint32_t GR_TEXOP_LOAD = 0;
constexpr uint32_t GR_TEXOP_FIRST_EFFECT = 16;
constexpr uint32_t GR_TEXOPS = 24;

// Layer and stage texture flags the planner reads.
enum : uint32_t {
  GR_TEXFLAG_OP_ARG_MASK = 0x7,
  GR_TEXFLAG_MODULATE_2X_ARG = 0x4,
  GR_TEXFLAG_ARG_COLOR_MASK = 0x28,
  GR_TEXFLAG_ARG_ALPHA_MASK = 0x50,
  GR_TEXFLAG_TRANSFORM = 0x800,
  GR_TEXFLAG_OPAQUE_ALPHA = 0x40000,
  GR_TEXFLAG_PASS_CARRY = 0x80000,
  GR_TEXFLAG_DXTL = 0x100000,
  GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000,  // to the planner: an alpha-only layer
  GR_TEXFLAG_NEW_PASS = 0x400000,
};

// A stage record: nine words.
enum : uint32_t {
  DDI_STAGE_ARGS = 0,
  DDI_STAGE_COLOR_OP = 1,
  DDI_STAGE_ALPHA_OP = 2,  // GR_TEXOPS in the pass-end record
  DDI_STAGE_TEX_FLAGS = 3,
  DDI_STAGE_TEX_LAYER = 4,
  DDI_STAGE_TEX_ARRAY = 5,
  DDI_STAGE_TEX_TRANSFORM = 6,
  DDI_STAGE_PIXEL_PROGRAM = 7,
  DDI_STAGE_VERTEX_PROGRAM = 8,
  DDI_STAGE_WORDS = 9,
};

// True for the load operations 0 to 2.
bool CheckLoadOp(uint32_t op);

// Plans pass `pass` of the layers into stages (DDI_STAGE_WORDS each, from
// the start of the buffer): stageCounts[pass] holds the stages the hardware
// offers and receives the records written, pass end included; the entries
// of earlier passes must hold what earlier calls gave. done is set when the
// pass used the last layer. Inconsistent input is a fatal assertion, unless
// `untrusted` (layers read from a file): then the call returns false.
// False also when the layers end before the pass.
bool GrStagePlan(uint32_t layerCount, const uint32_t *ops, const uint32_t *layerFlags,
                 uint32_t pass, uint32_t *stageCounts, uint32_t *stages, bool *done,
                 bool untrusted = false);
