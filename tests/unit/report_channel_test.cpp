// The reporting channel against a scripted JNI environment that fails the test
// whenever a call is made with an exception pending.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jni/monitor_binding.h"
#include "jni/report_channel.h"

namespace android {
namespace {

struct fake_jvm {
    JNINativeInterface_ functions{};
    JNIInvokeInterface_ invoke{};
    JNIEnv env{};
    JavaVM vm{};

    bool env_available = true;
    bool has_method = true;
    int throw_on_call = -1;  // index of the managed call that throws
    jthrowable pending = nullptr;
    std::vector<std::string> calls;
    std::vector<jint> delivered;
    std::vector<jobject> delivered_to;
    std::vector<jobject> class_of;
    int throwables = 0;
};

fake_jvm* fake;

// Distinct non-null handles for the objects the fake hands out.
jobject handle(uintptr_t n) { return reinterpret_cast<jobject>(n << 4); }

void record(const char* name, bool allowed_with_pending = false) {
    fake->calls.emplace_back(name);
    if (fake->pending != nullptr && !allowed_with_pending) {
        ADD_FAILURE() << name << " called with an exception pending";
    }
}

void install() {
    JNINativeInterface_& f = fake->functions;
    f.NewGlobalRef = [](JNIEnv*, jobject obj) -> jobject {
        record("NewGlobalRef");
        return reinterpret_cast<jobject>(reinterpret_cast<uintptr_t>(obj) | 1);
    };
    f.GetObjectClass = [](JNIEnv*, jobject obj) -> jclass {
        record("GetObjectClass");
        fake->class_of.push_back(obj);
        return reinterpret_cast<jclass>(handle(100));
    };
    f.GetMethodID = [](JNIEnv*, jclass, const char* name, const char* sig) -> jmethodID {
        record("GetMethodID");
        EXPECT_STREQ(name, "reportLoadState");
        EXPECT_STREQ(sig, "(I)V");
        if (!fake->has_method) {
            fake->pending = reinterpret_cast<jthrowable>(handle(900));
            return nullptr;
        }
        return reinterpret_cast<jmethodID>(handle(200));
    };
    f.DeleteLocalRef = [](JNIEnv*, jobject) { record("DeleteLocalRef", true); };
    f.ExceptionCheck = [](JNIEnv*) -> jboolean {
        record("ExceptionCheck", true);
        return fake->pending != nullptr;
    };
    f.ExceptionOccurred = [](JNIEnv*) -> jthrowable {
        record("ExceptionOccurred", true);
        return fake->pending;
    };
    f.ExceptionClear = [](JNIEnv*) {
        record("ExceptionClear", true);
        fake->pending = nullptr;
    };
    f.Throw = [](JNIEnv*, jthrowable t) -> jint {
        record("Throw");
        fake->pending = t;
        return 0;
    };
    f.CallVoidMethodV = [](JNIEnv*, jobject obj, jmethodID, va_list args) {
        record("CallVoidMethod");
        fake->delivered.push_back(va_arg(args, jint));
        fake->delivered_to.push_back(obj);
        if (static_cast<int>(fake->delivered.size()) - 1 == fake->throw_on_call) {
            fake->pending = reinterpret_cast<jthrowable>(handle(500 + ++fake->throwables));
        }
    };
    fake->invoke.GetEnv = [](JavaVM*, void** out, jint version) -> jint {
        EXPECT_EQ(version, JNI_VERSION_1_6);
        if (!fake->env_available) return JNI_EDETACHED;
        *out = &fake->env;
        return JNI_OK;
    };
    fake->env.functions = &fake->functions;
    fake->vm.functions = &fake->invoke;
}

class ReportChannel : public ::testing::Test {
  protected:
    void SetUp() override {
        fake = &jvm_;
        install();
        g_callback = callback_handles{};
        g_callback.java_vm = &jvm_.vm;
    }
    void TearDown() override { fake = nullptr; }

    fake_jvm jvm_;
};

std::string capture_stderr(void (*fn)()) {
    fflush(stderr);
    char path[] = "/tmp/zelm-stderr-XXXXXX";
    int fd = mkstemp(path);
    int saved = dup(2);
    dup2(fd, 2);
    fn();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string out;
    char buf[512];
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    close(fd);
    unlink(path);
    return out;
}

TEST_F(ReportChannel, DeliversTheStateToTheMonitor) {
    bind_monitor(&jvm_.env, handle(7));
    load_detect_sendmsg(LOAD_HEAVY);
    load_detect_sendmsg(GPU_HEAVY);
    load_detect_sendmsg(LOAD_NORMAL);
    EXPECT_EQ(jvm_.delivered, (std::vector<jint>{1, 3, 0}));
    EXPECT_EQ(jvm_.pending, nullptr);
}

TEST_F(ReportChannel, SecondMonitorKeepsTheFirstAndResolvesAgain) {
    bind_monitor(&jvm_.env, handle(7));
    jobject first = g_callback.monitor_ref;
    bind_monitor(&jvm_.env, handle(8));
    EXPECT_EQ(g_callback.monitor_ref, first);
    ASSERT_EQ(jvm_.class_of.size(), 2u);
    EXPECT_EQ(jvm_.class_of[1], first) << "the method is looked up on the first monitor's class";
    load_detect_sendmsg(GPU_HEAVY);
    EXPECT_EQ(jvm_.delivered_to, (std::vector<jobject>{first}));
}

TEST_F(ReportChannel, NoEnvironmentDropsTheReportWithAMessage) {
    bind_monitor(&jvm_.env, handle(7));
    jvm_.env_available = false;
    std::string err = capture_stderr([] { load_detect_sendmsg(LOAD_HEAVY); });
    EXPECT_NE(err.find("LoadDetectMonitor E "), std::string::npos) << err;
    EXPECT_NE(err.find(" GETENV failed!\n"), std::string::npos) << err;
    EXPECT_TRUE(jvm_.delivered.empty());
}

TEST_F(ReportChannel, MissingCallbackLeavesTheLookupErrorAndDropsReports) {
    jvm_.has_method = false;
    bind_monitor(&jvm_.env, handle(7));
    EXPECT_NE(jvm_.pending, nullptr) << "the caller of init must see NoSuchMethodError";
    EXPECT_EQ(g_callback.report_method, nullptr);
    jvm_.pending = nullptr;  // the managed caller took it
    load_detect_sendmsg(LOAD_HEAVY);
    EXPECT_TRUE(jvm_.delivered.empty());
    for (const std::string& call : jvm_.calls) EXPECT_NE(call, "CallVoidMethod");
}

TEST_F(ReportChannel, ThrowingHandlerKeepsLaterReportsAndTheFirstException) {
    bind_monitor(&jvm_.env, handle(7));
    jvm_.throw_on_call = 0;
    load_detect_sendmsg(GPU_HEAVY);
    jthrowable first = jvm_.pending;
    ASSERT_NE(first, nullptr);
    load_detect_sendmsg(LOAD_HEAVY);
    EXPECT_EQ(jvm_.delivered, (std::vector<jint>{3, 1}));
    EXPECT_EQ(jvm_.pending, first) << "the first exception reaches the caller of the tick";
}

TEST_F(ReportChannel, ASecondThrowDoesNotReplaceTheFirst) {
    bind_monitor(&jvm_.env, handle(7));
    jvm_.throw_on_call = 0;
    load_detect_sendmsg(GPU_HEAVY);
    jthrowable first = jvm_.pending;
    jvm_.throw_on_call = 1;
    load_detect_sendmsg(LOAD_NORMAL);
    load_detect_sendmsg(LOAD_HEAVY);
    EXPECT_EQ(jvm_.delivered, (std::vector<jint>{3, 0, 1}));
    EXPECT_EQ(jvm_.pending, first);
}

}  // namespace
}  // namespace android
