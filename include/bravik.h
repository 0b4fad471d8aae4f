/*
 * bravik.h - host interface of the BRAVIK library, which drives a payment PIN pad
 * speaking the ABECS shared-pinpad protocol over a serial port or a TCP connection.
 *
 * One session per process. Calls must not overlap. Every function returns an int code
 * (PP_OK or one of the codes below; any other value is the PIN pad's own status, and
 * PP_ERR_PINPAD_BASE + n means the PIN pad answered "ERR" with status n).
 * Text arguments are ASCII texts in the fixed layouts of the ABECS fields; outputs are
 * raw copies of response fields into the caller's buffers, without terminator unless a
 * function says otherwise.
 *
 * On Windows every function uses the standard calling convention (__stdcall) and is
 * exported from BRAVIK.DLL under its undecorated name.
 */
#ifndef BRAVIK_H
#define BRAVIK_H

#include <stdint.h>

#if defined(_WIN32)
#define BRAVIK_CALL __stdcall
#else
#define BRAVIK_CALL
#endif

#if defined(BRAVIK_BUILDING_LIBRARY) && !defined(_WIN32)
#define BRAVIK_API __attribute__((visibility("default")))
#else
#define BRAVIK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Return codes produced by the library itself. */
#define PP_OK               0    /* success */
#define PP_PROCESSING       1    /* poll: no response yet; the command is still pending */
#define PP_NOTIFY           2    /* poll: a notification was copied; the command is still pending */
#define PP_ERR_INVCALL      10   /* call not valid now (a command is pending, or none to poll) */
#define PP_ERR_INVPARM      11   /* invalid parameter from the caller */
#define PP_ERR_ALREADYOPEN  14   /* the session is already open */
#define PP_ERR_NOTOPEN      15   /* the session is not open */
#define PP_ERR_OVERFLOW     16   /* the command or a value does not fit */
#define PP_ERR_PORTOPEN     30   /* the port could not be opened */
#define PP_ERR_COMM         31   /* communication failure */
#define PP_ERR_RESPONSE     33   /* bad response from the PIN pad */
#define PP_ERR_TIMEOUT      34   /* no response began within the wait */
#define PP_ERR_NOPARAM      35   /* the generic response holds no such parameter */
#define PP_ERR_PINPAD_BASE  1000 /* + status: the PIN pad answered "ERR" */

/* Called once for every byte that arrives outside a response packet; the lowest byte of
 * the argument is the stray byte. Runs on the calling thread, inside the receiving call. */
typedef void (BRAVIK_CALL *PP_DebugFunc)(uint32_t strayByte);

/* Session. The port text's first two characters are the port number: "01".."99" a serial
 * port, "00" the TCP connection set in bravik.ini. */
BRAVIK_API int BRAVIK_CALL PP_Open(const char *port);
BRAVIK_API int BRAVIK_CALL PP_OpenFast(const char *port);
/* handleVariable is the address of a pointer-sized variable holding an open, configured
 * serial device (a Win32 HANDLE, or a POSIX file descriptor); the library never closes it. */
BRAVIK_API int BRAVIK_CALL PP_OpenHandle(const void *handleVariable);
/* message: 32 characters for the PIN pad's display. Ends the session whatever the result. */
BRAVIK_API int BRAVIK_CALL PP_Close(const char *message);
BRAVIK_API int BRAVIK_CALL PP_Abort(void);
/* A null callback removes it. Works in any state; returns PP_OK. */
BRAVIK_API int BRAVIK_CALL PP_SetDebugFunc(PP_DebugFunc callback);

#ifdef __cplusplus
}
#endif

#endif /* BRAVIK_H */
