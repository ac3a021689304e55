/**
 * Traces and scenarios: their reading (every fault named by file and line),
 * writing and prepared form, the labels, the platforms, the synthetic device a
 * scenario describes and the trace counters. May use {@code files}.
 */
package zelm.workbench.trace;
