// SPDX-License-Identifier: MIT
// The exceptions of the binding, and which side a failed call's value came from. The library's
// codes and the PIN pad's statuses share one range of numbers, so a value alone does not say
// who produced it; the binding knows more than the value, and decides by forResult's rules.
package br.com.bravik;

import java.util.Set;

/**
 * A call that failed: the library's code or the PIN pad's status ({@link #code()}), its name,
 * what it means, and who produced it ({@link #source()}).
 */
public class BravikException extends RuntimeException {
    private static final long serialVersionUID = 1L;
    // From a command the library sent, these are the PIN pad's: the binding checks the
    // parameters and whether a command is pending before each call, so the library has no
    // cause to return them.
    private static final Set<Integer> PINPAD_AFTER_CHECKS = Set.of(
        BravikNative.Code.PP_ERR_INVCALL, BravikNative.Code.PP_ERR_INVPARM,
        BravikNative.Code.PP_ERR_NOPARAM);

    private final int code;
    private final String name;
    private final String meaning;
    private final ErrorSource source;
    private final String function;
    private final int result;

    BravikException(int code, String name, String meaning, ErrorSource source, String function,
                    int result) {
        super((function != null ? function + ": " : "") + source.name().toLowerCase(java.util.Locale.ROOT)
              + " " + code + " " + name + ": " + meaning);
        this.code = code;
        this.name = name;
        this.meaning = meaning;
        this.source = source;
        this.function = function;
        this.result = result;
    }

    /** The library's code or the PIN pad's status (for an "ERR" answer, its status). */
    public int code() {
        return code;
    }

    /** The code's name: the library's macro (PP_ERR_COMM) or the status's (CANCEL). */
    public String name() {
        return name;
    }

    /** What the code means, in words. */
    public String meaning() {
        return meaning;
    }

    public ErrorSource source() {
        return source;
    }

    /** The PP_ function that returned the code (or that the call would have run), or null. */
    public String function() {
        return function;
    }

    /** What that function returned (1000 + n for an "ERR" answer). */
    public int result() {
        return result;
    }

    /**
     * The exception for a nonzero {@code result} of {@code function}; {@code sent} tells
     * whether the call sent (or polled) a command, or did no I/O. 1000 + n is the PIN pad's
     * "ERR" with status n; a value that is none of the library's codes is a status; Busy is
     * always the library's; 10, 11 and 35 are the PIN pad's after a command was sent; every
     * other code is the library's.
     */
    static BravikException forResult(String function, int result, boolean sent) {
        int base = BravikNative.Code.PP_ERR_PINPAD_BASE;
        if (result >= base) {
            return new PinpadException(result - base, function, true);
        }
        if (result == BravikNative.Code.PP_ERR_BUSY) {
            return new BusyException(function);
        }
        if (!BravikNative.CODES_BY_VALUE.containsKey(result)
                || (sent && PINPAD_AFTER_CHECKS.contains(result))) {
            return new PinpadException(result, function, false);
        }
        return new LibraryException(result, function, null);
    }
}
