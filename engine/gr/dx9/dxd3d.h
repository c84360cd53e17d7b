// The Direct3D library binding and the vertex formats of the back end.
//
// The executable does not link against Direct3D: the library is looked up
// by name on first use and one Direct3D object is shared by every device
// under a reference count. GR vertex format words are mapped to Direct3D
// vertex format words; formats a plain FVF cannot express (tangents,
// bitangents, the packed tangent frame) get vertex declarations, cached per
// device.
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

// Engine bits of the Direct3D vertex format word, next to the FVF bits.
inline constexpr uint32_t D3DFVF_TANGENT = 0x10000;
inline constexpr uint32_t D3DFVF_BITANGENT = 0x20000;
inline constexpr uint32_t D3DFVF_TANGENT_FRAME = 0x40000;  // normal, tangent, bitangent in 4 bytes each
inline constexpr uint32_t D3DFVF_ENGINE_MASK = 0x70000;

// ---------------------------------------------------------------------------
// Binding

// The Direct3D object, binding on first use; null when binding fails.
// Takes no reference.
IDirect3D9 *IDxD3DGet();
// Binds if needed and adds a reference, counted even when binding fails
// (each call needs its IDxD3DRelease); true when bound.
bool IDxD3DAcquire();
// Removes a reference; the last one frees the adapter list, releases the
// Direct3D object and unloads the library.
void IDxD3DRelease();

// Raises an unexpected Direct3D failure as an internal error at file and
// line: "!FAILED(result), result = 0x%x".
void IDxReportFailure(HRESULT result, const char *file, int line);

// ---------------------------------------------------------------------------
// Vertex formats

// The Direct3D vertex format word of a GR vertex format word.
uint32_t IDxFvfFromGr(uint32_t grFvf);

// Elements of the vertex declaration of a format word with engine bits,
// end marker included; returns the count written.
inline constexpr uint32_t IDX_DECL_MAX_ELEMENTS = 18;
uint32_t IDxBuildDeclaration(uint32_t d3dFvf, D3DVERTEXELEMENT9 elements[IDX_DECL_MAX_ELEMENTS]);

// A device's declarations by format word; null until the first is made.
struct IDxDeclCache;
// Makes the format current on the device: SetFVF for a plain word, else the
// cached (or newly built) declaration. When a declaration cannot be built
// nothing is set.
void IDxSetVertexFormat(IDirect3DDevice9 *device, IDxDeclCache **cache, uint32_t d3dFvf);
// Releases every declaration and the cache (at reset and destroy).
void IDxDeclCacheFree(IDxDeclCache **cache);

// ---------------------------------------------------------------------------
// Seams

// The adapter survey run when Direct3D is bound, and its release when the
// last reference goes; installed by the adapter unit.
typedef void (*IDxSurveyBuildProc)(IDirect3D9 *d3d);
typedef void (*IDxSurveyFreeProc)();
void IDxD3DSetSurvey(IDxSurveyBuildProc build, IDxSurveyFreeProc free);
