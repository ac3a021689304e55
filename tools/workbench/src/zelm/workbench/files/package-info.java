/**
 * Files: atomic writes, the output folder with its lock and its commit, inputs
 * read as what they are (standard input, pipes, gzip), line input, free space,
 * the escaped text of bytes no terminal shows, and the words for a failed file
 * operation. Uses no other package of the workbench.
 */
package zelm.workbench.files;
