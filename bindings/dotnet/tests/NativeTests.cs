// SPDX-License-Identifier: MIT
// The binding without a PIN pad: the low layer refuses what the library would read or write
// past, texts become what the display shows, the tables agree with the binding's types, and
// each code becomes the right exception.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;
using NUnit.Framework;

namespace Bravik.Tests
{
    [TestFixture]
    [Category("Offline")]
    public class NativeTests
    {
        private static byte[] Text(string text) => Encoding.ASCII.GetBytes(text);

        [TestFixtureSetUp]
        public void LoadTheLibraryBravikLibraryNames() => BravikNative.Load();

        // Each call is refused before the library is reached when its arrays are one byte short
        // (or its counts announce one byte more than there is), and reaches the library when
        // they are exactly long enough: it then answers that no session is open (the secure
        // open: that its port, a missing device, does not open, or that the key is too short).
        private static object[] Call(string what, Func<int, int> call) => new object[] { what, call };

        private static object[] Calls() => new object[]
        {
            Call("PP_Display text", n => BravikNative.PP_Display(new byte[32 + n])),
            Call("PP_Close message", n => BravikNative.PP_Close(new byte[32 + n])),
            Call("PP_GetInfo output", n => BravikNative.PP_GetInfo(Text("00"), new byte[240 + n])),
            Call("PP_GetCard output", n => BravikNative.PP_GetCard(new byte[999 + n], new byte[32])),
            Call("PP_GetCard message", n => BravikNative.PP_GetCard(new byte[999], new byte[32 + n])),
            Call("PP_DisplayEx count", n => BravikNative.PP_DisplayEx(Text("005OLA!!".Substring(0, 8 + n)))),
            Call("PP_TableLoadRec records",
                 n => BravikNative.PP_TableLoadRec(Text(("02" + "005AB" + "004C").Substring(0, 11 + n)))),
            Call("PP_StartGetPIN prompts", n => BravikNative.PP_StartGetPIN(
                new byte[56].Concat(Text("2")).Concat(new byte[72 + n]).ToArray())),
            Call("PP_StartChipDirect operation 3",
                 n => BravikNative.PP_StartChipDirect(Text("03004").Concat(new byte[41 + n]).ToArray())),
            Call("PP_OpenSec private exponent",
                 n => BravikNative.PP_OpenSec(Text("07"), Text("0002ABCD101"), new byte[4 + n], new byte[1])),
            Call("PP_AbecsSetParam value", n => BravikNative.PP_AbecsSetParam(1, 10, new byte[10 + n])),
            Call("PP_AbecsGetResp value", n =>
            {
                int length;
                return BravikNative.PP_AbecsGetResp(1, 10, out length, new byte[10 + n]);
            }),
        };

        [TestCaseSource("Calls")]
        public void TheLowLayerRefusesArraysTheLibraryWouldGoPast(string what, Func<int, int> call)
        {
            File.WriteAllText(Environment.GetEnvironmentVariable("BRAVIK_INI"), "[Ports]\nCOM7=/nonexistent/pinpad\n");
            Assert.Throws<ArgumentException>(() => call(-1), what);
            if (what.StartsWith("PP_OpenSec", StringComparison.Ordinal))
                Assert.That(call(0), Is.EqualTo(BravikNative.PP_ERR_PORTOPEN).Or.EqualTo(BravikNative.PP_ERR_INVPARM),
                            what);
            else
                Assert.AreEqual(BravikNative.PP_ERR_NOTOPEN, call(0), what);
        }

        // What can only run on Windows is read from the assembly: every function is declared
        // for BRAVIK.DLL with the standard calling convention and for libbravik.so.1 with the
        // C convention, under its exact name and with the same arguments.
        private static bool IsCallback(Type type) => type.IsSubclassOf(typeof(Delegate));

        [Test]
        public void EveryFunctionIsDeclaredForBothLibrariesWithTheirConventions()
        {
            const BindingFlags declared = BindingFlags.NonPublic | BindingFlags.Static;
            var libraries = new[]
            {
                new { Type = typeof(BravikNative).GetNestedType("Windows", BindingFlags.NonPublic),
                      Library = "BRAVIK.DLL", Convention = CallingConvention.StdCall },
                new { Type = typeof(BravikNative).GetNestedType("Posix", BindingFlags.NonPublic),
                      Library = "libbravik.so.1", Convention = CallingConvention.Cdecl },
            };
            string[] functions = typeof(BravikNative).GetMethods(BindingFlags.Public | BindingFlags.Static)
                .Select(m => m.Name).Where(name => name.StartsWith("PP_") || name.StartsWith("BV_")).ToArray();
            Assert.Contains("BV_GetVersion", functions);
            Assert.Contains("BV_Create", functions);
            Assert.Contains("BV_GetCard", functions);
            // A released session is freed through ReleaseSession, BV_Free for a raw handle.
            const string release = "ReleaseSession";
            foreach (var library in libraries)
            {
                CollectionAssert.AreEquivalent(functions.Concat(new[] { release }),
                                               library.Type.GetMethods(declared).Select(m => m.Name));
                foreach (MethodInfo function in library.Type.GetMethods(declared))
                {
                    var import = (DllImportAttribute)function.GetCustomAttributes(typeof(DllImportAttribute), false)
                                                             .Single();
                    Assert.AreEqual(library.Library, import.Value, function.Name);
                    Assert.AreEqual(library.Convention, import.CallingConvention, function.Name);
                    Assert.IsTrue(import.ExactSpelling, function.Name);
                    Assert.AreEqual(function.Name == release ? "BV_Free" : function.Name,
                                    import.EntryPoint ?? function.Name);
                    MethodInfo other = libraries[0].Type.GetMethod(function.Name, declared);
                    CollectionAssert.AreEqual(other.GetParameters().Select(p => p.ParameterType.IsByRef),
                                              function.GetParameters().Select(p => p.ParameterType.IsByRef));
                    CollectionAssert.AreEqual(other.GetParameters().Select(p => IsCallback(p.ParameterType)),
                                              function.GetParameters().Select(p => IsCallback(p.ParameterType)));
                    foreach (ParameterInfo parameter in function.GetParameters())
                    {
                        if (!IsCallback(parameter.ParameterType))
                            continue;
                        var pointer = (UnmanagedFunctionPointerAttribute)parameter.ParameterType
                            .GetCustomAttributes(typeof(UnmanagedFunctionPointerAttribute), false).Single();
                        Assert.AreEqual(library.Convention, pointer.CallingConvention, function.Name);
                    }
                }
            }
        }

        [Test]
        public void TheLowLayerEndsATextWithItsTerminator()
        {
            var output = new byte[1000];
            byte[] withNul = { 0x41, 0, 0x42 };
            Assert.Throws<ArgumentException>(() => BravikNative.PP_SendPropCmd(Text("ABC"), withNul, output));
            Assert.AreEqual(BravikNative.PP_ERR_NOTOPEN,
                            BravikNative.PP_SendPropCmd(Text("ABC"), Text("DATA"), output));
        }

        [Test]
        public void TheBindingsTypesAgreeWithTheDescription()
        {
            CollectionAssert.AreEquivalent(BravikTables.Keys.Select(k => k.Value),
                                           Enum.GetValues(typeof(Key)).Cast<Key>().Select(k => (int)k));
            foreach (CodeInfo key in BravikTables.Keys)
                Assert.AreEqual(key.Name, ((Key)key.Value).ToString().ToUpperInvariant());
            foreach (EventInfo info in BravikTables.CheckEventCodes)
            {
                byte[] answer = Text(info.Code + new string('0', info.DataLength));
                Assert.AreNotEqual(EventKind.Other, PinpadEvent.FromCheckEvent(answer).Kind, info.Name);
            }
            foreach (EventInfo info in BravikTables.AbecsEventCodes)
                Assert.AreNotEqual(EventKind.Other, PinpadEvent.FromAbecsEvent(info.Code).Kind, info.Name);
            Assert.AreEqual(Key.Cancel, PinpadEvent.FromAbecsEvent("13").Key);
            Assert.AreEqual(EventKind.ChipPresent, PinpadEvent.FromAbecsEvent("92").Kind);
        }

        [Test]
        public void ExceptionsCrossASerializationBoundaryWithTheirCode()
        {
            var formatter = new BinaryFormatter();
            foreach (BravikException failure in new[]
            {
                BravikException.From("PP_Display", 1040), BravikException.From("PP_Open", 30),
                BravikException.From("PP_GetInfo", 17),
            })
            {
                using (var stream = new MemoryStream())
                {
                    formatter.Serialize(stream, failure);
                    stream.Position = 0;
                    var copy = (BravikException)formatter.Deserialize(stream);
                    Assert.AreEqual(failure.GetType(), copy.GetType());
                    Assert.AreEqual(failure.Code, copy.Code);
                    Assert.AreEqual(failure.Result, copy.Result);
                    Assert.AreEqual(failure.Name, copy.Name);
                    Assert.AreEqual(failure.Meaning, copy.Meaning);
                    Assert.AreEqual(failure.Function, copy.Function);
                    Assert.AreEqual(failure.ErrorSource, copy.ErrorSource);
                    Assert.AreEqual(failure.Message, copy.Message);
                    if (failure is BravikPinpadException)
                        Assert.IsTrue(((BravikPinpadException)copy).Refused);
                }
            }
        }

        [Test]
        public void ATextIsBuiltAndReadByItsLayout()
        {
            var prompt = new Dictionary<string, object>
            {
                ["min_digits"] = "04", ["max_digits"] = "12", ["message"] = new string('M', 32),
            };
            string pin = Layout.Build(BravikLayouts.StartGetPin, new Dictionary<string, object>
            {
                ["method"] = "1", ["master_key_index"] = "12", ["working_key"] = new string('A', 32),
                ["pan_length"] = "19", ["pan"] = new string('1', 19),
                ["entries"] = new[] { prompt, prompt },
            });
            Assert.AreEqual(57 + 2 * 36, pin.Length);
            Assert.AreEqual('2', pin[56]);
            Assert.AreEqual(pin.Length, Layout.Measure(BravikLayouts.StartGetPin, Text(pin)));
            Assert.AreEqual(-1, Layout.Measure(BravikLayouts.StartGetPin, Text(pin.Substring(0, pin.Length - 1))));
            Assert.AreEqual("12", Layout.Read(BravikLayouts.StartGetPin, Text(pin)).Group("entries")[1]["max_digits"]);

            Assert.Throws<ArgumentException>(() => Layout.Build(BravikLayouts.GetDukpt,
                new Dictionary<string, object> { ["method"] = "3", ["key_index"] = "5" }));
            Assert.Throws<ArgumentException>(() => Layout.Build(BravikLayouts.DisplayEx,
                new Dictionary<string, object> { ["text"] = new string('x', 1000) }));
        }
    }
}
