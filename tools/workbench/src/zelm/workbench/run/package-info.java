/**
 * Running a replay: preparing an input for it, the worker JVM that loads the
 * library and its lifeline, the fixture root laid for each tick, the work
 * folder, the heartbeat, the trace marker's drain and the shutdown hook that
 * leaves nothing running or behind. May use {@code trace} and {@code files}.
 */
package zelm.workbench.run;
