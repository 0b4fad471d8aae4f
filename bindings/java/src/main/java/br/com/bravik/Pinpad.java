// SPDX-License-Identifier: MIT
// Pinpad: a session with one PIN pad, every command as one call that takes Java values and
// returns a parsed result or throws BravikException. Each Pinpad owns a session of the library
// of its own (BV_Create): any number may be open at once, each with its port, settings and
// trace.
package br.com.bravik;

import br.com.bravik.BravikNative.Code;
import br.com.bravik.BravikNative.Key;
import br.com.bravik.BravikNative.Status;
import com.sun.jna.Pointer;
import com.sun.jna.ptr.IntByReference;
import com.sun.jna.ptr.PointerByReference;
import java.lang.ref.Cleaner;
import java.nio.charset.StandardCharsets;
import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.locks.ReentrantLock;
import java.util.function.Consumer;
import java.util.function.IntConsumer;
import java.util.function.IntSupplier;
import java.util.function.Supplier;

/**
 * A session with one PIN pad.
 *
 * <pre>
 * try (Pinpad pinpad = Pinpad.openSecure("07", KeyPair.generate())) {
 *     pinpad.display("OLA");
 *     Card card = pinpad.readCard(CardRequest.amount(1000).onMessage(System.out::println));
 * }
 * </pre>
 *
 * <p>A port is "0".."99" a port number of the settings ("00": the TCP address of [COM_ETH] IP;
 * "01".."99" a serial port, [Ports] COM&lt;n&gt;), a device path ("/dev/ttyACM0",
 * "\\.\COM12"), or a TCP address "host:port".
 *
 * <p>One call at a time on a Pinpad: a call made while another has not ended (from another
 * thread, or from a handler that runs inside a call) throws {@link BusyException} at once and
 * sends nothing. From another thread only {@link #cancel()} and {@link #close()} are taken
 * during a call: cancel ends the wait (the call throws {@link CancelledException}), close ends
 * it too and closes (the call throws LibraryException PP_ERR_CLOSED); interrupting the waiting
 * thread cancels as well. A call that waits for the person polls with a pause and reports the
 * PIN pad's messages to its handler. A Pinpad that is dropped without close() has its session
 * freed when it is collected.
 */
public final class Pinpad implements AutoCloseable {
    /** The ABECS 2 commands that wait for the person: {@link #execute} polls them. */
    public static final Set<String> WAITING_COMMANDS = BravikNative.WAITING_COMMANDS;

    private static final Map<String, BravikNative.Bravik> LIBRARIES = new HashMap<>();
    private static final Cleaner CLEANER = Cleaner.create();
    private static final Set<Integer> KEY_RESULTS = new HashSet<>();
    private static final DateTimeFormatter DATE = DateTimeFormatter.ofPattern("yyMMdd");
    private static final DateTimeFormatter TIME = DateTimeFormatter.ofPattern("HHmmss");

    static {
        for (Key key : Key.values()) {
            KEY_RESULTS.add(key.value);
        }
    }

    /** The library's session; freed at close, or by the cleaner when the Pinpad is collected. */
    private static final class Session implements Runnable {
        final BravikNative.Bravik library;
        Pointer handle;

        Session(BravikNative.Bravik library) {
            this.library = library;
        }

        @Override
        public synchronized void run() {
            if (handle != null) {
                library.BV_Free(handle);
                handle = null;
            }
        }
    }

    private final BravikNative.Bravik library;
    private final Session session;
    private final Cleaner.Cleanable cleanable;
    private final Object state = new Object();           // guards the call's claim and flags
    private final ReentrantLock io = new ReentrantLock();  // held across each library call
    private final ThreadLocal<Boolean> inHandler = ThreadLocal.withInitial(() -> false);
    private final boolean secure;
    private final String closeMessage;
    private final long pollPauseMs;
    private volatile Consumer<String> onMessage;
    private volatile boolean closed;
    private boolean open;
    private boolean busy;
    private boolean cancelled;
    private BravikNative.SessionDebugFunc debugCallback;

    private Pinpad(String port, KeyPair key, PinpadOptions options) {
        PinpadOptions chosen = options != null ? options : new PinpadOptions();
        // A port number is read at its two digits, a path or an address up to its NUL.
        byte[] portField = Fields.terminated(Fields.portText(port));
        Fields.screen(chosen.closeMessage, "closeMessage");
        closeMessage = chosen.closeMessage;
        pollPauseMs = chosen.pollPauseMs;
        onMessage = chosen.onMessage;
        library = load(chosen.library);
        session = new Session(library);
        cleanable = CLEANER.register(this, session);
        boolean secured = false;
        try {
            PointerByReference made = new PointerByReference();
            check("BV_Create", library.BV_Create(made, path(chosen.settings)), false);
            session.handle = made.getValue();
            if (chosen.trace != null) {
                check("BV_SetTraceFile", library.BV_SetTraceFile(session.handle, path(chosen.trace)), false);
            }
            if (key != null) {
                byte[] output = output("PP_OpenSec", "output");
                check("PP_OpenSec", library.BV_OpenSec(session.handle, portField, key.publicKeyText(),
                                                       key.privateExponentText(), output), true);
                secured = output[0] == '1';
            } else if (chosen.fast) {
                check("PP_OpenFast", library.BV_OpenFast(session.handle, portField), true);
            } else {
                check("PP_Open", library.BV_Open(session.handle, portField), true);
            }
        } catch (RuntimeException | Error failure) {
            // A failed open leaves no session.
            cleanable.clean();
            throw failure;
        }
        secure = secured;
        open = true;
    }

    /** A plain session on {@code port}. */
    public static Pinpad open(String port) {
        return new Pinpad(port, null, null);
    }

    /** A plain session on {@code port}, with options. */
    public static Pinpad open(String port, PinpadOptions options) {
        return new Pinpad(port, null, options);
    }

    /**
     * A secure open with the host's key pair: {@link #isSecure()} then tells whether the PIN
     * pad took the secure session (every packet enciphered).
     */
    public static Pinpad openSecure(String port, KeyPair key) {
        return new Pinpad(port, Fields.required(key, "key"), null);
    }

    /** A secure open with the host's key pair, with options. */
    public static Pinpad openSecure(String port, KeyPair key, PinpadOptions options) {
        return new Pinpad(port, Fields.required(key, "key"), options);
    }

    /** The library's version (BV_GetVersion) of the library a Pinpad loads by default. */
    public static String libraryVersion() {
        return load(null).BV_GetVersion();
    }

    /** The library at {@code path}, else $BRAVIK_LIBRARY, else the system's; loaded once per path. */
    static BravikNative.Bravik load(String path) {
        String chosen = path;
        if (chosen == null) {
            String named = System.getenv("BRAVIK_LIBRARY");
            chosen = named != null && !named.isEmpty() ? named : BravikNative.libraryName();
        }
        synchronized (LIBRARIES) {
            return LIBRARIES.computeIfAbsent(chosen, BravikNative::load);
        }
    }

    private static byte[] path(String path) {
        return path == null ? null : Fields.terminated(path.getBytes());
    }

    // ---- The session

    public boolean isOpen() {
        return open && !closed;
    }

    /** True after a secure open that the PIN pad took: every packet is enciphered. */
    public boolean isSecure() {
        return secure;
    }

    /** The PIN pad's messages while a call without its own handler waits; null: none. */
    public void setOnMessage(Consumer<String> handler) {
        onMessage = handler;
    }

    /** Shows the options' close message and ends the session (see {@link #close(String)}). */
    @Override
    public void close() {
        close(null);
    }

    /**
     * Shows {@code message} (null: the options' close message) and ends the session. The
     * session ends even when the PIN pad's answer fails, which is then thrown. Closing twice
     * does nothing. From another thread during a call: the call's wait ends (it throws
     * LibraryException PP_ERR_CLOSED), the PIN pad drops its command, and the session closes.
     */
    public void close(String message) {
        byte[] text = Fields.screen(message == null ? closeMessage : message, "message");
        refuseInHandler("PP_Close");
        boolean interrupting;
        synchronized (state) {
            if (closed || !open) {
                return;
            }
            closed = true;
            interrupting = busy;
            busy = true;
            cancelled = true;
            state.notifyAll();
        }
        int result;
        try {
            // Without the io lock: a close ends the wait of a library call in progress.
            result = library.BV_Close(session.handle, text);
            if (result == Code.PP_ERR_INVCALL && interrupting) {
                // The other call's command is pending between two polls: end it first.
                io.lock();
                try {
                    library.BV_Abort(session.handle);
                    result = library.BV_Close(session.handle, text);
                } finally {
                    io.unlock();
                }
            }
        } finally {
            io.lock();
            try {
                cleanable.clean();
            } finally {
                io.unlock();
            }
            debugCallback = null;
            if (!interrupting) {
                synchronized (state) {
                    busy = false;
                }
            }
        }
        if (result != Code.PP_OK) {
            throw BravikException.forResult("PP_Close", result, true);
        }
    }

    /**
     * From any thread: ends the wait of the call in progress (it throws CancelledException
     * once the PIN pad has been told to stop); a call whose wait has not begun yet ends
     * before its command is sent. False when no call was in progress (nothing is remembered).
     */
    public boolean cancel() {
        synchronized (state) {
            if (!busy || closed) {
                return false;
            }
            cancelled = true;
            state.notifyAll();
            return true;
        }
    }

    /** Tells the PIN pad to stop whatever it is doing (CAN until EOT). */
    public void abort() {
        call("PP_Abort", () -> run("PP_Abort", true, () -> library.BV_Abort(handle())));
    }

    /**
     * {@code callback.accept(byte)} for every byte that arrives outside a response (line noise,
     * a PIN pad's stray bytes), on the thread of the call that receives, inside that call: it
     * cannot call this Pinpad (Busy). null removes it.
     */
    public void setDebugCallback(IntConsumer callback) {
        BravikNative.SessionDebugFunc function = null;
        if (callback != null && BravikNative.stdcall()) {
            function = new BravikNative.StdCallSessionDebugFunc() {
                @Override
                public void invoke(Pointer context, int strayByte) {
                    stray(callback, strayByte);
                }
            };
        } else if (callback != null) {
            function = new BravikNative.SessionDebugFunc() {
                @Override
                public void invoke(Pointer context, int strayByte) {
                    stray(callback, strayByte);
                }
            };
        }
        BravikNative.SessionDebugFunc chosen = function;
        call("PP_SetDebugFunc", () -> {
            run("PP_SetDebugFunc", false, () -> library.BV_SetDebugFunc(handle(), chosen, null));
            debugCallback = chosen;
        });
    }

    /** A stray byte to the caller's handler, which cannot call this Pinpad meanwhile. */
    private void stray(IntConsumer callback, int strayByte) {
        inHandler.set(true);
        try {
            callback.accept(strayByte & 0xFF);
        } finally {
            inHandler.set(false);
        }
    }

    // ---- Plumbing

    private Pointer handle() {
        return session.handle;
    }

    private static void check(String function, int result, boolean sent) {
        if (result != Code.PP_OK) {
            throw BravikException.forResult(function, result, sent);
        }
    }

    private void refuseInHandler(String function) {
        if (inHandler.get()) {
            throw new BusyException(function);
        }
    }

    /**
     * One call of the caller's: claims the Pinpad (Busy when another call has not ended,
     * LibraryException PP_ERR_NOTOPEN when it is closed) and forgets any earlier cancel.
     */
    private <T> T call(String function, Supplier<T> body) {
        refuseInHandler(function);
        synchronized (state) {
            if (!isOpen()) {
                throw new LibraryException(Code.PP_ERR_NOTOPEN, function, null);
            }
            if (busy) {
                throw new BusyException(function);
            }
            busy = true;
            cancelled = false;
        }
        try {
            return body.get();
        } finally {
            synchronized (state) {
                if (!closed) {
                    busy = false;
                    cancelled = false;
                }
            }
        }
    }

    private void call(String function, Runnable body) {
        call(function, () -> {
            body.run();
            return null;
        });
    }

    /** A library call on this Pinpad's session; a close from another thread ends it with PP_ERR_CLOSED. */
    private int onSession(IntSupplier function) {
        int result;
        io.lock();
        try {
            if (closed) {
                return Code.PP_ERR_CLOSED;
            }
            result = function.getAsInt();
        } finally {
            io.unlock();
        }
        return closed && result != Code.PP_OK ? Code.PP_ERR_CLOSED : result;
    }

    /** A blocking command: throws unless it returns PP_OK. */
    private void run(String function, boolean sent, IntSupplier call) {
        check(function, onSession(call), sent);
    }

    private boolean isCancelled() {
        synchronized (state) {
            return cancelled;
        }
    }

    /** Throws when the call was cancelled or the Pinpad closed from another thread. */
    private void checkCancelled(String function) {
        if (closed) {
            throw new LibraryException(Code.PP_ERR_CLOSED, function, null);
        }
        if (isCancelled()) {
            throw new CancelledException(function);
        }
    }

    static byte[] output(String function, String param) {
        return new byte[BravikNative.SIZES.get(function + "." + param)];
    }

    /** {@code data} unchanged, when it is no longer than the param's most. */
    static byte[] within(String function, String param, byte[] data) {
        Integer most = BravikNative.SIZES.get(function + "." + param);
        if (most != null && data.length > most) {
            throw new IllegalArgumentException(function + " takes at most " + most + " bytes in "
                                               + param + ", not " + data.length);
        }
        return data;
    }

    /**
     * Starts a command and polls it to its end; returns the poll's final result (PP_OK, or one
     * of {@code finals}), else throws. A cancel that came before sends nothing.
     */
    private int await(String start, IntSupplier startCall, IntSupplier pollCall, byte[] message,
                      Consumer<String> handler, Set<Integer> finals) {
        checkCancelled(start);
        run(start, true, startCall);
        return poll(BravikNative.POLLS.get(start), pollCall, message, handler, finals);
    }

    private int poll(String poll, IntSupplier pollCall, byte[] message, Consumer<String> handler,
                     Set<Integer> finals) {
        Consumer<String> notify = handler != null ? handler : onMessage;
        boolean pending = true;
        try {
            while (true) {
                checkCancelled(poll);
                int result = onSession(pollCall);
                if (result == Code.PP_PROCESSING) {
                    pause(poll);
                } else if (result == Code.PP_NOTIFY && message != null) {
                    if (notify != null) {
                        notify.accept(Fields.messageText(message));
                    }
                } else {
                    pending = false;
                    if (result == Code.PP_OK || finals.contains(result)) {
                        return result;
                    }
                    throw BravikException.forResult(poll, result, true);
                }
            }
        } finally {
            if (pending && !closed) {
                // Cancelled, a handler threw, or the thread was interrupted.
                onSession(() -> library.BV_Abort(handle()));
            }
        }
    }

    /** The pause between two polls; a cancel ends it, and so does an interruption (as a cancel). */
    private void pause(String poll) {
        synchronized (state) {
            if (cancelled || closed) {
                return;
            }
            try {
                state.wait(pollPauseMs);
            } catch (InterruptedException interruption) {
                Thread.currentThread().interrupt();
                throw new CancelledException(poll);
            }
        }
    }

    // ---- Blocking commands

    /** The PIN pad's identity. */
    public DeviceInfo info() {
        return call("PP_GetInfo", () -> {
            byte[] output = output("PP_GetInfo", "output");
            run("PP_GetInfo", true, () -> library.BV_GetInfo(handle(), Fields.ascii("00"), output));
            return DeviceInfo.parse(output);
        });
    }

    /** An acquirer network's data (index 1 to 99). */
    public NetworkInfo networkInfo(int index) {
        if (index < 1 || index > 99) {
            throw new IllegalArgumentException("a network index is 1 to 99: " + index);
        }
        byte[] input = Fields.digits(index, 2, "index");
        return call("PP_GetInfo", () -> {
            byte[] output = output("PP_GetInfo", "output");
            run("PP_GetInfo", true, () -> library.BV_GetInfo(handle(), input, output));
            return NetworkInfo.parse(output);
        });
    }

    /**
     * Shows {@code text}: lines split at a line end (else the text flows from the first line
     * into the second), each cut and padded; accents dropped.
     */
    public void display(String text) {
        byte[] field = Fields.screen(text, "text");
        call("PP_Display", () -> run("PP_Display", true, () -> library.BV_Display(handle(), field)));
    }

    /** Shows a text with display controls; "\n" is the PIN pad's line break. */
    public void displayEx(String text) {
        Map<String, Object> values = new HashMap<>();
        values.put("text", Fields.ascii(Fields.printable(text, true, "text")));
        byte[] field = within("PP_DisplayEx", "input", Fields.build("display_ex", values));
        call("PP_DisplayEx", () -> run("PP_DisplayEx", true, () -> library.BV_DisplayEx(handle(), field)));
    }

    /** The version of the tables the PIN pad holds for an acquirer (0: the general one). */
    public String tableVersion(int acquirer) {
        byte[] field = Fields.digits(acquirer, 2, "acquirer");
        return call("PP_GetTimeStamp", () -> readTableVersion(field));
    }

    private String readTableVersion(byte[] acquirer) {
        byte[] output = output("PP_GetTimeStamp", "output");
        run("PP_GetTimeStamp", true, () -> library.BV_GetTimeStamp(handle(), acquirer, output));
        return new String(output, StandardCharsets.ISO_8859_1);
    }

    /**
     * Loads table records for an acquirer (0: all) under a table version: as many records in
     * each command as fit. Each record begins with its own length (3 digits, those included).
     */
    public void loadTables(Tables tables) {
        TableLoad load = new TableLoad(Fields.required(tables, "tables"));
        call("PP_TableLoadInit", () -> loadTables(load));
    }

    /** The commands of a table load, checked before anything is sent. */
    private static final class TableLoad {
        final byte[] start;
        final List<byte[]> batches = new ArrayList<>();

        TableLoad(Tables tables) {
            Map<String, Object> values = new HashMap<>();
            values.put("acquirer", Fields.digits(tables.acquirer, 2, "acquirer"));
            values.put("table_version", Fields.digitText(tables.version, 10, "version"));
            start = Fields.build("table_load_init", values);
            int most = BravikNative.SIZES.get("PP_TableLoadRec.input");
            int countDigits = BravikNative.LAYOUTS.get("table_load_rec")[0].width;
            int mostRecords = (int) Math.pow(10, countDigits) - 1;
            List<Map<String, Object>> current = new ArrayList<>();
            int size = countDigits;
            for (String record : tables.records) {
                byte[] data = Fields.exact(Fields.required(record, "record"), "record");
                String length = data.length >= 3 ? new String(data, 0, 3, StandardCharsets.ISO_8859_1) : "";
                if (!length.matches("[0-9]{3}") || Integer.parseInt(length) != data.length) {
                    throw new IllegalArgumentException(
                        "a table record begins with its own length (3 digits): \"" + record + "\"");
                }
                if (countDigits + data.length > most) {
                    throw new IllegalArgumentException("a table record of " + data.length + " bytes does not fit");
                }
                if (!current.isEmpty() && (size + data.length > most || current.size() == mostRecords)) {
                    batches.add(batch(current));
                    current = new ArrayList<>();
                    size = countDigits;
                }
                Map<String, Object> group = new HashMap<>();
                group.put("record", java.util.Arrays.copyOfRange(data, 3, data.length));
                current.add(group);
                size += data.length;
            }
            if (!current.isEmpty()) {
                batches.add(batch(current));
            }
        }

        private static byte[] batch(List<Map<String, Object>> records) {
            Map<String, Object> values = new HashMap<>();
            values.put("records", records);
            return Fields.build("table_load_rec", values);
        }
    }

    private void loadTables(TableLoad load) {
        int result = onSession(() -> library.BV_TableLoadInit(handle(), load.start));
        if (result != Code.PP_OK && result != Status.TABVERDIF) {
            throw BravikException.forResult("PP_TableLoadInit", result, true);
        }
        for (byte[] batch : load.batches) {
            run("PP_TableLoadRec", true, () -> library.BV_TableLoadRec(handle(), batch));
        }
        run("PP_TableLoadEnd", true, () -> library.BV_TableLoadEnd(handle()));
    }

    /**
     * 8 bytes (16 hexadecimal digits) enciphered under a working key, which is itself
     * enciphered under the master key of {@code keyIndex} (method 0 DES, 1 triple DES); 16
     * hexadecimal digits.
     */
    public String encryptBuffer(String data, int keyIndex, String workingKey, int method) {
        Map<String, Object> values = new HashMap<>();
        values.put("method", Fields.digits(method, 1, "method"));
        values.put("master_key_index", Fields.digits(keyIndex, 2, "keyIndex"));
        values.put("working_key", Fields.workingKey(workingKey));
        values.put("data", Fields.hexadecimal(data, 16, "data"));
        byte[] request = Fields.build("encrypt_buffer", values);
        return call("PP_EncryptBuffer", () -> {
            byte[] output = output("PP_EncryptBuffer", "output");
            run("PP_EncryptBuffer", true, () -> library.BV_EncryptBuffer(handle(), request, output));
            return new String(output, StandardCharsets.ISO_8859_1);
        });
    }

    /** The key serial number of a DUKPT key (method 2 DES, 3 triple DES). */
    public String dukptKsn(int keyIndex, int method) {
        Map<String, Object> values = new HashMap<>();
        values.put("method", Fields.digits(method, 1, "method"));
        values.put("key_index", Fields.digits(keyIndex, 2, "keyIndex"));
        byte[] request = Fields.build("get_dukpt", values);
        return call("PP_GetDUKPT", () -> {
            byte[] output = output("PP_GetDUKPT", "output");
            run("PP_GetDUKPT", true, () -> library.BV_GetDUKPT(handle(), request, output));
            return new String(output, StandardCharsets.ISO_8859_1);
        });
    }

    /**
     * Defines the working key for PAN encipherment: mode 1 with 36 characters (returns null),
     * mode 2 with 263 (returns the 256 characters of the answer).
     */
    public String defineWkpan(int mode, String data) {
        byte[] text = Fields.exact(data, "data");
        if (!(mode == 1 && text.length == 36) && !(mode == 2 && text.length == 263)) {
            throw new IllegalArgumentException("mode 1 takes 36 characters, mode 2 takes 263");
        }
        byte[] request = new byte[1 + text.length];
        request[0] = (byte) ('0' + mode);
        System.arraycopy(text, 0, request, 1, text.length);
        return call("PP_DefineWKPAN", () -> {
            byte[] output = output("PP_DefineWKPAN", "output");
            run("PP_DefineWKPAN", true, () -> library.BV_DefineWKPAN(handle(), request, output));
            return mode == 2 ? new String(output, StandardCharsets.ISO_8859_1) : null;
        });
    }

    /** Changes PIN pad parameters: {@code data} is pairs of characters. */
    public void changeParameter(String data) {
        Map<String, Object> values = new HashMap<>();
        values.put("data", Fields.exact(data, "data"));
        byte[] request = within("PP_ChangeParameter", "input", Fields.build("change_parameter", values));
        call("PP_ChangeParameter", () -> run("PP_ChangeParameter", true,
                                             () -> library.BV_ChangeParameter(handle(), request)));
    }

    /** Loads a key: {@code data} is the 56 characters of the key load's field. */
    public void keyLoad(String data) {
        byte[] text = Fields.exact(data, "data");
        if (text.length != BravikNative.SIZES.get("PP_KeyLoad.input")) {
            throw new IllegalArgumentException("a key load is 56 characters");
        }
        call("PP_KeyLoad", () -> run("PP_KeyLoad", true, () -> library.BV_KeyLoad(handle(), text)));
    }

    /**
     * Ends a chip transaction with the host's answer: {@code lead} (4 characters), then the
     * three data parts (a and c in pairs of hexadecimal digits).
     */
    public ChipFinish finishChip(String lead, String dataA, String dataB, String dataC) {
        Map<String, Object> first = new HashMap<>();
        first.put("lead", Fields.exact(lead, "lead"));
        first.put("data_a", Fields.ascii(Fields.required(dataA, "dataA")));
        first.put("data_b", Fields.ascii(Fields.required(dataB, "dataB")));
        Map<String, Object> second = new HashMap<>();
        second.put("data_c", Fields.ascii(Fields.required(dataC, "dataC")));
        byte[] input1 = within("PP_FinishChip", "input1", Fields.build("finish_chip_1", first));
        byte[] input2 = within("PP_FinishChip", "input2", Fields.build("finish_chip_2", second));
        return call("PP_FinishChip", () -> {
            byte[] output = output("PP_FinishChip", "output");
            run("PP_FinishChip", true, () -> library.BV_FinishChip(handle(), input1, input2, output));
            return ChipFinish.parse(output);
        });
    }

    /** A command of the caller's own code with one field; the answer's first field. */
    public String sendPropCmd(String code, String data) {
        byte[] codeField = Fields.ascii(Fields.commandCode(code));
        byte[] text = within("PP_SendPropCmd", "data", Fields.exact(data, "data"));
        byte[] field = text.length == 0 ? null : Fields.terminated(text);
        return call("PP_SendPropCmd", () -> {
            byte[] output = output("PP_SendPropCmd", "output");
            run("PP_SendPropCmd", true, () -> library.BV_SendPropCmd(handle(), codeField, field, output));
            byte[] answer = Fields.untilNul(output);
            return new String(answer, StandardCharsets.ISO_8859_1);
        });
    }

    // ---- Commands that wait for the person

    /** One key: ENTER, F1 to F4, CLEAR or CANCEL. (The PIN pad sends no messages while it waits for a key.) */
    public Key readKey() {
        return call("PP_StartGetKey", () -> Key.ofValue(await(
            "PP_StartGetKey", () -> library.BV_StartGetKey(handle()),
            () -> library.BV_GetKey(handle()), null, null, KEY_RESULTS)));
    }

    /** A PIN entry for a card's PAN. */
    public PinEntry getPin(PinRequest request) {
        PinRequest r = Fields.required(request, "request");
        if (r.pan.isEmpty() || r.pan.length() > 19 || !r.pan.chars().allMatch(c -> c >= '0' && c <= '9')) {
            throw new IllegalArgumentException("a PAN is 1 to 19 digits: \"" + r.pan + "\"");
        }
        Map<String, Object> values = new HashMap<>();
        values.put("method", Fields.digits(r.method, 1, "method"));
        values.put("master_key_index", Fields.digits(r.keyIndex, 2, "keyIndex"));
        values.put("working_key", Fields.workingKey(r.workingKey));
        values.put("pan_length", Fields.digits(r.pan.length(), 2, "pan"));
        values.put("pan", Fields.fixed(r.pan, 19, "pan"));
        Map<String, Object> entry = new HashMap<>();
        entry.put("min_digits", Fields.digits(r.minDigits, 2, "minDigits"));
        entry.put("max_digits", Fields.digits(r.maxDigits, 2, "maxDigits"));
        entry.put("message", Fields.screen(r.message, "message"));
        values.put("entries", Collections.singletonList(entry));
        byte[] input = Fields.build("start_get_pin", values);
        return call("PP_StartGetPIN", () -> {
            byte[] output = output("PP_GetPIN", "output");
            byte[] message = output("PP_GetPIN", "message");
            await("PP_StartGetPIN", () -> library.BV_StartGetPIN(handle(), input),
                  () -> library.BV_GetPIN(handle(), output, message), message, r.onMessage, Collections.emptySet());
            return PinEntry.parse(output);
        });
    }

    /** What an event wait watches for a chip card. */
    public enum ChipWatch {
        /** The chip reader is not watched. */
        NONE("0"),
        /** A card inserted or already present. */
        INSERTED("1"),
        /** The card removed or already absent. */
        REMOVED("2");

        final String flag;

        ChipWatch(String flag) {
            this.flag = flag;
        }
    }

    /**
     * Waits for the first of the watched events: a key, a swipe, the chip card. (The PIN pad
     * sends no messages while it waits for an event.)
     */
    public Event checkEvent(boolean keys, boolean magnetic, ChipWatch chip) {
        return checkEvent(Fields.ascii(flag(keys) + flag(magnetic) + Fields.required(chip, "chip").flag),
                          "PP_StartCheckEvent");
    }

    /** As {@link #checkEvent(boolean, boolean, ChipWatch)}, watching the contactless reader as well or not. */
    public Event checkEvent(boolean keys, boolean magnetic, ChipWatch chip, boolean contactless) {
        return checkEvent(Fields.ascii(flag(keys) + flag(magnetic) + Fields.required(chip, "chip").flag
                                       + flag(contactless)), "PP_StartCheckEventV108");
    }

    private Event checkEvent(byte[] request, String start) {
        return call(start, () -> {
            byte[] output = output("PP_CheckEvent", "output");
            IntSupplier starting = start.equals("PP_StartCheckEvent")
                ? () -> library.BV_StartCheckEvent(handle(), request)
                : () -> library.BV_StartCheckEventV108(handle(), request);
            await(start, starting, () -> library.BV_CheckEvent(handle(), output), null, null,
                  Collections.emptySet());
            return Event.parse(output);
        });
    }

    private static String flag(boolean value) {
        return value ? "1" : "0";
    }

    /**
     * Waits for a card (swiped, inserted, tapped when the request allows) and reads it. When
     * the PIN pad answers that its tables are out of date and the request has tables, they are
     * loaded and the read goes on; without them PinpadException TABVERDIF is thrown.
     */
    public Card readCard(CardRequest request) {
        CardRequest r = Fields.required(request, "request");
        LocalDateTime when = r.when != null ? r.when : LocalDateTime.now();
        byte[] acquirer = Fields.digits(r.acquirer, 2, "acquirer");
        Map<String, Object> values = new HashMap<>();
        values.put("acquirer", acquirer);
        values.put("application_type", Fields.digits(r.applicationType, 2, "applicationType"));
        values.put("amount", Fields.digits(r.amount, 12, "amount"));
        values.put("date", Fields.ascii(DATE.format(when)));
        values.put("time", Fields.ascii(TIME.format(when)));
        values.put("table_version", r.tableVersion == null ? Fields.ascii("0000000000")
                                    : Fields.digitText(r.tableVersion, 10, "tableVersion"));
        List<Map<String, Object>> entries = new ArrayList<>();
        for (String candidate : r.candidates) {
            Map<String, Object> entry = new HashMap<>();
            entry.put("entry", Fields.exact(candidate, "candidate"));
            entries.add(entry);
        }
        values.put("entries", entries);
        values.put("contactless", Fields.ascii(flag(r.contactless)));
        Fields.build("start_get_card", values);  // every argument checked before anything is sent
        TableLoad load = r.tables != null ? new TableLoad(r.tables) : null;
        return call("PP_StartGetCard", () -> {
            if (r.tableVersion == null) {
                values.put("table_version", Fields.ascii(readTableVersion(acquirer)));
            }
            byte[] output = output("PP_GetCard", "output");
            byte[] message = output("PP_GetCard", "message");
            IntSupplier polling = () -> library.BV_GetCard(handle(), output, message);
            try {
                byte[] input = Fields.build("start_get_card", values);
                await("PP_StartGetCard", () -> library.BV_StartGetCard(handle(), input), polling,
                      message, r.onMessage, Collections.emptySet());
            } catch (PinpadException error) {
                if (error.code() != Status.TABVERDIF || load == null || error.isErr()) {
                    throw error;
                }
                checkCancelled("PP_TableLoadInit");
                loadTables(load);
                await("PP_ResumeGetCard", () -> library.BV_ResumeGetCard(handle()), polling, message,
                      r.onMessage, Collections.emptySet());
            }
            return Card.parse(output);
        });
    }

    /** Goes on with the card read that ended with TABVERDIF, once tables are loaded. */
    public Card resumeCard(Consumer<String> handler) {
        return call("PP_ResumeGetCard", () -> {
            byte[] output = output("PP_GetCard", "output");
            byte[] message = output("PP_GetCard", "message");
            await("PP_ResumeGetCard", () -> library.BV_ResumeGetCard(handle()),
                  () -> library.BV_GetCard(handle(), output, message), message, handler, Collections.emptySet());
            return Card.parse(output);
        });
    }

    /** Shows {@code message} until the card is out of the reader. */
    public void removeCard(String message) {
        removeCard(message, null);
    }

    /** Shows {@code message} until the card is out of the reader; the PIN pad's messages to {@code handler}. */
    public void removeCard(String message, Consumer<String> handler) {
        byte[] field = Fields.screen(message, "message");
        call("PP_StartRemoveCard", () -> {
            byte[] notice = output("PP_RemoveCard", "message");
            await("PP_StartRemoveCard", () -> library.BV_StartRemoveCard(handle(), field),
                  () -> library.BV_RemoveCard(handle(), notice), notice, handler, Collections.emptySet());
        });
    }

    /**
     * Goes on with a chip transaction: {@code head} (83 characters), then the three data parts
     * (b and c in pairs of hexadecimal digits).
     */
    public ChipResult goOnChip(String head, String dataA, String dataB, String dataC, Consumer<String> handler) {
        Map<String, Object> first = new HashMap<>();
        first.put("head", Fields.exact(head, "head"));
        first.put("data_a", Fields.ascii(Fields.required(dataA, "dataA")));
        Map<String, Object> second = new HashMap<>();
        second.put("data_b", Fields.ascii(Fields.required(dataB, "dataB")));
        Map<String, Object> third = new HashMap<>();
        third.put("data_c", Fields.ascii(Fields.required(dataC, "dataC")));
        byte[] input1 = within("PP_StartGoOnChip", "input1", Fields.build("start_go_on_chip_1", first));
        byte[] input2 = within("PP_StartGoOnChip", "input2", Fields.build("start_go_on_chip_2", second));
        byte[] input3 = within("PP_StartGoOnChip", "input3", Fields.build("start_go_on_chip_3", third));
        return call("PP_StartGoOnChip", () -> {
            byte[] output = output("PP_GoOnChip", "output");
            byte[] message = output("PP_GoOnChip", "message");
            await("PP_StartGoOnChip", () -> library.BV_StartGoOnChip(handle(), input1, input2, input3),
                  () -> library.BV_GoOnChip(handle(), output, message), message, handler, Collections.emptySet());
            return ChipResult.parse(output);
        });
    }

    /** A direct exchange with the chip card, with the lead "0" (see {@link #chipDirect(int, String, String)}). */
    public String chipDirect(int operation, String data) {
        return chipDirect(operation, data, "0");
    }

    /**
     * A direct exchange with the chip card: operation 0 to 2 with data in hexadecimal digits
     * (operation 3, the PIN-related one, takes the 41 characters that follow its length); the
     * card's answer in hexadecimal.
     */
    public String chipDirect(int operation, String data, String lead) {
        byte[] leadField = Fields.exact(lead, "lead");
        byte[] operationField = Fields.digits(operation, 1, "operation");
        byte[] request;
        if (operation == 3) {
            // The library reads 46 characters for this operation, whatever its length says.
            if (Fields.required(data, "data").length() != 41 || leadField.length != 1) {
                throw new IllegalArgumentException("operation 3 takes a lead of 1 character and a text of 41");
            }
            request = Fields.ascii(lead + "3004" + new String(Fields.exact(data, "data"), StandardCharsets.ISO_8859_1));
        } else {
            Map<String, Object> values = new HashMap<>();
            values.put("lead", leadField);
            values.put("operation", operationField);
            values.put("data", Fields.hexadecimal(data, Fields.required(data, "data").length(), "data"));
            request = Fields.build("start_chip_direct", values);
        }
        byte[] input = within("PP_StartChipDirect", "input", request);
        return call("PP_StartChipDirect", () -> {
            byte[] output = output("PP_ChipDirect", "output");
            await("PP_StartChipDirect", () -> library.BV_StartChipDirect(handle(), input),
                  () -> library.BV_ChipDirect(handle(), output), null, null, Collections.emptySet());
            return Results.text(Fields.parse("chip_direct", output, "PP_ChipDirect"), "data");
        });
    }

    /** The generic command with {@code data} and the lead "00"; the data of its answer. */
    public String genericCommand(String data) {
        return genericCommand(data, "00", null);
    }

    /** The generic command with {@code data} (and its two-character lead); the data of its answer. */
    public String genericCommand(String data, String lead, Consumer<String> handler) {
        Map<String, Object> values = new HashMap<>();
        values.put("lead", Fields.exact(lead, "lead"));
        values.put("data", Fields.exact(data, "data"));
        byte[] input = within("PP_StartGenericCmd", "input", Fields.build("start_generic_cmd", values));
        return call("PP_StartGenericCmd", () -> {
            byte[] output = output("PP_GenericCmd", "output");
            byte[] message = output("PP_GenericCmd", "message");
            await("PP_StartGenericCmd", () -> library.BV_StartGenericCmd(handle(), input),
                  () -> library.BV_GenericCmd(handle(), output, message), message, handler, Collections.emptySet());
            return Results.text(Fields.parse("generic_cmd", output, "PP_GenericCmd"), "data");
        });
    }

    // ---- ABECS 2 commands

    /**
     * An ABECS 2 command with parameter records and its whole response. A command that waits
     * for the person ({@link #WAITING_COMMANDS}, whatever their case) is polled like the other
     * waits.
     */
    public AbecsResponse execute(String code, AbecsParams params) {
        return execute(code, params, null, null);
    }

    /**
     * An ABECS 2 command with parameter records and its whole response. {@code wait}: whether
     * it is polled as a wait (null: the commands of WAITING_COMMANDS); {@code handler}: the PIN
     * pad's messages while it waits.
     */
    public AbecsResponse execute(String code, AbecsParams params, Boolean wait, Consumer<String> handler) {
        byte[] codeField = Fields.ascii(Fields.commandCode(code));
        List<Map.Entry<Integer, byte[]>> records = params != null ? new ArrayList<>(params.records)
                                                                   : Collections.emptyList();
        boolean waits = wait != null ? wait : Fields.waitsForPerson(code);
        return call("PP_AbecsStartCmd", () -> {
            run("PP_AbecsStartCmd", false, () -> library.BV_AbecsStartCmd(handle(), codeField));
            for (Map.Entry<Integer, byte[]> record : records) {
                byte[] value = record.getValue().length == 0 ? null : record.getValue();
                run("PP_AbecsSetParam", false, () -> library.BV_AbecsSetParam(
                    handle(), record.getKey(), record.getValue().length, value));
            }
            if (waits) {
                byte[] message = output("PP_AbecsFinishExec", "message");
                await("PP_AbecsStartExec", () -> library.BV_AbecsStartExec(handle()),
                      () -> library.BV_AbecsFinishExec(handle(), message), message, handler, Collections.emptySet());
            } else {
                checkCancelled("PP_AbecsExecNBlk");
                run("PP_AbecsExecNBlk", true, () -> library.BV_AbecsExecNBlk(handle()));
            }
            return new AbecsResponse(responseRecords());
        });
    }

    private List<Map.Entry<Integer, byte[]>> responseRecords() {
        byte[] value = output("PP_AbecsLookResp", "value");
        IntByReference identifier = new IntByReference();
        IntByReference length = new IntByReference();
        List<Map.Entry<Integer, byte[]>> records = new ArrayList<>();
        for (int position = 0; ; position++) {
            int at = position;
            int result = onSession(() -> library.BV_AbecsLookResp(handle(), at, value.length, identifier,
                                                                  length, value));
            if (result == Code.PP_ERR_NOPARAM) {
                return records;
            }
            check("PP_AbecsLookResp", result, false);
            records.add(AbecsResponse.record(identifier.getValue(),
                                             java.util.Arrays.copyOf(value, length.getValue())));
        }
    }

    /** Whether execute polls the ABECS 2 command {@code code} as a wait (its case does not matter). */
    public static boolean waitsForPerson(String code) {
        return Fields.waitsForPerson(code);
    }
}
