package zelm.workbench.cli;

import java.io.BufferedOutputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;

import zelm.workbench.files.AtomicWrite;
import zelm.workbench.files.BadInput;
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
final class GenerateCommand extends Command {
    @Override
    int run(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("generate takes one scenario");
        Integer loopTo = a.integer("--loop-to");
        if (loopTo != null && loopTo < 1) throw new Usage("--loop-to must be at least 1, not " + loopTo);
        String name = a.operands.get(0);
        try (WorkDir work = new WorkDir()) {
            Path file = InputFile.resolve(name, work.dir);
            if (!LineInput.firstLine(file, name).startsWith(Scenario.MAGIC)) {
                // The same check as the parser's, with the usual reasons named (a BOM, CRLF, ...).
                ScenarioParser.parse(file, name);
            }
            SyntheticDevice device = new SyntheticDevice(ScenarioParser.parse(file, name));
            showGeneration();
            int loop = loopTo == null ? 0 : loopTo;
            if (a.has("--out")) {
                Path target = Path.of(a.get("--out")).toAbsolutePath();
                if (Files.isDirectory(target)) throw new BadInput(a.get("--out"), 0, "is a directory: --out names the trace file to write");
                if (!Files.isDirectory(target.getParent())) throw new BadInput(a.get("--out"), 0, "is in no existing directory");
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
