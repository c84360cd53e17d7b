// The graphics core's side of the back-end interface: driver id objects and
// the per-device reference sets, command records and their queues, the
// back-end entry, and the 44-slot core callback table the back end receives
// with the device-creation record.
//
// Back ends (the Direct3D 9 driver, the recording back end of the tests)
// include this header; callers of the graphics core use the module headers
// (grdev.h, grperf.h, ...).
//
// Threads: everything here runs on the thread of the interactive event
// context, except that the id managers lock their own tables and reference
// counts change by interlocked operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/rtl/handle.h"

struct GrMatrix;
struct GrDevice;

//============================================================================
// Driver id objects
//============================================================================

// Id types. An object's id is unique within its type; records and callbacks
// name objects by (type, id), never by address.
enum : uint32_t {
  DDI_ID_COLLAGE = 0,          // texture set of a material, shared by value
  DDI_ID_DEVICE = 1,
  DDI_ID_DYNAMIC = 2,          // dynamic geometry and the effects built on it
  DDI_ID_SNAPSHOT = 3,         // transform snapshot
  DDI_ID_GEOSET = 4,
  DDI_ID_MODEL = 5,
  DDI_ID_PERF_GRAPH = 6,
  DDI_ID_MATERIAL = 7,
  DDI_ID_PIXEL_PROGRAM = 8,
  DDI_ID_VERTEX_PROGRAM = 9,
  DDI_ID_TEXTURE = 10,         // texture data, 2D and cube
  DDI_IDS = 11,                // the type of an object without an id
};
constexpr int32_t DDI_INVALID_ID = -1;

// The base of every object a back end may mirror. The count is the handle
// base's; it must be 0 when the object goes.
class GrIdObject : public CRefObject {
public:
  // Takes an id of `type` at once.
  explicit GrIdObject(uint32_t type);
  // No id until GrIdObjectAssign (objects shared by value take theirs after
  // de-duplication).
  GrIdObject();
  ~GrIdObject() override;

  int32_t m_id = DDI_INVALID_ID;
  uint32_t m_type = DDI_IDS;
};

// Gives an object built without a type its id.
void GrIdObjectAssign(GrIdObject *object, uint32_t type);
// Drops the object's id early (the destructor does it otherwise): every
// device that holds the id is sent a release record.
void GrIdObjectRelease(GrIdObject *object);

// Driver side: the live object of (type, id). An empty slot is logged and
// asserted, as is an object of another type.
GrIdObject *GrIdGet(uint32_t type, uint32_t id);
// True when id names a live object of the type (no assertion).
bool GrIdIsValid(uint32_t type, uint32_t id);
// Caller side: the object of a handle with the kind's access key; a null
// object or one of another type is logged and asserted.
GrIdObject *GrIdFromHandle(HHandle handle, uint32_t accessKey, uint32_t type);

template <class T>
T *GrIdGetAs(uint32_t type, uint32_t id) {
  return static_cast<T *>(GrIdGet(type, id));
}
template <class T>
T *GrIdFromHandleAs(HHandle handle, uint32_t accessKey, uint32_t type) {
  return static_cast<T *>(GrIdFromHandle(handle, accessKey, type));
}

//============================================================================
// Device reference sets (unit grid)
//============================================================================

// Core callback: the driver of `deviceId` now holds an object for (type,
// id); releasing that id will send it command DDI_CMD_RELEASE. Returns the
// type's bit words of the device.
const uint32_t *DdiIdAddDeviceRef(uint32_t deviceId, uint32_t type, uint32_t id);
// Queues DDI_CMD_RELEASE on queue 0 of every device, highest id first, that
// holds (type, id), and clears their bits.
void GrIdReleaseDeviceRefs(uint32_t type, uint32_t id);
// The device is gone: empties its record (the record itself stays).
void GrIdFreeDeviceRefs(uint32_t deviceId);
// Marks textures used since the last flush. Below 32 entries only those
// whose bit in mask is set are taken; ids of all ones are skipped.
void GrIdMarkTexturesInUse(uint32_t deviceId, uint32_t count, const uint32_t *ids, uint32_t mask,
                           float depth);
// Queues DDI_CMD_TEXTURE_USE on queue 1 once the device's set has words.
void GrIdQueueTexturesInUse(uint32_t deviceId);
// Queues DDI_CMD_TEXTURE_REFRESH on queue 1 of every device that holds the
// texture.
void GrIdQueueTextureRefresh(uint32_t textureId, const uint32_t rect[4]);
void GrIdClearTexturesInUse(uint32_t deviceId);
// The textures-in-use words and the count of bits set since the last clear.
const uint32_t *GrIdGetTexturesInUse(uint32_t deviceId, uint32_t *words, uint32_t *newCount);

//============================================================================
// Command records
//============================================================================

enum : uint32_t {
  DDI_CMD_CLEAR = 0,
  DDI_CMD_CLIP_PLANES = 1,
  DDI_CMD_DESTROY_WINDOW = 2,
  DDI_CMD_COPY_BACK_BUFFER = 3,
  DDI_CMD_CURSOR = 4,
  DDI_CMD_DESTROY = 5,
  DDI_CMD_DISABLE_CAPS = 6,
  DDI_CMD_GET_INFO = 7,
  DDI_CMD_GET_WINDOW = 8,
  DDI_CMD_HAZE = 9,
  DDI_CMD_HAZE_HEIGHT = 10,
  DDI_CMD_IME = 11,
  DDI_CMD_CREATE = 12,
  DDI_CMD_RESET = 13,
  DDI_CMD_PERF_HUD = 14,
  DDI_CMD_END_FRAME = 15,
  DDI_CMD_CAPTURE = 16,
  DDI_CMD_UPDATE = 17,
  DDI_CMD_RENDER_TARGET = 18,
  DDI_CMD_VIEWPORT = 20,
  DDI_CMD_DRAW_BATCH = 21,
  DDI_CMD_BATCH_COLLAGE = 22,
  DDI_CMD_BATCH_DRAW_DYNAMIC = 23,
  DDI_CMD_BATCH_DRAW_GEOSET = 24,
  DDI_CMD_BATCH_SHADER = 25,
  DDI_CMD_ENUM_ADAPTER = 26,
  DDI_CMD_ENUM_MODE = 27,
  DDI_CMD_RELEASE = 28,
  DDI_CMD_LIGHT = 29,
  DDI_CMD_PERF_SAMPLE = 30,
  DDI_CMD_SHADER_PREPARE = 32,
  DDI_CMD_TEXTURE_USE = 33,
  DDI_CMD_TEXTURE_REFRESH = 34,
  DDI_CMDS = 35,
};

// Result codes; the core tests only zero against non-zero.
enum : uint32_t {
  DDI_RESULT_OK = 0,
  DDI_RESULT_UPDATE_FAILED = 1,
  DDI_RESULT_DEVICE_LOST = 2,
  DDI_RESULT_UPDATE_NEEDED = 3,
  DDI_RESULT_NO_DEVICE = 4,
  DDI_RESULT_NO_DIRECT3D = 5,
  DDI_RESULT_OUT_OF_RANGE = 6,
  DDI_RESULT_FAILED = 7,
  DDI_RESULT_OUT_OF_VIDEO_MEMORY = 8,
  DDI_RESULT_ERROR = 9,
};

// A record in a queue: the header; the payload follows at offset 12. Records
// lie back to back, each a multiple of 4 bytes long, so a reader advances by
// each record's byte count (by the batch total after DDI_CMD_DRAW_BATCH).
// Records never leave the process: address fields hold process addresses
// of the platform's width, and the fields after them move accordingly. As
// records are only 4-aligned, address fields go through DdiGet/DdiPut.
struct DdiCommand {
  uint32_t bytes;  // the whole record, header included
  uint32_t cmd;
  uint32_t arg;
};
static_assert(sizeof(DdiCommand) == 12);

template <class T>
inline void DdiPut(void *record, size_t offset, T value) {
  memcpy((char *)record + offset, &value, sizeof value);
}
template <class T>
inline T DdiGet(const void *record, size_t offset) {
  T value;
  memcpy(&value, (const char *)record + offset, sizeof value);
  return value;
}

// Layouts of the records with address fields (offsets from the record's
// start).
constexpr uint32_t DDI_PTR = sizeof(void *);
// DDI_CMD_CREATE: arg adapter index; 12 the core callback table.
constexpr uint32_t DDI_CREATE_BYTES = 12 + DDI_PTR;
// DDI_CMD_GET_WINDOW: 8 the address of the window variable.
constexpr uint32_t DDI_GET_WINDOW_BYTES = 8 + DDI_PTR;
// DDI_CMD_GET_INFO: 8 the address of a word set to 1 when the adapter
// answers capability queries; then the name buffer's length in characters
// and its address (the vendor name).
constexpr uint32_t DDI_GET_INFO_AVAILABLE = 8;
constexpr uint32_t DDI_GET_INFO_CHARS = 8 + DDI_PTR;
constexpr uint32_t DDI_GET_INFO_NAME = DDI_GET_INFO_CHARS + 4;
constexpr uint32_t DDI_GET_INFO_BYTES = DDI_GET_INFO_NAME + DDI_PTR;
// DDI_CMD_CAPTURE: 8 the capture callback; then destination format, width
// and height; then the destination pixels.
constexpr uint32_t DDI_CAPTURE_FORMAT = 8 + DDI_PTR;
constexpr uint32_t DDI_CAPTURE_DIMS = DDI_CAPTURE_FORMAT + 4;
constexpr uint32_t DDI_CAPTURE_BITS = DDI_CAPTURE_DIMS + 8;
constexpr uint32_t DDI_CAPTURE_BYTES = DDI_CAPTURE_BITS + DDI_PTR;
// DDI_CMD_ENUM_ADAPTER: arg adapter; 12 buffer length in characters; then
// the addresses of the name buffer, the capability bits and a further value.
constexpr uint32_t DDI_ENUM_ADAPTER_NAME = 16;
constexpr uint32_t DDI_ENUM_ADAPTER_CAPS = DDI_ENUM_ADAPTER_NAME + DDI_PTR;
constexpr uint32_t DDI_ENUM_ADAPTER_VALUE = DDI_ENUM_ADAPTER_CAPS + DDI_PTR;
constexpr uint32_t DDI_ENUM_ADAPTER_BYTES = DDI_ENUM_ADAPTER_VALUE + DDI_PTR;
// DDI_CMD_ENUM_MODE: arg adapter; 12 mode index; then the addresses of
// width, height, colour bits and refresh rate.
constexpr uint32_t DDI_ENUM_MODE_OUTS = 16;
constexpr uint32_t DDI_ENUM_MODE_BYTES = DDI_ENUM_MODE_OUTS + 4 * DDI_PTR;
// DDI_CMD_DRAW_BATCH: arg the ambient colour; 12 the batch's total bytes,
// header and inner records included. Inner records: shader and collage
// changes {bytes, cmd, id, flags or nearest depth}, and draws: 8 model id,
// 12 submodel index, 16 dynamic or geoset id, 20 snapshot id, 24 material
// flags, 28 colour, 32 order key, 36 light slot mask, then the address and
// count of the submodel's shader constants.
constexpr uint32_t DDI_BATCH_HEADER_BYTES = 16;
constexpr uint32_t DDI_BATCH_CHANGE_BYTES = 16;
constexpr uint32_t DDI_DRAW_CONSTS = 40;
constexpr uint32_t DDI_DRAW_CONST_COUNT = DDI_DRAW_CONSTS + DDI_PTR;
constexpr uint32_t DDI_DRAW_BYTES = DDI_DRAW_CONST_COUNT + 4;
// DDI_CMD_PERF_SAMPLE: arg graph id; 12 the samples themselves, one float
// per series, copied when the sample is taken (the series count is
// (bytes - 12) / 4).

// The core's capture callback: converts (or, for a null source, clears) the
// back buffer into the capture's destination.
typedef void (*DdiCaptureProc)(void *destBits, uint32_t destFormat, const uint32_t *destDims,
                               const void *sourceBits, uint32_t sourceFormat,
                               const uint32_t *sourceDims, uint32_t sourcePitch);

//============================================================================
// Queues and the back-end entry
//============================================================================

constexpr uint32_t GR_QUEUES = 3;
enum : uint32_t {
  GR_QUEUE_RELEASE = 0,  // id releases
  GR_QUEUE_RESOURCE = 1, // texture use, texture refresh, overlay switch
  GR_QUEUE_DRAW = 2,     // everything else
};

// Interface ids. 3 is the answer "no device" of GrDeviceGetInterface.
enum : uint32_t {
  GR_INTERFACE_DX9 = 1,
  GR_INTERFACE_NULL = 2,
  GR_INTERFACE_NONE = 3,
  GR_INTERFACE_RECORDING = 4,  // a back end installed by tests
};

// A back end's entry: runs `bytes` bytes of records for the device and
// returns the last record's result.
typedef uint32_t (*DdiExecuteProc)(uint32_t deviceId, uint32_t bytes, const void *records);

// The null back end: refuses everything with DDI_RESULT_FAILED.
uint32_t IDxNullDdiExecute(uint32_t deviceId, uint32_t bytes, const void *records);

// Installs the entry of interface GR_INTERFACE_DX9 or GR_INTERFACE_RECORDING
// (null removes it) and returns the previous one. Back ends install
// themselves at start-up; an interface without an entry answers
// DDI_RESULT_NO_DIRECT3D.
DdiExecuteProc GrSetInterfaceEntry(uint32_t interfaceId, DdiExecuteProc proc);
// Hands records to the back end of the interface; any other interface id
// is a fatal assertion.
uint32_t GrExecute(uint32_t interfaceId, uint32_t deviceId, uint32_t bytes, const void *records);

// A new record of `bytes` at the end of the queue, its byte count stored.
// While that queue is being handed over the record joins the next queue.
// The address holds until anything else is queued on the device.
void *GrDeviceQueueCommand(GrDevice *device, uint32_t queue, uint32_t bytes);
void *GrDeviceQueueCommandById(uint32_t deviceId, uint32_t queue, uint32_t bytes);
// Queues a record with its command and first argument stored; the caller
// writes the payload.
DdiCommand *GrDeviceQueueRecord(GrDevice *device, uint32_t queue, uint32_t bytes, uint32_t cmd,
                                uint32_t arg);
// Hands queues 0, 1 and 2 to the back end; true when the last queue that
// held records was accepted, and when none held any.
bool GrDeviceSubmit(GrDevice *device);

//============================================================================
// Core callback table
//============================================================================

// The slots, in the order the back end reads them. The table is
// constant-initialised in grint.cpp from the units' own functions, so that it
// is whole before main; a unit may also fill a slot through
// GrCoreCallbacksEdit from a static initialiser (grdev does). The units:
//   grdev:   2 to 9          grperf:  20 to 22       grid: 18
//   grfvf:   14, 15          grgeo:   16, 17          grtrans: 38 to 43
//   grdyn:   10 to 13        grtex:   30, 34 to 37   grtex2d: 31, 32
//   later units: 0, 19, 23 to 29, 33 (materials, models, shader
//   constants, cube textures).
// Slot 1 does nothing. Results handed out by address stay valid until the
// same callback runs again.
struct DdiCoreCallbacks {
  // 0: the collage's texture count and device texture ids.
  uint32_t (*collageGetTextures)(uint32_t collageId, const uint32_t **textureIds);
  // 1
  void (*trace)();
  // 2 to 9: the device
  void (*deviceGetShaderConsts)(uint32_t deviceId, uint32_t *count, const uint32_t **consts);
  uint32_t (*deviceGetMetric)(uint32_t deviceId, uint32_t metric, uint32_t *value);
  uint32_t (*deviceGetMode)(uint32_t deviceId, uint32_t *mode);
  void *(*deviceGetParentWindow)(uint32_t deviceId);
  const char *(*deviceGetTitle)(uint32_t deviceId);
  void (*deviceSetMetric)(uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value,
                          uint32_t markDirty);
  void (*deviceSetMode)(uint32_t deviceId, uint32_t mode, uint32_t markDirty);
  void (*deviceNotifyReset)(uint32_t deviceId);
  // 10 to 13: dynamic geometry. The fill writes exactly the counts the
  // other three slots answered; the snapshot gives the view matrix.
  uint32_t (*dynamicGetFvf)(uint32_t dynamicId);
  uint32_t (*dynamicGetIndexCount)(uint32_t dynamicId);
  uint32_t (*dynamicGetVertexCount)(uint32_t dynamicId);
  void (*dynamicFill)(uint32_t vertexCount, void *vertices, uint32_t vertexFvf,
                      uint32_t indexCount, uint16_t *indices, uint32_t dynamicId,
                      uint32_t snapshotId, const GrMatrix *objectMatrices, uint32_t *transformed,
                      uint32_t drawFlags);
  // 14, 15: vertex formats
  void (*fvfPlaneDistances)(float *out, const void *vertices, uint32_t vertexFvf, uint32_t count,
                            const float (*planes)[4]);
  void (*fvfConvert)(void *dest, uint32_t destFvf, const void *source, uint32_t sourceFvf,
                     uint32_t count, const GrMatrix *matrices);
  // 16, 17: geosets
  void (*geosetGetIndices)(uint32_t geosetId, uint32_t *indexCount, const uint16_t **indices,
                           uint32_t *vertexCount);
  void (*geosetGetVertices)(uint32_t geosetId, uint32_t *vertexCount, const void **vertices,
                            uint32_t *vertexFvf);
  // 18: id tracking
  const uint32_t *(*idAddDeviceRef)(uint32_t deviceId, uint32_t type, uint32_t id);
  // 19: models
  uint32_t (*modelGetDebugId)(uint32_t modelId);
  // 20 to 22: performance
  void (*perfAddCounter)(uint32_t counter, uint32_t amount);
  void (*perfGraphGet)(uint32_t graphId, const char16_t **title, uint32_t *seriesCount,
                       const char16_t *const **seriesNames, const uint32_t **seriesColors,
                       float *range, uint32_t *toggleCount, const char16_t *const **toggleNames,
                       uint32_t *toggleState);
  void (*perfGraphSetToggles)(uint32_t graphId, uint32_t state);
  // 23 to 29: materials and shader constants
  uint32_t (*shaderGetPass)(uint32_t shaderId, uint32_t pass, uint32_t *stageCounts,
                            uint32_t *stages, uint32_t *materialFlags, uint32_t *lastPass);
  uint32_t (*shaderConstRegister)(const char *name, uint32_t length);
  const void *(*shaderConstLookup)(uint32_t constId);
  const void *(*shaderGetBinary)(uint32_t shaderId, uint32_t fourCC, uint32_t *materialFlags,
                                 uint32_t *transformCount, const uint32_t **transforms);
  const void *(*pixelProgramGet)(uint32_t programId, uint32_t *bytes, uint32_t *constCount,
                                 const void **consts);
  const void *(*vertexProgramGet)(uint32_t programId, uint32_t *bytes, uint32_t *constCount,
                                  const void **consts);
  uint32_t (*shaderIsBinary)(uint32_t shaderId);
  // 30 to 37: textures
  uint32_t (*textureDiscardBits)(uint32_t textureId);
  void (*textureBlt)(uint32_t textureId, void *destBits, uint32_t destFormat, uint32_t pitch,
                     uint32_t level);
  void (*textureBltRect)(uint32_t textureId, void *const *destBits, uint32_t destFormat,
                         const uint32_t *destPos, const uint32_t *dims, const uint32_t *pitches,
                         const uint32_t *sourceRect, uint32_t levels);
  void (*textureCubeBlt)(uint32_t textureId, uint32_t face, void *destBits, uint32_t destFormat,
                         uint32_t pitch, uint32_t level);
  void (*textureGetDesc)(uint32_t textureId, uint32_t *dims, uint32_t *levels, uint32_t *flags);
  uint32_t (*textureGetFormat)(uint32_t textureId, uint32_t fallbackStep, uint32_t *format,
                               uint32_t *bitsPerPixel);
  uint32_t (*textureGetType)(uint32_t textureId);
  uint32_t (*textureIsLive)(uint32_t textureId);
  // 38 to 43: transforms. 4x4 matrices are 16 floats in row-vector form.
  void (*transformGetCamera)(uint32_t snapshotId, float *view, float *projection, float *eye);
  void (*transformGetDepthRows)(uint32_t snapshotId, uint32_t modelId, uint32_t submodel,
                                const float **rows);
  uint32_t (*transformGetModelMatrices)(uint32_t modelId, uint32_t submodel,
                                        const GrMatrix **matrices);
  void (*transformGetModel4x4)(uint32_t modelId, uint32_t submodel, uint32_t *count,
                               const float **matrices);
  void (*transformGetPerturb)(uint32_t modelId, uint32_t count, const uint32_t *indexWords,
                              float *perturb);
  void (*transformGetTexture)(uint32_t modelId, uint32_t count, const uint32_t *indexWords,
                              uint32_t flags3d, float *matrices);
};
constexpr uint32_t DDI_CORE_CALLBACKS = 44;
static_assert(sizeof(DdiCoreCallbacks) == DDI_CORE_CALLBACKS * sizeof(void (*)()));

// The one table the core hands to back ends. Units fill their slots from
// static initialisers through the editable view; the table is constant-
// initialised, so fills in any initialiser order land.
const DdiCoreCallbacks *GrCoreCallbacks();
DdiCoreCallbacks *GrCoreCallbacksEdit();
