// SPDX-License-Identifier: MIT
package br.com.bravik;

import br.com.bravik.BravikNative.CardType;
import java.util.Arrays;
import java.util.Map;

/**
 * A card read: how it was read, its PAN, tracks, expiry and holder. Its text for logs
 * ({@link #toString()}) gives the type, the PAN masked and the label, nothing else.
 */
public final class Card {
    public final CardType type;
    public final String lastChipReadStatus;
    public final String applicationType;
    public final String acquirer;
    public final String recordIndex;
    public final String track1;
    public final String track2;
    public final String track3;
    public final String pan;
    public final String panSequenceNumber;
    public final String applicationLabel;
    public final String serviceCode;
    public final String cardholderName;
    /** YYMMDD. */
    public final String expiry;
    public final String externalNumber;
    public final String balance;
    public final String countryCode;
    public final String acquirerData;
    private final byte[] raw;

    private Card(CardType type, Map<String, Object> values, byte[] raw) {
        this.type = type;
        lastChipReadStatus = Results.text(values, "last_chip_read_status");
        applicationType = Results.text(values, "application_type");
        acquirer = Results.text(values, "acquirer");
        recordIndex = Results.text(values, "record_index");
        track1 = Results.cut(values, "track1", "track1_length");
        track2 = Results.cut(values, "track2", "track2_length");
        track3 = Results.cut(values, "track3", "track3_length");
        pan = Results.cut(values, "pan", "pan_length");
        panSequenceNumber = Results.text(values, "pan_sequence_number");
        applicationLabel = Results.trimmed(values, "application_label");
        serviceCode = Results.text(values, "service_code");
        cardholderName = Results.trimmed(values, "cardholder_name");
        expiry = Results.text(values, "expiry");
        externalNumber = Results.cut(values, "external_number", "external_number_length");
        balance = Results.text(values, "balance");
        countryCode = Results.text(values, "country_code");
        acquirerData = Results.text(values, "acquirer_data");
        this.raw = raw;
    }

    /** The answer as the PIN pad sent it (up to its end). */
    public byte[] raw() {
        return raw.clone();
    }

    /** A card read's answer, parsed; an unknown card type is a bad response (PP_ERR_RESPONSE). */
    static Card parse(byte[] output) {
        Map<String, Object> values = Fields.parse("get_card", output, "PP_GetCard");
        CardType type = CardType.of(Results.text(values, "card_type"));
        if (type == null) {
            throw new LibraryException(BravikNative.Code.PP_ERR_RESPONSE, "PP_GetCard",
                                       "unknown card type \"" + values.get("card_type") + "\"");
        }
        return new Card(type, values, Fields.untilNul(output));
    }

    /** The PAN as a card's text shows it: its first 6 and last 4 digits, the others masked. */
    public static String maskedPan(String pan) {
        return Fields.maskedPan(Fields.required(pan, "pan"));
    }

    @Override
    public String toString() {
        return "Card(type=" + type + ", pan=" + maskedPan(pan) + ", applicationLabel="
               + applicationLabel + ")";
    }

    @Override
    public boolean equals(Object other) {
        return other instanceof Card && Arrays.equals(raw, ((Card) other).raw);
    }

    @Override
    public int hashCode() {
        return Arrays.hashCode(raw);
    }
}
