package zelm.workbench.sweep;

import java.io.OutputStream;
import java.util.List;
import java.util.Map;

import com.fasterxml.jackson.databind.ObjectMapper;

import zelm.workbench.trace.Limits;

/**
 * Loads and initialises what the outputs of a corpus sweep are drawn and
 * written with (the chart library, Java2D and its fonts, the PNG encoder,
 * Jackson) on a background thread of low priority while the replays run,
 * so that the sweep's end does not wait for the JDK's first use of them.
 * Nothing is written.
 */
public final class OutputWarmUp implements Runnable {
    private final Limits defaults;

    private OutputWarmUp(Limits defaults) {
        this.defaults = defaults;
    }

    /** Starts the warm-up on a daemon thread, with DEFAULTS, the library's, as the one setting drawn. */
    public static void start(Limits defaults) {
        Thread t = new Thread(new OutputWarmUp(defaults), "zelm-output-warm-up");
        t.setDaemon(true);
        t.setPriority(Thread.MIN_PRIORITY);
        t.start();
    }

    @Override
    public void run() {
        try {
            Limits l = defaults;
            Score.Setting s = Score.setting(l, List.of(Score.failed()));
            HeatMap.draw(OutputStream.nullOutputStream(), List.of(l.triggerLimit()), List.of(l.gpuHeavyLimit()), List.of(s),
                         s, l, 1);
            new ObjectMapper().writeValue(OutputStream.nullOutputStream(), Map.of("setting", s));
        } catch (Exception | LinkageError e) {
            // only a head start: the outputs are made as they would be without it
        }
    }
}
