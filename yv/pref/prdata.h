// Preferences as bytes: the account and character blobs that the servers
// keep (with an upgrade from every older version), and the local profile,
// section "Prefs" of archive file 3. Called by yv/pref/prapi.cpp on the UI
// thread; keeps no state between calls.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "yv/pref/prapi.h"

enum : uint32_t {
  PREF_ACCT_BLOB_VERSION = 8,
  PREF_CHAR_BLOB_VERSION = 5,
  PREF_LOCAL_FILE_ID = 3,
};

// Applies a blob to the account or character location without marking it
// dirty. A blob that cannot be read is ignored; a damaged section ends
// the reading, keeping what came before it.
void PrefDataLoad(uint32_t location, uint32_t bytes, const uint8_t data[]);
// Builds the location's blob and hands it to the login client (account)
// or the character client (character).
void PrefDataSave(uint32_t location);
// The blob PrefDataSave would send.
void PrefDataBuild(uint32_t location, TArray<uint8_t> *blob);

// The local profile. A file that cannot be read keeps the current
// settings; a key that cannot be read keeps its current setting.
void PrefLocalLoad();
void PrefLocalSave();
// Null restores archive file 3 (tests use a loose file).
void PrefLocalSetPath(const char16_t *path);

// A window record packed as blobs hold it; the reader gives false when the
// bytes run out.
void PrefWindowWrite(const PrefWindow *window, TArray<uint8_t> *bytes);
bool PrefWindowRead(const uint8_t **cursor, const uint8_t *end, PrefWindow *window);
