// Material shader constants: every constant name a material's shaders read
// that the back end does not fill itself gets a small id, handed out in
// first-registration order from 0 and never reused, with the number of
// 4-float registers it occupies. Game code sets values by id on the device.
//
// Threads: the graphics thread only.
#pragma once

#include <cstdint>

// The id of a name (case-sensitive), registering it with `registers` on
// first sight. A later disagreement is logged and the smaller count kept.
// Core callback slot 24 (with the name's length).
uint32_t GrMatConst(const char *name, uint32_t registers);
uint32_t GrMatConstGetId(const char *name);
// Slot 25: the name of an id; "" for one never handed out.
const char *DdiMatConstGetName(uint32_t id);
// The registered count of an id; 0 for one never handed out.
uint32_t GrMatConstGetRegisters(uint32_t id);
