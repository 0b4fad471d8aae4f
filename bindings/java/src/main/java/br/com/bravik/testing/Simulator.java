// SPDX-License-Identifier: MIT
// The simulated PIN pad for an integrator's own tests: pinpad-sim on a pseudo-terminal or a
// loopback TCP port, started in a private folder and stopped at close.
package br.com.bravik.testing;

import br.com.bravik.KeyPair;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Pattern;
import java.util.stream.Stream;

/**
 * A running pinpad-sim and what a Pinpad needs to reach it.
 *
 * <pre>
 * try (Simulator sim = Simulator.start(new Simulator.Options().profile("abecs2").scenario("300 pin 2580"));
 *      Pinpad pinpad = Pinpad.openSecure(sim.port(), sim.key())) {
 *     ...
 * }
 * </pre>
 *
 * <p>The program is the options' one, else $PINPAD_SIM, else pinpad-sim on the PATH. Any
 * number may run at once. {@link #port()} is where a Pinpad opens it (the pseudo-terminal's
 * path, or 127.0.0.1:PORT); {@link #settings()} is a settings file that names it as port "07"
 * (or "00" over TCP), for a program that opens a port number.
 */
public final class Simulator implements AutoCloseable {
    private static final long READY_WAIT_MS = 10_000;
    private static final int SERIAL_PORT = 7;
    private static KeyPair demoKey;

    /** How the simulator runs: its profile, the person's actions, the line, more options. */
    public static final class Options {
        String profile = "abecs2";
        List<String> scenario;
        boolean tcp;
        String operator = "cooperative";
        Boolean contactless;
        int operatorDelayMs = 30;
        int keyIntervalMs = 10;
        List<String> extra = new ArrayList<>();
        String program;

        /** "classic" or "abecs2" (the default). */
        public Options profile(String name) {
            profile = name;
            return this;
        }

        /** The person's actions, a line each ("100 pin 2580", "@0 insert"). */
        public Options scenario(String... lines) {
            scenario = Arrays.asList(lines);
            return this;
        }

        /** A 127.0.0.1 TCP port instead of a pseudo-terminal. */
        public Options tcp(boolean value) {
            tcp = value;
            return this;
        }

        /** "cooperative" (does what the display asks) or "passive" (does nothing). */
        public Options operator(String mode) {
            operator = mode;
            return this;
        }

        /** Whether the PIN pad has a contactless reader (by default, the profile's). */
        public Options contactless(boolean value) {
            contactless = value;
            return this;
        }

        /** How fast the simulated person reacts and types. */
        public Options person(int reactionMs, int keyIntervalMs) {
            operatorDelayMs = reactionMs;
            this.keyIntervalMs = keyIntervalMs;
            return this;
        }

        /** More pinpad-sim options, such as "--err", "GIN:40". */
        public Options options(String... more) {
            extra.addAll(Arrays.asList(more));
            return this;
        }

        /** pinpad-sim's path. */
        public Options program(String path) {
            program = path;
            return this;
        }
    }

    private final Process process;
    private final Path folder;
    private final String where;
    private final String portNumber;
    private final Path settings;

    private Simulator(Options options) throws IOException {
        folder = Files.createTempDirectory("bravik-sim-");
        Path ready = folder.resolve("ready");
        List<String> command = new ArrayList<>(Arrays.asList(
            program(options.program), "--ready-file", ready.toString(), "--profile", options.profile,
            "--operator", options.operator,
            "--operator-delay", Integer.toString(options.operatorDelayMs),
            "--key-interval", Integer.toString(options.keyIntervalMs),
            "--trace", tracePath().toString()));
        if (options.tcp) {
            command.addAll(Arrays.asList("--tcp", "0"));
        } else {
            command.addAll(Arrays.asList("--pty-link", folder.resolve("pinpad").toString()));
        }
        if (options.contactless != null) {
            command.addAll(Arrays.asList("--contactless", options.contactless ? "yes" : "no"));
        }
        if (options.scenario != null) {
            Path scenario = folder.resolve("scenario");
            Files.write(scenario, options.scenario, StandardCharsets.UTF_8);
            command.addAll(Arrays.asList("--scenario", scenario.toString()));
        }
        command.addAll(options.extra);
        process = new ProcessBuilder(command).redirectOutput(ProcessBuilder.Redirect.DISCARD)
                                             .redirectError(folder.resolve("errors").toFile()).start();
        try {
            where = waitUntilReady(ready);
            portNumber = options.tcp ? "00" : String.format("%02d", SERIAL_PORT);
            settings = folder.resolve("bravik.ini");
            Files.write(settings, (options.tcp ? "[COM_ETH]\nIP=" + where + "\n"
                                   : "[Ports]\nCOM" + SERIAL_PORT + "=" + where + "\n")
                                  .getBytes(StandardCharsets.UTF_8));
        } catch (IOException | RuntimeException failure) {
            close();
            throw failure;
        }
    }

    /** Starts pinpad-sim with {@code options}; it runs until {@link #close()}. */
    public static Simulator start(Options options) {
        try {
            return new Simulator(options != null ? options : new Options());
        } catch (IOException failure) {
            throw new UncheckedIOException(failure);
        }
    }

    /** Starts pinpad-sim with the abecs2 profile and a fast, cooperative person. */
    public static Simulator start() {
        return start(new Options());
    }

    private static String program(String given) {
        if (given != null) {
            return given;
        }
        String named = System.getenv("PINPAD_SIM");
        return named != null && !named.isEmpty() ? named : "pinpad-sim";
    }

    private String waitUntilReady(Path ready) throws IOException {
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(READY_WAIT_MS);
        while (System.nanoTime() < deadline) {
            if (Files.exists(ready)) {
                String line = new String(Files.readAllBytes(ready), StandardCharsets.UTF_8).trim();
                if (!line.isEmpty()) {
                    return line;
                }
            }
            if (!process.isAlive()) {
                throw new IllegalStateException("pinpad-sim ended with " + process.exitValue() + ": "
                                                + new String(Files.readAllBytes(folder.resolve("errors")),
                                                             StandardCharsets.UTF_8).trim());
            }
            // The ready file appears once the simulator listens; nothing to block on meanwhile.
            sleep(20);
        }
        throw new IllegalStateException("pinpad-sim did not get ready within " + READY_WAIT_MS + " ms");
    }

    private static void sleep(long milliseconds) {
        try {
            Thread.sleep(milliseconds);
        } catch (InterruptedException interruption) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException("interrupted", interruption);
        }
    }

    /** A key pair made once per process, for secure opens against the simulator. */
    public static synchronized KeyPair demoKey() {
        if (demoKey == null) {
            demoKey = KeyPair.generate();
        }
        return demoKey;
    }

    /** Where a Pinpad opens it: the pseudo-terminal's path, or 127.0.0.1:PORT. */
    public String port() {
        return where;
    }

    /** The port number that {@link #settings()} gives it: "07", or "00" over TCP. */
    public String portNumber() {
        return portNumber;
    }

    /** A settings file that names the simulator as {@link #portNumber()}. */
    public String settings() {
        return settings.toString();
    }

    /** A key pair for a secure open. */
    public KeyPair key() {
        return demoKey();
    }

    /** The simulator's private folder, removed at close. */
    public Path folder() {
        return folder;
    }

    private Path tracePath() {
        return folder.resolve("trace.txt");
    }

    /** The simulator's decoded trace so far: everything it received and sent. */
    public String trace() {
        try {
            return Files.exists(tracePath())
                   ? new String(Files.readAllBytes(tracePath()), StandardCharsets.UTF_8) : "";
        } catch (IOException failure) {
            throw new UncheckedIOException(failure);
        }
    }

    /**
     * Waits until the simulator has received the command {@code code}, enciphered or not (at
     * most {@code timeoutMs}); false when it did not come.
     */
    public boolean waitFor(String code, long timeoutMs) {
        Pattern received = Pattern.compile("RX (\\[enciphered\\] )?" + Pattern.quote(code) + "\\b");
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(timeoutMs);
        while (!received.matcher(trace()).find()) {
            if (System.nanoTime() > deadline) {
                return false;
            }
            // The trace is a file the simulator appends to: read it again after a moment.
            sleep(10);
        }
        return true;
    }

    /** Stops the simulator (the PIN pad vanishes); its exit code. */
    public int stop() {
        if (process.isAlive()) {
            process.destroy();
            try {
                if (!process.waitFor(5, TimeUnit.SECONDS)) {
                    process.destroyForcibly();
                }
                process.waitFor();
            } catch (InterruptedException interruption) {
                process.destroyForcibly();
                Thread.currentThread().interrupt();
            }
        }
        return process.exitValue();
    }

    /** Stops the simulator and removes its folder. */
    @Override
    public void close() {
        stop();
        try (Stream<Path> paths = Files.walk(folder)) {
            paths.sorted(Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
        } catch (IOException failure) {
            throw new UncheckedIOException(failure);
        }
    }

    /** What pinpad-sim answers to a PIN entry ("method:slot:working key:PAN:PIN"). */
    public static String pinBlock(String request) {
        try {
            Process calc = new ProcessBuilder(program(null), "--calc-pinblock", request).start();
            String output = new String(calc.getInputStream().readAllBytes(), StandardCharsets.UTF_8).trim();
            calc.waitFor();
            return output;
        } catch (IOException failure) {
            throw new UncheckedIOException(failure);
        } catch (InterruptedException interruption) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException("interrupted", interruption);
        }
    }
}
