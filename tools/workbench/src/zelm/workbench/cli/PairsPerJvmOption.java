package zelm.workbench.cli;

import picocli.CommandLine.Option;
import zelm.workbench.run.PairWorker;

/** --pairs-per-jvm N: how many pairs of a corpus sweep one replaying JVM replays, each with its own copy of the library. */
final class PairsPerJvmOption {
    @Option(names = "--pairs-per-jvm", paramLabel = "N", converter = Values.WholeNumber.class,
            description = "pairs of a corpus sweep one replaying JVM replays, each through its own copy of the library "
                          + "(default and most: " + PairWorker.MAX_PAIRS + "; 1: a JVM of its own for each pair)")
    Integer given;

    int pairs() throws Usage {
        if (given == null) return PairWorker.MAX_PAIRS;
        if (given < 1 || given > PairWorker.MAX_PAIRS) {
            throw new Usage("--pairs-per-jvm is 1 to " + PairWorker.MAX_PAIRS + ", not " + given);
        }
        return given;
    }
}
