// SPDX-License-Identifier: MIT
// Texts as the PIN pad takes them, and the field layouts of the library's inputs and outputs.
// The library reads every text at the exact width of its layout, whatever the bytes hold: a
// short text would be read past its end, so everything handed to it is built here.
package br.com.bravik;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;

final class Fields {
    private Fields() {
    }

    static final int COLUMNS = BravikNative.DISPLAY_COLUMNS;
    static final int LINES = BravikNative.DISPLAY_LINES;
    private static final char LINE_BREAK = (char) BravikNative.DISPLAY_LINE_BREAK;

    static <T> T required(T value, String name) {
        if (value == null) {
            throw new NullPointerException(name + " is null");
        }
        return value;
    }

    /**
     * {@code text} in the characters a PIN pad shows, by the folding table: accents dropped;
     * with {@code lineBreaks}, a line end (\n, \r\n or \r) becomes the PIN pad's line break.
     * Any other character: IllegalArgumentException.
     */
    static String printable(String text, boolean lineBreaks, String name) {
        String source = required(text, name).replace("\r\n", "\n");
        StringBuilder plain = new StringBuilder(source.length());
        for (int i = 0; i < source.length(); ) {
            int point = source.codePointAt(i);
            i += Character.charCount(point);
            int folded = point <= 0xFFFF ? BravikNative.FOLDED.indexOf(point) : -1;
            if (point >= BravikNative.DISPLAY_FIRST_CHAR && point <= BravikNative.DISPLAY_LAST_CHAR) {
                plain.append((char) point);
            } else if (folded >= 0) {
                plain.append(BravikNative.PLAIN.charAt(folded));
            } else if (dropped(point)) {
                continue;
            } else if (lineBreaks && (point == '\n' || point == '\r')) {
                plain.append(LINE_BREAK);
            } else {
                throw new IllegalArgumentException(String.format(
                    "the PIN pad cannot show U+%04X in %s: \"%s\"", point, name, text));
            }
        }
        return plain.toString();
    }

    private static boolean dropped(int point) {
        for (int[] range : BravikNative.FOLDING_DROPPED) {
            if (point >= range[0] && point <= range[1]) {
                return true;
            }
        }
        return false;
    }

    static byte[] ascii(String text) {
        return text.getBytes(StandardCharsets.ISO_8859_1);
    }

    static String latin1(byte[] data, int from, int to) {
        return new String(data, from, to - from, StandardCharsets.ISO_8859_1);
    }

    /** A printable text at its own width: for parts whose width the layout checks. */
    static byte[] exact(String text, String name) {
        return ascii(printable(text, false, name));
    }

    /** A printable text as exactly {@code width} bytes: cut, padded with spaces. */
    static byte[] fixed(String text, int width, String name) {
        return ascii(padded(printable(text, false, name), width));
    }

    private static String padded(String text, int width) {
        StringBuilder field = new StringBuilder(text.length() > width ? text.substring(0, width) : text);
        while (field.length() < width) {
            field.append(' ');
        }
        return field.toString();
    }

    /**
     * The text of the whole display: lines split at a line end, each cut and padded to its
     * width; a text of one line flows from the first line into the next.
     */
    static byte[] screen(String text, String name) {
        String[] lines = printable(text, true, name).split(String.valueOf(LINE_BREAK), -1);
        if (lines.length > LINES) {
            throw new IllegalArgumentException(
                "the display has " + LINES + " lines: \"" + text + "\"");
        }
        if (lines.length == 1) {
            return ascii(padded(lines[0], COLUMNS * LINES));
        }
        StringBuilder field = new StringBuilder();
        for (int line = 0; line < LINES; line++) {
            field.append(padded(line < lines.length ? lines[line] : "", COLUMNS));
        }
        return ascii(field.toString());
    }

    /**
     * The PIN pad's message (32 characters) as the display's lines, each without its trailing
     * spaces, joined by "\n".
     */
    static String messageText(byte[] raw) {
        String text = latin1(raw, 0, Math.min(raw.length, COLUMNS * LINES));
        List<String> lines = new ArrayList<>();
        for (int i = 0; i < text.length(); i += COLUMNS) {
            lines.add(text.substring(i, Math.min(text.length(), i + COLUMNS)).replaceAll(" +$", ""));
        }
        return String.join("\n", lines);
    }

    /** {@code value} as {@code width} decimal digits; IllegalArgumentException when it does not fit. */
    static byte[] digits(long value, int width, String name) {
        long limit = 1;
        for (int i = 0; i < width; i++) {
            limit *= 10;
        }
        if (value < 0 || value >= limit) {
            throw new IllegalArgumentException(name + " must be 0 to " + (limit - 1) + ": " + value);
        }
        return ascii(String.format(Locale.ROOT, "%0" + width + "d", value));
    }

    /** A text of exactly {@code width} decimal digits (a table version). */
    static byte[] digitText(String text, int width, String name) {
        required(text, name);
        if (text.length() != width || !text.chars().allMatch(c -> c >= '0' && c <= '9')) {
            throw new IllegalArgumentException(name + " must be " + width + " digits: \"" + text + "\"");
        }
        return ascii(text);
    }

    /** Hexadecimal digits, exactly {@code width} of them, in upper case. */
    static byte[] hexadecimal(String text, int width, String name) {
        required(text, name);
        if (!isHexadecimal(text)) {
            throw new IllegalArgumentException(name + " must be hexadecimal: \"" + text + "\"");
        }
        if (text.length() != width) {
            throw new IllegalArgumentException(
                name + " must be " + width + " hexadecimal digits: \"" + text + "\"");
        }
        return ascii(text.toUpperCase(Locale.ROOT));
    }

    static boolean isHexadecimal(String text) {
        return text.chars().allMatch(c -> (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')
                                          || (c >= 'A' && c <= 'F'));
    }

    static String hex(byte[] data) {
        StringBuilder text = new StringBuilder(2 * data.length);
        for (byte b : data) {
            text.append(String.format("%02X", b & 0xFF));
        }
        return text.toString();
    }

    /**
     * A working key as its 32 hexadecimal digits: 32 digits, or 16 (single DES) followed by
     * 16 zeros; any other length is refused.
     */
    static byte[] workingKey(String key) {
        required(key, "workingKey");
        int most = 0;
        boolean allowed = false;
        for (int digits : BravikNative.WORKING_KEY_DIGITS) {
            most = Math.max(most, digits);
            allowed |= key.length() == digits;
        }
        if (!allowed) {
            throw new IllegalArgumentException(
                "a working key is 16 or 32 hexadecimal digits, not " + key.length());
        }
        StringBuilder field = new StringBuilder(new String(hexadecimal(key, key.length(), "workingKey"),
                                                           StandardCharsets.ISO_8859_1));
        while (field.length() < most) {
            field.append('0');
        }
        return ascii(field.toString());
    }

    /**
     * A port as the library's sessions take it: "0".."99" a port number of the settings (sent
     * as two digits), a device path (beginning with / or \), or a TCP address "host:port".
     */
    static byte[] portText(String port) {
        required(port, "port");
        if (!port.isEmpty() && port.length() <= 2 && port.chars().allMatch(c -> c >= '0' && c <= '9')) {
            return ascii(port.length() == 1 ? "0" + port : port);
        }
        boolean path = port.startsWith("/") || port.startsWith("\\");
        if ((path || port.contains(":")) && port.indexOf('\0') < 0) {
            return port.getBytes(StandardCharsets.UTF_8);
        }
        throw new IllegalArgumentException("a port is 0 to 99, a device path or \"host:port\": \"" + port + "\"");
    }

    /** A three-letter command code, in upper case. */
    static String commandCode(String code) {
        required(code, "code");
        if (code.length() != 3 || !code.chars().allMatch(c -> c < 128 && Character.isLetterOrDigit(c))) {
            throw new IllegalArgumentException("a command code is three letters: \"" + code + "\"");
        }
        return code.toUpperCase(Locale.ROOT);
    }

    /** Whether execute polls the ABECS 2 command {@code code} as a wait (in any case). */
    static boolean waitsForPerson(String code) {
        return BravikNative.WAITING_COMMANDS.contains(commandCode(code));
    }

    /** A text followed by its NUL, for the library's NUL-terminated arguments; null stays null. */
    static byte[] terminated(byte[] text) {
        if (text == null) {
            return null;
        }
        byte[] field = new byte[text.length + 1];
        System.arraycopy(text, 0, field, 0, text.length);
        return field;
    }

    /** A PAN as a card's text shows it: its first and last digits, the others masked. */
    static String maskedPan(String pan) {
        int first = BravikNative.PAN_FIRST;
        int last = BravikNative.PAN_LAST;
        StringBuilder shown = new StringBuilder();
        int masked = pan.length() <= first + last ? Math.max(pan.length() - last, 0) : pan.length() - first - last;
        if (pan.length() > first + last) {
            shown.append(pan, 0, first);
        }
        for (int i = 0; i < masked; i++) {
            shown.append(BravikNative.PAN_MASK);
        }
        shown.append(pan.substring(Math.max(pan.length() - last, 0)));
        return shown.toString();
    }

    // ---- Layouts

    /**
     * The input text of a layout from its parts' values (byte[] for texts, Long for counts, a
     * List of Maps for groups): every fixed part must have its exact width; the counts are
     * computed from what follows them.
     */
    static byte[] build(String layout, Map<String, ?> values) {
        java.io.ByteArrayOutputStream output = new java.io.ByteArrayOutputStream();
        buildParts(BravikNative.LAYOUTS.get(layout), values, output);
        return output.toByteArray();
    }

    private static void buildParts(BravikNative.Part[] parts, Map<String, ?> values,
                                   java.io.ByteArrayOutputStream output) {
        Map<String, Integer> counts = new HashMap<>();
        for (BravikNative.Part part : parts) {
            if (part.shape == BravikNative.Part.Shape.LENGTH && !part.count.contains(".")) {
                byte[] data = (byte[]) values.get(part.name);
                if (data.length % part.width != 0) {
                    throw new IllegalArgumentException(
                        part.name + " must be a multiple of " + part.width + " bytes");
                }
                counts.put(part.count, data.length / part.width);
            } else if (part.shape == BravikNative.Part.Shape.REPEAT) {
                counts.put(part.count, ((List<?>) values.get(part.name)).size());
            }
        }
        for (BravikNative.Part part : parts) {
            switch (part.shape) {
                case DIGITS: {
                    long value;
                    if (!counts.containsKey(part.name)) {
                        value = ((Number) values.get(part.name)).longValue();
                    } else {
                        value = counts.get(part.name) + (part.inclusive ? part.width : 0);
                    }
                    output.writeBytes(digits(value, part.width, part.name));
                    break;
                }
                case REPEAT:
                    for (Object group : (List<?>) values.get(part.name)) {
                        @SuppressWarnings("unchecked")
                        Map<String, ?> groupValues = (Map<String, ?>) group;
                        buildParts(part.parts, groupValues, output);
                    }
                    break;
                default: {
                    byte[] data = (byte[]) values.get(part.name);
                    if (part.shape == BravikNative.Part.Shape.SIZE && part.width != 0
                            && data.length != part.width) {
                        throw new IllegalArgumentException(part.name + " must be " + part.width
                                                           + " characters, not " + data.length);
                    }
                    output.writeBytes(data);
                }
            }
        }
    }

    /**
     * {part name: String, Integer count or List of groups} of an output in a layout. An
     * output shorter than its layout, or a count that is not digits: LibraryException
     * PP_ERR_RESPONSE.
     */
    static Map<String, Object> parse(String layout, byte[] data, String function) {
        Map<String, Object> values = new HashMap<>();
        parseParts(BravikNative.LAYOUTS.get(layout), data, 0, values, layout, function);
        return values;
    }

    private static int parseParts(BravikNative.Part[] parts, byte[] data, int position,
                                  Map<String, Object> values, String layout, String function) {
        Map<String, Integer> counts = new HashMap<>();
        for (BravikNative.Part part : parts) {
            int end;
            switch (part.shape) {
                case SIZE:
                    end = part.width == 0 ? data.length : position + part.width;
                    if (end <= data.length) {
                        values.put(part.name, latin1(data, position, end));
                    }
                    break;
                case DIGITS: {
                    end = position + part.width;
                    if (end > data.length) {
                        break;
                    }
                    String text = latin1(data, position, end);
                    if (!text.chars().allMatch(c -> c >= '0' && c <= '9')) {
                        throw malformed(layout, function);
                    }
                    int count = Integer.parseInt(text);
                    values.put(part.name, count);
                    counts.put(part.name, part.inclusive ? count - part.width : count);
                    break;
                }
                case LENGTH:
                    end = position + counts.get(part.count) * part.width;
                    if (end <= data.length && end >= position) {
                        values.put(part.name, latin1(data, position, end));
                    }
                    break;
                default: {
                    List<Map<String, Object>> groups = new ArrayList<>();
                    values.put(part.name, groups);
                    end = position;
                    for (int i = 0; i < counts.get(part.count); i++) {
                        Map<String, Object> group = new HashMap<>();
                        end = parseParts(part.parts, data, end, group, layout, function);
                        groups.add(group);
                    }
                }
            }
            if (end > data.length || end < position) {
                throw malformed(layout, function);
            }
            position = end;
        }
        return position;
    }

    private static LibraryException malformed(String layout, String function) {
        return new LibraryException(BravikNative.Code.PP_ERR_RESPONSE, function,
                                    "the answer does not have the layout " + layout);
    }

    /** The bytes of a buffer up to its first NUL. */
    static byte[] untilNul(byte[] buffer) {
        int end = 0;
        while (end < buffer.length && buffer[end] != 0) {
            end++;
        }
        return java.util.Arrays.copyOf(buffer, end);
    }
}
