/**
 * Sweeps and their scoring: the table of one trace replayed over a grid of
 * limits, a corpus of labelled workloads, each setting scored against the
 * labels, and the heat map, tables and JSON of the scores. May use
 * {@code capture} (a capture's pairs are re-decided), {@code report},
 * {@code run}, {@code trace} and {@code files}.
 */
package zelm.workbench.sweep;
