// SPDX-License-Identifier: MIT
package br.com.bravik;

/** The PIN pad's status: it answered, and not with success. */
public class PinpadException extends BravikException {
    private static final long serialVersionUID = 1L;
    private final boolean err;

    PinpadException(int status, String function, boolean err) {
        super(status, nameOf(status), meaningOf(status), ErrorSource.PINPAD, function,
              err ? BravikNative.Code.PP_ERR_PINPAD_BASE + status : status);
        this.err = err;
    }

    /** True when the PIN pad answered "ERR": it could not take the command at all. */
    public boolean isErr() {
        return err;
    }

    private static String nameOf(int status) {
        BravikNative.Described known = BravikNative.STATUSES_BY_VALUE.get(status);
        return known != null ? known.name : String.format("STATUS_%03d", status);
    }

    private static String meaningOf(int status) {
        BravikNative.Described known = BravikNative.STATUSES_BY_VALUE.get(status);
        return known != null ? known.meaning : "a status this binding does not know";
    }
}
