/*
 * Binds the agent view's table of model calls to the model layer and keeps a pointer to the table
 * in use. Entries whose signatures already match go in directly; the small adapters drop or fill
 * in arguments and convert results to the view's own types. AvModel dereferences the current
 * pointer on every call, so a swap through AvSetModelApi takes effect at the next lookup, while a
 * reference fetched earlier still names the old table.
 */
#include "yv/agentview/avmodel.h"

#include "engine/gr/grmodel.h"
#include "engine/model/mdlseq.h"

namespace {

void Close(HModel model) {
  HandleCloseSafe(model);
}

HModel Create(const char16_t *fileName, const float position[3], uint32_t createFlags) {
  return ModelCreate(fileName, position, createFlags, nullptr);
}

void SetPosition(HModel model, const float position[3], const float forward[3],
                 const float up[3]) {
  ModelSetPosition(model, position, forward, up);
}

HGrTexture GetBlitTexture(HModel model, uint32_t blitTexId) {
  HGrTexture texture = nullptr;
  ModelGetTexture(model, blitTexId, &texture, nullptr);
  return texture;
}

// The model layer also reports directions; they land in a local array and are dropped.
void GetActionPoints(HModel model, uint32_t attachId, TArray<ModelVec3> *positions) {
  TArray<ModelVec3> directions;
  ModelGetActionPoints(model, attachId, positions, &directions);
}

float GetEffectTime(HModel model, uint32_t stopEmitters) {
  return ModelGetEffectTime(model, stopEmitters ? 1 : 0);
}

void GetSequenceInfo(HModel model, uint32_t index, AvModelSequenceInfo *info) {
  // Zeroed first, so a field the call leaves unwritten reads as 0.
  ModelSequenceInfo data = {};
  ModelGetSequenceInfo(model, index, &data);
  info->id = data.id;
  info->duration = data.duration;
}

void GetSequenceEvents(HModel model, uint32_t index, TArray<AvModelEvent> *events) {
  uint32_t count = 0;
  const ModelTimeEntry *entries = ModelGetSequenceEvents(model, index, &count);
  for (uint32_t i = 0; i < count; ++i)
    events->Add({entries[i].value, entries[i].time});
}

uint32_t GrIntersectRay(HGrModel model, const float origin[3], const float dir[3], float slope,
                        float *distance) {
  return GrModelIntersectRay(model, origin, dir, slope, distance, 0);
}

// Filled by position, so the order must match the fields of AvModelApi exactly; two neighbours
// with the same signature could be swapped without an error.
const AvModelApi s_default = {
    Close,
    HandleDuplicate,
    Create,
    ModelPreload,
    ModelSetRenderLayer,
    SetPosition,
    ModelSetPositionFacing,
    ModelSetScale,
    ModelSetOpacity,
    ModelAddEffect,
    ModelRemoveEffect,
    ModelSetShaderParam,
    GetBlitTexture,
    ModelGetFileFlags,
    ModelGetSkeletonFlags,
    ModelGetBoundingCylinder,
    ModelGetAttachId,
    GetActionPoints,
    GetEffectTime,
    ModelFindSequence,
    GetSequenceInfo,
    GetSequenceEvents,
    ModelEnumSequences,
    ModelPlaySequence,
    ModelPlaySequenceIndex,
    ModelBlendSequence,
    ModelRemoveBlendSequence,
    ModelSetBlendPosition,
    ModelRender,
    GrModelDuplicate,
    HandleCloseSafe,
    GrIntersectRay,
    ModelLink,
    ModelUnlink,
    ModelIsLoaded,
    [](HModel, uint32_t) {},
    [](HModel, uint32_t, float) {},
    [](HModel, uint32_t) {},
    ModelGetSoundFiles,
};

const AvModelApi *s_api = &s_default;

}  // namespace

const AvModelApi &AvModel() {
  return *s_api;
}

const AvModelApi *AvSetModelApi(const AvModelApi *api) {
  const AvModelApi *old = s_api;
  // Only the pointer is kept: the caller's table must outlive its use.
  s_api = api ? api : &s_default;
  return old;
}

const AvModelApi *AvDefaultModelApi() {
  return &s_default;
}
