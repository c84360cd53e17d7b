// Command-line parser: splits a UTF-16 command line into words and matches
// them against the caller's table of option definitions; the values are
// then queried by id.
//
// Switches begin with "-" or "/"; a value follows the name after "=" or
// ":", directly, or as the next word ("-port=6112", "/port:6112",
// "-port6112", "-port 6112"). Several flags may share one switch
// ("-mutenosound"), and a flag takes "+" or "-" after its name. Names match
// whole (the longest name that starts the text wins; no abbreviations).
// Words that are not switches fill the positional entries in order. "@name"
// reads the file's UTF-16 text as further command line.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

// ---------------------------------------------------------------------------
// Definitions

enum : uint32_t {
  // Low byte: 0 for a named option; CMD_POSITIONAL_REQUIRED for a required
  // positional argument, any other non-zero value for an optional one.
  // Positional entries have no name.
  CMD_POSITIONAL_MASK = 0xFF,
  CMD_POSITIONAL_REQUIRED = 2,

  // The kind of value.
  CMD_TYPE_MASK = 0xFF00,
  CMD_TYPE_FLAG = 0x000,
  CMD_TYPE_FLOAT = 0x100,
  CMD_TYPE_INT = 0x200,
  CMD_TYPE_STRING = 0x300,
  CMD_TYPE_UNSIGNED = 0x400,

  // The flag is on by default and naming it turns it off.
  CMD_FLAG_DEFAULT_ON = 0x20000,
  // The name matches case-sensitively (otherwise A-Z fold).
  CMD_CASE_SENSITIVE = 0x1000000,
};

struct CmdDef {
  uint32_t flags;
  const char16_t *name;  // null for positional entries
  uint32_t id;           // by which the value is queried
};

// One definition and its value.
//
// value: a flag is 0 or 1; a float keeps its bits in the low 32 bits; a
// signed number keeps its 32-bit pattern; an unsigned number is itself; a
// string is a const char16_t * (the empty string until given).
struct CmdEntry {
  uint32_t flags;
  const char16_t *name;
  uint32_t id;
  uintptr_t value;
  char16_t *copy;  // the string value's own copy, null until given
  uint32_t nameChars;
  uint32_t given;  // 1 once a value was assigned, even a bad one
};

// ---------------------------------------------------------------------------
// Errors reported to the error procedure

enum : uint32_t {
  CMD_ERROR_INVALID_ARGUMENT = 0,   // "Invalid argument: %s" (the unmatched text)
  CMD_ERROR_INVALID_FILE = 1,       // "Invalid file: %s" (the name after "@")
  CMD_ERROR_INVALID_VALUE = 2,      // "Argument %s invalid value: %s" (name, value)
  CMD_ERROR_TOO_FEW_ARGUMENTS = 3,  // "Too few arguments"
  CMD_ERROR_TOO_MANY_ARGUMENTS = 4, // "Too many arguments: %s" (the surplus word)
};

// True when it takes a word that no positional entry is left for.
typedef bool (*CmdPositionalProc)(const char16_t *word, void *userData);
// message is formatted; text1 and text2 are its parts, null when it has
// fewer.
typedef void (*CmdErrorProc)(const char16_t *message, uint32_t code, const char16_t *text1,
                             const char16_t *text2, void *userData);

// ---------------------------------------------------------------------------
// Parser

typedef HHandle HCmdParser;

// The definitions are checked here (a bad one is a fatal assertion); the
// names are kept by pointer and must outlive the parser. Close with
// HandleClose, which frees the values.
HCmdParser CmdParserCreate(const CmdDef *defs, uint32_t count);
// Parses commandLine, or with null the process's command line after the
// program path. Stops with false at the first unknown switch or surplus
// word that positionalProc (may be null) refuses, at an "@" file that
// cannot be read, and when required positional arguments are missing; a
// bad value is reported and parsing goes on. Values assigned before a stop
// stay. errorProc (may be null) hears every error. One thread at a time.
bool CmdParse(HCmdParser parser, CmdPositionalProc positionalProc, CmdErrorProc errorProc,
              const char16_t *commandLine, void *userData);
// The id must belong to a definition (a later definition with the same id
// wins).
uintptr_t CmdGetValue(HCmdParser parser, uint32_t id);
const CmdEntry *CmdGetEntry(HCmdParser parser, uint32_t id);
