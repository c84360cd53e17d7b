/*
 * Checks the buffer sub-allocator and the two uploads against a recording Direct3D device, judging
 * them by the call text it logs, the fields of the allocation records and the bytes read back
 * through a second lock. The fixture puts fakes into the core callback table before it opens the
 * device, so a geoset upload draws its indices, vertices and depth row from one file-wide geoset
 * that the test fills. Tests move time on by calling the frame pass themselves, which lets them
 * pick the exact frame where a discard, a recycle or a destroy is due.
 */
#include "engine/gr/dx9/dxbuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxfakecore_test.h"
#include "engine/gr/dx9/dxrec_test.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"
#include "engine/gr/grtrans.h"
#include "platform/d3d9/d3d9rec.h"
#include "testing/python.h"

namespace {

// The geoset the fake core hands out.
struct FakeGeoset {
  // Three per triangle, each below positions.size() / 3.
  std::vector<uint16_t> indices;
  std::vector<float> positions;  // x y z per vertex
  float depthRow[4] = {0, 0, 1, 0};  // depth = z
  // Goes up by one per index fetch. A draw served from stored allocations fetches nothing, so the
  // difference across a draw tells reuse from rebuilding.
  uint32_t indexFetches = 0;
};
// At file scope because the core table holds plain functions, which have no fixture pointer to
// reach it through.
FakeGeoset s_geoset;

// Ignores the id and hands out pointers into s_geoset's own vectors, so a test must finish filling
// them before it uploads. 120 floats of positions report 40 vertices.
void FakeGetIndices(uint32_t, uint32_t *indexCount, const uint16_t **indices,
                    uint32_t *vertexCount) {
  ++s_geoset.indexFetches;
  *indexCount = (uint32_t)s_geoset.indices.size();
  *indices = s_geoset.indices.data();
  *vertexCount = (uint32_t)s_geoset.positions.size() / 3;
}
void FakeGetVertices(uint32_t, uint32_t *vertexCount, const void **vertices, uint32_t *fvf) {
  *vertexCount = (uint32_t)s_geoset.positions.size() / 3;
  *vertices = s_geoset.positions.data();
  *fvf = GR_FVF_POSITION;
}
// Gives the same row whatever the arguments, so the sort depth of a vertex is its z alone and the
// expected order can be computed outside.
void FakeDepthRows(uint32_t, uint32_t, uint32_t, const float **rows) {
  *rows = s_geoset.depthRow;
}

// A device on the back end over the recording device, with the geoset and
// model slots of the core table faked while it lives.
class DxBuffer : public DxRecordingTest {
protected:
  // The fakes go in before the device opens, and the geoset is emptied so that one test's vertices
  // are not appended to another's. ASSERT_NO_FATAL_FAILURE leaves SetUp when opening fails, before
  // m_context is used.
  void SetUp() override {
    DxRecordingTest::SetUp();
    DdiCoreCallbacks *edit = GrCoreCallbacksEdit();
    edit->geosetGetIndices = FakeGetIndices;
    edit->geosetGetVertices = FakeGetVertices;
    edit->transformGetDepthRows = FakeDepthRows;
    edit->transformGetModelMatrices = DxFakeModelMatrices;
    s_geoset = FakeGeoset();
    ASSERT_NO_FATAL_FAILURE(OpenDevice());
    m_allocator = IDxBufferGetAllocator(m_context);
  }
  // The flags word of every buffer lock, in order.
  std::vector<uint32_t> LockFlags() {
    // Takes the number between the last comma and the closing parenthesis, skipping the comma and
    // one space: a call ending in ", 10240)" gives 10240, which is 0x2800.
    std::vector<uint32_t> out;
    for (const std::string &call : Calls("Lock(")) {
      size_t end = call.find(')');
      size_t comma = call.rfind(',', end);
      out.push_back((uint32_t)std::stoul(call.substr(comma + 2, end - comma - 2)));
    }
    return out;
  }
  // Seven words, 28 bytes, with the byte size in word 0. Word 4 is the geoset id, 7, which the
  // release record further down must repeat; word 6 carries the sort flags.
  std::vector<uint32_t> GeosetRecord(uint32_t drawFlags) {
    return {28, DDI_CMD_BATCH_DRAW_GEOSET, 0, 0, 7, 0, drawFlags};
  }

  // Owned by the context and fetched once per test. A reset destroys the allocator, so a test that
  // resets the device would have to fetch it again.
  IDxBufferAllocator *m_allocator = nullptr;
};

// The limit is 2 * 262144 / 3 = 174762 after integer division. One byte less still goes into a
// 262144-byte shared buffer, while the limit itself gets a buffer of exactly its own size.
TEST_F(DxBuffer, SharedBelowTwoThirdsOfABufferElseDedicated) {
  struct Case {
    uint32_t bytes;
    const char *created;
  } cases[] = {
      {174761, "CreateVertexBuffer(262144, 520, 0, 0) = #"},
      {174762, "CreateVertexBuffer(174762, 520, 0, 0) = #"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    D3dRecClearCalls();
    IDx9::DxBufferAlloc *a = IDxBufferAllocate(m_allocator, m_context, true, 1, c.bytes, false);
    ASSERT_TRUE(a);
    std::vector<std::string> made = Calls("CreateVertexBuffer(");
    ASSERT_EQ(made.size(), 1u);
    // A prefix match, because the handle number after the # is not fixed.
    EXPECT_EQ(made[0].rfind(c.created, 0), 0u) << made[0];
    EXPECT_EQ(a->offset, 0u);
    EXPECT_EQ(a->used, c.bytes);
  }
  // A count whose size wraps 32 bits gets nothing.
  EXPECT_EQ(IDxBufferAllocate(m_allocator, m_context, true, 32, 0x08000000, false), nullptr);
}

// With a filling bytes 0 to 11, b moves up to 32, the next multiple of its stride. The 20 skipped
// bytes count in b's size, so b ends at 12 + 116 = 128, and c starts at 132, the next multiple of
// 12. Whole-stride offsets let a draw address the allocation by element number: 32 / 32 makes b's
// first element 1.
TEST_F(DxBuffer, AnAllocationStartsOnAMultipleOfItsStride) {
  IDx9::DxBufferAlloc *a = IDxBufferAllocate(m_allocator, m_context, true, 12, 1, false);
  IDx9::DxBufferAlloc *b = IDxBufferAllocate(m_allocator, m_context, true, 32, 3, false);
  IDx9::DxBufferAlloc *c = IDxBufferAllocate(m_allocator, m_context, true, 12, 1, false);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(b->buffer, a->buffer);
  EXPECT_EQ(b->offset, 32u);
  EXPECT_EQ(b->size, 96u + 20u);
  EXPECT_EQ(c->offset, 132u);
  uint32_t first, count;
  IDxBufferGetRange(b, &first, &count);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(count, 3u);
  // Dynamic allocations never share a static buffer.
  IDx9::DxBufferAlloc *d = IDxBufferAllocate(m_allocator, m_context, true, 12, 1, true);
  ASSERT_TRUE(d);
  EXPECT_NE(d->buffer, a->buffer);
  EXPECT_EQ(d->offset, 0u);
}

TEST_F(DxBuffer, ABufferDiesSixHundredAndOneFramesAfterItsLastBind) {
  IDx9::DxBufferAlloc *a = IDxBufferAllocate(m_allocator, m_context, true, 12, 4, false);
  ASSERT_TRUE(a);
  a->fvf = D3DFVF_XYZ;
  IDxBufferFramePass(m_context);
  IDxBufferFramePass(m_context);
  // Bound in frame 3.
  IDxBufferBinding binding = {};
  IDxBufferBindVertices(m_context, &binding, a);
  EXPECT_EQ(Calls("SetStreamSource(").size(), 1u);
  IDxBufferBindVertices(m_context, &binding, a);
  EXPECT_EQ(Calls("SetStreamSource(").size(), 1u);  // already bound
  // Runs 601 passes, ending frames 3 to 603. At the last one the buffer has been unbound for 600
  // frames, one short of the limit.
  for (uint32_t frame = 3; frame <= 3 + 600; ++frame)
    IDxBufferFramePass(m_context);
  EXPECT_NE(a->buffer, nullptr);
  IDxBufferFramePass(m_context);  // frame 604 = 3 + 601
  EXPECT_EQ(a->buffer, nullptr);
  // The allocation record outlives its buffer: only its buffer pointer is cleared, so a holder can
  // test for null and allocate again.
  EXPECT_EQ(a->guardValue, BUFFER_GUARD_VALUE);  // its user still holds it
}

// A discard gives up the buffer's old contents, so it may happen only before the frame's first
// dynamic allocation is written; a later one would lose vertices already placed. No-overwrite then
// promises to leave the earlier ranges alone.
TEST_F(DxBuffer, DynamicLocksDiscardOnceAFrameThenDoNotOverwrite) {
  const uint32_t DISCARD = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
  const uint32_t NOOVERWRITE = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
  for (uint32_t compat : {0u, (uint32_t)COMPAT_DISABLE_LOCK_HINTS}) {
    SCOPED_TRACE(compat);
    m_context->adapter.compatFlags = compat;
    D3dRecClearCalls();
    for (int frame = 0; frame < 2; ++frame) {
      for (int i = 0; i < 2; ++i) {
        IDx9::DxBufferAlloc *a = IDxBufferAllocate(m_allocator, m_context, true, 16, 8, true);
        ASSERT_TRUE(IDxBufferLock(m_allocator, m_context, a));
        IDxBufferUnlock(m_allocator, a);
      }
      IDxBufferFramePass(m_context);
    }
    // A static buffer may hold other live allocations, so even the first lock of this one is
    // no-overwrite and not a discard.
    IDx9::DxBufferAlloc *s = IDxBufferAllocate(m_allocator, m_context, true, 16, 8, false);
    ASSERT_TRUE(IDxBufferLock(m_allocator, m_context, s));
    IDxBufferUnlock(m_allocator, s);
    std::vector<uint32_t> want = {DISCARD, NOOVERWRITE, DISCARD, NOOVERWRITE, NOOVERWRITE};
    // With lock hints disabled the same five locks still happen, each with flags 0.
    if (compat)
      want.assign(5, 0);
    EXPECT_EQ(LockFlags(), want);
  }
}

// Each allocation takes 4 * 12500 = 50000 bytes, so all four fit in one shared buffer, and
// releasing three leaves 150000 of the 200000 bytes dead. The pass then detaches the survivor too,
// since a discard loses its contents; its owner has to upload again.
TEST_F(DxBuffer, FragmentedStaticBufferIsDiscardedAndItsAllocationsDetached) {
  // Four allocations hand out 200,000 bytes of one buffer; three go.
  std::vector<IDx9::DxBufferAlloc *> allocs;
  for (int i = 0; i < 4; ++i)
    allocs.push_back(IDxBufferAllocate(m_allocator, m_context, true, 4, 12500, false));
  for (int i = 0; i < 3; ++i)
    IDxBufferRelease(m_allocator, allocs[i]);
  D3dRecClearCalls();
  IDxBufferFramePass(m_context);
  EXPECT_EQ(allocs[3]->buffer, nullptr);
  EXPECT_EQ(LockFlags(), std::vector<uint32_t>{D3DLOCK_DISCARD});
}

// A sorted draw's triangles, farthest first, compared with Python's sort of
// the same keys; sorted draws re-upload every time, unsorted ones once.
TEST_F(DxBuffer, SortedTrianglesMatchPython) {
  if (!PythonAvailable())
    GTEST_SKIP() << PYTHON;
  srand(7);
  const uint32_t VERTICES = 40, TRIANGLES = 300;
  for (uint32_t v = 0; v < VERTICES; ++v) {
    s_geoset.positions.push_back(0);
    s_geoset.positions.push_back(0);
    // Quarter steps from 0 to 2 are exact in a float and in the printed text, so both sides sort
    // identical keys. With so few depths many triangles tie, which exercises the tie-break.
    s_geoset.positions.push_back((float)(rand() % 9) / 4);  // ties are common
  }
  for (uint32_t i = 0; i < 3 * TRIANGLES; ++i)
    s_geoset.indices.push_back((uint16_t)(rand() % VERTICES));
  std::ostringstream input;
  for (uint32_t v = 0; v < VERTICES; ++v)
    input << s_geoset.positions[3 * v + 2] << (v + 1 < VERTICES ? " " : "\n");
  for (uint16_t i : s_geoset.indices)
    input << i << " ";
  input << "\n";
  // Reads depths from the first line and indices from the second, then prints one line per mode.
  // The negated key puts the farthest triangle first, and equal keys fall back to the three
  // indices in ascending order, so exactly one order is right.
  const char *script = R"(
import sys
lines = sys.stdin.read().split("\n")
z = [float(x) for x in lines[0].split()]
ix = [int(x) for x in lines[1].split()]
tris = [ix[i:i + 3] for i in range(0, len(ix), 3)]
keys = {"min": lambda d: min(d), "sum": lambda d: (d[0] + d[1]) + d[2], "max": lambda d: max(d)}
import struct
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
for name in ("min", "sum", "max"):
    def key(t):
        d = [z[i] for i in t]
        k = f32(d[0] + d[1]); k = f32(k + d[2]) if name == "sum" else keys[name](d)
        return (-k, t[0], t[1], t[2])
    print(" ".join(str(i) for t in sorted(tris, key=key) for i in t))
)";
  std::vector<std::string> want = PythonRun(script, input.str());
  ASSERT_EQ(want.size(), 3u);
  // In the same order as the script's output lines: min, sum, max. The second value sets two flags
  // to show that sum takes precedence over max.
  const uint32_t MODES[3] = {0x20000, 0x40000 | 0x80000, 0x80000};  // min wins, then sum
  for (int m = 0; m < 3; ++m) {
    SCOPED_TRACE(m);
    uint32_t fetches = s_geoset.indexFetches;
    for (int frame = 0; frame < 2; ++frame) {
      std::vector<uint32_t> record = GeosetRecord(MODES[m]);
      uint32_t soft, fvf, count;
      IDx9::DxBufferAlloc *vb, *ib;
      IDxBufferUploadGeoset(m_context, 0, record.data(), &soft, &fvf, &vb, &ib, &count);
      ASSERT_TRUE(vb && ib);
      uint16_t *bits = (uint16_t *)IDxBufferLock(m_allocator, m_context, ib);
      std::ostringstream got;
      for (uint32_t i = 0; i < 3 * TRIANGLES; ++i)
        got << bits[i] << (i + 1 < 3 * TRIANGLES ? " " : "");
      IDxBufferUnlock(m_allocator, ib);
      EXPECT_EQ(got.str(), want[m]);
      IDxBufferFramePass(m_context);
    }
    // Both draws of this mode fetched, although the id and flags were the same.
    EXPECT_EQ(s_geoset.indexFetches, fetches + 2);
  }
  uint32_t fetches = s_geoset.indexFetches;
  for (int frame = 0; frame < 3; ++frame) {
    std::vector<uint32_t> record = GeosetRecord(0);
    uint32_t soft, fvf, count;
    IDx9::DxBufferAlloc *vb, *ib;
    IDxBufferUploadGeoset(m_context, 0, record.data(), &soft, &fvf, &vb, &ib, &count);
    ASSERT_TRUE(vb && ib);
    EXPECT_EQ(count, VERTICES);
    IDxBufferFramePass(m_context);
  }
  // Three unsorted draws cost one fetch. The first still had to fetch although id 7 had just been
  // drawn sorted, so sorted draws leave nothing for it to reuse.
  EXPECT_EQ(s_geoset.indexFetches, fetches + 1);
  // A release of the id drops the stored allocations: the next draw fetches.
  std::vector<uint32_t> release = {16, DDI_CMD_RELEASE, DDI_ID_GEOSET, 7};
  EXPECT_EQ(IDxDdiExecute(m_context->deviceIndex, 16, release.data()), DDI_RESULT_OK);
  std::vector<uint32_t> record = GeosetRecord(0);
  uint32_t soft, fvf, count;
  IDx9::DxBufferAlloc *vb, *ib;
  IDxBufferUploadGeoset(m_context, 0, record.data(), &soft, &fvf, &vb, &ib, &count);
  EXPECT_EQ(s_geoset.indexFetches, fetches + 2);
}

// A dynamic set's own vertices and indices reach the buffers through the
// core's callbacks.
TEST_F(DxBuffer, DynasetUploadFillsFreshBuffersEveryDraw) {
  HGrDynaset set = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_DIFFUSE, 0);
  // 16 bytes without padding, in the order of the position and diffuse format, so whole vertices
  // can be compared with memcmp.
  struct V {
    float x, y, z;
    uint32_t color;
  };
  V *v = (V *)GrDynasetLockVertices(set, 3);
  for (uint32_t i = 0; i < 3; ++i)
    v[i] = {(float)i, 1, 2, 0xFF000000u | i};
  const float box[3] = {0, 0, 0};
  GrDynasetUnlockVertices(set, box, box);
  const uint16_t indices[3] = {2, 1, 0};
  GrDynasetSetIndices(set, 3, indices);
  uint32_t id = (uint32_t)IGrDynasetFromHandle(set)->m_id;
  GrTransformSnapshot *snapshot = GrTransformGetSnapshot();
  uint32_t snapshotId, occluders;
  const float(*planes)[4];
  const float(*occluderPlanes)[4];
  float depth;
  // Only the snapshot id is needed, for word 5 of the record; the other outputs are there to
  // satisfy the call.
  GrTransformSnapshotGetCull(snapshot, &snapshotId, &planes, &depth, &occluders, &occluderPlanes);

  std::vector<uint32_t> record = {28, DDI_CMD_BATCH_DRAW_DYNAMIC, 0, 0, id, snapshotId, 0};
  // Starts at 9 so that the later check for 0 proves the upload wrote it.
  uint32_t soft = 9, fvf, count;
  IDx9::DxBufferAlloc *vb, *ib;
  IDxBufferUploadDynaset(m_context, record.data(), &soft, &fvf, &vb, &ib, &count);
  ASSERT_TRUE(vb && ib);
  EXPECT_EQ(soft, 0u);
  EXPECT_EQ(fvf, IDxFvfFromGr(GR_FVF_POSITION | GR_FVF_DIFFUSE));
  EXPECT_EQ(count, 3u);
  V *got = (V *)IDxBufferLock(m_allocator, m_context, vb);
  EXPECT_EQ(memcmp(got, v, sizeof(V) * 3), 0);
  IDxBufferUnlock(m_allocator, vb);
  uint16_t *gotIx = (uint16_t *)IDxBufferLock(m_allocator, m_context, ib);
  EXPECT_EQ(memcmp(gotIx, indices, sizeof indices), 0);
  IDxBufferUnlock(m_allocator, ib);

  // A record too short for its fields is not read.
  record[0] = 20;
  // 20 bytes cover words 0 to 4, which stops before the snapshot id. vb still holds the previous
  // draw's allocation here, so the null shows that the upload clears its outputs even when it
  // rejects the record.
  IDxBufferUploadDynaset(m_context, record.data(), &soft, &fvf, &vb, &ib, &count);
  EXPECT_EQ(vb, nullptr);
  HandleClose(set);
}

}  // namespace
