// Message, memory and multithread suites, and the host struct that hands
// out every suite.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "host/Objects.h"
#include "host/Registry.h"
#include "host/Suites.h"
#include "platform/UsableCpus.h"

namespace lumbra::host {
namespace {

// A persistent message may only be an error, a warning or a plain message. Fatal, log and question
// types pass only when `persistent` is false. A null type is refused before it can reach the
// std::string constructor, which must not be given null.
bool validMessageType(const char* t, bool persistent)
{
    if (!t)
        return false;
    const std::string s = t;
    if (s == kOfxMessageError || s == kOfxMessageWarning || s == kOfxMessageMessage)
        return true;
    return !persistent && (s == kOfxMessageFatal || s == kOfxMessageLog || s == kOfxMessageQuestion);
}

// Formats in two passes: the first measures, the second writes. Text that comes to 8 characters
// gets a 9-byte buffer for vsnprintf's terminator, then is cut back to 8. A null format, an empty
// result and a formatting error all give an empty string.
std::string format(const char* fmt, va_list ap)
{
    if (!fmt)
        return {};
    va_list copy;
    // The measuring pass uses up the list it is given, so it works on a copy and leaves `ap`
    // intact for the second pass.
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    std::string s(size_t(n) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), fmt, ap);
    s.resize(size_t(n));
    return s;
}

// Guards g_hostMessages on its own, so hostMessages() can read the list without the host mutex.
// message() takes this lock while holding the host mutex; taking the two in the opposite order
// elsewhere could deadlock.
std::mutex g_hostMessagesMutex;
std::vector<Message> g_hostMessages;  // messages posted without an instance

// A null handle is accepted here, unlike in the persistent calls. Its message goes to the
// host-wide list, as does one for an effect that has no instance.
OfxStatus message(void* handle, const char* type, const char* id, const char* fmt, ...)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    if (handle && !isHandle(handle, HandleKind::Effect))
        return reject("message", type ? type : "", "unknown handle", kOfxStatErrBadHandle, "not an image effect");
    if (!validMessageType(type, false))
        return reject("message", type ? type : "(null)", "message suite", kOfxStatErrValue, "unknown message type");
    va_list ap;
    va_start(ap, fmt);
    Message m{type, id ? id : "", format(fmt, ap)};
    va_end(ap);
    // Read before `m` is moved into a list, because the return value still depends on it.
    const bool question = m.type == kOfxMessageQuestion;
    EffectObject* e = effectFromHandle(handle);
    if (e && e->instance) {
        e->instance->postMessage(std::move(m));
    } else {
        std::lock_guard<std::mutex> l(g_hostMessagesMutex);
        g_hostMessages.push_back(std::move(m));
    }
    // Nobody is there to answer a question: this host runs without a user interface.
    return question ? kOfxStatReplyNo : kOfxStatOK;
}

OfxStatus setPersistentMessage(void* handle, const char* type, const char* id, const char* fmt, ...)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    // The handle is cast only once the registry knows it as an effect, so `e->instance` is never
    // read through a foreign pointer.
    EffectObject* e = isHandle(handle, HandleKind::Effect) ? effectFromHandle(handle) : nullptr;
    if (!e || !e->instance)
        return reject("setPersistentMessage", type ? type : "", "unknown handle", kOfxStatErrBadHandle,
                      "persistent messages need an instance handle");
    if (!validMessageType(type, true))
        return reject("setPersistentMessage", type ? type : "(null)", e->props.owner(), kOfxStatErrValue,
                      "persistent messages are errors, warnings or plain messages");
    va_list ap;
    va_start(ap, fmt);
    Message m{type, id ? id : "", format(fmt, ap)};
    va_end(ap);
    e->instance->setPersistentMessage(std::move(m));
    return kOfxStatOK;
}

OfxStatus clearPersistentMessage(void* handle)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex());
    EffectObject* e = isHandle(handle, HandleKind::Effect) ? effectFromHandle(handle) : nullptr;
    if (!e || !e->instance)
        return reject("clearPersistentMessage", "", "unknown handle", kOfxStatErrBadHandle,
                      "persistent messages need an instance handle");
    // Clearing goes through the same setter, with an empty optional in place of a message.
    e->instance->setPersistentMessage(std::nullopt);
    return kOfxStatOK;
}

// Filled by position, so the order must match the member order of the suite struct in the OFX
// headers.
const OfxMessageSuiteV2 kMessageSuite = {message, setPersistentMessage, clearPersistentMessage};

std::mutex g_memoryMutex;
// Blocks handed out and not yet freed. memoryFree accepts a pointer only if it is in here.
std::set<void*> g_memory;

OfxStatus memoryAlloc(void* handle, size_t n, void** out)
{
    if (handle && !isHandle(handle, HandleKind::Effect))
        return reject("memoryAlloc", "", "unknown handle", kOfxStatErrBadHandle, "not an image effect");
    if (!out)
        return reject("memoryAlloc", "", "memory suite", kOfxStatErrBadHandle, "null destination");
    // aligned_alloc wants a size that is a multiple of the alignment, so `n` is rounded up to 16
    // and another 16 bytes are added: 100 becomes 112, then 128. A request for 0 bytes still gets
    // a block of 16.
    void* p = std::aligned_alloc(16, ((n + 15) / 16) * 16 + 16);
    if (!p)
        return kOfxStatErrMemory;
    std::lock_guard<std::mutex> lock(g_memoryMutex);
    g_memory.insert(p);
    *out = p;
    return kOfxStatOK;
}

OfxStatus memoryFree(void* p)
{
    {
        std::lock_guard<std::mutex> lock(g_memoryMutex);
        // Erasing before freeing matters: once freed, the address may be handed to another thread
        // and entered again, and a late erase would remove that new entry. Null and already freed
        // pointers are not in the set, so they are rejected.
        if (!g_memory.erase(p))
            return reject("memoryFree", "", "memory suite", kOfxStatErrBadHandle, "not memory from memoryAlloc");
    }
    std::free(p);
    return kOfxStatOK;
}

const OfxMemorySuiteV1 kMemorySuite = {memoryAlloc, memoryFree};

// Zero means no count has been set, and multiThreadNumCPUs then asks the platform.
std::atomic<unsigned> g_processorCount{0};

// True while this thread runs a multiThread function, including the calling thread during its own
// share as index 0. That is why multiThreadIsSpawnedThread also looks at the index.
thread_local bool t_spawned = false;
thread_local unsigned t_threadIndex = 0;

// Runs `func` once for each index and returns when all are done. With n = 4, three new threads
// take indices 1 to 3 and the caller takes 0. The host mutex is not taken here, since a worker
// posting a message needs it and the joins would then wait forever.
OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int n, void* arg)
{
    if (!func)
        return reject("multiThread", "", "multithread suite", kOfxStatErrValue, "null thread function");
    if (t_spawned)
        return reject("multiThread", "", "multithread suite", kOfxStatErrExists,
                      "multiThread called from a spawned thread");
    if (n == 0)
        n = 1;
    // Read on the calling thread and copied into each worker, which adopts it before entering the
    // plug-in's function.
    const std::vector<ActionFrame> actions = actionStack();
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < n; ++i) {
        try {
            threads.emplace_back([=] {
                adoptActionStack(actions);
                t_spawned = true;
                t_threadIndex = i;
                func(i, n, arg);
            });
        } catch (...) {
            // Destroying a joinable std::thread ends the process, so the threads already started
            // are joined first. Their shares have run by then, but index 0 has not.
            for (std::thread& t : threads)
                t.join();
            return kOfxStatFailed;
        }
    }
    t_spawned = true;
    t_threadIndex = 0;
    func(0, n, arg);
    // Reset so that this thread can call multiThread again later. Workers need no reset, as their
    // flags end with them.
    t_spawned = false;
    for (std::thread& t : threads)
        t.join();
    return kOfxStatOK;
}

OfxStatus multiThreadNumCPUs(unsigned int* n)
{
    if (!n)
        return reject("multiThreadNumCPUs", "", "multithread suite", kOfxStatErrBadHandle, "null destination");
    // Unless told otherwise, the CPUs this process may use, as a host confined by its affinity or
    // a CPU quota counts them.
    const unsigned set = g_processorCount.load();
    *n = set ? set : platform::UsableCpuCount();
    return kOfxStatOK;
}

OfxStatus multiThreadIndex(unsigned int* i)
{
    if (!i)
        return reject("multiThreadIndex", "", "multithread suite", kOfxStatErrBadHandle, "null destination");
    *i = t_spawned ? t_threadIndex : 0;
    return kOfxStatOK;
}

int multiThreadIsSpawnedThread() { return t_spawned && t_threadIndex != 0 ? 1 : 0; }

// Recursive, so one thread can hold it several times, which mutexCreate relies on for lock counts
// above one.
struct HostMutex {
    std::recursive_mutex m;
};

HostMutex* mutexOf(OfxMutexHandle h)
{
    return isHandle(h, HandleKind::Mutex) ? reinterpret_cast<HostMutex*>(h) : nullptr;
}

OfxStatus mutexCreate(OfxMutexHandle* out, int lockCount)
{
    if (!out)
        return reject("mutexCreate", "", "multithread suite", kOfxStatErrBadHandle, "null destination");
    auto* m = new HostMutex;
    // The creating thread owns these locks: with a count of 2 it must unlock twice before another
    // thread can get in. Zero or a negative count leaves the mutex unlocked.
    for (int i = 0; i < lockCount; ++i)
        m->m.lock();
    registerHandle(m, HandleKind::Mutex);
    *out = reinterpret_cast<OfxMutexHandle>(m);
    return kOfxStatOK;
}

OfxStatus mutexDestroy(const OfxMutexHandle h)
{
    HostMutex* m = mutexOf(h);
    if (!m)
        return reject("mutexDestroy", "", "multithread suite", kOfxStatErrBadHandle, "not a mutex");
    // Unregistered before deletion, so the registry never lists an address whose memory is gone.
    unregisterHandle(m);
    delete m;
    return kOfxStatOK;
}

OfxStatus mutexLock(const OfxMutexHandle h)
{
    HostMutex* m = mutexOf(h);
    if (!m)
        return reject("mutexLock", "", "multithread suite", kOfxStatErrBadHandle, "not a mutex");
    m->m.lock();
    return kOfxStatOK;
}

OfxStatus mutexUnLock(const OfxMutexHandle h)
{
    HostMutex* m = mutexOf(h);
    if (!m)
        return reject("mutexUnLock", "", "multithread suite", kOfxStatErrBadHandle, "not a mutex");
    // A std::recursive_mutex must be unlocked by the thread that holds it, once for each lock
    // taken.
    m->m.unlock();
    return kOfxStatOK;
}

OfxStatus mutexTryLock(const OfxMutexHandle h)
{
    HostMutex* m = mutexOf(h);
    if (!m)
        return reject("mutexTryLock", "", "multithread suite", kOfxStatErrBadHandle, "not a mutex");
    // A thread that already holds the mutex succeeds again and owes one more unlock. Failure is a
    // status the plug-in should expect, so it is not reported through reject.
    return m->m.try_lock() ? kOfxStatOK : kOfxStatFailed;
}

const OfxMultiThreadSuiteV1 kMultiThreadSuite = {
    multiThread, multiThreadNumCPUs, multiThreadIndex, multiThreadIsSpawnedThread, mutexCreate, mutexDestroy,
    mutexLock,   mutexUnLock,        mutexTryLock,
};

const void* fetchSuiteForPlugin(OfxPropertySetHandle host, const char* name, int version)
{
    // Only the property set inside ofxHost() is accepted, compared by address. The function
    // returns a pointer, so the rejection reaches the plug-in as null.
    if (reinterpret_cast<void*>(host) != reinterpret_cast<void*>(ofxHost()->host)) {
        reject("fetchSuite", name ? name : "", "host", kOfxStatErrBadHandle, "not the host's own property set");
        return nullptr;
    }
    return fetchSuite(name, version);
}

}  // namespace

const OfxMessageSuiteV2* messageSuite() { return &kMessageSuite; }
const OfxMemorySuiteV1* memorySuite() { return &kMemorySuite; }
const OfxMultiThreadSuiteV1* multiThreadSuite() { return &kMultiThreadSuite; }

void setReportedProcessorCount(unsigned count) { g_processorCount.store(count); }

// One message table serves versions 1 and 2, because the version 2 struct begins with the version
// 1 member. An unknown name or version leaves `suite` null, and suiteForProfile has the last word
// on what is returned.
const void* fetchSuite(const char* name, int version)
{
    if (!name)
        return nullptr;
    const std::string n = name;
    const void* suite = nullptr;
    if (n == kOfxPropertySuite && version == 1)
        suite = propertySuite();
    else if (n == kOfxImageEffectSuite && version == 1)
        suite = imageEffectSuite();
    else if (n == kOfxParameterSuite && version == 1)
        suite = parameterSuite();
    else if (n == kOfxMessageSuite && (version == 1 || version == 2))
        suite = messageSuite();
    else if (n == kOfxMemorySuite && version == 1)
        suite = memorySuite();
    else if (n == kOfxMultiThreadSuite && version == 1)
        suite = multiThreadSuite();
    return suiteForProfile(n, version, suite);
}

OfxHost* ofxHost()
{
    // Built once, on first call, and never deleted, so the address stored in the host struct stays
    // valid through program exit.
    static PropertySet* props = [] {
        auto* p = new PropertySet("host");
        defineHostProperties(*p);
        return p;
    }();
    static OfxHost host{reinterpret_cast<OfxPropertySetHandle>(props), fetchSuiteForPlugin};
    return &host;
}

// Returns a copy made under the lock, so the caller can walk it while plug-ins keep posting.
std::vector<Message> hostMessages()
{
    std::lock_guard<std::mutex> l(g_hostMessagesMutex);
    return g_hostMessages;
}

}  // namespace lumbra::host
