// SPDX-License-Identifier: MIT
package br.com.bravik;

import br.com.bravik.BravikNative.EventKind;
import br.com.bravik.BravikNative.Key;
import java.util.Arrays;
import java.util.Map;

/** What an event wait reported: {@link #key} is set for KEY, the tracks for MAGNETIC. */
public final class Event {
    public final EventKind kind;
    /** The key of a KEY event, else null. */
    public final Key key;
    /** The tracks of a MAGNETIC event, else null. */
    public final String track1;
    public final String track2;
    public final String track3;

    private Event(EventKind kind, Key key, Map<String, Object> tracks) {
        this.kind = kind;
        this.key = key;
        track1 = tracks == null ? null : Results.cut(tracks, "track1", "track1_length");
        track2 = tracks == null ? null : Results.cut(tracks, "track2", "track2_length");
        track3 = tracks == null ? null : Results.cut(tracks, "track3", "track3_length");
    }

    static Event parse(byte[] output) {
        byte[] answer = Fields.untilNul(output);
        String text = Fields.latin1(answer, 0, answer.length);
        for (EventKind kind : EventKind.values()) {
            if (!text.startsWith(kind.code)) {
                continue;
            }
            if (kind == EventKind.KEY) {
                String digits = text.length() >= 3 ? text.substring(1, 3) : "";
                Key key = digits.chars().allMatch(c -> c >= '0' && c <= '9') && !digits.isEmpty()
                          ? Key.ofValue(Integer.parseInt(digits)) : null;
                if (key == null) {
                    break;
                }
                return new Event(kind, key, null);
            }
            if (kind == EventKind.MAGNETIC) {
                byte[] rest = Arrays.copyOfRange(output, kind.code.length(), output.length);
                return new Event(kind, null, Fields.parse("check_event_magnetic", rest, "PP_CheckEvent"));
            }
            return new Event(kind, null, null);
        }
        throw new LibraryException(BravikNative.Code.PP_ERR_RESPONSE, "PP_CheckEvent",
                                   "unknown event \"" + text.substring(0, Math.min(4, text.length())) + "\"");
    }

    /** The kind and the key; a stripe's tracks only by their lengths. */
    @Override
    public String toString() {
        if (kind == EventKind.MAGNETIC) {
            return "Event(MAGNETIC, tracks of " + track1.length() + ", " + track2.length() + ", "
                   + track3.length() + " characters)";
        }
        return key != null ? "Event(KEY, " + key + ")" : "Event(" + kind + ")";
    }
}
