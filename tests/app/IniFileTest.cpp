#include "IniFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "RegularFile.h"
#include "TestFiles.h"

namespace {

// Loads `text` as a file and returns the object ready for getters.
void LoadText(CIniFile& ini, const ScratchFolder& dir, const std::string& text) {
  const std::string path = dir.File("in.ini");
  WriteBytes(path, text);
  ASSERT_TRUE(ini.Load(path.c_str()));
}

TEST(IniFile, GettersFollowTheMissingMarkers) {
  ScratchFolder dir;
  CIniFile ini;
  LoadText(ini, dir,
           CrLf({"[S]", "t=True", "lower=true", "upper=TRUE", "false=False", "int=  -42xyz", "nodigits=abc",
                 "empty=", "minint=-2147483648", "upF=1F", "lowf=1f", "dbl=  2.5e1rest", "comma=1,75",
                 "big=99999999999", "inf=inf", "hex=0x10", "name=Some text"}));

  struct Case {
    const char* key;
    bool b;
    long i;
    double d;
  };
  const Case cases[] = {
      {"t", true, 0, 0.0},  // no upper-case F: a number without digits
      {"lower", false, 0, 0.0},
      {"upper", false, 0, 0.0},
      {"false", false, kIniMissingInt, kIniMissingDouble},
      {"int", false, -42, -42.0},
      {"nodigits", false, 0, 0.0},
      {"empty", false, 0, 0.0},
      {"minint", false, -2147483647L - 1, -2147483648.0},
      {"upF", false, kIniMissingInt, kIniMissingDouble},
      {"lowf", false, 1, 1.0},
      {"dbl", false, 2, 25.0},
      {"comma", false, 1, 1.0},
      {"big", false, 2147483647L, 99999999999.0},
      {"inf", false, 0, 0.0},
      {"hex", false, 0, 0.0},
      {"missing", false, kIniMissingInt, kIniMissingDouble},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.GetBool(c.key, "S"), c.b);
    EXPECT_EQ(ini.GetInt(c.key, "S"), c.i);
    EXPECT_EQ(ini.GetDouble(c.key, "S"), c.d);
  }
  EXPECT_EQ(ini.GetValue("name", "S"), "Some text");
  EXPECT_EQ(ini.GetString("NAME", "s"), "Some text");  // names ignore case
  EXPECT_EQ(ini.GetValue("missing", "S"), "");
  EXPECT_EQ(ini.GetValue("name", "Other"), "");
  ini.Close();
}

TEST(IniFile, MissingFileLoadsEmptyAndReportsFailure) {
  ScratchFolder dir;
  CIniFile ini;
  EXPECT_FALSE(ini.Load(dir.File("absent.ini").c_str()));
  EXPECT_EQ(ini.GetInt("k", "S"), kIniMissingInt);
  EXPECT_FALSE(ini.GetBool("k", "S"));
  // The engine is still there: it can be filled and saved.
  ini.SetInt("k", 3, "", "S");
  EXPECT_EQ(ini.GetInt("k", "S"), 3);
  ini.Close();
}

// What a reader needs to tell whether it took everything: the sections in
// file order (the unnamed one when keys stand before any section), and
// whether the file held anything at all.
TEST(IniFile, SectionNamesInFileOrderAndBlankFiles) {
  ScratchFolder dir;
  CIniFile ini;
  WriteBytes(dir.File("a.ini"), "Num=1\r\n[Oculaire 2]\r\nFT=1\r\n[CCD 1]\r\n[oculaire 1]\r\nFT=2\r\n");
  ASSERT_TRUE(ini.Load(dir.File("a.ini").c_str()));
  EXPECT_FALSE(ini.LoadedBlank());
  EXPECT_EQ(ini.SectionNames(), (std::vector<CString>{"", "Oculaire 2", "CCD 1", "oculaire 1"}));
  for (const char* blank : {"", "\r\n \t\r\n\n"}) {
    WriteBytes(dir.File("b.ini"), blank);
    ASSERT_TRUE(ini.Load(dir.File("b.ini").c_str()));
    EXPECT_TRUE(ini.LoadedBlank());
    EXPECT_TRUE(ini.SectionNames().empty());
  }
  ini.Close();
  EXPECT_TRUE(ini.SectionNames().empty());
}

TEST(IniFile, WritesCrLfWithoutBlanksAndSpacesSections) {
  ScratchFolder dir;
  CIniFile ini;
  ASSERT_TRUE(ini.Create());
  EXPECT_TRUE(ini.SetSectionComment("Empty", "; never written"));
  ini.SetInt("Count", 5, "comment ignored", "First");
  ini.SetDouble("Tenth", "", "First", 0.1);
  ini.SetBool("Yes", true, "", "Second");
  ini.SetString("Name", "a b", "", "Second");
  ini.SetInt("Count", -7, "", "First");  // replaced in place
  ini.SetBool("no", false, "", "first");  // same section whatever the case
  ini.SetDouble("Neg", "", "Second", -1234.5);
  const std::string path = dir.File("out.ini");
  EXPECT_TRUE(ini.Save(path.c_str()));
  EXPECT_EQ(ReadBytes(path), CrLf({"[First]", "Count=-7", "Tenth=0.1000000000", "no=False", "", "", "[Second]",
                                   "Yes=True", "Name=a b", "Neg=-1234.5000000000"}));
}

TEST(IniFile, SaveAfterLoadKeepsForeignSectionsAndKeys) {
  ScratchFolder dir;
  const std::string path = dir.File("foreign.ini");
  WriteBytes(path, "; a comment\n[Mine]\nkey = old\nother=1\n[Theirs]\nx=y\n");
  CIniFile ini;
  ASSERT_TRUE(ini.Load(path.c_str()));
  ini.SetString("KEY", "new", "", "mine");
  ini.SetInt("added", 2, "", "Mine");
  EXPECT_TRUE(ini.Save(path.c_str()));

  CIniFile again;
  ASSERT_TRUE(again.Load(path.c_str()));
  EXPECT_EQ(again.GetValue("key", "Mine"), "new");
  EXPECT_EQ(again.GetInt("other", "Mine"), 1);
  EXPECT_EQ(again.GetInt("added", "Mine"), 2);
  EXPECT_EQ(again.GetValue("x", "Theirs"), "y");
  again.Close();
  const std::string text = ReadBytes(path);
  EXPECT_NE(text.find("[Mine]\r\nkey=new\r\nother=1\r\nadded=2\r\n\r\n\r\n[Theirs]\r\nx=y\r\n"), std::string::npos)
      << text;
}

TEST(IniFile, SaveReportsFailureAndLeavesNoTemporaryFile) {
  ScratchFolder dir;
  CIniFile ini;
  ini.Create();
  ini.SetInt("k", 1, "", "S");
  // A folder that does not exist.
  EXPECT_FALSE(ini.Save(dir.File("no/such/folder/x.ini").c_str()));

  // A path that is a folder cannot be replaced by a file.
  const std::string folder = dir.File("folder.ini");
  std::filesystem::create_directory(folder);
  ini.Create();
  ini.SetInt("k", 1, "", "S");
  EXPECT_FALSE(ini.Save(folder.c_str()));
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);  // only the folder: no temporary file left behind
}

TEST(IniFile, SaveReplacesALongerFileWhole) {
  ScratchFolder dir;
  const std::string path = dir.File("s.ini");
  WriteBytes(path, std::string(5000, 'x'));
  CIniFile ini;
  ini.Create();
  ini.SetInt("k", 1, "", "S");
  EXPECT_TRUE(ini.Save(path.c_str()));
  EXPECT_EQ(ReadBytes(path), CrLf({"[S]", "k=1"}));
}

TEST(IniFile, ValuesAreSingleLinesOfAtMost999Characters) {
  CIniFile ini;
  ini.Create();
  const std::string longText(1500, 'a');
  ini.SetString("k", longText.c_str(), "", "S");
  EXPECT_EQ(ini.GetValue("k", "S").size(), 999u);
  // A line break cannot smuggle a key into the file.
  ini.SetString("proxy", "host\r\nPlanetarium=True", "", "S");
  EXPECT_EQ(ini.GetValue("proxy", "S"), "host");
  EXPECT_EQ(ini.GetValue("Planetarium", "S"), "");
  ini.Close();
}

}  // namespace

// The copy kept before an unread file is written over costs no time however
// large the file (a 1 GiB settings file held the exit for most of a minute):
// the copy holds the old bytes after the save, and the next copy takes the
// next free name.
TEST(IniFile, CopyBesideAHugeFileIsImmediateAndKeepsTheOldBytes) {
  ScratchFolder dir;
  const std::string path = dir.File("nuvarine.ini");
  WriteBytes(path, "[Old]\r\nkept=1\r\n");
  ASSERT_EQ(truncate(path.c_str(), 1ll << 30), 0);  // sparse: no disk is used
  std::string copy, problem;
  ASSERT_TRUE(KeepCopyBeside(path.c_str(), copy, problem)) << problem;
  EXPECT_EQ(copy, path + ".bak");
  EXPECT_EQ(std::filesystem::file_size(copy), 1ull << 30);

  CIniFile ini;
  ini.Create();
  ini.SetInt("k", 1, "", "New");
  ASSERT_TRUE(ini.Save(path.c_str()));
  EXPECT_EQ(ReadBytes(path), "[New]\r\nk=1\r\n");
  EXPECT_EQ(std::filesystem::file_size(copy), 1ull << 30);
  std::ifstream old(copy, std::ios::binary);
  std::string head(15, '\0');
  old.read(head.data(), 15);
  EXPECT_EQ(head, "[Old]\r\nkept=1\r\n");

  ASSERT_TRUE(KeepCopyBeside(path.c_str(), copy, problem)) << problem;
  EXPECT_EQ(copy, path + ".bak2");
  EXPECT_EQ(ReadBytes(copy), "[New]\r\nk=1\r\n");
}

// The optics file's save, stopped while its temporary is written, is a copy
// at work: the start-up clean-up of another copy leaves its temporary alone.
// Killed there, it leaves the old or the new file whole, and its temporary,
// marked as the program's, goes at the next start, while the copies a person
// keeps beside the file stay, whatever their names.
TEST(IniFile, WhatAKilledSaveLeftGoesAndAPersonsCopiesStay) {
  ScratchFolder dir;
  const std::string path = dir.File("oculaires.ini");
  WriteBytes(path, "[Old]\r\nkept=1\r\n");
  const std::string old = ReadBytes(path);
  const std::vector<std::string> persons = {"oculaires.ini.Backup", "oculaires.ini.old123", "oculaires.ini.2026v1",
                                            "oculaires.ini.Ab12Cd", "oculaires.ini.bak"};
  for (const std::string& name : persons) WriteBytes(dir.File(name), "a person's copy");
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.Path().c_str(), IN_CREATE), 0);
  const std::string value(900, 'v');
  bool caught = false;
  for (int round = 0; round < 20 && !caught; ++round) {
    RemoveLeftTemporaries(path);  // what the rounds before left
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        CIniFile ini;
        ini.Create();
        for (int i = 0; i < 4000; ++i) ini.SetString(("k" + std::to_string(i)).c_str(), value.c_str(), "", "New");
        ini.Save(path.c_str());
      }
    }
    std::vector<std::string> created;
    pollfd ready = {watch, POLLIN, 0};
    if (poll(&ready, 1, 20000) == 1) {
      alignas(inotify_event) char events[4096];
      const ssize_t n = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len) created.emplace_back(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    // Stopped once it writes into its temporary.
    std::string writing;
    for (int wait = 0; wait < 2000 && writing.empty(); ++wait) {
      for (const std::string& name : created) {
        EXPECT_EQ(name.rfind("oculaires.ini.part-", 0), 0u) << name;
        struct stat st{};
        if (stat(dir.File(name).c_str(), &st) == 0 && st.st_size > 0) writing = name;
      }
      if (writing.empty()) usleep(1000);
    }
    kill(child, SIGSTOP);
    waitpid(child, nullptr, WUNTRACED);
    // Still there: the save had not reached its rename when it stopped.
    if (!writing.empty() && std::filesystem::exists(dir.File(writing))) {
      caught = true;
      EXPECT_EQ(RemoveLeftTemporaries(path), 0) << "a save at work lost its temporary";
      EXPECT_TRUE(std::filesystem::exists(dir.File(writing)));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::string now = ReadBytes(path);
    EXPECT_TRUE(now == old || now.size() > 3600000u) << now.size() << " bytes";
    while (poll(&ready, 1, 0) == 1) {
      char drain[4096];
      if (read(watch, drain, sizeof drain) <= 0) break;
    }
  }
  close(watch);
  ASSERT_TRUE(caught) << "no save was ever stopped while it wrote";
  EXPECT_GE(RemoveLeftTemporaries(path), 1);
  std::set<std::string> names, expected(persons.begin(), persons.end());
  expected.insert("oculaires.ini");
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, expected);
  for (const std::string& name : persons) EXPECT_EQ(ReadBytes(dir.File(name)), "a person's copy") << name;
}

// A clean-up may come between the making of a save's temporary and its lock
// (the save stopped there, at its creation): the save then finds its name
// gone, makes another and still replaces the file.
TEST(IniFile, ASaveWhoseTemporaryWasTakenMakesAnother) {
  ScratchFolder dir;
  const std::string path = dir.File("oculaires.ini");
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.Path().c_str(), IN_CREATE), 0);
  int taken = 0;
  for (int round = 0; round < 10; ++round) {
    WriteBytes(path, "[Old]\r\nkept=1\r\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CIniFile ini;
      ini.Create();
      ini.SetInt("round", round, "", "New");
      _exit(ini.Save(path.c_str()) ? 0 : 1);
    }
    pollfd ready = {watch, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 20000), 1);
    kill(child, SIGSTOP);
    int status = -1;
    waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {  // else it was through before the stop
      taken += RemoveLeftTemporaries(path);
      kill(child, SIGCONT);
      waitpid(child, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    EXPECT_EQ(ReadBytes(path), "[New]\r\nround=" + std::to_string(round) + "\r\n");
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"oculaires.ini"}) << "round " << round;
    while (poll(&ready, 1, 0) == 1) {
      char drain[4096];
      if (read(watch, drain, sizeof drain) <= 0) break;
    }
  }
  close(watch);
  // How often the stop fell before the lock depends on the machine.
  RecordProperty("temporaries taken before their lock", taken);
}

namespace {

// The names in `folder` that carry the program's temporary mark.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find(".part-") != std::string::npos)
      found.push_back(entry.path().filename().string());
  return found;
}

}  // namespace

// A file kept elsewhere through a symbolic link (a dotfiles folder) stays
// linked: the save replaces the file at the end of the link, beside it and
// with its mode, and the link is still the link. Where that is not safe
// (nothing at the end of the link, a loop, a link or a file of another user,
// a folder that cannot be written), nothing is written, the link stays, and
// the reason says so.
TEST(IniFile, ASaveThroughALinkWritesTheFileItNames) {
  const bool root = ::geteuid() == 0;
  const std::string old = "[Old]\r\nkept=1\r\n";
  struct Case {
    const char* name;
    const char* link;      // what the link in the install folder holds ("@" is the dotfiles folder)
    const char* ends;      // the file the chain ends at, in the dotfiles folder
    const char* told;      // null: the save is made
    int plant;             // 0 none; 1 the file is another user's; 2 the link is; 3 the folder is read-only
  };
  const Case cases[] = {
      {"a link to a file of one's own", "@/nuvarine.ini", "nuvarine.ini", nullptr, 0},
      {"a chain of relative links", "../dot/middle.ini", "nuvarine.ini", nullptr, 0},
      {"a link to nothing", "@/gone.ini", "gone.ini", "/gone.ini, which does not exist", 0},
      {"a loop of links", "other.ini", "nuvarine.ini", "in a loop", 0},
      {"a link to another user's file", "@/nuvarine.ini", "nuvarine.ini", "a file of another user", 1},
      {"another user's link", "@/nuvarine.ini", "nuvarine.ini", "a symbolic link of another user", 2},
      {"a link into a folder that cannot be written", "@/nuvarine.ini", "nuvarine.ini",
       "whose folder cannot be written", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Root owns, and writes, whatever it likes: the owner cases need root,
    // the read-only folder needs another user.
    if ((c.plant == 1 || c.plant == 2) && !root) continue;
    if (c.plant == 3 && root) continue;
    ScratchFolder dir;
    const std::string install = dir.File("install"), dot = dir.File("dot");
    ASSERT_TRUE(std::filesystem::create_directory(install) && std::filesystem::create_directory(dot));
    const std::string path = install + "/nuvarine.ini", end = dot + "/" + c.ends;
    if (std::string(c.ends) != "gone.ini") {
      WriteBytes(end, old);
      ASSERT_EQ(::chmod(end.c_str(), 0640), 0);
    }
    std::string held = c.link;
    if (held[0] == '@') held = dot + held.substr(1);
    ASSERT_EQ(::symlink(held.c_str(), path.c_str()), 0);
    if (std::string(c.name) == "a chain of relative links") ASSERT_EQ(::symlink("nuvarine.ini", (dot + "/middle.ini").c_str()), 0);
    if (std::string(c.name) == "a loop of links") ASSERT_EQ(::symlink("nuvarine.ini", (install + "/other.ini").c_str()), 0);
    if (c.plant == 1) ASSERT_EQ(::chown(end.c_str(), 65534, 65534), 0);
    if (c.plant == 2) ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
    if (c.plant == 3) ASSERT_EQ(::chmod(dot.c_str(), 0555), 0);

    CIniFile ini;
    ini.Create();
    ini.SetInt("k", 1, "", "New");
    const bool saved = ini.Save(path.c_str());
    if (c.plant == 3) ::chmod(dot.c_str(), 0755);

    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(path, error).string(), held);
    EXPECT_TRUE(Temporaries(install).empty() && Temporaries(dot).empty());
    if (!c.told) {
      EXPECT_TRUE(saved) << ini.GetProblem();
      EXPECT_EQ(ReadBytes(end), "[New]\r\nk=1\r\n");
      ASSERT_EQ(::stat(end.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    } else {
      EXPECT_FALSE(saved);
      EXPECT_NE(ini.GetProblem().find(c.told), std::string::npos) << ini.GetProblem();
      EXPECT_NE(ini.GetProblem().find("the link is left as it is"), std::string::npos) << ini.GetProblem();
      if (std::string(c.ends) == "gone.ini")
        EXPECT_FALSE(std::filesystem::exists(end));
      else
        EXPECT_EQ(ReadBytes(end), old);
    }
  }
}

// A settings file reached through a chain of links is saved wherever it is
// read: the system opens a name through 40 links, and the save follows as
// many; one more is neither read nor saved.
TEST(IniFile, ASettingsFileIsSavedThroughAsManyLinksAsItIsRead) {
  for (int links : {40, 41}) {
    SCOPED_TRACE(links);
    ScratchFolder dir;
    const std::string end = dir.File("nuvarine.ini");
    WriteBytes(end, "[Old]\r\nkept=1\r\n");
    std::string previous = "nuvarine.ini";
    for (int k = 1; k <= links; ++k) {
      const std::string name = "link" + std::to_string(k) + ".ini";
      ASSERT_EQ(::symlink(previous.c_str(), dir.File(name).c_str()), 0);
      previous = name;
    }
    const std::string path = dir.File(previous);
    CIniFile read;
    const bool readable = read.Load(path.c_str());
    EXPECT_EQ(readable, links == 40) << read.GetProblem();
    CIniFile ini;
    ini.Create();
    ini.SetInt("k", 1, "", "New");
    const bool saved = ini.Save(path.c_str());
    EXPECT_EQ(saved, readable) << ini.GetProblem();
    EXPECT_EQ(ReadBytes(end), saved ? "[New]\r\nk=1\r\n" : "[Old]\r\nkept=1\r\n");
    if (!saved)
      EXPECT_NE(ini.GetProblem().find("a chain of links too long to follow"), std::string::npos) << ini.GetProblem();
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  }
}

// A save through a link that was killed left its temporary beside the file
// the link names: the start's clean-up looks there too, and removes only
// what carries the program's mark.
TEST(IniFile, WhatAKilledSaveLeftBesideALinkedFileGoes) {
  ScratchFolder dir;
  const std::string dot = dir.File("dot");
  ASSERT_TRUE(std::filesystem::create_directory(dot));
  WriteBytes(dot + "/nuvarine.ini", "[Old]\r\n");
  ASSERT_EQ(::symlink((dot + "/nuvarine.ini").c_str(), dir.File("nuvarine.ini").c_str()), 0);
  WriteBytes(dot + "/nuvarine.ini.part-Ab12Cd", "left by a killed save");
  WriteBytes(dot + "/nuvarine.ini.Backup", "a person's copy");
  EXPECT_EQ(RemoveLeftTemporaries(dir.File("nuvarine.ini")), 1);
  EXPECT_FALSE(std::filesystem::exists(dot + "/nuvarine.ini.part-Ab12Cd"));
  EXPECT_EQ(ReadBytes(dot + "/nuvarine.ini.Backup"), "a person's copy");
  EXPECT_EQ(ReadBytes(dot + "/nuvarine.ini"), "[Old]\r\n");
}

// Asked again for the same bytes (a start that never reached its exit), the
// copy already kept is given and no other made, for a file copied and for
// one too large to copy; new bytes get a copy of their own.
TEST(IniFile, TheSameBytesAreKeptOnce) {
  for (const bool huge : {false, true}) {
    SCOPED_TRACE(huge ? "a file too large to copy" : "a settings file");
    ScratchFolder dir;
    const std::string path = dir.File("oculaires.ini");
    WriteBytes(path, "[Old]\r\nkept=1\r\n");
    if (huge) ASSERT_EQ(truncate(path.c_str(), 1ll << 30), 0);  // sparse: no disk is used
    std::string copy, problem;
    for (int start = 0; start < 5; ++start) {
      ASSERT_TRUE(KeepCopyBeside(path.c_str(), copy, problem)) << problem;
      EXPECT_EQ(copy, path + ".bak");
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".bak2"));
    CIniFile ini;
    ini.Create();
    ini.SetInt("k", 1, "", "New");
    ASSERT_TRUE(ini.Save(path.c_str()));
    ASSERT_TRUE(KeepCopyBeside(path.c_str(), copy, problem)) << problem;
    EXPECT_EQ(copy, path + ".bak2");
    ASSERT_TRUE(KeepCopyBeside(path.c_str(), copy, problem)) << problem;
    EXPECT_EQ(copy, path + ".bak2");
    EXPECT_FALSE(std::filesystem::exists(path + ".bak3"));
  }
}

// The system's reasons reach the messages in its English words whatever the
// process locale: under a French UTF-8 locale the locale's own words would
// come in UTF-8 and be shown garbled in the program's code page.
TEST(IniFileReasons, AreTheSystemsEnglishWordsWhateverTheLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "fr_FR.UTF-8")) GTEST_SKIP() << "the locale fr_FR.UTF-8 is missing (package locales)";
  struct RestoreLocale {
    std::string name;
    ~RestoreLocale() { std::setlocale(LC_ALL, name.c_str()); }
  } restore{before};
  std::string folder = ::testing::TempDir() + "nvreasonsXXXXXX";
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  std::ofstream(folder + "/plain.txt") << "x";
  const struct {
    const char* what;
    std::string path;
    bool save;
    const char* words;
  } rows[] = {
      {"read, no such folder", folder + "/none/nuvarine.ini", false, "no such file or directory"},
      {"read, a file as a folder", folder + "/plain.txt/nuvarine.ini", false, "not a directory"},
      {"save, a file as a folder", folder + "/plain.txt/nuvarine.ini", true, "not a directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CIniFile ini;
    ini.Create();
    ini.SetString("Place", "S\xE8vres", "", "Observer");
    const bool done = row.save ? ini.Save(row.path.c_str()) : ini.Load(row.path.c_str());
    EXPECT_FALSE(done);
    const std::string problem = ini.GetProblem().c_str();
    EXPECT_NE(problem.find(row.words), std::string::npos) << problem;
    for (unsigned char c : problem) EXPECT_LT(c, 0x80) << problem;
  }
  std::filesystem::remove_all(folder);
}
