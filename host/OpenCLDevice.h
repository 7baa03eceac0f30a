// The host's own OpenCL device and command queue, for rendering the way a
// host with an OpenCL render path does: images live in device buffers and
// the plug-in enqueues its work on the host's queue. Opened on first use
// through the system's OpenCL loader, so the host runs without one.
#ifndef LUMBRA_HOST_OPENCL_DEVICE_H
#define LUMBRA_HOST_OPENCL_DEVICE_H

#include <cstddef>
#include <string>
#include <vector>

namespace lumbra::host {

class OpenCLDevice {
public:
    // The first device of the first platform, or null (with `error`) when there is none.
    static OpenCLDevice* get(std::string& error);
    // Device `index` in the order of list(), or null (with `error`).
    static OpenCLDevice* get(int index, std::string& error);
    // "device (platform)" of every device of every platform; empty (with `error`) without any.
    static std::vector<std::string> list(std::string& error);

    const std::string& name() const { return name_; }

    void* queue() const { return queue_; }  // a cl_command_queue
    // A read-write buffer holding a copy of `bytes` bytes at `data` (a cl_mem), or null.
    void* upload(const void* data, size_t bytes);
    bool download(void* buffer, void* data, size_t bytes);
    bool finish();
    void release(void* buffer);

private:
    OpenCLDevice() = default;
    void *context_ = nullptr, *queue_ = nullptr;
    std::string name_;
};

}  // namespace lumbra::host

#endif
