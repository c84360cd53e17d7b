// Sequence calls on the model record, shared with the pose and link code.
#pragma once

#include <cstdint>

#include "engine/model/mdlseq.h"
#include "engine/model/model_internal.h"

// Finds the id among the skeleton's sequences; true on a match.
bool ModelSeqFind(const ModelSkeleton *skeleton, uint32_t sequenceId, uint32_t *count,
                  uint32_t *first);
// Plays by id with one fallback step, then tells the followers.
void ModelSeqPlayId(CModel *model, uint32_t sequenceId, uint32_t playFlags);
void ModelSeqPlayEntry(CModel *model, const ModelSequence *sequence, uint32_t playFlags);
uint32_t ModelSeqOverlay(CModel *model, uint32_t index, float startOffset, float blendTime,
                         float rampInTime, float rampOutTime, float blendRatio);
void ModelSeqBlend(CModel *model, uint32_t sequenceId, float weight, uint32_t playFlags);
void ModelSeqSetBlendPosition(CModel *model, uint32_t sequenceId, float position);
void ModelSeqRemoveBlend(CModel *model, uint32_t sequenceId);
// The fade factor of the record's cross-fade at its elapsed time.
float ModelFadeFactor(const CModel *model);
// The skeleton a sequence's bones and deformers come from.
const ModelSkeleton *ModelSeqSkeleton(const CModel *model, const ModelSequence *sequence);
