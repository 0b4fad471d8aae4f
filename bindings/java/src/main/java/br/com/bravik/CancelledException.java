// SPDX-License-Identifier: MIT
package br.com.bravik;

/** The host cancelled a wait ({@link Pinpad#cancel()}); the PIN pad was told to stop, the session stays open. */
public class CancelledException extends BravikException {
    private static final long serialVersionUID = 1L;

    CancelledException(String function) {
        super(BravikNative.CANCEL_CODE, BravikNative.CANCEL_NAME, BravikNative.CANCEL_MEANING,
              ErrorSource.HOST, function, BravikNative.CANCEL_CODE);
    }
}
