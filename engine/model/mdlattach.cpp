// Attach events: models a sequence creates at its moments and links to
// the model that plays it.
#include "base/rtl/byteorder.h"
#include "base/rtl/path.h"
#include "engine/model/mdltick_internal.h"

namespace {

constexpr uint32_t NAME_CHARS = 260;
constexpr uint32_t ATTACH_FOREVER = 0x7FFFFFFF;
// A permanent attachment is made while its parent builds; files that name
// each other that way would build without end.
constexpr uint32_t LASTING_DEPTH_MAX = 8;
uint32_t s_lastingDepth = 0;

}  // namespace

void ModelRunAttachEvent(CModel *model, uint32_t time, uint32_t nameIndex) {
  const ModelSkeleton *skel = model->m_skel;
  if (nameIndex >= skel->desc.attachNames.count)
    return;
  const char16_t *name = skel->desc.attachNames.names[nameIndex];
  char16_t path[NAME_CHARS];
  if (!ModelIsArchivePath(skel->m_name.c_str())) {
    char16_t folder[NAME_CHARS];
    PathRemoveFileName(folder, skel->m_name.c_str(), NAME_CHARS);
    PathCombine(path, folder, name, NAME_CHARS);
    name = path;
  }
  static const float ORIGIN[3] = {0.0f, 0.0f, 0.0f};
  HModel created = ModelCreateDefault(name, ORIGIN);
  CModel *child = ModelFromHandle(created);
  if (uint32_t attachId = child->m_skel->desc.attachId)
    ModelLinkInternal(model, attachId, child,
                      time == ATTACH_FOREVER ? 0 : (uint32_t)MODEL_LINK_SELF_ENDING);
  // The link holds the model from here on.
  HandleClose(created);
}

void ModelFireAttachEvents(CModel *model, uint32_t a, uint32_t b, const ModelSkeleton *skeleton) {
  const ModelSkeletonDesc &s = skeleton->desc;
  const uint8_t *records = s.attachEvents + 4ull * s.attachEventCount;
  for (uint32_t i = 0; i < s.attachEventCount; ++i) {
    uint32_t t = ByteGetLe32(s.attachEvents + 4ull * i);
    if (t < a || t >= b || ByteGetLe32(records + 8ull * i) != 0)
      continue;
    ModelRunAttachEvent(model, t, ByteGetLe32(records + 8ull * i + 4));
  }
}

void ModelRunLastingAttach(CModel *model) {
  const ModelSkeletonDesc &s = model->m_skel->desc;
  if (!s.attachEventCount || !(model->flags & MODEL_FLAG_LOADED))
    return;
  uint32_t last = s.attachEventCount - 1;
  const uint8_t *record = s.attachEvents + 4ull * s.attachEventCount + 8ull * last;
  if (ByteGetLe32(s.attachEvents + 4ull * last) != ATTACH_FOREVER || ByteGetLe32(record) != 0)
    return;
  if (s_lastingDepth >= LASTING_DEPTH_MAX)
    return;
  ++s_lastingDepth;
  ModelRunAttachEvent(model, ATTACH_FOREVER, ByteGetLe32(record + 4));
  --s_lastingDepth;
}
