package zelm.workbench.cli;

import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import picocli.CommandLine;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Parameters;
import zelm.workbench.files.BadInput;
import zelm.workbench.trace.Description;
import zelm.workbench.run.FixtureRoot;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;
import zelm.workbench.trace.Trace;
import zelm.workbench.trace.TraceReader;

import static zelm.workbench.cli.Status.OK;

/** zelm lay: the fixture root of one tick, laid into a new or empty directory. */
@CommandLine.Command(name = "lay",
    customSynopsis = "usage: zelm lay INPUT TICK DIR [--lib PATH]",
    description = "write the fixture root of one tick into DIR, a new or empty directory")
final class LayCommand extends Command {
    @Parameters(paramLabel = "INPUT TICK DIR", hidden = true)
    List<String> operands = new ArrayList<>();

    @Mixin
    LibraryOption lib;

    @Mixin
    MaxInputOption maxInput;

    @Override
    int run() throws Exception {
        if (operands.size() != 3) throw new Usage("lay takes INPUT TICK DIR");
        String name = operands.get(0);
        int tick;
        try {
            tick = Integer.parseInt(operands.get(1));
        } catch (NumberFormatException e) {
            throw new Usage("TICK must be a tick number, not '" + operands.get(1) + "'");
        }
        Description d = lib.description();
        try (WorkDir work = new WorkDir()) {
            Replay r = prepare(d, name, work.dir, false, 0);
            if (tick < 0 || tick > r.ticks) throw new BadInput(name, 0, "has ticks 1-" + r.ticks + ", not " + tick);
            Path dir = layDirectory(operands.get(2));
            try (FixtureRoot root = new FixtureRoot(dir);
                 TraceReader tr = new TraceReader(r.trace, name, d)) {
                Trace.Header h = tr.header();
                root.properties(h);
                for (Trace.Entry e : h.nodes) root.lay(e);
                Trace.Tick t;
                while (tick > 0 && (t = tr.next()) != null) {
                    for (Trace.Entry e : t.entries) root.lay(e);
                    if (t.number == tick) break;
                }
            }
            return OK;
        }
    }

    /**
     * The directory lay writes into: one it makes, or an empty one it finds
     * (not a link to one), so that it never writes over anything or through a
     * link into somewhere else.
     */
    private static Path layDirectory(String name) throws BadInput, IOException {
        Path dir = Path.of(name);
        String rule = ": lay writes only into a directory it creates or finds empty, and follows no link";
        if (Files.isSymbolicLink(dir)) throw new BadInput(name, 0, "is a symbolic link" + rule);
        if (Files.exists(dir, LinkOption.NOFOLLOW_LINKS)) {
            if (!Files.isDirectory(dir, LinkOption.NOFOLLOW_LINKS)) throw new BadInput(name, 0, "is not a directory" + rule);
            try (DirectoryStream<Path> entries = Files.newDirectoryStream(dir)) {
                if (entries.iterator().hasNext()) throw new BadInput(name, 0, "is not empty" + rule);
            }
            return dir;
        }
        Path parent = dir.toAbsolutePath().getParent();
        if (parent != null) Files.createDirectories(parent);
        Files.createDirectory(dir);
        return dir;
    }
}
