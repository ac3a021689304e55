package zelm.workbench.cli;

import zelm.workbench.trace.Trace;

/** The tool's version, as --version says it and scores.json records it. */
final class Version {
    private Version() {}

    static final String TEXT = "zelm workbench 1.1 (trace format " + Trace.VERSION + ", scenario format 1)";
}
