package zelm.workbench.cli;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Future;

import picocli.CommandLine;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Parameters;
import zelm.workbench.files.BadInput;
import zelm.workbench.trace.Description;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;

import static zelm.workbench.cli.Status.BAD_INPUT;
import static zelm.workbench.cli.Status.OK;

/** zelm validate: inputs checked without replaying. */
@CommandLine.Command(name = "validate",
    customSynopsis = "usage: zelm validate INPUT... [--lib PATH]",
    description = "check traces and scenarios without replaying, then 'N passed, M failed'")
final class ValidateCommand extends Command {
    @Parameters(paramLabel = "INPUT", hidden = true)
    List<String> operands = new ArrayList<>();

    @Mixin
    LibraryOption lib;

    @Mixin
    MaxInputOption maxInput;

    @Override
    int run() throws Exception {
        if (operands.isEmpty()) throw new Usage("validate takes one or more traces or scenarios");
        Description d = lib.description();
        List<Future<Outcome>> results = new ArrayList<>();
        for (String name : operands) {
            Outcome o;
            try (WorkDir work = new WorkDir()) {
                Replay r = Replay.prepare(d, name, work.dir, false, 0);
                List<String> e = new ArrayList<>();
                for (String w : r.warnings) e.add("zelm: warning: " + w);
                o = new Outcome(OK, List.of("ok " + name + ": " + r.header.platform.describe() + ", " + r.ticks + " ticks"
                                            + (r.header.checked ? ", checked" : "")), e);
            } catch (BadInput bad) {
                o = new Outcome(BAD_INPUT, List.of(), List.of("zelm: " + bad.getMessage()));
            }
            results.add(java.util.concurrent.CompletableFuture.completedFuture(o));
        }
        return finish(results);
    }
}
