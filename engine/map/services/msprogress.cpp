/*
 * Maps nested tasks onto [0, 1]: a push cuts a range from the current task at the cursor, a pop
 * moves the cursor to that range's end and reports it.
 */
#include "engine/map/services/msprogress.h"

void MsProgressInit(MsProgress *progress, MsProgressProc callback, void *user) {
  ASSERT(progress);
  progress->callback = callback;
  progress->user = user;
  progress->value = 0.0f;
  progress->cursor = 0.0f;
  progress->lastReported = 0.0f;
  progress->m_tasks.SetCount(0);
  progress->m_tasks.Add({0.0f, 1.0f});
}

void MsProgressPush(MsProgress *progress, float cost) {
  ASSERT(cost <= 1.0f);
  ASSERT(progress->m_tasks.Count());
  MsProgressTask top = *progress->m_tasks.Top();
  float start = progress->cursor;
  // A share of the parent's whole width, not of what remains of it: two pushes of 0.5 fill the
  // parent.
  progress->m_tasks.Add({start, start + cost * (top.end - top.start)});
}

void MsProgressPop(MsProgress *progress) {
  ASSERT(progress->m_tasks.Count() > 1);
  MsProgressTask top = progress->m_tasks.Pop();
  progress->value = top.end;
  progress->cursor = top.end;
  if (progress->callback) {
    progress->lastReported = progress->value;
    progress->callback(progress->user, progress->value);
  }
}
