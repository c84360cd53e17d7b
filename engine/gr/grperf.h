// Performance counters of the graphics core, kept per frame for the last
// second, and performance graphs: named series the back end draws as an
// overlay.
//
// Threads: the thread of the interactive event context only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

typedef HHandle HGrPerfGraph;

constexpr uint32_t GR_COUNTERS = 18;
enum : uint32_t {
  GR_COUNTER_DRAW_MODELS_CALLS = 0,
  GR_COUNTER_MODEL_SUBMITS = 1,
  GR_COUNTER_DRAW_CALLS = 2,
  GR_COUNTER_FONT_PAGES = 3,
  GR_COUNTER_FRAMES = 4,
  GR_COUNTER_ZONE_LIGHTS = 5,
  GR_COUNTER_MATERIALS = 6,
  GR_COUNTER_MATERIAL_PASSES = 7,
  GR_COUNTER_MODELS = 8,
  GR_COUNTER_PARTICLES = 9,
  GR_COUNTER_SUBMODELS = 10,
  GR_COUNTER_SUBMODELS_SUBMITTED = 11,
  GR_COUNTER_TRIANGLES = 12,
  GR_COUNTER_VERTICES = 13,
  GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14,
  GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15,
  GR_COUNTER_VIDMEM_RESOURCES = 16,
  GR_COUNTER_VIDMEM_TOTAL = 17,
};

constexpr uint32_t GR_PERIODS = 5;
enum : uint32_t {
  GR_PERIOD_AVERAGE = 0,     // per frame over the kept records, rounded
  GR_PERIOD_CURRENT = 1,     // the frame so far
  GR_PERIOD_LAST_FRAME = 2,
  GR_PERIOD_KEPT_TOTAL = 3,  // over the kept records
  GR_PERIOD_TOTAL = 4,       // up to the newest record
};

// Counters are 64-bit: video memory added at every present passes 2^32
// within minutes.
//
// Empties the counters and the frame records and puts the first record
// (all zero, stamped now). Start-up calls it once; the module also starts
// itself on first use.
void GrPerfStartup();
// Back-end counters only (draw calls, materials, passes, vertices, video
// memory); callback slot 20.
void GrPerfAddCounter(uint32_t counter, uint32_t amount);
// Counters of the core's own units.
void GrPerfAddCounterCore(uint32_t counter, uint32_t amount);
// 0 for a counter or period out of range (after the assertion).
uint64_t GrPerfGetCounter(uint32_t counter, uint32_t period);
// Called by GrDeviceEndFrame.
void GrPerfEndFrame();
// Frame records kept now.
uint32_t GrPerfGetRecordCount();

// Copies title, names and colours; range is {minimum, maximum}. Null when
// an argument is missing or there are more than 32 toggles.
HGrPerfGraph GrPerfGraphCreate(const char16_t *title, uint32_t seriesCount,
                               const char16_t *const *seriesNames, const uint32_t *seriesColors,
                               const float *range, uint32_t toggleCount,
                               const char16_t *const *toggleNames);
// One value per series, queued for the default device's back end. The
// values are copied into the record, so each record keeps its own sample.
void GrPerfGraphAddSample(HGrPerfGraph graph, const float *samples);
uint32_t GrPerfGraphGetId(HGrPerfGraph graph);
uint32_t GrPerfGraphGetToggles(HGrPerfGraph graph);

// Callback slots 21 and 22.
void DdiPerfGraphGet(uint32_t graphId, const char16_t **title, uint32_t *seriesCount,
                     const char16_t *const **seriesNames, const uint32_t **seriesColors,
                     float *range, uint32_t *toggleCount, const char16_t *const **toggleNames,
                     uint32_t *toggleState);
void DdiPerfGraphSetToggles(uint32_t graphId, uint32_t state);

// Hands "no direct blitter" notes of the image code to the debug output,
// which keeps nothing in this program.
void GrPerfNoteSlowBlit(const char *file, int line, const char *tag, uint32_t destFormat,
                        uint32_t sourceFormat, uint32_t bltFlags);
