#pragma once
// Opening a document or an address with the program the desktop associates
// with it (xdg-open), in the shape of the Windows shell call. The call
// waits a short while for the opener's own verdict, never for the program it
// starts. Results above 32 mean success; SE_ERR_NOASSOC when the desktop's
// opener (xdg-open) cannot be found or started, or ends with a failure (it
// found nothing to open the target with) within that while.
#include <cstdint>
#include <string>
#include <vector>

#include "NativeWindow.h"

constexpr intptr_t SE_ERR_FNF = 2;
constexpr intptr_t SE_ERR_NOASSOC = 31;
constexpr int SW_SHOWNORMAL_SHELL = 1;

// verb: "open" (others are treated as "open"); file: a path or an address,
// in the file system's text (UTF-8): a path made from the install folder is
// given as it is, and a caller holding system text (a typed or stored path
// or address) converts it once through FileSystemPath (PathText.h). The
// path that is looked at and the one the opener gets are the same bytes.
// directory: a file-system folder a relative path is resolved against.
// SE_ERR_FNF when the file cannot be found (or looked at).
intptr_t ShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                      const char* directory, int showCommand);

// Why the last ShellExecute of this thread that failed did so, in English
// words for a message, without a capital or a full stop ("there is no such
// file", "the desktop's opener, xdg-open, ended with status 4"). `noSuchFile`
// tells a file that does not exist from other failures.
struct ShellFailure {
  bool noSuchFile = false;
  std::string words;
};
ShellFailure LastShellExecuteFailure();

// How long ShellExecute waits for the opener's exit status (1000 ms unless
// set). An opener still running then (one that runs the browser itself and
// ends with it) counts as started.
void SetShellOpenerWait(int milliseconds);

// Openers that were still running when ShellExecute returned and have since
// ended with a failure status within a minute of their start: what they were
// to open (as it was given, resolved against its folder: file-system text, to
// be shown through ShownPath) and their exit status. Each ended opener is reaped once; those still running stay watched.
struct LateOpenerFailure {
  std::string target;
  int status;
};
std::vector<LateOpenerFailure> PollLateOpenerFailures();
