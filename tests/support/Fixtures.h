#pragma once
// Access to the shared test files beside the project; tests that need them skip when absent.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vxtest {

inline std::filesystem::path sharedDir() { return VX_SHARED_DIR; }

inline std::filesystem::path fixture(const std::string& relative) {
    return sharedDir() / "fixtures" / relative;
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vxtest

#define VX_REQUIRE_FIXTURES(rel)                                                   \
    do {                                                                           \
        if (!std::filesystem::exists(::vxtest::fixture(rel)))                      \
            GTEST_SKIP() << "shared fixtures not present: " << ::vxtest::fixture(rel); \
    } while (0)
