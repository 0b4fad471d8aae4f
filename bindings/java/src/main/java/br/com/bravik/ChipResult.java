// SPDX-License-Identifier: MIT
package br.com.bravik;

import java.util.Map;

/** The answer of a chip transaction's step: its fixed head (42 characters) and two data parts. */
public final class ChipResult {
    public final String head;
    /** Pairs of hexadecimal digits. */
    public final String dataC;
    public final String dataD;

    private ChipResult(Map<String, Object> values) {
        head = Results.text(values, "head");
        dataC = Results.text(values, "data_c");
        dataD = Results.text(values, "data_d");
    }

    static ChipResult parse(byte[] output) {
        return new ChipResult(Fields.parse("go_on_chip", output, "PP_GoOnChip"));
    }
}
