// recode IN OUT: reads an archive into runtime objects and writes the root object back.
#include <cstdio>

#include "Commands.h"
#include "core/VXDocument.h"
#include "files/AtomicFile.h"
#include "files/DocumentFiles.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vxtool {

int recodeCommand(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fputs("usage: vexilo-tool recode IN OUT\n", stderr);
        return 2;
    }
    std::vector<uint8_t> data;
    std::string error;
    if (!vx::DocumentFiles::readFile(args[0], data, error)) {
        std::fprintf(stderr, "vexilo-tool: %s\n", error.c_str());
        return 1;
    }
    vx::Ref<vx::Object> root;
    try {
        vx::TypedUnarchiver reader(data);
        root = reader.decodeObject();
        // Only the root object is written back: refuse rather than drop what follows it.
        if (!reader.atEnd())
            throw vx::ArchiveError(reader.offset(), "more groups follow the root object; recode keeps one root");
    } catch (const vx::ArchiveError& e) {
        std::fprintf(stderr, "vexilo-tool: %s: %s\n", args[0].c_str(), e.what());
        return 1;
    }
    const std::vector<uint8_t> out = vx::TypedArchiver::archivedDataWithRootObject(root);
    if (!vx::AtomicFile::write(args[1], out, &error)) {
        std::fprintf(stderr, "vexilo-tool: %s\n", error.c_str());  // the error names the file
        return 1;
    }
    return 0;
}

}  // namespace vxtool
