// Fuzzing entry of the script loader: any file must load or be refused
// without reaching outside its data, and every name must end in the name
// text.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "engine/sound/sndscript_internal.h"

namespace {

// Small programs: arithmetic on locals, a counted loop, sounds played by
// name with their settings, and a wait on them.
std::vector<std::vector<uint8_t>> SeedPrograms() {
  struct Code {
    std::vector<uint8_t> bytes;
    Code &Op(uint8_t op) {
      bytes.push_back(op);
      return *this;
    }
    Code &Push(int32_t value) {
      Op(SND_OP_PUSH);
      for (int k = 0; k < 4; ++k)
        bytes.push_back((uint8_t)((uint32_t)value >> (8 * k)));
      return *this;
    }
    Code &Local(uint8_t op, uint8_t index) { return Op(op).Op(index); }
    Code &Jump(uint8_t op, uint16_t target) {
      return Op(op).Op((uint8_t)target).Op((uint8_t)(target >> 8));
    }
  };
  Code arithmetic;
  arithmetic.Push(7).Push(5).Op(SND_OP_SUB).Local(SND_OP_STORE_LOCAL, 0)
      .Local(SND_OP_LOAD_LOCAL, 0).Push(2).Op(SND_OP_LESS).Op(SND_OP_POP).Op(SND_OP_END);
  Code loop;
  loop.Push(3).Local(SND_OP_STORE_LOCAL, 1);
  uint16_t top = (uint16_t)loop.bytes.size();
  loop.Local(SND_OP_LOAD_LOCAL, 1).Push(1).Op(SND_OP_SUB).Local(SND_OP_STORE_LOCAL, 1)
      .Local(SND_OP_LOAD_LOCAL, 1).Jump(SND_OP_JUMP_NOT_ZERO, top).Op(SND_OP_END);
  Code play;
  play.Push(0).Op(SND_OP_PLAY).Push(50).Op(SND_OP_VOLUME).Push(-20).Op(SND_OP_PAN)
      .Push(1).Op(SND_OP_PLAY).Push(10).Op(SND_OP_WAIT).Op(SND_OP_WAIT_CHILDREN)
      .Push(2).Op(SND_OP_PLAY).Push(0x1234).Push(9).Op(SND_OP_SET_VARIABLE).Op(SND_OP_END);
  return {arithmetic.bytes, loop.bytes, play.bytes};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Seeds: script files written by the container writer, and one without
  // names.
  if (const char *folder = fuzzseed::Folder()) {
    fuzzseed::Clear(folder);
    static const char16_t NAMES[] = u"a\0b\0missing";
    int k = 0;
    for (const std::vector<uint8_t> &program : SeedPrograms()) {
      HRiff riff = RiffCreate(SND_SCRIPT_CONTAINER_TYPE);
      if (k) {
        TArray<uint8_t> *names = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_NAMES);
        names->Append((const uint8_t *)NAMES, sizeof(NAMES));
        RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_NAMES);
      }
      TArray<uint8_t> *code = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_CODE);
      code->Append(program.data(), (uint32_t)program.size());
      RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_CODE);
      TArray<uint8_t> out;
      RiffWrite(riff, &out);
      HandleClose(riff);
      fuzzseed::Write(folder, "script" + std::to_string(k++), out.Ptr(), out.Count());
    }
    exit(0);
  }
  signal(SIGABRT, SIG_DFL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The data as a whole file, and as the chunks of a script container
  // (the header is rarely found by chance). Copies of exact size, so that
  // the address checker sees any stray read.
  static const uint8_t HEADER[] = {'f', 'f', 'l', 'q', SND_SCRIPT_CONTAINER_TYPE};
  std::vector<uint8_t> files[2] = {std::vector<uint8_t>(data, data + size),
                                   std::vector<uint8_t>(HEADER, HEADER + sizeof(HEADER))};
  files[1].insert(files[1].end(), data, data + size);
  for (const std::vector<uint8_t> &file : files) {
    // The cache hands over a file's data only when it has some.
    if (file.empty())
      continue;
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (uint32_t)file.size(), file.data());
    for (const char16_t *name : {u"C:\\sound\\script.scr", u"script.scr"}) {
      HSndScriptCode code = SndScriptLoad(name, riff);
      HandleCloseSafe(code);
    }
    HandleCloseSafe(riff);
  }
  return 0;
}
