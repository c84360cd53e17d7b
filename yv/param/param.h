// The client's command-line options, parsed once at start-up and read by id
// for the whole run: flags, strings and unsigned values, each kind in a
// range of ids of its own.
//
// ParamInitialize and the start-up writes run before any other reader;
// afterwards the options are only read, from any thread, without a lock.
#pragma once

#include <cstdint>

enum : uint32_t {
  // Flags: non-zero when given.
  PARAM_FLAG_FIRST = 0,
  PARAM_FLAG_BMP = 1,
  PARAM_FLAG_DIAG = 3,
  PARAM_FLAG_DSOUND = 4,
  PARAM_FLAG_IMAGE = 5,
  PARAM_FLAG_DX8 = 6,
  PARAM_FLAG_NOFQDN = 8,
  PARAM_FLAG_FQDN = 9,
  PARAM_FLAG_LODFULL = 12,
  PARAM_FLAG_MUTE = 15,
  PARAM_FLAG_NOSHADERS = 18,
  PARAM_FLAG_NOSOUND = 19,
  PARAM_FLAG_NOUI = 20,
  PARAM_FLAG_OLDFOV = 21,
  PARAM_FLAG_PERF = 22,
  PARAM_FLAG_OLDAUTH = 23,
  PARAM_FLAG_MCE = 25,
  PARAM_FLAG_REPAIR = 26,
  PARAM_FLAG_RESETMAP = 27,
  PARAM_FLAG_SNDASIO = 28,
  PARAM_FLAG_SNDFASTBUF = 29,
  PARAM_FLAG_SNDWINMM = 30,
  PARAM_FLAG_UNINSTALL = 33,
  PARAM_FLAG_UPDATE = 34,
  PARAM_FLAG_NEWAUTH = 35,
  PARAM_FLAG_WINDOWED = 36,
  PARAM_FLAG_PREFRESETLOCAL = 37,
  PARAM_FLAG_EXIT = 38,
  PARAM_FLAG_COUNT = 39,

  // Strings: at most PARAM_STRING_CHARS - 1 characters, empty when not given.
  PARAM_STRING_FIRST = 39,
  PARAM_STRING_AUTHSRV = 40,
  PARAM_STRING_CHARACTER = 41,
  PARAM_STRING_EMAIL = 42,
  PARAM_STRING_MAP = 43,
  PARAM_STRING_PASSWORD = 45,
  PARAM_STRING_PORTALDLL = 48,
  PARAM_STRING_PORTAL = 49,
  PARAM_STRING_COUNT = 12,
  PARAM_STRING_CHARS = 260,

  // Unsigned values: 0 when not given.
  PARAM_VALUE_FIRST = 51,
  PARAM_VALUE_PORT = 51,
  PARAM_VALUE_FPS = 53,
  PARAM_VALUE_COUNT = 4,
};

// Parses the process's command line; later calls return at once. A
// malformed command line never fails: what matched before the first
// unknown switch is kept, and nothing is reported. The password's text is
// then hidden from the process's arguments (see OsHideCommandLineText).
void ParamInitialize();

// Ids outside the kind's range are fatal assertions.
uintptr_t ParamGetFlag(uint32_t id);
// A buffer that lives for the whole run; never null.
const char16_t *ParamGetString(uint32_t id);
uint32_t ParamGetValue(uint32_t id);

// Start-up overrides; both return true.
bool ParamSetFlag(uint32_t id, uintptr_t value);
// Cut to PARAM_STRING_CHARS - 1 characters.
bool ParamSetString(uint32_t id, const char16_t *text);
