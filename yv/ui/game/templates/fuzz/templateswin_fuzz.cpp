// Fuzzing entry of the template windows: names and codes a player types or
// pastes (any UTF-16) go through the save window, the code window and the
// manage window's rename over a real template store in a temporary
// folder. No input may crash or assert, and no file may appear anywhere
// but the store's own folders.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "base/os/ospath.h"
#include "testing/ui/uitext.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccattr.h"
#include "yv/pref/prapi.h"
#include "yv/pref/prapi_internal.h"
#include "yv/pref/prdata.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/templates/templates.h"

namespace {

// Captured in the rig's set-up callback and made current around all frame work; s_outside is put
// back between inputs.
PropContext *s_props;
PropContext *s_outside;
std::string s_root;          // the temporary folder
// Kept at file scope because DataPath is a plain callback and has no other way to reach it.
std::u16string s_dataPath;   // its "data" folder, the user's data folder

struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  // A text of up to 40 UTF-16 units: mostly letters, separators and
  // dots, now and then any unit.
  std::u16string Text() {
    static const char16_t COMMON[] = u"aB9 .\\/:;[]~";
    std::u16string s;
    // The length is 0 to 40. If the input ends midway, the remaining bytes read as 0 and the text
    // is filled up with "a".
    for (uint32_t len = Byte() % 41; len; --len) {
      // Below 0xC0 the byte picks one of the 12 common characters, the terminator being left out
      // of the count: 0x10 is 16, 16 % 12 is 4, which is ".". Other bytes are followed by two more
      // that form any unit, so control characters and lone surrogates occur.
      const uint8_t b = Byte();
      if (b < 0xC0)
        s += COMMON[b % (sizeof(COMMON) / sizeof(char16_t) - 1)];
      else
        s += (char16_t)(Byte() | Byte() << 8);
    }
    // The edit keeps no terminator inside its text.
    for (char16_t &c : s)
      if (!c)
        c = u'x';
    return s;
  }
};

void Broadcast(uint32_t id, void *payload) {
  FrameBroadcastMessage(id, payload, nullptr);
}
// Answers 0 and leaves both outputs unwritten.
int NoName(uint32_t, uint32_t, uint32_t, const uint32_t *, const char16_t **, uint32_t *) {
  return 0;
}
// Puts the template store below the temporary folder; CheckTree relies on this.
void DataPath(char16_t *dst, uint32_t chars) {
  StrCopy(dst, s_dataPath.c_str(), chars);
}
const AccountCliServices ACCOUNT = {Broadcast, NoName, DataPath};

// Fixed answers, unlike the typed text: not observing, in an outpost and a PvP character, so the
// location never refuses a template. Entries not replaced here keep those of the table in force at
// the first call.
const TemplatesServices *Rules() {
  static TemplatesServices s = [] {
    TemplatesServices r = TemplatesSvc();
    r.isObserver = [] { return false; };
    r.mapKind = [] { return 0u; };
    r.controlledAgent = [] { return 7u; };
    r.isPvpCharacter = [] { return true; };
    r.primaryProfession = [](uint32_t) { return 3u; };
    r.secondaryProfession = [](uint32_t) { return 0u; };
    // Every bit is set, so no secondary profession is missing.
    r.secondaryProfessionBits = [](uint32_t) { return ~0u; };
    r.agentName = [](uint32_t) -> const char16_t * { return nullptr; };
    r.attribEnum = [](uint32_t, uint32_t *) -> const CharCliAttrib * { return nullptr; };
    r.skillBarGetSlot = [](uint32_t, uint32_t, uint32_t *skill, uint32_t *copy) {
      *skill = 0;
      *copy = 0;
    };
    r.skill = [](uint32_t) -> const ConstSkill * { return nullptr; };
    r.usesSecondary = [](const AccountTemplateDataSkill &) { return false; };
    r.fixSecondary = [](AccountTemplateDataSkill *) {};
    r.setSecondaryProfession = [](uint32_t, uint32_t) {};
    r.attribSetValues = [](uint32_t, uint32_t, const uint32_t *, const uint32_t *) {};
    r.skillBarLoad = [](uint32_t, uint32_t, const uint32_t *) { return 0u; };
    r.agentInventory = [](uint32_t) { return 0u; };
    r.equippedItem = [](uint32_t, uint32_t, uint32_t *shown) {
      *shown = 0;
      return 0u;
    };
    // 11 is TEMPLATES_PROFESSION_NONE: no item or upgrade is tied to a profession.
    r.pvpItemProfession = [](uint32_t) { return 11u; };
    r.pvpUnlockProfession = [](uint32_t) { return 11u; };
    r.rescan = [](uint32_t) {};
    return r;
  }();
  return &s;
}

// In the order of the struct's members: result lines are dropped, party membership is not locked,
// equipment requests go nowhere, and the mission does not use PvP skill versions.
const TemplatesWindowServices WINDOW = {
    [](uint32_t, const char16_t *) {},
    [] { return false; },
    [](uint32_t) {},
    [] { return false; },
};

// Sets the text and then sends the change notice itself, so the window reacts as it would to
// typing. A missing edit is skipped.
void Type(uint32_t edit, const std::u16string &text) {
  if (!edit)
    return;
  CtlEditSetText(edit, text.c_str());
  FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
}

// A button that does not exist is skipped, so callers may press codes a window lacks in its
// present state.
void Press(uint32_t parent, int32_t code) {
  if (uint32_t button = FrameGetChild(parent, code))
    FrameSendMessage(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
}

// The save window: a name typed (perhaps a folder), then Save or Open.
void Save(Reader *in, uint32_t parent) {
  // The agent stays 0, which makes the window save the zeroed record in data rather than an
  // agent's template.
  TemplatesSaveCreate create = {};
  create.type = in->Byte() & 1;
  uint32_t window = FrameCreate(parent, 0, 5, TemplatesSaveProc, &create, nullptr);
  // One to four rounds on the same window, so a folder opened in one round can receive the name
  // typed in the next. A press may close the window, hence the check before its children are asked
  // for again.
  for (uint32_t steps = in->Byte() % 4 + 1; steps && FrameIsValid(window); --steps) {
    Type(FrameGetChild(window, 4), in->Text());
    Press(window, in->Byte() & 1 ? 2 : 1);
  }
  FrameDestroy(window);
}

// The code window: a pasted code and name, then Save, Load or the link.
void Code(Reader *in, uint32_t parent) {
  // The create record only points into these strings, so they must live until the window is
  // destroyed.
  const std::u16string code = in->Text(), name = in->Text();
  TemplatesCodeCreate create = {0, (uint32_t)(in->Byte() & 1), code.c_str(), name.c_str()};
  uint32_t window = FrameCreate(parent, 0, 6, TemplatesCodeProc, &create, nullptr);
  // Typed over what the create record supplied, so both ways into the window are used.
  Type(FrameGetChild(window, 5), in->Text());
  Press(window, 1 + in->Byte() % 3);
  FrameDestroy(window);
}

// The manage window: a template selected, renamed to a typed name or
// deleted.
void Manage(Reader *in, uint32_t parent) {
  TemplatesManageCreate create = {(uint32_t)(in->Byte() % 3)};
  uint32_t window = FrameCreate(parent, 0, 7, TemplatesManageProc, &create, nullptr);
  // Only the low bit picks the page, so type 2 opens page 0 just as type 0 does.
  uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, 0), (int32_t)(create.type & 1));
  uint32_t type = create.type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? 1u : 0u;
  uint32_t id = 0;
  // The enumeration runs before skip is tested: skip 0 stops at the first template, skip 2 at the
  // third.
  for (uint32_t skip = in->Byte() % 4; AccountCliTemplateEnum(type, u"", &id) && skip; --skip) {
  }
  if (id && page) {
    TemplatesListSelection sel = {id, 1};
    FrameSendMessage(FrameGetChild(page, 5), TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
    // An odd byte renames: button 4 opens the dialog, which is therefore looked up only after the
    // press. An even byte presses button 1 to delete.
    if (in->Byte() & 1) {
      Press(page, 4);
      uint32_t dialog = FrameGetChild(page, 6);
      Type(FrameGetChild(dialog, 2), in->Text());
      Press(dialog, 1);
    } else {
      Press(page, 1);
    }
  }
  FrameDestroy(window);
}

// Every file and folder under the root must lie in the store's folders.
void CheckTree(const std::string &dir, const std::string &rel) {
  DIR *d = opendir(dir.c_str());
  if (!d)
    return;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    // Without this the walk would descend into the folder itself and its parent.
    if (name == "." || name == "..")
      continue;
    const std::string path = rel.empty() ? name : rel + "/" + name;
    // rfind with position 0 tests for a prefix: "data/Templates/Skills/Alpha/x" passes, "data/x"
    // does not.
    const bool allowed = path == "data" || path == "data.dat" || path.rfind("prefs.ini", 0) == 0 || path == "data/Templates" ||
                         path.rfind("data/Templates/Skills", 0) == 0 ||
                         path.rfind("data/Templates/Equipment", 0) == 0;
    if (!allowed) {
      // Aborting makes the fuzzer keep this input as a crash.
      fprintf(stderr, "file outside the template folders: %s\n", path.c_str());
      abort();
    }
    if (e->d_type == DT_DIR)
      CheckTree(dir + "/" + name, path);
  }
  closedir(d);
}

// The dialogs ask the preferences (Escape closes them unless one says no).
void StartPrefs() {
  static const PrefHooks HOOKS = {
      [](uint32_t, uint32_t, uintptr_t) {},
      [](uint32_t, const uint32_t[]) {},
      [](uint32_t, const uint8_t[]) {},
      [](uint32_t, const uint8_t[]) {},
      [] { return 0u; },
      [](bool, uint32_t *caps, uint32_t *mem, uint32_t *a, uint32_t *b) {
        *caps = 0;
        *mem = 0;
        *a = *b = 1;
      },
      [] { return false; },
      [](float, EventProc, uint32_t) {},
      [](EventProc, uint32_t) {},
  };
  char16_t path[MAX_PATH];
  if (!PathFromNative(path, (s_root + "/prefs.ini").c_str(), MAX_PATH))
    abort();
  // The hooks and the path are in place before PrefInitialize, so the preferences are read from
  // the temporary folder.
  PrefForget();
  PrefSetHooks(&HOOKS);
  PrefLocalSetPath(path);
  PrefInitialize();
}

struct World {
  UiStringTable texts;
  std::unique_ptr<UiRig> rig;
  uint32_t parent = 0;
  HArchive archive = nullptr;
};
World *world;

World *Start() {
  if (world)
    return world;
  world = new World;
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/yv_tplwin_fuzz_XXXXXX";
  if (!mkdtemp(pattern))
    abort();
  s_root = pattern;
  mkdir((s_root + "/data").c_str(), 0700);
  char16_t data[MAX_PATH];
  if (!PathFromNative(data, (s_root + "/data").c_str(), MAX_PATH))
    abort();
  s_dataPath = data;
  s_outside = PropContextGet();
  // An empty archive stands for the player's: the skill and item pictures
  // find no icon file in it.
  char16_t archivePath[MAX_PATH];
  uint32_t archiveError = 0;
  if (!PathFromNative(archivePath, (s_root + "/data.dat").c_str(), MAX_PATH) ||
      !(world->archive = ArchiveOpen(archivePath, FILE_OPEN_READ | FILE_OPEN_WRITE, &archiveError,
                                     nullptr)))
    abort();
  // The archive is made the default before the rig is built, and the exit handler closes it only
  // after the rig has gone.
  FileSetDefaultArchive(world->archive);
  world->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStartDecoding(rig);
    s_props = PropContextGet();
  }));
  PropContextSet(s_props);
  // Preferences and services must be installed before the first window is created, since the
  // windows ask them.
  StartPrefs();
  AccountCliSetServices(&ACCOUNT);
  TemplatesSetServices(Rules());
  TemplatesSetWindowServices(&WINDOW);
  world->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  FrameSetRect(world->parent, {0, 0}, {800, 600});
  // Takes the world down from the top: frames, then services and preferences, then the rig under
  // its own context, then the archive. The folder goes last, once nothing holds a file in it.
  atexit([] {
    PropContextSet(s_props);
    FrameDestroy(world->parent);
    TemplatesSetWindowServices(nullptr);
    TemplatesSetServices(nullptr);
    AccountCliSetServices(nullptr);
    PrefForget();
    PrefSetHooks(nullptr);
    PrefLocalSetPath(nullptr);
    world->rig.reset();
    PropContextSet(s_outside);
    HandleCloseSafe(world->archive);
    delete world;
    // The name comes from the fixed pattern with letters and digits filled in, so it cannot
    // contain a quote.
    std::string remove = "rm -rf '" + s_root + "'";
    if (system(remove.c_str()))
      fprintf(stderr, "could not remove %s\n", s_root.c_str());
  });
  return world;
}

}  // namespace

// Opens up to eight windows one after another. The store is not emptied between inputs, so Manage
// may find templates saved by an earlier one, and a failure may need the inputs before it to
// repeat.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  World *w = Start();
  PropContextSet(s_props);
  Reader in = {data, size};
  for (uint32_t ops = 0; in.n && ops < 8; ++ops) {
    switch (in.Byte() % 3) {
      case 0:
        Save(&in, w->parent);
        break;
      case 1:
        Code(&in, w->parent);
        break;
      default:
        Manage(&in, w->parent);
        break;
    }
  }
  w->rig->Step(16);
  // Checked after every input, so a stray file is blamed on the input that made it.
  CheckTree(s_root, "");
  PropContextSet(s_outside);
  return 0;
}
