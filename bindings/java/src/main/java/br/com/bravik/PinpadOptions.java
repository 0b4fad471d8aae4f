// SPDX-License-Identifier: MIT
package br.com.bravik;

import java.util.function.Consumer;

/**
 * How a Pinpad opens: its settings and trace files, the library, its message handler, the
 * text its close shows and the pause between two polls.
 *
 * <pre>
 * new PinpadOptions().settings("/etc/loja/bravik.ini").onMessage(System.out::println)
 * </pre>
 */
public final class PinpadOptions {
    String settings;
    String trace;
    String library;
    boolean fast;
    Consumer<String> onMessage;
    String closeMessage = "";
    long pollPauseMs = BravikNative.POLL_PAUSE_MS;

    /**
     * The session's settings file (bravik.ini's format: [Config], [Debug], [COM_ETH], [Ports]);
     * null: the process's usual bravik.ini.
     */
    public PinpadOptions settings(String path) {
        settings = path;
        return this;
    }

    /**
     * The session's trace file, in place of the settings' [Debug] LogFile; "" none. It holds
     * card data in the clear: for the bench only.
     */
    public PinpadOptions trace(String path) {
        trace = path;
        return this;
    }

    /** The library's file; null: $BRAVIK_LIBRARY, else libbravik.so.1 (BRAVIK.DLL on Windows). */
    public PinpadOptions library(String path) {
        library = path;
        return this;
    }

    /** A shorter wait for a silent line at a plain open (one CAN). */
    public PinpadOptions fast(boolean value) {
        fast = value;
        return this;
    }

    /**
     * Called with the PIN pad's messages while a call waits (the display's lines joined by
     * "\n"), on the thread of the call, unless the call has a handler of its own.
     */
    public PinpadOptions onMessage(Consumer<String> handler) {
        onMessage = handler;
        return this;
    }

    /** What {@link Pinpad#close()} shows. */
    public PinpadOptions closeMessage(String text) {
        closeMessage = Fields.required(text, "closeMessage");
        return this;
    }

    /** The pause between two polls of a wait, in milliseconds. */
    public PinpadOptions pollPauseMs(long milliseconds) {
        if (milliseconds < 0) {
            throw new IllegalArgumentException("a pause is not negative: " + milliseconds);
        }
        pollPauseMs = milliseconds;
        return this;
    }
}
