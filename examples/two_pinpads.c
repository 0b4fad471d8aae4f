// SPDX-License-Identifier: MIT
/*
 * two_pinpads: two PIN pads driven at the same time from one program, each by its own thread
 * through its own session, to copy from.
 *
 *     two_pinpads PINPAD_A PINPAD_B
 *
 * Each PIN pad is a port text ("07": serial port 7 as bravik.ini maps it; "00": its TCP
 * address), a device path ("/dev/ttyACM0", "\\.\COM12") or a TCP address ("10.0.0.5:4000").
 * Each thread makes a session, opens it, reads the PIN pad's identity, shows a message, waits
 * for a key, closes and frees the session. The two never wait for each other. Exit code 0
 * when every step worked on both PIN pads.
 */
#ifndef _WIN32
/* nanosleep() and the threads are POSIX, not C: ask for them in a strict C build. */
#define _POSIX_C_SOURCE 200809L
#endif
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <time.h>
#endif

#include "bravik.h"

struct Pinpad {
  const char *name;  /* "A" or "B", for the printed lines */
  const char *where; /* the port text, device path or TCP address */
  int failures;
};

/* A poll returns at once: rest between polls, so that a waiting thread costs nothing. */
static void PauseBetweenPolls(void) {
#ifdef _WIN32
  Sleep(20);
#else
  struct timespec pause = {0, 20 * 1000 * 1000};
  nanosleep(&pause, NULL);
#endif
}

/* Prints one call of one PIN pad and its result; counts results other than the expected. */
static int Report(struct Pinpad *pinpad, const char *call, int result, int expected) {
  printf("[%s] %-26s -> %d\n", pinpad->name, call, result);
  fflush(stdout);
  if (result != expected) ++pinpad->failures;
  return result;
}

/* The length of a fixed-width field without its trailing spaces. */
static int Trimmed(const char *text, int width) {
  while (width > 0 && text[width - 1] == ' ') --width;
  return width;
}

/* Everything one PIN pad goes through, on its own session. */
static void DrivePinpad(struct Pinpad *pinpad) {
  BV_Session *session = NULL;
  char info[100], text[33];
  int result;

  /* NULL: the session reads the process's usual bravik.ini when it opens. */
  if (Report(pinpad, "BV_Create", BV_Create(&session, NULL), PP_OK) != PP_OK) return;
  if (Report(pinpad, "BV_Open", BV_Open(session, pinpad->where), PP_OK) == PP_OK) {
    if (Report(pinpad, "BV_GetInfo(\"00\")", BV_GetInfo(session, "00", info), PP_OK) == PP_OK)
      printf("[%s]     model %.*s, serial number %.*s\n", pinpad->name, Trimmed(info + 20, 20),
             info + 20, Trimmed(info + 80, 20), info + 80);

    /* Every fixed field is padded to its width: two display lines of 16. */
    snprintf(text, sizeof text, "%-16.16s%-16.16s", "PIN PAD", pinpad->name);
    Report(pinpad, "BV_Display", BV_Display(session, text), PP_OK);

    if (Report(pinpad, "BV_StartGetKey", BV_StartGetKey(session), PP_OK) == PP_OK) {
      while ((result = BV_GetKey(session)) == PP_PROCESSING) PauseBetweenPolls();
      Report(pinpad, "BV_GetKey (0: ENTER)", result, 0);
    }
    Report(pinpad, "BV_Close", BV_Close(session, "   ATE LOGO                     "), PP_OK);
  }
  Report(pinpad, "BV_Free", BV_Free(session), PP_OK);
}

#ifdef _WIN32
static DWORD WINAPI PinpadThread(LPVOID pinpad) {
  DrivePinpad((struct Pinpad *)pinpad);
  return 0;
}
#else
static void *PinpadThread(void *pinpad) {
  DrivePinpad((struct Pinpad *)pinpad);
  return NULL;
}
#endif

int main(int argc, char **argv) {
  struct Pinpad pinpads[2];
  int i;
  if (argc != 3) {
    fprintf(stderr, "usage: two_pinpads PINPAD_A PINPAD_B\n");
    return 2;
  }
  pinpads[0].name = "A";
  pinpads[1].name = "B";
  for (i = 0; i < 2; ++i) {
    pinpads[i].where = argv[i + 1];
    pinpads[i].failures = 0;
  }
  {
#ifdef _WIN32
    HANDLE threads[2];
    for (i = 0; i < 2; ++i) threads[i] = CreateThread(NULL, 0, PinpadThread, &pinpads[i], 0, NULL);
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (i = 0; i < 2; ++i) CloseHandle(threads[i]);
#else
    pthread_t threads[2];
    for (i = 0; i < 2; ++i) pthread_create(&threads[i], NULL, PinpadThread, &pinpads[i]);
    for (i = 0; i < 2; ++i) pthread_join(threads[i], NULL);
#endif
  }
  printf("%s\n", pinpads[0].failures + pinpads[1].failures == 0 ? "both PIN pads worked"
                                                                  : "some steps failed");
  return pinpads[0].failures + pinpads[1].failures == 0 ? 0 : 1;
}
