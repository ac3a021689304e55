/**
 * The command line and the commands: Workbench, the entry point that hands
 * the arguments to the command named, and one class per command, which
 * declares its options with their help (picocli) and puts the layers below to
 * work. Options shared by several commands are mixins (LibraryOption and the
 * like); the parser's errors are said in the tool's words (UsageErrors), as
 * are a command's failures (Failures). Nothing here is used by another
 * package. May use {@code sweep}, {@code report}, {@code run}, {@code trace}
 * and {@code files}.
 */
package zelm.workbench.cli;
