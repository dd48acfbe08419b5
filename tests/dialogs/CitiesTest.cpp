// The cities file: both layouts byte for byte, names kept whole, saves that
// never damage the old file, the capacity, lookups ignoring case, and the
// file the install folder ships with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Cities.h"
#include "Locations.h"
#include "RegularFile.h"

namespace {

// Returns text cut or zero-padded to exactly width bytes, the way every fixed field of a record is
// stored; for example, Field("Lyon", 20) is "Lyon" followed by 16 zero bytes.
std::string Field(const std::string& text, size_t width) {
  std::string f = text;
  f.resize(width, '\0');
  return f;
}

// One record of the older layout (40 bytes, no seconds).
std::string OldRecord(const char* name, const char* lonDeg, const char* lonMin, const char* latDeg,
                      const char* latMin, const char* alt) {
  // Fields in order are name, longitude degrees and minutes, latitude degrees and minutes, then
  // altitude, with no file header; a sign such as "-4" stays part of the degree text.
  return Field(name, 20) + Field(lonDeg, 5) + Field(lonMin, 3) + Field(latDeg, 4) + Field(latMin, 2) + Field(alt, 6);
}

// One record of layout 1.1 is 20+5+3+3+4+2+3+6+30 = 76 bytes: the old fields with a 3-byte seconds
// field after each minutes field, and a 30-byte tail holding "0" then zero bytes.
std::string NewRecord(const char* name, const char* lonDeg, const char* lonMin, const char* lonSec,
                      const char* latDeg, const char* latMin, const char* latSec, const char* alt) {
  return Field(name, 20) + Field(lonDeg, 5) + Field(lonMin, 3) + Field(lonSec, 3) + Field(latDeg, 4) +
         Field(latMin, 2) + Field(latSec, 3) + Field(alt, 6) + Field("0", 30);
}

// A file that cannot be opened yields an empty string, which the installed-file test checks for
// first.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Degrees, minutes and seconds are given as positive numbers and the hemisphere goes only in the
// west and north flags.
CityRecord Make(const char* name, int lonD, int lonM, int lonS, bool west, int latD, int latM, int latS, bool north,
                int alt) {
  CityRecord c;
  c.SetName(name);
  c.longitudeDegrees = lonD, c.longitudeMinutes = lonM, c.longitudeSeconds = lonS, c.west = west;
  c.latitudeDegrees = latD, c.latitudeMinutes = latM, c.latitudeSeconds = latS, c.north = north;
  c.altitude = alt;
  return c;
}

// The names in the working folder that begin with the cities file's.
std::set<std::string> CitiesFileNames() {
  // rfind(prefix, 0) == 0 is a prefix test, so any temporary whose name starts with "villes.dat"
  // shows up here next to the file itself.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().rfind("villes.dat", 0) == 0) names.insert(e.path().filename().string());
  return names;
}

bool SameRecord(const CityRecord& a, const CityRecord& b) {
  // memcmp compares all 20 name bytes, including any bytes after the name's terminating zero.
  return std::memcmp(a.name, b.name, 20) == 0 && a.longitudeDegrees == b.longitudeDegrees &&
         a.longitudeMinutes == b.longitudeMinutes && a.longitudeSeconds == b.longitudeSeconds &&
         a.latitudeDegrees == b.latitudeDegrees && a.latitudeMinutes == b.latitudeMinutes &&
         a.latitudeSeconds == b.latitudeSeconds && a.altitude == b.altitude && a.west == b.west && a.north == b.north;
}

TEST(CitiesFile, OldLayoutReadsWithSecondsZeroAndIsRewrittenAsLayout11) {
  // The old layout has no header; Lyon's "-4" longitude gives west false, and Quito's "-0"
  // latitude gives north false.
  const std::string old = OldRecord("Lyon", "-4", "50", " 45", "45", " 173") +
                          OldRecord("Quito", " 78", "31", "-0", "13", " 2850");
  std::vector<CityRecord> table(4);
  bool truncated = true;
  ASSERT_EQ(DecodeCities(old, table.data(), 4, truncated), 2);
  EXPECT_FALSE(truncated);
  EXPECT_STREQ(table[0].name, "Lyon");
  EXPECT_EQ(table[0].west, 0);
  EXPECT_EQ(table[0].north, 1);
  EXPECT_EQ(table[0].longitudeSeconds, 0);
  // East is negative: 4 degrees 50 minutes becomes -(4 + 50/60), about -4.8333.
  EXPECT_NEAR(table[0].Longitude(), -(4 + 50 / 60.0), 1e-12);
  EXPECT_NEAR(table[0].Latitude(), 45.75, 1e-12);
  EXPECT_EQ(table[0].altitude, 173);
  // "-0" is south of the equator: the sign lives in the text, not the number.
  EXPECT_EQ(table[1].north, 0);
  EXPECT_EQ(table[1].west, 1);
  EXPECT_NEAR(table[1].Latitude(), -13 / 60.0, 1e-12);

  // Rewriting always produces layout 1.1: the "1.1" header, seconds written as " 0" in their
  // 3-byte fields, and the 30-byte tail.
  const std::string expected = "1.1" + NewRecord("Lyon", "-4", "50", " 0", " 45", "45", " 0", " 173") +
                               NewRecord("Quito", " 78", "31", " 0", "-0", "13", " 0", " 2850");
  EXPECT_EQ(EncodeCities(table.data(), 2), expected);
}

TEST(CitiesFile, Layout11ReadsSecondsAndIgnoresAPartialLastRecord) {
  const std::string record = NewRecord("Sydney", "-151", "12", " 33", "-33", "52", " 4", " 58");
  // After the 3-byte header come one whole 76-byte record and only 50 bytes of a second one; the
  // decoder must count 1 and drop the fragment.
  const std::string bytes = "1.1" + record + record.substr(0, 50);
  std::vector<CityRecord> table(4);
  bool truncated = false;
  ASSERT_EQ(DecodeCities(bytes, table.data(), 4, truncated), 1);
  EXPECT_EQ(table[0].longitudeSeconds, 33);
  EXPECT_EQ(table[0].latitudeSeconds, 4);
  EXPECT_EQ(table[0].north, 0);
  EXPECT_EQ(table[0].west, 0);
  // Re-encoding writes only the whole record, so the partial tail does not come back.
  EXPECT_EQ(EncodeCities(table.data(), 1), "1.1" + record);
}

TEST(CitiesFile, NamesAreKeptUpToTheirFirstZeroByte) {
  struct Case {
    std::string field;  // the 20 name bytes (shorter: zero-padded)
    std::string name;
  } cases[] = {
      {"Paris 15", "Paris 15"},
      {"Orl\xE9", "Orl\xE9"},                          // "Orlé": an accented last letter
      {"St-Denis (R.)", "St-Denis (R.)"},             // punctuation
      {"Lyon   ", "Lyon"},                            // trailing blanks are padding
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRS"},  // 20 bytes without zero: 19 characters
      {std::string("Ab\0junk", 7), "Ab"},             // bytes after the zero are not the name
  };
  for (const Case& c : cases) {
    std::string record = NewRecord("", " 1", "2", " 3", " 4", "5", " 6", " 7");
    // Field pads a short name with zeros, and the 7-byte string in the last case keeps its
    // embedded zero so the "junk" bytes really sit in the field.
    record.replace(0, 20, Field(c.field, 20));
    std::vector<CityRecord> table(1);
    bool truncated = false;
    ASSERT_EQ(DecodeCities("1.1" + record, table.data(), 1, truncated), 1) << c.name;
    EXPECT_EQ(std::string(table[0].name), c.name);
    // Written and read again, the name is the same.
    const std::string again = EncodeCities(table.data(), 1);
    std::vector<CityRecord> back(1);
    ASSERT_EQ(DecodeCities(again, back.data(), 1, truncated), 1);
    EXPECT_TRUE(SameRecord(back[0], table[0])) << c.name;
  }
}

TEST(CitiesFile, WriteThenReadIsIdentityForNamesEndingInDigitsOrAccents) {
  // These values push the fields to their edges: 60 seconds, 180 degrees of longitude, 90 degrees
  // south, a negative altitude and a five-digit altitude in the 6-byte field.
  const CityRecord cities[] = {
      Make("Paris 15", 2, 17, 30, false, 48, 50, 30, true, 35),
      Make("Saint-\xC9tienne", 4, 23, 24, false, 45, 26, 3, true, 516),
      Make("Bogot\xE1", 74, 4, 0, true, 4, 35, 53, true, 2640),
      Make("Dead Sea", 35, 30, 0, false, 31, 30, 0, true, -430),
      Make("Mount 60", 180, 0, 60, true, 90, 0, 0, false, 99999),
  };
  ASSERT_TRUE(WriteCitiesFile("villes.dat", cities, 5));
  std::vector<CityRecord> back(8);
  int count = 0;
  bool truncated = false;
  // The table has room for 8 records, so the 5 written are read without truncation.
  ASSERT_TRUE(ReadCitiesFile("villes.dat", back.data(), 8, count, truncated));
  ASSERT_EQ(count, 5);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(SameRecord(back[i], cities[i])) << cities[i].name;
  EXPECT_EQ(CitiesFileNames(), std::set<std::string>{"villes.dat"}) << "a temporary is left";
}

TEST(CitiesFile, AFailedSaveLeavesTheOldFileWholeAndSaysSo) {
  const CityRecord one = Make("Lyon", 4, 50, 0, false, 45, 45, 0, true, 173);
  ASSERT_TRUE(WriteCitiesFile("villes.dat", &one, 1));
  const std::string before = ReadBytes("villes.dat");
  g_cities[0] = one;
  g_cities[1] = Make("Nice", 7, 16, 0, false, 43, 42, 0, true, 10);
  g_cityCount = 2;
  g_citiesTruncated = false;
  // The disk takes no more (a file-size limit stands in for a full disk).
  struct rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const struct rlimit full = {16, limit.rlim_max};
  // With SIGXFSZ ignored, going over the limit makes the write fail with an error instead of
  // killing the test process.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  const bool saved = SaveCities();
  // The limit and the handler are restored before any EXPECT, so the second save at 180 and later
  // tests can write normally.
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadBytes("villes.dat"), before);
  EXPECT_EQ(CitiesFileNames(), std::set<std::string>{"villes.dat"}) << "a temporary is left";
  EXPECT_TRUE(SaveCities());
  // 3 header bytes plus two records: Lyon and Nice from the global table.
  EXPECT_EQ(ReadBytes("villes.dat").size(), 3u + 2 * kCityRecordSize);
}

// And what a killed save left goes at the next start, while a copy a person
// keeps beside the file stays.
TEST(CitiesFile, ASaveKilledAtAnyPointLeavesEitherTheOldOrTheNewFile) {
  std::vector<CityRecord> small(3, Make("Old", 1, 2, 3, true, 4, 5, 6, true, 7));
  ASSERT_TRUE(WriteCitiesFile("villes.dat", small.data(), 3));
  const std::string old = ReadBytes("villes.dat");
  WriteBytes("villes.dat.Backup", old);
  std::vector<CityRecord> large(kCityCapacity, Make("New", 9, 8, 7, false, 6, 5, 4, false, 3));
  const std::string fresh = EncodeCities(large.data(), kCityCapacity);
  // Each child rewrites a full-capacity file forever and is killed after 0 to 20000 microseconds,
  // catching the save at different points; whatever the moment, the file must be exactly the old
  // bytes or exactly the new ones.
  for (int delay : {0, 200, 1000, 3000, 8000, 20000}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop, so it never runs the rest of the test; only SIGKILL ends
      // it.
      for (;;) WriteCitiesFile("villes.dat", large.data(), kCityCapacity);
    }
    usleep(static_cast<useconds_t>(delay));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::string now = ReadBytes("villes.dat");
    EXPECT_TRUE(now == old || now == fresh) << "after " << delay << " us: " << now.size() << " bytes";
  }
  // Killed saves may leave temporaries behind; cleanup must remove them but keep
  // "villes.dat.Backup", even though that name shares the prefix.
  RemoveLeftTemporaries("villes.dat");
  EXPECT_EQ(CitiesFileNames(), (std::set<std::string>{"villes.dat", "villes.dat.Backup"}));
  EXPECT_EQ(ReadBytes("villes.dat.Backup"), old);
  std::filesystem::remove("villes.dat.Backup");
}

TEST(CitiesFile, AFileLargerThanTheTableIsReadToCapacityAndNeverRewritten) {
  // One record more than the table holds.
  std::vector<CityRecord> many(kCityCapacity + 1, Make("X", 1, 0, 0, true, 1, 0, 0, true, 0));
  ASSERT_TRUE(WriteCitiesFile("villes.dat", many.data(), kCityCapacity + 1));
  const std::string before = ReadBytes("villes.dat");
  ASSERT_TRUE(LoadCities());
  EXPECT_EQ(g_cityCount, kCityCapacity);
  EXPECT_TRUE(g_citiesTruncated);
  // Saving a truncated table is refused, so the records past capacity are not dropped from the
  // file.
  EXPECT_FALSE(SaveCities());
  EXPECT_EQ(ReadBytes("villes.dat"), before);
}

TEST(CitiesFile, AMissingFileLeavesTheTableAsItWas) {
  std::filesystem::remove("villes.dat");
  g_cityCount = 1;
  g_cities[0] = Make("Kept", 0, 0, 0, true, 0, 0, 0, true, 0);
  // Loading fails without touching the count or the record already in the table.
  EXPECT_FALSE(LoadCities());
  EXPECT_EQ(g_cityCount, 1);
}

TEST(CitiesFile, LookupsIgnoreCaseOfCodePage1252Letters) {
  g_cityCount = 3;
  g_citiesTruncated = false;
  g_cities[0] = Make("lyon", 0, 0, 0, true, 0, 0, 0, true, 0);
  g_cities[1] = Make("\xC9vry", 0, 0, 0, true, 0, 0, 0, true, 0);  // Évry
  g_cities[2] = Make("Lyon 2", 0, 0, 0, true, 0, 0, 0, true, 0);
  // Matching covers the whole name: "LYON" finds "lyon" at index 0 and not "Lyon 2", and "Lyo"
  // finds nothing.
  EXPECT_EQ(FindCity("LYON"), 0);
  // 0xE9 and 0xC9 are the lower- and upper-case forms of the same accented letter in code page
  // 1252.
  EXPECT_EQ(FindCity("\xE9VRY"), 1);  // éVRY
  EXPECT_EQ(FindCity("lyon 2"), 2);
  EXPECT_EQ(FindCity("Lyo"), -1);
  EXPECT_EQ(CityNameUpper("\xE9vry-sur-Seine"), "\xC9VRY-SUR-SEINE");
}

TEST(CitiesGenerator, NamesBecomeCodePage1252) {
  struct Case {
    std::u32string in;
    bool ok;
    std::string out;
  } cases[] = {
      {U"Krak\u00F3w", true, "Krak\xF3w"},
      {U"\u0141\u00F3d\u017A", true, "L\xF3" "dz"},
      {U"Bucure\u0219ti", true, "Bucuresti"},
      {U"\u0160iauliai", true, "\x8Aiauliai"},  // Š is in the code page
      {U"\u6771\u4EAC", false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(cities::NameToCp1252(c.in, out), c.ok);
    if (c.ok) EXPECT_EQ(out, c.out);
  }
}

TEST(CitiesGenerator, ImportantPlacesWinSharedNamesAndEastIsNegative) {
  std::vector<cities::Location> all(3);
  all[0] = {U"Paris", 'N', 25000, 33.66, -95.55, 180, "Earth"};  // Texas
  all[1] = {U"Paris", 'C', 2138551, 48.853409, 2.3488, 42, "Earth"};
  all[2] = {U"Tiny", 'N', 100, 1, 1, -9999, "Earth"};
  // Only one record comes back: Tiny is dropped, and of the two "Paris" entries the one at
  // 48.853409, 2.3488 wins.
  const std::vector<CityRecord> chosen = cities::ChoosePlaces(all, 1000);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].north, 1);
  EXPECT_EQ(chosen[0].west, 0);
  EXPECT_EQ(chosen[0].latitudeDegrees, 48);
  // 0.853409 degrees is 51.2 minutes, stored as 51.
  EXPECT_EQ(chosen[0].latitudeMinutes, 51);
}

// The shipped file: read and written again it is the same bytes; its names
// are unique ignoring case; Paris is where it should be.
TEST(CitiesGenerator, TheInstalledFileRoundTripsAndPlacesParis) {
  const std::string path = std::string(NUVARINE_INSTALL_DIR) + "/villes.dat";
  const std::string bytes = ReadBytes(path);
  // An empty result means the installed file is missing or unreadable.
  ASSERT_FALSE(bytes.empty()) << path;
  std::vector<CityRecord> table(kCityCapacity);
  bool truncated = true;
  const int count = DecodeCities(bytes, table.data(), kCityCapacity, truncated);
  EXPECT_FALSE(truncated);
  EXPECT_GT(count, 1000);
  // The shipped file must encode back to exactly the bytes read, so it is already in layout 1.1
  // with nothing left over.
  EXPECT_EQ(EncodeCities(table.data(), count), bytes);
  std::set<std::string> names;
  // Names are compared after upper-casing, so a case-ignoring lookup can match only one entry.
  for (int i = 0; i < count; ++i) EXPECT_TRUE(names.insert(CityNameUpper(table[i].name)).second) << table[i].name;
  // FindCity searches the global table, so the decoded records are copied there first.
  std::copy(table.begin(), table.begin() + count, g_cities.begin());
  g_cityCount = count;
  const int paris = FindCity("paris");
  ASSERT_GE(paris, 0);
  const CityRecord& p = table[paris];
  EXPECT_EQ(p.north, 1);
  EXPECT_EQ(p.latitudeDegrees, 48);
  EXPECT_EQ(p.latitudeMinutes, 51);
  EXPECT_EQ(p.west, 0);
  // The tolerance of one minute of arc allows for the degree-and-minute rounding of the stored
  // position.
  EXPECT_NEAR(p.Longitude(), -2.3488, 1.0 / 60.0);
}

}  // namespace
