package zelm.selfcheck;

/**
 * Calls a native that makes a JNI call with an exception pending. Everything
 * the scenario itself checks passes, so the one thing left to fail the run is
 * the JVM's own JNI check.
 */
public final class PendingExceptionScenario {
    private static native void findClassWithExceptionPending();

    public static void main(String[] args) {
        System.load(System.getProperty("zelm.library"));
        try {
            findClassWithExceptionPending();
            throw new AssertionError("the failed lookup's exception was lost");
        } catch (NoClassDefFoundError expected) {
            if (!expected.getMessage().equals("zelm/selfcheck/NoSuchClass")) throw expected;
        }
        System.out.println("selfcheck pending-exception: passed");
    }
}
