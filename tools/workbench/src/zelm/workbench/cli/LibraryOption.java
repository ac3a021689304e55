package zelm.workbench.cli;

import java.nio.file.Files;
import java.nio.file.Path;

import picocli.CommandLine.Option;
import zelm.workbench.files.BadInput;
import zelm.workbench.trace.Description;

/** --lib PATH: the library a command replays with. */
final class LibraryOption {
    @Option(names = "--lib", paramLabel = "PATH",
            description = "the library to load (default: $ZELM_LIB, else the build's)")
    String given;

    /** The library given, else the default, as an absolute path; it must exist. */
    String library() throws BadInput {
        return resolve(given);
    }

    /** The description of the library given, else the default's. */
    Description description() throws BadInput {
        return Description.read(Path.of(library()));
    }

    /** The library named (null: $ZELM_LIB, else the build's), as an absolute path; it must exist. */
    static String resolve(String given) throws BadInput {
        String lib = given;
        if (lib == null) lib = System.getenv("ZELM_LIB");
        if (lib == null || lib.isEmpty()) lib = System.getProperty("zelm.lib", "build/host/libandroid_zelm.so");
        Path p = Path.of(lib).toAbsolutePath();
        if (!Files.isRegularFile(p)) {
            throw new BadInput(lib, 0, "library not found (build it with cmake --build, or give --lib PATH)");
        }
        return p.toString();
    }
}
