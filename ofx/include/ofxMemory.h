/* The memory suite: host-managed allocations. */
#ifndef LUMBRA_OFX_MEMORY_H
#define LUMBRA_OFX_MEMORY_H

#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMemorySuite "OfxMemorySuite"

typedef struct OfxMemorySuiteV1 {
    OfxStatus (*memoryAlloc)(void* handle, size_t nBytes, void** allocatedData);
    /* Takes the pointer that memoryAlloc wrote; such blocks must come back here, not to free or
       delete, whose heap may differ. */
    OfxStatus (*memoryFree)(void* allocatedData);
} OfxMemorySuiteV1;

#ifdef __cplusplus
}
#endif

#endif
