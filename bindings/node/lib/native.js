// SPDX-License-Identifier: MIT
// Generated from bindings/bravik_api.json by `python3 -m bindings.generate --write`: do not edit.
// The C interface of the BRAVIK library, declared exactly from its description: every
// function's prototype with its ordinal, and the library's codes, the PIN pad's statuses,
// keys, events, field layouts and the rules every binding shares.
'use strict';


// The library version this layer describes.
const VERSION = "1.2.0";

// The library's file on each system.
const LIBRARY_NAMES = Object.freeze({"linux": "libbravik.so.1", "windows": "BRAVIK.DLL"});

// The functions' calling convention on each system.
const CALLING_CONVENTION = Object.freeze({"windows": "stdcall", "linux": "cdecl"});

// The pause between two polls of a wait, in milliseconds.
const POLL_PAUSE_MS = 20;

// The PIN pad's display.
const DISPLAY = Object.freeze({"lines": 2, "columns": 16, "first_char": 32, "last_char": 126, "line_break": 13});

// The library's own return codes.
const Code = Object.freeze({
  "PP_OK": 0,
  "PP_PROCESSING": 1,
  "PP_NOTIFY": 2,
  "PP_ERR_INVCALL": 10,
  "PP_ERR_INVPARM": 11,
  "PP_ERR_ALREADYOPEN": 14,
  "PP_ERR_NOTOPEN": 15,
  "PP_ERR_OVERFLOW": 16,
  "PP_ERR_BUSY": 17,
  "PP_ERR_PORTOPEN": 30,
  "PP_ERR_COMM": 31,
  "PP_ERR_RESPONSE": 33,
  "PP_ERR_TIMEOUT": 34,
  "PP_ERR_NOPARAM": 35,
  "PP_ERR_SESSION": 36,
  "PP_ERR_CLOSED": 37,
  "PP_ERR_PINPAD_BASE": 1000,
}
);

// The PIN pad's statuses.
const Status = Object.freeze({
  "OK": 0,
  "NOSEC": 3,
  "F1": 4,
  "F2": 5,
  "F3": 6,
  "F4": 7,
  "BACKSP": 8,
  "ERRPKTSEC": 9,
  "INVCALL": 10,
  "INVPARM": 11,
  "TIMEOUT": 12,
  "CANCEL": 13,
  "MANDAT": 19,
  "TABVERDIF": 20,
  "TABERR": 21,
  "INTERR": 40,
  "MCDATAERR": 41,
  "ERRKEY": 42,
  "NOCARD": 43,
  "PINBUSY": 44,
  "RSPOVRFL": 45,
  "ERRCRYPT": 46,
  "NOSAM": 51,
  "DUMBCARD": 60,
  "ERRCARD": 61,
  "CARDINVALIDAT": 67,
  "CARDPROBLEMS": 68,
  "CARDINVDATA": 69,
  "CARDAPPNAV": 70,
  "CARDAPPNAUT": 71,
  "ERRFALLBACK": 76,
  "VALUEINV": 77,
  "ERRMAXAID": 78,
  "CARDBLOCKED": 79,
  "CTLSMULTIPLE": 80,
  "CTLSCOMMERR": 81,
  "CTLSINVALIDAT": 82,
  "CTLSPROBLEMS": 83,
  "CTLSAPPNAV": 84,
  "CTLSAPPNAUT": 85,
  "CTLSEXTCVM": 86,
  "CTLSIFCHG": 87,
  "MFERRFATAL": 100,
  "MFNAUTH": 101,
  "MFERRTYPE": 102,
}
);

// Key codes: PP_GetKey's result and a key event's two digits.
const Key = Object.freeze({
  "ENTER": 0,
  "F1": 4,
  "F2": 5,
  "F3": 6,
  "F4": 7,
  "CLEAR": 8,
  "CANCEL": 13,
}
);

// How PP_GetCard read the card (CARD_TYPES gives the code of each, the first two characters of its answer).
const CardType = Object.freeze({
  "MAGNETIC_STRIPE": "MAGNETIC_STRIPE",
  "CHIP": "CHIP",
  "CONTACTLESS_MAGNETIC_STRIPE": "CONTACTLESS_MAGNETIC_STRIPE",
  "CONTACTLESS_CHIP": "CONTACTLESS_CHIP",
}
);

// The kinds of event PP_CheckEvent reports.
const EventKind = Object.freeze({
  "KEY": "KEY",
  "MAGNETIC": "MAGNETIC",
  "CHIP_ABSENT": "CHIP_ABSENT",
  "CHIP_PRESENT": "CHIP_PRESENT",
  "CONTACTLESS_NONE": "CONTACTLESS_NONE",
  "CONTACTLESS_DETECTED": "CONTACTLESS_DETECTED",
}
);

// What each library code means.
const CODE_MEANINGS = Object.freeze({
  0: "success",
  1: "poll: no response yet; the command is still pending",
  2: "poll: a notification was copied; the command is still pending",
  10: "call not valid now (a command is pending, or none to poll)",
  11: "invalid parameter from the caller",
  14: "the session is already open",
  15: "the session is not open",
  16: "the command or a value does not fit",
  17: "another thread is in a call on this session; nothing was sent",
  30: "the port could not be opened",
  31: "communication failure",
  33: "bad response from the PIN pad",
  34: "no response began within the wait",
  35: "the generic response holds no such parameter",
  36: "not a session: null, freed, or not made by BV_Create",
  37: "the call was cut short by a close from another thread",
  1000: "+ status: the PIN pad answered \"ERR\"",
}
);

// What each PIN pad status means.
const STATUS_MEANINGS = Object.freeze({
  0: "success",
  3: "an enciphered packet came while no secure session is open",
  4: "the function key F1 was pressed",
  5: "the function key F2 was pressed",
  6: "the function key F3 was pressed",
  7: "the function key F4 was pressed",
  8: "the backspace key (CLEAR) was pressed",
  9: "error in a secure packet: it does not decipher, or was not enciphered",
  10: "command out of order: an earlier step is missing",
  11: "invalid parameter",
  12: "the person did not act in time",
  13: "the person pressed CANCEL",
  19: "a mandatory parameter is missing",
  20: "the tables differ from the version given (out of date)",
  21: "table error: the tables cannot be stored",
  40: "PIN pad internal error",
  41: "magnetic stripe read error",
  42: "no key in the slot",
  43: "no chip card in the reader",
  44: "the PIN pad cannot take a PIN now (the limit of captures was reached)",
  45: "the answer would exceed its maximum size",
  46: "cryptographic error",
  51: "no SAM in the slot",
  60: "the chip card is mute",
  61: "chip card communication error",
  67: "the card is invalidated",
  68: "the card has problems",
  69: "the card holds invalid data",
  70: "no application of the card is available",
  71: "the card's application cannot be used",
  76: "chip card error that allows a fallback to the magnetic stripe",
  77: "invalid amount",
  78: "more candidate applications than the PIN pad takes",
  79: "card blocked",
  80: "more than one contactless card",
  81: "contactless card communication error",
  82: "the contactless card is invalidated",
  83: "the contactless card has problems",
  84: "no application of the contactless card is available",
  85: "the contactless card's application cannot be used",
  86: "the cardholder verifies on an own device (a phone), then taps again",
  87: "the card must be read through another interface (chip or stripe)",
  100: "Mifare card: fatal error",
  101: "Mifare card: block not authenticated",
  102: "Mifare card: wrong card or block type",
}
);

// CKE events: [code, name, meaning].
const CKE_EVENTS = Object.freeze([
  ["0", "KEY", "a key, its code (2 digits) follows"],
  ["1", "MAGNETIC", "a magnetic card swiped, its tracks follow"],
  ["20", "CHIP_ABSENT", "chip card absent or removed"],
  ["21", "CHIP_PRESENT", "chip card present or inserted"],
  ["30", "CONTACTLESS_NONE", "no contactless card within 2 minutes"],
  ["31", "CONTACTLESS_DETECTED", "contactless card detected"],
]
);

// CEX events: [code, name, meaning].
const CEX_EVENTS = Object.freeze([
  ["00", "KEY_ENTER", "the ENTER key"],
  ["04", "KEY_F1", "the F1 key"],
  ["05", "KEY_F2", "the F2 key"],
  ["06", "KEY_F3", "the F3 key"],
  ["07", "KEY_F4", "the F4 key"],
  ["08", "KEY_CLEAR", "the CLEAR key"],
  ["13", "KEY_CANCEL", "the CANCEL key"],
  ["90", "MAGNETIC", "magnetic card swiped (no track data when unreadable)"],
  ["91", "CHIP_ABSENT", "chip card removed or absent"],
  ["92", "CHIP_PRESENT", "chip card inserted or present"],
  ["93", "CONTACTLESS_NONE", "no contactless card within 2 minutes"],
  ["94", "CONTACTLESS_DETECTED", "contactless card detected"],
]
);

// Field layouts: [name, "size", n], [name, "digits", n, inclusive], [name, "length", count, unit], [name, "repeat", count, parts].
const LAYOUTS = Object.freeze({
  "open_sec_key": [["mode", "size", 1], ["modulus_length", "digits", 3, false], ["modulus", "length", "modulus_length", 2], ["exponent_length", "digits", 1, false], ["exponent", "length", "exponent_length", 2]],
  "open_sec_private_exponent": [["private_exponent", "length", "open_sec_key.modulus_length", 2]],
  "open_sec_output": [["secure", "size", 1]],
  "get_info_device": [["manufacturer", "size", 20], ["model", "size", 20], ["firmware_version", "size", 20], ["abecs_version", "size", 4], ["application_version", "size", 16], ["serial_number", "size", 20]],
  "get_info_network": [["network_name", "size", 20], ["application_version", "size", 13], ["proprietary_information", "size", 7], ["sam_count", "digits", 2, false], ["sams", "length", "sam_count", 2]],
  "display_ex": [["text_length", "digits", 3, false], ["text", "length", "text_length", 1]],
  "encrypt_buffer": [["method", "size", 1], ["master_key_index", "size", 2], ["working_key", "size", 32], ["data", "size", 16]],
  "get_dukpt": [["method", "size", 1], ["key_index", "size", 2]],
  "define_wkpan": [["mode", "size", 1], ["data", "size", null]],
  "change_parameter": [["count", "digits", 2, false], ["data", "length", "count", 2]],
  "finish_chip_1": [["lead", "size", 4], ["a", "digits", 3, false], ["data_a", "length", "a", 2], ["b", "digits", 3, false], ["data_b", "length", "b", 1]],
  "finish_chip_2": [["c", "digits", 3, false], ["data_c", "length", "c", 2]],
  "finish_chip": [["decision", "size", 1], ["a", "digits", 3, false], ["data_a", "length", "a", 2], ["k", "digits", 2, false], ["data_k", "length", "k", 2], ["d", "digits", 3, false], ["data_d", "length", "d", 1]],
  "table_load_init": [["acquirer", "size", 2], ["table_version", "size", 10]],
  "table_load_rec": [["record_count", "digits", 2, false], ["records", "repeat", "record_count", [["record_length", "digits", 3, true], ["record", "length", "record_length", 1]]]],
  "start_get_pin": [["method", "size", 1], ["master_key_index", "size", 2], ["working_key", "size", 32], ["pan_length", "size", 2], ["pan", "size", 19], ["entry_count", "digits", 1, false], ["entries", "repeat", "entry_count", [["min_digits", "size", 2], ["max_digits", "size", 2], ["message", "size", 32]]]],
  "get_pin": [["pin_block", "size", 16], ["ksn", "size", 20]],
  "start_check_event": [["keys", "size", 1], ["magnetic", "size", 1], ["chip", "size", 1]],
  "start_check_event_v108": [["keys", "size", 1], ["magnetic", "size", 1], ["chip", "size", 1], ["contactless", "size", 1]],
  "check_event_magnetic": [["track1_length", "size", 2], ["track1", "size", 76], ["track2_length", "size", 2], ["track2", "size", 37], ["track3_length", "size", 3], ["track3", "size", 104]],
  "start_get_card": [["acquirer", "size", 2], ["application_type", "size", 2], ["amount", "size", 12], ["date", "size", 6], ["time", "size", 6], ["table_version", "size", 10], ["entry_count", "digits", 2, false], ["entries", "repeat", "entry_count", [["entry", "size", 4]]], ["contactless", "size", 1]],
  "get_card": [["card_type", "size", 2], ["last_chip_read_status", "size", 1], ["application_type", "size", 2], ["acquirer", "size", 2], ["record_index", "size", 2], ["track1_length", "size", 2], ["track1", "size", 76], ["track2_length", "size", 2], ["track2", "size", 37], ["track3_length", "size", 3], ["track3", "size", 104], ["pan_length", "size", 2], ["pan", "size", 19], ["pan_sequence_number", "size", 2], ["application_label", "size", 16], ["service_code", "size", 3], ["cardholder_name", "size", 26], ["expiry", "size", 6], ["external_number_length", "size", 2], ["external_number", "size", 19], ["balance", "size", 8], ["country_code", "size", 3], ["acquirer_data_length", "digits", 3, false], ["acquirer_data", "length", "acquirer_data_length", 1]],
  "start_go_on_chip_1": [["head", "size", 83], ["a", "digits", 3, false], ["data_a", "length", "a", 1]],
  "start_go_on_chip_2": [["b", "digits", 3, false], ["data_b", "length", "b", 2]],
  "start_go_on_chip_3": [["c", "digits", 3, false], ["data_c", "length", "c", 2]],
  "go_on_chip": [["head", "size", 42], ["c", "digits", 3, false], ["data_c", "length", "c", 2], ["d", "digits", 3, false], ["data_d", "length", "d", 1]],
  "start_generic_cmd": [["lead", "size", 2], ["data_length", "digits", 3, false], ["data", "length", "data_length", 1]],
  "generic_cmd": [["data_length", "digits", 3, false], ["data", "length", "data_length", 1]],
  "start_chip_direct": [["lead", "size", 1], ["operation", "size", 1], ["data_length", "digits", 3, false], ["data", "length", "data_length", 2]],
  "chip_direct": [["data_length", "digits", 3, false], ["data", "length", "data_length", 2]],
  "abecs_record": [["identifier", "size", 2], ["length", "size", 2], ["value", "size", null]],
}
);

// Every function's params: [name, type, size or most bytes: a text's width, a buffer's size, a variable text's maximum].
const PARAMS = Object.freeze({
  "PP_Open": [["port", "text", 2]],
  "PP_Close": [["message", "text", 32]],
  "PP_Abort": [],
  "PP_OpenFast": [["port", "text", 2]],
  "PP_OpenHandle": [["handleVariable", "handle", null]],
  "PP_OpenSec": [["port", "text", 2], ["keyText", "text", 999], ["privateExponent", "text", 512], ["output", "buffer", 1]],
  "PP_GetInfo": [["input", "text", 2], ["output", "buffer", 240]],
  "PP_Display": [["text", "text", 32]],
  "PP_DisplayEx": [["input", "text", 999]],
  "PP_StartGetKey": [],
  "PP_GetKey": [],
  "PP_StartGetPIN": [["input", "text", 381]],
  "PP_GetPIN": [["output", "buffer", 36], ["message", "buffer", 32]],
  "PP_StartCheckEvent": [["input", "text", 3]],
  "PP_CheckEvent": [["output", "buffer", 999]],
  "PP_EncryptBuffer": [["input", "text", 51], ["output", "buffer", 16]],
  "PP_StartRemoveCard": [["message", "text", 32]],
  "PP_RemoveCard": [["message", "buffer", 32]],
  "PP_GetDUKPT": [["input", "text", 3], ["output", "buffer", 20]],
  "PP_StartGenericCmd": [["input", "text", 999]],
  "PP_GenericCmd": [["output", "buffer", 999], ["message", "buffer", 32]],
  "PP_DefineWKPAN": [["input", "text", 264], ["output", "buffer", 256]],
  "PP_StartChipDirect": [["input", "text", 999]],
  "PP_ChipDirect": [["output", "buffer", 999]],
  "PP_StartCheckEventV108": [["input", "text", 4]],
  "PP_StartGetCard": [["input", "text", 999]],
  "PP_GetCard": [["output", "buffer", 999], ["message", "buffer", 32]],
  "PP_ResumeGetCard": [],
  "PP_StartGoOnChip": [["input1", "text", 999], ["input2", "text", 999], ["input3", "text", 999]],
  "PP_GoOnChip": [["output", "buffer", 999], ["message", "buffer", 32]],
  "PP_FinishChip": [["input1", "text", 999], ["input2", "text", 999], ["output", "buffer", 999]],
  "PP_ChangeParameter": [["input", "text", 999]],
  "PP_TableLoadInit": [["input", "text", 12]],
  "PP_TableLoadRec": [["input", "text", 999]],
  "PP_TableLoadEnd": [],
  "PP_GetTimeStamp": [["input", "text", 2], ["output", "buffer", 10]],
  "PP_SetDebugFunc": [["callback", "callback", null]],
  "PP_SendPropCmd": [["code", "text", 3], ["data", "cstring", 999], ["output", "buffer", 1000]],
  "PP_KeyLoad": [["input", "text", 56]],
  "PP_AbecsStartCmd": [["code", "text", 3]],
  "PP_AbecsSetParam": [["identifier", "int", 65535], ["length", "uint", 995], ["value", "bytes", null]],
  "PP_AbecsExecNBlk": [],
  "PP_AbecsStartExec": [],
  "PP_AbecsFinishExec": [["message", "buffer", 32]],
  "PP_AbecsLookResp": [["position", "int", null], ["maxLength", "int", null], ["identifier", "int_out", null], ["length", "int_out", null], ["value", "out_bytes", 995]],
  "PP_AbecsGetResp": [["identifier", "int", 65535], ["maxLength", "int", null], ["length", "int_out", null], ["value", "out_bytes", 995]],
  "BV_GetVersion": [],
}
);

// Every function's kind: session, blocking, start, poll, generic, other.
const KINDS = Object.freeze({
  "PP_Open": "session",
  "PP_Close": "session",
  "PP_Abort": "session",
  "PP_OpenFast": "session",
  "PP_OpenHandle": "session",
  "PP_OpenSec": "session",
  "PP_GetInfo": "blocking",
  "PP_Display": "blocking",
  "PP_DisplayEx": "blocking",
  "PP_StartGetKey": "start",
  "PP_GetKey": "poll",
  "PP_StartGetPIN": "start",
  "PP_GetPIN": "poll",
  "PP_StartCheckEvent": "start",
  "PP_CheckEvent": "poll",
  "PP_EncryptBuffer": "blocking",
  "PP_StartRemoveCard": "start",
  "PP_RemoveCard": "poll",
  "PP_GetDUKPT": "blocking",
  "PP_StartGenericCmd": "start",
  "PP_GenericCmd": "poll",
  "PP_DefineWKPAN": "blocking",
  "PP_StartChipDirect": "start",
  "PP_ChipDirect": "poll",
  "PP_StartCheckEventV108": "start",
  "PP_StartGetCard": "start",
  "PP_GetCard": "poll",
  "PP_ResumeGetCard": "start",
  "PP_StartGoOnChip": "start",
  "PP_GoOnChip": "poll",
  "PP_FinishChip": "blocking",
  "PP_ChangeParameter": "blocking",
  "PP_TableLoadInit": "blocking",
  "PP_TableLoadRec": "blocking",
  "PP_TableLoadEnd": "blocking",
  "PP_GetTimeStamp": "blocking",
  "PP_SetDebugFunc": "other",
  "PP_SendPropCmd": "blocking",
  "PP_KeyLoad": "blocking",
  "PP_AbecsStartCmd": "generic",
  "PP_AbecsSetParam": "generic",
  "PP_AbecsExecNBlk": "blocking",
  "PP_AbecsStartExec": "start",
  "PP_AbecsFinishExec": "poll",
  "PP_AbecsLookResp": "generic",
  "PP_AbecsGetResp": "generic",
  "BV_GetVersion": "other",
}
);

// The poll function of every start function.
const POLLS = Object.freeze({
  "PP_StartGetKey": "PP_GetKey",
  "PP_StartGetPIN": "PP_GetPIN",
  "PP_StartCheckEvent": "PP_CheckEvent",
  "PP_StartRemoveCard": "PP_RemoveCard",
  "PP_StartGenericCmd": "PP_GenericCmd",
  "PP_StartChipDirect": "PP_ChipDirect",
  "PP_StartCheckEventV108": "PP_CheckEvent",
  "PP_StartGetCard": "PP_GetCard",
  "PP_ResumeGetCard": "PP_GetCard",
  "PP_StartGoOnChip": "PP_GoOnChip",
  "PP_AbecsStartExec": "PP_AbecsFinishExec",
}
);

// PP_GetCard's card types: [code, name, meaning].
const CARD_TYPES = Object.freeze([
  ["00", "MAGNETIC_STRIPE", "magnetic stripe"],
  ["03", "CHIP", "chip"],
  ["05", "CONTACTLESS_MAGNETIC_STRIPE", "contactless card read as a magnetic stripe"],
  ["06", "CONTACTLESS_CHIP", "contactless chip"],
]
);

// Display texts: {code point: the plain character it becomes}.
const FOLDING = Object.freeze({
  160: " ",
  170: "a",
  178: "2",
  179: "3",
  185: "1",
  186: "o",
  192: "A",
  193: "A",
  194: "A",
  195: "A",
  196: "A",
  197: "A",
  199: "C",
  200: "E",
  201: "E",
  202: "E",
  203: "E",
  204: "I",
  205: "I",
  206: "I",
  207: "I",
  209: "N",
  210: "O",
  211: "O",
  212: "O",
  213: "O",
  214: "O",
  217: "U",
  218: "U",
  219: "U",
  220: "U",
  221: "Y",
  224: "a",
  225: "a",
  226: "a",
  227: "a",
  228: "a",
  229: "a",
  231: "c",
  232: "e",
  233: "e",
  234: "e",
  235: "e",
  236: "i",
  237: "i",
  238: "i",
  239: "i",
  241: "n",
  242: "o",
  243: "o",
  244: "o",
  245: "o",
  246: "o",
  249: "u",
  250: "u",
  251: "u",
  252: "u",
  253: "y",
  255: "y",
  256: "A",
  257: "a",
  258: "A",
  259: "a",
  260: "A",
  261: "a",
  262: "C",
  263: "c",
  264: "C",
  265: "c",
  266: "C",
  267: "c",
  268: "C",
  269: "c",
  270: "D",
  271: "d",
  274: "E",
  275: "e",
  276: "E",
  277: "e",
  278: "E",
  279: "e",
  280: "E",
  281: "e",
  282: "E",
  283: "e",
  284: "G",
  285: "g",
  286: "G",
  287: "g",
  288: "G",
  289: "g",
  290: "G",
  291: "g",
  292: "H",
  293: "h",
  296: "I",
  297: "i",
  298: "I",
  299: "i",
  300: "I",
  301: "i",
  302: "I",
  303: "i",
  304: "I",
  308: "J",
  309: "j",
  310: "K",
  311: "k",
  313: "L",
  314: "l",
  315: "L",
  316: "l",
  317: "L",
  318: "l",
  323: "N",
  324: "n",
  325: "N",
  326: "n",
  327: "N",
  328: "n",
  332: "O",
  333: "o",
  334: "O",
  335: "o",
  336: "O",
  337: "o",
  340: "R",
  341: "r",
  342: "R",
  343: "r",
  344: "R",
  345: "r",
  346: "S",
  347: "s",
  348: "S",
  349: "s",
  350: "S",
  351: "s",
  352: "S",
  353: "s",
  354: "T",
  355: "t",
  356: "T",
  357: "t",
  360: "U",
  361: "u",
  362: "U",
  363: "u",
  364: "U",
  365: "u",
  366: "U",
  367: "u",
  368: "U",
  369: "u",
  370: "U",
  371: "u",
  372: "W",
  373: "w",
  374: "Y",
  375: "y",
  376: "Y",
  377: "Z",
  378: "z",
  379: "Z",
  380: "z",
  381: "Z",
  382: "z",
  383: "s",
}
);

// Display texts: [first, last] code points of the marks left out.
const FOLDING_DROPPED = Object.freeze([[768, 879]]);

// The ABECS 2 commands that wait for the person: execute polls them.
const WAITING_COMMANDS = Object.freeze(["CEX", "GCD", "GCX", "GOX", "GTK", "MNU"]);

// A wait the host cancelled: [code, name, meaning].
const CANCEL = Object.freeze([-1, "CANCELLED", "the host cancelled the wait; the PIN pad was told to stop"]);

// The hexadecimal digits a working key may have (16: single DES, zeros follow).
const WORKING_KEY_DIGITS = Object.freeze([16, 32]);

// A PAN in a card's text: [first digits shown, last digits shown, mask].
const PAN_SHOWN = Object.freeze([6, 4, "*"]);

// [name, ordinal, result type, [C params]] of every function.
const FUNCTIONS = Object.freeze([
  ["PP_Open", 1, "int", ["const char *port"]],
  ["PP_Close", 2, "int", ["const char *message"]],
  ["PP_Abort", 3, "int", []],
  ["PP_OpenFast", 4, "int", ["const char *port"]],
  ["PP_OpenHandle", 5, "int", ["const void *handleVariable"]],
  ["PP_OpenSec", 6, "int", ["const char *port", "const char *keyText", "const char *privateExponent", "char *output"]],
  ["PP_GetInfo", 11, "int", ["const char *input", "char *output"]],
  ["PP_Display", 12, "int", ["const char *text"]],
  ["PP_DisplayEx", 13, "int", ["const char *input"]],
  ["PP_StartGetKey", 14, "int", []],
  ["PP_GetKey", 15, "int", []],
  ["PP_StartGetPIN", 16, "int", ["const char *input"]],
  ["PP_GetPIN", 17, "int", ["char *output", "char *message"]],
  ["PP_StartCheckEvent", 18, "int", ["const char *input"]],
  ["PP_CheckEvent", 19, "int", ["char *output"]],
  ["PP_EncryptBuffer", 20, "int", ["const char *input", "char *output"]],
  ["PP_StartRemoveCard", 21, "int", ["const char *message"]],
  ["PP_RemoveCard", 22, "int", ["char *message"]],
  ["PP_GetDUKPT", 23, "int", ["const char *input", "char *output"]],
  ["PP_StartGenericCmd", 24, "int", ["const char *input"]],
  ["PP_GenericCmd", 25, "int", ["char *output", "char *message"]],
  ["PP_DefineWKPAN", 26, "int", ["const char *input", "char *output"]],
  ["PP_StartChipDirect", 27, "int", ["const char *input"]],
  ["PP_ChipDirect", 28, "int", ["char *output"]],
  ["PP_StartCheckEventV108", 29, "int", ["const char *input"]],
  ["PP_StartGetCard", 31, "int", ["const char *input"]],
  ["PP_GetCard", 32, "int", ["char *output", "char *message"]],
  ["PP_ResumeGetCard", 33, "int", []],
  ["PP_StartGoOnChip", 34, "int", ["const char *input1", "const char *input2", "const char *input3"]],
  ["PP_GoOnChip", 35, "int", ["char *output", "char *message"]],
  ["PP_FinishChip", 36, "int", ["const char *input1", "const char *input2", "char *output"]],
  ["PP_ChangeParameter", 37, "int", ["const char *input"]],
  ["PP_TableLoadInit", 41, "int", ["const char *input"]],
  ["PP_TableLoadRec", 42, "int", ["const char *input"]],
  ["PP_TableLoadEnd", 43, "int", []],
  ["PP_GetTimeStamp", 44, "int", ["const char *input", "char *output"]],
  ["PP_SetDebugFunc", 60, "int", ["PP_DebugFunc *callback"]],
  ["PP_SendPropCmd", 61, "int", ["const char *code", "const char *data", "char *output"]],
  ["PP_KeyLoad", 62, "int", ["const char *input"]],
  ["PP_AbecsStartCmd", 70, "int", ["const char *code"]],
  ["PP_AbecsSetParam", 71, "int", ["int identifier", "unsigned int length", "const void *value"]],
  ["PP_AbecsExecNBlk", 72, "int", []],
  ["PP_AbecsStartExec", 73, "int", []],
  ["PP_AbecsFinishExec", 74, "int", ["char *message"]],
  ["PP_AbecsLookResp", 75, "int", ["int position", "int maxLength", "_Out_ int *identifier", "_Out_ int *length", "void *value"]],
  ["PP_AbecsGetResp", 76, "int", ["int identifier", "int maxLength", "_Out_ int *length", "void *value"]],
  ["BV_GetVersion", 90, "const char *", []],
  ["BV_Create", 91, "int", ["_Out_ BV_Session **session", "const char *settingsFile"]],
  ["BV_Free", 92, "int", ["BV_Session *session"]],
  ["BV_SetTraceFile", 93, "int", ["BV_Session *session", "const char *fileName"]],
  ["BV_Open", 101, "int", ["BV_Session *session", "const char *port"]],
  ["BV_Close", 102, "int", ["BV_Session *session", "const char *message"]],
  ["BV_Abort", 103, "int", ["BV_Session *session"]],
  ["BV_OpenFast", 104, "int", ["BV_Session *session", "const char *port"]],
  ["BV_OpenHandle", 105, "int", ["BV_Session *session", "const void *handleVariable"]],
  ["BV_OpenSec", 106, "int", ["BV_Session *session", "const char *port", "const char *keyText", "const char *privateExponent", "char *output"]],
  ["BV_GetInfo", 111, "int", ["BV_Session *session", "const char *input", "char *output"]],
  ["BV_Display", 112, "int", ["BV_Session *session", "const char *text"]],
  ["BV_DisplayEx", 113, "int", ["BV_Session *session", "const char *input"]],
  ["BV_StartGetKey", 114, "int", ["BV_Session *session"]],
  ["BV_GetKey", 115, "int", ["BV_Session *session"]],
  ["BV_StartGetPIN", 116, "int", ["BV_Session *session", "const char *input"]],
  ["BV_GetPIN", 117, "int", ["BV_Session *session", "char *output", "char *message"]],
  ["BV_StartCheckEvent", 118, "int", ["BV_Session *session", "const char *input"]],
  ["BV_CheckEvent", 119, "int", ["BV_Session *session", "char *output"]],
  ["BV_EncryptBuffer", 120, "int", ["BV_Session *session", "const char *input", "char *output"]],
  ["BV_StartRemoveCard", 121, "int", ["BV_Session *session", "const char *message"]],
  ["BV_RemoveCard", 122, "int", ["BV_Session *session", "char *message"]],
  ["BV_GetDUKPT", 123, "int", ["BV_Session *session", "const char *input", "char *output"]],
  ["BV_StartGenericCmd", 124, "int", ["BV_Session *session", "const char *input"]],
  ["BV_GenericCmd", 125, "int", ["BV_Session *session", "char *output", "char *message"]],
  ["BV_DefineWKPAN", 126, "int", ["BV_Session *session", "const char *input", "char *output"]],
  ["BV_StartChipDirect", 127, "int", ["BV_Session *session", "const char *input"]],
  ["BV_ChipDirect", 128, "int", ["BV_Session *session", "char *output"]],
  ["BV_StartCheckEventV108", 129, "int", ["BV_Session *session", "const char *input"]],
  ["BV_StartGetCard", 131, "int", ["BV_Session *session", "const char *input"]],
  ["BV_GetCard", 132, "int", ["BV_Session *session", "char *output", "char *message"]],
  ["BV_ResumeGetCard", 133, "int", ["BV_Session *session"]],
  ["BV_StartGoOnChip", 134, "int", ["BV_Session *session", "const char *input1", "const char *input2", "const char *input3"]],
  ["BV_GoOnChip", 135, "int", ["BV_Session *session", "char *output", "char *message"]],
  ["BV_FinishChip", 136, "int", ["BV_Session *session", "const char *input1", "const char *input2", "char *output"]],
  ["BV_ChangeParameter", 137, "int", ["BV_Session *session", "const char *input"]],
  ["BV_TableLoadInit", 141, "int", ["BV_Session *session", "const char *input"]],
  ["BV_TableLoadRec", 142, "int", ["BV_Session *session", "const char *input"]],
  ["BV_TableLoadEnd", 143, "int", ["BV_Session *session"]],
  ["BV_GetTimeStamp", 144, "int", ["BV_Session *session", "const char *input", "char *output"]],
  ["BV_SetDebugFunc", 160, "int", ["BV_Session *session", "BV_DebugFunc *callback", "void *context"]],
  ["BV_SendPropCmd", 161, "int", ["BV_Session *session", "const char *code", "const char *data", "char *output"]],
  ["BV_KeyLoad", 162, "int", ["BV_Session *session", "const char *input"]],
  ["BV_AbecsStartCmd", 170, "int", ["BV_Session *session", "const char *code"]],
  ["BV_AbecsSetParam", 171, "int", ["BV_Session *session", "int identifier", "unsigned int length", "const void *value"]],
  ["BV_AbecsExecNBlk", 172, "int", ["BV_Session *session"]],
  ["BV_AbecsStartExec", 173, "int", ["BV_Session *session"]],
  ["BV_AbecsFinishExec", 174, "int", ["BV_Session *session", "char *message"]],
  ["BV_AbecsLookResp", 175, "int", ["BV_Session *session", "int position", "int maxLength", "_Out_ int *identifier", "_Out_ int *length", "void *value"]],
  ["BV_AbecsGetResp", 176, "int", ["BV_Session *session", "int identifier", "int maxLength", "_Out_ int *length", "void *value"]],
]
);

// Declares every function `library` (a koffi library) exports, with the calling convention
// of the platform (`stdcall`: 32-bit Windows); returns { functions: {name: function},
// missing: [names] } (a library before 1.2.0 has no sessions, one before 1.1.0 no
// BV_GetVersion).
let typesDeclared = false;

function declare(koffi, library, stdcall) {
  const convention = stdcall ? '__stdcall ' : '';
  // koffi's types are process-wide: declared once, for every library loaded.
  if (!typesDeclared) {
    koffi.opaque('BV_Session');
    koffi.proto(`void ${convention}PP_DebugFunc(uint32_t strayByte)`);
    koffi.proto(`void ${convention}BV_DebugFunc(void *context, uint32_t strayByte)`);
    typesDeclared = true;
  }
  const functions = {};
  const missing = [];
  for (const [name, , result, params] of FUNCTIONS) {
    try {
      functions[name] = library.func(`${result} ${convention}${name}(${params.join(', ')})`);
    } catch (error) {
      if (!/Cannot find function/.test(String(error.message))) throw error;
      missing.push(name);
    }
  }
  return { functions, missing };
}

module.exports = {
  VERSION, LIBRARY_NAMES, CALLING_CONVENTION, POLL_PAUSE_MS, DISPLAY, Code, Status, Key,
  CardType, EventKind, CODE_MEANINGS, STATUS_MEANINGS, CKE_EVENTS, CEX_EVENTS, LAYOUTS, PARAMS,
  KINDS, POLLS, CARD_TYPES, FOLDING, FOLDING_DROPPED, WAITING_COMMANDS, CANCEL,
  WORKING_KEY_DIGITS, PAN_SHOWN, FUNCTIONS, declare,
};
