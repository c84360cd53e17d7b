// The account screens' services.
#include "yv/ui/account/actsvc.h"

#include <cstdlib>
#include <cstring>

#include "base/os/install/ininstall.h"
#include "base/rtl/time.h"
#include "base/services/url.h"
#include "engine/event/event.h"
#include "engine/sound/sound.h"
#include "engine/text/text.h"
#include "net/diaglib/diaglib.h"
#include "net/gamelib/gmname.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/net/cli/gcapi.h"
#include "yv/param/param.h"
#include "yv/pref/prapi.h"
#include "yv/ui/account/actmatrixcard.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uinetwait.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uilang.h"

namespace {

enum : uint32_t {
  PREF_VALUE_TERRITORY = 21,
  // For a whole name; a single character is checked against NAME_EMAIL_LEGACY alone, in
  // DefaultNameCharAllowed.
  ACCOUNT_RULES = NAME_EMAIL_NO_DOT | NAME_EMAIL_LEGACY,
  COUNTRY_KOREA = 82,
};

// The login client's notifications reach the screens with their kinds as
// the event codes.
constexpr uint32_t EVENT_KINDS[][2] = {
    {GC_EVENT_TERRITORY, GC_KIND_SESSION},
    {GC_EVENT_ACCOUNT_CREATED, GC_KIND_ACCOUNT_CREATED},
    {GC_EVENT_LOGIN_RESULT, GC_KIND_LOGIN},
    {GC_EVENT_EMAIL_STATUS, GC_KIND_ACCOUNT_TYPE},
    {GC_EVENT_EMAIL_CHANGED, GC_KIND_ACCOUNT_NAME},
    {GC_EVENT_VALIDATION_SENT, GC_KIND_VALIDATION},
    {GC_EVENT_MOTD, GC_KIND_FILTER_UPDATED},
    {GC_EVENT_MATRIX_CARD_RESULT, GC_KIND_SEND_CODE},
    {GC_EVENT_SECONDARY_AUTH, GC_KIND_SECONDARY_AUTH},
};
// Runs at compile time. ActReadClientEvent hands head.kind on as the event code without mapping
// it, so with a pair that differs a screen would wait for a code that is not sent; the assertion
// below stops such a build.
constexpr bool EventsAreKinds() {
  for (const auto &pair : EVENT_KINDS)
    if (pair[0] != pair[1])
      return false;
  return true;
}
static_assert(EventsAreKinds(), "one event per notification");

int32_t DefaultQueryTerritory() {
  // The login server names its territory when the session starts; without
  // a session none is known.
  uint32_t territory;
  // On a nonzero status territory is not read, since it may be unset.
  return GcGetServerStatus(&territory) ? -1 : (int32_t)territory;
}

uint32_t DefaultNameFilter(const char16_t *name) {
  char16_t scratch[GC_ACCOUNT_CHARS];
  // Only the result code is passed on; what the filter writes to scratch is dropped.
  return GmNameFilter(scratch, name, GC_ACCOUNT_CHARS, ACCOUNT_RULES);
}

bool DefaultNameCharAllowed(char16_t ch) {
  return ValidateEmailChar(ch, NAME_EMAIL_LEGACY);
}

uint32_t DefaultEulaVersion(int32_t territory) {
  // Also takes in -1, the unknown territory, which as an unsigned index would lie far past the
  // table.
  if (territory < 0 || territory >= (int32_t)EULAS)
    return 0;
  return ConstEulaGet((uint32_t)territory)->version;
}

const char16_t *DefaultOption(ActOption option) {
  const char16_t *text =
      ParamGetString(option == ACT_OPTION_EMAIL ? (uint32_t)PARAM_STRING_EMAIL
                                                 : (uint32_t)PARAM_STRING_CHARACTER);
  return text ? text : u"";
}

uint32_t DefaultLocaleCountry() {
  // The user locale's country, as the environment names it.
  const char *lang = getenv("LC_ALL");
  // An LC_ALL that is set but empty counts as not set. A value such as ko_KR.UTF-8 contains _KR
  // and gives 82; one without it gives 0.
  if (!lang || !*lang)
    lang = getenv("LANG");
  return lang && strstr(lang, "_KR") ? (uint32_t)COUNTRY_KOREA : 0u;
}

int32_t DefaultInstallTerritory() {
  return (int32_t)PrefGetValue(PREF_VALUE_TERRITORY);
}

void DefaultRunNetDiag() {
  SndStopAll(100);
  char16_t path[512];
  // The directory may take 480 of the 512 units, which leaves 32 for the file name; that needs 17
  // with its terminator.
  InstallGetUserDataPath(path, 480);
  size_t len = 0;
  while (path[len])
    ++len;
  static const char16_t NAME[] = u"/NetworkDiag.log";
  // sizeof counts bytes and includes the terminator, which ends the joined path.
  memcpy(path + len, NAME, sizeof NAME);
  DiagStart(path);
}

uint32_t DefaultErrorBoxForLogin(uint32_t parent, int32_t childCode, uint32_t kind,
                                 const uint8_t *block) {
  // Fields not copied below stay zero. The values are copied with memcpy because the block is a
  // plain byte array with no alignment to rely on; it has to reach four bytes past
  // GC_LOGIN_TERRITORY.
  UiErrorReply reply = {};
  memcpy(&reply.code, block, 4);
  memcpy(reply.address, block + GC_LOGIN_ADDRESS, sizeof reply.address);
  memcpy(&reply.territory, block + GC_LOGIN_TERRITORY, 4);
  return UiErrorBoxCreateForError(parent, childCode, kind, reply);
}

// Without a login the buffer becomes an empty string, provided it has room for the terminator.
void DefaultHeldAccount(char16_t *buffer, uint32_t chars) {
  if (GcIsLoggedIn())
    GcGetAccountName(buffer, chars);
  else if (chars)
    buffer[0] = 0;
}

uint32_t DefaultMessageBox(uint32_t parent, int32_t childCode, const char16_t *coded) {
  return UiErrorBoxCreate(parent, childCode, coded, false, false);
}

void DefaultBroadcast(uint32_t msgId) {
  FrameBroadcastMessage(msgId, nullptr, nullptr);
}

// Initialised by position, so the order has to be that of the members of ActServices. Members of
// the same type, such as textLanguage and osLanguage, could be swapped without an error from the
// compiler.
const ActServices DEFAULTS = {
    GcLogin,
    GcLogout,
    GcCancel,
    // The accepted licence version travels as the session's byte message;
    // without a session there is no one to tell.
    [](uint8_t version) { GcSendByte(version); },
    GcLoginGameAccount,
    GcSendCode,
    DefaultQueryTerritory,
    [] { return (int32_t)GcGetAccountTerritory(); },
    [] {},
    GcGetAccountName,
    GcGetCurrentCharacter,
    DefaultNameFilter,
    DefaultNameCharAllowed,
    DefaultEulaVersion,
    PrefGetFlag,
    PrefSetFlag,
    PrefGetString,
    PrefSetString,
    DefaultOption,
    TextGetLanguage,
    UiLanguageGetDefault,
    DefaultLocaleCountry,
    DefaultInstallTerritory,
    UiOpenUrl,
    UrlGet,
    DefaultRunNetDiag,
    DefaultErrorBoxForLogin,
    [](uint32_t parent, int32_t code, const char16_t *coded, bool flag) {
      return UiErrorBoxCreate(parent, code, coded, flag, false);
    },
    DefaultMessageBox,
    DefaultBroadcast,
    DlgNetCancelProc,
    UiCtlHideUiProc,
    MatrixDrawSystem,
    GcGetGameAccountCount,
    GcGetGameAccountName,
    GcLoginSecondaryAuth,
    DefaultHeldAccount,
    TimeGetFileTime,
    [](uint32_t which) {
      return which ? ConstCharGetWeeklyRotationB() : ConstCharGetWeeklyRotationA();
    },
    UiOpenUrlW,
    GcRequestValidation,
    GcChangeAccountName,
    GcCreateAccount,
    GcGetAccountType,
};
const ActServices *s_services = &DEFAULTS;

}  // namespace

// The result is cleared first, so a false return leaves an empty event. On success data points
// into the raw event's payload and is valid only as long as that is.
bool ActReadClientEvent(const FrameRawEventRec *rec, ActClientEvent *out) {
  *out = {};
  if (!rec || rec->header[1] != EVENT_NETWORK || !rec->payload ||
      rec->header[2] < sizeof(EventNetworkHead))
    return false;
  EventNetworkHead head;
  memcpy(&head, rec->payload, sizeof head);
  uint32_t arrived = rec->header[2] - (uint32_t)sizeof head;
  out->code = head.kind;
  out->data = (const uint8_t *)rec->payload + sizeof head;
  // The smaller length wins: a head that announces 184 bytes with 100 behind it gives 100.
  out->bytes = head.bytes < arrived ? head.bytes : arrived;
  return true;
}

uint32_t ActClientEvent::Word() const {
  uint32_t word = 0;
  // Copied, because data lies inside a byte payload and need not be aligned for a u32.
  if (bytes >= 4)
    memcpy(&word, data, 4);
  return word;
}

const ActServices &ActSvc() {
  return *s_services;
}

void ActSetServices(const ActServices *services) {
  // Only the pointer is kept, so a replacement table has to stay alive until it is replaced in
  // turn.
  s_services = services ? services : &DEFAULTS;
}

const ActServices *ActDefaultServices() {
  return &DEFAULTS;
}
