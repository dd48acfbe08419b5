// The deep-sky picture list and its file: empty without a file, the end
// mark, the 500-picture limit and a save/load round trip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SkyModel.h"

namespace {

namespace fs = std::filesystem;

class DeepSkyPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("nv_pictures_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Textures" / "CP");
    model.m_installFolder = folder.string();
    for (DeepSkyPicture& p : g_deepSkyPictures) p = DeepSkyPicture{CString("stale.jpg"), 7, 2.0f, 1.0f, 1.0f, 1.0f};
  }
  void TearDown() override { fs::remove_all(folder); }

  // Sections "Object number i" for the given indices, object number = 100 + i
  // unless a number is given.
  void WriteFile(int first, int last, int gapAt = -1, int negativeAt = -1) {
    std::ofstream out(folder / "Textures" / "CP" / "CP.ini", std::ios::binary);
    for (int i = first; i <= last; ++i) {
      if (i == gapAt) continue;
      out << "[Object number " << i << "]\r\nFile=p" << i << ".jpg\r\nScale=1.5\r\nNumber="
          << (i == negativeAt ? -5 : 100 + i) << "\r\nAD translation=0.25\r\nDe translation=-0.5\r\nRotation=30\r\n";
    }
  }
  int Count() const {
    int n = 0;
    while (n <= kDeepSkyPictureLimit && g_deepSkyPictures[n].objectNumber != -1) ++n;
    return n;
  }

  fs::path folder;
  CSkyModel model;
};

TEST_F(DeepSkyPicturesTest, MissingFileGivesAnEmptyList) {
  EXPECT_TRUE(model.LoadDeepSkyPictures());
  EXPECT_EQ(g_deepSkyPictures[0].objectNumber, -1);
}

TEST_F(DeepSkyPicturesTest, ListEndsAtAGapOrANegativeNumber) {
  struct Case {
    int gapAt, negativeAt, expected;
  } cases[] = {{4, -1, 4}, {-1, 2, 2}, {-1, 0, 0}};
  for (const Case& c : cases) {
    WriteFile(0, 9, c.gapAt, c.negativeAt);
    model.LoadDeepSkyPictures();
    EXPECT_EQ(Count(), c.expected) << c.gapAt << " " << c.negativeAt;
  }
  WriteFile(0, 9, 4);
  model.LoadDeepSkyPictures();
  const DeepSkyPicture& p = g_deepSkyPictures[3];
  EXPECT_EQ(p.fileName, "p3.jpg");
  EXPECT_EQ(p.objectNumber, 103);
  EXPECT_FLOAT_EQ(p.scale, 1.5f);
  EXPECT_FLOAT_EQ(p.raOffset, 0.25f);
  EXPECT_FLOAT_EQ(p.decOffset, -0.5f);
  EXPECT_FLOAT_EQ(p.rotation, 30.0f);
}

// A number that is none names no object, though its leading characters
// would make one (0, or 1 of "1e999"): that picture is passed over, and the
// list goes on after it.
TEST_F(DeepSkyPicturesTest, APictureWhoseNumberIsNoneIsPassedOver) {
  for (const char* number : {"inf", "nan", "1e999", "-INF"}) {
    SCOPED_TRACE(number);
    WriteFile(0, 3);
    std::string text;
    {
      std::ifstream in(folder / "Textures" / "CP" / "CP.ini", std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = text.find("Number=101");
    ASSERT_NE(at, std::string::npos);
    text.replace(at + 7, 3, number);
    std::ofstream(folder / "Textures" / "CP" / "CP.ini", std::ios::binary | std::ios::trunc) << text;
    model.LoadDeepSkyPictures();
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(g_deepSkyPictures[0].objectNumber, 100);
    EXPECT_EQ(g_deepSkyPictures[1].objectNumber, 102);
    EXPECT_EQ(g_deepSkyPictures[1].fileName, "p2.jpg");
    EXPECT_EQ(g_deepSkyPictures[2].objectNumber, 103);
    EXPECT_FALSE(model.m_deepSkyPicturesReadWhole);
    EXPECT_EQ(model.m_deepSkyPicturesReadProblem,
              "the value of \"Number\" of \"Object number 1\" is out of range and was not taken, so its picture is "
              "left out");
  }
}

// A scale, shift or turn that is no finite number a float holds costs that
// value alone: it is a new picture's (scale 1, no shift or turn), the
// picture and every other value are kept, and the reason names it.
TEST_F(DeepSkyPicturesTest, APlacementValueThatIsNoNumberIsRefusedAndNamed) {
  struct Key {
    const char* key;
    const char* written;
    float start;
  };
  const Key keys[] = {{"Scale", "1.5", 1.0f}, {"AD translation", "0.25", 0.0f}, {"De translation", "-0.5", 0.0f},
                      {"Rotation", "30", 0.0f}};
  for (const Key& k : keys) {
    for (const char* value : {"inf", "nan", "1e999", "-INF", "Infinity", "1e39", "-1e39"}) {
      SCOPED_TRACE(std::string(k.key) + "=" + value);
      WriteFile(0, 3);
      std::string text;
      {
        std::ifstream in(folder / "Textures" / "CP" / "CP.ini", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      const std::string line = std::string(k.key) + "=" + k.written + "\r\n";
      const size_t at = text.find(line, text.find("[Object number 2]"));
      ASSERT_NE(at, std::string::npos);
      text.replace(at, line.size(), std::string(k.key) + "=" + value + "\r\n");
      std::ofstream(folder / "Textures" / "CP" / "CP.ini", std::ios::binary | std::ios::trunc) << text;
      model.LoadDeepSkyPictures();
      ASSERT_EQ(Count(), 4);
      EXPECT_FALSE(model.m_deepSkyPicturesReadWhole);
      EXPECT_EQ(model.m_deepSkyPicturesReadProblem, std::string("the value of \"") + k.key +
                                                        "\" of \"Object number 2\" is out of range and was not "
                                                        "taken (a scale not taken is 1, a shift or a turn 0)");
      for (int i = 0; i < 4; ++i) {
        const DeepSkyPicture& p = g_deepSkyPictures[i];
        EXPECT_EQ(p.objectNumber, 100 + i);
        EXPECT_EQ(p.fileName, CString("p" + std::to_string(i) + ".jpg"));
        const bool hit = i == 2;
        const std::string key = k.key;
        EXPECT_EQ(p.scale, hit && key == "Scale" ? k.start : 1.5f);
        EXPECT_EQ(p.raOffset, hit && key == "AD translation" ? k.start : 0.25f);
        EXPECT_EQ(p.decOffset, hit && key == "De translation" ? k.start : -0.5f);
        EXPECT_EQ(p.rotation, hit && key == "Rotation" ? k.start : 30.0f);
      }
    }
  }
}

// A placement key missing from a picture's section is the value a new
// picture starts with (scale 1, no shift or turn), silently, and what a save
// writes from it reads back whole with the same values. The reader's missing
// marker used to be taken as the value: a scale of 1.2e-38 made the picture
// vanish, and was written back as 1.1754944e-38.
TEST_F(DeepSkyPicturesTest, AMissingPlacementValueIsANewPicturesAndWritesBackWhole) {
  const struct {
    const char* key;
    const char* written;
  } keys[] = {{"Scale", "1.5"}, {"AD translation", "0.25"}, {"De translation", "-0.5"}, {"Rotation", "30"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    WriteFile(0, 3);
    std::string text;
    {
      std::ifstream in(folder / "Textures" / "CP" / "CP.ini", std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string line = std::string(k.key) + "=" + k.written + "\r\n";
    const size_t at = text.find(line, text.find("[Object number 2]"));
    ASSERT_NE(at, std::string::npos);
    text.erase(at, line.size());
    std::ofstream(folder / "Textures" / "CP" / "CP.ini", std::ios::binary | std::ios::trunc) << text;
    for (int pass = 0; pass < 2; ++pass) {  // as read, then as saved and read again
      SCOPED_TRACE(pass);
      model.LoadDeepSkyPictures();
      ASSERT_EQ(Count(), 4);
      EXPECT_TRUE(model.m_deepSkyPicturesReadWhole) << model.m_deepSkyPicturesReadProblem;
      const DeepSkyPicture& p = g_deepSkyPictures[2];
      const std::string key = k.key;
      EXPECT_EQ(p.scale, key == "Scale" ? 1.0f : 1.5f);
      EXPECT_EQ(p.raOffset, key == "AD translation" ? 0.0f : 0.25f);
      EXPECT_EQ(p.decOffset, key == "De translation" ? 0.0f : -0.5f);
      EXPECT_EQ(p.rotation, key == "Rotation" ? 0.0f : 30.0f);
      ASSERT_TRUE(model.SaveDeepSkyPictures());
    }
  }
}

// A file read in part is kept beside itself before a placed picture writes
// the list over it, and the user is told what was not read and where the
// file is; a whole file is neither copied nor told.
TEST_F(DeepSkyPicturesTest, AFileReadInPartIsKeptBesideAndTold) {
  const fs::path file = folder / "Textures" / "CP" / "CP.ini";
  WriteFile(0, 2);
  model.LoadDeepSkyPictures();
  EXPECT_TRUE(model.m_deepSkyPicturesReadWhole);
  EXPECT_EQ(model.KeepUnreadDeepSkyPictures(), "");
  EXPECT_FALSE(fs::exists(file.string() + ".bak"));

  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  text.replace(text.find("Scale=1.5"), 9, "Scale=nan");
  text.replace(text.find("Number=102"), 10, "Number=1e999");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  model.LoadDeepSkyPictures();
  ASSERT_EQ(Count(), 2);
  const std::string told = model.KeepUnreadDeepSkyPictures();
  EXPECT_EQ(told, "The picture placement file " + file.string() +
                      " could not be read whole (the value of \"Number\" of \"Object number 2\" is out of range and "
                      "was not taken, so its picture is left out; the value of \"Scale\" of \"Object number 0\" is "
                      "out of range and was not taken (a scale not taken is 1, a shift or a turn 0)). The pictures "
                      "hold what could be read; the file as it was is kept in " +
                      file.string() + ".bak, and the file now holds the list in use.");
  std::string kept;
  {
    std::ifstream in(file.string() + ".bak", std::ios::binary);
    kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(kept, text);
  EXPECT_EQ(model.KeepUnreadDeepSkyPictures(), "");  // kept once
  // The next start finds the list in use: nothing more to say or keep.
  model.LoadDeepSkyPictures();
  EXPECT_TRUE(model.m_deepSkyPicturesReadWhole) << model.m_deepSkyPicturesReadProblem;
  EXPECT_EQ(model.KeepUnreadDeepSkyPictures(), "");
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(g_deepSkyPictures[0].scale, 1.0f);
  EXPECT_EQ(g_deepSkyPictures[1].scale, 1.5f);
  ASSERT_TRUE(model.SaveDeepSkyPictures());
  EXPECT_FALSE(fs::exists(file.string() + ".bak2"));

  // Not kept at the start: the save keeps it first (other bytes than the
  // copy already kept, which would otherwise be the copy).
  const std::string again = text + "\r\n";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << again;
  model.LoadDeepSkyPictures();
  ASSERT_TRUE(model.SaveDeepSkyPictures());
  EXPECT_TRUE(fs::exists(file.string() + ".bak2"));
  {
    std::ifstream in(file.string() + ".bak2", std::ios::binary);
    kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(kept, again);
  // A file that is there but cannot be read (here a folder) is said so.
  fs::remove(file);
  fs::create_directory(file);
  model.LoadDeepSkyPictures();
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(model.m_deepSkyPicturesReadWhole);
  EXPECT_EQ(model.m_deepSkyPicturesReadProblem.rfind("it cannot be read: ", 0), 0u)
      << model.m_deepSkyPicturesReadProblem;
}

TEST_F(DeepSkyPicturesTest, AtMostFiveHundredPictures) {
  WriteFile(0, 599);
  model.LoadDeepSkyPictures();
  EXPECT_EQ(Count(), kDeepSkyPictureLimit);
  EXPECT_EQ(g_deepSkyPictures[499].objectNumber, 599);
  EXPECT_EQ(g_deepSkyPictures[kDeepSkyPictureLimit].objectNumber, -1);

  // Saving writes the 500 pictures and no more.
  ASSERT_TRUE(model.SaveDeepSkyPictures());
  for (DeepSkyPicture& p : g_deepSkyPictures) p.objectNumber = 1;
  model.LoadDeepSkyPictures();
  EXPECT_EQ(Count(), kDeepSkyPictureLimit);
}

TEST_F(DeepSkyPicturesTest, SaveAndLoadGiveTheSameList) {
  const DeepSkyPicture pictures[] = {
      {CString("m42.jpg"), 1879, 2.345678f, -1.25f, 0.125f, -37.5f},
      {CString("n7000 north america.jpg"), 0, 0.1f, 1e-3f, -2.75f, 359.9f},
      {CString("m31.jpg"), 10999, 12.5f, 0.0f, 0.0f, 0.0f},
  };
  for (int i = 0; i < 3; ++i) g_deepSkyPictures[i] = pictures[i];
  g_deepSkyPictures[3].objectNumber = -1;
  ASSERT_TRUE(model.SaveDeepSkyPictures());
  for (DeepSkyPicture& p : g_deepSkyPictures) p = DeepSkyPicture{CString(), 5, 0, 0, 0, 0};
  ASSERT_TRUE(model.LoadDeepSkyPictures());
  ASSERT_EQ(Count(), 3);
  for (int i = 0; i < 3; ++i) {
    const DeepSkyPicture& p = g_deepSkyPictures[i];
    EXPECT_EQ(p.fileName, pictures[i].fileName);
    EXPECT_EQ(p.objectNumber, pictures[i].objectNumber);
    EXPECT_FLOAT_EQ(p.scale, pictures[i].scale);
    EXPECT_FLOAT_EQ(p.raOffset, pictures[i].raOffset);
    EXPECT_FLOAT_EQ(p.decOffset, pictures[i].decOffset);
    EXPECT_FLOAT_EQ(p.rotation, pictures[i].rotation);
  }
  // The file holds one section per picture and no comment section.
  std::ifstream in(folder / "Textures" / "CP" / "CP.ini", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[Object number 2]"), std::string::npos);
  EXPECT_EQ(text.find("[Object number 3]"), std::string::npos);
  EXPECT_EQ(text.find("Deep Sky"), std::string::npos);
  EXPECT_NE(text.find("Scale=2.3456780910"), std::string::npos);  // "%.10f" of the float
}

}  // namespace
