// The description in the library file: a read-only section that readers find
// by its name, kept through --gc-sections although no code refers to it.
#include "jni/self_description.h"

namespace android {
namespace {

__attribute__((section(".zelm_describe"), used, retain))
constexpr std::array<char, describe::kDescriptionLength> zelm_description =
    describe::make_description();

}  // namespace
}  // namespace android
