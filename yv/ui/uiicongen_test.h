// The icon art generator's files for tests: the archive art into a fake
// file set under its archive names, and the generator's skill icons.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/testing/grfakefiles.h"
#include "testing/paths.h"
#include "testing/python.h"

inline std::u16string UiIconTestArtName(uint32_t fileId) {
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, name);
  return name;
}

inline std::vector<uint8_t> UiIconTestReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs an art generator of tools/ (a module with main(argv) that writes
// "<id>.dds" files into a folder and lists their ids with --list) into
// folder, and puts its files into files under their archive names.
inline void UiArtGenLoad(FakeFiles *files, const std::string &module, const std::string &folder) {
  const std::string prefix =
      "import sys\nsys.path.insert(0, '" + SourcePath("tools") + "')\nimport " + module + "\n";
  PythonRun(prefix + "sys.exit(" + module + ".main(['gen', '" + folder + "']))\n");
  for (const std::string &line : PythonRun(prefix + module + ".main(['gen', '--list'])\n")) {
    uint32_t id = (uint32_t)std::stoul(line);
    files->files[UiIconTestArtName(id)] =
        UiIconTestReadFile(folder + "/" + std::to_string(id) + ".dds");
  }
}

// The icon generator's archive files; its skill icons stay in the folder
// as "skill-N.dds" (N 0 to 3).
inline void UiIconTestLoadArt(FakeFiles *files, const std::string &folder) {
  UiArtGenLoad(files, "uiicongen", folder);
}

// Puts skill icon n of the generator under an archive file id.
inline void UiIconTestPutSkillIcon(FakeFiles *files, const std::string &folder, uint32_t n,
                                   uint32_t fileId) {
  files->files[UiIconTestArtName(fileId)] =
      UiIconTestReadFile(folder + "/skill-" + std::to_string(n) + ".dds");
}

// Writes the fake file of fileId into the default archive, as a download
// that has arrived would: an icon whose file the archive lacks shows as
// still being downloaded.
inline void UiIconTestStoreInArchive(const FakeFiles &files, uint32_t fileId) {
  auto found = files.files.find(UiIconTestArtName(fileId));
  ASSERT_NE(found, files.files.end()) << fileId;
  HFile file = FileOpenId(fileId, FILE_OPEN_WRITE, nullptr);
  ASSERT_TRUE(file) << fileId;
  FileWrite(file, found->second.data(), (uint32_t)found->second.size());
  HandleClose(file);
}
