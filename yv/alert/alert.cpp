#include "yv/alert/alert.h"

void AlertShow(const char *, uint32_t) {}
bool AlertAsk(const char *, const char *, uint32_t) { return false; }
