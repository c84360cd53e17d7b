// The loading screen frame.
#include "yv/ui/loading/ldframe.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exeaddr.h"
#include "base/rtl/time.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "net/filecli/filecli.h"
#include "yv/const/const.h"
#include "yv/download/download.h"
#include "yv/ui/loading/ldframe_internal.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/uiart.h"

namespace {

// Runs the loading screen as a single frame whose state lives in s_ld. LdFrameProc receives the
// frame's messages: creation caps the frame rate, picks a background, restarts the downloads and
// builds the child controls; each tick then polls the download tracker and refreshes the bar and
// texts. A close message stops those refreshes and starts a fade that ends in the frame's
// destruction, where the metric is written back and tracking ends. Downloads, clock and map are
// reached through a replaceable service table, and the children are found again by their codes.
enum : int32_t {
  CHILD_BANNER = 0,
  CHILD_SERVER_IP = 1,
  CHILD_BAR = 2,
  CHILD_MISSION = 3,
  CHILD_STATUS = 4,
  CHILD_COUNT = 5,
  CHILD_PICTURE = 6,
  CHILD_DECORATION = 8,
};

// MAP_NONE stands in when the screen is created without a parameter, and MAP_NO_SNAPSHOT names a
// map that gets the painted picture even when a snapshot would be possible. MEGABYTE is 1000 times
// 1024, so a tenth of it is a whole 102,400 bytes.
enum : uint32_t {
  SCREEN_FLAG_BUILT = 0x1,
  SCREEN_FLAG_CLOSING = 0x2,
  METRIC_HELD = GR_METRIC_FRAME_RATE_CAP,
  METRIC_VALUE = 60,
  MAP_NO_SNAPSHOT = 855,
  MAP_NONE = 877,
  DEVICE_CAPS_CAPTURE = 0x80000,
  SNAPSHOT_MAX = 1024,
  ART_BANNER = 205453,
  WORD_REGION = 2,
  WORD_NAME = 29,
  TEXT_SERVER_IP = 8,
  TEXT_STATUS_WAIT = 680,
  TEXT_STATUS_KB = 681,
  TEXT_STATUS_MB = 682,
  TEXT_STATUS_3 = 683,
  TEXT_STATUS_4 = 684,
  TEXT_STATUS_5 = 685,
  TEXT_COUNT = 686,
  TEXT_COUNT_UNKNOWN = 1,
  UPDATE_MS = 100,
  MEGABYTE = 1024000,
};
constexpr float FADE_SECONDS = 1.5f;

// Destroy resets only count and frame; the other fields keep their old values until the next
// Create overwrites them. lastSignature and lastMs describe the last progress that was displayed,
// not the last one polled.
struct LdState {
  uint32_t count;
  uint32_t frame;
  uint32_t savedMetric;
  uint32_t flags;
  uint32_t mapId;
  uint32_t lastSignature;
  uint32_t lastMs;
};
LdState s_ld;

// ---------------------------------------------------------------------------
// Default services

void DefaultCancelExtraAndRequestManifest() {
  DnRequestManifest();
}

void DefaultTrackBegin(uint32_t report, uint32_t second) {
  DnTrackStart(report != 0, second != 0);
}

// The state returned by FileCliGetProgress and the progress it fills belong to the same moment,
// and both go into the tracker query. The result is filled by position, so its order must follow
// the members of LdProgress.
void DefaultTrackGetProgress(LdProgress *out) {
  FileCliProgress progress = {};
  EFileCliState state = FileCliGetProgress(&progress);
  DnTrackInfo info = {};
  DnTrackQuery(state, &progress, &info);
  *out = {info.code, info.percent, info.phase, info.bytes, info.rate, info.filesLeft};
}

uint32_t DefaultNowMs() {
  return TimeGetSystemMs();
}

// Entries are matched by position. The last one, the snapshot renderer, is null, which makes
// SetArt use the painted picture while this table is active.
const LdServices DEFAULT_SERVICES = {
    DnCancelAll,     DefaultCancelExtraAndRequestManifest,
    DefaultTrackBegin, DnTrackStop,
    DefaultTrackGetProgress, LdDefaultRedirectKey,
    DefaultNowMs,    MapIsCreated,
    MapGetMissionCamera, nullptr,
};
const LdServices *s_services = &DEFAULT_SERVICES;

// The game frame shows this screen once the module is linked in.
struct LdRegistration {
  // Runs during static initialisation, so the registration can happen before the statics of other
  // source files are constructed.
  LdRegistration() { UiGameSetLoadingProc(LdFrameProc); }
} s_registration;

const LdServices &Svc() {
  return *s_services;
}

// Holds the path inside the object, so a temporary can be passed straight to a load call: its text
// lives until the end of that full expression.
struct ArtPath {
  char16_t text[4];
  explicit ArtPath(uint32_t fileId) { FileIdToPath(fileId, text); }
};

const ConstMissionClientData *MapRecord(uint32_t mapId) {
  return ConstMissionGetClientData(mapId);
}

// Depends on s_ld.frame, so it is useful only between Create and Destroy. Callers treat 0 as a
// child that does not exist.
uint32_t Child(int32_t code) {
  return FrameGetChild(s_ld.frame, code);
}

void SetCodedText(uint32_t frame, const char16_t *coded) {
  if (frame)
    CtlTextSetCodedText(frame, coded);
}

// ---------------------------------------------------------------------------
// Map picture

// A snapshot of the loaded map seen from its mission camera, as a texture;
// null when the screen has no size.
HGrTexture TakeSnapshot(FramePoint *size) {
  ASSERT_MSG(Svc().mapIsCreated && Svc().mapIsCreated(), "MapIsCreated()");
  float eye[3] = {}, target[3] = {};
  Svc().mapGetMissionCamera(eye, target);
  uint32_t mode = GrDeviceGetMode(nullptr);
  uint32_t width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH);
  uint32_t height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT);
  // Leaves before size is written; SetArt then sets its own size along with the painting.
  if (!width || !height)
    return nullptr;
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.308997f, 48000, (float)width / (float)height,
                         GR_PERSPECTIVE_DIAGONAL);
  static const float UP[3] = {0, 0, -1};
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, UP);
  Svc().mapRenderSnapshot(eye, target, UP);
  // Flushed before the capture so that the drawing just issued is part of the captured image.
  GrDeviceFlush(nullptr);

  Coord2u captureDims(width, height);
  void **capture = GrImageAlloc(GR_FORMAT_ARGB8888, captureDims, 1, nullptr);
  const uint32_t dims[2] = {width, height};
  bool captured = capture && GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, dims, capture[0]);
  // The sides are rounded separately, so the texture may lose the screen's proportions: 640 x 480
  // becomes 1024 x 512. The true screen size is returned through size, and the image control gets
  // that for its proportions.
  Coord2u textureDims(LdFrameSnapshotSide(width), LdFrameSnapshotSide(height));
  void **scaled = GrImageAlloc(GR_FORMAT_ARGB8888, textureDims, 1, nullptr);
  HGrTexture texture = nullptr;
  // If an allocation or the capture failed, the texture stays null and SetArt falls back to the
  // painting.
  if (captured && scaled) {
    GrImageScale(scaled, nullptr, GR_FORMAT_ARGB8888, textureDims, capture, nullptr,
                 GR_FORMAT_ARGB8888, captureDims, 1.0f);
    texture = GrTextureCreate(scaled, GR_FORMAT_ARGB8888, textureDims, 1, 0x30);
  }
  GrImageFree(capture);
  GrImageFree(scaled);
  *size = {(float)width, (float)height};
  return texture;
}

// Replaces the picture child, destroying an old one first because the new one takes the same child
// code. A snapshot is tried only when the caller says the map is the same, a renderer is present
// and the device can capture; any failure ends in the region's painting.
void SetArt(bool sameMap) {
  if (uint32_t old = Child(CHILD_PICTURE))
    FrameDestroy(old);
  uint32_t picture = FrameCreate(s_ld.frame, 0x2080, CHILD_PICTURE, CtlImgProc, nullptr, nullptr);
  // Places the picture behind its siblings, which are given order 1 or 2 or keep their default.
  FrameSetZOrder(picture, -1);
  FrameEnableCache(picture, false);

  FramePoint uvPos = {0, 0}, uvSize = {1, 1}, imageSize = {};
  HGrTexture texture = nullptr;
  bool snapshot = s_ld.mapId != MAP_NO_SNAPSHOT && sameMap && Svc().mapRenderSnapshot &&
                  (GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS) & DEVICE_CAPS_CAPTURE);
  if (snapshot)
    texture = TakeSnapshot(&imageSize);
  if (!texture) {
    // A map without a record counts as region 0, for which LdFrameRegionPicture returns its
    // fallback painting.
    const ConstMissionClientData *record = MapRecord(s_ld.mapId);
    uint32_t region = record ? record->words[WORD_REGION] : 0;
    texture = GrTextureLoad(ArtPath(LdFrameRegionPicture(region)).text, 0x10);
    // The painting is 1024 x 512 texels, sampled half a texel inside its
    // edges and shown at 4:3.
    uvSize = {1 - 1.0f / 1024, 1 - 1.0f / 512};
    uvPos = {0.5f / 1024, 0.5f / 512};
    imageSize = {1024, 768};
  }
  const uint32_t bufferOp = 7, stageCount = 1, texArgs = 9, colorOp = 0, alphaOp = 0,
                 texFlags = 0x20612;
  HGrMaterial material =
      GrMaterialCreatePasses(1, &bufferOp, &stageCount, 1, &texture, &texArgs, &colorOp, &alphaOp,
                             &texFlags, nullptr, nullptr, 0x3E0, 0);
  // The material goes on using the texture after this, so only the local handle is given up here;
  // the material's own handle is closed the same way once the control has it.
  HandleCloseSafe(texture);
  ASSERT_MSG(GrDeviceValidateMaterial(nullptr, material),
             "GrDeviceValidateMaterial(NULL, img.material)");
  CtlImgSetImage(picture, material, uvPos, uvSize, imageSize);
  HandleCloseSafe(material);
}

// ---------------------------------------------------------------------------
// Content

int32_t DecorationProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW) {
    // The bar model is added only when the lowest layer bit is dirty; the default handling runs in
    // either case.
    auto *draw = (const FrameDrawRec *)param;
    if (draw && (draw->dirtyLayers & 1))
      UiArtAddBarModel(hdr->frameId, FramePoint{draw->clientSize[0], draw->clientSize[1]}, 0);
  }
  return FrameDefProc(hdr, param, extra);
}

uint32_t MakeText(int32_t code, uint32_t style, const char16_t *form) {
  uint32_t text = FrameCreate(s_ld.frame, style, code, CtlTextProc, nullptr, nullptr);
  if (form)
    FrameSetFormName(text, form);
  return text;
}

void BuildContent() {
  uint32_t frame = s_ld.frame;
  uint32_t mission = MakeText(CHILD_MISSION, 0x24000, u"Mission");
  const ConstMissionClientData *record = MapRecord(s_ld.mapId);
  // Without a record or a name the mission text is created but stays empty.
  if (record && record->words[WORD_NAME])
    CtlTextSetCodedText(mission, TextEncodeId(record->words[WORD_NAME]));
  FrameSetTextStyle(mission, 8);
  CtlTextSetColor(mission, 0xFFFFFFFF);
  FrameSetZOrder(mission, 1);

  uint32_t bar = FrameCreate(frame, 0x2100, CHILD_BAR, UiCtlProgressActionProc, nullptr, nullptr);
  FrameSendMessage(bar, UI_BAR_MSG_ACTION_SKIN, (void *)(uintptr_t)1, nullptr);
  FrameSetZOrder(bar, 1);

  // Both lines start with the waiting text, which stays until UpdateProgress displays its first
  // change.
  const struct {
    int32_t code;
    uint32_t style;
  } LINES[] = {{CHILD_STATUS, 0x80100}, {CHILD_COUNT, 0x8100}};
  for (const auto &line : LINES) {
    uint32_t text = MakeText(line.code, line.style, nullptr);
    CtlTextSetCodedText(text, TextEncodeId(TEXT_STATUS_WAIT));
    CtlTextSetLayoutParam(text, 8);
    FrameSetZOrder(text, 1);
  }

  uint32_t decoration =
      FrameCreate(frame, 0x80, CHILD_DECORATION, DecorationProc, nullptr, nullptr);
  FrameSetMouseFlags(decoration, 0, 0xFFFFFFFF);

  uint32_t banner = FrameCreate(frame, 0x100, CHILD_BANNER, CtlImgProc, nullptr, nullptr);
  HGrTexture texture = GrTextureLoad(ArtPath(ART_BANNER).text, 0x30);
  const uint32_t texOp = 7, layerFlags = 0x112;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, 0x3E0, 0);
  HandleCloseSafe(texture);
  CtlImgSetImage(banner, material, FramePoint{0, 0}, FramePoint{1, 1}, FramePoint{8, 32});
  HandleCloseSafe(material);

  FrameSetFormName(frame, u"Loading");
}

// ---------------------------------------------------------------------------
// Progress

void ShowServerAddress() {
  uint32_t ip = Child(CHILD_SERVER_IP);
  // Once the address is visible this returns at once, so the key is no longer requested. Until
  // then each progress update tries again.
  if (!ip || FrameIsShown(ip))
    return;
  uint8_t key[24] = {};
  Svc().getRedirectKey(key);
  if (!key[0])
    return;
  // The record starts with the socket address: family, port and address,
  // the last two in network order.
  NetAddress addr = {};
  addr.family = ByteGetLe16(key);
  // On a little-endian machine these reads keep the bytes of port and address in the order they
  // have in the record, which is network order.
  addr.port = ByteGetLe16(key + 2);
  addr.addr = ByteGetLe32(key + 4);
  char16_t text[32] = {};
  AddrToString(&addr, text, 32, ADDR_FMT_ADDRESS);
  CtlTextSetCodedText(ip, TextEncodeIdArgs(TEXT_SERVER_IP, TEXT_PARAM_LITERAL_FIRST, text, 0));
  FrameShow(ip, true);
}

void UpdateProgress() {
  ShowServerAddress();
  LdProgress progress = {};
  Svc().dnTrackGetProgress(&progress);
  uint32_t now = Svc().nowMs();
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x60 is 112 ms,
  // enough to update. A change that comes too early is not stored as seen, so a later tick still
  // displays it. A signature of 0 right after Create equals the initial value and displays
  // nothing.
  if ((uint32_t)(now - s_ld.lastMs) < UPDATE_MS || progress.signature == s_ld.lastSignature)
    return;
  s_ld.lastSignature = progress.signature;
  s_ld.lastMs = now;
  if (uint32_t bar = Child(CHILD_BAR))
    CtlProgressSetValue(bar, progress.percent);
  LdStatusText status = LdFrameCalcStatus(progress.state, progress.bytes, progress.rate);
  const uint32_t *a = status.args;
  // The arguments are pairs of parameter number and value, closed by a 0, so each possible count
  // needs its own call.
  const char16_t *coded =
      status.argCount == 3 ? TextEncodeIdArgs(status.textId, 1, a[0], 2, a[1], 3, a[2], 0)
      : status.argCount == 2 ? TextEncodeIdArgs(status.textId, 1, a[0], 2, a[1], 0)
                             : TextEncodeId(status.textId);
  SetCodedText(Child(CHILD_STATUS), coded);
  SetCodedText(Child(CHILD_COUNT), progress.count == -1
                                       ? TextEncodeId(TEXT_COUNT_UNKNOWN)
                                       : TextEncodeIdArgs(TEXT_COUNT, 1, (uint32_t)progress.count, 0));
}

// ---------------------------------------------------------------------------
// Layout

void Layout(const FrameLayoutRec *rec) {
  float W = rec->clientWidth, H = rec->clientHeight;
  uint32_t bar = Child(CHILD_BAR), status = Child(CHILD_STATUS), count = Child(CHILD_COUNT);
  // A layout can only be done once BuildContent has made these three; before that the call does
  // nothing.
  if (!bar || !status || !count)
    return;
  FramePoint barSize = {};
  // The bar is offered 80 percent of the width, but is centred by the size it actually measures.
  // Its top lies at H / 48, which is 16 for a height of 768.
  FrameMeasure(&barSize, bar, FramePoint{0.8f * W, H});
  FramePoint barPos = {(W - barSize.x) / 2, H / 48};
  FrameSetRect(bar, barPos, barSize);

  FramePoint statusSize = {}, countSize = {};
  FrameMeasure(&statusSize, status, FramePoint{W, H});
  float lineY = barPos.y + barSize.y + 4;
  FrameSetRect(status, FramePoint{barPos.x, lineY}, statusSize);
  FrameMeasure(&countSize, count, FramePoint{W, H});
  float barRight = barPos.x + barSize.x;
  // Status starts at the bar's left edge and count ends at its right edge, on one line. With a bar
  // from 100 to 900 and a status 500 wide, a count of 250 starts at 650 and fits, while one of 350
  // would start at 550, before the status ends at 600, and is hidden.
  bool overlaps = barPos.x + statusSize.x > barRight - countSize.x;
  FrameShow(count, !overlaps);
  if (!overlaps)
    FrameSetRect(count, FramePoint{barRight - countSize.x, lineY}, countSize);

  if (uint32_t banner = Child(CHILD_BANNER))
    FrameSetRect(banner, FramePoint{0, 0}, FramePoint{W, H * 100 / 768});
}

// ---------------------------------------------------------------------------
// Life

void Create(uint32_t frame, const LdCreateParam *param) {
  // The count goes from 0 to 1 here and back in Destroy; a second screen created while one is
  // alive trips the assertion.
  ASSERT_MSG(!s_ld.count++, "!count++");
  FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
  // Read before the two writes below, or Destroy would put the cap of 60 back instead of the
  // earlier value.
  s_ld.savedMetric = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, METRIC_HELD);
  GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, METRIC_HELD, METRIC_VALUE);
  GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, METRIC_HELD, METRIC_VALUE);

  // Must come before the first MakeText, SetArt and BuildContent, which all attach their children
  // to s_ld.frame.
  s_ld.frame = frame;
  uint32_t ip = MakeText(CHILD_SERVER_IP, 0, u"ServerIp");
  CtlTextSetColor(ip, 0xFF7F7F7F);
  FrameSetZOrder(ip, 2);
  FrameSetTextStyle(ip, 2);
  // Stays hidden until ShowServerAddress has an address; its being shown is also the sign that the
  // work is done.
  FrameShow(ip, false);

  // Assigned rather than added, which clears the closing flag a previous screen left behind.
  // SetArt needs the map id set next, so it follows both.
  s_ld.flags = SCREEN_FLAG_BUILT;
  s_ld.mapId = param ? param->mapId : MAP_NONE;
  SetArt(param && param->sameMap);
  FrameRegisterMessage(frame, FRAME_MSG_TICK);
  // Old downloads are cancelled before the manifest is requested, so that the new request is not
  // cancelled with them.
  Svc().dnCancelAll();
  Svc().dnCancelExtraAndRequestManifest();
  s_ld.lastSignature = 0;
  // The first change shows at once.
  s_ld.lastMs = Svc().nowMs() - UPDATE_MS;
  Svc().dnTrackBegin(param ? param->report : 0, 1);
  BuildContent();
}

void Destroy(uint32_t frame) {
  ASSERT_MSG(!--s_ld.count, "!--count");
  GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, METRIC_HELD, s_ld.savedMetric);
  GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, METRIC_HELD, s_ld.savedMetric);
  Svc().dnTrackEnd();
  FrameUnregisterMessage(frame, FRAME_MSG_TICK);
  // From here on LdFrameGetId reports 0, meaning that no screen exists.
  s_ld.frame = 0;
}

}  // namespace

int32_t LdFrameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // The message carries a pointer to the parameter pointer. Either may be null, and Create
      // then uses MAP_NONE and the painted picture.
      Create(frame, param ? *(const LdCreateParam *const *)param : nullptr);
      break;
    case FRAME_MSG_DESTROY:
      Destroy(frame);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout((const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_TICK:
      // The bar and texts stay as they are while the screen fades out.
      if (!(s_ld.flags & SCREEN_FLAG_CLOSING))
        UpdateProgress();
      break;
    case LD_MSG_CLOSE:
      s_ld.flags |= SCREEN_FLAG_CLOSING;
      // The fade destroys the frame when it ends, which brings the destroy message and with it the
      // cleanup in Destroy.
      if (s_ld.flags & SCREEN_FLAG_BUILT)
        FrameFadeOpacity(frame, 1.0f, 0.0f, FADE_SECONDS, FRAME_FADE_DESTROY);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

const LdServices *LdGetServices() {
  return s_services;
}

// Only the pointer is kept, so the table must outlive its use. Null brings back the defaults.
void LdSetServices(const LdServices *services) {
  s_services = services ? services : &DEFAULT_SERVICES;
}

const LdServices *LdDefaultServices() {
  return &DEFAULT_SERVICES;
}

// The rate is rounded to the nearest 1024 bytes: 1535 gives 1 and 1536 gives 2. An unknown state
// trips the assertion and otherwise shows the waiting text.
LdStatusText LdFrameCalcStatus(uint32_t state, uint32_t bytes, uint32_t rate) {
  uint32_t kb = (rate + 512) >> 10;
  switch (state) {
    case 0:
      return {TEXT_STATUS_WAIT, 0, {}};
    case 2:
      // Below the limit the amount is cut to whole units of 1024, so 1,023,999 bytes give 999.
      // Above it, 2,560,000 bytes give 2 and 25 % 10 = 5, shown as separate arguments; further
      // decimals are dropped, not rounded.
      if (bytes < MEGABYTE)
        return {TEXT_STATUS_KB, 2, {bytes >> 10, kb}};
      // Whole megabytes of 1,024,000 bytes and one decimal.
      return {TEXT_STATUS_MB, 3, {bytes / MEGABYTE, (bytes / (MEGABYTE / 10)) % 10, kb}};
    case 3:
      return {TEXT_STATUS_3, 0, {}};
    case 4:
      return {TEXT_STATUS_4, 0, {}};
    case 5:
      return {TEXT_STATUS_5, 0, {}};
    default:
      ASSERT_MSG(false, "No valid case for switch variable 'progress'");
      return {TEXT_STATUS_WAIT, 0, {}};
  }
}

// Gives the smallest power of two that is not below the screen side, up to 1024: 480 gives 512,
// 600 gives 1024 and 1920 also gives 1024. A side of 0 gives 1.
uint32_t LdFrameSnapshotSide(uint32_t screen) {
  uint32_t side = 1;
  while (side < screen && side < SNAPSHOT_MAX)
    side <<= 1;
  return std::min<uint32_t>(side, SNAPSHOT_MAX);
}

uint32_t LdFrameRegionPicture(uint32_t region) {
  static const uint32_t PICTURES[27] = {
      134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522,
      164516, 164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969,
      283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352};
  // Entry 0 serves as the fallback for region 0 and for regions beyond 26. A new region needs a
  // longer table and a higher bound here.
  return region >= 1 && region <= 26 ? PICTURES[region] : PICTURES[0];
}

uint32_t LdFrameGetId() {
  return s_ld.frame;
}
