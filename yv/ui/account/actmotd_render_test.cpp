// The login screen with the message of the day (one entry expanded) and the
// account art, drawn by the OpenGL device and compared with the picture
// kept beside this file.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frplace.h"
#include "testing/python.h"
#include "testing/ui/uitext.h"
#include "yv/ui/account/actfrlogin.h"
#include "yv/ui/account/actmotd.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uiicongen_test.h"

namespace {

int32_t QuietProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

class MotdRender : public UiRenderTest {};

TEST_F(MotdRender, LoginScreenShowsTheMessageOfTheDay) {
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  // FileOpenId below names a file by id alone, so the archive has to be the default one before the
  // profile is written, and still be so when the panel loads it.
  FileSetDefaultArchive(archive);
  AtEnd([archive] { HandleClose(archive); });
  // Python encodes the profile as UTF-16 with a byte order mark and prints it in hex, so the bytes
  // pass through its text output unchanged. Neither section has flags, so both are listed for any
  // territory and language.
  std::vector<std::string> hex = PythonRun(
      "print('''[News]\n"
      "header = Servers are back\n"
      "text = \"The servers were updated this morning. <a=1>https://example.invalid/notes</a>\"\n"
      "[Event]\n"
      "header = Festival week\n"
      "text = \"Double rewards all week.\"\n"
      "'''.encode('utf-16').hex())\n");
  ASSERT_FALSE(hex.empty());
  std::vector<uint8_t> profile = FromHex(hex[0]);
  HFile file = FileOpenId(MOTD_FILE_ID, FILE_OPEN_WRITE, nullptr);
  ASSERT_TRUE(file);
  FileWrite(file, profile.data(), (uint32_t)profile.size());
  HandleClose(file);

  UiArtGenLoad(&m_files, "actgen", m_scratch.Native("account"));
  StartArt();
  // Text 8 is the bare parameter through which the panel shows the profile's own strings; without
  // it the headers and bodies would have no text to appear in.
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {
      {8, u"%str1%"},          {171, u"Account"},       {172, u"Password"},
      {173, u"Sign in"},       {174, u"New account"},   {175, u"Remember me"},
      {177, u"Lost password"}, {1345, u"Options"},      {33250, u"Announcements"},
      {47364, u"Territory"},   {82770, u"Check network"}, {89218, u"Account"},
  };
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);

  // Static because ActSetServices receives its address, which has to stay valid after this
  // function's locals are gone.
  static ActServices services;
  services = *ActDefaultServices();
  // Any territory but -1 will do; with -1 MotdRebuild returns before it fills the list.
  services.gcQueryTerritory = [] { return 0; };
  services.gcGetAccountTerritory = [] { return 0; };
  services.textLanguage = [] { return 0u; };
  services.osLanguage = [] { return 0u; };
  services.localeCountry = [] { return 0u; };
  services.installTerritory = [] { return 0; };
  services.option = [](ActOption) { return u""; };
  services.prefGetFlag = [](uint32_t) { return 0u; };
  services.prefGetString = [](uint32_t) { return u""; };
  services.urlText = [](uint32_t, uint32_t chars, char *buffer) {
    snprintf(buffer, chars, "https://example.invalid/help");
  };
  services.nameCharAllowed = [](char16_t) { return true; };
  services.hideUiProc = QuietProc;
  // 2026-05-28: no season; no rotation row.
  services.fileTimeUtc = [] { return (uint64_t)(1780000000LL + 11644473600LL) * 10000000u; };
  // Neither rotation table has a row for 0, which leaves News, expanded, and Event, collapsed.
  services.weeklyRotation = [](uint32_t) { return 0u; };
  // Must precede the creation of the login frame, since the panel asks for territory, language and
  // time while it is being created.
  ActSetServices(&services);
  AtEnd([] { ActSetServices(nullptr); });
  if (!StartGl())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t scene = FrameCreate(0, 0, 5, QuietProc, nullptr, nullptr);
  FrameSetRect(scene, {0, 0}, screen);
  uint32_t frame = FrameCreate(scene, 0x80, 0, ActFrLoginProc, nullptr, nullptr);
  FrameSetRect(frame, {0, 0}, screen);
  // The panel starts invisible and fades in over a quarter of a second, so the picture is taken
  // after a run of steps and not right away.
  Steps(40);
  ExpectPicture("yv/ui/account/login_motd.png");
  FrameDestroy(scene);
}

}  // namespace
