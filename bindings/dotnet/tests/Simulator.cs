// SPDX-License-Identifier: MIT
// pinpad-sim for one test: started in a private folder with a fast person at the PIN pad,
// on a pseudo-terminal or a loopback TCP port, which a Pinpad opens directly (Port); its
// settings file names it as port "7" (or "0" over TCP) for an open by number. The profile is
// BRAVIK_SIM_PROFILE's.
using System;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Security.Cryptography;
using System.Text.RegularExpressions;
using System.Threading;

namespace Bravik.Tests
{
    internal sealed class Simulator : IDisposable
    {
        private readonly Process process;
        private readonly string folder;

        public static string Profile => Environment.GetEnvironmentVariable("BRAVIK_SIM_PROFILE") ?? "abecs2";
        public static bool IsAbecs2 => Profile == "abecs2";

        /// <summary>Starts the simulator; `scenario` is the person's script, `options` extra options.</summary>
        public Simulator(string scenario = null, params string[] options)
        {
            folder = Path.Combine(Path.GetTempPath(), "bravik-cs-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(folder);
            bool tcp = options.Contains("--tcp");
            var arguments = new[]
            {
                "--profile", Profile, "--ready-file", Path.Combine(folder, "ready"),
                "--operator-delay", "30", "--key-interval", "10",
                "--trace", TracePath,
            }.Concat(tcp ? new string[0] : new[] { "--pty-link", Path.Combine(folder, "pinpad") });
            if (scenario != null)
            {
                File.WriteAllText(Path.Combine(folder, "scenario"), scenario);
                arguments = arguments.Concat(new[] { "--scenario", Path.Combine(folder, "scenario") });
            }
            arguments = arguments.Concat(options);
            var start = new ProcessStartInfo(Environment.GetEnvironmentVariable("PINPAD_SIM"),
                                             string.Join(" ", arguments.Select(Quoted)))
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
            };
            process = Process.Start(start);
            Where = WaitForReadyLine(Path.Combine(folder, "ready"));
            PortNumber = tcp ? "0" : "7";
            Settings = new PinpadOptions { SettingsFile = Path.Combine(folder, "bravik.ini") };
            File.WriteAllText(Settings.SettingsFile,
                              tcp ? "[COM_ETH]\nIP=" + Where + "\n" : "[Ports]\nCOM7=" + Where + "\n");
        }

        /// <summary>The pty's path, or 127.0.0.1:PORT.</summary>
        public string Where { get; }
        /// <summary>The port to open: the pty's path, or 127.0.0.1:PORT.</summary>
        public string Port => Where;
        /// <summary>The port number the settings give the simulator.</summary>
        public string PortNumber { get; }
        /// <summary>The options that name the simulator's settings file.</summary>
        public PinpadOptions Settings { get; }
        public string Folder => folder;
        public string TracePath => Path.Combine(folder, "trace.txt");
        public string Trace => File.Exists(TracePath) ? File.ReadAllText(TracePath) : "";

        /// <summary>Waits until the simulator has received the command `code`, enciphered or not.</summary>
        public void WaitFor(string code)
        {
            var deadline = DateTime.UtcNow.AddSeconds(5);
            var received = new Regex("RX (\\[enciphered\\] )?" + code + "\\b");
            while (!received.IsMatch(Trace))
            {
                if (DateTime.UtcNow > deadline)
                    throw new TimeoutException(code + " never came: " + Trace);
                Thread.Sleep(10);
            }
        }

        /// <summary>Stops the simulator: the PIN pad vanishes.</summary>
        public void Stop()
        {
            if (!process.HasExited)
                process.Kill();
            process.WaitForExit();
        }

        private static string Quoted(string argument) =>
            argument.IndexOfAny(new[] { ' ', '"' }) < 0 ? argument : "\"" + argument.Replace("\"", "\\\"") + "\"";

        private string WaitForReadyLine(string path)
        {
            var deadline = DateTime.UtcNow.AddSeconds(10);
            while (DateTime.UtcNow < deadline)
            {
                if (File.Exists(path))
                {
                    string line = File.ReadAllText(path).Trim();
                    if (line.Length > 0)
                        return line;
                }
                if (process.HasExited)
                    break;
                Thread.Sleep(20);
            }
            throw new InvalidOperationException("pinpad-sim did not start");
        }

        public void Dispose()
        {
            Stop();
            process.Dispose();
            Directory.Delete(folder, true);
        }

        /// <summary>What the simulator answers to a PIN entry ("method:slot:working key:PAN:PIN").</summary>
        public static string PinBlock(string request)
        {
            var start = new ProcessStartInfo(Environment.GetEnvironmentVariable("PINPAD_SIM"),
                                             "--calc-pinblock " + request)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
            };
            using (Process calc = Process.Start(start))
            {
                string output = calc.StandardOutput.ReadToEnd().Trim();
                calc.WaitForExit();
                return output;
            }
        }

        /// <summary>The demonstration key pair of the C examples (examples/demo_keys.h).</summary>
        public static RSAParameters DemoKey()
        {
            string header = File.ReadAllText(Environment.GetEnvironmentVariable("BRAVIK_DEMO_KEYS"));
            string publicKey = HexOf(header, "kDemoPublicKey");
            string exponentText = HexOf(header, "kDemoPrivateExponent");
            int modulusLength = int.Parse(publicKey.Substring(1, 3));
            string modulus = publicKey.Substring(4, 2 * modulusLength);
            int exponentLength = publicKey[4 + 2 * modulusLength] - '0';
            string exponent = publicKey.Substring(5 + 2 * modulusLength, 2 * exponentLength);
            return new RSAParameters
            {
                Modulus = Bytes(modulus),
                Exponent = Bytes(exponent),
                D = Bytes(exponentText),
            };
        }

        private static string HexOf(string header, string name)
        {
            Match body = Regex.Match(header, name + @"\[\] =(.*?);", RegexOptions.Singleline);
            return string.Concat(Regex.Matches(body.Groups[1].Value, "\"([0-9A-Fa-f]*)\"")
                                      .Cast<Match>().Select(m => m.Groups[1].Value));
        }

        private static byte[] Bytes(string hex) =>
            Enumerable.Range(0, hex.Length / 2).Select(i => Convert.ToByte(hex.Substring(2 * i, 2), 16)).ToArray();
    }
}
