// vexilo-tool: headless utilities for the system's files.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Commands.h"
#include "ToolLog.h"
#include "network/Broadcast.h"
#include "network/NetworkRegistration.h"
#include "platform/Registration.h"
#include "platform/ShortText.h"
#include "platform/StackRoom.h"
#include "render/RenderRegistration.h"

namespace {

// commandUsage cuts this text apart, so its layout matters: a command's entry starts after exactly
// two spaces, its further lines have at least three, the options heading begins a line, and the
// last line ends in a newline. A command without an entry here does not answer --help; it is run
// with that argument instead.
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
    "  run DOC [--seconds S] [--every S] [--print NAME]... [--status] [--every-pass] [--trace]\n"
    "      [--json]         load and start a document (or a description, built in memory), run\n"
    "                       it for S seconds of document time, then print NAME = value for each\n"
    "                       node named (by name or by its identifier in the description);\n"
    "                       --every S: every S seconds on the way too; --status: with its state\n"
    "                       (usable, updates, state bits); --every-pass: after each pass;\n"
    "                       --trace: each pass's evaluations in order; --json: one JSON document\n"
    "  profile DOC [--seconds S] [--json]\n"
    "                       run a document and print where its passes spend their time, per\n"
    "                       node and per operation class\n"
    "  build DESC -o DOC [--compact]\n"
    "                       write the document a readable description (JSON) gives\n"
    "                       (see docs/document-description.md)\n"
    "  describe DOC         print the readable description of a document\n"
    "  render DOC [--frames N] [--seconds-per-frame S] [--size WxH] --out DIR\n"
    "                       run a document (or a description, built in memory) with no display\n"
    "                       and write each scene's frames as DIR/SCENE-0000.png, ...: frame k\n"
    "                       after k x S seconds (default 1 frame, S 0.04); --size draws every\n"
    "                       scene at WxH pixels instead of its own size\n"
    "  group DOC --nodes A,B,... --name N -o OUT\n"
    "                       make a bubble N of the named nodes (one scope), its interface from\n"
    "                       the links that cross it, and write the document to OUT\n"
    "  dissolve DOC --bubble N -o OUT\n"
    "                       put the nodes of bubble N back into the scope around it\n"
    "\n"
    "options:\n"
    "  --verbose            with any command: also the routine lines in the log (the update\n"
    "                       threads' ends, each computation of an Explicit container)\n"
    "  --help               show this text\n"
    "  --version            show the tool's version\n";

// Looks at every argument whatever its position, so a -h given as the value of another option
// counts as a request too.
bool asksForHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

// The lines of the usage that describe one command (its entry and the lines under it), then the
// options; empty for a command the usage does not list.
std::string commandUsage(const std::string& command) {
    const std::string text = kUsage;
    // The newline and two spaces tie the match to the start of an entry, so "run a document" in
    // the text under profile is not taken for the run command.
    const std::string entry = "\n  " + command;
    size_t at = 0;
    // A hit counts only when the name ends there. For "re" the search finds recode, sees 'c',
    // steps past it, does the same at resave and render, and ends at npos.
    while ((at = text.find(entry, at)) != std::string::npos) {
        const char next = text[at + entry.size()];
        if (next == ' ' || next == '\n') break;
        at += entry.size();
    }
    if (at == std::string::npos) return {};
    // The newline before the entry is at position at, so the search starts one further on or it
    // would find that one again. For dump the first round stops at its second line, which is
    // deeply indented, and the next at recode, whose third character is a letter.
    size_t end = at + 1;
    // The entry runs on while its lines are indented past the command column.
    do end = text.find('\n', end) + 1;
    while (text.compare(end, 3, "   ") == 0);
    // The cut drops the newline before the entry and keeps the one after it; the options text
    // brings its own, which leaves a blank line between the two. Without that heading find gives
    // npos and substr throws std::out_of_range.
    return "usage: vexilo-tool " + command + " [arguments]\n\n" + text.substr(at + 1, end - at - 1) +
           text.substr(text.find("\noptions:"));
}

}  // namespace

// Returns 0 for help and version, 2 when no known command is given, 1 after an exception, and
// otherwise the command's own status.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Taken out wherever it stands and however often, before the command is picked: in "--verbose
    // run a.cft" the command is still run, and the commands never see the option.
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
        // Answered before a command starts, so "resave a b --help" writes nothing. A name the
        // usage does not list gives an empty text and goes on to the checks below.
        if (asksForHelp(rest)) {
            const std::string usage = commandUsage(command);
            if (!usage.empty()) {
                std::fputs(usage.c_str(), stdout);
                return 0;
            }
        }
        if (command == "--version") {
            std::printf("vexilo-tool %s\n", VX_VERSION);
            return 0;
        }
        vxtool::ToolLog::install(verbose);
        // Stays null for an unknown name, which is refused before the classes are registered. The
        // names differ, so at most one line assigns it.
        int (*run)(const std::vector<std::string>&) = nullptr;
        if (command == "dump") run = vxtool::dumpCommand;
        if (command == "recode") run = vxtool::recodeCommand;
        if (command == "new") run = vxtool::newCommand;
        if (command == "check") run = vxtool::checkCommand;
        if (command == "resave") run = vxtool::resaveCommand;
        if (command == "run") run = vxtool::runCommand;
        if (command == "profile") run = vxtool::profileCommand;
        if (command == "group") run = vxtool::groupCommand;
        if (command == "dissolve") run = vxtool::dissolveCommand;
        if (command == "build") run = vxtool::buildCommand;
        if (command == "describe") run = vxtool::describeCommand;
        if (command == "render") run = vxtool::renderCommand;
        if (!run) {
            std::fprintf(stderr, "vexilo-tool: unknown command '%s'\n\n%s", vx::shortened(command).c_str(), kUsage);
            return 2;
        }
        // Every command reads, prints and releases what its input nests on a stack that holds the
        // deepest nesting the archive reader accepts, so no input depth can overflow it.
        int status = 1;
        vx::runWithLargeStack([&] {
            vx::registerPlatformClasses();
            // Documents may hold scenes: every command knows the renderer's classes.
            vx::registerRenderClasses();
            vx::registerNetworkClasses();
            // Only the commands that run a document reach the network: a conversion's check pass
            // computes its broadcasts too, and must not listen, publish or browse.
            vx::Broadcast::setNetworkEnabled(command == "run" || command == "profile" || command == "render");
            // The lambda returns nothing, so the result travels out through status, which stays 1
            // until the command returns. The registrations and the network switch come first
            // because the command may load and run a document.
            status = run(rest);
        });
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexilo-tool: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "vexilo-tool: unexpected failure\n");
    }
    // Reached only after a handler above has reported an exception; the try block returns by
    // itself on every path that does not throw.
    return 1;
}
