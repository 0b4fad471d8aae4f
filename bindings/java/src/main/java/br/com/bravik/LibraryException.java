// SPDX-License-Identifier: MIT
package br.com.bravik;

/** The library's own code: the port, the line, a refused call, a response it could not use. */
public class LibraryException extends BravikException {
    private static final long serialVersionUID = 1L;

    LibraryException(int code, String function, String meaning) {
        super(code, nameOf(code), meaning != null ? meaning : meaningOf(code), ErrorSource.LIBRARY,
              function, code);
    }

    private static String nameOf(int code) {
        BravikNative.Described known = BravikNative.CODES_BY_VALUE.get(code);
        return known != null ? known.name : "PP_" + code;
    }

    private static String meaningOf(int code) {
        BravikNative.Described known = BravikNative.CODES_BY_VALUE.get(code);
        return known != null ? known.meaning : "unknown code";
    }
}
