#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "PathText.h"

namespace {

// A path as the file system names it (UTF-8) and as the window and the
// settings files hold it (code page 1252).
struct NamedPath {
  const char* utf8;
  const char* systemText;
};

const NamedPath kPaths[] = {
    {"/home/me/\xC3\xA9t\xC3\xA9/plan.ini", "/home/me/\xE9t\xE9/plan.ini"},                    // été
    {"/s\xC3\xA8vres/Nuvarine2", "/s\xE8vres/Nuvarine2"},                                       // sèvres
    {"/tmp/\xC3\xBC" "bersicht.ini", "/tmp/\xFC" "bersicht.ini"},                               // übersicht
    {"/tmp/stra\xC3\x9F" "e/Androm\xC3\xA8" "de.jpg", "/tmp/stra\xDF" "e/Androm\xE8" "de.jpg"},  // straße, Andromède
    {"/tmp/\xE2\x82\xAC\xE2\x80\x9C" "a" "\xE2\x80\x9D.ini", "/tmp/\x80\x93" "a" "\x94.ini"},   // € and quotes: 0x80..0x9F
    {"/tmp/plain/m31.jpg", "/tmp/plain/m31.jpg"},
};

TEST(PathText, NamesWithLettersOfTheCodePageGoBothWays) {
  for (const NamedPath& p : kPaths) {
    EXPECT_EQ(FileSystemPath(p.systemText), p.utf8) << p.utf8;
    std::string text = "unchanged";
    EXPECT_TRUE(SystemTextOfPath(p.utf8, text)) << p.utf8;
    EXPECT_EQ(text, p.systemText) << p.utf8;
    EXPECT_EQ(ShownPath(p.utf8), p.systemText) << p.utf8;
    EXPECT_EQ(FirstLetterOutsideCodePage(p.utf8), "") << p.utf8;
    EXPECT_EQ(PathRefusal(p.utf8, true), "") << p.utf8;
  }
}

TEST(PathText, LettersOutsideTheCodePageAreRefusedNotReplaced) {
  struct Case {
    const char* utf8;
    const char* letter;
    const char* shownInRefusal;
  };
  const Case cases[] = {
      {"/tmp/\xCE\xA9mega.ini", "U+03A9", "/tmp/[U+03A9]mega.ini"},                              // Ωmega
      {"/tmp/\xE6\x97\xA5\xE6\x9C\xAC.ini", "U+65E5", "/tmp/[U+65E5][U+672C].ini"},             // 日本
      {"/tmp/\xE4\xB8\xAD\xE5\x9B\xBD.ini", "U+4E2D", "/tmp/[U+4E2D][U+56FD].ini"},             // 中国
      {"/tmp/\xC3\xA9t\xC3\xA9/\xF0\x9F\x8C\x8C.ini", "U+1F30C", "/tmp/\xE9t\xE9/[U+1F30C].ini"},  // a letter of 4 bytes
      {"/tmp/\xFC" "bersicht.ini", "0xFC", "/tmp/[0xFC]bersicht.ini"},                          // not UTF-8
      {"/tmp/\xC0\xAF.ini", "0xC0", "/tmp/[0xC0][0xAF].ini"},                                   // overlong '/'
      {"/tmp/x\xC3", "0xC3", "/tmp/x[0xC3]"},                                                   // cut short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstLetterOutsideCodePage(c.utf8), c.letter) << c.utf8;
    std::string text = "unchanged";
    EXPECT_FALSE(SystemTextOfPath(c.utf8, text)) << c.utf8;
    EXPECT_EQ(text, "unchanged");
    for (bool english : {true, false}) {
      const std::string refusal = PathRefusal(c.utf8, english);
      EXPECT_NE(refusal.find(c.letter), std::string::npos) << refusal;
      EXPECT_NE(refusal.find(std::string("\n") + c.shownInRefusal), std::string::npos) << refusal;
      EXPECT_EQ(refusal.find('?'), std::string::npos) << refusal;
    }
  }
  // Two names that differ only in such letters are never made one.
  std::string a, b;
  EXPECT_FALSE(SystemTextOfPath("\xE6\x97\xA5\xE6\x9C\xAC.ini", a));
  EXPECT_FALSE(SystemTextOfPath("\xE4\xB8\xAD\xE5\x9B\xBD.ini", b));
}

// The system text of a name opens the file the system names so, under a
// folder with such letters, and a designed path resolved against an install
// folder in UTF-8 keeps that folder's bytes.
TEST(PathText, SystemTextOpensTheFileItNames) {
  char pattern[] = "/tmp/pathtextXXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  const std::filesystem::path install = root / "s\xC3\xA8vres";  // sèvres
  std::filesystem::create_directories(install / "textures" / "stars");
  std::ofstream(install / "textures" / "stars" / "\xC3\xA9toile.tga") << "star";  // étoile
  std::filesystem::create_directories(root / "\xC3\xA9t\xC3\xA9");
  std::ofstream(root / "\xC3\xA9t\xC3\xA9" / "stra\xC3\x9F" "e.ini") << "[Observation]\n";

  // A stored name (system text) under the install folder as the system gives it.
  const std::string star = ResolveSystemPath(install.string(), "\\Textures\\stars\\\xE9toile.tga");
  EXPECT_EQ(star, (install / "textures" / "stars" / "\xC3\xA9toile.tga").string());
  EXPECT_TRUE(std::filesystem::is_regular_file(star));

  // A whole chosen path from the window.
  std::string chosen;
  ASSERT_TRUE(SystemTextOfPath((root / "\xC3\xA9t\xC3\xA9" / "stra\xC3\x9F" "e.ini").string(), chosen));
  const int fd = ::open(ResolveSystemPath("", chosen).c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << chosen;
  if (fd >= 0) ::close(fd);
  // Without the conversion the same bytes name no file.
  EXPECT_LT(::open(chosen.c_str(), O_RDONLY), 0);

  // The install folder shows as the person named it.
  EXPECT_EQ(ShownPath(install.string()), std::string(pattern) + "/s\xE8vres");
  std::filesystem::remove_all(root);
}

}  // namespace
