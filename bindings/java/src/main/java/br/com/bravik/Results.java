// SPDX-License-Identifier: MIT
// What the parsed answers share: texts cut at their length fields or trimmed of their padding.
package br.com.bravik;

import java.util.Map;

final class Results {
    private Results() {
    }

    static String text(Map<String, Object> values, String name) {
        return (String) values.get(name);
    }

    static String trimmed(Map<String, Object> values, String name) {
        return text(values, name).replaceAll(" +$", "");
    }

    /** A text part cut at a decimal length part ("" when the length is not digits). */
    static String cut(Map<String, Object> values, String name, String length) {
        String digits = text(values, length).trim();
        if (digits.isEmpty() || !digits.chars().allMatch(c -> c >= '0' && c <= '9')) {
            return "";
        }
        String value = text(values, name);
        return value.substring(0, Math.min(value.length(), Integer.parseInt(digits)));
    }
}
