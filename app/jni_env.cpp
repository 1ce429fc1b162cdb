/*
 * Gives the core its way into Java from whatever thread it is on. The VM pointer is stored first;
 * getEnv derives the thread's environment from it and attaches the thread if needed, and that
 * environment feeds the class, method and string helpers. Those helpers clear the Java exception a
 * failed lookup leaves behind, because few JNI calls are allowed while one is pending. Text passes
 * through the two converters at the bottom, which replace malformed input instead of failing.
 */
#include "app/jni_env.h"

#include <atomic>
#include <map>
#include <mutex>

#include "app/build_settings.h"
#include "engine/base/log.h"

namespace jni {

namespace {

// Atomic because getEnv may read it on one thread while another sets it.
std::atomic<JavaVM*> g_vm{nullptr};

struct ClassCache {
    std::mutex mutex;
    std::map<std::string, jclass> classes;  // global references
};

ClassCache& classCache() {
    static ClassCache* cache = new ClassCache();  // kept past exit: the VM may still run
    return *cache;
}

// Detaches, when the thread ends, a thread that getEnv attached.
struct Attachment {
    // Stays null on a thread that was already attached when getEnv asked, so such a thread is not
    // detached here.
    JavaVM* vm = nullptr;
    ~Attachment() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local Attachment t_attachment;

constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

void setJavaVM(JavaVM* vm) { g_vm = vm; }

JavaVM* getJavaVM() { return g_vm; }

JNIEnv* getEnv() {
    JavaVM* vm = g_vm;
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    jint status = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (status == JNI_OK) return env;
    if (status != JNI_EDETACHED) return nullptr;
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("tappolino-native"), nullptr};
    if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &args) != JNI_OK) return nullptr;
    // Set only after the attach succeeded; from here on the destructor of this thread's Attachment
    // undoes it.
    t_attachment.vm = vm;
    return env;
}

jclass findHostClass(JNIEnv* env) {
    if (!env) return nullptr;
    const std::string path = buildSettings().hostClassPath;
    ClassCache& cache = classCache();
    {
        std::lock_guard lock(cache.mutex);
        auto it = cache.classes.find(path);
        // Each caller gets a local reference of its own and can delete it without touching the
        // cached global one.
        if (it != cache.classes.end()) return static_cast<jclass>(env->NewLocalRef(it->second));
    }
    // Outside the lock: finding a class runs its static initialiser, which
    // may call into the core.
    jclass cls = env->FindClass(path.c_str());
    if (!cls) {
        env->ExceptionClear();
        return nullptr;
    }
    std::lock_guard lock(cache.mutex);
    // Two threads may both have missed the cache and found the class. The second check keeps the
    // first global reference, so that no surplus one is created and lost. A local reference could
    // not be cached, as it is valid only on its own thread.
    if (!cache.classes.count(path)) cache.classes[path] = static_cast<jclass>(env->NewGlobalRef(cls));
    return cls;
}

jmethodID findStaticMethod(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    if (!env || !cls) return nullptr;
    jmethodID method = env->GetStaticMethodID(cls, name, signature);
    if (!method) env->ExceptionClear();
    return method;
}

jstring newString(JNIEnv* env, const char* utf8) { return newString(env, std::string(utf8 ? utf8 : "")); }

jstring newString(JNIEnv* env, const std::string& utf8) {
    std::u16string text = utf8ToUtf16(utf8);
    // NewString takes UTF-16 with a length. NewStringUTF would expect modified UTF-8, which
    // encodes characters above U+FFFF and NUL differently from the core's text.
    return env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
}

std::string toUtf8(JNIEnv* env, jstring text) {
    if (!env || !text) return {};
    jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars) {
        env->ExceptionClear();
        return {};
    }
    // Copied before the release, after which the characters must not be read.
    std::u16string utf16(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length));
    env->ReleaseStringChars(text, chars);
    return utf16ToUtf8(utf16);
}

bool reportException(JNIEnv* env, const char* method) {
    if (!env || !env->ExceptionCheck()) return false;
    engine::debugLog("host", "host method %s threw an exception", method);
    env->ExceptionDescribe();  // writes it to stderr and clears it
    env->ExceptionClear();
    return true;
}

std::u16string utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    // Enough for any input: each UTF-16 unit written uses up at least one byte.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra;
        // min is the smallest code point that needs this length. It rejects overlong forms: C0 80
        // decodes to 0, which is below 0x80.
        char32_t cp, min;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            // A continuation byte without a lead, or a byte from 0xF8 up, which starts no
            // sequence.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        int k = 1;
        // Each continuation byte adds six bits: E3 81 82 starts as 3, becomes 0xC1, then 0x3042.
        // The loop stops early at the end of the text or at a byte that does not continue.
        for (; k <= extra && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        if (k <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // A broken sequence: one replacement for what was read of it.
            out.push_back(kReplacement);
            // k counts the lead byte and the continuation bytes accepted, so the byte that broke
            // the sequence is read afresh: E3 81 41 gives one replacement and then "A".
            i += k;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the code point into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits
            // 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    size_t n = utf16.size();
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = utf16[i];
        // A high surrogate as the last unit has no partner to read and falls through to the lone
        // case.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            // Reverses the split: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;  // a lone surrogate
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace jni
