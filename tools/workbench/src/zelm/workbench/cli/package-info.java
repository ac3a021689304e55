/**
 * The command line and the commands: tools/zelm's entry point, the parsing of
 * each command's options, and one class per command, which reads the options
 * and puts the layers below to work. Nothing here is used by another package.
 * May use {@code sweep}, {@code report}, {@code run}, {@code trace} and
 * {@code files}.
 */
package zelm.workbench.cli;
