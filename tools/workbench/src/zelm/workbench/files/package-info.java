/**
 * Files: atomic writes, the output folder with its lock and its commit, inputs
 * read as what they are (standard input, pipes, gzip), line input, free space,
 * the escaped text of bytes no terminal shows, the words for a failed file
 * operation, and one named section of an ELF file. Uses no other package of the workbench.
 */
package zelm.workbench.files;
