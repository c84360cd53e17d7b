// What the shader token units share beyond the public header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9tok.h"

// Shader models as bits, so that a table row can name several.
enum : uint8_t {
  TOK_VS11 = 1, TOK_PS11 = 2, TOK_PS12 = 4, TOK_PS13 = 8, TOK_PS14 = 16, TOK_PS20 = 32,
};

// The model bit of a version token, 0 for a version we do not know.
uint8_t TokModel(uint32_t version);

const D3dTokOp *TokFindOpByName(const char *name, size_t length, uint32_t version);

// Parameter tokens after the instruction token.
uint32_t TokParamCount(const D3dTokOp &op);

// Registers of a type a model may write (dst) or read, 0 when none.
uint32_t TokRegisterCount(uint8_t model, uint8_t type, bool dst);
