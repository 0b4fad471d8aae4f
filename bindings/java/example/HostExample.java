// SPDX-License-Identifier: MIT
// HostExample: a payment host's first steps with bravik.jar, to copy from.
//
// Opens a secure session on the port given as the first argument ("07" by default: serial port
// 7 of the settings; "00": their TCP address; or the PIN pad itself: a device path such as
// /dev/ttyACM0, or host:port), reads the PIN pad's identity, shows a message, asks for a PIN,
// reads a card, asks for it back, lists what the ABECS 2 command GIX answers, and closes.
// Every step is printed with its result. Exit status 0 when every step worked.
//
//   java -cp bravik.jar:/usr/share/java/jna.jar:. HostExample [port] [--settings FILE]
//
// The library is libbravik.so.1 (BRAVIK.DLL on Windows), or the one $BRAVIK_LIBRARY names;
// the session's settings file is --settings, else the process's usual one (BRAVIK_INI, else
// /etc/bravik.ini, on Linux).
import br.com.bravik.AbecsResponse;
import br.com.bravik.BravikException;
import br.com.bravik.Card;
import br.com.bravik.CardRequest;
import br.com.bravik.DeviceInfo;
import br.com.bravik.KeyPair;
import br.com.bravik.PinEntry;
import br.com.bravik.PinRequest;
import br.com.bravik.Pinpad;
import br.com.bravik.PinpadOptions;
import java.nio.charset.StandardCharsets;
import java.util.Map;
import java.util.function.Supplier;

public final class HostExample {
    private int failures;

    /** Runs one step and prints its result; counts the steps that failed. */
    private <T> T step(String name, Supplier<T> action) {
        try {
            T result = action.get();
            System.out.printf("%-28s -> ok%n", name);
            return result;
        } catch (BravikException error) {
            System.out.printf("%-28s -> %s %d %s (%s)%n", name, error.source(), error.code(),
                              error.name(), error.meaning());
            failures++;
            return null;
        }
    }

    private void step(String name, Runnable action) {
        step(name, () -> {
            action.run();
            return true;
        });
    }

    private static void showMessage(String message) {
        System.out.println("    PIN pad says: [" + message.replace("\n", " | ") + "]");
    }

    private int run(String port, String settings) {
        // A real host keeps its own key pair; a new one serves the example as well.
        KeyPair key = KeyPair.generate();
        PinpadOptions options = new PinpadOptions().settings(settings).onMessage(HostExample::showMessage)
                                                   .closeMessage("BRAVIK EXAMPLE\nATE LOGO");
        Pinpad opened = step("open secure on " + port, () -> Pinpad.openSecure(port, key, options));
        if (opened == null) {
            return 1;
        }
        try (Pinpad pinpad = opened) {
            System.out.println("    session            " + (pinpad.isSecure() ? "secure (AES-128)" : "plain"));
            DeviceInfo info = step("identity", pinpad::info);
            if (info != null) {
                System.out.println("    manufacturer       " + info.manufacturer);
                System.out.println("    model              " + info.model);
                System.out.println("    firmware           " + info.firmwareVersion);
                System.out.println("    ABECS version      " + info.abecsVersion);
                System.out.println("    application        " + info.applicationVersion);
                System.out.println("    serial number      " + info.serialNumber);
            }
            step("display", () -> pinpad.display("BRAVIK EXAMPLE\nOLÁ, JAVA!"));

            // PIN entry under the master key of slot 12 (triple DES), 4 to 12 digits.
            PinEntry entry = step("PIN entry", () -> pinpad.getPin(
                new PinRequest("1111111111111111111", 12, "A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5")
                    .message("DIGITE A SENHA: (1234)")));
            if (entry != null) {
                System.out.println("    PIN block          " + entry.pinBlock);
            }

            // A card read for R$ 15,00 (amounts are whole cents) with the tables the PIN pad
            // holds now, without the contactless reader.
            Card card = step("card read", () -> pinpad.readCard(CardRequest.amount(1500).contactless(false)));
            if (card != null) {
                // A card's text masks the PAN and leaves out the tracks and the holder.
                System.out.println("    card               " + card + ", expiry " + card.expiry);
                step("card removal", () -> pinpad.removeCard("RETIRE O CARTAO"));
            }

            // The ABECS 2 commands come with the secure session.
            AbecsResponse gix = pinpad.isSecure() ? step("GIX", () -> pinpad.execute("GIX", null)) : null;
            if (gix != null) {
                for (Map.Entry<Integer, byte[]> record : gix.records()) {
                    System.out.printf("    parameter 0x%04X   %s%n", record.getKey(),
                                      new String(record.getValue(), StandardCharsets.ISO_8859_1));
                }
            }
        } catch (BravikException error) {
            // The close's own answer failed; the session ended all the same.
            System.out.println("close -> " + error.getMessage());
            failures++;
        }
        System.out.println(failures == 0 ? "all steps worked" : "some steps failed");
        return failures == 0 ? 0 : 1;
    }

    public static void main(String[] arguments) {
        String port = "07";
        String settings = null;
        for (int i = 0; i < arguments.length; i++) {
            if (arguments[i].equals("--settings") && i + 1 < arguments.length) {
                settings = arguments[++i];
            } else {
                port = arguments[i];
            }
        }
        System.exit(new HostExample().run(port, settings));
    }
}
