// Further command queues on the device and context of a host's queue, with the properties a test or
// benchmark asks for (out-of-order execution, profiling), as a host may hand over.
#ifndef LUMBRA_TESTS_GPU_OPENCL_QUEUES_H
#define LUMBRA_TESTS_GPU_OPENCL_QUEUES_H

#include <cstdint>
#include <string>

namespace lumbra::gpu::testing {

constexpr std::uint64_t kQueueOutOfOrder = 1 << 0;  // CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE
constexpr std::uint64_t kQueueProfiling = 1 << 1;   // CL_QUEUE_PROFILING_ENABLE

// A new cl_command_queue beside `likeQueue`, or null with `error`. It lives as long as the process.
void* makeOpenCLQueue(void* likeQueue, std::uint64_t properties, std::string& error);

}  // namespace lumbra::gpu::testing

#endif
