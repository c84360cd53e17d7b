// Start and stop of the game UI: the graphics device in the preferred
// display mode, the adapter check, the toolkit, languages, start-up
// preferences, fonts, text styles and the form file.
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/main/maincli.h"
#include "yv/param/param.h"
#include "yv/pref/prapi.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uictx.h"
#include "yv/ui/uilang.h"
#include "yv/ui/uiwindow.h"

namespace {

// Embedded texts and web pages of the start-up's alerts.
enum : uint32_t {
  START_TEXTEMB_CONTINUE = 56,
  START_TEXTEMB_UNSUPPORTED = 57,
  START_TEXTEMB_DRIVER_ERROR = 58,
  START_TEXTEMB_NO_3D = 59,
  START_URL_NO_3D = 1,
  START_URL_UNSUPPORTED = 2,
  START_URL_DRIVER_ERROR = 6,
};

// Archive files the start-up loads.
enum : uint32_t {
  START_FILE_MODEL_EFFECTS = 206255,
  START_FILE_MARKUP_ICONS = 192402,
  START_FILE_FORMS = 96337,
};

// Each count is the end of a loop from 0 in UiInitialize, so the constant tables must have at
// least this many entries.
constexpr uint32_t START_FONTS = 120;
constexpr uint32_t START_TEXT_STYLES = 15;
constexpr uint32_t START_KEY_BINDINGS = 117;
constexpr uint32_t START_CAPS_NO_SHADERS = 0xc08000;

// A run of device numbers of one vendor, both ends included; a single device has first equal to
// last.
struct AdapterRange {
  uint32_t vendor, first, last;
};

// Adapters the game never runs on well.
const AdapterRange ALWAYS_REFUSED[] = {
    {0x10de, 0x0020, 0x0020}, {0x10de, 0x0028, 0x002d}, {0x10de, 0x002e, 0x002f},
    {0x10de, 0x00a0, 0x00a0}, {0x5333, 0x8a26, 0x8a26}, {0x5333, 0x8d04, 0x8d04},
};
// Adapters the player is warned about once, the first time they are seen.
const AdapterRange FIRST_START_REFUSED[] = {
    {0x1002, 0x4337, 0x4337}, {0x1002, 0x4c59, 0x4c5a}, {0x1002, 0x4c57, 0x4c57},
    {0x1002, 0x5159, 0x515a}, {0x1002, 0x5144, 0x5144}, {0x1002, 0x5157, 0x5157},
    {0x8086, 0x7800, 0x7800}, {0x8086, 0x7120, 0x712a}, {0x8086, 0x1132, 0x1132},
    {0x8086, 0x2562, 0x2562}, {0x8086, 0x3582, 0x3582}, {0x8086, 0x2572, 0x2572},
    {0x10de, 0x0100, 0x010f}, {0x10de, 0x0110, 0x011f}, {0x10de, 0x0150, 0x015f},
};
// A device of any other vendor brings the warning the first time it is seen, whatever its number.
const uint32_t KNOWN_VENDORS[] = {0x1002, 0x10de, 0x8086};

// The UI's own copy of the start options and login data, filled by UiInitialize and read as 32-bit
// words by offset. It holds the password until UiWipeLoginPassword or UiShutdown clears it.
uint8_t s_loginBlock[MAINCLI_LOGIN_BLOCK_BYTES];
uint32_t s_deviceInterface;  // 0: the default back end
bool s_started;  // UiInitialize ran, whether or not it succeeded
// Set once the toolkit is up, so that a start that failed earlier does not shut down a toolkit
// that never ran.
bool s_toolkitStarted;
// The device handle owns the device: the UI keeps it until it shuts down.
HGrDevice s_device;

template <size_t N>
bool InList(const AdapterRange (&list)[N], uint32_t vendor, uint32_t device) {
  for (const AdapterRange &r : list)
    if (r.vendor == vendor && device >= r.first && device <= r.last)
      return true;
  return false;
}

// Put together from single bytes, so neither the alignment of the offset nor the byte order of the
// machine matters: 2c 01 00 00 is 300.
uint32_t BlockWord(uint32_t offset) {
  return ByteGetLe32(s_loginBlock + offset);
}

// The block holds volumes in percent, the sound calls take fractions: 75 becomes 0.75.
float Volume(uint32_t offset) {
  return (float)BlockWord(offset) / 100.0f;
}

// One size and colour depth of the adapter, with its refresh rates sorted.
struct DisplayMode {
  uint32_t width, height, colorBits;
  std::vector<uint32_t> refreshRates;
};

// The pointer leads into the vector and is good only until the vector next grows or is cleared.
DisplayMode *FindMode(std::vector<DisplayMode> &modes, uint32_t width, uint32_t height,
                      uint32_t colorBits) {
  for (DisplayMode &mode : modes)
    if (mode.width == width && mode.height == height && mode.colorBits == colorBits)
      return &mode;
  return nullptr;
}

void SetBothModes(HGrDevice device, uint32_t metric, uint32_t value) {
  GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, metric, value);
  GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, metric, value);
}

// The adapter check: false when the player declined or the device went bad.
bool CheckAdapter(HGrDevice device) {
  uint32_t deviceId = GrDeviceGetMetric(device, GR_METRIC_ADAPTER_DEVICE_ID);
  uint32_t vendor = GrDeviceGetMetric(device, GR_METRIC_ADAPTER_VENDOR_ID);
  bool warn;
  // Tested before the remembered device, so these adapters bring the question at every start.
  if (InList(ALWAYS_REFUSED, vendor, deviceId)) {
    warn = true;
  } else if (PrefGetValue(UI_PREF_VALUE_LAST_DEVICE) == deviceId) {
    warn = false;
  } else {
    // Remembered before the player is asked, so the question does not come back for the same
    // device even when the answer was no. Device 0x4337 of vendor 0x1002 warns at its first start
    // and matches the remembered number at the next.
    PrefSetValue(UI_PREF_VALUE_LAST_DEVICE, deviceId);
    warn = std::find(std::begin(KNOWN_VENDORS), std::end(KNOWN_VENDORS), vendor) ==
               std::end(KNOWN_VENDORS) ||
           InList(FIRST_START_REFUSED, vendor, deviceId);
  }
  if (!warn)
    return true;
  const UiServices &svc = UiSvc();
  // The window is out of the way while the question is open, and returns only when the player goes
  // on.
  svc.windowMinimize(device);
  if (svc.alertAsk(START_TEXTEMB_UNSUPPORTED, START_TEXTEMB_CONTINUE, START_URL_UNSUPPORTED)) {
    svc.windowRestore(device);
    // The device is checked again after the minimizing and restoring. A device that did not come
    // through ends the start just as a refusal does.
    if (GrDeviceValidate(device))
      return true;
  }
  return false;
}

}  // namespace

void UiDeviceSetInterfaceForTest(uint32_t interfaceId) {
  // Read when the device is created, so it has to be set before that.
  s_deviceInterface = interfaceId;
}

const uint8_t *UiGetLoginBlock() {
  // The address stays the same for the whole run but the contents do not: UiInitialize fills them,
  // the password wipe clears a part and UiShutdown clears the rest.
  return s_loginBlock;
}

void UiWipeLoginPassword() {
  // A plain memset of memory that is not read again may be removed by the compiler; explicit_bzero
  // may not. The length is two bytes for each character of the password, and the rest of the block
  // stays readable.
  explicit_bzero(s_loginBlock + MAINCLI_LOGIN_PASSWORD, 2 * MAINCLI_LOGIN_PASSWORD_CHARS);
}

// ---- Device ------------------------------------------------------------------------

bool UiDeviceCreate(HGrDevice *device, bool forceLowRes) {
  // The handle is passed out before any check, so after a failure the caller still has the device
  // to close, or null when none was created.
  HGrDevice dev = GrDeviceCreate(s_deviceInterface, 0, nullptr);
  *device = dev;
  if (!dev)
    return false;

  // The adapter lists one entry for each refresh rate; here they are gathered into one entry for
  // each size and colour depth.
  std::vector<DisplayMode> modes;
  uint32_t width, height, colorBits, refresh;
  for (uint32_t i = 0; GrDeviceEnumMode(s_deviceInterface, 0, i, &width, &height, &colorBits,
                                        &refresh);
       ++i) {
    if (DisplayMode *mode = FindMode(modes, width, height, colorBits)) {
      // Keeps the rates sorted and free of duplicates: with 60 and 75 present, 70 goes between
      // them and a second 60 is dropped. The binary search below relies on the order.
      auto at = std::lower_bound(mode->refreshRates.begin(), mode->refreshRates.end(), refresh);
      if (at == mode->refreshRates.end() || *at != refresh)
        mode->refreshRates.insert(at, refresh);
    } else {
      modes.push_back({width, height, colorBits, {refresh}});
    }
  }

  DisplayMode *preferred =
      FindMode(modes, PrefGetValue(UI_PREF_VALUE_SCREEN_SIZE_X),
               PrefGetValue(UI_PREF_VALUE_SCREEN_SIZE_Y), 24);
  // A preferred size that the adapter does not list is treated like the request for low
  // resolution: 800 by 600 with refresh rate 0.
  if (!preferred || forceLowRes) {
    width = 800;
    height = 600;
    refresh = 0;
  } else {
    width = preferred->width;
    height = preferred->height;
    refresh = PrefGetValue(UI_PREF_VALUE_REFRESH);
    // The preferred rate is used only if the adapter offers it at this very size; otherwise it
    // becomes 0.
    if (!std::binary_search(preferred->refreshRates.begin(), preferred->refreshRates.end(),
                            refresh))
      refresh = 0;
  }
  // preferred points into this list and must not be used from here on; its values have already
  // been copied out.
  modes.clear();

  // The metrics of both modes are filled in before either is chosen, since the code below may try
  // one after the other.
  GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X,
                        PrefGetValue(UI_PREF_VALUE_WINDOW_POS_X));
  GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y,
                        PrefGetValue(UI_PREF_VALUE_WINDOW_POS_Y));
  GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_WIDTH,
                        PrefGetValue(UI_PREF_VALUE_WINDOW_SIZE_X));
  GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_HEIGHT,
                        PrefGetValue(UI_PREF_VALUE_WINDOW_SIZE_Y));
  GrDeviceSetModeMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
  GrDeviceSetModeMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
  GrDeviceSetModeMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh);
  GrDeviceSetModeMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, 24);
  SetBothModes(dev, GR_METRIC_GAMMA, PrefGetValue(UI_PREF_VALUE_FULLSCREEN_GAMMA));
  SetBothModes(dev, GR_METRIC_VSYNC, PrefGetFlag(UI_PREF_FLAG_VERTICAL_SYNC) ? 1 : 0);
  SetBothModes(dev, GR_METRIC_ANTIALIAS, PrefGetEnum(UI_PREF_ENUM_MULTI_SAMPLE));
  SetBothModes(dev, GR_METRIC_SHADER_LEVEL, PrefGetEnum(UI_PREF_ENUM_SHADER_QUALITY));
  SetBothModes(dev, 12, PrefGetValue(UI_PREF_VALUE_TEX_FILTER_MODE));
  GrDeviceSetTitle(dev, u"Yolvane");

  // Full screen is tried first when the MCE option is given, which outweighs both window settings,
  // or when neither the preference nor the option asks for a window. If the device does not
  // validate, control goes on to the windowed attempt.
  if (UiSvc().paramFlag(PARAM_FLAG_MCE) ||
      (!PrefGetFlag(UI_PREF_FLAG_WINDOWED) && !UiSvc().paramFlag(PARAM_FLAG_WINDOWED))) {
    GrDeviceSetMode(dev, GR_MODE_FULLSCREEN);
    if (GrDeviceValidate(dev))
      return true;
  }
  // The flag is turned into the borderless value 2 and then cleared, so this happens once and a
  // later choice of the borderless preference is not overwritten.
  if (PrefGetFlag(UI_PREF_FLAG_WINDOWED_FULLSCREEN)) {
    PrefSetValue(UI_PREF_VALUE_SCREEN_BORDERLESS, 2);
    PrefSetFlag(UI_PREF_FLAG_WINDOWED_FULLSCREEN, 0);
  }
  GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS,
                        PrefGetValue(UI_PREF_VALUE_SCREEN_BORDERLESS));
  GrDeviceSetMode(dev, GR_MODE_WINDOWED);
  if (GrDeviceValidate(dev))
    return true;

  // The last resort when a window does not work either: full screen without antialiasing and with
  // refresh rate 0, going through fixed sizes.
  SetBothModes(dev, GR_METRIC_ANTIALIAS, 0);
  GrDeviceSetMode(dev, GR_MODE_FULLSCREEN);
  GrDeviceSetModeMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0);
  static const uint32_t FALLBACKS[][3] = {
      {1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16},
  };
  // Larger sizes come first, and 32 bits before 16 where both are listed. The first combination
  // that validates is kept.
  for (const auto &f : FALLBACKS) {
    GrDeviceSetModeMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, f[0]);
    GrDeviceSetModeMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, f[1]);
    GrDeviceSetModeMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, f[2]);
    if (GrDeviceValidate(dev))
      return true;
  }
  return false;
}

// ---- Start and stop ----------------------------------------------------------------

void UiOnDriverError(const EventRecord *, const void *) {
  // Registered by UiInitialize for the device event. It closes nothing itself: it tells the
  // player, logs the error and asks the program to quit, which leaves the release of the device to
  // UiShutdown.
  const UiServices &svc = UiSvc();
  svc.alertShow(START_TEXTEMB_DRIVER_ERROR, START_URL_DRIVER_ERROR);
  LogMsgA(2, "Driver internal error encountered.");
  svc.postQuit();
}

bool UiInitialize(const void *, const uint8_t *loginBlock) {
  const UiServices &svc = UiSvc();
  // Set before anything can fail, so that UiShutdown also cleans up after a start that returned
  // false: the context exists and the login block is filled by then.
  s_started = true;
  UiContextCreate();
  // The caller must supply the full MAINCLI_LOGIN_BLOCK_BYTES. The copy comes before the first
  // BlockWord, which reads from it.
  memcpy(s_loginBlock, loginBlock, sizeof(s_loginBlock));

  HGrDevice device = nullptr;
  if (!UiDeviceCreate(&device, BlockWord(MAINCLI_LOGIN_KEY_CHORD) != 0)) {
    svc.alertShow(START_TEXTEMB_NO_3D, START_URL_NO_3D);
    // The device may be null here, when none could be created; after the adapter check below it
    // cannot be.
    HandleCloseSafe(device);
    svc.postQuit();
    return false;
  }
  if (!CheckAdapter(device)) {
    HandleClose(device);
    svc.postQuit();
    return false;
  }
  svc.eventRegister(EVENT_DEVICE_RESET_NEEDED, UiOnDriverError);
  // From here on a null device in the graphics calls means this one, as in the texture detail
  // calls further down.
  svc.deviceSetDefault(device);
  if (UiSvc().paramFlag(PARAM_FLAG_NOSHADERS))
    svc.deviceDisableCaps(device, START_CAPS_NO_SHADERS);
  svc.frameInitialize(device);
  // Tells UiShutdown that there is a toolkit to shut down.
  s_toolkitStarted = true;
  UiWindowStartSkin();

  // Languages: the preference when it may be used now, else the first of
  // the playable ones that may.
  uint32_t reason;
  // When the preferred language is refused, numbers 0 to 10 are tried in order and the first
  // accepted one stays. The preference itself is not changed, and the start goes on even if none
  // is accepted.
  if (!UiLanguageSet(PrefGetValue(UI_PREF_VALUE_LANGUAGE), LANGUAGE_USE_TEXT, &reason)) {
    for (uint32_t language = 0; language <= 10; ++language)
      if (UiLanguageSet(language, LANGUAGE_USE_TEXT, &reason))
        break;
  }
  // Matching the text means the preferred text language, not the one the loop above may have
  // settled on: with 5 preferred but refused for text, the audio still tries 5 first.
  uint32_t audio = PrefGetFlag(UI_PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT)
                       ? PrefGetValue(UI_PREF_VALUE_LANGUAGE)
                       : PrefGetValue(UI_PREF_VALUE_LANGUAGE_AUDIO);
  if (!UiLanguageSet(audio, LANGUAGE_USE_AUDIO, &reason)) {
    for (uint32_t language = 0; language <= 10; ++language)
      if (UiLanguageSet(language, LANGUAGE_USE_AUDIO, &reason))
        break;
  }
  UiLanguageRegisterTextHooks();

  svc.frameSetUiScale((int32_t)PrefGetEnum(UI_PREF_ENUM_UI_SCALE));
  svc.sndSetOwnerWindow(GrDeviceGetWindow(device));
  // The UI takes over the handle here. No return lies between the adapter check and this line, so
  // the device cannot be left without an owner.
  s_device = device;
  if (UiSvc().paramFlag(PARAM_FLAG_NOUI)) {
    svc.frameShowUi(false);
    svc.avHideAll();
  }
  svc.frameSetKeyRemapTable(START_KEY_BINDINGS, ConstKeyGetDefaultBindings());
  if (BlockWord(MAINCLI_LOGIN_POST_PROCESS))
    svc.postProcInit();

  // The map preferences are all set first and then applied in one call. The third is reduced to 0
  // or 1.
  svc.mapSetPref(1, BlockWord(MAINCLI_LOGIN_REFLECTIONS));
  svc.mapSetPref(2, BlockWord(MAINCLI_LOGIN_TERRAIN_QUALITY));
  svc.mapSetPref(3, BlockWord(MAINCLI_LOGIN_NO_LOD) != 0);
  svc.mapApplyTerrainPrefs();
  svc.gmSetCameraFov((float)PrefGetValue(UI_PREF_VALUE_CAMERA_FOV));
  // The preference is in percent: 150 gives a speed of 1.5. The cast comes before the division, so
  // the fraction is kept.
  svc.gmSetCameraRotationSpeed((float)PrefGetValue(UI_PREF_VALUE_CAMERA_ROTATION_SPEED) / 100);
  svc.avSetShadowPref(0, BlockWord(MAINCLI_LOGIN_SHADOW_QUALITY));

  svc.sndSetMasterVolume(Volume(MAINCLI_LOGIN_VOL_MASTER));
  // The sound types by number are 0 background, 1 effects, 2 interface, 3 music and 4 dialog.
  svc.sndSetTypeVolume(3, Volume(MAINCLI_LOGIN_VOL_MUSIC));
  svc.sndSetTypeVolume(0, Volume(MAINCLI_LOGIN_VOL_BACKGROUND));
  svc.sndSetTypeVolume(1, Volume(MAINCLI_LOGIN_VOL_EFFECT));
  svc.sndSetTypeVolume(4, Volume(MAINCLI_LOGIN_VOL_DIALOG));
  svc.sndSetTypeVolume(2, Volume(MAINCLI_LOGIN_VOL_UI));
  svc.sndSetQuality((int32_t)BlockWord(MAINCLI_LOGIN_SOUND_QUALITY));
  svc.sndSetOptimizeStereo(BlockWord(MAINCLI_LOGIN_SOUND_OPTIMIZE_STEREO) != 0);
  svc.sndSetHardware3d(BlockWord(MAINCLI_LOGIN_SOUND_HARDWARE_3D) != 0);
  svc.sndSetEax(BlockWord(MAINCLI_LOGIN_SOUND_EAX) != 0);
  svc.sndSetGlobalFocus(BlockWord(MAINCLI_LOGIN_SOUND_GLOBAL_FOCUS) != 0);

  // Both display modes get the same detail, so switching between window and full screen does not
  // change it.
  GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL,
                        BlockWord(MAINCLI_LOGIN_TEXTURE_LOD));
  GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL,
                        BlockWord(MAINCLI_LOGIN_TEXTURE_LOD));

  svc.impostorStart();
  svc.modelEffectsLoad(START_FILE_MODEL_EFFECTS);

  // One set of character ranges serves all the fonts.
  const uint32_t (*ranges)[2] = ConstFontGetCharRanges();
  for (uint32_t font = 0; font < START_FONTS; ++font)
    svc.frameRegisterFont(font, ConstFontGet(font), ranges);
  // The styles refer to fonts by number, so they are registered after the fonts.
  for (uint32_t style = 0; style < START_TEXT_STYLES; ++style) {
    const ConstTxtStyle *s = ConstTxtStyleGet(style);
    // Opaque alpha on top, then red, green and blue: 0x12, 0x34 and 0x56 give 0xff123456. The
    // masks keep a larger value from spilling into the neighbouring channel.
    uint32_t argb = 0xff000000u | (s->red & 0xff) << 16 | (s->green & 0xff) << 8 | (s->blue & 0xff);
    svc.frameRegisterTextStyle(style, s->font, argb);
  }
  svc.setMarkupIconArt(START_FILE_MARKUP_ICONS);
  svc.frameLoadFormFile(START_FILE_FORMS);
  svc.startMissionClient();
  // Bound last, when fonts, styles and forms are all in place.
  svc.bindShell();
  return true;
}

void UiShutdown() {
  // Makes a call without a start, or a second call, do nothing.
  if (!s_started)
    return;
  s_started = false;
  const UiServices &svc = UiSvc();
  svc.setMarkupIconArt(0);
  svc.eventUnregister(EVENT_DEVICE_RESET_NEEDED, UiOnDriverError);
  svc.sndSetOwnerWindow(nullptr);
  svc.postProcShutdown();
  svc.impostorStop();
  if (s_toolkitStarted) {
    // The toolkit was started on the device, so it goes before the device is closed.
    svc.frameShutdown();
    s_toolkitStarted = false;
  }
  // Null after a start that failed, because UiInitialize has then closed the device itself.
  HandleCloseSafe(s_device);
  s_device = nullptr;
  UiContextDestroy();
  svc.unbindShell();
  // Nothing of the login outlives the UI.
  explicit_bzero(s_loginBlock, sizeof(s_loginBlock));
}

// Every screen is laid out by the form file: without it the window stays
// empty. Texts and art are asked for as they are shown, and the fonts have
// a face of their own.
const uint32_t *UiGetStartupFiles(uint32_t *count) {
  // Static, so the returned pointer stays good after the call and the caller has nothing to free.
  static const uint32_t FILES[] = {START_FILE_FORMS};
  *count = (uint32_t)std::size(FILES);
  return FILES;
}

void UiStartResetForTest() {
  // Only forgets the state and releases nothing. With this flag cleared UiShutdown returns at
  // once, so a UI that is running has to be shut down before this call.
  s_started = false;
  s_toolkitStarted = false;
  s_deviceInterface = 0;
  memset(s_loginBlock, 0, sizeof(s_loginBlock));
}
