/*
 * Turns a map's groundcover props into one merged model per 4 x 4-cell block, textured from a
 * shared atlas. ZnBuildGroundcoverAtlas has to run first: it collects the model names, gets their
 * geometry and textures, packs them and fills the table that a prop's groundcover index selects
 * from. ZnBuildCluster then reads a block's props, takes geometry and atlas rows from that table,
 * picks a material for the device and merges everything into world-space vertices. The fade,
 * light-map and wind functions adjust the built clusters afterwards.
 */
#include "engine/map/zones/zngcover.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/grtrans.h"

namespace {

// Size classes: class c is (8 << ((c + 1) >> 1)) x (8 << (c >> 1)); the
// largest is the 2048 x 2048 budget.
constexpr uint32_t ATLAS_CLASSES = 17;
constexpr uint32_t ATLAS_TOP = ATLAS_CLASSES - 1;

constexpr uint32_t CAP_PROGRAMS = 0x200;
constexpr uint32_t CAP_SHADING = 0x808000;  // both bits wanted
constexpr uint32_t CAP_VERTEX_PROGRAMS = 0x800000;

constexpr uint32_t CLUSTER_MATERIAL_FLAGS = 0x810080;
constexpr uint32_t CLUSTER_STORED_FLAGS = GR_MATERIAL_DISABLE_CULLING;
constexpr uint32_t FRAME_BLEND_ALPHA = 3;
constexpr uint32_t CLUSTER_SORT = 10;
constexpr uint32_t CLUSTER_LAYER = 8;
// Merged texture sets of a swaying cluster: set 1 zeros where a model has no
// sway weights, set 2 the instance's position as the sway input.
constexpr uint32_t CLUSTER_SWAY_SETS = 0x120;
constexpr float CLUSTER_FADE_WIDTH = 768;

ZnClusterPartsProc s_partsProc;

// Shared by every cluster build; each build empties it first.
TArray<const ZoneProp *> s_instances{64};

// Odd classes double the width and even ones the height, so each class has twice the area of the
// one before: class 2 is 16 x 16, class 3 is 32 x 16.
Coord2u ClassDims(uint32_t c) {
  return {8u << ((c + 1) >> 1), 8u << (c >> 1)};
}

bool IsPow2(uint32_t v) {
  return v && !(v & (v - 1));
}

// Textures the atlas cannot hold as they are take the smallest slot.
uint32_t TextureClass(Coord2u d) {
  // Accepted sizes have power-of-two sides from 8 to 512 and are square or twice as wide as high,
  // so each matches a class exactly. An unused 0 x 0 entry ends in class 0 too.
  if (d.x < 8 || d.x > 512 || d.y < 8 || d.y > 512 || d.x < d.y || d.x > 2 * d.y || !IsPow2(d.x) ||
      !IsPow2(d.y))
    return 0;
  uint32_t area = d.x * d.y, log = 0;
  // Finds the base-2 logarithm of the area. 16 x 8 is 128, so log is 7 and the class is 1; 512 x
  // 512 gives 18 and class 12.
  while (area >> (log + 1))
    ++log;
  return log - 6;
}

// The plain stand-in for a model that did not load: an upright quad 32
// units wide and high, its texture opaque white.
HGrGeoset QuadGeoset() {
  struct Vertex {
    float p[3], n[3], t[2];
  };
  const Vertex v[4] = {{{-16, 0, 0}, {0, -1, 0}, {0, 1}},
                       {{16, 0, 0}, {0, -1, 0}, {1, 1}},
                       {{-16, 0, -32}, {0, -1, 0}, {0, 0}},
                       {{16, 0, -32}, {0, -1, 0}, {1, 0}}};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0, v, 6, indices, 0);
}

HGrTexture WhiteTexture(Coord2u dims) {
  uint32_t blocks = std::max(dims.x / 4, 1u) * std::max(dims.y / 4, 1u);
  TArray<uint8_t> bits{256};
  bits.SetCount(blocks * 16);
  for (uint32_t b = 0; b < blocks; ++b) {
    uint8_t *block = bits.Ptr() + b * 16;
    memset(block, 0xFF, 8);   // alpha: all opaque
    block[8] = block[9] = 0xFF;  // colour 0 white
    memset(block + 10, 0, 6);    // colour 1 and every index 0
  }
  void *level = bits.Ptr();
  return GrTextureCreate(&level, GR_FORMAT_DXT3, dims, 1, 0);
}

void ReleaseTable(ZoneGcover *gcover) {
  for (uint32_t i = 0; i < gcover->texTable.Count(); ++i)
    HandleCloseSafe(gcover->texTable[i].geoset);
  gcover->texTable.SetCount(0);
  HandleCloseSafe(gcover->atlas);
  gcover->atlas = nullptr;
}

void SetConst(uint32_t id, float a, float b, float c, float d) {
  const float f[4] = {a, b, c, d};
  uint32_t words[4];
  memcpy(words, f, sizeof words);
  GrDeviceSetShaderConst(nullptr, id, words);
}

HGrMaterialProgram MakeProgram(uint32_t kind, uint32_t which) {
  ZoneGcoverBlob blob = ZnGcoverBuiltinBlob(which);
  return GrMaterialProgramCreate(kind, blob.bytes, blob.data, GCOVER_PROGRAM_CONSTANT_COUNT,
                                 GCOVER_PROGRAM_CONSTANTS);
}

int32_t RoundDown32(int32_t v) {
  return v & ~31;  // toward minus infinity
}

}  // namespace

void ZnSetClusterPartsProc(ZnClusterPartsProc proc) {
  s_partsProc = proc;
}

ZnClusterPartsProc ZnGetClusterPartsProc() {
  return s_partsProc;
}

float ZnClusterFadeEnd(uint32_t distanceFactor) {
  uint32_t f = distanceFactor >= 2 ? 2 * distanceFactor : distanceFactor;
  // Each step of f adds 1920 / 96 = 20 cells to a base of 4. Factor 1 gives 24 and ends at 96 * 23
  // = 2208; factor 2 counts as 4, gives 84 and ends at 96 * 83 = 7968.
  int32_t radius = (int32_t)(1920 * f / 96 + 4);
  return 96.0f * (float)(radius - 1);
}

//-----------------------------------------------------------------------------
// Atlas

Coord2u ZnPackAtlas(uint32_t n, const Coord2u *dims, Coord2u *positions) {
  if (!n)
    return {0, 0};
  TArray<uint32_t> keys{64};
  keys.SetCount(n);
  uint32_t count[ATLAS_CLASSES] = {};
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t c = TextureClass(dims[i]);
    // The class sits above the index, so sorting the keys sorts by class and a 16-bit mask brings
    // the index back. This needs n to be at most 65536.
    keys[i] = c << 16 | i;
    ++count[c];
  }
  // Each class also holds the parents of the class below, two to a node.
  for (uint32_t k = 1; k < ATLAS_CLASSES; ++k)
    count[k] += (count[k - 1] + 1) >> 1;
  // After the loop above, a count is the area of all slots up to that class in units of the class,
  // rounded up. Seventeen 512 x 512 textures give 17, 9, 5, 3 and 2 in classes 12 to 16, one node
  // too many at the top; sixteen give exactly one.
  if (count[ATLAS_TOP] >= 2) {
    LogMsg(2, u"Maximum groundcover texture budget exceeded");
    for (uint32_t i = 0; i < n; ++i)
      positions[i] = {0, 0};
    return ClassDims(ATLAS_TOP);
  }
  // The root: the smallest class from which one node holds everything.
  uint32_t root = 1;
  // Starting at class 1 makes 16 x 8 the smallest atlas. The larger classes are checked as well,
  // because one node in a class says nothing about those above it. For 16 x 16, 8 x 8, 8 x 8 and
  // 16 x 8 the counts are 2, 2, 2 and 1, so the root is class 3.
  for (; root < ATLAS_TOP; ++root) {
    bool single = true;
    for (uint32_t k = root; k < ATLAS_CLASSES; ++k)
      single = single && count[k] == 1;
    if (single)
      break;
  }
  // Descending order matches the walk from the root down. Within a class the higher index is
  // placed first.
  std::sort(keys.Ptr(), keys.Ptr() + n, [](uint32_t a, uint32_t b) { return a > b; });

  // Walk the tree from the root down; every node below the root is the
  // child of one of the class above, so its position is known by then.
  TArray<Coord2u> above{64}, below{64};
  above.Add(Coord2u{0, 0});
  uint32_t nextKey = 0;
  for (uint32_t c = root + 1; c-- > 0;) {
    uint32_t childCount = c > 0 ? count[c - 1] : 0, taken = 0;
    below.SetCount(childCount);
    Coord2u dims = ClassDims(c);
    // An odd class is twice as wide as high and splits left and right; an even one is square and
    // splits top and bottom. Both halves then have the size of the class below.
    Coord2u step = (c & 1) ? Coord2u{dims.x / 2, 0} : Coord2u{0, dims.y / 2};
    for (uint32_t j = 0; j < above.Count(); ++j) {
      Coord2u p = above[j];
      // The first nodes are split until the class below has all it needs, and the remaining ones
      // hold textures of class c itself. An odd child count leaves half of the last split node
      // empty.
      if (taken < childCount) {
        below[taken++] = p;
        if (taken < childCount)
          below[taken++] = Coord2u{p.x + step.x, p.y + step.y};
      } else if (nextKey < n) {
        positions[keys[nextKey++] & 0xFFFF] = p;
      }
    }
    std::swap(above, below);
  }
  return ClassDims(root);
}

void ZnCollectGroundcoverNames(Zones *zones, TArray<const char16_t *> *names) {
  names->SetCount(0);
  for (uint32_t id = 1; id < zones->m_defArray.Count(); ++id) {
    const ZoneDef *def = zones->m_defArray[id];
    if (!def || !def->refCount)
      continue;
    for (uint32_t l = 0; l < def->layerCount; ++l) {
      const ZoneLayer &layer = def->layers[l];
      if (layer.level != 0)
        continue;
      for (uint32_t m = 0; m < layer.modelCount; ++m) {
        bool seen = false;
        // The comparison ignores case and the first spelling met is kept. Position k in this list
        // becomes table entry k + 1, so changing the order changes which model a prop's
        // groundcover index selects.
        for (uint32_t k = 0; k < names->Count() && !seen; ++k)
          seen = !StrCmpI((*names)[k], layer.names[m]);
        // Stores the pointer, not the text, so the list is usable while the definitions keep their
        // names.
        if (!seen)
          names->Add(layer.names[m]);
      }
    }
  }
}

void ZnBuildGroundcoverAtlas(Zones *zones, ZoneGcover *gcover) {
  ReleaseTable(gcover);
  TArray<const char16_t *> names{16};
  ZnCollectGroundcoverNames(zones, &names);
  uint32_t n = names.Count();
  if (!n)
    return;

  TArray<Coord2u> dims{16};
  for (uint32_t i = 0; i < n; ++i) {
    const ZoneGroundcover *record = ZnGroundcoverFind(zones, names[i]);
    if (!record) {
      // The chunk's list does not name it: it gets the smallest slot.
      LogMsg(2, u"Zones: groundcover model %s has no size", names[i]);
      dims.Add(Coord2u{8, 8});
    } else {
      dims.Add(Coord2u{record->width, record->height});
    }
  }

  TArray<HGrGeoset> geosets{16};
  TArray<HGrTexture> textures{16};
  TArray<uint32_t> texIndex{16}, flags{16};
  geosets.SetCount(n);
  textures.SetCount(n);
  texIndex.SetCount(n);
  flags.SetCount(n);
  // The loader may leave entries untouched, so they need a defined start; a geoset still null
  // afterwards marks a name that gets the quad.
  for (uint32_t i = 0; i < n; ++i)
    geosets[i] = nullptr, textures[i] = nullptr, texIndex[i] = 0, flags[i] = 0;
  uint32_t texCount = 0;
  if (s_partsProc)
    s_partsProc(n, names.Ptr(), geosets.Ptr(), &texCount, dims.Ptr(), texIndex.Ptr(),
                textures.Ptr(), flags.Ptr());
  ASSERT(texCount <= n);
  for (uint32_t i = 0; i < n; ++i) {
    if (geosets[i])
      continue;
    // The quad's texture goes into the first free slot, which can be a gap below texCount. With
    // three names and a loader that filled slot 1 for the first, the two quads take slots 0 and 2
    // and texCount becomes 3.
    uint32_t slot = 0;
    while (slot < n && textures[slot])
      ++slot;
    ASSERT(slot < n);
    geosets[i] = QuadGeoset();
    textures[slot] = WhiteTexture(dims[i]);
    texIndex[i] = slot;
    flags[i] = 0;
    texCount = std::max(texCount, slot + 1);
  }

  TArray<Coord2u> texDims{16}, positions{16};
  texDims.SetCount(texCount);
  positions.SetCount(texCount);
  // A slot that no model refers to stays 0 x 0 and is packed as the smallest class. When models
  // share a texture, the last one's size counts.
  for (uint32_t j = 0; j < texCount; ++j)
    texDims[j] = Coord2u{0, 0};
  for (uint32_t i = 0; i < n; ++i) {
    ASSERT_MSG(texIndex[i] < texCount, "texIndex[index] < texCount");
    texDims[texIndex[i]] = dims[i];
  }
  Coord2u size = ZnPackAtlas(texCount, texDims.Ptr(), positions.Ptr());
  gcover->atlas = GrTextureCreateModifiable(GR_FORMAT_DXT3, size, 0, GR_TEXTURE_ENABLE_MODIFICATION);
  for (uint32_t j = 0; j < texCount; ++j)
    if (textures[j])
      GrTextureBltAll(gcover->atlas, positions[j], textures[j], 0);

  gcover->texTable.SetCount(n + 1);
  gcover->texTable[0] = ZoneTexEntry{};
  float w = (float)size.x, h = (float)size.y;
  for (uint32_t i = 0; i < n; ++i) {
    ZoneTexEntry &e = gcover->texTable[i + 1];
    Coord2u at = positions[texIndex[i]];
    e.geoset = geosets[i];
    // The rows map a model's 0 to 1 coordinates into its slot. A 16 x 16 texture at (16, 0) in a
    // 32 x 16 atlas gets u * 0.5 + 0.5 and an unchanged v.
    e.atlasRow0[0] = (float)dims[i].x / w, e.atlasRow0[1] = 0, e.atlasRow0[2] = (float)at.x / w;
    e.atlasRow1[0] = 0, e.atlasRow1[1] = (float)dims[i].y / h, e.atlasRow1[2] = (float)at.y / h;
    e.flag = flags[i];
  }
  // The texels are in the atlas by now, so the source textures can go. The geosets stay open, as
  // the table has taken them over.
  for (uint32_t j = 0; j < texCount; ++j)
    HandleCloseSafe(textures[j]);
}

//-----------------------------------------------------------------------------
// Clusters

HGrMaterial ZnClusterMaterial(ZoneGcover *gcover, HGrTexture light, ZoneCluster *cluster,
                              bool twoPrograms) {
  // Three outcomes are tried in order: a stored material on a device without CAP_PROGRAMS, a
  // programmed material unless one was rejected before, and a single atlas layer. The first two
  // need both shading bits and a light map.
  uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS);
  bool shading = (caps & CAP_SHADING) == CAP_SHADING;
  const HGrTexture tex[2] = {light, gcover->atlas};
  if (!(caps & CAP_PROGRAMS) && shading && light) {
    bool alt = (gcover->mapFlags & 0x20) != 0;
    uint32_t which = twoPrograms ? (alt ? GCOVER_BLOB_STORED2_ALT : GCOVER_BLOB_STORED2)
                                 : (alt ? GCOVER_BLOB_STORED1_ALT : GCOVER_BLOB_STORED1);
    ZoneGcoverBlob blob = ZnGcoverBuiltinBlob(which);
    const uint32_t transforms[1] = {0};
    HGrMaterial material = GrMaterialCreateFromData(blob.bytes, blob.data, 2, tex, 1, transforms,
                                                    CLUSTER_STORED_FLAGS);
    cluster->flags |= CLUSTER_FLAG_MULTITEXTURED | (twoPrograms ? CLUSTER_FLAG_TWO_PROGRAMS : 0);
    return material;
  }
  // A state of 0 means an earlier validation failed, and such a map goes straight to the single
  // layer.
  if (gcover->materialState && light && shading) {
    if (!gcover->pixelProgram)
      gcover->pixelProgram = MakeProgram(GR_PROGRAM_PIXEL, GCOVER_BLOB_PIXEL);
    bool withVertex = twoPrograms && (caps & CAP_VERTEX_PROGRAMS);
    if (withVertex && !gcover->vertexProgram)
      gcover->vertexProgram = MakeProgram(GR_PROGRAM_VERTEX, GCOVER_BLOB_VERTEX);
    const HGrMaterialProgram pixel[1] = {gcover->pixelProgram};
    const HGrMaterialProgram vertex[1] = {withVertex ? gcover->vertexProgram : nullptr};
    const uint32_t counts[1] = {2};
    // Without the vertex program the light map's coordinates come from the
    // view-space position through the texture transform; both clamp.
    const uint32_t texFlags[2] = {0x980, 0x180};
    // Entry 0 is the light map, which uses no vertex coordinate set but texture transform 0, the
    // one ZnSetClusterTexTransform fills. Entry 1 is the atlas, with coordinate set 0 and no
    // transform.
    const int32_t texArray[2] = {-1, 0}, texTransform[2] = {0, -1};
    const uint32_t passValues[1] = {FRAME_BLEND_ALPHA};
    HGrMaterial material =
        GrMaterialCreateProgrammed(1, pixel, vertex, counts, tex, texFlags, texArray, texTransform,
                                   passValues, CLUSTER_MATERIAL_FLAGS, CLUSTER_SORT);
    uint8_t flags = CLUSTER_FLAG_MULTITEXTURED | (withVertex ? CLUSTER_FLAG_TWO_PROGRAMS : 0);
    if (!(gcover->materialState & ZONE_MATERIAL_VALIDATE)) {
      cluster->flags |= flags;
      return material;
    }
    // Cleared before the result is known, so neither outcome leads to a second validation.
    gcover->materialState &= ~ZONE_MATERIAL_VALIDATE;
    if (material && GrDeviceValidateMaterial(nullptr, material)) {
      gcover->materialState |= ZONE_MATERIAL_VALID;
      cluster->flags |= flags;
      SetConst(GrMatConstGetId("znConst1"), 6.2831855f, -3.1415927f, 1, -0.5f);
      SetConst(GrMatConstGetId("znConst2"), -2.5239851e-7f, 2.47609e-5f, -0.0013888397f,
               0.041666642f);
      SetConst(GrMatConstGetId("znConst3"), 0.15915494f, 0.25f, 0.001f, 0);
      SetConst(GrMatConstGetId("znAfs"), 0, 0, 0, 0);
      return material;
    }
    HandleCloseSafe(material);
    gcover->materialState &= ~ZONE_MATERIAL_VALID;
  }
  // This material does not read the light map, and ZnSetClusterTexTransform asserts on a cluster
  // without the flag.
  cluster->flags &= (uint8_t)~CLUSTER_FLAG_MULTITEXTURED;
  const uint32_t op[1] = {7}, layerFlags[1] = {18};
  return GrMaterialCreate(1, &gcover->atlas, op, layerFlags, nullptr, nullptr, 0x10080, CLUSTER_SORT);
}

void ZnBuildCluster(ZoneGcover *gcover, ZoneClusterSource *source, int32_t x0, int32_t y0,
                    int32_t mapX0, int32_t mapY1, ZoneCluster *cluster) {
  // This reads the old handle, so a cluster record must be zeroed before its first build. Building
  // into a used record closes its former model.
  ZnReleaseCluster(cluster);
  cluster->flags = 0;
  cluster->opacity = 0;
  cluster->centre[0] = 96.0f * (float)x0 + 192;
  cluster->centre[1] = 96.0f * (float)y0 + 192;
  // The light map covers one terrain chunk of 32 x 32 cells.
  int32_t y1 = y0 + 4;
  cluster->lightOffset[0] = -96.0f * (float)(mapX0 + RoundDown32(x0 - mapX0));
  // Rows count down from the top edge, so the block's top y1 decides the chunk and the extra 32
  // steps to that chunk's bottom edge. With mapY1 = 64, y1 = 32 is row 32, whose chunk spans y 0
  // to 32, giving offset 0.
  cluster->lightOffset[1] = -96.0f * (float)(mapY1 - RoundDown32(mapY1 - y1) - 32);

  // Only props with a model of the table take part, and only they count
  // toward the mean height.
  s_instances.SetCount(0);
  float sum = 0;
  uint32_t tableCount = gcover->texTable.Count();
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x0 + 4; ++x) {
      const ZoneProp *props = nullptr;
      // The props are read again after these loops, so the source must keep the arrays of all 16
      // cells valid until the build ends.
      uint32_t n = source->CellProps(x, y, &props);
      for (uint32_t k = 0; k < n; ++k) {
        uint32_t index = props[k].groundcover;
        if (!index)
          continue;
        if (index >= tableCount || !gcover->texTable[index].geoset) {
          LogMsg(2, u"Zones: groundcover index %u has no model", index);
          continue;
        }
        sum += props[k].position[2];
        s_instances.Add(&props[k]);
      }
    }
  }
  uint32_t count = s_instances.Count();
  // The cluster is left without a model and with opacity 0; centre and light offset are set, meanZ
  // is not touched.
  if (!count)
    return;
  cluster->meanZ = sum / (float)count;

  TArray<HGrGeoset> geosets{64};
  TArray<float> rows{64 * 18};
  geosets.SetCount(count);
  // An instance needs three position rows of 4 floats and two texture rows of 3, 18 in all. The
  // buffer is grouped by row: all x rows first, then y, z, u and v.
  rows.SetCount(count * 18);
  float(*rx)[4] = reinterpret_cast<float(*)[4]>(rows.Ptr());
  float(*ry)[4] = rx + count;
  float(*rz)[4] = ry + count;
  float(*ru)[3] = reinterpret_cast<float(*)[3]>(rz + count);
  float(*rv)[3] = ru + count;
  uint32_t flagsOr = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const ZoneProp *prop = s_instances[i];
    const ZoneTexEntry &e = gcover->texTable[prop->groundcover];
    const float *f = prop->forward, *u = prop->up, *p = prop->position;
    // The side vector is forward x up. Facing +y with up at -z it is (-1, 0, 0), and the sign
    // changes below turn that frame into the identity, so the model stands as made. Facing +x
    // gives the rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1), a quarter turn.
    const float s[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2],
                        f[0] * u[1] - f[1] * u[0]};
    geosets[i] = e.geoset;
    const float x[4] = {-s[0], s[1], -s[2], p[0]}, y[4] = {-f[0], f[1], -f[2], p[1]},
                z[4] = {-u[0], u[1], -u[2], p[2]};
    memcpy(rx[i], x, sizeof x);
    memcpy(ry[i], y, sizeof y);
    memcpy(rz[i], z, sizeof z);
    memcpy(ru[i], e.atlasRow0, sizeof e.atlasRow0);
    memcpy(rv[i], e.atlasRow1, sizeof e.atlasRow1);
    // The block is drawn with one material, so a single flagged model makes all of it ask for the
    // vertex program.
    flagsOr |= e.flag;
  }

  // Left of the map or above it the differences are negative and would wrap in the unsigned casts.
  HGrTexture light = nullptr;
  if (x0 >= mapX0 && mapY1 >= y1)
    light = source->LightTexture((uint32_t)(x0 - mapX0), (uint32_t)(mapY1 - y1));
  // Has to come before the merge, because it sets the flag that decides whether the sway sets are
  // added.
  HGrMaterial material =
      ZnClusterMaterial(gcover, light, cluster, (flagsOr & ZONE_TEX_TWO_PROGRAMS) != 0);
  // Must agree with the white colour set below, since ZnUpdateClusterFade skips the colour call
  // when the opacity has not changed.
  cluster->opacity = 255;
  cluster->model = GrModelCreateMerged(
      count, geosets.Ptr(), material, rx, ry, rz, ru, rv,
      (cluster->flags & CLUSTER_FLAG_TWO_PROGRAMS) ? CLUSTER_SWAY_SETS : 0);
  HandleCloseSafe(light);
  HandleCloseSafe(material);
  const uint32_t white = 0xFFFFFFFF;
  GrModelSetSubmodelColor(cluster->model, 0, &white);
  // The merged vertices are in world space already, so the model is given an identity world
  // transform and the caller's matrix is restored afterwards.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrModelSetTransform(cluster->model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  GrModelSetLayer(cluster->model, CLUSTER_LAYER);
}

void ZnReleaseCluster(ZoneCluster *cluster) {
  HandleCloseSafe(cluster->model);
  cluster->model = nullptr;
}

void ZnUpdateClusterFade(const ZoneGcover *gcover, ZoneCluster *cluster, const float camera[2]) {
  float end = ZnClusterFadeEnd(gcover->distanceFactor), start = end - CLUSTER_FADE_WIDTH;
  float dx = cluster->centre[0] - camera[0], dy = cluster->centre[1] - camera[1];
  float d = std::sqrt(dx * dx + dy * dy);
  // Full up to start, then falling in a straight line to 0 at end. Factor 1 fades from 1440 to
  // 2208, so at 1824 half of 255 is left and rounds to 128.
  uint8_t opacity = 255;
  if (d >= end)
    opacity = 0;
  else if (d > start)
    opacity = (uint8_t)std::max(0L, std::lround(255 * (1 - (d - start) / (end - start))));
  if (opacity == cluster->opacity)
    return;
  cluster->opacity = opacity;
  if (cluster->model) {
    const uint32_t color = (uint32_t)opacity << 24 | 0xFFFFFF;
    GrModelSetSubmodelColor(cluster->model, 0, &color);
  }
}

void ZnSetClusterTexTransform(ZoneCluster *cluster) {
  ASSERT_MSG(cluster->flags & CLUSTER_FLAG_MULTITEXTURED,
             "cluster->flags & CLUSTER_FLAG_MULTITEXTURED");
  GrTransformPush(GR_TRANSFORM_TEXTURE);
  GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
  // A chunk is 32 * 96 = 3072 units wide and maps to 0 to 1. The y scale is negative and lifted by
  // 1 because light-map rows run down while world y runs up.
  const float scale[3] = {1.0f / 3072, -1.0f / 3072, 1}, lift[3] = {0, 1, 0};
  GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, scale, lift);
  const float offset[3] = {cluster->lightOffset[0], cluster->lightOffset[1], 0};
  // The steps reach a point in reverse order: inverse view, then this shift to the chunk's corner,
  // then the scale. World x 4000 with offset -3072 gives 928 / 3072, about 0.302.
  GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
  // The programs feed view-space positions.
  GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
  // The matrix contains the inverse of the current view, so it has to be set again when the view
  // changes.
  GrModelSetTextureTransform(cluster->model, 0);
  GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

void ZnSetWindConstant(ZoneGcover *gcover, float elapsed, float rate) {
  // The phase carries over from call to call and is wrapped so that it stays small: 4 more on a
  // phase of 4 gives 8, stored as about 1.717.
  gcover->swayPhase = (float)std::fmod((double)(elapsed * rate + gcover->swayPhase), 6.2831854820251465);
  if (gcover->afsId == UINT32_MAX)
    gcover->afsId = GrMatConstGetId("znAfs");
  SetConst(gcover->afsId, 16, 0.2f, 0, gcover->swayPhase);
}

void ZnReleaseClusters(ZoneGcover *gcover, ZoneCluster *clusters, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    ZnReleaseCluster(&clusters[i]);
  ReleaseTable(gcover);
  HandleCloseSafe(gcover->pixelProgram);
  HandleCloseSafe(gcover->vertexProgram);
  gcover->pixelProgram = gcover->vertexProgram = nullptr;
  // The list is refilled by each build, so emptying it here loses nothing. materialState is left
  // alone, so a validation result already reached still applies to later builds on this record.
  s_instances.Clear();
}
