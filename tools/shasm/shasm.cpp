// shasm: assembles shader text into token words and back.
//
//   shasm -a in.asm out.bin   assemble; the words are written little-endian
//   shasm -d in.bin           disassemble to standard output
//
// Exit code 0 on success, 1 on a refused input (the reason on stderr), 2 on
// wrong arguments.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "platform/d3d9/d3d9tok.h"

namespace {

// Appends to data and prints the reason itself when it fails, so both callers just return 1.
bool ReadFile(const char *path, std::string *data) {
  FILE *f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "shasm: cannot open %s\n", path);
    return false;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
    data->append(buf, n);
  // fread gives 0 at the end of the file and on an error alike; ferror tells them apart and has to
  // be asked before fclose ends the stream.
  bool ok = !ferror(f);
  fclose(f);
  if (!ok)
    fprintf(stderr, "shasm: cannot read %s\n", path);
  return ok;
}

int Assemble(const char *in, const char *out) {
  std::string text;
  if (!ReadFile(in, &text))
    return 1;
  std::vector<uint32_t> tokens;
  std::string error;
  // Nothing has been opened for writing yet, so refused source leaves an existing output file as
  // it was.
  if (!D3dTokAssemble(text.data(), text.size(), &tokens, &error)) {
    fprintf(stderr, "%s: %s\n", in, error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes(tokens.size() * 4);
  for (size_t i = 0; i < tokens.size(); ++i)
    BytePutLe32(&bytes[i * 4], tokens[i]);
  FILE *f = fopen(out, "wb");
  if (!f) {
    fprintf(stderr, "shasm: cannot create %s\n", out);
    return 1;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so that it runs even after a short write. It also flushes
  // buffered bytes, so a full disk may show up only here.
  ok = fclose(f) == 0 && ok;
  if (!ok) {
    fprintf(stderr, "shasm: cannot write %s\n", out);
    // A half-written file could pass for a shorter shader, so it is removed.
    remove(out);
    return 1;
  }
  return 0;
}

int Disassemble(const char *in) {
  std::string data;
  if (!ReadFile(in, &data))
    return 1;
  // The division below would drop a tail: 10 bytes would become 2 tokens and lose 2 bytes.
  if (data.size() % 4) {
    fprintf(stderr, "%s: size is not a whole number of tokens\n", in);
    return 1;
  }
  std::vector<uint32_t> tokens(data.size() / 4);
  for (size_t i = 0; i < tokens.size(); ++i)
    tokens[i] = ByteGetLe32(reinterpret_cast<const uint8_t *>(data.data()) + i * 4);
  D3dTokShader shader;
  std::string error;
  if (!D3dTokDecode(tokens.data(), tokens.size(), 0xFFFE0101, 0xFFFF0200, &shader, &error)) {
    fprintf(stderr, "%s: %s\n", in, error.c_str());
    return 1;
  }
  std::string text;
  D3dTokDisassemble(shader, &text);
  fputs(text.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "-a") == 0)
    return Assemble(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "-d") == 0)
    return Disassemble(argv[2]);
  fprintf(stderr, "usage: shasm -a in.asm out.bin | shasm -d in.bin\n");
  return 2;
}
