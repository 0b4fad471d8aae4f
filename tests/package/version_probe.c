// SPDX-License-Identifier: MIT
/*
 * version_probe FILE: prints the version resource of FILE as Windows reads it, one line per
 * value: the fixed file and product versions, then the strings of its first translation.
 * Exit code 1 when the file has no version resource.
 */
#include <stdio.h>
#include <windows.h>

static char versionData[65536];

static void PrintFixed(const char *name, DWORD high, DWORD low) {
  printf("%s=%u.%u.%u.%u\n", name, (unsigned)HIWORD(high), (unsigned)LOWORD(high),
         (unsigned)HIWORD(low), (unsigned)LOWORD(low));
}

int main(int argc, char **argv) {
  static const char *const names[] = {"CompanyName",    "FileDescription", "FileVersion",
                                      "LegalCopyright", "ProductName",     "ProductVersion"};
  struct Translation {
    WORD language;
    WORD codePage;
  } *translation;
  VS_FIXEDFILEINFO *fixed;
  UINT length;
  DWORD ignored, size;
  size_t i;
  if (argc != 2) return 1;
  size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0 || size > sizeof versionData ||
      !GetFileVersionInfoA(argv[1], 0, size, versionData) ||
      !VerQueryValueA(versionData, "\\", (void **)&fixed, &length) ||
      !VerQueryValueA(versionData, "\\VarFileInfo\\Translation", (void **)&translation,
                      &length) ||
      length < sizeof *translation)
    return 1;
  PrintFixed("FILEVERSION", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  PrintFixed("PRODUCTVERSION", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
    char path[128];
    char *value;
    snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation->language,
             translation->codePage, names[i]);
    if (VerQueryValueA(versionData, path, (void **)&value, &length) && length > 0)
      printf("%s=%s\n", names[i], value);
  }
  return 0;
}
