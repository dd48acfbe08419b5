// Data files are opened only when they are regular files, and the
// temporaries a killed save or download left are recognised by their mark
// only, and removed only once their writer is gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "RegularFile.h"

namespace {

namespace fs = std::filesystem;

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "nvregXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Make(const std::string& name, const std::string& text = "x") {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }
  std::string dir;
};

}  // namespace

// Nobody writes to the pipe: an open that waited for a writer would hang.
TEST_F(ScratchDir, OnlyRegularFilesOpen) {
  const std::string file = Make("plain.dat", "abc");
  ASSERT_EQ(mkfifo((dir + "/pipe.dat").c_str(), 0644), 0);
  fs::create_directory(dir + "/folder.dat");
  fs::create_symlink(file, dir + "/link.dat");

  std::FILE* f = OpenRegularFile(file);
  ASSERT_NE(f, nullptr);
  char text[4] = {};
  EXPECT_EQ(std::fread(text, 1, 3, f), 3u);
  EXPECT_STREQ(text, "abc");
  std::fclose(f);
  f = OpenRegularFile(dir + "/link.dat");  // a link to a regular file is one
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(RegularFileSize(file), 3);

  struct Refused {
    const char* name;
    int error;
  } refused[] = {{"pipe.dat", EINVAL}, {"folder.dat", EISDIR}, {"missing.dat", ENOENT}};
  for (const Refused& r : refused) {
    errno = 0;
    EXPECT_EQ(OpenRegularFile(dir + "/" + r.name), nullptr) << r.name;
    EXPECT_EQ(errno, r.error) << r.name;
    EXPECT_EQ(OpenRegularFileDescriptor(dir + "/" + r.name), -1) << r.name;
    EXPECT_EQ(RegularFileSize(dir + "/" + r.name), -1) << r.name;
  }
}

// Only the program's own mark goes; every other name may be one a person
// chose, whatever its letters, and stays.
TEST_F(ScratchDir, LeftTemporariesGoAndNothingElse) {
  const std::string target = Make("cometes2.dat");
  const std::string ini = Make("nuvarine.ini");
  for (const char* name : {"cometes2.dat.part-a1B2c3", "cometes2.dat.part-ZZZZZZ", "cometes2.dat.part-abcdef",
                           "nuvarine.ini.part-Xy12Ab", "nuvarine.ini.part-000000"})
    Make(name);
  // A person's names, look-alikes of other files, and things that are not files.
  const std::set<std::string> kept = {
      "cometes2.dat",           "nuvarine.ini",          "nuvarine.ini.Backup",       "nuvarine.ini.old123",
      "nuvarine.ini.2026v1",    "nuvarine.ini.Xy12Ab",   "nuvarine.ini.backup",       "nuvarine.ini.bak",
      "nuvarine.ini.part-",     "nuvarine.ini.part-1234567", "nuvarine.ini.part-12 456", "nuvarine.ini.Part-123456",
      "cometes2.dat.part-a1B2c", "cometes2.dat.part-a1-2c3", "cometes.dat.part-a1B2c3", "xcometes2.dat.part-a1B2c3",
      "asteroides.dat.part-a1B2c3", "nuvarine.ini.part-Folder", "nuvarine.ini.part-Link12", "nuvarine.ini.part-Pipe12"};
  for (const std::string& name : kept)
    if (!fs::exists(dir + "/" + name)) Make(name);
  fs::remove(dir + "/nuvarine.ini.part-Folder");
  fs::create_directory(dir + "/nuvarine.ini.part-Folder");
  fs::remove(dir + "/nuvarine.ini.part-Link12");
  fs::create_symlink(target, dir + "/nuvarine.ini.part-Link12");
  fs::remove(dir + "/nuvarine.ini.part-Pipe12");
  ASSERT_EQ(mkfifo((dir + "/nuvarine.ini.part-Pipe12").c_str(), 0644), 0);

  EXPECT_EQ(RemoveLeftTemporaries(target), 3);
  EXPECT_EQ(RemoveLeftTemporaries(ini), 2);
  EXPECT_EQ(Names(), kept);
  EXPECT_TRUE(fs::exists(target)) << "a link's target stays";
  EXPECT_EQ(RemoveLeftTemporaries(dir + "/missing/x.dat"), 0);
}

// A temporary is made under the mark, private, and stays for as long as its
// writer holds it, whoever runs the clean-up: here another process, as a
// second copy of the program starting while the first saves.
TEST_F(ScratchDir, TemporariesOfAWriterAtWorkStay) {
  const std::string target = Make("oculaires.ini", "old");
  std::string path;
  int lock = -1;
  const int fd = CreateMarkedTemporary(target, path, lock);
  ASSERT_GE(fd, 0);
  ASSERT_GE(lock, 0);
  const std::string name = fs::path(path).filename().string();
  ASSERT_EQ(name.size(), std::string("oculaires.ini.part-").size() + 6) << name;
  EXPECT_EQ(name.compare(0, 19, "oculaires.ini.part-"), 0) << name;
  struct stat st{};
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(::fcntl(lock, F_GETFD) & FD_CLOEXEC);

  // The clean-up of another process, with the writer's descriptors as they are.
  auto cleanUpElsewhere = [&] {
    const pid_t child = ::fork();
    if (child == 0) _exit(RemoveLeftTemporaries(target));
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(cleanUpElsewhere(), 0);
  EXPECT_EQ(RemoveLeftTemporaries(target), 0) << "nor by this process's own clean-up";
  ASSERT_EQ(::write(fd, "new", 3), 3);
  EXPECT_EQ(::close(fd), 0);  // written and closed, not yet renamed: still at work
  EXPECT_EQ(cleanUpElsewhere(), 0);
  EXPECT_TRUE(fs::exists(path));
  ::close(lock);  // the writer is gone without renaming it
  EXPECT_EQ(cleanUpElsewhere(), 1);
  EXPECT_EQ(Names(), std::set<std::string>{"oculaires.ini"});

  // Made where nothing can be made: no file, no descriptor, a reason.
  errno = 0;
  EXPECT_EQ(CreateMarkedTemporary(dir + "/missing/x.ini", path, lock), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(lock, -1);
}

// A save through links follows exactly as many as the system does when it
// opens the name (Linux: 40), so a file the program reads through a chain
// of links is saved there too, and one it cannot read is not.
TEST_F(ScratchDir, ASaveFollowsTheLinksTheSystemFollows) {
  const std::string file = Make("settings.ini", "[GPS]\r\n");
  std::string previous = "settings.ini";
  for (int links = 1; links <= 42; ++links) {
    const std::string name = "link" + std::to_string(links);
    ASSERT_EQ(::symlink(previous.c_str(), (dir + "/" + name).c_str()), 0);
    previous = name;
  }
  for (int links : {1, 39, 40, 41, 42}) {
    SCOPED_TRACE(links);
    const std::string path = dir + "/link" + std::to_string(links);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool opens = fd >= 0;
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(opens, links <= 40) << "the system's own bound";
    std::string target, problem;
    EXPECT_EQ(ResolveSaveTarget(path, target, problem), opens) << problem;
    if (opens) {
      EXPECT_EQ(target, fs::canonical(file).string());
    } else {
      EXPECT_NE(problem.find("a chain of links too long to follow"), std::string::npos) << problem;
    }
  }
}

// A folder whose files' names are not known in advance (the pictures a
// person places) is cleaned whole: every name of the mark, whatever it
// follows, once its writer is gone; still no other name, and nothing that
// is not a regular file.
TEST_F(ScratchDir, LeftTemporariesOfAWholeFolderGoAndNothingElse) {
  for (const char* name : {"m42.jpg.part-a1B2c3", "Crab Nebula.jpeg.part-ZZ9zz9", "CP.ini.part-000000",
                           "m1.jpg.part-abc123.part-Q1w2E3"})
    Make(name);
  const std::string person = Make("notes.txt", "a person's notes");
  std::set<std::string> kept = {"notes.txt",           "m1.jpg",          "m1.jpg.part",
                                "notes.part-abc",      ".part-abcdef",    "m1.jpg.part-1234567",
                                "m1.jpg.part-12 456",  "m1.jpg.Part-123456", "m1.jpg.part-abc12",
                                "m1.jpg.part-abc123~"};
  for (const std::string& name : kept)
    if (!fs::exists(dir + "/" + name)) Make(name);
  fs::create_directory(dir + "/folder.jpg.part-abcdef");
  fs::create_symlink(person, dir + "/link.jpg.part-abcdef");
  fs::create_symlink(dir + "/gone", dir + "/dangling.jpg.part-abcdef");
  ASSERT_EQ(mkfifo((dir + "/pipe.jpg.part-abcdef").c_str(), 0644), 0);
  kept.insert({"folder.jpg.part-abcdef", "link.jpg.part-abcdef", "dangling.jpg.part-abcdef", "pipe.jpg.part-abcdef"});
  // One of a writer at work, in this folder as a copy makes it.
  std::string working;
  int lock = -1;
  const int fd = CreateMarkedTemporary(dir + "/m45.jpg", working, lock);
  ASSERT_GE(fd, 0);
  ASSERT_GE(lock, 0);
  ::close(fd);
  kept.insert(fs::path(working).filename().string());

  EXPECT_EQ(RemoveLeftTemporariesIn(dir), 4);
  EXPECT_EQ(Names(), kept);
  std::ifstream notes(person);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "a person's notes");
  ::close(lock);  // that writer gone without naming it
  EXPECT_EQ(RemoveLeftTemporariesIn(dir), 1);
  kept.erase(fs::path(working).filename().string());
  EXPECT_EQ(Names(), kept);
  EXPECT_EQ(RemoveLeftTemporariesIn(dir + "/missing"), 0);
  EXPECT_EQ(RemoveLeftTemporariesIn(""), 0);
}

// A finished temporary takes its name only where nothing has it: a file, a
// link (to a person's file, or to nothing), a folder planted there stays as
// it was. And the name goes to the file written, even when the temporary's
// own name was swapped for a link to a person's file meanwhile.
TEST_F(ScratchDir, ATemporaryIsNamedWithoutReplacingAnything) {
  const std::string person = Make("person.txt", "a person's file");
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Taken {
    const char* what;
    std::function<void(const std::string&)> plant;
  } taken[] = {
      {"a file", [&](const std::string& at) { std::ofstream(at) << "kept"; }},
      {"a link to a person's file", [&](const std::string& at) { fs::create_symlink(person, at); }},
      {"a link to nothing", [&](const std::string& at) { fs::create_symlink(dir + "/nothing", at); }},
      {"a folder", [&](const std::string& at) { fs::create_directory(at); }},
  };
  for (const Taken& t : taken) {
    SCOPED_TRACE(t.what);
    const std::string target = dir + "/m42.jpg";
    t.plant(target);
    const fs::file_status before = fs::symlink_status(target);
    std::string temporary;
    int lock = -1;
    const int fd = CreateMarkedTemporary(target, temporary, lock);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "picture", 7), 7);
    errno = 0;
    EXPECT_FALSE(NameTemporaryWithoutReplacing(fd, temporary, target));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(fs::symlink_status(target).type(), before.type());
    EXPECT_EQ(read(temporary), "picture") << "the temporary is the caller's to remove";
    EXPECT_EQ(read(person), "a person's file");
    EXPECT_FALSE(fs::exists(dir + "/nothing"));
    ::unlink(temporary.c_str());
    ::close(fd);
    ::close(lock);
    fs::remove(target);
  }

  // A free name; then one whose temporary was moved away and its name
  // given to a link; then one whose temporary is gone, a link in its place.
  enum class Swap { None, Moved, Removed };
  for (const Swap swap : {Swap::None, Swap::Moved, Swap::Removed}) {
    SCOPED_TRACE(static_cast<int>(swap));
    const std::string target = dir + "/m42.jpg";
    std::string temporary;
    int lock = -1;
    const int fd = CreateMarkedTemporary(target, temporary, lock);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "picture", 7), 7);
    if (swap == Swap::Moved) ASSERT_EQ(::rename(temporary.c_str(), (dir + "/moved").c_str()), 0);
    if (swap == Swap::Removed) ASSERT_EQ(::unlink(temporary.c_str()), 0);
    if (swap != Swap::None) fs::create_symlink(person, temporary);
    const bool named = NameTemporaryWithoutReplacing(fd, temporary, target);
    EXPECT_EQ(named, swap != Swap::Removed) << std::strerror(errno);
    if (named) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
      EXPECT_EQ(read(target), "picture");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "never the link";
    }
    EXPECT_EQ(read(person), "a person's file");
    // The temporary's own name is gone; a link planted in its place is only
    // a name in this folder, left to the clean-up's rules (links stay).
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(temporary)), swap != Swap::None);
    if (swap == Swap::None) EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    ::close(fd);
    ::close(lock);
    for (const std::string& path : {target, temporary, dir + "/moved"}) fs::remove(path);
  }
}

// A numbered series takes the first name nothing has, passing over every
// kind of thing at a name, and never replaces one.
TEST_F(ScratchDir, AFreeNumberedNameIsTakenWithoutReplacing) {
  auto nameOf = [&](int i) { return dir + "/Screenshot" + std::to_string(i) + ".bmp"; };
  Make("Screenshot0.bmp", "first");
  fs::create_symlink(dir + "/nothing", nameOf(1));
  fs::create_directory(nameOf(2));
  ASSERT_EQ(::mkfifo(nameOf(3).c_str(), 0600), 0);
  std::string temporary;
  int lock = -1;
  const int fd = CreateMarkedTemporary(nameOf(0), temporary, lock);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "picture", 7), 7);
  std::string name;
  ASSERT_TRUE(NameTemporaryFirstFree(fd, temporary, nameOf, 0, name)) << std::strerror(errno);
  EXPECT_EQ(name, nameOf(4));
  ::close(fd);
  ::close(lock);
  std::ifstream in(name, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "picture");
  std::ifstream first(nameOf(0), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "first");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(nameOf(1))));
  EXPECT_FALSE(fs::exists(dir + "/nothing"));
  EXPECT_TRUE(fs::is_directory(nameOf(2)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << "the temporary's name is gone";

  // The series' folder missing: the system's reason, nothing named.
  auto nowhere = [&](int i) { return dir + "/missing/shot" + std::to_string(i) + ".bmp"; };
  const int other = CreateMarkedTemporary(dir + "/x.bmp", temporary, lock);
  ASSERT_GE(other, 0);
  errno = 0;
  EXPECT_FALSE(NameTemporaryFirstFree(other, temporary, nowhere, 0, name));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(name.empty());
  ::unlink(temporary.c_str());
  ::close(other);
  ::close(lock);
}

// A movie's new file is made only where nothing has the name, with the
// mode of a newly made file; the umask is read, never changed.
TEST_F(ScratchDir, ANewFileReplacesNothing) {
  const std::string person = Make("person.avi", "mine");
  struct Taken {
    const char* what;
    std::function<void(const std::string&)> plant;
  };
  const Taken taken[] = {
      {"a file", [&](const std::string& at) { std::ofstream(at) << "old"; }},
      {"a link to a file", [&](const std::string& at) { fs::create_symlink(person, at); }},
      {"a link to nothing", [&](const std::string& at) { fs::create_symlink(dir + "/nothing", at); }},
      {"a folder", [&](const std::string& at) { fs::create_directory(at); }},
  };
  for (const Taken& t : taken) {
    SCOPED_TRACE(t.what);
    const std::string at = dir + "/video1.avi";
    t.plant(at);
    const fs::file_status before = fs::symlink_status(at);
    errno = 0;
    EXPECT_EQ(CreateNewRegularFile(at), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(fs::symlink_status(at).type(), before.type());
    EXPECT_FALSE(fs::exists(dir + "/nothing"));
    fs::remove_all(at);
  }
  std::ifstream in(person, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");

  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    const mode_t saved = ::umask(mask);
    const std::string at = dir + "/video2.avi";
    const int fd = CreateNewRegularFile(at);
    const unsigned told = NewFileMode();
    ::umask(saved);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    struct stat st{};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    EXPECT_EQ(told, 0666u & ~mask);
    ::close(fd);
    fs::remove(at);
  }
}
