/**
 * A device's own capture of the library's trace counters (the kernel trace's
 * text format that atrace and the trace file print, or the trace-event JSON
 * the workbench writes): reading it into ticks, the reports its counters
 * show, and re-deciding it through the library on the host. May use
 * {@code report}, {@code run}, {@code trace}, {@code files} and Jackson.
 */
package zelm.workbench.capture;
