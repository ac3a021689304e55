package zelm.workbench.capture;

/**
 * One counter line of a capture: the process that published it (atrace's
 * "C|PID|NAME|VALUE"), the counter, its value, when the kernel stamped it
 * (microseconds, -1 where the format gives no time) and where it stood.
 */
record CounterEvent(int pid, String name, long value, long micros, int line) {}
