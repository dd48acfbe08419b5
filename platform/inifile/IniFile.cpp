#include "IniFile.h"

// Narrow text only: no wide-character conversion layer is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorWords.h"
#include "NumberFormat.h"
#include "RegularFile.h"

// The engine: no UTF-8 storage, no repeated keys, no multi-line values, so
// names match without regard to case and a key set twice is stored once.
class CIniEngine : public CSimpleIniA {
 public:
  CIniEngine() : CSimpleIniA(false, false, false) { SetSpaces(false); }
};

namespace {

// Texts cross the object through 1000-byte buffers in the design: at most 999
// characters each way.
constexpr size_t kMaxText = 999;

std::string Bounded(const char* text, size_t limit = kMaxText) {
  if (!text) return std::string();
  return std::string(text, strnlen(text, limit));
}

// A settings file is small; anything beyond this is not one.
constexpr size_t kDefaultSizeLimit = 16 * 1024 * 1024;

std::string SizeText(size_t bytes) {
  return bytes >= 1024 * 1024 ? FormatC("%zu MB", bytes / (1024 * 1024)) : FormatC("%zu bytes", bytes);
}

// The whole file, or false with the reason (errno's text, "not a regular
// file", "larger than ..."); `missing` tells a file that is not there.
bool ReadWholeFile(const char* path, std::string& out, size_t limit, std::string& problem, bool& missing) {
  missing = false;
  // Opened without waiting: a named pipe or a device in place of the file
  // would otherwise block the open until something writes to it. Regular
  // files, the only ones read, ignore the flag.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    missing = errno == ENOENT;
    problem = ErrorWords(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0)
    problem = ErrorWords(errno);
  else if (!S_ISREG(st.st_mode))
    problem = "not a regular file";
  else if (static_cast<unsigned long long>(st.st_size) > limit)
    problem = "larger than " + SizeText(limit);
  if (!problem.empty()) {
    ::close(fd);
    return false;
  }
  out.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      problem = ErrorWords(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
    if (out.size() > limit) {
      problem = "larger than " + SizeText(limit);
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes `data` beside `path` and renames it into place: a failed or
// interrupted write leaves the old file as it was. A `path` that is a
// symbolic link keeps it: the file the link names is replaced, beside
// itself, or nothing is written where that is not safe. False with the
// reason.
bool ReplaceFile(const char* name, const std::string& data, std::string& problem) {
  std::string target;
  if (!ResolveSaveTarget(name, target, problem)) return false;
  const char* path = target.c_str();
  std::string temp;
  int lock = -1;
  const int fd = CreateMarkedTemporary(path, temp, lock);
  if (fd < 0) {
    problem = ErrorWords(errno);
    return false;
  }
  // Keep the mode of the file being replaced; otherwise the usual one.
  struct stat st;
  mode_t mode;
  if (::stat(path, &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  (void)::fchmod(fd, mode);  // a mode we cannot set is no reason to lose the save
  bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
  if (!ok) problem = ErrorWords(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    problem = ErrorWords(errno);
  }
  if (ok && ::rename(temp.c_str(), path) != 0) {
    ok = false;
    problem = ErrorWords(errno);
  }
  if (!ok) ::unlink(temp.c_str());
  // Renamed or removed: only now may a clean-up look at the name.
  if (lock >= 0) ::close(lock);
  return ok;
}

}  // namespace

namespace {

// Gives the finished copy `temp` the name `name` unless a file has it: false
// with errno EEXIST then, or with the reason of another failure.
bool NameWithoutReplacing(const std::string& temp, const std::string& name) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without that rename: a second name, made only where none
  // is, then the first one goes.
  if (::link(temp.c_str(), name.c_str()) == 0) {
    ::unlink(temp.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // Nor second names: the rename, where no file has the name.
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(temp.c_str(), name.c_str()) == 0;
}

// Past this size the copy is a second name of the file instead: the size
// past which the file is not read as a settings file at all, where a copy
// could hold the exit for long (one of 1 GB took most of a minute).
constexpr off_t kLargestCopiedFile = static_cast<off_t>(kDefaultSizeLimit);

// The names a copy of a file may take: "<path>.bak", then ".bak2" to ".bak99".
constexpr int kCopyNames = 99;
std::string CopyName(const char* path, int n) {
  return std::string(path) + (n == 1 ? std::string(".bak") : FormatC(".bak%d", n));
}

// The most recently written regular file among the copy names (empty when
// none is), and how many of the names are taken by anything at all.
std::string NewestCopy(const char* path, int& taken) {
  taken = 0;
  std::string newest;
  timespec newestTime{};
  for (int n = 1; n <= kCopyNames; ++n) {
    const std::string name = CopyName(path, n);
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) continue;
    ++taken;
    if (!S_ISREG(st.st_mode)) continue;
    const timespec t = st.st_mtim;
    if (newest.empty() || t.tv_sec > newestTime.tv_sec ||
        (t.tv_sec == newestTime.tv_sec && t.tv_nsec >= newestTime.tv_nsec)) {
      newest = name;
      newestTime = t;
    }
  }
  return newest;
}

// Whether the regular file `copy` holds the bytes of the open file `in`
// (`st` its status): its second name, or the same bytes. Only files a copy
// is written for are compared byte by byte, so the cost stays that of a copy.
bool HoldsTheSameBytes(int in, const struct stat& st, const std::string& copy) {
  const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat cs;
  bool same = ::fstat(fd, &cs) == 0 && S_ISREG(cs.st_mode);
  if (same && !(cs.st_dev == st.st_dev && cs.st_ino == st.st_ino)) {
    same = cs.st_size == st.st_size && st.st_size <= kLargestCopiedFile;
    static constexpr size_t kChunk = 65536;
    std::string a(kChunk, '\0'), b(kChunk, '\0');
    for (off_t at = 0; same;) {
      const ssize_t n = ::pread(in, a.data(), kChunk, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        same = n == 0;  // the sizes are the same: both end here
        break;
      }
      ssize_t m;
      while ((m = ::pread(fd, b.data(), static_cast<size_t>(n), at)) < 0 && errno == EINTR) {
      }
      same = m == n && std::memcmp(a.data(), b.data(), static_cast<size_t>(n)) == 0;
      at += n;
    }
  }
  ::close(fd);
  return same;
}

std::string CopiesInTheWay(const char* path) {
  return "no copy can be made beside it: the " + std::to_string(kCopyNames) + " copies kept before (" +
         CopyName(path, 1) + " to " + CopyName(path, kCopyNames) +
         ") are in the way; remove those no longer needed";
}

}  // namespace

bool KeepCopyBeside(const char* path, std::string& copy, std::string& problem) {
  copy.clear();
  // Opened without waiting: a named pipe in the file's place holds nothing to keep.
  const int in = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) {
    if (errno == ENOENT) return true;
    problem = ErrorWords(errno);
    return false;
  }
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return true;
  }
  auto copyName = [&](int n) { return CopyName(path, n); };
  // A start that never reached its exit, or a file put back as it was, finds
  // the copy it would make already there: that one is the copy.
  int taken = 0;
  const std::string newest = NewestCopy(path, taken);
  if (!newest.empty() && HoldsTheSameBytes(in, st, newest)) {
    ::close(in);
    copy = newest;
    return true;
  }
  if (taken == kCopyNames) {
    ::close(in);
    problem = CopiesInTheWay(path);
    return false;
  }
  // The copy holds the bytes as they are now, whatever is later done to the
  // file: the person told of it may correct the file with an editor that
  // writes in place. Only a file larger than any settings file gets a second
  // name for the same bytes, which costs nothing; the save then puts a new
  // file in its place by rename, so that name keeps the old bytes. Where the
  // file system has no such names, it is copied all the same.
  struct stat own;
  const bool plain = ::lstat(path, &own) == 0 && S_ISREG(own.st_mode);
  for (int n = 1; n <= kCopyNames && plain && st.st_size > kLargestCopiedFile; ++n) {
    const std::string name = copyName(n);
    if (::link(path, name.c_str()) == 0) {
      ::close(in);
      copy = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  // Written beside the file under a temporary name first: a copy cut short
  // (a full disk, the program killed) never bears the name the user is told,
  // and the next start removes it.
  std::string temp;
  int lock = -1;
  const int out = CreateMarkedTemporary(path, temp, lock);
  if (out < 0) {
    problem = std::string("no copy can be made beside it: ") + ErrorWords(errno);
    ::close(in);
    return false;
  }
  (void)::fchmod(out, st.st_mode & 0666);
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!WriteAll(out, std::string(buffer, static_cast<size_t>(n)))) {
      ok = false;
      break;
    }
  }
  if (ok && ::fsync(out) != 0) ok = false;
  if (!ok) problem = std::string("no copy can be made beside it: ") + ErrorWords(errno);
  if (::close(out) != 0 && ok) {
    ok = false;
    problem = std::string("no copy can be made beside it: ") + ErrorWords(errno);
  }
  ::close(in);
  std::string name;
  bool named = false, inTheWay = true;
  for (int n = 1; ok && n <= kCopyNames && !named; ++n) {
    name = copyName(n);
    named = NameWithoutReplacing(temp, name);
    if (!named && errno != EEXIST) {
      inTheWay = false;
      problem = std::string("no copy can be made beside it: ") + ErrorWords(errno);
      break;
    }
  }
  if (ok && !named) {
    ok = false;
    if (inTheWay) problem = CopiesInTheWay(path);
  }
  if (!ok) ::unlink(temp.c_str());
  // Named or removed: only now may a clean-up look at the temporary's name.
  if (lock >= 0) ::close(lock);
  if (!ok) return false;
  copy = name;
  return true;
}

double ParseLeadingDecimal(const char* text, size_t length) {
  if (!text) return 0.0;
  size_t i = 0;
  auto at = [&](size_t k) -> char { return k < length ? text[k] : '\0'; };
  while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\r' || at(i) == '\v' || at(i) == '\f') ++i;
  const size_t start = i;
  if (at(i) == '+' || at(i) == '-') ++i;
  size_t digits = 0;
  while (at(i) >= '0' && at(i) <= '9') ++i, ++digits;
  if (at(i) == '.') {
    ++i;
    while (at(i) >= '0' && at(i) <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  size_t end = i;
  if (at(i) == 'e' || at(i) == 'E') {
    size_t j = i + 1;
    if (at(j) == '+' || at(j) == '-') ++j;
    if (at(j) >= '0' && at(j) <= '9') {
      while (at(j) >= '0' && at(j) <= '9') ++j;
      end = j;
    }
  }
  const std::string number(text + start, end - start);
  return StrtodC(number.c_str(), nullptr);
}

bool SpellsNonFiniteNumber(const char* text, size_t length) {
  if (!text) return false;
  size_t i = 0;
  auto at = [&](size_t k) -> char { return k < length ? text[k] : '\0'; };
  while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\r' || at(i) == '\v' || at(i) == '\f') ++i;
  if (at(i) == '+' || at(i) == '-') ++i;
  auto lower = [&](size_t k) -> char { return at(k) >= 'A' && at(k) <= 'Z' ? static_cast<char>(at(k) - 'A' + 'a') : at(k); };
  auto spells = [&](const char* word) {
    for (size_t k = 0; word[k]; ++k)
      if (lower(i + k) != word[k]) return false;
    return true;
  };
  return spells("inf") || spells("nan");
}

std::string RefusedValuesText(const std::vector<std::string>& names) {
  constexpr size_t kNamed = 8;
  std::string list;
  for (size_t i = 0; i < names.size() && i < kNamed; ++i)
    list += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
  if (names.size() > kNamed) list += FormatC(" and %d more", static_cast<int>(names.size() - kNamed));
  const bool one = names.size() == 1;
  return (one ? "the value of " : "the values of ") + list + (one ? " is" : " are") + " out of range and " +
         (one ? "was" : "were") + " not taken";
}

CIniFile::CIniFile() : m_sizeLimit(kDefaultSizeLimit) {}

// Releasing a forgotten engine costs nothing and loses nothing.
CIniFile::~CIniFile() { Close(); }

bool CIniFile::Create() {
  Close();
  m_pIni = new CIniEngine();
  return true;
}

bool CIniFile::Load(const char* path) {
  Close();
  m_pIni = new CIniEngine();
  m_noFile = false;
  m_blank = false;
  m_problem.Empty();
  std::string data, problem;
  if (!path || !ReadWholeFile(path, data, m_sizeLimit, problem, m_noFile)) {
    m_problem = path ? problem : std::string("no file name");
    return false;
  }
  m_blank = data.find_first_not_of(" \t\r\n") == std::string::npos;
  if (m_pIni->LoadData(data) >= 0) return true;
  m_problem = "cannot be read as a settings text";
  return false;
}

bool CIniFile::HasSection(const char* section) const {
  return m_pIni && section && m_pIni->GetSection(section) != nullptr;
}

bool CIniFile::Save(const char* path) {
  bool ok = false;
  m_problem = "nothing to write";
  if (m_pIni && path) {
    std::string text;
    if (m_pIni->Save(text, false) >= 0) {
      // The engine ends lines with LF on this system; the file format is CR LF.
      std::string crlf;
      crlf.reserve(text.size() + text.size() / 16);
      for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
      }
      std::string problem;
      // A file Load would refuse is never written: it would read back as empty.
      if (crlf.size() > m_sizeLimit)
        problem = "it would be larger than " + SizeText(m_sizeLimit);
      else
        ok = ReplaceFile(path, crlf, problem);
      m_problem = ok ? std::string() : problem;
    }
  }
  Close();
  return ok;
}

std::vector<CString> CIniFile::SectionNames() const {
  std::vector<CString> names;
  if (!m_pIni) return names;
  CSimpleIniA::TNamesDepend sections;
  m_pIni->GetAllSections(sections);
  sections.sort(CSimpleIniA::Entry::LoadOrder());
  for (const CSimpleIniA::Entry& e : sections) names.emplace_back(e.pItem ? e.pItem : "");
  return names;
}

void CIniFile::Close() {
  delete m_pIni;
  m_pIni = nullptr;
}

CString CIniFile::GetValue(const char* key, const char* section) const {
  if (!m_pIni) return CString();
  const std::string k = Bounded(key), s = Bounded(section);
  return CString(Bounded(m_pIni->GetValue(s.c_str(), k.c_str(), "")));
}

bool CIniFile::GetBool(const char* key, const char* section) const {
  if (!m_pIni) return false;
  const std::string k = Bounded(key), s = Bounded(section);
  return Bounded(m_pIni->GetValue(s.c_str(), k.c_str(), "False")) == "True";
}

long CIniFile::GetInt(const char* key, const char* section) const {
  if (!m_pIni) return kIniMissingInt;
  const std::string k = Bounded(key), s = Bounded(section);
  const std::string v = Bounded(m_pIni->GetValue(s.c_str(), k.c_str(), "Fail"));
  if (v.find('F') != std::string::npos) return kIniMissingInt;
  long n = AtolC(v.c_str());
  // A long of the file format is 32 bits; larger texts saturate.
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  return n;
}

bool CIniFile::GetWholeNumber(const char* key, const char* section, long& value) const {
  const CString text = GetValue(key, section);
  if (SpellsNonFiniteNumber(text.c_str(), text.size())) return false;
  const long n = GetInt(key, section);
  // The number the text spells, exponent included; a fraction is cut as
  // GetInt cuts it ("2.5" is 2).
  const double number = ParseLeadingDecimal(text.c_str(), text.size());
  if (n == kIniMissingInt && !(number < -2147483648.0)) {
    value = n;  // missing, or marked missing by an upper-case F
    return true;
  }
  if (!std::isfinite(number) || !(number > -2147483649.0 && number < 2147483648.0)) return false;
  if (std::trunc(number) != static_cast<double>(n)) return false;
  value = n;
  return true;
}

bool CIniFile::GetFiniteNumber(const char* key, const char* section, double& value) const {
  const CString text = GetValue(key, section);
  if (SpellsNonFiniteNumber(text.c_str(), text.size())) return false;
  const double number = GetDouble(key, section);
  if (!std::isfinite(number)) return false;
  value = number;
  return true;
}

double CIniFile::GetDouble(const char* key, const char* section) const {
  if (!m_pIni) return kIniMissingDouble;
  const std::string k = Bounded(key), s = Bounded(section);
  const std::string v = Bounded(m_pIni->GetValue(s.c_str(), k.c_str(), "Fail"));
  if (v.find('F') != std::string::npos) return kIniMissingDouble;
  return ParseLeadingDecimal(v.c_str(), v.size());
}

bool CIniFile::SetString(const char* key, const char* value, const char* comment, const char* section) {
  return SetLongString(key, value, section, kMaxText);
}

CString CIniFile::GetLongValue(const char* key, const char* section, size_t maxLength) const {
  if (!m_pIni) return CString();
  const std::string k = Bounded(key), s = Bounded(section);
  return CString(Bounded(m_pIni->GetValue(s.c_str(), k.c_str(), ""), maxLength));
}

bool CIniFile::SetLongString(const char* key, const char* value, const char* section, size_t maxLength) {
  if (!m_pIni) return false;
  const std::string k = Bounded(key), s = Bounded(section);
  // Values are single lines: a line break in typed text would otherwise start
  // a new key in the file.
  std::string v = Bounded(value, maxLength);
  v = v.substr(0, v.find_first_of("\r\n"));
  return m_pIni->SetValue(s.c_str(), k.c_str(), v.c_str()) >= 0;
}

bool CIniFile::SetBool(const char* key, bool value, const char* comment, const char* section) {
  return SetString(key, value ? "True" : "False", comment, section);
}

bool CIniFile::SetInt(const char* key, long value, const char* comment, const char* section) {
  return SetString(key, FormatC("%li", value).c_str(), comment, section);
}

namespace {

// Ten decimals where they read back as the same number, so that files stay as
// they always were for the usual values; otherwise (a speed factor of
// 2.5e-10, a float of 1e-5) the shortest text that reads back exactly.
// `Number` is the type the value is kept in: a float is judged as the float
// it becomes again when read.
template <typename Number>
std::string ExactNumberText(Number value) {
  const std::string fixed = FormatC("%.10f", static_cast<double>(value));
  if (!std::isfinite(value) || static_cast<Number>(ParseLeadingDecimal(fixed.c_str(), fixed.size())) == value)
    return fixed;
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  if (r.ec != std::errc()) return fixed;
  return std::string(text, r.ptr);
}

}  // namespace

bool CIniFile::SetDouble(const char* key, const char* comment, const char* section, double value) {
  return SetString(key, ExactNumberText(value).c_str(), comment, section);
}

bool CIniFile::SetFloat(const char* key, const char* comment, const char* section, float value) {
  return SetString(key, ExactNumberText(value).c_str(), comment, section);
}

bool CIniFile::SetDecimals(const char* key, const char* comment, const char* section, double value) {
  return SetString(key, FormatC("%.10f", value).c_str(), comment, section);
}
