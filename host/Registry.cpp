/*
 * Keeps the process-wide table of live handles and the logs of refused calls and extension uses,
 * plus a stack of running actions for each thread. ActionScope pushes and pops that stack, and
 * reject and noteExtensionUse copy the name of its innermost action into the records they append.
 * Handles and logs have separate mutexes, while the stack needs none because it is thread-local.
 */
#include "host/Registry.h"

#include <unordered_map>

namespace lumbra::host {
namespace {

std::mutex g_registryMutex;
std::unordered_map<const void*, HandleKind> g_handles;
// Guards both g_rejected and g_extensionUses.
std::mutex g_rejectedMutex;
std::vector<RejectedCall> g_rejected;
std::vector<ExtensionUse> g_extensionUses;
thread_local std::vector<ActionFrame> t_actions;

}  // namespace

void registerHandle(const void* p, HandleKind kind)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // A pointer has one kind at a time: registering it again replaces the kind.
    g_handles[p] = kind;
}

void unregisterHandle(const void* p)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_handles.erase(p);
}

bool isHandle(const void* p, HandleKind kind)
{
    if (!p)
        return false;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_handles.find(p);
    return it != g_handles.end() && it->second == kind;
}

std::recursive_mutex& hostMutex()
{
    // Recursive, so a thread that already holds it can lock it again without deadlocking.
    static std::recursive_mutex m;
    return m;
}

ActionScope::ActionScope(const char* action, const void* effect) { t_actions.push_back({action, effect}); }
// Pops whatever is last, so scopes must close in reverse order on the thread that opened them, and
// the stack must not be replaced by a shorter one meanwhile.
ActionScope::~ActionScope() { t_actions.pop_back(); }

// The pointer leads into this thread's vector and holds only until the stack next changes.
const ActionFrame* currentAction() { return t_actions.empty() ? nullptr : &t_actions.back(); }

bool inAction(const char* action, const void* effect)
{
    // Searches outwards from the innermost frame, so an enclosing action counts too. Names compare
    // by content, and a null effect matches any object.
    for (auto it = t_actions.rbegin(); it != t_actions.rend(); ++it)
        if (it->action == action && (!effect || it->effect == effect))
            return true;
    return false;
}

std::vector<ActionFrame> actionStack() { return t_actions; }
// Replaces the calling thread's stack instead of adding to it.
void adoptActionStack(const std::vector<ActionFrame>& stack) { t_actions = stack; }

OfxStatus reject(const char* function, const std::string& subject, const std::string& owner, OfxStatus status,
                 const std::string& reason)
{
    RejectedCall call;
    call.function = function;
    call.subject = subject;
    call.owner = owner;
    call.action = t_actions.empty() ? std::string() : t_actions.back().action;
    call.status = status;
    call.reason = reason;
    std::lock_guard<std::mutex> lock(g_rejectedMutex);
    g_rejected.push_back(std::move(call));
    return status;
}

void noteExtensionUse(const char* function, const std::string& property, const std::string& owner)
{
    ExtensionUse use{function, property, owner, t_actions.empty() ? std::string() : t_actions.back().action};
    std::lock_guard<std::mutex> lock(g_rejectedMutex);
    g_extensionUses.push_back(std::move(use));
}

std::vector<ExtensionUse> extensionUses()
{
    std::lock_guard<std::mutex> lock(g_rejectedMutex);
    return g_extensionUses;
}

void clearExtensionUses()
{
    std::lock_guard<std::mutex> lock(g_rejectedMutex);
    g_extensionUses.clear();
}

std::string describe(const ExtensionUse& u)
{
    std::string s = u.function + "(" + u.property + ") on " + u.owner;
    if (!u.action.empty())
        s += " during " + u.action;
    return s + ": a host extension, not an OFX standard property of this object";
}

std::vector<RejectedCall> rejectedCalls()
{
    std::lock_guard<std::mutex> lock(g_rejectedMutex);
    return g_rejected;
}

void clearRejectedCalls()
{
    std::lock_guard<std::mutex> lock(g_rejectedMutex);
    g_rejected.clear();
}

std::string describe(const RejectedCall& c)
{
    std::string s = c.function + "(" + c.subject + ") on " + c.owner;
    if (!c.action.empty())
        s += " during " + c.action;
    s += ": status " + std::to_string(c.status) + ", " + c.reason;
    return s;
}

}  // namespace lumbra::host
