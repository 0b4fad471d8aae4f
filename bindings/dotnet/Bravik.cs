// SPDX-License-Identifier: MIT
// Bravik.cs: the BRAVIK PIN-pad library for .NET programs. Pinpad opens a session, shows
// texts, reads keys, PINs, events and cards, runs chip steps and ABECS 2 commands and loads
// tables; every text is built to its field from a string and every output is parsed, every
// wait polls with a rest between polls and can be cancelled, and every failure is an
// exception that carries the code, its name and meaning and which side it came from.
// BravikNative.cs, generated from the interface's description, declares the C functions.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Runtime.Serialization;
using System.Security.Cryptography;
using System.Text;
using System.Threading;
using System.Threading.Tasks;

[assembly: InternalsVisibleTo("BravikTests")]

namespace Bravik
{
    /// <summary>Which side a failure came from.</summary>
    public enum ErrorSource
    {
        /// <summary>The library: the port, the line, a response it could not take.</summary>
        Library,
        /// <summary>The PIN pad: a status it answered, or an ERR answer.</summary>
        Pinpad,
    }

    /// <summary>
    /// A PP_ function did not succeed. Code is the library's code or the PIN pad's status;
    /// Name and Meaning come from the library's table of codes or the PIN pad's table of
    /// statuses; Result is what the function returned.
    /// </summary>
    /// <remarks>
    /// The library's codes and the PIN pad's statuses share one range of numbers, so the value
    /// alone does not say who produced it. The binding knows more than the value, and decides
    /// thus. 1000 + n is the PIN pad's ERR answer with status n. A value that is none of the
    /// library's codes is the PIN pad's status. From a call that sends nothing (building an
    /// ABECS 2 command, reading its answer) every value is the library's. 10 and 11 from a
    /// command the library sent are the PIN pad's "command out of order" and "invalid
    /// parameter", because the binding checks every argument, keeps no command pending between
    /// its calls and lets no two calls overlap, so the library has no cause to give them; 35
    /// from a command sent is the PIN pad's too (the library gives it only when reading an
    /// answer), and so are 1 and 2 when they end a wait. 17 is always the library's Busy
    /// (BravikBusyException). The library's other codes (14, 15, 16, 30, 31, 33, 34, 36, 37),
    /// which the standard's list of statuses does not have, are the library's: a PIN pad that
    /// sent one of them as its status is reported as the library.
    /// </remarks>
    [Serializable]
    public class BravikException : Exception
    {
        internal BravikException(string function, int result, int code, string name, string meaning,
                                 ErrorSource source)
            : base(string.Format(CultureInfo.InvariantCulture, "{0} returned {1}: {2} ({3})",
                                 function, result, meaning, name))
        {
            Function = function;
            Result = result;
            Code = code;
            Name = name;
            Meaning = meaning;
            ErrorSource = source;
        }

        /// <summary>Rebuilds an exception that was serialized (across an application domain, a remoting call).</summary>
        protected BravikException(SerializationInfo info, StreamingContext context)
            : base(info, context)
        {
            Function = info.GetString(nameof(Function));
            Result = info.GetInt32(nameof(Result));
            Code = info.GetInt32(nameof(Code));
            Name = info.GetString(nameof(Name));
            Meaning = info.GetString(nameof(Meaning));
            ErrorSource = (ErrorSource)info.GetInt32(nameof(ErrorSource));
        }

        /// <summary>The PP_ function that returned the code.</summary>
        public string Function { get; }
        /// <summary>The library's code, or the PIN pad's status (without the 1000 of an ERR answer).</summary>
        public int Code { get; }
        /// <summary>What the function returned.</summary>
        public int Result { get; }
        /// <summary>The code's name: PP_ERR_... for the library's, the status's name for the PIN pad's.</summary>
        public string Name { get; }
        /// <summary>What the code means.</summary>
        public string Meaning { get; }
        /// <summary>Whether the library or the PIN pad gave the code.</summary>
        public ErrorSource ErrorSource { get; }

        public override void GetObjectData(SerializationInfo info, StreamingContext context)
        {
            base.GetObjectData(info, context);
            info.AddValue(nameof(Function), Function);
            info.AddValue(nameof(Result), Result);
            info.AddValue(nameof(Code), Code);
            info.AddValue(nameof(Name), Name);
            info.AddValue(nameof(Meaning), Meaning);
            info.AddValue(nameof(ErrorSource), (int)ErrorSource);
        }

        /// <summary>
        /// The exception for `result` of `function`; `sent` tells that the call sent a command
        /// or polled one (by the rules above).
        /// </summary>
        internal static BravikException From(string function, int result, bool sent = true)
        {
            if (result >= BravikNative.PP_ERR_PINPAD_BASE)
                return new BravikPinpadException(function, result, result - BravikNative.PP_ERR_PINPAD_BASE, true);
            if (result == BravikNative.PP_ERR_BUSY)
                return new BravikBusyException(function);
            CodeInfo libraryCode = CodeInfo.Find(BravikTables.Codes, result);
            if (libraryCode == null || (sent && Array.IndexOf(PinpadsWhenSent, result) >= 0))
                return new BravikPinpadException(function, result, result, false);
            return new BravikLibraryException(function, libraryCode);
        }

        // 1 and 2 end a wait only as the PIN pad's status: the library's own 1 and 2 keep a
        // command pending and never become an exception.
        private static readonly int[] PinpadsWhenSent =
        {
            BravikNative.PP_PROCESSING, BravikNative.PP_NOTIFY, BravikNative.PP_ERR_INVCALL,
            BravikNative.PP_ERR_INVPARM, BravikNative.PP_ERR_NOPARAM,
        };
    }

    /// <summary>The library could not do what was asked: Code is one of its PP_ERR_ codes.</summary>
    [Serializable]
    public class BravikLibraryException : BravikException
    {
        internal BravikLibraryException(string function, CodeInfo code)
            : base(function, code.Value, code.Value, code.Name, code.Meaning, ErrorSource.Library)
        {
        }

        /// <summary>Rebuilds an exception that was serialized.</summary>
        protected BravikLibraryException(SerializationInfo info, StreamingContext context)
            : base(info, context)
        {
        }
    }

    /// <summary>
    /// Busy: a call on a Pinpad while another call on it had not ended (from another thread, or
    /// from a handler that runs inside a call). Refused at once, nothing was sent; Code is the
    /// library's PP_ERR_BUSY.
    /// </summary>
    [Serializable]
    public sealed class BravikBusyException : BravikLibraryException
    {
        internal BravikBusyException(string function)
            : base(function, CodeInfo.Find(BravikTables.Codes, BravikNative.PP_ERR_BUSY))
        {
        }

        private BravikBusyException(SerializationInfo info, StreamingContext context)
            : base(info, context)
        {
        }
    }

    /// <summary>The PIN pad answered with a status other than success.</summary>
    [Serializable]
    public sealed class BravikPinpadException : BravikException
    {
        internal BravikPinpadException(string function, int result, int status, bool refused)
            : base(function, result, status, StatusName(status), StatusMeaning(status, refused), ErrorSource.Pinpad)
        {
            Refused = refused;
        }

        private BravikPinpadException(SerializationInfo info, StreamingContext context)
            : base(info, context)
        {
            Refused = info.GetBoolean(nameof(Refused));
        }

        /// <summary>True when the PIN pad answered ERR: it could not take the command at all.</summary>
        public bool Refused { get; }

        public override void GetObjectData(SerializationInfo info, StreamingContext context)
        {
            base.GetObjectData(info, context);
            info.AddValue(nameof(Refused), Refused);
        }

        private static string StatusName(int status)
        {
            CodeInfo known = CodeInfo.Find(BravikTables.Statuses, status);
            return known != null ? known.Name : "STATUS_" + status.ToString("000", CultureInfo.InvariantCulture);
        }

        private static string StatusMeaning(int status, bool refused)
        {
            CodeInfo known = CodeInfo.Find(BravikTables.Statuses, status);
            string meaning = known != null
                ? known.Meaning
                : "the PIN pad's status " + status.ToString(CultureInfo.InvariantCulture);
            return refused ? "the PIN pad refused the command (ERR): " + meaning : meaning;
        }
    }

    /// <summary>A code of the library or a status of the PIN pad, with its name and meaning.</summary>
    internal sealed class CodeInfo
    {
        internal CodeInfo(int value, string name, string meaning)
        {
            Value = value;
            Name = name;
            Meaning = meaning;
        }

        internal int Value { get; }
        internal string Name { get; }
        internal string Meaning { get; }

        internal static CodeInfo Find(CodeInfo[] table, int value)
        {
            foreach (CodeInfo entry in table)
                if (entry.Value == value)
                    return entry;
            return null;
        }
    }

    /// <summary>An event the PIN pad reports: its leading code, and how much data follows.</summary>
    internal sealed class EventInfo
    {
        internal EventInfo(string code, string name, string meaning, int dataLength, LayoutPart[] layout)
        {
            Code = code;
            Name = name;
            Meaning = meaning;
            DataLength = dataLength;
            Layout = layout;
        }

        internal string Code { get; }
        internal string Name { get; }
        internal string Meaning { get; }
        internal int DataLength { get; }
        internal LayoutPart[] Layout { get; }
    }

    // ---- Layouts ----------------------------------------------------------------------

    internal enum PartKind { Fixed, Rest, Count, Data, Repeat }

    /// <summary>One part of a text's layout (BravikLayouts holds the library's layouts).</summary>
    internal sealed class LayoutPart
    {
        private LayoutPart(string name, PartKind kind)
        {
            Name = name;
            Kind = kind;
        }

        internal string Name { get; }
        internal PartKind Kind { get; }
        internal int Size { get; private set; }
        internal bool Inclusive { get; private set; }
        internal string Reference { get; private set; }
        internal int Unit { get; private set; }
        internal LayoutPart[] Parts { get; private set; }

        internal static LayoutPart Fixed(string name, int size) => new LayoutPart(name, PartKind.Fixed) { Size = size };
        internal static LayoutPart Rest(string name) => new LayoutPart(name, PartKind.Rest);
        internal static LayoutPart Count(string name, int digits, bool inclusive) =>
            new LayoutPart(name, PartKind.Count) { Size = digits, Inclusive = inclusive };
        internal static LayoutPart Data(string name, string count, int unit) =>
            new LayoutPart(name, PartKind.Data) { Reference = count, Unit = unit };
        internal static LayoutPart Repeat(string name, string count, params LayoutPart[] parts) =>
            new LayoutPart(name, PartKind.Repeat) { Reference = count, Parts = parts };
    }

    /// <summary>
    /// The values of a text read by its layout: each part's text by name, a repeated group as
    /// a list of such values. Counts are read as the library reads them: a character that is
    /// not a digit counts as 0.
    /// </summary>
    internal sealed class LayoutValues
    {
        private readonly Dictionary<string, string> texts = new Dictionary<string, string>();
        private readonly Dictionary<string, List<LayoutValues>> groups = new Dictionary<string, List<LayoutValues>>();

        internal string this[string name] => texts[name];
        internal IList<LayoutValues> Group(string name) => groups[name];
        internal void Set(string name, string text) => texts[name] = text;
        internal void SetGroup(string name, List<LayoutValues> values) => groups[name] = values;

        /// <summary>A fixed part after its length part, such as a track: the first `length` characters.</summary>
        internal string Counted(string name)
        {
            int length = Layout.Number(texts[name + "_length"]);
            string text = texts[name];
            return text.Substring(0, Math.Min(Math.Max(length, 0), text.Length));
        }
    }

    internal static class Layout
    {
        internal static int Number(string digits)
        {
            int value = 0;
            foreach (char c in digits)
                value = value * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
            return value;
        }

        private sealed class Walk
        {
            internal byte[] Text;
            internal int Furthest;
            internal bool Short;
            internal Func<string, int> Outer;
        }

        /// <summary>
        /// How many bytes of `text` the library reads by `parts`, or -1 when it would read past
        /// the end. `outer` gives counts of another text that this layout refers to.
        /// </summary>
        internal static int Measure(LayoutPart[] parts, byte[] text, Func<string, int> outer = null)
        {
            var walk = new Walk { Text = text, Outer = outer };
            Run(parts, walk, 0, new Dictionary<string, int[]>(), null);
            return walk.Short ? -1 : walk.Furthest;
        }

        /// <summary>The values of `text` by `parts`; null when the text is shorter than they say.</summary>
        internal static LayoutValues Read(LayoutPart[] parts, byte[] text, int start = 0)
        {
            var walk = new Walk { Text = text };
            var values = new LayoutValues();
            Run(parts, walk, start, new Dictionary<string, int[]>(), values);
            return walk.Short ? null : values;
        }

        /// <summary>A count of a text by its layout (for a layout another one refers to).</summary>
        internal static int CountOf(LayoutPart[] parts, byte[] text, string name)
        {
            LayoutValues values = Read(parts, text);
            return values == null ? 0 : Number(values[name]);
        }

        private static string Take(Walk walk, int position, int length)
        {
            if (length < 0)
                length = 0;
            long end = (long)position + length;
            if (end > walk.Text.Length)
            {
                walk.Short = true;
                end = walk.Text.Length;
            }
            if (end > walk.Furthest)
                walk.Furthest = (int)end;
            var text = new StringBuilder(length);
            for (int i = position; i < end; ++i)
                text.Append((char)walk.Text[i]);
            return text.ToString();
        }

        // Every part is taken, also when only measuring: taking is what finds the text's end.
        private static void Set(LayoutValues values, LayoutPart part, string text)
        {
            if (values != null)
                values.Set(part.Name, text);
        }

        // counts: name -> {value, position of the count, 1 when it counts its whole group}
        private static int Run(LayoutPart[] parts, Walk walk, int position,
                               Dictionary<string, int[]> counts, LayoutValues values)
        {
            foreach (LayoutPart part in parts)
            {
                if (walk.Short)
                    return position;
                switch (part.Kind)
                {
                    case PartKind.Fixed:
                        Set(values, part, Take(walk, position, part.Size));
                        position += part.Size;
                        break;
                    case PartKind.Rest:
                        Set(values, part, Take(walk, position, walk.Text.Length - position));
                        position = walk.Text.Length;
                        break;
                    case PartKind.Count:
                    {
                        string digits = Take(walk, position, part.Size);
                        Set(values, part, digits);
                        counts[part.Name] = new[] { Number(digits), position, part.Inclusive ? 1 : 0 };
                        position += part.Size;
                        break;
                    }
                    case PartKind.Data:
                    {
                        int length;
                        int[] count;
                        if (counts.TryGetValue(part.Reference, out count))
                            length = count[2] == 1 ? count[0] - (position - count[1]) : count[0] * part.Unit;
                        else
                            length = walk.Outer != null ? walk.Outer(part.Reference) * part.Unit : 0;
                        Set(values, part, Take(walk, position, length));
                        position += Math.Max(length, 0);
                        break;
                    }
                    case PartKind.Repeat:
                    {
                        int times = counts[part.Reference][0];
                        var groups = new List<LayoutValues>();
                        for (int i = 0; i < times && !walk.Short; ++i)
                        {
                            LayoutValues group = values == null ? null : new LayoutValues();
                            position = Run(part.Parts, walk, position, new Dictionary<string, int[]>(counts), group);
                            if (group != null)
                                groups.Add(group);
                        }
                        values?.SetGroup(part.Name, groups);
                        break;
                    }
                }
            }
            return position;
        }

        /// <summary>
        /// Builds a text by `parts`: fixed parts from `values` at exactly their width (the
        /// caller formats them), data parts as given, counts computed from what they count.
        /// ArgumentException when a value has the wrong width or a count does not fit.
        /// </summary>
        internal static string Build(LayoutPart[] parts, IDictionary<string, object> values)
        {
            var text = new StringBuilder();
            for (int i = 0; i < parts.Length; ++i)
            {
                LayoutPart part = parts[i];
                switch (part.Kind)
                {
                    case PartKind.Fixed:
                    {
                        string value = (string)values[part.Name];
                        if (value.Length != part.Size)
                            throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                                "{0} takes {1} characters, not {2}", part.Name, part.Size, value.Length));
                        text.Append(value);
                        break;
                    }
                    case PartKind.Rest:
                    case PartKind.Data:
                        text.Append((string)values[part.Name]);
                        break;
                    case PartKind.Count:
                        text.Append(CountText(part, CountValue(parts, i, values)));
                        break;
                    case PartKind.Repeat:
                        var groups = (IEnumerable<IDictionary<string, object>>)values[part.Name];
                        foreach (IDictionary<string, object> group in groups)
                            text.Append(Build(part.Parts, group));
                        break;
                }
            }
            return text.ToString();
        }

        private static int CountValue(LayoutPart[] parts, int index, IDictionary<string, object> values)
        {
            LayoutPart count = parts[index];
            for (int i = index + 1; i < parts.Length; ++i)
            {
                LayoutPart part = parts[i];
                if (part.Reference != count.Name)
                    continue;
                if (part.Kind == PartKind.Repeat)
                    return ((ICollection)values[part.Name]).Count;
                int length = ((string)values[part.Name]).Length;
                if (count.Inclusive)
                    return length + count.Size;
                if (length % part.Unit != 0)
                    throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                        "{0} takes a multiple of {1} characters, not {2}", part.Name, part.Unit, length));
                return length / part.Unit;
            }
            throw new InvalidOperationException("nothing in the layout counts by " + count.Name);
        }

        private static string CountText(LayoutPart count, int value)
        {
            string digits = value.ToString(CultureInfo.InvariantCulture).PadLeft(count.Size, '0');
            if (digits.Length > count.Size)
                throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                    "{0} cannot count {1} in {2} digits", count.Name, value, count.Size));
            return digits;
        }
    }

    // ---- Argument checks of the low layer ----------------------------------------------

    internal static class Check
    {
        internal static void Text(byte[] text, int width, string name)
        {
            if (text != null && text.Length < width)
                throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                    "the library reads {0} bytes of {1}; it has {2}", width, name, text.Length), name);
        }

        internal static void Text(byte[] text, LayoutPart[] layout, string name,
                                  byte[] other = null, LayoutPart[] otherLayout = null)
        {
            if (text == null)
                return;
            Func<string, int> outer = null;
            if (otherLayout != null)
                outer = reference => other == null ? 0
                    : Layout.CountOf(otherLayout, other, reference.Substring(reference.IndexOf('.') + 1));
            if (Layout.Measure(layout, text, outer) < 0)
                throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                    "the counts in {0} announce more bytes than its {1}", name, text.Length), name);
        }

        internal static void Buffer(byte[] buffer, int size, string name)
        {
            if (buffer != null && buffer.Length < size)
                throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                    "the library may write {0} bytes to {1}; it has {2}", size, name, buffer.Length), name);
        }

        internal static void Bytes(byte[] bytes, long count, string name)
        {
            if (bytes != null && count > bytes.Length)
                throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                    "{0} has {1} bytes, fewer than the {2} given", name, bytes.Length, count), name);
        }
    }

    /// <summary>How many bytes the library reads of the texts whose width a mode or an operation sets.</summary>
    internal static class ReadWidth
    {
        // Operation '3' (the PIN-related one) is read at 46 bytes, whatever its count says.
        internal static int PP_StartChipDirect(byte[] input) =>
            input != null && input.Length > 1 && input[1] == (byte)'3' ? 46 : 0;

        // Mode '1' and 36 bytes, or mode '2' and 263 bytes; another mode is refused after its byte.
        internal static int PP_DefineWKPAN(byte[] input)
        {
            if (input == null || input.Length == 0)
                return 0;
            return input[0] == (byte)'1' ? 37 : input[0] == (byte)'2' ? 264 : 1;
        }
    }

    public static partial class BravikNative
    {
        // The library holds on to the debug function: so must the program, or the collector
        // frees the delegate while the library still calls it. Only kept, never read.
#pragma warning disable 414
        private static Delegate keptCallback;
#pragma warning restore 414

        private static T KeepCallback<T>(DebugFunc callback, Func<DebugFunc, T> convention) where T : class
        {
            T kept = callback == null ? null : convention(callback);
            keptCallback = kept as Delegate;
            return kept;
        }

        // A session's debug function lives as long as its session.
        private static T KeepCallback<T>(BravikSession session, SessionDebugFunc callback,
                                         Func<SessionDebugFunc, T> convention) where T : class
        {
            T kept = callback == null ? null : convention(callback);
            if (session != null)
                session.Callback = kept as Delegate;
            return kept;
        }

        private static readonly object Loading = new object();
        private static string loadedPath;

        /// <summary>
        /// Loads the library before the first call: `path`, else the file the environment
        /// variable BRAVIK_LIBRARY names, else BRAVIK.DLL (Windows) or libbravik.so.1 where the
        /// system looks. Later calls of the functions use it. Pinpad calls it itself; a program
        /// that calls BravikNative's functions directly calls it first. Nothing once loaded.
        /// DllNotFoundException, with the reason, when it cannot be loaded.
        /// </summary>
        /// <returns>the file loaded</returns>
        public static string Load(string path = null)
        {
            lock (Loading)
            {
                if (loadedPath != null)
                    return loadedPath;
                string wanted = path ?? Environment.GetEnvironmentVariable("BRAVIK_LIBRARY");
                if (string.IsNullOrEmpty(wanted))
                    wanted = UsesWindowsLibrary ? WindowsLibrary : LinuxLibrary;
                // Loaded first under its own name, the file is the one every later call finds.
                string reason = UsesWindowsLibrary ? LoadWindowsLibrary(wanted) : LoadPosixLibrary(wanted);
                if (reason != null)
                    throw new DllNotFoundException(string.Format(CultureInfo.InvariantCulture,
                        "cannot load {0} ({1}); name the library's file with BRAVIK_LIBRARY", wanted, reason));
                loadedPath = wanted;
                return wanted;
            }
        }

        private static string LoadWindowsLibrary(string path)
        {
            if (LoadLibraryW(path) != IntPtr.Zero)
                return null;
            return "error " + Marshal.GetLastWin32Error().ToString(CultureInfo.InvariantCulture);
        }

        private static string LoadPosixLibrary(string path)
        {
            const int Now = 2, Global = 0x100;
            if (dlopen(path, Now | Global) != IntPtr.Zero)
                return null;
            return Marshal.PtrToStringAnsi(dlerror());
        }

        [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true)]
        private static extern IntPtr LoadLibraryW(string path);

        [DllImport("libdl.so.2")]
        private static extern IntPtr dlopen(string path, int flags);

        [DllImport("libdl.so.2")]
        private static extern IntPtr dlerror();

        private static byte[] Terminated(byte[] text)
        {
            if (text == null)
                return null;
            if (Array.IndexOf(text, (byte)0) >= 0)
                throw new ArgumentException("a NUL-terminated text cannot hold a NUL", nameof(text));
            var terminated = new byte[text.Length + 1];
            Buffer.BlockCopy(text, 0, terminated, 0, text.Length);
            return terminated;
        }
    }

    // ---- Texts ------------------------------------------------------------------------

    /// <summary>
    /// Builds the texts the PIN pad shows, by the folding table every binding shares: accented
    /// letters become their plain letters ("ATENÇÃO" shows as "ATENCAO", "Nº 1ª" as "No 1a");
    /// any other character outside what the display shows (printable ASCII) is refused with
    /// ArgumentException.
    /// </summary>
    public static class DisplayText
    {
        /// <summary>The display's width in characters.</summary>
        public const int Columns = BravikDisplay.Columns;
        /// <summary>The display's lines.</summary>
        public const int Lines = BravikDisplay.Lines;

        /// <summary>
        /// `text` in the characters the PIN pad shows. With `lineBreaks`, a line end ("\n",
        /// "\r\n" or "\r") becomes the PIN pad's line break; otherwise it is refused.
        /// </summary>
        public static string Showable(string text, bool lineBreaks = false)
        {
            if (text == null)
                throw new ArgumentNullException(nameof(text));
            string lines = text.Replace("\r\n", "\n");
            var shown = new StringBuilder(lines.Length);
            foreach (char c in lines)
            {
                int folded = BravikRules.FoldedFrom.IndexOf(c);
                if (c >= BravikDisplay.FirstChar && c <= BravikDisplay.LastChar)
                    shown.Append(c);
                else if (folded >= 0)
                    shown.Append(BravikRules.FoldedTo[folded]);
                else if (IsDroppedMark(c))
                    continue;
                else if (lineBreaks && (c == '\n' || c == '\r'))
                    shown.Append(BravikDisplay.LineBreak);
                else
                    throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                        "the PIN pad cannot show U+{0:X4} ('{1}') of \"{2}\"", (int)c, c, text), nameof(text));
            }
            return shown.ToString();
        }

        private static bool IsDroppedMark(char c)
        {
            for (int i = 0; i + 1 < BravikRules.DroppedMarks.Length; i += 2)
                if (c >= BravikRules.DroppedMarks[i] && c <= BravikRules.DroppedMarks[i + 1])
                    return true;
            return false;
        }

        /// <summary>
        /// The whole display as one field: `text` fills the lines in turn, 16 characters each,
        /// or a line end ("\n") starts the next line; each line is padded with spaces and a
        /// longer text is cut. More lines than the display has are refused (ArgumentException).
        /// </summary>
        public static string Screen(string text)
        {
            string shown = Showable(text, lineBreaks: true);
            if (shown.IndexOf(BravikDisplay.LineBreak) < 0)
                return Fit(shown, Columns * Lines);
            string[] lines = shown.Split(BravikDisplay.LineBreak);
            if (lines.Length > Lines)
                throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                    "the display has {0} lines: \"{1}\"", Lines, text), nameof(text));
            var screen = new StringBuilder(Columns * Lines);
            for (int line = 0; line < Lines; ++line)
                screen.Append(Fit(line < lines.Length ? lines[line] : "", Columns));
            return screen.ToString();
        }

        /// <summary>`text` padded with spaces, or cut, to `width` characters.</summary>
        internal static string Fit(string text, int width) =>
            text.Length >= width ? text.Substring(0, width) : text.PadRight(width);
    }

    internal static class Ascii
    {
        internal static byte[] Bytes(string text)
        {
            var bytes = new byte[text.Length];
            for (int i = 0; i < text.Length; ++i)
            {
                if (text[i] > 0x7F)
                    throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                        "U+{0:X4} is not an ASCII character: \"{1}\"", (int)text[i], text));
                bytes[i] = (byte)text[i];
            }
            return bytes;
        }

        internal static string Text(byte[] bytes, int start, int length)
        {
            var text = new StringBuilder(length);
            for (int i = start; i < start + length; ++i)
                text.Append((char)bytes[i]);
            return text.ToString();
        }

        internal static string Digits(long value, int width, string name)
        {
            string digits = value.ToString(CultureInfo.InvariantCulture).PadLeft(width, '0');
            if (value < 0 || digits.Length > width)
                throw new ArgumentOutOfRangeException(name, value,
                    string.Format(CultureInfo.InvariantCulture, "{0} takes {1} decimal digits", name, width));
            return digits;
        }

        internal static string Hex(byte[] bytes)
        {
            var hex = new StringBuilder(bytes.Length * 2);
            foreach (byte b in bytes)
                hex.Append(b.ToString("X2", CultureInfo.InvariantCulture));
            return hex.ToString();
        }

        internal static byte[] FromHex(string hex)
        {
            var bytes = new byte[hex.Length / 2];
            for (int i = 0; i < bytes.Length; ++i)
                bytes[i] = byte.Parse(hex.Substring(2 * i, 2), NumberStyles.HexNumber, CultureInfo.InvariantCulture);
            return bytes;
        }

        internal static string CheckedHex(string hex, int digits, string name)
        {
            if (hex == null)
                throw new ArgumentNullException(name);
            if (hex.Length != digits)
                throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                    "{0} takes {1} hexadecimal digits, not {2}", name, digits, hex.Length), name);
            foreach (char c in hex)
                if (!Uri.IsHexDigit(c))
                    throw new ArgumentException(name + " holds a character that is not a hexadecimal digit", name);
            return hex.ToUpperInvariant();
        }
    }

    // ---- Results ----------------------------------------------------------------------

    /// <summary>A key of the PIN pad, by the code PP_GetKey and key events give it.</summary>
    public enum Key
    {
        /// <summary>ENTER (green)</summary>
        Enter = 0,
        /// <summary>F1</summary>
        F1 = 4,
        /// <summary>F2</summary>
        F2 = 5,
        /// <summary>F3</summary>
        F3 = 6,
        /// <summary>F4</summary>
        F4 = 7,
        /// <summary>CLEAR (yellow, backspace)</summary>
        Clear = 8,
        /// <summary>CANCEL (red)</summary>
        Cancel = 13,
    }

    /// <summary>The PIN pad's identity.</summary>
    public sealed class PinpadInfo
    {
        internal PinpadInfo(LayoutValues fields)
        {
            Manufacturer = fields["manufacturer"].TrimEnd();
            Model = fields["model"].TrimEnd();
            FirmwareVersion = fields["firmware_version"].TrimEnd();
            AbecsVersion = fields["abecs_version"].TrimEnd();
            ApplicationVersion = fields["application_version"].TrimEnd();
            SerialNumber = fields["serial_number"].TrimEnd();
        }

        public string Manufacturer { get; }
        public string Model { get; }
        public string FirmwareVersion { get; }
        public string AbecsVersion { get; }
        public string ApplicationVersion { get; }
        public string SerialNumber { get; }
    }

    /// <summary>What the PIN pad holds for one acquirer network.</summary>
    public sealed class NetworkInfo
    {
        internal NetworkInfo(LayoutValues fields)
        {
            Name = fields["network_name"].TrimEnd();
            ApplicationVersion = fields["application_version"].TrimEnd();
            ProprietaryInformation = fields["proprietary_information"].TrimEnd();
            string sams = fields["sams"];
            var list = new List<string>();
            for (int i = 0; i + 2 <= sams.Length; i += 2)
                list.Add(sams.Substring(i, 2));
            Sams = list.AsReadOnly();
        }

        public string Name { get; }
        public string ApplicationVersion { get; }
        public string ProprietaryInformation { get; }
        /// <summary>The SAM entries, two characters each.</summary>
        public IList<string> Sams { get; }
    }

    /// <summary>
    /// A card the PIN pad read (magnetic stripe, chip or contactless). Its text for logs
    /// (ToString) gives the type, the PAN masked and the label, nothing else.
    /// </summary>
    public sealed class Card
    {
        internal Card(LayoutValues fields, string raw)
        {
            string type = fields["card_type"];
            if (type.Length != 2 || !char.IsDigit(type[0]) || !char.IsDigit(type[1]) ||
                !Enum.IsDefined(typeof(CardType), Layout.Number(type)))
                throw new BravikLibraryException("PP_GetCard",
                    CodeInfo.Find(BravikTables.Codes, BravikNative.PP_ERR_RESPONSE));
            Type = (CardType)Layout.Number(type);
            LastChipReadStatus = fields["last_chip_read_status"];
            ApplicationType = Layout.Number(fields["application_type"]);
            Acquirer = Layout.Number(fields["acquirer"]);
            RecordIndex = Layout.Number(fields["record_index"]);
            Track1 = fields.Counted("track1");
            Track2 = fields.Counted("track2");
            Track3 = fields.Counted("track3");
            Pan = fields.Counted("pan");
            PanSequenceNumber = fields["pan_sequence_number"].TrimEnd();
            ApplicationLabel = fields["application_label"].TrimEnd();
            ServiceCode = fields["service_code"].TrimEnd();
            CardholderName = fields["cardholder_name"].TrimEnd();
            Expiry = fields["expiry"].TrimEnd();
            ExternalNumber = fields.Counted("external_number");
            Balance = fields["balance"].TrimEnd();
            CountryCode = fields["country_code"].TrimEnd();
            AcquirerData = fields["acquirer_data"];
            Raw = raw;
        }

        public CardType Type { get; }
        /// <summary>How the last chip read went (ABECS: 0 success, else the reason a stripe was read).</summary>
        public string LastChipReadStatus { get; }
        public int ApplicationType { get; }
        public int Acquirer { get; }
        /// <summary>The table record of the card's application.</summary>
        public int RecordIndex { get; }
        public string Track1 { get; }
        public string Track2 { get; }
        public string Track3 { get; }
        /// <summary>The card number.</summary>
        public string Pan { get; }
        public string PanSequenceNumber { get; }
        public string ApplicationLabel { get; }
        public string ServiceCode { get; }
        public string CardholderName { get; }
        /// <summary>YYMMDD</summary>
        public string Expiry { get; }
        public string ExternalNumber { get; }
        public string Balance { get; }
        public string CountryCode { get; }
        public string AcquirerData { get; }
        /// <summary>The whole answer, as the library gave it.</summary>
        public string Raw { get; }

        /// <summary>The card for logs: its type, its PAN masked, its label; no track, name or expiry.</summary>
        public override string ToString() =>
            string.Format(CultureInfo.InvariantCulture, "{0} card {1} {2}", Type, MaskedPan(Pan), ApplicationLabel);

        /// <summary>
        /// A PAN as a card's text shows it: its first 6 and last 4 digits, the others masked (a
        /// PAN of 10 digits or fewer shows only its last 4).
        /// </summary>
        public static string MaskedPan(string pan)
        {
            if (pan == null)
                throw new ArgumentNullException(nameof(pan));
            const int first = BravikRules.PanFirst, last = BravikRules.PanLast;
            if (pan.Length <= first + last)
                return new string(BravikRules.PanMask, Math.Max(pan.Length - last, 0)) +
                       pan.Substring(Math.Max(pan.Length - last, 0));
            return pan.Substring(0, first) + new string(BravikRules.PanMask, pan.Length - first - last) +
                   pan.Substring(pan.Length - last);
        }
    }

    /// <summary>A PIN entry's result.</summary>
    public sealed class PinEntry
    {
        internal PinEntry(LayoutValues fields)
        {
            PinBlock = fields["pin_block"].TrimEnd();
            Ksn = fields["ksn"].TrimEnd();
        }

        /// <summary>The enciphered PIN block, 16 hexadecimal digits.</summary>
        public string PinBlock { get; }
        /// <summary>The key serial number of a DUKPT method (empty or zeros for a master key).</summary>
        public string Ksn { get; }
    }

    /// <summary>What happened at the PIN pad.</summary>
    public enum EventKind
    {
        /// <summary>An event this binding does not know; see Code.</summary>
        Other,
        /// <summary>A key was pressed: see Key.</summary>
        Key,
        /// <summary>A magnetic card was swiped: see the tracks.</summary>
        Magnetic,
        /// <summary>The chip reader is empty, or a chip card was removed.</summary>
        ChipAbsent,
        /// <summary>A chip card is in the reader, or was inserted.</summary>
        ChipPresent,
        /// <summary>No contactless card came within 2 minutes.</summary>
        ContactlessNone,
        /// <summary>A contactless card was detected.</summary>
        ContactlessDetected,
    }

    /// <summary>The PIN pad's sources of events.</summary>
    [Flags]
    public enum EventSources
    {
        None = 0,
        /// <summary>A key pressed.</summary>
        Keys = 1,
        /// <summary>A magnetic card swiped.</summary>
        Magnetic = 2,
        /// <summary>A chip card inserted, or already in the reader.</summary>
        Chip = 4,
        /// <summary>The chip card removed, or the reader already empty (not with Chip).</summary>
        ChipRemoval = 8,
        /// <summary>A contactless card detected.</summary>
        Contactless = 16,
    }

    /// <summary>An event of PP_CheckEvent, or of the ABECS 2 command CEX.</summary>
    public sealed class PinpadEvent
    {
        private PinpadEvent(EventKind kind, string code, Key? key, LayoutValues tracks)
        {
            Kind = kind;
            Code = code;
            Key = key;
            if (tracks != null)
            {
                Track1 = tracks.Counted("track1");
                Track2 = tracks.Counted("track2");
                Track3 = tracks.Counted("track3");
            }
        }

        public EventKind Kind { get; }
        /// <summary>The event as the PIN pad reported it.</summary>
        public string Code { get; }
        /// <summary>The key of a key event.</summary>
        public Key? Key { get; }
        public string Track1 { get; }
        public string Track2 { get; }
        public string Track3 { get; }

        public override string ToString() =>
            Kind == EventKind.Key ? "Key " + Key : Kind.ToString();

        private static EventKind KindOf(string name)
        {
            EventKind kind;
            return Enum.TryParse(PascalCase(name), out kind) ? kind : EventKind.Other;
        }

        private static string PascalCase(string name)
        {
            var text = new StringBuilder();
            foreach (string word in name.Split('_'))
                if (word.Length > 0)
                    text.Append(word.Substring(0, 1)).Append(word.Substring(1).ToLowerInvariant());
            return text.ToString();
        }

        /// <summary>Reads PP_CheckEvent's answer.</summary>
        internal static PinpadEvent FromCheckEvent(byte[] answer)
        {
            EventInfo best = null;
            foreach (EventInfo info in BravikTables.CheckEventCodes)
                if (info.Code.Length <= answer.Length && Ascii.Text(answer, 0, info.Code.Length) == info.Code &&
                    (best == null || info.Code.Length > best.Code.Length))
                    best = info;
            if (best == null)
                return new PinpadEvent(EventKind.Other, Ascii.Text(answer, 0, 1), null, null);
            int length = best.Code.Length + best.DataLength;
            string code = Ascii.Text(answer, 0, Math.Min(length, answer.Length));
            EventKind kind = KindOf(best.Name);
            if (kind == EventKind.Key)
                return new PinpadEvent(kind, code, (Bravik.Key)Layout.Number(code.Substring(best.Code.Length)), null);
            LayoutValues tracks = best.Layout == null ? null : Layout.Read(best.Layout, answer, best.Code.Length);
            return new PinpadEvent(kind, code, null, tracks);
        }

        /// <summary>
        /// An event of the ABECS 2 command CEX, by its two-digit code (its answer's record
        /// 0x8040): keys, the card readers.
        /// </summary>
        public static PinpadEvent FromAbecsEvent(string code)
        {
            if (code == null)
                throw new ArgumentNullException(nameof(code));
            foreach (EventInfo info in BravikTables.AbecsEventCodes)
            {
                if (info.Code != code)
                    continue;
                if (info.Name.StartsWith("KEY_", StringComparison.Ordinal))
                    return new PinpadEvent(EventKind.Key, code, (Bravik.Key)Layout.Number(code), null);
                return new PinpadEvent(KindOf(info.Name), code, null, null);
            }
            return new PinpadEvent(EventKind.Other, code, null, null);
        }
    }

    /// <summary>The answer of a chip step: GoOnChip's decision and data.</summary>
    public sealed class ChipResult
    {
        internal ChipResult(LayoutValues fields)
        {
            Head = fields["head"];
            Decision = Head.Length > 0 ? Head[0] : ' ';
            Data = Ascii.FromHex(fields["data_c"]);
            AcquirerData = fields["data_d"];
        }

        /// <summary>The decision: the first character of Head.</summary>
        public char Decision { get; }
        /// <summary>The 42 characters before the data: decision, cardholder verification, PIN block, KSN.</summary>
        public string Head { get; }
        /// <summary>The EMV data (tags, lengths, values).</summary>
        public byte[] Data { get; }
        /// <summary>The acquirer's own data.</summary>
        public string AcquirerData { get; }
    }

    /// <summary>The answer of FinishChip.</summary>
    public sealed class ChipFinish
    {
        internal ChipFinish(LayoutValues fields)
        {
            Decision = fields["decision"][0];
            Data = Ascii.FromHex(fields["data_a"]);
            ScriptResults = Ascii.FromHex(fields["data_k"]);
            AcquirerData = fields["data_d"];
        }

        public char Decision { get; }
        /// <summary>The EMV data (tags, lengths, values).</summary>
        public byte[] Data { get; }
        /// <summary>The issuer scripts' results.</summary>
        public byte[] ScriptResults { get; }
        public string AcquirerData { get; }
    }

    /// <summary>One record of an ABECS 2 command or answer: a 16-bit identifier and its value.</summary>
    public struct AbecsRecord
    {
        public AbecsRecord(int identifier, byte[] value)
        {
            Identifier = identifier;
            Value = value;
        }

        public int Identifier { get; }
        public byte[] Value { get; }
    }

    /// <summary>
    /// The parameters of an ABECS 2 command, in order; an identifier may come more than once
    /// (the options of MNU). A collection initializer builds them:
    /// <code>new AbecsParameters { { 0x001B, "Escolha" }, { 0x0020, "Credito" }, { 0x000C, (byte)30 } }</code>
    /// </summary>
    public sealed class AbecsParameters : IEnumerable<KeyValuePair<int, byte[]>>
    {
        private readonly List<KeyValuePair<int, byte[]>> records = new List<KeyValuePair<int, byte[]>>();

        public void Add(int identifier, byte[] value) =>
            records.Add(new KeyValuePair<int, byte[]>(identifier, value ?? new byte[0]));

        /// <summary>A text the PIN pad may show: accents folded, line ends as its line break.</summary>
        public void Add(int identifier, string text) =>
            Add(identifier, Ascii.Bytes(DisplayText.Showable(text, lineBreaks: true)));

        /// <summary>A one-byte value, such as a time-out in seconds.</summary>
        public void Add(int identifier, byte value) => Add(identifier, new[] { value });

        public IEnumerator<KeyValuePair<int, byte[]>> GetEnumerator() => records.GetEnumerator();
        IEnumerator IEnumerable.GetEnumerator() => GetEnumerator();
    }

    /// <summary>
    /// The answer of an ABECS 2 command: every record of every block, in order (Records), and
    /// by identifier (the first record with it, as a dictionary).
    /// </summary>
    public sealed class AbecsResponse : IReadOnlyDictionary<int, byte[]>
    {
        private readonly Dictionary<int, byte[]> first = new Dictionary<int, byte[]>();

        internal AbecsResponse(List<AbecsRecord> records)
        {
            Records = records.AsReadOnly();
            foreach (AbecsRecord record in records)
                if (!first.ContainsKey(record.Identifier))
                    first.Add(record.Identifier, record.Value);
        }

        /// <summary>Every record, in the order of the answer.</summary>
        public IReadOnlyList<AbecsRecord> Records { get; }

        /// <summary>The value of the record with `identifier` as ASCII text.</summary>
        public string GetText(int identifier) => Ascii.Text(first[identifier], 0, first[identifier].Length);

        public byte[] this[int identifier] => first[identifier];
        public IEnumerable<int> Keys => first.Keys;
        public IEnumerable<byte[]> Values => first.Values;
        public int Count => first.Count;
        public bool ContainsKey(int identifier) => first.ContainsKey(identifier);
        public bool TryGetValue(int identifier, out byte[] value) => first.TryGetValue(identifier, out value);
        public IEnumerator<KeyValuePair<int, byte[]>> GetEnumerator() => first.GetEnumerator();
        IEnumerator IEnumerable.GetEnumerator() => GetEnumerator();
    }

    /// <summary>A message the PIN pad sent for the host's screen while it waits for the person.</summary>
    public sealed class NotificationEventArgs : EventArgs
    {
        internal NotificationEventArgs(string raw)
        {
            var lines = new List<string>();
            for (int start = 0; start < raw.Length; start += DisplayText.Columns)
                lines.Add(raw.Substring(start, Math.Min(DisplayText.Columns, raw.Length - start)).TrimEnd());
            Lines = lines.AsReadOnly();
            Message = string.Join("\n", lines);
        }

        /// <summary>The message as the display's lines, without their padding, joined by "\n".</summary>
        public string Message { get; }
        /// <summary>The display's lines, without their padding.</summary>
        public IList<string> Lines { get; }
    }

    /// <summary>A byte that arrived outside a response (line noise, a PIN pad's stray byte).</summary>
    public sealed class StrayByteEventArgs : EventArgs
    {
        internal StrayByteEventArgs(byte value)
        {
            Value = value;
        }

        public byte Value { get; }
    }

    // ---- Requests ---------------------------------------------------------------------

    /// <summary>How a key is used: which key table and algorithm.</summary>
    public enum KeyMethod
    {
        MasterKeyDes = 0,
        MasterKeyTripleDes = 1,
        DukptDes = 2,
        DukptTripleDes = 3,
    }

    /// <summary>One PIN prompt: the digits accepted and the message shown.</summary>
    public sealed class PinPrompt
    {
        public PinPrompt(int minDigits, int maxDigits, string message)
        {
            MinDigits = minDigits;
            MaxDigits = maxDigits;
            Message = message;
        }

        public int MinDigits { get; }
        public int MaxDigits { get; }
        /// <summary>The display's two lines, as DisplayText.Screen builds them.</summary>
        public string Message { get; }
    }

    /// <summary>A PIN entry: the key it is enciphered under, the card number and the prompts.</summary>
    public sealed class PinRequest
    {
        public PinRequest(KeyMethod method, int keyIndex, string workingKey, string pan,
                          params PinPrompt[] prompts)
        {
            Method = method;
            KeyIndex = keyIndex;
            WorkingKey = workingKey;
            Pan = pan;
            Prompts = prompts;
        }

        public KeyMethod Method { get; }
        /// <summary>The master key's or the DUKPT key's slot, 0 to 99.</summary>
        public int KeyIndex { get; }
        /// <summary>32 hexadecimal digits, enciphered under the master key (ignored for DUKPT).</summary>
        public string WorkingKey { get; }
        /// <summary>The card number, up to 19 digits.</summary>
        public string Pan { get; }
        /// <summary>1 to 9 prompts.</summary>
        public IList<PinPrompt> Prompts { get; }
    }

    /// <summary>A card read: the sale it is for and the applications accepted.</summary>
    public sealed class CardRequest
    {
        /// <summary>The acquirer's network, 0 (the default) for all.</summary>
        public int Acquirer { get; set; }
        /// <summary>The application type, 99 (the default) for all.</summary>
        public int ApplicationType { get; set; } = 99;
        /// <summary>The amount in cents.</summary>
        public long Amount { get; set; }
        /// <summary>The moment of the sale; the current local time when not set.</summary>
        public DateTime? Timestamp { get; set; }
        /// <summary>The table version the host expects; when not set, the one the PIN pad holds.</summary>
        public string TableVersion { get; set; }
        /// <summary>Candidate applications, 4 characters each (acquirer and record index).</summary>
        public IList<string> Applications { get; set; } = new List<string>();
        /// <summary>Whether a contactless card is accepted (true by default).</summary>
        public bool Contactless { get; set; } = true;
        /// <summary>
        /// Called when the PIN pad's tables are out of date (status 20): load them (with
        /// LoadTables), and the read starts again. Without it, status 20 ends the read with
        /// BravikPinpadException.
        /// </summary>
        public Action TablesOutOfDate { get; set; }
    }

    // ---- The session ------------------------------------------------------------------

    /// <summary>Where a session takes its settings and writes its trace.</summary>
    public sealed class PinpadOptions
    {
        /// <summary>
        /// A settings file in bravik.ini's format ([Config], [Debug], [COM_ETH], [Ports]) that
        /// this session reads at its open; null: the process's usual bravik.ini.
        /// </summary>
        public string SettingsFile { get; set; }
        /// <summary>
        /// The session's trace file, in place of the settings' [Debug] LogFile; "" none. It holds
        /// card data in the clear: for the bench only.
        /// </summary>
        public string TraceFile { get; set; }
    }

    /// <summary>
    /// A session with one PIN pad, on a session of the library of its own: any number of Pinpads
    /// may be open at once, each with its port, settings and trace. A Pinpad that is never
    /// disposed is closed by the collector (its session is a SafeHandle).
    /// <para>
    /// One call at a time: a call made while another has not ended (from another thread, or
    /// from a handler that runs inside a call) throws BravikBusyException at once and sends
    /// nothing. Only Dispose and Close are taken from another thread during a call: the call's
    /// wait ends (it throws BravikLibraryException PP_ERR_CLOSED), the PIN pad drops its
    /// command, and the session closes.
    /// </para>
    /// Waits for the person poll the PIN pad with a rest between polls, raise Notification for
    /// the PIN pad's messages, and stop when their CancellationToken is cancelled: the waiting
    /// thread then aborts the command (PP_Abort) and throws OperationCanceledException; a token
    /// already cancelled ends the call before any work. Each wait has a Task-returning form
    /// (ReadCardAsync, ...) that rests between polls without holding a thread. Failures throw
    /// BravikLibraryException or BravikPinpadException.
    /// </summary>
    public sealed class Pinpad : IDisposable
    {
        private readonly BravikSession session;
        private readonly object state = new object();  // the claim and the flags below
        private readonly object io = new object();     // held across each library call
        private readonly CancellationTokenSource closing = new CancellationTokenSource();
        private bool busy;
        private int lentTo;  // the thread that may call during a TablesOutOfDate handler
        private bool closed;
        private EventHandler<StrayByteEventArgs> strayByte;
        [ThreadStatic] private static bool inStrayByteHandler;

        private Pinpad(BravikSession session, bool secure)
        {
            this.session = session;
            IsSecure = secure;
        }

        /// <summary>True after a secure open that the PIN pad took: every packet is enciphered.</summary>
        public bool IsSecure { get; }

        /// <summary>False once the session was closed.</summary>
        public bool IsOpen
        {
            get { lock (state) return !closed; }
        }

        /// <summary>
        /// A message of the PIN pad for the host's screen, while a wait (GetPin, ReadCard,
        /// RemoveCard, GoOnChip, GenericCommand, Execute) goes on. Raised on the thread of the
        /// wait. An exception thrown by a handler aborts the command and ends the wait with it;
        /// a handler that calls this Pinpad gets BravikBusyException.
        /// </summary>
        public event EventHandler<NotificationEventArgs> Notification;

        /// <summary>
        /// A byte that arrived outside a response. Raised on the thread of the call that is
        /// receiving, inside that call: a handler that calls this Pinpad gets
        /// BravikBusyException.
        /// </summary>
        public event EventHandler<StrayByteEventArgs> StrayByte
        {
            add => ChangeStrayByte(value, true);
            remove => ChangeStrayByte(value, false);
        }

        // The library calls OnStrayByte while a handler is added.
        private void ChangeStrayByte(EventHandler<StrayByteEventArgs> handler, bool adding)
        {
            using (Claim("PP_SetDebugFunc"))
            {
                bool had = strayByte != null;
                if (adding)
                    strayByte += handler;
                else
                    strayByte -= handler;
                if (had != (strayByte != null))
                    Check("PP_SetDebugFunc",
                          Invoke(s => BravikNative.BV_SetDebugFunc(s, strayByte == null ? null : (BravikNative.SessionDebugFunc)OnStrayByte,
                                                                   IntPtr.Zero)), false);
            }
        }

        /// <summary>The version of the library loaded, such as "1.2.0"; null for a library before 1.1.</summary>
        public static string LibraryVersion
        {
            get
            {
                BravikNative.Load();
                try
                {
                    return BravikNative.BV_GetVersion();
                }
                catch (EntryPointNotFoundException)
                {
                    return null;
                }
            }
        }

        // ---- Opening and closing ----

        /// <summary>
        /// Opens a session on `port`: "1" to "99" a serial port (the device [Ports] COMn of the
        /// settings names, else the system's), "0" or "00" the TCP address [COM_ETH] IP; or the
        /// PIN pad itself: a device path ("/dev/ttyACM0", "\\.\COM12") or a TCP address
        /// ("192.168.0.20:4000").
        /// </summary>
        public static Pinpad Open(string port, PinpadOptions options = null)
        {
            byte[] portText = PortText(port);
            return Create("PP_Open", options, s => BravikNative.BV_Open(s, portText), null);
        }

        /// <summary>As Open, with a shorter wait for a silent line (one CAN of 0.8 s).</summary>
        public static Pinpad OpenFast(string port, PinpadOptions options = null)
        {
            byte[] portText = PortText(port);
            return Create("PP_OpenFast", options, s => BravikNative.BV_OpenFast(s, portText), null);
        }

        /// <summary>
        /// Opens a session on a serial device the caller opened and configured (a Win32
        /// HANDLE or a POSIX file descriptor); the library never closes it.
        /// </summary>
        public static Pinpad OpenHandle(IntPtr device, PinpadOptions options = null)
        {
            return Create("PP_OpenHandle", options, s =>
            {
                IntPtr variable = device;
                return BravikNative.BV_OpenHandle(s, ref variable);
            }, null);
        }

        /// <summary>
        /// Opens a secure session: the PIN pad sends its AES-128 session key enciphered under
        /// `key`'s public half, a 2048-bit RSA key with its private exponent. On .NET Framework
        /// and Mono make one with <c>new RSACryptoServiceProvider(2048)</c> and pass
        /// <c>ExportParameters(true)</c> (RSA.Create() gives 1024 bits on Mono). A PIN pad
        /// without secure sessions answers without a key: the session is then plain (IsSecure
        /// is false).
        /// </summary>
        public static Pinpad OpenSecure(string port, RSAParameters key, PinpadOptions options = null)
        {
            if (key.Modulus == null || key.Exponent == null || key.D == null)
                throw new ArgumentException("the key needs its modulus and both exponents", nameof(key));
            byte[] modulus = WithoutLeadingZeros(key.Modulus);
            byte[] exponent = WithoutLeadingZeros(key.Exponent);
            byte[] privateExponent = WithoutLeadingZeros(key.D);
            if (modulus.Length != SecureKeyBytes)
                throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                    "a secure session takes a 2048-bit RSA key (new RSACryptoServiceProvider(2048)); " +
                    "this one has {0} bits", 8 * modulus.Length), nameof(key));
            if (exponent.Length > 3 || privateExponent.Length > modulus.Length)
                throw new ArgumentException("the public exponent takes 1 to 3 bytes, the private one no more " +
                                            "than the modulus", nameof(key));
            var padded = new byte[modulus.Length];
            Buffer.BlockCopy(privateExponent, 0, padded, modulus.Length - privateExponent.Length,
                             privateExponent.Length);
            string keyText = Layout.Build(BravikLayouts.OpenSecKey, new Dictionary<string, object>
            {
                ["mode"] = "0",
                ["modulus"] = Ascii.Hex(modulus),
                ["exponent"] = Ascii.Hex(exponent),
            });
            byte[] portText = PortText(port);
            byte[] secure = new byte[BravikSizes.PP_OpenSec_output];
            return Create("PP_OpenSec", options,
                          s => BravikNative.BV_OpenSec(s, portText, Ascii.Bytes(keyText), Ascii.Bytes(Ascii.Hex(padded)),
                                                       secure),
                          secure);
        }

        // The PIN pad enciphers the session key under a 2048-bit modulus.
        private const int SecureKeyBytes = 256;

        // A new session, opened by `open`; on any failure it is freed again.
        private static Pinpad Create(string function, PinpadOptions options, Func<BravikSession, int> open,
                                     byte[] secure)
        {
            CheckProcess();
            BravikNative.Load();
            BravikSession session;
            int result = BravikNative.BV_Create(out session, PathText(options?.SettingsFile));
            if (result != BravikNative.PP_OK)
            {
                session?.Dispose();
                throw BravikException.From("BV_Create", result, false);
            }
            try
            {
                if (options?.TraceFile != null)
                {
                    result = BravikNative.BV_SetTraceFile(session, PathText(options.TraceFile));
                    if (result != BravikNative.PP_OK)
                        throw BravikException.From("BV_SetTraceFile", result, false);
                }
                result = open(session);
                if (result != BravikNative.PP_OK)
                    throw BravikException.From(function, result);
                return new Pinpad(session, secure != null && secure[0] == (byte)'1');
            }
            catch
            {
                session.Dispose();
                throw;
            }
        }

        private static byte[] PathText(string path) => path == null ? null : Encoding.Default.GetBytes(path);

        private static void CheckProcess()
        {
            if (BravikNative.UsesWindowsLibrary && IntPtr.Size != 4)
                throw new PlatformNotSupportedException(
                    BravikNative.WindowsLibrary + " is a 32-bit library: run the program as a 32-bit (x86) process");
        }

        /// <summary>
        /// A port as the library's sessions take it: a port number ("7", "07", "0") as two
        /// digits, a device path (beginning with / or \) or a TCP address (holding ':') as it
        /// is; anything else is refused with ArgumentException.
        /// </summary>
        internal static byte[] PortText(string port)
        {
            if (port == null)
                throw new ArgumentNullException(nameof(port));
            bool number = port.Length >= 1 && port.Length <= 2;
            foreach (char c in port)
                number = number && c >= '0' && c <= '9';
            if (number)
                return Ascii.Bytes(port.PadLeft(2, '0'));
            if ((port.StartsWith("/", StringComparison.Ordinal) || port.StartsWith("\\", StringComparison.Ordinal) ||
                 port.IndexOf(':') >= 0) && port.IndexOf('\0') < 0)
                return Encoding.Default.GetBytes(port);
            throw new ArgumentException("a port is a number from 0 (TCP) to 99, a device path or \"host:port\": \"" +
                                        port + "\"", nameof(port));
        }

        private static byte[] WithoutLeadingZeros(byte[] number)
        {
            int start = 0;
            while (start < number.Length - 1 && number[start] == 0)
                ++start;
            var trimmed = new byte[number.Length - start];
            Buffer.BlockCopy(number, start, trimmed, 0, trimmed.Length);
            return trimmed;
        }

        /// <summary>
        /// Shows `message` (as Display) and ends the session, whatever the PIN pad answers (a
        /// failure to say goodbye is then thrown). From another thread during a call: the call's
        /// wait ends, the PIN pad drops its command, and the session closes.
        /// </summary>
        public void Close(string message = "")
        {
            int result = End(Ascii.Bytes(DisplayText.Screen(message)));
            if (result != BravikNative.PP_OK)
                throw BravikException.From("PP_Close", result);
        }

        /// <summary>
        /// Ends the session with a blank display, also while another thread waits for the PIN pad
        /// (its wait ends, the PIN pad drops the command). Never throws.
        /// </summary>
        public void Dispose()
        {
            if (!inStrayByteHandler)
                End(Ascii.Bytes(DisplayText.Screen("")));
        }

        // Closes and frees the session: PP_Close's result, PP_OK when it was closed already.
        private int End(byte[] message)
        {
            if (inStrayByteHandler)
                throw new BravikBusyException("PP_Close");
            bool interrupting;
            lock (state)
            {
                if (closed)
                    return BravikNative.PP_OK;
                closed = true;
                interrupting = busy;
                busy = true;
            }
            int result;
            try
            {
                if (interrupting)
                    closing.Cancel();
                // A close ends the wait of a library call in progress (PP_ERR_CLOSED there).
                result = BravikNative.BV_Close(session, message);
                if (result == BravikNative.PP_ERR_INVCALL && interrupting)
                {
                    // The other call's command is pending between two polls: end it first.
                    lock (io)
                    {
                        BravikNative.BV_Abort(session);
                        result = BravikNative.BV_Close(session, message);
                    }
                }
            }
            finally
            {
                lock (io)
                    session.Dispose();
            }
            return result;
        }

        private void OnStrayByte(IntPtr context, uint value)
        {
            EventHandler<StrayByteEventArgs> handler = strayByte;
            if (handler == null)
                return;
            inStrayByteHandler = true;
            try
            {
                handler(this, new StrayByteEventArgs((byte)value));
            }
            finally
            {
                inStrayByteHandler = false;
            }
        }

        // ---- Calls ----

        // One call of the caller's, which holds the Pinpad until it is disposed.
        private struct Call : IDisposable
        {
            private readonly Pinpad pinpad;

            internal Call(Pinpad owner)
            {
                pinpad = owner;
            }

            public void Dispose() => pinpad?.Release();
        }

        // Claims the Pinpad for a call: ObjectDisposedException once closed, BravikBusyException
        // while another call holds it; a token already cancelled ends the call first.
        private Call Claim(string function, CancellationToken cancellation = default(CancellationToken))
        {
            cancellation.ThrowIfCancellationRequested();
            if (inStrayByteHandler)
                throw new BravikBusyException(function);
            lock (state)
            {
                if (closed)
                    throw new ObjectDisposedException(nameof(Pinpad), "the session is closed");
                if (busy)
                {
                    if (lentTo == Thread.CurrentThread.ManagedThreadId)
                        return new Call(null);
                    throw new BravikBusyException(function);
                }
                busy = true;
            }
            return new Call(this);
        }

        private void Release()
        {
            lock (state)
            {
                if (!closed)
                    busy = false;
            }
        }

        // Runs `handler` of the caller's inside a call: from its thread it may call this Pinpad.
        private void Lend(Action handler)
        {
            lock (state)
                lentTo = Thread.CurrentThread.ManagedThreadId;
            try
            {
                handler();
            }
            finally
            {
                lock (state)
                    lentTo = 0;
            }
        }

        // A library call on the session; PP_ERR_CLOSED once another thread closed it.
        private int Invoke(Func<BravikSession, int> call)
        {
            int result;
            lock (io)
            {
                if (closed)
                    return BravikNative.PP_ERR_CLOSED;
                result = call(session);
            }
            return closed && result != BravikNative.PP_OK ? BravikNative.PP_ERR_CLOSED : result;
        }

        private static void Check(string function, int result, bool sent = true)
        {
            if (result != BravikNative.PP_OK)
                throw BravikException.From(function, result, sent);
        }

        // A blocking command as one call.
        private void Run(string function, Func<BravikSession, int> call)
        {
            using (Claim(function))
                Check(function, Invoke(call));
        }

        // Ends a call that was cancelled, or whose Pinpad another thread closed.
        private void ThrowIfInterrupted(string function, CancellationToken cancellation)
        {
            if (closed)
                throw BravikException.From(function, BravikNative.PP_ERR_CLOSED);
            cancellation.ThrowIfCancellationRequested();
        }

        /// <summary>
        /// The polls of one command: each Step polls once, reports a notification, and tells
        /// whether the command ended (with Result); Abandon ends a command left pending.
        /// </summary>
        private sealed class Poll
        {
            private readonly Pinpad pinpad;
            private readonly string name;
            private readonly Func<BravikSession, byte[], int> poll;
            private readonly byte[] message;
            private bool pending = true;

            internal Poll(Pinpad pinpad, string name, Func<BravikSession, byte[], int> poll, int messageSize)
            {
                this.pinpad = pinpad;
                this.name = name;
                this.poll = poll;
                message = messageSize > 0 ? new byte[messageSize] : null;
            }

            internal int Result { get; private set; }

            internal bool Step(CancellationToken cancellation)
            {
                pinpad.ThrowIfInterrupted(name, cancellation);
                if (message != null)
                    Array.Clear(message, 0, message.Length);
                Result = pinpad.Invoke(s => poll(s, message));
                if (Result == BravikNative.PP_PROCESSING)
                    return false;
                if (Result == BravikNative.PP_NOTIFY && message != null)
                {
                    // A status 2 from the PIN pad keeps the command pending but writes no message.
                    if (Array.Exists(message, b => b != 0))
                        pinpad.Notification?.Invoke(pinpad,
                                                    new NotificationEventArgs(Ascii.Text(message, 0, message.Length)));
                    return false;
                }
                pending = false;
                return true;
            }

            // Cancelled, or a handler failed: the polling thread ends the command itself.
            internal void Abandon()
            {
                if (pending && !pinpad.closed)
                    pinpad.Invoke(BravikNative.BV_Abort);
                pending = false;
            }
        }

        // Starts a command and polls it to its final result, which it returns.
        private int StartAndAwait(string start, Func<BravikSession, int> startCall, string pollName,
                                  Func<BravikSession, byte[], int> pollCall, int messageSize,
                                  CancellationToken cancellation)
        {
            ThrowIfInterrupted(start, cancellation);
            Check(start, Invoke(startCall));
            var poll = new Poll(this, pollName, pollCall, messageSize);
            try
            {
                while (!poll.Step(cancellation))
                    Rest(cancellation);
                return poll.Result;
            }
            catch
            {
                poll.Abandon();
                throw;
            }
        }

        private async Task<int> StartAndAwaitAsync(string start, Func<BravikSession, int> startCall, string pollName,
                                                   Func<BravikSession, byte[], int> pollCall, int messageSize,
                                                   CancellationToken cancellation)
        {
            ThrowIfInterrupted(start, cancellation);
            Check(start, Invoke(startCall));
            var poll = new Poll(this, pollName, pollCall, messageSize);
            try
            {
                using (var rest = CancellationTokenSource.CreateLinkedTokenSource(cancellation, closing.Token))
                {
                    while (!poll.Step(cancellation))
                    {
                        try
                        {
                            await Task.Delay(BravikNative.PollPauseMilliseconds, rest.Token).ConfigureAwait(false);
                        }
                        catch (OperationCanceledException)
                        {
                            // The next step tells a cancel from a close.
                        }
                    }
                }
                return poll.Result;
            }
            catch
            {
                poll.Abandon();
                throw;
            }
        }

        private void Rest(CancellationToken cancellation)
        {
            if (cancellation.CanBeCanceled)
                WaitHandle.WaitAny(new[] { closing.Token.WaitHandle, cancellation.WaitHandle },
                                   BravikNative.PollPauseMilliseconds);
            else
                closing.Token.WaitHandle.WaitOne(BravikNative.PollPauseMilliseconds);
        }

        // A wait that succeeds only with PP_OK.
        private void Wait(string start, Func<BravikSession, int> startCall, string pollName,
                          Func<BravikSession, byte[], int> pollCall, int messageSize, CancellationToken cancellation)
        {
            Check(pollName, StartAndAwait(start, startCall, pollName, pollCall, messageSize, cancellation));
        }

        private async Task WaitAsync(string start, Func<BravikSession, int> startCall, string pollName,
                                     Func<BravikSession, byte[], int> pollCall, int messageSize,
                                     CancellationToken cancellation)
        {
            Check(pollName, await StartAndAwaitAsync(start, startCall, pollName, pollCall, messageSize, cancellation)
                .ConfigureAwait(false));
        }

        // ---- Display ----

        /// <summary>
        /// Shows `text` on the display: it fills the two lines of 16 characters in turn, or
        /// "\n" starts the second line; padded with spaces, a longer text cut, accents folded
        /// (see DisplayText).
        /// </summary>
        public void Display(string text)
        {
            byte[] screen = Ascii.Bytes(DisplayText.Screen(text));
            Run("PP_Display", s => BravikNative.BV_Display(s, screen));
        }

        /// <summary>Shows two lines, each padded or cut to 16 characters.</summary>
        public void Display(string firstLine, string secondLine)
        {
            byte[] screen = Ascii.Bytes(DisplayText.Fit(DisplayText.Showable(firstLine), DisplayText.Columns) +
                                        DisplayText.Fit(DisplayText.Showable(secondLine), DisplayText.Columns));
            Run("PP_Display", s => BravikNative.BV_Display(s, screen));
        }

        /// <summary>Shows a text of any length the PIN pad lays out itself; "\n" breaks the line.</summary>
        public void DisplayEx(string text)
        {
            byte[] input = Ascii.Bytes(Layout.Build(BravikLayouts.DisplayEx, new Dictionary<string, object>
            {
                ["text"] = DisplayText.Showable(text, lineBreaks: true),
            }));
            Run("PP_DisplayEx", s => BravikNative.BV_DisplayEx(s, input));
        }

        // ---- Information ----

        /// <summary>The PIN pad's identity.</summary>
        public PinpadInfo GetInfo()
        {
            byte[] output = new byte[BravikSizes.PP_GetInfo_output];
            Run("PP_GetInfo", s => BravikNative.BV_GetInfo(s, Ascii.Bytes("00"), output));
            return new PinpadInfo(Layout.Read(BravikLayouts.GetInfoDevice, output));
        }

        /// <summary>What the PIN pad holds for the acquirer network `network` (1 to 99).</summary>
        public NetworkInfo GetNetworkInfo(int network)
        {
            if (network < 1 || network > 99)
                throw new ArgumentOutOfRangeException(nameof(network), network, "a network is 1 to 99");
            byte[] input = Ascii.Bytes(Ascii.Digits(network, 2, nameof(network)));
            byte[] output = new byte[BravikSizes.PP_GetInfo_output];
            Run("PP_GetInfo", s => BravikNative.BV_GetInfo(s, input, output));
            return new NetworkInfo(Layout.Read(BravikLayouts.GetInfoNetwork, output));
        }

        /// <summary>The version of the tables the PIN pad holds for `acquirer` (0: the general version).</summary>
        public string GetTimeStamp(int acquirer = 0)
        {
            byte[] input = Ascii.Bytes(Ascii.Digits(acquirer, 2, nameof(acquirer)));
            using (Claim("PP_GetTimeStamp"))
                return TimeStamp(input);
        }

        private string TimeStamp(byte[] acquirer)
        {
            byte[] output = new byte[BravikSizes.PP_GetTimeStamp_output];
            Check("PP_GetTimeStamp", Invoke(s => BravikNative.BV_GetTimeStamp(s, acquirer, output)));
            return Ascii.Text(output, 0, output.Length);
        }

        // ---- Keys and cryptography ----

        /// <summary>Waits for one key.</summary>
        public Key GetKey(CancellationToken cancellation = default(CancellationToken))
        {
            using (Claim("PP_StartGetKey", cancellation))
                return KeyOf(StartAndAwait("PP_StartGetKey", BravikNative.BV_StartGetKey, "PP_GetKey",
                                           (s, _) => BravikNative.BV_GetKey(s), 0, cancellation));
        }

        /// <summary>Waits for one key, resting between polls without holding a thread.</summary>
        public async Task<Key> GetKeyAsync(CancellationToken cancellation = default(CancellationToken))
        {
            using (Claim("PP_StartGetKey", cancellation))
                return KeyOf(await StartAndAwaitAsync("PP_StartGetKey", BravikNative.BV_StartGetKey, "PP_GetKey",
                                                      (s, _) => BravikNative.BV_GetKey(s), 0, cancellation)
                    .ConfigureAwait(false));
        }

        private static Key KeyOf(int result)
        {
            if (Enum.IsDefined(typeof(Key), result))
                return (Key)result;
            throw BravikException.From("PP_GetKey", result);
        }

        /// <summary>Asks the person for the PIN; Notification shows the PIN pad's prompts.</summary>
        public PinEntry GetPin(PinRequest request, CancellationToken cancellation = default(CancellationToken))
        {
            byte[] input = PinInput(request);
            byte[] output = new byte[BravikSizes.PP_GetPIN_output];
            using (Claim("PP_StartGetPIN", cancellation))
                Wait("PP_StartGetPIN", s => BravikNative.BV_StartGetPIN(s, input), "PP_GetPIN",
                     (s, message) => BravikNative.BV_GetPIN(s, output, message), BravikSizes.PP_GetPIN_message,
                     cancellation);
            return new PinEntry(Layout.Read(BravikLayouts.GetPin, output));
        }

        /// <summary>GetPin, resting between polls without holding a thread.</summary>
        public async Task<PinEntry> GetPinAsync(PinRequest request,
                                                CancellationToken cancellation = default(CancellationToken))
        {
            byte[] input = PinInput(request);
            byte[] output = new byte[BravikSizes.PP_GetPIN_output];
            using (Claim("PP_StartGetPIN", cancellation))
                await WaitAsync("PP_StartGetPIN", s => BravikNative.BV_StartGetPIN(s, input), "PP_GetPIN",
                                (s, message) => BravikNative.BV_GetPIN(s, output, message),
                                BravikSizes.PP_GetPIN_message, cancellation).ConfigureAwait(false);
            return new PinEntry(Layout.Read(BravikLayouts.GetPin, output));
        }

        private static byte[] PinInput(PinRequest request)
        {
            if (request == null)
                throw new ArgumentNullException(nameof(request));
            if (request.Pan == null || request.Pan.Length < 1 || request.Pan.Length > 19 ||
                !IsDigits(request.Pan))
                throw new ArgumentException("the PAN is 1 to 19 digits", nameof(request));
            if (request.Prompts == null || request.Prompts.Count < 1 || request.Prompts.Count > 9)
                throw new ArgumentException("a PIN entry has 1 to 9 prompts", nameof(request));
            var prompts = new List<IDictionary<string, object>>();
            foreach (PinPrompt prompt in request.Prompts)
                prompts.Add(new Dictionary<string, object>
                {
                    ["min_digits"] = Ascii.Digits(prompt.MinDigits, 2, "MinDigits"),
                    ["max_digits"] = Ascii.Digits(prompt.MaxDigits, 2, "MaxDigits"),
                    ["message"] = DisplayText.Screen(prompt.Message),
                });
            return Ascii.Bytes(Layout.Build(BravikLayouts.StartGetPin, new Dictionary<string, object>
            {
                ["method"] = Ascii.Digits((int)request.Method, 1, "Method"),
                ["master_key_index"] = Ascii.Digits(request.KeyIndex, 2, "KeyIndex"),
                ["working_key"] = WorkingKeyField(request.WorkingKey, "WorkingKey"),
                ["pan_length"] = Ascii.Digits(request.Pan.Length, 2, "Pan"),
                ["pan"] = request.Pan.PadRight(19),
                ["entries"] = prompts,
            }));
        }

        /// <summary>
        /// A working key as its field: 32 hexadecimal digits, or 16 (single DES) followed by 16
        /// zeros; any other length, or a character that is not a hexadecimal digit, is refused
        /// with ArgumentException.
        /// </summary>
        internal static string WorkingKeyField(string key, string name)
        {
            int widest = BravikRules.WorkingKeyDigits[BravikRules.WorkingKeyDigits.Length - 1];
            if (key == null || Array.IndexOf(BravikRules.WorkingKeyDigits, key.Length) < 0)
                throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                    "{0} takes {1} hexadecimal digits, not {2}", name,
                    string.Join(" or ", BravikRules.WorkingKeyDigits), key == null ? 0 : key.Length), name);
            return Ascii.CheckedHex(key, key.Length, name).PadRight(widest, '0');
        }

        /// <summary>
        /// Enciphers 8 bytes of `data` (16 hexadecimal digits) under a working key (32
        /// hexadecimal digits, or 16 for single DES) enciphered under the master key in slot
        /// `keyIndex`; returns the result as 16 hexadecimal digits.
        /// </summary>
        public string EncryptBuffer(KeyMethod method, int keyIndex, string workingKey, string data)
        {
            byte[] input = Ascii.Bytes(Layout.Build(BravikLayouts.EncryptBuffer, new Dictionary<string, object>
            {
                ["method"] = Ascii.Digits((int)method, 1, nameof(method)),
                ["master_key_index"] = Ascii.Digits(keyIndex, 2, nameof(keyIndex)),
                ["working_key"] = WorkingKeyField(workingKey, nameof(workingKey)),
                ["data"] = Ascii.CheckedHex(data, 16, nameof(data)),
            }));
            byte[] output = new byte[BravikSizes.PP_EncryptBuffer_output];
            Run("PP_EncryptBuffer", s => BravikNative.BV_EncryptBuffer(s, input, output));
            return Ascii.Text(output, 0, output.Length);
        }

        /// <summary>The key serial number (20 hexadecimal digits) of the DUKPT key in slot `keyIndex`.</summary>
        public string GetDukpt(KeyMethod method, int keyIndex)
        {
            byte[] input = Ascii.Bytes(Layout.Build(BravikLayouts.GetDukpt, new Dictionary<string, object>
            {
                ["method"] = Ascii.Digits((int)method, 1, nameof(method)),
                ["key_index"] = Ascii.Digits(keyIndex, 2, nameof(keyIndex)),
            }));
            byte[] output = new byte[BravikSizes.PP_GetDUKPT_output];
            Run("PP_GetDUKPT", s => BravikNative.BV_GetDUKPT(s, input, output));
            return Ascii.Text(output, 0, output.Length);
        }

        /// <summary>
        /// Defines the working key for PAN encipherment. `mode` '1' takes 36 characters of
        /// data and returns null; '2' takes 263 and returns the PIN pad's 256 characters.
        /// </summary>
        public string DefinePanWorkingKey(char mode, string data)
        {
            int width = mode == '1' ? 36 : mode == '2' ? 263 : -1;
            if (width < 0)
                throw new ArgumentException("the mode is '1' or '2'", nameof(mode));
            if (data == null || data.Length != width)
                throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                    "mode {0} takes {1} characters of data", mode, width), nameof(data));
            byte[] input = Ascii.Bytes(mode + data);
            byte[] output = new byte[BravikSizes.PP_DefineWKPAN_output];
            Run("PP_DefineWKPAN", s => BravikNative.BV_DefineWKPAN(s, input, output));
            return mode == '2' ? Ascii.Text(output, 0, output.Length) : null;
        }

        /// <summary>Loads a key: the 56 characters of the KLD field.</summary>
        public void KeyLoad(string input)
        {
            if (input == null || input.Length != 56)
                throw new ArgumentException("a key load takes 56 characters", nameof(input));
            byte[] text = Ascii.Bytes(input);
            Run("PP_KeyLoad", s => BravikNative.BV_KeyLoad(s, text));
        }

        /// <summary>Changes parameters of the PIN pad: `data` holds pairs of characters.</summary>
        public void ChangeParameter(string data)
        {
            if (data == null)
                throw new ArgumentNullException(nameof(data));
            byte[] input = Ascii.Bytes(Layout.Build(BravikLayouts.ChangeParameter, new Dictionary<string, object>
            {
                ["data"] = data,
            }));
            Run("PP_ChangeParameter", s => BravikNative.BV_ChangeParameter(s, input));
        }

        // ---- Events and cards ----

        /// <summary>Waits for the first event of the sources watched.</summary>
        public PinpadEvent CheckEvent(EventSources watch, CancellationToken cancellation = default(CancellationToken))
        {
            bool contactless;
            byte[] input = EventInput(watch, out contactless);
            byte[] output = new byte[BravikSizes.PP_CheckEvent_output];
            using (Claim(EventStart(contactless), cancellation))
                Wait(EventStart(contactless), s => StartEvent(s, input, contactless), "PP_CheckEvent",
                     (s, _) => BravikNative.BV_CheckEvent(s, output), 0, cancellation);
            return PinpadEvent.FromCheckEvent(output);
        }

        /// <summary>CheckEvent, resting between polls without holding a thread.</summary>
        public async Task<PinpadEvent> CheckEventAsync(EventSources watch,
                                                       CancellationToken cancellation = default(CancellationToken))
        {
            bool contactless;
            byte[] input = EventInput(watch, out contactless);
            byte[] output = new byte[BravikSizes.PP_CheckEvent_output];
            using (Claim(EventStart(contactless), cancellation))
                await WaitAsync(EventStart(contactless), s => StartEvent(s, input, contactless), "PP_CheckEvent",
                                (s, _) => BravikNative.BV_CheckEvent(s, output), 0, cancellation)
                    .ConfigureAwait(false);
            return PinpadEvent.FromCheckEvent(output);
        }

        private static string EventStart(bool contactless) =>
            contactless ? "PP_StartCheckEventV108" : "PP_StartCheckEvent";

        private static int StartEvent(BravikSession session, byte[] input, bool contactless) =>
            contactless ? BravikNative.BV_StartCheckEventV108(session, input)
                        : BravikNative.BV_StartCheckEvent(session, input);

        private static byte[] EventInput(EventSources watch, out bool contactless)
        {
            const EventSources chip = EventSources.Chip | EventSources.ChipRemoval;
            const EventSources all = EventSources.Keys | EventSources.Magnetic | chip | EventSources.Contactless;
            if ((watch & ~all) != 0 || watch == EventSources.None || (watch & chip) == chip)
                throw new ArgumentException("watch one or more sources, the chip reader for one of its events",
                                            nameof(watch));
            var flags = new Dictionary<string, object>
            {
                ["keys"] = Flag(watch, EventSources.Keys),
                ["magnetic"] = Flag(watch, EventSources.Magnetic),
                ["chip"] = (watch & EventSources.ChipRemoval) != 0 ? "2" : Flag(watch, EventSources.Chip),
            };
            contactless = (watch & EventSources.Contactless) != 0;
            if (!contactless)
                return Ascii.Bytes(Layout.Build(BravikLayouts.StartCheckEvent, flags));
            flags["contactless"] = "1";
            return Ascii.Bytes(Layout.Build(BravikLayouts.StartCheckEventV108, flags));
        }

        private static string Flag(EventSources watch, EventSources source) => (watch & source) != 0 ? "1" : "0";

        /// <summary>
        /// Reads a card: swiped, inserted or tapped, as `request` allows. When the PIN pad's
        /// tables are out of date, request.TablesOutOfDate loads them and the read goes on.
        /// Every argument is checked before anything is sent.
        /// </summary>
        public Card ReadCard(CardRequest request, CancellationToken cancellation = default(CancellationToken))
        {
            Dictionary<string, object> fields = CardFields(request);
            byte[] output = new byte[BravikSizes.PP_GetCard_output];
            using (Claim("PP_StartGetCard", cancellation))
            {
                byte[] input = CardInput(request, fields);
                int result = StartAndAwait("PP_StartGetCard", s => BravikNative.BV_StartGetCard(s, input),
                                           "PP_GetCard", (s, message) => BravikNative.BV_GetCard(s, output, message),
                                           BravikSizes.PP_GetCard_message, cancellation);
                while (result == TablesDifferStatus && request.TablesOutOfDate != null)
                {
                    Lend(request.TablesOutOfDate);
                    result = StartAndAwait("PP_ResumeGetCard", BravikNative.BV_ResumeGetCard, "PP_GetCard",
                                           (s, message) => BravikNative.BV_GetCard(s, output, message),
                                           BravikSizes.PP_GetCard_message, cancellation);
                }
                Check("PP_GetCard", result);
            }
            return CardOf(output);
        }

        /// <summary>ReadCard, resting between polls without holding a thread.</summary>
        public async Task<Card> ReadCardAsync(CardRequest request,
                                              CancellationToken cancellation = default(CancellationToken))
        {
            Dictionary<string, object> fields = CardFields(request);
            byte[] output = new byte[BravikSizes.PP_GetCard_output];
            using (Claim("PP_StartGetCard", cancellation))
            {
                byte[] input = CardInput(request, fields);
                int result = await StartAndAwaitAsync(
                    "PP_StartGetCard", s => BravikNative.BV_StartGetCard(s, input), "PP_GetCard",
                    (s, message) => BravikNative.BV_GetCard(s, output, message), BravikSizes.PP_GetCard_message,
                    cancellation).ConfigureAwait(false);
                while (result == TablesDifferStatus && request.TablesOutOfDate != null)
                {
                    Lend(request.TablesOutOfDate);
                    result = await StartAndAwaitAsync(
                        "PP_ResumeGetCard", BravikNative.BV_ResumeGetCard, "PP_GetCard",
                        (s, message) => BravikNative.BV_GetCard(s, output, message), BravikSizes.PP_GetCard_message,
                        cancellation).ConfigureAwait(false);
                }
                Check("PP_GetCard", result);
            }
            return CardOf(output);
        }

        // The request's fields, checked: the table version stays to be read when not given.
        private static Dictionary<string, object> CardFields(CardRequest request)
        {
            if (request == null)
                throw new ArgumentNullException(nameof(request));
            DateTime moment = request.Timestamp ?? DateTime.Now;
            var entries = new List<IDictionary<string, object>>();
            foreach (string application in request.Applications ?? new List<string>())
                entries.Add(new Dictionary<string, object> { ["entry"] = application });
            var fields = new Dictionary<string, object>
            {
                ["acquirer"] = Ascii.Digits(request.Acquirer, 2, "Acquirer"),
                ["application_type"] = Ascii.Digits(request.ApplicationType, 2, "ApplicationType"),
                ["amount"] = Ascii.Digits(request.Amount, 12, "Amount"),
                ["date"] = moment.ToString("yyMMdd", CultureInfo.InvariantCulture),
                ["time"] = moment.ToString("HHmmss", CultureInfo.InvariantCulture),
                ["table_version"] = request.TableVersion ?? new string('0', 10),
                ["entries"] = entries,
                ["contactless"] = request.Contactless ? "1" : "0",
            };
            Ascii.Bytes(Layout.Build(BravikLayouts.StartGetCard, fields));
            return fields;
        }

        // The request's text, with the version the PIN pad holds when the request names none.
        private byte[] CardInput(CardRequest request, Dictionary<string, object> fields)
        {
            if (request.TableVersion == null)
            {
                fields["table_version"] = TimeStamp(Ascii.Bytes((string)fields["acquirer"]));
                ThrowIfInterruptedBeforeStart("PP_StartGetCard");
            }
            return Ascii.Bytes(Layout.Build(BravikLayouts.StartGetCard, fields));
        }

        private void ThrowIfInterruptedBeforeStart(string function)
        {
            if (closed)
                throw BravikException.From(function, BravikNative.PP_ERR_CLOSED);
        }

        private static Card CardOf(byte[] output)
        {
            LayoutValues fields = Layout.Read(BravikLayouts.GetCard, output);
            int length = Layout.Measure(BravikLayouts.GetCard, output);
            return new Card(fields, Ascii.Text(output, 0, length));
        }

        private static readonly int TablesDifferStatus = StatusValue("TABVERDIF");

        private static int StatusValue(string name)
        {
            foreach (CodeInfo status in BravikTables.Statuses)
                if (status.Name == name)
                    return status.Value;
            throw new InvalidOperationException("no status " + name);
        }

        /// <summary>Shows `message` (as Display) until the card is taken out of the reader.</summary>
        public void RemoveCard(string message, CancellationToken cancellation = default(CancellationToken))
        {
            byte[] text = Ascii.Bytes(DisplayText.Screen(message));
            using (Claim("PP_StartRemoveCard", cancellation))
                Wait("PP_StartRemoveCard", s => BravikNative.BV_StartRemoveCard(s, text), "PP_RemoveCard",
                     BravikNative.BV_RemoveCard, BravikSizes.PP_RemoveCard_message, cancellation);
        }

        /// <summary>RemoveCard, resting between polls without holding a thread.</summary>
        public async Task RemoveCardAsync(string message, CancellationToken cancellation = default(CancellationToken))
        {
            byte[] text = Ascii.Bytes(DisplayText.Screen(message));
            using (Claim("PP_StartRemoveCard", cancellation))
                await WaitAsync("PP_StartRemoveCard", s => BravikNative.BV_StartRemoveCard(s, text), "PP_RemoveCard",
                                BravikNative.BV_RemoveCard, BravikSizes.PP_RemoveCard_message, cancellation)
                    .ConfigureAwait(false);
        }

        // ---- Tables ----

        /// <summary>
        /// Loads tables for `acquirer` (0: every acquirer) under `version` (10 digits), from
        /// `records`: each a whole table record, beginning with its own length (3 digits, those
        /// digits included). As many records as fit go in each PP_TableLoadRec. The PIN pad
        /// keeps the tables once the load ends; version "0000000000" with no records erases them.
        /// </summary>
        public void LoadTables(int acquirer, string version, IEnumerable<string> records)
        {
            if (version == null || version.Length != 10 || !IsDigits(version))
                throw new ArgumentException("a table version has 10 digits", nameof(version));
            if (records == null)
                throw new ArgumentNullException(nameof(records));
            var batches = new List<byte[]>();
            var batch = new List<IDictionary<string, object>>();
            int batchLength = 0;
            const int limit = BravikLimits.PP_TableLoadRec_input;
            foreach (string record in records)
            {
                if (record == null || record.Length < 3 || !IsDigits(record.Substring(0, 3)) ||
                    Layout.Number(record.Substring(0, 3)) != record.Length)
                    throw new ArgumentException("a table record begins with its own length (3 digits)",
                                                nameof(records));
                if (2 + record.Length > limit)
                    throw new ArgumentException("a table record is longer than a load takes", nameof(records));
                if (batch.Count > 0 && (2 + batchLength + record.Length > limit || batch.Count == 99))
                {
                    batches.Add(TableBatch(batch));
                    batch.Clear();
                    batchLength = 0;
                }
                batch.Add(new Dictionary<string, object> { ["record"] = record.Substring(3) });
                batchLength += record.Length;
            }
            if (batch.Count > 0)
                batches.Add(TableBatch(batch));
            byte[] init = Ascii.Bytes(Layout.Build(BravikLayouts.TableLoadInit, new Dictionary<string, object>
            {
                ["acquirer"] = Ascii.Digits(acquirer, 2, nameof(acquirer)),
                ["table_version"] = version,
            }));
            using (Claim("PP_TableLoadInit"))
            {
                // Status 20 tells that the version differs from the PIN pad's: the load goes on.
                int result = Invoke(s => BravikNative.BV_TableLoadInit(s, init));
                if (result != TablesDifferStatus)
                    Check("PP_TableLoadInit", result);
                foreach (byte[] recordsText in batches)
                    Check("PP_TableLoadRec", Invoke(s => BravikNative.BV_TableLoadRec(s, recordsText)));
                Check("PP_TableLoadEnd", Invoke(BravikNative.BV_TableLoadEnd));
            }
        }

        private static bool IsDigits(string text)
        {
            foreach (char c in text)
                if (c < '0' || c > '9')
                    return false;
            return true;
        }

        private static byte[] TableBatch(List<IDictionary<string, object>> records) =>
            Ascii.Bytes(Layout.Build(BravikLayouts.TableLoadRec, new Dictionary<string, object>
            {
                ["records"] = new List<IDictionary<string, object>>(records),
            }));

        // ---- Chip ----

        /// <summary>
        /// Goes on with a chip transaction: `head` the 83 fixed characters of the request,
        /// `acquirerData` the acquirer's data, `tags` the tags to return and `optionalTags` the
        /// tags to return when the card has them (EMV tag numbers as bytes).
        /// </summary>
        public ChipResult GoOnChip(string head, string acquirerData, byte[] tags, byte[] optionalTags,
                                   CancellationToken cancellation = default(CancellationToken))
        {
            byte[][] inputs = ChipInputs(head, acquirerData, tags, optionalTags);
            byte[] output = new byte[BravikSizes.PP_GoOnChip_output];
            using (Claim("PP_StartGoOnChip", cancellation))
                Wait("PP_StartGoOnChip", s => BravikNative.BV_StartGoOnChip(s, inputs[0], inputs[1], inputs[2]),
                     "PP_GoOnChip", (s, message) => BravikNative.BV_GoOnChip(s, output, message),
                     BravikSizes.PP_GoOnChip_message, cancellation);
            return new ChipResult(Layout.Read(BravikLayouts.GoOnChip, output));
        }

        /// <summary>GoOnChip, resting between polls without holding a thread.</summary>
        public async Task<ChipResult> GoOnChipAsync(string head, string acquirerData, byte[] tags, byte[] optionalTags,
                                                    CancellationToken cancellation = default(CancellationToken))
        {
            byte[][] inputs = ChipInputs(head, acquirerData, tags, optionalTags);
            byte[] output = new byte[BravikSizes.PP_GoOnChip_output];
            using (Claim("PP_StartGoOnChip", cancellation))
                await WaitAsync("PP_StartGoOnChip",
                                s => BravikNative.BV_StartGoOnChip(s, inputs[0], inputs[1], inputs[2]), "PP_GoOnChip",
                                (s, message) => BravikNative.BV_GoOnChip(s, output, message),
                                BravikSizes.PP_GoOnChip_message, cancellation).ConfigureAwait(false);
            return new ChipResult(Layout.Read(BravikLayouts.GoOnChip, output));
        }

        private static byte[][] ChipInputs(string head, string acquirerData, byte[] tags, byte[] optionalTags)
        {
            if (head == null)
                throw new ArgumentNullException(nameof(head));
            return new[]
            {
                Ascii.Bytes(Layout.Build(BravikLayouts.StartGoOnChip1, new Dictionary<string, object>
                {
                    ["head"] = head,
                    ["data_a"] = acquirerData ?? "",
                })),
                Ascii.Bytes(Layout.Build(BravikLayouts.StartGoOnChip2,
                    new Dictionary<string, object> { ["data_b"] = Ascii.Hex(tags ?? new byte[0]) })),
                Ascii.Bytes(Layout.Build(BravikLayouts.StartGoOnChip3,
                    new Dictionary<string, object> { ["data_c"] = Ascii.Hex(optionalTags ?? new byte[0]) })),
            };
        }

        /// <summary>
        /// Ends a chip transaction with the host's answer: `lead` 4 characters (communication
        /// status, issuer's answer), `issuerData` the issuer's EMV data, `acquirerData` the
        /// acquirer's data, `tags` the tags to return.
        /// </summary>
        public ChipFinish FinishChip(string lead, byte[] issuerData, string acquirerData, byte[] tags)
        {
            byte[] input1 = Ascii.Bytes(Layout.Build(BravikLayouts.FinishChip1, new Dictionary<string, object>
            {
                ["lead"] = lead,
                ["data_a"] = Ascii.Hex(issuerData ?? new byte[0]),
                ["data_b"] = acquirerData ?? "",
            }));
            byte[] input2 = Ascii.Bytes(Layout.Build(BravikLayouts.FinishChip2,
                new Dictionary<string, object> { ["data_c"] = Ascii.Hex(tags ?? new byte[0]) }));
            byte[] output = new byte[BravikSizes.PP_FinishChip_output];
            Run("PP_FinishChip", s => BravikNative.BV_FinishChip(s, input1, input2, output));
            return new ChipFinish(Layout.Read(BravikLayouts.FinishChip, output));
        }

        /// <summary>
        /// Exchanges data with the chip card directly and returns the card's answer:
        /// `operation` '0' powers the card off, '1' powers it on (the answer is its ATR), '2'
        /// sends the APDU in `data`. `lead` is the request's first character.
        /// </summary>
        public byte[] ChipDirect(char operation, byte[] data = null, char lead = '0',
                                 CancellationToken cancellation = default(CancellationToken))
        {
            byte[] input = ChipDirectInput(operation, data, lead);
            byte[] output = new byte[BravikSizes.PP_ChipDirect_output];
            using (Claim("PP_StartChipDirect", cancellation))
                Wait("PP_StartChipDirect", s => BravikNative.BV_StartChipDirect(s, input), "PP_ChipDirect",
                     (s, _) => BravikNative.BV_ChipDirect(s, output), 0, cancellation);
            return Ascii.FromHex(Layout.Read(BravikLayouts.ChipDirect, output)["data"]);
        }

        /// <summary>ChipDirect, resting between polls without holding a thread.</summary>
        public async Task<byte[]> ChipDirectAsync(char operation, byte[] data = null, char lead = '0',
                                                  CancellationToken cancellation = default(CancellationToken))
        {
            byte[] input = ChipDirectInput(operation, data, lead);
            byte[] output = new byte[BravikSizes.PP_ChipDirect_output];
            using (Claim("PP_StartChipDirect", cancellation))
                await WaitAsync("PP_StartChipDirect", s => BravikNative.BV_StartChipDirect(s, input), "PP_ChipDirect",
                                (s, _) => BravikNative.BV_ChipDirect(s, output), 0, cancellation)
                    .ConfigureAwait(false);
            return Ascii.FromHex(Layout.Read(BravikLayouts.ChipDirect, output)["data"]);
        }

        private static byte[] ChipDirectInput(char operation, byte[] data, char lead)
        {
            // The PIN-related operation takes a text of its own width, which the low layer takes.
            if (operation == '3')
                throw new ArgumentException(
                    "operation '3' takes its 46-byte text through BravikNative.BV_StartChipDirect", nameof(operation));
            return Ascii.Bytes(Layout.Build(BravikLayouts.StartChipDirect, new Dictionary<string, object>
            {
                ["lead"] = lead.ToString(),
                ["operation"] = operation.ToString(),
                ["data"] = Ascii.Hex(data ?? new byte[0]),
            }));
        }

        // ---- Commands of the caller's choice ----

        /// <summary>
        /// Runs the generic command GEN with `data`; returns its answer's data. `lead` is the
        /// request's first 2 characters.
        /// </summary>
        public string GenericCommand(string data, string lead = "00",
                                     CancellationToken cancellation = default(CancellationToken))
        {
            byte[] input = GenericInput(data, lead);
            byte[] output = new byte[BravikSizes.PP_GenericCmd_output];
            using (Claim("PP_StartGenericCmd", cancellation))
                Wait("PP_StartGenericCmd", s => BravikNative.BV_StartGenericCmd(s, input), "PP_GenericCmd",
                     (s, message) => BravikNative.BV_GenericCmd(s, output, message), BravikSizes.PP_GenericCmd_message,
                     cancellation);
            return Layout.Read(BravikLayouts.GenericCmd, output)["data"];
        }

        /// <summary>GenericCommand, resting between polls without holding a thread.</summary>
        public async Task<string> GenericCommandAsync(string data, string lead = "00",
                                                      CancellationToken cancellation = default(CancellationToken))
        {
            byte[] input = GenericInput(data, lead);
            byte[] output = new byte[BravikSizes.PP_GenericCmd_output];
            using (Claim("PP_StartGenericCmd", cancellation))
                await WaitAsync("PP_StartGenericCmd", s => BravikNative.BV_StartGenericCmd(s, input), "PP_GenericCmd",
                                (s, message) => BravikNative.BV_GenericCmd(s, output, message),
                                BravikSizes.PP_GenericCmd_message, cancellation).ConfigureAwait(false);
            return Layout.Read(BravikLayouts.GenericCmd, output)["data"];
        }

        private static byte[] GenericInput(string data, string lead) =>
            Ascii.Bytes(Layout.Build(BravikLayouts.StartGenericCmd, new Dictionary<string, object>
            {
                ["lead"] = lead,
                ["data"] = data ?? "",
            }));

        /// <summary>
        /// Sends a command of the caller's own three-letter code (any case) with `data` as its one
        /// field (none when empty); returns the answer's first field.
        /// </summary>
        public string SendCommand(string code, string data = "")
        {
            byte[] codeText = CommandCode(code);
            byte[] dataText = Ascii.Bytes(data ?? "");
            byte[] output = new byte[BravikSizes.PP_SendPropCmd_output];
            Run("PP_SendPropCmd", s => BravikNative.BV_SendPropCmd(s, codeText, dataText, output));
            int end = Array.IndexOf(output, (byte)0);
            return Ascii.Text(output, 0, end < 0 ? output.Length : end);
        }

        private static byte[] CommandCode(string code)
        {
            if (code == null || code.Length != 3)
                throw new ArgumentException("a command code has three letters", nameof(code));
            return Ascii.Bytes(code.ToUpperInvariant());
        }

        /// <summary>Whether Execute polls the ABECS 2 command `code` as a wait (its case does not matter).</summary>
        internal static bool WaitsForPerson(string code) =>
            Array.IndexOf(BravikRules.WaitingCommands, Ascii.Text(CommandCode(code), 0, 3)) >= 0;

        /// <summary>
        /// Runs the ABECS 2 command `code` (any case) with `parameters` (records of an identifier
        /// and a value, in order; an AbecsParameters or a dictionary) and returns every record of
        /// the answer. A command that waits for the person (`wait`; by default CEX, GCD, GCX, GOX,
        /// GTK and MNU) is polled like the other waits, with Notification and `cancellation`; any
        /// other is sent as a blocking command, whose answer the library awaits within its own
        /// waits.
        /// </summary>
        public AbecsResponse Execute(string code, IEnumerable<KeyValuePair<int, byte[]>> parameters = null,
                                     bool? wait = null, CancellationToken cancellation = default(CancellationToken))
        {
            byte[] codeText = CommandCode(code);
            List<KeyValuePair<int, byte[]>> records = AbecsRecords(parameters);
            using (Claim("PP_AbecsStartCmd", cancellation))
            {
                BuildAbecsCommand(codeText, records);
                if (wait ?? WaitsForPerson(code))
                    Wait("PP_AbecsStartExec", BravikNative.BV_AbecsStartExec, "PP_AbecsFinishExec",
                         BravikNative.BV_AbecsFinishExec, BravikSizes.PP_AbecsFinishExec_message, cancellation);
                else
                {
                    ThrowIfInterrupted("PP_AbecsExecNBlk", cancellation);
                    Check("PP_AbecsExecNBlk", Invoke(BravikNative.BV_AbecsExecNBlk));
                }
                return ReadAbecsResponse();
            }
        }

        /// <summary>Execute, resting between the polls of a waiting command without holding a thread.</summary>
        public async Task<AbecsResponse> ExecuteAsync(string code,
                                                      IEnumerable<KeyValuePair<int, byte[]>> parameters = null,
                                                      bool? wait = null,
                                                      CancellationToken cancellation = default(CancellationToken))
        {
            byte[] codeText = CommandCode(code);
            List<KeyValuePair<int, byte[]>> records = AbecsRecords(parameters);
            using (Claim("PP_AbecsStartCmd", cancellation))
            {
                BuildAbecsCommand(codeText, records);
                if (wait ?? WaitsForPerson(code))
                    await WaitAsync("PP_AbecsStartExec", BravikNative.BV_AbecsStartExec, "PP_AbecsFinishExec",
                                    BravikNative.BV_AbecsFinishExec, BravikSizes.PP_AbecsFinishExec_message,
                                    cancellation).ConfigureAwait(false);
                else
                {
                    ThrowIfInterrupted("PP_AbecsExecNBlk", cancellation);
                    Check("PP_AbecsExecNBlk", Invoke(BravikNative.BV_AbecsExecNBlk));
                }
                return ReadAbecsResponse();
            }
        }

        private static List<KeyValuePair<int, byte[]>> AbecsRecords(IEnumerable<KeyValuePair<int, byte[]>> parameters)
        {
            var records = new List<KeyValuePair<int, byte[]>>(parameters ?? new KeyValuePair<int, byte[]>[0]);
            foreach (KeyValuePair<int, byte[]> record in records)
            {
                if (record.Key < 0 || record.Key > 0xFFFF)
                    throw new ArgumentOutOfRangeException(nameof(parameters), record.Key,
                                                          "an identifier is 0 to 0xFFFF");
                if (record.Value != null && record.Value.Length > BravikSizes.PP_AbecsGetResp_value)
                    throw new ArgumentException(string.Format(CultureInfo.InvariantCulture,
                        "the value of 0x{0:X4} is longer than {1} bytes", record.Key,
                        BravikSizes.PP_AbecsGetResp_value), nameof(parameters));
            }
            return records;
        }

        private void BuildAbecsCommand(byte[] codeText, List<KeyValuePair<int, byte[]>> records)
        {
            Check("PP_AbecsStartCmd", Invoke(s => BravikNative.BV_AbecsStartCmd(s, codeText)), false);
            foreach (KeyValuePair<int, byte[]> record in records)
            {
                byte[] value = record.Value ?? new byte[0];
                Check("PP_AbecsSetParam",
                      Invoke(s => BravikNative.BV_AbecsSetParam(s, record.Key, (uint)value.Length, value)), false);
            }
        }

        // Every record of the answer, position after position until there is none.
        private AbecsResponse ReadAbecsResponse()
        {
            var answer = new List<AbecsRecord>();
            byte[] buffer = new byte[BravikSizes.PP_AbecsLookResp_value];
            for (int position = 0; ; ++position)
            {
                int identifier = 0, length = 0;
                int result = Invoke(s => BravikNative.BV_AbecsLookResp(s, position, buffer.Length, out identifier,
                                                                       out length, buffer));
                if (result == BravikNative.PP_ERR_NOPARAM)
                    return new AbecsResponse(answer);
                Check("PP_AbecsLookResp", result, false);
                var value = new byte[length];
                Buffer.BlockCopy(buffer, 0, value, 0, length);
                answer.Add(new AbecsRecord(identifier, value));
            }
        }
    }
}
