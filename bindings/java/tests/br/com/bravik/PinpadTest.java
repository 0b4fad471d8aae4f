// SPDX-License-Identifier: MIT
// Pinpad against pinpad-sim, as an integrator's program uses it: sessions, texts as the PIN
// pad receives them (read from the simulator's trace), cards, PINs, events, waits that are
// cancelled or closed from another thread, ABECS 2 commands, tables, the errors of both sides
// and a whole sale. The simulator's profile is BRAVIK_SIM_PROFILE's.
package br.com.bravik;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import br.com.bravik.BravikNative.CardType;
import br.com.bravik.BravikNative.EventKind;
import br.com.bravik.BravikNative.Key;
import br.com.bravik.testing.Simulator;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

@Timeout(value = 30, unit = TimeUnit.SECONDS)
class PinpadTest {
    private static final String PROFILE = System.getenv().getOrDefault("BRAVIK_SIM_PROFILE", "abecs2");
    private static final boolean ABECS2 = PROFILE.equals("abecs2");
    private static final String WORKING_KEY = "A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5";
    private static final String PAN = "1111111111111111111";
    private static final String SIMULATED_PAN = "4761739001010010";
    private static final String PIN_PROMPT = "DIGITE A SENHA: (1234)";
    // The model's 20th character tells a PIN pad with a contactless reader.
    private static final String MODEL = String.format("%-19sC", ABECS2 ? "SIMPAD-200" : "SIMPAD-100");
    private static final int SERIAL_NUMBER = 0x8001;
    private static final int MODEL_RECORD = 0x8003;
    private static final int MENU_TITLE = 27;
    private static final int MENU_OPTION = 32;
    private static final int CHOSEN = 0x804D;
    private static final int EVENT_OPTIONS = 6;
    private static final int EVENT = 0x8040;

    private static final java.util.Set<String> TERMINALS_BEFORE = openTerminals();

    /** The pseudo-terminals this process holds open (a session's device among them). */
    private static java.util.Set<String> openTerminals() {
        java.util.Set<String> terminals = new java.util.TreeSet<>();
        try (java.util.stream.Stream<java.nio.file.Path> fds = Files.list(Paths.get("/proc/self/fd"))) {
            for (java.nio.file.Path fd : (Iterable<java.nio.file.Path>) fds::iterator) {
                try {
                    String target = Files.readSymbolicLink(fd).toString();
                    if (target.startsWith("/dev/pts/")) {
                        terminals.add(fd.getFileName() + " " + target);
                    }
                } catch (IOException gone) {
                    // The listing's own descriptor, closed by now.
                }
            }
        } catch (IOException failure) {
            throw new java.io.UncheckedIOException(failure);
        }
        return terminals;
    }

    @AfterEach
    void everySessionClosedItsDevice() {
        assertEquals(TERMINALS_BEFORE, openTerminals());
    }

    private static Simulator.Options options() {
        return new Simulator.Options().profile(PROFILE);
    }

    private static Simulator start() {
        return Simulator.start(options());
    }

    private static int countOf(String text, String part) {
        int count = 0;
        for (int at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1)) {
            count++;
        }
        return count;
    }

    private static void waitFor(Simulator sim, String code) {
        assertTrue(sim.waitFor(code, 5000), code + " never came: " + sim.trace());
    }

    /** What a call on another thread threw (null when it returned), within 10 s. */
    private static Throwable outcome(CompletableFuture<?> call) throws Exception {
        try {
            call.get(10, TimeUnit.SECONDS);
            return null;
        } catch (ExecutionException failure) {
            return failure.getCause();
        }
    }

    private static CompletableFuture<Object> onAnotherThread(java.util.concurrent.Callable<Object> call) {
        CompletableFuture<Object> future = new CompletableFuture<>();
        Thread thread = new Thread(() -> {
            try {
                future.complete(call.call());
            } catch (Throwable failure) {
                future.completeExceptionally(failure);
            }
        });
        thread.start();
        return future;
    }

    // ---- Sessions

    @ParameterizedTest
    @ValueSource(booleans = {false, true})
    void aPlainOpenReadsTheIdentityAndCloseShowsItsMessage(boolean tcp) {
        try (Simulator sim = Simulator.start(options().tcp(tcp))) {
            Pinpad pinpad;
            try (Pinpad opened = Pinpad.open(sim.port(), new PinpadOptions().closeMessage("ATE LOGO\nVOLTE SEMPRE"))) {
                pinpad = opened;
                assertTrue(pinpad.isOpen());
                assertFalse(pinpad.isSecure());
                DeviceInfo info = pinpad.info();
                assertEquals("BRAVIK SIMULADOR", info.manufacturer);
                assertEquals(MODEL, info.model);
                assertEquals(ABECS2 ? "SIM200000001" : "SIM100000001", info.serialNumber);
                NetworkInfo network = pinpad.networkInfo(3);
                assertEquals("REDE SIMULADA 03", network.networkName);
                assertEquals("03.05.002", network.applicationVersion);
                assertEquals(Collections.singletonList("01"), network.sams);
            }
            assertFalse(pinpad.isOpen());
            assertTrue(sim.trace().contains("RX CLO [32]\"ATE LOGO        VOLTE SEMPRE    \""), sim.trace());
            pinpad.close();  // a second close does nothing
            LibraryException refused = assertThrows(LibraryException.class, pinpad::info);
            assertEquals(BravikNative.Code.PP_ERR_NOTOPEN, refused.code());
            assertEquals("PP_GetInfo", refused.function());
            // The session ended with close: a new one opens.
            try (Pinpad again = Pinpad.open(sim.port())) {
                assertEquals(MODEL, again.info().model);
            }
        }
    }

    @ParameterizedTest
    @ValueSource(booleans = {false, true})
    void aPortNumberIsReadFromTheSessionsOwnSettings(boolean tcp) {
        try (Simulator sim = Simulator.start(options().tcp(tcp));
             Pinpad pinpad = Pinpad.open(sim.portNumber(), new PinpadOptions().settings(sim.settings()))) {
            assertEquals(MODEL, pinpad.info().model);
        }
    }

    @Test
    void aSecureOpenEnciphersWhereThePinPadTakesIt() {
        try (Simulator sim = start()) {
            try (Pinpad pinpad = Pinpad.openSecure(sim.port(), sim.key())) {
                assertEquals(ABECS2, pinpad.isSecure());
                assertEquals(MODEL, pinpad.info().model);
            }
            assertEquals(ABECS2, sim.trace().contains("RX [enciphered] GIN"), sim.trace());
        }
    }

    @Test
    void theLibraryTellsItsVersion() {
        assertEquals(BravikNative.VERSION, Pinpad.libraryVersion());
    }

    @Test
    void aPortWithoutADeviceIsTheLibrarysError() {
        LibraryException error = assertThrows(LibraryException.class, () -> Pinpad.open("/nonexistent/pinpad"));
        assertEquals(30, error.code());
        assertEquals(ErrorSource.LIBRARY, error.source());
        assertEquals("PP_Open", error.function());
        assertEquals("the port could not be opened", error.meaning());
    }

    @Test
    void aVanishedPinPadIsACommunicationFailure() {
        try (Simulator sim = start()) {
            Pinpad pinpad = Pinpad.open(sim.port());
            sim.stop();
            LibraryException error = assertThrows(LibraryException.class, () -> pinpad.display("OLA"));
            assertEquals("PP_ERR_COMM", error.name());
            assertThrows(LibraryException.class, pinpad::close);
            assertFalse(pinpad.isOpen());
        }
    }

    @Test
    void anErrAnswerIsThePinPadsStatus() {
        try (Simulator sim = Simulator.start(options().options("--err", "DSP:40"));
             Pinpad pinpad = Pinpad.open(sim.port())) {
            PinpadException error = assertThrows(PinpadException.class, () -> pinpad.display("OLA"));
            assertEquals(40, error.code());
            assertEquals(1040, error.result());
            assertTrue(error.isErr());
            assertEquals(ErrorSource.PINPAD, error.source());
            assertEquals("INTERR", error.name());
            assertEquals("PIN pad internal error", error.meaning());
        }
    }

    @Test
    void aStatusThatEqualsALibraryCodeIsThePinPads() {
        // TLE without TLI: the PIN pad answers "command out of order", 10, the value of the
        // library's PP_ERR_INVCALL; the binding knows the library had no cause for it.
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.open(sim.port())) {
            PinpadException error = assertThrows(PinpadException.class, () -> pinpad.execute("TLE", null));
            assertEquals(10, error.code());
            assertEquals("INVCALL", error.name());
            assertFalse(error.isErr());
            pinpad.display("SEGUE ABERTO");
        }
    }

    @Test
    void pinpadsOnTwoPinPadsAtOnceAreIndependent() throws Exception {
        try (Simulator first = start();
             Simulator second = Simulator.start(options().operator("passive"));
             Pinpad waiting = Pinpad.open(second.port());
             Pinpad other = Pinpad.open(first.port())) {
            CompletableFuture<Object> key = onAnotherThread(waiting::readKey);
            waitFor(second, "GKY");
            other.display("AO MESMO TEMPO");
            assertTrue(first.trace().contains("AO MESMO TEMPO"));
            assertTrue(waiting.cancel());
            assertInstanceOf(CancelledException.class, outcome(key));
        }
    }

    @Test
    void strayBytesReachTheDebugCallback() {
        try (Simulator sim = Simulator.start(options().options("--stray-bytes", "41FF"));
             Pinpad pinpad = Pinpad.open(sim.port())) {
            List<Integer> stray = Collections.synchronizedList(new ArrayList<>());
            List<Throwable> inside = new ArrayList<>();
            pinpad.setDebugCallback(value -> {
                stray.add(value);
                try {
                    pinpad.display("DE DENTRO");
                } catch (BusyException refused) {
                    inside.add(refused);
                }
            });
            pinpad.info();
            assertEquals(Arrays.asList(0x41, 0xFF), stray.subList(0, 2));
            assertFalse(inside.isEmpty());
            assertFalse(sim.trace().contains("DE DENTRO"));
            pinpad.setDebugCallback(null);
            stray.clear();
            pinpad.info();
            assertTrue(stray.isEmpty());
        }
    }

    // ---- Texts

    @Test
    void everyDisplayCaseReachesThePinPadAsItsScreenOrSendsNothing() throws IOException {
        JsonObject cases = JsonParser.parseString(new String(Files.readAllBytes(
            Paths.get(System.getenv("BRAVIK_PARITY_CASES"))), StandardCharsets.UTF_8)).getAsJsonObject();
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.open(sim.port())) {
            for (JsonElement element : cases.getAsJsonObject("display").getAsJsonArray("cases")) {
                JsonObject entry = element.getAsJsonObject();
                String text = entry.get("text").getAsString();
                int sent = countOf(sim.trace(), "RX DSP");
                if (entry.get("screen").isJsonNull()) {
                    assertThrows(IllegalArgumentException.class, () -> pinpad.display(text), text);
                    assertEquals(sent, countOf(sim.trace(), "RX DSP"), "a refused text sends nothing");
                } else {
                    pinpad.display(text);
                    assertTrue(sim.trace().contains("RX DSP [32]\"" + entry.get("screen").getAsString() + "\""),
                               text);
                }
            }
            pinpad.displayEx("OLÁ,\nMUNDO!");
            assertTrue(sim.trace().contains("RX DEX [14]\"011OLA,\\x0DMUNDO!\""), sim.trace());
        }
    }

    // ---- Waits

    @ParameterizedTest
    @CsvSource(value = {"false, , CHIP", "true, , CONTACTLESS_CHIP",
                        "true, 100 tap stripe, CONTACTLESS_MAGNETIC_STRIPE",
                        "false, 100 swipe, MAGNETIC_STRIPE"})
    void readsACardWithTheMessagesOfThePinPad(boolean contactless, String scenario, CardType type) {
        Simulator.Options options = options().options("--preload-tables");
        if (scenario != null) {
            options.scenario(scenario);
        }
        try (Simulator sim = Simulator.start(options); Pinpad pinpad = Pinpad.open(sim.port())) {
            List<String> messages = new ArrayList<>();
            List<Thread> threads = new ArrayList<>();
            Card card = pinpad.readCard(CardRequest.amount(1234).contactless(contactless).onMessage(message -> {
                messages.add(message);
                threads.add(Thread.currentThread());
            }));
            assertEquals(type, card.type);
            assertEquals(SIMULATED_PAN, card.pan);
            assertEquals("4761739001010010=30122011143804400000", card.track2);
            assertEquals("SIMULADOR/CARTAO", card.cardholderName);
            assertEquals("CREDITO SIMULADO", card.applicationLabel);
            assertEquals("Card(type=" + type + ", pan=476173******0010, applicationLabel=CREDITO SIMULADO)",
                         card.toString());
            assertFalse(messages.isEmpty(), "the PIN pad's prompt");
            for (String message : messages) {
                String[] lines = message.split("\n", -1);
                assertEquals(2, lines.length, message);
                for (String line : lines) {
                    assertTrue(line.length() <= 16 && !line.endsWith(" "), message);
                }
            }
            assertEquals(Collections.nCopies(threads.size(), Thread.currentThread()), threads);
            assertTrue(sim.trace().contains("000000001234"), "the amount reached the PIN pad");
            pinpad.removeCard("RETIRE O CARTÃO");
            assertTrue(sim.trace().contains("RMC [32]\"RETIRE O CARTAO  "), sim.trace());
        }
    }

    @ParameterizedTest
    @CsvSource({"A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5, A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5",
                "5a5a5a5a5a5a5a5a, 5A5A5A5A5A5A5A5A0000000000000000"})
    void entersAPinUnderAWorkingKeyOf16Or32Digits(String workingKey, String sent) {
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.open(sim.port())) {
            PinEntry entry = pinpad.getPin(new PinRequest(PAN, 12, workingKey).message(PIN_PROMPT));
            assertEquals(Simulator.pinBlock("1:12:" + sent + ":" + PAN + ":1234"), entry.pinBlock);
            assertTrue(sim.trace().contains("112" + sent + "19" + PAN + "10412" + String.format("%-32s", PIN_PROMPT)),
                       sim.trace());
            assertThrows(IllegalArgumentException.class,
                         () -> pinpad.getPin(new PinRequest(PAN, 12, workingKey.substring(1))));
            assertEquals(1, countOf(sim.trace(), "RX GPN"), "a refused key sends nothing");
        }
    }

    @Test
    void thePersonsCancelIsThePinPadsStatus() {
        try (Simulator sim = Simulator.start(options().scenario("100 key CANCEL"));
             Pinpad pinpad = Pinpad.open(sim.port())) {
            PinpadException error = assertThrows(PinpadException.class,
                                                 () -> pinpad.getPin(new PinRequest(PAN, 12, WORKING_KEY)));
            assertEquals(13, error.code());
            assertEquals("CANCEL", error.name());
        }
    }

    @ParameterizedTest
    @CsvSource({"F1, F1", "CLEAR, CLEAR", "ENTER, ENTER"})
    void readKeyReturnsTheKey(String pressed, Key key) {
        try (Simulator sim = Simulator.start(options().scenario("50 key " + pressed));
             Pinpad pinpad = Pinpad.open(sim.port())) {
            assertEquals(key, pinpad.readKey());
        }
    }

    @ParameterizedTest
    @CsvSource({"50 key F2, KEY", "50 swipe, MAGNETIC", "50 insert, CHIP_PRESENT",
                "@0 insert|50 remove, CHIP_ABSENT", "50 tap, CONTACTLESS_DETECTED"})
    void checkEventReportsTheEvent(String scenario, EventKind kind) {
        try (Simulator sim = Simulator.start(options().scenario(scenario.split("\\|")));
             Pinpad pinpad = Pinpad.open(sim.port())) {
            Event event;
            switch (kind) {
                case KEY:
                    event = pinpad.checkEvent(true, false, Pinpad.ChipWatch.NONE);
                    assertEquals(Key.F2, event.key);
                    break;
                case MAGNETIC:
                    event = pinpad.checkEvent(false, true, Pinpad.ChipWatch.NONE);
                    assertEquals("4761739001010010=30122011143804400000", event.track2);
                    assertFalse(event.toString().contains(SIMULATED_PAN));
                    break;
                case CHIP_ABSENT:
                    event = pinpad.checkEvent(false, false, Pinpad.ChipWatch.REMOVED);
                    break;
                case CONTACTLESS_DETECTED:
                    event = pinpad.checkEvent(false, false, Pinpad.ChipWatch.NONE, true);
                    break;
                default:
                    event = pinpad.checkEvent(false, false, Pinpad.ChipWatch.INSERTED);
            }
            assertEquals(kind, event.kind);
        }
    }

    @Test
    void aCallWhileAnotherThreadWaitsIsBusyAndACancelEndsTheWait() throws Exception {
        try (Simulator sim = Simulator.start(options().operator("passive"));
             Pinpad pinpad = Pinpad.open(sim.port())) {
            CompletableFuture<Object> waiting = onAnotherThread(pinpad::readKey);
            waitFor(sim, "GKY");
            long started = System.nanoTime();
            BusyException busy = assertThrows(BusyException.class, () -> pinpad.display("OUTRA"));
            assertTrue(System.nanoTime() - started < TimeUnit.MILLISECONDS.toNanos(500), "refused at once");
            assertEquals(BravikNative.Code.PP_ERR_BUSY, busy.code());
            assertEquals("PP_ERR_BUSY", busy.name());
            assertEquals(ErrorSource.LIBRARY, busy.source());
            long cancelled = System.nanoTime();
            assertTrue(pinpad.cancel());
            Throwable thrown = outcome(waiting);
            assertInstanceOf(CancelledException.class, thrown);
            assertEquals(BravikNative.CANCEL_CODE, ((CancelledException) thrown).code());
            assertEquals(ErrorSource.HOST, ((CancelledException) thrown).source());
            assertTrue(System.nanoTime() - cancelled < TimeUnit.SECONDS.toNanos(3));
            assertFalse(sim.trace().contains("OUTRA"));
            assertTrue(sim.trace().contains("CAN: EOT, GKY aborted"), sim.trace());
            // Nothing is pending any more.
            assertEquals(MODEL, pinpad.info().model);
        }
    }

    @Test
    void aCancelBeforeTheWaitBeginsEndsTheCallBeforeItsCommand() throws Exception {
        try (Simulator sim = Simulator.start(options().options("--late", "GTS:800"));
             Pinpad pinpad = Pinpad.open(sim.port())) {
            CompletableFuture<Object> reading = onAnotherThread(() -> pinpad.readCard(CardRequest.amount(100)));
            waitFor(sim, "GTS");  // the table version is being read: no wait has begun
            assertTrue(pinpad.cancel());
            assertInstanceOf(CancelledException.class, outcome(reading));
            assertFalse(sim.trace().contains(" GCR "), sim.trace());
            assertFalse(pinpad.cancel(), "nothing is in progress: a cancel now is forgotten");
            pinpad.display("SEGUE");
        }
    }

    @Test
    void anInterruptedWaitEndsAsCancelledAndLeavesNothingPending() throws Exception {
        try (Simulator sim = Simulator.start(options().operator("passive"));
             Pinpad pinpad = Pinpad.open(sim.port())) {
            List<Thread> waiter = new ArrayList<>();
            CompletableFuture<Object> waiting = onAnotherThread(() -> {
                synchronized (waiter) {
                    waiter.add(Thread.currentThread());
                }
                return pinpad.readKey();
            });
            waitFor(sim, "GKY");
            synchronized (waiter) {
                waiter.get(0).interrupt();
            }
            assertInstanceOf(CancelledException.class, outcome(waiting));
            assertEquals(MODEL, pinpad.info().model);
        }
    }

    @Test
    void aCloseFromAnotherThreadEndsTheWaitAndTheSession() throws Exception {
        try (Simulator sim = Simulator.start(options().operator("passive").options("--preload-tables"))) {
            Pinpad pinpad = Pinpad.open(sim.port());
            CompletableFuture<Object> reading = onAnotherThread(() -> pinpad.readCard(CardRequest.amount(100)));
            waitFor(sim, "GCR");
            pinpad.close("FECHADO");
            Throwable thrown = outcome(reading);
            assertInstanceOf(LibraryException.class, thrown);
            assertEquals("PP_ERR_CLOSED", ((LibraryException) thrown).name());
            String trace = sim.trace();
            assertTrue(trace.indexOf("RX CAN") >= 0 && trace.indexOf("RX CAN") < trace.indexOf("CLO [32]\"FECHADO"), trace);
            assertFalse(pinpad.isOpen());
            try (Pinpad again = Pinpad.open(sim.port())) {
                again.display("DE NOVO");
            }
        }
    }

    @Test
    void aMessageHandlerThatThrowsEndsTheWaitAndLeavesNothingPending() {
        try (Simulator sim = Simulator.start(options().options("--preload-tables"));
             Pinpad pinpad = Pinpad.open(sim.port())) {
            IllegalStateException thrown = assertThrows(IllegalStateException.class, () -> pinpad.readCard(
                CardRequest.amount(100).onMessage(message -> {
                    throw new IllegalStateException("the handler failed");
                })));
            assertEquals("the handler failed", thrown.getMessage());
            assertEquals(MODEL, pinpad.info().model);
        }
    }

    @Test
    void argumentsAreCheckedBeforeAnythingIsSent() {
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.open(sim.port())) {
            String before = sim.trace();
            List<Runnable> refused = Arrays.asList(
                () -> pinpad.readCard(CardRequest.amount(-1)),
                () -> pinpad.readCard(CardRequest.amount(1_000_000_000_000L)),
                () -> pinpad.readCard(CardRequest.amount(100).acquirer(100)),
                () -> pinpad.readCard(CardRequest.amount(100).tableVersion("12345")),
                () -> pinpad.getPin(new PinRequest("12AB", 12, WORKING_KEY)),
                () -> pinpad.networkInfo(0),
                () -> pinpad.encryptBuffer("0123", 12, WORKING_KEY, 1),
                () -> pinpad.execute("GIXX", null),
                () -> pinpad.execute("GIX", new AbecsParams().add(0x10000, "x")),
                () -> pinpad.execute("GIX", new AbecsParams().add(1, new byte[996])),
                () -> pinpad.execute("GIX", new AbecsParams().add(1, "€")),
                () -> pinpad.loadTables(new Tables(0, "0000000200", Collections.singletonList("1010112345"))));
            for (Runnable call : refused) {
                assertThrows(IllegalArgumentException.class, call::run);
            }
            assertThrows(NullPointerException.class, () -> pinpad.display(null));
            assertEquals(before, sim.trace());
        }
    }

    // ---- Blocking commands, tables, ABECS 2

    /** What the simulator computes itself for an option of its own ("--calc-enb", a request). */
    private static String simulatorCalculation(String option, String request) throws IOException {
        Process calc = new ProcessBuilder(System.getenv("PINPAD_SIM"), option, request).start();
        return new String(calc.getInputStream().readAllBytes(), StandardCharsets.UTF_8).trim();
    }

    @Test
    void encryptBufferAndTheKeySerialNumber() throws IOException {
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.open(sim.port())) {
            assertEquals(simulatorCalculation("--calc-enb", "1:12:" + WORKING_KEY + ":3030303030303030"),
                         pinpad.encryptBuffer("3030303030303030", 12, WORKING_KEY, 1));
            assertEquals("FFFF0222000005E00001", pinpad.dukptKsn(5, 3));
        }
    }

    @Test
    void anAcquirerNetworksDataOrThePinPadsStatus() {
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.open(sim.port())) {
            assertTrue(pinpad.networkInfo(1).sams.isEmpty());
            PinpadException error = assertThrows(PinpadException.class, () -> pinpad.networkInfo(77));
            assertEquals("INVPARM", error.name());
        }
    }

    @Test
    void workingKeyParametersKeyLoadAndACommandOfTheHostsOwnCode() {
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.open(sim.port())) {
            assertEquals(256, pinpad.defineWkpan(2, "1" + "0".repeat(262)).length());
            assertEquals(null, pinpad.defineWkpan(1, "0".repeat(36)));
            assertThrows(IllegalArgumentException.class, () -> pinpad.defineWkpan(1, "0".repeat(35)));
            pinpad.changeParameter("0102");
            pinpad.keyLoad("0".repeat(56));
            String trace = sim.trace();
            assertTrue(trace.contains("CNG [6]\"020102\"") && trace.contains("KLD [56]\"" + "0".repeat(56) + "\""),
                       trace);
            PinpadException error = assertThrows(PinpadException.class, () -> pinpad.sendPropCmd("XYZ", "DADOS"));
            assertTrue(error.isErr());
            assertEquals(10, error.code());
        }
    }

    @Test
    void theChipStepsOfATransaction() {
        // What the simulated chip card answers when powered on.
        String atr = "3B6500002063CB6A00";
        try (Simulator sim = Simulator.start(options().scenario("@0 insert"));
             Pinpad pinpad = Pinpad.open(sim.port())) {
            assertEquals(atr, pinpad.chipDirect(1, ""));
            ChipResult result = pinpad.goOnChip("0".repeat(83), "", "9F02", "9F279F26", null);
            assertEquals('2', result.head.charAt(0), "go online");
            assertTrue(result.dataC.startsWith("9F270180" + "9F2608"), result.dataC);
            ChipFinish finish = pinpad.finishChip("0000", "8A023030", "", "");
            assertEquals(Arrays.asList("0", "9F270140", "", ""),
                         Arrays.asList(finish.decision, finish.dataA, finish.dataK, finish.dataD));
            String trace = sim.trace();
            assertTrue(trace.contains("GOC [86]\"" + "0".repeat(83) + "000\" [7]\"0029F02\" [11]\"0049F279F26\""), trace);
            assertTrue(trace.contains("FNC [18]\"00000048A023030000\" [3]\"000\""), trace);
        }
    }

    @Test
    void chipStepsWithoutACardAreThePinPadsStatusAndWrongWidthsAreRefused() {
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.open(sim.port())) {
            assertThrows(IllegalArgumentException.class, () -> pinpad.goOnChip("0".repeat(82), "", "", "", null));
            assertThrows(IllegalArgumentException.class, () -> pinpad.chipDirect(2, "ABC"));
            assertThrows(IllegalArgumentException.class, () -> pinpad.chipDirect(3, "01020304"));
            assertFalse(sim.trace().contains("GOC") || sim.trace().contains("CHP"), sim.trace());
            PinpadException error = assertThrows(PinpadException.class,
                                                 () -> pinpad.goOnChip("0".repeat(83), "", "", "", null));
            assertEquals(43, error.code());
            assertEquals("NOCARD", error.name());
        }
    }

    @Test
    void theGenericCommandReturnsItsAnswersData() {
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.open(sim.port())) {
            assertEquals("ECO DE TESTE", pinpad.genericCommand("ECO DE TESTE"));
            assertTrue(sim.trace().contains("GEN [17]\"00012ECO DE TESTE\""), sim.trace());
        }
    }

    private static String record(int network, int index) {
        String aid = "A0000000041010";
        String text = String.format("1%02d%02d%02d%s01%-16s", network, index, aid.length() / 2,
                                    String.format("%-32s", aid).replace(' ', '0'), "CREDITO");
        return "284" + String.format("%-281s", text).replace(' ', '0');
    }

    @Test
    void aLoadSendsAsManyRecordsPerCommandAsFit() {
        List<String> records = Arrays.asList(record(1, 1), record(2, 2), record(2, 3), record(2, 4), record(2, 5));
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.open(sim.port())) {
            pinpad.loadTables(new Tables(0, "0000000200", records));
            assertEquals("0000000200", pinpad.tableVersion(0));
            List<String> counts = new ArrayList<>();
            Matcher batches = Pattern.compile("TLR \\[\\d+\\]\"(\\d\\d)").matcher(sim.trace());
            while (batches.find()) {
                counts.add(batches.group(1));
            }
            assertEquals(Arrays.asList("03", "02"), counts);
            assertTrue(sim.trace().contains("TLI [12]\"000000000200\""));
        }
    }

    @Test
    void aCardReadLoadsOutOfDateTablesAndGoesOnOrSaysTheyAreOutOfDate() {
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.open(sim.port())) {
            PinpadException error = assertThrows(PinpadException.class,
                () -> pinpad.readCard(CardRequest.amount(100).tableVersion("0000000900")));
            assertEquals(20, error.code());
            assertEquals("TABVERDIF", error.name());
            Tables tables = new Tables(0, "0000000300", Arrays.asList(record(1, 1), record(2, 2)));
            Card card = pinpad.readCard(CardRequest.amount(100).tableVersion("0000000300").tables(tables));
            assertEquals(SIMULATED_PAN, card.pan);
            assertEquals("0000000300", pinpad.tableVersion(0));
        }
    }

    @Test
    void abecs2CommandsAnswerTheirRecordsOrAreRefusedByAClassicPinPad() {
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.openSecure(sim.port(), sim.key())) {
            if (!ABECS2) {
                PinpadException error = assertThrows(PinpadException.class, () -> pinpad.execute("GIX", null));
                assertEquals(10, error.code());
                assertTrue(error.isErr());
                return;
            }
            AbecsResponse all = pinpad.execute("gix", null);
            assertEquals("SIM200000001", all.text(SERIAL_NUMBER));
            assertEquals("SIMPAD-200", all.text(MODEL_RECORD));
            assertTrue(all.records().size() > 10);
            AbecsResponse some = pinpad.execute("GIX", new AbecsParams().add(0x0001, new byte[] {(byte) 0x80, 0x01}));
            assertEquals(1, some.records().size());
            assertNotNull(some.get(SERIAL_NUMBER));
        }
    }

    @Test
    void mnuSendsOneRecordPerOptionAndReturnsTheChoice() {
        assumeTrue(ABECS2, "ABECS 2 commands need the abecs2 profile");
        try (Simulator sim = start(); Pinpad pinpad = Pinpad.open(sim.port())) {
            List<String> messages = new ArrayList<>();
            AbecsResponse response = pinpad.execute("MNU", new AbecsParams().add(MENU_TITLE, "Escolha\na Opção: 03")
                .add(MENU_OPTION, "CRÉDITO").add(MENU_OPTION, "DÉBITO").add(MENU_OPTION, "VOUCHER"), null, messages::add);
            assertEquals("03", response.text(CHOSEN));
            assertFalse(messages.isEmpty());
            String trace = sim.trace();
            assertTrue(trace.contains("{0x001B len 19 \"Escolha\\x0Da Opcao: 03\"}"), trace);
            assertTrue(trace.contains("{0x0020 len 7 \"CREDITO\"} {0x0020 len 6 \"DEBITO\"} {0x0020 len 7 \"VOUCHER\"}"),
                       trace);
        }
    }

    @Test
    void aWaitingAbecs2CommandWaitsForTheEventOrIsCancelled() throws Exception {
        assumeTrue(ABECS2, "ABECS 2 commands need the abecs2 profile");
        try (Simulator sim = Simulator.start(options().scenario("50 key F3"));
             Pinpad pinpad = Pinpad.open(sim.port())) {
            assertEquals("06", pinpad.execute("CEX", new AbecsParams().add(EVENT_OPTIONS, "100000")).text(EVENT));
        }
        try (Simulator sim = Simulator.start(options().operator("passive"));
             Pinpad pinpad = Pinpad.open(sim.port())) {
            CompletableFuture<Object> waiting = onAnotherThread(
                () -> pinpad.execute("CEX", new AbecsParams().add(EVENT_OPTIONS, "100000")));
            waitFor(sim, "CEX");
            assertTrue(pinpad.cancel());
            assertInstanceOf(CancelledException.class, outcome(waiting));
            assertEquals("SIM200000001", pinpad.execute("GIX", null).text(SERIAL_NUMBER));
        }
    }

    // ---- A sale

    @Test
    void aWholeSaleOnASecureSession() {
        try (Simulator sim = Simulator.start(options().options("--preload-tables").scenario("100 insert", "300 pin 2580"))) {
            List<String> messages = new ArrayList<>();
            try (Pinpad pinpad = Pinpad.openSecure(sim.port(), sim.key(),
                                                   new PinpadOptions().onMessage(messages::add)
                                                                      .closeMessage("OBRIGADO"))) {
                assertEquals(ABECS2, pinpad.isSecure());
                assertEquals(MODEL, pinpad.info().model);
                pinpad.display("VALOR: R$ 15,99\nINSIRA O CARTÃO");
                Card card = pinpad.readCard(CardRequest.amount(1599).contactless(false));
                assertEquals(CardType.CHIP, card.type);
                PinEntry pin = pinpad.getPin(new PinRequest(card.pan, 12, WORKING_KEY));
                assertEquals(Simulator.pinBlock("1:12:" + WORKING_KEY + ":" + card.pan + ":2580"), pin.pinBlock);
                pinpad.display("APROVADO");
                pinpad.removeCard("RETIRE O CARTÃO");
            }
            assertFalse(messages.isEmpty());
            String trace = sim.trace();
            assertTrue(trace.contains("000000001599"), trace);
            assertTrue(trace.contains("CLO [32]\"OBRIGADO"), trace);
        }
    }
}
