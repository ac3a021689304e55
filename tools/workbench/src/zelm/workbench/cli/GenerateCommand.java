package zelm.workbench.cli;

import java.io.BufferedOutputStream;
import java.io.OutputStream;
import java.nio.file.Files;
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
import zelm.workbench.files.InputFile;
import zelm.workbench.files.LineInput;
import zelm.workbench.files.Space;
import zelm.workbench.run.WorkDir;
import zelm.workbench.trace.Scenario;
import zelm.workbench.trace.ScenarioParser;
import zelm.workbench.trace.SyntheticDevice;
import zelm.workbench.trace.TraceWriter;

import static zelm.workbench.cli.Status.OK;

/** zelm generate: a scenario's trace. */
@CommandLine.Command(name = "generate",
    customSynopsis = "usage: zelm generate SCENARIO [--out FILE] [--loop-to TICKS] [--lib PATH]",
    description = "write the scenario's trace (to standard output without --out)")
final class GenerateCommand extends Command {
    @Parameters(paramLabel = "SCENARIO", hidden = true)
    List<String> operands = new ArrayList<>();

    @Option(names = "--out", paramLabel = "FILE", description = "the trace file to write (default: standard output)")
    String outName;

    @Option(names = "--loop-to", paramLabel = "TICKS", converter = Values.WholeNumber.class,
            description = "repeat the scenario's ticks until there are this many")
    Integer loopTo;

    @Mixin
    LibraryOption lib;

    @Mixin
    MaxInputOption maxInput;

    @Override
    int run() throws Exception {
        if (operands.size() != 1) throw new Usage("generate takes one scenario");
        if (loopTo != null && loopTo < 1) throw new Usage("--loop-to must be at least 1, not " + loopTo);
        String name = operands.get(0);
        Description d = lib.description();
        try (WorkDir work = new WorkDir()) {
            Path file = InputFile.resolve(name, work.dir);
            if (!LineInput.firstLine(file, name).startsWith(Scenario.MAGIC)) {
                // The same check as the parser's, with the usual reasons named (a BOM, CRLF, ...).
                ScenarioParser.parse(file, name, d);
            }
            SyntheticDevice device = new SyntheticDevice(ScenarioParser.parse(file, name, d));
            showGeneration();
            int loop = loopTo == null ? 0 : loopTo;
            if (outName != null) {
                Path target = Path.of(outName).toAbsolutePath();
                if (Files.isDirectory(target)) throw new BadInput(outName, 0, "is a directory: --out names the trace file to write");
                if (!Files.isDirectory(target.getParent())) throw new BadInput(outName, 0, "is in no existing directory");
                Space.ensure(target.getParent(), target.getParent(), device.estimateBytes(loop), name,
                             "its trace of " + device.ticks(loop) + " ticks", "write it elsewhere, or make it shorter");
                AtomicWrite.write(target, o -> device.generate(new TraceWriter(o), loop));
            } else {
                OutputStream o = new BufferedOutputStream(System.out, 1 << 16);
                device.generate(new TraceWriter(o), loop);
                o.flush();
            }
        }
        return OK;
    }
}
