/*
 * Keeps one process-wide map, under a mutex, from an object's address to the function that
 * destroys it. Register fills it, and Release takes the entry out before calling that function.
 */
#include "common/OwnedObjects.h"

#include <mutex>
#include <unordered_map>

namespace OwnedObjects {
namespace {

std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}

std::unordered_map<void*, Destroy>& Table() {
    static std::unordered_map<void*, Destroy> table;
    return table;
}

}  // namespace

void Register(void* object, Destroy destroy) {
    std::lock_guard<std::mutex> lock(Guard());
    Table()[object] = destroy;
}

bool Release(void* object) {
    Destroy destroy = nullptr;
    {
        std::lock_guard<std::mutex> lock(Guard());
        auto entry = Table().find(object);
        if (entry == Table().end()) {
            return false;
        }
        destroy = entry->second;
        Table().erase(entry);
    }
    // Called after the lock is gone, so a destructor may itself call Register or Release without
    // deadlocking.
    destroy(object);
    return true;
}

}  // namespace OwnedObjects
