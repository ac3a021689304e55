// In-memory side of the OS seam: open_node and the descriptor calls of
// os/zelm_os.h over the node table of os/memory/memory_nodes.h.
#include "os/memory/memory_nodes.h"

#include <cerrno>
#include <cstring>

#include "os/zelm_os.h"

namespace android {

namespace {

// Descriptor numbers carry the slot and the slot's use count, so a
// descriptor used after its close (and its slot's reuse) is caught.
constexpr int kGenerations = 1 << 16;

// An entry outlives the node in it: removal clears `used`, while `version` keeps counting up
// across reuse, so a slot that remembers index and version can tell whether its node still stands
// there.
struct memory_node {
    bool used;
    memory_node_kind kind;
    size_t path_length;
    char path[kMemoryMaxPath];
    const char* data;
    size_t length;
    size_t max_read;
    size_t fifo_taken;   // a FIFO's bytes already read
    unsigned version;    // changes whenever the node is set or removed
    memory_node_reads reads;
};

// A file's slot copies the node's view and read limit, so replacing or removing the node leaves
// its reads unchanged; a FIFO's slot goes back to the node for each read.
struct open_slot {
    bool open;
    int generation;
    memory_node_kind kind;
    const char* data;    // a file's bytes as they were at open
    size_t length;
    size_t max_read;
    size_t pos;
    size_t node;         // a FIFO's node, read while it is still the same one
    unsigned node_version;
};

struct memory_table {
    memory_node nodes[kMemoryMaxNodes];
    size_t node_end;     // no used node at or past this index
    open_slot slots[kMemoryMaxOpen];
    memory_node_counts counts;
    char stdout_last[kMemoryMaxStdout + 1];
};
memory_table table;

memory_node* find(const char* path, size_t length) {
    for (size_t i = 0; i < table.node_end; ++i) {
        memory_node& n = table.nodes[i];
        if (n.used && n.path_length == length && memcmp(n.path, path, length) == 0) return &n;
    }
    return nullptr;
}

// Reuses the entry with the same path, else takes the lowest unused one; the caller must fill in
// the rest, since a reused entry still holds its former kind, data and counts.
memory_node* find_or_add(const char* path) {
    const size_t length = strlen(path);
    if (length >= kMemoryMaxPath) return nullptr;
    memory_node* n = find(path, length);
    if (n != nullptr) return n;
    for (size_t i = 0; i < kMemoryMaxNodes; ++i) {
        memory_node& free_node = table.nodes[i];
        if (free_node.used) continue;
        free_node.used = true;
        free_node.path_length = length;
        memcpy(free_node.path, path, length + 1);
        if (i >= table.node_end) table.node_end = i + 1;
        return &free_node;
    }
    return nullptr;
}

bool set(const char* path, memory_node_kind kind, const char* data, size_t length,
         size_t max_read) {
    memory_node* n = find_or_add(path);
    if (n == nullptr) return false;
    n->kind = kind;
    n->data = data;
    n->length = data != nullptr ? length : 0;
    n->max_read = max_read;
    n->fifo_taken = 0;
    // Descriptors opened on the former node no longer match, so they neither add to the new counts
    // nor take bytes from a new FIFO.
    ++n->version;
    n->reads = memory_node_reads{};
    return true;
}

// Slot 3 in generation 2 gives kMemoryFdBase + 2 * 16 + 3, an offset of 35; slot_of undoes it with
// 35 % 16 = 3 and 35 / 16 = 2.
int fd_of(int slot) { return kMemoryFdBase + table.slots[slot].generation * kMemoryMaxOpen + slot; }

// The slot of an open descriptor, or nullptr (counted as a bad call, errno EBADF).
open_slot* slot_of(int fd) {
    if (is_memory_fd(fd)) {
        const int offset = fd - kMemoryFdBase;
        open_slot& s = table.slots[offset % kMemoryMaxOpen];
        // `open` is checked as well because a closed slot keeps its generation until the next
        // open.
        if (s.open && s.generation == offset / kMemoryMaxOpen) return &s;
    }
    ++table.counts.bad_calls;
    errno = EBADF;
    return nullptr;
}

// Counts a read or pread on `s` that returned `result`, for the node it was
// opened on while that is still the same node.
ssize_t counted(const open_slot& s, ssize_t result) {
    memory_node& n = table.nodes[s.node];
    if (n.used && n.version == s.node_version) {
        ++n.reads.reads;
        if (result <= 0) {
            ++n.reads.empty_reads;
        } else {
            n.reads.bytes += static_cast<size_t>(result);
        }
    }
    return result;
}

// A `max_read` of 0 means no limit: 4096 wanted with 100 available gives 100, or 7 when `max_read`
// is 7.
size_t limit(size_t want, size_t available, size_t max_read) {
    size_t n = want < available ? want : available;
    if (max_read > 0 && n > max_read) n = max_read;
    return n;
}

// A read or pread of an open descriptor, as the call gives it.
ssize_t read_slot(open_slot* s, void* buf, size_t size) {
    if (size == 0) return 0;
    switch (s->kind) {
        case MEMORY_DIRECTORY:
            errno = EISDIR;
            return -1;
        case MEMORY_FIFO: {
            memory_node& n = table.nodes[s->node];
            const bool same = n.used && n.version == s->node_version;
            // Progress is kept in the node, not in the slot, so two descriptors share one stream;
            // once the node is replaced or removed, the read ends in EAGAIN.
            const size_t n_read = same ? limit(size, n.length - n.fifo_taken, 0) : 0;
            if (n_read == 0) {
                errno = EAGAIN;
                return -1;
            }
            memcpy(buf, n.data + n.fifo_taken, n_read);
            n.fifo_taken += n_read;
            return static_cast<ssize_t>(n_read);
        }
        case MEMORY_FILE:
            break;
    }
    // `pos` grows by no more than what is left, so the subtraction cannot wrap; 10 bytes with a
    // limit of 4 come as 4, 4, 2 and then 0.
    const size_t n_read = limit(size, s->length - s->pos, s->max_read);
    if (n_read > 0) memcpy(buf, s->data + s->pos, n_read);
    s->pos += n_read;
    return static_cast<ssize_t>(n_read);
}

ssize_t pread_slot(open_slot* s, void* buf, size_t size, off_t offset) {
    if (s->kind == MEMORY_DIRECTORY) {
        errno = EISDIR;
        return -1;
    }
    if (s->kind == MEMORY_FIFO) {
        errno = ESPIPE;
        return -1;
    }
    if (offset < 0) {
        errno = EINVAL;
        return -1;
    }
    const size_t start = static_cast<size_t>(offset);
    // Must come before the subtraction below, which would wrap for an offset past the end; it also
    // keeps a null `data` out of memcpy.
    if (start >= s->length || size == 0) return 0;
    const size_t n_read = limit(size, s->length - start, s->max_read);
    memcpy(buf, s->data + start, n_read);
    return static_cast<ssize_t>(n_read);
}

}  // namespace

bool memory_node_put(const char* path, const char* data, size_t length, size_t max_read) {
    return set(path, MEMORY_FILE, data, length, max_read);
}

bool memory_node_put_directory(const char* path) {
    return set(path, MEMORY_DIRECTORY, nullptr, 0, 0);
}

bool memory_node_put_fifo(const char* path, const char* data, size_t length) {
    return set(path, MEMORY_FIFO, data, length, 0);
}

void memory_node_remove(const char* path) {
    memory_node* n = find(path, strlen(path));
    if (n == nullptr) return;
    // `node_end` is not lowered, so the entry stays in the searched range until find_or_add hands
    // it out again or the table is cleared.
    n->used = false;
    ++n->version;
}

void memory_nodes_clear() {
    for (size_t i = 0; i < table.node_end; ++i) {
        table.nodes[i].used = false;
        // Versions go up instead of back to 0, so a descriptor still open cannot match a node set
        // later in the same entry.
        ++table.nodes[i].version;
    }
    table.node_end = 0;
}

memory_node_counts memory_nodes_counts() { return table.counts; }

void memory_nodes_reset_counts() {
    // close_node_fd still decrements this for descriptors open across the reset; from zero it
    // would go negative.
    const int open_now = table.counts.open_now;
    table.counts = memory_node_counts{};
    table.counts.open_now = open_now;
    table.stdout_last[0] = '\0';
    for (size_t i = 0; i < table.node_end; ++i) table.nodes[i].reads = memory_node_reads{};
}

memory_node_reads memory_node_read_counts(const char* path) {
    const memory_node* n = find(path, strlen(path));
    return n != nullptr ? n->reads : memory_node_reads{};
}

const char* memory_stdout_last() { return table.stdout_last; }

void write_stdout(const char* data, size_t length) {
    ++table.counts.stdout_writes;
    // A message of 200 bytes keeps its first 128; the array's extra byte holds the NUL.
    const size_t n = length < kMemoryMaxStdout ? length : kMemoryMaxStdout;
    memcpy(table.stdout_last, data, n);
    table.stdout_last[n] = '\0';
}

bool is_memory_fd(int fd) {
    return fd >= kMemoryFdBase && fd - kMemoryFdBase < kGenerations * kMemoryMaxOpen;
}

int open_node(const char* path) {
    const memory_node* n = find(path, strlen(path));
    if (n == nullptr) {
        ++table.counts.failed_opens;
        errno = ENOENT;
        return -1;
    }
    for (int i = 0; i < kMemoryMaxOpen; ++i) {
        open_slot& s = table.slots[i];
        if (s.open) continue;
        s.open = true;
        // Raised at open, so the first descriptor of slot 0 has offset 16; it wraps to keep
        // numbers in range, so a number comes back after 65536 opens of its slot.
        s.generation = (s.generation + 1) % kGenerations;
        s.kind = n->kind;
        s.data = n->data;
        s.length = n->length;
        s.max_read = n->max_read;
        s.pos = 0;
        s.node = static_cast<size_t>(n - table.nodes);
        s.node_version = n->version;
        ++table.counts.opens;
        ++table.counts.open_now;
        return fd_of(i);
    }
    ++table.counts.failed_opens;
    errno = EMFILE;
    return -1;
}

ssize_t read_node_fd(int fd, void* buf, size_t size) {
    open_slot* s = slot_of(fd);
    if (s == nullptr) return -1;
    ++table.counts.reads;
    return counted(*s, read_slot(s, buf, size));
}

ssize_t pread_node_fd(int fd, void* buf, size_t size, off_t offset) {
    open_slot* s = slot_of(fd);
    if (s == nullptr) return -1;
    ++table.counts.reads;
    return counted(*s, pread_slot(s, buf, size, offset));
}

int close_node_fd(int fd) {
    open_slot* s = slot_of(fd);
    if (s == nullptr) return -1;
    // A second close finds the slot shut and fails in slot_of, so `open_now` drops once per open.
    s->open = false;
    ++table.counts.closes;
    --table.counts.open_now;
    return 0;
}

}  // namespace android
