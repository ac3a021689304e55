/**
 * Traces and scenarios: their reading (every fault named by file and line),
 * writing and prepared form, the labels, the library's description of itself
 * (its platforms, nodes, counters and numbers) and what is made of it: the
 * platforms, the synthetic device a scenario describes and the trace
 * counters. May use {@code files} and Jackson's JSON parser.
 */
package zelm.workbench.trace;
