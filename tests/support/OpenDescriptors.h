#pragma once

// The file descriptors this process holds (Linux). A test or fuzz target that reads files counts
// them around an input: a leak would otherwise show only much later, as "Too many open files".

#include <dirent.h>

#include <cstddef>

inline size_t OpenDescriptors() {
    size_t count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder) != nullptr) {
            ++count;
        }
        ::closedir(folder);
    }
    return count;
}
