#pragma once
// Set-up of the description tests: the format tests' documents, plus descriptions built into
// document bytes and described back, and the bundled examples.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "description/DescriptionFiles.h"
#include "description/DescriptionJson.h"
#include "description/NodeForms.h"
#include "files/FormatTestSupport.h"

namespace vxtest {

using vx::description::Json;

// Order-insensitive JSON, for comparing descriptions whatever order their fields were written in.
inline nlohmann::json plain(const Json& j) { return nlohmann::json::parse(j.dump()); }

inline Json parsed(const std::string& text) {
    Json j;
    std::string error;
    EXPECT_TRUE(vx::description::parseDescription(text, j, error)) << error;
    return j;
}

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bundled examples that document files hold: examples/NAME/NAME.json. The broadcast examples
// keep their channels in Data constants, which no file keeps, and need the network layer: the
// network tests run them from their descriptions. So is a scene example (its properties are a
// Data constant too): the render tool's tests play it.
inline std::vector<std::filesystem::path> examplePaths() {
    std::vector<std::filesystem::path> out;
    for (const auto& dir : std::filesystem::directory_iterator(std::filesystem::path(VX_SOURCE_DIR) / "examples")) {
        if (dir.path().filename().string().starts_with("broadcast-")) continue;
        const auto p = dir.path() / (dir.path().filename().string() + ".json");
        if (!std::filesystem::exists(p)) continue;
        std::ifstream in(p);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("\"Scenic\"") == std::string::npos) out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class DescriptionTest : public FormatTest {
protected:
    static void SetUpTestSuite() {
        FormatTest::SetUpTestSuite();
        vx::description::registerDescriptionClasses();
    }

    // The document bytes of a description; fails the test on faults.
    static std::vector<uint8_t> built(const Json& d, std::string_view type = vx::DocumentFormats::kPimFormat) {
        std::vector<uint8_t> bytes;
        const vx::description::FileBuild b = vx::description::buildDocumentBytes(d, type, bytes);
        for (const auto& e : b.errors) ADD_FAILURE() << e.text();
        return bytes;
    }
    static Json described(const std::vector<uint8_t>& bytes, std::string_view type = vx::DocumentFormats::kPimFormat) {
        const vx::description::FileDescription d = vx::description::describeDocumentBytes(bytes, type);
        EXPECT_TRUE(d.ok) << d.error;
        return d.description;
    }
    static vx::description::Errors faultsOf(const Json& d) {
        std::vector<uint8_t> bytes;
        vx::description::FileBuild b = vx::description::buildDocumentBytes(d, vx::DocumentFormats::kPimFormat, bytes);
        EXPECT_TRUE(bytes.empty()) << "a faulty description gave a document";
        return b.errors;
    }
};

}  // namespace vxtest
