// Shader assembler and disassembler over the token table. The text is the
// usual assembler syntax, so that shaders written by hand in tests and tools
// read like those of any Direct3D 9 program.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/d3d9tok.h"
#include "platform/d3d9/d3d9tok_internal.h"

namespace {

// Turns decoded shader instructions into assembler text, and such text back into token words.
// D3dTokDisassemble writes a version line and then one line per instruction through AppendInstr.
// In the other direction D3dTokAssemble cuts the text into lines, AssembleLine splits a line into
// mnemonic and operands and fills one D3dTokInstr, and D3dTokEncode makes the words. The version
// must come first in the text, because opcode lookup and register names depend on it. The parsers
// have to accept what the Append functions print, since a listing is expected to assemble back to
// the same words.
const char *const USAGES[] = {"position", "blendweight", "blendindices", "normal",
                              "psize",    "texcoord",    "tangent",      "binormal",
                              "tessfactor", "positiont", "color",        "fog",
                              "depth",    "sample"};
// Bounds lookups in USAGES, which is indexed by the usage number held in a declaration; reordering
// the names would change their meaning. Number 5, for one, is texcoord.
constexpr int USAGE_COUNT = int(sizeof(USAGES) / sizeof(USAGES[0]));
// Indexed by the texture type of a sampler declaration. The first two types have no spelling and
// hold null, so code must test the entry or start at D3DSTT_2D.
const char *const TEX_TYPES[] = {nullptr, nullptr, "2d", "cube", "volume"};
const char COMPONENTS[] = "xyzw";

// ---------------------------------------------------------------------------
// Disassembler
// ---------------------------------------------------------------------------
void AppendRegister(std::string &s, bool pixel, const D3dTokParam &p) {
  char text[32];
  switch (p.type) {
    case D3DSPR_TEMP: snprintf(text, sizeof(text), "r%u", p.index); break;
    case D3DSPR_INPUT: snprintf(text, sizeof(text), "v%u", p.index); break;
    case D3DSPR_CONST:
      if (p.relative)
        snprintf(text, sizeof(text), "c[a0.x + %u]", p.index);
      else
        snprintf(text, sizeof(text), "c%u", p.index);
      break;
    // One register type number serves both kinds of shader: texture registers in a pixel shader,
    // the address register in a vertex shader. ParseRegister makes the same choice.
    case D3DSPR_ADDR: snprintf(text, sizeof(text), "%c%u", pixel ? 't' : 'a', p.index); break;
    case D3DSPR_RASTOUT:
      snprintf(text, sizeof(text), "%s",
               p.index == D3DSRO_POSITION ? "oPos" : p.index == D3DSRO_FOG ? "oFog" : "oPts");
      break;
    case D3DSPR_ATTROUT: snprintf(text, sizeof(text), "oD%u", p.index); break;
    case D3DSPR_TEXCRDOUT: snprintf(text, sizeof(text), "oT%u", p.index); break;
    case D3DSPR_COLOROUT: snprintf(text, sizeof(text), "oC%u", p.index); break;
    case D3DSPR_DEPTHOUT: snprintf(text, sizeof(text), "oDepth"); break;
    case D3DSPR_SAMPLER: snprintf(text, sizeof(text), "s%u", p.index); break;
    // An unknown type still gets a readable line, but no prefix in ParseRegister starts with a
    // question mark, so that line does not assemble.
    default: snprintf(text, sizeof(text), "?%u_%u", p.type, p.index); break;
  }
  s += text;
}

void AppendDst(std::string &s, bool pixel, const D3dTokParam &p) {
  AppendRegister(s, pixel, p);
  // A full mask is left out, and ParseDst leaves the mask untouched when there is no dot. A mask
  // of 5 has bits 0 and 2 set and prints as .xz.
  if (p.mask != D3DTOK_XYZW) {
    s += '.';
    for (int i = 0; i < 4; ++i) {
      if (p.mask >> i & 1)
        s += COMPONENTS[i];
    }
  }
}

void AppendSrc(std::string &s, bool pixel, const D3dTokParam &p) {
  // Indexed by the source modifier. A modifier and its negated form share a suffix, the minus
  // being written before the register; the complement has an empty entry because its 1- also goes
  // in front.
  static const char *const SUFFIX[] = {"",    "",    "_bias", "_bias", "_bx2", "_bx2", "",
                                       "_x2", "_x2", "_dz",   "_dw",   "_abs", "_abs"};
  uint8_t m = p.srcMod;
  if (m == D3DSPSM_NEG || m == D3DSPSM_BIASNEG || m == D3DSPSM_SIGNNEG || m == D3DSPSM_X2NEG ||
      m == D3DSPSM_ABSNEG)
    s += '-';
  if (m == D3DSPSM_COMP)
    s += "1-";
  AppendRegister(s, pixel, p);
  // Larger modifier values have no entry here and print no suffix; without the test the lookup
  // would run past the table.
  if (m <= D3DSPSM_ABSNEG)
    s += SUFFIX[m];
  if (p.swizzle != D3DTOK_NOSWIZZLE) {
    s += '.';
    uint8_t first = p.swizzle & 3;
    // A swizzle holds two bits per component, the first one lowest. Multiplying by 0x55 copies one
    // component into all four places, so 0x55 is y throughout and prints as .y, while 0x54 prints
    // in full as .xyyy.
    bool replicate = p.swizzle == uint8_t(first * 0x55);
    for (int i = 0; i < (replicate ? 1 : 4); ++i)
      s += COMPONENTS[p.swizzle >> (2 * i) & 3];
  }
}

void AppendInstr(std::string &s, uint32_t version, const D3dTokInstr &in) {
  bool pixel = D3dTokIsPixel(version);
  const D3dTokOp *op = D3dTokFindOp(in.opcode, version);
  if (in.coissue)
    s += '+';
  if (in.opcode == D3DSIO_DCL) {
    s += "dcl";
    // The null entries are tested too, so a sampler of an unnamed type prints as a bare dcl in a
    // pixel shader.
    if (in.dst.type == D3DSPR_SAMPLER && in.dclTexType <= D3DSTT_VOLUME && TEX_TYPES[in.dclTexType]) {
      s += '_';
      s += TEX_TYPES[in.dclTexType];
    } else if (!pixel && in.dclUsage < USAGE_COUNT) {
      s += '_';
      s += USAGES[in.dclUsage];
      if (in.dclUsageIndex)
        s += std::to_string(in.dclUsageIndex);
    }
  } else if (in.opcode == D3DSIO_TEX && in.control == 1) {
    // This load and texldb share the opcode of the plain load and differ only in control, so the
    // name in the table cannot tell them apart. ParseMnemonic maps both spellings back.
    s += "texldp";
  } else if (in.opcode == D3DSIO_TEX && in.control == 2) {
    s += "texldb";
  } else {
    s += op ? op->name : "?";
  }
  if (in.hasDst) {
    // Indexed by the low four bits of a signed shift: 1 to 3 multiply the result, while -1 & 0xF =
    // 15 picks _d2 and -3 gives 13, which is _d8.
    static const char *const SHIFTS[] = {"", "_x2", "_x4", "_x8", "", "", "", "", "",
                                         "", "", "",    "",    "_d8", "_d4", "_d2"};
    s += SHIFTS[in.dst.shift & 0xF];
    if (in.dst.dstMod & D3DSPDM_SATURATE)
      s += "_sat";
    if (in.dst.dstMod & D3DSPDM_PARTIALPRECISION)
      s += "_pp";
    if (in.dst.dstMod & D3DSPDM_CENTROID)
      s += "_centroid";
    s += ' ';
    AppendDst(s, pixel, in.dst);
  }
  if (in.opcode == D3DSIO_DEF) {
    for (float f : in.def) {
      char text[32];
      // Nine significant digits are enough for a finite float to come back bit for bit.
      snprintf(text, sizeof(text), ", %.9g", double(f));
      s += text;
    }
  }
  for (int i = 0; i < in.srcCount; ++i) {
    // Without a destination the first source follows the mnemonic after a space; a comma there
    // would read as an empty operand in SplitOperands.
    s += i || in.hasDst ? ", " : " ";
    AppendSrc(s, pixel, in.src[i]);
  }
}

// ---------------------------------------------------------------------------
// Assembler
// ---------------------------------------------------------------------------
struct Text {
  // What is still to be read runs from p up to end. Readers move p past what they accept, and
  // ParseDst and ParseSrc succeed only when it reaches end, so trailing text is refused.
  const char *p;
  const char *end;
};

// Moves on only after a full match and otherwise leaves the position alone, so that alternatives
// can be tried in turn.
bool Eat(Text &t, const char *word) {
  size_t n = strlen(word);
  if (size_t(t.end - t.p) >= n && memcmp(t.p, word, n) == 0) {
    t.p += n;
    return true;
  }
  return false;
}

bool Number(Text &t, uint32_t *value) {
  if (t.p == t.end || *t.p < '0' || *t.p > '9')
    return false;
  uint32_t v = 0;
  while (t.p < t.end && *t.p >= '0' && *t.p <= '9') {
    v = v * 10 + uint32_t(*t.p++ - '0');
    // Tested after each digit: the value is at most 65535 before the next step, so v * 10 + 9
    // cannot overflow, however long the number is.
    if (v > 0xFFFF)
      return false;
  }
  *value = v;
  return true;
}

int Component(char c) {
  switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
  }
}

// Blanks inside an operand go too, so c[a0.x + 5] from a listing reaches ParseRegister as
// c[a0.x+5].
std::string Squeeze(const char *p, const char *end) {
  std::string s;
  for (; p < end; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\r')
      s += *p;
  }
  return s;
}

bool ParseRegister(Text &t, bool pixel, D3dTokParam *p) {
  uint32_t n = 0;
  // Longer names are tried before the prefixes they begin with: oDepth would otherwise match oD
  // and fail for want of a number, and c[a0.x would match c.
  if (Eat(t, "oPos")) {
    p->type = D3DSPR_RASTOUT, p->index = D3DSRO_POSITION;
    return true;
  }
  if (Eat(t, "oFog")) {
    p->type = D3DSPR_RASTOUT, p->index = D3DSRO_FOG;
    return true;
  }
  if (Eat(t, "oPts")) {
    p->type = D3DSPR_RASTOUT, p->index = D3DSRO_POINT_SIZE;
    return true;
  }
  if (Eat(t, "oDepth")) {
    p->type = D3DSPR_DEPTHOUT, p->index = 0;
    return true;
  }
  if (Eat(t, "c[a0.x")) {
    p->type = D3DSPR_CONST, p->relative = true, p->index = 0;
    // The offset may be left out, which means 0, but a plus sign needs a number after it.
    if (Eat(t, "+") && !Number(t, &n))
      return false;
    p->index = uint16_t(n);
    return Eat(t, "]");
  }
  struct Prefix {
    const char *text;
    uint8_t type;
  };
  const Prefix prefixes[] = {
      {"oD", D3DSPR_ATTROUT}, {"oT", D3DSPR_TEXCRDOUT}, {"oC", D3DSPR_COLOROUT},
      {"r", D3DSPR_TEMP},     {"v", D3DSPR_INPUT},      {"c", D3DSPR_CONST},
      {"s", D3DSPR_SAMPLER},  {pixel ? "t" : "a", D3DSPR_ADDR},
  };
  for (const Prefix &x : prefixes) {
    if (Eat(t, x.text)) {
      // A register number has 11 bits in a parameter token, so 2047 is the highest accepted.
      if (!Number(t, &n) || n > 0x7FF)
        return false;
      p->type = x.type, p->index = uint16_t(n);
      return true;
    }
  }
  return false;
}

bool ParseDst(const std::string &text, bool pixel, D3dTokParam *p) {
  Text t{text.data(), text.data() + text.size()};
  if (!ParseRegister(t, pixel, p))
    return false;
  if (Eat(t, ".")) {
    p->mask = 0;
    int last = -1;
    for (; t.p < t.end; ++t.p) {
      int c = Component(*t.p);
      // An unknown letter gives -1, which is never above last, so this one test refuses it as
      // well. For xz the mask becomes 1 | 4 = 5; zx fails at x because 0 <= 2.
      if (c <= last)
        return false;  // components in order, each once
      p->mask |= uint8_t(1 << c);
      last = c;
    }
    if (!p->mask)
      return false;
  }
  return t.p == t.end;
}

bool ParseSrc(const std::string &text, bool pixel, D3dTokParam *p) {
  Text t{text.data(), text.data() + text.size()};
  bool neg = Eat(t, "-");
  // The two prefixes exclude each other: once -1-r0 has lost its minus, ParseRegister meets the
  // digit and fails.
  bool comp = !neg && Eat(t, "1-");
  if (!ParseRegister(t, pixel, p))
    return false;
  // At most one suffix is taken, and it stands before the swizzle, as AppendSrc writes it. Sign
  // and suffix join into one modifier, so -r0_bx2 gives D3DSPSM_SIGNNEG.
  uint8_t mod = D3DSPSM_NONE;
  if (Eat(t, "_bias"))
    mod = neg ? D3DSPSM_BIASNEG : D3DSPSM_BIAS;
  else if (Eat(t, "_bx2"))
    mod = neg ? D3DSPSM_SIGNNEG : D3DSPSM_SIGN;
  else if (Eat(t, "_x2"))
    mod = neg ? D3DSPSM_X2NEG : D3DSPSM_X2;
  else if (Eat(t, "_abs"))
    mod = neg ? D3DSPSM_ABSNEG : D3DSPSM_ABS;
  else if (Eat(t, "_dz") || Eat(t, "_db"))
    mod = D3DSPSM_DZ;
  else if (Eat(t, "_dw") || Eat(t, "_da"))
    mod = D3DSPSM_DW;
  else if (neg)
    mod = D3DSPSM_NEG;
  // The complement cannot be combined with a suffix, as one modifier field holds just one of them;
  // 0xFF marks such a pair for refusal below.
  if (comp)
    mod = mod == D3DSPSM_NONE ? D3DSPSM_COMP : 0xFF;
  // These two have no negated form, so the minus would be lost silently without this test.
  if (neg && (mod == D3DSPSM_DZ || mod == D3DSPSM_DW))
    return false;
  if (mod == 0xFF)
    return false;
  p->srcMod = mod;
  if (Eat(t, ".")) {
    int n = 0, c = 0;
    uint8_t swizzle = 0;
    // Fewer than four letters are filled up after the loop: xy sets 0, 1, 1, 1, which is 0x54. A
    // fifth letter stays unread and fails the end test.
    for (; t.p < t.end && n < 4; ++t.p, ++n) {
      c = Component(*t.p);
      if (c < 0)
        return false;
      swizzle |= uint8_t(c << (2 * n));
    }
    if (n == 0)
      return false;
    for (; n < 4; ++n)
      swizzle |= uint8_t(c << (2 * n));  // the last component repeats
    p->swizzle = swizzle;
  }
  return t.p == t.end;
}

bool ParseVersion(const std::string &word, uint32_t *version) {
  static const struct {
    const char *name;
    uint32_t version;
  } VERSIONS[] = {{"vs_1_1", 0xFFFE0101}, {"ps_1_1", 0xFFFF0101}, {"ps_1_2", 0xFFFF0102},
                  {"ps_1_3", 0xFFFF0103}, {"ps_1_4", 0xFFFF0104}, {"ps_2_0", 0xFFFF0200}};
  for (const auto &v : VERSIONS) {
    if (word == v.name) {
      *version = v.version;
      return true;
    }
  }
  return false;
}

// The mnemonic with its suffixes: dcl usages and texture types, result shift
// and modifiers.
bool ParseMnemonic(const std::string &word, uint32_t version, D3dTokInstr *in,
                   const D3dTokOp **op, std::string *error) {
  size_t cut = word.find('_');
  std::string base = word.substr(0, cut);
  // The leading underscore is kept, so mul_x2_sat splits into mul and _x2_sat.
  std::string rest = cut == std::string::npos ? "" : word.substr(cut);
  if (base == "texldp" || base == "texldb") {
    in->control = base == "texldp" ? 1 : 2;
    base = "texld";
    if (TokModel(version) != TOK_PS20) {
      *error = "\"" + word + "\" needs ps_2_0";
      return false;
    }
  }
  *op = TokFindOpByName(base.data(), base.size(), version);
  if (!*op) {
    *error = "unknown instruction \"" + base + "\" for this shader model";
    return false;
  }
  in->opcode = (*op)->opcode;
  // A plain dcl may carry its input's modifiers, as the listing writes them.
  bool dclMods = rest.compare(0, 3, "_pp") == 0 || rest.compare(0, 9, "_centroid") == 0;
  // A name after dcl is a texture type or a usage with an optional index, and it ends the
  // mnemonic. Only a plain dcl goes on to the modifier loop.
  if (in->opcode == D3DSIO_DCL && !rest.empty() && !dclMods) {
    std::string what = rest.substr(1);
    // Texture types are tried before digits are split off, since 2d starts with a digit and would
    // leave an empty usage. Starting at D3DSTT_2D skips the null entries.
    for (int i = D3DSTT_2D; i <= D3DSTT_VOLUME; ++i) {
      if (what == TEX_TYPES[i]) {
        in->dclTexType = uint8_t(i);
        return true;
      }
    }
    // texcoord3 splits into texcoord and 3. The index has four bits in the token, hence the limit
    // of 15 below.
    size_t digits = what.find_first_of("0123456789");
    std::string usage = what.substr(0, digits);
    for (int i = 0; i < USAGE_COUNT; ++i) {
      if (usage == USAGES[i]) {
        in->dclUsage = uint8_t(i);
        if (digits != std::string::npos) {
          int index = atoi(what.c_str() + digits);
          if (index > 15 || what.find_first_not_of("0123456789", digits) != std::string::npos) {
            *error = "bad usage index in \"" + word + "\"";
            return false;
          }
          in->dclUsageIndex = uint8_t(index);
        }
        return true;
      }
    }
    *error = "unknown declaration \"" + word + "\"";
    return false;
  }
  static const struct {
    const char *text;
    int shift;
    uint8_t mod;
  } SUFFIXES[] = {{"_x2", 1, 0},  {"_x4", 2, 0},  {"_x8", 3, 0},
                  {"_d2", -1, 0}, {"_d4", -2, 0}, {"_d8", -3, 0},
                  {"_sat", 0, D3DSPDM_SATURATE}, {"_pp", 0, D3DSPDM_PARTIALPRECISION},
                  {"_centroid", 0, D3DSPDM_CENTROID}};
  while (!rest.empty()) {
    bool found = false;
    for (const auto &x : SUFFIXES) {
      size_t n = strlen(x.text);
      // A suffix must end the text or be followed by another underscore, so _x25 is not taken for
      // _x2.
      if (rest.compare(0, n, x.text) == 0 && (rest.size() == n || rest[n] == '_')) {
        // The modifiers carry a shift of 0, which must not wipe out an earlier one: mul_x2_sat
        // keeps its shift of 1.
        if (x.shift)
          in->dst.shift = int8_t(x.shift);
        in->dst.dstMod |= x.mod;
        rest.erase(0, n);
        found = true;
        break;
      }
    }
    if (!found) {
      *error = "unknown modifier \"" + rest + "\"";
      return false;
    }
  }
  return true;
}

bool SplitOperands(const char *p, const char *end, std::vector<std::string> *out) {
  while (p < end) {
    const char *comma = static_cast<const char *>(memchr(p, ',', size_t(end - p)));
    const char *stop = comma ? comma : end;
    std::string s = Squeeze(p, stop);
    if (s.empty())
      return false;
    out->push_back(s);
    p = comma ? comma + 1 : end;
    // A comma at the very end leaves nothing for another pass of the loop, so the missing operand
    // is caught here.
    if (comma && p == end)
      return false;
  }
  return true;
}

bool AssembleLine(const char *p, const char *end, uint32_t version, D3dTokInstr *in,
                  std::string *error) {
  // Reading the first character relies on the caller passing a line that is not empty.
  if (*p == '+') {
    in->coissue = true;
    ++p;
  }
  const char *word = p;
  while (p < end && *p != ' ' && *p != '\t')
    ++p;
  const D3dTokOp *op = nullptr;
  if (!ParseMnemonic(std::string(word, p), version, in, &op, error))
    return false;
  std::vector<std::string> operands;
  if (!SplitOperands(p, end, &operands)) {
    *error = "empty operand";
    return false;
  }
  // A def has four literals besides the registers the table counts. Settling the number here lets
  // the code below index operands without further checks.
  size_t want = op->dsts + op->srcs + (in->opcode == D3DSIO_DEF ? 4 : 0);
  if (operands.size() != want) {
    *error = "expected " + std::to_string(want) + " operands";
    return false;
  }
  bool pixel = D3dTokIsPixel(version);
  size_t next = 0;
  in->hasDst = op->dsts != 0;
  if (in->hasDst && !ParseDst(operands[next++], pixel, &in->dst)) {
    *error = "bad destination \"" + operands[0] + "\"";
    return false;
  }
  if (in->opcode == D3DSIO_DEF) {
    for (float &f : in->def) {
      const std::string &s = operands[next++];
      char *stop = nullptr;
      f = strtof(s.c_str(), &stop);
      // The whole operand has to be a number: x consumes nothing, and 1.0f stops at the f.
      if (stop == s.c_str() || *stop) {
        *error = "bad number \"" + s + "\"";
        return false;
      }
    }
  }
  in->srcCount = op->srcs;
  for (int i = 0; i < op->srcs; ++i) {
    if (!ParseSrc(operands[next], pixel, &in->src[i])) {
      *error = "bad source \"" + operands[next] + "\"";
      return false;
    }
    ++next;
  }
  return true;
}

}  // namespace

void D3dTokDisassemble(const D3dTokShader &shader, std::string *text) {
  text->clear();
  char version[16];
  // The major version is in bits 8 to 15 and the minor in the lowest eight, so 0xFFFF0200 prints
  // as ps_2_0.
  snprintf(version, sizeof(version), "%s_%u_%u", D3dTokIsPixel(shader.version) ? "ps" : "vs",
           shader.version >> 8 & 0xFF, shader.version & 0xFF);
  *text += version;
  *text += '\n';
  for (const D3dTokInstr &in : shader.instrs) {
    AppendInstr(*text, shader.version, in);
    *text += '\n';
  }
}

bool D3dTokAssemble(const char *text, size_t length, std::vector<uint32_t> *tokens,
                    std::string *error) {
  D3dTokShader shader;
  std::string reason;
  const char *p = text, *end = text + length;
  int line = 0;
  // Failures share this exit, so the caller gets an empty token list and, if it passed a string,
  // the line counted from 1 with the reason.
  auto fail = [&]() {
    if (error)
      *error = "line " + std::to_string(line) + ": " + reason;
    tokens->clear();
    return false;
  };
  while (p < end) {
    ++line;
    const char *eol = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
    const char *stop = eol ? eol : end;
    const char *next = eol ? eol + 1 : end;
    // The comment is cut before the blanks are trimmed, so that blanks in front of it go too. A
    // single slash does not start one.
    for (const char *c = p; c < stop; ++c) {
      if (*c == ';' || (*c == '/' && c + 1 < stop && c[1] == '/')) {
        stop = c;
        break;
      }
    }
    while (p < stop && (*p == ' ' || *p == '\t'))
      ++p;
    while (stop > p && (stop[-1] == ' ' || stop[-1] == '\t' || stop[-1] == '\r'))
      --stop;
    if (p == stop) {
      p = next;
      continue;
    }
    // Zero means that no version has been read yet; the entries of VERSIONS are all nonzero. The
    // first line with content must therefore be the version alone.
    if (!shader.version) {
      if (!ParseVersion(std::string(p, stop), &shader.version)) {
        reason = "expected a version such as vs_1_1 or ps_2_0";
        return fail();
      }
      p = next;
      continue;
    }
    D3dTokInstr in;
    if (!AssembleLine(p, stop, shader.version, &in, &reason))
      return fail();
    // Each instruction passes the decoder on its own, so that a mistake is
    // reported on its line.
    D3dTokShader one;
    // The trial shader repeats the version so that the decoder judges the instruction under the
    // right model; its message lands in reason for fail to report.
    one.version = shader.version;
    one.instrs.push_back(in);
    std::vector<uint32_t> words;
    D3dTokEncode(one, &words);
    D3dTokShader check;
    if (!D3dTokDecode(words.data(), words.size(), 0xFFFE0101, 0xFFFF0200, &check, &reason))
      return fail();
    shader.instrs.push_back(in);
    p = next;
  }
  // Text holding nothing but blanks and comments ends here.
  if (!shader.version) {
    reason = "no version";
    return fail();
  }
  D3dTokEncode(shader, tokens);
  return true;
}
