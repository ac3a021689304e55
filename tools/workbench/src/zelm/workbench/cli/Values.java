package zelm.workbench.cli;

import java.util.regex.Matcher;
import java.util.regex.Pattern;

import picocli.CommandLine.ITypeConverter;
import picocli.CommandLine.TypeConversionException;

/**
 * The option values that are more than text. A converter's message follows
 * the option's name ("--jobs needs a whole number, not 'x'"): see UsageErrors.
 */
final class Values {
    private Values() {}

    /** A whole number, as Integer.parseInt reads it. */
    static final class WholeNumber implements ITypeConverter<Integer> {
        @Override
        public Integer convert(String v) {
            try {
                return Integer.parseInt(v);
            } catch (NumberFormatException e) {
                throw new TypeConversionException("needs a whole number, not '" + v + "'");
            }
        }
    }

    /** Seconds above 0, at most a day, as milliseconds (at least 1). */
    static final class Seconds implements ITypeConverter<Long> {
        @Override
        public Long convert(String v) {
            try {
                double s = Double.parseDouble(v);
                if (s > 0 && s <= 86_400) return Math.max(1, Math.round(s * 1000));
            } catch (NumberFormatException e) {
                // the message below
            }
            throw new TypeConversionException("needs seconds above 0 (at most 86400), not '" + v + "'");
        }
    }

    /** A size in bytes: a whole number, with K, M or G for KiB, MiB or GiB. */
    static final class Size implements ITypeConverter<Long> {
        private static final Pattern SIZE = Pattern.compile("([0-9]{1,12})([KMG]?)");

        @Override
        public Long convert(String v) {
            Matcher m = SIZE.matcher(v);
            if (m.matches()) {
                long given = Long.parseLong(m.group(1));
                int shift = switch (m.group(2)) {
                    case "K" -> 10;
                    case "M" -> 20;
                    case "G" -> 30;
                    default -> 0;
                };
                if (given > 0 && given <= Long.MAX_VALUE >> shift) return given << shift;
            }
            throw new TypeConversionException("needs a size above 0 such as 512M or 4G, not '" + v + "'");
        }
    }
}
