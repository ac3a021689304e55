package zelm.workbench.cli;

import picocli.CommandLine.IVersionProvider;
import zelm.workbench.trace.Trace;

/** The tool's version, as --version says it and scores.json records it. */
final class Version implements IVersionProvider {
    static final String TEXT = "zelm workbench 1.1 (trace format " + Trace.VERSION + ", scenario format 1)";

    @Override
    public String[] getVersion() {
        return new String[] {TEXT};
    }
}
