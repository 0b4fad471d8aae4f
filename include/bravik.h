// SPDX-License-Identifier: MIT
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
#define PP_OK 0                 /* success */
#define PP_PROCESSING 1         /* poll: no response yet; the command is still pending */
#define PP_NOTIFY 2             /* poll: a notification was copied; the command is still pending */
#define PP_ERR_INVCALL 10       /* call not valid now (a command is pending, or none to poll) */
#define PP_ERR_INVPARM 11       /* invalid parameter from the caller */
#define PP_ERR_ALREADYOPEN 14   /* the session is already open */
#define PP_ERR_NOTOPEN 15       /* the session is not open */
#define PP_ERR_OVERFLOW 16      /* the command or a value does not fit */
#define PP_ERR_PORTOPEN 30      /* the port could not be opened */
#define PP_ERR_COMM 31          /* communication failure */
#define PP_ERR_RESPONSE 33      /* bad response from the PIN pad */
#define PP_ERR_TIMEOUT 34       /* no response began within the wait */
#define PP_ERR_NOPARAM 35       /* the generic response holds no such parameter */
#define PP_ERR_PINPAD_BASE 1000 /* + status: the PIN pad answered "ERR" */

/* Called once for every byte that arrives outside a response packet; the lowest byte of
 * the argument is the stray byte. Runs on the calling thread, inside the receiving call. */
typedef void(BRAVIK_CALL *PP_DebugFunc)(uint32_t strayByte);

/* Session. The port text's first two characters are the port number: "01".."99" a serial
 * port, "00" the TCP connection set in bravik.ini. On Windows serial port n is COM<n>. On
 * POSIX it is the device named by [Ports] COM<n> in bravik.ini, else 1-16 /dev/ttyS0-15,
 * 17-32 /dev/ttyUSB0-15 (USB-serial bridges), 33-48 /dev/ttyACM0-15 (USB CDC-ACM PIN pads),
 * above 48 /dev/ttyS<n-1>. */
BRAVIK_API int BRAVIK_CALL PP_Open(const char *port);
BRAVIK_API int BRAVIK_CALL PP_OpenFast(const char *port);
/* handleVariable is the address of a pointer-sized variable holding an open, configured
 * serial device (a Win32 HANDLE, or a POSIX file descriptor); the library never closes it. */
BRAVIK_API int BRAVIK_CALL PP_OpenHandle(const void *handleVariable);
/* message: 32 characters for the PIN pad's display. Ends the session whatever the result. */
BRAVIK_API int BRAVIK_CALL PP_Close(const char *message);
BRAVIK_API int BRAVIK_CALL PP_Abort(void);
/* Secure open: as PP_Open, and the PIN pad's session key is received enciphered under the
 * caller's RSA public key, after which every packet is enciphered with AES-128-CBC.
 * keyText: mode digit, modulus length L (3 digits, at least 250), 2L hex digits of modulus,
 * exponent length E (1 digit), 2E hex digits of exponent; sent unchanged.
 * privateExponent: 2L hex digits. *output becomes '1' for a secure session, '0' when the
 * PIN pad answered without a key (a plain session). */
BRAVIK_API int BRAVIK_CALL PP_OpenSec(const char *port, const char *keyText,
                                      const char *privateExponent, char *output);
/* A null callback removes it. Works in any state; returns PP_OK. */
BRAVIK_API int BRAVIK_CALL PP_SetDebugFunc(PP_DebugFunc callback);

/* Blocking commands: each sends one command and returns once its response has arrived.
 * Inputs are the ABECS field texts; only the bytes their layouts name are read. Outputs are
 * written only on PP_OK. A field that would be 1000 bytes or longer gives PP_ERR_OVERFLOW. */
/* output: 100 bytes for "00", 42 + 2n (at most 240) for an acquirer network */
BRAVIK_API int BRAVIK_CALL PP_GetInfo(const char *input, char *output);
BRAVIK_API int BRAVIK_CALL PP_DefineWKPAN(const char *input, char *output); /* mode '2': 256 */
BRAVIK_API int BRAVIK_CALL PP_Display(const char *text);                    /* 32 characters */
BRAVIK_API int BRAVIK_CALL PP_DisplayEx(const char *input);
BRAVIK_API int BRAVIK_CALL PP_EncryptBuffer(const char *input, char *output); /* output: 16 */
BRAVIK_API int BRAVIK_CALL PP_GetDUKPT(const char *input, char *output);      /* output: 20 */
BRAVIK_API int BRAVIK_CALL PP_ChangeParameter(const char *input);
BRAVIK_API int BRAVIK_CALL PP_FinishChip(const char *input1, const char *input2, char *output);
BRAVIK_API int BRAVIK_CALL PP_TableLoadInit(const char *input);
BRAVIK_API int BRAVIK_CALL PP_TableLoadRec(const char *input);
BRAVIK_API int BRAVIK_CALL PP_TableLoadEnd(void);
BRAVIK_API int BRAVIK_CALL PP_GetTimeStamp(const char *input, char *output); /* output: 10 */
/* code: 3 letters; data: NUL-terminated, sent as one field unless empty; output: the
 * response's first field followed by a NUL. */
BRAVIK_API int BRAVIK_CALL PP_SendPropCmd(const char *code, const char *data, char *output);
BRAVIK_API int BRAVIK_CALL PP_KeyLoad(const char *input);

/* Start and poll commands. A start function returns once the PIN pad acknowledged the
 * command; while it is pending every other command function returns PP_ERR_INVCALL. Its
 * poll function returns at once: PP_PROCESSING while nothing has arrived, PP_NOTIFY with a
 * 32-character message (padded with spaces) after a notification, else the final result,
 * which ends the command. PP_Abort ends it too. */
BRAVIK_API int BRAVIK_CALL PP_StartGetKey(void);
BRAVIK_API int BRAVIK_CALL PP_GetKey(void); /* the final result is the key's code */
BRAVIK_API int BRAVIK_CALL PP_StartGetPIN(const char *input);
BRAVIK_API int BRAVIK_CALL PP_GetPIN(char *output, char *message);    /* output: 36 */
BRAVIK_API int BRAVIK_CALL PP_StartCheckEvent(const char *input);     /* 3 characters */
BRAVIK_API int BRAVIK_CALL PP_StartCheckEventV108(const char *input); /* 4 characters */
BRAVIK_API int BRAVIK_CALL PP_CheckEvent(char *output);
BRAVIK_API int BRAVIK_CALL PP_StartRemoveCard(const char *message); /* 32 characters */
BRAVIK_API int BRAVIK_CALL PP_RemoveCard(char *message);
BRAVIK_API int BRAVIK_CALL PP_StartGetCard(const char *input);
BRAVIK_API int BRAVIK_CALL PP_ResumeGetCard(void);
BRAVIK_API int BRAVIK_CALL PP_GetCard(char *output, char *message); /* output: up to 1341 */
BRAVIK_API int BRAVIK_CALL PP_StartGoOnChip(const char *input1, const char *input2,
                                            const char *input3);
BRAVIK_API int BRAVIK_CALL PP_GoOnChip(char *output, char *message); /* output: up to 2044 */
BRAVIK_API int BRAVIK_CALL PP_StartGenericCmd(const char *input);
BRAVIK_API int BRAVIK_CALL PP_GenericCmd(char *output, char *message); /* output: up to 1002 */
BRAVIK_API int BRAVIK_CALL PP_StartChipDirect(const char *input);
BRAVIK_API int BRAVIK_CALL PP_ChipDirect(char *output); /* output: up to 2001 */

/* Generic commands: parameters are records of a 16-bit identifier, a 16-bit length and the
 * value. Order: PP_AbecsStartCmd, PP_AbecsSetParam..., then PP_AbecsExecNBlk, or
 * PP_AbecsStartExec and PP_AbecsFinishExec until it returns neither PP_PROCESSING nor
 * PP_NOTIFY; then PP_AbecsGetResp / PP_AbecsLookResp until the next command begins. */
BRAVIK_API int BRAVIK_CALL PP_AbecsStartCmd(const char *code);
BRAVIK_API int BRAVIK_CALL PP_AbecsSetParam(int identifier, unsigned int length, const void *value);
BRAVIK_API int BRAVIK_CALL PP_AbecsExecNBlk(void);
BRAVIK_API int BRAVIK_CALL PP_AbecsStartExec(void);
BRAVIK_API int BRAVIK_CALL PP_AbecsFinishExec(char *message);
/* PP_ERR_OVERFLOW (with *length set) when the value is longer than maxLength;
 * PP_ERR_NOPARAM when the response holds no such record. */
BRAVIK_API int BRAVIK_CALL PP_AbecsGetResp(int identifier, int maxLength, int *length, void *value);
/* position counts records across all response fields, from 0. */
BRAVIK_API int BRAVIK_CALL PP_AbecsLookResp(int position, int maxLength, int *identifier,
                                            int *length, void *value);

#ifdef __cplusplus
}
#endif

#endif /* BRAVIK_H */
