// SPDX-License-Identifier: MIT
// The shared rules' cases (bindings/parity_cases.json, through BRAVIK_PARITY_CASES), which
// every language binding runs: display texts, messages, ports, card types, PANs in a card's
// text, working keys, amounts, waiting commands and the errors of each side.
package br.com.bravik;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;
import java.io.IOException;
import java.lang.reflect.Executable;
import java.lang.reflect.Modifier;
import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

class ParityTest {
    private static JsonObject cases;

    private static synchronized Stream<Arguments> section(String name) throws IOException {
        if (cases == null) {
            String path = System.getenv("BRAVIK_PARITY_CASES");
            cases = JsonParser.parseString(new String(Files.readAllBytes(Paths.get(path)),
                                                      StandardCharsets.UTF_8)).getAsJsonObject();
        }
        List<Arguments> arguments = new ArrayList<>();
        for (JsonElement entry : cases.getAsJsonObject(name).getAsJsonArray("cases")) {
            arguments.add(Arguments.of(entry.getAsJsonObject()));
        }
        return arguments.stream();
    }

    private static String text(JsonObject entry, String name) {
        JsonElement value = entry.get(name);
        return value == null || value.isJsonNull() ? null : value.getAsString();
    }

    static Stream<Arguments> display() throws IOException {
        return section("display");
    }

    @ParameterizedTest
    @MethodSource("display")
    void aDisplayTextBecomesItsScreenOrIsRefused(JsonObject entry) {
        String screen = text(entry, "screen");
        if (screen == null) {
            assertThrows(IllegalArgumentException.class, () -> Fields.screen(text(entry, "text"), "text"));
        } else {
            assertEquals(screen, new String(Fields.screen(text(entry, "text"), "text"), StandardCharsets.ISO_8859_1));
        }
    }

    static Stream<Arguments> messages() throws IOException {
        return section("messages");
    }

    @ParameterizedTest
    @MethodSource("messages")
    void aMessageReachesTheHostAsTheDisplaysLines(JsonObject entry) {
        assertEquals(text(entry, "message"), Fields.messageText(Fields.ascii(text(entry, "raw"))));
    }

    static Stream<Arguments> ports() throws IOException {
        return section("ports");
    }

    @ParameterizedTest
    @MethodSource("ports")
    void aPortBecomesTheTextTheOpenSendsOrIsRefused(JsonObject entry) {
        String sent = text(entry, "text");
        if (sent == null) {
            assertThrows(IllegalArgumentException.class, () -> Fields.portText(text(entry, "port")));
            // Refused before any library is loaded or session made.
            assertThrows(IllegalArgumentException.class, () -> Pinpad.open(text(entry, "port"),
                                                                            new PinpadOptions().library("/nonexistent")));
        } else {
            assertEquals(sent, new String(Fields.portText(text(entry, "port")), StandardCharsets.UTF_8));
        }
    }

    static Stream<Arguments> cardTypes() throws IOException {
        return section("card_types");
    }

    @ParameterizedTest
    @MethodSource("cardTypes")
    void aCardReadsAnswerGivesItsTypeOrIsABadResponse(JsonObject entry) {
        byte[] answer = cardAnswer(text(entry, "code"), "4761739001010010");
        String type = text(entry, "type");
        if (type == null) {
            LibraryException error = assertThrows(LibraryException.class, () -> Card.parse(answer));
            assertEquals(BravikNative.Code.PP_ERR_RESPONSE, error.code());
        } else {
            assertEquals(type, Card.parse(answer).type.name());
        }
    }

    private static final String HOLDER = "SIMULADOR/CARTAO";
    private static final String TRACK2 = "=30122011143";

    /** A card read's answer as the library copies it, in the buffer's whole size. */
    private static byte[] cardAnswer(String type, String pan) {
        java.util.Map<String, Object> values = new java.util.HashMap<>();
        for (BravikNative.Part part : BravikNative.LAYOUTS.get("get_card")) {
            if (part.shape == BravikNative.Part.Shape.SIZE) {
                values.put(part.name, Fields.ascii("0".repeat(part.width)));
            }
        }
        values.put("card_type", Fields.ascii(type));
        values.put("pan_length", Fields.digits(pan.length(), 2, "pan"));
        values.put("pan", Fields.fixed(pan, 19, "pan"));
        values.put("track2_length", Fields.digits(pan.length() + TRACK2.length(), 2, "track2"));
        values.put("track2", Fields.fixed(pan + TRACK2, 37, "track2"));
        values.put("cardholder_name", Fields.fixed(HOLDER, 26, "holder"));
        values.put("acquirer_data", new byte[0]);
        return Arrays.copyOf(Fields.build("get_card", values), BravikNative.SIZES.get("PP_GetCard.output"));
    }

    static Stream<Arguments> pans() throws IOException {
        return section("pans");
    }

    @ParameterizedTest
    @MethodSource("pans")
    void aCardsTextMasksThePanAndLeavesOutTracksAndHolder(JsonObject entry) {
        String pan = text(entry, "pan");
        assertEquals(text(entry, "shown"), Card.maskedPan(pan));
        Card card = Card.parse(cardAnswer("03", pan));
        assertEquals(pan, card.pan);
        assertEquals(pan + TRACK2, card.track2);
        String shown = card.toString();
        assertTrue(shown.contains("pan=" + text(entry, "shown")), shown);
        assertFalse(shown.contains(HOLDER) || shown.contains(TRACK2), shown);
        if (!text(entry, "shown").equals(pan)) {
            assertFalse(shown.contains(pan), shown);
        }
    }

    static Stream<Arguments> workingKeys() throws IOException {
        return section("working_keys");
    }

    @ParameterizedTest
    @MethodSource("workingKeys")
    void aWorkingKeyIsSentAs32DigitsOrRefused(JsonObject entry) {
        String field = text(entry, "field");
        if (field == null) {
            assertThrows(IllegalArgumentException.class, () -> Fields.workingKey(text(entry, "key")));
        } else {
            assertEquals(field, new String(Fields.workingKey(text(entry, "key")), StandardCharsets.ISO_8859_1));
        }
    }

    static Stream<Arguments> amounts() throws IOException {
        return section("amounts");
    }

    @ParameterizedTest
    @MethodSource("amounts")
    void anAmountInCentsIsItsTwelveDigitsOrRefused(JsonObject entry) {
        long amount = entry.get("amount").getAsLong();
        String field = text(entry, "field");
        if (field == null) {
            assertThrows(IllegalArgumentException.class, () -> Fields.digits(amount, 12, "amount"));
        } else {
            assertEquals(field, new String(Fields.digits(amount, 12, "amount"), StandardCharsets.ISO_8859_1));
        }
    }

    // Fractions, decimals and texts cannot reach a numeric argument: no public method of the
    // binding takes a floating or decimal number, so 15.99 does not compile.
    @ParameterizedTest
    @ValueSource(classes = {Pinpad.class, CardRequest.class, PinRequest.class, PinpadOptions.class,
                            AbecsParams.class, Tables.class, AbecsResponse.class, Card.class})
    void noPublicMethodTakesAFractionalNumber(Class<?> type) {
        List<Executable> executables = new ArrayList<>(Arrays.asList(type.getMethods()));
        executables.addAll(Arrays.asList(type.getConstructors()));
        List<Class<?>> fractional = Arrays.asList(float.class, double.class, Float.class, Double.class,
                                                  BigDecimal.class, Number.class);
        for (Executable executable : executables) {
            if (!Modifier.isPublic(executable.getModifiers())) {
                continue;
            }
            for (Class<?> parameter : executable.getParameterTypes()) {
                assertFalse(fractional.contains(parameter), executable.toString());
            }
        }
    }

    static Stream<Arguments> waitingCommands() throws IOException {
        return section("waiting_commands");
    }

    @ParameterizedTest
    @MethodSource("waitingCommands")
    void executePollsTheCommandsThatWaitForThePerson(JsonObject entry) {
        assertEquals(entry.get("waits").getAsBoolean(), Pinpad.waitsForPerson(text(entry, "code")));
    }

    static Stream<Arguments> errors() throws IOException {
        return section("errors");
    }

    @ParameterizedTest
    @MethodSource("errors")
    void aResultBecomesTheErrorOfItsSide(JsonObject entry) {
        BravikException error = BravikException.forResult("PP_Test", entry.get("result").getAsInt(),
                                                          entry.get("sent").getAsBoolean());
        assertEquals(text(entry, "source"), error.source().name().toLowerCase(Locale.ROOT));
        assertEquals(entry.get("code").getAsInt(), error.code());
        assertEquals(text(entry, "name"), error.name());
        assertEquals(entry.get("result").getAsInt(), error.result());
        assertEquals(entry.get("err").getAsBoolean(), error instanceof PinpadException && ((PinpadException) error).isErr());
        boolean busy = entry.has("busy") && entry.get("busy").getAsBoolean();
        assertEquals(busy, error instanceof BusyException);
        assertFalse(error.meaning().isEmpty());
        if (error.source() == ErrorSource.PINPAD) {
            assertInstanceOf(PinpadException.class, error);
        } else {
            assertInstanceOf(LibraryException.class, error);
        }
        assertTrue(error.getMessage().contains(error.name()));
    }

    @Test
    void aKeyPairsTextsHaveTheWidthsTheSecureOpenReadsAndItsTextHidesThePrivateHalf() {
        KeyPair key = KeyPair.generate();
        String publicText = new String(key.publicKeyText(), StandardCharsets.ISO_8859_1);
        String privateText = new String(key.privateExponentText(), StandardCharsets.ISO_8859_1);
        assertEquals("0256" + String.format("%0512X", key.modulus()) + "3010001", publicText);
        assertEquals(512, privateText.length());
        java.math.BigInteger privateExponent = new java.math.BigInteger(privateText, 16);
        // The pair is one: the private exponent undoes the public one.
        java.math.BigInteger message = java.math.BigInteger.valueOf(0x5A5A5A5AL);
        assertEquals(message, message.modPow(key.publicExponent(), key.modulus())
                                     .modPow(privateExponent, key.modulus()));
        assertFalse(key.toString().toUpperCase(Locale.ROOT).contains(privateText.substring(100, 116)));
        assertThrows(IllegalArgumentException.class,
                     () -> KeyPair.of(java.math.BigInteger.valueOf(3233), key.publicExponent(), privateExponent));
    }
}
