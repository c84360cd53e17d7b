// Binary shaders: the shader object of a material that carries a compiled
// "DX9S" chunk. The chunk lists sampler records, shader records (device
// bytecode) and techniques in order of preference; the object checks the
// whole chunk once, picks the technique the device and the shader quality
// level allow, and applies its passes from prepared state lists.
//
// The chunk comes from material files in archives and on disk: nothing in
// it is trusted. A chunk that fails its checks logs "Invalid shader data
// for %u." and leaves the object without a technique, so the material is
// drawn by its stage shader.
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

#include "engine/gr/dx9/dxshader.h"

// The binary shader of a material (entered into the shader array); it has
// no passes when the material has no usable technique on this device.
// Installed as the shader array's binary factory at start-up.
IDx9::CShader *IDxShaderBinaryCreate(IDxContext *context, uint32_t materialId);

// Checks a whole "DX9S" chunk (its tag, size and payload; size bytes of
// payload must be readable): every offset, array, record tag, name, state
// list, texGen word, index and bytecode stream lies inside the chunk and is
// well formed. Bytecode is decoded with the highest models the back end
// knows; a device's own limits are checked when a technique is built.
bool IDxShaderBinaryCheck(const uint8_t *chunk);
