// Link into a binary to count every heap allocation its process makes: the
// malloc family and operator new are replaced by counting wrappers around
// glibc's own allocator.
#pragma once

namespace android::testing {

long allocation_count();

}  // namespace android::testing
