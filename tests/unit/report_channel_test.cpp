// The reporting channel, the load-time entry and the registration functions
// against a scripted JNI environment that fails the test whenever a call is
// made with an exception pending, and checks that every local reference it
// hands out is deleted.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jni/monitor_binding.h"
#include "jni/report_channel.h"
#include "tests/support/stderr_capture.h"

// Runs the library's JNI code against function tables filled with lambdas, so no virtual machine
// is needed. The lambdas capture nothing and reach their state through the global pointer fake,
// which the fixture aims at its own fake_jvm before install fills the tables. A test sets knobs to
// choose what fails, calls into the library, then compares the logs the lambdas wrote. The channel
// tests bind a monitor before sending states, while the table-driven test rebuilds the fake for
// each row.
extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

namespace android {
int register_android_server_zelm_CustomFrequencyManagerService(JNIEnv* env);
// The rows below expect vm to be stored in g_callback.java_vm once both pointers are non-null,
// even if registration then fails. With a null env or vm the stored pointer stays as it was and
// the result is 0.
int register_android_server_zelm_LoadDetectMonitor(JNIEnv* env, JavaVM* vm);
}  // namespace android

namespace android {
namespace {

// The slash-separated form that FindClass takes. It is also the key into missing_classes and
// register_result, so it has to equal the library's own string exactly or the scripted failure
// never happens.
constexpr char kServiceClass[] = "com/android/server/zelm/CustomFrequencyManagerService";
constexpr char kMonitorClass[] = "com/android/server/zelm/LoadDetectMonitor";

// After install, env and vm point at the tables inside this same object. Assigning a fresh
// fake_jvm{} over it sets those pointers back to null together with the knobs and logs, so install
// must run again before env or vm is used.
struct fake_jvm {
    // Entries that install does not fill stay null, so a JNI function newly used by the library
    // needs a lambda there first, or the call crashes.
    JNINativeInterface_ functions{};
    JNIInvokeInterface_ invoke{};
    JNIEnv env{};
    JavaVM vm{};

    jint get_env_result = JNI_OK;  // what GetEnv answers; anything else than JNI_OK fails
    bool has_method = true;
    // Zero-based over delivered; -1 matches no call, because the index compared with it is never
    // below 0.
    int throw_on_call = -1;  // index of the managed call that throws
    // Holds the exception object itself, not a reference to it, so tests can compare it by value
    // across a clear and a rethrow.
    jthrowable pending = nullptr;
    std::vector<std::string> calls;
    std::vector<jint> delivered;
    // References exactly as passed, unresolved, so a test can tell the global reference from the
    // monitor object behind it.
    std::vector<jobject> delivered_to;
    std::vector<jobject> class_of;
    int throwables = 0;

    // Class lookup and registration.
    std::set<std::string> missing_classes;
    std::map<std::string, jint> register_result;  // by class; 0 when not given
    std::vector<std::string> registered;          // "class name signature", in order

    // References: each handed-out local or global reference maps to its object;
    // objects the test passes in (such as the monitor) stand for themselves.
    std::map<jobject, jobject> locals;
    std::map<jobject, jobject> globals;
    std::map<jobject, std::string> class_names;
    uintptr_t next_ref = 0;
    int locals_handed_out = 0;
};
fake_jvm* fake;

// Distinct non-null handles for the objects the fake hands out.
jobject handle(uintptr_t n) { return reinterpret_cast<jobject>(n << 4); }

// The call is logged before the check, so a forbidden one still shows up in calls. The failure
// does not stop the fake: the function goes on and returns its scripted answer.
void record(const char* name, bool allowed_with_pending = false) {
    fake->calls.emplace_back(name);
    if (fake->pending != nullptr && !allowed_with_pending) {
        ADD_FAILURE() << name << " called with an exception pending";
    }
}

// Each call takes a new number, starting at handle(10001), so two references to one object differ
// and a deleted value is not handed out again. That is what lets object_of detect use after
// deletion. locals_handed_out counts all that were given out, not those still live.
jobject new_local(jobject object) {
    jobject ref = handle(10000 + ++fake->next_ref);
    fake->locals[ref] = object;
    ++fake->locals_handed_out;
    return ref;
}

// The object a reference stands for; fails the test on a deleted local reference.
jobject object_of(jobject ref) {
    auto local = fake->locals.find(ref);
    if (local != fake->locals.end()) return local->second;
    auto global = fake->globals.find(ref);
    if (global != fake->globals.end()) return global->second;
    // Numbers above 10000 belong to references from new_local, so one that is in neither map has
    // been deleted. Smaller ones, such as handle(7) or handle(100), are plain objects and stand
    // for themselves.
    if (reinterpret_cast<uintptr_t>(ref) >> 4 > 10000) ADD_FAILURE() << "use of a deleted local reference";
    return ref;
}

void install() {
    JNINativeInterface_& f = fake->functions;
    f.NewGlobalRef = [](JNIEnv*, jobject obj) -> jobject {
        record("NewGlobalRef");
        // handle shifts by four bits, so the lowest bit is free to mark a global reference:
        // handle(7) is 112 and its global reference is 113.
        jobject ref = reinterpret_cast<jobject>(reinterpret_cast<uintptr_t>(obj) | 1);
        // Resolving first ties the global reference to the object, so it stays usable after the
        // local reference it was made from is deleted.
        fake->globals[ref] = object_of(obj);
        return ref;
    };
    f.GetObjectClass = [](JNIEnv*, jobject obj) -> jclass {
        record("GetObjectClass");
        fake->class_of.push_back(obj);
        // Called only for its check that obj is not a deleted local reference; the result is not
        // needed.
        object_of(obj);
        // Every object has the same class, handle(100), which GetMethodID then expects to get back
        // through this reference.
        return static_cast<jclass>(new_local(handle(100)));
    };
    f.GetMethodID = [](JNIEnv*, jclass clazz, const char* name, const char* sig) -> jmethodID {
        record("GetMethodID");
        EXPECT_EQ(object_of(clazz), handle(100));
        EXPECT_STREQ(name, "reportLoadState");
        EXPECT_STREQ(sig, "(I)V");
        if (!fake->has_method) {
            // As in JNI, a failed lookup both returns null and leaves an exception pending.
            fake->pending = reinterpret_cast<jthrowable>(handle(900));
            return nullptr;
        }
        return reinterpret_cast<jmethodID>(handle(200));
    };
    f.FindClass = [](JNIEnv*, const char* name) -> jclass {
        record("FindClass");
        if (fake->missing_classes.count(name) != 0) {
            fake->pending = reinterpret_cast<jthrowable>(handle(800));  // NoClassDefFoundError
            return nullptr;
        }
        // New classes are numbered from 300 in the order they are looked up: the first is
        // handle(300), the second handle(301). The loop below replaces that number when the name
        // was seen before, so one class keeps one handle.
        jobject clazz = handle(300 + fake->class_names.size());
        for (const auto& [object, class_name] : fake->class_names) {
            if (class_name == name) clazz = object;
        }
        fake->class_names[clazz] = name;
        return static_cast<jclass>(new_local(clazz));
    };
    f.RegisterNatives = [](JNIEnv*, jclass clazz, const JNINativeMethod* methods, jint n) -> jint {
        record("RegisterNatives");
        const std::string name = fake->class_names[object_of(clazz)];
        for (jint i = 0; i < n; ++i) {
            EXPECT_NE(methods[i].fnPtr, nullptr) << methods[i].name;
            // Recorded before the result is decided, so a refused class still lists all its
            // methods.
            fake->registered.push_back(name + " " + methods[i].name + " " + methods[i].signature);
        }
        auto result = fake->register_result.find(name);
        if (result == fake->register_result.end() || result->second >= 0) return 0;
        fake->pending = reinterpret_cast<jthrowable>(handle(801));  // NoSuchMethodError
        return result->second;
    };
    f.DeleteLocalRef = [](JNIEnv*, jobject ref) {
        record("DeleteLocalRef", true);
        if (ref == nullptr) return;
        // Erasing nothing means the reference was deleted twice, is a global one, or never came
        // from new_local.
        if (fake->locals.erase(ref) == 0) ADD_FAILURE() << "DeleteLocalRef of " << ref << ", not a live local reference";
    };
    f.ExceptionCheck = [](JNIEnv*) -> jboolean {
        record("ExceptionCheck", true);
        return fake->pending != nullptr;
    };
    f.ExceptionOccurred = [](JNIEnv*) -> jthrowable {
        record("ExceptionOccurred", true);
        if (fake->pending == nullptr) return nullptr;
        // Each call hands out another local reference, which the caller has to delete; the
        // exception itself stays pending.
        return static_cast<jthrowable>(new_local(fake->pending));
    };
    f.ExceptionClear = [](JNIEnv*) {
        record("ExceptionClear", true);
        fake->pending = nullptr;
    };
    f.Throw = [](JNIEnv*, jthrowable t) -> jint {
        record("Throw");
        // Storing the object rather than the reference lets the caller delete its local reference
        // after the rethrow, and keeps pending equal to the value seen before.
        fake->pending = static_cast<jthrowable>(object_of(t));
        return 0;
    };
    // The C++ wrapper's variadic CallVoidMethod forwards here, so this one entry serves it. The
    // argument is read as a jint to match the (I)V signature.
    f.CallVoidMethodV = [](JNIEnv*, jobject obj, jmethodID, va_list args) {
        record("CallVoidMethod");
        object_of(obj);
        fake->delivered.push_back(va_arg(args, jint));
        fake->delivered_to.push_back(obj);
        // This report is already in delivered, so size minus one is its own index: with
        // throw_on_call at 0, the first report throws.
        if (static_cast<int>(fake->delivered.size()) - 1 == fake->throw_on_call) {
            // Numbered from 501 up, so a second exception can be told from the first.
            fake->pending = reinterpret_cast<jthrowable>(handle(500 + ++fake->throwables));
        }
    };
    fake->invoke.GetEnv = [](JavaVM*, void** out, jint version) -> jint {
        EXPECT_EQ(version, JNI_VERSION_1_6);
        if (fake->get_env_result != JNI_OK) return fake->get_env_result;
        *out = &fake->env;
        return JNI_OK;
    };
    fake->env.functions = &fake->functions;
    fake->vm.functions = &fake->invoke;
}

class ReportChannel : public ::testing::Test {
  protected:
    // fake has to be set before install, which writes through it. g_callback is global and would
    // carry one test's monitor into the next. The VM is stored by hand because the channel tests
    // do not run the registration that would store it.
    void SetUp() override {
        fake = &jvm_;
        install();
        g_callback = callback_handles{};
        g_callback.java_vm = &jvm_.vm;
    }
    void TearDown() override {
        // A native's local references last until it returns, and one tick can
        // send several reports: the channel deletes every one it takes.
        for (const auto& [ref, object] : jvm_.locals) {
            ADD_FAILURE() << "local reference " << ref << " (to " << object << ") was never deleted";
        }
        fake = nullptr;
    }

    fake_jvm jvm_;
};

std::string capture_stderr(const std::function<void()>& fn) {
    testing::stderr_capture capture;
    fn();
    return capture.finish();
}

TEST_F(ReportChannel, DeliversTheStateToTheMonitor) {
    bind_monitor(&jvm_.env, handle(7));
    load_detect_sendmsg(LOAD_HEAVY);
    load_detect_sendmsg(GPU_HEAVY);
    load_detect_sendmsg(LOAD_NORMAL);
    // The literals pin the numbers managed code receives: LOAD_HEAVY is 1, GPU_HEAVY 3 and
    // LOAD_NORMAL 0. Renumbering the states fails here.
    EXPECT_EQ(jvm_.delivered, (std::vector<jint>{1, 3, 0}));
    EXPECT_EQ(jvm_.pending, nullptr);
}

TEST_F(ReportChannel, SecondMonitorKeepsTheFirstAndResolvesAgain) {
    bind_monitor(&jvm_.env, handle(7));
    jobject first = g_callback.monitor_ref;
    bind_monitor(&jvm_.env, handle(8));
    EXPECT_EQ(g_callback.monitor_ref, first);
    ASSERT_EQ(jvm_.class_of.size(), 2u);
    // GetObjectClass logs the reference as passed, so this expects the stored global reference,
    // handle(7) with its low bit set, and not handle(8).
    EXPECT_EQ(jvm_.class_of[1], first) << "the method is looked up on the first monitor's class";
    load_detect_sendmsg(GPU_HEAVY);
    EXPECT_EQ(jvm_.delivered_to, (std::vector<jobject>{first}));
}

TEST_F(ReportChannel, NoEnvironmentDropsTheReportWithAMessage) {
    bind_monitor(&jvm_.env, handle(7));
    // Set after binding, which gets its environment as an argument; only the send has to ask the
    // VM for one.
    jvm_.get_env_result = JNI_EDETACHED;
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
    // Without this, the report could be dropped because of the pending exception, and the test
    // would not show that a null method is enough to drop it.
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
    // Sent with the first exception still pending. To deliver it, the channel must take and clear
    // that exception, make the call, then throw it again; otherwise record fails the test.
    load_detect_sendmsg(LOAD_HEAVY);
    EXPECT_EQ(jvm_.delivered, (std::vector<jint>{3, 1}));
    EXPECT_EQ(jvm_.pending, first) << "the first exception reaches the caller of the tick";
    // One reference comes from binding and one from the second send. The first send had nothing
    // pending and takes none.
    EXPECT_EQ(jvm_.locals_handed_out, 2) << "the monitor's class and the set-aside exception";
}

TEST_F(ReportChannel, ASecondThrowDoesNotReplaceTheFirst) {
    bind_monitor(&jvm_.env, handle(7));
    jvm_.throw_on_call = 0;
    load_detect_sendmsg(GPU_HEAVY);
    jthrowable first = jvm_.pending;
    // Index 1 is the LOAD_NORMAL report, sent while handle(501) is set aside. Its own exception,
    // handle(502), has to give way to the first.
    jvm_.throw_on_call = 1;
    load_detect_sendmsg(LOAD_NORMAL);
    load_detect_sendmsg(LOAD_HEAVY);
    EXPECT_EQ(jvm_.delivered, (std::vector<jint>{3, 0, 1}));
    EXPECT_EQ(jvm_.pending, first);
    // One for binding and one for each of the two later sends; the exception dropped in between is
    // cleared without taking a reference.
    EXPECT_EQ(jvm_.locals_handed_out, 3) << "the monitor's class and the exception set aside twice";
}

// ---- load-time entry and registration

// The entry path a case runs, on the fake's environment and VM or on null ones.
using entry_call = int (*)(fake_jvm&);
int on_load(fake_jvm& j) { return JNI_OnLoad(&j.vm, nullptr); }
int service(fake_jvm& j) { return register_android_server_zelm_CustomFrequencyManagerService(&j.env); }
int service_null_env(fake_jvm&) { return register_android_server_zelm_CustomFrequencyManagerService(nullptr); }
int monitor(fake_jvm& j) { return register_android_server_zelm_LoadDetectMonitor(&j.env, &j.vm); }
int monitor_null_env(fake_jvm& j) { return register_android_server_zelm_LoadDetectMonitor(nullptr, &j.vm); }
int monitor_null_vm(fake_jvm& j) { return register_android_server_zelm_LoadDetectMonitor(&j.env, nullptr); }
int monitor_null_both(fake_jvm&) { return register_android_server_zelm_LoadDetectMonitor(nullptr, nullptr); }

// What the runtime does differently from a plain one.
using entry_script = void (*)(fake_jvm&);
void plain(fake_jvm&) {}
void detached(fake_jvm& j) { j.get_env_result = JNI_EDETACHED; }
void wrong_version(fake_jvm& j) { j.get_env_result = JNI_EVERSION; }
void no_service(fake_jvm& j) { j.missing_classes = {kServiceClass}; }
void no_monitor(fake_jvm& j) { j.missing_classes = {kMonitorClass}; }
void no_classes(fake_jvm& j) { j.missing_classes = {kServiceClass, kMonitorClass}; }
void service_refused(fake_jvm& j) { j.register_result[kServiceClass] = -1; }
void service_positive(fake_jvm& j) { j.register_result[kServiceClass] = 1; }
void monitor_refused(fake_jvm& j) { j.register_result[kMonitorClass] = -1; }

enum vm_after { VM_KEPT, VM_CACHED };
enum exception_after { NO_EXCEPTION, EXCEPTION_LEFT };
enum jni_use { CALLS_JNI, NO_JNI_CALL };

// One row of the table: which entry to call, how the runtime misbehaves, and the state expected
// afterwards. For on_load the result is the JNI version or -1, for the registration functions 1 or
// 0.
struct entry_case {
    const char* what;
    entry_call call;
    entry_script script;
    int result;
    std::vector<std::string> log;  // "TAG P message"
    vm_after vm;
    // Methods offered to RegisterNatives, in order, whether or not the class was then refused.
    std::vector<std::string> registered;
    exception_after exception;
    jni_use jni;
};

const std::vector<std::string> kServiceTable = {
    std::string(kServiceClass) + " nativeAcquireDVFSLock (II)I",
    std::string(kServiceClass) + " nativeReleaseDVFSLock (I)I",
    std::string(kServiceClass) + " nativecheckForString (Ljava/lang/String;I[B)I",
};
const std::vector<std::string> kMonitorTable = {
    std::string(kMonitorClass) + " nativeLoadDetectInit ()V",
    std::string(kMonitorClass) + " nativeChangeLoadDetectParameter (II)V",
    std::string(kMonitorClass) + " nativeLoadDetectTask ()V",
    std::string(kMonitorClass) + " nativeResetLoadDetect ()V",
};

// The service comes first because the load registers it first, and the recorded list is compared
// in order.
std::vector<std::string> both_tables() {
    std::vector<std::string> all = kServiceTable;
    all.insert(all.end(), kMonitorTable.begin(), kMonitorTable.end());
    return all;
}

std::vector<std::string> log_lines(const std::string& err) {
    std::vector<std::string> lines;
    for (const testing::log_record& r : testing::parse_log_records(err)) {
        lines.push_back(r.tag + " " + r.priority + " " + r.message);
    }
    return lines;
}

class EntryPaths : public ReportChannel {};

TEST_F(EntryPaths, LoadAndRegistration) {
    const std::vector<std::string> none;
    const std::vector<std::string> both = both_tables();
    const std::vector<std::string> no_log;
    const std::vector<std::string> getenv_failed = {"ZELM_ONLOAD E GetEnv failed!"};
    const std::vector<std::string> no_ldm = {"LoadDetectMonitor E Native registration unable to find class LDM"};
    const std::vector<std::string> ldm_refused = {"LoadDetectMonitor E RegisterNatives failed for LDM"};
    // Running one script through both paths shows the difference between them. With no_monitor,
    // on_load still returns JNI_VERSION_1_6 and leaves no exception, while the direct call returns
    // 0 and leaves it for its caller. One class failing does not keep the load from registering
    // the other.
    const entry_case cases[] = {
        // what, call, script, result, log, VM, registered, exception, JNI
        {"load: GetEnv detached", on_load, detached, -1, getenv_failed, VM_KEPT, none, NO_EXCEPTION, NO_JNI_CALL},
        {"load: GetEnv lacks 1.6", on_load, wrong_version, -1, getenv_failed, VM_KEPT, none, NO_EXCEPTION,
         NO_JNI_CALL},
        {"load: both classes", on_load, plain, JNI_VERSION_1_6, no_log, VM_CACHED, both, NO_EXCEPTION, CALLS_JNI},
        {"load: no service class", on_load, no_service, JNI_VERSION_1_6, no_log, VM_CACHED, kMonitorTable,
         NO_EXCEPTION, CALLS_JNI},
        {"load: no monitor class", on_load, no_monitor, JNI_VERSION_1_6, no_ldm, VM_CACHED, kServiceTable,
         NO_EXCEPTION, CALLS_JNI},
        {"load: neither class", on_load, no_classes, JNI_VERSION_1_6, no_ldm, VM_CACHED, none, NO_EXCEPTION,
         CALLS_JNI},
        {"load: service refused", on_load, service_refused, JNI_VERSION_1_6, no_log, VM_CACHED, both,
         NO_EXCEPTION, CALLS_JNI},
        {"load: monitor refused", on_load, monitor_refused, JNI_VERSION_1_6, ldm_refused, VM_CACHED, both,
         NO_EXCEPTION, CALLS_JNI},
        {"service: null env", service_null_env, plain, 0, no_log, VM_KEPT, none, NO_EXCEPTION, NO_JNI_CALL},
        {"service: registered", service, plain, 1, no_log, VM_KEPT, kServiceTable, NO_EXCEPTION, CALLS_JNI},
        {"service: a positive result is success", service, service_positive, 1, no_log, VM_KEPT, kServiceTable,
         NO_EXCEPTION, CALLS_JNI},
        {"service: no class, nothing logged", service, no_service, 0, no_log, VM_KEPT, none, EXCEPTION_LEFT,
         CALLS_JNI},
        {"service: refused", service, service_refused, 0, no_log, VM_KEPT, kServiceTable, EXCEPTION_LEFT,
         CALLS_JNI},
        {"monitor: null env", monitor_null_env, plain, 0, no_log, VM_KEPT, none, NO_EXCEPTION, NO_JNI_CALL},
        {"monitor: null vm", monitor_null_vm, plain, 0, no_log, VM_KEPT, none, NO_EXCEPTION, NO_JNI_CALL},
        {"monitor: null env and vm", monitor_null_both, plain, 0, no_log, VM_KEPT, none, NO_EXCEPTION,
         NO_JNI_CALL},
        {"monitor: registered", monitor, plain, 1, no_log, VM_CACHED, kMonitorTable, NO_EXCEPTION, CALLS_JNI},
        {"monitor: no class", monitor, no_monitor, 0, no_ldm, VM_CACHED, none, EXCEPTION_LEFT, CALLS_JNI},
        {"monitor: refused", monitor, monitor_refused, 0, ldm_refused, VM_CACHED, kMonitorTable, EXCEPTION_LEFT,
         CALLS_JNI},
    };
    // Neither null nor the fake's own VM, so a row marked VM_KEPT also catches code that
    // overwrites the stored pointer with null.
    JavaVM earlier_vm{};
    for (const entry_case& c : cases) {
        SCOPED_TRACE(c.what);
        // fake still points here, since assignment keeps the address. The order matters: the reset
        // empties the tables, install fills them again, and the script must come after the reset
        // or its knobs would be lost.
        jvm_ = fake_jvm{};
        install();
        c.script(jvm_);
        g_callback = callback_handles{};
        g_callback.java_vm = &earlier_vm;

        int result = -2;
        const std::string err = capture_stderr([&] { result = c.call(jvm_); });

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(log_lines(err), c.log);
        if (c.log.empty()) {
            // Compares the raw text, so output that parses into no log record fails as well.
            EXPECT_EQ(err, "") << "nothing may be logged";
        }
        EXPECT_EQ(g_callback.java_vm, c.vm == VM_CACHED ? &jvm_.vm : &earlier_vm);
        EXPECT_EQ(jvm_.registered, c.registered);
        // The load clears what a registration left: the runtime must not see it.
        EXPECT_EQ(jvm_.pending != nullptr, c.exception == EXCEPTION_LEFT);
        if (c.jni == NO_JNI_CALL) {
            EXPECT_TRUE(jvm_.calls.empty()) << "no JNI call without an environment";
        }
        // TearDown would see only the last row's references, because each reset discards the
        // earlier ones, so every row checks its own.
        for (const auto& [ref, object] : jvm_.locals) ADD_FAILURE() << "local reference " << ref << " not deleted";
        // Keeps TearDown from reporting the last row's references a second time.
        jvm_.locals.clear();
    }
}

}  // namespace
}  // namespace android
