package zelm.workbench.cli;

import java.io.PrintStream;
import java.io.PrintWriter;
import java.util.concurrent.Callable;

import picocli.CommandLine;
import picocli.CommandLine.Model.UsageMessageSpec;
import picocli.CommandLine.Option;
import zelm.workbench.run.MutableStream;
import zelm.workbench.run.Shutdown;

import static zelm.workbench.cli.Status.BAD_INPUT;

/**
 * The workbench's command line: its commands, each of which declares its own
 * options, and the entry point that hands the arguments to the one named.
 * tools/zelm is its launcher.
 */
@CommandLine.Command(name = "zelm",
    versionProvider = Version.class,
    customSynopsis = "usage: zelm COMMAND ...        (zelm help COMMAND, or zelm COMMAND --help, for one command)",
    subcommands = {
        ReplayCommand.class, CaptureCommand.class, CheckCommand.class, SweepCommand.class, BlessCommand.class, DiffCommand.class,
        GenerateCommand.class, BenchCommand.class, LayCommand.class, FmtCommand.class, ValidateCommand.class,
        SweepTaskCommand.class, CompletionCommand.class, HelpCommand.class,
    },
    footer = {
        "options are given as --name VALUE or --name=VALUE; zelm help COMMAND says what each one does",
        "INPUT is a trace (first line 'zelm-trace 1', also gzip-compressed) or a scenario ('zelm-scenario 1');",
        "'-' reads it from standard input (/dev/stdin and /dev/fd/N are read by the tool, as '-').",
        "exit status: 0 ok; 1 a check or a run failed; 2 bad input or usage; 130 interrupted",
    })
public final class Workbench implements Callable<Integer> {
    @Option(names = {"--help", "-h"}, usageHelp = true, arity = "0", description = "this text")
    boolean help;

    /** The tool's whole command line, for the commands that show it (help, completion). */
    CommandLine line;

    @Option(names = "--version", versionHelp = true, arity = "0", description = "the tool's version")
    boolean version;

    /** Options alone, no command: the usage, as for no arguments at all. */
    @Override
    public Integer call() {
        reportUsage(commandLine());
        return BAD_INPUT;
    }

    public static void main(String[] args) {
        PrintStream rawErr = System.err;
        MutableStream out = new MutableStream(new java.io.FileOutputStream(java.io.FileDescriptor.out));
        MutableStream err = new MutableStream(new java.io.FileOutputStream(java.io.FileDescriptor.err));
        System.setOut(stream(new java.io.BufferedOutputStream(out, 1 << 13), "sun.stdout.encoding"));
        System.setErr(stream(err, "sun.stderr.encoding"));
        Shutdown.streams(out, err, rawErr);
        int status;
        try {
            CommandLine cl = commandLine();
            if (args.length == 0) {
                reportUsage(cl);
                status = BAD_INPUT;
            } else {
                status = cl.execute(args);
            }
        } catch (Error e) {
            // The JVM ends with it as with an exit of the tool's own, not a signal.
            Shutdown.exiting();
            throw e;
        }
        System.out.flush();
        Shutdown.exiting();
        System.exit(status);
    }

    /** The command line with every command, its help in the tool's layout and its errors in the tool's words. */
    static CommandLine commandLine() {
        Workbench tool = new Workbench();
        CommandLine cl = new CommandLine(tool);
        tool.line = cl;
        cl.setExpandAtFiles(false);  // an operand "@name" is a file's name, not a file of arguments
        cl.setColorScheme(CommandLine.Help.defaultColorScheme(CommandLine.Help.Ansi.OFF));
        cl.setUsageHelpWidth(120);
        layout(cl);
        cl.setOut(new PrintWriter(System.out, true));
        cl.setErr(new PrintWriter(System.err, true));
        cl.setParameterExceptionHandler(new UsageErrors());
        cl.setExecutionExceptionHandler(new Failures());
        return cl;
    }

    private static void layout(CommandLine cl) {
        UsageMessageSpec u = cl.getCommandSpec().usageMessage();
        u.synopsisHeading("");
        u.commandListHeading("commands:%n");
        u.optionListHeading("options:%n");
        u.sortOptions(false);
        for (CommandLine sub : cl.getSubcommands().values()) layout(sub);
    }

    /** A standard stream in the encoding the JVM chose for it (the terminal's, where it has one). */
    private static PrintStream stream(java.io.OutputStream o, String encodingProperty) {
        String enc = System.getProperty(encodingProperty);
        if (enc != null) {
            try {
                return new PrintStream(o, true, enc);
            } catch (java.io.UnsupportedEncodingException e) {
                // the default below
            }
        }
        return new PrintStream(o, true);
    }

    /** What the tool prints for a failure, unless it is ending (a signal): then its runs fail for that alone. */
    static void report(String message) {
        if (!Shutdown.ending()) System.err.println(message);
    }

    /** The usage of a command (the tool's, for the top), after a usage error, on standard error. */
    static void reportUsage(CommandLine command) {
        if (!Shutdown.ending()) System.err.print(command.getUsageMessage());
    }
}
