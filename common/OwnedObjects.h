#pragma once

// The exported deleter only sees an untyped pointer. The factories record here how to destroy
// each object they hand out, so that releasing it runs its virtual destructor.
namespace OwnedObjects {

using Destroy = void (*)(void* object);

void Register(void* object, Destroy destroy);
// Destroys a registered object; returns false (and does nothing) for an unknown pointer.
bool Release(void* object);

template <typename Interface>
void DestroyAs(void* object) {
    delete static_cast<Interface*>(object);
}

}  // namespace OwnedObjects
