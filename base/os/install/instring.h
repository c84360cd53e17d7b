// The installer's texts: handed in once at start-up in the user's language
// (InstallInitialize), read by the installer and its folder dialog.
#pragma once

#include <cstdint>

constexpr uint32_t INSTALL_STRING_COUNT = 15;

// Indexes of the texts (English wording in brackets).
enum : uint32_t {
  INSTR_PRODUCT_NAME = 0,   // the product's name
  INSTR_LOCATION = 1,       // "&Location"
  INSTR_FOLDERS = 2,        // "&Folders"
  INSTR_SELECT_FOLDER = 3,  // "Select installation folder"
  INSTR_INVALID_FOLDER = 4, // "Invalid folder name"
  INSTR_CREATE_FAILED = 5,  // "Error: unable to create folder."
  INSTR_OK = 6,             // "OK"
  INSTR_CANCEL = 7,         // "Cancel"
  INSTR_DEFAULT_FOLDER = 8, // the default parent of the installation folder
  INSTR_WEB_SITE = 9,       // "<product> Web Site"
  INSTR_SUPPORT_SITE = 10,  // "<product> Support Web Site"
  INSTR_WEB_ADDRESS = 11,   // the web site's address
  INSTR_SUPPORT_ADDRESS = 12,  // the support page's address
  INSTR_NO_SPACE = 13,      // the free-space message, "%u MB" required and available
  INSTR_UNINSTALLED = 14,   // "Uninstall Successful"
};

// The text as handed in (narrow, UTF-8). An index above 14 is the assertion
// failure "index < arrsize(s_installStrings)"; so is any call before
// InstallInitialize.
const char *InStrGet(uint32_t index);
// The same text as UTF-16, cut to chars - 1 characters and terminated.
void InStrGetWide(uint32_t index, uint32_t chars, char16_t *dst);
// The product name as UTF-16 (a copy made at InstallInitialize).
const char16_t *IInStrGetLocalizedGameName();

// Sets the texts of a dialog's controls: controlIds[i] gets text
// stringIndexes[i]; control id 0 names the dialog itself (its title). The
// dialog module installs the proc that sets one control's text; without
// one, nothing is set.
typedef void (*InStrSetTextProc)(uint32_t dialog, uint32_t controlId, const char16_t *text);
void InStrSetTextProcInstall(InStrSetTextProc proc);
void InStrSetDialogTexts(uint32_t dialog, uint32_t count, const uint32_t *controlIds,
                         const uint32_t *stringIndexes);
