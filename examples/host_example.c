// SPDX-License-Identifier: MIT
/*
 * host_example: a payment host's first steps with BRAVIK, to copy from.
 *
 * Opens a secure session on the port given as the first argument ("07" by default: serial
 * port 7; "00": the TCP address of bravik.ini), reads the PIN pad's identity, shows a
 * message, asks for a PIN, reads a chip card, lists what the ABECS 2 command GIX answers,
 * and closes. Every call is printed with its result. Exit code 0 when every step worked.
 */
#ifndef _WIN32
/* nanosleep() and struct timespec are POSIX, not C: ask for them in a strict C build. */
#define _POSIX_C_SOURCE 200809L
#endif
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "bravik.h"
#include "demo_keys.h"

static int failures = 0;

/* A poll returns at once, so a host that polls in a loop rests between polls: 20 ms keeps the
 * PIN pad's notifications prompt on the screen and the waiting process near 0% of a core. */
static void PauseBetweenPolls(void) {
#ifdef _WIN32
  Sleep(20);
#else
  struct timespec pause = {0, 20 * 1000 * 1000};
  nanosleep(&pause, NULL);
#endif
}

/* Prints one call and its result; counts results other than those the caller expects. */
static int Report(const char *call, int result, int expected) {
  printf("%-44s -> %d\n", call, result);
  if (result != expected) ++failures;
  return result;
}

/* Prints `length` bytes of a fixed-width field, without trailing spaces. */
static void PrintField(const char *label, const char *text, int length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  printf("    %-18s %.*s\n", label, length, text);
}

static void ShowIdentity(void) {
  char info[100];
  if (Report("PP_GetInfo(\"00\")", PP_GetInfo("00", info), PP_OK) != PP_OK) return;
  PrintField("manufacturer", info, 20);
  PrintField("model", info + 20, 20);
  PrintField("firmware", info + 40, 20);
  PrintField("ABECS version", info + 60, 4);
  PrintField("application", info + 64, 16);
  PrintField("serial number", info + 80, 20);
}

/* PIN entry under the master key of slot 12 (triple DES), one entry of 4 to 12 digits. */
static void EnterPin(void) {
  static const char input[] =
      "1"                                  /* method: master key / working key, 3DES */
      "12"                                 /* master key slot */
      "A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5"   /* working key, enciphered under the master key */
      "19" "1111111111111111111"           /* PAN length and PAN */
      "1"                                  /* one entry: */
      "04" "12" "DIGITE A SENHA: (1234)          "; /* min, max, 32-character message */
  char result[36], message[33] = {0};
  int status;
  if (Report("PP_StartGetPIN(...)", PP_StartGetPIN(input), PP_OK) != PP_OK) return;
  /* The poll returns at once: PP_PROCESSING while the person types, PP_NOTIFY with a
   * message for the host's screen. A real host does other work between polls. */
  while ((status = PP_GetPIN(result, message)) == PP_PROCESSING || status == PP_NOTIFY) {
    if (status == PP_NOTIFY) printf("    PIN pad says: [%.32s]\n", message);
    PauseBetweenPolls();
  }
  if (Report("PP_GetPIN(...)", status, PP_OK) == PP_OK)
    PrintField("PIN block", result, 16);
}

/* A chip card read with the tables the PIN pad holds now. */
static void ReadCard(void) {
  char input[42], version[10], card[999], message[33] = {0}; /* 999: the largest card answer */
  int status;
  memset(version, ' ', sizeof version);
  Report("PP_GetTimeStamp(\"00\")", PP_GetTimeStamp("00", version), PP_OK);
  /* acquirer, application type, amount, date, time, table version, no candidates, no
   * contactless reader ("0") */
  snprintf(input, sizeof input, "0099000000001000261212120000%.10s000", version);
  if (Report("PP_StartGetCard(...)", PP_StartGetCard(input), PP_OK) != PP_OK) return;
  while ((status = PP_GetCard(card, message)) == PP_PROCESSING || status == PP_NOTIFY) {
    if (status == PP_NOTIFY) printf("    PIN pad says: [%.32s]\n", message);
    PauseBetweenPolls();
  }
  if (Report("PP_GetCard(...)", status, PP_OK) == PP_OK)
    printf("    card type          %.2s (03: chip, 05/06: contactless, 00: magnetic)\n", card);
  /* The host asks for the card back. */
  if (Report("PP_StartRemoveCard(...)", PP_StartRemoveCard("   RETIRE O         CARTAO      "),
             PP_OK) == PP_OK) {
    while ((status = PP_RemoveCard(message)) == PP_PROCESSING || status == PP_NOTIFY)
      PauseBetweenPolls();
    Report("PP_RemoveCard(...)", status, PP_OK);
  }
}

/* The generic interface: a GIX without parameters, then every record of its answer. */
static void ListGixRecords(void) {
  char value[1000];
  int position, identifier, length;
  Report("PP_AbecsStartCmd(\"GIX\")", PP_AbecsStartCmd("GIX"), PP_OK);
  if (Report("PP_AbecsExecNBlk()", PP_AbecsExecNBlk(), PP_OK) != PP_OK) return;
  for (position = 0;
       PP_AbecsLookResp(position, sizeof value, &identifier, &length, value) == PP_OK;
       ++position)
    printf("    parameter 0x%04X   %.*s\n", identifier, length, value);
}

int main(int argc, char **argv) {
  const char *port = argc > 1 ? argv[1] : "07";
  char secure = '?';
  char call[64];

  snprintf(call, sizeof call, "PP_OpenSec(\"%.2s\", key, exponent, &secure)", port);
  if (Report(call, PP_OpenSec(port, kDemoPublicKey, kDemoPrivateExponent, &secure), PP_OK) !=
      PP_OK)
    return 1;
  printf("    session            %s\n", secure == '1' ? "secure (AES-128)" : "plain");

  ShowIdentity();
  Report("PP_Display(...)", PP_Display(" BRAVIK EXAMPLE   OLA, MUNDO!   "), PP_OK);
  EnterPin();
  ReadCard();
  if (secure == '1') ListGixRecords();
  Report("PP_Close(...)", PP_Close("  BRAVIK EXAMPLE     ATE LOGO   "), PP_OK);

  printf("%s\n", failures == 0 ? "all steps worked" : "some steps failed");
  return failures == 0 ? 0 : 1;
}
