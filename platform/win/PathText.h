#pragma once
// Paths cross between two encodings, and only through these calls.
//
//   system text       code page 1252 bytes (CString, std::string of the system's
//                     code). Every path a person types or chooses in the window
//                     arrives so (GetDlgItemText, DDX_Text, AfxChooseFile), is
//                     shown so, and is stored so in CP.ini, nuvarine.ini and the
//                     configuration files, where it is found again after a restart.
//   file-system path  the bytes the system names files by: UTF-8. The install
//                     folder and the settings folder stay as the system gives
//                     them, and every path handed to open, stat, fopen, CFile,
//                     CIniFile, ResolveInstallPath or a library's file call is one.
//
// A path of system text becomes a file-system path where it meets the file
// system (FileSystemPath, ResolveSystemPath); a file-system path becomes
// system text to be shown or stored (SystemTextOfPath, ShownPath). A name
// with a letter that code page 1252 cannot hold (Greek, Chinese, Japanese)
// has no system text: it is refused with PathRefusal before anything is
// read or written, never turned into '?' (two names would become one file).
#include <string>
#include <string_view>

// System text to a file-system path. Every code-page-1252 byte has a
// character, so nothing is lost and the way back gives the same bytes.
std::string FileSystemPath(std::string_view systemText);

// A designed or chosen path of system text ("\textures\stars\é.tga", or a
// whole chosen path) resolved against a file-system folder (the install
// folder; empty: the current directory), as ResolveInstallPath does.
std::string ResolveSystemPath(const std::string& fileSystemFolder, std::string_view systemText);

// A file-system path (or any UTF-8 text) as system text, for storing: false,
// with `systemText` left alone, when a letter of it has no code-page-1252 byte
// or its bytes are not UTF-8.
bool SystemTextOfPath(std::string_view fileSystemPath, std::string& systemText);

// A file-system path as system text for showing only (the install folder in
// a field): a letter that code page 1252 cannot hold shows as '?'.
std::string ShownPath(std::string_view fileSystemPath);

// UTF-8 text from outside (a device's name from a server, a server's or the
// system's words, a file-system path within a sentence) as system text for
// showing only: a letter that code page 1252 cannot hold shows as '?'.
std::string ShownText(std::string_view utf8);

// The first letter of UTF-8 text that code page 1252 cannot hold, named by
// its code ("U+03A9"; a byte that is not UTF-8: "0xFC"); empty when every
// letter fits.
std::string FirstLetterOutsideCodePage(std::string_view utf8);

// Why a name (UTF-8, as the chooser or the field holds it) is refused, as
// system text in English or French: the letter that cannot be kept and the
// name with that letter shown by its code. Empty when the name is fine.
std::string PathRefusal(std::string_view utf8Name, bool english);
