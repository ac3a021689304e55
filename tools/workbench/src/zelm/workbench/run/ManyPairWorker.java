package zelm.workbench.run;

import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.LinkedBlockingQueue;

import zelm.workbench.trace.Counters;
import zelm.workbench.trace.Limits;

/**
 * A replaying JVM that replays one pair after another, as the tool sends
 * them, so that a sweep of many short replays pays the JVM's start-up and
 * warm-up once for many pairs instead of once for each.
 *
 * The library keeps its state for as long as its image is loaded, and no
 * call clears all of it. So each pair loads a copy of the library of its own,
 * at a path of its own: the dynamic loader takes a file it has not seen (by
 * device and inode) for a new image, with its own static state, and the
 * image's load-time entry binds the monitor's natives to it. The copies stay
 * until the worker ends, so that no later copy can take the inode of an
 * earlier one (the loader would hand back the earlier image); the tool
 * replaces a worker after a bounded number of pairs for that reason.
 *
 * Each new image reads ZELM_ROOT and looks for its trace marker afresh, at
 * its first need. ZELM_ROOT names the same folder for every pair, and the
 * worker lays it anew for each: it is removed after each pair and the next
 * pair's nodes, properties and marker are laid into an empty folder, as in a
 * JVM of its own.
 *
 * Standard input is both the tool's lifeline and its orders: one line per
 * pair, fields separated by tabs (TRACE, RESULT, the library's counter
 * names as one word (Counters.word), the trigger and GPU-heavy limits or
 * "-", the counter file or "-"), and "end" when there are no more.
 * Input that closes without "end" means the tool is gone: the worker halts
 * at once, mid-pair or not. After each pair the worker counts it in the
 * heartbeat, its result file closed and its output flushed.
 *
 * Usage: ManyPairWorker LIBRARY WORKDIR HEARTBEAT
 */
public final class ManyPairWorker {
    private ManyPairWorker() {}

    /** The order that ends the worker. */
    static final String END = "end";

    public static void main(String[] args) throws Exception {
        if (args.length != 3) {
            System.err.println("usage: ManyPairWorker LIBRARY WORKDIR HEARTBEAT");
            System.exit(2);
        }
        BlockingQueue<String> orders = new LinkedBlockingQueue<>();
        Thread t = new Thread(new Orders(new FileInputStream(FileDescriptor.in), orders), "zelm-orders");
        t.setDaemon(true);
        t.start();
        String rootEnv = System.getenv("ZELM_ROOT");
        if (rootEnv == null || rootEnv.isEmpty()) throw new IllegalStateException("ZELM_ROOT is not set");
        Path library = Path.of(args[0]);
        Path work = Path.of(args[1]);
        Path root = Path.of(rootEnv);
        Heartbeat heartbeat = Heartbeat.open(Path.of(args[2]));
        int hangTick = ReplayWorker.hangTick();
        int done = 0;
        String order;
        while (!(order = orders.take()).equals(END)) {
            String[] f = order.split("\t", -1);
            Counters named = Counters.ofWord(f[2]);
            Limits param = f[3].equals("-") ? null : new Limits(Integer.parseInt(f[3]), Integer.parseInt(f[4]));
            Path counters = f[5].equals("-") ? null : Path.of(f[5]);
            Path copy = work.resolve("lib-" + done + ".so");
            Files.copy(library, copy);
            WorkDir.delete(root);
            Files.createDirectories(root);
            if (System.getenv("ZELM_WORKBENCH_SELFTEST_JNI_WARNING") != null) {
                // Lets the workbench's own tests see that a JNI warning fails a pair.
                System.out.println("WARNING in native method: selftest of the JNI warning check");
            }
            new ReplayWorker(root).run(Path.of(f[0]), copy.toString(), Path.of(f[1]), heartbeat, named, param, counters,
                                     hangTick);
            WorkDir.delete(root);
            System.out.flush();
            System.err.flush();
            heartbeat.setPairs(++done);
        }
    }

    /**
     * Reads the orders, one a line, until "end"; input that closes before it
     * halts the JVM (a class, not a lambda: see ReplayWorker).
     */
    private static final class Orders implements Runnable {
        private final InputStream in;
        private final BlockingQueue<String> orders;

        Orders(InputStream in, BlockingQueue<String> orders) {
            this.in = in;
            this.orders = orders;
        }

        @Override
        public void run() {
            byte[] buf = new byte[4096];
            StringBuilder line = new StringBuilder();
            try {
                int n;
                while ((n = in.read(buf)) >= 0) {
                    for (int i = 0; i < n; i++) {
                        if (buf[i] != '\n') {
                            line.append((char) (buf[i] & 0xff));
                            continue;
                        }
                        String o = new String(line.toString().getBytes(StandardCharsets.ISO_8859_1), StandardCharsets.UTF_8);
                        line.setLength(0);
                        orders.add(o);
                        if (o.equals(END)) return;
                    }
                }
            } catch (IOException e) {
                // a broken pipe is the same news as a closed one
            }
            Runtime.getRuntime().halt(143);
        }
    }
}
