// SPDX-License-Identifier: MIT
// BravikNative.cs: every function of the BRAVIK library declared for .NET, with the
// library's codes, the PIN pad's statuses and the layouts of its texts. Written by
// bindings/generate/csharp.py from bindings/bravik_api.json; do not edit by hand: change
// the description or the generator and run `python3 -m bindings.generate --write`.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Bravik
{
    /// <summary>
    /// The library's C interface, function for function. On Windows it calls the 32-bit
    /// BRAVIK.DLL with the standard calling convention, elsewhere libbravik.so.1 with the C
    /// convention, chosen when the program runs. Texts and outputs are byte arrays: a text
    /// shorter than the width the library reads, or an output array smaller than the most the
    /// library writes, is refused with ArgumentException before the call. Calls must not
    /// overlap; Pinpad does all of this for its caller.
    /// </summary>
    public static partial class BravikNative
    {
        /// <summary>The Windows library, loaded by a 32-bit process.</summary>
        public const string WindowsLibrary = "BRAVIK.DLL";
        /// <summary>The library elsewhere (its SONAME).</summary>
        public const string LinuxLibrary = "libbravik.so.1";
        /// <summary>The library version this interface describes.</summary>
        public const string InterfaceVersion = "1.2.0";
        /// <summary>How long a host rests between two polls of a pending command.</summary>
        public const int PollPauseMilliseconds = 20;
        /// <summary>
        /// True on Windows, where the functions use the standard calling convention.
        /// </summary>
        public static readonly bool UsesWindowsLibrary =
            Environment.OSVersion.Platform == PlatformID.Win32NT;

        /// <summary>success</summary>
        public const int PP_OK = 0;
        /// <summary>poll: no response yet; the command is still pending</summary>
        public const int PP_PROCESSING = 1;
        /// <summary>poll: a notification was copied; the command is still pending</summary>
        public const int PP_NOTIFY = 2;
        /// <summary>call not valid now (a command is pending, or none to poll)</summary>
        public const int PP_ERR_INVCALL = 10;
        /// <summary>invalid parameter from the caller</summary>
        public const int PP_ERR_INVPARM = 11;
        /// <summary>the session is already open</summary>
        public const int PP_ERR_ALREADYOPEN = 14;
        /// <summary>the session is not open</summary>
        public const int PP_ERR_NOTOPEN = 15;
        /// <summary>the command or a value does not fit</summary>
        public const int PP_ERR_OVERFLOW = 16;
        /// <summary>another thread is in a call on this session; nothing was sent</summary>
        public const int PP_ERR_BUSY = 17;
        /// <summary>the port could not be opened</summary>
        public const int PP_ERR_PORTOPEN = 30;
        /// <summary>communication failure</summary>
        public const int PP_ERR_COMM = 31;
        /// <summary>bad response from the PIN pad</summary>
        public const int PP_ERR_RESPONSE = 33;
        /// <summary>no response began within the wait</summary>
        public const int PP_ERR_TIMEOUT = 34;
        /// <summary>the generic response holds no such parameter</summary>
        public const int PP_ERR_NOPARAM = 35;
        /// <summary>not a session: null, freed, or not made by BV_Create</summary>
        public const int PP_ERR_SESSION = 36;
        /// <summary>the call was cut short by a close from another thread</summary>
        public const int PP_ERR_CLOSED = 37;
        /// <summary>+ status: the PIN pad answered "ERR"</summary>
        public const int PP_ERR_PINPAD_BASE = 1000;

        /// <summary>
        /// The function PP_SetDebugFunc installs: it receives every byte that arrives outside a
        /// response, on the thread of the call that is receiving.
        /// </summary>
        public delegate void DebugFunc(uint strayByte);
        /// <summary>
        /// The function BV_SetDebugFunc installs: it receives the context given with it and
        /// every byte that arrives outside a response, on the thread of the call that is
        /// receiving.
        /// </summary>
        public delegate void SessionDebugFunc(IntPtr context, uint strayByte);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        private delegate void DebugFuncCdecl(uint strayByte);
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        private delegate void SessionDebugFuncCdecl(IntPtr context, uint strayByte);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        private delegate void DebugFuncStdCall(uint strayByte);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        private delegate void SessionDebugFuncStdCall(IntPtr context, uint strayByte);

        /// <summary>PP_Open: opens the session on a port and sends OPN.</summary>
        /// <param name="port">2 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_Open(byte[] port)
        {
            Check.Text(port, 2, "port");
            return UsesWindowsLibrary ? Windows.PP_Open(port)
                                      : Posix.PP_Open(port);
        }

        /// <summary>PP_Close: shows a message and ends the session.</summary>
        /// <param name="message">32 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_Close(byte[] message)
        {
            Check.Text(message, 32, "message");
            return UsesWindowsLibrary ? Windows.PP_Close(message)
                                      : Posix.PP_Close(message);
        }

        /// <summary>
        /// PP_Abort: ends whatever the PIN pad is doing (CAN until EOT); nothing is pending
        /// afterwards.
        /// </summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_Abort()
        {
            return UsesWindowsLibrary ? Windows.PP_Abort()
                                      : Posix.PP_Abort();
        }

        /// <summary>
        /// PP_OpenFast: as PP_Open, with one CAN and a short wait for its EOT.
        /// </summary>
        /// <param name="port">2 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_OpenFast(byte[] port)
        {
            Check.Text(port, 2, "port");
            return UsesWindowsLibrary ? Windows.PP_OpenFast(port)
                                      : Posix.PP_OpenFast(port);
        }

        /// <summary>
        /// PP_OpenHandle: as PP_Open, on a serial device the caller opened and configured.
        /// </summary>
        /// <param name="handleVariable">a variable holding the device's handle or descriptor</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_OpenHandle(ref IntPtr handleVariable)
        {
            return UsesWindowsLibrary ? Windows.PP_OpenHandle(ref handleVariable)
                                      : Posix.PP_OpenHandle(ref handleVariable);
        }

        /// <summary>
        /// PP_OpenSec: as PP_Open, then an AES-128 session key received under the caller's RSA
        /// key.
        /// </summary>
        /// <param name="port">2 bytes</param>
        /// <param name="keyText">a text in the layout open_sec_key, at most 999 bytes</param>
        /// <param name="privateExponent">a text in the layout open_sec_private_exponent, at most 512 bytes</param>
        /// <param name="output">at least 1 byte; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_OpenSec(byte[] port, byte[] keyText, byte[] privateExponent,
                                     byte[] output)
        {
            Check.Text(port, 2, "port");
            Check.Text(keyText, BravikLayouts.OpenSecKey, "keyText");
            Check.Text(privateExponent, BravikLayouts.OpenSecPrivateExponent, "privateExponent",
                       keyText, BravikLayouts.OpenSecKey);
            Check.Buffer(output, 1, "output");
            return UsesWindowsLibrary ? Windows.PP_OpenSec(port, keyText, privateExponent, output)
                                      : Posix.PP_OpenSec(port, keyText, privateExponent, output);
        }

        /// <summary>
        /// PP_GetInfo: the PIN pad's identity, or one acquirer network's data.
        /// </summary>
        /// <param name="input">2 bytes</param>
        /// <param name="output">at least 240 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_GetInfo(byte[] input, byte[] output)
        {
            Check.Text(input, 2, "input");
            Check.Buffer(output, 240, "output");
            return UsesWindowsLibrary ? Windows.PP_GetInfo(input, output)
                                      : Posix.PP_GetInfo(input, output);
        }

        /// <summary>PP_Display: shows two display lines of 16 characters.</summary>
        /// <param name="text">32 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_Display(byte[] text)
        {
            Check.Text(text, 32, "text");
            return UsesWindowsLibrary ? Windows.PP_Display(text)
                                      : Posix.PP_Display(text);
        }

        /// <summary>PP_DisplayEx: shows a text with display controls.</summary>
        /// <param name="input">a text in the layout display_ex, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_DisplayEx(byte[] input)
        {
            Check.Text(input, BravikLayouts.DisplayEx, "input");
            return UsesWindowsLibrary ? Windows.PP_DisplayEx(input)
                                      : Posix.PP_DisplayEx(input);
        }

        /// <summary>PP_StartGetKey: waits for one key.</summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_StartGetKey()
        {
            return UsesWindowsLibrary ? Windows.PP_StartGetKey()
                                      : Posix.PP_StartGetKey();
        }

        /// <summary>PP_GetKey: polls the key: the final result is the key's code.</summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_GetKey()
        {
            return UsesWindowsLibrary ? Windows.PP_GetKey()
                                      : Posix.PP_GetKey();
        }

        /// <summary>PP_StartGetPIN: asks the person for the PIN.</summary>
        /// <param name="input">a text in the layout start_get_pin, at most 381 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_StartGetPIN(byte[] input)
        {
            Check.Text(input, BravikLayouts.StartGetPin, "input");
            return UsesWindowsLibrary ? Windows.PP_StartGetPIN(input)
                                      : Posix.PP_StartGetPIN(input);
        }

        /// <summary>
        /// PP_GetPIN: polls the PIN entry: the enciphered PIN block and the key serial number.
        /// </summary>
        /// <param name="output">at least 36 bytes; written only on PP_OK</param>
        /// <param name="message">at least 32 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_GetPIN(byte[] output, byte[] message)
        {
            Check.Buffer(output, 36, "output");
            Check.Buffer(message, 32, "message");
            return UsesWindowsLibrary ? Windows.PP_GetPIN(output, message)
                                      : Posix.PP_GetPIN(output, message);
        }

        /// <summary>
        /// PP_StartCheckEvent: watches the keys, the magnetic stripe reader and the chip
        /// reader.
        /// </summary>
        /// <param name="input">3 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_StartCheckEvent(byte[] input)
        {
            Check.Text(input, 3, "input");
            return UsesWindowsLibrary ? Windows.PP_StartCheckEvent(input)
                                      : Posix.PP_StartCheckEvent(input);
        }

        /// <summary>PP_CheckEvent: polls the event watch: the event that happened.</summary>
        /// <param name="output">at least 999 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_CheckEvent(byte[] output)
        {
            Check.Buffer(output, 999, "output");
            return UsesWindowsLibrary ? Windows.PP_CheckEvent(output)
                                      : Posix.PP_CheckEvent(output);
        }

        /// <summary>PP_EncryptBuffer: enciphers 8 bytes of data under a working key.</summary>
        /// <param name="input">51 bytes</param>
        /// <param name="output">at least 16 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_EncryptBuffer(byte[] input, byte[] output)
        {
            Check.Text(input, 51, "input");
            Check.Buffer(output, 16, "output");
            return UsesWindowsLibrary ? Windows.PP_EncryptBuffer(input, output)
                                      : Posix.PP_EncryptBuffer(input, output);
        }

        /// <summary>PP_StartRemoveCard: shows a message until the card is taken out.</summary>
        /// <param name="message">32 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_StartRemoveCard(byte[] message)
        {
            Check.Text(message, 32, "message");
            return UsesWindowsLibrary ? Windows.PP_StartRemoveCard(message)
                                      : Posix.PP_StartRemoveCard(message);
        }

        /// <summary>
        /// PP_RemoveCard: polls the card removal: PP_OK once the card is out.
        /// </summary>
        /// <param name="message">at least 32 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_RemoveCard(byte[] message)
        {
            Check.Buffer(message, 32, "message");
            return UsesWindowsLibrary ? Windows.PP_RemoveCard(message)
                                      : Posix.PP_RemoveCard(message);
        }

        /// <summary>PP_GetDUKPT: the key serial number of a DUKPT key.</summary>
        /// <param name="input">3 bytes</param>
        /// <param name="output">at least 20 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_GetDUKPT(byte[] input, byte[] output)
        {
            Check.Text(input, 3, "input");
            Check.Buffer(output, 20, "output");
            return UsesWindowsLibrary ? Windows.PP_GetDUKPT(input, output)
                                      : Posix.PP_GetDUKPT(input, output);
        }

        /// <summary>PP_StartGenericCmd: starts a generic command.</summary>
        /// <param name="input">a text in the layout start_generic_cmd, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_StartGenericCmd(byte[] input)
        {
            Check.Text(input, BravikLayouts.StartGenericCmd, "input");
            return UsesWindowsLibrary ? Windows.PP_StartGenericCmd(input)
                                      : Posix.PP_StartGenericCmd(input);
        }

        /// <summary>PP_GenericCmd: polls the generic command: its answer.</summary>
        /// <param name="output">at least 999 bytes; written only on PP_OK</param>
        /// <param name="message">at least 32 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_GenericCmd(byte[] output, byte[] message)
        {
            Check.Buffer(output, 999, "output");
            Check.Buffer(message, 32, "message");
            return UsesWindowsLibrary ? Windows.PP_GenericCmd(output, message)
                                      : Posix.PP_GenericCmd(output, message);
        }

        /// <summary>PP_DefineWKPAN: defines the working key for PAN encipherment.</summary>
        /// <param name="input">a text in the layout define_wkpan, at most 264 bytes</param>
        /// <param name="output">at least 256 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_DefineWKPAN(byte[] input, byte[] output)
        {
            Check.Text(input, BravikLayouts.DefineWkpan, "input");
            Check.Text(input, ReadWidth.PP_DefineWKPAN(input), "input");
            Check.Buffer(output, 256, "output");
            return UsesWindowsLibrary ? Windows.PP_DefineWKPAN(input, output)
                                      : Posix.PP_DefineWKPAN(input, output);
        }

        /// <summary>PP_StartChipDirect: starts a direct exchange with the chip card.</summary>
        /// <param name="input">a text in the layout start_chip_direct, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_StartChipDirect(byte[] input)
        {
            Check.Text(input, BravikLayouts.StartChipDirect, "input");
            Check.Text(input, ReadWidth.PP_StartChipDirect(input), "input");
            return UsesWindowsLibrary ? Windows.PP_StartChipDirect(input)
                                      : Posix.PP_StartChipDirect(input);
        }

        /// <summary>
        /// PP_ChipDirect: polls the direct chip exchange: the card's answer.
        /// </summary>
        /// <param name="output">at least 999 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_ChipDirect(byte[] output)
        {
            Check.Buffer(output, 999, "output");
            return UsesWindowsLibrary ? Windows.PP_ChipDirect(output)
                                      : Posix.PP_ChipDirect(output);
        }

        /// <summary>
        /// PP_StartCheckEventV108: watches the keys, the magnetic stripe, chip and contactless
        /// readers.
        /// </summary>
        /// <param name="input">4 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_StartCheckEventV108(byte[] input)
        {
            Check.Text(input, 4, "input");
            return UsesWindowsLibrary ? Windows.PP_StartCheckEventV108(input)
                                      : Posix.PP_StartCheckEventV108(input);
        }

        /// <summary>PP_StartGetCard: waits for a card: swiped, inserted or tapped.</summary>
        /// <param name="input">a text in the layout start_get_card, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_StartGetCard(byte[] input)
        {
            Check.Text(input, BravikLayouts.StartGetCard, "input");
            return UsesWindowsLibrary ? Windows.PP_StartGetCard(input)
                                      : Posix.PP_StartGetCard(input);
        }

        /// <summary>PP_GetCard: polls the card read: the card's data.</summary>
        /// <param name="output">at least 999 bytes; written only on PP_OK</param>
        /// <param name="message">at least 32 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_GetCard(byte[] output, byte[] message)
        {
            Check.Buffer(output, 999, "output");
            Check.Buffer(message, 32, "message");
            return UsesWindowsLibrary ? Windows.PP_GetCard(output, message)
                                      : Posix.PP_GetCard(output, message);
        }

        /// <summary>
        /// PP_ResumeGetCard: after status 20 and a table load, starts the same card read again.
        /// </summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_ResumeGetCard()
        {
            return UsesWindowsLibrary ? Windows.PP_ResumeGetCard()
                                      : Posix.PP_ResumeGetCard();
        }

        /// <summary>
        /// PP_StartGoOnChip: goes on with a chip card transaction (risk management, PIN, first
        /// answer).
        /// </summary>
        /// <param name="input1">a text in the layout start_go_on_chip_1, at most 999 bytes</param>
        /// <param name="input2">a text in the layout start_go_on_chip_2, at most 999 bytes</param>
        /// <param name="input3">a text in the layout start_go_on_chip_3, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_StartGoOnChip(byte[] input1, byte[] input2, byte[] input3)
        {
            Check.Text(input1, BravikLayouts.StartGoOnChip1, "input1");
            Check.Text(input2, BravikLayouts.StartGoOnChip2, "input2");
            Check.Text(input3, BravikLayouts.StartGoOnChip3, "input3");
            return UsesWindowsLibrary ? Windows.PP_StartGoOnChip(input1, input2, input3)
                                      : Posix.PP_StartGoOnChip(input1, input2, input3);
        }

        /// <summary>PP_GoOnChip: polls the chip transaction: its decision and data.</summary>
        /// <param name="output">at least 999 bytes; written only on PP_OK</param>
        /// <param name="message">at least 32 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_GoOnChip(byte[] output, byte[] message)
        {
            Check.Buffer(output, 999, "output");
            Check.Buffer(message, 32, "message");
            return UsesWindowsLibrary ? Windows.PP_GoOnChip(output, message)
                                      : Posix.PP_GoOnChip(output, message);
        }

        /// <summary>
        /// PP_FinishChip: ends a chip card transaction with the host's answer.
        /// </summary>
        /// <param name="input1">a text in the layout finish_chip_1, at most 999 bytes</param>
        /// <param name="input2">a text in the layout finish_chip_2, at most 999 bytes</param>
        /// <param name="output">at least 999 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_FinishChip(byte[] input1, byte[] input2, byte[] output)
        {
            Check.Text(input1, BravikLayouts.FinishChip1, "input1");
            Check.Text(input2, BravikLayouts.FinishChip2, "input2");
            Check.Buffer(output, 999, "output");
            return UsesWindowsLibrary ? Windows.PP_FinishChip(input1, input2, output)
                                      : Posix.PP_FinishChip(input1, input2, output);
        }

        /// <summary>PP_ChangeParameter: changes parameters of the PIN pad.</summary>
        /// <param name="input">a text in the layout change_parameter, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_ChangeParameter(byte[] input)
        {
            Check.Text(input, BravikLayouts.ChangeParameter, "input");
            return UsesWindowsLibrary ? Windows.PP_ChangeParameter(input)
                                      : Posix.PP_ChangeParameter(input);
        }

        /// <summary>
        /// PP_TableLoadInit: begins a table load for an acquirer and a table version.
        /// </summary>
        /// <param name="input">12 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_TableLoadInit(byte[] input)
        {
            Check.Text(input, 12, "input");
            return UsesWindowsLibrary ? Windows.PP_TableLoadInit(input)
                                      : Posix.PP_TableLoadInit(input);
        }

        /// <summary>PP_TableLoadRec: loads table records.</summary>
        /// <param name="input">a text in the layout table_load_rec, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_TableLoadRec(byte[] input)
        {
            Check.Text(input, BravikLayouts.TableLoadRec, "input");
            return UsesWindowsLibrary ? Windows.PP_TableLoadRec(input)
                                      : Posix.PP_TableLoadRec(input);
        }

        /// <summary>
        /// PP_TableLoadEnd: ends the table load: the PIN pad keeps the tables loaded.
        /// </summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_TableLoadEnd()
        {
            return UsesWindowsLibrary ? Windows.PP_TableLoadEnd()
                                      : Posix.PP_TableLoadEnd();
        }

        /// <summary>PP_GetTimeStamp: the version of the tables the PIN pad holds.</summary>
        /// <param name="input">2 bytes</param>
        /// <param name="output">at least 10 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_GetTimeStamp(byte[] input, byte[] output)
        {
            Check.Text(input, 2, "input");
            Check.Buffer(output, 10, "output");
            return UsesWindowsLibrary ? Windows.PP_GetTimeStamp(input, output)
                                      : Posix.PP_GetTimeStamp(input, output);
        }

        /// <summary>
        /// PP_SetDebugFunc: sets the function called with every byte that arrives outside a
        /// response.
        /// </summary>
        /// <param name="callback">called with every stray byte; null removes it</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_SetDebugFunc(DebugFunc callback)
        {
            return UsesWindowsLibrary ? Windows.PP_SetDebugFunc(KeepCallback(callback, f => new DebugFuncStdCall(f)))
                                      : Posix.PP_SetDebugFunc(KeepCallback(callback, f => new DebugFuncCdecl(f)));
        }

        /// <summary>
        /// PP_SendPropCmd: sends a command of the caller's own code, with one field.
        /// </summary>
        /// <param name="code">3 bytes</param>
        /// <param name="data">at most 999 bytes, without terminator (one is added)</param>
        /// <param name="output">at least 1000 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_SendPropCmd(byte[] code, byte[] data, byte[] output)
        {
            Check.Text(code, 3, "code");
            Check.Buffer(output, 1000, "output");
            return UsesWindowsLibrary ? Windows.PP_SendPropCmd(code, Terminated(data), output)
                                      : Posix.PP_SendPropCmd(code, Terminated(data), output);
        }

        /// <summary>PP_KeyLoad: loads a key.</summary>
        /// <param name="input">56 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_KeyLoad(byte[] input)
        {
            Check.Text(input, 56, "input");
            return UsesWindowsLibrary ? Windows.PP_KeyLoad(input)
                                      : Posix.PP_KeyLoad(input);
        }

        /// <summary>PP_AbecsStartCmd: begins an ABECS 2 command; nothing is sent.</summary>
        /// <param name="code">3 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_AbecsStartCmd(byte[] code)
        {
            Check.Text(code, 3, "code");
            return UsesWindowsLibrary ? Windows.PP_AbecsStartCmd(code)
                                      : Posix.PP_AbecsStartCmd(code);
        }

        /// <summary>
        /// PP_AbecsSetParam: adds a parameter record to the command; nothing is sent.
        /// </summary>
        /// <param name="identifier">at least 0, at most 65535</param>
        /// <param name="length">at most 995</param>
        /// <param name="value">at least length bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_AbecsSetParam(int identifier, uint length, byte[] value)
        {
            Check.Bytes(value, (long)length, "value");
            return UsesWindowsLibrary ? Windows.PP_AbecsSetParam(identifier, length, value)
                                      : Posix.PP_AbecsSetParam(identifier, length, value);
        }

        /// <summary>
        /// PP_AbecsExecNBlk: sends the ABECS 2 command and waits for its response.
        /// </summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_AbecsExecNBlk()
        {
            return UsesWindowsLibrary ? Windows.PP_AbecsExecNBlk()
                                      : Posix.PP_AbecsExecNBlk();
        }

        /// <summary>
        /// PP_AbecsStartExec: sends the ABECS 2 command of one that waits for a person.
        /// </summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_AbecsStartExec()
        {
            return UsesWindowsLibrary ? Windows.PP_AbecsStartExec()
                                      : Posix.PP_AbecsStartExec();
        }

        /// <summary>
        /// PP_AbecsFinishExec: polls the ABECS 2 command; its response is then read with
        /// PP_AbecsGetResp or PP_AbecsLookResp.
        /// </summary>
        /// <param name="message">at least 32 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_AbecsFinishExec(byte[] message)
        {
            Check.Buffer(message, 32, "message");
            return UsesWindowsLibrary ? Windows.PP_AbecsFinishExec(message)
                                      : Posix.PP_AbecsFinishExec(message);
        }

        /// <summary>
        /// PP_AbecsLookResp: the response's record at a position (0, 1, 2, ... until
        /// PP_ERR_NOPARAM).
        /// </summary>
        /// <param name="position">at least 0</param>
        /// <param name="maxLength">at least 0</param>
        /// <param name="identifier">written by the library</param>
        /// <param name="length">written by the library</param>
        /// <param name="value">at least maxLength bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_AbecsLookResp(int position, int maxLength, out int identifier,
                                           out int length, byte[] value)
        {
            Check.Bytes(value, (long)maxLength, "value");
            return UsesWindowsLibrary ? Windows.PP_AbecsLookResp(position, maxLength,
                                                                 out identifier, out length, value)
                                      : Posix.PP_AbecsLookResp(position, maxLength, out identifier,
                                                               out length, value);
        }

        /// <summary>
        /// PP_AbecsGetResp: the value of the response's record with an identifier.
        /// </summary>
        /// <param name="identifier">at least 0, at most 65535</param>
        /// <param name="maxLength">at least 0</param>
        /// <param name="length">written by the library</param>
        /// <param name="value">at least maxLength bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int PP_AbecsGetResp(int identifier, int maxLength, out int length,
                                          byte[] value)
        {
            Check.Bytes(value, (long)maxLength, "value");
            return UsesWindowsLibrary ? Windows.PP_AbecsGetResp(identifier, maxLength, out length,
                                                                value)
                                      : Posix.PP_AbecsGetResp(identifier, maxLength, out length,
                                                              value);
        }

        /// <summary>
        /// BV_GetVersion: the library's version, such as "1.2.0"; any state, never fails.
        /// </summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static string BV_GetVersion()
        {
            IntPtr text = UsesWindowsLibrary ? Windows.BV_GetVersion()
                                             : Posix.BV_GetVersion();
            return Marshal.PtrToStringAnsi(text);
        }

        /// <summary>
        /// BV_Create: makes a closed session that reads its settings from a file (null: the
        /// usual bravik.ini).
        /// </summary>
        /// <param name="session">the new session; invalid on failure</param>
        /// <param name="settingsFile">at most 259 bytes, without terminator (one is added)</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_Create(out BravikSession session, byte[] settingsFile)
        {
            return UsesWindowsLibrary ? Windows.BV_Create(out session, Terminated(settingsFile))
                                      : Posix.BV_Create(out session, Terminated(settingsFile));
        }

        /// <summary>
        /// BV_Free: ends the session if it is open (abort, CLO, close) and frees it.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_Free(BravikSession session)
        {
            return UsesWindowsLibrary ? Windows.BV_Free(session)
                                      : Posix.BV_Free(session);
        }

        /// <summary>
        /// BV_SetTraceFile: the session's trace file, in place of its settings' (empty: none;
        /// null: the settings').
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="fileName">at most 259 bytes, without terminator (one is added)</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_SetTraceFile(BravikSession session, byte[] fileName)
        {
            return UsesWindowsLibrary ? Windows.BV_SetTraceFile(session, Terminated(fileName))
                                      : Posix.BV_SetTraceFile(session, Terminated(fileName));
        }

        /// <summary>BV_Open: opens the session on a port and sends OPN.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="port">2 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_Open(BravikSession session, byte[] port)
        {
            Check.Text(port, 2, "port");
            return UsesWindowsLibrary ? Windows.BV_Open(session, port)
                                      : Posix.BV_Open(session, port);
        }

        /// <summary>BV_Close: shows a message and ends the session.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="message">32 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_Close(BravikSession session, byte[] message)
        {
            Check.Text(message, 32, "message");
            return UsesWindowsLibrary ? Windows.BV_Close(session, message)
                                      : Posix.BV_Close(session, message);
        }

        /// <summary>
        /// BV_Abort: ends whatever the PIN pad is doing (CAN until EOT); nothing is pending
        /// afterwards.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_Abort(BravikSession session)
        {
            return UsesWindowsLibrary ? Windows.BV_Abort(session)
                                      : Posix.BV_Abort(session);
        }

        /// <summary>
        /// BV_OpenFast: as PP_Open, with one CAN and a short wait for its EOT.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="port">2 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_OpenFast(BravikSession session, byte[] port)
        {
            Check.Text(port, 2, "port");
            return UsesWindowsLibrary ? Windows.BV_OpenFast(session, port)
                                      : Posix.BV_OpenFast(session, port);
        }

        /// <summary>
        /// BV_OpenHandle: as PP_Open, on a serial device the caller opened and configured.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="handleVariable">a variable holding the device's handle or descriptor</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_OpenHandle(BravikSession session, ref IntPtr handleVariable)
        {
            return UsesWindowsLibrary ? Windows.BV_OpenHandle(session, ref handleVariable)
                                      : Posix.BV_OpenHandle(session, ref handleVariable);
        }

        /// <summary>
        /// BV_OpenSec: as PP_Open, then an AES-128 session key received under the caller's RSA
        /// key.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="port">2 bytes</param>
        /// <param name="keyText">a text in the layout open_sec_key, at most 999 bytes</param>
        /// <param name="privateExponent">a text in the layout open_sec_private_exponent, at most 512 bytes</param>
        /// <param name="output">at least 1 byte; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_OpenSec(BravikSession session, byte[] port, byte[] keyText,
                                     byte[] privateExponent, byte[] output)
        {
            Check.Text(port, 2, "port");
            Check.Text(keyText, BravikLayouts.OpenSecKey, "keyText");
            Check.Text(privateExponent, BravikLayouts.OpenSecPrivateExponent, "privateExponent",
                       keyText, BravikLayouts.OpenSecKey);
            Check.Buffer(output, 1, "output");
            return UsesWindowsLibrary ? Windows.BV_OpenSec(session, port, keyText, privateExponent,
                                                           output)
                                      : Posix.BV_OpenSec(session, port, keyText, privateExponent,
                                                         output);
        }

        /// <summary>
        /// BV_GetInfo: the PIN pad's identity, or one acquirer network's data.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">2 bytes</param>
        /// <param name="output">at least 240 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_GetInfo(BravikSession session, byte[] input, byte[] output)
        {
            Check.Text(input, 2, "input");
            Check.Buffer(output, 240, "output");
            return UsesWindowsLibrary ? Windows.BV_GetInfo(session, input, output)
                                      : Posix.BV_GetInfo(session, input, output);
        }

        /// <summary>BV_Display: shows two display lines of 16 characters.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="text">32 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_Display(BravikSession session, byte[] text)
        {
            Check.Text(text, 32, "text");
            return UsesWindowsLibrary ? Windows.BV_Display(session, text)
                                      : Posix.BV_Display(session, text);
        }

        /// <summary>BV_DisplayEx: shows a text with display controls.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">a text in the layout display_ex, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_DisplayEx(BravikSession session, byte[] input)
        {
            Check.Text(input, BravikLayouts.DisplayEx, "input");
            return UsesWindowsLibrary ? Windows.BV_DisplayEx(session, input)
                                      : Posix.BV_DisplayEx(session, input);
        }

        /// <summary>BV_StartGetKey: waits for one key.</summary>
        /// <param name="session">a session of BV_Create</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_StartGetKey(BravikSession session)
        {
            return UsesWindowsLibrary ? Windows.BV_StartGetKey(session)
                                      : Posix.BV_StartGetKey(session);
        }

        /// <summary>BV_GetKey: polls the key: the final result is the key's code.</summary>
        /// <param name="session">a session of BV_Create</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_GetKey(BravikSession session)
        {
            return UsesWindowsLibrary ? Windows.BV_GetKey(session)
                                      : Posix.BV_GetKey(session);
        }

        /// <summary>BV_StartGetPIN: asks the person for the PIN.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">a text in the layout start_get_pin, at most 381 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_StartGetPIN(BravikSession session, byte[] input)
        {
            Check.Text(input, BravikLayouts.StartGetPin, "input");
            return UsesWindowsLibrary ? Windows.BV_StartGetPIN(session, input)
                                      : Posix.BV_StartGetPIN(session, input);
        }

        /// <summary>
        /// BV_GetPIN: polls the PIN entry: the enciphered PIN block and the key serial number.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="output">at least 36 bytes; written only on PP_OK</param>
        /// <param name="message">at least 32 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_GetPIN(BravikSession session, byte[] output, byte[] message)
        {
            Check.Buffer(output, 36, "output");
            Check.Buffer(message, 32, "message");
            return UsesWindowsLibrary ? Windows.BV_GetPIN(session, output, message)
                                      : Posix.BV_GetPIN(session, output, message);
        }

        /// <summary>
        /// BV_StartCheckEvent: watches the keys, the magnetic stripe reader and the chip
        /// reader.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">3 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_StartCheckEvent(BravikSession session, byte[] input)
        {
            Check.Text(input, 3, "input");
            return UsesWindowsLibrary ? Windows.BV_StartCheckEvent(session, input)
                                      : Posix.BV_StartCheckEvent(session, input);
        }

        /// <summary>BV_CheckEvent: polls the event watch: the event that happened.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="output">at least 999 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_CheckEvent(BravikSession session, byte[] output)
        {
            Check.Buffer(output, 999, "output");
            return UsesWindowsLibrary ? Windows.BV_CheckEvent(session, output)
                                      : Posix.BV_CheckEvent(session, output);
        }

        /// <summary>BV_EncryptBuffer: enciphers 8 bytes of data under a working key.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">51 bytes</param>
        /// <param name="output">at least 16 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_EncryptBuffer(BravikSession session, byte[] input, byte[] output)
        {
            Check.Text(input, 51, "input");
            Check.Buffer(output, 16, "output");
            return UsesWindowsLibrary ? Windows.BV_EncryptBuffer(session, input, output)
                                      : Posix.BV_EncryptBuffer(session, input, output);
        }

        /// <summary>BV_StartRemoveCard: shows a message until the card is taken out.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="message">32 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_StartRemoveCard(BravikSession session, byte[] message)
        {
            Check.Text(message, 32, "message");
            return UsesWindowsLibrary ? Windows.BV_StartRemoveCard(session, message)
                                      : Posix.BV_StartRemoveCard(session, message);
        }

        /// <summary>
        /// BV_RemoveCard: polls the card removal: PP_OK once the card is out.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="message">at least 32 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_RemoveCard(BravikSession session, byte[] message)
        {
            Check.Buffer(message, 32, "message");
            return UsesWindowsLibrary ? Windows.BV_RemoveCard(session, message)
                                      : Posix.BV_RemoveCard(session, message);
        }

        /// <summary>BV_GetDUKPT: the key serial number of a DUKPT key.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">3 bytes</param>
        /// <param name="output">at least 20 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_GetDUKPT(BravikSession session, byte[] input, byte[] output)
        {
            Check.Text(input, 3, "input");
            Check.Buffer(output, 20, "output");
            return UsesWindowsLibrary ? Windows.BV_GetDUKPT(session, input, output)
                                      : Posix.BV_GetDUKPT(session, input, output);
        }

        /// <summary>BV_StartGenericCmd: starts a generic command.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">a text in the layout start_generic_cmd, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_StartGenericCmd(BravikSession session, byte[] input)
        {
            Check.Text(input, BravikLayouts.StartGenericCmd, "input");
            return UsesWindowsLibrary ? Windows.BV_StartGenericCmd(session, input)
                                      : Posix.BV_StartGenericCmd(session, input);
        }

        /// <summary>BV_GenericCmd: polls the generic command: its answer.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="output">at least 999 bytes; written only on PP_OK</param>
        /// <param name="message">at least 32 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_GenericCmd(BravikSession session, byte[] output, byte[] message)
        {
            Check.Buffer(output, 999, "output");
            Check.Buffer(message, 32, "message");
            return UsesWindowsLibrary ? Windows.BV_GenericCmd(session, output, message)
                                      : Posix.BV_GenericCmd(session, output, message);
        }

        /// <summary>BV_DefineWKPAN: defines the working key for PAN encipherment.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">a text in the layout define_wkpan, at most 264 bytes</param>
        /// <param name="output">at least 256 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_DefineWKPAN(BravikSession session, byte[] input, byte[] output)
        {
            Check.Text(input, BravikLayouts.DefineWkpan, "input");
            Check.Buffer(output, 256, "output");
            return UsesWindowsLibrary ? Windows.BV_DefineWKPAN(session, input, output)
                                      : Posix.BV_DefineWKPAN(session, input, output);
        }

        /// <summary>BV_StartChipDirect: starts a direct exchange with the chip card.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">a text in the layout start_chip_direct, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_StartChipDirect(BravikSession session, byte[] input)
        {
            Check.Text(input, BravikLayouts.StartChipDirect, "input");
            return UsesWindowsLibrary ? Windows.BV_StartChipDirect(session, input)
                                      : Posix.BV_StartChipDirect(session, input);
        }

        /// <summary>
        /// BV_ChipDirect: polls the direct chip exchange: the card's answer.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="output">at least 999 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_ChipDirect(BravikSession session, byte[] output)
        {
            Check.Buffer(output, 999, "output");
            return UsesWindowsLibrary ? Windows.BV_ChipDirect(session, output)
                                      : Posix.BV_ChipDirect(session, output);
        }

        /// <summary>
        /// BV_StartCheckEventV108: watches the keys, the magnetic stripe, chip and contactless
        /// readers.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">4 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_StartCheckEventV108(BravikSession session, byte[] input)
        {
            Check.Text(input, 4, "input");
            return UsesWindowsLibrary ? Windows.BV_StartCheckEventV108(session, input)
                                      : Posix.BV_StartCheckEventV108(session, input);
        }

        /// <summary>BV_StartGetCard: waits for a card: swiped, inserted or tapped.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">a text in the layout start_get_card, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_StartGetCard(BravikSession session, byte[] input)
        {
            Check.Text(input, BravikLayouts.StartGetCard, "input");
            return UsesWindowsLibrary ? Windows.BV_StartGetCard(session, input)
                                      : Posix.BV_StartGetCard(session, input);
        }

        /// <summary>BV_GetCard: polls the card read: the card's data.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="output">at least 999 bytes; written only on PP_OK</param>
        /// <param name="message">at least 32 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_GetCard(BravikSession session, byte[] output, byte[] message)
        {
            Check.Buffer(output, 999, "output");
            Check.Buffer(message, 32, "message");
            return UsesWindowsLibrary ? Windows.BV_GetCard(session, output, message)
                                      : Posix.BV_GetCard(session, output, message);
        }

        /// <summary>
        /// BV_ResumeGetCard: after status 20 and a table load, starts the same card read again.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_ResumeGetCard(BravikSession session)
        {
            return UsesWindowsLibrary ? Windows.BV_ResumeGetCard(session)
                                      : Posix.BV_ResumeGetCard(session);
        }

        /// <summary>
        /// BV_StartGoOnChip: goes on with a chip card transaction (risk management, PIN, first
        /// answer).
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input1">a text in the layout start_go_on_chip_1, at most 999 bytes</param>
        /// <param name="input2">a text in the layout start_go_on_chip_2, at most 999 bytes</param>
        /// <param name="input3">a text in the layout start_go_on_chip_3, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_StartGoOnChip(BravikSession session, byte[] input1, byte[] input2,
                                           byte[] input3)
        {
            Check.Text(input1, BravikLayouts.StartGoOnChip1, "input1");
            Check.Text(input2, BravikLayouts.StartGoOnChip2, "input2");
            Check.Text(input3, BravikLayouts.StartGoOnChip3, "input3");
            return UsesWindowsLibrary ? Windows.BV_StartGoOnChip(session, input1, input2, input3)
                                      : Posix.BV_StartGoOnChip(session, input1, input2, input3);
        }

        /// <summary>BV_GoOnChip: polls the chip transaction: its decision and data.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="output">at least 999 bytes; written only on PP_OK</param>
        /// <param name="message">at least 32 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_GoOnChip(BravikSession session, byte[] output, byte[] message)
        {
            Check.Buffer(output, 999, "output");
            Check.Buffer(message, 32, "message");
            return UsesWindowsLibrary ? Windows.BV_GoOnChip(session, output, message)
                                      : Posix.BV_GoOnChip(session, output, message);
        }

        /// <summary>
        /// BV_FinishChip: ends a chip card transaction with the host's answer.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input1">a text in the layout finish_chip_1, at most 999 bytes</param>
        /// <param name="input2">a text in the layout finish_chip_2, at most 999 bytes</param>
        /// <param name="output">at least 999 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_FinishChip(BravikSession session, byte[] input1, byte[] input2,
                                        byte[] output)
        {
            Check.Text(input1, BravikLayouts.FinishChip1, "input1");
            Check.Text(input2, BravikLayouts.FinishChip2, "input2");
            Check.Buffer(output, 999, "output");
            return UsesWindowsLibrary ? Windows.BV_FinishChip(session, input1, input2, output)
                                      : Posix.BV_FinishChip(session, input1, input2, output);
        }

        /// <summary>BV_ChangeParameter: changes parameters of the PIN pad.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">a text in the layout change_parameter, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_ChangeParameter(BravikSession session, byte[] input)
        {
            Check.Text(input, BravikLayouts.ChangeParameter, "input");
            return UsesWindowsLibrary ? Windows.BV_ChangeParameter(session, input)
                                      : Posix.BV_ChangeParameter(session, input);
        }

        /// <summary>
        /// BV_TableLoadInit: begins a table load for an acquirer and a table version.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">12 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_TableLoadInit(BravikSession session, byte[] input)
        {
            Check.Text(input, 12, "input");
            return UsesWindowsLibrary ? Windows.BV_TableLoadInit(session, input)
                                      : Posix.BV_TableLoadInit(session, input);
        }

        /// <summary>BV_TableLoadRec: loads table records.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">a text in the layout table_load_rec, at most 999 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_TableLoadRec(BravikSession session, byte[] input)
        {
            Check.Text(input, BravikLayouts.TableLoadRec, "input");
            return UsesWindowsLibrary ? Windows.BV_TableLoadRec(session, input)
                                      : Posix.BV_TableLoadRec(session, input);
        }

        /// <summary>
        /// BV_TableLoadEnd: ends the table load: the PIN pad keeps the tables loaded.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_TableLoadEnd(BravikSession session)
        {
            return UsesWindowsLibrary ? Windows.BV_TableLoadEnd(session)
                                      : Posix.BV_TableLoadEnd(session);
        }

        /// <summary>BV_GetTimeStamp: the version of the tables the PIN pad holds.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">2 bytes</param>
        /// <param name="output">at least 10 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_GetTimeStamp(BravikSession session, byte[] input, byte[] output)
        {
            Check.Text(input, 2, "input");
            Check.Buffer(output, 10, "output");
            return UsesWindowsLibrary ? Windows.BV_GetTimeStamp(session, input, output)
                                      : Posix.BV_GetTimeStamp(session, input, output);
        }

        /// <summary>
        /// BV_SetDebugFunc: sets the function called with every byte that arrives outside a
        /// response.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="callback">called with the context and every stray byte; null removes it</param>
        /// <param name="context">handed back to the callback</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_SetDebugFunc(BravikSession session, SessionDebugFunc callback,
                                          IntPtr context)
        {
            return UsesWindowsLibrary ? Windows.BV_SetDebugFunc(session,
                                                                KeepCallback(session, callback, f => new SessionDebugFuncStdCall(f)),
                                                                context)
                                      : Posix.BV_SetDebugFunc(session,
                                                              KeepCallback(session, callback, f => new SessionDebugFuncCdecl(f)),
                                                              context);
        }

        /// <summary>
        /// BV_SendPropCmd: sends a command of the caller's own code, with one field.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="code">3 bytes</param>
        /// <param name="data">at most 999 bytes, without terminator (one is added)</param>
        /// <param name="output">at least 1000 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_SendPropCmd(BravikSession session, byte[] code, byte[] data,
                                         byte[] output)
        {
            Check.Text(code, 3, "code");
            Check.Buffer(output, 1000, "output");
            return UsesWindowsLibrary ? Windows.BV_SendPropCmd(session, code, Terminated(data),
                                                               output)
                                      : Posix.BV_SendPropCmd(session, code, Terminated(data),
                                                             output);
        }

        /// <summary>BV_KeyLoad: loads a key.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="input">56 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_KeyLoad(BravikSession session, byte[] input)
        {
            Check.Text(input, 56, "input");
            return UsesWindowsLibrary ? Windows.BV_KeyLoad(session, input)
                                      : Posix.BV_KeyLoad(session, input);
        }

        /// <summary>BV_AbecsStartCmd: begins an ABECS 2 command; nothing is sent.</summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="code">3 bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_AbecsStartCmd(BravikSession session, byte[] code)
        {
            Check.Text(code, 3, "code");
            return UsesWindowsLibrary ? Windows.BV_AbecsStartCmd(session, code)
                                      : Posix.BV_AbecsStartCmd(session, code);
        }

        /// <summary>
        /// BV_AbecsSetParam: adds a parameter record to the command; nothing is sent.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="identifier">at least 0, at most 65535</param>
        /// <param name="length">at most 995</param>
        /// <param name="value">at least length bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_AbecsSetParam(BravikSession session, int identifier, uint length,
                                           byte[] value)
        {
            Check.Bytes(value, (long)length, "value");
            return UsesWindowsLibrary ? Windows.BV_AbecsSetParam(session, identifier, length, value)
                                      : Posix.BV_AbecsSetParam(session, identifier, length, value);
        }

        /// <summary>
        /// BV_AbecsExecNBlk: sends the ABECS 2 command and waits for its response.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_AbecsExecNBlk(BravikSession session)
        {
            return UsesWindowsLibrary ? Windows.BV_AbecsExecNBlk(session)
                                      : Posix.BV_AbecsExecNBlk(session);
        }

        /// <summary>
        /// BV_AbecsStartExec: sends the ABECS 2 command of one that waits for a person.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_AbecsStartExec(BravikSession session)
        {
            return UsesWindowsLibrary ? Windows.BV_AbecsStartExec(session)
                                      : Posix.BV_AbecsStartExec(session);
        }

        /// <summary>
        /// BV_AbecsFinishExec: polls the ABECS 2 command; its response is then read with
        /// PP_AbecsGetResp or PP_AbecsLookResp.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="message">at least 32 bytes; written only on PP_OK</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_AbecsFinishExec(BravikSession session, byte[] message)
        {
            Check.Buffer(message, 32, "message");
            return UsesWindowsLibrary ? Windows.BV_AbecsFinishExec(session, message)
                                      : Posix.BV_AbecsFinishExec(session, message);
        }

        /// <summary>
        /// BV_AbecsLookResp: the response's record at a position (0, 1, 2, ... until
        /// PP_ERR_NOPARAM).
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="position">at least 0</param>
        /// <param name="maxLength">at least 0</param>
        /// <param name="identifier">written by the library</param>
        /// <param name="length">written by the library</param>
        /// <param name="value">at least maxLength bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_AbecsLookResp(BravikSession session, int position, int maxLength,
                                           out int identifier, out int length, byte[] value)
        {
            Check.Bytes(value, (long)maxLength, "value");
            return UsesWindowsLibrary ? Windows.BV_AbecsLookResp(session, position, maxLength,
                                                                 out identifier, out length, value)
                                      : Posix.BV_AbecsLookResp(session, position, maxLength,
                                                               out identifier, out length, value);
        }

        /// <summary>
        /// BV_AbecsGetResp: the value of the response's record with an identifier.
        /// </summary>
        /// <param name="session">a session of BV_Create</param>
        /// <param name="identifier">at least 0, at most 65535</param>
        /// <param name="maxLength">at least 0</param>
        /// <param name="length">written by the library</param>
        /// <param name="value">at least maxLength bytes</param>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int BV_AbecsGetResp(BravikSession session, int identifier, int maxLength,
                                          out int length, byte[] value)
        {
            Check.Bytes(value, (long)maxLength, "value");
            return UsesWindowsLibrary ? Windows.BV_AbecsGetResp(session, identifier, maxLength,
                                                                out length, value)
                                      : Posix.BV_AbecsGetResp(session, identifier, maxLength,
                                                              out length, value);
        }

        /// <summary>Frees a session whose SafeHandle is being released.</summary>
        internal static int ReleaseSession(IntPtr session) =>
            UsesWindowsLibrary ? Windows.ReleaseSession(session) : Posix.ReleaseSession(session);

        private static class Windows
        {
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_Open([In] byte[] port);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_Close([In] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_Abort();
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_OpenFast([In] byte[] port);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_OpenHandle([In] ref IntPtr handleVariable);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_OpenSec([In] byte[] port, [In] byte[] keyText,
                                                  [In] byte[] privateExponent, [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_GetInfo([In] byte[] input, [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_Display([In] byte[] text);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_DisplayEx([In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_StartGetKey();
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_GetKey();
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_StartGetPIN([In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_GetPIN([Out] byte[] output, [Out] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_StartCheckEvent([In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_CheckEvent([Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_EncryptBuffer([In] byte[] input, [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_StartRemoveCard([In] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_RemoveCard([Out] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_GetDUKPT([In] byte[] input, [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_StartGenericCmd([In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_GenericCmd([Out] byte[] output, [Out] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_DefineWKPAN([In] byte[] input, [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_StartChipDirect([In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_ChipDirect([Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_StartCheckEventV108([In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_StartGetCard([In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_GetCard([Out] byte[] output, [Out] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_ResumeGetCard();
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_StartGoOnChip([In] byte[] input1, [In] byte[] input2,
                                                        [In] byte[] input3);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_GoOnChip([Out] byte[] output, [Out] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_FinishChip([In] byte[] input1, [In] byte[] input2,
                                                     [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_ChangeParameter([In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_TableLoadInit([In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_TableLoadRec([In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_TableLoadEnd();
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_GetTimeStamp([In] byte[] input, [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_SetDebugFunc(DebugFuncStdCall callback);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_SendPropCmd([In] byte[] code, [In] byte[] data,
                                                      [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_KeyLoad([In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_AbecsStartCmd([In] byte[] code);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_AbecsSetParam(int identifier, uint length,
                                                        [In] byte[] value);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_AbecsExecNBlk();
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_AbecsStartExec();
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_AbecsFinishExec([Out] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_AbecsLookResp(int position, int maxLength,
                                                        out int identifier, out int length,
                                                        [Out] byte[] value);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int PP_AbecsGetResp(int identifier, int maxLength,
                                                       out int length, [Out] byte[] value);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern IntPtr BV_GetVersion();
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_Create(out BravikSession session,
                                                 [In] byte[] settingsFile);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_Free(BravikSession session);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_SetTraceFile(BravikSession session, [In] byte[] fileName);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_Open(BravikSession session, [In] byte[] port);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_Close(BravikSession session, [In] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_Abort(BravikSession session);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_OpenFast(BravikSession session, [In] byte[] port);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_OpenHandle(BravikSession session,
                                                     [In] ref IntPtr handleVariable);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_OpenSec(BravikSession session, [In] byte[] port,
                                                  [In] byte[] keyText, [In] byte[] privateExponent,
                                                  [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_GetInfo(BravikSession session, [In] byte[] input,
                                                  [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_Display(BravikSession session, [In] byte[] text);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_DisplayEx(BravikSession session, [In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_StartGetKey(BravikSession session);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_GetKey(BravikSession session);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_StartGetPIN(BravikSession session, [In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_GetPIN(BravikSession session, [Out] byte[] output,
                                                 [Out] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_StartCheckEvent(BravikSession session, [In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_CheckEvent(BravikSession session, [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_EncryptBuffer(BravikSession session, [In] byte[] input,
                                                        [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_StartRemoveCard(BravikSession session,
                                                          [In] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_RemoveCard(BravikSession session, [Out] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_GetDUKPT(BravikSession session, [In] byte[] input,
                                                   [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_StartGenericCmd(BravikSession session, [In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_GenericCmd(BravikSession session, [Out] byte[] output,
                                                     [Out] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_DefineWKPAN(BravikSession session, [In] byte[] input,
                                                      [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_StartChipDirect(BravikSession session, [In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_ChipDirect(BravikSession session, [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_StartCheckEventV108(BravikSession session,
                                                              [In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_StartGetCard(BravikSession session, [In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_GetCard(BravikSession session, [Out] byte[] output,
                                                  [Out] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_ResumeGetCard(BravikSession session);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_StartGoOnChip(BravikSession session, [In] byte[] input1,
                                                        [In] byte[] input2, [In] byte[] input3);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_GoOnChip(BravikSession session, [Out] byte[] output,
                                                   [Out] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_FinishChip(BravikSession session, [In] byte[] input1,
                                                     [In] byte[] input2, [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_ChangeParameter(BravikSession session, [In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_TableLoadInit(BravikSession session, [In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_TableLoadRec(BravikSession session, [In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_TableLoadEnd(BravikSession session);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_GetTimeStamp(BravikSession session, [In] byte[] input,
                                                       [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_SetDebugFunc(BravikSession session,
                                                       SessionDebugFuncStdCall callback,
                                                       IntPtr context);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_SendPropCmd(BravikSession session, [In] byte[] code,
                                                      [In] byte[] data, [Out] byte[] output);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_KeyLoad(BravikSession session, [In] byte[] input);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_AbecsStartCmd(BravikSession session, [In] byte[] code);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_AbecsSetParam(BravikSession session, int identifier,
                                                        uint length, [In] byte[] value);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_AbecsExecNBlk(BravikSession session);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_AbecsStartExec(BravikSession session);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_AbecsFinishExec(BravikSession session,
                                                          [Out] byte[] message);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_AbecsLookResp(BravikSession session, int position,
                                                        int maxLength, out int identifier,
                                                        out int length, [Out] byte[] value);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
            internal static extern int BV_AbecsGetResp(BravikSession session, int identifier,
                                                       int maxLength, out int length,
                                                       [Out] byte[] value);
            [DllImport(WindowsLibrary, CallingConvention = CallingConvention.StdCall, ExactSpelling = true, EntryPoint = "BV_Free")]
            internal static extern int ReleaseSession(IntPtr session);
        }

        private static class Posix
        {
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_Open([In] byte[] port);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_Close([In] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_Abort();
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_OpenFast([In] byte[] port);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_OpenHandle([In] ref IntPtr handleVariable);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_OpenSec([In] byte[] port, [In] byte[] keyText,
                                                  [In] byte[] privateExponent, [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_GetInfo([In] byte[] input, [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_Display([In] byte[] text);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_DisplayEx([In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_StartGetKey();
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_GetKey();
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_StartGetPIN([In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_GetPIN([Out] byte[] output, [Out] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_StartCheckEvent([In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_CheckEvent([Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_EncryptBuffer([In] byte[] input, [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_StartRemoveCard([In] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_RemoveCard([Out] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_GetDUKPT([In] byte[] input, [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_StartGenericCmd([In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_GenericCmd([Out] byte[] output, [Out] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_DefineWKPAN([In] byte[] input, [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_StartChipDirect([In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_ChipDirect([Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_StartCheckEventV108([In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_StartGetCard([In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_GetCard([Out] byte[] output, [Out] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_ResumeGetCard();
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_StartGoOnChip([In] byte[] input1, [In] byte[] input2,
                                                        [In] byte[] input3);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_GoOnChip([Out] byte[] output, [Out] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_FinishChip([In] byte[] input1, [In] byte[] input2,
                                                     [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_ChangeParameter([In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_TableLoadInit([In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_TableLoadRec([In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_TableLoadEnd();
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_GetTimeStamp([In] byte[] input, [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_SetDebugFunc(DebugFuncCdecl callback);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_SendPropCmd([In] byte[] code, [In] byte[] data,
                                                      [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_KeyLoad([In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_AbecsStartCmd([In] byte[] code);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_AbecsSetParam(int identifier, uint length,
                                                        [In] byte[] value);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_AbecsExecNBlk();
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_AbecsStartExec();
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_AbecsFinishExec([Out] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_AbecsLookResp(int position, int maxLength,
                                                        out int identifier, out int length,
                                                        [Out] byte[] value);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int PP_AbecsGetResp(int identifier, int maxLength,
                                                       out int length, [Out] byte[] value);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern IntPtr BV_GetVersion();
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_Create(out BravikSession session,
                                                 [In] byte[] settingsFile);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_Free(BravikSession session);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_SetTraceFile(BravikSession session, [In] byte[] fileName);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_Open(BravikSession session, [In] byte[] port);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_Close(BravikSession session, [In] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_Abort(BravikSession session);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_OpenFast(BravikSession session, [In] byte[] port);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_OpenHandle(BravikSession session,
                                                     [In] ref IntPtr handleVariable);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_OpenSec(BravikSession session, [In] byte[] port,
                                                  [In] byte[] keyText, [In] byte[] privateExponent,
                                                  [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_GetInfo(BravikSession session, [In] byte[] input,
                                                  [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_Display(BravikSession session, [In] byte[] text);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_DisplayEx(BravikSession session, [In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_StartGetKey(BravikSession session);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_GetKey(BravikSession session);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_StartGetPIN(BravikSession session, [In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_GetPIN(BravikSession session, [Out] byte[] output,
                                                 [Out] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_StartCheckEvent(BravikSession session, [In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_CheckEvent(BravikSession session, [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_EncryptBuffer(BravikSession session, [In] byte[] input,
                                                        [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_StartRemoveCard(BravikSession session,
                                                          [In] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_RemoveCard(BravikSession session, [Out] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_GetDUKPT(BravikSession session, [In] byte[] input,
                                                   [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_StartGenericCmd(BravikSession session, [In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_GenericCmd(BravikSession session, [Out] byte[] output,
                                                     [Out] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_DefineWKPAN(BravikSession session, [In] byte[] input,
                                                      [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_StartChipDirect(BravikSession session, [In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_ChipDirect(BravikSession session, [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_StartCheckEventV108(BravikSession session,
                                                              [In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_StartGetCard(BravikSession session, [In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_GetCard(BravikSession session, [Out] byte[] output,
                                                  [Out] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_ResumeGetCard(BravikSession session);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_StartGoOnChip(BravikSession session, [In] byte[] input1,
                                                        [In] byte[] input2, [In] byte[] input3);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_GoOnChip(BravikSession session, [Out] byte[] output,
                                                   [Out] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_FinishChip(BravikSession session, [In] byte[] input1,
                                                     [In] byte[] input2, [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_ChangeParameter(BravikSession session, [In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_TableLoadInit(BravikSession session, [In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_TableLoadRec(BravikSession session, [In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_TableLoadEnd(BravikSession session);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_GetTimeStamp(BravikSession session, [In] byte[] input,
                                                       [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_SetDebugFunc(BravikSession session,
                                                       SessionDebugFuncCdecl callback,
                                                       IntPtr context);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_SendPropCmd(BravikSession session, [In] byte[] code,
                                                      [In] byte[] data, [Out] byte[] output);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_KeyLoad(BravikSession session, [In] byte[] input);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_AbecsStartCmd(BravikSession session, [In] byte[] code);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_AbecsSetParam(BravikSession session, int identifier,
                                                        uint length, [In] byte[] value);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_AbecsExecNBlk(BravikSession session);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_AbecsStartExec(BravikSession session);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_AbecsFinishExec(BravikSession session,
                                                          [Out] byte[] message);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_AbecsLookResp(BravikSession session, int position,
                                                        int maxLength, out int identifier,
                                                        out int length, [Out] byte[] value);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            internal static extern int BV_AbecsGetResp(BravikSession session, int identifier,
                                                       int maxLength, out int length,
                                                       [Out] byte[] value);
            [DllImport(LinuxLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true, EntryPoint = "BV_Free")]
            internal static extern int ReleaseSession(IntPtr session);
        }
    }

    /// <summary>
    /// A session of the library (BV_Create). Releasing it, by Dispose or by the collector,
    /// frees the session (BV_Free): an open one is closed first.
    /// </summary>
    public sealed class BravikSession : SafeHandle
    {
        private BravikSession() : base(IntPtr.Zero, true)
        {
        }

        /// <summary>True for no session (a failed BV_Create).</summary>
        public override bool IsInvalid => handle == IntPtr.Zero;

        /// <summary>
        /// The debug function BV_SetDebugFunc gave the library, kept alive as long as the
        /// session.
        /// </summary>
        internal Delegate Callback { get; set; }

        protected override bool ReleaseHandle() => BravikNative.ReleaseSession(handle) == BravikNative.PP_OK;
    }

    /// <summary>
    /// How a card was read: the first two characters of PP_GetCard's answer.
    /// </summary>
    public enum CardType
    {
        /// <summary>magnetic stripe</summary>
        MagneticStripe = 0,
        /// <summary>chip</summary>
        Chip = 3,
        /// <summary>contactless card read as a magnetic stripe</summary>
        ContactlessMagneticStripe = 5,
        /// <summary>contactless chip</summary>
        ContactlessChip = 6,
    }

    /// <summary>The rules every binding follows alike.</summary>
    internal static class BravikRules
    {
        /// <summary>
        /// The ABECS 2 commands that wait for the person: Execute polls them.
        /// </summary>
        internal static readonly string[] WaitingCommands = { "CEX", "GCD", "GCX", "GOX", "GTK", "MNU" };
        /// <summary>
        /// The hexadecimal digits a working key may have (16: single DES, zeros follow).
        /// </summary>
        internal static readonly int[] WorkingKeyDigits = { 16, 32 };
        /// <summary>
        /// A PAN in a card's text: the digits shown first and last, and the mask.
        /// </summary>
        internal const int PanFirst = 6;
        internal const int PanLast = 4;
        internal const char PanMask = '*';
        /// <summary>
        /// Display texts: each character of FoldedFrom becomes the character of FoldedTo at its
        /// place.
        /// </summary>
        internal const string FoldedFrom =
            "\u00A0\u00AA\u00B2\u00B3\u00B9\u00BA\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5" +
            "\u00C7\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF\u00D1\u00D2\u00D3" +
            "\u00D4\u00D5\u00D6\u00D9\u00DA\u00DB\u00DC\u00DD\u00E0\u00E1\u00E2\u00E3" +
            "\u00E4\u00E5\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE\u00EF\u00F1" +
            "\u00F2\u00F3\u00F4\u00F5\u00F6\u00F9\u00FA\u00FB\u00FC\u00FD\u00FF\u0100" +
            "\u0101\u0102\u0103\u0104\u0105\u0106\u0107\u0108\u0109\u010A\u010B\u010C" +
            "\u010D\u010E\u010F\u0112\u0113\u0114\u0115\u0116\u0117\u0118\u0119\u011A" +
            "\u011B\u011C\u011D\u011E\u011F\u0120\u0121\u0122\u0123\u0124\u0125\u0128" +
            "\u0129\u012A\u012B\u012C\u012D\u012E\u012F\u0130\u0134\u0135\u0136\u0137" +
            "\u0139\u013A\u013B\u013C\u013D\u013E\u0143\u0144\u0145\u0146\u0147\u0148" +
            "\u014C\u014D\u014E\u014F\u0150\u0151\u0154\u0155\u0156\u0157\u0158\u0159" +
            "\u015A\u015B\u015C\u015D\u015E\u015F\u0160\u0161\u0162\u0163\u0164\u0165" +
            "\u0168\u0169\u016A\u016B\u016C\u016D\u016E\u016F\u0170\u0171\u0172\u0173" +
            "\u0174\u0175\u0176\u0177\u0178\u0179\u017A\u017B\u017C\u017D\u017E\u017F";
        internal const string FoldedTo = " a231oAAAAAACEEEEIIIINOOOOOUUUUYaaaaaaceeeeiiiinooooouuuuyyAaAaAaCcCcCcCcDdEeEeEeEeEeGgGgGgGgHhIiIiIiIiIJjKkLlLlLlNnNnNnOoOoOoRrRrRrSsSsSsSsTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
        /// <summary>
        /// Display texts: the marks left out, as first and last code points.
        /// </summary>
        internal static readonly int[] DroppedMarks = { 768, 879 };
    }

    /// <summary>The most each output of the library holds, in bytes.</summary>
    public static class BravikSizes
    {
        public const int PP_OpenSec_output = 1;
        public const int PP_GetInfo_output = 240;
        public const int PP_GetPIN_output = 36;
        public const int PP_GetPIN_message = 32;
        public const int PP_CheckEvent_output = 999;
        public const int PP_EncryptBuffer_output = 16;
        public const int PP_RemoveCard_message = 32;
        public const int PP_GetDUKPT_output = 20;
        public const int PP_GenericCmd_output = 999;
        public const int PP_GenericCmd_message = 32;
        public const int PP_DefineWKPAN_output = 256;
        public const int PP_ChipDirect_output = 999;
        public const int PP_GetCard_output = 999;
        public const int PP_GetCard_message = 32;
        public const int PP_GoOnChip_output = 999;
        public const int PP_GoOnChip_message = 32;
        public const int PP_FinishChip_output = 999;
        public const int PP_GetTimeStamp_output = 10;
        public const int PP_SendPropCmd_output = 1000;
        public const int PP_AbecsFinishExec_message = 32;
        public const int PP_AbecsLookResp_value = 995;
        public const int PP_AbecsGetResp_value = 995;
    }

    /// <summary>The most each text of variable width may hold, in bytes.</summary>
    public static class BravikLimits
    {
        public const int PP_OpenSec_keyText = 999;
        public const int PP_OpenSec_privateExponent = 512;
        public const int PP_DisplayEx_input = 999;
        public const int PP_StartGetPIN_input = 381;
        public const int PP_StartGenericCmd_input = 999;
        public const int PP_DefineWKPAN_input = 264;
        public const int PP_StartChipDirect_input = 999;
        public const int PP_StartGetCard_input = 999;
        public const int PP_StartGoOnChip_input1 = 999;
        public const int PP_StartGoOnChip_input2 = 999;
        public const int PP_StartGoOnChip_input3 = 999;
        public const int PP_FinishChip_input1 = 999;
        public const int PP_FinishChip_input2 = 999;
        public const int PP_ChangeParameter_input = 999;
        public const int PP_TableLoadRec_input = 999;
        public const int PP_SendPropCmd_data = 999;
    }

    /// <summary>What the PIN pad's display shows.</summary>
    internal static class BravikDisplay
    {
        internal const int Lines = 2;
        internal const int Columns = 16;
        internal const char FirstChar = (char)32;
        internal const char LastChar = (char)126;
        internal const char LineBreak = (char)13;
    }

    internal static class BravikTables
    {
        /// <summary>The library's own codes.</summary>
        internal static readonly CodeInfo[] Codes =
        {
            new CodeInfo(0, "PP_OK", "success"),
            new CodeInfo(1, "PP_PROCESSING", "poll: no response yet; the command is still pending"),
            new CodeInfo(2, "PP_NOTIFY",
                         "poll: a notification was copied; the command is still pending"),
            new CodeInfo(10, "PP_ERR_INVCALL",
                         "call not valid now (a command is pending, or none to poll)"),
            new CodeInfo(11, "PP_ERR_INVPARM", "invalid parameter from the caller"),
            new CodeInfo(14, "PP_ERR_ALREADYOPEN", "the session is already open"),
            new CodeInfo(15, "PP_ERR_NOTOPEN", "the session is not open"),
            new CodeInfo(16, "PP_ERR_OVERFLOW", "the command or a value does not fit"),
            new CodeInfo(17, "PP_ERR_BUSY",
                         "another thread is in a call on this session; nothing was sent"),
            new CodeInfo(30, "PP_ERR_PORTOPEN", "the port could not be opened"),
            new CodeInfo(31, "PP_ERR_COMM", "communication failure"),
            new CodeInfo(33, "PP_ERR_RESPONSE", "bad response from the PIN pad"),
            new CodeInfo(34, "PP_ERR_TIMEOUT", "no response began within the wait"),
            new CodeInfo(35, "PP_ERR_NOPARAM", "the generic response holds no such parameter"),
            new CodeInfo(36, "PP_ERR_SESSION",
                         "not a session: null, freed, or not made by BV_Create"),
            new CodeInfo(37, "PP_ERR_CLOSED",
                         "the call was cut short by a close from another thread"),
            new CodeInfo(1000, "PP_ERR_PINPAD_BASE", "+ status: the PIN pad answered \"ERR\""),
        };
        /// <summary>The PIN pad's statuses.</summary>
        internal static readonly CodeInfo[] Statuses =
        {
            new CodeInfo(0, "OK", "success"),
            new CodeInfo(3, "NOSEC", "an enciphered packet came while no secure session is open"),
            new CodeInfo(4, "F1", "the function key F1 was pressed"),
            new CodeInfo(5, "F2", "the function key F2 was pressed"),
            new CodeInfo(6, "F3", "the function key F3 was pressed"),
            new CodeInfo(7, "F4", "the function key F4 was pressed"),
            new CodeInfo(8, "BACKSP", "the backspace key (CLEAR) was pressed"),
            new CodeInfo(9, "ERRPKTSEC",
                         "error in a secure packet: it does not decipher, or was not enciphered"),
            new CodeInfo(10, "INVCALL", "command out of order: an earlier step is missing"),
            new CodeInfo(11, "INVPARM", "invalid parameter"),
            new CodeInfo(12, "TIMEOUT", "the person did not act in time"),
            new CodeInfo(13, "CANCEL", "the person pressed CANCEL"),
            new CodeInfo(19, "MANDAT", "a mandatory parameter is missing"),
            new CodeInfo(20, "TABVERDIF", "the tables differ from the version given (out of date)"),
            new CodeInfo(21, "TABERR", "table error: the tables cannot be stored"),
            new CodeInfo(40, "INTERR", "PIN pad internal error"),
            new CodeInfo(41, "MCDATAERR", "magnetic stripe read error"),
            new CodeInfo(42, "ERRKEY", "no key in the slot"),
            new CodeInfo(43, "NOCARD", "no chip card in the reader"),
            new CodeInfo(44, "PINBUSY",
                         "the PIN pad cannot take a PIN now (the limit of captures was reached)"),
            new CodeInfo(45, "RSPOVRFL", "the answer would exceed its maximum size"),
            new CodeInfo(46, "ERRCRYPT", "cryptographic error"),
            new CodeInfo(51, "NOSAM", "no SAM in the slot"),
            new CodeInfo(60, "DUMBCARD", "the chip card is mute"),
            new CodeInfo(61, "ERRCARD", "chip card communication error"),
            new CodeInfo(67, "CARDINVALIDAT", "the card is invalidated"),
            new CodeInfo(68, "CARDPROBLEMS", "the card has problems"),
            new CodeInfo(69, "CARDINVDATA", "the card holds invalid data"),
            new CodeInfo(70, "CARDAPPNAV", "no application of the card is available"),
            new CodeInfo(71, "CARDAPPNAUT", "the card's application cannot be used"),
            new CodeInfo(76, "ERRFALLBACK",
                         "chip card error that allows a fallback to the magnetic stripe"),
            new CodeInfo(77, "VALUEINV", "invalid amount"),
            new CodeInfo(78, "ERRMAXAID", "more candidate applications than the PIN pad takes"),
            new CodeInfo(79, "CARDBLOCKED", "card blocked"),
            new CodeInfo(80, "CTLSMULTIPLE", "more than one contactless card"),
            new CodeInfo(81, "CTLSCOMMERR", "contactless card communication error"),
            new CodeInfo(82, "CTLSINVALIDAT", "the contactless card is invalidated"),
            new CodeInfo(83, "CTLSPROBLEMS", "the contactless card has problems"),
            new CodeInfo(84, "CTLSAPPNAV", "no application of the contactless card is available"),
            new CodeInfo(85, "CTLSAPPNAUT", "the contactless card's application cannot be used"),
            new CodeInfo(86, "CTLSEXTCVM",
                         "the cardholder verifies on an own device (a phone), then taps again"),
            new CodeInfo(87, "CTLSIFCHG",
                         "the card must be read through another interface (chip or stripe)"),
            new CodeInfo(100, "MFERRFATAL", "Mifare card: fatal error"),
            new CodeInfo(101, "MFNAUTH", "Mifare card: block not authenticated"),
            new CodeInfo(102, "MFERRTYPE", "Mifare card: wrong card or block type"),
        };
        /// <summary>The key codes of PP_GetKey and of key events.</summary>
        internal static readonly CodeInfo[] Keys =
        {
            new CodeInfo(0, "ENTER", "the ENTER key"),
            new CodeInfo(4, "F1", "the F1 key"),
            new CodeInfo(5, "F2", "the F2 key"),
            new CodeInfo(6, "F3", "the F3 key"),
            new CodeInfo(7, "F4", "the F4 key"),
            new CodeInfo(8, "CLEAR", "the CLEAR key"),
            new CodeInfo(13, "CANCEL", "the CANCEL key"),
        };
        /// <summary>The events of PP_CheckEvent: the answer's leading characters.</summary>
        internal static readonly EventInfo[] CheckEventCodes =
        {
            new EventInfo("0", "KEY", "a key, its code (2 digits) follows", 2, null),
            new EventInfo("1", "MAGNETIC", "a magnetic card swiped, its tracks follow", 225,
                          BravikLayouts.CheckEventMagnetic),
            new EventInfo("20", "CHIP_ABSENT", "chip card absent or removed", 0, null),
            new EventInfo("21", "CHIP_PRESENT", "chip card present or inserted", 0, null),
            new EventInfo("30", "CONTACTLESS_NONE", "no contactless card within 2 minutes", 0,
                          null),
            new EventInfo("31", "CONTACTLESS_DETECTED", "contactless card detected", 0, null),
        };
        /// <summary>The events of the ABECS 2 command CEX.</summary>
        internal static readonly EventInfo[] AbecsEventCodes =
        {
            new EventInfo("00", "KEY_ENTER", "the ENTER key", 0, null),
            new EventInfo("04", "KEY_F1", "the F1 key", 0, null),
            new EventInfo("05", "KEY_F2", "the F2 key", 0, null),
            new EventInfo("06", "KEY_F3", "the F3 key", 0, null),
            new EventInfo("07", "KEY_F4", "the F4 key", 0, null),
            new EventInfo("08", "KEY_CLEAR", "the CLEAR key", 0, null),
            new EventInfo("13", "KEY_CANCEL", "the CANCEL key", 0, null),
            new EventInfo("90", "MAGNETIC", "magnetic card swiped (no track data when unreadable)",
                          0, null),
            new EventInfo("91", "CHIP_ABSENT", "chip card removed or absent", 0, null),
            new EventInfo("92", "CHIP_PRESENT", "chip card inserted or present", 0, null),
            new EventInfo("93", "CONTACTLESS_NONE", "no contactless card within 2 minutes", 0,
                          null),
            new EventInfo("94", "CONTACTLESS_DETECTED", "contactless card detected", 0, null),
        };
    }

    /// <summary>The layouts of the library's texts and outputs.</summary>
    internal static class BravikLayouts
    {
        internal static readonly LayoutPart[] OpenSecKey =
        {
            LayoutPart.Fixed("mode", 1),
            LayoutPart.Count("modulus_length", 3, false),
            LayoutPart.Data("modulus", "modulus_length", 2),
            LayoutPart.Count("exponent_length", 1, false),
            LayoutPart.Data("exponent", "exponent_length", 2),
        };
        internal static readonly LayoutPart[] OpenSecPrivateExponent =
        {
            LayoutPart.Data("private_exponent", "open_sec_key.modulus_length", 2),
        };
        internal static readonly LayoutPart[] OpenSecOutput =
        {
            LayoutPart.Fixed("secure", 1),
        };
        internal static readonly LayoutPart[] GetInfoDevice =
        {
            LayoutPart.Fixed("manufacturer", 20),
            LayoutPart.Fixed("model", 20),
            LayoutPart.Fixed("firmware_version", 20),
            LayoutPart.Fixed("abecs_version", 4),
            LayoutPart.Fixed("application_version", 16),
            LayoutPart.Fixed("serial_number", 20),
        };
        internal static readonly LayoutPart[] GetInfoNetwork =
        {
            LayoutPart.Fixed("network_name", 20),
            LayoutPart.Fixed("application_version", 13),
            LayoutPart.Fixed("proprietary_information", 7),
            LayoutPart.Count("sam_count", 2, false),
            LayoutPart.Data("sams", "sam_count", 2),
        };
        internal static readonly LayoutPart[] DisplayEx =
        {
            LayoutPart.Count("text_length", 3, false),
            LayoutPart.Data("text", "text_length", 1),
        };
        internal static readonly LayoutPart[] EncryptBuffer =
        {
            LayoutPart.Fixed("method", 1),
            LayoutPart.Fixed("master_key_index", 2),
            LayoutPart.Fixed("working_key", 32),
            LayoutPart.Fixed("data", 16),
        };
        internal static readonly LayoutPart[] GetDukpt =
        {
            LayoutPart.Fixed("method", 1),
            LayoutPart.Fixed("key_index", 2),
        };
        internal static readonly LayoutPart[] DefineWkpan =
        {
            LayoutPart.Fixed("mode", 1),
            LayoutPart.Rest("data"),
        };
        internal static readonly LayoutPart[] ChangeParameter =
        {
            LayoutPart.Count("count", 2, false),
            LayoutPart.Data("data", "count", 2),
        };
        internal static readonly LayoutPart[] FinishChip1 =
        {
            LayoutPart.Fixed("lead", 4),
            LayoutPart.Count("a", 3, false),
            LayoutPart.Data("data_a", "a", 2),
            LayoutPart.Count("b", 3, false),
            LayoutPart.Data("data_b", "b", 1),
        };
        internal static readonly LayoutPart[] FinishChip2 =
        {
            LayoutPart.Count("c", 3, false),
            LayoutPart.Data("data_c", "c", 2),
        };
        internal static readonly LayoutPart[] FinishChip =
        {
            LayoutPart.Fixed("decision", 1),
            LayoutPart.Count("a", 3, false),
            LayoutPart.Data("data_a", "a", 2),
            LayoutPart.Count("k", 2, false),
            LayoutPart.Data("data_k", "k", 2),
            LayoutPart.Count("d", 3, false),
            LayoutPart.Data("data_d", "d", 1),
        };
        internal static readonly LayoutPart[] TableLoadInit =
        {
            LayoutPart.Fixed("acquirer", 2),
            LayoutPart.Fixed("table_version", 10),
        };
        internal static readonly LayoutPart[] TableLoadRec =
        {
            LayoutPart.Count("record_count", 2, false),
            LayoutPart.Repeat("records", "record_count",
                              LayoutPart.Count("record_length", 3, true),
                              LayoutPart.Data("record", "record_length", 1)),
        };
        internal static readonly LayoutPart[] StartGetPin =
        {
            LayoutPart.Fixed("method", 1),
            LayoutPart.Fixed("master_key_index", 2),
            LayoutPart.Fixed("working_key", 32),
            LayoutPart.Fixed("pan_length", 2),
            LayoutPart.Fixed("pan", 19),
            LayoutPart.Count("entry_count", 1, false),
            LayoutPart.Repeat("entries", "entry_count", LayoutPart.Fixed("min_digits", 2),
                              LayoutPart.Fixed("max_digits", 2), LayoutPart.Fixed("message", 32)),
        };
        internal static readonly LayoutPart[] GetPin =
        {
            LayoutPart.Fixed("pin_block", 16),
            LayoutPart.Fixed("ksn", 20),
        };
        internal static readonly LayoutPart[] StartCheckEvent =
        {
            LayoutPart.Fixed("keys", 1),
            LayoutPart.Fixed("magnetic", 1),
            LayoutPart.Fixed("chip", 1),
        };
        internal static readonly LayoutPart[] StartCheckEventV108 =
        {
            LayoutPart.Fixed("keys", 1),
            LayoutPart.Fixed("magnetic", 1),
            LayoutPart.Fixed("chip", 1),
            LayoutPart.Fixed("contactless", 1),
        };
        internal static readonly LayoutPart[] CheckEventMagnetic =
        {
            LayoutPart.Fixed("track1_length", 2),
            LayoutPart.Fixed("track1", 76),
            LayoutPart.Fixed("track2_length", 2),
            LayoutPart.Fixed("track2", 37),
            LayoutPart.Fixed("track3_length", 3),
            LayoutPart.Fixed("track3", 104),
        };
        internal static readonly LayoutPart[] StartGetCard =
        {
            LayoutPart.Fixed("acquirer", 2),
            LayoutPart.Fixed("application_type", 2),
            LayoutPart.Fixed("amount", 12),
            LayoutPart.Fixed("date", 6),
            LayoutPart.Fixed("time", 6),
            LayoutPart.Fixed("table_version", 10),
            LayoutPart.Count("entry_count", 2, false),
            LayoutPart.Repeat("entries", "entry_count", LayoutPart.Fixed("entry", 4)),
            LayoutPart.Fixed("contactless", 1),
        };
        internal static readonly LayoutPart[] GetCard =
        {
            LayoutPart.Fixed("card_type", 2),
            LayoutPart.Fixed("last_chip_read_status", 1),
            LayoutPart.Fixed("application_type", 2),
            LayoutPart.Fixed("acquirer", 2),
            LayoutPart.Fixed("record_index", 2),
            LayoutPart.Fixed("track1_length", 2),
            LayoutPart.Fixed("track1", 76),
            LayoutPart.Fixed("track2_length", 2),
            LayoutPart.Fixed("track2", 37),
            LayoutPart.Fixed("track3_length", 3),
            LayoutPart.Fixed("track3", 104),
            LayoutPart.Fixed("pan_length", 2),
            LayoutPart.Fixed("pan", 19),
            LayoutPart.Fixed("pan_sequence_number", 2),
            LayoutPart.Fixed("application_label", 16),
            LayoutPart.Fixed("service_code", 3),
            LayoutPart.Fixed("cardholder_name", 26),
            LayoutPart.Fixed("expiry", 6),
            LayoutPart.Fixed("external_number_length", 2),
            LayoutPart.Fixed("external_number", 19),
            LayoutPart.Fixed("balance", 8),
            LayoutPart.Fixed("country_code", 3),
            LayoutPart.Count("acquirer_data_length", 3, false),
            LayoutPart.Data("acquirer_data", "acquirer_data_length", 1),
        };
        internal static readonly LayoutPart[] StartGoOnChip1 =
        {
            LayoutPart.Fixed("head", 83),
            LayoutPart.Count("a", 3, false),
            LayoutPart.Data("data_a", "a", 1),
        };
        internal static readonly LayoutPart[] StartGoOnChip2 =
        {
            LayoutPart.Count("b", 3, false),
            LayoutPart.Data("data_b", "b", 2),
        };
        internal static readonly LayoutPart[] StartGoOnChip3 =
        {
            LayoutPart.Count("c", 3, false),
            LayoutPart.Data("data_c", "c", 2),
        };
        internal static readonly LayoutPart[] GoOnChip =
        {
            LayoutPart.Fixed("head", 42),
            LayoutPart.Count("c", 3, false),
            LayoutPart.Data("data_c", "c", 2),
            LayoutPart.Count("d", 3, false),
            LayoutPart.Data("data_d", "d", 1),
        };
        internal static readonly LayoutPart[] StartGenericCmd =
        {
            LayoutPart.Fixed("lead", 2),
            LayoutPart.Count("data_length", 3, false),
            LayoutPart.Data("data", "data_length", 1),
        };
        internal static readonly LayoutPart[] GenericCmd =
        {
            LayoutPart.Count("data_length", 3, false),
            LayoutPart.Data("data", "data_length", 1),
        };
        internal static readonly LayoutPart[] StartChipDirect =
        {
            LayoutPart.Fixed("lead", 1),
            LayoutPart.Fixed("operation", 1),
            LayoutPart.Count("data_length", 3, false),
            LayoutPart.Data("data", "data_length", 2),
        };
        internal static readonly LayoutPart[] ChipDirect =
        {
            LayoutPart.Count("data_length", 3, false),
            LayoutPart.Data("data", "data_length", 2),
        };
        internal static readonly LayoutPart[] AbecsRecord =
        {
            LayoutPart.Fixed("identifier", 2),
            LayoutPart.Fixed("length", 2),
            LayoutPart.Rest("value"),
        };
    }
}
