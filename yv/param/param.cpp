/*
 * Turns the process's command line into three static arrays, one each for flags, strings and
 * unsigned values, and serves them by id. ParamInitialize builds a temporary parser from the
 * OPTIONS table, copies each option's value into the array of its kind, hides the password and
 * closes the parser, so nothing later depends on the parser. A slot is the id minus the first id
 * of its kind, and the getters and setters reach the same slots by the same subtraction. There is
 * no lock, so initialisation and overrides must be finished before other threads read.
 */
#include "yv/param/param.h"

#include <iterator>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osmain.h"
#include "base/rtl/cmd.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"

namespace {

// The options a user can give, handed to the parser as they stand.
const CmdDef OPTIONS[] = {
    {CMD_TYPE_STRING, u"authsrv", PARAM_STRING_AUTHSRV},
    {CMD_TYPE_FLAG, u"bmp", PARAM_FLAG_BMP},
    {CMD_TYPE_STRING, u"character", PARAM_STRING_CHARACTER},
    {CMD_TYPE_FLAG, u"diag", PARAM_FLAG_DIAG},
    {CMD_TYPE_FLAG, u"dsound", PARAM_FLAG_DSOUND},
    {CMD_TYPE_FLAG, u"dx8", PARAM_FLAG_DX8},
    {CMD_TYPE_STRING, u"email", PARAM_STRING_EMAIL},
    {CMD_TYPE_FLAG, u"exit", PARAM_FLAG_EXIT},
    {CMD_TYPE_UNSIGNED, u"fps", PARAM_VALUE_FPS},
    {CMD_TYPE_FLAG, u"fqdn", PARAM_FLAG_FQDN},
    {CMD_TYPE_FLAG, u"lodfull", PARAM_FLAG_LODFULL},
    {CMD_TYPE_FLAG, u"image", PARAM_FLAG_IMAGE},
    {CMD_TYPE_STRING, u"map", PARAM_STRING_MAP},
    {CMD_TYPE_FLAG, u"mce", PARAM_FLAG_MCE},
    {CMD_TYPE_FLAG, u"mute", PARAM_FLAG_MUTE},
    {CMD_TYPE_FLAG, u"newauth", PARAM_FLAG_NEWAUTH},
    {CMD_TYPE_FLAG, u"oldauth", PARAM_FLAG_OLDAUTH},
    {CMD_TYPE_FLAG, u"oldfov", PARAM_FLAG_OLDFOV},
    {CMD_TYPE_STRING, u"password", PARAM_STRING_PASSWORD},
    {CMD_TYPE_FLAG, u"perf", PARAM_FLAG_PERF},
    {CMD_TYPE_UNSIGNED, u"port", PARAM_VALUE_PORT},
    {CMD_TYPE_STRING, u"portal", PARAM_STRING_PORTAL},
    {CMD_TYPE_STRING, u"portaldll", PARAM_STRING_PORTALDLL},
    {CMD_TYPE_FLAG, u"repair", PARAM_FLAG_REPAIR},
    {CMD_TYPE_FLAG, u"resetmap", PARAM_FLAG_RESETMAP},
    {CMD_TYPE_FLAG, u"nofqdn", PARAM_FLAG_NOFQDN},
    {CMD_TYPE_FLAG, u"noshaders", PARAM_FLAG_NOSHADERS},
    {CMD_TYPE_FLAG, u"nosound", PARAM_FLAG_NOSOUND},
    {CMD_TYPE_FLAG, u"noui", PARAM_FLAG_NOUI},
    {CMD_TYPE_FLAG, u"sndasio", PARAM_FLAG_SNDASIO},
    {CMD_TYPE_FLAG, u"sndfastbuf", PARAM_FLAG_SNDFASTBUF},
    {CMD_TYPE_FLAG, u"sndwinmm", PARAM_FLAG_SNDWINMM},
    {CMD_TYPE_FLAG, u"uninstall", PARAM_FLAG_UNINSTALL},
    {CMD_TYPE_FLAG, u"update", PARAM_FLAG_UPDATE},
    {CMD_TYPE_FLAG, u"windowed", PARAM_FLAG_WINDOWED},
    {CMD_TYPE_FLAG, u"prefresetlocal", PARAM_FLAG_PREFRESETLOCAL},
};

// Filled once before other threads start; read-only afterwards.
uintptr_t s_flags[PARAM_FLAG_COUNT];
// Static storage starts zeroed, so an id in the range that has no row in OPTIONS reads as an empty
// string: id 44 is row 44 - 39 = 5, which the parse leaves untouched.
char16_t s_strings[PARAM_STRING_COUNT][PARAM_STRING_CHARS];
uint32_t s_values[PARAM_VALUE_COUNT];
uint32_t s_initialized;

}  // namespace

void ParamInitialize() {
  // A second parse would write each listed option again and undo overrides made since through the
  // setters, so a repeated call has to stop here.
  if (s_initialized)
    return;
  s_initialized = 1;

  HCmdParser parser = CmdParserCreate(OPTIONS, (uint32_t)std::size(OPTIONS));
  ASSERT(parser);
  // Nothing is reported: a bad value keeps what was read, and the first
  // unknown switch ends the parse with what matched before it.
  CmdParse(parser, nullptr, nullptr, nullptr, nullptr);

  // Options that were not given are copied too, so each id listed in OPTIONS ends up with whatever
  // the parser reports for it.
  for (const CmdDef *ptr = OPTIONS; ptr != std::end(OPTIONS); ++ptr) {
    uintptr_t value = CmdGetValue(parser, ptr->id);
    switch (ptr->flags & CMD_TYPE_MASK) {
      case CMD_TYPE_FLAG:
        ASSERT_MSG(ptr->id - PARAM_FLAG_FIRST < std::size(s_flags),
                   "ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags)");
        s_flags[ptr->id - PARAM_FLAG_FIRST] = value;
        break;
      case CMD_TYPE_STRING:
        ASSERT_MSG(ptr->id - PARAM_STRING_FIRST < std::size(s_strings),
                   "ptr->id - PARAM_STRING_FIRST < arrsize(s_strings)");
        // The parser hands a string out as a pointer packed in the integer. The text is copied
        // because the parser is closed below while the stored strings must last for the whole run.
        StrCopy(s_strings[ptr->id - PARAM_STRING_FIRST], (const char16_t *)value,
                PARAM_STRING_CHARS);
        break;
      case CMD_TYPE_UNSIGNED:
        ASSERT_MSG(ptr->id - PARAM_VALUE_FIRST < std::size(s_values),
                   "ptr->id - PARAM_VALUE_FIRST < arrsize(s_values)");
        s_values[ptr->id - PARAM_VALUE_FIRST] = (uint32_t)value;
        break;
      // A row in OPTIONS with a further type needs its own case and its own array before it can be
      // used.
      DEFAULT_FATAL(ptr->flags & CMD_TYPE_MASK);
    }
  }

  // The password must not stay readable in the process list, nor reach an
  // event recording. The parser holds it whole, also where the stored copy
  // was cut.
  const char16_t *password = (const char16_t *)CmdGetValue(parser, PARAM_STRING_PASSWORD);
  OsHideCommandLineText(password);
  EventRecordHideText(password);
  // Closed last, since the password pointer used just above was obtained from the parser.
  HandleClose(parser);
}

uintptr_t ParamGetFlag(uint32_t flag) {
  ASSERT(flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0])));
  return s_flags[flag - PARAM_FLAG_FIRST];
}

const char16_t *ParamGetString(uint32_t string) {
  // The subtraction is unsigned, so one comparison covers both ends of the range: id 38 gives 38 -
  // 39, which wraps to 4294967295, and id 51 gives 12, and both fail against the 12 rows.
  ASSERT(string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0])));
  return s_strings[string - PARAM_STRING_FIRST];
}

uint32_t ParamGetValue(uint32_t value) {
  ASSERT(value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0])));
  return s_values[value - PARAM_VALUE_FIRST];
}

// Call it after ParamInitialize: the parse writes each listed option, given or not, and would
// replace a value set earlier. The value is stored as it is, not reduced to 0 or 1.
bool ParamSetFlag(uint32_t flag, uintptr_t value) {
  ASSERT(flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0])));
  s_flags[flag - PARAM_FLAG_FIRST] = value;
  return true;
}

bool ParamSetString(uint32_t string, const char16_t *text) {
  ASSERT(string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0])));
  ASSERT(text);
  StrCopy(s_strings[string - PARAM_STRING_FIRST], text, PARAM_STRING_CHARS);
  return true;
}
