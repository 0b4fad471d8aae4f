// SPDX-License-Identifier: MIT
// HostExample: a payment host's first steps with BRAVIK from C#, to copy from.
//
// The same steps as examples/host_example.c, through Bravik.dll: opens a secure session on
// the port given as the first argument ("7" by default: serial port 7; "0": the TCP address
// of bravik.ini), reads the PIN pad's identity, shows a message, asks for a PIN, reads a chip
// card, lists what the ABECS 2 command GIX answers, and closes. Every step is printed with
// its result. Exit code 0 when every step worked.
//
// The secure open needs an RSA key pair: the second argument names examples/demo_keys.h,
// whose demonstration pair is then used; without it the example makes a new 2048-bit pair
// (a real host keeps its own), which takes a few seconds under Mono.
//
//   mono HostExample.exe 7 /usr/share/doc/libbravik-dev/examples/demo_keys.h
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Security.Cryptography;
using System.Text.RegularExpressions;
using Bravik;

internal static class HostExample
{
    private static int failures;
    private static readonly List<string> details = new List<string>();

    // Runs one step and prints its outcome, then what it showed; a failed step is counted and
    // the example goes on.
    private static void Step(string name, Action step)
    {
        try
        {
            step();
            Console.WriteLine("{0,-44} -> ok", name);
        }
        catch (BravikException failure)
        {
            Console.WriteLine("{0,-44} -> {1} {2}: {3}", name, failure.Code, failure.Name, failure.Meaning);
            ++failures;
        }
        details.ForEach(Console.WriteLine);
        details.Clear();
    }

    private static void Show(string label, string value) =>
        details.Add(string.Format("    {0,-18} {1}", label, value));

    private static RSAParameters KeyPair(string demoKeys)
    {
        if (demoKeys == null)
        {
            using (var rsa = new RSACryptoServiceProvider(2048))
                return rsa.ExportParameters(true);
        }
        // The two hexadecimal texts of demo_keys.h: "0256" + modulus + "3010001", and the
        // private exponent.
        string header = File.ReadAllText(demoKeys);
        Func<string, string> hex = name => string.Concat(
            Regex.Matches(Regex.Match(header, name + @"\[\] =(.*?);", RegexOptions.Singleline).Groups[1].Value,
                          "\"([0-9A-Fa-f]*)\"").Cast<Match>().Select(m => m.Groups[1].Value));
        Func<string, byte[]> bytes = text =>
            Enumerable.Range(0, text.Length / 2).Select(i => Convert.ToByte(text.Substring(2 * i, 2), 16)).ToArray();
        string publicKey = hex("kDemoPublicKey");
        return new RSAParameters
        {
            Modulus = bytes(publicKey.Substring(4, 512)),
            Exponent = bytes(publicKey.Substring(517)),
            D = bytes(hex("kDemoPrivateExponent")),
        };
    }

    private static int Main(string[] arguments)
    {
        string port = arguments.Length > 0 ? arguments[0] : "7";
        RSAParameters key = KeyPair(arguments.Length > 1 ? arguments[1] : null);
        Console.WriteLine("library version {0}", Pinpad.LibraryVersion ?? "unknown (before 1.1)");

        Pinpad pinpad = null;
        Step("Pinpad.OpenSecure(\"" + port + "\", key)", () => pinpad = Pinpad.OpenSecure(port, key));
        if (pinpad == null)
            return 1;
        using (pinpad)
        {
            Console.WriteLine("    {0,-18} {1}", "session", pinpad.IsSecure ? "secure (AES-128)" : "plain");
            pinpad.Notification += (sender, e) => Console.WriteLine("    PIN pad says: [{0}]", e.Message);

            Step("GetInfo()", () =>
            {
                PinpadInfo info = pinpad.GetInfo();
                Show("manufacturer", info.Manufacturer);
                Show("model", info.Model);
                Show("firmware", info.FirmwareVersion);
                Show("ABECS version", info.AbecsVersion);
                Show("application", info.ApplicationVersion);
                Show("serial number", info.SerialNumber);
            });
            Step("Display(...)", () => pinpad.Display("BRAVIK EXAMPLE", "OLÁ, C#!"));

            // PIN entry under the master key of slot 12 (triple DES), one entry of 4 to 12 digits.
            Step("GetPin(...)", () =>
            {
                PinEntry entry = pinpad.GetPin(new PinRequest(
                    KeyMethod.MasterKeyTripleDes, 12, "A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5", "1111111111111111111",
                    new PinPrompt(4, 12, "DIGITE A SENHA: (1234)")));
                Show("PIN block", entry.PinBlock);
            });

            // A chip card read with the tables the PIN pad holds now, then the card back.
            Step("ReadCard(...)", () =>
            {
                Card card = pinpad.ReadCard(new CardRequest { Amount = 1000, Contactless = false });
                Show("card type", ((int)card.Type).ToString("00") + " (" + card.Type + ")");
                Show("card number", card.Pan);
                Show("cardholder", card.CardholderName);
                Show("expiry", card.Expiry);
            });
            Step("RemoveCard(...)", () => pinpad.RemoveCard("RETIRE O\nCARTAO"));

            // ABECS 2: GIX without parameters, every record of its answer.
            if (pinpad.IsSecure)
                Step("Execute(\"GIX\")", () =>
                {
                    foreach (AbecsRecord record in pinpad.Execute("GIX").Records)
                        Show("parameter 0x" + record.Identifier.ToString("X4"),
                             new string(record.Value.Select(b => (char)b).ToArray()));
                });

            Step("Close(...)", () => pinpad.Close("BRAVIK EXAMPLE\nATE LOGO"));
        }
        Console.WriteLine(failures == 0 ? "all steps worked" : "some steps failed");
        return failures == 0 ? 0 : 1;
    }
}
