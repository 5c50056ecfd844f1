// liblogger2csv from C# through P/Invoke: lists the recordings of the
// logger.bin given, then prints each one's rows as logger.csv has them
// (elapsed seconds, sample), exactly as docs/example.c prints them.
//
//   Windows (.NET Framework's csc, or a .NET SDK project with this file):
//     csc example.cs            then   example.exe logger.bin
//     with liblogger2csv-0.dll beside example.exe
//   Linux (mono):
//     mcs example.cs            then   mono example.exe logger.bin
//     with an example.exe.config beside it naming the library's file there:
//       <configuration>
//         <dllmap dll="liblogger2csv-0.dll" target="liblogger2csv.so.0"/>
//       </configuration>
//
// What a caller of another language needs (logger2csv.h says it too): the
// calling convention is cdecl, size_t is pointer-sized (UIntPtr), paths are
// zero-ended UTF-8 bytes (not the default string marshalling of .NET on
// Windows, which is ANSI), texts the library returns are its own (read them,
// never free them), and struct logger2csv_recording is 104 bytes with no
// padding, the same with Pack = 1 as aligned.
//
// Exit status 0, or 1 with a message on standard error.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

[StructLayout(LayoutKind.Sequential, Pack = 1, Size = 104)]
struct Recording {
  public ulong Block;
  public long StartTime;
  public long StopTime;
  public double Duration;
  public double Interval;
  public double ClockSpan;
  public ushort Count;
  public ushort Samples;
  public byte MultiDay;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 14)]
  public byte[] Header;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 18)]
  public byte[] StartText;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 18)]
  public byte[] StopText;
  public byte Reserved;
}

static class Logger2csv {
  const string Library = "liblogger2csv-0.dll";
  public const int Ok = 0;
  public const int ElapsedTextSize = 16;

  [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
  public static extern int logger2csv_list_file(byte[] path, [Out] Recording[] recordings, UIntPtr capacity,
                                                out UIntPtr found);

  [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
  public static extern int logger2csv_rows_file(byte[] path, [In] Recording[] recordings, UIntPtr n,
                                                [Out] double[] elapsed, [Out] sbyte[] values, long[] times,
                                                int[] numbers, out UIntPtr rows);

  [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
  public static extern UIntPtr logger2csv_format_elapsed(double value, [Out] byte[] text, UIntPtr capacity);

  [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
  static extern IntPtr logger2csv_error_text(int result);

  public static string ErrorText(int result) {
    return Marshal.PtrToStringAnsi(logger2csv_error_text(result));  // ASCII, the library's own
  }

  // A path as the library takes it: UTF-8 with a zero byte.
  public static byte[] Path(string path) {
    return Encoding.UTF8.GetBytes(path + "\0");
  }

  // The bytes of a zero-ended text field.
  public static byte[] Text(byte[] field) {
    int length = Array.IndexOf(field, (byte)0);
    byte[] text = new byte[length < 0 ? field.Length : length];
    Array.Copy(field, text, text.Length);
    return text;
  }
}

static class Example {
  static int Fail(string message) {
    Console.Error.Write(message + Environment.NewLine);
    return 1;
  }

  static int Main(string[] args) {
    if (args.Length != 1) return Fail("usage: example LOGGER_BIN");
    string path = args[0];
    byte[] utf8 = Logger2csv.Path(path);

    // Counted first, then listed into an array of that size.
    UIntPtr found;
    int result = Logger2csv.logger2csv_list_file(utf8, null, UIntPtr.Zero, out found);
    if (result != Logger2csv.Ok) return Fail(path + ": " + Logger2csv.ErrorText(result));
    var recordings = new Recording[(int)found.ToUInt64()];
    UIntPtr listed;
    result = Logger2csv.logger2csv_list_file(utf8, recordings, found, out listed);
    if (result != Logger2csv.Ok) return Fail(path + ": " + Logger2csv.ErrorText(result));
    int count = (int)Math.Min(listed.ToUInt64(), found.ToUInt64());  // the file grew in between: its first `found`

    // Every recording's rows, one after the other.
    int total = 0;
    for (int k = 0; k < count; ++k) total += recordings[k].Samples;
    var elapsed = new double[total];
    var values = new sbyte[total];
    UIntPtr rows;
    result = Logger2csv.logger2csv_rows_file(utf8, recordings, (UIntPtr)count, elapsed, values, null, null, out rows);
    if (result != Logger2csv.Ok) return Fail(path + ": " + Logger2csv.ErrorText(result));

    // Bytes as the C example writes them: the header's as stored, the line
    // ends the system's (a C text stream's on Windows too).
    var output = new BufferedStream(Console.OpenStandardOutput());
    Action<string> write = text => {
      byte[] bytes = Encoding.ASCII.GetBytes(text);
      output.Write(bytes, 0, bytes.Length);
    };
    write(count + " recordings" + Environment.NewLine);
    var elapsedText = new byte[Logger2csv.ElapsedTextSize];
    int row = 0;
    for (int k = 0; k < count; ++k) {
      Recording r = recordings[k];
      byte[] header = Logger2csv.Text(r.Header);
      output.Write(header, 0, header.Length);
      write(", block " + r.Block + ": " + Encoding.ASCII.GetString(Logger2csv.Text(r.StartText)) + " to " +
            Encoding.ASCII.GetString(Logger2csv.Text(r.StopText)) + ", " + r.Samples + " samples" +
            Environment.NewLine);
      for (int s = 0; s < r.Samples; ++s, ++row) {
        int length = (int)Logger2csv.logger2csv_format_elapsed(elapsed[row], elapsedText,
                                                               (UIntPtr)elapsedText.Length).ToUInt64();
        output.Write(elapsedText, 0, length);
        write("," + values[row] + Environment.NewLine);
      }
    }
    try {
      output.Flush();
    } catch (IOException) {
      return Fail("cannot write standard output");
    }
    return 0;
  }
}
