// Material objects shared by the material unit and its file reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmat.h"

class CGrCollage : public GrIdObject {
public:
  ~CGrCollage() override;
  // Reads the textures' current ids.
  void RefreshIds();

  std::vector<GrTextureObject *> m_texture;  // a reference each
  std::vector<uint32_t> m_textureIds;
  uint32_t m_cubeMask = 0;
  bool m_ready = false;
  uint32_t m_hash = 0;
  bool m_shared = false;
};

class CGrShaderSource;

class CGrShader : public GrIdObject {
public:
  ~CGrShader() override;
  // Writes pass `pass` into stages; stageCounts[pass] is the capacity in
  // and the count out.
  virtual bool GetPass(uint32_t pass, uint32_t *stageCounts, uint32_t *stages, bool *last) = 0;
  virtual uint32_t GetTextureMask(uint32_t) { return 0xffffffff; }
  virtual bool IsBinary() { return false; }
  // Same kind and equal for sharing (m_hash is already equal).
  virtual bool Equals(CGrShader *other) = 0;

  uint32_t m_flags = 0;
  uint32_t m_texArrayRange = 0;
  uint32_t m_texTransformRange = 0;
  uint32_t m_kind = 0;
  uint32_t m_hash = 0;
  bool m_shared = false;
};

class CGrMaterialProgram;

class CGrShaderBinary : public CGrShader {
public:
  ~CGrShaderBinary() override;
  bool GetPass(uint32_t pass, uint32_t *stageCounts, uint32_t *stages, bool *last) override;
  uint32_t GetTextureMask(uint32_t index) override;
  bool IsBinary() override { return true; }
  bool Equals(CGrShader *other) override;

  CGrShaderSource *m_source = nullptr;  // a reference
  std::vector<uint32_t> m_texTransform;
};

// The bytes of a material file, shared by every binary shader over them.
class CGrShaderSource : public CRefObject {
public:
  ~CGrShaderSource() override;

  bool m_haveData = false;
  std::vector<uint8_t> m_data;
  struct GrMaterialFile *m_file = nullptr;  // pending or in use; owned
  uint32_t m_masks[4] = {0, 0, 0, 0};
  bool m_fromMemory = false;
  uint32_t m_hash = 0;
  bool m_shared = false;
};

class CGrMaterial : public CRefObject {
public:
  ~CGrMaterial() override;

  CGrCollage *m_collage = nullptr;  // a reference
  CGrShader *m_shader = nullptr;    // a reference
  uint32_t m_flags = 0;
  uint32_t m_sortOrder = 2;
  bool m_resolved = true;
  bool m_valid = true;
  bool m_shared = false;
  uint32_t m_hash = 0;
};

// Sharing of the objects above: the candidate is returned when it is new
// (and takes its id), else it is destroyed and the equal object returned.
// Either way the caller holds one reference.
CGrCollage *GrCollageShare(GrTextureObject *const *texture, uint32_t count);
CGrShader *GrShaderShare(CGrShader *candidate);
CGrMaterial *GrMaterialShare(CGrCollage *collage, CGrShader *shader, uint32_t flags,
                             uint32_t sortOrder, bool binary);
CGrShaderSource *GrShaderSourceShareMemory(const void *data, uint32_t bytes);
void GrShaderRelease(CGrShader *shader);
void GrCollageRelease(CGrCollage *collage);

// Shader flags of a binary shader from material flags.
uint32_t GrMaterialBinaryShaderFlags(uint32_t materialFlags);

// Material files (grmatfile).
HGrMaterial GrMaterialMakeBinary(CGrShaderSource *source, uint32_t textureCount,
                                 const HGrTexture *texture, uint32_t texTransformCount,
                                 const uint32_t *texTransform, uint32_t materialFlags);
void GrMaterialResolve(CGrMaterial *material);
// Reads a pending file, waiting; the source's bytes (empty when none).
void GrShaderSourceWait(CGrShaderSource *source);
// The chunk of `tag` (its 8-byte header and data), or null.
const uint8_t *GrMaterialFindChunk(const std::vector<uint8_t> &bytes, uint32_t tag,
                                   uint32_t *size);

// Completes the records the stage planner wrote: arguments from the
// texture flags, coordinates from the layers.
void GrStageComplete(uint32_t *stages, uint32_t count);

// The file layer the loader reads through; tests install their own.
struct GrMaterialFileProcs {
  HFile (*open)(const char16_t *path, uint32_t flags, uint32_t *error);
  bool (*isReadComplete)(HFile file);
  const void *(*lock)(HFile file, uint32_t *bytes);
  void (*unlock)(HFile file, const void *data);
  void (*close)(HFile file);
};
GrMaterialFileProcs GrMaterialSetFileProcs(const GrMaterialFileProcs &procs);
// The file layer's own calls (start-up installs them).
const GrMaterialFileProcs &GrMaterialDefaultFileProcs();
