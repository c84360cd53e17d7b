// The UI's small API: frame-rate cap, UI state, web addresses, sounds,
// skill icons, districts, territory names and anchors; and the table of
// neighbours the shell calls.
#include "yv/ui/uiapi.h"

#include <math.h>
#include <string.h>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/os/install/ininstall.h"
#include "base/os/osinput.h"
#include "base/os/oswindow.h"
#include "base/os/survey.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "engine/model/mdlimpostor.h"
#include "engine/services/postproc/postprocmanager.h"
#include "yv/account/cli/acctcli.h"
#include "yv/agentview/avapi.h"
#include "yv/alert/alert.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/download/download.h"
#include "yv/net/cli/gcapi.h"
#include "yv/param/param.h"
#include "yv/pref/prapi.h"
#include "yv/ui/uiapi_internal.h"

namespace {

// ---- Default neighbours ----------------------------------------------------

void Nothing() {}

// The alert functions take text, while the service table deals in constant text ids; this and the
// next function look the texts up in between.
void AlertShowEmb(uint32_t textEmb, uint32_t urlId) {
  AlertShow(ConstTxtEmbGet(textEmb), urlId);
}

bool AlertAskEmb(uint32_t messageEmb, uint32_t questionEmb, uint32_t urlId) {
  return AlertAsk(ConstTxtEmbGet(messageEmb), ConstTxtEmbGet(questionEmb), urlId);
}

WinWindow DeviceWindow(HGrDevice device) {
  return (WinWindow)(uintptr_t)GrDeviceGetWindow(device);
}

// The toolkit's font table takes each constant font as one leaf of font set
// 0 and scale level 0, its two sizes as the size and line height.
void RegisterFont(uint32_t fontId, const ConstFont *font, const uint32_t (*ranges)[2]) {
  // A constant font whose second size is zero is not registered at all.
  if (!font->sizes[1])
    return;
  FrameFontRange fileRanges[CONST_FONT_SCRIPTS];
  // The constant table gives the end of a range as one past its last character, the toolkit wants
  // the last one: 32 and 127 become 32 and 126. An end of 0 stays 0, since subtracting would wrap
  // to the largest number.
  for (uint32_t i = 0; i < CONST_FONT_SCRIPTS; ++i)
    fileRanges[i] = {ranges[i][0], ranges[i][1] ? ranges[i][1] - 1 : 0};
  FrameDefineFont(0, 0, fontId, font->classValues[0], GrFontDesc{font->sizes[0], font->sizes[1]},
                  CONST_FONT_SCRIPTS, font->files, fileRanges);
}

// The event layer binds the device only once it has a check for it; the
// graphics core has none to install in this build. The window took its
// size while the back end still held it hidden, when its messages do not
// reach the input queue: the view learns it now.
void StartToolkit(HGrDevice device) {
  EventGrSetValidateProc([](HHandle handle) { return GrDeviceFromHandle(handle) != nullptr; });
  FrameSystemInit(device);
  WinWindow window = DeviceWindow(device);
  WinRect client = {};
  // Nothing is posted for a missing window or an empty client area. WM_SIZE carries the width in
  // the low word and the height in the high one, so 1024 by 768 becomes 0x03000400.
  if (window && WinGetClientRect(window, &client) && client.right > 0 && client.bottom > 0)
    OsInputPost(window, WM_SIZE, SIZE_RESTORED,
                WinMakeLParam((uint32_t)client.right, (uint32_t)client.bottom));
}

void RegisterTextStyle(uint32_t style, uint32_t fontId, uint32_t argb) {
  FrameDefineTextStyle(style, fontId, 0, argb, nullptr);
}

void LoadFormFile(uint32_t fileId) {
  char16_t path[4];
  FileIdToPath(fileId, path);
  FrameLoadFormFile(path);
}

// The mission client and the text system bind their own members: their
// headers cannot meet the web-address module's in one file.
const UiServices BASE_SERVICES = {
    .paramFlag = ParamGetFlag,
    .paramValue = ParamGetValue,
    .getState = UiGetState,
    .setFrameRateCap = EventSetFrameRateCap,
    .postQuit = EventContextQuit,
    .eventRegister = [](uint32_t id, EventProc proc) { EventHandlerRegister(id, proc, 0); },
    .eventUnregister = EventHandlerUnregister,
    .alertShow = AlertShowEmb,
    .alertAsk = AlertAskEmb,
    .deviceSetDefault = GrDeviceSetDefault,
    .deviceDisableCaps = GrDeviceDisableCaps,
    .windowMinimize = [](HGrDevice device) { return OsWindowMinimize(DeviceWindow(device)); },
    .windowRestore = [](HGrDevice device) { OsWindowRestore(DeviceWindow(device)); },
    .frameInitialize = StartToolkit,
    .frameShutdown = FrameSystemShutdown,
    .frameShowUi = FrameShowUi,
    .frameSetLanguage = FrameSetLanguage,
    .frameSetUiScale = [](int32_t scale) { FrameSetUiScale((uint32_t)scale, 0); },
    .frameSetKeyRemapTable = FrameSetKeyRemapTable,
    .frameRegisterFont = RegisterFont,
    .frameRegisterTextStyle = RegisterTextStyle,
    .frameLoadFormFile = LoadFormFile,
    // Markup text has no inline images in this build.
    .setMarkupIconArt = [](uint32_t) {},
    .textSetLanguage = nullptr,
    .textSetFileRequestHandler = nullptr,
    .textSetLanguageFiles = nullptr,
    .gcGetAccountTerritory = GcGetAccountTerritory,
    .gcGetTerritory = GcGetTerritory,
    .gcSetLanguage = GcSetLanguage,
    .gcIsAuthConnected = GcIsLoggedIn,
    .gcLoginRenew = [] { GcLogin(nullptr, nullptr, nullptr, nullptr); },
    .gcRequestDistrictCounts = GcQueryDistrictCounts,
    .installGetTerritory = InstallGetTerritory,
    .osGetUserLanguage = OsGetUserLanguage,
    .urlSetLanguage = UrlSetLanguage,
    .dnRequestFile = [](uint32_t fileId, uint32_t flags) { DnRequestFiles(1, &fileId, flags); },
    .mcIsGameMaster = nullptr,
    .mcIsTerritoryType56 = nullptr,
    .mcGetDistrictLanguage = nullptr,
    .mcGetMissionId = nullptr,
    .mcGetDistrict = nullptr,
    .mcGetGameType = nullptr,
    .mcSetPrimaryLanguage = nullptr,
    .mcSetAlternateLanguage = nullptr,
    .sndSetOwnerWindow = SndSetOwnerWindow,
    .sndSetMasterVolume = SndSetMasterVolume,
    .sndSetTypeVolume = SndSetTypeVolume,
    .sndSetQuality = SndSetQuality,
    .sndSetOptimizeStereo = SndSetOptimizeStereo,
    .sndSetHardware3d = SndSetHardware3d,
    .sndSetEax = SndSetEax,
    .sndSetGlobalFocus = SndSetGlobalFocus,
    .mapSetPref = MapSetPref,
    .mapApplyTerrainPrefs = Nothing,
    .gmSetCameraFov = [](float) {},
    .gmSetCameraRotationSpeed = [](float) {},
    .avSetShadowPref = AvSetShadowPref,
    .avHideAll = Nothing,
    .postProcInit = PostProcInit,
    .postProcShutdown = PostProcShutdown,
    .impostorStart = ImpostorStartup,
    .impostorStop = ImpostorShutdown,
    .modelEffectsLoad = [](uint32_t) {},
    .gmContextCreate = Nothing,
    .gmContextDestroy = Nothing,
    .gmContextReset = Nothing,
    .gmPrefGetValueList = [](uint32_t, const uint32_t **values, uint32_t *count) {
      *values = nullptr;
      *count = 0;
    },
    .accountFeatureGetRemaining = AccountCliFeatureGetRemaining,
    .startMissionClient = UiStartMissionClient,
    .bindShell = UiBindShellServices,
    .unbindShell = UiUnbindShellServices,
    .territoryIsReachable = [](uint32_t accountTerritory, int32_t territory) {
      // Account territory 2 reaches 2 and -2, account territory 5 reaches only 5, and one of 7 or
      // above reaches nothing.
      if (accountTerritory >= 7)
        return false;
      if (territory == -2)
        return accountTerritory != 5 && accountTerritory != 6;
      return territory >= 0 && (uint32_t)territory == accountTerritory;
    },
    .mapGetType = [](uint32_t mapId) { return ConstMissionGetClientData(mapId)->words[3]; },
};

// Works on a copy, so the constant table stays as it is. Both bind calls must run before the table
// is used: the base leaves members such as mcIsTerritoryType56 null, and they are called without a
// check.
UiServices DefaultServices() {
  UiServices services = BASE_SERVICES;
  UiBindMissionServices(&services);
  UiBindTextServices(&services);
  return services;
}

// The table is built on the first call, not at program start, so it does not depend on the order
// in which other files' globals are initialised.
UiServices &Services() {
  static UiServices services = DefaultServices();
  return services;
}
FrameProc s_rootProc;

// The district language of a language in a territory: only territory 2
// keeps its own districts per language.
int32_t DistrictLanguage(int32_t territory, int32_t language) {
  if (territory != 2)
    return 0;
  // Languages 1, 6, 7 and 8 have no districts of their own even in territory 2 and fall to 0.
  switch (language) {
    case 0: case 2: case 3: case 4: case 5: case 9: case 10:
      return language;
    default:
      return 0;
  }
}


}  // namespace

// Hands out the live table, not a copy: a replaced member takes effect for every later call
// through UiSvc or this file, until UiResetServices.
UiServices *UiServicesEdit() {
  return &Services();
}

const UiServices &UiSvc() {
  return Services();
}

void UiResetServices() {
  // Assigns into the same object, so references and pointers obtained earlier stay valid and see
  // the defaults.
  Services() = DefaultServices();
}

// ---- Root -------------------------------------------------------------------

FrameProc UiSetRootProc(FrameProc proc) {
  FrameProc previous = s_rootProc;
  s_rootProc = proc;
  return previous;
}

// The root procedure is read here, so UiSetRootProc has to be called first to have an effect; with
// none set, UiRootProcForCreate supplies one.
void UiCreateRoot() {
  FrameCreate(0, 0, 0, s_rootProc ? s_rootProc : UiRootProcForCreate(), nullptr, u"Root");
  FrameSetFormName(0, u"SCREEN");
}

// ---- Frame rate ---------------------------------------------------------------

void UiSetFrameRateCap(uint32_t fps) {
  // A request of 0 means no wish of the caller's own and starts from the upper limit.
  if (!fps)
    fps = 400;
  bool device = GrDeviceExists();
  // The refresh rate can be unknown, without a device or when the metric is 0; 60 then stands in
  // for it below.
  uint32_t refresh = device ? GrDeviceGetMetric(nullptr, GR_METRIC_DESKTOP_REFRESH) : 0;
  if (!refresh)
    refresh = 60;
  bool clamp = true;
  // A nonzero program parameter overrides the player's preference, but can only lower the request:
  // 400 with an option of 120 gives 120. The clamp still applies, so an option of 5 ends as 15.
  if (uint32_t option = Services().paramValue(PARAM_VALUE_FPS)) {
    fps = fps < option ? fps : option;
  } else {
    switch (PrefGetEnum(UI_PREF_ENUM_FPS_LIMIT)) {
      case 1:
        // The preferences only lower a rate too: a request for 20 stays 20 under the 30 limit.
        if (fps >= 30) {
          fps = 30;
          clamp = false;
        }
        break;
      case 2:
        if (fps >= 60) {
          fps = 60;
          clamp = false;
        }
        break;
      case 3:
        // The clamp stays on here because the refresh rate may lie outside the range: a 500 Hz
        // desktop ends at 400.
        if (fps >= refresh)
          fps = refresh;
        break;
      default:
        break;
    }
  }
  if (clamp) {
    if (!fps || fps > 400)
      fps = 400;
    else if (fps < 15)
      fps = 15;
  }
  // Vertical sync paces the frames itself.
  if (device && fps >= refresh && GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC))
    fps = 0;
  // With vertical sync on at 60 Hz, a request for 400 arrives here as 0, while one for 30 is still
  // below the refresh rate and arrives as 30.
  Services().setFrameRateCap(fps);
}

// ---- State ----------------------------------------------------------------------

uint32_t UiGetState() {
  // The broadcast passes this variable for a handler to fill in. The preset value is what callers
  // get when no frame answers, for instance before the root exists.
  uint32_t state = UI_STATE_NONE;
  FrameBroadcastMessage(UI_MSG_GET_STATE, nullptr, &state);
  return state;
}

// ---- Web addresses --------------------------------------------------------------

void UiOpenUrl(uint32_t urlId) {
  ASSERT_MSG(urlId != UI_URL_ID_NONE, "urlId != URL_ID_NONE");
  ASSERT_MSG(urlId < UI_URL_IDS, "urlId < URL_IDS");
  // The address lives on this stack frame, so a handler of the message must copy it if it needs it
  // after the broadcast.
  char url[256];
  UrlGet(urlId, sizeof(url), url);
  ASSERT_MSG(url[0], "url[0]");
  FrameBroadcastMessage(UI_MSG_OPEN_URL, url, nullptr);
}

void UiOpenUrlA(const char *url) {
  ASSERT_MSG(url, "url");
  ASSERT_MSG(url[0], "url[0]");
  // The cast only fits the message's parameter type; handlers must not write through the pointer,
  // as it is the caller's constant text.
  FrameBroadcastMessage(UI_MSG_OPEN_URL, (void *)url, nullptr);
}

// The converted address goes on the heap: an address is outside text and
// may be of any length.
void UiOpenUrlW(const char16_t *url) {
  ASSERT_MSG(url, "url");
  ASSERT_MSG(url[0], "url[0]");
  uint32_t bytes = StrUtf8Bytes(url);
  char *narrow = (char *)MEM_ALLOC(bytes, 0);
  StrToUtf8(narrow, url, bytes);
  ASSERT_MSG(narrow[0], "url[0]");
  FrameBroadcastMessage(UI_MSG_OPEN_URL, narrow, nullptr);
  // Freed as soon as the broadcast returns, so here too a handler must not hold on to the pointer.
  MemFree(narrow);
}

// Looks at the host only: "wiki." anywhere else in an address (a path, a
// query, another host's label such as "notwiki.") says nothing of where it
// leads.
bool UiUrlIsWiki(const char *url) {
  ASSERT_MSG(url, "url");
  // An address without a scheme is taken to begin with its host.
  const char *host = strstr(url, "://");
  host = host ? host + 3 : url;
  // The host part ends at the first slash, question mark or hash, or at the end of the text.
  size_t length = strcspn(host, "/?#");
  // Credentials before '@' are not the host.
  if (const char *at = (const char *)memchr(host, '@', length)) {
    // The length is cut before host moves, because the subtraction needs the old start: seven
    // characters of credentials and the '@' take off eight.
    length -= (size_t)(at + 1 - host);
    host = at + 1;
  }
  // Adding 5 to the index keeps the comparison inside the host and avoids the unsigned wrap that
  // length minus 5 would give for short hosts.
  for (size_t i = 0; i + 5 <= length; ++i) {
    // The match must start a label, in either case of letters: "en.Wiki.x" matches at index 3,
    // just after the dot.
    if ((i == 0 || host[i - 1] == '.') && strncasecmp(host + i, "wiki.", 5) == 0)
      return true;
  }
  return false;
}

// ---- Sounds, skills, territories ------------------------------------------------

HSound UiPlaySound(const char16_t *fileName, const void *option) {
  // Only whether option is null matters; it is never read, and adds flag 0x20 to the others. The
  // returned handle is the caller's to close.
  return SndPlay(fileName, option ? 0x2062 : 0x2042);
}

void UiPlaySoundFile(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  // The caller gets no handle, so it is closed here; otherwise each call would leave one open.
  HandleCloseSafe(UiPlaySound(path, nullptr));
}

uint32_t UiSkillGetIconFileId(uint32_t skillId) {
  const ConstSkill *skill = ConstSkillGet(skillId);
  // A zero second icon means the skill has no alternate, and the first is used whatever the
  // territory type.
  if (Services().mcIsTerritoryType56() && skill->icons[1])
    return skill->icons[1];
  return skill->icons[0];
}

uint32_t UiTerritoryGetNameTextId(int32_t territory) {
  // Territories 5 and 6 share one name, -2 has its own, and other values such as -1 or 7 get the
  // fallback text.
  switch (territory) {
    case 0: return 2576;
    case 1: return 2580;
    case 2: return 2578;
    case 3: return 2581;
    case 4: return 2579;
    case 5:
    case 6: return 2577;
    case -2: return 2575;
    default: return 100298;
  }
}

void UiGetPreferredDistrict(uint32_t mapId, int32_t *territory, int32_t *language) {
  ASSERT_MSG(mapId != 877, "MISSIONS != mission");
  ASSERT_MSG(territory, "preferredTerritory");
  ASSERT_MSG(language, "preferredLanguage");
  // Repeats the asserted conditions as a plain test; in these cases the outputs are left
  // untouched.
  if (mapId == 877 || !territory || !language)
    return;
  int32_t t = (int32_t)PrefGetValue(UI_PREF_VALUE_DISTRICT_TERRITORY);
  int32_t l = (int32_t)PrefGetValue(UI_PREF_VALUE_DISTRICT_LANGUAGE);
  // A stored territory of 7 or more means no usable choice, so the client's current territory is
  // tried, then the account's. The comparison is signed, so a stored -2 passes as a choice.
  if (t >= 7) {
    t = (int32_t)Services().gcGetTerritory();
    if (t >= 7)
      t = (int32_t)Services().gcGetAccountTerritory();
  }
  // A language is kept only if it maps to itself in this territory. With territory 2, language 3
  // stays; with territory 0 it maps to 0, so the mission client's language is tried next.
  if (l >= 11 || DistrictLanguage(t, l) != l) {
    l = (int32_t)Services().mcGetDistrictLanguage();
    // If that one does not fit either, it is mapped, so the pair always ends on a language the
    // territory has.
    if (l >= 11 || DistrictLanguage(t, l) != l)
      l = DistrictLanguage(t, l);
  }
  // Maps of type 19 override the choice with -2 when the account can reach it. This comes last so
  // that neither preference nor fallback can undo it, and the language becomes 0, as only
  // territory 2 keeps others.
  if (Services().mapGetType(mapId) == 19 &&
      Services().territoryIsReachable(Services().gcGetAccountTerritory(), -2)) {
    t = -2;
    l = DistrictLanguage(-2, l);
  }
  *territory = t;
  *language = l;
}

// A word index of 31 or more gives 0, which a caller cannot tell from a stored 0. The mission id
// is not checked here.
uint32_t UiMissionWord(uint32_t missionId, uint32_t word) {
  return word < 31 ? ConstMissionGetClientData(missionId)->words[word] : 0;
}

// ---- Anchors ----------------------------------------------------------------------

uint32_t UiCalcAnchor(const FramePoint &pos, const FramePoint &size, const FramePoint &container,
                      bool noCentre) {
  uint32_t flags;
  float dl = fabsf(pos.x);
  float dr = fabsf(pos.x + size.x - container.x);
  // The nearer side wins, and a tie goes to 2. In a container 800 wide, a control at 10 with width
  // 100 is 10 from one side and 690 from the other, giving 2.
  flags = dl > dr ? 8 : 2;
  // No horizontal bit is left when the middles lie closer than either edge: at 350 with width 100
  // the edge gaps are 350 and the centre offset 0. This must precede the vertical part, as it
  // clears all flags.
  if (!noCentre && fabsf(pos.x + size.x / 2 - container.x / 2) < fminf(dl, dr))
    flags = 0;
  float d0 = fabsf(pos.y);
  float d1 = fabsf(pos.y + size.y - container.y);
  // The vertical bits are added by the same rule: at 550 with height 40 in 600, the gaps are 550
  // and 10, giving 16. With noCentre set, each axis always gets a side.
  if (noCentre || !(fabsf(pos.y + size.y / 2 - container.y / 2) < fminf(d0, d1)))
    flags |= d0 > d1 ? 16 : 4;
  return flags;
}

void UiPrefGetValueList(uint32_t listKind, const uint32_t **values, uint32_t *count) {
  *values = nullptr;
  *count = 0;
  // The outputs were cleared first, so a service that writes nothing leaves the caller an empty
  // list.
  Services().gmPrefGetValueList(listKind, values, count);
}
