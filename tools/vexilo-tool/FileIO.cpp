/*
 * Reads a whole file into memory, and replaces a file by writing a temporary one beside it and
 * renaming that over the path, so that a failed write leaves the old contents in place.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Commands.h"

namespace vxtool {

bool readFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
    std::error_code ec;
    // Some systems open a folder as a stream and fail only on reading, so it is refused up front.
    // If the check itself fails, the open below reports the reason.
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data, std::string& error) {
    const std::string temp = path + ".tmp-vexilo";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = temp + ": " + std::strerror(errno);
            return false;
        }
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // Flushed before the test, so that a full disk shows here and not in the destructor, where
        // the error would be lost.
        out.flush();
        if (!out) {
            error = temp + ": write error";
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    // The block above has closed the stream, so the file is complete before it takes the path.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = path + ": " + ec.message();
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace vxtool
