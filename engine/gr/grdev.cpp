// The graphics device: settings with dirty bits, frames, haze, targets and
// the command queues handed to the back end.
#include "engine/gr/grdev.h"
#include "engine/gr/grdev_internal.h"

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "base/rtl/utf.h"
#include "engine/gr/grdebug.h"
#include "engine/gr/grint.h"
#include "engine/gr/grperf.h"

namespace {

constexpr uint32_t DEVICE_KEY = HandleKey("grdv");
constexpr uint32_t TEXTURE_KEY = HandleKey("grtx");
constexpr uint32_t MATERIAL_KEY = HandleKey("grmt");
constexpr uint32_t QUEUE_CHUNK = 65536;

// One level of the haze stack. Colour and distances travel in one command and the two heights in
// another, so a restored level needs both.
struct HazeEntry {
  uint32_t color;
  float start;
  float end;
  float upper;
  float lower;
};
static_assert(sizeof(HazeEntry) == 20);

// 16 bytes, so the array can be handed to the back end as one run of words, four to a constant.
struct ShaderConst {
  uint32_t word[4];
};

// Dirty bits a store of each metric sets in the current mode.
constexpr uint32_t METRIC_DIRTY[GR_METRICS] = {
    0x1,    0x4,    0x8,     0x10,    0x20, 0x100, 0x400, 0x400, 0x800, 0x1000, 0x2000, 0x2000, 0x4000,
    0x8000, 0x20000, 0x800, 0x82400, 0,    0,     0,     0,     0,     0,      0,      0,      0,
};

}  // namespace

// A device is an id object the back end knows by m_id. Setters store values and set dirty bits or
// append records to the queues; GrDeviceSubmit executes the queues, and the back end reads stored
// settings through the callbacks below.
struct GrDevice : GrIdObject {
  GrDevice() : GrIdObject(DDI_ID_DEVICE) {}
  ~GrDevice() override;

  bool InFrame() const { return m_inFrame; }
  bool InSubFrame() const { return m_inSubFrame; }

  // Kept apart from m_debug because modes 0 and 1 both have a null override.
  uint32_t m_debugMode = 0;
  GrDebugOverride *m_debug = nullptr;  // a reference; modes 2 to 5
  // Set when the back end reports a reset, passed along with the next end-of-frame record and then
  // cleared.
  bool m_reset = false;
  // GrDeviceCreate adds a first level and GrDevicePopHaze refuses to remove it, so there is a top
  // entry to edit at any time after creation.
  TArray<HazeEntry> m_hazeStack{12};
  // Stays set from the first OpenSubFrame until GrDeviceEndFrame, while m_inSubFrame drops at each
  // CloseSubFrame. After a flush the frame is therefore still open but the sub-frame is not.
  bool m_inFrame = false;
  bool m_inSubFrame = false;
  uint32_t m_interfaceId = 0;
  TArray<ShaderConst> m_shaderConsts{16};
  uint32_t m_metrics[GR_MODES][GR_METRICS] = {};
  // One bit per metric, telling a stored 0 from a metric never set. A 32-bit mask means GR_METRICS
  // may not exceed 32.
  uint32_t m_defined[GR_MODES] = {};
  uint32_t m_mode = GR_MODE_NONE;
  void *m_parentWindow = nullptr;
  TArray<uint8_t> m_queues[GR_QUEUES] = {TArray<uint8_t>(QUEUE_CHUNK), TArray<uint8_t>(QUEUE_CHUNK),
                                         TArray<uint8_t>(QUEUE_CHUNK)};
  // The queue being executed, or GR_QUEUES when no submit is running.
  uint32_t m_queueFlushing = GR_QUEUES;
  HGrTexture m_cursor = nullptr;
  HGrTexture m_renderTarget = nullptr;
  uint32_t m_resetCount = 0;
  uint32_t m_presentCount = 0;
  // UTF-8 with its terminator counted; a count of 0 means no title was set.
  TArray<char> m_title{16};
  // Everything starts dirty, so the first ApplyPendingState sends the full state.
  uint32_t m_dirty = GR_DIRTY_ALL;
  uint64_t m_prevEndFrame = 0;
  HGrPerfGraph m_frameGraph = nullptr;
  bool m_created = false;  // the back end accepted the create record
};

namespace {

// Not a reference: the first device created successfully becomes the default, and its destructor
// clears the pointer.
GrDevice *s_default;
uint32_t s_liveDevices;
uint32_t s_defaultInterface;
// Frame-time smoothing, shared by every device.
float s_smooth;
// Seconds of real frame time the smoothed line has not shown yet; negative when it has shown too
// much.
float s_residue;
// Entries may be null, so each is tested before use.
GrDeviceHooks s_hooks;

GrIdObject *TextureIdObject(HGrTexture texture) {
  if (s_hooks.textureGetIdObject)
    return s_hooks.textureGetIdObject(texture);
  return GrIdFromHandle(texture, TEXTURE_KEY, DDI_ID_TEXTURE);
}

// The device keeps textures by a handle of its own.
void KeepTexture(HGrTexture *kept, HGrTexture texture) {
  // Duplicated before the old handle is closed, so passing the handle already kept does not close
  // the texture in between. A null texture just drops the kept one.
  HGrTexture copy = texture ? HandleDuplicate(texture) : nullptr;
  HandleCloseSafe(*kept);
  *kept = copy;
}

// For calls that need a device: null means the default one, and having none is an assertion
// failure.
GrDevice *Resolve(HGrDevice device) {
  GrDevice *ptr = GrDeviceFromHandle(device);
  ASSERT(ptr);
  return ptr;
}

// The first argument sits in the 12-byte header and the words follow from offset 12, so two words
// make a record of 20 bytes.
void QueueWords(GrDevice *dev, uint32_t cmd, uint32_t arg, std::initializer_list<uint32_t> words) {
  DdiCommand *record = GrDeviceQueueRecord(dev, GR_QUEUE_DRAW,
                                           (uint32_t)(sizeof(DdiCommand) + 4 * words.size()), cmd,
                                           arg);
  uint32_t offset = sizeof(DdiCommand);
  for (uint32_t word : words) {
    DdiPut(record, offset, word);
    offset += 4;
  }
}

uint32_t FloatBits(float value) {
  // Copies the bytes, as reading a float through an integer pointer would break C++ aliasing
  // rules.
  uint32_t bits;
  memcpy(&bits, &value, 4);
  return bits;
}

// Sends the dirty bits; they are kept for the next try when the back end
// refuses them.
bool ApplyPendingState(GrDevice *dev) {
  // With nothing dirty this succeeds without submitting, so records already queued stay queued.
  if (!dev->m_dirty)
    return true;
  GrDeviceQueueRecord(dev, GR_QUEUE_DRAW, sizeof(DdiCommand), DDI_CMD_UPDATE, dev->m_dirty);
  bool ok = GrDeviceSubmit(dev);
  if (ok)
    dev->m_dirty = 0;
  return ok;
}

void OpenSubFrame(GrDevice *dev) {
  dev->m_inFrame = true;
  // State is applied when a sub-frame opens and not again while it stays open. Settings changed in
  // the middle wait, dirty, for the next opening or another call that applies them.
  if (!dev->m_inSubFrame) {
    ApplyPendingState(dev);
    dev->m_inSubFrame = true;
  }
}

bool CloseSubFrame(GrDevice *dev) {
  // The queues go out before the hooks end the model pass and clear the light slots, so the queued
  // draws are executed first.
  bool ok = GrDeviceSubmit(dev);
  if (s_hooks.endModelPass)
    s_hooks.endModelPass((uint32_t)dev->m_id);
  if (s_hooks.clearLightSlots)
    s_hooks.clearLightSlots();
  dev->m_inSubFrame = false;
  return ok;
}

// Stores the value for any mode but sets dirty bits only for the current one; metric 4, for
// example, sets 0x20. A value for another mode takes effect when StoreMode switches to it and
// marks everything dirty.
void StoreMetric(GrDevice *dev, uint32_t mode, uint32_t metric, uint32_t value, bool markDirty) {
  ASSERT(mode < GR_MODES);
  ASSERT(metric < GR_METRICS);
  dev->m_metrics[mode][metric] = value;
  dev->m_defined[mode] |= 1u << metric;
  if (markDirty && mode == dev->m_mode)
    dev->m_dirty |= METRIC_DIRTY[metric];
}

void StoreMode(GrDevice *dev, uint32_t mode, bool markDirty) {
  // Setting the current mode again costs nothing; a real change dirties all state because each
  // mode has its own metrics.
  if (mode == dev->m_mode)
    return;
  dev->m_mode = mode;
  if (markDirty)
    dev->m_dirty |= GR_DIRTY_ALL;
}

// The record carries whether a frame is open. Outside a frame the dirty bit is set as well, so the
// next update covers haze too.
void QueueHaze(GrDevice *dev, const HazeEntry &haze) {
  uint32_t inFrame = dev->m_inFrame;
  QueueWords(dev, DDI_CMD_HAZE, haze.color, {FloatBits(haze.start), FloatBits(haze.end), inFrame});
  if (!inFrame)
    dev->m_dirty |= GR_DIRTY_HAZE;
}

void QueueHazeHeight(GrDevice *dev, const HazeEntry &haze) {
  uint32_t inFrame = dev->m_inFrame;
  // The lower height goes in the header argument and the upper one after it, the reverse of their
  // order in HazeEntry.
  QueueWords(dev, DDI_CMD_HAZE_HEIGHT, FloatBits(haze.lower), {FloatBits(haze.upper), inFrame});
  if (!inFrame)
    dev->m_dirty |= GR_DIRTY_HAZE;
}

const char *TitleOf(GrDevice *dev) {
  return dev->m_title.Count() ? dev->m_title.Ptr() : nullptr;
}

void SetTitleText(GrDevice *dev, const char *text) {
  // The terminator is counted and copied, so "abc" takes 4 bytes, as TitleOf's callers expect a C
  // string.
  uint32_t bytes = (uint32_t)strlen(text) + 1;
  dev->m_title.SetCount(bytes);
  memcpy(dev->m_title.Ptr(), text, bytes);
}

//----------------------------------------------------------------------------
// Core callbacks 2 to 9
//----------------------------------------------------------------------------

GrDevice *DeviceById(uint32_t deviceId) {
  // The callbacks get device ids, not handles; this turns an id back into the object.
  return GrIdGetAs<GrDevice>(DDI_ID_DEVICE, deviceId);
}

void DdiDeviceGetShaderConsts(uint32_t deviceId, uint32_t *count, const uint32_t **consts) {
  // Hands out the device's own storage, not a copy. The count is in constants of four words each,
  // and the pointer is null when there are none.
  GrDevice *dev = DeviceById(deviceId);
  *count = dev->m_shaderConsts.Count();
  *consts = dev->m_shaderConsts.Count() ? dev->m_shaderConsts.Ptr()->word : nullptr;
}

// Returns 0 and leaves value untouched for an undefined metric, which GrDeviceGetShaderLevel
// relies on for its default. A mode must have been set, or the assertion below fires.
uint32_t DdiDeviceGetMetric(uint32_t deviceId, uint32_t metric, uint32_t *value) {
  GrDevice *dev = DeviceById(deviceId);
  uint32_t mode = dev->m_mode;
  ASSERT(mode < GR_MODES);
  ASSERT(metric < GR_METRICS);
  if (!(dev->m_defined[mode] & (1u << metric)))
    return 0;
  *value = dev->m_metrics[mode][metric];
  return 1;
}

uint32_t DdiDeviceGetMode(uint32_t deviceId, uint32_t *mode) {
  GrDevice *dev = DeviceById(deviceId);
  // Having no mode yet is a normal answer here, unlike in DdiDeviceGetMetric, which asserts.
  if (dev->m_mode >= GR_MODES)
    return 0;
  *mode = dev->m_mode;
  return 1;
}

void *DdiDeviceGetParentWindow(uint32_t deviceId) {
  return DeviceById(deviceId)->m_parentWindow;
}

const char *DdiDeviceGetTitle(uint32_t deviceId) {
  const char *title = TitleOf(DeviceById(deviceId));
  return title ? title : "Untitled";
}

// Lets the back end write back metrics, including the texture limits that GrDeviceSetModeMetric
// refuses. With markDirty 0 the store does not ask for another update.
void DdiDeviceSetMetric(uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value,
                        uint32_t markDirty) {
  StoreMetric(DeviceById(deviceId), mode, metric, value, markDirty != 0);
}

void DdiDeviceSetMode(uint32_t deviceId, uint32_t mode, uint32_t markDirty) {
  StoreMode(DeviceById(deviceId), mode, markDirty != 0);
}

void DdiDeviceNotifyReset(uint32_t deviceId) {
  GrDevice *dev = DeviceById(deviceId);
  ++dev->m_resetCount;
  dev->m_reset = true;
}

// Only the side effect matters: the initialiser fills the callback table during static
// initialisation, so no device may be created before that has run.
const bool s_callbacksFilled = [] {
  DdiCoreCallbacks *table = GrCoreCallbacksEdit();
  table->deviceGetShaderConsts = DdiDeviceGetShaderConsts;
  table->deviceGetMetric = DdiDeviceGetMetric;
  table->deviceGetMode = DdiDeviceGetMode;
  table->deviceGetParentWindow = DdiDeviceGetParentWindow;
  table->deviceGetTitle = DdiDeviceGetTitle;
  table->deviceSetMetric = DdiDeviceSetMetric;
  table->deviceSetMode = DdiDeviceSetMode;
  table->deviceNotifyReset = DdiDeviceNotifyReset;
  return true;
}();

}  // namespace

void GrDeviceOpenSubFrame(GrDevice *device) {
  OpenSubFrame(device);
}

//============================================================================
// Queues
//============================================================================

void *GrDeviceQueueCommand(GrDevice *device, uint32_t queue, uint32_t bytes) {
  ASSERT(device);
  ASSERT(queue < GR_QUEUES);
  // The minimum covers the size and command words; multiples of 4 keep the words of the next
  // record aligned.
  ASSERT(bytes >= 8 && !(bytes & 3));
  // The queue being handed over is never written: its record joins the
  // next queue (and, after queue 2, the next submit).
  if (queue == device->m_queueFlushing)
    queue = (queue + 1) % GR_QUEUES;
  // Records are appended back to back, each starting with its own length. They are zeroed first,
  // so fields a caller does not fill read as 0.
  uint8_t *record = device->m_queues[queue].Grow(bytes);
  memset(record, 0, bytes);
  DdiPut<uint32_t>(record, 0, bytes);
  return record;
}

void *GrDeviceQueueCommandById(uint32_t deviceId, uint32_t queue, uint32_t bytes) {
  ASSERT_MSG(queue < GR_QUEUES, "type < GR_QUEUES");
  return GrDeviceQueueCommand(DeviceById(deviceId), queue, bytes);
}

DdiCommand *GrDeviceQueueRecord(GrDevice *device, uint32_t queue, uint32_t bytes, uint32_t cmd,
                                uint32_t arg) {
  DdiCommand *record = (DdiCommand *)GrDeviceQueueCommand(device, queue, bytes);
  record->cmd = cmd;
  record->arg = arg;
  return record;
}

bool GrDeviceSubmit(GrDevice *device) {
  ASSERT(device);
  // Submits do not nest: a hook or callback that runs while a queue is executing may queue records
  // but must not submit.
  ASSERT_MSG(device->m_queueFlushing == GR_QUEUES, "m_queueFlushing == GR_QUEUES");
  uint32_t deviceId = (uint32_t)device->m_id;
  // Textures in use and pending texture changes are queued before the loop, so they go out in this
  // submit.
  GrIdQueueTexturesInUse(deviceId);
  if (s_hooks.queueTextureChanges)
    s_hooks.queueTextureChanges();
  bool ok = true;
  for (uint32_t q = 0; q < GR_QUEUES; ++q) {
    // Marks the queue as busy before the back end reads it. GrDeviceQueueCommand then diverts
    // records queued from callbacks, so the buffer being read is not grown under the reader.
    device->m_queueFlushing = q;
    TArray<uint8_t> &queue = device->m_queues[q];
    if (queue.Count()) {
      uint32_t result = GrExecute(device->m_interfaceId, deviceId, queue.Count(), queue.Ptr());
      // Emptied only after execution, since the back end was given a pointer into it.
      queue.Trunc(0);
      ok = result == DDI_RESULT_OK;
    }
  }
  device->m_queueFlushing = GR_QUEUES;
  // Texture marks last for one submit; GrDeviceUseTextures therefore marks and submits in one go.
  GrIdClearTexturesInUse(deviceId);
  return ok;
}

//============================================================================
// Handles and defaults
//============================================================================

GrDevice::~GrDevice() {
  uint32_t id = (uint32_t)m_id;
  // The override's materials go while the back end can still be told.
  GrDebugRelease(m_debug);
  // A device whose creation failed skips the hooks and the destroy command, as the back end never
  // accepted it.
  if (m_created) {
    if (s_hooks.endModelPass)
      s_hooks.endModelPass(id);
    if (s_hooks.frameSteps[GR_FRAME_STEP_FONTS])
      s_hooks.frameSteps[GR_FRAME_STEP_FONTS]();
    GrDeviceQueueRecord(this, GR_QUEUE_DRAW, 8, DDI_CMD_DESTROY, 0);
    GrDeviceSubmit(this);
  }
  // Comes after the final submit, which still uses this id.
  GrIdFreeDeviceRefs(id);
  HandleCloseSafe(m_cursor);
  HandleCloseSafe(m_renderTarget);
  HandleCloseSafe(m_frameGraph);
  // No other live device takes over as default; GrDeviceSetDefault has to name one, or the next
  // successful GrDeviceCreate becomes it.
  if (s_default == this)
    s_default = nullptr;
  if (!--s_liveDevices && s_hooks.lastDeviceGone)
    s_hooks.lastDeviceGone();
}

HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t adapter, HGrDevice templateDevice) {
  // Tested before Resolve, which would turn a null template into the default device.
  GrDevice *templ = templateDevice ? Resolve(templateDevice) : nullptr;
  GrDevice *dev = new GrDevice;
  ++s_liveDevices;
  // Each mode gets shader level 3 as a starting value. No dirty bits are needed, as everything is
  // dirty already.
  for (uint32_t mode = 0; mode < GR_MODES; ++mode)
    StoreMetric(dev, mode, GR_METRIC_SHADER_LEVEL, 3, false);
  dev->m_hazeStack.Add(HazeEntry{});
  static const char16_t *const SERIES[] = {u"Time", u"Smooth time"};
  static const uint32_t COLORS[] = {0xFF4040FF, 0xFFFFFF00};
  static const float RANGE[] = {0, 100};
  // The two series match the order of the samples in GrDeviceEndFrame: the raw time, then the
  // smoothed one.
  dev->m_frameGraph = GrPerfGraphCreate(u"Frame Time (ms)", 2, SERIES, COLORS, RANGE, 0, nullptr);
  dev->m_interfaceId = interfaceId ? interfaceId : GrDeviceGetDefaultInterface();
  if (templ) {
    // A template passes on metrics, mode and title, replacing the shader levels set above. Haze,
    // shader constants, cursor and debug mode start fresh.
    memcpy(dev->m_metrics, templ->m_metrics, sizeof dev->m_metrics);
    memcpy(dev->m_defined, templ->m_defined, sizeof dev->m_defined);
    dev->m_mode = templ->m_mode;
    ASSERT_MSG(!dev->m_title.Count(), "!m_title");
    if (const char *title = TitleOf(templ))
      SetTitleText(dev, title);
  }
  DdiCommand *create =
      GrDeviceQueueRecord(dev, GR_QUEUE_DRAW, DDI_CREATE_BYTES, DDI_CMD_CREATE, adapter);
  // Gives the back end the callback table through which it reads this device's settings.
  DdiPut(create, 12, GrCoreCallbacks());
  if (!GrDeviceSubmit(dev)) {
    // The destructor also undoes the live count, so a failed creation leaves the counter as it
    // was.
    delete dev;
    return nullptr;
  }
  dev->m_created = true;
  // Done only after the back end accepted the device, so a failed one never becomes the default.
  if (!s_default)
    s_default = dev;
  ASSERT(PropIsInteractive());
  return HandleCreate(dev, "HGrDevice", DEVICE_KEY, nullptr, nullptr);
}

GrDevice *GrDeviceFromHandle(HGrDevice device) {
  // May return null when no device exists; callers that cannot cope use Resolve.
  if (!device)
    return s_default;
  return GrIdFromHandleAs<GrDevice>(device, DEVICE_KEY, DDI_ID_DEVICE);
}

void GrDeviceSetDefault(HGrDevice device) {
  s_default = GrDeviceFromHandle(device);
}

bool GrDeviceExists() {
  return s_default != nullptr;
}

int32_t GrDeviceGetDefaultId() {
  return s_default ? s_default->m_id : -1;
}

uint32_t GrDeviceGetId(GrDevice *device) {
  ASSERT(device);
  return (uint32_t)device->m_id;
}

uint32_t GrDeviceGetInterface(HGrDevice device) {
  GrDevice *dev = GrDeviceFromHandle(device);
  return dev ? dev->m_interfaceId : GR_INTERFACE_NONE;
}

uint32_t GrDeviceGetDefaultInterface() {
  if (!s_defaultInterface) {
    // Set before probing, so this choice stands when neither candidate qualifies. The result is
    // cached, and the probe runs once.
    s_defaultInterface = GR_INTERFACE_DX9;
    for (uint32_t interfaceId : {GR_INTERFACE_NULL, GR_INTERFACE_DX9}) {
      uint32_t caps = 0;
      // The null interface is tried first and wins if its adapter 0 answers without capability bit
      // 0x40000.
      if (GrDeviceEnumAdapter(interfaceId, 0, 0, nullptr, &caps, nullptr) && !(caps & 0x40000)) {
        s_defaultInterface = interfaceId;
        break;
      }
    }
  }
  return s_defaultInterface;
}

bool GrDeviceEnumAdapter(uint32_t interfaceId, uint32_t adapter, uint32_t chars, char16_t *name,
                         uint32_t *caps, uint32_t *value) {
  // Outputs are optional and cleared first, so a failed query leaves an empty name and zeros.
  if (name && chars)
    name[0] = 0;
  if (caps)
    *caps = 0;
  if (value)
    *value = 0;
  if (!interfaceId)
    interfaceId = GrDeviceGetDefaultInterface();
  // Aligned to 8 because pointers are stored inside the record.
  alignas(8) uint8_t record[DDI_ENUM_ADAPTER_BYTES] = {};
  DdiCommand *cmd = (DdiCommand *)record;
  *cmd = {DDI_ENUM_ADAPTER_BYTES, DDI_CMD_ENUM_ADAPTER, adapter};
  DdiPut(record, 12, name ? chars : 0u);
  DdiPut(record, DDI_ENUM_ADAPTER_NAME, name);
  DdiPut(record, DDI_ENUM_ADAPTER_CAPS, caps);
  DdiPut(record, DDI_ENUM_ADAPTER_VALUE, value);
  // Executed directly with device id 0, bypassing the queues, so adapters can be listed before any
  // device exists.
  return GrExecute(interfaceId, 0, sizeof record, record) == DDI_RESULT_OK;
}

bool GrDeviceEnumMode(uint32_t interfaceId, uint32_t adapter, uint32_t mode, uint32_t *width,
                      uint32_t *height, uint32_t *colorBits, uint32_t *refreshRate) {
  // All four outputs are required here, unlike in GrDeviceEnumAdapter, and they read 0 if the
  // query fails.
  ASSERT(width);
  ASSERT(height);
  ASSERT(refreshRate);
  ASSERT(colorBits);
  *width = *height = *colorBits = *refreshRate = 0;
  if (!interfaceId)
    interfaceId = GrDeviceGetDefaultInterface();
  alignas(8) uint8_t record[DDI_ENUM_MODE_BYTES] = {};
  DdiCommand *cmd = (DdiCommand *)record;
  *cmd = {DDI_ENUM_MODE_BYTES, DDI_CMD_ENUM_MODE, adapter};
  DdiPut(record, 12, mode);
  uint32_t *outs[] = {width, height, colorBits, refreshRate};
  // The output pointers sit side by side, DDI_PTR bytes apart, in the order width, height, colour
  // bits, refresh rate.
  for (uint32_t i = 0; i < 4; ++i)
    DdiPut(record, DDI_ENUM_MODE_OUTS + i * DDI_PTR, outs[i]);
  return GrExecute(interfaceId, 0, sizeof record, record) == DDI_RESULT_OK;
}

//============================================================================
// Settings
//============================================================================

uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric) {
  ASSERT(metric < GR_METRICS);
  GrDevice *dev = Resolve(device);
  // Outside a frame the pending state is applied first, because the back end may write metrics
  // back while updating. Inside a frame the stored value is returned as it stands.
  if (!dev->m_inFrame)
    ApplyPendingState(dev);
  // 0 also stands for no mode or an undefined metric, so callers cannot tell these from a stored
  // 0.
  if (dev->m_mode >= GR_MODES || !(dev->m_defined[dev->m_mode] & (1u << metric)))
    return 0;
  return dev->m_metrics[dev->m_mode][metric];
}

uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric) {
  ASSERT(mode < GR_MODES);
  ASSERT(metric < GR_METRICS);
  GrDevice *dev = Resolve(device);
  if (!dev->m_inFrame)
    ApplyPendingState(dev);
  return (dev->m_defined[mode] & (1u << metric)) ? dev->m_metrics[mode][metric] : 0;
}

void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value) {
  // The texture limits are not the caller's to set; they arrive through DdiDeviceSetMetric or are
  // copied from a template.
  ASSERT(metric != GR_METRIC_TEXTURE_MAX_CX);
  ASSERT(metric != GR_METRIC_TEXTURE_MAX_CY);
  StoreMetric(Resolve(device), mode, metric, value, true);
}

uint32_t GrDeviceGetMode(HGrDevice device) {
  GrDevice *dev = GrDeviceFromHandle(device);
  if (!dev)
    return GR_MODE_NONE;
  // The update comes first, as the back end may change the mode through its callback.
  if (!dev->m_inFrame)
    ApplyPendingState(dev);
  return dev->m_mode;
}

void GrDeviceSetMode(HGrDevice device, uint32_t mode) {
  ASSERT(mode < GR_MODES);
  StoreMode(Resolve(device), mode, true);
}

uint32_t GrDeviceGetShaderLevel(uint32_t deviceId) {
  // Stays 3 when the metric is undefined in the current mode; a mode must be set all the same.
  uint32_t value = 3;
  DdiDeviceGetMetric(deviceId, GR_METRIC_SHADER_LEVEL, &value);
  return value;
}

uint32_t GrDeviceGetDirty(HGrDevice device) {
  return Resolve(device)->m_dirty;
}

bool GrDeviceValidate(HGrDevice device) {
  GrDevice *dev = Resolve(device);
  ASSERT_MSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
  return ApplyPendingState(dev);
}

void GrDeviceSetTitle(HGrDevice device, const char16_t *title) {
  ASSERT(title);
  GrDevice *dev = Resolve(device);
  // Counts UTF-8 bytes, not characters: a title of one accented letter such as u"é" needs 2 + 1 =
  // 3.
  uint32_t bytes = UtfUtf8Bytes(title) + 1;
  dev->m_title.SetCount(bytes);
  UtfToUtf8(dev->m_title.Ptr(), title, bytes);
  dev->m_dirty |= GR_DIRTY_TITLE;
}

void GrDeviceDisableCaps(HGrDevice device, uint32_t bits) {
  GrDevice *dev = Resolve(device);
  // Submitted at once, not left for the next frame.
  GrDeviceQueueRecord(dev, GR_QUEUE_DRAW, sizeof(DdiCommand), DDI_CMD_DISABLE_CAPS, bits);
  GrDeviceSubmit(dev);
}

void GrDeviceSetShaderConst(HGrDevice device, uint32_t constId, const uint32_t value[4]) {
  GrDevice *dev = Resolve(device);
  uint32_t count = dev->m_shaderConsts.Count();
  // The array grows to reach the id and the gap is zeroed: setting constant 5 when there are 2
  // makes 6 and clears 2 to 5. No dirty bit is set; the back end fetches the constants by
  // callback.
  if (constId >= count) {
    dev->m_shaderConsts.SetCount(constId + 1);
    dev->m_shaderConsts.ZeroRange(count, constId + 1 - count);
  }
  memcpy(dev->m_shaderConsts[constId].word, value, 16);
}

void GrDeviceSetDebugMode(HGrDevice device, uint32_t mode) {
  ASSERT_MSG(mode < GR_DEBUGS, "debugMode < GR_DEBUGS");
  GrDevice *dev = Resolve(device);
  // The device gives up its reference to the old override before the new one is created, so at
  // most one is kept.
  GrDebugRelease(dev->m_debug);
  dev->m_debug = GrDebugCreate(mode);
  dev->m_debugMode = mode;
}

GrDebugOverride *GrDeviceGetDebugOverride(GrDevice *device) {
  return device->m_debug;
}

uint32_t GrDeviceGetDebugMode(HGrDevice device) {
  return Resolve(device)->m_debugMode;
}

//============================================================================
// Frames and drawing
//============================================================================

void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t *color) {
  GrDevice *dev = Resolve(device);
  // Opening comes first, so pending state reaches the back end ahead of the clear.
  OpenSubFrame(dev);
  uint32_t clearColor = color ? *color : 0;
  GrDebugAdjustClear(dev->m_debug, &flags, &clearColor);
  QueueWords(dev, DDI_CMD_CLEAR, flags, {clearColor});
}

bool GrDeviceFlush(HGrDevice device) {
  GrDevice *dev = Resolve(device);
  // Opens a sub-frame even when nothing was drawn, so pending state goes out, and leaves the frame
  // open.
  OpenSubFrame(dev);
  return CloseSubFrame(dev);
}

void GrDeviceEndFrame(HGrDevice device) {
  GrDevice *dev = Resolve(device);
  // Makes a frame without any drawing valid: it sets m_inFrame, which the assertion below checks.
  OpenSubFrame(dev);
  ASSERT_MSG(dev->InFrame(), "InFrame()");
  if (dev->m_frameGraph) {
    uint64_t now = TimeGetFileTime();
    // File time counts units of 100 ns, so 166667 ticks give t = 16.67 ms and g = 0.01667 s.
    float t = (float)(int64_t)(now - dev->m_prevEndFrame) / 10000.0f;
    float g = t / 1000.0f;
    float l;
    if (g < 0.25f) {
      // The average moves an eighth of the way to g, and an eighth of the owed time is added on
      // top. With s_smooth 0.016, no residue and g = 0.024, s_smooth and l become 0.017 and the
      // residue 0.007. Later frames pay that back, so the smoothed line's total follows real time.
      s_smooth = s_smooth + (g - s_smooth) * 0.125f;
      l = s_smooth + s_residue * 0.125f;
      s_residue = s_residue + (g - l);
    } else {
      // A long frame (loading, a breakpoint) is shown as it is and does not
      // drag the smoothed line.
      l = g + s_residue;
      // l has just paid out the whole residue, so nothing is owed.
      s_residue = 0;
    }
    dev->m_prevEndFrame = now;
    float samples[2] = {t, l * 1000.0f};
    GrPerfGraphAddSample(dev->m_frameGraph, samples);
  }
  GrDeviceQueueRecord(dev, GR_QUEUE_DRAW, sizeof(DdiCommand), DDI_CMD_END_FRAME, dev->m_reset);
  // Cleared only once the flag is in the queued record, so each reported reset is passed on once.
  dev->m_reset = false;
  CloseSubFrame(dev);
  // Cleared before the steps, so hooks that query or change settings already run outside the
  // frame.
  dev->m_inFrame = false;
  for (uint32_t step = 0; step < GR_FRAME_STEPS; ++step) {
    // The perf counters close their frame just before the texture counter's step, even when that
    // step has no hook.
    if (step == GR_FRAME_STEP_TEXTURE_COUNTER)
      GrPerfEndFrame();
    if (s_hooks.frameSteps[step])
      s_hooks.frameSteps[step]();
  }
}

uint32_t GrDeviceReset(HGrDevice device) {
  GrDevice *dev = Resolve(device);
  // Work queued before the reset is sent first; the reset itself then bypasses the queues so its
  // result can be returned.
  GrDeviceSubmit(dev);
  DdiCommand cmd = {8, DDI_CMD_RESET, 0};
  uint32_t result = GrExecute(dev->m_interfaceId, (uint32_t)dev->m_id, 8, &cmd);
  ++dev->m_resetCount;
  return result;
}

uint32_t GrDeviceGetResetCount(HGrDevice device) {
  return Resolve(device)->m_resetCount;
}

void GrDevicePresent(HGrDevice device) {
  ++Resolve(device)->m_presentCount;
  GrDeviceEndFrame(device);
}

uint32_t GrDeviceGetFrameCount(HGrDevice device) {
  GrDevice *dev = Resolve(device);
  // Counts presents and resets; frames ended by calling GrDeviceEndFrame directly are not
  // included.
  return dev->m_presentCount + dev->m_resetCount;
}

bool GrDeviceInFrame(HGrDevice device) {
  return Resolve(device)->m_inFrame;
}

bool GrDeviceInSubFrame(HGrDevice device) {
  return Resolve(device)->m_inSubFrame;
}

void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer) {
  ASSERT(texture || useDepthBuffer);
  GrDevice *dev = Resolve(device);
  int32_t textureId = -1;
  if (texture) {
    GrIdObject *texturePtr = TextureIdObject(texture);
    ASSERT(texturePtr);
    // Switching to a texture needs a closed sub-frame. Going back to the default target, with a
    // null texture, is allowed inside one and closes it below.
    ASSERT_MSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
    textureId = texturePtr->m_id;
  }
  ApplyPendingState(dev);
  // Sends what was drawn for the old target before the switch is queued and the old texture's
  // handle is closed.
  GrDeviceSubmit(dev);
  KeepTexture(&dev->m_renderTarget, texture);
  QueueWords(dev, DDI_CMD_RENDER_TARGET, (uint32_t)textureId, {useDepthBuffer ? 1u : 0u});
  // For a texture the sub-frame stays open for drawing into it, so GrDeviceFlush or a return to
  // the default target must come before the next texture target. Without a texture it is closed,
  // and the switch submitted, at once.
  OpenSubFrame(dev);
  if (!texture)
    CloseSubFrame(dev);
}

void GrDeviceSetViewport(HGrDevice device, const GrViewport &viewport) {
  // Coordinates are fractions from 0 to 1. Equal edges pass, so an empty viewport is allowed.
  ASSERT(viewport.x0 >= 0);
  ASSERT(viewport.y0 >= 0);
  ASSERT(viewport.x1 >= viewport.x0);
  ASSERT(viewport.y1 >= viewport.y0);
  ASSERT(viewport.x1 <= 1);
  ASSERT(viewport.y1 <= 1);
  GrDevice *dev = Resolve(device);
  uint32_t inFrame = dev->m_inFrame;
  QueueWords(dev, DDI_CMD_VIEWPORT, FloatBits(viewport.x0),
             {FloatBits(viewport.y0), FloatBits(viewport.x1), FloatBits(viewport.y1), inFrame});
  if (!inFrame)
    dev->m_dirty |= GR_DIRTY_VIEWPORT;
}

void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float *planes) {
  GrDevice *dev = Resolve(device);
  uint32_t inFrame = dev->m_inFrame;
  // 12 bytes of header, 4 for the count and 16 per plane, so two planes make 48 bytes. The
  // in-frame flag takes the header argument here. With count 0, planes is not read and may be
  // null.
  DdiCommand *cmd = GrDeviceQueueRecord(dev, GR_QUEUE_DRAW, 16 + 16 * count, DDI_CMD_CLIP_PLANES,
                                        inFrame);
  DdiPut(cmd, 12, count);
  if (count)
    memcpy((uint8_t *)cmd + 16, planes, 16 * (size_t)count);
  if (!inFrame)
    dev->m_dirty |= GR_DIRTY_CLIP_PLANES;
}

void GrDeviceSetHaze(HGrDevice device, const uint32_t *color, float start, float end) {
  GrDevice *dev = Resolve(device);
  // Edits the top level in place, so levels below keep their values for GrDevicePopHaze. The
  // heights are left alone.
  HazeEntry *top = dev->m_hazeStack.Top();
  top->color = *color;
  top->start = start;
  top->end = end;
  QueueHaze(dev, *top);
}

void GrDeviceSetHazeHeight(HGrDevice device, float lower, float upper) {
  GrDevice *dev = Resolve(device);
  HazeEntry *top = dev->m_hazeStack.Top();
  top->lower = lower;
  top->upper = upper;
  QueueHazeHeight(dev, *top);
}

void GrDevicePushHaze(HGrDevice device) {
  GrDevice *dev = Resolve(device);
  // Copied to a local first, as adding may move the storage Top points into. Nothing is queued,
  // because the haze in effect does not change.
  HazeEntry top = *dev->m_hazeStack.Top();
  dev->m_hazeStack.Add(top);
}

void GrDevicePopHaze(HGrDevice device) {
  GrDevice *dev = Resolve(device);
  ASSERT_MSG(dev->m_hazeStack.Count() > 1, "m_count");
  dev->m_hazeStack.Trunc(dev->m_hazeStack.Count() - 1);
  HazeEntry top = *dev->m_hazeStack.Top();
  // Either half may have changed since the push, so both commands are sent again.
  QueueHaze(dev, top);
  QueueHazeHeight(dev, top);
}

void GrDeviceUseTextures(HGrDevice device, uint32_t count, const HGrTexture *textures) {
  GrDevice *dev = Resolve(device);
  TArray<uint32_t> ids(16);
  for (uint32_t i = 0; i < count; ++i) {
    GrIdObject *texturePtr = TextureIdObject(textures[i]);
    ASSERT(texturePtr);
    ids.Add((uint32_t)texturePtr->m_id);
  }
  // Marks last only until a submit ends, so the submit must follow directly.
  GrIdMarkTexturesInUse((uint32_t)dev->m_id, count, ids.Ptr(), 0xFFFFFFFF, 0);
  GrDeviceSubmit(dev);
}

bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material) {
  GrDevice *devicePtr = GrDeviceFromHandle(device);
  ASSERT(devicePtr);
  bool ready = true;
  GrIdObject *materialPtr = s_hooks.materialGetShader
                                ? s_hooks.materialGetShader(material, &ready)
                                : GrIdFromHandle(material, MATERIAL_KEY, DDI_ID_MATERIAL);
  ASSERT(materialPtr);
  ASSERT_MSG(!devicePtr->InSubFrame(), "!devicePtr->InSubFrame()");
  // A material the hook reports as not ready fails before anything is queued; the caller can try
  // again later.
  if (!ready)
    return false;
  GrDeviceQueueRecord(devicePtr, GR_QUEUE_DRAW, sizeof(DdiCommand), DDI_CMD_SHADER_PREPARE,
                      (uint32_t)materialPtr->m_id);
  return GrDeviceSubmit(devicePtr);
}

//============================================================================
// Window and screen
//============================================================================

void *GrDeviceGetWindow(HGrDevice device) {
  GrDevice *dev = Resolve(device);
  ASSERT_MSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
  ApplyPendingState(dev);
  void *window = nullptr;
  DdiCommand *cmd =
      GrDeviceQueueRecord(dev, GR_QUEUE_DRAW, DDI_GET_WINDOW_BYTES, DDI_CMD_GET_WINDOW, 0);
  // The address of the local takes the header argument's place at offset 8. The back end writes
  // through it during the submit below, so this record must not stay queued after the function
  // returns.
  DdiPut(cmd, 8, &window);
  GrDeviceSubmit(dev);
  return window;
}

void GrDeviceInputMethodCommand(HGrDevice device, uint32_t command, uint32_t value1,
                                uint32_t value2) {
  GrDevice *dev = Resolve(device);
  ASSERT_MSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
  // Submitted at once, so the command does not wait for a frame to end.
  QueueWords(dev, DDI_CMD_IME, command, {value1, value2});
  GrDeviceSubmit(dev);
}

void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const int32_t *hotSpot) {
  GrDevice *dev = Resolve(device);
  int32_t textureId = -1;
  if (texture) {
    GrIdObject *texturePtr = TextureIdObject(texture);
    ASSERT(texturePtr);
    ASSERT_MSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
    textureId = texturePtr->m_id;
    // Settles the device state and sends queued work before the hook brings the texture up to
    // date; the cursor record comes after all of it.
    ApplyPendingState(dev);
    GrDeviceSubmit(dev);
    if (s_hooks.textureMakeCurrent)
      s_hooks.textureMakeCurrent(texture);
  }
  KeepTexture(&dev->m_cursor, texture);
  // Id -1 stands for no texture, and a missing hot spot means 0, 0. The record waits in the queue
  // for the next submit.
  QueueWords(dev, DDI_CMD_CURSOR, (uint32_t)textureId,
             {(uint32_t)(hotSpot ? hotSpot[0] : 0), (uint32_t)(hotSpot ? hotSpot[1] : 0)});
}

void GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture) {
  GrDevice *dev = Resolve(device);
  // Outside a sub-frame, earlier drawing has already been submitted, so the copy picks up finished
  // work.
  ASSERT_MSG(!dev->InSubFrame(), "!ptr->InSubFrame()");
  GrIdObject *texturePtr = TextureIdObject(texture);
  ASSERT(texturePtr);
  GrDeviceQueueRecord(dev, GR_QUEUE_DRAW, sizeof(DdiCommand), DDI_CMD_COPY_BACK_BUFFER,
                      (uint32_t)texturePtr->m_id);
  GrDeviceSubmit(dev);
}

GrDeviceHooks GrDeviceSetHooks(const GrDeviceHooks &hooks) {
  // Replaces the whole table, not single entries, and returns the old one so a caller can put it
  // back or chain to it.
  GrDeviceHooks prev = s_hooks;
  s_hooks = hooks;
  return prev;
}
