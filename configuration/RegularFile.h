#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A model file opened for one whole read. Only a regular file is taken: a FIFO, a device or a
// folder named as a model file is refused when it is opened, without waiting for a writer and
// without reading, so a load never blocks and its length is known before anything is allocated.
class RegularFile {
public:
    // `path` in Windows form; where the backslash is no separator it is read as one.
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // False when the path cannot be opened or is not a regular file.
    bool IsOpen() const { return open; }
    uint64_t Length() const { return length; }
    // True when exactly `count` bytes were read from the start of the file.
    bool ReadExactly(uint8_t* buffer, size_t count);

private:
    bool open = false;
    uint64_t length = 0;
    intptr_t handle = -1;
};
