/*
 * Stands in for a graphics back end, keeping a copy of each command record it is sent and
 * answering with results a test has chosen. The constructor hooks Execute into the interface table
 * and the destructor puts the old entry back, with s_recorder leading the static callback to the
 * live object. Execute splits a call into records, stores them, tells onRecord and asks Answer for
 * the result. Answer tries queued results first, then sticky ones, then built-in behaviour.
 */
#include "engine/gr/testing/grrecord.h"

#include <algorithm>

namespace {
GrRecorder *s_recorder;
}

GrRecorder::GrRecorder() {
  // The single global pointer allows one recorder at a time.
  ASSERT(!s_recorder);
  s_recorder = this;
  m_prev = GrSetInterfaceEntry(GR_INTERFACE_RECORDING, Execute);
}

GrRecorder::~GrRecorder() {
  GrSetInterfaceEntry(GR_INTERFACE_RECORDING, m_prev);
  s_recorder = nullptr;
}

void GrRecorder::ScriptResult(uint32_t cmd, uint32_t result, uint32_t times) {
  // Each matching record uses up one entry, in the order queued.
  std::vector<uint32_t> &queue = m_scripted[cmd];
  queue.insert(queue.end(), times, result);
}

void GrRecorder::SetResult(uint32_t cmd, uint32_t result) {
  // Setting 0 removes the override, as Answer ignores a sticky 0.
  m_sticky[cmd] = result;
}

// The pointers refer into records, so another recorded command or a Clear can invalidate them.
std::vector<const GrRecorded *> GrRecorder::Find(uint32_t cmd) const {
  std::vector<const GrRecorded *> found;
  for (const GrRecorded &record : records)
    if (record.cmd == cmd)
      found.push_back(&record);
  return found;
}

std::vector<uint32_t> GrRecorder::Commands() const {
  std::vector<uint32_t> cmds;
  for (const GrRecorded &record : records)
    cmds.push_back(record.cmd);
  return cmds;
}

void GrRecorder::Clear() {
  records.clear();
  calls.clear();
}

void GrRecorder::RaiseReset(uint32_t deviceId) {
  // The callbacks arrive with the create command, and only if Answer reached its built-in case for
  // it.
  ASSERT(m_haveCallbacks);
  m_callbacks.deviceNotifyReset(deviceId);
}

// Walks the records as a back end does: by each record's byte count, by the
// batch total after a batch header, answering each; the last answer is the
// result, with a lost or reset device turned into 0.
uint32_t GrRecorder::Execute(uint32_t deviceId, uint32_t bytes, const void *records) {
  GrRecorder *self = s_recorder;
  ASSERT(self);
  uint32_t call = (uint32_t)self->calls.size();
  self->calls.push_back({deviceId, bytes});
  const uint8_t *raw = (const uint8_t *)records;
  uint32_t offset = 0;
  uint32_t result = DDI_RESULT_OK;
  while (offset < bytes) {
    DdiCommand hdr = DdiGet<DdiCommand>(raw + offset, 0);
    ASSERT(hdr.bytes >= 8 && !(hdr.bytes & 3) && hdr.bytes <= bytes - offset);
    uint32_t step = hdr.bytes;
    if (hdr.cmd == DDI_CMD_DRAW_BATCH)
      step = DdiGet<uint32_t>(raw + offset, 12);
    ASSERT(step >= hdr.bytes && step <= bytes - offset);
    ++self->recordCount;
    // Records are then only counted: onRecord and Answer are skipped and the result stays OK.
    if (!self->keepRecords) {
      offset += step;
      continue;
    }
    GrRecorded record;
    record.deviceId = deviceId;
    record.call = call;
    record.cmd = hdr.cmd;
    // An 8 byte record ends before arg, so 0 is stored in its place.
    record.arg = hdr.bytes >= 12 ? hdr.arg : 0;
    record.bytes.assign(raw + offset, raw + offset + step);
    self->records.push_back(record);
    if (self->onRecord)
      self->onRecord(record);
    result = self->Answer(record, raw + offset);
    if (result == DDI_RESULT_DEVICE_LOST || result == DDI_RESULT_UPDATE_NEEDED)
      result = DDI_RESULT_OK;
    offset += step;
  }
  return result;
}

uint32_t GrRecorder::Answer(const GrRecorded &record, const uint8_t *raw) {
  auto scripted = m_scripted.find(record.cmd);
  // Any queued result, even 0, returns before the switch, so a scripted command fills no outputs
  // and runs no callbacks.
  if (scripted != m_scripted.end() && !scripted->second.empty()) {
    uint32_t result = scripted->second.front();
    scripted->second.erase(scripted->second.begin());
    return result;
  }
  auto sticky = m_sticky.find(record.cmd);
  if (sticky != m_sticky.end() && sticky->second)
    return sticky->second;
  switch (record.cmd) {
    case DDI_CMD_CREATE:
      m_callbacks = *DdiGet<const DdiCoreCallbacks *>(raw, 12);
      m_haveCallbacks = true;
      break;
    case DDI_CMD_GET_WINDOW: *DdiGet<void **>(raw, 8) = window; break;
    case DDI_CMD_CAPTURE: {
      // Runs the caller's capture procedure before the command returns, passing the test's image
      // as the source.
      DdiCaptureProc proc = DdiGet<DdiCaptureProc>(raw, 8);
      uint32_t destDims[2] = {DdiGet<uint32_t>(raw, DDI_CAPTURE_DIMS),
                              DdiGet<uint32_t>(raw, DDI_CAPTURE_DIMS + 4)};
      proc(DdiGet<void *>(raw, DDI_CAPTURE_BITS), DdiGet<uint32_t>(raw, DDI_CAPTURE_FORMAT),
           destDims, captureBits, captureFormat, captureDims, capturePitch);
      break;
    }
    case DDI_CMD_ENUM_ADAPTER: {
      if (record.arg >= adapterCount)
        return DDI_RESULT_NO_DEVICE;
      // The caps pointer is optional, unlike the four mode outputs below.
      if (uint32_t *caps = DdiGet<uint32_t *>(raw, DDI_ENUM_ADAPTER_CAPS))
        *caps = adapterCaps;
      break;
    }
    case DDI_CMD_ENUM_MODE: {
      if (record.arg >= adapterCount)
        return DDI_RESULT_NO_DEVICE;
      uint32_t index = DdiGet<uint32_t>(raw, 12);
      if (index >= modes.size())
        return DDI_RESULT_OUT_OF_RANGE;
      const GrRecordedMode &mode = modes[index];
      const uint32_t values[4] = {mode.width, mode.height, mode.colorBits, mode.refreshRate};
      for (uint32_t i = 0; i < 4; ++i)
        *DdiGet<uint32_t *>(raw, DDI_ENUM_MODE_OUTS + i * DDI_PTR) = values[i];
      break;
    }
    case 19:
    case 31: return DDI_RESULT_ERROR;
    default:
      if (record.cmd >= DDI_CMDS)
        return DDI_RESULT_ERROR;
      break;
  }
  return DDI_RESULT_OK;
}
