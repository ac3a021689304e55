package zelm.workbench.cli;

import java.io.IOException;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import zelm.workbench.files.BadInput;
import zelm.workbench.files.InputFile;
import zelm.workbench.files.Reason;
import zelm.workbench.run.MutableStream;
import zelm.workbench.run.Shutdown;

import static zelm.workbench.cli.Status.BAD_INPUT;
import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.INTERRUPTED;
import static zelm.workbench.cli.Status.OK;

/** The workbench's command line and its commands; tools/zelm is its launcher. */
public final class Workbench {
    private static final Map<String, String> HELP = new LinkedHashMap<>();
    static {
        HELP.put("replay", String.join("\n",
            "usage: zelm replay INPUT --out DIR [--trigger-limit N] [--gpu-heavy-limit N] [--check] [--no-plot]",
            "                   [--from TICK] [--to TICK] [--tick-timeout SECONDS] [--lib PATH] [--max-input SIZE]",
            "  replay a trace or scenario through the library; writes DIR/ticks.csv, timeline.png and .svg",
            "  (of ticks --from to --to), trace.json, summary.txt and replay.log, as one set",
            "  (a failed run leaves its summary and log only)"));
        HELP.put("check", String.join("\n",
            "usage: zelm check INPUT... [--jobs N] [--tick-timeout SECONDS] [--lib PATH]",
            "  replay each in check mode, in parallel; a diff for each mismatch, then 'N passed, M failed'"));
        HELP.put("sweep", String.join("\n",
            "usage: zelm sweep INPUT --trigger-limit LIST --gpu-heavy-limit LIST [--jobs N] [--out DIR]",
            "                  [--tick-timeout SECONDS] [--lib PATH]",
            "  one replay per setting, in parallel; LIST is e.g. 2,3,4 or 1-6 (repeats dropped)",
            "       zelm sweep INPUT... | FOLDER --trigger-limit LIST --gpu-heavy-limit LIST [--jobs N] [--out DIR] ...",
            "  a corpus of labelled traces and scenarios: one replay per (input, setting), each setting",
            "  scored against the labels; DIR gets scores.csv, pairs.csv, scores.json and heatmap.png"));
        HELP.put("bless", String.join("\n",
            "usage: zelm bless INPUT --out FILE [--tick-timeout SECONDS] [--lib PATH]",
            "  replay a trace or scenario and write a checked copy of it whose expectations are the",
            "  replay's reports (zelm replay FILE --check then passes)"));
        HELP.put("diff", String.join("\n",
            "usage: zelm diff INPUT [--lib A [--lib B]] [--trigger-limit T [--trigger-limit T2]]",
            "                 [--gpu-heavy-limit G [--gpu-heavy-limit G2]] [--tick-timeout SECONDS]",
            "  replay twice (an option given once holds for both sides, given twice: A then B) and print",
            "  the ticks whose reports differ, with the trace counters that differ on them; status 1 if any"));
        HELP.put("generate", String.join("\n",
            "usage: zelm generate SCENARIO [--out FILE] [--loop-to TICKS]",
            "  write the scenario's trace (to standard output without --out)"));
        HELP.put("bench", String.join("\n",
            "usage: zelm bench [SCENARIO] [--ticks N] [--runs N] [--tick-timeout SECONDS] [--lib PATH]",
            "  replay throughput on a long trace (default: scenarios/heavy-game.scn looped to 36000 ticks)"));
        HELP.put("lay", String.join("\n",
            "usage: zelm lay INPUT TICK DIR",
            "  write the fixture root of one tick into DIR, a new or empty directory"));
        HELP.put("fmt", String.join("\n",
            "usage: zelm fmt TRACE [--out FILE]",
            "  rewrite a trace in the canonical form, its comments kept"));
        HELP.put("validate", String.join("\n",
            "usage: zelm validate INPUT...",
            "  check traces and scenarios without replaying, then 'N passed, M failed'"));
        HELP.put("help", String.join("\n",
            "usage: zelm help [COMMAND]",
            "  this text, or a command's"));
    }

    private static final String USAGE = String.join("\n",
        "usage: zelm COMMAND ...        (zelm help COMMAND, or zelm COMMAND --help, for one command)",
        "  replay INPUT --out DIR [--trigger-limit N] [--gpu-heavy-limit N] [--check] [--no-plot]",
        "        replay a trace or scenario through the library; writes DIR/ticks.csv, timeline.png and .svg,",
        "        trace.json, summary.txt and replay.log",
        "  check INPUT... [--jobs N]       replay each in check mode; fails with a diff on a mismatch",
        "  sweep INPUT --trigger-limit LIST --gpu-heavy-limit LIST [--jobs N] [--out DIR]",
        "        one replay per setting, in parallel; LIST is e.g. 2,3,4 or 1-6; several inputs or a folder:",
        "        a corpus sweep, each setting scored against the inputs' labels (table, JSON, heat map)",
        "  bless INPUT --out FILE         write a checked copy whose expectations are the replay's reports",
        "  diff INPUT [--lib A --lib B] [--trigger-limit T --trigger-limit T2] ...",
        "        two replays of one trace: the ticks whose reports differ, with their counters",
        "  generate SCENARIO [--out FILE] [--loop-to TICKS]   write the scenario's trace",
        "  bench [SCENARIO] [--ticks N] [--runs N]            replay throughput on a long trace",
        "  lay INPUT TICK DIR             write the fixture root of one tick into DIR (new or empty)",
        "  fmt TRACE [--out FILE]         rewrite a trace in the canonical form",
        "  validate INPUT...              check traces and scenarios without replaying",
        "  help [COMMAND], --help, --version",
        "common options: --lib PATH (the library; default $ZELM_LIB, else the build's),",
        "  --tick-timeout SECONDS (how long one tick may take; default 10), --name=VALUE as well as --name VALUE,",
        "  --max-input SIZE (the most a gzip or piped input may take in the work directory, uncompressed:",
        "  e.g. 512M, 4G; default 2G)",
        "INPUT is a trace (first line 'zelm-trace 1', also gzip-compressed) or a scenario ('zelm-scenario 1');",
        "'-' reads it from standard input (/dev/stdin and /dev/fd/N are read by the tool, as '-').",
        "exit status: 0 ok; 1 a check or a run failed; 2 bad input or usage; 130 interrupted");

    private final PrintStream out = System.out;
    private final PrintStream err = System.err;
    private String usageFor = null;  // the command whose usage a usage error shows

    public static void main(String[] args) {
        PrintStream rawErr = System.err;
        MutableStream out = new MutableStream(new java.io.FileOutputStream(java.io.FileDescriptor.out));
        MutableStream err = new MutableStream(new java.io.FileOutputStream(java.io.FileDescriptor.err));
        System.setOut(stream(new java.io.BufferedOutputStream(out, 1 << 13), "sun.stdout.encoding"));
        System.setErr(stream(err, "sun.stderr.encoding"));
        Shutdown.streams(out, err, rawErr);
        Workbench w = new Workbench();
        int status;
        try {
            status = w.dispatch(new ArrayList<>(List.of(args)));
        } catch (Error e) {
            // The JVM ends with it as with an exit of the tool's own, not a signal.
            Shutdown.exiting();
            throw e;
        } catch (BadInput e) {
            report("zelm: " + e.getMessage());
            status = BAD_INPUT;
        } catch (Usage e) {
            report("zelm: " + e.getMessage());
            report(w.usageFor != null ? HELP.get(w.usageFor) : USAGE);
            status = BAD_INPUT;
        } catch (InterruptedException e) {
            status = INTERRUPTED;
        } catch (IOException e) {
            report("zelm: " + Reason.withFile(e));
            status = FAILED;
        } catch (UncheckedIOException e) {
            report("zelm: " + Reason.withFile(e.getCause()));
            status = FAILED;
        } catch (Exception e) {
            // A fault of the tool's own: said in its words, without the class that carried it.
            String m = e.getMessage();
            report("zelm: the tool failed (a fault of its own: please report it): " + (m != null ? m : "no detail"));
            status = FAILED;
        }
        System.out.flush();
        Shutdown.exiting();
        System.exit(status);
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

    /** What main prints for a failure, unless the tool is ending (a signal): then its runs fail for that alone. */
    private static void report(String message) {
        if (!Shutdown.ending()) System.err.println(message);
    }

    private int dispatch(List<String> args) throws Exception {
        if (args.isEmpty()) {
            err.println(USAGE);
            return BAD_INPUT;
        }
        String command = args.remove(0);
        switch (command) {
            case "--help", "-h" -> {
                out.println(USAGE);
                return OK;
            }
            case "--version" -> {
                out.println(Version.TEXT);
                return OK;
            }
            case "help" -> {
                if (args.isEmpty()) {
                    out.println(USAGE);
                    return OK;
                }
                if (args.size() > 1 || !HELP.containsKey(args.get(0))) throw new Usage("no command '" + String.join(" ", args) + "'");
                out.println(HELP.get(args.get(0)));
                return OK;
            }
            default -> {
            }
        }
        if (!HELP.containsKey(command)) throw new Usage("unknown command '" + command + "'");
        usageFor = command;
        Args a = switch (command) {
            case "replay" -> new Args(args, List.of("--out", "--trigger-limit", "--gpu-heavy-limit", "--lib", "--tick-timeout",
                                                    "--from", "--to", "--max-input"),
                                      List.of("--check", "--no-plot"));
            case "check" -> new Args(args, List.of("--lib", "--tick-timeout", "--jobs", "--max-input"), List.of());
            case "sweep" -> new Args(args, List.of("--out", "--trigger-limit", "--gpu-heavy-limit", "--jobs", "--lib",
                                                   "--tick-timeout", "--max-input"), List.of());
            case "bless" -> new Args(args, List.of("--out", "--lib", "--tick-timeout", "--max-input"), List.of());
            case "diff" -> new Args(args, List.of("--lib", "--trigger-limit", "--gpu-heavy-limit", "--tick-timeout", "--max-input"),
                                    List.of(),
                                    List.of("--lib", "--trigger-limit", "--gpu-heavy-limit"));
            case "generate" -> new Args(args, List.of("--out", "--loop-to", "--max-input"), List.of());
            case "bench" -> new Args(args, List.of("--ticks", "--runs", "--lib", "--tick-timeout"), List.of());
            case "fmt" -> new Args(args, List.of("--out", "--max-input"), List.of());
            default -> new Args(args, List.of("--max-input"), List.of());
        };
        if (a.help) {
            out.println(HELP.get(command));
            return OK;
        }
        Long maxInput = a.size("--max-input");
        if (maxInput != null) InputFile.maxInput = maxInput;
        Command c = switch (command) {
            case "replay" -> new ReplayCommand();
            case "check" -> new CheckCommand();
            case "sweep" -> new SweepCommand();
            case "bless" -> new BlessCommand();
            case "diff" -> new DiffCommand();
            case "generate" -> new GenerateCommand();
            case "bench" -> new BenchCommand();
            case "lay" -> new LayCommand();
            case "fmt" -> new FmtCommand();
            default -> new ValidateCommand();
        };
        return c.run(a);
    }
}
