package zelm.workbench;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** A command's arguments after the command word: flags, valued options and the remaining operands. */
final class Args {
    final List<String> operands = new ArrayList<>();
    private final Map<String, String> values = new LinkedHashMap<>();

    Args(List<String> args, List<String> valued, List<String> flags) throws Usage {
        for (int i = 0; i < args.size(); i++) {
            String a = args.get(i);
            if (a.startsWith("--") && a.length() > 2) {
                if (valued.contains(a)) {
                    if (i + 1 >= args.size()) throw new Usage(a + " needs a value");
                    if (values.put(a, args.get(++i)) != null) throw new Usage(a + " given twice");
                } else if (flags.contains(a)) {
                    values.put(a, "");
                } else {
                    throw new Usage("unknown option " + a);
                }
            } else {
                operands.add(a);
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
