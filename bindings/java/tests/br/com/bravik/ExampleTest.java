// SPDX-License-Identifier: MIT
// The example host program, run as an integrator runs it: a JVM of its own, against
// pinpad-sim on a pseudo-terminal and on a loopback port.
package br.com.bravik;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import br.com.bravik.testing.Simulator;
import java.nio.charset.StandardCharsets;
import java.nio.file.Paths;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class ExampleTest {
    private static final String PROFILE = System.getenv().getOrDefault("BRAVIK_SIM_PROFILE", "abecs2");

    @ParameterizedTest
    @ValueSource(booleans = {false, true})
    void theExampleTakesEveryStep(boolean tcp) throws Exception {
        try (Simulator sim = Simulator.start(new Simulator.Options().profile(PROFILE).tcp(tcp)
                                                                    .options("--preload-tables"))) {
            String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
            // The example's jar, bravik.jar and JNA, as an integrator's class path names them.
            String classPath = System.getenv("BRAVIK_HOST_EXAMPLE_CLASS_PATH");
            Process example = new ProcessBuilder(java, "-cp", classPath, "HostExample", sim.port())
                .redirectErrorStream(true).start();
            String output = new String(example.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertTrue(example.waitFor(60, TimeUnit.SECONDS));
            assertEquals(0, example.exitValue(), output);
            assertTrue(output.trim().endsWith("all steps worked"), output);
            assertTrue(output.contains("PIN block") && output.contains("pan=476173******0010"), output);
            assertEquals(PROFILE.equals("abecs2"), output.contains("parameter 0x8001   SIM200000001"), output);
            String trace = sim.trace();
            for (String command : new String[] {"GIN", "DSP", "GPN", "GCR", "RMC", "CLO"}) {
                assertTrue(trace.contains(" " + command + " ") || trace.contains(" " + command + " ["), command);
            }
        }
    }
}
