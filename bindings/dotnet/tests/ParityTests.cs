// SPDX-License-Identifier: MIT
// The rules every binding follows alike, from the table of cases all the bindings' tests read
// (bindings/parity_cases.json, named by BRAVIK_PARITY_CASES).
using System;
using System.Collections.Generic;
using System.IO;
using System.Json;
using System.Linq;
using NUnit.Framework;

namespace Bravik.Tests
{
    [TestFixture]
    [Category("Offline")]
    public class ParityTests
    {
        private static JsonValue table;

        private static IEnumerable<JsonValue> Cases(string section)
        {
            if (table == null)
                table = JsonValue.Parse(File.ReadAllText(Environment.GetEnvironmentVariable("BRAVIK_PARITY_CASES")));
            return ((JsonArray)table[section]["cases"]).Cast<JsonValue>();
        }

        private static string Text(JsonValue value) => value == null ? null : (string)value;

        private static IEnumerable<object[]> DisplayCases() =>
            Cases("display").Select(c => new object[] { Text(c["text"]), Text(c["screen"]) });

        [TestCaseSource("DisplayCases")]
        public void DisplayTexts(string text, string screen)
        {
            if (screen == null)
                Assert.Throws<ArgumentException>(() => DisplayText.Screen(text));
            else
                Assert.AreEqual(screen, DisplayText.Screen(text));
        }

        private static IEnumerable<object[]> MessageCases() =>
            Cases("messages").Select(c => new object[] { Text(c["raw"]), Text(c["message"]) });

        [TestCaseSource("MessageCases")]
        public void MessagesAreTheDisplaysLines(string raw, string message)
        {
            var notification = new NotificationEventArgs(raw);
            Assert.AreEqual(message, notification.Message);
            CollectionAssert.AreEqual(message.Split('\n'), notification.Lines);
        }

        private static IEnumerable<object[]> PortCases() =>
            Cases("ports").Select(c => new object[] { Text(c["port"]), Text(c["text"]) });

        [TestCaseSource("PortCases")]
        public void Ports(string port, string text)
        {
            if (text == null)
                Assert.Throws<ArgumentException>(() => Pinpad.PortText(port));
            else
                Assert.AreEqual(text, System.Text.Encoding.ASCII.GetString(Pinpad.PortText(port)));
        }

        // PP_GetCard's answer for a card of the simulator's, of the type and PAN given.
        private static byte[] CardAnswer(string type, string pan)
        {
            const string track1 = "B4761739001010010^SIMULADOR/CARTAO^30122011143804400000000";
            const string track2 = "4761739001010010=30122011143804400000";
            string text = type + "0" + "01" + "01" + "01" + track1.Length.ToString("00") + track1.PadRight(76) +
                          track2.Length.ToString("00") + track2.PadRight(37) + "000" + new string(' ', 104) +
                          pan.Length.ToString("00") + pan.PadRight(19) + "00" + "CREDITO".PadRight(16) + "201" +
                          "SIMULADOR/CARTAO".PadRight(26) + "301231" + "00" + new string(' ', 19) + "00000000" +
                          "076" + "000";
            return System.Text.Encoding.ASCII.GetBytes(text);
        }

        private static Card ReadCard(string type, string pan)
        {
            byte[] answer = CardAnswer(type, pan);
            return new Card(Layout.Read(BravikLayouts.GetCard, answer), "");
        }

        private static IEnumerable<object[]> CardTypeCases() =>
            Cases("card_types").Select(c => new object[] { Text(c["code"]), Text(c["type"]) });

        [TestCaseSource("CardTypeCases")]
        public void CardTypes(string code, string type)
        {
            if (type == null)
            {
                var bad = Assert.Throws<BravikLibraryException>(() => ReadCard(code, "4761739001010010"));
                Assert.AreEqual(BravikNative.PP_ERR_RESPONSE, bad.Code);
                return;
            }
            string name = string.Concat(type.ToLowerInvariant().Split('_')
                                            .Select(word => char.ToUpperInvariant(word[0]) + word.Substring(1)));
            Assert.AreEqual((CardType)Enum.Parse(typeof(CardType), name), ReadCard(code, "4761739001010010").Type);
        }

        private static IEnumerable<object[]> PanCases() =>
            Cases("pans").Select(c => new object[] { Text(c["pan"]), Text(c["shown"]) });

        [TestCaseSource("PanCases")]
        public void ACardsTextMasksItsPanAndLeavesOutTracksAndHolder(string pan, string shown)
        {
            Assert.AreEqual(shown, Card.MaskedPan(pan));
            string text = ReadCard("03", pan).ToString();
            StringAssert.Contains(shown, text);
            foreach (string secret in new[] { "SIMULADOR", "30122011", "301231" })
                StringAssert.DoesNotContain(secret, text);
            if (pan.Length > 4)
                StringAssert.DoesNotContain(pan, text);
        }

        private static IEnumerable<object[]> WorkingKeyCases() =>
            Cases("working_keys").Select(c => new object[] { Text(c["key"]), Text(c["field"]) });

        [TestCaseSource("WorkingKeyCases")]
        public void WorkingKeys(string key, string field)
        {
            if (field == null)
                Assert.Throws<ArgumentException>(() => Pinpad.WorkingKeyField(key, "WorkingKey"));
            else
                Assert.AreEqual(field, Pinpad.WorkingKeyField(key, "WorkingKey"));
        }

        private static IEnumerable<object[]> AmountCases() =>
            Cases("amounts").Select(c => new object[] { (long)c["amount"], Text(c["field"]) });

        [TestCaseSource("AmountCases")]
        public void Amounts(long amount, string field)
        {
            if (field == null)
                Assert.Throws<ArgumentOutOfRangeException>(() => Ascii.Digits(amount, 12, "Amount"));
            else
                Assert.AreEqual(field, Ascii.Digits(amount, 12, "Amount"));
        }

        private static IEnumerable<object[]> WaitingCases() =>
            Cases("waiting_commands").Select(c => new object[] { Text(c["code"]), (bool)c["waits"] });

        [TestCaseSource("WaitingCases")]
        public void WaitingCommands(string code, bool waits)
        {
            Assert.AreEqual(waits, Pinpad.WaitsForPerson(code));
        }

        private static IEnumerable<object[]> ErrorCases() =>
            Cases("errors").Select(c => new object[]
            {
                (int)c["result"], (bool)c["sent"], Text(c["source"]), (int)c["code"], Text(c["name"]), (bool)c["err"],
                c.ContainsKey("busy") && (bool)c["busy"],
            });

        [TestCaseSource("ErrorCases")]
        public void WhoseValueItIs(int result, bool sent, string source, int code, string name, bool err, bool busy)
        {
            BravikException failure = BravikException.From("PP_Test", result, sent);
            Assert.AreEqual(source == "pinpad" ? ErrorSource.Pinpad : ErrorSource.Library, failure.ErrorSource);
            Assert.AreEqual(code, failure.Code);
            Assert.AreEqual(name, failure.Name);
            Assert.AreEqual(result, failure.Result);
            Assert.AreEqual(busy, failure is BravikBusyException);
            Assert.AreEqual(err, failure is BravikPinpadException && ((BravikPinpadException)failure).Refused);
            StringAssert.Contains("PP_Test returned " + result, failure.Message);
        }
    }
}
