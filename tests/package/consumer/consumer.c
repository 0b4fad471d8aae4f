// SPDX-License-Identifier: MIT
/*
 * A program of a project that uses an installed BRAVIK: prints the header's and the library's
 * versions, opens a session on the port given as its argument ("00": the TCP address of
 * bravik.ini) and closes it. Exit code 0 when both
 * calls succeed. Built as C with pkg-config, as C++ with find_package, and for Windows
 * against each import library of the SDK zip.
 */
#include <stdio.h>

#include "bravik.h"

int main(int argc, char **argv) {
  const char *port = argc > 1 ? argv[1] : "00";
  int opened, closed;
  printf("bravik.h %s\n", BRAVIK_VERSION_STRING);
  printf("BV_GetVersion -> %s\n", BV_GetVersion());
  opened = PP_Open(port);
  printf("PP_Open -> %d\n", opened);
  if (opened != PP_OK) return 1;
  closed = PP_Close("     BRAVIK       CONSUMIDOR    ");
  printf("PP_Close -> %d\n", closed);
  return closed == PP_OK ? 0 : 1;
}
