package zelm.workbench.cli;

import java.util.ArrayList;
import java.util.List;

import picocli.AutoComplete;
import picocli.CommandLine;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.ParentCommand;

import static zelm.workbench.cli.Status.OK;

/** zelm completion: a bash completion script for the tool, made from the commands' declarations. */
@CommandLine.Command(name = "completion",
    customSynopsis = "usage: zelm completion",
    description = {
        "print a bash completion script for the commands and their options",
        "(to use it in a shell: . <(tools/zelm completion))",
    })
final class CompletionCommand extends Command {
    @Parameters(hidden = true)
    List<String> operands = new ArrayList<>();

    @ParentCommand
    Workbench tool;

    @Override
    int run() throws Usage {
        if (!operands.isEmpty()) throw new Usage("completion takes no operands");
        out.print(AutoComplete.bash("zelm", tool.line));
        return OK;
    }
}
