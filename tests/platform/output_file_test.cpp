#include "platform/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp1251.h"
#include "platform/output_folder.h"
#include "support/planted_fifo.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  // A fresh folder (the one before goes with everything in it).
  void SetUp() override {
    scratch.emplace();
    dir = scratch->path();
    Put(dir / "target", "precious");
    Put(dir / "plain", "old");
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    fs::create_directory(dir / "folder");
  }

  static void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string Get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Only the names the fixture planted and the writes under test made are left: no temporary files.
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }

  std::optional<support::TempDir> scratch;
  fs::path dir;
};

bool WriteNew(const std::string& p, OutputError* e) {
  std::FILE* f = CreateNewFile(p, e);
  if (!f) return false;
  const bool ok = std::fputs("new", f) >= 0;
  return std::fclose(f) == 0 && ok;
}
bool Append(const std::string& p, OutputError* e) {
  std::FILE* f = OpenForAppend(p, e);
  if (!f) return false;
  const bool ok = std::fputs("new", f) >= 0;
  return std::fclose(f) == 0 && ok;
}
bool Replace(const std::string& p, OutputError* e) { return ReplaceFileContent(p, "new", 3, e); }
bool WriteWhole(const std::string& p, OutputError* e) {
  NewWholeFile f;
  return f.Open(p, e) && std::fputs("new", f.get()) >= 0 && f.Commit(e);
}
bool OpenWhole(const std::string& p, OutputError* e) {
  NewWholeFile f;
  return f.Open(p, e);
}
bool Read(const std::string& p, OutputError* e) {
  std::FILE* f = OpenForReading(p, e);
  if (!f) return false;
  char text[8] = {};
  const bool ok = std::fread(text, 1, sizeof text, f) == 3 && std::string(text) == "old";
  return std::fclose(f) == 0 && ok;
}
bool Update(const std::string& p, OutputError* e) {
  std::FILE* f = OpenForUpdate(p, e);
  if (!f) return false;
  const bool ok = std::fputs("n", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

TEST_F(OutputFileTest, NoWriteGoesThroughALinkOrOverAnExistingEntry) {
  using Write = std::function<bool(const std::string&, OutputError*)>;
  const std::string longest(255, 'n');  // the longest name a folder holds
  struct Row {
    const char* what;
    Write write;
    const char* name;
    bool ok;
    int code;
    const char* after;  // the content of the name afterwards ("" when it is no regular file)
  } rows[] = {
      {"create", WriteNew, "fresh", true, 0, "new"},
      {"create", WriteNew, "plain", false, EEXIST, "old"},
      {"create", WriteNew, "link", false, EEXIST, "precious"},
      {"create", WriteNew, "dangling", false, EEXIST, ""},
      {"create", WriteNew, "folder", false, EEXIST, ""},
      {"whole", WriteWhole, "fresh", true, 0, "new"},
      {"whole", WriteWhole, "plain", false, EEXIST, "old"},
      {"whole", WriteWhole, "link", false, EEXIST, "precious"},
      {"whole", WriteWhole, "dangling", false, EEXIST, ""},
      {"whole", WriteWhole, "folder", false, EEXIST, ""},
      {"whole", WriteWhole, longest.c_str(), true, 0, "new"},
      {"whole", WriteWhole, "missing/fresh", false, ENOENT, ""},
      {"append", Append, "fresh", true, 0, "new"},
      {"append", Append, "plain", true, 0, "oldnew"},
      {"append", Append, "link", false, ELOOP, "precious"},
      {"append", Append, "dangling", false, ELOOP, ""},
      {"replace", Replace, "fresh", true, 0, "new"},
      {"replace", Replace, "plain", true, 0, "new"},
      {"replace", Replace, "link", false, ELOOP, "precious"},
      {"replace", Replace, "dangling", false, ELOOP, ""},
      {"replace", Replace, "folder", false, EINVAL, ""},
      {"replace", Replace, longest.c_str(), true, 0, "new"},
      {"update", Update, "plain", true, 0, "nld"},
      {"update", Update, "link", false, ELOOP, "precious"},
      {"update", Update, "dangling", false, ELOOP, ""},
      {"update", Update, "folder", false, EISDIR, ""},
      {"read", Read, "plain", true, 0, "old"},
      {"read", Read, "link", false, ELOOP, "precious"},
      {"read", Read, "dangling", false, ELOOP, ""},
      {"read", Read, "folder", false, EINVAL, ""},
      {"read", Read, "fresh", false, ENOENT, ""},
      {"open whole", OpenWhole, "plain", false, EEXIST, "old"},  // refused at once, not at the move
  };
  for (const Row& r : rows) {
    SetUp();  // a fresh folder for each row
    SCOPED_TRACE(std::string(r.what) + " " + r.name);
    const size_t before = Entries();
    const fs::path p = dir / r.name;
    const bool existed = NameTaken(p.string());
    OutputError e;
    EXPECT_EQ(r.write(p.string(), &e), r.ok);
    EXPECT_EQ(e.code, r.code);
    if (!r.ok) {
      EXPECT_NE(e.text.find(p.string()), std::string::npos) << e.text;
    }
    if (*r.after) {
      EXPECT_EQ(Get(p), r.after);
    }
    EXPECT_EQ(Get(dir / "target"), "precious");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(Entries(), before + (r.ok && !existed ? 1 : 0));
  }
  OutputError e;
  EXPECT_TRUE(support::FifoLeftUnread(
      (dir / "fifo").string(), [&] { EXPECT_EQ(OpenForReading((dir / "fifo").string(), &e), nullptr); }));
  EXPECT_EQ(e.code, EINVAL);
  EXPECT_EQ(OutputErrorText("/d/f", ELOOP), "Файл не записан: /d/f — символическая ссылка");
  EXPECT_EQ(OutputErrorText("/d/f", EEXIST), "Файл не записан: /d/f — такое имя уже занято");
  EXPECT_EQ(OutputErrorText("/d/f", EINVAL), "Файл не записан: /d/f — это не обычный файл");
}

// A drive that lacks some of the calls moves are made of: each call given an errno fails with it, the
// others are the system's. Record locks stand for flock where NFS emulates it so.
struct Drive {
  int renameNoReplace = 0;
  int link = 0;
  int rename = 0;
  bool recordLocks = false;
  int failingFrom = 1;  // the no-replace rename fails from this call on
  int lock = 0;         // every lock fails with it: a drive without locks
};

class DriveCalls {
 public:
  explicit DriveCalls(const Drive& d) {
    drive = d;
    calls = 0;
    saved_ = detail::SetFileSystemCalls({RenameNoReplace, Link, Rename,
                                         d.lock          ? NoLock
                                         : d.recordLocks ? RecordLock
                                                         : Flock});
  }
  ~DriveCalls() { detail::SetFileSystemCalls(saved_); }
  DriveCalls(const DriveCalls&) = delete;
  DriveCalls& operator=(const DriveCalls&) = delete;

 private:
  static int Fails(int code) {
    errno = code;
    return -1;
  }
  static int RenameNoReplace(const char* from, const char* to) {
    return drive.renameNoReplace && ++calls >= drive.failingFrom
               ? Fails(drive.renameNoReplace)
               : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  }
  static int Link(const char* from, const char* to) {
    return drive.link ? Fails(drive.link) : ::link(from, to);
  }
  static int Rename(const char* from, const char* to) {
    return drive.rename ? Fails(drive.rename) : ::rename(from, to);
  }
  static int Flock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }
  static int NoLock(int) { return Fails(drive.lock); }
  // A write lock on the whole file, as NFS takes for flock: refused (EBADF) on a file open for reading.
  static int RecordLock(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &whole);
  }
  static inline Drive drive;
  static inline int calls = 0;
  detail::FileSystemCalls saved_{};
};

// A new whole file whose name another writer takes while it is written.
bool WriteWholeTakenMeanwhile(const std::string& p, OutputError* e) {
  NewWholeFile f;
  if (!f.Open(p, e)) return false;
  std::fputs("new", f.get());
  std::ofstream(p, std::ios::binary) << "old";
  return f.Commit(e);
}
// A replacement whose name becomes a link to "target" while it is written.
bool ReplaceLinkedMeanwhile(const std::string& p, OutputError* e) {
  ReplacingFile f;
  if (!f.Open(p, e)) return false;
  std::fputs("new", f.get());
  fs::remove(p);
  fs::create_symlink(fs::path(p).parent_path() / "target", p);
  return f.Commit(e);
}
// A created file that takes a free name beside a taken one ("сохранить").
bool WriteToFreeName(const std::string& p, OutputError* e) {
  ReplacingFile f;
  if (!f.Open(p + ".part", e)) return false;
  std::fputs("new", f.get());
  return f.CommitToFreeName(p, e) == p;
}

TEST_F(OutputFileTest, FilesArriveWholeOnDrivesWithoutNoReplaceRenameOrLinks) {
  using Write = std::function<bool(const std::string&, OutputError*)>;
  const Drive ext4{}, exfatFuse{EINVAL, EPERM}, fuse{EINVAL, ENOSYS}, noSyscall{ENOSYS, EOPNOTSUPP},
      noFlag{EOPNOTSUPP, ENOSYS}, otherMount{EINVAL, EXDEV}, linksOnly{EINVAL, 0};
  struct Row {
    const char* what;
    Drive drive;
    Write write;
    const char* name;
    bool ok;
    int code;
    const char* after;  // the content of the name afterwards
  } rows[] = {
      {"exFAT over FUSE", exfatFuse, WriteWhole, "fresh", true, 0, "new"},
      {"exFAT over FUSE", exfatFuse, WriteWhole, "plain", false, EEXIST, "old"},
      {"exFAT over FUSE", exfatFuse, WriteWholeTakenMeanwhile, "fresh", false, EEXIST, "old"},
      {"exFAT over FUSE", exfatFuse, WriteToFreeName, "fresh", true, 0, "new"},
      {"exFAT over FUSE", exfatFuse, Replace, "plain", true, 0, "new"},
      {"FUSE without links", fuse, WriteWhole, "fresh", true, 0, "new"},
      {"no renameat2", noSyscall, WriteWhole, "fresh", true, 0, "new"},
      {"no renameat2", noSyscall, WriteWholeTakenMeanwhile, "fresh", false, EEXIST, "old"},
      {"no flag", noFlag, WriteWhole, "fresh", true, 0, "new"},
      {"link leaves the mount", otherMount, WriteWhole, "fresh", true, 0, "new"},
      {"links only", linksOnly, WriteWhole, "fresh", true, 0, "new"},
      {"links only", linksOnly, WriteWholeTakenMeanwhile, "fresh", false, EEXIST, "old"},
      // Failures of the move itself are reported, never taken for a drive without the call.
      {"rename fails", Drive{EIO}, WriteWhole, "fresh", false, EIO, ""},
      {"link fails", Drive{EINVAL, EIO}, WriteWhole, "fresh", false, EIO, ""},
      {"checked rename fails", Drive{EINVAL, EPERM, EIO}, WriteWhole, "fresh", false, EIO, ""},
      {"final move fails", Drive{0, 0, EIO}, Replace, "plain", false, EIO, "old"},
      {"final move fails", Drive{0, 0, ENOSPC}, Replace, "fresh", false, ENOSPC, ""},
      {"rename refused", Drive{EPERM}, WriteWhole, "fresh", false, EPERM, ""},
      {"rename fails", Drive{EIO}, WriteToFreeName, "fresh", false, EIO, ""},
      {"no locks", Drive{0, 0, 0, false, 1, ENOLCK}, WriteWhole, "fresh", true, 0, "new"},
      {"ext4", ext4, ReplaceLinkedMeanwhile, "plain", false, ELOOP, "precious"},
  };
  for (const Row& r : rows) {
    SetUp();
    SCOPED_TRACE(std::string(r.what) + " " + r.name);
    const size_t before = Entries();
    const fs::path p = dir / r.name;
    const bool existed = NameTaken(p.string());
    OutputError e;
    {
      const DriveCalls drive(r.drive);
      EXPECT_EQ(r.write(p.string(), &e), r.ok) << e.text;
    }
    EXPECT_EQ(e.code, r.code);
    if (!r.ok) {
      EXPECT_NE(e.text.find(p.string()), std::string::npos) << e.text;
    }
    if (*r.after) {
      EXPECT_EQ(Get(p), r.after);
    } else {
      EXPECT_FALSE(NameTaken(p.string()));
    }
    EXPECT_EQ(Get(dir / "target"), "precious");
    // Nothing but the written file is left: no temporary, no second name.
    EXPECT_EQ(Entries(), before + (NameTaken(p.string()) && !existed ? 1 : 0));
  }
  // The link planted at a replaced name (the last row) is kept as a link.
  EXPECT_TRUE(fs::is_symlink(dir / "plain"));

  // The files of one export go into place together: when any of them cannot, none is left.
  struct Together {
    const char* what;
    Drive drive;
    const char* taken;  // a name taken while the files are written
    int code;
  };
  for (const Together& t : {Together{"ext4", ext4, "", 0}, Together{"exFAT over FUSE", exfatFuse, "", 0},
                            Together{"a name taken meanwhile", ext4, "second", EEXIST},
                            Together{"the second move fails", Drive{EIO, 0, 0, false, 2}, "", EIO}}) {
    SCOPED_TRACE(t.what);
    SetUp();
    const size_t before = Entries();
    NewWholeFile first, second;
    ASSERT_TRUE(first.Open((dir / "first").string()));
    ASSERT_TRUE(second.Open((dir / "second").string()));
    std::fputs("1", first.get());
    std::fputs("2", second.get());
    if (*t.taken) Put(dir / t.taken, "old");
    OutputError e;
    {
      const DriveCalls drive(t.drive);
      EXPECT_EQ(CommitTogether({&first, &second}, &e), t.code == 0) << e.text;
    }
    EXPECT_EQ(e.code, t.code);
    if (t.code == 0) {
      EXPECT_EQ(Get(dir / "first"), "1");
      EXPECT_EQ(Get(dir / "second"), "2");
    } else {
      EXPECT_FALSE(NameTaken((dir / "first").string()));
      EXPECT_NE(e.text.find((dir / "second").string()), std::string::npos) << e.text;
    }
    if (*t.taken) {
      EXPECT_EQ(Get(dir / t.taken), "old");
    }
    EXPECT_EQ(Entries(), before + (t.code == 0 ? 2 : *t.taken ? 1 : 0));
  }
}

// Every finished file of an export stays open until all go into place: an export of more files than a
// low soft limit allows still arrives whole once the limit is raised to the hard one.
TEST_F(OutputFileTest, AnExportOfManyFilesOutgrowsTheSoftLimitOnOpenFiles) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  constexpr size_t kFiles = 120;
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 2 * kFiles) GTEST_SKIP() << "hard limit too low";
  rlimit low = saved;
  low.rlim_cur = kFiles / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const bool raised = RaiseOpenFileLimit();
  const size_t before = Entries();
  bool opened = true, committed = false;
  {
    std::vector<std::unique_ptr<NewWholeFile>> files;
    std::vector<NewWholeFile*> all;
    for (size_t i = 0; i < kFiles && opened; ++i) {
      files.push_back(std::make_unique<NewWholeFile>());
      opened = files.back()->Open((dir / ("part" + std::to_string(i))).string()) &&
               std::fputs("x", files.back()->get()) >= 0 && files.back()->Finish();
      all.push_back(files.back().get());
    }
    if (opened) committed = CommitTogether(all);
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(raised);
  EXPECT_TRUE(opened && committed);
  EXPECT_EQ(Entries(), before + (committed ? kFiles : 0));
}

TEST_F(OutputFileTest, FoldersBesideTheDataAreMadeOrRefused) {
  const uid_t me = ::geteuid();
  struct Row {
    const char* name;
    uid_t user;
    FolderRefusal why;
    const char* text;
  } rows[] = {
      {"made", me, FolderRefusal::None, ""},
      {"folder", me, FolderRefusal::None, ""},
      {"link", me, FolderRefusal::Link, " — символическая ссылка; файлы в неё не пишутся"},
      {"dangling", me, FolderRefusal::Link, " — символическая ссылка; файлы в неё не пишутся"},
      {"plain", me, FolderRefusal::NotFolder, " — не папка; файлы в неё не пишутся"},
      {"folder", me + 1, FolderRefusal::OtherUser,
       " принадлежит другому пользователю; файлы в неё не пишутся"},
      {"missing/made", me, FolderRefusal::None, ""},  // cannot be made: the files written there tell
  };
  for (const Row& r : rows) {
    const std::string p = (dir / r.name).string();
    EXPECT_EQ(PrepareOutputFolder(p, r.user), r.why) << r.name;
    EXPECT_EQ(FolderRefusalText("Папка", p, r.why), *r.text ? "Папка " + p + r.text : "") << r.name;
  }
  EXPECT_TRUE(fs::is_directory(dir / "made"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  // Asked for, the reason a folder could not be made is told rather than that of its first file.
  for (const auto& [name, code] : {std::pair{"missing/made", ENOENT}, std::pair{"plain/made", ENOTDIR}}) {
    const std::string p = (dir / name).string();
    int why = 0;
    EXPECT_EQ(PrepareOutputFolder(p, &why), FolderRefusal::NotMade) << name;
    EXPECT_EQ(why, code) << name;
    EXPECT_EQ(FolderRefusalText("Папка", p, FolderRefusal::NotMade, why),
              "Папка " + p + " не создана (" + std::strerror(code) + ")");
  }
  EXPECT_EQ(PrepareOutputFolder((dir / "folder").string()), FolderRefusal::None);
}

TEST_F(OutputFileTest, FreeNameCountsEveryEntryAsTaken) {
  EXPECT_EQ(FreeName((dir / "fresh").string()), (dir / "fresh").string());
  fs::create_symlink(dir / "nowhere2", dir / "dangling_2");
  Put(dir / "dangling_3", "");
  EXPECT_EQ(FreeName((dir / "dangling").string()), (dir / "dangling_4").string());
  EXPECT_EQ(FreeName((dir / "folder").string()), (dir / "folder_2").string());
  EXPECT_TRUE(NameTaken((dir / "dangling").string()));
  EXPECT_FALSE(NameTaken((dir / "nowhere").string()));
}

TEST_F(OutputFileTest, AReplacementKeepsPermissionsAndAnAbandonedOneLeavesTheFile) {
  ::chmod((dir / "plain").c_str(), 0640);
  ASSERT_TRUE(ReplaceFileContent((dir / "plain").string(), "x", 1));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "plain").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  const size_t before = Entries();
  {
    ReplacingFile out;
    ASSERT_TRUE(out.Open((dir / "plain").string()));
    std::fputs("half", out.get());
    EXPECT_EQ(Entries(), before + 1);
    // The temporary is hidden from every reader of the folder, whatever the file's name.
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name != "plain" && !fs::is_symlink(e.path()) && !fs::is_directory(e.path()) && name != "target") {
        EXPECT_TRUE(IsOutputTemporaryName(name)) << name;
      }
    }
  }
  EXPECT_EQ(Get(dir / "plain"), "x");
  EXPECT_EQ(Entries(), before);
}

TEST_F(OutputFileTest, AKilledWritersTemporaryGoesWithTheNextWriteAndALiveOneStays) {
  using Write = std::function<bool(const std::string&, OutputError*)>;
  for (const auto& [what, write] :
       {std::pair<const char*, Write>{"whole", WriteWhole}, {"replace", Replace}}) {
    SCOPED_TRACE(what);
    SetUp();
    Put(dir / ".qtmpKilled", "half of a file");  // left by a writer that was killed
    Put(dir / ".qtmpHolder", "being written");  // a live writer in another process holds it
    const int holder = ::open((dir / ".qtmpHolder").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    fs::create_symlink(dir / "target", dir / ".qtmpALink0");
    fs::create_directory(dir / ".qtmpFolder");
    Put(dir / ".qtmpLonger1", "not one of ours");
    NewWholeFile live;  // a writer of this process, still writing
    ASSERT_TRUE(live.Open((dir / "live").string()));
    std::fputs("live", live.get());

    OutputError e;
    EXPECT_TRUE(support::FifoLeftUnread((dir / ".qtmpAFifo0").string(),
                                        [&] { EXPECT_TRUE(write((dir / "out").string(), &e)) << e.text; }));
    EXPECT_FALSE(fs::exists(dir / ".qtmpKilled"));
    for (const char* kept : {".qtmpHolder", ".qtmpAFifo0", ".qtmpALink0", ".qtmpFolder", ".qtmpLonger1"})
      EXPECT_TRUE(fs::exists(fs::symlink_status(dir / kept))) << kept;
    EXPECT_EQ(Get(dir / "target"), "precious");
    EXPECT_EQ(Get(dir / "out"), "new");
    EXPECT_TRUE(live.Commit(&e)) << e.text;
    EXPECT_EQ(Get(dir / "live"), "live");
    ::close(holder);
    // Unlocked now, it goes with the next write in the folder; nothing else of the writers is left.
    const size_t before = Entries();
    EXPECT_TRUE(write((dir / "out2").string(), &e)) << e.text;
    EXPECT_FALSE(fs::exists(dir / ".qtmpHolder"));
    EXPECT_EQ(Entries(), before);
  }
  // Where flock is emulated by record locks (NFS), which only a descriptor open for writing takes, the
  // sweep still removes a killed writer's temporary and keeps this process's live one.
  for (const auto& [what, write] :
       {std::pair<const char*, Write>{"whole", WriteWhole}, {"replace", Replace}}) {
    SCOPED_TRACE(std::string(what) + " over NFS");
    SetUp();
    const DriveCalls nfs(Drive{0, 0, 0, true});
    Put(dir / ".qtmpKilled", "half of a file");
    NewWholeFile live;
    ASSERT_TRUE(live.Open((dir / "live").string()));
    std::fputs("live", live.get());
    OutputError e;
    EXPECT_TRUE(write((dir / "out").string(), &e)) << e.text;
    EXPECT_FALSE(fs::exists(dir / ".qtmpKilled"));
    EXPECT_TRUE(live.Commit(&e)) << e.text;
    EXPECT_EQ(Get(dir / "live"), "live");
  }
  SetUp();
  // A write refused for a taken name sweeps the folder first: a killed writer's leftovers never stay.
  Put(dir / ".qtmpKilled", "half of a file");
  EXPECT_FALSE(WriteWhole((dir / "plain").string(), nullptr));
  EXPECT_FALSE(fs::exists(dir / ".qtmpKilled"));
  // A name taken while a new whole file is written is not replaced: the write is refused, nothing left.
  NewWholeFile late;
  ASSERT_TRUE(late.Open((dir / "late").string()));
  std::fputs("new", late.get());
  const size_t before = Entries();
  Put(dir / "late", "old");
  OutputError e;
  EXPECT_FALSE(late.Commit(&e));
  EXPECT_EQ(e.code, EEXIST);
  EXPECT_FALSE(late.InPlace());
  EXPECT_EQ(Get(dir / "late"), "old");
  EXPECT_EQ(Entries(), before);
}

TEST(TextLineTest, NamesFromDataBecomeOneLineOfUtf8) {
  struct Row {
    std::string field;  // Windows-1251
    std::string line;
  } rows[] = {
      {"Z", "Z"},
      {"\xCA\xE0\xED\xE0\xEB", "Канал"},
      {"Z\nrm -rf ~/x", "Z rm -rf ~/x"},
      {std::string("\t\r\x7F"
                   "a\x1B",
                   5),
       "   a "},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(FieldToTextLine(r.field.data(), r.field.size()), r.line);
  }
  EXPECT_EQ(WithoutControlCharacters("a\xC2\x85z\xC2\xA0"), "a z\xC2\xA0");
}

}  // namespace
}  // namespace platform
