// Performance graphs: named series with one sample each, drawn by the back
// end's overlay.
#include <cstdio>

#include "base/rtl/array.h"
#include "base/rtl/utf.h"
#include "base/rtl/log.h"
#include "base/os/exe/heap.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgfmt.h"

namespace {

constexpr uint32_t GRAPH_KEY = HandleKey("grpg");
// The toggle state is one 32-bit word, which has room for one bit per toggle and no more.
constexpr uint32_t MAX_TOGGLES = 32;

// Owns copies of its title and names, so the caller's strings may go after creation. The program
// reaches it by handle, the back end by the id it has as a GrIdObject.
struct GrPerfGraph : GrIdObject {
  GrPerfGraph() : GrIdObject(DDI_ID_PERF_GRAPH) {}
  ~GrPerfGraph() override {
    MemFree(m_title);
    for (uint32_t i = 0; i < m_seriesNames.Count(); ++i)
      MemFree(m_seriesNames[i]);
    for (uint32_t i = 0; i < m_toggleNames.Count(); ++i)
      MemFree(m_toggleNames[i]);
  }

  char16_t *m_title = nullptr;
  TArray<char16_t *> m_seriesNames{8};
  TArray<uint32_t> m_seriesColors{8};
  float m_range[2] = {};
  TArray<char16_t *> m_toggleNames{8};
  // Starts with every bit set, also those beyond the toggles the graph has; the back end replaces
  // it through DdiPerfGraphSetToggles.
  uint32_t m_toggleState = 0xFFFFFFFF;
  // One value per series. The count is set at creation and tells GrPerfGraphAddSample how many
  // floats to read from its caller.
  TArray<float> m_samples{8};
};

GrPerfGraph *FromHandle(HGrPerfGraph graph) {
  return GrIdFromHandleAs<GrPerfGraph>(graph, GRAPH_KEY, DDI_ID_PERF_GRAPH);
}

}  // namespace

HGrPerfGraph GrPerfGraphCreate(const char16_t *title, uint32_t seriesCount,
                               const char16_t *const *seriesNames, const uint32_t *seriesColors,
                               const float *range, uint32_t toggleCount,
                               const char16_t *const *toggleNames) {
  ASSERT(title);
  ASSERT(seriesCount);
  ASSERT_MSG(seriesNames, "seriesName");
  ASSERT_MSG(seriesColors, "seriesColor");
  ASSERT_MSG(toggleCount <= MAX_TOGGLES, "toggleCount <= 32");
  // Repeats the asserted conditions, so that bad arguments give null before anything is allocated
  // if an assertion returns.
  if (!title || !seriesCount || !seriesNames || !seriesColors || toggleCount > MAX_TOGGLES)
    return nullptr;
  ASSERT(PropIsInteractive());
  GrPerfGraph *graph = new GrPerfGraph;
  graph->m_title = StrDup(title);
  for (uint32_t i = 0; i < seriesCount; ++i) {
    // Names and colours are added in step: index i means the same series in both arrays, and the
    // count of names is what the back end gets as the series count.
    graph->m_seriesNames.Add(StrDup(seriesNames[i]));
    graph->m_seriesColors.Add(seriesColors[i]);
  }
  // The range is optional; without one both limits stay 0.
  if (range) {
    graph->m_range[0] = range[0];
    graph->m_range[1] = range[1];
  }
  for (uint32_t i = 0; i < toggleCount; ++i)
    graph->m_toggleNames.Add(StrDup(toggleNames[i]));
  graph->m_samples.SetCount(seriesCount);
  graph->m_samples.ZeroRange(0, seriesCount);
  return HandleCreate(graph, "HGrPerfGraph", GRAPH_KEY, nullptr, nullptr);
}

void GrPerfGraphAddSample(HGrPerfGraph graph, const float *samples) {
  GrPerfGraph *ptr = FromHandle(graph);
  uint32_t count = ptr->m_samples.Count();
  // Stored before the device is looked up, so the graph has the latest sample even when there is
  // no default device to draw it.
  memcpy(ptr->m_samples.Ptr(), samples, 4 * (size_t)count);
  int32_t deviceId = GrDeviceGetDefaultId();
  if (deviceId < 0)
    return;
  // The values travel in the record: a pointer to the graph's own array
  // would show only the last sample of a submit, or freed memory once the
  // graph is gone.
  DdiCommand *cmd = (DdiCommand *)GrDeviceQueueCommandById(
      (uint32_t)deviceId, GR_QUEUE_DRAW, (uint32_t)(sizeof(DdiCommand) + 4 * count));
  cmd->cmd = DDI_CMD_PERF_SAMPLE;
  cmd->arg = (uint32_t)ptr->m_id;
  // The values start right behind the command header. With three series that is 12 bytes after a
  // 12-byte header, 24 in all, as the size queued above allows for.
  memcpy(cmd + 1, samples, 4 * (size_t)count);
}

uint32_t GrPerfGraphGetId(HGrPerfGraph graph) {
  return (uint32_t)FromHandle(graph)->m_id;
}

uint32_t GrPerfGraphGetToggles(HGrPerfGraph graph) {
  return FromHandle(graph)->m_toggleState;
}

// The pointers handed out lead to the graph's own storage, so the caller must not free them or use
// them once the graph is gone.
void DdiPerfGraphGet(uint32_t graphId, const char16_t **title, uint32_t *seriesCount,
                     const char16_t *const **seriesNames, const uint32_t **seriesColors,
                     float *range, uint32_t *toggleCount, const char16_t *const **toggleNames,
                     uint32_t *toggleState) {
  // The back end may still ask for a graph that has been closed. Only the counts are written then,
  // so the caller must look at them before it uses any other output.
  if (!GrIdIsValid(DDI_ID_PERF_GRAPH, graphId)) {
    *seriesCount = 0;
    *toggleCount = 0;
    return;
  }
  GrPerfGraph *graph = GrIdGetAs<GrPerfGraph>(DDI_ID_PERF_GRAPH, graphId);
  *title = graph->m_title;
  *seriesCount = graph->m_seriesNames.Count();
  *seriesNames = graph->m_seriesNames.Ptr();
  *seriesColors = graph->m_seriesColors.Ptr();
  range[0] = graph->m_range[0];
  range[1] = graph->m_range[1];
  *toggleCount = graph->m_toggleNames.Count();
  *toggleNames = graph->m_toggleNames.Ptr();
  *toggleState = graph->m_toggleState;
}

// Replaces the whole word; to change one toggle the caller passes the other bits along unchanged.
void DdiPerfGraphSetToggles(uint32_t graphId, uint32_t state) {
  GrIdGetAs<GrPerfGraph>(DDI_ID_PERF_GRAPH, graphId)->m_toggleState = state;
}

void GrPerfNoteSlowBlit(const char *, int, const char *tag, uint32_t destFormat,
                        uint32_t sourceFormat, uint32_t bltFlags) {
  // The program keeps no debug output; the text is built as the note would
  // read, and dropped.
  char source[32];
  char dest[32];
  UtfToUtf8(source, ImgFmtGetName(sourceFormat), sizeof source);
  UtfToUtf8(dest, ImgFmtGetName(destFormat), sizeof dest);
  // Longer text is cut to 255 characters and the terminator. Flags 5, for example, append "
  // (blending) (preserve rgb)".
  char text[256];
  snprintf(text, sizeof text, "%s: No direct blitter for conversion from %s to %s%s%s%s", tag,
           source, dest, (bltFlags & 1) ? " (blending)" : "", (bltFlags & 4) ? " (preserve rgb)" : "",
           (bltFlags & 2) ? " (preserve alpha)" : "");
  (void)text;
}
