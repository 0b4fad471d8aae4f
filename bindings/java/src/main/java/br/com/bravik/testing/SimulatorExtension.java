// SPDX-License-Identifier: MIT
package br.com.bravik.testing;

import java.lang.reflect.AnnotatedElement;
import java.util.Optional;

import org.junit.jupiter.api.extension.ExtensionContext;
import org.junit.jupiter.api.extension.ParameterContext;
import org.junit.jupiter.api.extension.ParameterResolutionException;
import org.junit.jupiter.api.extension.ParameterResolver;

/**
 * JUnit 5: each test that takes a {@link Simulator} parameter gets a pinpad-sim of its own,
 * started as its {@link SimulatorOptions} say and stopped when the test ends, passed or not.
 *
 * <pre>
 * &#64;ExtendWith(SimulatorExtension.class)
 * &#64;SimulatorOptions(profile = "abecs2")
 * class SaleTest {
 *     &#64;Test
 *     &#64;SimulatorOptions(scenario = "300 pin 2580")
 *     void pin(Simulator sim) {
 *         try (Pinpad pinpad = Pinpad.openSecure(sim.port(), sim.key())) { ... }
 *     }
 * }
 * </pre>
 *
 * <p>Only this class needs JUnit on the class path; the rest of bravik.jar does not.
 */
public final class SimulatorExtension implements ParameterResolver {
    private static final ExtensionContext.Namespace NAMESPACE =
        ExtensionContext.Namespace.create(SimulatorExtension.class);

    /** Stops the simulator when JUnit closes the test's store. */
    private static final class Running implements ExtensionContext.Store.CloseableResource {
        final Simulator simulator;

        Running(Simulator simulator) {
            this.simulator = simulator;
        }

        @Override
        public void close() {
            simulator.close();
        }
    }

    @Override
    public boolean supportsParameter(ParameterContext parameter, ExtensionContext context) {
        return parameter.getParameter().getType() == Simulator.class;
    }

    @Override
    public Object resolveParameter(ParameterContext parameter, ExtensionContext context) {
        Simulator.Options options = new Simulator.Options();
        context.getTestClass().ifPresent(type -> apply(type, options));
        context.getTestMethod().ifPresent(method -> apply(method, options));
        apply(parameter.getParameter(), options);
        Simulator simulator;
        try {
            simulator = Simulator.start(options);
        } catch (RuntimeException failure) {
            throw new ParameterResolutionException("pinpad-sim did not start: " + failure.getMessage(),
                                                   failure);
        }
        // One per parameter: a test may take two simulators.
        context.getStore(NAMESPACE).put(parameter, new Running(simulator));
        return simulator;
    }

    private static void apply(AnnotatedElement element, Simulator.Options options) {
        Optional.ofNullable(element.getAnnotation(SimulatorOptions.class)).ifPresent(given -> {
            if (!given.profile().isEmpty()) options.profile(given.profile());
            if (given.scenario().length > 0) options.scenario(given.scenario());
            if (given.tcp()) options.tcp(true);
            if (!given.operator().isEmpty()) options.operator(given.operator());
            if (given.options().length > 0) options.options(given.options());
        });
    }
}
