/*
 * Builds the engine wrapper, registers its address together with a destroy function for the
 * interface type, and hands it out under the custom deleter. The frame size is asked for last,
 * when the returned pointer already owns the wrapper.
 */
#include <memory>

#include "KeywordDetectorAdapter.h"
#include "common/OwnedObjects.h"
#include "engine/KovraWovWrapper.h"

namespace KeywordDetectorAdapterImplementation {

std::unique_ptr<IKovraWovWrapper, AdapterCustomDeleter> CreateWovWrapper(
    EnrollmentParameters* parameters, KOVRA_WOV_DETECTION_PARAMETERS detectionParameters,
    IKovraKeywordDetectorLogger* logger, int sdkLoggerLevel, std::string& firmwareConstraints) {
    std::unique_ptr<IKovraWovWrapper> created(
        new KovraWovWrapper(parameters, detectionParameters, logger, sdkLoggerLevel, firmwareConstraints));
    // The plain pointer still owns the object here, so an exception from registering deletes it.
    OwnedObjects::Register(created.get(), &OwnedObjects::DestroyAs<IKovraWovWrapper>);
    std::unique_ptr<IKovraWovWrapper, AdapterCustomDeleter> wrapper(created.release());

    // An engine that cannot tell its frame size leaves the default; only allocation failures throw.
    static_cast<KovraWovWrapper*>(wrapper.get())->UpdateAudioFrameSize();
    return wrapper;
}

}  // namespace KeywordDetectorAdapterImplementation
