/*
 * Creates adapters for the host and destroys objects the host gives back. The factory registers
 * each adapter's address with a matching destroy function, and the deleter later looks that
 * address up to choose between destruction and a plain memory release.
 */
#include <new>

#include "KeywordDetectorAdapter.h"
#include "adapter/KovraKeywordDetectorAdapterImpl.h"
#include "common/OwnedObjects.h"

namespace KeywordDetectorAdapterImplementation {

void AdapterCustomDeleter::operator()(void* object) const {
    if (object == nullptr) {
        return;
    }
    // Objects from our factories are destroyed through their interface; anything else is
    // only memory from the same allocator.
    if (!OwnedObjects::Release(object)) {
        ::operator delete(object);
    }
}

// The deleter has no state, so assignment has nothing to copy.
AdapterCustomDeleter& AdapterCustomDeleter::operator=(const AdapterCustomDeleter&) { return *this; }

AdapterCustomDeleter& AdapterCustomDeleter::operator=(AdapterCustomDeleter&&) { return *this; }

std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter> CreateKeywordDetectorAdapterImpl(
    IKovraKeywordDetectorLogger* logger, const std::string& configurationPath, const std::string& version,
    GUID patternType) {
    // Held by an ordinary unique_ptr until registration is done, so the adapter is not leaked if
    // registering throws.
    std::unique_ptr<IKovraKeywordDetectorAdapterImpl> adapter(
        new KovraKeywordDetectorAdapterImpl(logger, configurationPath, version, patternType));
    // Registers the interface pointer, the same address the deleter will receive.
    OwnedObjects::Register(adapter.get(), &OwnedObjects::DestroyAs<IKovraKeywordDetectorAdapterImpl>);
    return std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter>(adapter.release());
}

}  // namespace KeywordDetectorAdapterImplementation
