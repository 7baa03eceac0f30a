/*
 * Finds OpenCL devices through a library opened at run time, and moves image data to and from
 * their buffers. The first call to list or get loads the entry points into g_api and fills
 * g_devices; both outcomes are final for the process. get then opens a context and queue for the
 * chosen device on first use and hands out that same object afterwards. Upload, download, finish
 * and release call through g_api, so they need a successful load first.
 */
#include "host/OpenCLDevice.h"

#include <dlfcn.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lumbra::host {
namespace {

// The few OpenCL entry points the host needs, declared from the OpenCL C API.
using cl_int = int32_t;
using cl_uint = uint32_t;
using cl_bitfield = uint64_t;
using Handle = void*;
constexpr cl_bitfield kDeviceTypeAll = 0xFFFFFFFF;
constexpr cl_bitfield kMemReadWrite = 1 << 0, kMemCopyHostPtr = 1 << 5;

// Signatures must match the C API exactly, because bind casts raw symbol addresses to these types
// and the compiler cannot check them. Opaque OpenCL objects are all plain pointers here.
struct Api {
    cl_int (*getPlatformIDs)(cl_uint, Handle*, cl_uint*);
    cl_int (*getDeviceIDs)(Handle, cl_bitfield, cl_uint, Handle*, cl_uint*);
    cl_int (*getPlatformInfo)(Handle, cl_uint, size_t, void*, size_t*);
    cl_int (*getDeviceInfo)(Handle, cl_uint, size_t, void*, size_t*);
    Handle (*createContext)(const intptr_t*, cl_uint, const Handle*, void (*)(const char*, const void*, size_t, void*),
                            void*, cl_int*);
    Handle (*createCommandQueue)(Handle, Handle, cl_bitfield, cl_int*);
    Handle (*createBuffer)(Handle, cl_bitfield, size_t, void*, cl_int*);
    cl_int (*enqueueReadBuffer)(Handle, Handle, cl_uint, size_t, size_t, void*, cl_uint, const Handle*, Handle*);
    cl_int (*finish)(Handle);
    cl_int (*releaseMemObject)(Handle);
};

Api g_api;

// F is deduced from the field, so each symbol is cast to the type that its slot declares.
template <typename F>
bool bind(void* lib, F& fn, const char* name)
{
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

}  // namespace

namespace {

constexpr cl_uint kDeviceName = 0x102B, kPlatformName = 0x0902;

struct DeviceEntry {
    Handle platform = nullptr, device = nullptr;
    std::string name;
    OpenCLDevice* opened = nullptr;  // context and queue, made on first use
    // Kept so that later calls for this device report the same reason.
    std::string failure;
    // Set before the attempt, so a device that failed to open is not tried again.
    bool tried = false;
};

// Guards the lazy opening of entries in get. The list itself stops changing once loadDevices has
// returned, so list reads the names without the lock.
std::mutex g_devicesMutex;
// Devices live as long as the process: their queues may still be in use by a plug-in while static
// objects are being destroyed at exit, so the list is never destroyed (and stays reachable).
std::vector<DeviceEntry>& g_devices = *new std::vector<DeviceEntry>;
std::string g_loadFailure;

// Asks for the size first, then the text. The size counts the terminating NUL, so "GPU" arrives as
// 4 bytes and is trimmed to 3. A failed query gives an empty string.
std::string infoString(cl_int (*query)(Handle, cl_uint, size_t, void*, size_t*), Handle h, cl_uint what)
{
    size_t n = 0;
    if (query(h, what, 0, nullptr, &n) != 0 || n == 0)
        return "";
    std::string s(n, '\0');
    if (query(h, what, n, s.data(), nullptr) != 0)
        return "";
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

// Loads the API and lists every device of every platform, once.
bool loadDevices()
{
    static std::once_flag once;
    static bool loaded = false;
    // Concurrent callers wait here until the first one finishes. An early return from the lambda
    // still counts as done, so a failed load is not repeated.
    std::call_once(once, [] {
        // The library stays open because g_api keeps pointers into it.
        void* lib = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            g_loadFailure = "no OpenCL loader (libOpenCL.so.1)";
            return;
        }
        Api& a = g_api;
        if (!bind(lib, a.getPlatformIDs, "clGetPlatformIDs") || !bind(lib, a.getDeviceIDs, "clGetDeviceIDs") ||
            !bind(lib, a.getPlatformInfo, "clGetPlatformInfo") || !bind(lib, a.getDeviceInfo, "clGetDeviceInfo") ||
            !bind(lib, a.createContext, "clCreateContext") ||
            !bind(lib, a.createCommandQueue, "clCreateCommandQueue") || !bind(lib, a.createBuffer, "clCreateBuffer") ||
            !bind(lib, a.enqueueReadBuffer, "clEnqueueReadBuffer") || !bind(lib, a.finish, "clFinish") ||
            !bind(lib, a.releaseMemObject, "clReleaseMemObject")) {
            g_loadFailure = "the OpenCL loader lacks an entry point";
            return;
        }
        cl_uint platforms = 0;
        if (a.getPlatformIDs(0, nullptr, &platforms) != 0 || platforms == 0) {
            g_loadFailure = "no OpenCL platform";
            return;
        }
        std::vector<Handle> ps(platforms);
        a.getPlatformIDs(platforms, ps.data(), nullptr);
        for (Handle platform : ps) {
            cl_uint n = 0;
            // A platform without devices reports an error here. It is skipped so that the others
            // can still be used.
            if (a.getDeviceIDs(platform, kDeviceTypeAll, 0, nullptr, &n) != 0 || n == 0)
                continue;
            std::vector<Handle> ds(n);
            a.getDeviceIDs(platform, kDeviceTypeAll, n, ds.data(), nullptr);
            for (Handle d : ds) {
                DeviceEntry e;
                e.platform = platform;
                e.device = d;
                e.name = infoString(a.getDeviceInfo, d, kDeviceName) + " (" +
                         infoString(a.getPlatformInfo, platform, kPlatformName) + ")";
                // The position in this list is the index that get takes, in platform order and
                // then device order.
                g_devices.push_back(std::move(e));
            }
        }
        if (g_devices.empty())
            g_loadFailure = "no OpenCL device";
        else
            loaded = true;
    });
    return loaded;
}

}  // namespace

std::vector<std::string> OpenCLDevice::list(std::string& error)
{
    std::vector<std::string> names;
    if (!loadDevices()) {
        error = g_loadFailure;
        return names;
    }
    for (const DeviceEntry& e : g_devices)
        names.push_back(e.name);
    return names;
}

OpenCLDevice* OpenCLDevice::get(std::string& error) { return get(0, error); }

// Returns a shared object that stays valid for the life of the process, or null with error set. On
// success error is left untouched.
OpenCLDevice* OpenCLDevice::get(int index, std::string& error)
{
    if (!loadDevices()) {
        error = g_loadFailure;
        return nullptr;
    }
    // Held while the context and queue are created, so two threads asking for the same device
    // cannot both open it.
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    // The sign is tested before the cast, which would turn -1 into a huge index. With two devices,
    // 0 and 1 pass and 2 is refused.
    if (index < 0 || static_cast<size_t>(index) >= g_devices.size()) {
        error = "no OpenCL device " + std::to_string(index) + " (this machine has " + std::to_string(g_devices.size()) +
                ")";
        return nullptr;
    }
    DeviceEntry& e = g_devices[static_cast<size_t>(index)];
    if (!e.tried) {
        e.tried = true;
        Api& a = g_api;
        cl_int st = 0;
        Handle ctx = a.createContext(nullptr, 1, &e.device, nullptr, nullptr, &st);
        // Without a context the queue call is skipped, and the null q leads to the failure branch.
        Handle q = ctx && st == 0 ? a.createCommandQueue(ctx, e.device, 0, &st) : nullptr;
        if (!ctx || !q || st != 0) {
            e.failure = ctx ? "cannot create an OpenCL command queue" : "cannot create an OpenCL context";
        } else {
            e.opened = new OpenCLDevice;
            e.opened->context_ = ctx;
            e.opened->queue_ = q;
            e.opened->name_ = e.name;
        }
    }
    if (!e.opened)
        error = e.failure;
    return e.opened;
}

// The data is copied during creation, so the caller may reuse its memory on return. The const_cast
// only satisfies the C signature. OpenCL refuses zero-sized buffers, so an empty or null input
// gets 16 bytes with undefined contents instead. The caller must pass the result to release.
void* OpenCLDevice::upload(const void* data, size_t bytes)
{
    cl_int st = 0;
    Handle m = bytes && data
                   ? g_api.createBuffer(context_, kMemReadWrite | kMemCopyHostPtr, bytes, const_cast<void*>(data), &st)
                   : g_api.createBuffer(context_, kMemReadWrite, 16, nullptr, &st);
    return st == 0 ? m : nullptr;
}

// Blocks until the bytes are in data, which must have room for them. The queue is created without
// out-of-order execution, so work queued on it earlier completes before the read.
bool OpenCLDevice::download(void* buffer, void* data, size_t bytes)
{
    return g_api.enqueueReadBuffer(queue_, buffer, 1, 0, bytes, data, 0, nullptr, nullptr) == 0;
}

// Waits until everything queued so far has completed.
bool OpenCLDevice::finish() { return g_api.finish(queue_) == 0; }

// Accepts null, so a failed upload's result can be passed straight in.
void OpenCLDevice::release(void* buffer)
{
    if (buffer)
        g_api.releaseMemObject(buffer);
}

}  // namespace lumbra::host
