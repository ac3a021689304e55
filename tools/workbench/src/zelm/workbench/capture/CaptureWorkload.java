package zelm.workbench.capture;

import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;

import zelm.workbench.files.BadInput;
import zelm.workbench.files.InputFile;
import zelm.workbench.files.LineInput;
import zelm.workbench.trace.CapturedDevice;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.Labels;
import zelm.workbench.trace.Platform;
import zelm.workbench.trace.TraceWriter;

/**
 * A capture as a workload of a corpus sweep: its labels from the file beside
 * it (NAME.labels), its captured inputs laid out as a trace that every pair
 * of the sweep re-decides through the library with its own setting.
 */
public final class CaptureWorkload {
    private CaptureWorkload() {}

    /** The suffix of the file beside a capture that holds its labels. */
    public static final String LABELS = ".labels";

    /** Whether NAME is a capture rather than a trace or scenario (told by its first line). */
    public static boolean is(String name, Path work) throws BadInput, IOException {
        if (name.equals("-") || InputFile.readOnce(name)) return false;
        Path file = InputFile.resolve(name, work);
        String first = LineInput.firstLine(file, name);
        return !first.startsWith("zelm-") && (KernelText.looksLike(first) || TraceEventJson.looksLike(first));
    }

    /** Reads the capture NAME and writes it as a trace, with its labels, into {@code dir}; returns the trace. */
    public static Path trace(Description d, String name, Path dir) throws BadInput, IOException {
        Capture c = CaptureReader.read(name, dir, null, d);
        Platform p = CapturePlatform.of(c, null, d);
        Labels labels = CapturedDevice.labels(Path.of(name + LABELS), name + LABELS);
        if (labels.isEmpty()) {
            throw new BadInput(name, 0, "has no labels: a capture in a corpus takes them from " + name + LABELS
                               + " (label lines as in a trace: label heavy [from=S], label not-heavy, label gpu-heavy [from=S], "
                               + "label not-gpu-heavy)");
        }
        Path trace = dir.resolve("captured.trace");
        try (OutputStream out = new BufferedOutputStream(Files.newOutputStream(trace), 1 << 16)) {
            CapturedDevice.write(c.counters, c.timesMs(), p, "captured " + c.name + " (pid " + c.pid + ")", c.intervalMs(),
                                 labels, c.name, c::line, new TraceWriter(out));
        }
        return trace;
    }
}
