// The layout steps of instance records.
#include "engine/controls/ctl.h"

#include <algorithm>

#include "engine/frame/frplace.h"

// Runs the layout and measure steps on a record's layout helper: layout gets the client area from
// 0,0, while measuring raises negative available sizes to 0 and leaves the caller's answer alone
// for a 0 by 0 result.
void CtlInstanceLayout(CtlInstanceHead *head, const void *layoutParam) {
  auto *rec = (const FrameLayoutRec *)layoutParam;
  head->m_layout.Layout({0, 0, rec->clientWidth, rec->clientHeight});
}

void CtlInstanceMeasure(CtlInstanceHead *head, const void *measureParam) {
  auto *rec = (const FrameMeasureRec *)measureParam;
  FramePoint size;
  head->m_layout.Measure(&size, {std::max(rec->availWidth, 0.0f), std::max(rec->availHeight, 0.0f)});
  if ((size.x != 0 || size.y != 0) && rec->desired)
    *rec->desired = size;
}
