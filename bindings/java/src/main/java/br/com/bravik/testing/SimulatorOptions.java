// SPDX-License-Identifier: MIT
package br.com.bravik.testing;

import java.lang.annotation.Documented;
import java.lang.annotation.ElementType;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
import java.lang.annotation.Target;

/**
 * How {@link SimulatorExtension} starts the simulator of a test: on the test class, on the
 * test method (which then wins), or on the {@link Simulator} parameter itself (which wins over
 * both). Empty values keep {@link Simulator.Options}' defaults.
 */
@Documented
@Retention(RetentionPolicy.RUNTIME)
@Target({ElementType.TYPE, ElementType.METHOD, ElementType.PARAMETER})
public @interface SimulatorOptions {
    /** "classic" or "abecs2"; empty: abecs2. */
    String profile() default "";

    /** The person's actions, a line each ("100 pin 2580"). */
    String[] scenario() default {};

    /** A 127.0.0.1 TCP port instead of a pseudo-terminal. */
    boolean tcp() default false;

    /** "cooperative" or "passive"; empty: cooperative. */
    String operator() default "";

    /** More pinpad-sim options, such as {"--err", "GIN:40"}. */
    String[] options() default {};
}
