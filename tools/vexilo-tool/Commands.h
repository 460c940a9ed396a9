#pragma once
// The subcommands of vexilo-tool and the file helpers they share.
#include <cstdint>
#include <string>
#include <vector>

namespace vxtool {

// Each answers the process exit status; errors go to stderr.
int dumpCommand(const std::vector<std::string>& args);
int recodeCommand(const std::vector<std::string>& args);
// Documents: new, check, resave, run.
int newCommand(const std::vector<std::string>& args);
int checkCommand(const std::vector<std::string>& args);
int resaveCommand(const std::vector<std::string>& args);
int runCommand(const std::vector<std::string>& args);
// Readable descriptions: build, describe.
int buildCommand(const std::vector<std::string>& args);
int describeCommand(const std::vector<std::string>& args);

// The whole file, or false with `error` set.
bool readFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);
// Writes through a temporary file beside the target and renames it over, so a failed write
// leaves the old file whole.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data, std::string& error);

}  // namespace vxtool
