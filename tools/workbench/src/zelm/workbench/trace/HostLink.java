package zelm.workbench.trace;

import java.io.IOException;
import java.nio.file.Path;

/**
 * The one kind of link a trace may lay into a fixture root: a node of the
 * replaying host standing for the same node of the device (link /proc/stat
 * /proc/stat, to replay against the host's own counters). Anything else would
 * let a trace that someone sent make the replay read a file of this machine
 * (/proc/self/root/etc/shadow), block on one (a FIFO, /dev/zero) or read
 * without end (/proc/self/pagemap), so the target is judged by where it
 * leads, not by its text.
 */
public final class HostLink {
    private HostLink() {}

    /** Null when TARGET may stand for NODE, else why not (for a message naming the file and line). */
    static String check(String node, String target) {
        if (target.equals(node)) return null;
        Path resolved = resolve(target);
        Path own = resolve(node);
        if (resolved != null && resolved.equals(own)) return null;
        return "a link may name only the same node on the host (link " + node + " " + node + "): " + target
               + (resolved == null ? " does not lead to it" : " leads to " + resolved + ", not to " + node);
    }

    /** What a link to TARGET is laid as: the host path it resolves to, or TARGET itself where it does not exist. */
    public static String layTarget(String target) {
        Path p = resolve(target);
        return p == null ? target : p.toString();
    }

    private static Path resolve(String path) {
        if (!path.startsWith("/")) return null;
        try {
            return Path.of(path).toRealPath();
        } catch (IOException | RuntimeException e) {
            return null;
        }
    }
}
