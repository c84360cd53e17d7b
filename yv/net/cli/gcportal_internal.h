// For tests: the folder the library is loaded from (null: the program's).
#pragma once

void GcPortalSetFolder(const char16_t *folder);
