/*
 * Creates materials through their handles and then looks behind them, at the shared material
 * object, its shader and collage, and the stage words the core hands out through its callback
 * table. The fixture opens a log queue before a test; afterwards it closes the kept handles and
 * then the queue. Several tests walk a table of cases: make textures, build a material over them,
 * and compare its flags, sort order or logged messages with the expected ones.
 */
#include "engine/gr/grmat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/utf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat_internal.h"
#include "engine/gr/grtex2d.h"

namespace {

class GrMaterialTest : public testing::Test {
protected:
  void SetUp() override { log = LogQueueOpen(0); }
  void TearDown() override {
    // Handles go before the queue, so a message logged while closing them still finds it open. A
    // handle the test closes itself must not be in this list, or it would be closed twice.
    for (HHandle h : handles)
      HandleClose(h);
    LogQueueClose(log);
  }
  HHandle Keep(HHandle h) {
    // A failed create gives null, which is passed on to the test but not stored for closing.
    if (h)
      handles.push_back(h);
    return h;
  }
  // A distinct texture per call.
  HGrTexture Texture() {
    Coord2u dims(4, 4);
    void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    // A 4x4 image at 4 bytes a pixel is 64 bytes. The fill byte is the number of handles kept so
    // far; keeping the new texture raises it, so the next call fills with another value, until the
    // byte wraps at 256.
    memset(bits[0], (int)handles.size(), 64);
    HGrTexture t = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0);
    GrImageFree(bits);
    return Keep(t);
  }
  std::vector<HGrTexture> Textures(size_t n) {
    std::vector<HGrTexture> v;
    for (size_t i = 0; i < n; ++i)
      v.push_back(Texture());
    return v;
  }
  // Drains the queue: a message is returned once, and the next call sees just what was logged
  // since.
  std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(log, &severity)) {
      // A UTF-16 unit needs at most three bytes of UTF-8; a surrogate pair takes four bytes for
      // its two units.
      char utf8[LOG_MAX_CHARS * 3];
      UtfToUtf8(utf8, text, sizeof utf8);
      lines.push_back(utf8);
    }
    return lines;
  }
  CGrMaterial *M(HGrMaterial h) { return IGrMaterialFromHandle(h); }
  CGrShader *Shader(HGrMaterial h) { return M(h)->m_shader; }

  LogQueue *log;
  std::vector<HHandle> handles;
};

// Op 0 replaces what lies below it, so the last 0 in the stack is the lowest layer that stays. In
// {3, 0, 5, 0, 7} that is index 3, leaving two layers; {6} has no 0 and stays whole.
TEST_F(GrMaterialTest, LayersBeneathTheTopLoadLayerAreDropped) {
  struct Case {
    std::vector<uint32_t> ops, kept;
  } cases[] = {
      {{3, 0, 5, 0, 7}, {0, 7}},
      {{5, 0}, {0}},
      {{0, 5}, {0, 5}},
      {{6}, {6}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.ops));
    std::vector<HGrTexture> t = Textures(c.ops.size());
    HGrMaterial m = Keep(GrMaterialCreate((uint32_t)c.ops.size(), t.data(), c.ops.data(), nullptr,
                                          nullptr, nullptr, 0, 0));
    auto *layers = static_cast<CGrShader *>(Shader(m));
    // Every layer was given a texture of its own, so the number of textures in the collage is the
    // number of layers left.
    EXPECT_EQ(M(m)->m_collage->m_texture.size(), c.kept.size());
    // The kept textures are the top ones.
    EXPECT_EQ(M(m)->m_collage->m_texture.back(), GrTextureFromHandle(t.back()));
    (void)layers;
  }
}

TEST_F(GrMaterialTest, EqualDescriptionsShareOneObject) {
  std::vector<HGrTexture> t = Textures(2);
  uint32_t ops[] = {0, 3};
  // Not passed to Keep, because the test closes this handle itself below.
  HGrMaterial a = GrMaterialCreate(2, t.data(), ops, nullptr, nullptr, nullptr, 0, 0);
  HGrMaterial b = Keep(GrMaterialCreate(2, t.data(), ops, nullptr, nullptr, nullptr, 0, 0));
  EXPECT_NE(a, b);
  EXPECT_EQ(M(a), M(b));
  // The object is shared with b, so it must outlive this close; the draw info read next goes
  // through b.
  HandleClose(a);
  GrMaterialDrawInfo info;
  IGrMaterialGetDrawInfo(M(b), &info);
  EXPECT_EQ(info.sortOrder, 2u);

  // One op differs and the textures do not: the material must be a new object while the collage is
  // still shared.
  uint32_t other[] = {0, 4};
  HGrMaterial c = Keep(GrMaterialCreate(2, t.data(), other, nullptr, nullptr, nullptr, 0, 0));
  EXPECT_NE(M(c), M(b));
  EXPECT_EQ(M(c)->m_collage, M(b)->m_collage);
}

// A stack whose bottom op is 0 counts as opaque, {3, 3} as translucent. Sort 0 asks for the
// default, 2 for opaque and 11 for translucent, unless a flag picks 12 or 13. An order that does
// not suit is logged and replaced by the default: 2 on {3, 3} becomes 11.
TEST_F(GrMaterialTest, SortOrdersSuitTheShader) {
  struct Case {
    std::vector<uint32_t> ops;
    uint32_t flags, sort, expected;
    const char *message;
  } cases[] = {
      {{3, 3}, 0, 2, 11, "Sort order 2 not valid for translucent material"},
      {{0, 3}, 0, 5, 2, "Sort order 5 not valid for opaque material"},
      {{0, 3}, 0, 12, 12, nullptr},
      {{3, 3}, 0, 5, 5, nullptr},
      {{0, 3}, 0x100000, 0, 12, nullptr},
      {{3, 3}, 0x100000, 0, 12, nullptr},
      {{3, 3}, 0, 0, 11, nullptr},
      {{0, 3}, 0, 0, 2, nullptr},
      {{0, 3}, 0x200000, 0, 13, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.sort) + " flags " + std::to_string(c.flags));
    std::vector<HGrTexture> t = Textures(2);
    HGrMaterial m = Keep(
        GrMaterialCreate(2, t.data(), c.ops.data(), nullptr, nullptr, nullptr, c.flags, c.sort));
    EXPECT_EQ(M(m)->m_sortOrder, c.expected);
    std::vector<std::string> expected;
    if (c.message)
      expected.push_back(c.message);
    // Logged empties the queue, so a case is compared with its own messages; without an expected
    // message the list must be empty.
    EXPECT_EQ(Logged(), expected);
  }
}

uint32_t GetPass(HGrMaterial m, CGrShader *s, uint32_t pass, uint32_t *counts,
                 std::vector<int32_t> *words, uint32_t *flags) {
  (void)m;
  // Room for eight stage records, so callers must not pass a count above 8. The filler makes words
  // that were not written stand out, and refilling stops an earlier call's words from passing a
  // later check.
  words->assign(8 * DDI_STAGE_WORDS, 0x5555);
  uint32_t last = 7;
  return GrCoreCallbacks()->shaderGetPass((uint32_t)s->m_id, pass, counts,
                                          (uint32_t *)words->data(), flags, &last);
}

TEST_F(GrMaterialTest, PassMaterialsKeepTheirRecordsAndFallBackWhenTheyDoNotFit) {
  std::vector<HGrTexture> t = Textures(3);
  // The middle stage has no texture: the collage holds two, and the stage's record must carry
  // layer -1 without shifting t[1] away from layer 1.
  HGrTexture stageTex[] = {t[0], nullptr, t[1]};
  uint32_t bufferOp[] = {18}, stageCount[] = {3}, args[] = {1, 0x10, 1};
  uint32_t color[] = {0, 3, 3}, alpha[] = {16, 16, 16};
  HGrMaterial m = Keep(GrMaterialCreatePasses(1, bufferOp, stageCount, 3, stageTex, args, color,
                                              alpha, nullptr, nullptr, nullptr, 0, 0));
  ASSERT_EQ(M(m)->m_collage->m_texture.size(), 2u);

  uint32_t counts[] = {8}, flags = 0;
  std::vector<int32_t> w;
  EXPECT_EQ(GetPass(m, Shader(m), 0, counts, &w, &flags), 1u);
  // Three stages were given; the fourth record is the extra one that carries the frame blend.
  EXPECT_EQ(counts[0], 4u);
  std::vector<int32_t> layers, ends;
  for (uint32_t i = 0; i < 4; ++i)
    layers.push_back(w[i * DDI_STAGE_WORDS + DDI_STAGE_TEX_LAYER]);
  EXPECT_EQ(layers, (std::vector<int32_t>{0, -1, 1, -1}));
  EXPECT_EQ(w[3 * DDI_STAGE_WORDS + DDI_STAGE_COLOR_OP], 2) << "reversed blend 18 is 2";
  EXPECT_EQ(w[3 * DDI_STAGE_WORDS + DDI_STAGE_ALPHA_OP], 24);

  // Four records do not fit three.
  counts[0] = 3;
  EXPECT_EQ(GetPass(m, Shader(m), 0, counts, &w, &flags), 0u);
  // The fallback is two records, compared below as two rows of nine words. The result is 0, yet
  // the count, words and flags are still filled in.
  EXPECT_EQ(counts[0], 2u);
  EXPECT_EQ(std::vector<int32_t>(w.begin(), w.begin() + 18),
            (std::vector<int32_t>{0x10, 0, 16, 0, -1, -1, -1, -1, -1, 0, 0, 24, 0, -1, -1, -1,
                                  -1, -1}));
  EXPECT_EQ(flags, Shader(m)->m_flags);
}

// Indices {0, 2} set bits 101, which is 5 and not one less than a power of two; {0, 1} set 11,
// which is 3, or (1 << 2) - 1, giving a range of 2.
TEST_F(GrMaterialTest, PassTextureArraysMustBeContiguous) {
  std::vector<HGrTexture> t = Textures(2);
  uint32_t bufferOp[] = {0}, stageCount[] = {2}, color[] = {0, 3}, alpha[] = {16, 16};
  int32_t gap[] = {0, 2}, dense[] = {0, 1};
  // The death test runs the call in a child process, so no handle comes back here to be kept.
  EXPECT_DEATH(GrMaterialCreatePasses(1, bufferOp, stageCount, 2, t.data(), nullptr, color, alpha,
                                      nullptr, gap, nullptr, 0, 0),
               "\\(1u << m_texArrayRange\\) - 1 == texArrayBits");
  HGrMaterial m = Keep(GrMaterialCreatePasses(1, bufferOp, stageCount, 2, t.data(), nullptr,
                                              color, alpha, nullptr, dense, nullptr, 0, 0));
  EXPECT_EQ(IGrMaterialGetTexArrayRange(M(m)), 2u);
}

// Ops that disagree matter only when the frame shows through: {3, 5} is inconsistent, while {0, 5}
// is not, because its bottom layer replaces the frame.
TEST_F(GrMaterialTest, TranslucencyAndBlendConsistency) {
  struct Case {
    const char *name;
    std::vector<uint32_t> ops;
    bool translucent, inconsistent;
  } cases[] = {
      {"{3, 3}", {3, 3}, true, false},
      {"{3, 5}", {3, 5}, true, true},
      {"{0, 5}", {0, 5}, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HGrTexture> t = Textures(2);
    HGrMaterial m = Keep(
        GrMaterialCreate(2, t.data(), c.ops.data(), nullptr, nullptr, nullptr, 0, 0));
    uint32_t counts[] = {8, 8, 8}, flags = 0;
    std::vector<int32_t> w;
    GetPass(m, Shader(m), 0, counts, &w, &flags);
    // The double negation turns the masked bit into 0 or 1, so that it compares with a bool.
    EXPECT_EQ(!!(flags & GR_SHADER_TRANSLUCENT), c.translucent);
    EXPECT_EQ(!!(flags & GR_SHADER_INCONSISTENT_BLEND), c.inconsistent);
  }

  // Two passes: a later pass that replaces the frame makes it opaque;
  // frame ops 3 and 13 disagree.
  struct PassCase {
    const char *name;
    // One frame op for each pass, in drawing order; each pass has a single stage and texture.
    std::vector<uint32_t> blends;
    bool translucent, inconsistent;
  } passes[] = {
      {"3 then 0", {3, 0}, false, false},
      {"3 then 3", {3, 3}, true, false},
      {"3 then 13", {3, 13}, true, true},
  };
  for (const PassCase &c : passes) {
    SCOPED_TRACE(c.name);
    std::vector<HGrTexture> t = Textures(2);
    uint32_t stageCount[] = {1, 1}, color[] = {0, 0}, alpha[] = {0, 0};
    HGrMaterial m = Keep(GrMaterialCreatePasses(2, c.blends.data(), stageCount, 2, t.data(),
                                                nullptr, color, alpha, nullptr, nullptr, nullptr,
                                                0, 0));
    EXPECT_EQ(!!(Shader(m)->m_flags & GR_SHADER_TRANSLUCENT), c.translucent);
    EXPECT_EQ(!!(Shader(m)->m_flags & GR_SHADER_INCONSISTENT_BLEND), c.inconsistent);
  }
}

TEST_F(GrMaterialTest, ProgrammedPassesCheckEachPassEnd) {
  uint8_t code[] = {1, 2, 3, 4};
  const char *names[] = {"fog"};
  HGrMaterialProgram p = Keep(GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 4, code, 1, names));
  HGrMaterialProgram q = Keep(GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 4, code, 0, nullptr));
  // Programs are shared by their code even though p names a constant and q names none. The end of
  // the test checks that p's name is still there after q was created.
  EXPECT_EQ(HandleGetObject(p, GR_MATERIAL_PROGRAM_KEY), HandleGetObject(q, GR_MATERIAL_PROGRAM_KEY));

  // Pass 1 has two textures: its own pass end, not its second texture,
  // carries its frame blend.
  std::vector<HGrTexture> t = Textures(3);
  HGrMaterialProgram programs[] = {p, p};
  // One texture for pass 0 and two for pass 1 use up the three in t, while the blends are counted
  // by pass, two in all.
  uint32_t textureCount[] = {1, 2};
  struct Case {
    std::vector<uint32_t> blends;
    bool inconsistent;
  } cases[] = {{{3, 3}, false}, {{3, 5}, true}};
  for (const Case &c : cases) {
    HGrMaterial m = Keep(GrMaterialCreateProgrammed(2, programs, nullptr, textureCount, t.data(),
                                                    nullptr, nullptr, nullptr, c.blends.data(), 0,
                                                    0));
    EXPECT_TRUE(Shader(m)->m_flags & GR_SHADER_TRANSLUCENT);
    EXPECT_EQ(!!(Shader(m)->m_flags & GR_SHADER_INCONSISTENT_BLEND), c.inconsistent);
  }
  uint32_t bytes, count;
  const void *consts;
  auto *program = static_cast<GrIdObject *>(HandleGetObject(p, GR_MATERIAL_PROGRAM_KEY));
  EXPECT_EQ(program->m_type, DDI_ID_PIXEL_PROGRAM);
  GrCoreCallbacks()->pixelProgramGet((uint32_t)program->m_id, &bytes, &count, &consts);
  EXPECT_EQ(bytes, 4u);
  // Stops the test on a wrong count, so that the name below is not read from an empty list.
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(((const char *const *)consts)[0], "fog");
}

}  // namespace
