// The recording device's configuration, call log, scripted failures, object
// registry and library lookup, and its Direct3D object.
#include "platform/d3d9/d3d9rec.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9rec_internal.h"

// The recording Direct3D 9 device's shared state and its entry object live here, behind one lock.
// Configuration calls fill a single global record with adapters, scripted failures and switches.
// The library functions hand out a creation procedure, which yields an IDirect3D9 object that
// answers from that record. Methods of that object build a RecCall, which gathers the call's text,
// may supply a scripted result and finally appends a line to the log. A registry maps live objects
// to ids, so log lines can name them. The Rec functions that take no lock of their own expect the
// caller to hold it already.
constinit CCritSect g_recLock;

namespace {

// Identity is kept beside the object, keyed by its address, so looking up an id or a kind never
// dereferences the pointer.
struct ObjectInfo {
  uint32_t id;
  REC_KIND kind;
  // 0 for an object that belongs to no device, as the Direct3D object registers itself.
  uint32_t device;
  D3DPOOL pool;
};

// One entry per method: D3dRecFail overwrites an existing entry for the same name, and
// RecCall::Scripted stops at the first match.
struct Failure {
  std::string method;
  HRESULT result;
  // Calls still to be let through before the failure starts; it counts down in place.
  uint32_t skip;
  uint32_t count;  // 0: every later call
};

// Everything below is guarded by g_recLock. The state is built on first use
// and never destroyed, so that objects released at exit still find it.
struct RecGlobals {
  // A flag rather than a test for an empty list, so that a caller may set zero adapters without
  // G() putting the default back.
  bool configured = false;
  std::vector<D3dRecAdapter> adapters;
  bool libraryPresent = true;
  bool installed = false;  // by D3dRecReset: the library hands out this device
  bool diagnostic = true;
  bool directDraw = true;
  // Loads not yet matched by a free, not a running total.
  uint32_t libraryLoads = 0;
  std::vector<Failure> failures;
  D3dRecShaderCheck shaderCheck = nullptr;
  void *shaderCheckUser = nullptr;
  std::vector<std::string> log;
  // Holds raw addresses and owns nothing, so an entry has to be erased when its object goes away.
  std::unordered_map<ID3D9Unknown *, ObjectInfo> objects;
  // Starts at 1 because RecIdOf uses 0 for "no such object".
  uint32_t nextId = 1;
};

// Takes no lock itself: call it with g_recLock held, since the first call fills in the default
// adapter. Setters also come through here, so that default is in place before their own value
// replaces it.
RecGlobals &G() {
  static RecGlobals *globals = new RecGlobals;
  if (!globals->configured) {
    globals->configured = true;
    globals->adapters.assign(1, D3dRecDefaultAdapter());
  }
  return *globals;
}

// Truncates to fit and always terminates. With a capacity of 8, "recording.drv" becomes "recordi"
// plus the zero. The capacity must be at least 1, because capacity - 1 is unsigned and would wrap
// at 0.
void CopyBounded(char *dest, size_t capacity, const std::string &source) {
  size_t n = source.size() < capacity - 1 ? source.size() : capacity - 1;
  memcpy(dest, source.data(), n);
  dest[n] = 0;
}

// True only if the index is in range and the adapter offers that device type. Any type other than
// HAL or REF is refused. Callers that must tell a bad index from a missing type test the index
// first.
bool ValidAdapter(uint32_t adapter, D3DDEVTYPE type) {
  if (adapter >= G().adapters.size())
    return false;
  const D3dRecAdapter &a = G().adapters[adapter];
  return (type == D3DDEVTYPE_HAL && a.hasHal) || (type == D3DDEVTYPE_REF && a.hasRef);
}

template <class T>
bool Contains(const std::vector<T> &list, T value) {
  for (const T &item : list)
    if (item == value)
      return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Configuration

D3dRecAdapter D3dRecDefaultAdapter() {
  // Starts from empty values, so whatever isn't assigned below keeps its default.
  D3dRecAdapter a = {};
  a.description = "Recording Display Adapter";
  a.driver = "recording.drv";
  a.deviceName = "\\\\.\\DISPLAY1";
  a.vendorId = 0x1AF4;
  a.deviceId = 0x0001;
  // Four 16-bit fields, highest first, as Direct3D packs a driver version: this one reads
  // 6.14.10.1000.
  a.driverVersion = uint64_t(6) << 48 | uint64_t(14) << 32 | uint64_t(10) << 16 | 1000;
  a.hasHal = true;
  a.hasRef = false;
  D3DCAPS9 &c = a.caps;
  c.DeviceType = D3DDEVTYPE_HAL;
  c.Caps2 = D3DCAPS2_FULLSCREENGAMMA;
  c.DevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
  // POW2 together with NONPOW2CONDITIONAL means that sizes which aren't powers of two work only
  // under restrictions, such as clamped addressing and no mipmaps.
  c.TextureCaps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL |
                  D3DPTEXTURECAPS_CUBEMAP;
  c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                        D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                        D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                        D3DPTFILTERCAPS_MAGFLINEAR;
  c.CubeTextureFilterCaps = c.TextureFilterCaps;
  c.MaxAnisotropy = 16;
  c.TextureOpCaps = D3DTEXOPCAPS_BUMPENVMAP;
  c.MaxTextureBlendStages = 8;
  c.MaxSimultaneousTextures = 8;
  c.MaxUserClipPlanes = 6;
  c.VertexShaderVersion = D3DVS_VERSION(1, 1);
  c.MaxVertexShaderConst = 256;
  c.PixelShaderVersion = D3DPS_VERSION(2, 0);
  a.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
  // Each size goes in once per format, giving eight modes, four for each format. Their order
  // matters, because EnumAdapterModes indexes them as they stand here. Only the first element
  // spells out std::pair; the later braces convert to it.
  for (auto [w, h] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}, {1280u, 1024u}}) {
    a.modes.push_back({w, h, 60, D3DFMT_X8R8G8B8});
    a.modes.push_back({w, h, 60, D3DFMT_R5G6B5});
  }
  a.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5,
                      D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A8L8,     D3DFMT_L8,
                      D3DFMT_A8,       D3DFMT_V8U8,     D3DFMT_R32F,     D3DFMT_DXT1,
                      D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5};
  a.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
  a.depthFormats = {D3DFMT_D24S8, D3DFMT_D16};
  // Every target pairs with every depth format, 3 x 2 = 6 matches. CheckDepthStencilMatch accepts
  // only listed pairs, so a new format in either list is covered only if it is added above this
  // loop.
  for (D3DFORMAT rt : a.renderTargetFormats)
    for (D3DFORMAT ds : a.depthFormats)
      a.depthMatches.push_back({rt, ds});
  // In bytes: 256 << 20 is 268435456, which D3d9DiagDisplayMemory prints as "256.0 MB".
  a.videoMemory = uint64_t(256) << 20;
  return a;
}

// Replaces the whole list with copies, which also ends any reference obtained through RecAdapters.
// A count of 0 leaves no adapters, and calls that take an adapter index then find it out of range.
void D3dRecSetAdapters(const D3dRecAdapter *adapters, uint32_t count) {
  RecLock lock;
  G().adapters.assign(adapters, adapters + count);
}

void D3dRecSetLibraryPresent(bool present) {
  RecLock lock;
  G().libraryPresent = present;
}

// Switches the two memory queries separately: the first flag governs D3d9DiagDisplayMemory, the
// second D3d9LocalVideoMemory. Both matter only once D3dRecReset has installed the device.
void D3dRecSetVideoMemorySources(bool diagnostic, bool directDraw) {
  RecLock lock;
  G().diagnostic = diagnostic;
  G().directDraw = directDraw;
}

// Returns the configuration to its defaults and installs the recording device for the rest of the
// process, as nothing sets the flag back. Registered objects, the next id and the count of library
// loads are kept, since objects and handles from before the reset may still be in use.
void D3dRecReset() {
  RecLock lock;
  RecGlobals &g = G();
  g.adapters.assign(1, D3dRecDefaultAdapter());
  g.installed = true;
  g.libraryPresent = true;
  g.diagnostic = g.directDraw = true;
  g.failures.clear();
  g.shaderCheck = nullptr;
  g.shaderCheckUser = nullptr;
  g.log.clear();
}

// Hands out a reference into the guarded state without locking: hold g_recLock for as long as it
// is used.
const std::vector<D3dRecAdapter> &RecAdapters() { return G().adapters; }

// ---------------------------------------------------------------------------
// Scripted failures

void D3dRecFail(const char *method, HRESULT result, uint32_t skip, uint32_t count) {
  RecLock lock;
  std::vector<Failure> &failures = G().failures;
  for (Failure &f : failures) {
    if (f.method == method) {
      f = {method, result, skip, count};
      return;
    }
  }
  failures.push_back({method, result, skip, count});
}

// The device must be one that RecDeviceOf recognises; unlike D3dRecGetState, this asserts instead
// of reporting failure.
void D3dRecSetLoss(IDirect3DDevice9 *device, D3DREC_LOSS loss) {
  RecLock lock;
  RecDevice *rec = RecDeviceOf(device);
  ASSERT(rec);
  RecDeviceSetLoss(rec, loss);
}

void D3dRecSetVertexShaderCheck(D3dRecShaderCheck check, void *user) {
  RecLock lock;
  G().shaderCheck = check;
  G().shaderCheckUser = user;
}

// With no check installed every shader passes. The callback runs under whatever lock the caller
// holds, so it runs inside the recording device's critical section when called as the locking rule
// demands.
HRESULT RecCheckShader(const uint32_t *tokens, uint32_t count) {
  if (!G().shaderCheck)
    return D3D_OK;
  return G().shaderCheck(tokens, count, G().shaderCheckUser);
}

// ---------------------------------------------------------------------------
// Call log

RecCall::RecCall(const char *method) : m_method(method), m_text(method) { m_text += '('; }

// Each argument method calls this exactly once, before its own text, so a compound value such as a
// rectangle counts as one argument.
void RecCall::Separate() {
  if (!m_first)
    m_text += ", ";
  m_first = false;
}

RecCall &RecCall::U(uint64_t value) {
  Separate();
  m_text += std::to_string(value);
  return *this;
}

RecCall &RecCall::I(int64_t value) {
  Separate();
  m_text += std::to_string(value);
  return *this;
}

// %g keeps six significant digits and drops trailing zeros: 1.0 is logged as "1" and a third as
// "0.333333". Values that differ only beyond that give the same log text.
RecCall &RecCall::F(double value) {
  Separate();
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  m_text += text;
  return *this;
}

// Logs an id such as "#3" rather than an address, so the text doesn't vary with memory layout. An
// object that isn't registered has id 0 and reads "null", just as a null pointer does.
RecCall &RecCall::Obj(ID3D9Unknown *object) {
  Separate();
  uint32_t id = RecIdOf(object);
  m_text += id ? "#" + std::to_string(id) : std::string("null");
  return *this;
}

RecCall &RecCall::Rect(const WinRect *rect) {
  Separate();
  if (!rect) {
    m_text += "null";
    return *this;
  }
  m_text += "{" + std::to_string(rect->left) + ", " + std::to_string(rect->top) + ", " +
            std::to_string(rect->right) + ", " + std::to_string(rect->bottom) + "}";
  return *this;
}

// The inner commas are written here and not by Separate, which deals only with whole arguments.
// Two values come out as "{1, 0.5}", and a count of 0 as "{}".
RecCall &RecCall::Floats(const float *values, uint32_t count) {
  Separate();
  if (!values) {
    m_text += "null";
    return *this;
  }
  m_text += '{';
  for (uint32_t i = 0; i < count; i++) {
    char text[32];
    snprintf(text, sizeof text, i ? ", %g" : "%g", double(values[i]));
    m_text += text;
  }
  m_text += '}';
  return *this;
}

RecCall &RecCall::Raw(const std::string &text) {
  Separate();
  m_text += text;
  return *this;
}

// Returns the scripted result for this method, or D3D_OK to let the call go on. Each use moves the
// script forward, so a method should ask once per call. Callers test for non-zero, so a scripted
// success code other than D3D_OK also ends the call early.
HRESULT RecCall::Scripted() {
  std::vector<Failure> &failures = G().failures;
  for (size_t i = 0; i < failures.size(); i++) {
    Failure &f = failures[i];
    if (f.method != m_method)
      continue;
    if (f.skip) {
      f.skip--;
      return D3D_OK;
    }
    // Copied first, because the erase below destroys the entry that f refers to.
    HRESULT result = f.result;
    // A count of 0 stops at the first test and is never decremented, so that entry stays for good.
    // A count of 1 drops to 0 here and the entry goes.
    if (f.count && !--f.count)
      failures.erase(failures.begin() + std::ptrdiff_t(i));
    return result;
  }
  return D3D_OK;
}

// Closes the line, logs it and passes the result through, so that callers can return it directly.
// A failure adds its code, as in " -> 0x8876086C"; a success that made an object adds " = #" and
// its id, so the object must be registered by then. The text is moved into the log, so call this
// last and only once.
HRESULT RecCall::Done(HRESULT result, ID3D9Unknown *made) {
  m_text += ')';
  if (FAILED(result)) {
    char text[24];
    snprintf(text, sizeof text, " -> 0x%08X", uint32_t(result));
    m_text += text;
  } else if (made) {
    m_text += " = #" + std::to_string(RecIdOf(made));
  }
  G().log.push_back(std::move(m_text));
  return result;
}

// For calls with no HRESULT to report; the line ends at the bracket.
void RecCall::Done() {
  m_text += ')';
  G().log.push_back(std::move(m_text));
}

// Returns a copy, which the caller can read after the lock is released while other calls go on
// logging.
std::vector<std::string> D3dRecCalls() {
  RecLock lock;
  return G().log;
}

void D3dRecClearCalls() {
  RecLock lock;
  G().log.clear();
}

// ---------------------------------------------------------------------------
// Registry

uint32_t RecRegister(ID3D9Unknown *object, REC_KIND kind, uint32_t device, D3DPOOL pool) {
  RecGlobals &g = G();
  uint32_t id = g.nextId++;
  g.objects[object] = {id, kind, device, pool};
  return id;
}

// Erasing an address that isn't registered does nothing.
void RecUnregister(ID3D9Unknown *object) { G().objects.erase(object); }

// Gives 0 both for null and for an address that isn't registered.
uint32_t RecIdOf(ID3D9Unknown *object) {
  if (!object)
    return 0;
  auto it = G().objects.find(object);
  return it == G().objects.end() ? 0 : it->second.id;
}

bool RecIsKind(ID3D9Unknown *object, REC_KIND kind) {
  auto it = G().objects.find(object);
  return it != G().objects.end() && it->second.kind == kind;
}

uint32_t RecDefaultPoolObjects(uint32_t device) {
  uint32_t count = 0;
  for (auto &[object, info] : G().objects) {
    // The pool alone isn't enough: the Direct3D object is also registered under D3DPOOL_DEFAULT,
    // though it is no resource. A new resource kind must be added here to be counted.
    bool resource = info.kind == REC_KIND_TEXTURE || info.kind == REC_KIND_CUBE ||
                    info.kind == REC_KIND_SURFACE || info.kind == REC_KIND_VERTEX_BUFFER ||
                    info.kind == REC_KIND_INDEX_BUFFER;
    if (resource && info.device == device && info.pool == D3DPOOL_DEFAULT)
      count++;
  }
  return count;
}

uint32_t D3dRecObjectId(ID3D9Unknown *object) {
  RecLock lock;
  return RecIdOf(object);
}

// Counts registered objects of all kinds, devices or not, including those made before the last
// D3dRecReset.
uint32_t D3dRecLiveObjects() {
  RecLock lock;
  return uint32_t(G().objects.size());
}

uint32_t D3dRecLibraryLoads() {
  RecLock lock;
  return G().libraryLoads;
}

// Leaves the state untouched and returns false when the device isn't a recording one.
bool D3dRecGetState(IDirect3DDevice9 *device, D3dRecState *state) {
  RecLock lock;
  RecDevice *rec = RecDeviceOf(device);
  if (!rec)
    return false;
  RecDeviceGetState(rec, state);
  return true;
}

// ---------------------------------------------------------------------------
// Library

struct D3d9LibraryRec {
  int unused;
};
// Only its address matters: it is the one handle that D3d9LibraryLoad gives out and the other
// library functions compare against.
static D3d9LibraryRec s_library;

D3d9Library D3d9LibraryLoad(const char *name) {
  RecLock lock;
  // The name is compared without regard to case, but it must be the bare file name; one with a
  // directory in front is refused.
  if (!G().libraryPresent || !name || strcasecmp(name, "d3d9.dll") != 0)
    return nullptr;
  G().libraryLoads++;
  return &s_library;
}

D3d9CreateProc D3d9LibraryGetProc(D3d9Library library, const char *name) {
  // Unlike the library's name, the procedure's name is case-sensitive. No guarded state is read
  // here, so the lock can wait.
  if (library != &s_library || !name || strcmp(name, "Direct3DCreate9") != 0)
    return nullptr;
  // Players draw with OpenGL; a process that set this device up gets it.
  RecLock lock;
  // Decided at lookup: a pointer fetched before D3dRecReset goes on creating the OpenGL device.
  return G().installed ? RecDirect3DCreate : D3dGlCreate9;
}

// Each successful load needs one free. The assertions catch a foreign handle and a free too many.
void D3d9LibraryFree(D3d9Library library) {
  RecLock lock;
  ASSERT(library == &s_library);
  ASSERT(G().libraryLoads > 0);
  G().libraryLoads--;
}

// Players have no display diagnostic provider on this system; their figure
// comes from the memory query below.
bool D3d9DiagDisplayMemory(char16_t *text, uint32_t capacity) {
  RecLock lock;
  if (!G().installed || !G().diagnostic || G().adapters.empty() || !text || !capacity)
    return false;
  char narrow[40];
  // The shift turns bytes into whole megabytes, rounding down, so the ".0" is literal text.
  snprintf(narrow, sizeof narrow, "%" PRIu64 ".0 MB", G().adapters[0].videoMemory >> 20);
  uint32_t i = 0;
  // i + 1 < capacity keeps the last element for the terminator. A capacity of 4 takes "256" from
  // "256.0 MB", and a capacity of 1 gives an empty string.
  for (; narrow[i] && i + 1 < capacity; i++)
    text[i] = char16_t(narrow[i]);
  text[i] = 0;
  return true;
}

// Players get the machine's figure; the recording device's adapter is
// only what tests set up.
bool D3d9LocalVideoMemory(uint64_t *bytes) {
  {
    // The inner block releases the lock before the OpenGL query below, which needs nothing from
    // the guarded state.
    RecLock lock;
    if (G().installed) {
      if (!G().directDraw || G().adapters.empty())
        return false;
      *bytes = G().adapters[0].videoMemory;
      return true;
    }
  }
  return D3dGlDedicatedVideoMemory(bytes);
}

// ---------------------------------------------------------------------------
// The Direct3D object

namespace {

// Methods that return an HRESULT share one order: log the arguments, ask for a scripted result,
// reject a bad index or a required null pointer as D3DERR_INVALIDCALL, then report what the
// adapter lacks as D3DERR_NOTAVAILABLE. Every exit passes through Done, so refused calls are
// logged too.
class RecDirect3D : public RecObject<IDirect3D9> {
public:
  RecDirect3D() : RecObject(REC_KIND_DIRECT3D, 0, D3DPOOL_DEFAULT) {}

  uint32_t GetAdapterCount() override {
    RecLock lock;
    // No scripted result is asked for, here or in GetAdapterModeCount: these return a count, which
    // can't carry an HRESULT.
    RecCall("GetAdapterCount").Done();
    return uint32_t(G().adapters.size());
  }

  HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                               D3DADAPTER_IDENTIFIER9 *identifier) override {
    RecLock lock;
    RecCall call("GetAdapterIdentifier");
    call.U(adapter).U(flags);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (adapter >= G().adapters.size() || !identifier)
      return call.Done(D3DERR_INVALIDCALL);
    const D3dRecAdapter &a = G().adapters[adapter];
    // Clears the fields not set below and the tails of the strings, so that nothing the caller had
    // in the structure remains.
    memset(identifier, 0, sizeof *identifier);
    CopyBounded(identifier->Driver, sizeof identifier->Driver, a.driver);
    CopyBounded(identifier->Description, sizeof identifier->Description, a.description);
    CopyBounded(identifier->DeviceName, sizeof identifier->DeviceName, a.deviceName);
    identifier->DriverVersion = a.driverVersion;
    identifier->VendorId = a.vendorId;
    identifier->DeviceId = a.deviceId;
    identifier->SubSysId = a.subSysId;
    identifier->Revision = a.revision;
    identifier->WHQLLevel = (flags & D3DENUM_WHQL_LEVEL) ? 1 : 0;
    return call.Done(D3D_OK);
  }

  uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) override {
    RecLock lock;
    RecCall("GetAdapterModeCount").U(adapter).U(format).Done();
    if (adapter >= G().adapters.size())
      return 0;
    uint32_t count = 0;
    for (const D3DDISPLAYMODE &mode : G().adapters[adapter].modes)
      count += mode.Format == format;
    return count;
  }

  HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t index,
                           D3DDISPLAYMODE *displayMode) override {
    RecLock lock;
    RecCall call("EnumAdapterModes");
    call.U(adapter).U(format).U(index);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (adapter >= G().adapters.size() || !displayMode)
      return call.Done(D3DERR_INVALIDCALL);
    for (const D3DDISPLAYMODE &mode : G().adapters[adapter].modes) {
      // The index moves only on a matching format, because && skips the decrement otherwise. With
      // the default modes, R5G6B5 and index 1, the 640x480 entry takes it to 0 and 800x600 is
      // returned. An index past the last match falls out of the loop and is an invalid call.
      if (mode.Format == format && index-- == 0) {
        *displayMode = mode;
        return call.Done(D3D_OK);
      }
    }
    return call.Done(D3DERR_INVALIDCALL);
  }

  HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE *mode) override {
    RecLock lock;
    RecCall call("GetAdapterDisplayMode");
    call.U(adapter);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (adapter >= G().adapters.size() || !mode)
      return call.Done(D3DERR_INVALIDCALL);
    *mode = G().adapters[adapter].desktop;
    return call.Done(D3D_OK);
  }

  HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                            uint32_t usage, D3DRESOURCETYPE resourceType,
                            D3DFORMAT checkFormat) override {
    RecLock lock;
    RecCall call("CheckDeviceFormat");
    call.U(adapter).U(type).U(adapterFormat).U(usage).U(resourceType).U(checkFormat);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (adapter >= G().adapters.size())
      return call.Done(D3DERR_INVALIDCALL);
    if (!ValidAdapter(adapter, type))
      return call.Done(D3DERR_NOTAVAILABLE);
    const D3dRecAdapter &a = G().adapters[adapter];
    // Usage picks the list, and the render target flag wins if both are set. The adapter format
    // and resource type are logged but don't affect the answer.
    const std::vector<D3DFORMAT> &list = (usage & D3DUSAGE_RENDERTARGET) ? a.renderTargetFormats
                                         : (usage & D3DUSAGE_DEPTHSTENCIL) ? a.depthFormats
                                                                           : a.textureFormats;
    return call.Done(Contains(list, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE);
  }

  HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                     int32_t windowed, D3DMULTISAMPLE_TYPE multiSample,
                                     uint32_t *qualityLevels) override {
    RecLock lock;
    RecCall call("CheckDeviceMultiSampleType");
    call.U(adapter).U(type).U(surfaceFormat).I(windowed).U(multiSample);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (adapter >= G().adapters.size())
      return call.Done(D3DERR_INVALIDCALL);
    if (!ValidAdapter(adapter, type))
      return call.Done(D3DERR_NOTAVAILABLE);
    uint32_t levels = 0;
    // No multisampling is available without being listed, with one quality level. For other types
    // 0 levels means "not offered", so a listed entry that gives 0 is raised to 1.
    if (multiSample == D3DMULTISAMPLE_NONE) {
      levels = 1;
    } else {
      for (const D3dRecMultiSample &m : G().adapters[adapter].multiSamples)
        if (m.type == multiSample)
          levels = m.qualityLevels ? m.qualityLevels : 1;
    }
    if (!levels)
      return call.Done(D3DERR_NOTAVAILABLE);
    // The pointer is optional, and is written only on success.
    if (qualityLevels)
      *qualityLevels = levels;
    return call.Done(D3D_OK);
  }

  HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                 D3DFORMAT renderTargetFormat,
                                 D3DFORMAT depthStencilFormat) override {
    RecLock lock;
    RecCall call("CheckDepthStencilMatch");
    call.U(adapter).U(type).U(adapterFormat).U(renderTargetFormat).U(depthStencilFormat);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (adapter >= G().adapters.size())
      return call.Done(D3DERR_INVALIDCALL);
    if (!ValidAdapter(adapter, type))
      return call.Done(D3DERR_NOTAVAILABLE);
    for (const D3dRecDepthMatch &m : G().adapters[adapter].depthMatches)
      if (m.renderTarget == renderTargetFormat && m.depthStencil == depthStencilFormat)
        return call.Done(D3D_OK);
    return call.Done(D3DERR_NOTAVAILABLE);
  }

  HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9 *caps) override {
    RecLock lock;
    RecCall call("GetDeviceCaps");
    call.U(adapter).U(type);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (adapter >= G().adapters.size() || !caps)
      return call.Done(D3DERR_INVALIDCALL);
    if (!ValidAdapter(adapter, type))
      return call.Done(D3DERR_NOTAVAILABLE);
    *caps = G().adapters[adapter].caps;
    // The stored caps describe the adapter in general, so the type and ordinal actually asked for
    // are written over the copy.
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    // The reference rasteriser is software: it has no hardware bits.
    if (type == D3DDEVTYPE_REF)
      caps->DevCaps &= ~(D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT |
                         D3DDEVCAPS_PUREDEVICE);
    return call.Done(D3D_OK);
  }

  HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow,
                       uint32_t behaviorFlags, D3DPRESENT_PARAMETERS *params,
                       IDirect3DDevice9 **device) override {
    RecLock lock;
    RecCall call("CreateDevice");
    call.U(adapter).U(type).U(focusWindow).U(behaviorFlags);
    // Cleared ahead of every check, so that a failed call, scripted or not, leaves the caller with
    // null rather than a stale pointer.
    if (device)
      *device = nullptr;
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (adapter >= G().adapters.size() || !params || !device)
      return call.Done(D3DERR_INVALIDCALL);
    if (!ValidAdapter(adapter, type))
      return call.Done(D3DERR_NOTAVAILABLE);
    const D3dRecAdapter &a = G().adapters[adapter];
    uint32_t processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                           D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                           D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one kind of vertex processing, and a pure device only with
    // hardware processing, as the runtime demands.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
      return call.Done(D3DERR_INVALIDCALL);
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING)
      return call.Done(D3DERR_INVALIDCALL);
    // A reference device never counts as having hardware transform, so it can be created only with
    // software processing. Mixed processing needs the hardware as much as hardware processing
    // does.
    bool hardwareTnl = type == D3DDEVTYPE_HAL && (a.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !hardwareTnl)
      return call.Done(D3DERR_NOTAVAILABLE);
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) && !(a.caps.DevCaps & D3DDEVCAPS_PUREDEVICE))
      return call.Done(D3DERR_NOTAVAILABLE);
    if (params->EnableAutoDepthStencil && !Contains(a.depthFormats, params->AutoDepthStencilFormat))
      return call.Done(D3DERR_NOTAVAILABLE);
    if (params->MultiSampleType != D3DMULTISAMPLE_NONE) {
      bool offered = false;
      // Quality is an index below the number of levels: an entry with 4 levels allows 0 to 3, and
      // one that gives 0 counts as one level and allows only 0.
      for (const D3dRecMultiSample &m : a.multiSamples)
        offered |= m.type == params->MultiSampleType && params->MultiSampleQuality <
                                                            (m.qualityLevels ? m.qualityLevels : 1);
      if (!offered)
        return call.Done(D3DERR_NOTAVAILABLE);
    }
    *device = RecDeviceCreate(adapter, type, behaviorFlags, *params);
    return call.Done(D3D_OK, *device);
  }
};

}  // namespace

// A wrong SDK version is logged as a plain call and yields null, with no object made. Otherwise
// the object is constructed before Done, which needs its id for the log line.
IDirect3D9 *RecDirect3DCreate(uint32_t sdkVersion) {
  RecLock lock;
  RecCall call("Direct3DCreate9");
  call.U(sdkVersion);
  if (sdkVersion != D3D_SDK_VERSION) {
    call.Done();
    return nullptr;
  }
  IDirect3D9 *d3d = new RecDirect3D;
  call.Done(D3D_OK, d3d);
  return d3d;
}
