#pragma once

#include <string>
#include <vector>

namespace quillmere {

// What the command line asks for before any window or display is touched: run, print the
// usage or the version, or refuse. Qt's own options (-platform, -style, …) are left for Qt.
struct CommandLineVerdict {
    enum class Action { run, printUsage, printVersion, refuse };
    Action action = Action::run;
    std::string text;   // the usage, the version line, or the sentence and the usage on refusal
    int exitStatus = 0; // 0, or 2 for a refused command line
};

// `arguments` starts with the program's own name, as argv does.
CommandLineVerdict readCommandLine(const std::vector<std::string>& arguments, const std::string& version);

std::string commandLineUsage();

} // namespace quillmere
