package zelm.workbench.run;

import java.io.IOException;
import java.io.OutputStream;

/**
 * The tool's standard output or error, which can be silenced at once: once the
 * tool is ending by a signal, its commands may still be printing what the end
 * of their killed replays looks like (failures), which is not what happened.
 */
public final class MutableStream extends OutputStream {
    private final OutputStream out;
    private volatile boolean silent;

    public MutableStream(OutputStream out) {
        this.out = out;
    }

    void silence() {
        silent = true;
    }

    @Override
    public synchronized void write(int b) throws IOException {
        if (!silent) out.write(b);
    }

    @Override
    public synchronized void write(byte[] b, int off, int len) throws IOException {
        if (!silent) out.write(b, off, len);
    }

    @Override
    public synchronized void flush() throws IOException {
        out.flush();
    }
}
