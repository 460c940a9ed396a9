#pragma once
// Reading an input file whole, safely: only a regular file is read (a FIFO, a device, a socket or
// a folder is refused at once, without blocking on it), and never more than its size, so that
// neither /dev/zero nor a pipe with no writer can hold a command up or fill the memory.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// The whole file, or false with `error` set to "PATH: reason" (the path once).
bool readRegularFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);

}  // namespace vx
