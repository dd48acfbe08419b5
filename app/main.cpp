// Entry point: the program works in its install folder, the folder of its own
// executable, whatever folder it was started from; then the resources go to the
// window layer and the application runs.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AllocatorSettings.h"
#include "App.h"
#include "ErrorWords.h"
#include "InstallFolder.h"
#include "Nuvarine2App.h"
#include "ProcessObjects.h"
#include "Resource.h"

int main(int argc, char** argv) {
  // Before any thread: see AllocatorSettings.h.
  SetAllocatorForFrames();
  // A file named on the command line (relative to the start folder) stays the
  // one the user meant.
  std::vector<char> startFolder(PATH_MAX + 1, '\0');
  std::vector<std::string> arguments(argv, argv + argc);
  if (getcwd(startFolder.data(), PATH_MAX)) {
    for (int i = 1; i < argc; ++i)
      if (argv[i][0] != '\0' && argv[i][0] != '-' && argv[i][0] != '/' && access(argv[i], F_OK) == 0)
        arguments[i] = std::string(startFolder.data()) + "/" + argv[i];
  }
  std::vector<char*> args;
  for (std::string& a : arguments) args.push_back(a.data());
  args.push_back(nullptr);

  const std::string installFolder = ExecutableFolder();
  if (installFolder != "/" && chdir(installFolder.c_str()) != 0) {
    std::fprintf(stderr, "nuvarine2: cannot work in the install folder %s: %s\n", installFolder.c_str(),
                 ErrorWords(errno).c_str());
    return 1;
  }

  RegisterNuvarineResources();
  if (AfxGetApp() != reinterpret_cast<CWinApp*>(&g_app)) return 1;
  return AfxWinMain(argc, args.data());
}
