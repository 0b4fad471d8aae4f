// SPDX-License-Identifier: MIT
// The C# example program against the simulator, as an integrator would first run it.
using System;
using System.Diagnostics;
using NUnit.Framework;

namespace Bravik.Tests
{
    [TestFixture]
    public class ExampleTests
    {
        [Test]
        [Timeout(60000)]
        public void TheExampleTakesEveryStep()
        {
            using (var sim = new Simulator(null, "--preload-tables"))  // the example reads a card
            {
                var start = new ProcessStartInfo(Environment.GetEnvironmentVariable("BRAVIK_MONO"),
                    string.Format("\"{0}\" {1} \"{2}\"", Environment.GetEnvironmentVariable("BRAVIK_HOST_EXAMPLE"),
                                  sim.Port, Environment.GetEnvironmentVariable("BRAVIK_DEMO_KEYS")))
                {
                    UseShellExecute = false,
                    RedirectStandardOutput = true,
                };
                string output;
                int exitCode;
                using (Process example = Process.Start(start))
                {
                    output = example.StandardOutput.ReadToEnd();
                    example.WaitForExit();
                    exitCode = example.ExitCode;
                }
                Assert.AreEqual(0, exitCode, output);
                string pinBlock = Simulator.PinBlock("1:12:A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5:1111111111111111111:1234");
                string session = Simulator.IsAbecs2 ? "secure (AES-128)" : "plain";
                StringAssert.Contains("session            " + session, output);
                StringAssert.Contains("PIN block          " + pinBlock, output);
                StringAssert.Contains("card number        4761739001010010", output);
                StringAssert.Contains("all steps worked", output);
                Assert.AreEqual(Simulator.IsAbecs2, output.Contains("parameter 0x8003   SIMPAD-200"), output);
                StringAssert.Contains("DSP [32]\"BRAVIK EXAMPLE  OLA, C#!        \"", sim.Trace);
            }
        }
    }
}
