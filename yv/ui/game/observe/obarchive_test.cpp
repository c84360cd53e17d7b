// The observer windows run, as in the client, over a data archive: the
// game card's tabards look their capes' pictures up in it when they draw.
// Every test of this program gets an empty one as the default archive.
#include <gtest/gtest.h>

#include <memory>

#include "base/rtl/file.h"
#include "testing/files.h"

namespace {

class DataArchive : public testing::Environment {
public:
  void SetUp() override {
    m_scratch = std::make_unique<ScratchFolder>();
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch->Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error,
                            nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
  }
  void TearDown() override {
    HandleCloseSafe(m_archive);
    m_archive = nullptr;
    m_scratch.reset();
  }

private:
  std::unique_ptr<ScratchFolder> m_scratch;
  HArchive m_archive = nullptr;
};

[[maybe_unused]] testing::Environment *const g_archive = testing::AddGlobalTestEnvironment(new DataArchive);

}  // namespace
