// Internal bookkeeping shared by the suites: which pointers are live handles
// of which kind, which action runs on the calling thread, and the record of
// rejected calls.
#ifndef LUMBRA_HOST_REGISTRY_H
#define LUMBRA_HOST_REGISTRY_H

#include <mutex>
#include <string>
#include <vector>

#include "host/Rejections.h"

namespace lumbra::host {

enum class HandleKind { PropertySet, Effect, ParamSet, Param, Clip, ImageMemory, Mutex };

void registerHandle(const void* p, HandleKind kind);
void unregisterHandle(const void* p);
bool isHandle(const void* p, HandleKind kind);

// Serialises every suite call that touches host state.
std::recursive_mutex& hostMutex();

struct ActionFrame {
    std::string action;
    const void* effect = nullptr;  // the effect object (descriptor or instance) the action addresses
};

// Marks an action as running on this thread for the scope's lifetime.
class ActionScope {
public:
    ActionScope(const char* action, const void* effect);
    ~ActionScope();
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;
};

const ActionFrame* currentAction();
bool inAction(const char* action, const void* effect = nullptr);
// Threads the host starts on the plug-in's behalf inherit the spawning thread's actions.
std::vector<ActionFrame> actionStack();
void adoptActionStack(const std::vector<ActionFrame>& stack);

// Records and returns `status`.
OfxStatus reject(const char* function, const std::string& subject, const std::string& owner, OfxStatus status,
                 const std::string& reason);

}  // namespace lumbra::host

#endif
