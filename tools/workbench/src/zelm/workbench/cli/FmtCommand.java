package zelm.workbench.cli;

import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import picocli.CommandLine;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import zelm.workbench.files.AtomicWrite;
import zelm.workbench.files.BadInput;
import zelm.workbench.trace.Description;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;
import zelm.workbench.trace.Trace;
import zelm.workbench.trace.TraceReader;
import zelm.workbench.trace.TraceWriter;

import static zelm.workbench.cli.Status.OK;

/** zelm fmt: a trace rewritten in the canonical form. */
@CommandLine.Command(name = "fmt",
    customSynopsis = "usage: zelm fmt TRACE [--out FILE] [--lib PATH]",
    description = "rewrite a trace in the canonical form, its comments kept")
final class FmtCommand extends Command {
    @Parameters(paramLabel = "TRACE", hidden = true)
    List<String> operands = new ArrayList<>();

    @Option(names = "--out", paramLabel = "FILE", description = "the file to write (default: standard output)")
    String outName;

    @Mixin
    LibraryOption lib;

    @Mixin
    MaxInputOption maxInput;

    @Override
    int run() throws Exception {
        if (operands.size() != 1) throw new Usage("fmt takes one trace");
        String name = operands.get(0);
        Description d = lib.description();
        try (WorkDir work = new WorkDir()) {
            Replay r = prepare(d, name, work.dir, false, 0);  // the whole trace is checked before anything is written
            if (r.scenario) {
                throw new BadInput(name, 1, "is a scenario: fmt rewrites traces (zelm generate writes a scenario's trace)");
            }
            AtomicWrite.Body write = o -> {
                try (TraceReader tr = new TraceReader(r.trace, name, d)) {
                    TraceWriter w = new TraceWriter(o);
                    w.header(tr.header());
                    Trace.Tick t;
                    while ((t = tr.next()) != null) w.tick(t);
                    w.end(tr.trailingComments());
                } catch (BadInput e) {
                    throw new IOException(e.getMessage(), e);
                }
            };
            if (outName != null) {
                AtomicWrite.write(Path.of(outName), write);
            } else {
                OutputStream o = new BufferedOutputStream(System.out, 1 << 16);
                write.accept(o);
                o.flush();
            }
        }
        return OK;
    }
}
