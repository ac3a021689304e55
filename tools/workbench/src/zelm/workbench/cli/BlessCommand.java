package zelm.workbench.cli;

import java.nio.file.Files;
import java.nio.file.Path;

import zelm.workbench.files.AtomicWrite;
import zelm.workbench.files.BadInput;
import zelm.workbench.files.InputFile;
import zelm.workbench.report.Bless;
import zelm.workbench.report.ReplayReport;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/** zelm bless: replays an input and writes a checked copy of it whose expectations are the replay's reports. */
final class BlessCommand extends Command {
    @Override
    int run(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("bless takes one trace or scenario");
        if (!a.has("--out")) throw new Usage("bless needs --out FILE (the checked copy to write)");
        String name = a.operands.get(0);
        Path target = Path.of(a.get("--out")).toAbsolutePath();
        if (Files.isDirectory(target)) throw new BadInput(a.get("--out"), 0, "is a directory: --out names the file to write");
        if (!Files.isDirectory(target.getParent())) throw new BadInput(a.get("--out"), 0, "is in no existing directory");
        String library = library(a);
        long deadline = tickDeadline(a);
        try (WorkDir work = new WorkDir()) {
            Path input = InputFile.resolve(name, work.dir);
            // Standard input, a pipe or a descriptor is read once: the replay takes the spooled copy.
            Replay r = prepare(InputFile.readOnce(name) ? input.toString() : name, work.dir, false, 0, true);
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
                        Bless.trace(r.trace, name, res.reports, o);
                    } catch (BadInput e) {
                        throw new java.io.IOException(e.getMessage(), e);
                    }
                });
            }
            int n = ReplayReport.countReports(res);
            out.println("blessed " + r.name + ": " + r.ticks + " ticks, " + (n == 0 ? "no report" : n + " report(s) on "
                        + res.reports.size() + " tick(s)") + " expected; wrote " + a.get("--out"));
            return OK;
        }
    }
}
