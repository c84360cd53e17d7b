/*
 * Keeps one process-wide list of constant names with their register counts, and gives out a name's
 * position in the list as its id. GrMatConst both registers and looks up, and the other calls go
 * through it or read the list by id. A static initializer puts two wrappers into the core callback
 * table, so the back end works on the same list as the game code.
 */
#include "engine/gr/grmatconst.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/grint.h"

namespace {

struct Constant {
  std::string name;
  uint32_t registers;
};

// Ids are indexes: handed out in order and never reused, so the list is
// also the id-to-name map the back end asks.
struct Registry {
  std::vector<Constant> constants;
  // Values are indexes into constants, so the two must grow together.
  std::unordered_map<std::string, uint32_t> byName;
};

Registry &Constants() {
  static Registry *registry = new Registry;  // lives to the end, after any late caller
  return *registry;
}

uint32_t DdiMatConstRegister(const char *name, uint32_t registers) {
  return GrMatConst(name, registers);
}

const void *DdiMatConstLookup(uint32_t id) {
  return DdiMatConstGetName(id);
}

// The value is a pretext: initializing it runs the lambda, which fills the slots during static
// initialization.
const bool s_slots = [] {
  GrCoreCallbacksEdit()->shaderConstRegister = DdiMatConstRegister;
  GrCoreCallbacksEdit()->shaderConstLookup = DdiMatConstLookup;
  return true;
}();

}  // namespace

uint32_t GrMatConst(const char *name, uint32_t registers) {
  Registry &reg = Constants();
  auto found = reg.byName.find(name);
  if (found != reg.byName.end()) {
    Constant &c = reg.constants[found->second];
    if (c.registers != registers) {
      LogMsgA(2, "Constant %s already specified as %u registers not %u.", name, c.registers,
              registers);
      if (registers < c.registers)
        c.registers = registers;
    }
    return found->second;
  }
  // The size before the push is the index the new entry gets.
  uint32_t id = (uint32_t)reg.constants.size();
  reg.constants.push_back({name, registers});
  reg.byName.emplace(name, id);
  return id;
}

uint32_t GrMatConstGetId(const char *name) {
  return GrMatConst(name, 1);
}

const char *DdiMatConstGetName(uint32_t id) {
  Registry &reg = Constants();
  return id < reg.constants.size() ? reg.constants[id].name.c_str() : "";
}

uint32_t GrMatConstGetRegisters(uint32_t id) {
  Registry &reg = Constants();
  return id < reg.constants.size() ? reg.constants[id].registers : 0;
}
