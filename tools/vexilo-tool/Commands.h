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
int profileCommand(const std::vector<std::string>& args);
// Readable descriptions: build, describe.
int buildCommand(const std::vector<std::string>& args);
int describeCommand(const std::vector<std::string>& args);
// Scenes to pictures: render.
int renderCommand(const std::vector<std::string>& args);
// Scopes: group, dissolve (GroupCommands.cpp).
int groupCommand(const std::vector<std::string>& args);
int dissolveCommand(const std::vector<std::string>& args);


}  // namespace vxtool
