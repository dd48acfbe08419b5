#pragma once
// The one way the system reads and writes INI-style text files (the settings
// file, configuration files, the deep-sky picture placement file, notes and
// optics lists): typed getters with fixed "missing" markers and typed setters
// with fixed text formats over the SimpleIni engine. Callers create it as a
// local object for one read or one write.
//
// Files are written with CR LF line ends, "key=value" without blanks, and two
// empty lines before every section after the first. Section and key names
// match without regard to case; setting a key again replaces its value in
// place. Numbers never depend on the process locale.
#include <string>
#include <vector>

#include "CString.h"

// What GetInt returns for a missing key (also the most negative 32-bit value).
constexpr long kIniMissingInt = -2147483647L - 1;
// What GetDouble returns for a missing key: 2^-126, the smallest normal float.
constexpr double kIniMissingDouble = 1.1754943508222875e-38;

class CIniEngine;

class CIniFile {
 public:
  CIniFile();
  ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // A new, empty working engine, for writing a file from scratch.
  bool Create();
  // A new working engine loaded from `path`. False when the file cannot be
  // opened or read; the engine then stays, empty, and must still be closed.
  // LoadFoundNoFile and GetProblem then tell a missing file (a first start)
  // from one that exists but could not be read, which must not be replaced.
  bool Load(const char* path);
  // True when the loaded content has the section (names match without regard
  // to case).
  bool HasSection(const char* section) const;
  // Writes the content to `path` through a temporary file renamed into place,
  // so the old file survives a failed write; then closes the object. A path
  // that is a symbolic link stays one: the file it names is replaced, beside
  // itself (ResolveSaveTarget), or nothing is written where that is not
  // safe. False when the file could not be written (GetProblem says why),
  // or when it would be larger than Load reads back.
  bool Save(const char* path);
  // The largest file Load reads and Save writes (16 MB unless set).
  void SetSizeLimit(size_t bytes) { m_sizeLimit = bytes; }
  size_t GetSizeLimit() const { return m_sizeLimit; }
  // After a failed Load: true when no file was there at all.
  bool LoadFoundNoFile() const { return m_noFile; }
  // After a successful Load: true when the file held nothing but blanks and
  // line ends (there was nothing in it to read).
  bool LoadedBlank() const { return m_blank; }
  // The names of the loaded sections, the unnamed one included when keys
  // stand before any section.
  std::vector<CString> SectionNames() const;
  // Why the last Load or Save failed, in a few words; empty after a success.
  const CString& GetProblem() const { return m_problem; }
  // Releases the working engine; nothing happens when there is none.
  void Close();

  // Getters take the key first and the section second. Texts are limited to
  // 999 characters.
  CString GetValue(const char* key, const char* section) const;
  CString GetString(const char* key, const char* section) const { return GetValue(key, section); }
  // True only for the exact text "True".
  bool GetBool(const char* key, const char* section) const;
  // kIniMissingInt when the key is missing or its value holds an upper-case
  // 'F'; otherwise the leading decimal integer (0 when there is none),
  // saturated to 32 bits.
  long GetInt(const char* key, const char* section) const;
  // The same reading for a value that must be a whole number, refusing the
  // texts GetInt would misread: one that spells no finite number ("inf",
  // "NaN", "1e999"; "INF" too, which GetInt takes as missing), one beyond 32
  // bits, or one whose exponent makes it another number than its leading
  // digits ("1e5" is not 1). False for such a text, `value` untouched;
  // otherwise true with GetInt's result (kIniMissingInt for a missing key).
  bool GetWholeNumber(const char* key, const char* section, long& value) const;
  // kIniMissingDouble when the key is missing or its value holds an
  // upper-case 'F'; otherwise the leading decimal number (0 when none).
  double GetDouble(const char* key, const char* section) const;
  // The same reading for a value that must be a finite number, refusing the
  // texts GetDouble would misread: one that spells no finite number ("inf",
  // "NaN"; "INF" too, which GetDouble takes as missing) or one beyond any
  // double ("1e999"). False for such a text, `value` untouched; otherwise
  // true with GetDouble's result (kIniMissingDouble for a missing key).
  bool GetFiniteNumber(const char* key, const char* section, double& value) const;

  // Setters create the section and key, or replace the value in place. The
  // comment is accepted for the callers' sake and never written.
  bool SetString(const char* key, const char* value, const char* comment, const char* section);
  bool SetBool(const char* key, bool value, const char* comment, const char* section);
  bool SetInt(const char* key, long value, const char* comment, const char* section);
  // The value comes last here, after the section. Written with ten decimals
  // when these read back as the same number, otherwise in the shortest form
  // that does (with an exponent when it needs one).
  bool SetDouble(const char* key, const char* comment, const char* section, double value);
  // The same for a value kept as a float: the text reads back as that float.
  bool SetFloat(const char* key, const char* comment, const char* section, float value);
  // Always ten decimals, for values whose unit conversion makes them inexact
  // anyway (an angle kept in radians and written in degrees).
  bool SetDecimals(const char* key, const char* comment, const char* section, double value);
  // Texts longer than 999 characters (user notes): the same with the bound given.
  CString GetLongValue(const char* key, const char* section, size_t maxLength) const;
  bool SetLongString(const char* key, const char* value, const char* section, size_t maxLength);
  // Writes nothing: no comment ever reaches a file.
  bool SetSectionComment(const char* section, const char* comment) { return true; }

 private:
  CIniEngine* m_pIni = nullptr;
  size_t m_sizeLimit;
  bool m_noFile = false;
  bool m_blank = false;
  CString m_problem;
};

// Before a file that could not be read whole is written over: copies it to
// "<path>.bak" (else ".bak2" ... ".bak99", never over an existing file) and
// gives the copy's path. When the newest copy already there holds the same
// bytes (every start of a program killed before its exit, a file a sync
// tool puts back), that copy is given and no other is made; when all 99
// names are taken, the reason says those old copies are in the way. The copy is written under a temporary name and
// renamed, and keeps the bytes whatever is done to the file afterwards (an
// editor writing it in place); only a file larger than Load reads by default
// gets a second name for its bytes instead, which a save by rename leaves
// holding the old bytes. True with an empty copy when there is nothing to
// keep (no file, or not a regular file); false, with the reason, when the
// copy could not be made (the file must then be left as it is).
bool KeepCopyBeside(const char* path, std::string& copy, std::string& problem);

// The longest prefix of `text` that reads as a decimal number (blanks first,
// optional sign, digits with an optional point, optional exponent), converted
// without regard to the locale; 0 when there is none. No hexadecimal, no
// "inf" or "nan". `length` bounds the bytes looked at (a zero byte ends too).
double ParseLeadingDecimal(const char* text, size_t length);

// The words that tell a user which values of a file were not taken, for a
// box or a log: "the value of "A" is out of range and was not taken", or
// "the values of "A", "B" and 3 more are ..." past eight names. Each name is
// given as the caller wants it shown, without the quotes.
std::string RefusedValuesText(const std::vector<std::string>& names);

// Whether `text` (blanks first, an optional sign) spells a number that is no
// finite number: "inf", "infinity" or "nan" in any case, as a writer of such
// a value leaves it. ParseLeadingDecimal reads these as 0.
bool SpellsNonFiniteNumber(const char* text, size_t length);
