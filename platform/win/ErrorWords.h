#pragma once
// The system's reason for a failed call, as words for a message.
#include <string>

// The system's English words for `error` (an errno value), first letter in
// lower case, to stand in parentheses after what failed ("no space left on
// device"). The program's messages are English or French whatever the
// process locale, and the locale's own words (strerror) would arrive in its
// encoding, not the code page the messages are written in.
std::string ErrorWords(int error);
