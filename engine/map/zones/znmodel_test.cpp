/*
 * Model records are loaded through a fake path data reader, and their radius, height, fade
 * distance and flag are compared with a table of expected values. The reader serves shapes from a
 * map keyed by name and counts its calls, which lets the test show that a second load of a known
 * name reads nothing.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/map/zones/zones_internal.h"

namespace {

struct FakeModel {
  std::vector<ZoneCollisionShape> shapes;
  uint32_t flagWord;
};
std::map<std::u16string, FakeModel> s_files;
int s_reads;

// The map lookup is case-sensitive, so "TREE" would fail here; the test's last load must be
// answered by the existing record.
bool FakePathData(const char16_t *fileName, TArray<ZoneCollisionShape> *shapes, uint32_t *flagWord) {
  ++s_reads;
  auto it = s_files.find(fileName);
  if (it == s_files.end())
    return false;
  shapes->Append(it->second.shapes.data(), (uint32_t)it->second.shapes.size());
  *flagWord = it->second.flagWord;
  return true;
}

TEST(ZnModel, RecordsFromCollisionShapes) {
  // The tower's 4000 x 6.7876 is about 27150 and is cut to 16000. The house's 0x20 must leave the
  // flag clear, while 0x40 sets it.
  s_files = {
      {u"small", {{{0, 100, 50, 0}}, 0}},
      {u"house", {{{0, 500, 300, 0}}, 0x20}},
      {u"tower", {{{0, 10, 4000, 0}}, 0x40}},
      {u"tree", {{{0, 100, 500, 0}, {1, 30, 120, 0}}, 0x41}},
      {u"rock", {{{1, 40, 0, 0}, {0, 100, 90, 0}}, 0}},  // height set by the cylinder stays
  };
  struct {
    const char16_t *name;
    float radius, height, fade;
    uint32_t flag;
  } cases[] = {
      {u"missing", 0, 0, 3000, 0},
      {u"small", 0, 50, 3000, 0},        // 200 x 6.7876 is below the least distance
      {u"house", 0, 300, 6787.63f, 0},   // 1,000 x 5.2083335 / 0.767327
      {u"tower", 0, 4000, 16000, 1},
      {u"tree", 30, 120, 3393.82f, 1},
      {u"rock", 40, 90, 3000, 0},
  };
  const float rect[4] = {0, 0, 3072, 3072};
  std::unique_ptr<Zones, void (*)(Zones *)> zones(ZnCreate(rect, 0), ZnDestroy);
  ZnSetPathDataProc(FakePathData);
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    ZoneModel *model = ZnModelLoad(zones.get(), c.name);
    EXPECT_EQ(model->radius, c.radius);
    EXPECT_EQ(model->height, c.height);
    EXPECT_NEAR(model->fadeDist, c.fade, 0.01);
    EXPECT_EQ(model->flag, c.flag);
  }
  // Shared by name, whatever the case; read once.
  int reads = s_reads;
  EXPECT_EQ(ZnModelLoad(zones.get(), u"TREE"), ZnModelFind(zones.get(), u"tree"));
  EXPECT_EQ(s_reads, reads);
  // The reader is a global of the zones code, so the default goes back in for tests that run
  // later.
  ZnSetPathDataProc(nullptr);
}

}  // namespace
