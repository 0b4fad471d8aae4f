// SPDX-License-Identifier: MIT
package br.com.bravik;

import java.nio.charset.StandardCharsets;
import java.util.AbstractMap;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;

/**
 * An ABECS 2 response: every record (identifier, value) in the order the PIN pad sent them.
 * {@link #get(int)} gives an identifier's first value, {@link #all(int)} every one.
 */
public final class AbecsResponse {
    private final List<Map.Entry<Integer, byte[]>> records;

    AbecsResponse(List<Map.Entry<Integer, byte[]>> records) {
        this.records = Collections.unmodifiableList(new ArrayList<>(records));
    }

    /** Every record, in order. */
    public List<Map.Entry<Integer, byte[]>> records() {
        return records;
    }

    /** The first value of {@code identifier}, or null. */
    public byte[] get(int identifier) {
        for (Map.Entry<Integer, byte[]> record : records) {
            if (record.getKey() == identifier) {
                return record.getValue().clone();
            }
        }
        return null;
    }

    /** Every value of {@code identifier}, in order. */
    public List<byte[]> all(int identifier) {
        List<byte[]> values = new ArrayList<>();
        for (Map.Entry<Integer, byte[]> record : records) {
            if (record.getKey() == identifier) {
                values.add(record.getValue().clone());
            }
        }
        return values;
    }

    /** The first value of {@code identifier} as text, or null. */
    public String text(int identifier) {
        byte[] value = get(identifier);
        return value == null ? null : new String(value, StandardCharsets.ISO_8859_1);
    }

    static Map.Entry<Integer, byte[]> record(int identifier, byte[] value) {
        return new AbstractMap.SimpleImmutableEntry<>(identifier, value);
    }

    @Override
    public String toString() {
        StringBuilder text = new StringBuilder("AbecsResponse(");
        for (Map.Entry<Integer, byte[]> record : records) {
            text.append(record.getKey()).append(": ").append(record.getValue().length).append(" bytes; ");
        }
        return text.append(")").toString();
    }
}
