// The template store: named skill and equipment templates kept as files
// of template codes under the user's data folder.
#include "yv/account/cli/accttmpl.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ospath.h"
#include "base/os/osreplace.h"
#include "base/rtl/hash.h"
#include "base/rtl/idmgr.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/services/bitstream.h"
#include "yv/account/cli/acctcli.h"
#include "yv/account/cli/acctcli_internal.h"
#include "yv/const/constskill.h"

namespace {

// Indexed by the template type, so the order must follow ACCOUNT_TEMPLATE_TYPE_SKILL = 0 and
// ACCOUNT_TEMPLATE_TYPE_EQUIP = 1.
const char16_t *const s_directory[ACCOUNT_TEMPLATE_TYPES] = {u"Templates/Skills",
                                                            u"Templates/Equipment"};

// A template code is far shorter; what lies beyond never changes a decode.
constexpr uint32_t TEMPLATE_FILE_MAX_BYTES = 0x10000;

// Lookup key of a folder. It only borrows the name, so the characters must outlive the key.
struct DirKey {
  const char16_t *m_name = nullptr;
  uint32_t m_type = 0;

  // The hash ignores case because the comparison below does: two names that compare equal must
  // land in the same bucket.
  uint32_t GetHash() const { return StrHashI(m_name) ^ HashDword(m_type); }
  bool operator==(const DirKey &key) const {
    return m_type == key.m_type && !StrCmpI(m_name, key.m_name);
  }
};

// A folder found by a scan. m_name of the base points into the record's own name buffer, so a
// record must stay where it was allocated and must not be copied.
struct TemplateDir : DirKey {
  THashLink m_link;
  uint32_t id = 0;
  char16_t name[MAX_PATH];
};

// Lookup key of a template: the same name may exist once for each pair of store and type, so a
// skill and an equipment template can share a name.
struct TemplateKey {
  const char16_t *m_name = nullptr;
  uint32_t m_store = 0;
  uint32_t m_type = 0;

  // Store and type go into separate bits before hashing: store 0 with type 1 gives 1, and a store
  // 1 with type 0 would give 256.
  uint32_t GetHash() const { return StrHashI(m_name) ^ HashDword(m_store << 8 | m_type); }
  bool operator==(const TemplateKey &key) const {
    return m_store == key.m_store && m_type == key.m_type && !StrCmpI(m_name, key.m_name);
  }
};

// One template, listed or loaded. As with folders, m_name points at the record's own buffer;
// m_type tells which member of the union is in use.
struct TemplateRecord : TemplateKey {
  THashLink m_link;
  uint32_t id = 0;
  char16_t name[MAX_PATH];
  // Loaded once its first word is non-zero.
  union {
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
  } data;

  // There is no separate flag: a skill template counts as loaded once it has a primary profession,
  // an equipment template once it has an item. An equipment template with no items therefore goes
  // back to its file on every load.
  bool Loaded() const {
    return m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? data.skill.profPrimary != 0
                                                 : data.equip.itemCount != 0;
  }
};

}  // namespace

// Holds each record twice: by id in an id manager and by name in a hash table. A record has to
// leave both before it is freed. Templates and folders have separate id ranges, and the scan state
// is kept for each type on its own.
struct AccountCliTemplateStore {
  uint32_t m_state[ACCOUNT_TEMPLATE_TYPES] = {};
  TIdMgr<TemplateDir> m_templateDirIdManager;
  THashTable<TemplateDir, DirKey> m_dirTable;
  TIdMgr<TemplateRecord> m_templateIdManager;
  THashTable<TemplateRecord, TemplateKey> m_templateTable;

  // The tables chain records through the link inside each record, so they need its distance from
  // the record's start before the first insertion. It is measured on a real object because
  // offsetof is only conditionally supported for types that, like these, have data in both base
  // and derived class.
  AccountCliTemplateStore() {
    TemplateDir dir;
    m_dirTable.SetLinkOffset((uint32_t)((char *)&dir.m_link - (char *)&dir), 8);
    TemplateRecord record;
    m_templateTable.SetLinkOffset((uint32_t)((char *)&record.m_link - (char *)&record), 8);
  }
};

namespace {

// Id 0 means no record, and a slot may be empty after a deletion. The range test must come before
// the array access.
template <class T>
bool Validate(const TIdMgr<T> &manager, uint32_t id) {
  return id && id < manager.m_refArray.Count() && manager.m_refArray[id];
}

// The store belongs to the current account context, so a context that has a store must be set
// before a call that comes through here.
AccountCliTemplateStore *Store() {
  AccountCliTemplateStore *store = AccountCliGetContext()->templates;
  ASSERT(store);
  return store;
}

// The value itself travels in the pointer argument; a receiver must cast it back and never follow
// it.
void Broadcast(uint32_t uiMessage, uint32_t value) {
  AccountCliGetServices()->broadcast(uiMessage, (void *)(uintptr_t)value);
}

// A bad id is a caller's mistake and stops here, so callers use the result without a null check.
TemplateRecord *ValidRecord(AccountCliTemplateStore *s, uint32_t templateId) {
  ASSERT_MSG(Validate(s->m_templateIdManager, templateId),
             "m_templateIdManager.Validate(templateId)");
  return s->m_templateIdManager.Get(templateId);
}

// Gives null when there is no such template; Save and ScanFiles rely on that to tell a new name
// from a known one. The key borrows the name only for the search.
TemplateRecord *FindTemplate(AccountCliTemplateStore *s, const char16_t *name, uint32_t store,
                             uint32_t type) {
  TemplateKey key;
  key.m_name = name;
  key.m_store = store;
  key.m_type = type;
  return s->m_templateTable.Find(key);
}

// Removes the record from memory only; the file is the caller's business. The id is copied first
// because the message goes out after the record is freed, so a listener gets an id it can no
// longer look up.
void DestroyTemplate(AccountCliTemplateStore *s, TemplateRecord *record) {
  uint32_t id = record->id;
  s->m_templateIdManager.Delete(id);
  s->m_templateTable.Unlink(record);
  delete record;
  Broadcast(UI_MSG_ACCOUNT_TEMPLATE_REMOVED, id);
}

// Does not look for duplicates, so the caller must have searched first. It sends no message
// either: Save announces the record once its data is in, and a scan sends one message for the
// whole type.
TemplateRecord *NewTemplate(AccountCliTemplateStore *s, const char16_t *name, uint32_t store,
                            uint32_t type) {
  TemplateRecord *record = new TemplateRecord;
  StrCopy(record->name, name, MAX_PATH);
  // The key has to be complete, with the name pointing at the record's own copy, before GetHash is
  // called for the insertion below.
  record->m_name = record->name;
  record->m_store = store;
  record->m_type = type;
  // All zeros is the unloaded state, so a record made by a scan reads its file at the first Load.
  memset(&record->data, 0, sizeof(record->data));
  record->id = s->m_templateIdManager.New(record);
  s->m_templateTable.HashAdd(record, record->GetHash());
  return record;
}

// The data folder is asked for on each call and not cached. The type is used as an index
// unchecked, so callers must pass a valid one.
void DirectoryOf(uint32_t type, char16_t *dst) {
  char16_t data[MAX_PATH];
  AccountCliGetServices()->userDataPath(data, MAX_PATH);
  PathCombine(dst, data, s_directory[type], MAX_PATH);
}

// False when the whole path does not fit: a cut one would name another file.
bool TemplatePath(uint32_t type, const char16_t *name, char16_t *dst) {
  char16_t dir[MAX_PATH];
  DirectoryOf(type, dir);
  // Built in a growing string so that the full length is known before anything is copied into the
  // fixed buffer.
  std::u16string path = dir;
  path += u'\\';
  path += name;
  path += u".txt";
  // The size leaves out the terminating zero, so the longest path that passes has MAX_PATH - 1
  // characters. A name that fits its own buffer can still fail here once folder and extension are
  // added.
  if (path.size() >= MAX_PATH)
    return false;
  StrCopy(dst, path.c_str(), MAX_PATH);
  return true;
}

// Reads at most TEMPLATE_FILE_MAX_BYTES and ignores the rest of a longer file. An empty file is a
// successful read of zero bytes; judging the content is left to the decoder.
bool ReadTemplateFile(const char16_t *path, TArray<char> *bytes) {
  char native[NATIVE_PATH_BYTES];
  if (!PathToNative(native, path, sizeof(native)))
    return false;
  FILE *file = fopen(native, "rb");
  if (!file)
    return false;
  bytes->SetCount(TEMPLATE_FILE_MAX_BYTES);
  size_t read = fread(bytes->Ptr(), 1, TEMPLATE_FILE_MAX_BYTES, file);
  // The error flag must be read before fclose, after which the stream may not be touched. A short
  // count alone is no error, since nearly every template is shorter than the buffer.
  bool ok = !ferror(file);
  fclose(file);
  bytes->SetCount((uint32_t)read);
  return ok;
}

// The permission bits of a folder; false when it cannot be read.
bool FolderMode(const char16_t *path, uint32_t *mode) {
  char native[NATIVE_PATH_BYTES];
  struct stat st;
  // On failure the mode is left untouched, which lets WriteTemplateFile keep its default. A path
  // that exists but is not a folder counts as a failure.
  if (!PathToNative(native, path, sizeof(native)) || stat(native, &st) || !S_ISDIR(st.st_mode))
    return false;
  *mode = st.st_mode & 0777;
  return true;
}

// Templates are the user's documents: their folders and files are as open
// as the data folder they live in, whatever the umask says. The file is
// replaced whole, so a failure at any point leaves the old one.
bool WriteTemplateFile(const char16_t *path, const TArray<char> &code, bool overwrite) {
  char16_t data[MAX_PATH];
  AccountCliGetServices()->userDataPath(data, MAX_PATH);
  // Stands in while the data folder does not exist yet; a file would then get 0755 & 0666 = 0644.
  uint32_t mode = 0755;
  bool known = FolderMode(data, &mode);
  uint32_t flags = PATH_CREATE_ALL | PATH_FILE_NAME;
  // No bit for group or others means a private data folder, and new folders below it are made
  // private too: 0700 & 077 is 0, while 0750 & 077 is 050 and leaves the flag out.
  if (known && !(mode & 077))
    flags |= PATH_CREATE_PRIVATE;
  // A non-zero result means failure here, the reverse of the bool helpers around it.
  if (PathCreateDirectory(path, flags))
    return false;
  // The call above may just have created the data folder, so its real mode is read now. If that
  // fails too, the default stays.
  if (!known)
    FolderMode(data, &mode);
  // Rename comes in with overwrite false, so an existing file under the new name makes the save
  // fail and is left alone.
  if (!overwrite && PathIsFile(path))
    return false;
  // The execute bits make sense for folders only and are masked off: a data folder of 0750 gives a
  // file of 0640.
  return OsReplaceFile(path, code.Ptr(), code.Count(), mode & 0666);
}

// Serves both types: hands out the record's data if it is loaded, otherwise reads and decodes the
// file into the record first. The caller's type must match the record's, as out is written with
// that type's size.
bool Load(uint32_t templateId, uint32_t type, void *out, uint32_t *error) {
  AccountCliTemplateStore *s = Store();
  TemplateRecord *record = ValidRecord(s, templateId);
  ASSERT_MSG(out, "data");
  ASSERT(error);
  *error = ACCOUNT_TEMPLATE_OK;
  if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
    ASSERT_MSG(ACCOUNT_TEMPLATE_TYPE_SKILL == record->m_type,
               "ACCOUNT_TEMPLATE_TYPE_SKILL == recordBase->type");
  else
    ASSERT_MSG(record->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP,
               "recordBase->type == ACCOUNT_TEMPLATE_TYPE_EQUIP");
  // Only the size of the requested structure may be written: out points at one of the two, not at
  // the whole union.
  size_t bytes = type == ACCOUNT_TEMPLATE_TYPE_SKILL ? sizeof(AccountTemplateDataSkill)
                                                     : sizeof(AccountTemplateDataEquip);
  // Cleared before anything can fail, so a caller that gets false sees zeros and not old data.
  memset(out, 0, bytes);
  if (record->Loaded()) {
    memcpy(out, &record->data, bytes);
    return true;
  }
  // Past this point the data can only come from a file, and only the local store has files.
  ASSERT_MSG(ACCOUNT_TEMPLATE_STORE_LOCAL == record->m_store,
             "ACCOUNT_TEMPLATE_STORE_LOCAL == record->store");
  char16_t path[MAX_PATH];
  TArray<char> code;
  if (!TemplatePath(type, record->name, path) || !ReadTemplateFile(path, &code)) {
    *error = ACCOUNT_TEMPLATE_ERROR_FILE;
    return false;
  }
  TArray<uint8_t> bits;
  // Decoding takes two steps: the characters of the code become bits, then the bit reader feeds
  // the fields of the template.
  AccountTemplateCodeToBits(code.Ptr(), code.Count(), &bits);
  CBitReader reader;
  reader.InitArray(bits);
  bool ok;
  if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
    ok = AccountTemplateDecodeSkillBits(&record->data.skill, &reader);
    for (uint32_t &skill : record->data.skill.skill) {
      // The range test comes first so that ConstSkillGet is not asked for an id beyond the table.
      // A slot that players cannot use becomes empty, and the rest of the template still loads.
      if (skill >= SKILLS || ConstSkillGet(skill)->usableBy != SKILL_USABLE_BY_PLAYER)
        skill = 0;
    }
  } else {
    ok = AccountTemplateDecodeEquipBits(&record->data.equip, &reader);
  }
  // The decoder writes straight into the record, so a failure may leave it half filled. With its
  // first word set it would pass as loaded the next time.
  if (!ok) {
    // Left unloaded, so that the next load reads the file again.
    memset(&record->data, 0, sizeof(record->data));
    *error = ACCOUNT_TEMPLATE_ERROR_DATA;
    return false;
  }
  memcpy(out, &record->data, bytes);
  return true;
}

// The file is written before memory changes, so a failed save leaves the records as they were and
// sends no message. The caller must pass data of the structure that type names, because the
// pointer is cast on that alone.
bool Save(uint32_t store, const char16_t *name, uint32_t type, const void *data, bool overwrite,
          uint32_t *error) {
  ASSERT(store < ACCOUNT_TEMPLATE_STORES);
  ASSERT(name);
  ASSERT(error);
  *error = ACCOUNT_TEMPLATE_OK;
  char16_t clean[MAX_PATH];
  // Fails when nothing usable is left of the name. From here on only the cleaned name is used, for
  // the lookup as well as for the file.
  if (!AccountCliTemplateCleanName(name, clean, MAX_PATH)) {
    *error = ACCOUNT_TEMPLATE_ERROR_NAME;
    return false;
  }
  TArray<uint8_t> bits;
  CBitWriter writer;
  writer.SetTarget(&bits);
  if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
    AccountTemplateWriteSkill(&writer, *(const AccountTemplateDataSkill *)data);
  else
    AccountTemplateWriteEquip(&writer, *(const AccountTemplateDataEquip *)data);
  // The bits are turned into text only after the flush, so that nothing still held by the writer
  // is missing from the code.
  writer.Flush();
  TArray<char> code;
  AccountTemplateBitsToCode(&code, bits);

  // A name the store already holds in another case is the same template:
  // its file keeps its name, as a file system that ignores case would.
  AccountCliTemplateStore *s = Store();
  TemplateRecord *record = FindTemplate(s, clean, store, type);
  char16_t path[MAX_PATH];
  // With a record "MyBuild" in the store, saving "mybuild" writes MyBuild.txt and adds no second
  // file beside it.
  if (!TemplatePath(type, record ? record->name : clean, path) ||
      !WriteTemplateFile(path, code, overwrite)) {
    *error = ACCOUNT_TEMPLATE_ERROR_FILE;
    return false;
  }
  size_t bytes = type == ACCOUNT_TEMPLATE_TYPE_SKILL ? sizeof(AccountTemplateDataSkill)
                                                     : sizeof(AccountTemplateDataEquip);
  // The known template keeps its id and its name, so ids held by the UI stay good; only the data
  // changes.
  if (record) {
    memset(&record->data, 0, sizeof(record->data));
    memcpy(&record->data, data, bytes);
    Broadcast(UI_MSG_ACCOUNT_TEMPLATE_REPLACED, record->id);
    return true;
  }
  record = NewTemplate(s, clean, store, type);
  // The data must be in place before the message, so that a listener that loads the template at
  // once gets it from memory.
  memcpy(&record->data, data, bytes);
  Broadcast(UI_MSG_ACCOUNT_TEMPLATE_ADDED, record->id);
  return true;
}

// What the name filter of the walks passes.
bool NameMatches(const char16_t *name, const char16_t *filterPath) {
  // An empty filter tests the whole name, so only names without a folder pass. With "Folder\",
  // "Folder\Inner" passes because "Inner" follows, while "Folder\Sub\Deep" fails on the backslash
  // left in "Sub\Deep".
  const char16_t *at = *filterPath ? StrStr(name, filterPath) : name;
  return at && !StrChr(at + StrLen(filterPath), u'\\');
}

// Records the folders below the type's folder, at every depth, by their path relative to it.
// Folders are added without a message; the ready message at the end of Rescan covers them.
void ScanDirs(AccountCliTemplateStore *s, uint32_t type) {
  char16_t dir[MAX_PATH], pattern[MAX_PATH], rel[MAX_PATH], clean[MAX_PATH];
  DirectoryOf(type, dir);
  PathCombine(pattern, dir, u"*", MAX_PATH);
  PathCombine(dir, dir, u"", MAX_PATH);  // the folder itself, with its slash
  TArray<PathFindFilesEntry> found;
  PathFindFiles(&found, pattern, PATH_FIND_DIRECTORIES | PATH_FIND_RECURSE);
  for (uint32_t i = 0; i < found.Count(); ++i) {
    if (!PathMakeRelative(rel, PATH_KIND_DIRECTORY, dir, 0, found[i].path, MAX_PATH) ||
        !AccountCliTemplateCleanName(rel, clean, MAX_PATH))
      continue;
    DirKey key;
    key.m_name = clean;
    key.m_type = type;
    // A folder already listed keeps its record and id. Names that differ only in case count as
    // one.
    if (s->m_dirTable.Find(key))
      continue;
    TemplateDir *record = new TemplateDir;
    StrCopy(record->name, clean, MAX_PATH);
    // As in NewTemplate, the key fields must be set before the record is hashed.
    record->m_name = record->name;
    record->m_type = type;
    record->id = s->m_templateDirIdManager.New(record);
    s->m_dirTable.HashAdd(record, record->GetHash());
  }
}

// Lists template files without opening them, so a file with a broken code is listed as well and
// fails only when it is loaded.
void ScanFiles(AccountCliTemplateStore *s, uint32_t type) {
  char16_t dir[MAX_PATH], pattern[MAX_PATH], rel[MAX_PATH], clean[MAX_PATH];
  DirectoryOf(type, dir);
  PathCombine(pattern, dir, u"*.txt", MAX_PATH);
  PathCombine(dir, dir, u"", MAX_PATH);
  TArray<PathFindFilesEntry> found;
  PathFindFiles(&found, pattern, PATH_FIND_FILES | PATH_FIND_RECURSE);
  for (uint32_t i = 0; i < found.Count(); ++i) {
    if (!PathMakeRelative(rel, PATH_KIND_DIRECTORY, dir, 0, found[i].path, MAX_PATH))
      continue;
    // The extension has to go before the cleaning, which drops dots: "Top.txt" would otherwise
    // come out as "Toptxt".
    PathRemoveExtension(rel, rel, MAX_PATH);
    // A template saved before the scan is already known; it keeps its record, with its id and
    // loaded data.
    if (!AccountCliTemplateCleanName(rel, clean, MAX_PATH) ||
        FindTemplate(s, clean, ACCOUNT_TEMPLATE_STORE_LOCAL, type))
      continue;
    NewTemplate(s, clean, ACCOUNT_TEMPLATE_STORE_LOCAL, type);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

AccountCliTemplateStore *AccountCliTemplateStoreCreate() {
  return new AccountCliTemplateStore;
}

// Works on the store it is given and not on the current context, so it also runs when no context
// is set. Accepts null. Each template is announced as removed, so the services must still be
// usable; folders go silently, and no file is touched.
void AccountCliTemplateStoreDestroy(AccountCliTemplateStore *s) {
  if (!s)
    return;
  for (uint32_t id = 1; id < s->m_templateIdManager.m_refArray.Count(); ++id) {
    if (TemplateRecord *record = s->m_templateIdManager.m_refArray[id])
      DestroyTemplate(s, record);
  }
  for (uint32_t id = 1; id < s->m_templateDirIdManager.m_refArray.Count(); ++id) {
    if (TemplateDir *record = s->m_templateDirIdManager.m_refArray[id]) {
      s->m_dirTable.Unlink(record);
      delete record;
    }
  }
  delete s;
}

// ---------------------------------------------------------------------------
// Listing

void AccountCliTemplateRescan(uint32_t type) {
  AccountCliTemplateStore *s = Store();
  ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < arrsize(m_state)");
  // Only a type in its initial state is scanned, so repeated calls cost nothing. To pick up
  // changes on disk, call AccountCliTemplateClearType first.
  if (s->m_state[type] != ACCOUNT_TEMPLATE_STATE_NONE)
    return;
  s->m_state[type] = ACCOUNT_TEMPLATE_STATE_SCANNING;
  ScanDirs(s, type);
  ScanFiles(s, type);
  // Set before the message, so that a listener asking AccountCliTemplateIsReady gets true.
  s->m_state[type] = ACCOUNT_TEMPLATE_STATE_READY;
  Broadcast(UI_MSG_ACCOUNT_TEMPLATE_READY, type);
}

bool AccountCliTemplateIsReady(uint32_t type) {
  ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < arrsize(m_state)");
  return Store()->m_state[type] == ACCOUNT_TEMPLATE_STATE_READY;
}

// Forgets records only; the files stay and a later scan lists them again. Templates may get other
// ids then, so ids must not be kept across this call.
void AccountCliTemplateClearType(uint32_t type) {
  ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
  AccountCliTemplateStore *s = Store();
  for (uint32_t id = 1; id < s->m_templateDirIdManager.m_refArray.Count(); ++id) {
    TemplateDir *record = s->m_templateDirIdManager.m_refArray[id];
    if (record && record->m_type == type) {
      s->m_templateDirIdManager.Delete(id);
      s->m_dirTable.Unlink(record);
      delete record;
    }
  }
  for (uint32_t id = 1; id < s->m_templateIdManager.m_refArray.Count(); ++id) {
    TemplateRecord *record = s->m_templateIdManager.m_refArray[id];
    if (record && record->m_type == type && record->m_store == ACCOUNT_TEMPLATE_STORE_LOCAL)
      DestroyTemplate(s, record);
  }
  // Reset only after the removals: a listener that asks for a rescan of a ready type during those
  // messages gets nothing, and the type is not filled again while it is being emptied.
  s->m_state[type] = ACCOUNT_TEMPLATE_STATE_NONE;
}

// The id is the whole state of the walk, so nothing needs closing and a walk may stop anywhere.
// The id passed back in must still be valid: a caller that deletes the template it was just given
// must take the next id first.
bool AccountCliTemplateEnum(uint32_t type, const char16_t *filterPath, uint32_t *templateId) {
  ASSERT(filterPath);
  ASSERT(templateId);
  AccountCliTemplateStore *s = Store();
  const uint32_t store = ACCOUNT_TEMPLATE_STORE_LOCAL;
  ASSERT_MSG(!*templateId || Validate(s->m_templateIdManager, *templateId),
             "!*templateId || m_templateIdManager.Validate(*templateId)");
  if (*templateId) {
    const TemplateRecord *record = s->m_templateIdManager.Get(*templateId);
    ASSERT_MSG(record->m_type == type, "record->type == type");
    ASSERT_MSG(record->m_store == store, "record->store == store");
  }
  const TArray<TemplateRecord *> &records = s->m_templateIdManager.m_refArray;
  // Starts just past the last id; with *templateId 0 that is id 1, the first one possible. Empty
  // slots left by deletions are skipped.
  for (uint32_t id = *templateId + 1; id < records.Count(); ++id) {
    const TemplateRecord *record = records[id];
    if (record && record->m_type == type && record->m_store == store &&
        NameMatches(record->name, filterPath)) {
      *templateId = id;
      return true;
    }
  }
  *templateId = 0;
  return false;
}

// Walks folders as AccountCliTemplateEnum walks templates, with the same demand that the id passed
// back in is still valid. Folders have no store to compare.
bool AccountCliTemplateDirEnum(uint32_t type, const char16_t *filterPath, uint32_t *dirId) {
  ASSERT(dirId);
  ASSERT(filterPath);
  AccountCliTemplateStore *s = Store();
  ASSERT_MSG(!*dirId || Validate(s->m_templateDirIdManager, *dirId),
             "!*dirId || m_templateDirIdManager.Validate(*dirId)");
  if (*dirId)
    ASSERT_MSG(s->m_templateDirIdManager.Get(*dirId)->m_type == type, "record->type == type");
  const TArray<TemplateDir *> &records = s->m_templateDirIdManager.m_refArray;
  for (uint32_t id = *dirId + 1; id < records.Count(); ++id) {
    const TemplateDir *record = records[id];
    if (record && record->m_type == type && NameMatches(record->name, filterPath)) {
      *dirId = id;
      return true;
    }
  }
  *dirId = 0;
  return false;
}

// "Folder\Sub\Deep" gives "Deep". The pointer leads into the record and is good only until the
// template is removed.
const char16_t *AccountCliTemplateGetName(uint32_t templateId) {
  const TemplateRecord *record = ValidRecord(Store(), templateId);
  const char16_t *slash = StrRChr(record->name, u'\\');
  return slash ? slash + 1 : record->name;
}

// The result is the whole path, so with a backslash added it serves as the filter for what lies in
// that folder. It points into the folder's record and dies with it.
const char16_t *AccountCliTemplateDirGetName(uint32_t dirId) {
  AccountCliTemplateStore *s = Store();
  ASSERT_MSG(Validate(s->m_templateDirIdManager, dirId), "m_templateDirIdManager.Validate(dirId)");
  return s->m_templateDirIdManager.Get(dirId)->name;
}

uint32_t AccountCliTemplateGetType(uint32_t templateId) {
  return ValidRecord(Store(), templateId)->m_type;
}

uint32_t AccountCliTemplateGetStore(uint32_t templateId) {
  return ValidRecord(Store(), templateId)->m_store;
}

// The store argument is ignored: the folder depends on the type alone.
void AccountCliTemplateGetDirectory(uint32_t type, uint32_t, char16_t *buffer) {
  ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
  ASSERT(buffer);
  DirectoryOf(type, buffer);
}

// ---------------------------------------------------------------------------
// Loading, saving, renaming, deleting

bool AccountCliTemplateLoadSkill(uint32_t templateId, AccountTemplateDataSkill *data,
                                 uint32_t *error) {
  return Load(templateId, ACCOUNT_TEMPLATE_TYPE_SKILL, data, error);
}

bool AccountCliTemplateLoadEquip(uint32_t templateId, AccountTemplateDataEquip *data,
                                 uint32_t *error) {
  return Load(templateId, ACCOUNT_TEMPLATE_TYPE_EQUIP, data, error);
}

bool AccountCliTemplateSaveSkill(uint32_t store, const char16_t *name,
                                 const AccountTemplateDataSkill *data, uint32_t *error) {
  ASSERT(data);
  uint32_t local;
  // Save demands an error pointer, so a caller's null is replaced by a local. A save by name may
  // overwrite an existing file.
  return Save(store, name, ACCOUNT_TEMPLATE_TYPE_SKILL, data, true, error ? error : &local);
}

bool AccountCliTemplateSaveEquip(uint32_t store, const char16_t *name,
                                 const AccountTemplateDataEquip *data, uint32_t *error) {
  ASSERT(data);
  uint32_t local;
  return Save(store, name, ACCOUNT_TEMPLATE_TYPE_EQUIP, data, true, error ? error : &local);
}

// Works as load, save under the new name, then delete. The renamed template is therefore a new
// record with a new id, announced as added before the old id is announced as removed.
void AccountCliTemplateRename(uint32_t templateId, const char16_t *newName, uint32_t *error) {
  ASSERT(templateId);
  ASSERT(newName);
  uint32_t local;
  error = error ? error : &local;
  AccountCliTemplateStore *s = Store();
  TemplateRecord *record = ValidRecord(s, templateId);
  *error = ACCOUNT_TEMPLATE_OK;
  // A template never loaded has no data yet: saving that would leave an
  // empty template in place of the player's.
  uint32_t type = record->m_type;
  AccountTemplateDataSkill skill;
  AccountTemplateDataEquip equip;
  bool loaded = type == ACCOUNT_TEMPLATE_TYPE_SKILL ? Load(templateId, type, &skill, error)
                                                    : Load(templateId, type, &equip, error);
  if (!loaded)
    return;
  const void *data = type == ACCOUNT_TEMPLATE_TYPE_SKILL ? (const void *)&skill : &equip;
  // With overwrite false a name already taken ends in ACCOUNT_TEMPLATE_ERROR_FILE, and the old
  // template is still whole.
  if (!Save(ACCOUNT_TEMPLATE_STORE_LOCAL, newName, type, data, false, error))
    return;
  // If the old file cannot be deleted, both templates remain and error reports it.
  AccountCliTemplateDelete(templateId, error);
}

// The file goes first and the record only if that worked, so a failure, which includes a file
// already gone, leaves the template listed. Unlike in the save calls, error must not be null here.
bool AccountCliTemplateDelete(uint32_t templateId, uint32_t *error) {
  AccountCliTemplateStore *s = Store();
  TemplateRecord *record = ValidRecord(s, templateId);
  ASSERT(error);
  ASSERT_MSG(record->m_type < ACCOUNT_TEMPLATE_TYPES, "record->type < arrsize(s_directory)");
  *error = ACCOUNT_TEMPLATE_OK;
  if (record->m_store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
    char16_t path[MAX_PATH];
    if (!TemplatePath(record->m_type, record->name, path) || !PathDeleteFile(path)) {
      *error = ACCOUNT_TEMPLATE_ERROR_FILE;
      return false;
    }
  }
  DestroyTemplate(s, record);
  return true;
}

bool AccountCliTemplateCleanName(const char16_t *source, char16_t *dest, uint32_t destChars) {
  ASSERT(source);
  ASSERT(dest);
  ASSERT(destChars);
  const char16_t *s = source;
  while (*s && *s <= 32)
    ++s;
  while (*s == u'.')
    ++s;
  uint32_t n = 0;
  // One place is kept for the terminating zero: with destChars 4, "abcdef" becomes "abc". A name
  // that is too long is cut, not refused.
  for (; *s && n + 1 < destChars; ++s) {
    char16_t ch = *s;
    // Dropping each dot is what keeps ".." from climbing out of the folder: "a\..\..\b" loses its
    // dots and then the repeated backslashes, and becomes "a\b".
    if (ch < 32 || StrChr(u".*:/<>|\"?", ch))
      continue;
    // No folder above the type's own and no empty folder name.
    if (ch == u'\\' && (!n || dest[n - 1] == u'\\'))
      continue;
    dest[n++] = ch;
  }
  // Runs after the loop because dropping or cutting characters can leave a new blank or backslash
  // at the end.
  while (n && (dest[n - 1] <= 32 || dest[n - 1] == u'\\'))
    --n;
  dest[n] = 0;
  return n != 0;
}

// ---------------------------------------------------------------------------
// Codes

uint32_t AccountCliTemplateGetCodeType(const char16_t *templateCode) {
  ASSERT(templateCode);
  // Finding the type means decoding the code in full; the results are thrown away.
  AccountTemplateDataSkill skill;
  AccountTemplateDataEquip equip;
  return AccountTemplateDecodeAnyCode(templateCode, &skill, &equip);
}

void AccountCliTemplateEncodeSkill(const AccountTemplateDataSkill &data, TArray<char16_t> *code) {
  AccountTemplateEncodeSkill(data, code);
}

bool AccountCliTemplateDecodeSkill(const char16_t *code, AccountTemplateDataSkill *data,
                                   uint32_t *error) {
  // Lets a caller pass null for error; the decoder still gets a place to write.
  uint32_t local;
  return AccountTemplateDecodeSkill(code, data, error ? error : &local);
}

void AccountCliTemplateEncodeEquip(const AccountTemplateDataEquip &data, TArray<char16_t> *code) {
  AccountTemplateEncodeEquip(data, code);
}

bool AccountCliTemplateDecodeEquip(const char16_t *code, AccountTemplateDataEquip *data,
                                   uint32_t *error) {
  uint32_t local;
  return AccountTemplateDecodeEquip(code, data, error ? error : &local);
}

void AccountCliTemplateFixSecondary(AccountTemplateDataSkill *data) {
  AccountTemplateFixSecondary(data);
}

bool AccountCliTemplateUsesSecondary(const AccountTemplateDataSkill &data) {
  return AccountTemplateUsesSecondary(data);
}
