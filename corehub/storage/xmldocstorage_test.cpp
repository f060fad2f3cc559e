#include "corehub/storage/xmldocstorage.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/gbktext.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/storage/configbase.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/storage/storage_fixture.h"
#include "platform/files.h"

namespace {

// A settings store as the concrete ones are: Initial and MarkModified touch
// bDirty only.
class TestStore : public IZvConfigBaseStorage {
 public:
  using IZvConfigBaseStorage::IZvConfigBaseStorage;
  int32_t bInitialised = 0;
  bool Initial() override {
    bInitialised = 1;
    bDirty = 0;
    return true;
  }
  void MarkModified() override {
    bInitialised = 1;
    bDirty = 1;
  }
  bool RebuildXML() override { return true; }
  bool LoadXML() override { return true; }
};

using DocStorageTest = sttest::StorageTest;

TEST_F(DocStorageTest, KindTitleAndNamesFromThePath) {
  struct Case {
    std::string relative;  // after the base folder
    EZvDocKind kind;
    std::string title, dir, base, file;
  } cases[] = {
      {"Mv\\Public.box.zv!", EZvDocKind::Box, "PUBLIC专辑", "Mv/", "Public", "Public.box.zv!"},
      {"System.cfg.zv!", EZvDocKind::Cfg, "系统设置 - SYSTEM", "", "System", "System.cfg.zv!"},
      {"a/Links.fav.zv!", EZvDocKind::Fav, "收藏夹 - LINKS", "a/", "Links", "Links.fav.zv!"},
      {"1/Account.lnk.zv!", EZvDocKind::Lnk, "朋友表 - ACCOUNT", "1/", "Account", "Account.lnk.zv!"},
      {"Own.myzv.zv!", EZvDocKind::MyZv, "我的专辑 - OWN", "", "Own", "Own.myzv.zv!"},
      {"LinkList.prsn.zv!", EZvDocKind::Prsn, "呈现服务 - LINKLIST", "", "LinkList", "LinkList.prsn.zv!"},
      {"Rss.ptcast.zv!", EZvDocKind::PtCast, "门户广播 - RSS", "", "Rss", "Rss.ptcast.zv!"},
      {"Account.flw.zv!", EZvDocKind::Flw, "关注表 - ACCOUNT", "", "Account", "Account.flw.zv!"},
      {"Account.sc.zv!", EZvDocKind::Sc, "快捷表 - ACCOUNT", "", "Account", "Account.sc.zv!"},
      {"MsgBox\\12-34.chat.zv!", EZvDocKind::Chat, "聊天记录 - 12-34", "MsgBox/", "12-34", "12-34.chat.zv!"},
      // Suffixes in any case; the title upper-cases letters but not the
      // trail bytes of double-byte characters ("\x81\x61" ends in 'a').
      {"My\x81\x61" "x.BOX.ZV!", EZvDocKind::Box, "MY\x81\x61" "X专辑", "", "My\x81\x61" "x", "My\x81\x61" "x.BOX.ZV!"},
      {"x.Cfg.Zv!", EZvDocKind::Cfg, "系统设置 - X", "", "x", "x.Cfg.Zv!"},
      // A trail byte 0x5C is no separator.
      {"\x95\x5C" "a.chat.zv!", EZvDocKind::Chat, "聊天记录 - \x95\x5C" "A", "", "\x95\x5C" "a", "\x95\x5C" "a.chat.zv!"},
      // No kind: unknown suffix, a suffix that first occurs before the end.
      {"System.cfg", EZvDocKind::None, "<无标题专辑>", "", "", ""},
      {"a.cfg.zv!/b.cfg.zv!", EZvDocKind::None, "<无标题专辑>", "", "", ""},
      // Outside the base folder.
      {"../System.cfg.zv!", EZvDocKind::None, "<无标题专辑>", "", "", ""},
      {"a/../../System.cfg.zv!", EZvDocKind::None, "<无标题专辑>", "", "", ""},
      {"", EZvDocKind::None, "<无标题专辑>", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    TestStore s("  " + Base() + c.relative + "\t", nullptr);
    EXPECT_EQ(s.Kind(), c.kind);
    EXPECT_EQ(s.m_strDocTitle, c.title);
    EXPECT_EQ(s.m_strBaseName, c.base);
    EXPECT_EQ(s.m_strFileName, c.file);
    if (c.kind == EZvDocKind::None) {
      EXPECT_EQ(s.m_strDir, "");
      EXPECT_EQ(s.m_strFullPath, "");
    } else {
      EXPECT_EQ(s.m_strDir, Base() + c.dir);
      EXPECT_EQ(s.m_strFullPath, Base() + c.dir + c.file);
    }
    EXPECT_EQ(s.m_strBeginMarker.empty(), c.kind != EZvDocKind::Box);
  }
  // Another folder, and the base folder in another letter case, are
  // outside (folders on Linux differ by case).
  for (const std::string& path : {std::string("/etc/System.cfg.zv!"), zv::GbkUpper(Base()) + "System.cfg.zv!"}) {
    TestStore s(path, nullptr);
    EXPECT_EQ(s.Kind(), EZvDocKind::None) << path;
  }
}

TEST_F(DocStorageTest, AlbumCompanionsArePerAlbum) {
  TestStore a(Base() + "Mv\\Trip.box.zv!", nullptr);
  const std::string f = Base() + "Mv/";
  EXPECT_EQ(a.m_strPboxName, "Trip.pbox.zv!");
  EXPECT_EQ(a.m_strBeginMarker, f + "Trip.begin.zv!");
  EXPECT_EQ(a.m_strPrvFile, f + "Trip.box.files/Trip.prv.zv!");
  EXPECT_EQ(a.m_strPrv2File, f + "Trip.box.files/Trip.prv2.zv!");
  EXPECT_EQ(a.m_strResFile, f + "Trip.box.files/Trip.res.zv!");
  EXPECT_EQ(a.m_strRes2File, f + "Trip.box.files/Trip.res2.zv!");
  EXPECT_EQ(a.m_strDocJournal, f + "Trip.box.zv!.copying~");
  EXPECT_EQ(a.m_strPrvJournal, a.m_strPrvFile + ".copying~");
  EXPECT_EQ(a.m_strRes2Journal, a.m_strRes2File + ".copying~");
  TestStore b(Base() + "Mv\\Home.box.zv!", nullptr);
  EXPECT_NE(a.m_strBeginMarker, b.m_strBeginMarker);
}

class DocLoadTest : public sttest::StorageTest {
 protected:
  std::string Path() const { return Base() + "System.cfg.zv!"; }
  plat::XmlDocument* doc() { return Doc("g_pSystemXML"); }
  // A well-formed document of exactly n bytes.
  static std::string DocumentOfSize(size_t n) {
    std::string head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<r>", tail = "</r>";
    return head + std::string(n - head.size() - tail.size(), 'x') + tail;
  }
};

TEST_F(DocLoadTest, LoadsUpToThirtyTwoMegabytesExactly) {
  ASSERT_TRUE(doc()->LoadFromBytes("<?xml version=\"1.0\"?><old/>"));
  ASSERT_TRUE(plat::WriteFile(Path(), DocumentOfSize(plat::kXmlMaxBytes + 1)));
  TestStore s(Path(), doc());
  s.bLoaded = 1;
  EXPECT_FALSE(s.LoadFile());
  EXPECT_EQ(s.bLoaded, 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The box of the document's own kind, naming the file (no backup, no
  // template to take); a log line too.
  EXPECT_EQ(boxes.boxes[0].text.rfind("*.cfg.zv!文件太大(超过32MB)。\n" + Path() + "\n", 0), 0u) << boxes.boxes[0].text;
  EXPECT_EQ(boxes.boxes[0].caption, "错误");
  EXPECT_EQ(boxes.boxes[0].style, 16u);
  EXPECT_EQ(doc()->DocumentElement().NodeName(), "old");  // untouched
  std::vector<std::string> log = install.LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "IZvXMLDocStorage::LoadFile() error: " + Path() + " is larger than 32 MB"),
            log.end());
  const std::string fav = Base() + "Mv.fav.zv!";
  ASSERT_TRUE(plat::RenameFile(Path(), fav));
  TestStore favourites(fav, doc());
  EXPECT_FALSE(favourites.LoadFile());
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text.rfind("*.box.zv!或*.fav.zv!文件太大(超过32MB)。\n" + fav + "\n", 0), 0u);
  boxes.boxes.pop_back();

  ASSERT_TRUE(plat::WriteFile(Path(), DocumentOfSize(plat::kXmlMaxBytes)));
  EXPECT_TRUE(s.LoadFile());
  EXPECT_EQ(s.bLoaded, 1);
  EXPECT_EQ(doc()->DocumentElement().NodeName(), "r");
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(DocLoadTest, FailuresWithAndWithoutABox) {
  TestStore s(Path(), doc());
  EXPECT_FALSE(s.LoadFile());  // no file: no box
  EXPECT_TRUE(boxes.boxes.empty());

  ASSERT_TRUE(plat::WriteFile(Path(), zv::BlankDocument()));
  TestStore noDoc(Path(), nullptr);
  EXPECT_FALSE(noDoc.LoadFile());
  TestStore outside("/tmp/System.cfg.zv!", doc());
  EXPECT_FALSE(outside.LoadFile());
  EXPECT_TRUE(boxes.boxes.empty());

  // The base folder moved away since the store was made.
  zv::SetCoreInstallFolder(Base() + "elsewhere/");
  EXPECT_FALSE(s.LoadFile());
  EXPECT_TRUE(boxes.boxes.empty());
  zv::SetCoreInstallFolder(Base());

  ASSERT_TRUE(s.LoadFile());
  ASSERT_TRUE(plat::WriteFile(Path(), "<?xml version=\"1.0\" encoding=\"GB2312\"?><a><b></a>"));
  EXPECT_FALSE(s.LoadFile());
  EXPECT_EQ(s.bLoaded, 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text.rfind("数据已损坏(不是完整的文档)。\n" + Path() + "\n", 0), 0u) << boxes.boxes[0].text;
  EXPECT_TRUE(doc()->DocumentElement().IsNull());  // the old content went first
}

class DocSaveTest : public DocLoadTest {
 protected:
  void SetUp() override {
    DocLoadTest::SetUp();
    ASSERT_TRUE(plat::WriteFile(Path(), zv::BlankDocument()));
    store = std::make_unique<TestStore>(Path(), doc());
    ASSERT_TRUE(store->LoadFile());
    oldBytes = Read(Path());
  }
  // Adds an element and marks the store dirty, as a writer does.
  void Change(const std::string& name) {
    plat::XmlNode content = doc()->DocumentElement().FindNode("seg_content", zv::kQeloNamespace);
    plat::XmlNode e = content.AddChild("qelo:" + name, zv::kQeloNamespace);
    ASSERT_FALSE(e.IsNull());
    // GBK texts (one with a 0x5C trail byte) and the bytes that are escaped.
    ASSERT_TRUE(e.SetAttribute("name", "张三 & <李四> \"\x95\x5C\""));
    ASSERT_TRUE(e.AddChild("qelo:note", zv::kQeloNamespace).SetText("中文 a<b && c>d ' \x95\x5C"));
    store->bDirty = 1;
  }
  std::vector<std::string> Leftovers() {
    return plat::ListFolder(Base(), "*~");
  }
  std::unique_ptr<TestStore> store;
  std::string oldBytes;
};

TEST_F(DocSaveTest, SavesWhenDirtyAndKeepsThePreviousFileAsBackup) {
  TestStore never(Path(), doc());
  never.bDirty = 1;
  EXPECT_FALSE(never.SaveToFile());  // never loaded
  EXPECT_TRUE(store->SaveToFile());  // clean: nothing written
  EXPECT_FALSE(plat::FileExists(Path() + ".bak"));
  EXPECT_EQ(Read(Path()), oldBytes);

  Change("user_doc");
  ASSERT_TRUE(store->SaveToFile());
  EXPECT_EQ(store->bDirty, 0);
  std::string saved = Read(Path());
  EXPECT_EQ(saved, doc()->SaveToBytes());
  EXPECT_NE(saved.find("<qelo:user_doc name="), std::string::npos);
  EXPECT_EQ(Read(Path() + ".bak"), oldBytes);
  EXPECT_TRUE(WellFormed(saved));
  EXPECT_TRUE(Leftovers().empty());

  Change("user_id");
  ASSERT_TRUE(store->SaveToFile());
  EXPECT_EQ(Read(Path() + ".bak"), saved);
  EXPECT_TRUE(WellFormed(Read(Path())));
  EXPECT_TRUE(boxes.boxes.empty());

  // Initial of a concrete store drops the dirty state: nothing is written.
  Change("dropped");
  store->Initial();
  std::string before = Read(Path());
  EXPECT_TRUE(store->SaveToFile());
  EXPECT_EQ(Read(Path()), before);
}

TEST_F(DocSaveTest, AVanishedFileIsWrittenAgainAfterTheCopyBox) {
  ASSERT_TRUE(plat::DeleteFile(Path()));
  Change("user_doc");
  EXPECT_TRUE(store->SaveToFile());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "要复制的源文件不存在，无法复制");
  EXPECT_EQ(Read(Path()), doc()->SaveToBytes());
  EXPECT_FALSE(plat::FileExists(Path() + ".bak"));
  EXPECT_TRUE(WellFormed(Read(Path())));
}

TEST_F(DocSaveTest, RefusesOutsideTheBaseFolderAndAnEmptyDocument) {
  Change("user_doc");
  zv::SetCoreInstallFolder(Base() + "elsewhere/");
  EXPECT_FALSE(store->SaveToFile());
  zv::SetCoreInstallFolder(Base());
  EXPECT_EQ(Read(Path()), oldBytes);
  EXPECT_TRUE(boxes.boxes.empty());

  doc()->Clear();
  EXPECT_FALSE(store->SaveToFile());
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(Read(Path()), oldBytes);
  EXPECT_EQ(store->bDirty, 1);
}

// A hook that fails one operation on one file, or runs an action there.
struct OneFault : plat::FileFaults {
  plat::FileOp op;
  std::string pathEnd;
  int error = EIO;
  std::function<void(const std::string&)> action;  // instead of failing
  int Check(plat::FileOp o, const std::string& path) override {
    if (o != op || path.size() < pathEnd.size() || path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) != 0)
      return 0;
    if (action) {
      action(path);
      return 0;
    }
    return error;
  }
};

TEST_F(DocSaveTest, ASaveCutOffAtAnyStepLeavesAReadableDocument) {
  // A backup older than the document, to see whether it was replaced.
  ASSERT_TRUE(plat::WriteFile(Path() + ".bak", "older"));
  struct Step {
    const char* name;
    plat::FileOp op;
    const char* pathEnd;
    bool truncate;  // the written file loses its last byte before the count
    bool saved;     // the save goes on without a new backup
  } steps[] = {
      {"backup copy", plat::FileOp::Copy, ".bak.saving~", false, true},
      {"backup rename", plat::FileOp::Rename, ".zv!.bak", false, true},
      {"create", plat::FileOp::Create, ".zv!.saving~", false, false},
      {"write", plat::FileOp::Write, ".zv!.saving~", false, false},
      {"sync", plat::FileOp::Sync, ".zv!.saving~", false, false},
      {"byte count", plat::FileOp::Sync, ".zv!.saving~", true, false},
      {"rename", plat::FileOp::Rename, "System.cfg.zv!", false, false},
  };
  int n = 0;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    std::string before = Read(Path()), backupBefore = Read(Path() + ".bak");
    Change("item" + std::to_string(n++));
    OneFault fault;
    fault.op = st.op;
    fault.pathEnd = st.pathEnd;
    if (st.truncate) fault.action = [](const std::string& p) { ::truncate(p.c_str(), plat::FileSize(p) - 1); };
    boxes.boxes.clear();
    plat::SetFileFaults(&fault);
    bool ok = store->SaveToFile();
    plat::SetFileFaults(nullptr);

    EXPECT_EQ(ok, st.saved);
    std::string now = Read(Path());
    TestStore reader(Path(), Doc("g_pAccountXML"));
    EXPECT_TRUE(reader.LoadFile());
    if (st.saved) {
      EXPECT_EQ(now, doc()->SaveToBytes());
      EXPECT_EQ(Read(Path() + ".bak"), backupBefore);  // not replaced, not lost
      EXPECT_EQ(store->bDirty, 0);
    } else {
      EXPECT_EQ(now, before);
      EXPECT_EQ(Read(Path() + ".bak"), before);
      EXPECT_EQ(store->bDirty, 1);
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].text, "文件错误(可能由于权限原因), 无法存盘。\n" + Path() +
                                         "\n修改仍在内存中，原来的文件没有改变。建议退出重新打开MV");
    }
    EXPECT_TRUE(Leftovers().empty());
    // The next save goes through.
    ASSERT_TRUE(store->SaveToFile());
    EXPECT_EQ(Read(Path()), doc()->SaveToBytes());
    EXPECT_TRUE(WellFormed(Read(Path())));
  }
}

// A save that fails says why, with the file on a line of its own; the old
// file and the changes stay. The causes are made for real where this
// machine lets a test make them (a full and a read-only disk in a mount
// namespace of a child's own, a folder the user may not write), each in a
// child, so that the parent's folder stays as it was; the words are the
// ones corehub/storage/README.md gives the box, and an error that names no
// cause gets the system's own.
TEST_F(DocSaveTest, AFailedSaveNamesTheFileAndItsCause) {
  enum class Way { FullDisk, ReadOnlyDisk, NoRights, OtherError };
  struct Case {
    const char* name;
    Way way;
    const char* cause;
  } cases[] = {
      {"a full disk", Way::FullDisk, "磁盘已满"},
      {"a read-only disk", Way::ReadOnlyDisk, "磁盘只读"},
      {"no write permission", Way::NoRights, "没有写入权限"},
      {"an I/O error", Way::OtherError, "可能由于权限原因"},
  };
  constexpr int kCannotMake = 77;
  const std::string before = Read(Path());
  struct stat folder {};
  ASSERT_EQ(::stat(Base().c_str(), &folder), 0);
  int n = 0, made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string item = "item" + std::to_string(n++);
    // What the save did, as one line: its result, the dirty flag, whether
    // the file kept its bytes, and the boxes' texts.
    auto saveAndTell = [&] {
      Change(item);
      boxes.boxes.clear();
      bool ok = store->SaveToFile();
      std::string told = std::to_string(ok) + std::to_string(store->bDirty) + std::to_string(Read(Path()) == before);
      for (const auto& b : boxes.boxes) told += "|" + b.text;
      return told;
    };
    std::string told;
    if (c.way == Way::OtherError) {
      OneFault fault;
      fault.op = plat::FileOp::Write;
      fault.pathEnd = ".zv!.saving~";
      fault.error = EIO;
      plat::SetFileFaults(&fault);
      told = saveAndTell();
      plat::SetFileFaults(nullptr);
    } else {
      int out[2];
      ASSERT_EQ(pipe(out), 0);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(out[0]);
        if (c.way == Way::NoRights) {
          // Root's rights to pass over modes go first, so root meets the
          // folder's modes as its owner does.
          __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
          __user_cap_data_struct caps[2]{};
          if (syscall(SYS_capget, &head, caps) != 0) _exit(kCannotMake);
          caps[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER);
          if (syscall(SYS_capset, &head, caps) != 0 || ::chmod(Base().c_str(), 0555) != 0) _exit(kCannotMake);
        } else {
          // The store's folder becomes a small disk of the child's own.
          if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
              mount("tmpfs", Base().c_str(), "tmpfs", 0, "size=64k") != 0 || !plat::WriteFile(Path(), before))
            _exit(kCannotMake);
          if (c.way == Way::FullDisk) {
            std::string block(4096, 'x');
            int fd = ::open((Base() + "filler").c_str(), O_WRONLY | O_CREAT, 0600);
            while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
            }
            ::close(fd);
          } else if (mount(nullptr, Base().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            _exit(kCannotMake);
          }
        }
        std::string t = saveAndTell();
        bool sent = ::write(out[1], t.data(), t.size()) == static_cast<ssize_t>(t.size());
        _exit(sent ? 0 : 1);
      }
      ::close(out[1]);
      char buf[4096];
      ssize_t got;
      while ((got = ::read(out[0], buf, sizeof buf)) > 0) told.append(buf, got);
      ::close(out[0]);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ::chmod(Base().c_str(), folder.st_mode & 07777);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      if (WEXITSTATUS(status) == kCannotMake) {
        std::printf("[   NOTE   ] %s: this machine lets no test make it here\n", c.name);
        continue;
      }
      ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    ++made;
    EXPECT_EQ(told, "011|文件错误(" + std::string(c.cause) + "), 无法存盘。\n" + Path() +
                        "\n修改仍在内存中，原来的文件没有改变。建议退出重新打开MV");
    EXPECT_TRUE(Leftovers().empty());
  }
  EXPECT_GT(made, 1);
  Change("last");
  ASSERT_TRUE(store->SaveToFile());
  EXPECT_EQ(Read(Path()), doc()->SaveToBytes());
}

TEST_F(DocSaveTest, ALeftoverOfACutOffSaveIsReplaced) {
  ASSERT_TRUE(plat::WriteFile(Path() + ".saving~", "half a docu"));
  ASSERT_TRUE(plat::WriteFile(Path() + ".bak.saving~", "half a back"));
  Change("user_doc");
  ASSERT_TRUE(store->SaveToFile());
  EXPECT_EQ(Read(Path()), doc()->SaveToBytes());
  EXPECT_EQ(Read(Path() + ".bak"), oldBytes);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(WellFormed(Read(Path())));
}

TEST_F(DocStorageTest, SettingsBaseSlots) {
  struct Plain : IZvConfigBaseStorage {
    using IZvConfigBaseStorage::IZvConfigBaseStorage;
    bool RebuildXML() override { return true; }
    bool LoadXML() override { return true; }
  } s(Base() + "System.cfg.zv!", nullptr);
  s.MarkModified();
  EXPECT_EQ(s.bDirty, 1);
  EXPECT_EQ(s.bLoaded, 1);
  EXPECT_TRUE(s.Initial());
  EXPECT_EQ(s.bDirty, 0);
  EXPECT_EQ(s.bLoaded, 0);
  IZvXMLDocStorage* asBase = new Plain(Base() + "System.cfg.zv!", nullptr);
  delete asBase;  // the holders destroy stores through the base
}

}  // namespace

namespace {

// A store whose read takes the root element's name: "bad" fails the read,
// "part" stops it at a value (read in part).
class ReadingStore : public TestStore {
 public:
  using TestStore::TestStore;
  bool LoadXML() override {
    return ReadGuarded([this] {
      read = std::string(m_pXMLDoc->DocumentElement().NodeName());
      if (read == "part") ReadStopped("part: 'x' is no number");
      return read != "bad";
    });
  }
  bool Load() { return LoadFile() && ReadRecovering([this] { return LoadXML(); }); }
  std::string read;
};

std::string Named(const std::string& root) {
  return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<" + root + "/>";
}

TEST_F(DocLoadTest, ADamagedFileGivesWayToItsFirstBackupOrTemplateThatReadsWhole) {
  const std::string cut = Named("file").substr(0, 30);
  struct Case {
    const char* name;
    std::string file, bak, bak2, tpl;  // "" absent; "/" a folder in the file's place
    std::string read;                  // what the store holds after the load
    std::string kept;                  // what "<file>.damaged" holds; "/" the folder
    const char* told;                  // in the box
  } cases[] = {
      {"cut", cut, Named("b1"), Named("b2"), Named("t"), "b1", cut, "已从备份 (.bak)恢复"},
      {"emptied, .bak cut", " ", cut, Named("b2"), Named("t"), "b2", " ", "已从第二个备份 (.bak2)恢复"},
      {"missing", "", Named("b1"), "", Named("t"), "b1", "", "文件不存在"},
      {"a folder in its place", "/", "", "", Named("t"), "t", "/", "已从模板恢复"},
      {"its read fails", Named("bad"), Named("b1"), "", Named("t"), "b1", Named("bad"), "数据已损坏"},
      {"read in part, .bak fails", Named("part"), Named("bad"), Named("b2"), Named("t"), "b2", Named("part"),
       "有无法读取的值"},
      // A file read in part is kept over the blank template, and not saved.
      {"read in part, no backup", Named("part"), "", "", Named("t"), "part", "", "修改不会存盘"},
      {"read in part, no whole backup", Named("part"), Named("bad"), "", Named("t"), "part", "", "修改不会存盘"},
  };
  const std::string tpl = Base() + "Template/t.cfg.zv!";
  ASSERT_TRUE(plat::CreateFolders(Base() + "Template"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.boxes.clear();
    for (const std::string& p : {Path(), Path() + ".bak", Path() + ".bak2", Path() + ".damaged", tpl}) {
      plat::RemoveFolder(p);
      plat::DeleteFile(p);
    }
    auto put = [](const std::string& path, const std::string& bytes) {
      if (bytes == "/") {
        ASSERT_TRUE(plat::CreateFolder(path));
      } else if (!bytes.empty()) {
        ASSERT_TRUE(plat::WriteFile(path, bytes));
      }
    };
    put(Path(), c.file);
    put(Path() + ".bak", c.bak);
    put(Path() + ".bak2", c.bak2);
    put(tpl, c.tpl);
    ReadingStore s(Path(), doc());
    s.m_strTemplatePath = tpl;
    EXPECT_TRUE(s.Load());
    EXPECT_EQ(s.read, c.read);
    const bool partial = c.read == "part";
    EXPECT_EQ(s.ReadWhole(), !partial);
    // The file is what was taken; what stood there is kept beside it.
    EXPECT_EQ(Read(Path()), partial ? c.file : c.read == "t" ? c.tpl : c.read == "b1" ? c.bak : c.bak2);
    if (c.kept == "/") {
      EXPECT_TRUE(plat::FolderExists(Path() + ".damaged"));
    } else if (c.kept.empty()) {
      EXPECT_FALSE(plat::PathExists(Path() + ".damaged"));
    } else {
      EXPECT_EQ(Read(Path() + ".damaged"), c.kept);
    }
    // Told once, naming the file.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find(Path()), std::string::npos) << boxes.boxes[0].text;
    EXPECT_NE(boxes.boxes[0].text.find(c.told), std::string::npos) << boxes.boxes[0].text;
    // A store read in part keeps the file as it is.
    s.bDirty = 1;
    EXPECT_EQ(s.SaveToFile(), !partial);
    if (partial) {
      EXPECT_EQ(Read(Path()), c.file);
    }
  }
}

TEST_F(DocLoadTest, NothingReadableLeavesTheFileInPlaceAndSaysSo) {
  const std::string cut = Named("file").substr(0, 30);
  ASSERT_TRUE(plat::WriteFile(Path(), cut));
  ASSERT_TRUE(plat::WriteFile(Path() + ".bak", "\x01\x02"));
  ReadingStore s(Path(), doc());  // no template
  EXPECT_FALSE(s.Load());
  EXPECT_EQ(s.bLoaded, 0);
  EXPECT_EQ(Read(Path()), cut);
  EXPECT_FALSE(plat::PathExists(Path() + ".damaged"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "错误");
  EXPECT_EQ(boxes.boxes[0].text.rfind("数据已损坏(不是完整的文档)。\n" + Path() + "\n", 0), 0u) << boxes.boxes[0].text;
}

// A store saved after a load that took a backup, without a read between:
// the damaged file is kept aside, never made the new backup.
TEST_F(DocLoadTest, ASaveAfterALoadThatTookABackupKeepsTheBackup) {
  const std::string cut = Named("file").substr(0, 30);
  ASSERT_TRUE(plat::WriteFile(Path(), cut));
  ASSERT_TRUE(plat::WriteFile(Path() + ".bak", Named("b1")));
  ReadingStore s(Path(), doc());
  ASSERT_TRUE(s.LoadFile());
  s.bDirty = 1;
  EXPECT_TRUE(s.SaveToFile());
  EXPECT_EQ(Read(Path() + ".damaged"), cut);
  EXPECT_EQ(Read(Path() + ".bak"), Named("b1"));
  EXPECT_EQ(Read(Path()), Named("b1"));
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(DocLoadTest, ADamagedFileNeverReplacesOneKeptBefore) {
  ASSERT_TRUE(plat::WriteFile(Path() + ".bak", Named("b1")));
  for (const char* damaged : {"first", "second"}) {
    ASSERT_TRUE(plat::WriteFile(Path(), damaged));
    ReadingStore s(Path(), doc());
    EXPECT_TRUE(s.Load());
  }
  EXPECT_EQ(Read(Path() + ".damaged"), "first");
  EXPECT_EQ(Read(Path() + ".damaged2"), "second");
  EXPECT_EQ(Read(Path()), Named("b1"));
}

// A backup is read only as a file of ours: a link there (to a document
// someone else laid out) or another user's file is kept aside and passed
// over for the next backup, as if missing; its target is left alone.
TEST_F(DocLoadTest, ABackupThatIsALinkOrAStrangersFileIsPassedOver) {
  const std::string elsewhere = Base() + "elsewhere.cfg.zv!";
  const std::string tpl = Base() + "Template/t.cfg.zv!";
  ASSERT_TRUE(plat::CreateFolders(Base() + "Template"));
  ASSERT_TRUE(plat::WriteFile(tpl, Named("t")));
  auto link = [&](const std::string& p) { return ::symlink(elsewhere.c_str(), p.c_str()) == 0; };
  auto strangers = [](const std::string& p) { return plat::WriteFile(p, Named("planted")) && ::chown(p.c_str(), 65534, 65534) == 0; };
  auto whole = [](const std::string& root) {
    return [root](const std::string& p) { return plat::WriteFile(p, Named(root)); };
  };
  using Put = std::function<bool(const std::string&)>;
  struct Case {
    const char* name;
    Put bak, bak2;
    std::string read;
    std::vector<std::string> keptAside;  // the names moved to "<name>.damaged"
  } cases[] = {
      {".bak a link", link, whole("b2"), "b2", {".bak"}},
      {".bak another user's", strangers, whole("b2"), "b2", {".bak"}},
      {".bak2 a link after a cut .bak", [](const std::string& p) { return plat::WriteFile(p, "<cut"); }, link, "t",
       {".bak2"}},
      {"both links", link, link, "t", {".bak", ".bak2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name).find("another user") != std::string::npos && ::geteuid() != 0) {
      std::printf("skipped %s: only root can make a file of another user\n", c.name);
      continue;
    }
    boxes.boxes.clear();
    for (const std::string& p : {Path(), Path() + ".bak", Path() + ".bak2", Path() + ".bak.damaged",
                                 Path() + ".bak2.damaged", elsewhere})
      ::unlink(p.c_str());
    ASSERT_TRUE(plat::WriteFile(elsewhere, Named("planted")));
    ASSERT_TRUE(c.bak(Path() + ".bak"));
    ASSERT_TRUE(c.bak2(Path() + ".bak2"));
    ReadingStore s(Path(), doc());
    s.m_strTemplatePath = tpl;
    EXPECT_TRUE(s.Load());
    EXPECT_EQ(s.read, c.read);
    for (const std::string& aside : c.keptAside) {
      EXPECT_TRUE(plat::PathExists(Path() + aside + ".damaged")) << aside;
      EXPECT_FALSE(plat::PathExists(Path() + aside)) << aside;
    }
    EXPECT_EQ(Read(elsewhere), Named("planted"));
  }
}

// A link planted at the name a damaged file is kept under is neither
// followed nor replaced: the damaged file takes the next free name.
TEST_F(DocLoadTest, ALinkAtTheDamagedNameIsNeitherFollowedNorReplaced) {
  const std::string elsewhere = Base() + "elsewhere.cfg.zv!", cut = Named("file").substr(0, 30);
  ASSERT_TRUE(plat::WriteFile(elsewhere, Named("planted")));
  ASSERT_EQ(::symlink(elsewhere.c_str(), (Path() + ".damaged").c_str()), 0);
  ASSERT_TRUE(plat::WriteFile(Path(), cut));
  ASSERT_TRUE(plat::WriteFile(Path() + ".bak", Named("b1")));
  ReadingStore s(Path(), doc());
  EXPECT_TRUE(s.Load());
  EXPECT_EQ(plat::LookAtOwnFile(Path() + ".damaged"), plat::OwnFile::Link);
  EXPECT_EQ(Read(elsewhere), Named("planted"));
  EXPECT_EQ(Read(Path() + ".damaged2"), cut);
}

}  // namespace

namespace {

// A store of rows: lists by number, rows by id; a row "bad" is refused.
class RowStore : public TestStore {
 public:
  using TestStore::TestStore;
  RowStore(const std::string& path, plat::XmlDocument* doc) : TestStore(path, doc) { m_pfDocPart = Part; }
  static zv::EZvDocPart Part(plat::XmlNode e, std::string& key) {
    if (e.LocalName() == "seg_content") return zv::EZvDocPart::Container;
    if (e.LocalName() == "list") key = e.Attribute("no").value_or("");
    if (e.LocalName() == "list") return zv::EZvDocPart::Container;
    if (e.LocalName() != "row") return zv::EZvDocPart::Other;
    key = e.Attribute("id").value_or("");
    return zv::EZvDocPart::Row;
  }
  bool LoadXML() override {
    return ReadGuarded([this] {
      read.clear();
      plat::XmlNode root = m_pXMLDoc->DocumentElement();
      plat::XmlNode content = root ? root.FindNode("seg_content", zv::kQeloNamespace) : plat::XmlNode();
      if (!content) return false;
      for (plat::XmlNode l = content.FirstChild(); l; l = l.NextSibling())
        for (plat::XmlNode r = l.LocalName() == "list" ? l.FirstChild() : plat::XmlNode(); r; r = r.NextSibling()) {
          const std::string id = r.Attribute("id").value_or("");
          if (id == "bad") {
            PartRefused(r);
            if (ReadWhole()) ReadStopped("row id: 'bad'");
            continue;
          }
          read += id + " ";
        }
      return true;
    });
  }
  bool Load() { return LoadFile() && ReadRecovering([this] { return LoadXML(); }); }
  std::string read;
};

std::string RowsDoc(const std::string& content) {
  return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns:qelo=\"urn:zarvowheel:qelo:1.0\"><qelo:seg_content>" +
         content + "</qelo:seg_content></rdf:RDF>";
}
std::string Rows(const std::string& ids) {
  std::string rows;
  for (char id : ids) rows += std::string("<qelo:row id=\"") + id + "\"/>";
  return "<qelo:list no=\"1\">" + rows + "</qelo:list>";
}

// A damaged store of rows keeps the rows its file holds whole, takes from
// the backup only those it lacks, puts the result in the file's place and
// says what came from where; another kind's document gives way whole.
TEST_F(DocLoadTest, ADamagedFileOfRowsKeepsItsRowsAndTakesTheRestFromItsBackup) {
  const std::string whole = RowsDoc(Rows("abcd"));
  const std::string cut = whole.substr(0, whole.find("<qelo:row id=\"c\"") + 8);
  struct Case {
    const char* name;
    std::string file, bak;  // "" absent
    const char* read;       // the rows the store holds
    const char* told;
  } cases[] = {
      {"cut among its rows", cut, RowsDoc(Rows("abcdx")), "a b c d x ", "已从文件读出完好的 2 项；从备份 (.bak，"},
      {"cut, the backup older", cut, RowsDoc(Rows("a")), "a b ", "取回文件中缺少的 0 项"},
      {"cut, no backup", cut, "", "a b ", "没有可用的备份"},
      {"a row refused", RowsDoc(Rows("a") + "<qelo:list no=\"2\"><qelo:row id=\"bad\"/></qelo:list>"),
       RowsDoc(Rows("ae")), "a e ", "另有 1 项有无法读取的值"},
      {"another kind's document", RowsDoc("<qelo:chat/>"), RowsDoc(Rows("ab")), "a b ", "是另一种文档(聊天记录)"},
  };
  const std::string path = Base() + "Rows.lnk.zv!";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.boxes.clear();
    for (const char* s : {"", ".bak", ".bak2", ".damaged"}) plat::DeleteFile(path + s);
    ASSERT_TRUE(plat::WriteFile(path, c.file));
    if (!c.bak.empty()) {
      ASSERT_TRUE(plat::WriteFile(path + ".bak", c.bak));
    }
    RowStore s(path, doc());
    EXPECT_TRUE(s.Load());
    EXPECT_EQ(s.read, c.read);
    EXPECT_TRUE(s.ReadWhole());
    EXPECT_EQ(Read(path + ".damaged"), c.file);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find(path + "\n"), std::string::npos) << boxes.boxes[0].text;
    EXPECT_NE(boxes.boxes[0].text.find(c.told), std::string::npos) << boxes.boxes[0].text;
    // What the file now holds reads whole, the same rows, with no box.
    boxes.boxes.clear();
    RowStore again(path, doc());
    EXPECT_TRUE(again.Load());
    EXPECT_EQ(again.read, c.read);
    EXPECT_TRUE(boxes.boxes.empty());
  }
}

}  // namespace
