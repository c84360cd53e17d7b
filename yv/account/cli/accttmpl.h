// The template store: the player's named skill and equipment templates,
// each a file holding one template code under the user's data folder
// ("Templates/Skills", "Templates/Equipment"), possibly in sub-folders. A
// template's name is its path below the type's folder without ".txt", a
// backslash between folders; names compare ignoring ASCII case. Records
// are listed by a scan and read from their files when first asked for.
// The UI hears of every change. UI and game thread only; files are read
// and written synchronously.
#pragma once

#include <cstdint>

#include "yv/account/accttemplate.h"

enum : uint32_t {
  ACCOUNT_TEMPLATE_TYPE_SKILL = 0,
  ACCOUNT_TEMPLATE_TYPE_EQUIP = 1,
  ACCOUNT_TEMPLATE_TYPES = 2,
  ACCOUNT_TEMPLATE_STORE_LOCAL = 0,
  ACCOUNT_TEMPLATE_STORES = 1,
};

// Scan states.
enum : uint32_t {
  ACCOUNT_TEMPLATE_STATE_NONE = 0,
  ACCOUNT_TEMPLATE_STATE_SCANNING = 1,
  ACCOUNT_TEMPLATE_STATE_READY = 2,
};

// UI messages; each carries the plain value named.
enum : uint32_t {
  UI_MSG_ACCOUNT_TEMPLATE_ADDED = 0x10000002,     // id
  UI_MSG_ACCOUNT_TEMPLATE_REMOVED = 0x10000003,   // id
  UI_MSG_ACCOUNT_TEMPLATE_READY = 0x10000004,     // type
  UI_MSG_ACCOUNT_TEMPLATE_REPLACED = 0x10000005,  // id
};

// Every call with an error argument first sets it to ACCOUNT_TEMPLATE_OK;
// a null error argument drops the result. Invalid ids, null required
// arguments and mismatched types are assertions.

// ---------------------------------------------------------------------------
// Listing

// Lists a type's folders and files, then ACCOUNT_TEMPLATE_STATE_READY and
// UI_MSG_ACCOUNT_TEMPLATE_READY. Nothing happens unless the type was
// cleared (or never scanned).
void AccountCliTemplateRescan(uint32_t type);
bool AccountCliTemplateIsReady(uint32_t type);
// Forgets the type's folders and templates (a removal message for each
// template) and its scan.
void AccountCliTemplateClearType(uint32_t type);
// The next template (folder) after *id, in id order, of the type whose
// name holds filterPath with no backslash after it: an empty filter gives
// the top level, "Folder\" what lies directly in Folder. Start with *id 0;
// false and *id 0 at the end.
bool AccountCliTemplateEnum(uint32_t type, const char16_t *filterPath, uint32_t *templateId);
bool AccountCliTemplateDirEnum(uint32_t type, const char16_t *filterPath, uint32_t *dirId);
// The last part of the name (the name without its folders).
const char16_t *AccountCliTemplateGetName(uint32_t templateId);
// The folder's whole path below the type's folder.
const char16_t *AccountCliTemplateDirGetName(uint32_t dirId);
uint32_t AccountCliTemplateGetType(uint32_t templateId);
uint32_t AccountCliTemplateGetStore(uint32_t templateId);
// The type's folder, in a buffer of MAX_PATH characters.
void AccountCliTemplateGetDirectory(uint32_t type, uint32_t store, char16_t *buffer);

// ---------------------------------------------------------------------------
// Loading, saving, renaming, deleting

// The template's data, read and decoded from its file the first time.
bool AccountCliTemplateLoadSkill(uint32_t templateId, AccountTemplateDataSkill *data,
                                 uint32_t *error);
bool AccountCliTemplateLoadEquip(uint32_t templateId, AccountTemplateDataEquip *data,
                                 uint32_t *error);
// Writes the template's file (replacing one of that name) and then its
// record: a new template, or new data for the one of that name.
bool AccountCliTemplateSaveSkill(uint32_t store, const char16_t *name,
                                 const AccountTemplateDataSkill *data, uint32_t *error);
bool AccountCliTemplateSaveEquip(uint32_t store, const char16_t *name,
                                 const AccountTemplateDataEquip *data, uint32_t *error);
// Saves the template under the new name, which must not exist yet, then
// deletes the old one.
void AccountCliTemplateRename(uint32_t templateId, const char16_t *newName, uint32_t *error);
bool AccountCliTemplateDelete(uint32_t templateId, uint32_t *error);

// The name as a template file may carry it: no control characters, none
// of . * : / < > | " ?, no blanks at either end, and no backslash at
// either end or twice in a row, so that it stays inside its folder. False
// when nothing is left.
bool AccountCliTemplateCleanName(const char16_t *source, char16_t *dest, uint32_t destChars);

// ---------------------------------------------------------------------------
// Codes

// ACCOUNT_TEMPLATE_CODE_*.
uint32_t AccountCliTemplateGetCodeType(const char16_t *templateCode);
void AccountCliTemplateEncodeSkill(const AccountTemplateDataSkill &data, TArray<char16_t> *code);
bool AccountCliTemplateDecodeSkill(const char16_t *code, AccountTemplateDataSkill *data,
                                   uint32_t *error);
void AccountCliTemplateEncodeEquip(const AccountTemplateDataEquip &data, TArray<char16_t> *code);
bool AccountCliTemplateDecodeEquip(const char16_t *code, AccountTemplateDataEquip *data,
                                   uint32_t *error);
void AccountCliTemplateFixSecondary(AccountTemplateDataSkill *data);
bool AccountCliTemplateUsesSecondary(const AccountTemplateDataSkill &data);
