// SPDX-License-Identifier: MIT
// Pinpad against pinpad-sim, as an integrator's program would use it: sessions, texts as the
// PIN pad receives them (read from the simulator's trace), cards, PINs, events, waits that
// are cancelled, ABECS 2 commands, tables and the exceptions of both sides.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Runtime.InteropServices;
using System.Security.Cryptography;
using System.Text.RegularExpressions;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;

namespace Bravik.Tests
{
    [TestFixture]
    public class PinpadTests
    {
        private const string PinPrompt = "DIGITE A SENHA: (1234)";
        private const string WorkingKey = "A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5";
        private const string Pan = "1111111111111111111";
        private const string SimulatedPan = "4761739001010010";

        // The model's 20th character tells a PIN pad with a contactless reader.
        private static string Model => (Simulator.IsAbecs2 ? "SIMPAD-200" : "SIMPAD-100").PadRight(19) + "C";

        private static int CountOf(string text, string pattern) => Regex.Matches(text, Regex.Escape(pattern)).Count;

        [TestCase(false)]
        [TestCase(true)]
        public void OpensReadsTheIdentityAndClosesOnDispose(bool tcp)
        {
            using (var sim = tcp ? new Simulator(null, "--tcp", "0") : new Simulator())
            {
                Pinpad pinpad;
                using (pinpad = Pinpad.Open(sim.Port))
                {
                    Assert.IsTrue(pinpad.IsOpen);
                    Assert.IsFalse(pinpad.IsSecure);
                    PinpadInfo info = pinpad.GetInfo();
                    Assert.AreEqual("BRAVIK SIMULADOR", info.Manufacturer);
                    Assert.AreEqual(Model, info.Model);
                    Assert.AreEqual(Simulator.IsAbecs2 ? "SIM200000001" : "SIM100000001", info.SerialNumber);
                    NetworkInfo network = pinpad.GetNetworkInfo(3);
                    Assert.AreEqual("REDE SIMULADA 03", network.Name);
                    Assert.AreEqual("03.05.002", network.ApplicationVersion);
                    CollectionAssert.AreEqual(new[] { "01" }, network.Sams);
                }
                Assert.IsFalse(pinpad.IsOpen);
                Assert.Throws<ObjectDisposedException>(() => pinpad.GetInfo());
                StringAssert.Contains("CLO [32]\"" + new string(' ', 32) + "\"", sim.Trace);
                // The library's session ended with Dispose: a new one opens.
                using (Pinpad again = Pinpad.Open(sim.Port))
                    Assert.AreEqual(Model, again.GetInfo().Model);
            }
        }

        [Test]
        public void TheLibraryTellsItsVersion()
        {
            Assert.AreEqual(Environment.GetEnvironmentVariable("BRAVIK_VERSION"), Pinpad.LibraryVersion);
        }

        [Test]
        public void ASecureOpenEnciphersWhereThePinPadTakesIt()
        {
            using (var sim = new Simulator())
            {
                using (Pinpad pinpad = Pinpad.OpenSecure(sim.Port, Simulator.DemoKey()))
                {
                    Assert.AreEqual(Simulator.IsAbecs2, pinpad.IsSecure);
                    Assert.AreEqual(Model, pinpad.GetInfo().Model);
                }
                Assert.AreEqual(Simulator.IsAbecs2, sim.Trace.Contains("RX [enciphered] GIN"), sim.Trace);
            }
        }

        // What reaches the PIN pad for a text: 32 characters, two lines of 16.
        [TestCase("OLA", "OLA                             ")]
        [TestCase("PAGAMENTO APROVADO - OBRIGADO PELA PREFERENCIA",
                  "PAGAMENTO APROVADO - OBRIGADO PE")]
        [TestCase("ATENÇÃO: cartão inválido nº 3", "ATENCAO: cartao invalido no 3   ")]
        [TestCase("BRAVIK\nOLA, MUNDO!", "BRAVIK          OLA, MUNDO!     ")]
        [TestCase("UMA LINHA LONGA DEMAIS\nE OUTRA", "UMA LINHA LONGA E OUTRA         ")]
        public void DisplayBuildsTheTextToItsField(string text, string shown)
        {
            using (var sim = new Simulator())
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                pinpad.Display(text);
                StringAssert.Contains("RX DSP [32]\"" + shown + "\"", sim.Trace);
            }
        }

        [Test]
        public void TwoLinesAndLongTextsReachTheDisplayAndWhatItCannotShowIsRefused()
        {
            using (var sim = new Simulator())
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                pinpad.Display("VALOR: R$ 10,00 A PAGAR", "Senha e depois OK");
                StringAssert.Contains("RX DSP [32]\"VALOR: R$ 10,00 Senha e depois O\"", sim.Trace);
                Assert.Throws<ArgumentException>(() => pinpad.Display("VALOR: 10 €"));
                Assert.Throws<ArgumentException>(() => pinpad.Display("PAGO", "\u2713"));
                Assert.AreEqual(1, CountOf(sim.Trace, "RX DSP"), "a refused text sends nothing");
                pinpad.DisplayEx("OLÁ,\nMUNDO!");
                StringAssert.Contains("RX DEX [14]\"011OLA,\\x0DMUNDO!\"", sim.Trace);
            }
        }

        [TestCase(false, null, CardType.Chip)]
        [TestCase(true, null, CardType.ContactlessChip)]
        [TestCase(true, "100 tap stripe", CardType.ContactlessMagneticStripe)]
        public void ReadsACardWithTheNotificationsOfThePinPad(bool contactless, string scenario, CardType type)
        {
            using (var sim = new Simulator(scenario, "--preload-tables"))
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                var notifications = new List<string>();
                var threads = new HashSet<int>();
                pinpad.Notification += (sender, e) =>
                {
                    notifications.Add(e.Message);
                    threads.Add(Thread.CurrentThread.ManagedThreadId);
                };
                Card card = pinpad.ReadCard(new CardRequest { Amount = 1234, Contactless = contactless });
                Assert.AreEqual(type, card.Type);
                Assert.AreEqual(SimulatedPan, card.Pan);
                Assert.AreEqual("4761739001010010=30122011143804400000", card.Track2);
                Assert.AreEqual("B4761739001010010^SIMULADOR/CARTAO^30122011143804400000000", card.Track1);
                Assert.AreEqual("", card.Track3);
                Assert.AreEqual("SIMULADOR/CARTAO", card.CardholderName);
                Assert.AreEqual("301231", card.Expiry);
                Assert.AreEqual("CREDITO SIMULADO", card.ApplicationLabel);
                Assert.AreEqual("201", card.ServiceCode);
                Assert.AreEqual(342, card.Raw.Length);
                Assert.IsNotEmpty(notifications, "the PIN pad's prompt");
                // The display's lines, each without its padding.
                Assert.IsTrue(notifications.All(message => message.Split('\n').All(
                                  line => line.Length <= 16 && line == line.TrimEnd())), notifications[0]);
                StringAssert.Contains("\n", notifications[0]);
                CollectionAssert.AreEqual(new[] { Thread.CurrentThread.ManagedThreadId }, threads);
                StringAssert.Contains("000000001234", sim.Trace, "the amount reached the PIN pad");

                pinpad.RemoveCard("RETIRE O CARTAO");
                StringAssert.Contains("RX RMC [32]\"RETIRE O CARTAO                 \"", sim.Trace);
            }
        }

        [Test]
        public void EntersAPin()
        {
            using (var sim = new Simulator())
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                PinEntry entry = pinpad.GetPin(new PinRequest(KeyMethod.MasterKeyTripleDes, 12, WorkingKey, Pan,
                                                              new PinPrompt(4, 12, PinPrompt)));
                Assert.AreEqual(Simulator.PinBlock("1:12:" + WorkingKey + ":" + Pan + ":1234"), entry.PinBlock);
                StringAssert.Contains("0412" + PinPrompt.PadRight(32), sim.Trace);
            }
        }

        [Test]
        [Timeout(20000)]
        public void AWaitCancelledFromAnotherThreadAbortsTheCommandOnTheWaitingThread()
        {
            using (var sim = new Simulator(null, "--operator", "passive"))
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            using (var cancellation = new CancellationTokenSource())
            {
                Task<Key> waiting = Task.Factory.StartNew(() => pinpad.GetKey(cancellation.Token),
                                                          TaskCreationOptions.LongRunning);
                sim.WaitFor("GKY");
                // Calls do not overlap: another call while the key is awaited is refused at once.
                var refused = Stopwatch.StartNew();
                var busy = Assert.Throws<BravikBusyException>(() => pinpad.Display("OLA"));
                Assert.Less(refused.ElapsedMilliseconds, 500);
                Assert.AreEqual(BravikNative.PP_ERR_BUSY, busy.Code);
                Assert.AreEqual("PP_ERR_BUSY", busy.Name);
                Assert.AreEqual(ErrorSource.Library, busy.ErrorSource);
                StringAssert.DoesNotContain("DSP", sim.Trace);

                var cancelled = Stopwatch.StartNew();
                new Thread(cancellation.Cancel).Start();
                var failure = Assert.Throws<AggregateException>(() => waiting.Wait());
                Assert.IsInstanceOf<OperationCanceledException>(failure.InnerException);
                Assert.Less(cancelled.ElapsedMilliseconds, 3000);
                StringAssert.Contains("CAN: EOT, GKY aborted", sim.Trace);

                // Nothing is pending any more.
                Assert.AreEqual(Model, pinpad.GetInfo().Model);
            }
        }

        [Test]
        [Timeout(20000)]
        public void AFailingNotificationHandlerEndsTheWaitAndTheCommand()
        {
            using (var sim = new Simulator(null, "--operator", "passive", "--preload-tables"))
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                pinpad.Notification += (sender, e) => { throw new FormatException("the host's screen failed"); };
                Assert.Throws<FormatException>(() => pinpad.ReadCard(new CardRequest()));
                StringAssert.Contains("CAN: EOT, GCR aborted", sim.Trace);
                Assert.AreEqual(Model, pinpad.GetInfo().Model);
            }
        }

        // The person's action, the sources watched, and what CheckEvent reports.
        [TestCase("0 key F1", EventSources.Keys, EventKind.Key, Key.F1)]
        [TestCase(null, EventSources.Keys, EventKind.Key, Key.Enter)]
        [TestCase(null, EventSources.Keys | EventSources.Magnetic, EventKind.Magnetic, null)]
        [TestCase(null, EventSources.Chip, EventKind.ChipPresent, null)]
        [TestCase("@0 insert", EventSources.ChipRemoval, EventKind.ChipAbsent, null)]
        [TestCase(null, EventSources.Magnetic | EventSources.Contactless, EventKind.ContactlessDetected, null)]
        public void CheckEventReportsWhatHappened(string scenario, EventSources watch, EventKind kind, Key? key)
        {
            using (var sim = new Simulator(scenario))
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                PinpadEvent happened = pinpad.CheckEvent(watch);
                Assert.AreEqual(kind, happened.Kind, happened.Code);
                Assert.AreEqual(key, happened.Key);
                if (kind == EventKind.Magnetic)
                {
                    Assert.AreEqual("4761739001010010=30122011143804400000", happened.Track2);
                    Assert.AreEqual("", happened.Track3);
                }
            }
        }

        [Test]
        public void ExecuteRunsGixAndMnuOnAnAbecs2PinPad()
        {
            using (var sim = new Simulator())
            using (Pinpad pinpad = Pinpad.OpenSecure(sim.Port, Simulator.DemoKey()))
            {
                var gix = new Dictionary<int, byte[]> { [0x0001] = new byte[] { 0x80, 0x03, 0x80, 0x01, 0x80, 0x05 } };
                var menu = new AbecsParameters
                {
                    { 0x001B, "Escolha\na Opção: 02" },
                    { 0x0020, "Débito" },
                    { 0x0020, "Crédito" },
                    { 0x0020, "Voucher" },
                    { 0x000C, (byte)30 },
                };
                if (!Simulator.IsAbecs2)
                {
                    var refused = Assert.Throws<BravikPinpadException>(() => pinpad.Execute("GIX", gix));
                    Assert.IsTrue(refused.Refused);
                    Assert.AreEqual(1010, refused.Result);
                    Assert.AreEqual(10, refused.Code);
                    Assert.AreEqual("INVCALL", refused.Name);
                    return;
                }
                AbecsResponse identity = pinpad.Execute("GIX", gix);
                Assert.AreEqual("SIMPAD-200", identity.GetText(0x8003));
                Assert.AreEqual("SIM200000001", identity.GetText(0x8001));
                CollectionAssert.AreEqual(new[] { 0x8001, 0x8003, 0x8005 }, identity.Records.Select(r => r.Identifier));

                var notifications = new List<string>();
                pinpad.Notification += (sender, e) => notifications.Add(e.Message);
                AbecsResponse choice = pinpad.Execute("MNU", menu);
                Assert.AreEqual("02", choice.GetText(0x804D));
                StringAssert.Contains("{0x0020 len 6 \"Debito\"} {0x0020 len 7 \"Credito\"}", sim.Trace);
                Assert.IsNotEmpty(notifications);
            }
        }

        [Test]
        public void AFailureOfTheLibraryIsABravikLibraryException()
        {
            var failure = Assert.Throws<BravikLibraryException>(() => Pinpad.Open("/nonexistent/pinpad"));
            Assert.AreEqual(30, failure.Code);
            Assert.AreEqual("PP_ERR_PORTOPEN", failure.Name);
            Assert.AreEqual("the port could not be opened", failure.Meaning);
            Assert.AreEqual(ErrorSource.Library, failure.ErrorSource);
            Assert.AreEqual("PP_Open", failure.Function);
        }

        [Test]
        public void AStatusOfThePinPadIsABravikPinpadException()
        {
            using (var sim = new Simulator(null, "--err", "GTS:21"))
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                // No key in slot 50.
                var noKey = new PinRequest(KeyMethod.MasterKeyTripleDes, 50, WorkingKey, Pan,
                                           new PinPrompt(4, 12, PinPrompt));
                var missing = Assert.Throws<BravikPinpadException>(() => pinpad.GetPin(noKey));
                Assert.AreEqual(42, missing.Code);
                Assert.AreEqual("ERRKEY", missing.Name);
                Assert.AreEqual(ErrorSource.Pinpad, missing.ErrorSource);
                Assert.IsFalse(missing.Refused);

                var refused = Assert.Throws<BravikPinpadException>(() => pinpad.GetTimeStamp());
                Assert.AreEqual(1021, refused.Result);
                Assert.AreEqual(21, refused.Code);
                Assert.IsTrue(refused.Refused);
                Assert.AreEqual("TABERR", refused.Name);
                StringAssert.Contains("ERR", refused.Meaning);

                // The session goes on.
                Assert.AreEqual(Model, pinpad.GetInfo().Model);
            }
        }

        // AID records of the simulated card's application: the length (284), the table kind, the
        // acquirer, the record's index, the AID's length and the AID (padded), the application
        // type and label, and terminal parameters as filler.
        private static IEnumerable<string> TableRecords(int count) =>
            Enumerable.Range(1, count).Select(i => ("284" + "1" + "01" + i.ToString("00") + "07" +
                                                    "A0000000041010".PadRight(32, '0') + "01" +
                                                    "CREDITO".PadRight(16))
                                                   .PadRight(284, (char)('A' + i)));

        [Test]
        public void LoadsTablesAndGoesOnWithTheCardRead()
        {
            using (var sim = new Simulator())
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                var request = new CardRequest { Contactless = false, TableVersion = "0000000200" };
                var outOfDate = Assert.Throws<BravikPinpadException>(() => pinpad.ReadCard(request));
                Assert.AreEqual("TABVERDIF", outOfDate.Name);

                int loads = 0;
                request.TablesOutOfDate = () =>
                {
                    ++loads;
                    pinpad.LoadTables(0, "0000000200", TableRecords(5));
                };
                Card card = pinpad.ReadCard(request);
                Assert.AreEqual(1, loads);
                Assert.AreEqual(SimulatedPan, card.Pan);
                Assert.AreEqual("0000000200", pinpad.GetTimeStamp());
                // Three records of 284 characters fill one load command; the other two the next.
                StringAssert.Contains("RX TLR [854]\"032841010107A0000000041010", sim.Trace);
                StringAssert.Contains("RX TLR [570]\"022841010407A0000000041010", sim.Trace);
                Assert.Throws<ArgumentException>(() => pinpad.LoadTables(0, "0000000300", new[] { "010ABC" }),
                                                 "a record whose length digits are wrong");
            }
        }

        [Test]
        public void RunsTheChipSteps()
        {
            using (var sim = new Simulator(null, "--preload-tables"))
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                Assert.AreEqual(CardType.Chip, pinpad.ReadCard(new CardRequest { Contactless = false }).Type);
                string head = "000000001000" + "000000000000" + "0" + "1" + "1" + "12" + WorkingKey +
                              "0" + "00000000" + "00" + "00000000" + "00" + "0";
                ChipResult online = pinpad.GoOnChip(head, "", new byte[] { 0x9F, 0x27, 0x9F, 0x26 }, new byte[0]);
                Assert.AreEqual('2', online.Decision);
                Assert.AreEqual(new byte[] { 0x9F, 0x27, 0x01, 0x80 }, online.Data.Take(4).ToArray());
                StringAssert.Contains("\"0049F279F26\"", sim.Trace, "the tags, counted in bytes");

                ChipFinish finish = pinpad.FinishChip("0000", new byte[0], "", new byte[] { 0x9F, 0x27 });
                Assert.AreEqual('0', finish.Decision);
                Assert.AreEqual(new byte[] { 0x9F, 0x27, 0x01, 0x40 }, finish.Data);
                Assert.IsEmpty(finish.ScriptResults);

                Assert.AreEqual(0x3B, pinpad.ChipDirect('1').First(), "the card's answer to reset");
                CollectionAssert.AreEqual(new byte[] { 0x90, 0x00 },
                                          pinpad.ChipDirect('2', new byte[] { 0x00, 0xA4, 0x04, 0x00 }));
                Assert.Throws<ArgumentException>(() => pinpad.ChipDirect('3', new byte[4]));
            }
        }

        [Test]
        public void RunsCommandsOfTheCallersChoice()
        {
            using (var sim = new Simulator())
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                Assert.AreEqual("HELLO, PINPAD", pinpad.GenericCommand("HELLO, PINPAD"));
                var unknown = Assert.Throws<BravikPinpadException>(() => pinpad.SendCommand("XYZ", "1"));
                Assert.IsTrue(unknown.Refused);
                Assert.AreEqual(ErrorSource.Pinpad, unknown.ErrorSource);
                Assert.AreEqual("DCF1D6F739C668ED", pinpad.EncryptBuffer(KeyMethod.MasterKeyTripleDes, 12,
                                                                         "5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A",
                                                                         "3030303030303030"));
                Assert.AreEqual("FFFF0222000005E00001", pinpad.GetDukpt(KeyMethod.DukptTripleDes, 5));
            }
        }

        [Test]
        public void StrayBytesFromTheLineAreReported()
        {
            using (var sim = new Simulator(null, "--stray-bytes", "7E01"))
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                var stray = new List<byte>();
                Exception fromHandler = null;
                pinpad.StrayByte += (sender, e) =>
                {
                    stray.Add(e.Value);
                    try
                    {
                        pinpad.Display("OLA");
                    }
                    catch (BravikBusyException refused)
                    {
                        fromHandler = refused;
                    }
                };
                pinpad.GetInfo();
                CollectionAssert.AreEqual(new byte[] { 0x7E, 0x01 }, stray);
                Assert.IsNotNull(fromHandler, "a handler cannot call the PIN pad");
            }
        }

        [Test]
        public void TwoPinpadsAtOnceAreIndependent()
        {
            using (var first = new Simulator())
            using (var second = new Simulator(null, "--tcp", "0"))
            using (Pinpad one = Pinpad.Open(first.Port))
            using (Pinpad two = Pinpad.Open(second.PortNumber, second.Settings))
            {
                one.Display("PRIMEIRO");
                two.Display("SEGUNDO");
                second.Stop();
                Assert.AreEqual("PP_ERR_COMM", Assert.Throws<BravikLibraryException>(() => two.Display("X")).Name);
                one.Display("AINDA AQUI");
                StringAssert.Contains("AINDA AQUI", first.Trace);
                StringAssert.DoesNotContain("SEGUNDO", first.Trace);
                Assert.Throws<BravikLibraryException>(() => Pinpad.Open(first.Port), "one session per port");
            }
        }

        [Test]
        public void EachSessionWritesItsOwnTrace()
        {
            using (var sim = new Simulator())
            {
                string trace = System.IO.Path.Combine(sim.Folder, "session.txt");
                using (Pinpad pinpad = Pinpad.Open(sim.Port, new PinpadOptions { TraceFile = trace }))
                    pinpad.Display("RASTRO");
                StringAssert.Contains("RASTRO", System.IO.File.ReadAllText(trace));
            }
        }

        private static void OpenAndForget(string port)
        {
            Pinpad.Open(port).Display("ESQUECIDO");
        }

        [Test]
        [Timeout(20000)]
        public void APinpadNeverDisposedIsClosedByTheCollector()
        {
            using (var sim = new Simulator())
            {
                // On a thread of its own, so that no stack of this one still points at it.
                var forgetting = new Thread(() => OpenAndForget(sim.Port));
                forgetting.Start();
                forgetting.Join();
                for (int i = 0; i < 3 && !sim.Trace.Contains("RX CLO"); ++i)
                {
                    GC.Collect();
                    GC.WaitForPendingFinalizers();
                }
                sim.WaitFor("CLO");
                using (Pinpad again = Pinpad.Open(sim.Port))
                    Assert.AreEqual(Model, again.GetInfo().Model);
            }
        }

        [Test]
        [Timeout(20000)]
        public void DisposeWhileAnotherThreadWaitsEndsTheWaitAndClosesWithoutThrowing()
        {
            using (var sim = new Simulator(null, "--operator", "passive"))
            {
                Pinpad pinpad = Pinpad.Open(sim.Port);
                Task<Key> waiting = Task.Factory.StartNew(() => pinpad.GetKey(), TaskCreationOptions.LongRunning);
                sim.WaitFor("GKY");
                var disposing = Stopwatch.StartNew();
                Assert.DoesNotThrow(pinpad.Dispose);
                var failure = Assert.Throws<AggregateException>(() => waiting.Wait(10000));
                var closed = failure.InnerException as BravikLibraryException;
                Assert.IsNotNull(closed, failure.InnerException.ToString());
                Assert.AreEqual("PP_ERR_CLOSED", closed.Name);
                Assert.Less(disposing.ElapsedMilliseconds, 5000);
                Assert.IsFalse(pinpad.IsOpen);
                string trace = sim.Trace;
                Assert.Less(trace.IndexOf("RX CAN", StringComparison.Ordinal),
                            trace.IndexOf("RX CLO", StringComparison.Ordinal), trace);
                using (Pinpad again = Pinpad.Open(sim.Port))
                    Assert.AreEqual(Model, again.GetInfo().Model);
            }
        }

        [Test]
        public void ATokenAlreadyCancelledEndsTheCallBeforeAnyWork()
        {
            using (var sim = new Simulator(null, "--preload-tables"))
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            using (var cancellation = new CancellationTokenSource())
            {
                cancellation.Cancel();
                Assert.Throws<OperationCanceledException>(() => pinpad.ReadCard(new CardRequest(), cancellation.Token));
                Assert.Throws<OperationCanceledException>(() => pinpad.GetKey(cancellation.Token));
                var async = Assert.Throws<AggregateException>(() => pinpad.GetKeyAsync(cancellation.Token).Wait());
                Assert.IsInstanceOf<OperationCanceledException>(async.InnerException);
                StringAssert.DoesNotContain("GTS", sim.Trace);
                StringAssert.DoesNotContain("GKY", sim.Trace);
            }
        }

        [Test]
        public void ArgumentsAreCheckedBeforeAnythingIsSent()
        {
            using (var sim = new Simulator())
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                Assert.Throws<ArgumentOutOfRangeException>(() => pinpad.ReadCard(new CardRequest { Amount = -1 }));
                Assert.Throws<ArgumentException>(() => pinpad.ReadCard(new CardRequest { Applications = { "123" } }));
                Assert.Throws<ArgumentException>(() => pinpad.GetPin(new PinRequest(
                    KeyMethod.MasterKeyTripleDes, 12, WorkingKey, "4761X39001010010", new PinPrompt(4, 12, "SENHA"))));
                Assert.Throws<ArgumentException>(() => pinpad.GetPin(new PinRequest(
                    KeyMethod.MasterKeyTripleDes, 12, "A5", Pan, new PinPrompt(4, 12, "SENHA"))));
                StringAssert.DoesNotContain("GTS", sim.Trace);
                StringAssert.DoesNotContain("GPN", sim.Trace);
            }
        }

        [Test]
        public void ASecureOpenTellsTheSizeOfAKeyItRefuses()
        {
            using (var small = new RSACryptoServiceProvider(1024))
            {
                var refused = Assert.Throws<ArgumentException>(
                    () => Pinpad.OpenSecure("/nonexistent/pinpad", small.ExportParameters(true)));
                StringAssert.Contains("this one has 1024 bits", refused.Message);
                StringAssert.Contains("2048", refused.Message);
            }
        }

        [Test]
        public void ExecuteTakesCommandCodesInAnyCase()
        {
            if (!Simulator.IsAbecs2)
                Assert.Ignore("ABECS 2 commands need the abecs2 profile");
            using (var sim = new Simulator())
            using (Pinpad pinpad = Pinpad.OpenSecure(sim.Port, Simulator.DemoKey()))
            {
                var notifications = new List<string>();
                pinpad.Notification += (sender, e) => notifications.Add(e.Message);
                AbecsResponse choice = pinpad.Execute("mnu", new AbecsParameters
                    { { 0x001B, "Escolha\na Opcao: 01" }, { 0x0020, "UM" }, { 0x0020, "DOIS" } });
                Assert.AreEqual("01", choice.GetText(0x804D));
                Assert.IsNotEmpty(notifications, "polled as a wait");
                StringAssert.Contains("MNU {", sim.Trace, "sent in upper case");
            }
        }

        [Test]
        [Timeout(30000)]
        public void TheAsyncWaitsReadACardAndEndOnCancellation()
        {
            using (var sim = new Simulator(null, "--preload-tables"))
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            {
                Card card = pinpad.ReadCardAsync(new CardRequest { Amount = 700, Contactless = false }).Result;
                Assert.AreEqual(CardType.Chip, card.Type);
                pinpad.RemoveCardAsync("RETIRE").Wait();
                Assert.AreEqual(Model, pinpad.GetInfo().Model);
            }
            using (var sim = new Simulator(null, "--operator", "passive"))
            using (Pinpad pinpad = Pinpad.Open(sim.Port))
            using (var cancellation = new CancellationTokenSource(300))
            {
                Task<Key> key = pinpad.GetKeyAsync(cancellation.Token);
                var failure = Assert.Throws<AggregateException>(() => key.Wait(10000));
                Assert.IsInstanceOf<OperationCanceledException>(failure.InnerException);
                StringAssert.Contains("CAN: EOT, GKY aborted", sim.Trace);
                Assert.AreEqual(Model, pinpad.GetInfo().Model);
            }
        }

        [DllImport("libc", SetLastError = true)]
        private static extern int open(string path, int flags);

        [DllImport("libc")]
        private static extern int close(int descriptor);

        [Test]
        public void OpensADeviceTheProgramOpened()
        {
            const int ReadWrite = 2, NoControllingTerminal = 0x100;
            using (var sim = new Simulator())
            {
                int descriptor = open(sim.Where, ReadWrite | NoControllingTerminal);
                Assert.GreaterOrEqual(descriptor, 0);
                using (Pinpad pinpad = Pinpad.OpenHandle(new IntPtr(descriptor)))
                    Assert.AreEqual(Model, pinpad.GetInfo().Model);
                Assert.AreEqual(0, close(descriptor), "the library leaves the device open");
            }
        }
    }
}
