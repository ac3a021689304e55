package zelm.workbench.run;

import java.io.IOException;
import java.nio.MappedByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

/**
 * The tick a worker is on, in a small shared file mapped by both JVMs: the
 * worker stores the number of each tick as it starts laying it (0 while it
 * starts), the tool reads it for progress and for the per-tick deadline. A
 * store into the mapping is no system call, so the replay stays as fast.
 * A worker that replays many pairs also counts there the pairs it has
 * finished, each after its result file is closed.
 */
final class Heartbeat {
    private final MappedByteBuffer map;

    private Heartbeat(MappedByteBuffer map) {
        this.map = map;
    }

    static Heartbeat open(Path file) throws IOException {
        try (FileChannel ch = FileChannel.open(file, StandardOpenOption.CREATE, StandardOpenOption.READ,
                                               StandardOpenOption.WRITE)) {
            return new Heartbeat(ch.map(FileChannel.MapMode.READ_WRITE, 0, 8));
        }
    }

    void set(int tick) {
        map.putInt(0, tick);
    }

    int get() {
        return map.getInt(0);
    }

    void setPairs(int pairs) {
        map.putInt(4, pairs);
    }

    int pairs() {
        return map.getInt(4);
    }
}
