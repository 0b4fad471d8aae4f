// A Windows host program for the wine tests: runs the steps given on its command line
// against BRAVIK.DLL and prints one line per call, "<function> <result> [output]".
// It calls through the import library, as a host linked against the DLL does, and the
// "exports" step checks names and ordinals with GetProcAddress, as a host that loads the
// DLL at run time does.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bravik.h"

namespace {

// exports NAME:ORDINAL...: every name resolves, undecorated, to the entry of its ordinal.
int CheckExports(int argc, char** argv, int next) {
  HMODULE library = GetModuleHandleA("BRAVIK.DLL");
  int failures = 0;
  for (; next < argc && std::strchr(argv[next], ':'); ++next) {
    std::string name(argv[next], std::strchr(argv[next], ':'));
    int ordinal = std::atoi(std::strchr(argv[next], ':') + 1);
    FARPROC byName = GetProcAddress(library, name.c_str());
    FARPROC byOrdinal = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
    if (!byName || byName != byOrdinal) {
      std::printf("export %s @%d missing or misplaced\n", name.c_str(), ordinal);
      ++failures;
    }
  }
  std::printf("exports %d\n", failures);
  return next;
}

void Print(const char* function, int result) { std::printf("%s %d\n", function, result); }

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc;) {
    std::string step = argv[i++];
    const char* arg = i < argc ? argv[i] : "";
    if (step == "open") {
      Print("PP_Open", PP_Open(arg));
      ++i;
    } else if (step == "openfast") {
      Print("PP_OpenFast", PP_OpenFast(arg));
      ++i;
    } else if (step == "close") {
      Print("PP_Close", PP_Close(arg));
      ++i;
    } else if (step == "abort") {
      Print("PP_Abort", PP_Abort());
    } else if (step == "exports") {
      i = CheckExports(argc, argv, i);
    } else {
      std::printf("unknown step %s\n", step.c_str());
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}
