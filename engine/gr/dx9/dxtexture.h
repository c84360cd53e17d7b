// Device textures: one Direct3D texture per core texture id, made when the
// id is first needed on the device and filled by the core's blits; level of
// detail by the texture detail setting and a video-memory budget; sampler
// binding; render-target textures and their read-back; region refresh; and
// the texture commands (release, use, refresh).
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

struct DdiCommand;
struct IDxContext;
struct IDxTexTable;
struct IDxTexture;
struct D3DSURFACE_DESC;
class IDirect3DSurface9;

constexpr uint32_t SHADER_MAX_STAGES = 7;

// The object of id, created (and uploaded) when the slot is empty.
IDxTexture *IDxTexGetObject(IDxContext *context, uint32_t id);
// DDI_CMD_TEXTURE_USE and DDI_CMD_TEXTURE_REFRESH; the record's length has
// been checked against the command's header only.
uint32_t IDxTexUse(IDxContext *context, const DdiCommand *record);
uint32_t IDxTexRefreshRect(IDxContext *context, const DdiCommand *record);
// DDI_CMD_RELEASE of a texture id.
void IDxTexRelease(IDxContext *context, uint32_t id);

// Binds ids to sampler stages 0 .. samplerCount - 1; value orders the
// budget passes (smaller: nearer).
void IDxTexBind(IDxContext *context, uint32_t samplerCount, const int32_t *ids, float value);
void IDxTexEndBatch(IDxContext *context);

// Level-0 surface of a texture, for the render-target switch (readBack 0,
// needRenderTarget 1), the back-buffer copy (0, 0) and the capture (1, 1).
// The surface is the caller's reference to release.
uint32_t IDxTexGetSurface(IDxContext *context, uint32_t id, bool readBack, bool needRenderTarget,
                          uint32_t *outFormat, uint32_t *outDims, IDirect3DSurface9 **outSurface);
bool IDxTexGetSize(IDxContext *context, uint32_t id, uint32_t *outDims);

// Update flag 0x8000: the minimum level of detail (top levels skipped).
void IDxTexSetDetail(IDxContext *context, uint32_t detail);
// Every frame end, after present: the budget pass; resets the frame's
// texture bytes.
void IDxTexFramePass(IDxContext *context, uint32_t frameMemory);
// Before a reset (destroyAll false: drops the default-pool textures) and
// when the device goes (true: destroys every object).
void IDxTexReleaseDeviceTextures(IDxContext *context, bool destroyAll);
// After a successful reset: probes the formats and re-creates the objects
// that lost their texture, render targets first.
void IDxTexRestore(IDxContext *context);

// Bytes of a surface of the description's format and size.
uint32_t IDxTexSurfaceBytes(const D3DSURFACE_DESC *desc);
