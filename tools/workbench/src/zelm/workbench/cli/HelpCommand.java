package zelm.workbench.cli;

import java.util.ArrayList;
import java.util.List;

import picocli.CommandLine;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.ParentCommand;

import static zelm.workbench.cli.Status.OK;

/** zelm help [COMMAND]: the tool's help, or a command's, as its --help shows it. */
@CommandLine.Command(name = "help",
    customSynopsis = "usage: zelm help [COMMAND]",
    description = "this text, or a command's")
final class HelpCommand extends Command {
    @Parameters(paramLabel = "COMMAND", hidden = true)
    List<String> operands = new ArrayList<>();

    @ParentCommand
    Workbench tool;

    @Override
    int run() throws Exception {
        CommandLine root = tool.line;
        if (operands.isEmpty()) {
            out.print(root.getUsageMessage());
            return OK;
        }
        CommandLine command = root.getSubcommands().get(operands.get(0));
        // Its usage is the tool's, not this command's: what was asked for is not a command.
        if (operands.size() > 1 || command == null) throw new NoCommand(String.join(" ", operands));
        out.print(command.getUsageMessage());
        return OK;
    }

    /** help NAME where NAME is no command: a usage error of the tool as a whole. */
    static final class NoCommand extends Exception {
        private static final long serialVersionUID = 1L;

        NoCommand(String name) {
            super("no command '" + name + "'");
        }
    }
}
