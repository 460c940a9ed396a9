// new OUT: writes an empty document ("CompactFormat" for the extension "cft", else "PimFormat").
#include <cstdio>

#include "Commands.h"
#include "DocumentSession.h"

namespace vxtool {

int newCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fputs("usage: vexilo-tool new OUT\n", stderr);
        return 2;
    }
    DocumentSession session;
    vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
    const bool saved = session.save(*doc, args[0], vx::DocumentFiles::typeForPath(args[0]));
    doc->close();
    return saved ? 0 : 1;
}

}  // namespace vxtool
