// A recording back end for tests: installed on GR_INTERFACE_RECORDING, it
// keeps every record handed to it, answers scripted results (0 unless told
// otherwise), keeps the core callback table of the create record, hands a
// given image to the capture callback and raises reset notices on request.
// Headless and in the calling thread; one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/gr/grint.h"

struct GrRecorded {
  uint32_t deviceId;
  uint32_t call;  // index of the entry call that carried it
  uint32_t cmd;
  uint32_t arg;
  std::vector<uint8_t> bytes;  // the whole record, header included

  template <class T>
  T Get(size_t offset) const {
    return DdiGet<T>(bytes.data(), offset);
  }
};

struct GrRecordedCall {
  uint32_t deviceId;
  uint32_t bytes;
};

struct GrRecordedMode {
  uint32_t width, height, colorBits, refreshRate;
};

class GrRecorder {
public:
  GrRecorder();
  ~GrRecorder();
  GrRecorder(const GrRecorder &) = delete;
  GrRecorder &operator=(const GrRecorder &) = delete;

  // Results: the next `times` records of the command answer `result`,
  // then the sticky answer of SetResult (0 by default).
  void ScriptResult(uint32_t cmd, uint32_t result, uint32_t times = 1);
  void SetResult(uint32_t cmd, uint32_t result);

  // Records of one command, in arrival order.
  std::vector<const GrRecorded *> Find(uint32_t cmd) const;
  std::vector<uint32_t> Commands() const;
  void Clear();

  // The table handed with the create record; null before one arrived.
  const DdiCoreCallbacks *Callbacks() const { return m_haveCallbacks ? &m_callbacks : nullptr; }
  // What the back end does when it recovers from a lost device.
  void RaiseReset(uint32_t deviceId);

  std::vector<GrRecorded> records;
  std::vector<GrRecordedCall> calls;
  // Off: records are walked and answered but not kept (for benchmarks).
  bool keepRecords = true;
  uint64_t recordCount = 0;

  // Runs for every record after it is stored and before it is answered;
  // tests queue records from here as a back end's callbacks would.
  std::function<void(const GrRecorded &)> onRecord;

  // The back buffer handed to the capture callback; null bits stand for a
  // back buffer that cannot be read.
  const void *captureBits = nullptr;
  uint32_t captureFormat = 0;
  uint32_t captureDims[2] = {0, 0};
  uint32_t capturePitch = 0;

  // Answers of the enumeration records and of the window query.
  uint32_t adapterCount = 1;
  uint32_t adapterCaps = 0;
  std::vector<GrRecordedMode> modes;
  void *window = nullptr;

private:
  static uint32_t Execute(uint32_t deviceId, uint32_t bytes, const void *records);
  uint32_t Answer(const GrRecorded &record, const uint8_t *raw);

  std::map<uint32_t, std::vector<uint32_t>> m_scripted;
  std::map<uint32_t, uint32_t> m_sticky;
  DdiCoreCallbacks m_callbacks = {};
  bool m_haveCallbacks = false;
  DdiExecuteProc m_prev;
};
