/* SPDX-License-Identifier: MIT */
/*
 * bravik.h - host interface of the BRAVIK library, which drives a payment PIN pad
 * speaking the ABECS shared-pinpad protocol over a serial port or a TCP connection.
 *
 * The PP_ functions drive the process's default session; the BV_ functions (see
 * "Sessions") do the same on sessions of the caller's own, any number at once, from any
 * threads. Every function returns an int code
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

/* Version of the library this header belongs to (libbravik.so.1 on Linux: the major
 * version is the SONAME's). */
#define BRAVIK_VERSION_MAJOR 1
#define BRAVIK_VERSION_MINOR 2
#define BRAVIK_VERSION_PATCH 0
#define BRAVIK_VERSION_STRING "1.2.0"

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
#define PP_ERR_BUSY 17          /* another thread is in a call on this session; nothing was sent */
#define PP_ERR_PORTOPEN 30      /* the port could not be opened */
#define PP_ERR_COMM 31          /* communication failure */
#define PP_ERR_RESPONSE 33      /* bad response from the PIN pad */
#define PP_ERR_TIMEOUT 34       /* no response began within the wait */
#define PP_ERR_NOPARAM 35       /* the generic response holds no such parameter */
#define PP_ERR_SESSION 36       /* not a session: null, freed, or not made by BV_Create */
#define PP_ERR_CLOSED 37        /* the call was cut short by a close from another thread */
#define PP_ERR_PINPAD_BASE 1000 /* + status: the PIN pad answered "ERR" */

/*
 * ==== Return codes and the PIN pad's statuses ==========================================
 *
 * A PIN pad ends every answer with a status, and the library returns a nonzero status as
 * it came (an "ERR" answer with status n as 1000 + n). The PIN pad's statuses and the
 * library's codes share one range of numbers, so the same value can come from either side:
 *
 *  code  the library returns it when...            the same value as the PIN pad's status
 *   0    success                                   success; PP_GetKey: the ENTER key
 *   1    a poll found nothing yet; the command     a poll keeps the command pending, as if
 *        stays pending                             nothing had come; a blocking command
 *                                                  returns 34 at once (taken as no answer)
 *   2    a poll copied a notification into its     a poll with a message buffer keeps the
 *        message buffer; the command stays         command pending but writes no message; a
 *        pending                                   poll without one (PP_GetKey,
 *                                                  PP_CheckEvent, PP_ChipDirect) has ended
 *                                                  its command, so the next poll gives 10
 *   10   not valid now: a command is pending,      010, command out of order
 *        the poll's command is not the pending
 *        one, or the generic sequence is in
 *        another step
 *   11   a parameter from the caller is refused    011, invalid parameter
 *   14   an open while the session is open         (not in the standard's list)
 *   15   the session is not open                   (not in the standard's list)
 *   16   a command or a value does not fit         (not in the standard's list)
 *   17   another thread is in a call on the        (not in the standard's list)
 *        session: nothing was sent, nothing
 *        changed (see Sessions)
 *   30   the port could not be opened (also: it    (not in the standard's list)
 *        is in use by another session or process)
 *   31   communication failure: port error (a      (not in the standard's list)
 *        device unplugged or hung up, a TCP peer
 *        that closed: at once; the session stays
 *        open until PP_Close), no ACK after 3
 *        transmissions, no good frame in 3
 *        attempts, no EOT after the CANs
 *   33   bad response: it does not decipher, its   (not in the standard's list)
 *        code is not the command's, its status
 *        or a field length is not three digits,
 *        a field is missing or of the wrong
 *        length; nothing is copied then
 *   34   no response began within the wait         (not in the standard's list)
 *   35   a generic response has no such record     (not in the standard's list)
 *   36   not a session (BV_ functions: a null,     (not in the standard's list)
 *        freed or foreign handle)
 *   37   a close from another thread ended the     (not in the standard's list)
 *        call's wait (see Sessions)
 *   1000 + n   the PIN pad answered "ERR" with status n: it could not take the command
 *
 * The value alone does not tell the two apart. A status outside the standard's list is
 * passed through all the same. After a status passed through, the session is still open
 * and, when it was a poll's final answer, nothing is pending any more.
 *
 * The PIN pad's statuses, as the ABECS standard (version 2.12) lists them: the value, the
 * standard's name for it, and what it means.
 *
 *   000  OK             success
 *   003  NOSEC          an enciphered packet came while no secure session is open
 *   004  F1             the function key F1 was pressed
 *   005  F2             the function key F2 was pressed
 *   006  F3             the function key F3 was pressed
 *   007  F4             the function key F4 was pressed
 *   008  BACKSP         the backspace key (CLEAR) was pressed
 *   009  ERRPKTSEC      error in a secure packet: it does not decipher, or was not enciphered
 *   010  INVCALL        command out of order: an earlier step is missing
 *   011  INVPARM        invalid parameter
 *   012  TIMEOUT        the person did not act in time
 *   013  CANCEL         the person pressed CANCEL
 *   019  MANDAT         a mandatory parameter is missing
 *   020  TABVERDIF      the tables differ from the version given (out of date)
 *   021  TABERR         table error: the tables cannot be stored
 *   040  INTERR         PIN pad internal error
 *   041  MCDATAERR      magnetic stripe read error
 *   042  ERRKEY         no key in the slot
 *   043  NOCARD         no chip card in the reader
 *   044  PINBUSY        the PIN pad cannot take a PIN now (the limit of captures was reached)
 *   045  RSPOVRFL       the answer would exceed its maximum size
 *   046  ERRCRYPT       cryptographic error
 *   051  NOSAM          no SAM in the slot
 *   060  DUMBCARD       the chip card is mute
 *   061  ERRCARD        chip card communication error
 *   067  CARDINVALIDAT  the card is invalidated
 *   068  CARDPROBLEMS   the card has problems
 *   069  CARDINVDATA    the card holds invalid data
 *   070  CARDAPPNAV     no application of the card is available
 *   071  CARDAPPNAUT    the card's application cannot be used
 *   076  ERRFALLBACK    chip card error that allows a fallback to the magnetic stripe
 *   077  VALUEINV       invalid amount
 *   078  ERRMAXAID      more candidate applications than the PIN pad takes
 *   079  CARDBLOCKED    card blocked
 *   080  CTLSMULTIPLE   more than one contactless card
 *   081  CTLSCOMMERR    contactless card communication error
 *   082  CTLSINVALIDAT  the contactless card is invalidated
 *   083  CTLSPROBLEMS   the contactless card has problems
 *   084  CTLSAPPNAV     no application of the contactless card is available
 *   085  CTLSAPPNAUT    the contactless card's application cannot be used
 *   086  CTLSEXTCVM     the cardholder verifies on an own device (a phone), then taps again
 *   087  CTLSIFCHG      the card must be read through another interface (chip or stripe)
 *   100  MFERRFATAL     Mifare card: fatal error
 *   101  MFNAUTH        Mifare card: block not authenticated
 *   102  MFERRTYPE      Mifare card: wrong card or block type
 *
 * What they mean for the calls:
 * - 20: PP_GetCard asks for tables: load them (PP_TableLoadInit, PP_TableLoadRec,
 *   PP_TableLoadEnd), then PP_ResumeGetCard and go on polling PP_GetCard. From
 *   PP_TableLoadInit, 20 only says that the version differs: the load goes on.
 * - 11 from PP_GetInfo with "01".."99": the PIN pad has no such acquirer network.
 * - 9 and 3 (as 1009 and 1003) belong to secure sessions: see PP_OpenSec.
 *
 * Key codes: PP_GetKey's final result, and the two digits of a key event of
 * PP_CheckEvent: 0 ENTER, 4 F1, 5 F2, 6 F3, 7 F4, 8 CLEAR (backspace), 13 CANCEL (12: no
 * key in time).
 *
 * ==== Reading the caller's texts ======================================================
 *
 * Every text argument is read at the exact width its layout gives, whatever the bytes
 * hold: a NUL among them is read and sent like any other byte, so a shorter C string is
 * read past its end. PP_Display("OLA") reads 32 bytes: "OLA", its NUL and 28 bytes of
 * whatever follows in memory, and shows them. Pad every fixed field to its width:
 *
 *     char text[33];                                (32 characters and the terminator)
 *     snprintf(text, sizeof text, "%-32.32s", "OLA");
 *     PP_Display(text);
 *
 * Layouts below give each part's width in bytes, "name (n)". Where a part is a count or a
 * length (2 or 3 decimal digits), the library reads it and then exactly the bytes it
 * announces; a character that is not a digit counts as 0 and is still read ("0A7" is 7).
 * Only PP_SendPropCmd's data is a NUL-terminated string. A command field can hold at most
 * 999 bytes (three length digits): a longer one gives PP_ERR_OVERFLOW and nothing is sent.
 * A null pointer where a text or a buffer is due gives PP_ERR_INVPARM and nothing is sent
 * (a null port text gives PP_ERR_PORTOPEN).
 *
 * ==== Outputs =========================================================================
 *
 * An output is a raw copy of a response field into the caller's buffer, without a
 * terminating NUL (only PP_SendPropCmd adds one), written only when the function returns
 * PP_OK (a poll's message buffer: 32 bytes, only when PP_NOTIFY follows a notification).
 * The library cannot know a buffer's size: give at least the largest output. No response
 * field is longer than 999 bytes (three length digits), so 999 bytes always suffice (1000
 * for PP_SendPropCmd):
 *
 *   PP_GetInfo          100 ("00"); 42 + 2n, at most 240 (a network)
 *   PP_DefineWKPAN      256 (mode '2'); nothing (mode '1')
 *   PP_EncryptBuffer    16          PP_GetDUKPT         20        PP_GetTimeStamp   10
 *   PP_FinishChip       999         PP_SendPropCmd      999 and a NUL: 1000
 *   PP_GetPIN           36          PP_CheckEvent       999       PP_GetCard        999
 *   PP_GoOnChip         999         PP_GenericCmd       999       PP_ChipDirect     999
 *   PP_OpenSec          1           PP_AbecsGetResp, PP_AbecsLookResp: maxLength (no
 *                                   value is longer than 995)
 *   message of PP_GetPIN, PP_RemoveCard, PP_GetCard, PP_GoOnChip, PP_GenericCmd and
 *   PP_AbecsFinishExec: 32
 *
 * ==== Card and PIN data, field by field ===============================================
 *
 * What PIN pads put in the fields of the card and PIN commands, and expect in the parts of
 * their inputs that the layouts further down only size. Offsets count from 0, widths are
 * in bytes. The library checks none of it and passes it as it is.
 *
 * PP_GetCard's output, 342 + n bytes:
 *   offset width
 *      0    2   card type: "00" magnetic stripe, "03" chip, "05" contactless card read as
 *               a stripe, "06" contactless chip
 *      2    1   status of the last attempt to read the card's chip
 *      3    2   application type of the application chosen (see PP_StartGetCard)
 *      5    2   acquirer index and
 *      7    2   record index of that application in the acquirer's tables
 *      9   78   track 1: its length (2), then 76 bytes, padded with spaces
 *     87   39   track 2: its length (2), then 37 bytes, padded with spaces
 *    126  107   track 3: its length (3), then 104 bytes, padded with spaces
 *    233    2   PAN length
 *    235   19   PAN, left-aligned, padded with spaces
 *    254    2   PAN sequence number
 *    256   16   application label
 *    272    3   service code
 *    275   26   cardholder name
 *    301    6   expiry date, YYMMDD
 *    307   21   external card number: its length (2), then 19 bytes
 *    328    8   balance
 *    336    3   issuer's country code (ISO 3166 numeric, "076" Brazil)
 *    339    3   n, the length of the acquirer's data
 *    342    n   the acquirer's data
 *   A track the card does not hold has length 0 and 76, 37 or 104 spaces.
 *
 * PP_StartGetCard's input:
 *      0    2   acquirer index: "00" any acquirer, "01".."99" that one
 *      2    2   application type: "99" any, else the type the card's application must
 *               have in the acquirer's tables ("01" credit, "02" debit...)
 *      4   12   amount, in cents
 *     16    6   date, YYMMDD;   22  6   time, HHMMSS
 *     28   10   table version, as PP_GetTimeStamp gives it
 *     38    2   n, the number of candidate applications ("00": the PIN pad chooses among
 *               all of the acquirer's applications)
 *     40   4n   the candidates, 4 bytes each: an acquirer index (2) and a record index (2)
 *               of that acquirer's application table
 *   40+4n   1   "0": no contactless card this time (the byte is sent only then)
 *
 * PP_StartGetPIN: the PAN length (2, offset 35) and the PAN (19), left-aligned and padded
 * with spaces: the 21 bytes at offset 233 of PP_GetCard's output, as they are. The PIN
 * block is formed with that PAN.
 * PP_GetPIN's output, 36 bytes: the PIN block enciphered under the working key or the
 * DUKPT key (16 hexadecimal digits), then the key serial number (20 hexadecimal digits)
 * for a DUKPT method; for a master key method those 20 bytes are zeros.
 *
 * The leading bytes the layouts below leave unnamed:
 *   PP_StartGenericCmd  acquirer index (2), "01".."99": the acquirer whose application
 *                       receives the data
 *   PP_FinishChip       input1: the outcome of the host's authorisation, 4 bytes: status
 *                       of the communication with the host (1, "0" the host answered,
 *                       "1" it could not be reached), the issuer's EMV type (1), the
 *                       authorisation response code (2, EMV tag 8A as the host sent it)
 *   PP_StartChipDirect  the chip slot the operation goes to (1)
 *
 * ==== States ==========================================================================
 *
 * closed   At load, after PP_Close, after a failed open. The open functions and
 *          PP_SetDebugFunc work; every other function returns PP_ERR_NOTOPEN (15).
 * open     After an open that returned PP_OK; plain, or secure after PP_OpenSec set '1'
 *          (every packet then enciphered; nothing else changes for the caller). Every
 *          command function works; an open returns PP_ERR_ALREADYOPEN (14); a poll
 *          returns PP_ERR_INVCALL (10).
 * pending  After a start function returned PP_OK, until its poll returns a final result
 *          (anything but PP_PROCESSING and PP_NOTIFY) or PP_Abort. Only that poll,
 *          PP_Abort and PP_SetDebugFunc work; every other command function and PP_Close
 *          return PP_ERR_INVCALL (10), send nothing and leave the command pending (the
 *          opens: PP_ERR_ALREADYOPEN).
 *
 * ==== Threads =========================================================================
 *
 * The PP_ functions drive the default session, which lives in static storage. Each session,
 * the default one and those of BV_Create, is driven by one call at a time: a call made
 * while another thread is in a call on the same session returns PP_ERR_BUSY (17) at once,
 * sends nothing and changes nothing. Calls on different sessions run at the same time (see
 * Sessions). PP_Abort cannot interrupt a call that is running either: call it from the
 * thread that polls, between polls; only a close from another thread cuts a wait short.
 * The debug callback runs on the calling thread inside the call that is receiving; a call
 * it makes on the same session returns PP_ERR_BUSY.
 *
 * ==== Timing ==========================================================================
 *
 * Every wait blocks in the operating system; none spins. The figures of this version:
 *
 * - Sending a command: the PIN pad's ACK is awaited up to 2 s; after a NAK the command
 *   is sent again, 3 transmissions at most. A serial write may take up to 5 s.
 * - A blocking command (those of "Blocking commands" below, PP_Close, PP_AbecsExecNBlk,
 *   and the OPN of every open) then waits up to 10 s for the response's first byte
 *   (PP_FinishChip: 20 s), and up to 2 s for each further byte. A damaged frame is
 *   answered with NAK once the line has been quiet for 0.5 s, and awaited again: 3
 *   attempts.
 * - A start function waits for the ACK only. A poll returns at once when no byte of the
 *   response has arrived; once one has, it reads the response under the waits above.
 * - PP_Open, PP_OpenHandle, PP_OpenSec: first CAN up to 3 times, waiting 2 s for EOT each
 *   time, so an open on a silent line gives up after about 6 s (PP_OpenFast: one CAN,
 *   0.8 s); then OPN as a blocking command. PP_OpenSec adds one 2048-bit RSA private-key
 *   operation (well under 0.1 s on a current PC).
 * - PP_Abort: up to 3 CANs of 2 s each, about 6 s on a silent line.
 * - TCP (port "00"): the connection is awaited up to 5 s (a refused one is also reported
 *   after 5 s). Before each transmission the library discards what the PIN pad sent until
 *   the line has been quiet for 100 ms, so each TCP command takes about 100 ms more.
 *
 * Whatever the line sends, every call ends. Each wait has a deadline fixed when it begins:
 * bytes outside a frame go to the debug callback but do not stretch the wait for a
 * response. Once its first byte came, a frame may take at most the wire time of the
 * longest frame (4102 bytes at the bit rate of [Config] Baudrate; 19200 for TCP) plus
 * 10 s: 12.2 s at 19200 bit/s. The 10 s give room to links that pause inside a frame (USB
 * or Bluetooth bridges), while a line that trickles bytes still cannot hold a call for
 * ever; within the frame each byte is awaited 2 s at most, as above. A drain of the line (before a NAK, after a wrong answer to CAN) and a TCP clear end after
 * 2 s in all even if the line never goes quiet. A device that fails (unplugged, hung up,
 * a TCP peer that closed) ends the call at once with PP_ERR_COMM.
 * Worst cases, with W the wait for the response's first byte and F the frame bound:
 *   sending a command        3 x (5 s write + 2 s ACK), plus 3 x 2 s of clears over TCP:
 *                            21 s, TCP 27 s (a start function takes no more);
 *   receiving the response   3 x (W + F) + 2 x (2 s drain + 5 s NAK write);
 *   a blocking command       W = 10 s: 102 s, TCP 108 s; PP_FinishChip (W = 20 s): 132 s,
 *                            TCP 138 s (at 19200 bit/s);
 *   a poll                   W = 0: 51 s, on a line that trickles a frame byte by byte;
 *   PP_Abort                 3 x (5 s + 2 s + 2 s drain) = 27 s;
 *   PP_Open, PP_OpenHandle,  27 s of CANs and OPN's exchange: 129 s (PP_OpenFast: 110 s),
 *   PP_OpenSec               TCP adds the 5 s connection and the clears: 140 s.
 *
 * ==== Trace log =======================================================================
 *
 * [Debug] LogFile in bravik.ini names a file that receives one line per command sent and
 * per response received, with every byte of the payload, written before enciphering and
 * after deciphering. It therefore holds card data in the clear, also in a secure session:
 * track data, PANs, cardholder names, expiry dates. It is for the bench: in production
 * LogFile must be empty or absent.
 */

/* Called once for every byte that arrives outside a response packet; the lowest byte of
 * the argument is the stray byte. Runs on the calling thread, inside the receiving call. */
typedef void(BRAVIK_CALL *PP_DebugFunc)(uint32_t strayByte);

/* ==== Session =========================================================================
 *
 * PP_Open, PP_OpenFast: open the session on a port and send OPN.
 *   port: 2 bytes, the port number: "00" the TCP connection to [COM_ETH] IP of bravik.ini,
 *   "01".."99" a serial port (a one-character "1" is read with its NUL: port 10): the
 *   device named by [Ports] COM<n> in bravik.ini, else on Windows COM<n>, on POSIX
 *   1-16 /dev/ttyS0-15, 17-32 /dev/ttyUSB0-15 (USB-serial bridges), 33-48 /dev/ttyACM0-15
 *   (USB CDC-ACM PIN pads), above 48 /dev/ttyS<n-1>.
 *   [COM_ETH] IP is an IPv4 address in four decimal numbers and a TCP port, as
 *   "192.168.0.20:4000", at most 24 characters: no host name, no IPv6 address.
 *   A serial port is used by one session at a time, in this process or any other: on
 *   POSIX the library takes an advisory lock on the device (flock(), which holds for root
 *   too, unlike the exclusive mode TIOCEXCL it also sets); on Windows a COM port opened by
 *   one process cannot be opened again. An open of a port that another session has open
 *   gives PP_ERR_PORTOPEN. A program that ignores advisory locks, or one that opened the
 *   device before, can still write to it and take the PIN pad's bytes: keep other programs
 *   (and ModemManager) away from the PIN pad's device.
 *   Returns PP_OK (open, plain); PP_ERR_ALREADYOPEN; PP_ERR_PORTOPEN (no such device, no
 *   access, a bad setting, no TCP connection); PP_ERR_COMM (no EOT after the CANs), or
 *   the codes of OPN's exchange. On failure the port is closed again and the session stays
 *   closed. States: closed. Blocks: see Timing. */
BRAVIK_API int BRAVIK_CALL PP_Open(const char *port);
BRAVIK_API int BRAVIK_CALL PP_OpenFast(const char *port);
/* PP_OpenHandle: as PP_Open, on a serial device the caller opened and configured (bit
 * rate, 8 data bits, no parity, 1 stop bit, raw). handleVariable is the address of a
 * pointer-sized variable holding it (a Win32 HANDLE, or a POSIX file descriptor); the
 * library never closes it. PP_ERR_PORTOPEN, with nothing written anywhere, when the
 * pointer is null or the variable holds no such device: on POSIX a value that is not an
 * open descriptor of the process (0, negative, above INT_MAX, closed); on Windows a handle
 * that GetFileType does not report as a character device. Nothing read in an earlier
 * session is taken as an answer in this one.
 * The library reads the caller's device one byte at a time and no further than the end of
 * the frame it awaits, so what the PIN pad sends after the last answer stays there for the
 * caller. On POSIX it waits in poll() before each read, so a blocking descriptor (a tty
 * with VMIN=1, as cfmakeraw leaves it) keeps every wait's deadline. On Windows the
 * handle's read time-outs must let ReadFile return at once (ReadIntervalTimeout MAXDWORD,
 * both totals 0), as they are on the ports the library opens. Nothing locks the device
 * against other readers. */
BRAVIK_API int BRAVIK_CALL PP_OpenHandle(const void *handleVariable);
/* PP_Close: shows a message and ends the session.
 *   message: 32 bytes, two display lines of 16.
 *   When the session is open and nothing is pending it sends CLO, closes the port (one it
 *   opened; a caller's handle stays open) and ends the session whatever CLO's result,
 *   which it returns: PP_OK or an exchange's code.
 *   Otherwise it sends nothing and changes nothing: PP_ERR_NOTOPEN when closed;
 *   PP_ERR_INVCALL while a command is pending (the session stays open and the command
 *   pending: finish it with its poll or PP_Abort, then close); PP_ERR_INVPARM for a null
 *   message. Blocks: one blocking command. */
BRAVIK_API int BRAVIK_CALL PP_Close(const char *message);
/* PP_Abort: CAN until the PIN pad answers EOT, which ends whatever it was doing. Nothing is
 * pending afterwards and no generic response is readable, whatever the result; the session
 * stays open. PP_OK; PP_ERR_COMM when no EOT came after 3 CANs; PP_ERR_NOTOPEN.
 * States: open or pending; from the thread that polls. Blocks: up to about 6 s. */
BRAVIK_API int BRAVIK_CALL PP_Abort(void);
/* PP_OpenSec (secure open): as PP_Open, and the PIN pad's session key is received
 * enciphered under the caller's RSA public key, after which every packet is enciphered
 * with AES-128-CBC.
 *   port: as PP_Open.
 *   keyText: 2(L + E) + 5 bytes, sent unchanged: mode (1), L (3, the modulus length in
 *   bytes, at least 256), modulus (2L hexadecimal digits), E (1, '1' to '3', the exponent
 *   length in bytes), public exponent (2E hexadecimal digits). A 2048-bit modulus gives
 *   519, 521 or 523 bytes (a 1-, 2- or 3-byte exponent, such as 03 or 010001). L below
 *   256, or E not 1 to 3, gives PP_ERR_INVPARM before anything is sent; more than 999
 *   bytes give PP_ERR_OVERFLOW; L above 256 gives PP_ERR_RESPONSE once the PIN pad has
 *   answered with a key.
 *   privateExponent: 2L hexadecimal digits, read only when the PIN pad sends a key.
 *   output: 1 byte, '1' for a secure session, '0' when the PIN pad answered without a key
 *   (a plain session). Written only on PP_OK.
 *   Returns as PP_Open, and PP_ERR_RESPONSE when the key does not decipher or its answer
 *   is malformed. On failure the port is closed and the session stays closed.
 *   States: closed. Blocks: as PP_Open.
 *   In the secure session, 1009 (ERR 009) means that the PIN pad could not decipher a
 *   packet, or received one that was not enciphered: it has left the secure session, and
 *   answers every later packet of this session with 1003 (ERR 003: no secure session). The
 *   host then closes (PP_Close ends the session even when CLO answers 1003) and opens
 *   again. The PIN pad answers CLO in the clear; the library takes a plain answer in a
 *   secure session. */
BRAVIK_API int BRAVIK_CALL PP_OpenSec(const char *port, const char *keyText,
                                      const char *privateExponent, char *output);
/* A null callback removes it. Works in any state; returns PP_OK (PP_ERR_BUSY while another
 * thread is in a call on the session). The callback receives the bytes that arrive before a
 * response begins (line noise, a PIN pad's stray bytes). */
BRAVIK_API int BRAVIK_CALL PP_SetDebugFunc(PP_DebugFunc callback);

/* ==== Blocking commands ===============================================================
 *
 * Each sends one command and returns once its response has arrived or the exchange failed.
 * Common codes: PP_ERR_NOTOPEN; PP_ERR_INVCALL while a command is pending; PP_ERR_INVPARM
 * for a null pointer; PP_ERR_OVERFLOW for a field of more than 999 bytes; and the codes
 * of the exchange: PP_ERR_COMM, PP_ERR_TIMEOUT, PP_ERR_RESPONSE (also for response data
 * of the wrong length or structure), the PIN pad's nonzero status, 1000 + an ERR status.
 * Outputs are written only on PP_OK. States: open, nothing pending. Blocks: up to 10 s for
 * the response's first byte (see Timing). */

/* PP_GetInfo: the PIN pad's identity, or one acquirer network's data.
 *   input: 2 bytes: "00" the PIN pad, "01".."99" a network.
 *   output for "00": 100 bytes: manufacturer (20), model (20), firmware version (20), ABECS
 *   version (4), application version (16), serial number (20).
 *   output for a network: 42 + 2n bytes, at most 240: network name (20), application
 *   version (13), proprietary information (7), n (2, the SAM count), 2n bytes.
 *   Status 11: no such network (PIN pads of ABECS 1 answer 22). */
BRAVIK_API int BRAVIK_CALL PP_GetInfo(const char *input, char *output);
/* PP_DefineWKPAN: input: mode (1) and the rest of the DWK field: 36 bytes in mode '1', 263
 * in mode '2'; another mode gives PP_ERR_INVPARM. output: 256 bytes in mode '2'; untouched
 * in mode '1' (but not null). */
BRAVIK_API int BRAVIK_CALL PP_DefineWKPAN(const char *input, char *output);
/* PP_Display: text: 32 bytes, two display lines of 16, padded with spaces. */
BRAVIK_API int BRAVIK_CALL PP_Display(const char *text);
/* PP_DisplayEx: input: n (3), n bytes of display text and controls: 3 + n bytes, n at most
 * 996. */
BRAVIK_API int BRAVIK_CALL PP_DisplayEx(const char *input);
/* PP_EncryptBuffer: input: 51 bytes: method (1), master key index (2), working key
 * enciphered under it (32, hexadecimal), data (16, hexadecimal). output: 16 bytes, the
 * enciphered data in hexadecimal. Status 42: no key in the slot. */
BRAVIK_API int BRAVIK_CALL PP_EncryptBuffer(const char *input, char *output);
/* PP_GetDUKPT: input: 3 bytes: method (1), DUKPT key index (2). output: 20 bytes, the key
 * serial number. */
BRAVIK_API int BRAVIK_CALL PP_GetDUKPT(const char *input, char *output);
/* PP_ChangeParameter: input: n (2), 2n bytes: 2 + 2n bytes. */
BRAVIK_API int BRAVIK_CALL PP_ChangeParameter(const char *input);
/* PP_FinishChip: ends a chip transaction.
 *   input1: 10 + 2a + b bytes: 4 bytes, a (3), 2a bytes, b (3), b bytes.
 *   input2: 3 + 2c bytes: c (3), 2c bytes.
 *   output: up to 999 bytes, exactly: 1 byte, a (3), 2a bytes, k (2), 2k bytes, d (3),
 *   d bytes; any other structure gives PP_ERR_RESPONSE.
 *   Blocks: up to 20 s for the response's first byte. */
BRAVIK_API int BRAVIK_CALL PP_FinishChip(const char *input1, const char *input2, char *output);
/* Table loading, in this order: PP_TableLoadInit, PP_TableLoadRec as often as needed,
 * PP_TableLoadEnd. The library keeps no state between them; the PIN pad checks the order.
 *   PP_TableLoadInit input: 12 bytes: acquirer index (2, "00" all), table version (10).
 *   It always starts the load. Status 20 (tables differ) is normal there: the version
 *   given differs from the one the PIN pad holds for that acquirer, and the load goes on.
 *   PP_TableLoadRec input: n (2), then n records, each beginning with its own whole length
 *   (3, those digits included): 2 + the sum of the lengths, at most 999. The PIN pad
 *   discards a record whose acquirer index (after the length and the table kind) is not
 *   the one of PP_TableLoadInit, unless that one is "00".
 *   PP_TableLoadEnd: the records of this load replace all the tables of that acquirer
 *   ("00": of every acquirer), so load all of an acquirer's records in one load. The
 *   version "0000000000" with no records erases the acquirer's tables. After a load for
 *   one acquirer, PP_GetTimeStamp("00") gives ten zeros. */
BRAVIK_API int BRAVIK_CALL PP_TableLoadInit(const char *input);
BRAVIK_API int BRAVIK_CALL PP_TableLoadRec(const char *input);
BRAVIK_API int BRAVIK_CALL PP_TableLoadEnd(void);
/* PP_GetTimeStamp: input: acquirer index (2, "00" the general version). output: 10 bytes,
 * the table version the PIN pad holds; pass it to PP_StartGetCard. */
BRAVIK_API int BRAVIK_CALL PP_GetTimeStamp(const char *input, char *output);
/* PP_SendPropCmd: a command of the caller's own code.
 *   code: 3 bytes. A code the library knows ("DSP", "GIN", ...) gives PP_ERR_RESPONSE
 *   for a success, since the answer is taken for that command's.
 *   data: a NUL-terminated string of at most 999 characters, sent as one field; null or
 *   empty sends the code alone.
 *   output: the response's first field (none: nothing) followed by a NUL: up to 1000 bytes. */
BRAVIK_API int BRAVIK_CALL PP_SendPropCmd(const char *code, const char *data, char *output);
/* PP_KeyLoad: input: 56 bytes, the KLD field. */
BRAVIK_API int BRAVIK_CALL PP_KeyLoad(const char *input);

/* ==== Start and poll commands =========================================================
 *
 * For what waits for a person. A start function sends its command and returns once the
 * PIN pad acknowledged it: PP_OK (the command is now pending), PP_ERR_COMM when it was not
 * acknowledged, or the common codes of blocking commands before anything is sent. Its poll
 * function returns at once: PP_PROCESSING while nothing has arrived; PP_NOTIFY after a
 * notification, with the PIN pad's message in the 32-byte message buffer (padded with
 * spaces, no NUL) for the host's screen; else the final result, which ends the command:
 * PP_OK with the output written, the PIN pad's status (13: CANCEL, 12: time-out), 1000 +
 * an ERR status, PP_ERR_RESPONSE, PP_ERR_COMM. A poll of a command that is not pending
 * returns PP_ERR_INVCALL; a null buffer, PP_ERR_INVPARM (the command stays pending).
 * PP_Abort ends the command too. Pause between polls (20 ms keeps a host responsive and
 * idle): a loop without a pause takes a whole core while the person thinks.
 * States: start: open, nothing pending; poll: its own command pending. */

/* PP_StartGetKey, PP_GetKey: one key. The final result is the key's code (0 ENTER, 4-7
 * F1-F4, 8 CLEAR, 13 CANCEL). Notifications are dropped: PP_GetKey returns PP_PROCESSING
 * for them. */
BRAVIK_API int BRAVIK_CALL PP_StartGetKey(void);
BRAVIK_API int BRAVIK_CALL PP_GetKey(void);
/* PP_StartGetPIN: input: 57 + 36n bytes: method (1), master key index (2), working key
 * (32, hexadecimal), PAN length (2), PAN (19), n (1, '1'..'9', else
 * PP_ERR_INVPARM), then n entries of minimum digits (2), maximum digits (2), message
 * (32).
 * PP_GetPIN: output: 36 bytes, the enciphered PIN block (16, hexadecimal) first;
 * message: 32 bytes. */
BRAVIK_API int BRAVIK_CALL PP_StartGetPIN(const char *input);
BRAVIK_API int BRAVIK_CALL PP_GetPIN(char *output, char *message);
/* PP_StartCheckEvent: input: 3 bytes, one flag for each reader: keys ('1' watch),
 * magnetic stripe ('1' watch), chip card ('1' watch for a card inserted or already present,
 * '2' for the card removed or already absent). PP_StartCheckEventV108: 4 bytes, the same
 * and the contactless reader ('1' watch). '0' does not watch; the PIN pad takes any other
 * flag character as '0'.
 * PP_CheckEvent: output: the event, up to 999 bytes, coded as the table below says. A key
 * is '0' and the key's code (2): 3 bytes (see Key codes). A magnetic card is '1', track 1
 * length (2), track 1 (76), track 2 length (2), track 2 (37), track 3 length (3), track 3
 * (104): 225 bytes. A chip or contactless event is 2 bytes. Notifications are dropped
 * (PP_PROCESSING).
 * The ABECS 2 command CEX reports the same events in its record PP_EVENT (0x8040), two
 * digits:
 *   PP_CheckEvent  CEX  event
 *   0 + key code   key  a key; CEX gives the key's code (00 ENTER, 04-07 F1-F4, 08 CLEAR,
 *                       13 CANCEL)
 *   1 + tracks     90   a magnetic card (CEX: without track data when it could not be read)
 *   20             91   the chip card was removed, or none is in the reader
 *   21             92   a chip card was inserted, or one is in the reader
 *   30             93   no contactless card within 2 minutes
 *   31             94   a contactless card was detected */
BRAVIK_API int BRAVIK_CALL PP_StartCheckEvent(const char *input);
BRAVIK_API int BRAVIK_CALL PP_StartCheckEventV108(const char *input);
BRAVIK_API int BRAVIK_CALL PP_CheckEvent(char *output);
/* PP_StartRemoveCard: message: 32 bytes, two display lines of 16, shown until the card is
 * out. PP_RemoveCard: PP_OK once it is; message: 32 bytes. */
BRAVIK_API int BRAVIK_CALL PP_StartRemoveCard(const char *message);
BRAVIK_API int BRAVIK_CALL PP_RemoveCard(char *message);
/* PP_StartGetCard: input: 41 + 4n bytes read: acquirer index (2, "00" all), application
 * type (2), amount (12), date (6, YYMMDD), time (6, HHMMSS), table version (10, as
 * PP_GetTimeStamp gives it), n (2), n entries (4 each), then one flag byte, sent only
 * when it is '0' (no contactless reader); a NUL there is read and not sent.
 * PP_ResumeGetCard: after status 20 and a table load, starts the same read again; poll it
 * with PP_GetCard.
 * PP_GetCard: output: 342 + n bytes (up to 999), n being the 3 digits at offset 339; the
 * first 2 bytes are the card type (00 magnetic, 03 chip, 05 and 06 contactless).
 * message: 32 bytes. */
BRAVIK_API int BRAVIK_CALL PP_StartGetCard(const char *input);
BRAVIK_API int BRAVIK_CALL PP_ResumeGetCard(void);
BRAVIK_API int BRAVIK_CALL PP_GetCard(char *output, char *message);
/* PP_StartGoOnChip: input1: 86 + a bytes, a being the 3 digits at offset 83; input2: 3 +
 * 2b bytes: b (3), 2b bytes; input3: 3 + 2c bytes: c (3), 2c bytes. Each at most 999
 * bytes, and all three together within the 2044-byte command, else PP_ERR_OVERFLOW.
 * PP_GoOnChip: output: 48 + 2c + d bytes (up to 999), c being the 3 digits at offset 42
 * and d the 3 digits at offset 45 + 2c. message: 32 bytes. Status 43: no chip card. */
BRAVIK_API int BRAVIK_CALL PP_StartGoOnChip(const char *input1, const char *input2,
                                            const char *input3);
BRAVIK_API int BRAVIK_CALL PP_GoOnChip(char *output, char *message);
/* PP_StartGenericCmd: input: 5 + n bytes: 2 bytes, n (3), n bytes; n at most 994.
 * PP_GenericCmd: output: 3 + n bytes (up to 999): n (3), n bytes. message: 32 bytes. */
BRAVIK_API int BRAVIK_CALL PP_StartGenericCmd(const char *input);
BRAVIK_API int BRAVIK_CALL PP_GenericCmd(char *output, char *message);
/* PP_StartChipDirect: input: 5 + 2n bytes: 1 byte, operation (1), n (3), 2n bytes; for
 * operation '3', n must be 004 (else PP_ERR_INVPARM) and 46 bytes are read.
 * Operations: '0' powers the card off (the answer's n is 000); '1' powers it on (the
 * answer is the card's ATR); '2' sends the APDU of the 2n hexadecimal digits (the answer
 * is the card's response); '3' a PIN-related operation.
 * PP_ChipDirect: output: 3 + 2n bytes (up to 999): n (3), 2n hexadecimal digits. A
 * notification ends the command with PP_ERR_RESPONSE. */
BRAVIK_API int BRAVIK_CALL PP_StartChipDirect(const char *input);
BRAVIK_API int BRAVIK_CALL PP_ChipDirect(char *output);

/* ==== Generic commands (ABECS 2) ======================================================
 *
 * Parameters are records of a 16-bit identifier, a 16-bit length (both most significant
 * byte first) and the value. Order: PP_AbecsStartCmd, PP_AbecsSetParam..., then
 * PP_AbecsExecNBlk (a blocking command), or PP_AbecsStartExec and PP_AbecsFinishExec (a
 * start and its poll, as above) until it returns neither PP_PROCESSING nor PP_NOTIFY;
 * then PP_AbecsGetResp / PP_AbecsLookResp until the next command begins. A step out of
 * this order returns PP_ERR_INVCALL; so do all of them while a command is pending. After
 * a failed execution the command stays as built: PP_AbecsExecNBlk or PP_AbecsStartExec
 * sends exactly that command again, and PP_AbecsSetParam adds to it; a response is never
 * sent as a command. PP_AbecsStartCmd begins a new one.
 *   PP_AbecsStartCmd: code: 3 bytes. Nothing is sent.
 *   PP_AbecsSetParam: identifier: 0..65535 and length: at most 995 (else PP_ERR_INVPARM,
 *   and nothing is added); value: length bytes (may be null when length is 0). Nothing is
 *   sent; PP_ERR_OVERFLOW when the records no longer fit the 2044-byte command.
 *   PP_AbecsExecNBlk, PP_AbecsStartExec: PP_ERR_OVERFLOW as above, else as a blocking
 *   command / a start function.
 *   PP_AbecsFinishExec: message: 32 bytes. */
BRAVIK_API int BRAVIK_CALL PP_AbecsStartCmd(const char *code);
BRAVIK_API int BRAVIK_CALL PP_AbecsSetParam(int identifier, unsigned int length, const void *value);
BRAVIK_API int BRAVIK_CALL PP_AbecsExecNBlk(void);
BRAVIK_API int BRAVIK_CALL PP_AbecsStartExec(void);
BRAVIK_API int BRAVIK_CALL PP_AbecsFinishExec(char *message);
/* Reading the response, as often as wanted, without I/O: PP_OK with the value copied (at
 * most maxLength bytes, no NUL; no value is longer than 995) and *length set;
 * PP_ERR_OVERFLOW (with *length set, the value untouched) when the value is longer than
 * maxLength; PP_ERR_NOPARAM when the response holds no such record; PP_ERR_RESPONSE when
 * a malformed record comes first. */
BRAVIK_API int BRAVIK_CALL PP_AbecsGetResp(int identifier, int maxLength, int *length, void *value);
/* position counts records across all response fields, from 0; *identifier is set with
 * *length. Positions 0, 1, 2, ... until PP_ERR_NOPARAM list the whole response; a negative
 * position gives PP_ERR_NOPARAM too. */
BRAVIK_API int BRAVIK_CALL PP_AbecsLookResp(int position, int maxLength, int *identifier,
                                            int *length, void *value);

/* ==== ABECS 2 commands and parameters ================================================
 *
 * The identifiers belong to the ABECS standard; these are the ones Dravinoscope and
 * pinpad-sim use, with the commands they go with. Binary values are most significant byte
 * first; in a text for the display, 0Dh starts a new line (a line feed is refused).
 *
 *   command  run with             what it does                     answer read
 *   GIX      PP_AbecsExecNBlk     the PIN pad's identity           0x8001..0x8022
 *   GCD      PP_AbecsStartExec    digits typed in the clear        0x804D
 *   MNU      PP_AbecsStartExec    a menu on the PIN pad            0x804D
 *   CEX      PP_AbecsStartExec    waits for an event               0x8040
 *   EBX      PP_AbecsExecNBlk     enciphers data under DUKPT       0x804E, 0x804C
 *   CLX      PP_AbecsExecNBlk     shows a text, ends the session   (none)
 *
 *   identifier  commands   value
 *   0x0001      GIX        the identifiers asked for, 2 bytes each; without it, all, or
 *                          019 from a PIN pad that requires the list
 *   0x0003      EBX        method of encipherment, 2 characters ("51": DUKPT triple DES)
 *   0x0006      CEX        the events watched, 6 characters, "1" or "0": keys, magnetic
 *                          stripe, chip ("2": its removal), contactless, then 2 more
 *                          ("100100": keys and contactless)
 *   0x0009      EBX        DUKPT key index, 2 characters
 *   0x000B      GCD        index of the PIN pad's message to show, 2 bytes, binary
 *   0x000C      GCD, MNU,  time-out in seconds, 1 byte, binary
 *               CEX
 *   0x000D      GCD        minimum number of digits, 1 byte, binary
 *   0x000E      GCD        maximum number of digits, 1 byte, binary
 *   0x000F      EBX        the data: raw bytes, a multiple of 8, at most 256 (not
 *                          hexadecimal digits)
 *   0x001B      MNU, CLX   text to show (MNU: the title); 0Dh starts a new line
 *   0x0020      MNU        one option of the menu, at most 24 characters; one record
 *                          per option
 *   0x8001      GIX        serial number (ABECS_PP_SERNUM)
 *   0x8002      GIX        part number (ABECS_PP_PARTNBR)
 *   0x8003      GIX        model (ABECS_PP_MODEL)
 *   0x8004      GIX        manufacturer (ABECS_PP_MNNAME)
 *   0x8005      GIX        capabilities (ABECS_PP_CAPAB), 10 characters: "1"/"0" a
 *                          contactless reader; the display: "0" text only, "1" graphic
 *                          monochrome, "2" graphic colour; then 8 reserved
 *   0x8006      GIX        firmware version (ABECS_PP_SOVER)
 *   0x8007      GIX        version of the ABECS specification (ABECS_PP_SPECVER)
 *   0x8008      GIX        manufacturer's application version (ABECS_PP_MANVERS)
 *   0x8009      GIX        ABECS application version (ABECS_PP_APPVERS)
 *   0x800A      GIX        extension application version (ABECS_PP_GENVERS)
 *   0x8010      GIX        EMV kernel for chip cards (ABECS_PP_KRNLVER)
 *   0x8011      GIX        contactless EMV kernel
 *   0x8012      GIX        contactless kernel, Mastercard
 *   0x8013      GIX        contactless kernel, Visa
 *   0x8014      GIX        contactless kernel, Amex
 *   0x8020      GIX        display size, 4 characters: lines (2 digits), columns (2 digits)
 *   0x8021      GIX        display resolution in pixels, 8 characters: lines (4 digits),
 *                          columns (4 digits), "LLLLCCCC"
 *   0x8022      GIX        image formats shown, 2 characters: "1"/"0" PNG, then JPG
 *   0x8040      CEX        the event, 2 characters
 *   0x804C      EBX        key serial number of the DUKPT key used, 10 bytes; only for a
 *                          DUKPT method
 *   0x804D      GCD, MNU   the digits typed; the option chosen (2 digits, from "01")
 *   0x804E      EBX        the enciphered data: raw bytes, a multiple of 8, at most 256
 */

/* ==== Sessions ========================================================================
 *
 * A session is one PIN pad: its port, its settings, its trace file, its debug callback, its
 * secure-session key and the command in progress. The PP_ functions drive the default
 * session, which needs no creating. BV_Create makes more, as many as a process needs (a
 * store server with a PIN pad per checkout, a bench with a rack of them, tests that run in
 * parallel), each driven through the BV_ functions:
 *
 *     BV_Session *pinpad;
 *     if (BV_Create(&pinpad, NULL) == PP_OK) {
 *       if (BV_Open(pinpad, "/dev/ttyACM0") == PP_OK) {
 *         BV_Display(pinpad, "     BRAVIK         SESSOES     ");
 *         BV_Close(pinpad, "   ATE LOGO                     ");
 *       }
 *       BV_Free(pinpad);
 *     }
 *
 * Every PP_ function has a BV_ form: the session comes first, and the other arguments,
 * the codes, the timing and the bytes on the wire are those of the PP_ function (BV_Display
 * (pinpad, text) is PP_Display(text) on that session; BV_SetDebugFunc also takes a pointer
 * of the caller's for its callback). Each session has its own states (closed, open,
 * pending), as the default session has.
 *
 * Making and freeing.
 * - BV_Create(&session, settingsFile) takes the memory of a new, closed session and writes
 *   its handle to *session (NULL on failure). settingsFile names a file in bravik.ini's
 *   format whose [Config], [Debug], [COM_ETH] and [Ports] this session reads at each open;
 *   NULL or "" reads the process's usual bravik.ini, as the default session does (on
 *   Windows bravik.ini of the Windows folder, on POSIX the file named by BRAVIK_INI, else
 *   /etc/bravik.ini). A file that is named must exist and be readable. Returns PP_OK;
 *   PP_ERR_INVPARM for a null session pointer, a settings file name of 260 characters or
 *   more, or a file that cannot be read; PP_ERR_OVERFLOW when there is no memory or 4096
 *   sessions exist already.
 * - BV_Free(session) ends an open session as the close of "Threads" below does (a pending
 *   command aborted with CAN until EOT, then CLO with a blank message, then the port
 *   closed, whatever the PIN pad answers) and returns the session's memory. Returns PP_OK,
 *   or PP_ERR_SESSION. The handle then names no session.
 * - Every BV_ function given a handle that names no session (NULL, freed, or not made by
 *   BV_Create) returns PP_ERR_SESSION (36) and touches nothing. Handles are checked, not
 *   trusted: a freed handle is recognised even after its memory went to a new session.
 * - A session's memory (about 16 kB) is taken by BV_Create and returned by BV_Free;
 *   nothing is allocated per command. From its first open until BV_Free a session also
 *   holds a pipe (POSIX) or an event (Windows) by which a close from another thread ends
 *   its waits.
 *
 * Where a session opens. BV_Open, BV_OpenFast and BV_OpenSec take the port as PP_Open does
 * ("00".."99", two bytes, mapped by the session's settings), or a NUL-terminated text that
 * names the PIN pad itself:
 *   a device path, a text that begins with '/' or '\': "/dev/ttyACM0", "\\.\COM12";
 *   a TCP address, a text holding ':': "host:port", as "192.168.0.20:4000" or
 *   "caixa3.loja:4000" (IPv4; a host name is looked up first, by the system's resolver and
 *   under its own time-outs, which a close from another thread does not cut short).
 * BV_OpenHandle takes the caller's device as PP_OpenHandle does.
 *
 * Settings, trace and debug callback, each session its own.
 * - Each open reads the session's settings file: [Config] Baudrate, [Debug] LogFile,
 *   [COM_ETH] IP for port "00", [Ports] COM<n>.
 * - BV_SetTraceFile(session, fileName): the session's trace file in place of its settings'
 *   [Debug] LogFile, from the next command on and across opens; "" writes no trace; NULL
 *   gives the choice back to the settings. At most 259 characters (else PP_ERR_INVPARM).
 *   Works in any state. Sessions may share one trace file: each line is written whole.
 * - BV_SetDebugFunc(session, callback, context): as PP_SetDebugFunc; the callback receives
 *   context, the caller's pointer, before each stray byte.
 *
 * Threads.
 * - Sessions are independent. Calls on different sessions run at the same time from
 *   different threads; no lock is held while a session waits for its PIN pad; one
 *   session's fault, abort, time-out or close never touches another. What the library
 *   keeps for the whole process is read-only once set up.
 * - One call at a time on a session: a call made while another thread is in a call on the
 *   same session returns PP_ERR_BUSY (17) at once, sends nothing and changes nothing.
 *   Any thread may drive a session, and a start function and its polls may come from
 *   different threads.
 * - A close from another thread: BV_Close, BV_Free (or PP_Close on the default session)
 *   made while another thread is in a call on the session ends that call's wait at once,
 *   and the call returns PP_ERR_CLOSED (37). The close waits for it to return, makes the PIN
 *   pad drop what it was doing (CAN until EOT), then sends CLO and closes the port (BV_Free
 *   then frees the session). A close made while no call runs keeps PP_Close's rules
 *   (PP_ERR_INVCALL while a started command is pending: end it with PP_Abort first).
 * - The debug callback runs inside the call that is receiving, on its thread; a call it
 *   makes on the same session returns PP_ERR_BUSY.
 * - A serial port is used by one session at a time: see PP_Open.
 *
 * Windows: the BV_ functions are exported from BRAVIK.DLL as the PP_ ones are (__stdcall,
 * undecorated names): BV_Create at ordinal 91, BV_Free 92, BV_SetTraceFile 93, and the BV_
 * form of a PP_ function at the PP_ function's ordinal plus 100. The library uses no
 * thread-local storage, so it may be loaded with LoadLibrary on every Windows version.
 */

/* A session of the caller's; only pointers to it exist outside the library. */
typedef struct BV_Session BV_Session;

/* The debug callback of a session: context is the pointer given to BV_SetDebugFunc; the
 * lowest byte of strayByte is the stray byte. */
typedef void(BRAVIK_CALL *BV_DebugFunc)(void *context, uint32_t strayByte);

/* @generated-session-functions-begin: written by bindings/generate from bravik_api.json */
/* Making and freeing sessions. */
BRAVIK_API int BRAVIK_CALL BV_Create(BV_Session **session, const char *settingsFile);
BRAVIK_API int BRAVIK_CALL BV_Free(BV_Session *session);
BRAVIK_API int BRAVIK_CALL BV_SetTraceFile(BV_Session *session, const char *fileName);
/* The BV_ form of every PP_ function: the session first, then the PP_ function's arguments. */
BRAVIK_API int BRAVIK_CALL BV_Open(BV_Session *session, const char *port);
BRAVIK_API int BRAVIK_CALL BV_Close(BV_Session *session, const char *message);
BRAVIK_API int BRAVIK_CALL BV_Abort(BV_Session *session);
BRAVIK_API int BRAVIK_CALL BV_OpenFast(BV_Session *session, const char *port);
BRAVIK_API int BRAVIK_CALL BV_OpenHandle(BV_Session *session, const void *handleVariable);
BRAVIK_API int BRAVIK_CALL BV_OpenSec(BV_Session *session, const char *port, const char *keyText,
                                      const char *privateExponent, char *output);
BRAVIK_API int BRAVIK_CALL BV_GetInfo(BV_Session *session, const char *input, char *output);
BRAVIK_API int BRAVIK_CALL BV_Display(BV_Session *session, const char *text);
BRAVIK_API int BRAVIK_CALL BV_DisplayEx(BV_Session *session, const char *input);
BRAVIK_API int BRAVIK_CALL BV_StartGetKey(BV_Session *session);
BRAVIK_API int BRAVIK_CALL BV_GetKey(BV_Session *session);
BRAVIK_API int BRAVIK_CALL BV_StartGetPIN(BV_Session *session, const char *input);
BRAVIK_API int BRAVIK_CALL BV_GetPIN(BV_Session *session, char *output, char *message);
BRAVIK_API int BRAVIK_CALL BV_StartCheckEvent(BV_Session *session, const char *input);
BRAVIK_API int BRAVIK_CALL BV_CheckEvent(BV_Session *session, char *output);
BRAVIK_API int BRAVIK_CALL BV_EncryptBuffer(BV_Session *session, const char *input, char *output);
BRAVIK_API int BRAVIK_CALL BV_StartRemoveCard(BV_Session *session, const char *message);
BRAVIK_API int BRAVIK_CALL BV_RemoveCard(BV_Session *session, char *message);
BRAVIK_API int BRAVIK_CALL BV_GetDUKPT(BV_Session *session, const char *input, char *output);
BRAVIK_API int BRAVIK_CALL BV_StartGenericCmd(BV_Session *session, const char *input);
BRAVIK_API int BRAVIK_CALL BV_GenericCmd(BV_Session *session, char *output, char *message);
BRAVIK_API int BRAVIK_CALL BV_DefineWKPAN(BV_Session *session, const char *input, char *output);
BRAVIK_API int BRAVIK_CALL BV_StartChipDirect(BV_Session *session, const char *input);
BRAVIK_API int BRAVIK_CALL BV_ChipDirect(BV_Session *session, char *output);
BRAVIK_API int BRAVIK_CALL BV_StartCheckEventV108(BV_Session *session, const char *input);
BRAVIK_API int BRAVIK_CALL BV_StartGetCard(BV_Session *session, const char *input);
BRAVIK_API int BRAVIK_CALL BV_GetCard(BV_Session *session, char *output, char *message);
BRAVIK_API int BRAVIK_CALL BV_ResumeGetCard(BV_Session *session);
BRAVIK_API int BRAVIK_CALL BV_StartGoOnChip(BV_Session *session, const char *input1,
                                            const char *input2, const char *input3);
BRAVIK_API int BRAVIK_CALL BV_GoOnChip(BV_Session *session, char *output, char *message);
BRAVIK_API int BRAVIK_CALL BV_FinishChip(BV_Session *session, const char *input1,
                                         const char *input2, char *output);
BRAVIK_API int BRAVIK_CALL BV_ChangeParameter(BV_Session *session, const char *input);
BRAVIK_API int BRAVIK_CALL BV_TableLoadInit(BV_Session *session, const char *input);
BRAVIK_API int BRAVIK_CALL BV_TableLoadRec(BV_Session *session, const char *input);
BRAVIK_API int BRAVIK_CALL BV_TableLoadEnd(BV_Session *session);
BRAVIK_API int BRAVIK_CALL BV_GetTimeStamp(BV_Session *session, const char *input, char *output);
BRAVIK_API int BRAVIK_CALL BV_SetDebugFunc(BV_Session *session, BV_DebugFunc callback,
                                           void *context);
BRAVIK_API int BRAVIK_CALL BV_SendPropCmd(BV_Session *session, const char *code, const char *data,
                                          char *output);
BRAVIK_API int BRAVIK_CALL BV_KeyLoad(BV_Session *session, const char *input);
BRAVIK_API int BRAVIK_CALL BV_AbecsStartCmd(BV_Session *session, const char *code);
BRAVIK_API int BRAVIK_CALL BV_AbecsSetParam(BV_Session *session, int identifier,
                                            unsigned int length, const void *value);
BRAVIK_API int BRAVIK_CALL BV_AbecsExecNBlk(BV_Session *session);
BRAVIK_API int BRAVIK_CALL BV_AbecsStartExec(BV_Session *session);
BRAVIK_API int BRAVIK_CALL BV_AbecsFinishExec(BV_Session *session, char *message);
BRAVIK_API int BRAVIK_CALL BV_AbecsLookResp(BV_Session *session, int position, int maxLength,
                                            int *identifier, int *length, void *value);
BRAVIK_API int BRAVIK_CALL BV_AbecsGetResp(BV_Session *session, int identifier, int maxLength,
                                           int *length, void *value);
/* @generated-session-functions-end */

/* ==== Version =========================================================================
 *
 * BV_GetVersion: the version of the library loaded at run time, "1.2.0" for this one.
 * BRAVIK_VERSION_STRING is the version of the header a program was built with; the library
 * it runs with may be a later 1.x. A static NUL-terminated text, never null; works in any
 * state and sends nothing. Exported from BRAVIK.DLL at ordinal 90. Libraries before 1.1.0
 * lack it: a program that looks it up at run time and does not find it has a 1.0. */
BRAVIK_API const char *BRAVIK_CALL BV_GetVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* BRAVIK_H */
