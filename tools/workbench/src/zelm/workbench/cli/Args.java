package zelm.workbench.cli;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** A command's arguments after the command word: flags, valued options and the remaining operands. */
final class Args {
    final List<String> operands = new ArrayList<>();
    private final Map<String, String> values = new LinkedHashMap<>();
    /** --help was given: the command prints its usage and does nothing else. */
    boolean help;

    private final Map<String, List<String>> repeated = new LinkedHashMap<>();

    Args(List<String> args, List<String> valued, List<String> flags) throws Usage {
        this(args, valued, flags, List.of());
    }

    /** With options of REPEATABLE that may be given more than once, each value kept in order ({@link #all}). */
    Args(List<String> args, List<String> valued, List<String> flags, List<String> repeatable) throws Usage {
        boolean optionsEnd = false;
        for (int i = 0; i < args.size(); i++) {
            String a = args.get(i);
            if (optionsEnd || !a.startsWith("--") || a.length() == 2) {
                if (a.equals("--") && !optionsEnd) {
                    optionsEnd = true;  // what follows is operands, even if it starts with --
                } else {
                    operands.add(a);
                }
                continue;
            }
            // --name=value as well as --name value
            int eq = a.indexOf('=');
            String key = eq < 0 ? a : a.substring(0, eq);
            if (key.equals("--help")) {
                if (eq >= 0) throw new Usage("--help takes no value");
                help = true;
            } else if (valued.contains(key)) {
                String value;
                if (eq >= 0) {
                    value = a.substring(eq + 1);
                } else {
                    if (i + 1 >= args.size()) throw new Usage(key + " needs a value");
                    value = args.get(++i);
                }
                if (repeatable.contains(key)) {
                    repeated.computeIfAbsent(key, k -> new ArrayList<>()).add(value);
                    values.putIfAbsent(key, value);
                } else if (values.put(key, value) != null) {
                    throw new Usage(key + " given twice");
                }
            } else if (flags.contains(key)) {
                if (eq >= 0) throw new Usage(key + " takes no value");
                values.put(key, "");
            } else {
                throw new Usage("unknown option " + key);
            }
        }
    }

    /** Every value of a repeatable option, in the order given. */
    List<String> all(String key) {
        return repeated.getOrDefault(key, List.of());
    }

    boolean has(String key) {
        return values.containsKey(key);
    }

    String get(String key) {
        return values.get(key);
    }

    /** The option's whole number, or null when it is not given. */
    Integer integer(String key) throws Usage {
        String v = values.get(key);
        if (v == null) return null;
        try {
            return Integer.parseInt(v);
        } catch (NumberFormatException e) {
            throw new Usage(key + " needs a whole number, not '" + v + "'");
        }
    }

    /** The option's size in bytes (a whole number, with K, M or G for KiB, MiB or GiB), or null when it is not given. */
    Long size(String key) throws Usage {
        String v = values.get(key);
        if (v == null) return null;
        java.util.regex.Matcher m = java.util.regex.Pattern.compile("([0-9]{1,12})([KMG]?)").matcher(v);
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
        throw new Usage(key + " needs a size above 0 such as 512M or 4G, not '" + v + "'");
    }
}
