/*
 * Tests a settings store laid out like the registry and kept in one file at the path given to
 * SetRegistryStorePath, with keys and value names matched without case. A store path that is a
 * link or a folder is never replaced. A save goes through a marked temporary that
 * RemoveLeftTemporaries can clear. GetRegistryStoreProblem says why a store cannot be kept, and
 * with no HOME the store falls back to a private per-user folder under TMPDIR. Each test sets its
 * own path and ends with SetRegistryStorePath(""), so no test sees another's store. A last test
 * checks that a named CMutex has only one owner at a time.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Registry.h"
#include "RegularFile.h"
#include "Sync.h"

namespace {

// The process id keeps concurrent runs apart: "registry" in process 1234 gives TempDir +
// "/registry1234".
std::string TempPath(const char* name) {
  return std::string(::testing::TempDir()) + "/" + name + std::to_string(getpid());
}

}  // namespace

TEST(RegistryStore, KeysAndValuesSurviveAndMatchWithoutCase) {
  std::string path = TempPath("registry");
  // Removed first, so the open below starts from a store with no keys.
  std::remove(path.c_str());
  SetRegistryStorePath(path);
  CRegKey missing;
  // Opening an absent key reports ERROR_FILE_NOT_FOUND rather than making it; only Create makes
  // keys.
  EXPECT_EQ(missing.Open(HKEY_CURRENT_USER, "Software\\Nuvarine2"), ERROR_FILE_NOT_FOUND);

  CRegKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Nuvarine2"), ERROR_SUCCESS);
  EXPECT_EQ(key.SetStringValue("ChargementNuages", "2454000.5"), ERROR_SUCCESS);
  EXPECT_EQ(key.SetDWORDValue("Count", 42), ERROR_SUCCESS);

  CRegKey again;
  // The key path differs only in case from the one created, and value names below are looked up in
  // other cases too.
  ASSERT_EQ(again.Open(HKEY_CURRENT_USER, "software\\NUVARINE2"), ERROR_SUCCESS);
  std::string value;
  EXPECT_EQ(again.QueryStringValue("chargementnuages", value), ERROR_SUCCESS);
  EXPECT_EQ(value, "2454000.5");
  DWORD count = 0;
  EXPECT_EQ(again.QueryDWORDValue("Count", count), ERROR_SUCCESS);
  EXPECT_EQ(count, 42u);
  EXPECT_EQ(again.QueryStringValue("ActualisationPO", value), ERROR_FILE_NOT_FOUND);

  // A buffer too small gets a terminated prefix and the size it needs.
  char small[5];
  // On entry this is the buffer's room in characters, terminator included; on return it is the
  // size the value needs.
  unsigned long chars = sizeof(small);
  EXPECT_EQ(again.QueryStringValue("ChargementNuages", small, &chars), ERROR_MORE_DATA);
  EXPECT_STREQ(small, "2454");
  // "2454000.5" is 9 characters, so 5 slots take 4 of them plus the terminator, and 10 is the full
  // length with its terminator.
  EXPECT_EQ(chars, 10u);

  // A line break cannot split the stored line.
  EXPECT_EQ(key.SetStringValue("Text", "a\r\nb=c"), ERROR_SUCCESS);
  EXPECT_EQ(again.QueryStringValue("Text", value), ERROR_SUCCESS);
  // Each of the two break characters becomes a space, so "a\r\nb=c" reads back as "a  b=c", and
  // the '=' stays part of the value.
  EXPECT_EQ(value, "a  b=c");
  SetRegistryStorePath("");
  std::remove(path.c_str());
}

// A store that is there but cannot be read is never replaced, and a save
// leaves no temporary file behind.
TEST(RegistryStore, UnreadableStoreIsNeverReplaced) {
  const std::string folder = TempPath("unreadable");
  mkdir(folder.c_str(), 0700);
  const std::string path = folder + "/registry.ini", target = folder + "/elsewhere.txt";
  { std::ofstream(target) << "not the store\n"; }
  struct Case {
    const char* what;
    bool link;
  } cases[] = {{"a link", true}, {"a folder", false}};
  for (const Case& c : cases) {
    std::remove(path.c_str());
    ::rmdir(path.c_str());
    // Each case puts either a link to the other file or a folder where the store file should be.
    ASSERT_EQ(c.link ? ::symlink(target.c_str(), path.c_str()) : ::mkdir(path.c_str(), 0700), 0) << c.what;
    SetRegistryStorePath(path);
    CRegKey key;
    // Create refuses with ERROR_WRITE_FAULT instead of writing through the link or over the
    // folder.
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Nuvarine2"), ERROR_WRITE_FAULT) << c.what;
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << c.what;
    // lstat looks at the path itself, so a link is seen as a link and not as the file it points
    // to.
    EXPECT_EQ(c.link ? S_ISLNK(st.st_mode) : S_ISDIR(st.st_mode), true) << c.what;
    // And the start can say why nothing will be kept.
    const std::string problem = GetRegistryStoreProblem();
    // The problem text names the path and the kind of thing found there.
    EXPECT_NE(problem.find(path + " is not a file (" + c.what + ")"), std::string::npos) << problem;
  }
  std::ifstream in(target);
  std::stringstream text;
  text << in.rdbuf();
  // The link's target still holds its own text, so nothing was written through the link.
  EXPECT_EQ(text.str(), "not the store\n");
  ::rmdir(path.c_str());
  // A save writes the store alone, readable by its owner only.
  SetRegistryStorePath(path);
  CRegKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Nuvarine2"), ERROR_SUCCESS);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner's read and write bits are set: 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int entries = 0;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) entries += e->d_name[0] != '.';
    ::closedir(d);
  }
  // Names starting with a dot are not counted, which also drops "." and "..". Two entries means
  // the store and the other file, with no temporary left behind.
  EXPECT_EQ(entries, 2);  // the store and the other file
  SetRegistryStorePath("");
  std::remove(path.c_str());
  std::remove(target.c_str());
  ::rmdir(folder.c_str());
}

// The store is written beside itself under the program's own mark, the only
// name the start-up clean-up removes; a person's copy of it stays there.
TEST(RegistryStore, ASaveWritesUnderTheProgramsMark) {
  const std::string folder = TempPath("marked");
  ::mkdir(folder.c_str(), 0700);
  const std::string path = folder + "/registry.ini", backup = folder + "/registry.ini.Backup";
  { std::ofstream(backup) << "a person's copy\n"; }
  // Non-blocking, so the read loop below ends once the queued events are used up.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // IN_CREATE records every name the save makes in the folder, temporaries included.
  ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
  SetRegistryStorePath(path);
  CRegKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Nuvarine2"), ERROR_SUCCESS);
  std::vector<std::string> created;
  // The buffer is aligned so that each record can be read through an inotify_event pointer.
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len) created.emplace_back(event->name);
      // Each record is the fixed header followed by len bytes of name and padding.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  ::close(watch);
  ASSERT_FALSE(created.empty());
  for (const std::string& name : created) {
    // Each created name is "registry.ini.part-" followed by exactly six characters.
    EXPECT_EQ(name.size(), std::string("registry.ini.part-").size() + 6) << name;
    EXPECT_EQ(name.rfind("registry.ini.part-", 0), 0u) << name;
  }
  // After a completed save no marked temporary is left. The ".Backup" copy lacks the mark, so it
  // is neither counted nor removed.
  EXPECT_EQ(RemoveLeftTemporaries(path), 0);
  std::ifstream in(backup);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "a person's copy\n");
  SetRegistryStorePath("");
  std::remove(path.c_str());
  std::remove(backup.c_str());
  ::rmdir(folder.c_str());
}

// Why a store cannot be kept, told once at start: its folder cannot be made
// or written (a read-only home, a file where the folder should be), or the
// store cannot be read; none when it can be kept.
TEST(RegistryStore, AnUnusableStoreSaysWhy) {
  const std::string folder = TempPath("unusable");
  mkdir(folder.c_str(), 0700);
  const std::string blocker = folder + "/config";
  { std::ofstream(blocker) << "a file where a folder should be\n"; }
  // The path runs through a regular file, so its folders can never be made.
  const std::string inside = blocker + "/Nuvarine2/registry.ini";
  SetRegistryStorePath(inside);
  std::string problem = GetRegistryStoreProblem();
  EXPECT_NE(problem.find(inside + " cannot be reached ("), std::string::npos) << problem;
  CRegKey key;
  // With the folder out of reach, creating a key fails as well.
  EXPECT_NE(key.Create(HKEY_CURRENT_USER, "Software\\Nuvarine2"), ERROR_SUCCESS);

  const std::string missingFolder = folder + "/absent/registry.ini";
  SetRegistryStorePath(missingFolder);
  problem = GetRegistryStoreProblem();
  // The missing folder is named in the message, not the store file inside it.
  EXPECT_NE(problem.find("the folder " + folder + "/absent of the settings store cannot be written"), std::string::npos)
      << problem;

  const std::string store = folder + "/registry.ini";
  SetRegistryStorePath(store);
  // A usable path gives an empty problem, both before and after a save has made the file.
  EXPECT_EQ(GetRegistryStoreProblem(), "");
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Nuvarine2"), ERROR_SUCCESS);
  EXPECT_EQ(GetRegistryStoreProblem(), "");
  // The superuser ignores permission bits, so the two checks below would not fail for it.
  if (::geteuid() != 0) {  // permissions bind every user but the superuser
    ASSERT_EQ(::chmod(store.c_str(), 0), 0);
    problem = GetRegistryStoreProblem();
    EXPECT_NE(problem.find(store + " cannot be read ("), std::string::npos) << problem;
    ::chmod(store.c_str(), 0600);
    // 0500 leaves the folder readable and enterable but not writable. Each mode is restored before
    // cleanup so the files can be removed.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    problem = GetRegistryStoreProblem();
    EXPECT_NE(problem.find("the folder " + folder + " of the settings store cannot be written ("),
              std::string::npos)
        << problem;
    ::chmod(folder.c_str(), 0700);
  }
  SetRegistryStorePath("");
  std::remove(store.c_str());
  std::remove(blocker.c_str());
  ::rmdir(folder.c_str());
}

// With neither HOME nor XDG_CONFIG_HOME, the store goes to the private
// per-user folder in TMPDIR, and only when that folder is really private.
TEST(RegistryStore, WithoutHomeOnlyAPrivateFolderHoldsTheStore) {
  const char* saved[3] = {std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"), std::getenv("TMPDIR")};
  // The values are copied because setenv and unsetenv may invalidate pointers returned by getenv.
  const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
  const std::string temp = TempPath("tmpdir");
  mkdir(temp.c_str(), 0700);
  // The folder expected under TMPDIR ends in the user id: uid 1000 gives a name ending "-1000".
  const std::string folder = temp + "/nuvarine-" + std::to_string(getuid());
  const std::string victim = temp + "/victim";
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("TMPDIR", temp.c_str(), 1);
  struct Case {
    const char* what;
    // The lambdas capture nothing, so they convert to this function pointer. An ASSERT inside one
    // returns from the lambda only.
    void (*plant)(const std::string& folder, const std::string& victim);
    const char* reason;
  } cases[] = {
      {"a link to another folder",
       [](const std::string& f, const std::string& v) { ASSERT_EQ(::symlink(v.c_str(), f.c_str()), 0); },
       "not a folder"},
      {"a folder others can write",
       [](const std::string& f, const std::string&) {
         ASSERT_EQ(::mkdir(f.c_str(), 0700), 0);
         ASSERT_EQ(::chmod(f.c_str(), 0777), 0);
       },
       "others can write in it"},
  };
  mkdir(victim.c_str(), 0700);
  for (const Case& c : cases) {
    ::unlink(folder.c_str());
    ::rmdir(folder.c_str());
    // unlink and rmdir above clear whatever the previous case planted; one of them fails
    // harmlessly each time.
    c.plant(folder, victim);
    SetRegistryStorePath("");
    // An empty path after resolving means no location was accepted.
    EXPECT_EQ(GetRegistryStorePath(), "") << c.what;
    const std::string problem = GetRegistryStoreProblem();
    EXPECT_NE(problem.find(folder), std::string::npos) << c.what << ": " << problem;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << c.what << ": " << problem;
    CRegKey key;
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Nuvarine2"), ERROR_WRITE_FAULT) << c.what;
    // The link's target gets no store file, so nothing was written through the link.
    EXPECT_NE(::access((victim + "/registry.ini").c_str(), F_OK), 0) << c.what;
  }
  ::unlink(folder.c_str());
  ::rmdir(folder.c_str());
  SetRegistryStorePath("");
  // With the planted folder gone, the default resolves into the TMPDIR folder, which is made as a
  // real folder with mode 0700.
  EXPECT_EQ(GetRegistryStorePath(), folder + "/registry.ini");
  EXPECT_EQ(GetRegistryStoreProblem(), "");
  CRegKey key;
  EXPECT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Nuvarine2"), ERROR_SUCCESS);
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::remove((folder + "/registry.ini").c_str());
  ::rmdir(folder.c_str());
  ::rmdir(victim.c_str());
  ::rmdir(temp.c_str());
  const char* names[3] = {"HOME", "XDG_CONFIG_HOME", "TMPDIR"};
  for (int i = 0; i < 3; ++i)
    if (saved[i]) ::setenv(names[i], keep[i].c_str(), 1);
    else ::unsetenv(names[i]);
  // Resolves the default again from the restored environment for later tests.
  SetRegistryStorePath("");
}

TEST(SingleInstance, OnlyOneOwnerAtATime) {
  std::string runtime = TempPath("runtime");
  mkdir(runtime.c_str(), 0700);
  // Set before any mutex is made, so the locks use this test's own runtime folder.
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // Made on the heap so that deleting it mid-test ends its ownership.
  auto* first = new CMutex(TRUE, "UITESTLOCK", nullptr);
  EXPECT_TRUE(first->Lock(0));
  CMutex second(TRUE, "UITESTLOCK", nullptr);
  EXPECT_FALSE(second.Lock(0));
  // A second holder of the same name fails both at once and after a 30 ms wait.
  EXPECT_FALSE(second.Lock(30));
  delete first;  // the owner ends: the lock is free again
  EXPECT_TRUE(second.Lock(0));
  CMutex other(TRUE, "OTHERNAME", nullptr);
  // A different name is a separate lock and is free.
  EXPECT_TRUE(other.Lock(0));
}
