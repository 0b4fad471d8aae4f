// SPDX-License-Identifier: MIT
package br.com.bravik;

import java.util.Map;

/** A PIN entry: the enciphered PIN block (16 hexadecimal digits) and the key serial number (20 characters). */
public final class PinEntry {
    public final String pinBlock;
    public final String ksn;

    private PinEntry(Map<String, Object> values) {
        pinBlock = Results.text(values, "pin_block");
        ksn = Results.text(values, "ksn");
    }

    static PinEntry parse(byte[] output) {
        return new PinEntry(Fields.parse("get_pin", output, "PP_GetPIN"));
    }

    @Override
    public String toString() {
        return "PinEntry(pinBlock=" + pinBlock + ", ksn=" + ksn + ")";
    }
}
