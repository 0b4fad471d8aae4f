// SPDX-License-Identifier: MIT
// The JUnit 5 extension an integrator's tests use: a running simulator per Simulator
// parameter, started as the class's, the method's and the parameter's options say (in that
// order of strength), and stopped when the test ends.
package br.com.bravik;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import br.com.bravik.testing.Simulator;
import br.com.bravik.testing.SimulatorExtension;
import br.com.bravik.testing.SimulatorOptions;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.extension.ExtendWith;

@ExtendWith(SimulatorExtension.class)
@SimulatorOptions(profile = "classic")
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
@Timeout(value = 30, unit = TimeUnit.SECONDS)
class SimulatorExtensionTest {
    private static Path firstFolder;

    private static String model(Simulator sim) {
        try (Pinpad pinpad = Pinpad.open(sim.port())) {
            return pinpad.info().model.trim();
        }
    }

    @Test
    @Order(1)
    void aTestGetsARunningSimulatorWithTheClasssOptions(Simulator sim) {
        firstFolder = sim.folder();
        assertTrue(Files.isDirectory(firstFolder));
        assertTrue(model(sim).startsWith("SIMPAD-100"), "the class asks for the classic profile");
    }

    @Test
    @Order(2)
    @SimulatorOptions(profile = "abecs2", options = {"--err", "DSP:40"})
    void theMethodsOptionsWinAndTheLastTestsSimulatorIsGone(Simulator sim) {
        assertNotNull(firstFolder, "the first test ran before this one");
        assertFalse(Files.exists(firstFolder), "the first test's simulator was stopped and removed");
        assertTrue(model(sim).startsWith("SIMPAD-200"));
        try (Pinpad pinpad = Pinpad.open(sim.port())) {
            assertEquals(40, assertThrows(PinpadException.class, () -> pinpad.display("OLA")).code());
        }
    }

    @Test
    @Order(3)
    void eachParameterIsASimulatorOfItsOwn(Simulator first,
                                           @SimulatorOptions(tcp = true) Simulator second) {
        assertNotEquals(first.port(), second.port());
        assertTrue(second.port().startsWith("127.0.0.1:"), "the parameter's options win");
        assertTrue(model(first).startsWith("SIMPAD-100"));
        assertTrue(model(second).startsWith("SIMPAD-100"));
    }
}
