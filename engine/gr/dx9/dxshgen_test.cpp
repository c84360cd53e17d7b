/*
 * Runs the vertex shader generator on chosen keys, vertex formats and texture-coordinate words,
 * and checks what comes out. Most tests build a Gen, fill the input and constant registers of a Vm
 * at the places the bindings name, call Execute on the tokens and compare the output registers
 * with sums worked out by hand. A few tests instead compare raw tokens and bindings, or expect the
 * generator to refuse its input. The last one sends the whole shared sweep through the
 * disassembler and assembler and back. Constants must be set before Execute, because the Vm keeps
 * no link to the bindings.
 */
#include "engine/gr/dx9/dxshgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxshgen_sweep.h"
#include "platform/d3d9/d3d9tok.h"
#include "testing/python.h"

namespace {

// ---------------------------------------------------------------------------
// A small vs_1_1 evaluator written from the published token layout, so that
// tests check what a shader computes rather than which tokens it chose.

enum : uint32_t {
  // These match the register type as TypeOf puts it together from a parameter token, so RegPtr can
  // switch on them directly.
  T_TEMP = 0, T_INPUT = 1, T_CONST = 2, T_ADDR = 3, T_RASTOUT = 4, T_ATTROUT = 5, T_TEXOUT = 6,
};

// Register file for one vertex. It starts at zero, so a test has to set what the shader relies on,
// such as w = 1 of the position. Execute changes it in place, so a new run wants a new Vm.
struct Vm {
  float v[16][4] = {};
  float c[256][4] = {};
  // The last slot, r[31], also takes the reads and writes of a failed register lookup.
  float r[32][4] = {};
  float a0[4] = {};
  float rast[3][4] = {};  // oPos, oFog, oPts
  float oD[2][4] = {};
  float oT[8][4] = {};
  uint32_t written = 0;  // bit per output: 0 oPos, 1 oFog, 2-3 oD, 4-11 oT
  // Once set, Execute stops after the current instruction. Tests check it before the outputs, with
  // why as the message.
  bool bad = false;
  std::string why;
};

// One call of the generator with its results. The bindings are pairs: a constant id, then a word
// with the first register in the low half and the register count from bit 16, so {4, 5 | 3 << 16}
// puts constant 4 in c5 to c7.
struct Gen {
  TArray<uint32_t> tokens;
  TArray<uint32_t> bindings;
  bool ok = false;
  Gen(uint32_t key, uint32_t fvf, std::vector<uint32_t> words = {}, uint32_t bones = 0) {
    ok = IDxShaderGenerate(&tokens, &bindings, key, fvf, (uint32_t)words.size(), words.data(),
                           bones);
  }
  // Copies the tokens into a vector. After a refusal the list is empty, which Execute reports as a
  // bad version.
  std::vector<uint32_t> Tokens() const {
    return std::vector<uint32_t>(tokens.Ptr(), tokens.Ptr() + tokens.Count());
  }
  // First register bound to a built-in constant, or -1.
  int RegOf(uint32_t id) const {
    // Written as i + 1 < Count() because the count is unsigned: with no bindings, Count() - 1
    // would wrap to a huge number.
    for (uint32_t i = 0; i + 1 < bindings.Count(); i += 2)
      if (bindings.Ptr()[i] == id)
        return (int)IDxShaderRegFirst(bindings.Ptr()[i + 1]);
    // Several tests rely on -1 to prove that a constant the shader does not need is left out.
    return -1;
  }
};

// Parameter count of each opcode the generator may write.
int Params(uint32_t op) {
  // Counts the tokens after the opcode, destination included. Instruction tokens of vs_1_1 carry
  // no length, so walking the stream depends on this table. An opcode missing here gives -1, which
  // fails Execute and ends DestTokens early.
  switch (op) {
    case 1: case 6: case 7: case 31: return 2;  // mov rcp rsq dcl
    case 2: case 5: case 8: case 9: case 10: case 11: case 12:
    case 20: case 21: case 23: return 3;
    case 4: return 4;   // mad
    case 81: return 5;  // def
    default: return -1;
  }
}

// The type is split in the token: its low three bits sit at bit 28 and its upper two at bit 11.
// For an oT token, 0xE0000000 >> 28 & 7 gives 6, T_TEXOUT.
uint32_t TypeOf(uint32_t t) { return (t >> 28 & 7) | (t >> 11 & 3) << 3; }

// Finds the storage a parameter token names. The offset steps through the rows of a matrix
// operand, and dst marks a write, for which relative addressing is not applied.
float *RegPtr(Vm *vm, uint32_t t, int offset, bool dst) {
  uint32_t type = TypeOf(t);
  int num = (int)(t & 0x7FF) + offset;
  // Bit 13 asks for relative addressing: a0.x is added to the number. With a0.x = 6, c[a0.x + 53]
  // is c59. The sum can go below zero, hence the lower bound in the constant case.
  if (!dst && (t & 1u << 13))
    num += (int)vm->a0[0];
  // Returns a real address even on failure, so that callers can read or write four floats without
  // a null check; the bad flag then ends the run.
  auto fail = [&](const char *what) -> float * {
    vm->bad = true;
    vm->why = what;
    return vm->r[31];
  };
  switch (type) {
    case T_TEMP: return num < 32 ? vm->r[num] : fail("temp");
    case T_INPUT: return num < 16 ? vm->v[num] : fail("input");
    case T_CONST: return num >= 0 && num < 256 ? vm->c[num] : fail("const");
    case T_ADDR: return num == 0 ? vm->a0 : fail("addr");
    case T_RASTOUT:
      if (num > 2)
        return fail("rastout");
      // The bit is set by looking up the destination, so it says that the output was written, not
      // which components were.
      vm->written |= 1u << num;
      return vm->rast[num];
    case T_ATTROUT:
      if (num > 1)
        return fail("attrout");
      // Output 0 sets bit 2 and output 1 sets bit 3, just above the position and fog bits.
      vm->written |= 4u << num;
      return vm->oD[num];
    case T_TEXOUT:
      if (num > 7)
        return fail("texout");
      // Bits 4 to 11, so written >> 4 is a mask of the texture outputs with oT0 lowest.
      vm->written |= 16u << num;
      return vm->oT[num];
    default: return fail("register type");
  }
}

// Copies a source operand out with its swizzle and sign applied. The swizzle holds two bits per
// component from bit 16: 0xE4 is plain xyzw and 0xAA repeats z four times. Modifier 1 in bits 24
// to 27 negates.
void Read(Vm *vm, uint32_t t, int offset, float out[4]) {
  float *p = RegPtr(vm, t, offset, false);
  for (int i = 0; i < 4; ++i) {
    out[i] = p[t >> (16 + 2 * i) & 3];
    if ((t >> 24 & 0xF) == 1)
      out[i] = -out[i];
  }
}

float Dot(const float *a, const float *b, int n) {
  float s = 0;
  for (int i = 0; i < n; ++i)
    s += a[i] * b[i];
  return s;
}

// Interprets the tokens in order. For each instruction it copies the sources, computes a
// four-component result and stores the components the write mask selects. The end token is the one
// way out that leaves bad clear.
void Execute(const std::vector<uint32_t> &tk, Vm *vm) {
  if (tk.empty() || tk[0] != 0xFFFE0101) {
    vm->bad = true;
    vm->why = "version";
    return;
  }
  size_t i = 1;
  while (i < tk.size() && !vm->bad) {
    uint32_t op = tk[i] & 0xFFFF;
    if (op == 0xFFFF)
      return;
    int n = Params(op);
    // The last parameter is at i + n and must lie inside the stream: with 10 tokens and i = 7, n =
    // 2 fits and n = 3 does not. The test for n < 0 comes first because a negative n would wrap
    // when added to i.
    if (n < 0 || i + n >= tk.size()) {
      vm->bad = true;
      vm->why = "opcode " + std::to_string(op);
      return;
    }
    const uint32_t *p = &tk[i + 1];
    // Moves on before the cases below that continue, since they would otherwise loop on the same
    // token for ever. p still points at the parameters of this instruction.
    i += 1 + n;
    // Declarations need no work here: tests put vertex data straight into v by register number.
    if (op == 31)
      continue;
    if (op == 81) {
      // The four literals are raw float bits and replace the whole register, including a value a
      // test had set there.
      memcpy(RegPtr(vm, p[0], 0, true), &p[1], 16);
      continue;
    }
    // Sources are copied before the destination is touched, so an instruction may write a register
    // it also reads.
    float a[4], b[4], c[4], res[4] = {};
    Read(vm, p[1], 0, a);
    if (n > 2)
      Read(vm, p[2], 0, b);
    if (n > 3)
      Read(vm, p[3], 0, c);
    uint32_t mask = p[0] >> 16 & 0xF;
    // m4x4 yields four components; m4x3 and m3x3 yield three.
    int rows = op == 20 ? 4 : op == 23 ? 3 : 3;
    switch (op) {
      case 1: memcpy(res, a, 16); break;
      case 2: for (int k = 0; k < 4; ++k) res[k] = a[k] + b[k]; break;
      case 4: for (int k = 0; k < 4; ++k) res[k] = a[k] * b[k] + c[k]; break;
      case 5: for (int k = 0; k < 4; ++k) res[k] = a[k] * b[k]; break;
      // The scalar opcodes take w after the swizzle, so a replicated source such as r0.zzzz
      // supplies its z here.
      case 6: for (float &x : res) x = 1.0f / a[3]; break;
      case 7: for (float &x : res) x = 1.0f / std::sqrt(a[3]); break;
      case 8: for (float &x : res) x = Dot(a, b, 3); break;
      case 9: for (float &x : res) x = Dot(a, b, 4); break;
      case 10: for (int k = 0; k < 4; ++k) res[k] = std::fmin(a[k], b[k]); break;
      case 11: for (int k = 0; k < 4; ++k) res[k] = std::fmax(a[k], b[k]); break;
      case 12: for (int k = 0; k < 4; ++k) res[k] = a[k] < b[k] ? 1.0f : 0.0f; break;
      case 20: case 21: case 23:
        for (int k = 0; k < rows; ++k) {
          float row[4];
          // Row k comes from the register k places after the one named. m3x3 then leaves out w, so
          // a translation held there has no effect.
          Read(vm, p[2], k, row);
          res[k] = Dot(a, row, op == 23 ? 3 : 4);
        }
        // Three rows produce no w. Clearing that bit keeps the old w of the destination, which the
        // zero in res would otherwise overwrite.
        if (op != 20)
          mask &= 7;
        break;
    }
    float *d = RegPtr(vm, p[0], 0, true);
    // A move to the address register rounds down in vs_1_1, so a0.x holds a whole register offset.
    if (TypeOf(p[0]) == T_ADDR)
      res[0] = std::floor(res[0]);
    for (int k = 0; k < 4; ++k)
      if (mask & 1u << k)
        d[k] = res[k];
  }
  // Reached by running off the end or after a failure. The test keeps the earlier reason from
  // being replaced.
  if (!vm->bad) {
    vm->bad = true;
    vm->why = "no end token";
  }
}

// Destinations of every instruction (not dcl or def), by register type and number.
std::vector<uint32_t> DestTokens(const std::vector<uint32_t> &tk) {
  // Walks the stream as Execute does but computes nothing. An unknown opcode cuts the list short
  // without an error.
  std::vector<uint32_t> out;
  for (size_t i = 1; i < tk.size() && (tk[i] & 0xFFFF) != 0xFFFF;) {
    uint32_t op = tk[i] & 0xFFFF;
    int n = Params(op);
    if (n < 0)
      break;
    if (op != 31 && op != 81)
      out.push_back(tk[i + 1]);
    i += 1 + n;
  }
  return out;
}

// Writes values into a bound constant, four to a register: value 5 lands in y of the register
// after the first. If the constant is not bound, the assertion fails the test and returns from
// here before the index of -1 is used, but the caller carries on.
void Set(Vm *vm, const Gen &g, uint32_t id, std::initializer_list<float> values,
         int row = 0) {
  int reg = g.RegOf(id);
  ASSERT_GE(reg, 0) << "constant " << id << " not bound";
  int k = 0;
  for (float f : values)
    vm->c[reg + row + k / 4][k % 4] = f, ++k;
}

// Identity matrices for the transforms a test does not care about.
void SetIdentities(Vm *vm, const Gen &g) {
  // Constant ids and, in the same order, their register counts. Three-row matrices leave out the
  // row (0, 0, 0, 1); writing a fourth would overwrite the next constant.
  const uint32_t ids[] = {1, 2, 3, 4, 5};
  const uint32_t sizes[] = {3, 4, 3, 3, 4};
  for (int m = 0; m < 5; ++m) {
    int reg = g.RegOf(ids[m]);
    if (reg < 0)
      continue;
    for (uint32_t row = 0; row < sizes[m]; ++row)
      for (int k = 0; k < 4; ++k)
        vm->c[reg + row][k] = row == (uint32_t)k ? 1.0f : 0.0f;
  }
}

// The two position formats are values of one field and exclude each other; the normal and diffuse
// bits are flags to combine with either.
constexpr uint32_t FVF_XYZ = 0x2;
constexpr uint32_t FVF_XYZB1 = 0x6;
constexpr uint32_t FVF_NORMAL = 0x10;
constexpr uint32_t FVF_DIFFUSE = 0x40;

// ---------------------------------------------------------------------------

TEST(ShaderGen, KeyZeroMatchesPublishedTokens) {
  // Key 0 still writes fog. The expected shader transforms the position, takes the view depth into
  // r0.z from the third row of constant 4, and computes fog as -depth * c4.z + c4.w.
  Gen g(0, FVF_XYZ);
  ASSERT_TRUE(g.ok);
  std::vector<std::string> expect = PythonRun(
      "import struct\n"
      "MOV, MAD, DP4, M4X4, DCL, END = 1, 4, 9, 20, 31, 0xFFFF\n"
      "def reg(kind, n): return 0x80000000 | (kind & 7) << 28 | (kind >> 3) << 11 | n\n"
      "def dst(kind, n, mask=0xF): return reg(kind, n) | mask << 16\n"
      "def src(kind, n, swz=(0, 1, 2, 3), neg=False):\n"
      "    s = sum(c << (2 * i) for i, c in enumerate(swz))\n"
      "    return reg(kind, n) | s << 16 | (1 << 24 if neg else 0)\n"
      "TEMP, INPUT, CONST, RAST = 0, 1, 2, 4\n"
      "w = [0xFFFE0101,\n"
      "     DCL, 0x80000000 | 0, dst(INPUT, 0),\n"
      "     M4X4, dst(RAST, 0), src(INPUT, 0), src(CONST, 0),\n"
      "     DP4, dst(TEMP, 0, 0x4), src(INPUT, 0), src(CONST, 7),\n"
      "     MAD, dst(RAST, 1), src(TEMP, 0, (2,) * 4, True), src(CONST, 4, (2,) * 4),\n"
      "          src(CONST, 4, (3,) * 4),\n"
      "     END]\n"
      "print(struct.pack('<%dI' % len(w), *w).hex())\n");
  ASSERT_EQ(expect.size(), 1u);
  EXPECT_EQ(HexBytes(g.tokens.Ptr(), g.tokens.Count() * 4), expect[0]);

  // Constant 5 in c0 to c3, constant 52 in c4 and constant 4 in c5 to c7, packed without a gap.
  const uint32_t bindings[] = {5, 0 | 4 << 16, 52, 4 | 1 << 16, 4, 5 | 3 << 16};
  ASSERT_EQ(g.bindings.Count(), 6u);
  EXPECT_EQ(memcmp(g.bindings.Ptr(), bindings, sizeof bindings), 0);
}

// Literals: one slot per distinct value, whole registers after the last
// constant, one def each right after the version token.
TEST(ShaderGen, LiteralsArePooledIntoDefsAfterTheVersion) {
  struct Case {
    const char *name;
    uint32_t key, fvf;
    std::vector<float> pool;  // in order of first use, padded
  } cases[] = {
      {"no literals", 0, FVF_XYZ, {}},
      // 2.0 and -1.0 unpack the frame; wrap adds 0.5 (used twice), then
      // 0.0 for the clamp and 1.0 for oD0.w: five values, two registers.
      {"five distinct", ShgenKey(1, 0, SHGEN_HAZE_NONE, VERTEX_OPT_DIFFUSE | VERTEX_OPT_WRAP),
       FVF_XYZ | D3DFVF_TANGENT_FRAME, {2, -1, 0.5f, 0, 1, 0, 0, 0}},
      {"one repeated", ShgenKey(0, 0, SHGEN_HAZE_NONE, VERTEX_OPT_DIFFUSE), FVF_XYZ,
       {1, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Gen g(c.key, c.fvf);
    ASSERT_TRUE(g.ok);
    std::vector<uint32_t> tk = g.Tokens();
    // First register past the bound constants, where the literals must begin. A last binding of
    // three registers at c5 gives 8.
    uint32_t last = 0;
    for (uint32_t i = 0; i + 1 < g.bindings.Count(); i += 2)
      last = std::max(last, IDxShaderRegFirst(g.bindings.Ptr()[i + 1]) +
                                IDxShaderRegCount(g.bindings.Ptr()[i + 1]));
    size_t defs = c.pool.size() / 4;
    for (size_t r = 0; r < defs; ++r) {
      // A def takes six tokens: opcode, destination and four floats. The first follows the version
      // token, so number r starts at 1 + 6 * r.
      const uint32_t *def = &tk[1 + 6 * r];
      EXPECT_EQ(def[0], 81u);
      // A constant register with all four components in the mask: 0xA00F0000 plus the register
      // number.
      EXPECT_EQ(def[1], 0x800F0000u | 2u << 28 | (uint32_t)(last + r));
      float got[4];
      memcpy(got, &def[2], 16);
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(got[k], c.pool[4 * r + k]) << r << "." << k;
    }
    EXPECT_NE(tk[1 + 6 * defs] & 0xFFFF, 81u);
  }
}

// Evaluates a lit vertex: normal (0, 0, 1) at the origin, identity
// transforms, and compares the colour outputs with the lighting sums.
TEST(ShaderGen, LightingSumsMatchTheLightTerms) {
  struct Light {
    float dir[3], diffuse[3];
  };
  struct Point {
    float pos[3], diffuse[3], range, scale;
  };
  const float ambient[3] = {0.1f, 0.2f, 0.3f};
  const Light dirs[2] = {{{0, 0, -1}, {0.5f, 0.25f, 0.125f}}, {{0, -0.6f, -0.8f}, {0.2f, 0.2f, 0.2f}}};
  // The second point light sits beyond its range and adds nothing.
  const Point points[2] = {{{0, 0, 2}, {1, 0.5f, 0.25f}, 10, 10.0f / 32},
                           {{0, 3, 4}, {9, 9, 9}, 4, 4.0f / 32}};
  // With the normal (0, 0, 1), minus the dot product is just -dir.z. The second light gives 0.8 *
  // 0.2 = 0.16 per channel.
  auto dirTerm = [&](int i, float *acc) {
    float d = std::fmax(-dirs[i].dir[2], 0.0f);
    for (int k = 0; k < 3; ++k)
      acc[k] += d * dirs[i].diffuse[k];
  };
  // The vertex is at the origin, so the light's position is also the vector to it. Point 0 has
  // distance 2 and faces the normal: 1 / 2 * 10 / 32 = 0.15625. Point 1 is 5 away with range 4, so
  // the comparison makes its term 0.
  auto pointTerm = [&](int i, float *acc) {
    const float *p = points[i].pos;
    float dist = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    float d = std::fmax(p[2] / dist, 0.0f) / dist * points[i].scale * (dist < points[i].range);
    for (int k = 0; k < 3; ++k)
      acc[k] += d * points[i].diffuse[k];
  };

  struct Case {
    const char *name;
    uint32_t dirCount, pointCount, options;
    bool writesD0, writesD1;
  } cases[] = {
      {"two directional, one point", 2, 1, VERTEX_OPT_DIFFUSE, true, false},
      {"two points, one out of range", 1, 2, VERTEX_OPT_DIFFUSE, true, false},
      {"dual, light 0 apart", 1, 2, VERTEX_OPT_DIFFUSE | VERTEX_OPT_DUAL, true, true},
      {"dual alone skips light 0", 2, 1, VERTEX_OPT_DUAL, false, true},
      {"halved", 2, 1, VERTEX_OPT_DIFFUSE | VERTEX_OPT_HALVE, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Gen g(ShgenKey(c.dirCount, c.pointCount, SHGEN_HAZE_NONE, c.options), FVF_XYZ | FVF_NORMAL);
    ASSERT_TRUE(g.ok);
    Vm vm;
    SetIdentities(&vm, g);
    vm.v[0][3] = 1;
    vm.v[2][2] = 1;
    Set(&vm, g, 6, {ambient[0], ambient[1], ambient[2], 0});
    for (uint32_t i = 0; i < c.dirCount; ++i) {
      // Without VERTEX_OPT_DIFFUSE light 0 has no constants, and Set would fail on them.
      if (g.RegOf(15 + i) < 0)
        continue;
      Set(&vm, g, 15 + i, {dirs[i].dir[0], dirs[i].dir[1], dirs[i].dir[2], 0});
      Set(&vm, g, 7 + i, {dirs[i].diffuse[0], dirs[i].diffuse[1], dirs[i].diffuse[2], 0});
    }
    for (uint32_t i = 0; i < c.pointCount; ++i) {
      // The fourth component carries extra data: the falloff scale beside the position, the range
      // beside the colour.
      Set(&vm, g, 31 + i, {points[i].pos[0], points[i].pos[1], points[i].pos[2], points[i].scale});
      Set(&vm, g, 23 + i,
          {points[i].diffuse[0], points[i].diffuse[1], points[i].diffuse[2], points[i].range});
    }
    Execute(g.Tokens(), &vm);
    ASSERT_FALSE(vm.bad) << vm.why;
    EXPECT_EQ((vm.written & 4) != 0, c.writesD0);
    EXPECT_EQ((vm.written & 8) != 0, c.writesD1);
    EXPECT_EQ(g.RegOf(15), c.options & VERTEX_OPT_DIFFUSE ? g.RegOf(15) : -1);

    float main[3] = {}, second[3] = {};
    bool dual = c.options & VERTEX_OPT_DUAL;
    // Ambient and the lights after directional light 0 add up here. With DUAL that is the second
    // colour; otherwise they share the main one.
    float *rest = dual ? second : main;
    for (int k = 0; k < 3; ++k)
      rest[k] = ambient[k];
    if (c.options & VERTEX_OPT_DIFFUSE) {
      dirTerm(0, main);
    }
    for (uint32_t i = 1; i < c.dirCount; ++i) {
      dirTerm((int)i, rest);
    }
    for (uint32_t i = 0; i < c.pointCount; ++i) {
      pointTerm((int)i, rest);
    }
    // In the halved case red is 0.1 + 0.5 + 0.16 + 0.15625 = 0.91625, so oD0.x should be 0.458125.
    float scale = c.options & VERTEX_OPT_HALVE ? 0.5f : 1.0f;
    for (int k = 0; k < 3; ++k) {
      if (c.writesD0) {
        // The second sum is not negative with these inputs, so the minimum is 0 and oD0 shows
        // light 0 alone.
        float expect = dual ? main[k] + std::fmin(second[k], 0.0f) : main[k];
        EXPECT_NEAR(vm.oD[0][k], expect * scale, 1e-5f) << k;
      }
      if (c.writesD1) {
        EXPECT_NEAR(vm.oD[1][k], second[k] * scale, 1e-5f) << k;
      }
    }
    if (!dual) {
      EXPECT_EQ(vm.oD[0][3], 1.0f);
    }
    if (c.writesD1) {
      EXPECT_EQ(vm.oD[1][3], 1.0f);
    }
  }
}

TEST(ShaderGen, VertexColourOrNoNormalBypassesTheLights) {
  uint32_t key = ShgenKey(2, 2, SHGEN_HAZE_NONE, VERTEX_OPT_DIFFUSE | VERTEX_OPT_DUAL);
  struct Case {
    uint32_t fvf;
    float expect;
  } cases[] = {{FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE, 0.75f}, {FVF_XYZ, 1.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fvf);
    Gen g(key, c.fvf);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.RegOf(6), -1);  // no ambient, no light constants
    Vm vm;
    SetIdentities(&vm, g);
    // Filled for both formats. The one without a colour must still give 1.0, which shows that it
    // does not read v5.
    for (float &x : vm.v[5])
      x = 0.75f;
    Execute(g.Tokens(), &vm);
    ASSERT_FALSE(vm.bad) << vm.why;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(vm.oD[0][k], c.expect);
      EXPECT_EQ(vm.oD[1][k], c.expect);
    }
  }
}

TEST(ShaderGen, HazeModesWriteFog) {
  // View depth 6 from a view transform that moves the vertex by z + 5.
  for (uint32_t mode : {SHGEN_HAZE_DISTANCE, SHGEN_HAZE_HEIGHT, SHGEN_HAZE_NONE}) {
    SCOPED_TRACE(mode);
    Gen g(ShgenKey(0, 0, mode, 0), FVF_XYZ);
    ASSERT_TRUE(g.ok);
    Vm vm;
    SetIdentities(&vm, g);
    vm.v[0][0] = 0, vm.v[0][1] = 0, vm.v[0][2] = 1, vm.v[0][3] = 1;
    // The w of the third row is the z translation: vertex z = 1 becomes view depth 6.
    if (g.RegOf(4) >= 0)
      vm.c[g.RegOf(4) + 2][3] = 5;
    if (g.RegOf(3) >= 0)
      vm.c[g.RegOf(3) + 2][3] = 2;  // world z = 3
    if (mode != SHGEN_HAZE_NONE)
      Set(&vm, g, 52, {0, 0, 0.1f, 2.0f});
    if (mode == SHGEN_HAZE_HEIGHT)
      Set(&vm, g, 51, {0, 0.25f, 0.5f, 0.25f});
    Execute(g.Tokens(), &vm);
    ASSERT_FALSE(vm.bad) << vm.why;
    bool fog = vm.written & 2;
    switch (mode) {
      case SHGEN_HAZE_DISTANCE:
        EXPECT_FLOAT_EQ(vm.rast[1][0], -6 * 0.1f + 2);
        break;
      case SHGEN_HAZE_HEIGHT: {
        // Here range is 1.4, height is -1.25 and cap is -0.5. The minimum picks -1.25 and the cap
        // then raises it to -0.5, so the result depends on the order of the two steps.
        float range = -6 * 0.1f + 2, height = -3 * 0.5f + 0.25f, cap = -6 * 0.25f + 1;
        EXPECT_FLOAT_EQ(vm.rast[1][0], std::fmax(std::fmin(range, height), cap));
        break;
      }
      default:
        EXPECT_FALSE(fog);
        for (uint32_t d : DestTokens(g.Tokens()))
          EXPECT_FALSE(TypeOf(d) == T_RASTOUT && (d & 0x7FF) == 1);
    }
  }
}

// A skinned vertex takes its bone from the blend byte and its world
// position from that bone's rows.
TEST(ShaderGen, SkinnedVertexUsesItsBone) {
  Gen g(ShgenKey(0, 0, SHGEN_HAZE_DISTANCE, 0), FVF_XYZB1, {}, 20);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.RegOf(53), 53);
  bool found = false;
  for (uint32_t i = 0; i + 1 < g.bindings.Count(); i += 2)
    if (g.bindings.Ptr()[i] == 53) {
      // 20 bones of three rows each take 60 registers from c53 on.
      EXPECT_EQ(g.bindings.Ptr()[i + 1], 53u | 60u << 16);
      found = true;
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(g.RegOf(5), -1);  // grViewProj after the bone, not grWorldViewProj
  Vm vm;
  SetIdentities(&vm, g);
  vm.v[0][0] = 1, vm.v[0][3] = 1;
  vm.v[1][2] = 2.0f / 255;  // bone 2 as a byte
  // Bone 2 starts six registers after c53. It scales by 2 and moves by (10, 20, 30), so the vertex
  // (1, 0, 0) ends at (12, 20, 30).
  for (int row = 0; row < 3; ++row)
    for (int k = 0; k < 4; ++k)
      vm.c[53 + 6 + row][k] = row == k ? 2.0f : (k == 3 ? 10.0f * (row + 1) : 0);
  Execute(g.Tokens(), &vm);
  ASSERT_FALSE(vm.bad) << vm.why;
  EXPECT_EQ(vm.a0[0], 6.0f);
  EXPECT_FLOAT_EQ(vm.rast[0][0], 12);
  EXPECT_FLOAT_EQ(vm.rast[0][1], 20);
  EXPECT_FLOAT_EQ(vm.rast[0][2], 30);
}

TEST(ShaderGen, TextureCoordinateWords) {
  const uint32_t fvf = FVF_XYZ | FVF_NORMAL | 2 << D3DFVF_TEXCOUNT_SHIFT;
  struct Case {
    const char *name;
    std::vector<uint32_t> words;
    std::vector<std::vector<float>> oT;  // per output, the components written
  } cases[] = {
      {"sets and an unused word", {1, TEXGEN_UNUSED, 0}, {{3, 4}, {0, 0}, {1, 2}}},
      // View = world = object here; the vertex sits at (1, 2, 2).
      {"view position", {0x2C}, {{1, 2}}},
      {"view normal, three", {0x22B}, {{0, 0, 1}}},
      // The view ray (1, 2, 2) / 3 reflected about (0, 0, 1).
      {"reflected view eye", {0x2028}, {{1.0f / 3, 2.0f / 3}}},
      // Set 1 through the matrix: rows scale x by 2, y by 3 and put 7 in z.
      {"3D matrix, projected", {0x10000 | 0x100 | 1}, {{6, 12, 7, 7}}},
      {"2D matrix", {0x8000 | 1}, {{6, 12}}},
      {"sphere map", {0x400 | 0}, {{1, -0.5f}}},
      {"unhandled combination", {0x0A}, {{0, 0, 0}}},
      {"missing set", {5, 0}, {{0, 0}, {1, 2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Gen g(ShgenKey(0, 0, SHGEN_HAZE_NONE, 0), fvf, c.words);
    ASSERT_TRUE(g.ok);
    Vm vm;
    SetIdentities(&vm, g);
    float pos[4] = {1, 2, 2, 1};
    memcpy(vm.v[0], pos, 16);
    vm.v[2][2] = 1;
    vm.v[7][0] = 1, vm.v[7][1] = 2;
    vm.v[8][0] = 3, vm.v[8][1] = 4;
    // Output i has its own matrix constant, 39 + i. Words that do not use a matrix bind none and
    // are skipped.
    for (size_t i = 0; i < c.words.size(); ++i) {
      int reg = g.RegOf(39 + (uint32_t)i);
      if (reg < 0)
        continue;
      vm.c[reg][0] = 2, vm.c[reg + 1][1] = 3, vm.c[reg + 2][3] = 7;
    }
    Execute(g.Tokens(), &vm);
    ASSERT_FALSE(vm.bad) << vm.why;
    for (size_t n = 0; n < c.oT.size(); ++n)
      for (size_t k = 0; k < c.oT[n].size(); ++k)
        EXPECT_NEAR(vm.oT[n][k], c.oT[n][k], 1e-5f) << "oT" << n << "." << k;
    // The outputs must be exactly the first ones, one per word, the unused word included: three
    // words give the mask 7.
    EXPECT_EQ(vm.written >> 4, (1u << c.oT.size()) - 1);
  }
}

TEST(ShaderGen, DepthAndColourOutputs) {
  // Depth z / w of the clip position; the clip position still reaches oPos.
  Gen depth(ShgenKey(0, 0, SHGEN_HAZE_NONE, 0), FVF_XYZ, {0x0D});
  ASSERT_TRUE(depth.ok);
  Vm vm;
  SetIdentities(&vm, depth);
  // SetIdentities left this row as (0, 0, 0, 1). With z added, a vertex at z = 3 gets w = 4 and a
  // depth of 0.75.
  vm.c[depth.RegOf(5) + 3][2] = 1;  // w = z
  vm.c[depth.RegOf(5) + 3][3] = 1;  // w = z + 1
  float pos[4] = {0, 0, 3, 1};
  memcpy(vm.v[0], pos, 16);
  Execute(depth.Tokens(), &vm);
  ASSERT_FALSE(vm.bad) << vm.why;
  EXPECT_FLOAT_EQ(vm.oT[0][0], 3.0f / 4);
  EXPECT_FLOAT_EQ(vm.rast[0][3], 4);

  // A world normal into oD0 as colour, then reordered .wyzx into oD1.
  Gen color(ShgenKey(0, 0, SHGEN_HAZE_NONE, 0), FVF_XYZ | FVF_NORMAL,
            {0x20000 | 0x3B, 0x20000 | 0x40000 | 0x3B});
  ASSERT_TRUE(color.ok);
  Vm cv;
  SetIdentities(&cv, color);
  cv.v[2][0] = 1;
  Execute(color.Tokens(), &cv);
  ASSERT_FALSE(cv.bad) << cv.why;
  EXPECT_FLOAT_EQ(cv.oD[0][0], 1);
  // The normal is (1, 0, 0): its 1 stays 1 and its 0 becomes 0.5, which fits -1 to 1 onto the
  // colour range.
  EXPECT_FLOAT_EQ(cv.oD[0][1], 0.5f);
  EXPECT_FLOAT_EQ(cv.oD[1][3], 1);
  // Words that go to the colour outputs must leave oT0 to oT7 unwritten.
  EXPECT_EQ(cv.written & 0xFF0, 0u);
}

// Keys that need more constants than lie below the bones, or literals that
// would reach them, are refused whole so that the cache can lower the key.
TEST(ShaderGen, OverfullKeysAreRefused) {
  std::vector<uint32_t> matrices(8, 0x10000 | 0x3B);
  // Seven lights of each kind need two constants apiece, 28 registers on top of the eight
  // matrices. The same matrices without lights fit, as the second shader here shows.
  uint32_t big = ShgenKey(7, 7, SHGEN_HAZE_HEIGHT, VERTEX_OPT_DIFFUSE);
  Gen over(big, FVF_XYZ | FVF_NORMAL, matrices);
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.tokens.Count(), 0u);
  EXPECT_EQ(over.bindings.Count(), 0u);
  Gen fewer(ShgenKey(0, 0, SHGEN_HAZE_HEIGHT, VERTEX_OPT_DIFFUSE), FVF_XYZ | FVF_NORMAL,
            matrices);
  EXPECT_TRUE(fewer.ok);

  // Skinned: the constants fit, the literals after them would not.
  std::vector<uint32_t> five(5, 0x10000 | 0x3B);
  uint32_t skinKey = ShgenKey(7, 7, SHGEN_HAZE_HEIGHT, VERTEX_OPT_DIFFUSE | VERTEX_OPT_WRAP);
  Gen skinned(skinKey, FVF_XYZB1 | FVF_NORMAL, five, 20);
  EXPECT_FALSE(skinned.ok);
  Gen skinnedSmall(ShgenKey(2, 1, SHGEN_HAZE_HEIGHT, VERTEX_OPT_DIFFUSE), FVF_XYZB1 | FVF_NORMAL,
                   five, 20);
  // Must stop the test on failure: the token list would be empty and the loop below would read
  // past it.
  ASSERT_TRUE(skinnedSmall.ok);
  std::vector<uint32_t> tk = skinnedSmall.Tokens();
  for (size_t i = 1; (tk[i] & 0xFFFF) == 81; i += 6)
    EXPECT_LT(tk[i + 1] & 0x7FF, 53u);
}

TEST(ShaderGen, TexGenWordsFromFilesAreChecked) {
  // Nine words are one more than the eight texture outputs.
  struct Case {
    std::vector<uint32_t> words;
    bool valid;
  } cases[] = {
      {{}, true},
      {{0, 0x2C, 0x2028, TEXGEN_UNUSED, 0x0D}, true},
      {{0x0E}, false},
      {{0x2F}, false},
      {std::vector<uint32_t>(9, 0), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(IDxShaderTexGenValid((uint32_t)c.words.size(), c.words.data()), c.valid);
}

TEST(ShaderGenDeathTest, InvalidKeysAssert) {
  // The death check runs in a child process and looks for the quoted name in the assertion text.
  // Haze mode 3 is one past the last mode.
  EXPECT_DEATH(Gen(ShgenKey(0, 0, 3, 0), FVF_XYZ), "hazeMode");
  EXPECT_DEATH(Gen(0, FVF_XYZ, {0x0E}), "coordIndex");
}

}  // namespace

namespace {

// Every shader of a sweep over keys, formats and texture-coordinate words is
// well formed, survives disassembly and assembly token for token, and keeps
// the vs_1_1 limits or is refused by the same check a device makes. Many
// inputs give the same tokens: each distinct shader is checked once (the
// round trip's allocations are most of the time under the sanitizers).
TEST(ShaderGen, SweepDisassemblesAndReassembles) {
  // Both count sweep cases, not distinct shaders. refused also takes the cases that the generator
  // itself turned down, which shaders leaves out.
  uint32_t shaders = 0, refused = 0;
  std::map<std::vector<uint32_t>, bool> checked;  // tokens, within the limits
  for (const ShgenSweepCase &c : ShgenSweep()) {
    const std::vector<uint32_t> &words = *c.words;
    uint32_t key = c.key, fvf = c.fvf;
    Gen g(key, fvf, words, SHGEN_SWEEP_BONES);
    std::string trace = "key " + std::to_string(key) + " fvf " + std::to_string(fvf) +
                        " words " + std::to_string(c.wordList);
    if (!g.ok) {
      ++refused;
      continue;
    }
    ++shaders;
    // Enters the shader as outside the limits; only a full pass through the checks below changes
    // that to true.
    auto [done, fresh] = checked.emplace(g.Tokens(), false);
    if (!fresh) {
      // A repeat of a shader that broke the limits counts as refused again, without a second round
      // trip.
      refused += !done->second;
      continue;
    }
    D3dTokShader shader;
    std::string error;
    ASSERT_TRUE(D3dTokDecode(g.tokens.Ptr(), g.tokens.Count(), 0xFFFE0101, 0xFFFF0200,
                             &shader, &error))
        << trace << ": " << error;
    ASSERT_EQ(shader.tokenCount, g.tokens.Count()) << trace;
    std::string text;
    D3dTokDisassemble(shader, &text);
    std::vector<uint32_t> again;
    ASSERT_TRUE(D3dTokAssemble(text.data(), text.size(), &again, &error))
        << trace << ": " << error << "\n" << text;
    ASSERT_EQ(again, g.Tokens()) << trace << "\n" << text;
    if (!D3dTokCheckVsLimits(shader)) {
      ++refused;
      continue;
    }
    done->second = true;
    // vs_1_1 reads one constant and one input register per instruction.
    for (const D3dTokInstr &in : shader.instrs) {
      // Register numbers seen so far in this instruction, -1 for none. Reading the same register
      // twice is allowed, a second one is not.
      int consts = -1, inputs = -1;
      for (uint32_t s = 0; s < in.srcCount; ++s) {
        int *seen = in.src[s].type == D3DSPR_CONST ? &consts
                    : in.src[s].type == D3DSPR_INPUT ? &inputs : nullptr;
        if (!seen)
          continue;
        EXPECT_TRUE(*seen < 0 || *seen == in.src[s].index) << trace << "\n" << text;
        *seen = in.src[s].index;
      }
    }
  }
  EXPECT_GT(shaders, refused);
}

}  // namespace
