// For the tests of the constant units: coded strings need a property
// context of their own for their scratch buffers.
#pragma once

#include <string>

#include "base/rtl/prop.h"
#include "engine/text/text.h"

class ConstTextScope {
public:
  ConstTextScope() : m_prop(PropContextCreate(0)) { PropContextSet(m_prop); }
  ~ConstTextScope() {
    PropContextSet(nullptr);
    PropContextDestroy(m_prop);
  }
  ConstTextScope(const ConstTextScope &) = delete;
  ConstTextScope &operator=(const ConstTextScope &) = delete;

private:
  PropContext *m_prop;
};

inline std::u16string CodedText(const char16_t *coded) {
  return coded ? std::u16string(coded) : std::u16string(u"(null)");
}
