// Finding secrets that a call leaves behind in the stack memory it used.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <utility>

// Clears the stack below the caller, runs the call on a deeper stack and
// reports whether any of the patterns remains in the memory its frames used.
// Only the call's own copies are seen: the caller's frame lies above.
bool StackResidueFind(const std::function<void()> &call,
                      const std::initializer_list<std::pair<const void *, size_t>> &patterns);
