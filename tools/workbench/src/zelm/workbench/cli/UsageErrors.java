package zelm.workbench.cli;

import java.util.regex.Matcher;
import java.util.regex.Pattern;

import picocli.CommandLine;
import picocli.CommandLine.IParameterExceptionHandler;
import picocli.CommandLine.MaxValuesExceededException;
import picocli.CommandLine.MissingParameterException;
import picocli.CommandLine.Model.ArgSpec;
import picocli.CommandLine.Model.OptionSpec;
import picocli.CommandLine.OverwrittenOptionException;
import picocli.CommandLine.ParameterException;
import picocli.CommandLine.TypeConversionException;
import picocli.CommandLine.UnmatchedArgumentException;

import static zelm.workbench.cli.Status.BAD_INPUT;

/**
 * A command line that cannot be parsed, said in the tool's words rather than
 * the parser's: the message, then the usage of the command it was meant for
 * (the tool's, when no command was named), and status 2.
 */
final class UsageErrors implements IParameterExceptionHandler {
    /** How the parser names the flag that was given a value (--no-plot=1); it carries no field for it. */
    private static final Pattern FLAG_WITH_VALUE = Pattern.compile("option '([^']+)' should be specified without");

    @Override
    public int handleParseException(ParameterException e, String[] args) {
        CommandLine where = e.getCommandLine();
        Workbench.report("zelm: " + message(e, where.getParent() == null));
        Workbench.reportUsage(where);
        return BAD_INPUT;
    }

    static String message(ParameterException e, boolean top) {
        if (e instanceof UnmatchedArgumentException u && !u.getUnmatched().isEmpty()) {
            String arg = u.getUnmatched().get(0);
            if (top) return "unknown command '" + arg + "'";
            int eq = arg.indexOf('=');
            return "unknown option " + (eq < 0 ? arg : arg.substring(0, eq));
        }
        if (e instanceof MissingParameterException m && !m.getMissing().isEmpty()) {
            return name(m.getMissing().get(0)) + " needs a value";
        }
        if (e instanceof OverwrittenOptionException o) {
            return name(o.getOverwritten()) + " given twice";
        }
        if (e instanceof MaxValuesExceededException) {
            Matcher m = FLAG_WITH_VALUE.matcher(e.getMessage());
            if (m.find()) return m.group(1) + " takes no value";
        }
        if (e.getCause() instanceof TypeConversionException t && e.getArgSpec() != null) {
            return name(e.getArgSpec()) + " " + t.getMessage();
        }
        return e.getMessage();
    }

    private static String name(ArgSpec arg) {
        return arg instanceof OptionSpec o ? o.longestName() : arg.paramLabel();
    }
}
