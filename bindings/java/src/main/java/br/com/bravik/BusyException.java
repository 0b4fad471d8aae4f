// SPDX-License-Identifier: MIT
package br.com.bravik;

/**
 * Another call on the Pinpad had not ended (from another thread, or from a handler that runs
 * inside a call): refused at once, nothing was sent.
 */
public class BusyException extends LibraryException {
    private static final long serialVersionUID = 1L;

    BusyException(String function) {
        super(BravikNative.Code.PP_ERR_BUSY, function, null);
    }
}
