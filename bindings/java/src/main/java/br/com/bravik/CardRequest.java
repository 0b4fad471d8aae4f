// SPDX-License-Identifier: MIT
package br.com.bravik;

import java.time.LocalDateTime;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.function.Consumer;

/**
 * A card read: the amount in cents and, optionally, the acquirer, application type, date,
 * table version, candidate applications, whether the contactless reader may be used, tables
 * to load when the PIN pad's are out of date, and a message handler for this read.
 *
 * <pre>
 * pinpad.readCard(CardRequest.amount(1500).contactless(false))
 * </pre>
 */
public final class CardRequest {
    final long amount;
    int acquirer;
    int applicationType = 99;
    LocalDateTime when;
    String tableVersion;
    List<String> candidates = Collections.emptyList();
    boolean contactless = true;
    Tables tables;
    Consumer<String> onMessage;

    private CardRequest(long amount) {
        this.amount = amount;
    }

    /** A read for {@code cents} (0 to 999999999999). */
    public static CardRequest amount(long cents) {
        return new CardRequest(cents);
    }

    /** The acquirer (0: all, the default). */
    public CardRequest acquirer(int value) {
        acquirer = value;
        return this;
    }

    /** The application type (99: any, the default). */
    public CardRequest applicationType(int value) {
        applicationType = value;
        return this;
    }

    /** The transaction's date and time (the default: now). */
    public CardRequest when(LocalDateTime value) {
        when = value;
        return this;
    }

    /** The table version (10 digits; the default: the one the PIN pad holds). */
    public CardRequest tableVersion(String value) {
        tableVersion = value;
        return this;
    }

    /** Candidate applications, 4 characters each. */
    public CardRequest candidates(List<String> entries) {
        candidates = new ArrayList<>(Fields.required(entries, "candidates"));
        return this;
    }

    /** Whether a contactless card may be tapped (the default: yes). */
    public CardRequest contactless(boolean value) {
        contactless = value;
        return this;
    }

    /** Tables loaded when the PIN pad answers that its own are out of date; then the read goes on. */
    public CardRequest tables(Tables value) {
        tables = value;
        return this;
    }

    /** The PIN pad's messages during this read. */
    public CardRequest onMessage(Consumer<String> handler) {
        onMessage = handler;
        return this;
    }
}
