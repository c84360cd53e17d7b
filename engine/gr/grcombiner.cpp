// The model combiner: one combined matrix per geometry group, the average
// of the group's world transforms, computed by a small compiled stream.
// World transforms that are the only transform of some group live in that
// group's slot ("direct placements") and cost nothing when the stream runs.

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel_internal.h"
#include "engine/gr/grtrans.h"

namespace {

// A group's transform count times this, less the group number, makes a sort key: fewer transforms
// win, then the higher group. Group 5 gives 2^24 - 5 with one transform and 2^25 - 5 with two.
// Group numbers must stay below 2^24, or the two parts would mix.
constexpr uint32_t ONE_TRANSFORM_KEY = 1u << 24;
// Translations this far out mean the caller's arithmetic went wrong.
constexpr float MAX_TRANSLATION = 1000000.0f;
constexpr uint32_t BAD_TRANSFORMS_LOGGED = 8;
constexpr uint32_t REPORT_WORDS = 8;

uint32_t s_badTransforms;
// Scratch of the builds; the models share it.
TArray<uint32_t> s_best{16};
TArray<GrBound> s_groupBounds{16};

struct Groups {
  uint32_t count;
  const uint32_t *transformCount;  // per group
  const uint32_t *transformIndex;  // consecutively per group
  uint32_t range;                  // 1 + the highest transform index
};

// A dynaset takes precedence, then the geoset, then the ray geoset, so a submodel must have one of
// the three. The transform arrays are borrowed, not copied.
Groups GetGroups(const GrSubmodel &s) {
  Groups g;
  if (s.dynaset) {
    g.count = s.dynaset->m_groupCount;
    IGrDynamicGetGroupTransforms(s.dynaset, &g.transformCount, &g.transformIndex);
    g.range = s.dynaset->m_transformCount;
  } else {
    const CGrGeoset *geoset = s.geoset ? s.geoset : s.rayGeoset;
    g.count = IGrGeosetGetGroupCount(geoset);
    IGrGeosetGetGroupTransforms(geoset, &g.transformCount, &g.transformIndex);
    g.range = IGrGeosetGetTransformRange(geoset);
  }
  return g;
}

// Goes by the flags, not by the numbers, so a matrix must carry flags that match its contents.
bool TranslationOnly(const GrMatrix &m) {
  return !(m.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE));
}

float RowLengthSquared(const GrMatrix &m, uint32_t row) {
  return m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2];
}

}  // namespace

// Each array is emptied before it is filled, so dst and src must be different combiners. The dirty
// flag goes along, so a run still pending in src is pending in the copy too.
void GrCombinerCopy(GrCombiner *dst, const GrCombiner &src) {
  dst->m_dynasetToBound.SetCount(0);
  dst->m_dynasetToBound.Append(src.m_dynasetToBound.Ptr(), src.m_dynasetToBound.Count());
  dst->m_combinedBound.SetCount(0);
  dst->m_combinedBound.Append(src.m_combinedBound.Ptr(), src.m_combinedBound.Count());
  dst->m_combinedDirty = src.m_combinedDirty;
  dst->m_range.SetCount(0);
  dst->m_range.Append(src.m_range.Ptr(), src.m_range.Count());
  dst->m_combined.SetCount(0);
  dst->m_combined.Append(src.m_combined.Ptr(), src.m_combined.Count());
  dst->m_combinedTransformedBound.SetCount(0);
  dst->m_combinedTransformedBound.Append(src.m_combinedTransformedBound.Ptr(),
                                         src.m_combinedTransformedBound.Count());
  dst->m_instructions.SetCount(0);
  dst->m_instructions.Append(src.m_instructions.Ptr(), src.m_instructions.Count());
  dst->m_worldToCombined.SetCount(0);
  dst->m_worldToCombined.Append(src.m_worldToCombined.Ptr(), src.m_worldToCombined.Count());
}

void GrCombinerBuild(GrCombiner *c, uint32_t count, const GrSubmodel *submodels) {
  // Group ranges of the submodels and the world-transform count.
  c->m_range.SetCount(count + 1);
  c->m_range[0] = 0;
  uint32_t worldCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Groups groups = GetGroups(submodels[i]);
    // Running sums: submodels of 2 and 3 groups give ranges 0, 2, 5, so the groups of submodel i
    // start at m_range[i] and end before m_range[i + 1].
    c->m_range[i + 1] = c->m_range[i] + groups.count;
    if (groups.range > worldCount)
      worldCount = groups.range;
  }
  uint32_t combinedRange = c->m_range[count];
  ASSERT_MSG(combinedRange, "combinedTransformRange");

  // Each world transform goes to the group with the fewest transforms that
  // uses it, the last such group on a tie.
  s_best.SetCount(worldCount);
  c->m_worldToCombined.SetCount(worldCount);
  for (uint32_t k = 0; k < worldCount; ++k) {
    s_best[k] = 0xffffffff;
    c->m_worldToCombined[k] = 0xffffffff;
  }
  uint32_t totalTransformCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Groups groups = GetGroups(submodels[i]);
    const uint32_t *index = groups.transformIndex;
    for (uint32_t j = 0; j < groups.count; ++j) {
      uint32_t g = c->m_range[i] + j;
      uint32_t n = groups.transformCount[j];
      ASSERT_MSG(n, "transformCount");
      ASSERT_MSG(n <= GR_COMBINER_MAX_TRANSFORMS, "transformCount <= 4");
      // Taking the last group on a tie matters to the stream, which runs larger groups first and
      // equal ones in rising order. The chosen group is then the last to read the transform, so
      // its result may overwrite the slot.
      uint32_t key = n * ONE_TRANSFORM_KEY - g;
      for (uint32_t t = 0; t < n; ++t) {
        uint32_t k = index[t];
        ASSERT_MSG(k < worldCount, "transformIndex < transformRange");
        if (key < s_best[k]) {
          s_best[k] = key;
          c->m_worldToCombined[k] = g;
        }
      }
      index += n;
      totalTransformCount += n;
    }
  }

  // Direct placements share their group's slot; a transform no group uses,
  // or one whose blended group already holds a lower transform, gets a slot
  // after the groups.
  uint32_t next = combinedRange;
  uint32_t directPlacements = 0;
  // Runs downwards because the search below compares against lower entries, which must still hold
  // their group numbers and not new slots. Two direct placements cannot meet in one slot, since a
  // group of one transform names just one.
  for (uint32_t k = worldCount; k-- > 0;) {
    if (s_best[k] <= ONE_TRANSFORM_KEY) {
      ++directPlacements;
      continue;
    }
    uint32_t slot = c->m_worldToCombined[k];
    bool shared = false;
    for (uint32_t lower = 0; lower < k && !shared; ++lower)
      shared = c->m_worldToCombined[lower] == slot;
    if (slot == 0xffffffff || shared)
      c->m_worldToCombined[k] = next++;
  }
  c->m_combined.SetCount(next);
  // The previous matrices are lost here, so the world transforms must be set or restored after a
  // build.
  memset(c->m_combined.Ptr(), 0, c->m_combined.Bytes());
  ASSERT_MSG(combinedRange >= directPlacements, "combinedTransformRange >= directPlacements");
  ASSERT_MSG(totalTransformCount >= combinedRange,
             "totalTransformCount >= combinedTransformRange");

  // The stream: groups of four transforms first, down to the one-transform
  // groups that are not direct placements; each section ends with a marker.
  uint32_t instructionCount = combinedRange + totalTransformCount - 2 * directPlacements + 4;
  // Each group takes a word for its slot plus one per transform, each direct placement saves two
  // words, and four words mark the section ends. Groups {0} and {0, 1} have one direct placement,
  // so they need 2 + 3 - 2 + 4 = 7 words.
  c->m_instructions.SetCount(instructionCount);
  uint32_t instruction = 0;
  for (uint32_t n = GR_COMBINER_MAX_TRANSFORMS; n >= 1; --n) {
    for (uint32_t i = 0; i < count; ++i) {
      Groups groups = GetGroups(submodels[i]);
      const uint32_t *index = groups.transformIndex;
      for (uint32_t j = 0; j < groups.count; ++j) {
        uint32_t g = c->m_range[i] + j;
        uint32_t groupCount = groups.transformCount[j];
        // A direct placement already sits in its slot. Another group of the same single transform
        // that lost the tie still needs a copy, so it stays in the stream.
        if (groupCount == n && !(n == 1 && c->m_worldToCombined[index[0]] == g)) {
          ASSERT(instruction + n + 1 <= instructionCount);
          c->m_instructions[instruction++] = g;
          for (uint32_t t = 0; t < n; ++t)
            c->m_instructions[instruction++] = c->m_worldToCombined[index[t]];
        }
        index += groupCount;
      }
    }
    ASSERT(instruction < instructionCount);
    // The marker is written even for an empty section, since the reader learns the size of a
    // section's groups from its place in the stream. The two groups above give END, END, 1, 0, 1,
    // END, END.
    c->m_instructions[instruction++] = GR_COMBINER_END;
  }
  ASSERT_MSG(instruction == instructionCount, "instruction == instructionCount");

  // Group bounds in model space; the world spheres start as the first
  // group's until the first run.
  c->m_combinedBound.SetCount(combinedRange);
  memset(c->m_combinedBound.Ptr(), 0, c->m_combinedBound.Bytes());
  c->m_combinedTransformedBound.SetCount(combinedRange);
  memset(c->m_combinedTransformedBound.Ptr(), 0, c->m_combinedTransformedBound.Bytes());
  c->m_dynasetToBound.SetCount(0);
  for (uint32_t i = 0; i < count; ++i) {
    const GrSubmodel &s = submodels[i];
    uint32_t first = c->m_range[i];
    uint32_t groupCount = c->m_range[i + 1] - first;
    if (s.dynaset) {
      for (uint32_t j = 0; j < groupCount; ++j)
        c->m_combinedBound[first + j] = s.dynaset->m_bound;
      c->m_dynasetToBound.Add({s.dynaset, first});
      continue;
    }
    const CGrGeoset *geoset = s.geoset ? s.geoset : s.rayGeoset;
    s_groupBounds.SetCount(IGrGeosetGetGroupTotal(geoset));
    IGrGeosetGetGroupBounds(geoset, s_groupBounds.Ptr());
    for (uint32_t j = 0; j < groupCount; ++j)
      c->m_combinedBound[first + j] = s_groupBounds[j];
    if (groupCount) {
      const GrBound &b = s_groupBounds[0];
      GrSphere &sphere = c->m_combinedTransformedBound[first];
      memcpy(sphere.v, b.m_center, sizeof b.m_center);
      sphere.v[3] = b.m_sphereRadius;
    }
  }
  c->m_combinedDirty = 1;
}

// Works in stages, each reading the one before: the stream fills the group matrices if the
// combiner is dirty, the group bounds become world spheres, and the submodel bounds are formed
// last. Dynaset bounds are fetched again even when no matrix changed.
void GrCombinerRun(GrCombiner *c, uint32_t count, GrSubmodel *submodels, uint32_t debugId) {
  ASSERT_MSG(c->m_combinedDirty || c->m_dynasetToBound.Count(),
             "m_combinedDirty || m_dynasetToBound.Count()");
  if (c->m_combinedDirty) {
    c->m_combinedDirty = 0;
    const uint32_t *words = c->m_instructions.Ptr();
    uint32_t wordCount = c->m_instructions.Count();
    uint32_t slotCount = c->m_combined.Count();
    GrMatrix *slot = c->m_combined.Ptr();
    uint32_t pos = 0;
    for (uint32_t n = GR_COMBINER_MAX_TRANSFORMS; n >= 1; --n) {
      static const float SCALE[GR_COMBINER_MAX_TRANSFORMS + 1] = {0, 1.0f, 0.5f, 0.33333334f,
                                                                  0.25f};
      while (pos < wordCount && words[pos] != GR_COMBINER_END) {
        bool bad = pos + n >= wordCount;
        for (uint32_t t = 0; t <= n && !bad; ++t)
          bad = words[pos + t] >= slotCount;
        if (bad) {
          // The report rebuilds the stream and the matrices, so the pointers taken above may no
          // longer hold and the run has to stop. The rebuild sets the dirty flag again.
          GrCombinerReport(c, count, submodels, pos, debugId);
          return;
        }
        // Sources may include the destination: sum first, store after.
        GrMatrix sum = slot[words[pos + 1]];
        for (uint32_t t = 2; t <= n; ++t) {
          const GrMatrix &m = slot[words[pos + t]];
          for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t col = 0; col < 4; ++col)
              sum.m[r][col] += m.m[r][col];
          // One rotated or scaled source is enough for the average to count as such, which keeps
          // the bounds below off the translation shortcut.
          sum.flags |= m.flags;
        }
        // Averages the entries: translations of 2 and 6 sum to 8 and give 4. A single source is a
        // plain copy.
        if (n > 1) {
          for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t col = 0; col < 4; ++col)
              sum.m[r][col] *= SCALE[n];
        }
        // When a world transform lives in a blended group's slot, the average replaces it here, so
        // that transform has to be set again before the next dirty run.
        slot[words[pos]] = sum;
        pos += n + 1;
      }
      ++pos;  // the section's end
    }
  }

  for (uint32_t i = 0; i < c->m_dynasetToBound.Count(); ++i) {
    const GrCombinerDynBound &entry = c->m_dynasetToBound[i];
    c->m_combinedBound[entry.boundIndex] = entry.dynaset->m_bound;
  }

  uint32_t groupCount = c->m_combinedBound.Count();
  ASSERT_MSG(c->m_combinedTransformedBound.Count(), "m_combinedTransformedBound.Count()");
  ASSERT_MSG(c->m_combinedTransformedBound.Count() == groupCount,
             "m_combinedTransformedBound.Count() == m_combinedBound.Count()");
  for (uint32_t g = 0; g < groupCount; ++g) {
    const GrMatrix &m = c->m_combined[g];
    const GrBound &b = c->m_combinedBound[g];
    GrSphere &out = c->m_combinedTransformedBound[g];
    if (TranslationOnly(m)) {
      for (uint32_t a = 0; a < 3; ++a)
        out.v[a] = b.m_center[a] + m.m[a][3];
      out.v[3] = b.m_sphereRadius;
    } else {
      GrMatrixTransformPoint(out.v, &m, b.m_center);
      // The radius grows by the largest scale, so the sphere still encloses the group when the
      // axes are scaled unequally.
      out.v[3] = b.m_sphereRadius * GrMatrixGetMaxScale(&m);
    }
  }

  for (uint32_t i = 0; i < count; ++i) {
    uint32_t first = c->m_range[i];
    uint32_t n = c->m_range[i + 1] - first;
    GrBound *bound = &submodels[i].bound;
    // A lone group that is merely moved keeps its own bound, shifted by the translation. Several
    // groups, or a turned or scaled one, go through the spheres, and a submodel without groups
    // gets a reset bound.
    if (n == 1 && TranslationOnly(c->m_combined[first])) {
      *bound = c->m_combinedBound[first];
      for (uint32_t a = 0; a < 3; ++a)
        bound->m_center[a] += c->m_combined[first].m[a][3];
    } else if (n) {
      GrBoundFromSpheres(bound, n,
                         reinterpret_cast<const float(*)[4]>(c->m_combinedTransformedBound.Ptr() +
                                                             first));
    } else {
      GrBoundReset(bound);
    }
  }
}

void GrCombinerSetWorld(GrCombiner *c, uint32_t index, uint32_t debugId) {
  GrCombinerSetWorldMatrix(c, index, GrTransformGetMatrix(GR_TRANSFORM_WORLD), debugId);
}

void GrCombinerSetWorldMatrix(GrCombiner *c, uint32_t index, const GrMatrix *matrix,
                              uint32_t debugId) {
  GrMatrix m = *matrix;
  ASSERT_MSG(!(m.flags & GR_MATRIX_SHEAR), "!(m.flags & GR_MATRIX_SHEAR)");
  float length[3];
  bool bad = false;
  for (uint32_t r = 0; r < 3; ++r) {
    length[r] = RowLengthSquared(m, r);
    // A row is bad when its squared length overflows to infinity or its translation reaches the
    // limit in either direction: 1000000 fails and 999999 passes. One bad row condemns the whole
    // matrix.
    bad |= std::isinf(length[r]) || std::fabs(m.m[r][3]) >= MAX_TRANSLATION;
  }
  if (bad) {
    // The counter goes on after the eighth report, so the log stays short while later bad
    // transforms are still counted.
    if (s_badTransforms++ < BAD_TRANSFORMS_LOGGED) {
      LogMsgA(2, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", (int)index, debugId,
              (double)length[0], (double)length[1], (double)length[2]);
      for (uint32_t r = 0; r < 3; ++r)
        LogMsgA(2, "(%f, %f, %f, %f)", (double)m.m[r][0], (double)m.m[r][1], (double)m.m[r][2],
                (double)m.m[r][3]);
    }
    // The identity goes into the slot instead, so the groups that use this transform do not run on
    // the bad matrix.
    GrMatrixIdentity(&m);
  }
  ASSERT_MSG(index < c->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
  c->m_combined[c->m_worldToCombined[index]] = m;
  c->m_combinedDirty = 1;
}

void GrCombinerGetRange(const GrCombiner *c, uint32_t submodel, uint32_t *count,
                        const GrMatrix **matrices) {
  // The matrices are a view into m_combined, to be fetched again after a build or copy resizes it.
  // They reflect the latest world transforms once a run has followed the last change.
  uint32_t offset = c->m_range[submodel];
  *count = c->m_range[submodel + 1] - offset;
  ASSERT_MSG(offset + *count <= c->m_combinedBound.Count(),
             "offset + count <= m_combinedBound.Count()");
  *matrices = c->m_combined.Ptr() + offset;
}

// Stores the matrices by world index rather than by slot, so they can be put back after a build
// that hands out different slots.
void GrCombinerSaveWorld(const GrCombiner *c, TArray<GrMatrix> *out) {
  out->SetCount(c->m_worldToCombined.Count());
  for (uint32_t k = 0; k < c->m_worldToCombined.Count(); ++k)
    (*out)[k] = c->m_combined[c->m_worldToCombined[k]];
}

void GrCombinerRestoreWorld(GrCombiner *c, uint32_t count, const GrMatrix *matrices) {
  // The smaller count wins: extra matrices are ignored, and transforms beyond the given ones keep
  // what their slots hold.
  uint32_t n = count < c->m_worldToCombined.Count() ? count : c->m_worldToCombined.Count();
  for (uint32_t k = 0; k < n; ++k)
    c->m_combined[c->m_worldToCombined[k]] = matrices[k];
  c->m_combinedDirty = 1;
}

void GrCombinerReport(GrCombiner *c, uint32_t count, const GrSubmodel *submodels, uint32_t offset,
                      uint32_t debugId) {
  uint32_t wordCount = c->m_instructions.Count();
  LogMsgA(2, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", offset,
          wordCount, debugId);
  // Each word prints as eight hex digits and a space, nine characters; the other 64 leave room for
  // the heading and the terminator.
  char line[64 + REPORT_WORDS * 9];
  uint32_t first = 0, last = wordCount;
  // A stream shorter than eight words is printed whole; otherwise the window starts at the bad
  // instruction and is cut at the stream's end. Offset 10 of 13 prints words 10 to 12.
  if (wordCount < REPORT_WORDS) {
    strcpy(line, "GrCombiner: All instructions: ");
  } else {
    strcpy(line, "GrCombiner: Instructions: ");
    first = offset;
    last = offset + REPORT_WORDS < wordCount ? offset + REPORT_WORDS : wordCount;
  }
  size_t used = strlen(line);
  for (uint32_t w = first; w < last; ++w)
    used += (size_t)snprintf(line + used, sizeof line - used, "%08x ", c->m_instructions[w]);
  LogMsgA(2, "%s", line);
  // Comes last because it overwrites the instructions being printed.
  GrCombinerBuild(c, count, submodels);
}

uint32_t GrCombinerGetBadTransformCount() {
  return s_badTransforms;
}

// Also lets the next eight bad transforms be logged again, for whichever models they occur on.
void GrCombinerResetBadTransformCount() {
  s_badTransforms = 0;
}
