package zelm.workbench.cli;

import java.io.IOException;
import java.io.UncheckedIOException;

import picocli.CommandLine;
import picocli.CommandLine.IExecutionExceptionHandler;
import picocli.CommandLine.ParseResult;
import zelm.workbench.files.BadInput;
import zelm.workbench.files.Reason;

import static zelm.workbench.cli.Status.BAD_INPUT;
import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.INTERRUPTED;

/** What a command that ended by an exception says, and the status the tool then ends with. */
final class Failures implements IExecutionExceptionHandler {
    @Override
    public int handleExecutionException(Exception e, CommandLine where, ParseResult parsed) {
        if (e instanceof BadInput) {
            Workbench.report("zelm: " + e.getMessage());
            return BAD_INPUT;
        }
        if (e instanceof Usage) {
            Workbench.report("zelm: " + e.getMessage());
            Workbench.reportUsage(where);
            return BAD_INPUT;
        }
        if (e instanceof HelpCommand.NoCommand) {
            Workbench.report("zelm: " + e.getMessage());
            Workbench.reportUsage(where.getParent() != null ? where.getParent() : where);
            return BAD_INPUT;
        }
        if (e instanceof InterruptedException) return INTERRUPTED;
        if (e instanceof IOException io) {
            Workbench.report("zelm: " + Reason.withFile(io));
            return FAILED;
        }
        if (e instanceof UncheckedIOException u) {
            Workbench.report("zelm: " + Reason.withFile(u.getCause()));
            return FAILED;
        }
        // A fault of the tool's own: said in its words, without the class that carried it.
        String m = e.getMessage();
        Workbench.report("zelm: the tool failed (a fault of its own: please report it): " + (m != null ? m : "no detail"));
        return FAILED;
    }
}
