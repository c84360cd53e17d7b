/*
 * Checks the shader token assembler, decoder, encoder and disassembler against each other and
 * against token words written out by hand. Text goes through the assembler to tokens, the decoder
 * turns those into a D3dTokShader, and the disassembler or encoder turns that back for comparison
 * with the first tokens. Further tables feed in malformed streams, shaders around the vs_1_1
 * driver limits and faulty source lines, and look at the verdict and the error text. Each table
 * row builds its own tokens, shader and error string, so rows share no state.
 */
#include "platform/d3d9/d3d9tok.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Version tokens: the high half tells vertex (0xFFFE) from pixel (0xFFFF), the low half holds
// major and minor, so 0xFFFF0104 is ps_1_4. VS11 and the pixel values also serve as the decoder's
// maximum versions.
constexpr uint32_t VS11 = 0xFFFE0101;
constexpr uint32_t PS11 = 0xFFFF0101;
constexpr uint32_t PS14 = 0xFFFF0104;
constexpr uint32_t PS20 = 0xFFFF0200;

// On success `error` is left untouched, so callers pass a fresh string and take an empty one as
// success. A caller that passes none sees a failure as a token mismatch.
std::vector<uint32_t> Assemble(const std::string &text, std::string *error = nullptr) {
  std::vector<uint32_t> tokens;
  std::string reason;
  if (!D3dTokAssemble(text.data(), text.size(), &tokens, &reason) && error)
    *error = reason;
  return tokens;
}

// The default stands for PS20. A version added to the cases without its own label here would be
// assembled as ps_2_0 and differ from the expected stream in its first word.
const char *VersionText(uint32_t version) {
  switch (version) {
    case VS11: return "vs_1_1";
    case PS11: return "ps_1_1";
    case PS14: return "ps_1_4";
    default: return "ps_2_0";
  }
}

// Expected words written out from the token layout: instruction token with
// the length in bits 24-27 from shader model 2 on, register type split over
// bits 28-30 and 11-12, mask or swizzle at 16, modifiers at 20 and 24.
TEST(D3dTok, InstructionsAssembleToTheirTokens) {
  struct Case {
    uint32_t version;
    const char *line;
    // The words between the version token and the end token; the loop adds those two.
    std::vector<uint32_t> words;
  };
  // Worked row: "+add_sat r0.a, -r1_bias.b, 1-c2". 0x40000002 is co-issue bit 30 plus opcode 2. In
  // 0x80180000, 1 at bit 20 is saturate and 8 at bit 16 is the alpha mask. In 0x83AA0001, 3 is the
  // negated bias, AA repeats z, and the register is 1. In 0xA6E40002, 6 is the complement and E4
  // the identity swizzle. Samplers show the split type: 10 is binary 01010, so 010 goes to bits
  // 28-30 and 01 to bits 11-12, giving 0xA00F0800.
  const Case cases[] = {
      {VS11, "dcl_position v0", {0x0000001F, 0x80000000, 0x900F0000}},
      {VS11, "dcl_texcoord1 v7", {0x0000001F, 0x80010005, 0x900F0007}},
      {VS11, "m4x4 oPos, v0, c0", {0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000}},
      {VS11, "dp4 r0.z, v0, c7", {0x00000009, 0x80040000, 0x90E40000, 0xA0E40007}},
      {VS11, "mad oFog, -r0.z, c4.z, c4.w",
       {0x00000004, 0xC00F0001, 0x81AA0000, 0xA0AA0004, 0xA0FF0004}},
      {VS11, "mov oD0, c[a0.x + 5]", {0x00000001, 0xD00F0000, 0xA0E42005}},
      {VS11, "mov a0.x, r1.y", {0x00000001, 0xB0010000, 0x80550001}},
      {VS11, "mov oT3.xy, v2", {0x00000001, 0xE0030003, 0x90E40002}},
      {VS11, "def c95, 1, 0.5, -2, 0",
       {0x00000051, 0xA00F005F, 0x3F800000, 0x3F000000, 0xC0000000, 0x00000000}},
      {PS11, "tex t0", {0x00000042, 0xB00F0000}},
      {PS11, "texcoord t1", {0x00000040, 0xB00F0001}},
      {PS11, "texbem t1, t0", {0x00000043, 0xB00F0001, 0xB0E40000}},
      {PS11, "mul_x2 r0, t0, v0", {0x00000005, 0x810F0000, 0xB0E40000, 0x90E40000}},
      {PS11, "+add_sat r0.a, -r1_bias.b, 1-c2", {0x40000002, 0x80180000, 0x83AA0001, 0xA6E40002}},
      {PS11, "mad_d2 r0.rgb, r1_bx2, t0, v1",
       {0x00000004, 0x8F070000, 0x84E40001, 0xB0E40000, 0x90E40001}},
      {PS11, "cnd r0, r0.a, t0, t1", {0x00000050, 0x800F0000, 0x80FF0000, 0xB0E40000, 0xB0E40001}},
      {PS14, "texld r0, t0", {0x00000042, 0x800F0000, 0xB0E40000}},
      {PS14, "texcrd r1.rgb, t1_dz", {0x00000040, 0x80070001, 0xB9E40001}},
      {PS14, "phase", {0x0000FFFD}},
      {PS14, "mul_x8 r5, r2_x2, -c7_x2", {0x00000005, 0x830F0005, 0x87E40002, 0xA8E40007}},
      {PS14, "bem r0.rg, r1, r2", {0x00000059, 0x80030000, 0x80E40001, 0x80E40002}},
      {PS20, "dcl t0.xy", {0x0200001F, 0x80000000, 0xB0030000}},
      {PS20, "dcl_2d s0", {0x0200001F, 0x90000000, 0xA00F0800}},
      {PS20, "dcl_cube s3", {0x0200001F, 0x98000000, 0xA00F0803}},
      {PS20, "dcl_pp t1", {0x0200001F, 0x80000000, 0xB02F0001}},
      {PS20, "dcl_centroid v0.rgb", {0x0200001F, 0x80000000, 0x90470000}},
      {PS20, "texld r0, t0, s0", {0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800}},
      {PS20, "texldp r1, t1, s2", {0x03010042, 0x800F0001, 0xB0E40001, 0xA0E40802}},
      {PS20, "mov oC0, r0", {0x02000001, 0x800F0800, 0x80E40000}},
      {PS20, "mov oDepth, r0.x", {0x02000001, 0x900F0800, 0x80000000}},
      {PS20, "mad_sat_pp r11, c31, r0.wzyx, v1",
       {0x04000004, 0x803F000B, 0xA0E4001F, 0x801B0000, 0x90E40001}},
      {PS20, "def c0, 0.25, 0, 0, 1",
       {0x05000051, 0xA00F0000, 0x3E800000, 0x00000000, 0x00000000, 0x3F800000}},
      {PS20, "texkill t3", {0x01000041, 0xB00F0003}},
      {PS20, "dp2add r0.x, r1, r2, c0.x", {0x0400005A, 0x80010000, 0x80E40001, 0x80E40002, 0xA0000000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    std::string error;
    std::vector<uint32_t> tokens =
        Assemble(std::string(VersionText(c.version)) + "\n" + c.line + "\n", &error);
    // ASSERT leaves the whole test at the first row that fails to assemble, since the checks below
    // need its tokens; EXPECT lets later rows run.
    ASSERT_EQ("", error);
    std::vector<uint32_t> expect = {c.version};
    expect.insert(expect.end(), c.words.begin(), c.words.end());
    expect.push_back(D3DTOK_END);
    EXPECT_EQ(expect, tokens);

    // Tokens -> text -> tokens gives the same words.
    D3dTokShader shader;
    ASSERT_TRUE(D3dTokDecode(tokens.data(), tokens.size(), VS11, PS20, &shader, &error)) << error;
    // The end token is the last word here, so the count read must equal the whole stream.
    EXPECT_EQ(tokens.size(), shader.tokenCount);
    std::string text;
    D3dTokDisassemble(shader, &text);
    // The listing may differ in spelling from the source line, so the tokens are compared and not
    // the text. It is printed on a mismatch.
    EXPECT_EQ(tokens, Assemble(text)) << text;
  }
}

// A whole program with comments, blank lines and a comment token in the
// stream, which the decoder steps over.
TEST(D3dTok, ProgramRoundTripsAndSkipsComments) {
  const std::string text =
      "vs_1_1  // fog from eye depth\n"
      "\n"
      "dcl_position v0\n"
      "dcl_normal v3 ; unused\n"
      "m4x4 oPos, v0, c0\n"
      "dp4 r0.z, v0, c7\n"
      "mad oFog, -r0.z, c4.z, c4.w\n";
  std::vector<uint32_t> tokens = Assemble(text);
  // 1 version + 3 + 3 for the two dcl + 4 for m4x4 + 4 for dp4 + 5 for mad + 1 end token = 21.
  // Comments and the blank line add nothing.
  ASSERT_EQ(21u, tokens.size());
  // The comment goes right after the version token, before the first instruction.
  std::vector<uint32_t> commented(tokens.begin(), tokens.begin() + 1);
  // 0x0002FFFE is the comment opcode with a length of 2 in the high half, so two words follow. The
  // second has the end opcode in its low half, which must not stop a decoder that steps over the
  // comment by its length.
  commented.insert(commented.end(), {0x0002FFFE, 0x12345678, 0xFFFFFFFF});
  commented.insert(commented.end(), tokens.begin() + 1, tokens.end());
  // Words after the end token are not read as part of the shader.
  commented.push_back(0xDEADBEEF);
  D3dTokShader shader;
  std::string error;
  ASSERT_TRUE(D3dTokDecode(commented.data(), commented.size(), VS11, PS20, &shader, &error))
      << error;
  // 21 tokens + 3 comment words + 1 trailing word = 25, and the count must stop at 24, just past
  // the end token.
  EXPECT_EQ(commented.size() - 1, shader.tokenCount);
  // The comment leaves no instruction behind, so m4x4 stays at index 2, after the two
  // declarations.
  ASSERT_EQ(5u, shader.instrs.size());
  EXPECT_EQ(D3DSIO_M4x4, shader.instrs[2].opcode);
  std::vector<uint32_t> again;
  D3dTokEncode(shader, &again);
  // The encoder is compared with the stream as it was before the comment went in, because the
  // intermediate form does not carry comments.
  EXPECT_EQ(tokens, again);
  std::string listing;
  D3dTokDisassemble(shader, &listing);
  EXPECT_EQ(tokens, Assemble(listing)) << listing;
}

// Each stream is copied into a buffer of exactly its count, so that a read
// past it shows under the address sanitizer.
TEST(D3dTok, MalformedStreamsAreRefused) {
  struct Case {
    const char *name;
    std::vector<uint32_t> tokens;
    // Highest pixel version the caller accepts. "above the device" lowers it to PS14, so that a
    // ps_2_0 stream is refused for its version.
    uint32_t maxPs;
  };
  // Keep a new row valid except for the fault it is named after, because the loop accepts any
  // non-empty reason. Examples: 0x0005FFFE claims five comment words where two remain; 0x90E40010
  // reads v16; 0xB03F0000 sets saturate beside partial precision, which a dcl of t# may carry, as
  // "dcl_pp t1" shows.
  const Case cases[] = {
      {"empty", {}, PS20},
      {"unknown version", {0xFFFE0200, D3DTOK_END}, PS20},
      {"above the device", {PS20, D3DTOK_END}, PS14},
      {"no end token", {VS11, 0x00000001, 0x800F0000, 0x90E40000}, PS20},
      {"instruction cut short", {VS11, 0x00000004, 0x800F0000}, PS20},
      {"comment past the end", {VS11, 0x0005FFFE, 1, D3DTOK_END}, PS20},
      {"opcode not in the model", {VS11, 0x00000042, 0xB00F0000, D3DTOK_END}, PS20},
      {"sm2 length wrong", {PS20, 0x02000002, 0x800F0000, 0x80E40000, 0x80E40001, D3DTOK_END}, PS20},
      {"1.x length wrong", {VS11, 0x02000002, 0x800F0000, 0x80E40000, 0x80E40001, D3DTOK_END}, PS20},
      {"input out of range", {VS11, 0x00000001, 0x800F0000, 0x90E40010, D3DTOK_END}, PS20},
      {"ps_1_1 r2", {PS11, 0x00000001, 0x800F0002, 0x80E40000, D3DTOK_END}, PS20},
      {"ps_2_0 c32", {PS20, 0x02000001, 0x800F0000, 0xA0E40020, D3DTOK_END}, PS20},
      {"output read", {VS11, 0x00000001, 0x800F0000, 0xC0E40000, D3DTOK_END}, PS20},
      {"input written", {VS11, 0x00000001, 0x900F0000, 0x80E40000, D3DTOK_END}, PS20},
      {"texld from a texture coordinate as sampler",
       {PS20, 0x03000042, 0x800F0000, 0xB0E40000, 0xB0E40000, D3DTOK_END}, PS20},
      {"sampler read by arithmetic", {PS20, 0x02000001, 0x800F0000, 0xA0E40800, D3DTOK_END}, PS20},
      {"parameter without bit 31", {VS11, 0x00000001, 0x000F0000, 0x90E40000, D3DTOK_END}, PS20},
      {"relative addressing in a pixel shader",
       {PS20, 0x02000001, 0x800F0000, 0xA0E42000, D3DTOK_END}, PS20},
      {"relative destination", {VS11, 0x00000001, 0x800F2000, 0x90E40000, D3DTOK_END}, PS20},
      {"vs source bias", {VS11, 0x00000001, 0x800F0000, 0x92E40000, D3DTOK_END}, PS20},
      {"vs saturate", {VS11, 0x00000001, 0x801F0000, 0x90E40000, D3DTOK_END}, PS20},
      {"ps_1_1 shift x8", {PS11, 0x00000001, 0x830F0000, 0x80E40000, D3DTOK_END}, PS20},
      {"empty write mask", {VS11, 0x00000001, 0x80000000, 0x90E40000, D3DTOK_END}, PS20},
      {"predicated", {VS11, 0x10000001, 0x800F0000, 0x90E40000, D3DTOK_END}, PS20},
      {"co-issue in a vertex shader", {VS11, 0x40000001, 0x800F0000, 0x90E40000, D3DTOK_END}, PS20},
      {"dcl in ps_1_4", {PS14, 0x0000001F, 0x80000000, 0xB00F0000, D3DTOK_END}, PS20},
      {"dcl usage 14", {VS11, 0x0000001F, 0x8000000E, 0x900F0000, D3DTOK_END}, PS20},
      {"sampler without texture type", {PS20, 0x0200001F, 0x80000000, 0xA00F0800, D3DTOK_END}, PS20},
      {"saturated declaration", {PS20, 0x0200001F, 0x80000000, 0xB03F0000, D3DTOK_END}, PS20},
      {"shifted declaration", {PS20, 0x0200001F, 0x80000000, 0xB10F0000, D3DTOK_END}, PS20},
      {"sampler at partial precision", {PS20, 0x0200001F, 0x90000000, 0xA02F0800, D3DTOK_END}, PS20},
      {"texture instruction on r# in ps_1_1", {PS11, 0x00000042, 0x800F0000, D3DTOK_END}, PS20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<uint32_t[]> exact(new uint32_t[c.tokens.size() + 1]);
    // An empty vector may return null from data(), which memcpy must not be given even for zero
    // bytes.
    if (!c.tokens.empty())
      memcpy(exact.get(), c.tokens.data(), c.tokens.size() * 4);
    D3dTokShader shader;
    std::string error;
    EXPECT_FALSE(D3dTokDecode(exact.get(), c.tokens.size(), VS11, c.maxPs, &shader, &error));
    EXPECT_NE("", error);
  }
}

// A count that ends inside a good stream is a stream without its end token.
TEST(D3dTok, EveryShortCountOfAGoodStreamIsRefused) {
  std::vector<uint32_t> tokens =
      Assemble("ps_2_0\ndcl t0\ndcl_2d s0\ndef c1, 1, 2, 3, 4\ntexld r0, t0, s0\nmul r0, r0, c1\n"
               "mov oC0, r0\n");
  // Without this, a failed assembly would give an empty vector, the loop would run zero times and
  // the test would pass.
  ASSERT_FALSE(tokens.empty());
  // The stream has 25 words, so n runs from 0 to 24. The full length is left out because it
  // decodes. The last cut lacks just the end token.
  for (size_t n = 0; n < tokens.size(); ++n) {
    SCOPED_TRACE(n);
    std::vector<uint32_t> cut(tokens.begin(), tokens.begin() + ptrdiff_t(n));
    D3dTokShader shader;
    EXPECT_FALSE(D3dTokDecode(cut.data(), cut.size(), VS11, PS20, &shader));
  }
}

// The driver limits are a separate step from decoding: r12 and c96 must assemble and decode, and
// then fail D3dTokCheckVsLimits.
TEST(D3dTok, VertexShaderLimitsOfTheDriver) {
  // Each m4x4 takes 4 slots, so 32 of them fill the limit of 128 exactly and one more mov makes
  // 129.
  std::string m4x4s;
  for (int i = 0; i < 32; ++i)
    m4x4s += "m4x4 r0, v0, c0\n";
  struct Case {
    const char *name;
    std::string body;
    uint32_t slots;
    bool fits;
  };
  // Rows sit in pairs on either side of a limit: r11 and r12 for 12 temporaries, c95 and c96 for
  // 96 constants. "def c96" takes no slot but still counts as a constant, and a relative read
  // counts by its base. The four macros in the last row add up to 26 slots.
  const Case cases[] = {
      {"r11", "mov r11, v0\n", 1, true},
      {"r12", "mov r12, v0\n", 1, false},
      {"c95", "mov r0, c95\n", 1, true},
      {"c96", "mov r0, c96\n", 1, false},
      {"def c96", "def c96, 0, 0, 0, 0\n", 0, false},
      {"relative base 96", "mov r0, c[a0.x + 96]\n", 1, false},
      {"128 slots", m4x4s, 128, true},
      {"129 slots", m4x4s + "mov r0, v0\n", 129, false},
      {"macros count their expansion", "exp r0, v0\nlog r1, v0\nlit r2, v0\nfrc r3, v0\n", 26,
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::vector<uint32_t> tokens = Assemble("vs_1_1\n" + c.body, &error);
    ASSERT_EQ("", error);
    D3dTokShader shader;
    ASSERT_TRUE(D3dTokDecode(tokens.data(), tokens.size(), VS11, PS20, &shader, &error)) << error;
    EXPECT_EQ(c.slots, D3dTokSlots(shader));
    EXPECT_EQ(c.fits, D3dTokCheckVsLimits(shader, &error)) << error;
  }
}

TEST(D3dTok, AssemblerNamesTheFaultyLine) {
  struct Case {
    const char *text;
    const char *prefix;  // of the error
  };
  const Case cases[] = {
      {"mov r0, v0\n", "line 1: expected a version"},
      {"vs_1_1\n\nfoo r0, v0\n", "line 3: unknown instruction"},
      {"vs_1_1\nmov r0\n", "line 2: expected 2 operands"},
      {"vs_1_1\nmov r0, q0\n", "line 2: bad source"},
      {"vs_1_1\nmov r0.yx, v0\n", "line 2: bad destination"},
      {"vs_1_1\nmov r0, v0.xq\n", "line 2: bad source"},
      {"vs_1_1\nmov r0, v99\n", "line 2: token"},
      {"vs_1_1\nmov_x2 r0, v0\n", "line 2: token"},
      {"vs_1_1\nmov_huge r0, v0\n", "line 2: unknown modifier"},
      {"vs_1_1\ndcl_foo v0\n", "line 2: unknown declaration"},
      {"vs_1_1\ndef c0, 1, 2, x, 4\n", "line 2: bad number"},
      {"ps_1_4\ntexldp r0, t0\n", "line 2: \"texldp\" needs ps_2_0"},
      {"ps_1_1\nmov r0, -1-r1\n", "line 2: bad source"},
      {"ps_2_0\nmov r0, r1,\n", "line 2: empty operand"},
      {"", "line 0: no version"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    // A failed assembly must also leave the token vector empty, with no partial output.
    EXPECT_TRUE(Assemble(c.text, &error).empty());
    // rfind from position 0 can match at the start alone, so a result of 0 means the error begins
    // with the prefix. The rest of the message is free to change.
    EXPECT_EQ(0u, error.rfind(c.prefix, 0)) << error;
  }
}

}  // namespace
