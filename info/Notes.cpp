/*
 * Builds the keys, section names and stored form of user notes, and saves or reads them in the
 * notes INI file. Keys come from comet and asteroid names, star catalogue numbers, or a record's
 * tile and its rank inside that tile, and fall back to the bare number when the record is not
 * there. A note is encoded to a single INI line for saving and decoded to plain or rich text when
 * read. A save loads the whole file, sets one key and writes everything back, so an existing file
 * that cannot be read blocks the save.
 */
#include "Notes.h"

#include "Catalogues.h"
#include "Cp1252.h"
#include "IniFile.h"
#include "InstallPath.h"
#include "RtfReader.h"
#include "SolarSystemTypes.h"

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

CString ReplaceAll(CString text, const char* from, const char* to) {
  text.Replace(from, to);
  return text;
}

// Rank of a record inside its tile: records of one tile lie together.
template <typename Star>
int RankInTile(const Star* stars, int index) {
  // Walks back to the first record of the same tile, so the cost grows with the rank. For tiles
  // [5,5,7,7,7] and index 4, first stops at 2 and the rank is 2.
  int first = index;
  while (first > 0 && stars[first - 1].tile == stars[index].tile) --first;
  return index - first;
}

}  // namespace

CString NoteSectionName(int category) {
  switch (category) {
    case NOTE_DEEP_SKY: return "Deep Sky Objects";
    case NOTE_PLANETS: return "Planets";
    case NOTE_STARS: return "Stars";
    case NOTE_COMETS: return "Comets";
    case NOTE_ASTEROIDS: return "Asteroids";
    case NOTE_SETI: return "Seti";
    default: return "";
  }
}

CString ObjectNoteKey(int category, int objectNumber) {
  CString name;
  // strnlen bounds the copy by the field's size, so a name that fills the field without a
  // terminating zero is still read. A missing table or an index out of range leaves the name
  // empty.
  if (category == NOTE_COMETS && g_comets && objectNumber >= 0 && objectNumber < g_cometCount)
    name = CString(g_comets[objectNumber].name, strnlen(g_comets[objectNumber].name, sizeof(CometRecord::name)));
  if (category == NOTE_ASTEROIDS && g_asteroids && objectNumber >= 0 && objectNumber < g_asteroidCount)
    name = CString(g_asteroids[objectNumber].name,
                   strnlen(g_asteroids[objectNumber].name, sizeof(AsteroidRecord::name)));
  CString key;
  // Any other category, or an empty name, gives the number: object 4 of NOTE_PLANETS gives "Note
  // 4".
  if (!name.IsEmpty())
    key.Format("Note %s", name.GetString());
  else
    key.Format("Note %i", objectNumber);
  return key;
}

CString Sky2000NoteKey(int index) {
  CString key;
  // A missing table or an out-of-range index still yields a key built from the bare index.
  if (!g_sky2000Stars || index < 0 || index >= g_sky2000StarCount) {
    key.Format("Note Sky2000 %i", index);
    return key;
  }
  const Sky2000Star& s = g_sky2000Stars[index];
  // HD takes precedence over SAO. A star with neither, in tile 12 at rank 3, gets "Note Sky2000
  // 12-3".
  if (s.hdNumber)
    key.Format("Note HD %i", s.hdNumber);
  else if (s.saoNumber)
    key.Format("Note SAO %i", s.saoNumber);
  else
    key.Format("Note Sky2000 %i-%i", s.tile, RankInTile(g_sky2000Stars, index));
  return key;
}

CString Tycho2NoteKey(int half, int index) {
  // Only half 2 selects the second table. Any other value reads the first table but keeps its own
  // number in the key.
  const Tycho2Star* stars = half == 2 ? g_tycho2Part2Stars : g_tycho2Stars;
  const int count = half == 2 ? g_tycho2Part2StarCount : g_tycho2StarCount;
  CString key;
  if (!stars || index < 0 || index >= count)
    key.Format("Note Tycho2-%i %i", half, index);
  else
    key.Format("Note Tycho2-%i %i-%i", half, stars[index].tile, RankInTile(stars, index));
  return key;
}

CString EncodeNote(const CString& text) {
  // CR LF is replaced first so that the pair becomes one "|r" rather than two: "a\r\nb\tc" becomes
  // "a|rb|tc".
  CString stored = ReplaceAll(text, "\r\n", "|r");
  // A lone line end would end the INI value and lose the rest of the note.
  stored = ReplaceAll(stored, "\r", "|r");
  stored = ReplaceAll(stored, "\n", "|r");
  return ReplaceAll(stored, "\t", "|t");
}

CString DecodeNote(const CString& stored, bool rtf) {
  if (!rtf) return ReplaceAll(ReplaceAll(stored, "|r", "\r\n"), "|t", "\t");
  // Escaping runs before the markers are replaced, so the backslashes of the inserted control
  // words stay unescaped. Font 2 at 18 half-points is set again after each break and tab.
  CString text(EscapeRtfText(stored));
  text = ReplaceAll(text, "|r", "\\par\\plain\\f2\\fs18 ");
  text = ReplaceAll(text, "|t", "\\tab\\plain\\f2\\fs18 ");
  return CString("\\plain\\f2\\fs18 ") + text;
}

CString NoteCharactersNotKept(const std::string& typedUtf8) {
  constexpr size_t kNamed = 20;  // a longer list would fill the screen
  std::vector<char32_t> lost;
  std::unordered_set<char32_t> seen;
  size_t more = 0;
  for (size_t i = 0; i < typedUtf8.size();) {
    // One character: its bytes and its code point (a malformed byte stands
    // alone, as the replacement character).
    const unsigned char lead = static_cast<unsigned char>(typedUtf8[i]);
    // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four. A continuation byte, or 0xF8 and above, gives 0 and is treated as malformed.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // A sequence cut off by the end of the text also counts as one malformed byte.
    if (length == 0 || i + length > typedUtf8.size()) length = 1, code = 0xFFFD;
    for (size_t k = 1; k < length && code != 0xFFFD; ++k) {
      const unsigned char next = static_cast<unsigned char>(typedUtf8[i + k]);
      // A bad continuation byte shrinks the character to its lead byte alone, so the next pass
      // reads that byte afresh. "Ω" (CE A9) gives 0x0E << 6 | 0x29 = 0x3A9.
      if ((next & 0xC0) != 0x80) length = 1, code = 0xFFFD;
      else code = (code << 6) | (next & 0x3F);
    }
    const std::string character = typedUtf8.substr(i, length);
    i += length;
    // A typed "?" is never counted, since it converts to itself. Each lost code point counts once
    // through `seen`, and all malformed bytes count together as U+FFFD.
    if ((code == 0xFFFD || (character != "?" && Utf8ToCp1252(character) == "?")) && seen.insert(code).second) {
      // Only the first 20 distinct characters are named; later ones are only counted.
      if (lost.size() < kNamed) lost.push_back(code);
      else ++more;
    }
  }
  if (lost.empty()) return CString();
  std::string names;
  for (size_t k = 0; k < lost.size(); ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(lost[k]));
    names += (k ? ", " : "") + std::string(name);
  }
  // With 23 distinct lost characters the list names 20 and ends with " and 3 others".
  if (more) names += " and " + std::to_string(more) + (more == 1 ? " other" : " others");
  // The singular sentence is used only when exactly one distinct character is lost in all.
  return CString("The notes file holds only the characters of code page 1252 (Western European). " +
                 std::string(lost.size() + more == 1 ? "One character of this note cannot be kept and is"
                                                     : "These characters of this note cannot be kept and are") +
                 " saved as \"?\": " + names + ".");
}

CString NotesFilePath(const CString& installFolder) {
  return CString(ResolveInstallPath(installFolder, "\\notes.ini"));
}

bool SaveObjectNoteByKey(const CString& installFolder, int category, const CString& key, const CString& text,
                         CString* problem) {
  const CString path = NotesFilePath(installFolder);
  auto fail = [problem](const CString& why) {
    if (problem) *problem = why;
    return false;
  };
  CIniFile ini;
  ini.SetSizeLimit(kNotesFileLimit);
  // A missing file starts an empty one; a file that is there but cannot be
  // read is never replaced, since the save would drop every other note.
  if (!ini.Load(path.GetString()) && !ini.LoadFoundNoFile())
    return fail("The notes file cannot be read (" + ini.GetProblem() +
                "). It is left as it is, so that the notes it holds are not lost.");
  const CString stored = EncodeNote(text);
  // A note is never cut: one longer than the bound is refused whole.
  if (static_cast<size_t>(stored.GetLength()) > kNoteLimit)
    return fail("The note is longer than the " + std::to_string(kNoteLimit) + " characters a note may hold.");
  // Only this key of its section changes; every other note loaded above is written back with it.
  ini.SetLongString(key.GetString(), stored.GetString(), NoteSectionName(category).GetString(), kNoteLimit);
  if (ini.Save(path.GetString())) return true;
  return fail("The notes file cannot be written (" + ini.GetProblem() + ").");
}

bool SaveObjectNote(const CString& installFolder, int category, int objectNumber, const CString& text) {
  return SaveObjectNoteByKey(installFolder, category, ObjectNoteKey(category, objectNumber), text);
}

bool AppendObjectNoteByKey(const CString& installFolder, int category, const CString& key, CString& text, bool rtf) {
  CIniFile ini;
  ini.SetSizeLimit(kNotesFileLimit);
  // The load's result is ignored. A missing file, section or key gives an empty stored note, and
  // in rich-text mode the result is then the bare "\plain\f2\fs18 " prefix.
  ini.Load(NotesFilePath(installFolder).GetString());
  const CString stored = ini.GetLongValue(key.GetString(), NoteSectionName(category).GetString(), kNoteLimit);
  ini.Close();
  // `text` is overwritten, not added to.
  text = DecodeNote(stored, rtf);
  return true;
}

bool AppendObjectNote(const CString& installFolder, int category, int objectNumber, CString& text, bool rtf) {
  return AppendObjectNoteByKey(installFolder, category, ObjectNoteKey(category, objectNumber), text, rtf);
}
