#pragma once

#include <cstdint>

// OsSingleInstanceCheck with a shorter wait, for tests.
uint32_t OsSingleInstanceCheckFor(const char16_t *productName, uint32_t *timedOut,
                                  uint32_t timeoutMs);
