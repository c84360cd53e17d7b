// The name creator: the one control where the player types a name the
// servers will check (a character name, a guild name, a guild tag). It
// offers the name modes of the account's territory, shows one row per
// naming rule of the chosen mode with a tick or a cross, marks the
// rejected characters in the edit box as the player types, shows a summary
// line, and tells its parent on every change (notification 6) whether the
// name is acceptable. The rules are the name rules' (net/gamelib/gmname.h);
// this control only presents them.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  NAME_CREATOR_CHARACTER = 0,  // creation and renaming
  NAME_CREATOR_GUILD = 1,
  NAME_CREATOR_GUILD_TAG = 2,
  NAME_CREATOR_TYPES = 3,
};

// Child codes.
enum : int32_t {
  NAME_CREATOR_CHILD_MODES = 0,
  NAME_CREATOR_CHILD_EDIT = 1,
  NAME_CREATOR_CHILD_MODE_HINT = 2,
  NAME_CREATOR_CHILD_MODES_LABEL = 3,
  NAME_CREATOR_CHILD_SUMMARY = 4,
  NAME_CREATOR_CHILD_RULES = 5,  // + rule check, up to CHILD_RULES_CHECK_TERM
  CHILD_RULES_CHECK_TERM = 11,
};

enum : uint32_t {
  NAME_CREATOR_MSG_GET_NAME = 70,    // param: buffer chars; extra: char16_t *
  NAME_CREATOR_MSG_GET_LENGTH = 71,  // extra: uint32_t *
  NAME_CREATOR_MSG_IS_VALID = 72,    // extra: uint32_t *
};
constexpr uint32_t NAME_CREATOR_NOTIFY_CHANGED = 6;

// Rule checks, one row each: 0 maximum length, 1 minimum length, 2 the
// script's characters, 3 native characters, 4 two words, 5 no spaces.
constexpr uint32_t RULE_CHECKS = 6;

// Messages to a rule row.
enum : uint32_t {
  NAME_RULE_MSG_SET_MODE = 70,    // param: the name mode (NAME_MODES: none)
  NAME_RULE_MSG_SET_PASSED = 71,  // param: 0 or 1
};
// The art of the rows' ticks and crosses; the row shows image 1 when its
// rule holds, 3 when not.
constexpr uint32_t NAME_RULE_ART = 157942;

// Create argument: const uint32_t * creator type.
int32_t UiNameCreatorProc(const FrameMsgHdr *hdr, void *param, void *extra);

// A rule row; create argument: const UiNameRuleCreate *.
struct UiNameRuleCreate {
  uint32_t rulesCheck;
  uint32_t creatorType;
};
int32_t UiNameRuleProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The coded text of a rule row: text id and its number argument.
struct UiNameRuleText {
  uint32_t textId;
  uint32_t number;  // the length for checks 0 and 1, else -1
};
UiNameRuleText UiNameRuleGetText(uint32_t rulesCheck, uint32_t creatorType, uint32_t nameMode,
                                 bool passed);
