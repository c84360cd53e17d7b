#include "base/os/install/inansi.h"

bool InShellExecuteEx(const InShellExecuteInfo *) { return false; }
