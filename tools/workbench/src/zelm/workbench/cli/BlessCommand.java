package zelm.workbench.cli;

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
import zelm.workbench.report.Bless;
import zelm.workbench.report.ReplayReport;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/** zelm bless: replays an input and writes a checked copy of it whose expectations are the replay's reports. */
@CommandLine.Command(name = "bless",
    customSynopsis = "usage: zelm bless INPUT --out FILE [--tick-timeout SECONDS] [--lib PATH]",
    description = {
        "write a checked copy of a trace or scenario whose expectations are its replay's reports",
        "(zelm replay FILE --check then passes)",
    })
final class BlessCommand extends Command {
    @Parameters(paramLabel = "INPUT", hidden = true)
    List<String> operands = new ArrayList<>();

    @Option(names = "--out", paramLabel = "FILE", description = "the checked copy to write")
    String outName;

    @Mixin
    TickTimeoutOption tickTimeout;

    @Mixin
    LibraryOption lib;

    @Mixin
    MaxInputOption maxInput;

    @Override
    int run() throws Exception {
        if (operands.size() != 1) throw new Usage("bless takes one trace or scenario");
        if (outName == null) throw new Usage("bless needs --out FILE (the checked copy to write)");
        String name = operands.get(0);
        Path target = Path.of(outName).toAbsolutePath();
        if (Files.isDirectory(target)) throw new BadInput(outName, 0, "is a directory: --out names the file to write");
        if (!Files.isDirectory(target.getParent())) throw new BadInput(outName, 0, "is in no existing directory");
        String library = lib.library();
        Description d = Description.read(java.nio.file.Path.of(library));
        long deadline = tickTimeout.deadline();
        try (WorkDir work = new WorkDir()) {
            Path input = InputFile.resolve(name, work.dir);
            // Standard input, a pipe or a descriptor is read once: the replay takes the spooled copy.
            Replay r = prepare(d, InputFile.readOnce(name) ? input.toString() : name, work.dir, false, 0, true);
            r.tickDeadlineMs = deadline;
            // The input's own parameters: the copy must replay as it was blessed.
            Replay.Result res = r.run(library, r.header.param, work.dir.resolve("run"), progress ? ticksProgress(r.ticks) : null);
            endProgress();
            if (res.failure != null) {
                err.println("zelm: replay of " + r.name + " failed, nothing blessed: " + res.failure);
                for (String s : Replay.tail(res.log, 15)) err.println("  | " + s);
                return FAILED;
            }
            if (r.scenario) {
                AtomicWrite.write(target, o -> Bless.scenario(input, res.reports, o));
            } else {
                AtomicWrite.write(target, o -> {
                    try {
                        Bless.trace(d, r.trace, name, res.reports, o);
                    } catch (BadInput e) {
                        throw new java.io.IOException(e.getMessage(), e);
                    }
                });
            }
            int n = ReplayReport.countReports(res);
            out.println("blessed " + r.name + ": " + r.ticks + " ticks, " + (n == 0 ? "no report" : n + " report(s) on "
                        + res.reports.size() + " tick(s)") + " expected; wrote " + outName);
            return OK;
        }
    }
}
