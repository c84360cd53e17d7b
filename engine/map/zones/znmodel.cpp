// Zones: the model records that layers share by name.
#include <span>

#include "base/rtl/byteorder.h"
#include "base/rtl/str.h"
#include "engine/map/zones/zones_internal.h"
#include "engine/map/services/mschunk.h"
#include "engine/model/model.h"

namespace {

// The model layer's collision file: its cylinder records {type, radius,
// height, unused} and the geometry's class flags.
bool ModelPathData(const char16_t *fileName, TArray<ZoneCollisionShape> *shapes,
                   uint32_t *flagWord) {
  // The handle is open only for the read: the records land in a local array, so the file is closed
  // before they are decoded.
  HFile file = ModelOpenCollisionData(fileName, nullptr);
  if (!file)
    return false;
  TArray<ModelFileEntry16> records;
  ModelReadFileInfo(file, nullptr, flagWord, nullptr, &records);
  HandleClose(file);
  for (const ModelFileEntry16 &r : std::span(records.Ptr(), records.Count()))
    shapes->Add({ByteGetLe32(r.bytes), MsGetFloat(r.bytes + 4), MsGetFloat(r.bytes + 8), 0});
  return true;
}

}  // namespace

ZoneGroundcover *ZnGroundcoverFind(Zones *zones, const char16_t *name) {
  for (ZoneGroundcover *record : std::span(zones->m_groundcover.Ptr(), zones->m_groundcover.Count())) {
    if (!StrCmpI(record->name, name))
      return record;
  }
  return nullptr;
}

// Each name was duplicated at registration and is freed before the record that holds it. Record
// pointers from ZnGroundcoverFind are dead afterwards.
void ZnGroundcoverClear(Zones *zones) {
  for (uint32_t i = 0; i < zones->m_groundcover.Count(); ++i) {
    MemFree(zones->m_groundcover[i]->name);
    delete zones->m_groundcover[i];
  }
  zones->m_groundcover.SetCount(0);
}

void ZnGroundcoverRegister(Zones *zones, const char16_t *const *names, const uint8_t *sizeCodes,
                           uint32_t count) {
  // The old set is dropped first, so the names passed in must not point into its records.
  ZnGroundcoverClear(zones);
  for (uint32_t i = 0; i < count; ++i) {
    // A name repeated in any case keeps the first entry's size and takes no index, so indices run
    // from 1 without gaps.
    if (ZnGroundcoverFind(zones, names[i]))
      continue;
    uint32_t code = sizeCodes[i] & 0xF;
    ZoneGroundcover *record = new ZoneGroundcover{};
    record->name = StrDup(names[i]);
    record->index = zones->m_groundcover.Count() + 1;
    // The low four bits give both sides as powers of two, width growing first: code 4 is 32 x 32,
    // code 5 is 64 x 32, code 15 is 2048 x 1024.
    record->width = 8u << ((code + 1) >> 1);
    record->height = 8u << (code >> 1);
    zones->m_groundcover.Add(record);
  }
}

static ZnPathDataProc s_pathDataProc = ModelPathData;

ZnPathDataProc ZnSetPathDataProc(ZnPathDataProc proc) {
  ZnPathDataProc previous = s_pathDataProc;
  // Null puts the model layer's reader back, so the pointer is not left empty here.
  s_pathDataProc = proc ? proc : ModelPathData;
  return previous;
}

ZnPathDataProc ZnDefaultPathDataProc() {
  return ModelPathData;
}

ZoneModel *ZnModelFind(Zones *zones, const char16_t *name) {
  for (ZoneModel *record : std::span(zones->m_models.Ptr(), zones->m_models.Count())) {
    if (!StrCmpI(record->name, name))
      return record;
  }
  return nullptr;
}

// Models with the path data's bit 6 set stay drawn behind occluders.
constexpr uint32_t PATH_FLAG_NO_OCCLUSION_FADE = 0x40;

// The record joins the list before its path data is read. A model whose data can't be read thus
// keeps radius 0, height 0 and distance 3000, and later loads find it without another read.
ZoneModel *ZnModelLoad(Zones *zones, const char16_t *name) {
  if (ZoneModel *found = ZnModelFind(zones, name))
    return found;
  ZoneModel *model = new ZoneModel{};
  model->name = StrDup(name);
  model->fadeDist = 3000;
  zones->m_models.Add(model);

  uint32_t flagWord = 0;
  // The shape list is shared scratch space; without the reset the last model's shapes would count
  // for this one.
  zones->m_shapes.SetCount(0);
  if (!s_pathDataProc || !s_pathDataProc(name, &zones->m_shapes, &flagWord))
    return model;
  for (const ZoneCollisionShape &shape : std::span(zones->m_shapes.Ptr(), zones->m_shapes.Count())) {
    if (shape.type == 0) {
      // Type 0 gives a height only while none is set, whereas type 1 overwrites it, so type 1 wins
      // in either order unless its own height is 0.
      if (model->height == 0)
        model->height = shape.height;
      // The distance at which the model's bound shrinks to about a pixel.
      float size = shape.height > 2 * shape.radius ? shape.height : 2 * shape.radius;
      // The larger of height and diameter is scaled by about 6.79 and held to 3000..16000: size
      // 500 gives about 3394, and sizes under about 442 end at 3000.
      float fade = size * 5.2083335f / 0.767327f;
      model->fadeDist = fade < 3000 ? 3000 : fade > 16000 ? 16000 : fade;
    } else if (shape.type == 1) {
      model->radius = shape.radius;
      model->height = shape.height;
    }
  }
  model->flag = (flagWord & PATH_FLAG_NO_OCCLUSION_FADE) ? 1 : 0;
  return model;
}

// Pointers handed out by ZnModelLoad are dead after this.
void ZnModelClear(Zones *zones) {
  for (uint32_t i = 0; i < zones->m_models.Count(); ++i) {
    MemFree(zones->m_models[i]->name);
    delete zones->m_models[i];
  }
  zones->m_models.SetCount(0);
}
