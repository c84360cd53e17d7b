// Seed programs shared by the script fuzz targets.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sound/sndscript_internal.h"

// Small programs: arithmetic on locals, a counted loop, sounds played by
// name with their settings, and a wait on them.
inline std::vector<std::vector<uint8_t>> SeedPrograms() {
  struct Code {
    std::vector<uint8_t> bytes;
    Code &Op(uint8_t op) {
      bytes.push_back(op);
      return *this;
    }
    // The operand follows its opcode low byte first, so a push takes five bytes: -20 is stored as
    // EC FF FF FF. The value turns unsigned before the shifts, which then bring in zeros whatever
    // its sign.
    Code &Push(int32_t value) {
      Op(SND_OP_PUSH);
      for (int k = 0; k < 4; ++k)
        bytes.push_back((uint8_t)((uint32_t)value >> (8 * k)));
      return *this;
    }
    Code &Local(uint8_t op, uint8_t index) { return Op(op).Op(index); }
    // The target counts bytes from the start of the program, so the caller must note bytes.size()
    // before it appends the code to jump to.
    Code &Jump(uint8_t op, uint16_t target) {
      return Op(op).Op((uint8_t)target).Op((uint8_t)(target >> 8));
    }
  };
  Code arithmetic;
  arithmetic.Push(7).Push(5).Op(SND_OP_SUB).Local(SND_OP_STORE_LOCAL, 0)
      .Local(SND_OP_LOAD_LOCAL, 0).Push(2).Op(SND_OP_LESS).Op(SND_OP_POP).Op(SND_OP_END);
  Code loop;
  loop.Push(3).Local(SND_OP_STORE_LOCAL, 1);
  // The push and the store above take 5 + 2 bytes, so the target is 7. Jumping to 0 instead would
  // load the counter again on every pass.
  uint16_t top = (uint16_t)loop.bytes.size();
  loop.Local(SND_OP_LOAD_LOCAL, 1).Push(1).Op(SND_OP_SUB).Local(SND_OP_STORE_LOCAL, 1)
      .Local(SND_OP_LOAD_LOCAL, 1).Jump(SND_OP_JUMP_NOT_ZERO, top).Op(SND_OP_END);
  Code play;
  play.Push(0).Op(SND_OP_PLAY).Push(50).Op(SND_OP_VOLUME).Push(-20).Op(SND_OP_PAN)
      .Push(1).Op(SND_OP_PLAY).Push(10).Op(SND_OP_WAIT).Op(SND_OP_WAIT_CHILDREN)
      .Push(2).Op(SND_OP_PLAY).Push(0x1234).Push(9).Op(SND_OP_SET_VARIABLE).Op(SND_OP_END);
  return {arithmetic.bytes, loop.bytes, play.bytes};
}
