/*
 * Tests how AfxChooseFile turns the UTF-8 path a chooser gives into the program's single-byte
 * text. It is driven first through a handler standing in for the chooser, then through the real
 * QFileDialog. A name with a letter the program cannot keep is refused: it returns FALSE, leaves
 * the path as it was and shows one box naming the letter's code point and the reason in English or
 * French. The fixture records each box and clears both handlers in TearDown.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Dialog.h"
#include "UiTestSupport.h"

namespace {

class FileChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    SetMessageBoxHandler([this](const CString& text, const CString&, UINT) {
      boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetFileChooserHandler(nullptr);
  }
  std::vector<CString> boxes;
};

}  // namespace

// The chooser gives names as the file system holds them (UTF-8); the program
// gets them as its own text, and a name it could not keep is refused with its
// reason, never turned into '?'.
TEST_F(FileChooser, GivesNamesAsSystemTextAndRefusesLettersItCannotKeep) {
  struct Case {
    const char* chosen;
    BOOL taken;
    const char* path;  // system text; or, when refused, a part of the box
  };
  // A taken case gives the expected single-byte path; a refused one gives a fragment the box must
  // hold, such as a code point or the path with each letter it cannot keep written as [U+...].
  const Case cases[] = {
      {"/home/me/\xC3\xA9t\xC3\xA9/plan.ini", TRUE, "/home/me/\xE9t\xE9/plan.ini"},
      {"/s\xC3\xA8vres/\xC3\xBC" "bersicht.ini", TRUE, "/s\xE8vres/\xFC" "bersicht.ini"},
      {"/tmp/stra\xC3\x9F" "e.cfg", TRUE, "/tmp/stra\xDF" "e.cfg"},
      {"/tmp/plain.ini", TRUE, "/tmp/plain.ini"},
      {"/tmp/\xCE\xA9mega.ini", FALSE, "U+03A9"},
      {"/tmp/\xE6\x97\xA5\xE6\x9C\xAC.ini", FALSE, "/tmp/[U+65E5][U+672C].ini"},
  };
  for (const Case& c : cases) {
    // The last argument of AfxChooseFile selects the box's language, checked by its reason text.
    for (bool english : {true, false}) {
      SCOPED_TRACE(c.chosen);
      boxes.clear();
      SetFileChooserHandler([&c](CString& path) {
        path = c.chosen;
        return TRUE;
      });
      // "before" shows that a refused choice leaves the caller's path unchanged.
      CString path = "before";
      EXPECT_EQ(AfxChooseFile(FALSE, ".ini", nullptr, "Configuration file| *.ini|", nullptr, path, english), c.taken);
      if (c.taken) {
        EXPECT_EQ(path, c.path);
        EXPECT_TRUE(boxes.empty());
      } else {
        EXPECT_EQ(path, "before");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(c.path), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(english ? "cannot be used" : "ne peut pas"), std::string::npos) << boxes[0];
      }
    }
  }
  // Cancel stays Cancel, without a box.
  boxes.clear();
  // A handler returning FALSE acts as Cancel.
  SetFileChooserHandler([](CString&) { return FALSE; });
  CString path;
  EXPECT_FALSE(AfxChooseFile(TRUE, ".ini", nullptr, "Configuration file| *.ini|", nullptr, path, true));
  EXPECT_TRUE(boxes.empty());
}

// The toolkit's own chooser, confirmed on a file in a folder "été", and on a
// new name with a Greek letter.
TEST_F(FileChooser, TheToolkitChooserTakesTheSameWay) {
  // mkdtemp rewrites the Xs in place, so `pattern` then names the folder that is removed at the
  // end.
  char pattern[] = "/tmp/chooserXXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = std::filesystem::path(pattern) / "\xC3\xA9t\xC3\xA9";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "\xC3\xBC" "bersicht.ini") << "[Observation]\n";
  struct Case {
    BOOL open;
    std::string name;  // UTF-8
    BOOL taken;
    std::string path;  // system text
  };
  const std::string systemFolder = std::string(pattern) + "/\xE9t\xE9";
  const Case cases[] = {
      {TRUE, "\xC3\xBC" "bersicht.ini", TRUE, systemFolder + "/\xFC" "bersicht.ini"},
      {FALSE, "stra\xC3\x9F" "e.ini", TRUE, systemFolder + "/stra\xDF" "e.ini"},
      {FALSE, "\xCE\xA9mega.ini", FALSE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    bool shown = false;
    // The timer runs once the modal chooser is up; accept is called directly so it takes effect at
    // once. An ASSERT failing inside the lambda only leaves the lambda, hence the `shown` check
    // after.
    QTimer::singleShot(0, [&] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr) << "no chooser";
      shown = true;
      chooser->setDirectory(QString::fromStdString(folder.string()));
      chooser->selectFile(QString::fromStdString((folder / c.name).string()));
      QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
    });
    CString path = "before";
    // The save cases give names that do not yet exist in the folder.
    EXPECT_EQ(AfxChooseFile(c.open, ".ini", nullptr, "Configuration file| *.ini|", nullptr, path, true), c.taken);
    ASSERT_TRUE(shown);
    if (c.taken) {
      EXPECT_EQ(path, c.path);
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_EQ(path, "before");
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find("U+03A9"), std::string::npos) << boxes[0];
    }
  }
  std::filesystem::remove_all(pattern);
}
