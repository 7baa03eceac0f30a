#include "host/OpenCLDevice.h"

#include <dlfcn.h>

#include <cstdint>
#include <mutex>

namespace lumbra::host {
namespace {

// The few OpenCL entry points the host needs, declared from the OpenCL C API.
using cl_int = int32_t;
using cl_uint = uint32_t;
using cl_bitfield = uint64_t;
using Handle = void*;
constexpr cl_bitfield kDeviceTypeAll = 0xFFFFFFFF;
constexpr cl_bitfield kMemReadWrite = 1 << 0, kMemCopyHostPtr = 1 << 5;

struct Api {
    cl_int (*getPlatformIDs)(cl_uint, Handle*, cl_uint*);
    cl_int (*getDeviceIDs)(Handle, cl_bitfield, cl_uint, Handle*, cl_uint*);
    Handle (*createContext)(const intptr_t*, cl_uint, const Handle*, void (*)(const char*, const void*, size_t, void*),
                            void*, cl_int*);
    Handle (*createCommandQueue)(Handle, Handle, cl_bitfield, cl_int*);
    Handle (*createBuffer)(Handle, cl_bitfield, size_t, void*, cl_int*);
    cl_int (*enqueueReadBuffer)(Handle, Handle, cl_uint, size_t, size_t, void*, cl_uint, const Handle*, Handle*);
    cl_int (*finish)(Handle);
    cl_int (*releaseMemObject)(Handle);
};

Api g_api;

template <typename F>
bool bind(void* lib, F& fn, const char* name)
{
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

}  // namespace

OpenCLDevice* OpenCLDevice::get(std::string* error)
{
    static std::once_flag once;
    static OpenCLDevice* device = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        void* lib = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            failure = "no OpenCL loader (libOpenCL.so.1)";
            return;
        }
        Api& a = g_api;
        if (!bind(lib, a.getPlatformIDs, "clGetPlatformIDs") || !bind(lib, a.getDeviceIDs, "clGetDeviceIDs") ||
            !bind(lib, a.createContext, "clCreateContext") ||
            !bind(lib, a.createCommandQueue, "clCreateCommandQueue") || !bind(lib, a.createBuffer, "clCreateBuffer") ||
            !bind(lib, a.enqueueReadBuffer, "clEnqueueReadBuffer") || !bind(lib, a.finish, "clFinish") ||
            !bind(lib, a.releaseMemObject, "clReleaseMemObject")) {
            failure = "the OpenCL loader lacks an entry point";
            return;
        }
        Handle platform = nullptr, dev = nullptr;
        cl_uint n = 0;
        if (a.getPlatformIDs(1, &platform, &n) != 0 || n == 0) {
            failure = "no OpenCL platform";
            return;
        }
        if (a.getDeviceIDs(platform, kDeviceTypeAll, 1, &dev, &n) != 0 || n == 0) {
            failure = "no OpenCL device";
            return;
        }
        cl_int st = 0;
        Handle ctx = a.createContext(nullptr, 1, &dev, nullptr, nullptr, &st);
        if (!ctx || st != 0) {
            failure = "cannot create an OpenCL context";
            return;
        }
        Handle q = a.createCommandQueue(ctx, dev, 0, &st);
        if (!q || st != 0) {
            failure = "cannot create an OpenCL command queue";
            return;
        }
        device = new OpenCLDevice;
        device->context_ = ctx;
        device->queue_ = q;
    });
    if (!device && error)
        *error = failure;
    return device;
}

void* OpenCLDevice::upload(const void* data, size_t bytes)
{
    cl_int st = 0;
    Handle m = bytes && data
                   ? g_api.createBuffer(context_, kMemReadWrite | kMemCopyHostPtr, bytes, const_cast<void*>(data), &st)
                   : g_api.createBuffer(context_, kMemReadWrite, 16, nullptr, &st);
    return st == 0 ? m : nullptr;
}

bool OpenCLDevice::download(void* buffer, void* data, size_t bytes)
{
    return g_api.enqueueReadBuffer(queue_, buffer, 1, 0, bytes, data, 0, nullptr, nullptr) == 0;
}

bool OpenCLDevice::finish() { return g_api.finish(queue_) == 0; }

void OpenCLDevice::release(void* buffer)
{
    if (buffer)
        g_api.releaseMemObject(buffer);
}

}  // namespace lumbra::host
