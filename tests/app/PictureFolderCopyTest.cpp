// A placed picture is copied into the pictures folder (textures/CP) so that
// nothing planted there can steer it: a link at any name it may use is a
// taken name, never written through and never kept as the picture; a copy
// that fails says the system's reason and leaves nothing; one killed on its
// way leaves a working file that the next start removes, and nothing else.
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "RegularFile.h"
#include "ScenePictures.h"
#include "ViewTestSupport.h"

namespace {

using namespace viewtest;

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes of a picture larger than the copy's block, so that the copy and the
// comparison each take several.
std::string PictureBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// What a folder holds: each name with its kind, a link with where it leads.
std::map<std::string, std::string> Entries(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::directory_iterator(folder)) {
    const fs::file_status st = e.symlink_status();
    std::string kind = fs::is_symlink(st) ? "link to " + fs::read_symlink(e.path()).string()
                       : fs::is_regular_file(st) ? "file"
                       : fs::is_directory(st)    ? "folder"
                                                 : "other";
    entries[e.path().filename().string()] = kind;
  }
  return entries;
}

bool IsRegularFile(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The English words the copy gives for an error, as it says them.
std::string Words(int error) {
  std::string text = ::strerrordesc_np(error);
  text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// This process obeys the permissions of files as any user does, the
// superuser's too: the capabilities that let it pass over them are dropped.
void DropPermissionOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) ::_exit(3);
  data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
  if (::syscall(SYS_capset, &header, data) != 0) ::_exit(3);
}

class PictureFolderCopies : public AppView {
 protected:
  void SetUp() override {
    AppView::SetUp();
    fs::create_directories(cp);
    fs::create_directories(home);
    WriteBytes(photo, picture);
    WriteBytes(personal, "a person's own file");
  }
  void TearDown() override {
    fs::permissions(cp, fs::perms::owner_all, fs::perm_options::add);
    AppView::TearDown();
  }

  // The copy run in a child process that `prepare` sets up first (limits,
  // another user): whether it copied, and why not. The child ends by itself
  // or is ended by what `prepare` set up; `ended` says how.
  struct Outcome {
    bool copied = false;
    std::string name, problem;
    int status = 0;
  };
  Outcome CopyInAChild(const std::function<void()>& prepare, const fs::path& chosen, const std::string& name) {
    int channel[2];
    EXPECT_EQ(::pipe2(channel, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(channel[0]);
      ::prctl(PR_SET_DUMPABLE, 0);  // a child the limit ends leaves no core file
      prepare();
      std::string stored = name, problem;
      const bool copied = CopyPictureIntoFolder(folder.root.string(), chosen.string(), stored, nullptr, &problem);
      const std::string said = std::string(copied ? "1" : "0") + stored + "\n" + problem;
      (void)!::write(channel[1], said.data(), said.size());
      ::_exit(0);
    }
    ::close(channel[1]);
    std::string said;
    char block[256];
    ssize_t n;
    while ((n = ::read(channel[0], block, sizeof block)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) said.append(block, static_cast<size_t>(n));
    ::close(channel[0]);
    Outcome outcome;
    EXPECT_EQ(::waitpid(child, &outcome.status, 0), child);
    if (!said.empty()) {
      outcome.copied = said[0] == '1';
      const size_t line = said.find('\n');
      outcome.name = said.substr(1, line - 1);
      outcome.problem = said.substr(line + 1);
    }
    return outcome;
  }

  const fs::path cp = folder.root / "textures" / "CP";
  const fs::path home = folder.root / "home";
  const fs::path photo = home / "m42.jpg";
  const fs::path personal = home / "diary.txt";
  const std::string picture = PictureBytes(2 * 1024 * 1024 + 4321, 42);
};

// Whatever is planted at a name the copy may use, the picture is stored as
// a regular file of its own bytes under the first name that is free or
// holds this very picture as a regular file; a link is a taken name even
// when what it leads to holds the picture's bytes; nothing planted changes,
// and no file it leads to.
TEST_F(PictureFolderCopies, LinksAreTakenNamesAndNeverWrittenThrough) {
  std::string samePictureElsewhere = (home / "copy-of-m42.jpg").string();
  WriteBytes(samePictureElsewhere, picture);
  std::string otherOfTheSameSize = picture;
  otherOfTheSameSize.back() ^= 1;  // past the first block
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* stored;
    bool reused;  // the file already there is the stored one
  } cases[] = {
      {"a link at the working name of earlier versions to a person's file",
       [&] { fs::create_symlink(personal, cp / "m42.jpg.part"); }, "m42.jpg", false},
      {"a link at the picture's name to a person's file", [&] { fs::create_symlink(personal, cp / "m42.jpg"); },
       "m42-2.jpg", false},
      {"a link at the picture's name to a file of the picture's bytes",
       [&] { fs::create_symlink(samePictureElsewhere, cp / "m42.jpg"); }, "m42-2.jpg", false},
      {"a link at the picture's name to nothing", [&] { fs::create_symlink(home / "nothing.jpg", cp / "m42.jpg"); },
       "m42-2.jpg", false},
      {"a folder at the picture's name", [&] { fs::create_directory(cp / "m42.jpg"); }, "m42-2.jpg", false},
      {"another picture of the same size, and a link at the next name",
       [&] {
         WriteBytes(cp / "m42.jpg", otherOfTheSameSize);
         fs::create_symlink(personal, cp / "m42-2.jpg");
       },
       "m42-3.jpg", false},
      {"another picture, and this one kept before under the next name",
       [&] {
         WriteBytes(cp / "m42.jpg", otherOfTheSameSize);
         WriteBytes(cp / "m42-2.jpg", picture);
       },
       "m42-2.jpg", true},
      {"this one kept before under its own name", [&] { WriteBytes(cp / "m42.jpg", picture); }, "m42.jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(cp);
    fs::create_directories(cp);
    c.plant();
    const std::map<std::string, std::string> planted = Entries(cp);
    struct stat before{};
    ::lstat((cp / c.stored).c_str(), &before);

    std::string name = "m42.jpg", problem;
    ASSERT_TRUE(CopyPictureIntoFolder(folder.root.string(), photo.string(), name, nullptr, &problem)) << problem;
    EXPECT_EQ(name, c.stored);
    EXPECT_TRUE(IsRegularFile(cp / name));
    EXPECT_TRUE(FileBytes(cp / name) == picture) << "the picture's bytes";
    struct stat after{};
    ::lstat((cp / name).c_str(), &after);
    EXPECT_EQ(after.st_ino == before.st_ino, c.reused);
    EXPECT_EQ(after.st_mode & 0777, c.reused ? before.st_mode & 0777 : 0644u);
    // Everything planted as it was, and only the stored picture besides.
    std::map<std::string, std::string> expected = planted;
    expected[name] = "file";
    EXPECT_EQ(Entries(cp), expected);
    EXPECT_TRUE(FileBytes(personal) == "a person's own file") << "a person's file changed";
    EXPECT_TRUE(FileBytes(samePictureElsewhere) == picture);
    EXPECT_FALSE(fs::exists(home / "nothing.jpg"));
  }

  // The picture chosen in the pictures folder itself is kept as it is.
  std::string name = "m42.jpg";
  const fs::path kept = cp / "m42.jpg";
  ASSERT_TRUE(CopyPictureIntoFolder(folder.root.string(), kept.string(), name));
  EXPECT_EQ(name, "m42.jpg");
  EXPECT_TRUE(FileBytes(kept) == picture);
}

// A copy the system refuses says why in the system's words, and leaves the
// folder as it was: no picture, no working file. Each copy runs in a child
// so that a limit or another user holds for it alone.
TEST_F(PictureFolderCopies, AFailedCopySaysTheSystemsReasonAndLeavesNothing) {
  const fs::path pipe = home / "pipe.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  WriteBytes(cp / "m1.jpg", "another picture");
  const std::map<std::string, std::string> before = Entries(cp);
  struct Case {
    const char* what;
    std::function<void()> prepare;  // in the child
    fs::path chosen;
    std::string problem;
  } cases[] = {
      // A disk that fills during the copy: the file may grow no further than
      // a limit the child sets, past its first block (the system's answer is
      // the one a quota or a size limit gives).
      {"a disk that fills during the copy",
       [] {
         ::signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{1536 * 1024, 1536 * 1024};
         ::setrlimit(RLIMIT_FSIZE, &limit);
       },
       photo, Words(EFBIG)},
      // A folder without the right to write in it. The superuser (as tests
      // may run) writes anywhere: the child gives up that power first.
      {"a pictures folder that cannot be written", [] { DropPermissionOverride(); }, photo, Words(EACCES)},
      // Refused at once, without waiting for a writer to the pipe.
      {"a named pipe chosen", [] {}, pipe, "the chosen file is not a regular file"},
      {"a file gone", [] {}, home / "gone.jpg", "the chosen file cannot be read: " + Words(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool unwritable = c.problem == Words(EACCES);
    if (unwritable) fs::permissions(cp, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                    fs::perm_options::remove);
    const Outcome outcome = CopyInAChild(c.prepare, c.chosen, "m42.jpg");
    if (unwritable) fs::permissions(cp, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
    EXPECT_FALSE(outcome.copied);
    EXPECT_EQ(outcome.problem, c.problem);
    EXPECT_EQ(Entries(cp), before);
  }
  EXPECT_EQ(Words(EFBIG), "file too large");
}

// A copy killed on its way leaves its working file (the system ends the
// child here as the file passes a size limit, in the middle of the copy).
// The next start removes it, and only it: a link or a person's file of a
// look-alike name stays, and so does the file a link leads to.
TEST_F(PictureFolderCopies, AKilledCopysWorkingFileGoesAtTheNextStart) {
  const fs::path big = home / "big.jpg";
  WriteBytes(big, PictureBytes(4 * 1024 * 1024, 7));
  constexpr rlim_t kReached = 1536 * 1024;
  const Outcome outcome = CopyInAChild(
      [] {
        const rlimit limit{kReached, kReached};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      },
      big, "big.jpg");
  ASSERT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGXFSZ) << outcome.status;
  const std::map<std::string, std::string> left = Entries(cp);
  ASSERT_EQ(left.size(), 1u);
  const std::string working = left.begin()->first;
  EXPECT_EQ(working.rfind("big.jpg.part-", 0), 0u) << working;
  EXPECT_EQ(working.size(), std::string("big.jpg.part-").size() + 6) << working;
  EXPECT_TRUE(IsRegularFile(cp / working));
  EXPECT_EQ(fs::file_size(cp / working), kReached);

  // Names a person or another tool may have given, beside it.
  WriteBytes(cp / "m1.jpg", "a picture");
  WriteBytes(cp / "m1.jpg.part", "a person's file");
  WriteBytes(cp / "notes.part-abc", "a person's notes");
  fs::create_symlink(personal, cp / "m1.jpg.part-abc123");
  fs::create_directory(cp / "m2.jpg.part-abc123");
  std::map<std::string, std::string> kept = Entries(cp);
  kept.erase(working);

  SkyView view(folder.root);
  view.RemoveLeftTemporaryFiles();
  EXPECT_EQ(Entries(cp), kept);
  EXPECT_TRUE(FileBytes(personal) == "a person's own file") << "a person's file changed";
  EXPECT_EQ(FileBytes(cp / "m1.jpg.part"), "a person's file");
}

}  // namespace
