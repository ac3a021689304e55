package zelm.workbench.files;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

/**
 * The bytes of one named section of a little-endian ELF file, 32- or 64-bit:
 * the file header, the section headers and the section name table are read,
 * nothing else. Every offset and size is checked against the file, so a cut
 * or damaged file is refused with a message, never read out of bounds.
 */
public final class ElfSection {
    private ElfSection() {}

    /** Sections bigger than this are refused rather than read into memory. */
    public static final int MAX_SECTION = 16 << 20;

    private static final int SHT_NOBITS = 8;
    private static final int SHN_XINDEX = 0xffff;

    /**
     * The contents of section {@code name} of {@code file}, or null when the
     * file has no such section. A file that is no little-endian ELF file, or
     * whose headers point outside it, is a {@link BadInput} naming it.
     */
    public static byte[] read(Path file, String name) throws BadInput, IOException {
        String shown = file.toString();
        try (FileChannel ch = FileChannel.open(file, StandardOpenOption.READ)) {
            long size = ch.size();
            ByteBuffer magic = bytes(ch, size, 0, (int) Math.min(4, size), shown, "the ELF magic");
            if (size < 4 || magic.get(0) != 0x7f || magic.get(1) != 'E' || magic.get(2) != 'L' || magic.get(3) != 'F') {
                throw new BadInput(shown, 0, "not an ELF file");
            }
            ByteBuffer ident = bytes(ch, size, 0, 16, shown, "the ELF identification");
            int elfClass = ident.get(4);
            if (elfClass != 1 && elfClass != 2) throw new BadInput(shown, 0, "unknown ELF class " + elfClass);
            if (ident.get(5) != 1) throw new BadInput(shown, 0, "not a little-endian ELF file");
            boolean wide = elfClass == 2;

            ByteBuffer h = bytes(ch, size, 0, wide ? 64 : 52, shown, "the ELF header");
            long shoff = wide ? h.getLong(0x28) : Integer.toUnsignedLong(h.getInt(0x20));
            int shentsize = Short.toUnsignedInt(h.getShort(wide ? 0x3a : 0x2e));
            long shnum = Short.toUnsignedInt(h.getShort(wide ? 0x3c : 0x30));
            int shstrndx = Short.toUnsignedInt(h.getShort(wide ? 0x3e : 0x32));
            if (shoff == 0) return null;  // no section headers at all
            int minEntry = wide ? 64 : 40;
            if (shentsize < minEntry) throw new BadInput(shown, 0, "ELF section header size " + shentsize + " too small");

            Header first = header(ch, size, shoff, shentsize, 0, wide, shown);
            // Past 0xff00 sections the real count and name table index live in section 0.
            if (shnum == 0) shnum = first.size;
            long strIndex = shstrndx == SHN_XINDEX ? first.link : shstrndx;
            if (shnum == 0 || shnum > (size - shoff) / shentsize) {
                throw new BadInput(shown, 0, "ELF section headers run past the end of the file");
            }
            if (strIndex >= shnum) throw new BadInput(shown, 0, "ELF section name table index " + strIndex + " out of range");

            Header strtab = header(ch, size, shoff, shentsize, strIndex, wide, shown);
            byte[] names = contents(ch, size, strtab, shown, "the section name table");
            byte[] wanted = name.getBytes(StandardCharsets.US_ASCII);
            for (long i = 0; i < shnum; i++) {
                Header s = header(ch, size, shoff, shentsize, i, wide, shown);
                if (!nameIs(names, s.name, wanted)) continue;
                if (s.type == SHT_NOBITS) throw new BadInput(shown, 0, "section " + name + " holds no bytes in the file");
                return contents(ch, size, s, shown, "section " + name);
            }
            return null;
        }
    }

    private record Header(long name, int type, long offset, long size, long link) {}

    private static Header header(FileChannel ch, long fileSize, long shoff, int entsize, long index, boolean wide,
                                 String shown) throws BadInput, IOException {
        ByteBuffer b = bytes(ch, fileSize, shoff + index * entsize, wide ? 64 : 40, shown, "ELF section header " + index);
        long name = Integer.toUnsignedLong(b.getInt(0));
        int type = b.getInt(4);
        long offset = wide ? b.getLong(0x18) : Integer.toUnsignedLong(b.getInt(0x10));
        long size = wide ? b.getLong(0x20) : Integer.toUnsignedLong(b.getInt(0x14));
        long link = Integer.toUnsignedLong(b.getInt(wide ? 0x28 : 0x18));
        return new Header(name, type, offset, size, link);
    }

    private static byte[] contents(FileChannel ch, long fileSize, Header s, String shown, String what)
            throws BadInput, IOException {
        if (s.size < 0 || s.size > MAX_SECTION) throw new BadInput(shown, 0, what + " is too big (" + s.size + " bytes)");
        ByteBuffer b = bytes(ch, fileSize, s.offset, (int) s.size, shown, what);
        byte[] out = new byte[(int) s.size];
        b.get(0, out);
        return out;
    }

    private static boolean nameIs(byte[] names, long at, byte[] wanted) {
        if (at < 0 || at + wanted.length >= names.length) return false;
        int from = (int) at;
        for (int i = 0; i < wanted.length; i++) if (names[from + i] != wanted[i]) return false;
        return names[from + wanted.length] == 0;
    }

    /** {@code length} bytes at {@code offset}, all inside the file, little-endian. */
    private static ByteBuffer bytes(FileChannel ch, long fileSize, long offset, int length, String shown, String what)
            throws BadInput, IOException {
        if (offset < 0 || length < 0 || offset > fileSize || length > fileSize - offset) {
            throw new BadInput(shown, 0, what + " runs past the end of the file (cut or damaged)");
        }
        ByteBuffer b = ByteBuffer.allocate(length).order(ByteOrder.LITTLE_ENDIAN);
        while (b.hasRemaining()) {
            if (ch.read(b, offset + b.position()) < 0) throw new BadInput(shown, 0, what + ": the file ended early");
        }
        return b;
    }
}
