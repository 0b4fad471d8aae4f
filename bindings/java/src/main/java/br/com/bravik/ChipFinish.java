// SPDX-License-Identifier: MIT
package br.com.bravik;

import java.util.Map;

/** The end of a chip transaction: the decision character and its three data parts. */
public final class ChipFinish {
    public final String decision;
    public final String dataA;
    public final String dataK;
    public final String dataD;

    private ChipFinish(Map<String, Object> values) {
        decision = Results.text(values, "decision");
        dataA = Results.text(values, "data_a");
        dataK = Results.text(values, "data_k");
        dataD = Results.text(values, "data_d");
    }

    static ChipFinish parse(byte[] output) {
        return new ChipFinish(Fields.parse("finish_chip", output, "PP_FinishChip"));
    }
}
