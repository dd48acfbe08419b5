// Comet and asteroid element files of the install folder: fixed-column text
// lines read into the process-wide comet and asteroid arrays.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "ErrorWords.h"
#include "InstallPath.h"
#include "NumberFormat.h"
#include "PathText.h"
#include "RegularFile.h"
#include "SkyModel.h"

CometRecord* g_comets = nullptr;
int g_cometCount = 0;
int g_cometFile2Count = 0;
AsteroidRecord* g_asteroids = nullptr;
int g_asteroidCount = 0;
int g_displayedCometIndices[kMaxDisplayedObjects];
int g_displayedCometCount = 0;
int g_displayedAsteroidIndices[kMaxDisplayedObjects];
int g_displayedAsteroidCount = 0;

namespace {

// The most of an element file that is read: far more than the 999 records
// the arrays take, however long their lines; what lies beyond could never
// be used, so a huge file costs no more than this.
constexpr size_t kElementFileReadLimit = 4u << 20;

// The file (at most kElementFileReadLimit bytes of it), or false when it is
// missing, not a regular file (a named pipe would block) or cannot be read.
// `cut`, when given, tells whether the file went on past the limit.
bool ReadWholeFile(const CString& installFolder, const char* designedPath, std::string& out, bool* cut = nullptr) {
  if (cut) *cut = false;
  const std::string path = ResolveInstallPath(installFolder, designedPath);
  FILE* f = OpenRegularFile(path);
  if (f == nullptr) return false;
  out.clear();
  char buffer[65536];
  size_t n;
  while (out.size() < kElementFileReadLimit &&
         (n = std::fread(buffer, 1, std::min(sizeof(buffer), kElementFileReadLimit - out.size()), f)) > 0)
    out.append(buffer, n);
  // A line cut by the limit is no record.
  if (out.size() >= kElementFileReadLimit) {
    out.erase(out.find_last_of('\n') + 1);
    if (cut) *cut = true;
  }
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Why an element file gave nothing: "path: reason" and a line break.
// `read` tells whether its whole content was read, `records` how many
// element lines it held.
std::string ElementFileProblem(const CString& installFolder, const char* designedPath, bool read, size_t size,
                               int records, const char* kind) {
  const int saved = errno;
  const std::string path = ResolveInstallPath(installFolder, designedPath);
  std::string reason;
  struct stat st;
  if (!read) {
    if (::lstat(path.c_str(), &st) != 0)
      reason = "the file is missing";
    else if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
      reason = "a link to a file that does not exist";
    else if (!S_ISREG(st.st_mode))
      reason = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a plain file";
    else
      reason = std::string("it cannot be read (") + ErrorWords(saved ? saved : EIO) + ")";
  } else if (size == 0) {
    reason = "the file is empty";
  } else if (records == 0) {
    reason = std::string("no line of the file describes ") + kind;
  } else {
    return {};
  }
  return ShownPath(path) + ": " + reason + "\r\n";
}

// One line of the data: [begin, end) without its line feed.
struct Line {
  const char* begin;
  size_t length;
};

// A numeric field of `width` characters at `column` of the line, never
// reaching past the line's end; blanks inside are removed when asked.
// Converted like atof: leading blanks skipped, stops at the first character
// that cannot continue the number, a blank field gives 0.
double Field(const Line& line, size_t column, size_t width, bool removeBlanks = false) {
  char buffer[32] = {0};
  size_t k = 0;
  for (size_t i = 0; i < width && column + i < line.length && k + 1 < sizeof(buffer); ++i) {
    const char c = line.begin[column + i];
    if (removeBlanks && c == ' ') continue;
    buffer[k++] = c;
  }
  return AtofC(buffer);
}

template <typename Visit>
void ForEachLine(const char* data, size_t size, Visit visit) {
  size_t pos = 0;
  while (pos < size) {
    const void* nl = std::memchr(data + pos, '\n', size - pos);
    const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - data) : size;
    if (!visit(Line{data + pos, end - pos})) return;
    pos = end + 1;
  }
}

// Copies at most `capacity - 1` characters, blanks and line-end characters
// trimmed on the right, and terminates.
void CopyName(char* target, size_t capacity, const char* source, size_t length) {
  size_t n = length < capacity - 1 ? length : capacity - 1;
  while (n > 0 && (source[n - 1] == ' ' || source[n - 1] == '\r' || source[n - 1] == '\t')) --n;
  std::memcpy(target, source, n);
  target[n] = '\0';
}

constexpr size_t kCometElementsEnd = 110;    // through the inclination field
constexpr size_t kAsteroidElementsEnd = 80;  // through the mean anomaly, after the bar

// A numeric field that holds one plain decimal number and blanks around it
// (a blank field when `optional`), converted into `value`.
bool StrictField(const Line& line, size_t column, size_t width, bool optional, double& value) {
  value = 0.0;
  // A field the line stops short of is blank.
  if (column >= line.length) return optional;
  size_t begin = column, end = std::min(column + width, line.length);
  while (begin < end && line.begin[begin] == ' ') ++begin;
  while (end > begin && line.begin[end - 1] == ' ') --end;
  if (begin == end) return optional;
  size_t i = begin, digits = 0;
  if (line.begin[i] == '+' || line.begin[i] == '-') ++i;
  while (i < end && std::isdigit(static_cast<unsigned char>(line.begin[i]))) ++i, ++digits;
  if (i < end && line.begin[i] == '.') {
    ++i;
    while (i < end && std::isdigit(static_cast<unsigned char>(line.begin[i]))) ++i, ++digits;
  }
  if (i != end || digits == 0) return false;
  value = Field(line, begin, end - begin);
  return true;
}

// The packed date YYYYMMDD.ddd of a real month and day.
bool PackedDateValid(double date) {
  if (!(date >= 10000101.0 && date < 100000000.0)) return false;
  const long whole = static_cast<long>(date);
  const long month = whole / 100 % 100, day = whole % 100;
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The asteroid line after its leading blanks: the name before the bar and the
// fields after it, or false when the line has no bar.
bool SplitAsteroidLine(const Line& whole, Line& name, Line& fields) {
  Line line = whole;
  while (line.length > 0 && *line.begin == ' ') ++line.begin, --line.length;
  const void* bar = std::memchr(line.begin, '|', line.length);
  if (bar == nullptr) return false;
  const size_t nameLength = static_cast<size_t>(static_cast<const char*>(bar) - line.begin);
  name = Line{line.begin, nameLength};
  fields = Line{line.begin + nameLength + 1, line.length - nameLength - 1};
  return true;
}

}  // namespace

bool CometLineValid(const char* text, size_t length) {
  Line line{text, length};
  while (line.length > 0 && (line.begin[line.length - 1] == '\r' || line.begin[line.length - 1] == ' ')) --line.length;
  if (line.length < kCometElementsEnd || line.length > 160) return false;
  // The name: printable text, not blank.
  bool named = false;
  for (size_t i = 0; i < 45; ++i) {
    const unsigned char c = static_cast<unsigned char>(line.begin[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (i < 39 && c != ' ') named = true;
  }
  if (!named) return false;
  // Blanks between the fields, and nothing but printable text after them.
  for (size_t column : {59, 70, 80, 90, 100, 110, 116})
    if (column < line.length && line.begin[column] != ' ') return false;
  for (size_t i = 45; i < line.length; ++i) {
    const unsigned char c = static_cast<unsigned char>(line.begin[i]);
    if (c < 0x20 || c >= 0x7F) return false;
  }
  double date, q, e, peri, node, incl, h, slope;
  if (!StrictField(line, 45, 14, false, date) || !StrictField(line, 60, 10, false, q) ||
      !StrictField(line, 71, 9, false, e) || !StrictField(line, 81, 9, false, peri) ||
      !StrictField(line, 91, 9, false, node) || !StrictField(line, 101, 9, false, incl) ||
      !StrictField(line, 111, 5, true, h) || !StrictField(line, 117, 5, true, slope))
    return false;
  if (!PackedDateValid(date)) return false;
  // The orbit: a perihelion outside the Sun and inside the comet cloud, an
  // eccentricity of a bound or an interstellar orbit, angles in range.
  if (!(q > 0.0 && q < 1000.0) || !(e >= 0.0 && e < 100.0)) return false;
  if (!(peri >= 0.0 && peri <= 360.0) || !(node >= 0.0 && node <= 360.0) || !(incl >= 0.0 && incl <= 180.0))
    return false;
  return h > -50.0 && h < 50.0 && slope > -100.0 && slope < 100.0;
}

namespace {

// A name without the blanks around it.
void TrimName(const char*& s, size_t& n) {
  n = std::strlen(s);
  while (n > 0 && std::isspace(static_cast<unsigned char>(*s))) ++s, --n;
  while (n > 0 && std::isspace(static_cast<unsigned char>(s[n - 1]))) --n;
}

// What SameCometName compares: the name without the blanks around it, in
// lower case. Two names are the same comet exactly when their keys are equal.
std::string CometNameKey(const char* name) {
  size_t n;
  TrimName(name, n);
  std::string key(name, n);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

bool SameCometName(const char* a, const char* b) {
  size_t na, nb;
  TrimName(a, na);
  TrimName(b, nb);
  if (na != nb) return false;
  for (size_t i = 0; i < na; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

namespace {

// Calls take(record) for each comet line of the data, in order, while it
// returns true.
template <typename Take>
void ForEachCometRecord(const char* data, size_t size, Take take) {
  ForEachLine(data, size, [&](const Line& line) {
    // A line that is not a comet's elements (an error page, a compressed
    // body, a cut line) is skipped.
    if (!CometLineValid(line.begin, line.length)) return true;
    CometRecord r{};
    CopyName(r.name, sizeof(r.name), line.begin, 39);
    r.perihelionTime = JulianDayFromPackedDate(Field(line, 45, 14));
    r.perihelionDistance = Field(line, 60, 10);
    r.eccentricity = Field(line, 71, 9);
    r.argumentOfPerihelion = Field(line, 81, 9) * kDegToRad;
    r.ascendingNode = Field(line, 91, 9) * kDegToRad;
    r.inclination = Field(line, 101, 9) * kDegToRad;
    r.absoluteMagnitude = static_cast<float>(Field(line, 111, 5));
    r.magnitudeSlope = static_cast<float>(Field(line, 117, 5));
    return take(r);
  });
}

// Every comet of the data.
std::vector<CometRecord> CometRecords(const std::string& data) {
  std::vector<CometRecord> records;
  ForEachCometRecord(data.data(), data.size(), [&](const CometRecord& r) {
    records.push_back(r);
    return true;
  });
  return records;
}

}  // namespace

int ParseCometText(const char* data, size_t size, CometRecord* target, int capacity) {
  int count = 0;
  if (capacity <= 0) return 0;
  ForEachCometRecord(data, size, [&](const CometRecord& r) {
    target[count++] = r;
    return count < capacity;
  });
  return count;
}

bool AsteroidLineValid(const char* text, size_t length) {
  Line name{}, fields{};
  if (!SplitAsteroidLine(Line{text, length}, name, fields)) return false;
  while (fields.length > 0 && (fields.begin[fields.length - 1] == '\r' || fields.begin[fields.length - 1] == ' '))
    --fields.length;
  if (fields.length < kAsteroidElementsEnd || fields.length > 160) return false;
  // The name: printable text, not blank.
  bool named = false;
  for (size_t i = 0; i < name.length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name.begin[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c != ' ') named = true;
  }
  if (!named) return false;
  // Printable text after the bar, blanks between the fields.
  for (size_t i = 0; i < fields.length; ++i) {
    const unsigned char c = static_cast<unsigned char>(fields.begin[i]);
    if (c < 0x20 || c >= 0x7F) return false;
  }
  for (size_t column : {14, 25, 34, 43, 53, 63, 64, 65, 66, 67, 68, 69, 80, 86})
    if (column < fields.length && fields.begin[column] != ' ') return false;
  // The epoch may hold blanks inside; without them it is one plain number.
  char epochText[16] = {0};
  size_t k = 0;
  for (size_t i = 0; i < 14; ++i)
    if (fields.begin[i] != ' ') epochText[k++] = fields.begin[i];
  double epoch, e, a, incl, node, peri, meanAnomaly, h, g;
  if (!StrictField(Line{epochText, k}, 0, k, false, epoch) || !StrictField(fields, 15, 10, false, e) ||
      !StrictField(fields, 26, 8, false, a) || !StrictField(fields, 35, 8, false, incl) ||
      !StrictField(fields, 44, 9, false, node) || !StrictField(fields, 54, 9, false, peri) ||
      !StrictField(fields, 70, 10, false, meanAnomaly) || !StrictField(fields, 81, 5, true, h) ||
      !StrictField(fields, 87, 5, true, g))
    return false;
  if (!PackedDateValid(epoch)) return false;
  // An elliptic orbit (the position update solves Kepler's equation for
  // one) between the Sun and the comet cloud, angles in range.
  if (!(e >= 0.0 && e < 1.0) || !(a > 0.0 && a < 10000.0)) return false;
  if (!(incl >= 0.0 && incl <= 180.0) || !(node >= 0.0 && node <= 360.0) || !(peri >= 0.0 && peri <= 360.0) ||
      !(meanAnomaly >= 0.0 && meanAnomaly <= 360.0))
    return false;
  return h > -50.0 && h < 50.0 && g > -100.0 && g < 100.0;
}

namespace {

// How many lines of the data are asteroid elements.
int CountAsteroidLines(const std::string& data) {
  int count = 0;
  ForEachLine(data.data(), data.size(), [&](const Line& line) {
    count += AsteroidLineValid(line.begin, line.length) ? 1 : 0;
    return true;
  });
  return count;
}

}  // namespace

int ParseAsteroidText(const char* data, size_t size, AsteroidRecord* target, int capacity) {
  int count = 0;
  ForEachLine(data, size, [&](const Line& whole) {
    if (count >= capacity) return false;
    // A line that is not an asteroid's elements (random text with a bar in
    // it, an error page, a cut line) is skipped.
    if (!AsteroidLineValid(whole.begin, whole.length)) return true;
    Line name{}, fields{};
    SplitAsteroidLine(whole, name, fields);
    AsteroidRecord r{};
    // Longer names are cut to the record's 20 characters.
    CopyName(r.name, sizeof(r.name), name.begin, name.length);
    r.epoch = JulianDayFromPackedDate(Field(fields, 0, 14, true));
    r.eccentricity = Field(fields, 15, 10);
    r.semiMajorAxis = Field(fields, 26, 8);
    r.inclination = Field(fields, 35, 8) * kDegToRad;
    r.ascendingNode = Field(fields, 44, 9) * kDegToRad;
    r.argumentOfPerihelion = Field(fields, 54, 9) * kDegToRad;
    r.meanAnomaly = Field(fields, 70, 10) * kDegToRad;
    r.absoluteMagnitude = static_cast<float>(Field(fields, 81, 5));
    r.slope = static_cast<float>(Field(fields, 87, 5));
    target[count++] = r;
    return true;
  });
  return count;
}

bool ReadCometFile(CometRecord* target, CString installFolder) {
  std::string data;
  if (!ReadWholeFile(installFolder, "\\donnees\\cometes2.dat", data)) {
    g_cometFile2Count = 0;
    return false;
  }
  g_cometFile2Count = ParseCometText(data.data(), data.size(), target, kMaxCometRecords);
  return true;
}

bool CSkyModel::LoadComets(CString installFolder) {
  m_cometFileProblems.clear();
  m_cometsLeftOut = 0;
  std::string data;
  errno = 0;
  const bool read = ReadWholeFile(installFolder, "\\donnees\\cometes.dat", data);
  if (!read || data.empty()) {
    m_cometFileProblems = ElementFileProblem(installFolder, "\\donnees\\cometes.dat", read, data.size(), 0, "a comet");
    return false;
  }
  std::vector<CometRecord> work = CometRecords(data);
  m_cometFileProblems =
      ElementFileProblem(installFolder, "\\donnees\\cometes.dat", true, data.size(), static_cast<int>(work.size()), "a comet");

  std::string secondData;
  errno = 0;
  const bool secondRead = ReadWholeFile(installFolder, "\\donnees\\cometes2.dat", secondData);
  const std::vector<CometRecord> second = secondRead ? CometRecords(secondData) : std::vector<CometRecord>();
  g_cometFile2Count = static_cast<int>(second.size());
  // The downloaded file is there only once a download has made it.
  const std::string secondProblem = ElementFileProblem(installFolder, "\\donnees\\cometes2.dat", secondRead,
                                                       secondData.size(), g_cometFile2Count, "a comet");
  if (secondProblem.find(": the file is missing") == std::string::npos) m_cometFileProblems += secondProblem;

  // Which records hold the downloaded elements: those are newer than the
  // install's, and are kept first when the two files hold more comets than
  // the array takes.
  constexpr size_t kInstallOnly = SIZE_MAX;
  // The place in the downloaded file of the elements each record holds.
  std::vector<size_t> downloaded(work.size(), kInstallOnly);
  // The first record of each name (as SameCometName compares them), so that
  // a download of tens of thousands of comets costs no more than its reading.
  std::unordered_map<std::string, size_t> firstOfName;
  firstOfName.reserve(work.size() + second.size());
  for (size_t i = 0; i < work.size(); ++i) firstOfName.emplace(CometNameKey(work[i].name), i);
  for (size_t j = 0; j < second.size(); ++j) {
    const CometRecord& record = second[j];
    const auto [place, added] = firstOfName.emplace(CometNameKey(record.name), work.size());
    const size_t match = place->second;
    if (!added) {
      // The known comet keeps its name and takes the new elements.
      char name[sizeof(CometRecord::name)];
      std::memcpy(name, work[match].name, sizeof(name));
      work[match] = record;
      std::memcpy(work[match].name, name, sizeof(name));
      downloaded[match] = j;
    } else {
      work.push_back(record);
      downloaded.push_back(j);
    }
  }
  // Past the limit, the comets found only in the install file give way, from
  // its end (the file lists the periodic comets first); then, should the
  // download alone hold more, the last ones of the downloaded file. The
  // others keep their order.
  size_t excess = work.size() > static_cast<size_t>(kMaxCometRecords) ? work.size() - kMaxCometRecords : 0;
  m_cometsLeftOut = static_cast<int>(excess);
  std::vector<bool> keep(work.size(), true);
  for (size_t i = work.size(); i-- > 0 && excess > 0;)
    if (downloaded[i] == kInstallOnly) keep[i] = false, --excess;
  if (excess > 0) {
    std::vector<size_t> byPlace(work.size());
    for (size_t i = 0; i < work.size(); ++i) byPlace[i] = i;
    std::sort(byPlace.begin(), byPlace.end(), [&](size_t a, size_t b) { return downloaded[a] > downloaded[b]; });
    for (size_t k = 0; k < byPlace.size() && excess > 0; ++k)
      if (keep[byPlace[k]]) keep[byPlace[k]] = false, --excess;
  }

  int count = 0;
  CometRecord* records = new CometRecord[std::min(work.size(), static_cast<size_t>(kMaxCometRecords)) + 10]();
  for (size_t i = 0; i < work.size(); ++i)
    if (keep[i]) {
      records[count] = work[i];
      records[count].displaySize = 500.0f;
      ++count;
    }
  delete[] g_comets;
  g_comets = records;
  g_cometCount = count;
  return true;
}

namespace {

struct BuiltInAsteroid {
  const char* name;
  double epoch, e, a, i, node, peri, m;
  float h;
};

// Absolute magnitudes from the JPL small-body database.
const BuiltInAsteroid kBuiltInAsteroids[kBuiltInAsteroidCount] = {
    {"433 Eros", 2451171.0, 0.222885, 1.458261, 0.18902165381181624, 5.31332123565034, 3.1173881482704555,
     3.6373260957626963, 10.31f},
    {"951 Gaspra", 2448559.0, 0.1738752, 2.2096348, 0.07151621174932093, 4.4234600550662, 2.2522757713861803,
     4.900347082910218, 11.49f},
    {"243 Ida", 2449228.0, 0.043109, 2.863731, 0.019846313457352723, 5.665095365809403, 1.9725205235089758,
     2.296765069230849, 9.99f},
};

}  // namespace

bool CSkyModel::LoadAsteroids(CString installFolder) {
  m_asteroidFileProblems.clear();
  m_asteroidsLeftOut = 0;
  m_asteroidsLeftOutUncounted = false;
  std::string first, second;
  bool firstCut = false, secondCut = false;
  errno = 0;
  const bool firstRead = ReadWholeFile(installFolder, "\\donnees\\asteroides.dat", first, &firstCut);
  const int firstErrno = errno;
  errno = 0;
  const bool secondRead = ReadWholeFile(installFolder, "\\donnees\\asteroides2.dat", second, &secondCut);
  const int secondErrno = errno;
  std::vector<AsteroidRecord> work(kMaxAsteroidFileRecords + kBuiltInAsteroidCount);
  const int firstCount =
      firstRead ? ParseAsteroidText(first.data(), first.size(), work.data(), kMaxAsteroidFileRecords) : 0;
  const int secondCount = secondRead ? ParseAsteroidText(second.data(), second.size(), work.data() + firstCount,
                                                         kMaxAsteroidFileRecords - firstCount)
                                     : 0;
  errno = firstErrno;
  m_asteroidFileProblems =
      ElementFileProblem(installFolder, "\\donnees\\asteroides.dat", firstRead, first.size(), firstCount, "an asteroid");
  errno = secondErrno;
  m_asteroidFileProblems += ElementFileProblem(installFolder, "\\donnees\\asteroides2.dat", secondRead,
                                               second.size(), secondCount, "an asteroid");
  if (!firstRead || first.empty() || !secondRead || second.empty()) return false;
  int count = firstCount + secondCount;
  // What the files held beyond the limit is counted, to be told: the part of
  // a file past the read limit is not even looked at.
  const int held = CountAsteroidLines(first) + CountAsteroidLines(second);
  m_asteroidsLeftOut = held - count;
  m_asteroidsLeftOutUncounted = firstCut || secondCut;
  for (const BuiltInAsteroid& b : kBuiltInAsteroids) {
    AsteroidRecord r{};
    std::snprintf(r.name, sizeof(r.name), "%s", b.name);
    r.epoch = b.epoch;
    r.eccentricity = b.e;
    r.semiMajorAxis = b.a;
    r.inclination = b.i;
    r.ascendingNode = b.node;
    r.argumentOfPerihelion = b.peri;
    r.meanAnomaly = b.m;
    r.absoluteMagnitude = b.h;
    r.slope = 0.0f;
    work[count++] = r;
  }
  for (int i = 0; i < count; ++i) work[i].displaySize = 500.0f;

  AsteroidRecord* records = new AsteroidRecord[count + 10]();
  for (int i = 0; i < count; ++i) records[i] = work[i];
  delete[] g_asteroids;
  g_asteroids = records;
  g_asteroidCount = count;
  return true;
}
