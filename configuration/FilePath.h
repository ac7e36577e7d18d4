#pragma once

#include <fstream>
#include <ios>
#include <string>

// Where the configuration's files are opened. Paths are written the Windows way, so the same
// configuration serves on every system the library is built for.
namespace FilePath {

// The configuration's folder, one backslash and the file name, joined as they stand.
std::string InFolder(const std::string& directory, const std::string& fileName);

// Opens a path exactly as written. A folder is not a file here either: the stream stays closed.
void Open(std::ifstream& file, const std::string& path, std::ios::openmode mode);

// Opens a path in Windows form; where the backslash is no separator it is read as one.
void OpenWindowsPath(std::ifstream& file, const std::string& path, std::ios::openmode mode);

}  // namespace FilePath
