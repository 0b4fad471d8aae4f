// SPDX-License-Identifier: MIT
package br.com.bravik;

import java.util.function.Consumer;

/**
 * A PIN entry for a card's PAN, under a working key (16 or 32 hexadecimal digits) that is
 * enciphered under the master key of {@code keyIndex}.
 *
 * <pre>
 * pinpad.getPin(new PinRequest(card.pan, 12, workingKey).digits(4, 12).message("SENHA:"))
 * </pre>
 */
public final class PinRequest {
    /** Master key, DES. */
    public static final int MASTER_KEY_DES = 0;
    /** Master key, triple DES (the default). */
    public static final int MASTER_KEY_TRIPLE_DES = 1;
    /** DUKPT, DES. */
    public static final int DUKPT_DES = 2;
    /** DUKPT, triple DES. */
    public static final int DUKPT_TRIPLE_DES = 3;

    final String pan;
    final int keyIndex;
    final String workingKey;
    int method = MASTER_KEY_TRIPLE_DES;
    int minDigits = 4;
    int maxDigits = 12;
    String message = "DIGITE A SENHA";
    Consumer<String> onMessage;

    public PinRequest(String pan, int keyIndex, String workingKey) {
        this.pan = Fields.required(pan, "pan");
        this.keyIndex = keyIndex;
        this.workingKey = Fields.required(workingKey, "workingKey");
    }

    /** The key method: MASTER_KEY_DES, MASTER_KEY_TRIPLE_DES, DUKPT_DES or DUKPT_TRIPLE_DES. */
    public PinRequest method(int value) {
        method = value;
        return this;
    }

    /** The fewest and the most digits of the PIN (4 and 12 by default). */
    public PinRequest digits(int fewest, int most) {
        minDigits = fewest;
        maxDigits = most;
        return this;
    }

    /** The prompt (two lines of 16: a line end starts the second). */
    public PinRequest message(String text) {
        message = Fields.required(text, "message");
        return this;
    }

    /** The PIN pad's messages during this entry. */
    public PinRequest onMessage(Consumer<String> handler) {
        onMessage = handler;
        return this;
    }
}
