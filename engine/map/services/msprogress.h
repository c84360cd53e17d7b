// Load progress of a map: a stack of sub-tasks, each a share of its
// parent's range of [0, 1]; finishing a task reports the fraction reached.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

typedef void (*MsProgressProc)(void *user, float value);

struct MsProgressTask {
  float start;
  float end;
};

struct MsProgress {
  MsProgressProc callback = nullptr;  // may be null
  void *user = nullptr;
  float value = 0.0f;         // fraction last reached
  float cursor = 0.0f;        // where the next sub-task starts
  float lastReported = 0.0f;  // value last handed to the callback
  TArray<MsProgressTask> m_tasks{32};
};

// Sets the callback, zeroes the fractions and pushes the root task {0, 1}.
void MsProgressInit(MsProgress *progress, MsProgressProc callback, void *user);
// A sub-task of cost (a share of the current task, at most 1) from the cursor.
void MsProgressPush(MsProgress *progress, float cost);
// Finishes the top task (never the root) and reports its end.
void MsProgressPop(MsProgress *progress);
