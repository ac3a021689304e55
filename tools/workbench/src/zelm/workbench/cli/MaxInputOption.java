package zelm.workbench.cli;

import picocli.CommandLine.Option;
import zelm.workbench.files.InputFile;

/** --max-input SIZE: the most a spooled input may take, uncompressed. */
final class MaxInputOption {
    @Option(names = "--max-input", paramLabel = "SIZE", converter = Values.Size.class,
            description = "the most a gzip or piped input may take in the work directory, uncompressed "
                          + "(e.g. 512M, 4G; default 2G)")
    void maxInput(Long bytes) {
        if (bytes != null) InputFile.maxInput = bytes;
    }
}
