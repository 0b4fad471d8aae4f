// SPDX-License-Identifier: MIT
package br.com.bravik;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/**
 * The parameter records of an ABECS 2 command, in order: a text value is checked as a display
 * text ("\n" the PIN pad's line break), bytes go as they are.
 *
 * <pre>
 * new AbecsParams().add(0x0009, "OPCAO 1").add(0x0009, "OPCAO 2")
 * </pre>
 */
public final class AbecsParams {
    final List<Map.Entry<Integer, byte[]>> records = new ArrayList<>();

    /** A record of text. */
    public AbecsParams add(int identifier, String value) {
        byte[] data = Fields.ascii(Fields.printable(value, true, "value"));
        return add(identifier, data);
    }

    /** A record of bytes. */
    public AbecsParams add(int identifier, byte[] value) {
        if (identifier < 0 || identifier > 0xFFFF) {
            throw new IllegalArgumentException("an identifier is 0 to 65535: " + identifier);
        }
        byte[] data = Fields.required(value, "value").clone();
        Pinpad.within("PP_AbecsSetParam", "length", data);
        records.add(AbecsResponse.record(identifier, data));
        return this;
    }
}
