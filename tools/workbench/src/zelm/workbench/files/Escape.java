package zelm.workbench.files;

import java.io.ByteArrayOutputStream;

/** The trace's escaped text: printable ASCII as itself, "\\" and "\xHH" for everything else. */
public final class Escape {
    private Escape() {}

    private static final byte[] HEX = "0123456789abcdef".getBytes(java.nio.charset.StandardCharsets.US_ASCII);

    /**
     * Decodes line[from, to) into out. Returns null on success, else a message
     * naming what is wrong (the caller adds file and line).
     */
    public static String decode(byte[] line, int from, int to, ByteArrayOutputStream out) {
        for (int i = from; i < to; i++) {
            int b = line[i] & 0xff;
            if (b != '\\') {
                out.write(b);
                continue;
            }
            if (i + 1 < to && line[i + 1] == '\\') {
                out.write('\\');
                i++;
            } else if (i + 3 < to && line[i + 1] == 'x'
                       && hex(line[i + 2]) >= 0 && hex(line[i + 3]) >= 0) {
                out.write(hex(line[i + 2]) << 4 | hex(line[i + 3]));
                i += 3;
            } else {
                return "bad escape at column " + (i + 1) + ": write \\\\ for a backslash or \\xHH for a byte";
            }
        }
        return null;
    }

    private static int hex(byte c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    /** Appends the escaped form of data[from, to) to out, a trailing space written as \x20. */
    static void encode(byte[] data, int from, int to, ByteArrayOutputStream out) {
        for (int i = from; i < to; i++) {
            int b = data[i] & 0xff;
            if (b == '\\') {
                out.write('\\');
                out.write('\\');
            } else if (b >= 0x20 && b <= 0x7e && !(b == ' ' && i == to - 1)) {
                out.write(b);
            } else {
                out.write('\\');
                out.write('x');
                out.write(HEX[b >> 4]);
                out.write(HEX[b & 15]);
            }
        }
    }

    /** Writes a node body in the canonical form: "|" lines, then ":" for a last line without newline. */
    public static void encodeBody(byte[] content, ByteArrayOutputStream out) {
        int start = 0;
        for (int i = 0; i < content.length; i++) {
            if (content[i] == '\n') {
                out.write('|');
                encode(content, start, i, out);
                out.write('\n');
                start = i + 1;
            }
        }
        if (start < content.length) {
            out.write(':');
            encode(content, start, content.length, out);
            out.write('\n');
        }
    }

    public static String encodeText(String s) {
        byte[] b = s.getBytes(java.nio.charset.StandardCharsets.ISO_8859_1);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        encode(b, 0, b.length, out);
        return out.toString(java.nio.charset.StandardCharsets.ISO_8859_1);
    }
}
