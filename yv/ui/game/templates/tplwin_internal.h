// Inside the templates folder: what the template windows share.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/frame/frplace.h"
#include "yv/ui/game/templates/templates.h"

enum : uint32_t {
  TPL_TEXT_LITERAL = 8,  // a literal text argument 7
  TPL_TEXT_NONE = 3,
  TPL_TEXT_CLOSE = 24,
  TPL_TEXT_OPEN = 59775,
  TPL_TEXT_PARENT = 27,
  TPL_TEXT_REFRESH = 59046,
  TPL_TEXT_LOAD = 50491,
  TPL_TEXT_SAVE = 50492,
  TPL_TEXT_NAME_LABEL = 50801,
  TPL_TEXT_DEFAULT_EQUIP = 58903,
  TPL_TEXT_DEFAULT_SKILL = 58904,
  TPL_COLOR_WARNING_TEXT = 0xFFFC423B,
  TPL_COLOR_TITLE = 0xFFFFEAB8,
  TPL_BUTTON_STYLE = 0x20100,
  TPL_BUTTON_STYLE_WIDE = 0x20300,
  UI_MSG_TPL_HERO_DEACTIVATED = 0x1000003b,  // const CharCliHero *: agent at word 1
  UI_MSG_TPL_PARTY_LOCK = 0x10000128,
  UI_MSG_TPL_EQUIP_TEMPLATE_READY = 0x100000f8,  // inventory id
  UI_MSG_TPL_SECONDARY = 0x1000004d,             // {agent, bits}
  UI_MSG_TPL_CHAT_INSERT = 0x10000189,           // const char16_t *
};

// A literal text for a coded argument: characters the coder refuses
// (below 10) become blanks, and the text is cut to the path size.
struct TplLiteral {
  char16_t text[TEMPLATES_PATH_CHARS];
  explicit TplLiteral(const char16_t *source);
};
// Text 8 with the literal: shows a plain text as coded text.
const char16_t *TplLiteralText(const char16_t *text);

uint32_t TplButton(uint32_t parent, int32_t code, uint32_t style, uint32_t textId);
void TplButtonText(uint32_t button, uint32_t textId);
uint32_t TplStatic(uint32_t parent, int32_t code, uint32_t style, const char16_t *coded);
uint32_t TplEdit(uint32_t parent, int32_t code, uint32_t style);
void TplEditText(uint32_t parent, int32_t code, char16_t *buffer);  // TEMPLATES_PATH_CHARS
void TplClick(uint32_t parent, int32_t code);
bool TplClicked(const FrameNotifyRec *rec, int32_t code);

// Rows from the top, the fill child in the rest, rows from the bottom.
// A row is up to four children side by side (-1 ends it); hidden and
// missing children take no room.
struct TplRow {
  int32_t codes[4];
};
void TplStackLayout(uint32_t frame, const FrameLayoutRec *rec, const TplRow *top,
                    uint32_t topCount, int32_t fill, const TplRow *bottom, uint32_t bottomCount);
float TplRowsHeight(uint32_t frame, float width, const TplRow *rows, uint32_t count);

// Summary: the skill a bar slot pictures. Missions with PvP skills show a
// skill's PvP version where it has one.
uint32_t TplShownSkill(uint32_t skill, bool pvpMission);

// The result line of a window on chat channel 10.
void TplReport(const char16_t *coded);

// Summary: the attribute line's order, as positions into the template's
// attributes: the smallest value first, equal values in reverse template
// order. Returns the count.
uint32_t TplAttribOrder(const AccountTemplateDataSkill &data, uint32_t *order);
// Summary: the error text of a failed load.
uint32_t TplLoadErrorText(uint32_t error);
enum : int32_t {
  TPL_SUMMARY_CHILD_CODE = 0,
  TPL_SUMMARY_CHILD_ERROR = 4,
  TPL_SUMMARY_CHILD_TITLE = 5,
  TPL_PART_CHILD_PROFESSION = 10,
  TPL_PART_CHILD_ATTRIBS = 9,
};

// Manage: renames the template (in the folder path) to the typed name.
// A name that differs from the old one only in ASCII case goes through a
// temporary name, so that the old file is never the one deleted last.
// Returns the store's error code (ACCOUNT_TEMPLATE_OK on success).
uint32_t TplRename(uint32_t templateId, const char16_t *path, const char16_t *typed);
