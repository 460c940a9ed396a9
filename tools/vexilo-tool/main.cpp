// vexilo-tool: headless utilities for the system's files.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Commands.h"
#include "ToolLog.h"
#include "platform/Registration.h"
#include "platform/ShortText.h"
#include "platform/StackRoom.h"

namespace {

const char kUsage[] =
    "usage: vexilo-tool <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  dump [--json] FILE   show a typed archive: classes with versions, groups with their type\n"
    "                       strings, values and references (--json: the same as JSON)\n"
    "  recode IN OUT        read an archive into objects and write it back to OUT\n"
    "  new OUT              write an empty document (CompactFormat for .cft, else PimFormat)\n"
    "  check DOC [--json]   load a document with its first pass; print the classes replaced,\n"
    "                       what was logged while loading, the document's log and the\n"
    "                       consistency report (--json: as one JSON document)\n"
    "  resave IN OUT [--compact] [--drop-unknown]\n"
    "                       load a document and save it again (--compact: CompactFormat); a\n"
    "                       document with classes this system lacks is refused unless\n"
    "                       --drop-unknown (their nodes' data is then lost)\n"
    "  run DOC [--seconds S] [--print NAME]... [--status] [--every-pass] [--trace] [--json]\n"
    "                       load and start a document, run it for S seconds of document time,\n"
    "                       then print NAME = value for each node named (by name or by its\n"
    "                       identifier in the description); --status: with its state (usable,\n"
    "                       updates, state bits); --every-pass: after each pass too; --trace:\n"
    "                       each pass's evaluations in order; --json: one JSON document\n"
    "  profile DOC [--seconds S] [--json]\n"
    "                       run a document and print where its passes spend their time, per\n"
    "                       node and per operation class\n"
    "  build DESC -o DOC [--compact]\n"
    "                       write the document a readable description (JSON) gives\n"
    "                       (see docs/document-description.md)\n"
    "  describe DOC         print the readable description of a document\n"
    "\n"
    "options:\n"
    "  --verbose            with any command: also the update threads' ends in the log\n"
    "  --help               show this text\n"
    "  --version            show the tool's version\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool verbose = std::erase(args, std::string("--verbose")) > 0;
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (command == "--version") {
            std::printf("vexilo-tool %s\n", VX_VERSION);
            return 0;
        }
        vxtool::ToolLog::install(verbose);
        int (*run)(const std::vector<std::string>&) = nullptr;
        if (command == "dump") run = vxtool::dumpCommand;
        if (command == "recode") run = vxtool::recodeCommand;
        if (command == "new") run = vxtool::newCommand;
        if (command == "check") run = vxtool::checkCommand;
        if (command == "resave") run = vxtool::resaveCommand;
        if (command == "run") run = vxtool::runCommand;
        if (command == "profile") run = vxtool::profileCommand;
        if (command == "build") run = vxtool::buildCommand;
        if (command == "describe") run = vxtool::describeCommand;
        if (!run) {
            std::fprintf(stderr, "vexilo-tool: unknown command '%s'\n\n%s", vx::shortened(command).c_str(), kUsage);
            return 2;
        }
        // Every command reads, prints and releases what its input nests on a stack that holds the
        // deepest nesting the archive reader accepts, so no input depth can overflow it.
        int status = 1;
        vx::runWithLargeStack([&] {
            vx::registerPlatformClasses();
            status = run(rest);
        });
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexilo-tool: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "vexilo-tool: unexpected failure\n");
    }
    return 1;
}
