// Comet and asteroid element files: parsing, merging, limits, the generated
// install files, and positions from the planet library.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "ElementLines.h"
#include "SkyModel.h"

namespace {

// An install folder of its own with a "donnees" folder.
class TempInstall {
 public:
  TempInstall() {
    std::string pattern = ::testing::TempDir() + "nuvarine-elements-XXXXXX";
    folder_ = mkdtemp(pattern.data());
    mkdir((folder_ + "/donnees").c_str(), 0755);
  }
  ~TempInstall() {
    for (const char* f : {"cometes.dat", "cometes2.dat", "asteroides.dat", "asteroides2.dat"})
      std::remove((folder_ + "/donnees/" + f).c_str());
    rmdir((folder_ + "/donnees").c_str());
    rmdir(folder_.c_str());
  }
  void Write(const char* name, const std::string& text) {
    FILE* f = std::fopen((folder_ + "/donnees/" + name).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

std::string Comet(const std::string& name, double q = 1.0, double e = 0.5, double h = 10.0) {
  CometElementsLine c{name, 2460000.5, q, e, 10.0, 20.0, 30.0, h, 4.0};
  std::string line;
  EXPECT_TRUE(FormatCometLine(c, line));
  return line + "\n";
}

std::string Asteroid(const std::string& name, double a = 2.5) {
  AsteroidElementsLine r{name, 2459800.5, 0.1, a, 5.0, 80.0, 70.0, 100.0, 7.5, 0.15};
  std::string line;
  EXPECT_TRUE(FormatAsteroidLine(r, line));
  return line + "\n";
}

void FreeRecords() {
  delete[] g_comets;
  g_comets = nullptr;
  g_cometCount = 0;
  delete[] g_asteroids;
  g_asteroids = nullptr;
  g_asteroidCount = 0;
}

}  // namespace

TEST(ElementFiles, LinesRoundTripThroughTheParsers) {
  const CometElementsLine c{"C/1995 O1 (Hale-Bopp)", 2450539.6347, 0.914138, 0.994999, 130.5886, 282.4706, 89.4297, -0.8, 4.0};
  std::string line;
  ASSERT_TRUE(FormatCometLine(c, line));
  CometRecord comet[1];
  ASSERT_EQ(ParseCometText(line.data(), line.size(), comet, 1), 1);
  EXPECT_STREQ(comet[0].name, "C/1995 O1 (Hale-Bopp)");
  EXPECT_NEAR(comet[0].perihelionTime, 2450539.6347, 1e-4);
  EXPECT_NEAR(comet[0].perihelionDistance, 0.914138, 1e-6);
  EXPECT_NEAR(comet[0].eccentricity, 0.994999, 1e-6);
  EXPECT_NEAR(comet[0].argumentOfPerihelion, 130.5886 * kDegToRad, 1e-7);
  EXPECT_NEAR(comet[0].ascendingNode, 282.4706 * kDegToRad, 1e-7);
  EXPECT_NEAR(comet[0].inclination, 89.4297 * kDegToRad, 1e-7);
  EXPECT_FLOAT_EQ(comet[0].absoluteMagnitude, -0.8f);
  EXPECT_FLOAT_EQ(comet[0].magnitudeSlope, 4.0f);

  const AsteroidElementsLine a{"1 Ceres", 2459800.5, 0.07863576, 2.76662, 10.5868, 80.26644, 73.53163, 334.32717, 3.33, 0.12};
  ASSERT_TRUE(FormatAsteroidLine(a, line));
  AsteroidRecord asteroid[1];
  ASSERT_EQ(ParseAsteroidText(line.data(), line.size(), asteroid, 1), 1);
  EXPECT_STREQ(asteroid[0].name, "1 Ceres");
  EXPECT_NEAR(asteroid[0].epoch, 2459800.5, 1e-4);
  EXPECT_NEAR(asteroid[0].eccentricity, 0.07863576, 1e-8);
  EXPECT_NEAR(asteroid[0].semiMajorAxis, 2.76662, 1e-5);
  EXPECT_NEAR(asteroid[0].inclination, 10.5868 * kDegToRad, 1e-7);
  EXPECT_NEAR(asteroid[0].ascendingNode, 80.26644 * kDegToRad, 1e-7);
  EXPECT_NEAR(asteroid[0].argumentOfPerihelion, 73.53163 * kDegToRad, 1e-7);
  EXPECT_NEAR(asteroid[0].meanAnomaly, 334.32717 * kDegToRad, 1e-7);
  EXPECT_FLOAT_EQ(asteroid[0].absoluteMagnitude, 3.33f);
  EXPECT_FLOAT_EQ(asteroid[0].slope, 0.12f);
}

// A line that stops inside or before the magnitude fields (110 to 116
// characters) is a comet without magnitudes: taken, and its check reads
// nothing past the line's end (each line sits in a buffer of its own size, as
// the last line of a file without a line feed does).
TEST(ElementFiles, CometLinesEndingBeforeTheMagnitudesAreTaken) {
  const std::string full =
      "100P/PANSTARRS                                20210209.9318   2.104179  0.409017 238.70531 176.40657  10.92300  11.5   4.0";
  ASSERT_EQ(full.size(), 122u);
  struct Row {
    size_t length;
    float magnitude;
  };
  for (const Row& row : {Row{110, 0.0f}, Row{111, 0.0f}, Row{112, 0.0f}, Row{113, 1.0f}, Row{114, 11.0f},
                         Row{115, 11.0f}, Row{116, 11.5f}, Row{117, 11.5f}}) {
    SCOPED_TRACE(row.length);
    std::vector<char> exact(full.begin(), full.begin() + static_cast<long>(row.length));
    EXPECT_TRUE(CometLineValid(exact.data(), exact.size()));
    CometRecord record[1];
    ASSERT_EQ(ParseCometText(exact.data(), exact.size(), record, 1), 1);
    EXPECT_STREQ(record[0].name, "100P/PANSTARRS");
    EXPECT_NEAR(record[0].inclination, 10.923 * kDegToRad, 1e-7);
    EXPECT_FLOAT_EQ(record[0].absoluteMagnitude, row.magnitude);
    EXPECT_FLOAT_EQ(record[0].magnitudeSlope, 0.0f);
  }
  // The files that showed it: such a line last, without a line feed.
  for (const char* name : {"comets-line-110-chars-at-end.dat", "comets-line-short-at-end.dat"}) {
    SCOPED_TRACE(name);
    FILE* f = std::fopen((std::string(NUVARINE_TEST_DATA) + "/hostile/" + name).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    std::vector<char> exact(text.begin(), text.end());
    CometRecord records[4];
    ASSERT_EQ(ParseCometText(exact.data(), exact.size(), records, 4), 1);
    EXPECT_STREQ(records[0].name, "100P/PANSTARRS");
  }
}

// A short line is skipped on its own; it never swallows the next one.
TEST(ElementFiles, FieldsStayOnTheirLine) {
  const std::string text = "Broken comet      20200101.0 0.5\r\n" + Comet("2P/Encke", 0.34, 0.848) + "\n";
  CometRecord records[4];
  ASSERT_EQ(ParseCometText(text.data(), text.size(), records, 4), 1);
  EXPECT_STREQ(records[0].name, "2P/Encke");
  EXPECT_NEAR(records[0].perihelionDistance, 0.34, 1e-9);

  const std::string asteroids = "  no bar on this line\n3 Juno | 2022\n" + Asteroid("4 Vesta", 2.36);
  AsteroidRecord a[4];
  ASSERT_EQ(ParseAsteroidText(asteroids.data(), asteroids.size(), a, 4), 1);
  EXPECT_STREQ(a[0].name, "4 Vesta");
  EXPECT_NEAR(a[0].semiMajorAxis, 2.36, 1e-9);
}

// Asteroid lines are checked as comet lines are: each field one plain number
// in its columns, blanks between them, a real epoch and an elliptic orbit.
TEST(ElementFiles, AsteroidLinesAreCheckedFieldByField) {
  const std::string good = Asteroid("1 Ceres");
  ASSERT_TRUE(AsteroidLineValid(good.data(), good.size() - 1));
  const size_t bar = good.find('|') + 1;
  struct Case {
    const char* what;
    size_t at;  // after the bar
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"magnitude and slope blank", 81, "           ", true},
      {"epoch with blanks inside", 0, "  2022 0809.0 ", true},
      {"letter in the epoch", 0, "   2022080x.0 ", false},
      {"no month 13", 0, "   20221309.0 ", false},
      {"day 0", 0, "   20220800.0 ", false},
      {"letter in the eccentricity", 15, "  0.1x    ", false},
      {"eccentricity of an open orbit", 15, "  1.2     ", false},
      {"two numbers in a field", 26, "2.5 2.50", false},
      {"semi-major axis 0", 26, "  0.0000", false},
      {"negative semi-major axis", 26, " -2.5000", false},
      {"inclination above 180", 35, "190.0000", false},
      {"node above 360", 44, "400.00000", false},
      {"blank perihelion", 54, "         ", false},
      {"mean anomaly above 360", 70, "  400.0000", false},
      {"exponent in the mean anomaly", 70, "  1.0e2   ", false},
      {"no blank between fields", 14, "5", false},
      {"text in the gap before the mean anomaly", 63, "abc", false},
      {"magnitude 99", 81, "99.00", false},
      {"control character", 40, "\x01", false},
      {"text after the slope", 92, "   x\x7f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string line = good.substr(0, good.size() - 1);
    line.replace(bar + c.at, std::strlen(c.text), c.text);
    EXPECT_EQ(AsteroidLineValid(line.data(), line.size()), c.valid) << line;
    AsteroidRecord a[1];
    EXPECT_EQ(ParseAsteroidText(line.data(), line.size(), a, 1), c.valid ? 1 : 0);
  }
  // Lines too short for the mean anomaly, a blank name, no bar.
  for (const std::string& line : {good.substr(0, bar + 79), "                    " + good.substr(good.find('|')),
                                  good.substr(0, bar - 1) + " " + good.substr(bar)}) {
    EXPECT_FALSE(AsteroidLineValid(line.data(), line.size())) << line;
  }
}

// Random text with a bar in each line gives no asteroid, and the file is
// named, as a damaged comet file is.
TEST(ElementFiles, RandomAsteroidLinesGiveNothingAndTheFileIsNamed) {
  std::ifstream in(std::string(NUVARINE_TEST_DATA) + "/hostile/asteroids-random-lines.dat", std::ios::binary);
  const std::string random((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(std::count(random.begin(), random.end(), '|'), 20);
  std::vector<AsteroidRecord> records(kMaxAsteroidFileRecords);
  EXPECT_EQ(ParseAsteroidText(random.data(), random.size(), records.data(), kMaxAsteroidFileRecords), 0);

  TempInstall install;
  install.Write("asteroides.dat", random);
  install.Write("asteroides2.dat", Asteroid("4 Vesta"));
  CSkyModel model;
  ASSERT_TRUE(model.LoadAsteroids(install.folder()));
  EXPECT_EQ(g_asteroidCount, 1 + kBuiltInAsteroidCount);
  EXPECT_STREQ(g_asteroids[0].name, "4 Vesta");
  EXPECT_EQ(model.m_asteroidFileProblems,
            install.folder() + "/donnees/asteroides.dat: no line of the file describes an asteroid\r\n");
  FreeRecords();
}

TEST(ElementFiles, AsteroidNamesCutAndEpochBlanksRemoved) {
  std::string line = Asteroid("x");
  // A name far longer than the record's 20 characters, and a blank inside the epoch.
  line.replace(0, 21, "   (2002 AW197) with a very long extra name|");
  const size_t bar = line.find('|');
  line.replace(bar + 1, 14, "  2008 0524.0 ");
  AsteroidRecord a[1];
  ASSERT_EQ(ParseAsteroidText(line.data(), line.size(), a, 1), 1);
  EXPECT_STREQ(a[0].name, "(2002 AW197) with a");  // cut to 20, then trimmed
  EXPECT_DOUBLE_EQ(a[0].epoch, JulianDayFromPackedDate(20080524.0));
}

TEST(ElementFiles, CometNamesCompareWhole) {
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"P/2010 A1", "P/2010 A2", false},  // used to merge over the shorter length less one
      {"C/2023 A3 (Tsuchinshan-ATLAS)", "c/2023 a3 (tsuchinshan-atlas)   ", true},
      {"  1P/Halley", "1P/Halley", true},
      {"12345678", "123456789", false},
      {"X", "1P/Halley", false},
      {"", "1P/Halley", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameCometName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(ElementFiles, CometFilesMerge) {
  TempInstall install;
  install.Write("cometes.dat", Comet("1P/Halley", 0.58) + Comet("P/2010 A1", 1.0));
  install.Write("cometes2.dat", Comet("1p/halley  ", 0.60) + Comet("P/2010 A2", 2.0));
  CSkyModel model;
  ASSERT_TRUE(model.LoadComets(install.folder()));
  ASSERT_EQ(g_cometCount, 3);
  EXPECT_STREQ(g_comets[0].name, "1P/Halley");  // the old name stays
  EXPECT_NEAR(g_comets[0].perihelionDistance, 0.60, 1e-9);  // the new elements win
  EXPECT_NEAR(g_comets[1].perihelionDistance, 1.0, 1e-9);   // a different comet is not merged
  EXPECT_STREQ(g_comets[2].name, "P/2010 A2");
  EXPECT_EQ(g_cometFile2Count, 2);
  for (int i = 0; i < g_cometCount; ++i) EXPECT_EQ(g_comets[i].displaySize, 500.0f);

  // Without the second file the first file's comets load alone.
  std::remove((install.folder() + "/donnees/cometes2.dat").c_str());
  ASSERT_TRUE(model.LoadComets(install.folder()));
  EXPECT_EQ(g_cometCount, 2);
  EXPECT_NEAR(g_comets[0].perihelionDistance, 0.58, 1e-9);

  // A missing first file fails and keeps what was loaded.
  std::remove((install.folder() + "/donnees/cometes.dat").c_str());
  EXPECT_FALSE(model.LoadComets(install.folder()));
  EXPECT_EQ(g_cometCount, 2);
  FreeRecords();
}

// The merge by name in one mixed case: comets in both files (any letter
// case, blanks around the name), in the install file only, in the download
// only, and names given twice within either file. The first record of a name
// takes the download's elements and keeps its own name; a second install
// record of the same name stays as it was; a name the download gives twice
// is one comet with its last elements. Then the same at the limit.
TEST(ElementFiles, CometMergeByNameKeepsItsRules) {
  TempInstall install;
  install.Write("cometes.dat", Comet("1P/Halley", 0.58) + Comet("2P/Encke", 0.33) + Comet("C/Install only", 1.1) +
                                   Comet("2p/encke", 0.34) + Comet("P/Both twice", 1.5));
  install.Write("cometes2.dat", Comet("1p/HALLEY", 0.60) + Comet("P/New one", 2.0) + Comet("2P/ENCKE", 0.35) +
                                    Comet("p/new ONE", 2.1) + Comet("  P/Both twice", 3.0) +
                                    Comet("P/Only download", 4.0) + Comet("P/BOTH TWICE", 3.1));
  CSkyModel model;
  ASSERT_TRUE(model.LoadComets(install.folder()));
  struct Expected {
    const char* name;
    double q;
  } expected[] = {{"1P/Halley", 0.60},    {"2P/Encke", 0.35},  {"C/Install only", 1.1},   {"2p/encke", 0.34},
                  {"P/Both twice", 3.1}, {"P/New one", 2.1}, {"P/Only download", 4.0}};
  ASSERT_EQ(g_cometCount, 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(g_comets[i].name, expected[i].name) << i;
    EXPECT_NEAR(g_comets[i].perihelionDistance, expected[i].q, 1e-9) << i;
    EXPECT_EQ(g_comets[i].displaySize, 500.0f);
  }
  EXPECT_EQ(g_cometFile2Count, 7);
  EXPECT_EQ(model.m_cometsLeftOut, 0);

  // 998 in the install file, two new names in the download (one of them
  // twice) and a known one: one comet too many, and the install's last one
  // gives way.
  std::string many;
  for (int i = 0; i < 998; ++i) many += Comet("C/Test " + std::to_string(i));
  install.Write("cometes.dat", many);
  install.Write("cometes2.dat",
                Comet("c/test 5", 2.5) + Comet("P/A", 3.0) + Comet("P/B", 3.5) + Comet("p/a", 3.25));
  ASSERT_TRUE(model.LoadComets(install.folder()));
  ASSERT_EQ(g_cometCount, 999);
  EXPECT_EQ(model.m_cometsLeftOut, 1);
  EXPECT_STREQ(g_comets[5].name, "C/Test 5");
  EXPECT_NEAR(g_comets[5].perihelionDistance, 2.5, 1e-9);
  EXPECT_STREQ(g_comets[996].name, "C/Test 996");
  EXPECT_STREQ(g_comets[997].name, "P/A");
  EXPECT_NEAR(g_comets[997].perihelionDistance, 3.25, 1e-9);
  EXPECT_STREQ(g_comets[998].name, "P/B");
  FreeRecords();
}

// At most 999 comets: past the limit, the comets found only in the install
// file give way, from its end, to the downloaded ones (a new comet is always
// added); a download that alone holds more keeps its first ones. What could
// not be kept is counted. The asteroid files keep their first 999 and count
// the others.
TEST(ElementFiles, CometLimitOf999) {
  TempInstall install;
  std::string many;
  for (int i = 0; i < 1000; ++i) many += Comet("C/Test " + std::to_string(i));
  install.Write("cometes.dat", many);
  install.Write("cometes2.dat", Comet("C/Test 3", 2.5) + Comet("C/New one"));
  CSkyModel model;
  ASSERT_TRUE(model.LoadComets(install.folder()));
  EXPECT_EQ(g_cometCount, 999);
  EXPECT_EQ(model.m_cometsLeftOut, 2);
  EXPECT_STREQ(g_comets[3].name, "C/Test 3");
  EXPECT_NEAR(g_comets[3].perihelionDistance, 2.5, 1e-9);
  EXPECT_STREQ(g_comets[997].name, "C/Test 997");
  EXPECT_STREQ(g_comets[998].name, "C/New one");

  // A download of more comets than the array takes: its first 999.
  std::string download;
  for (int i = 0; i < 1005; ++i) download += Comet("P/Download " + std::to_string(i));
  install.Write("cometes2.dat", download);
  ASSERT_TRUE(model.LoadComets(install.folder()));
  EXPECT_EQ(g_cometCount, 999);
  EXPECT_EQ(model.m_cometsLeftOut, 1000 + 1005 - 999);
  EXPECT_STREQ(g_comets[0].name, "P/Download 0");
  EXPECT_STREQ(g_comets[998].name, "P/Download 998");

  // Room for both files: nothing is left out.
  install.Write("cometes.dat", Comet("C/Test 1"));
  ASSERT_TRUE(model.LoadComets(install.folder()));
  EXPECT_EQ(g_cometCount, 999);
  EXPECT_EQ(model.m_cometsLeftOut, 7);
  install.Write("cometes2.dat", Comet("C/New one"));
  ASSERT_TRUE(model.LoadComets(install.folder()));
  EXPECT_EQ(g_cometCount, 2);
  EXPECT_EQ(model.m_cometsLeftOut, 0);

  std::string asteroids;
  for (int i = 0; i < 1000; ++i) asteroids += Asteroid(std::to_string(i + 1) + " Rock");
  install.Write("asteroides.dat", asteroids);
  install.Write("asteroides2.dat", Asteroid("90377 Sedna", 500.0) + Asteroid("5 Astraea"));
  ASSERT_TRUE(model.LoadAsteroids(install.folder()));
  EXPECT_EQ(g_asteroidCount, 999 + kBuiltInAsteroidCount);
  EXPECT_EQ(model.m_asteroidsLeftOut, 3);
  EXPECT_FALSE(model.m_asteroidsLeftOutUncounted);
  FreeRecords();
}

TEST(ElementFiles, AsteroidFilesAndBuiltIns) {
  TempInstall install;
  install.Write("asteroides.dat", Asteroid("1 Ceres") + Asteroid("2 Pallas"));
  CSkyModel model;
  // The second file is required.
  EXPECT_FALSE(model.LoadAsteroids(install.folder()));
  EXPECT_EQ(g_asteroidCount, 0);
  install.Write("asteroides2.dat", Asteroid("90377 Sedna", 500.0));
  ASSERT_TRUE(model.LoadAsteroids(install.folder()));
  ASSERT_EQ(g_asteroidCount, 6);
  EXPECT_STREQ(g_asteroids[2].name, "90377 Sedna");
  const char* builtIn[] = {"433 Eros", "951 Gaspra", "243 Ida"};
  const float h[] = {10.31f, 11.49f, 9.99f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(g_asteroids[3 + i].name, builtIn[i]);
    EXPECT_FLOAT_EQ(g_asteroids[3 + i].absoluteMagnitude, h[i]);
  }
  EXPECT_DOUBLE_EQ(g_asteroids[3].semiMajorAxis, 1.458261);
  EXPECT_EQ(g_asteroids[5].displaySize, 500.0f);
  FreeRecords();
}

// A comet or asteroid file that gives nothing is named with the reason, as
// the catalogues are: the start-up tells the user instead of showing fewer
// objects silently. Files that load say nothing.
TEST(ElementFiles, FilesThatGiveNothingSayWhy) {
  namespace fs = std::filesystem;
  TempInstall install;
  const std::string donnees = install.folder() + "/donnees/";
  std::string random;
  for (int i = 0; i < 2000; ++i) random += static_cast<char>((i * 7919 + 13) % 251);
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"missing", [](const std::string&) {}, "the file is missing"},
      {"empty", [](const std::string& p) { std::ofstream(p) << ""; }, "the file is empty"},
      {"random", [&](const std::string& p) { std::ofstream(p, std::ios::binary) << random; },
       "no line of the file describes"},
      {"folder", [](const std::string& p) { fs::create_directory(p); }, "a folder, not a file"},
      {"dangling link", [](const std::string& p) { fs::create_symlink(p + ".gone", p); },
       "a link to a file that does not exist"},
  };
  CSkyModel model;
  for (const char* file : {"cometes.dat", "asteroides.dat", "asteroides2.dat", "cometes2.dat"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file) + ": " + c.what);
      for (const char* f : {"cometes.dat", "cometes2.dat", "asteroides.dat", "asteroides2.dat"}) fs::remove_all(donnees + f);
      install.Write("cometes.dat", Comet("2P/Encke"));
      install.Write("cometes2.dat", Comet("1P/Halley"));
      install.Write("asteroides.dat", Asteroid("1 Ceres"));
      install.Write("asteroides2.dat", Asteroid("4 Vesta"));
      fs::remove_all(donnees + file);
      c.make(donnees + file);
      model.LoadComets(install.folder());
      model.LoadAsteroids(install.folder());
      const bool comet = file[0] == 'c';
      const std::string& problems = comet ? model.m_cometFileProblems : model.m_asteroidFileProblems;
      const std::string& others = comet ? model.m_asteroidFileProblems : model.m_cometFileProblems;
      EXPECT_EQ(others, "");
      if (std::string(file) == "cometes2.dat" && std::string(c.what) == "missing") {
        EXPECT_EQ(problems, "");  // there only once a download has made it
        continue;
      }
      EXPECT_EQ(problems.find(donnees + file + ": " + c.reason), 0u) << problems;
      EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 1) << problems;
    }
  }
  fs::remove_all(donnees + "asteroides2.dat");
  install.Write("asteroides2.dat", Asteroid("4 Vesta"));
  FreeRecords();
}

TEST(ElementFiles, GeneratedInstallFilesLoad) {
  CSkyModel model;
  ASSERT_TRUE(model.LoadComets(NUVARINE_INSTALL_DIR));
  ASSERT_TRUE(model.LoadAsteroids(NUVARINE_INSTALL_DIR));
  EXPECT_GT(g_cometCount, 500);
  EXPECT_LE(g_cometCount, 999);
  // Every generated asteroid line passes the line check.
  int asteroidLines = 0;
  for (const char* file : {"/donnees/asteroides.dat", "/donnees/asteroides2.dat"}) {
    std::ifstream in(std::string(NUVARINE_INSTALL_DIR) + file);
    for (std::string line; std::getline(in, line);) ++asteroidLines;
  }
  EXPECT_EQ(g_asteroidCount, std::min(asteroidLines, kMaxAsteroidFileRecords) + kBuiltInAsteroidCount);
  bool encke = false, ceres = false;
  for (int i = 0; i < g_cometCount; ++i) {
    if (std::strcmp(g_comets[i].name, "2P/Encke") == 0) {
      encke = true;
      EXPECT_NEAR(g_comets[i].eccentricity, 0.848, 0.01);
    }
    EXPECT_GT(g_comets[i].perihelionDistance, 0.0) << g_comets[i].name;
  }
  for (int i = 0; i < g_asteroidCount; ++i)
    if (std::strcmp(g_asteroids[i].name, "1 Ceres") == 0) {
      ceres = true;
      EXPECT_NEAR(g_asteroids[i].semiMajorAxis, 2.7666, 1e-3);
      EXPECT_NEAR(g_asteroids[i].absoluteMagnitude, 3.33, 1e-3);
    }
  EXPECT_TRUE(encke);
  EXPECT_TRUE(ceres);
  FreeRecords();
}

namespace {

// Heliocentric J2000 ecliptic place of an orbit (angles in radians) at a mean
// anomaly, in the scene frame, millions of km.
Vector3d KeplerScene(double a, double e, double i, double node, double peri, double meanAnomaly) {
  double bigE = meanAnomaly;
  for (int k = 0; k < 100; ++k) bigE = meanAnomaly + e * std::sin(bigE);
  const double nu = 2 * std::atan(std::sqrt((1 + e) / (1 - e)) * std::tan(bigE / 2));
  const double r = a * (1 - e * std::cos(bigE));
  const double u = peri + nu;
  const double x = r * (std::cos(node) * std::cos(u) - std::sin(node) * std::sin(u) * std::cos(i));
  const double y = r * (std::sin(node) * std::cos(u) + std::cos(node) * std::sin(u) * std::cos(i));
  const double z = r * std::sin(u) * std::sin(i);
  return {y * 149.597870691, x * 149.597870691, z * 149.597870691};
}

class CometAsteroidPositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.m_installFolder = NUVARINE_INSTALL_DIR;
    ASSERT_TRUE(model.LoadPlanetLibrary());
    model.m_julianDate = 2451545.0;
    model.m_pressure = 0.0;
    g_comets = new CometRecord[2]();
    g_cometCount = 2;
    g_asteroids = new AsteroidRecord[1]();
    g_asteroidCount = 1;
    CometRecord& c = g_comets[0];
    std::strcpy(c.name, "C/Test");
    c.perihelionTime = 2451545.0;
    c.perihelionDistance = 0.5;
    c.eccentricity = 0.7;
    c.inclination = 0.3;
    c.argumentOfPerihelion = 1.0;
    c.ascendingNode = 2.0;
    c.absoluteMagnitude = 8.0f;
    c.displaySize = 500.0f;
    g_comets[1] = c;
    g_comets[1].eccentricity = 1.2;  // hyperbolic: the perihelion distance goes in unchanged
    AsteroidRecord& a = g_asteroids[0];
    std::strcpy(a.name, "Test");
    a.epoch = 2451545.0;
    a.semiMajorAxis = 2.5;
    a.eccentricity = 0.2;
    a.inclination = 0.1;
    a.argumentOfPerihelion = 0.5;
    a.ascendingNode = 1.5;
    a.meanAnomaly = 1.0;
    a.absoluteMagnitude = 7.0f;
    a.displaySize = 500.0f;
  }
  void TearDown() override {
    FreeRecords();
    g_displayedCometCount = 0;
    g_displayedAsteroidCount = 0;
  }
  CSkyModel model;
};

}  // namespace

TEST_F(CometAsteroidPositionTest, EmptyListsComputeNothing) {
  g_displayedCometCount = 0;
  g_displayedAsteroidCount = 0;
  model.UpdateCometPositions();
  model.UpdateAsteroidPositions();
  EXPECT_EQ(g_comets[0].sunDistance, 0.0);
  EXPECT_EQ(g_asteroids[0].magnitude, 0.0f);
  // Indices outside the arrays are ignored.
  g_displayedCometIndices[0] = 7;
  g_displayedCometCount = 1;
  model.UpdateCometPositions();
  EXPECT_EQ(g_comets[0].sunDistance, 0.0);
}

// At its perihelion time a comet lies at q in the direction Kepler gives; an
// asteroid at its epoch at its mean anomaly's place. The library's light time
// and UT-to-TT shift move them by well under 0.05 million km.
TEST_F(CometAsteroidPositionTest, PlacesFollowKepler) {
  g_displayedCometIndices[0] = 0;
  g_displayedCometIndices[1] = 1;
  g_displayedCometCount = 2;
  g_displayedAsteroidIndices[0] = 0;
  g_displayedAsteroidCount = 1;
  model.UpdateCometPositions();
  model.UpdateAsteroidPositions();
  for (int k = 0; k < 2; ++k) {
    const Vector3d expected = KeplerScene(0.5 / (1 - 0.7), 0.7, 0.3, 2.0, 1.0, 0.0);
    const Vector3d& p = g_comets[k].position;
    EXPECT_NEAR(p.x, expected.x, 0.05) << k;
    EXPECT_NEAR(p.y, expected.y, 0.05) << k;
    EXPECT_NEAR(p.z, expected.z, 0.05) << k;
    EXPECT_NEAR(g_comets[k].sunDistance, 0.5 * 149.597870691, 0.01) << k;
  }
  const Vector3d expected = KeplerScene(2.5, 0.2, 0.1, 1.5, 0.5, 1.0);
  const Vector3d& p = g_asteroids[0].position;
  EXPECT_NEAR(p.x, expected.x, 0.05);
  EXPECT_NEAR(p.y, expected.y, 0.05);
  EXPECT_NEAR(p.z, expected.z, 0.05);
  EXPECT_GT(g_asteroids[0].illumination, 0.5);
  EXPECT_GE(g_comets[0].rightAscension, 0.0);
  EXPECT_LT(g_comets[0].rightAscension, kTwoPi);
  EXPECT_NEAR(g_comets[0].apparentDiameter, std::atan(500.0 / (g_comets[0].cameraDistance * 2000000.0)), 1e-15);
}

// A comet's brightness ignores the phase: seen against the Sun or at
// opposition at equal distances, it has one magnitude.
TEST_F(CometAsteroidPositionTest, CometMagnitudeIgnoresPhase) {
  model.m_planetariumMode = false;
  CometRecord& c = g_comets[0];
  c.position = {0, 2 * 149.597870691, 0};
  model.m_cameraPosition = {0, 149.597870691, 0};  // opposition
  model.ComputePhaseAndMagnitude(2000);
  const float opposition = c.magnitude;
  model.m_cameraPosition = {0, 3 * 149.597870691, 0};  // behind the comet
  model.ComputePhaseAndMagnitude(2000);
  EXPECT_FLOAT_EQ(c.magnitude, opposition);
  EXPECT_NEAR(opposition, 8.0 + 5 * std::log10(2.0), 1e-4);
}

namespace {

struct CometReference {
  std::string name;
  double jdUT = 0, eastLongitude = 0, latitude = 0, elevation = 0, ra = 0, dec = 0;  // degrees
};

// data/comet_reference.txt: "name | jd lon lat elevation ra dec distance".
CometReference ReadCometReference() {
  CometReference r;
  FILE* f = std::fopen(NUVARINE_TEST_DATA "/comet_reference.txt", "r");
  if (!f) return r;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    if (line[0] == '#') continue;
    const char* bar = std::strchr(line, '|');
    if (!bar) continue;
    r.name.assign(line, bar - line);
    while (!r.name.empty() && r.name.back() == ' ') r.name.pop_back();
    std::istringstream fields(bar + 1);
    fields.imbue(std::locale::classic());
    fields >> r.jdUT >> r.eastLongitude >> r.latitude >> r.elevation >> r.ra >> r.dec;
    if (!fields) r.name.clear();
  }
  std::fclose(f);
  return r;
}

}  // namespace

// A periodic comet carries the elements of its latest apparition, not of an
// old one: 12P/Pons-Brooks passes perihelion on 2024 April 21, and its place
// on 2024-04-01 is the one an independent ephemeris (the Swiss Ephemeris)
// gives for the same orbit.
TEST(ElementFiles, GeneratedPeriodicCometIsAtItsCurrentApparition) {
  const CometReference ref = ReadCometReference();
  ASSERT_EQ(ref.name, "12P/Pons-Brooks");
  CSkyModel model;
  model.m_installFolder = NUVARINE_INSTALL_DIR;
  ASSERT_TRUE(model.LoadPlanetLibrary());
  ASSERT_TRUE(model.LoadComets(NUVARINE_INSTALL_DIR));
  int index = -1;
  for (int i = 0; i < g_cometCount; ++i)
    if (std::strcmp(g_comets[i].name, ref.name.c_str()) == 0) index = i;
  ASSERT_GE(index, 0) << ref.name << " is not in the generated cometes.dat";
  const double april21 = 2460421.5;  // 2024-04-21 0h
  EXPECT_GE(g_comets[index].perihelionTime, april21 - 1.0);
  EXPECT_LE(g_comets[index].perihelionTime, april21 + 2.0);
  std::printf("12P perihelion: JD %.4f (2024-04-%.2f TT)\n", g_comets[index].perihelionTime,
              21.0 + g_comets[index].perihelionTime - april21);

  model.m_planetariumMode = true;  // the place seen from the observer, not from the 3D camera
  model.m_julianDate = ref.jdUT;
  model.m_observerLongitude = -ref.eastLongitude * kDegToRad;  // west positive
  model.m_observerLatitude = ref.latitude * kDegToRad;
  model.m_observerElevation = ref.elevation;
  model.m_pressure = 0.0;
  g_displayedCometIndices[0] = index;
  g_displayedCometCount = 1;
  model.UpdateCometPositions();
  g_displayedCometCount = 0;
  const CometRecord& c = g_comets[index];
  const double dRa = std::remainder(c.rightAscension - ref.ra * kDegToRad, kTwoPi) * std::cos(ref.dec * kDegToRad);
  const double dDec = c.declination - ref.dec * kDegToRad;
  const double arcmin = std::hypot(dRa, dDec) / kDegToRad * 60.0;
  std::printf("12P on 2024-04-01: RA %.5f dec %.5f, %.3f' from the reference\n", c.rightAscension / kDegToRad,
              c.declination / kDegToRad, arcmin);
  EXPECT_LT(arcmin, 1.0);
  FreeRecords();
}
