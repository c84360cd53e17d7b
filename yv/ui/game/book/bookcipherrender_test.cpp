// The cipher device and the album drawn by the OpenGL device from the
// generated art, compared with the pictures kept beside this file.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/text/text.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/ui/game/book/bookalbum_test.h"
#include "yv/ui/game/book/bookcipher_internal.h"

namespace {

// Compares a drawn book reader with a stored picture. A test fills in m_world, then calls Start,
// which loads art and texts, puts the world's services in place and starts the GL device last.
// OpenReader then creates the popup and opens an item in it, and the test runs a fixed number of
// steps before the comparison. When Start returns false the test is skipped, not failed.
class BookKindsRender : public UiRenderTest {
protected:
  // The art, the texts and the world; false when the test must skip.
  bool Start(int32_t width, int32_t height, bool deviceModel = false) {
    UiArtGenLoad(&m_files, "bookgen", m_scratch.Native("book"));
    UiArtGenLoad(&m_files, "bookciphergen", m_scratch.Native("cipher"));
    UiArtGenLoad(&m_files, "gmgoldgen", m_scratch.Native("gold"));
    StartArt("uiskingen", "skin");
    UiStringTable &table = Texts();
    // The reader is created after Start returns, so these strings are in the table before its
    // pages can ask for them.
    const struct {
      uint32_t id;
      const char16_t *text;
    } TEXTS[] = {{4, u"%num1%"},
                 {8, u"%str1%"},
                 {71972, u"Contents"},
                 {72194, u"Drop a page on the device."},
                 {77603, u"Choose the page to decipher:"},
                 {69950, u"Take out"}};
    for (const auto &t : TEXTS)
      table.Set(0, t.id, t.text);
    BookKindsWorld::s_world = &m_world;
    const BookServices *old = BookSetServices(&BookKindsWorld::SERVICES);
    // The old pointer is captured by value because this runs after Start has returned. The
    // services go back before s_world is cleared, so the world's services are not left current
    // without a world.
    AtEnd([old] {
      BookSetServices(old);
      BookKindsWorld::s_world = nullptr;
    });
    if (deviceModel && !PutDeviceModel())
      return false;
    return StartGl(true, width, height);
  }
  // The generator's device model in an archive of the test's own.
  bool PutDeviceModel() {
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                   FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
      return false;
    // The archive has to outlive this function: it stays the default archive from which the
    // device's model is read later.
    AtEnd([archive] { HandleClose(archive); });
    FileSetDefaultArchive(archive);
    // json.dumps writes the model on a single line, so exactly one string is expected; any other
    // count makes Start give up and the test skip.
    const std::vector<std::string> json =
        PythonRun("import sys, json\nsys.path.insert(0, '" + SourcePath("tools") +
                  "')\nimport bookciphergen\nprint(json.dumps(bookciphergen.models()[" +
                  std::to_string(CIPHER_MODEL_FILE) + "]))\n");
    if (json.size() != 1)
      return false;
    const std::vector<uint8_t> bytes = mdltest::Bloated(json[0]);
    HFile file = FileOpenArchiveId(nullptr, CIPHER_MODEL_FILE, 2, FILE_OPEN_WRITE, nullptr);
    if (!file || bytes.empty())
      return false;
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
    return true;
  }
  uint32_t OpenReader(uint32_t item, const FramePoint &size) {
    const uint32_t reader = FrameCreate(0, FRAME_STYLE_POPUP, 10, BookWndProc, nullptr, u"Book");
    FramePoint screen = {};
    FrameGetScreenSize(&screen);
    // Centred on the screen: a 512 by 490 reader on a 560 by 520 screen starts at 24, 15.
    FrameSetRect(reader, {(screen.x - size.x) / 2, (screen.y - size.y) / 2}, size);
    const uint32_t open[2] = {item, 0};
    FrameSendMessage(reader, BOOK_MSG_OPEN, (void *)open, nullptr);
    return reader;
  }

  BookKindsWorld m_world;
};

// An item of three pages dropped on the device: the contents list them and
// describe the last.
TEST_F(BookKindsRender, CipherContentsOnTheOpenGlDevice) {
  m_world.itemDef = {{702, 701}};
  if (!Start(560, 520, true))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context, or no model";
  const uint32_t reader = OpenReader(BookKindsWorld::CIPHER, {512, 490});
  const uint32_t device = FrameGetChild(reader, BOOK_CHILD_PAGES);
  ASSERT_TRUE(device);
  uint32_t item = 702;
  int32_t accept = 0;
  // The drag message is built by hand and sent straight to the device's record, so no mouse
  // movement is involved.
  FrameDragMsg drag = {0, 0, INV_DRAG_ITEM, &item, 3, &accept, 0, 0};
  FrameGetRecord(device)->msg.Send(FRAME_MSG_DROP, &drag, nullptr);
  Steps(40);
  ExpectPicture("yv/ui/game/book/cipher_contents.png");
  FrameDestroy(reader);
}

TEST_F(BookKindsRender, AlbumOnTheOpenGlDevice) {
  // Bit n stands for page n + 1: 0x15 is 1 + 4 + 16, so bits 0, 2 and 4.
  m_world.mask[BookKindsWorld::ALBUM] = 0x15;  // pages 1, 3 and 5
  if (!Start(320, 320))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  const uint32_t reader = OpenReader(BookKindsWorld::ALBUM, {256, 256});
  Steps(12);
  ExpectPicture("yv/ui/game/book/album.png");
  FrameDestroy(reader);
}

}  // namespace
