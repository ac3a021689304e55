/*
 * Replaces the process's allocation functions with wrappers that add one to a shared counter and
 * then hand the request to glibc's __libc_ entry points. Going straight to those, not through
 * malloc, keeps one request from being counted twice. Frees leave the count alone, so the cost of
 * a piece of work is the difference between two readings.
 */
#include "tests/support/counting_allocator.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {
// Initialised at compile time, so allocations made before dynamic initialisation are counted too.
std::atomic<long> g_allocations{0};
inline void count_one() { g_allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

long android::testing::allocation_count() { return g_allocations.load(); }

extern "C" {
void* malloc(size_t size) noexcept {
    count_one();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    count_one();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
    count_one();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    count_one();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    count_one();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    count_one();
    void* p = __libc_memalign(alignment, size);
    // Failure comes back as the return value, and *out stays as it was.
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) noexcept { __libc_free(p); }
}

void* operator new(size_t size) {
    count_one();
    // A zero-size new must still return a non-null pointer, so it asks for one byte.
    void* p = __libc_malloc(size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    count_one();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
