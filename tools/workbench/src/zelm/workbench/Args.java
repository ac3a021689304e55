package zelm.workbench;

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

    Args(List<String> args, List<String> valued, List<String> flags) throws Usage {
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
                if (values.put(key, value) != null) throw new Usage(key + " given twice");
            } else if (flags.contains(key)) {
                if (eq >= 0) throw new Usage(key + " takes no value");
                values.put(key, "");
            } else {
                throw new Usage("unknown option " + key);
            }
        }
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
}
