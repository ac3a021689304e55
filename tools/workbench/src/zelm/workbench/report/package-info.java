/**
 * What a replay reports: the summary and its why, the per-tick CSV, the
 * timeline plot, trace.json, the differences between two replays and the
 * checked copy written by bless. May use {@code run}, {@code trace} and
 * {@code files}.
 */
package zelm.workbench.report;
