// SPDX-License-Identifier: MIT
// Generated from bindings/bravik_api.json by `python3 -m bindings.generate --write`: do not edit.
package br.com.bravik;

import com.sun.jna.Callback;
import com.sun.jna.Function;
import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.Platform;
import com.sun.jna.Pointer;
import com.sun.jna.ptr.IntByReference;
import com.sun.jna.ptr.PointerByReference;
import com.sun.jna.win32.StdCallLibrary;
import java.util.Collections;
import java.util.HashMap;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;

/**
 * The C interface of the BRAVIK library, declared exactly from its description: every
 * function with its arguments, and the library's codes, the PIN pad's statuses, keys,
 * events, field layouts and the rules every binding follows.
 */
public final class BravikNative {
    private BravikNative() {
    }

    /** The version of the description, which is the library's. */
    public static final String VERSION = "1.2.0";
    /** The library's file on Linux. */
    public static final String LIBRARY_LINUX = "libbravik.so.1";
    /** The library's file on Windows (32-bit processes). */
    public static final String LIBRARY_WINDOWS = "BRAVIK.DLL";
    /** The pause between two polls of a wait, in milliseconds. */
    public static final int POLL_PAUSE_MS = 20;
    public static final int DISPLAY_LINES = 2;
    public static final int DISPLAY_COLUMNS = 16;
    public static final int DISPLAY_FIRST_CHAR = 32;
    public static final int DISPLAY_LAST_CHAR = 126;
    /** The PIN pad's line break in a text of display controls. */
    public static final int DISPLAY_LINE_BREAK = 13;

    /** The library's own return codes. */
    public static final class Code {
        private Code() {
        }

        /** success */
        public static final int PP_OK = 0;

        /** poll: no response yet; the command is still pending */
        public static final int PP_PROCESSING = 1;

        /** poll: a notification was copied; the command is still pending */
        public static final int PP_NOTIFY = 2;

        /** call not valid now (a command is pending, or none to poll) */
        public static final int PP_ERR_INVCALL = 10;

        /** invalid parameter from the caller */
        public static final int PP_ERR_INVPARM = 11;

        /** the session is already open */
        public static final int PP_ERR_ALREADYOPEN = 14;

        /** the session is not open */
        public static final int PP_ERR_NOTOPEN = 15;

        /** the command or a value does not fit */
        public static final int PP_ERR_OVERFLOW = 16;

        /** another thread is in a call on this session; nothing was sent */
        public static final int PP_ERR_BUSY = 17;

        /** the port could not be opened */
        public static final int PP_ERR_PORTOPEN = 30;

        /** communication failure */
        public static final int PP_ERR_COMM = 31;

        /** bad response from the PIN pad */
        public static final int PP_ERR_RESPONSE = 33;

        /** no response began within the wait */
        public static final int PP_ERR_TIMEOUT = 34;

        /** the generic response holds no such parameter */
        public static final int PP_ERR_NOPARAM = 35;

        /** not a session: null, freed, or not made by BV_Create */
        public static final int PP_ERR_SESSION = 36;

        /** the call was cut short by a close from another thread */
        public static final int PP_ERR_CLOSED = 37;

        /** + status: the PIN pad answered "ERR" */
        public static final int PP_ERR_PINPAD_BASE = 1000;
    }

    static final Described[] CODES = table(
            new Described(0, "PP_OK", "success"),
            new Described(1, "PP_PROCESSING",
                    "poll: no response yet; the command is still pending"),
            new Described(2, "PP_NOTIFY",
                    "poll: a notification was copied; the command is still pending"),
            new Described(10, "PP_ERR_INVCALL",
                    "call not valid now (a command is pending, or none to poll)"),
            new Described(11, "PP_ERR_INVPARM", "invalid parameter from the caller"),
            new Described(14, "PP_ERR_ALREADYOPEN", "the session is already open"),
            new Described(15, "PP_ERR_NOTOPEN", "the session is not open"),
            new Described(16, "PP_ERR_OVERFLOW", "the command or a value does not fit"),
            new Described(17, "PP_ERR_BUSY",
                    "another thread is in a call on this session; nothing was sent"),
            new Described(30, "PP_ERR_PORTOPEN", "the port could not be opened"),
            new Described(31, "PP_ERR_COMM", "communication failure"),
            new Described(33, "PP_ERR_RESPONSE", "bad response from the PIN pad"),
            new Described(34, "PP_ERR_TIMEOUT", "no response began within the wait"),
            new Described(35, "PP_ERR_NOPARAM", "the generic response holds no such parameter"),
            new Described(36, "PP_ERR_SESSION",
                    "not a session: null, freed, or not made by BV_Create"),
            new Described(37, "PP_ERR_CLOSED",
                    "the call was cut short by a close from another thread"),
            new Described(1000, "PP_ERR_PINPAD_BASE", "+ status: the PIN pad answered \"ERR\""));
    static final Map<Integer, Described> CODES_BY_VALUE = byValue(CODES);

    /** The PIN pad's statuses. */
    public static final class Status {
        private Status() {
        }

        /** success */
        public static final int OK = 0;

        /** an enciphered packet came while no secure session is open */
        public static final int NOSEC = 3;

        /** the function key F1 was pressed */
        public static final int F1 = 4;

        /** the function key F2 was pressed */
        public static final int F2 = 5;

        /** the function key F3 was pressed */
        public static final int F3 = 6;

        /** the function key F4 was pressed */
        public static final int F4 = 7;

        /** the backspace key (CLEAR) was pressed */
        public static final int BACKSP = 8;

        /** error in a secure packet: it does not decipher, or was not enciphered */
        public static final int ERRPKTSEC = 9;

        /** command out of order: an earlier step is missing */
        public static final int INVCALL = 10;

        /** invalid parameter */
        public static final int INVPARM = 11;

        /** the person did not act in time */
        public static final int TIMEOUT = 12;

        /** the person pressed CANCEL */
        public static final int CANCEL = 13;

        /** a mandatory parameter is missing */
        public static final int MANDAT = 19;

        /** the tables differ from the version given (out of date) */
        public static final int TABVERDIF = 20;

        /** table error: the tables cannot be stored */
        public static final int TABERR = 21;

        /** PIN pad internal error */
        public static final int INTERR = 40;

        /** magnetic stripe read error */
        public static final int MCDATAERR = 41;

        /** no key in the slot */
        public static final int ERRKEY = 42;

        /** no chip card in the reader */
        public static final int NOCARD = 43;

        /** the PIN pad cannot take a PIN now (the limit of captures was reached) */
        public static final int PINBUSY = 44;

        /** the answer would exceed its maximum size */
        public static final int RSPOVRFL = 45;

        /** cryptographic error */
        public static final int ERRCRYPT = 46;

        /** no SAM in the slot */
        public static final int NOSAM = 51;

        /** the chip card is mute */
        public static final int DUMBCARD = 60;

        /** chip card communication error */
        public static final int ERRCARD = 61;

        /** the card is invalidated */
        public static final int CARDINVALIDAT = 67;

        /** the card has problems */
        public static final int CARDPROBLEMS = 68;

        /** the card holds invalid data */
        public static final int CARDINVDATA = 69;

        /** no application of the card is available */
        public static final int CARDAPPNAV = 70;

        /** the card's application cannot be used */
        public static final int CARDAPPNAUT = 71;

        /** chip card error that allows a fallback to the magnetic stripe */
        public static final int ERRFALLBACK = 76;

        /** invalid amount */
        public static final int VALUEINV = 77;

        /** more candidate applications than the PIN pad takes */
        public static final int ERRMAXAID = 78;

        /** card blocked */
        public static final int CARDBLOCKED = 79;

        /** more than one contactless card */
        public static final int CTLSMULTIPLE = 80;

        /** contactless card communication error */
        public static final int CTLSCOMMERR = 81;

        /** the contactless card is invalidated */
        public static final int CTLSINVALIDAT = 82;

        /** the contactless card has problems */
        public static final int CTLSPROBLEMS = 83;

        /** no application of the contactless card is available */
        public static final int CTLSAPPNAV = 84;

        /** the contactless card's application cannot be used */
        public static final int CTLSAPPNAUT = 85;

        /** the cardholder verifies on an own device (a phone), then taps again */
        public static final int CTLSEXTCVM = 86;

        /** the card must be read through another interface (chip or stripe) */
        public static final int CTLSIFCHG = 87;

        /** Mifare card: fatal error */
        public static final int MFERRFATAL = 100;

        /** Mifare card: block not authenticated */
        public static final int MFNAUTH = 101;

        /** Mifare card: wrong card or block type */
        public static final int MFERRTYPE = 102;
    }

    static final Described[] STATUSES = table(
            new Described(0, "OK", "success"),
            new Described(3, "NOSEC", "an enciphered packet came while no secure session is open"),
            new Described(4, "F1", "the function key F1 was pressed"),
            new Described(5, "F2", "the function key F2 was pressed"),
            new Described(6, "F3", "the function key F3 was pressed"),
            new Described(7, "F4", "the function key F4 was pressed"),
            new Described(8, "BACKSP", "the backspace key (CLEAR) was pressed"),
            new Described(9, "ERRPKTSEC",
                    "error in a secure packet: it does not decipher, or was not enciphered"),
            new Described(10, "INVCALL", "command out of order: an earlier step is missing"),
            new Described(11, "INVPARM", "invalid parameter"),
            new Described(12, "TIMEOUT", "the person did not act in time"),
            new Described(13, "CANCEL", "the person pressed CANCEL"),
            new Described(19, "MANDAT", "a mandatory parameter is missing"),
            new Described(20, "TABVERDIF",
                    "the tables differ from the version given (out of date)"),
            new Described(21, "TABERR", "table error: the tables cannot be stored"),
            new Described(40, "INTERR", "PIN pad internal error"),
            new Described(41, "MCDATAERR", "magnetic stripe read error"),
            new Described(42, "ERRKEY", "no key in the slot"),
            new Described(43, "NOCARD", "no chip card in the reader"),
            new Described(44, "PINBUSY",
                    "the PIN pad cannot take a PIN now (the limit of captures was reached)"),
            new Described(45, "RSPOVRFL", "the answer would exceed its maximum size"),
            new Described(46, "ERRCRYPT", "cryptographic error"),
            new Described(51, "NOSAM", "no SAM in the slot"),
            new Described(60, "DUMBCARD", "the chip card is mute"),
            new Described(61, "ERRCARD", "chip card communication error"),
            new Described(67, "CARDINVALIDAT", "the card is invalidated"),
            new Described(68, "CARDPROBLEMS", "the card has problems"),
            new Described(69, "CARDINVDATA", "the card holds invalid data"),
            new Described(70, "CARDAPPNAV", "no application of the card is available"),
            new Described(71, "CARDAPPNAUT", "the card's application cannot be used"),
            new Described(76, "ERRFALLBACK",
                    "chip card error that allows a fallback to the magnetic stripe"),
            new Described(77, "VALUEINV", "invalid amount"),
            new Described(78, "ERRMAXAID", "more candidate applications than the PIN pad takes"),
            new Described(79, "CARDBLOCKED", "card blocked"),
            new Described(80, "CTLSMULTIPLE", "more than one contactless card"),
            new Described(81, "CTLSCOMMERR", "contactless card communication error"),
            new Described(82, "CTLSINVALIDAT", "the contactless card is invalidated"),
            new Described(83, "CTLSPROBLEMS", "the contactless card has problems"),
            new Described(84, "CTLSAPPNAV", "no application of the contactless card is available"),
            new Described(85, "CTLSAPPNAUT", "the contactless card's application cannot be used"),
            new Described(86, "CTLSEXTCVM",
                    "the cardholder verifies on an own device (a phone), then taps again"),
            new Described(87, "CTLSIFCHG",
                    "the card must be read through another interface (chip or stripe)"),
            new Described(100, "MFERRFATAL", "Mifare card: fatal error"),
            new Described(101, "MFNAUTH", "Mifare card: block not authenticated"),
            new Described(102, "MFERRTYPE", "Mifare card: wrong card or block type"));
    static final Map<Integer, Described> STATUSES_BY_VALUE = byValue(STATUSES);

    /** Key codes: a key read's result and a key event's two digits. */
    public enum Key {
        ENTER(0),
        F1(4),
        F2(5),
        F3(6),
        F4(7),
        CLEAR(8),
        CANCEL(13);

        /** The key's code. */
        public final int value;

        Key(int value) {
            this.value = value;
        }

        /** The member whose value is {@code value}, or null. */
        public static Key ofValue(int value) {
            for (Key member : values()) {
                if (member.value == value) {
                    return member;
                }
            }
            return null;
        }
    }

    /** How a card was read: the first two characters of the card read's answer. */
    public enum CardType {
        MAGNETIC_STRIPE("00", "magnetic stripe"),
        CHIP("03", "chip"),
        CONTACTLESS_MAGNETIC_STRIPE("05", "contactless card read as a magnetic stripe"),
        CONTACTLESS_CHIP("06", "contactless chip");

        /** The two characters of the answer. */
        public final String code;

        /** What the type means. */
        public final String meaning;

        CardType(String code, String meaning) {
            this.code = code;
            this.meaning = meaning;
        }

        /** The member whose code is {@code code}, or null. */
        public static CardType of(String code) {
            for (CardType member : values()) {
                if (member.code.equals(code)) {
                    return member;
                }
            }
            return null;
        }
    }

    /** The kinds of event an event wait reports. */
    public enum EventKind {
        KEY("0", "a key, its code (2 digits) follows"),
        MAGNETIC("1", "a magnetic card swiped, its tracks follow"),
        CHIP_ABSENT("20", "chip card absent or removed"),
        CHIP_PRESENT("21", "chip card present or inserted"),
        CONTACTLESS_NONE("30", "no contactless card within 2 minutes"),
        CONTACTLESS_DETECTED("31", "contactless card detected");

        /** The digits the event's answer begins with. */
        public final String code;

        /** What the event means. */
        public final String meaning;

        EventKind(String code, String meaning) {
            this.code = code;
            this.meaning = meaning;
        }

        /** The member whose code is {@code code}, or null. */
        public static EventKind of(String code) {
            for (EventKind member : values()) {
                if (member.code.equals(code)) {
                    return member;
                }
            }
            return null;
        }
    }

    /** The events of the ABECS 2 command CEX: {code, name, meaning}. */
    static final String[][] CEX_EVENTS = {
            {"00", "KEY_ENTER", "the ENTER key"},
            {"04", "KEY_F1", "the F1 key"},
            {"05", "KEY_F2", "the F2 key"},
            {"06", "KEY_F3", "the F3 key"},
            {"07", "KEY_F4", "the F4 key"},
            {"08", "KEY_CLEAR", "the CLEAR key"},
            {"13", "KEY_CANCEL", "the CANCEL key"},
            {"90", "MAGNETIC", "magnetic card swiped (no track data when unreadable)"},
            {"91", "CHIP_ABSENT", "chip card removed or absent"},
            {"92", "CHIP_PRESENT", "chip card inserted or present"},
            {"93", "CONTACTLESS_NONE", "no contactless card within 2 minutes"},
            {"94", "CONTACTLESS_DETECTED", "contactless card detected"},
    };

    /** Display texts: each character of FOLDED becomes the one at its place in PLAIN. */
    static final String FOLDED = "\u00a0\u00aa\u00b2\u00b3\u00b9\u00ba\u00c0\u00c1\u00c2\u00c3\u00c4"
            + "\u00c5\u00c7\u00c8\u00c9\u00ca\u00cb\u00cc\u00cd\u00ce\u00cf\u00d1"
            + "\u00d2\u00d3\u00d4\u00d5\u00d6\u00d9\u00da\u00db\u00dc\u00dd\u00e0"
            + "\u00e1\u00e2\u00e3\u00e4\u00e5\u00e7\u00e8\u00e9\u00ea\u00eb\u00ec"
            + "\u00ed\u00ee\u00ef\u00f1\u00f2\u00f3\u00f4\u00f5\u00f6\u00f9\u00fa"
            + "\u00fb\u00fc\u00fd\u00ff\u0100\u0101\u0102\u0103\u0104\u0105\u0106"
            + "\u0107\u0108\u0109\u010a\u010b\u010c\u010d\u010e\u010f\u0112\u0113"
            + "\u0114\u0115\u0116\u0117\u0118\u0119\u011a\u011b\u011c\u011d\u011e"
            + "\u011f\u0120\u0121\u0122\u0123\u0124\u0125\u0128\u0129\u012a\u012b"
            + "\u012c\u012d\u012e\u012f\u0130\u0134\u0135\u0136\u0137\u0139\u013a"
            + "\u013b\u013c\u013d\u013e\u0143\u0144\u0145\u0146\u0147\u0148\u014c"
            + "\u014d\u014e\u014f\u0150\u0151\u0154\u0155\u0156\u0157\u0158\u0159"
            + "\u015a\u015b\u015c\u015d\u015e\u015f\u0160\u0161\u0162\u0163\u0164"
            + "\u0165\u0168\u0169\u016a\u016b\u016c\u016d\u016e\u016f\u0170\u0171"
            + "\u0172\u0173\u0174\u0175\u0176\u0177\u0178\u0179\u017a\u017b\u017c"
            + "\u017d\u017e\u017f";
    static final String PLAIN = " a231oAAAAAACEEEEIIIINOOOOOUUUUYaaaaaaceeeeiiiinooooouuuuyyAaAaA"
            + "aCcCcCcCcDdEeEeEeEeEeGgGgGgGgHhIiIiIiIiIJjKkLlLlLlNnNnNnOoOoOoRr"
            + "RrRrSsSsSsSsTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
    /** Display texts: the (first, last) code points of the marks left out. */
    static final int[][] FOLDING_DROPPED = {{768, 879}};
    /** The ABECS 2 commands that wait for the person: execute polls them. */
    static final Set<String> WAITING_COMMANDS = Collections.unmodifiableSet(
            new TreeSet<>(java.util.Arrays.asList("CEX", "GCD", "GCX", "GOX", "GTK", "MNU")));
    /** A wait the host cancelled: its code, name and meaning. */
    public static final int CANCEL_CODE = -1;
    static final String CANCEL_NAME = "CANCELLED";
    static final String CANCEL_MEANING = "the host cancelled the wait; the PIN pad was told to stop";
    /** The hexadecimal digits a working key may have (16: single DES, zeros follow). */
    static final int[] WORKING_KEY_DIGITS = {16, 32};
    /** A PAN in a card's text: the first and last digits shown, the mask of the others. */
    static final int PAN_FIRST = 6;
    static final int PAN_LAST = 4;
    static final char PAN_MASK = '*';

    /**
     * The most bytes of every sized param: "PP_Function.param" to a text's width, a buffer's size
     * or a variable text's maximum.
     */
    static final Map<String, Integer> SIZES;
    /** The poll function of every start function. */
    static final Map<String, String> POLLS;
    /** The field layouts by name. */
    static final Map<String, Part[]> LAYOUTS;

    static {
        Map<String, Integer> sizes = new HashMap<>();
        sizes.put("PP_Open.port", 2);
        sizes.put("PP_Close.message", 32);
        sizes.put("PP_OpenFast.port", 2);
        sizes.put("PP_OpenSec.port", 2);
        sizes.put("PP_OpenSec.keyText", 999);
        sizes.put("PP_OpenSec.privateExponent", 512);
        sizes.put("PP_OpenSec.output", 1);
        sizes.put("PP_GetInfo.input", 2);
        sizes.put("PP_GetInfo.output", 240);
        sizes.put("PP_Display.text", 32);
        sizes.put("PP_DisplayEx.input", 999);
        sizes.put("PP_StartGetPIN.input", 381);
        sizes.put("PP_GetPIN.output", 36);
        sizes.put("PP_GetPIN.message", 32);
        sizes.put("PP_StartCheckEvent.input", 3);
        sizes.put("PP_CheckEvent.output", 999);
        sizes.put("PP_EncryptBuffer.input", 51);
        sizes.put("PP_EncryptBuffer.output", 16);
        sizes.put("PP_StartRemoveCard.message", 32);
        sizes.put("PP_RemoveCard.message", 32);
        sizes.put("PP_GetDUKPT.input", 3);
        sizes.put("PP_GetDUKPT.output", 20);
        sizes.put("PP_StartGenericCmd.input", 999);
        sizes.put("PP_GenericCmd.output", 999);
        sizes.put("PP_GenericCmd.message", 32);
        sizes.put("PP_DefineWKPAN.input", 264);
        sizes.put("PP_DefineWKPAN.output", 256);
        sizes.put("PP_StartChipDirect.input", 999);
        sizes.put("PP_ChipDirect.output", 999);
        sizes.put("PP_StartCheckEventV108.input", 4);
        sizes.put("PP_StartGetCard.input", 999);
        sizes.put("PP_GetCard.output", 999);
        sizes.put("PP_GetCard.message", 32);
        sizes.put("PP_StartGoOnChip.input1", 999);
        sizes.put("PP_StartGoOnChip.input2", 999);
        sizes.put("PP_StartGoOnChip.input3", 999);
        sizes.put("PP_GoOnChip.output", 999);
        sizes.put("PP_GoOnChip.message", 32);
        sizes.put("PP_FinishChip.input1", 999);
        sizes.put("PP_FinishChip.input2", 999);
        sizes.put("PP_FinishChip.output", 999);
        sizes.put("PP_ChangeParameter.input", 999);
        sizes.put("PP_TableLoadInit.input", 12);
        sizes.put("PP_TableLoadRec.input", 999);
        sizes.put("PP_GetTimeStamp.input", 2);
        sizes.put("PP_GetTimeStamp.output", 10);
        sizes.put("PP_SendPropCmd.code", 3);
        sizes.put("PP_SendPropCmd.data", 999);
        sizes.put("PP_SendPropCmd.output", 1000);
        sizes.put("PP_KeyLoad.input", 56);
        sizes.put("PP_AbecsStartCmd.code", 3);
        sizes.put("PP_AbecsSetParam.identifier", 65535);
        sizes.put("PP_AbecsSetParam.length", 995);
        sizes.put("PP_AbecsFinishExec.message", 32);
        sizes.put("PP_AbecsLookResp.value", 995);
        sizes.put("PP_AbecsGetResp.identifier", 65535);
        sizes.put("PP_AbecsGetResp.value", 995);
        SIZES = Collections.unmodifiableMap(sizes);
        Map<String, String> polls = new HashMap<>();
        polls.put("PP_StartGetKey", "PP_GetKey");
        polls.put("PP_StartGetPIN", "PP_GetPIN");
        polls.put("PP_StartCheckEvent", "PP_CheckEvent");
        polls.put("PP_StartRemoveCard", "PP_RemoveCard");
        polls.put("PP_StartGenericCmd", "PP_GenericCmd");
        polls.put("PP_StartChipDirect", "PP_ChipDirect");
        polls.put("PP_StartCheckEventV108", "PP_CheckEvent");
        polls.put("PP_StartGetCard", "PP_GetCard");
        polls.put("PP_ResumeGetCard", "PP_GetCard");
        polls.put("PP_StartGoOnChip", "PP_GoOnChip");
        polls.put("PP_AbecsStartExec", "PP_AbecsFinishExec");
        POLLS = Collections.unmodifiableMap(polls);
        Map<String, Part[]> layouts = new HashMap<>();
        layouts.put("open_sec_key", new Part[] {Part.size("mode", 1),
                Part.digits("modulus_length", 3, false),
                Part.length("modulus", "modulus_length", 2),
                Part.digits("exponent_length", 1, false),
                Part.length("exponent", "exponent_length", 2)});
        layouts.put("open_sec_private_exponent", new Part[] {Part.length("private_exponent", "open_sec_key.modulus_length", 2)});
        layouts.put("open_sec_output", new Part[] {Part.size("secure", 1)});
        layouts.put("get_info_device", new Part[] {Part.size("manufacturer", 20),
                Part.size("model", 20), Part.size("firmware_version", 20),
                Part.size("abecs_version", 4), Part.size("application_version", 16),
                Part.size("serial_number", 20)});
        layouts.put("get_info_network", new Part[] {Part.size("network_name", 20),
                Part.size("application_version", 13), Part.size("proprietary_information", 7),
                Part.digits("sam_count", 2, false), Part.length("sams", "sam_count", 2)});
        layouts.put("display_ex", new Part[] {Part.digits("text_length", 3, false),
                Part.length("text", "text_length", 1)});
        layouts.put("encrypt_buffer", new Part[] {Part.size("method", 1),
                Part.size("master_key_index", 2), Part.size("working_key", 32),
                Part.size("data", 16)});
        layouts.put("get_dukpt", new Part[] {Part.size("method", 1), Part.size("key_index", 2)});
        layouts.put("define_wkpan", new Part[] {Part.size("mode", 1), Part.size("data", 0)});
        layouts.put("change_parameter", new Part[] {Part.digits("count", 2, false),
                Part.length("data", "count", 2)});
        layouts.put("finish_chip_1", new Part[] {Part.size("lead", 4), Part.digits("a", 3, false),
                Part.length("data_a", "a", 2), Part.digits("b", 3, false),
                Part.length("data_b", "b", 1)});
        layouts.put("finish_chip_2", new Part[] {Part.digits("c", 3, false),
                Part.length("data_c", "c", 2)});
        layouts.put("finish_chip", new Part[] {Part.size("decision", 1), Part.digits("a", 3, false),
                Part.length("data_a", "a", 2), Part.digits("k", 2, false),
                Part.length("data_k", "k", 2), Part.digits("d", 3, false),
                Part.length("data_d", "d", 1)});
        layouts.put("table_load_init", new Part[] {Part.size("acquirer", 2),
                Part.size("table_version", 10)});
        layouts.put("table_load_rec", new Part[] {Part.digits("record_count", 2, false),
                Part.repeat("records", "record_count", Part.digits("record_length", 3, true), Part.length("record", "record_length", 1))});
        layouts.put("start_get_pin", new Part[] {Part.size("method", 1),
                Part.size("master_key_index", 2), Part.size("working_key", 32),
                Part.size("pan_length", 2), Part.size("pan", 19),
                Part.digits("entry_count", 1, false),
                Part.repeat("entries", "entry_count", Part.size("min_digits", 2), Part.size("max_digits", 2), Part.size("message", 32))});
        layouts.put("get_pin", new Part[] {Part.size("pin_block", 16), Part.size("ksn", 20)});
        layouts.put("start_check_event", new Part[] {Part.size("keys", 1), Part.size("magnetic", 1),
                Part.size("chip", 1)});
        layouts.put("start_check_event_v108", new Part[] {Part.size("keys", 1),
                Part.size("magnetic", 1), Part.size("chip", 1), Part.size("contactless", 1)});
        layouts.put("check_event_magnetic", new Part[] {Part.size("track1_length", 2),
                Part.size("track1", 76), Part.size("track2_length", 2), Part.size("track2", 37),
                Part.size("track3_length", 3), Part.size("track3", 104)});
        layouts.put("start_get_card", new Part[] {Part.size("acquirer", 2),
                Part.size("application_type", 2), Part.size("amount", 12), Part.size("date", 6),
                Part.size("time", 6), Part.size("table_version", 10),
                Part.digits("entry_count", 2, false),
                Part.repeat("entries", "entry_count", Part.size("entry", 4)),
                Part.size("contactless", 1)});
        layouts.put("get_card", new Part[] {Part.size("card_type", 2),
                Part.size("last_chip_read_status", 1), Part.size("application_type", 2),
                Part.size("acquirer", 2), Part.size("record_index", 2),
                Part.size("track1_length", 2), Part.size("track1", 76),
                Part.size("track2_length", 2), Part.size("track2", 37),
                Part.size("track3_length", 3), Part.size("track3", 104), Part.size("pan_length", 2),
                Part.size("pan", 19), Part.size("pan_sequence_number", 2),
                Part.size("application_label", 16), Part.size("service_code", 3),
                Part.size("cardholder_name", 26), Part.size("expiry", 6),
                Part.size("external_number_length", 2), Part.size("external_number", 19),
                Part.size("balance", 8), Part.size("country_code", 3),
                Part.digits("acquirer_data_length", 3, false),
                Part.length("acquirer_data", "acquirer_data_length", 1)});
        layouts.put("start_go_on_chip_1", new Part[] {Part.size("head", 83),
                Part.digits("a", 3, false), Part.length("data_a", "a", 1)});
        layouts.put("start_go_on_chip_2", new Part[] {Part.digits("b", 3, false),
                Part.length("data_b", "b", 2)});
        layouts.put("start_go_on_chip_3", new Part[] {Part.digits("c", 3, false),
                Part.length("data_c", "c", 2)});
        layouts.put("go_on_chip", new Part[] {Part.size("head", 42), Part.digits("c", 3, false),
                Part.length("data_c", "c", 2), Part.digits("d", 3, false),
                Part.length("data_d", "d", 1)});
        layouts.put("start_generic_cmd", new Part[] {Part.size("lead", 2),
                Part.digits("data_length", 3, false), Part.length("data", "data_length", 1)});
        layouts.put("generic_cmd", new Part[] {Part.digits("data_length", 3, false),
                Part.length("data", "data_length", 1)});
        layouts.put("start_chip_direct", new Part[] {Part.size("lead", 1),
                Part.size("operation", 1), Part.digits("data_length", 3, false),
                Part.length("data", "data_length", 2)});
        layouts.put("chip_direct", new Part[] {Part.digits("data_length", 3, false),
                Part.length("data", "data_length", 2)});
        layouts.put("abecs_record", new Part[] {Part.size("identifier", 2), Part.size("length", 2),
                Part.size("value", 0)});
        LAYOUTS = Collections.unmodifiableMap(layouts);
    }

    /** A code or a status: its value, its name and what it means. */
    public static final class Described {
        public final int value;
        public final String name;
        public final String meaning;

        Described(int value, String name, String meaning) {
            this.value = value;
            this.name = name;
            this.meaning = meaning;
        }
    }

    /** A part of a field layout. */
    static final class Part {
        enum Shape { SIZE, DIGITS, LENGTH, REPEAT }

        final String name;
        final Shape shape;
        /** SIZE: the bytes (0: the rest); DIGITS: the digits; LENGTH: the unit. */
        final int width;
        /** LENGTH and REPEAT: the count that gives their length. */
        final String count;
        /** DIGITS: the count covers the whole group, its own digits included. */
        final boolean inclusive;
        /** REPEAT: the parts of each group. */
        final Part[] parts;

        private Part(String name, Shape shape, int width, String count, boolean inclusive,
                     Part[] parts) {
            this.name = name;
            this.shape = shape;
            this.width = width;
            this.count = count;
            this.inclusive = inclusive;
            this.parts = parts;
        }

        static Part size(String name, int bytes) {
            return new Part(name, Shape.SIZE, bytes, null, false, null);
        }

        static Part digits(String name, int digits, boolean inclusive) {
            return new Part(name, Shape.DIGITS, digits, null, inclusive, null);
        }

        static Part length(String name, String count, int unit) {
            return new Part(name, Shape.LENGTH, unit, count, false, null);
        }

        static Part repeat(String name, String count, Part... parts) {
            return new Part(name, Shape.REPEAT, 0, count, false, parts);
        }
    }

    private static Described[] table(Described... entries) {
        return entries;
    }

    private static Map<Integer, Described> byValue(Described[] entries) {
        Map<Integer, Described> map = new HashMap<>();
        for (Described entry : entries) {
            map.put(entry.value, entry);
        }
        return Collections.unmodifiableMap(map);
    }

    /** PP_SetDebugFunc's callback: void (BRAVIK_CALL *)(uint32_t strayByte). */
    public interface DebugFunc extends Callback {
        void invoke(int strayByte);
    }

    /** DebugFunc where the library calls it with the standard convention (Windows). */
    public interface StdCallDebugFunc extends DebugFunc, StdCallLibrary.StdCallCallback {
    }

    /** BV_SetDebugFunc's callback: void (BRAVIK_CALL *)(void *context, uint32_t strayByte). */
    public interface SessionDebugFunc extends Callback {
        void invoke(Pointer context, int strayByte);
    }

    /** SessionDebugFunc where the library calls it with the standard convention (Windows). */
    public interface StdCallSessionDebugFunc extends SessionDebugFunc, StdCallLibrary.StdCallCallback {
    }

    /**
     * Every function the library exports. A library older than the description lacks some
     * (1.2.0 brought the sessions): calling one of those throws UnsatisfiedLinkError.
     */
    public interface Bravik extends Library {

        /** PP_Open: opens the session on a port and sends OPN. */
        int PP_Open(byte[] port);

        /** PP_Close: shows a message and ends the session. */
        int PP_Close(byte[] message);

        /**
         * PP_Abort: ends whatever the PIN pad is doing (CAN until EOT); nothing is pending
         * afterwards.
         */
        int PP_Abort();

        /** PP_OpenFast: as PP_Open, with one CAN and a short wait for its EOT. */
        int PP_OpenFast(byte[] port);

        /** PP_OpenHandle: as PP_Open, on a serial device the caller opened and configured. */
        int PP_OpenHandle(Pointer handleVariable);

        /**
         * PP_OpenSec: as PP_Open, then an AES-128 session key received under the caller's RSA key.
         */
        int PP_OpenSec(byte[] port, byte[] keyText, byte[] privateExponent, byte[] output);

        /** PP_GetInfo: the PIN pad's identity, or one acquirer network's data. */
        int PP_GetInfo(byte[] input, byte[] output);

        /** PP_Display: shows two display lines of 16 characters. */
        int PP_Display(byte[] text);

        /** PP_DisplayEx: shows a text with display controls. */
        int PP_DisplayEx(byte[] input);

        /** PP_StartGetKey: waits for one key. */
        int PP_StartGetKey();

        /** PP_GetKey: polls the key: the final result is the key's code. */
        int PP_GetKey();

        /** PP_StartGetPIN: asks the person for the PIN. */
        int PP_StartGetPIN(byte[] input);

        /** PP_GetPIN: polls the PIN entry: the enciphered PIN block and the key serial number. */
        int PP_GetPIN(byte[] output, byte[] message);

        /** PP_StartCheckEvent: watches the keys, the magnetic stripe reader and the chip reader. */
        int PP_StartCheckEvent(byte[] input);

        /** PP_CheckEvent: polls the event watch: the event that happened. */
        int PP_CheckEvent(byte[] output);

        /** PP_EncryptBuffer: enciphers 8 bytes of data under a working key. */
        int PP_EncryptBuffer(byte[] input, byte[] output);

        /** PP_StartRemoveCard: shows a message until the card is taken out. */
        int PP_StartRemoveCard(byte[] message);

        /** PP_RemoveCard: polls the card removal: PP_OK once the card is out. */
        int PP_RemoveCard(byte[] message);

        /** PP_GetDUKPT: the key serial number of a DUKPT key. */
        int PP_GetDUKPT(byte[] input, byte[] output);

        /** PP_StartGenericCmd: starts a generic command. */
        int PP_StartGenericCmd(byte[] input);

        /** PP_GenericCmd: polls the generic command: its answer. */
        int PP_GenericCmd(byte[] output, byte[] message);

        /** PP_DefineWKPAN: defines the working key for PAN encipherment. */
        int PP_DefineWKPAN(byte[] input, byte[] output);

        /** PP_StartChipDirect: starts a direct exchange with the chip card. */
        int PP_StartChipDirect(byte[] input);

        /** PP_ChipDirect: polls the direct chip exchange: the card's answer. */
        int PP_ChipDirect(byte[] output);

        /**
         * PP_StartCheckEventV108: watches the keys, the magnetic stripe, chip and contactless
         * readers.
         */
        int PP_StartCheckEventV108(byte[] input);

        /** PP_StartGetCard: waits for a card: swiped, inserted or tapped. */
        int PP_StartGetCard(byte[] input);

        /** PP_GetCard: polls the card read: the card's data. */
        int PP_GetCard(byte[] output, byte[] message);

        /** PP_ResumeGetCard: after status 20 and a table load, starts the same card read again. */
        int PP_ResumeGetCard();

        /**
         * PP_StartGoOnChip: goes on with a chip card transaction (risk management, PIN, first
         * answer).
         */
        int PP_StartGoOnChip(byte[] input1, byte[] input2, byte[] input3);

        /** PP_GoOnChip: polls the chip transaction: its decision and data. */
        int PP_GoOnChip(byte[] output, byte[] message);

        /** PP_FinishChip: ends a chip card transaction with the host's answer. */
        int PP_FinishChip(byte[] input1, byte[] input2, byte[] output);

        /** PP_ChangeParameter: changes parameters of the PIN pad. */
        int PP_ChangeParameter(byte[] input);

        /** PP_TableLoadInit: begins a table load for an acquirer and a table version. */
        int PP_TableLoadInit(byte[] input);

        /** PP_TableLoadRec: loads table records. */
        int PP_TableLoadRec(byte[] input);

        /** PP_TableLoadEnd: ends the table load: the PIN pad keeps the tables loaded. */
        int PP_TableLoadEnd();

        /** PP_GetTimeStamp: the version of the tables the PIN pad holds. */
        int PP_GetTimeStamp(byte[] input, byte[] output);

        /**
         * PP_SetDebugFunc: sets the function called with every byte that arrives outside a
         * response.
         */
        int PP_SetDebugFunc(DebugFunc callback);

        /** PP_SendPropCmd: sends a command of the caller's own code, with one field. */
        int PP_SendPropCmd(byte[] code, byte[] data, byte[] output);

        /** PP_KeyLoad: loads a key. */
        int PP_KeyLoad(byte[] input);

        /** PP_AbecsStartCmd: begins an ABECS 2 command; nothing is sent. */
        int PP_AbecsStartCmd(byte[] code);

        /** PP_AbecsSetParam: adds a parameter record to the command; nothing is sent. */
        int PP_AbecsSetParam(int identifier, int length, byte[] value);

        /** PP_AbecsExecNBlk: sends the ABECS 2 command and waits for its response. */
        int PP_AbecsExecNBlk();

        /** PP_AbecsStartExec: sends the ABECS 2 command of one that waits for a person. */
        int PP_AbecsStartExec();

        /**
         * PP_AbecsFinishExec: polls the ABECS 2 command; its response is then read with
         * PP_AbecsGetResp or PP_AbecsLookResp.
         */
        int PP_AbecsFinishExec(byte[] message);

        /**
         * PP_AbecsLookResp: the response's record at a position (0, 1, 2, ... until
         * PP_ERR_NOPARAM).
         */
        int PP_AbecsLookResp(int position, int maxLength, IntByReference identifier,
                IntByReference length, byte[] value);

        /** PP_AbecsGetResp: the value of the response's record with an identifier. */
        int PP_AbecsGetResp(int identifier, int maxLength, IntByReference length, byte[] value);

        /** BV_GetVersion: the library's version, such as "1.2.0"; any state, never fails. */
        String BV_GetVersion();

        /**
         * BV_Create: makes a closed session that reads its settings from a file (null: the usual
         * bravik.ini).
         */
        int BV_Create(PointerByReference session, byte[] settingsFile);

        /** BV_Free: ends the session if it is open (abort, CLO, close) and frees it. */
        int BV_Free(Pointer session);

        /**
         * BV_SetTraceFile: the session's trace file, in place of its settings' (empty: none; null:
         * the settings').
         */
        int BV_SetTraceFile(Pointer session, byte[] fileName);

        /** BV_Open: opens the session on a port and sends OPN. */
        int BV_Open(Pointer session, byte[] port);

        /** BV_Close: shows a message and ends the session. */
        int BV_Close(Pointer session, byte[] message);

        /**
         * BV_Abort: ends whatever the PIN pad is doing (CAN until EOT); nothing is pending
         * afterwards.
         */
        int BV_Abort(Pointer session);

        /** BV_OpenFast: as PP_Open, with one CAN and a short wait for its EOT. */
        int BV_OpenFast(Pointer session, byte[] port);

        /** BV_OpenHandle: as PP_Open, on a serial device the caller opened and configured. */
        int BV_OpenHandle(Pointer session, Pointer handleVariable);

        /**
         * BV_OpenSec: as PP_Open, then an AES-128 session key received under the caller's RSA key.
         */
        int BV_OpenSec(Pointer session, byte[] port, byte[] keyText, byte[] privateExponent,
                byte[] output);

        /** BV_GetInfo: the PIN pad's identity, or one acquirer network's data. */
        int BV_GetInfo(Pointer session, byte[] input, byte[] output);

        /** BV_Display: shows two display lines of 16 characters. */
        int BV_Display(Pointer session, byte[] text);

        /** BV_DisplayEx: shows a text with display controls. */
        int BV_DisplayEx(Pointer session, byte[] input);

        /** BV_StartGetKey: waits for one key. */
        int BV_StartGetKey(Pointer session);

        /** BV_GetKey: polls the key: the final result is the key's code. */
        int BV_GetKey(Pointer session);

        /** BV_StartGetPIN: asks the person for the PIN. */
        int BV_StartGetPIN(Pointer session, byte[] input);

        /** BV_GetPIN: polls the PIN entry: the enciphered PIN block and the key serial number. */
        int BV_GetPIN(Pointer session, byte[] output, byte[] message);

        /** BV_StartCheckEvent: watches the keys, the magnetic stripe reader and the chip reader. */
        int BV_StartCheckEvent(Pointer session, byte[] input);

        /** BV_CheckEvent: polls the event watch: the event that happened. */
        int BV_CheckEvent(Pointer session, byte[] output);

        /** BV_EncryptBuffer: enciphers 8 bytes of data under a working key. */
        int BV_EncryptBuffer(Pointer session, byte[] input, byte[] output);

        /** BV_StartRemoveCard: shows a message until the card is taken out. */
        int BV_StartRemoveCard(Pointer session, byte[] message);

        /** BV_RemoveCard: polls the card removal: PP_OK once the card is out. */
        int BV_RemoveCard(Pointer session, byte[] message);

        /** BV_GetDUKPT: the key serial number of a DUKPT key. */
        int BV_GetDUKPT(Pointer session, byte[] input, byte[] output);

        /** BV_StartGenericCmd: starts a generic command. */
        int BV_StartGenericCmd(Pointer session, byte[] input);

        /** BV_GenericCmd: polls the generic command: its answer. */
        int BV_GenericCmd(Pointer session, byte[] output, byte[] message);

        /** BV_DefineWKPAN: defines the working key for PAN encipherment. */
        int BV_DefineWKPAN(Pointer session, byte[] input, byte[] output);

        /** BV_StartChipDirect: starts a direct exchange with the chip card. */
        int BV_StartChipDirect(Pointer session, byte[] input);

        /** BV_ChipDirect: polls the direct chip exchange: the card's answer. */
        int BV_ChipDirect(Pointer session, byte[] output);

        /**
         * BV_StartCheckEventV108: watches the keys, the magnetic stripe, chip and contactless
         * readers.
         */
        int BV_StartCheckEventV108(Pointer session, byte[] input);

        /** BV_StartGetCard: waits for a card: swiped, inserted or tapped. */
        int BV_StartGetCard(Pointer session, byte[] input);

        /** BV_GetCard: polls the card read: the card's data. */
        int BV_GetCard(Pointer session, byte[] output, byte[] message);

        /** BV_ResumeGetCard: after status 20 and a table load, starts the same card read again. */
        int BV_ResumeGetCard(Pointer session);

        /**
         * BV_StartGoOnChip: goes on with a chip card transaction (risk management, PIN, first
         * answer).
         */
        int BV_StartGoOnChip(Pointer session, byte[] input1, byte[] input2, byte[] input3);

        /** BV_GoOnChip: polls the chip transaction: its decision and data. */
        int BV_GoOnChip(Pointer session, byte[] output, byte[] message);

        /** BV_FinishChip: ends a chip card transaction with the host's answer. */
        int BV_FinishChip(Pointer session, byte[] input1, byte[] input2, byte[] output);

        /** BV_ChangeParameter: changes parameters of the PIN pad. */
        int BV_ChangeParameter(Pointer session, byte[] input);

        /** BV_TableLoadInit: begins a table load for an acquirer and a table version. */
        int BV_TableLoadInit(Pointer session, byte[] input);

        /** BV_TableLoadRec: loads table records. */
        int BV_TableLoadRec(Pointer session, byte[] input);

        /** BV_TableLoadEnd: ends the table load: the PIN pad keeps the tables loaded. */
        int BV_TableLoadEnd(Pointer session);

        /** BV_GetTimeStamp: the version of the tables the PIN pad holds. */
        int BV_GetTimeStamp(Pointer session, byte[] input, byte[] output);

        /**
         * BV_SetDebugFunc: sets the function called with every byte that arrives outside a
         * response.
         */
        int BV_SetDebugFunc(Pointer session, SessionDebugFunc callback, Pointer context);

        /** BV_SendPropCmd: sends a command of the caller's own code, with one field. */
        int BV_SendPropCmd(Pointer session, byte[] code, byte[] data, byte[] output);

        /** BV_KeyLoad: loads a key. */
        int BV_KeyLoad(Pointer session, byte[] input);

        /** BV_AbecsStartCmd: begins an ABECS 2 command; nothing is sent. */
        int BV_AbecsStartCmd(Pointer session, byte[] code);

        /** BV_AbecsSetParam: adds a parameter record to the command; nothing is sent. */
        int BV_AbecsSetParam(Pointer session, int identifier, int length, byte[] value);

        /** BV_AbecsExecNBlk: sends the ABECS 2 command and waits for its response. */
        int BV_AbecsExecNBlk(Pointer session);

        /** BV_AbecsStartExec: sends the ABECS 2 command of one that waits for a person. */
        int BV_AbecsStartExec(Pointer session);

        /**
         * BV_AbecsFinishExec: polls the ABECS 2 command; its response is then read with
         * PP_AbecsGetResp or PP_AbecsLookResp.
         */
        int BV_AbecsFinishExec(Pointer session, byte[] message);

        /**
         * BV_AbecsLookResp: the response's record at a position (0, 1, 2, ... until
         * PP_ERR_NOPARAM).
         */
        int BV_AbecsLookResp(Pointer session, int position, int maxLength,
                IntByReference identifier, IntByReference length, byte[] value);

        /** BV_AbecsGetResp: the value of the response's record with an identifier. */
        int BV_AbecsGetResp(Pointer session, int identifier, int maxLength, IntByReference length,
                byte[] value);
    }

    /**
     * The library at {@code path} (a file name the system's loader finds, or a path): with
     * the standard calling convention on Windows (whose names are undecorated), the C
     * convention elsewhere.
     */
    public static Bravik load(String path) {
        Map<String, Object> options = new HashMap<>();
        if (stdcall()) {
            options.put(Library.OPTION_CALLING_CONVENTION, StdCallLibrary.STDCALL_CONVENTION);
        } else {
            options.put(Library.OPTION_CALLING_CONVENTION, Function.C_CONVENTION);
        }
        return Native.load(path, Bravik.class, options);
    }

    /** Whether the library calls its callbacks with the standard convention. */
    public static boolean stdcall() {
        return Platform.isWindows();
    }

    /** The library's file name on this system. */
    public static String libraryName() {
        return Platform.isWindows() ? LIBRARY_WINDOWS : LIBRARY_LINUX;
    }
}
