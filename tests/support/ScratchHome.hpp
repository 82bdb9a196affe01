#pragma once

// A home folder and XDG folders of a test's own, so that nothing a test or a program it starts
// writes reaches the caller's (a settings file, a Trash, a cache).

#include "support/ChildProcess.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace quillmere::testing {

class ScratchHome {
public:
    // The folders under `base`, made now (the runtime folder private, as the XDG rules ask).
    explicit ScratchHome(const std::string& base) : base_(base) {
        std::error_code ignored;
        for (const auto& [name, value] : variables())
            if (value) std::filesystem::create_directories(*value, ignored);
        ::chmod((base_ + "/runtime").c_str(), 0700);
    }

    EnvironmentChanges variables() const {
        return {{"HOME", base_},
                {"XDG_CONFIG_HOME", base_ + "/.config"},
                {"XDG_DATA_HOME", base_ + "/.local/share"},
                {"XDG_CACHE_HOME", base_ + "/.cache"},
                {"XDG_STATE_HOME", base_ + "/.local/state"},
                {"XDG_RUNTIME_DIR", base_ + "/runtime"}};
    }

    // Sets them in this process (before any thread starts: setenv is not thread-safe), and
    // marks the environment so that a test program started by a test keeps the folders that
    // test chose for it (see enterUnlessChosen).
    void enter() const {
        for (const auto& [name, value] : variables())
            ::setenv(name.c_str(), value->c_str(), 1);
        ::setenv(kChosenVariable, base_.c_str(), 1);
    }
    // A test program's main: its own folders under `base`, unless a test started it with the
    // folders already chosen. False when it keeps those.
    static bool enterUnlessChosen(const std::string& base) {
        if (std::getenv(kChosenVariable)) return false;
        ScratchHome(base).enter();
        return true;
    }

    static constexpr const char* kChosenVariable = "QUILLMERE_TEST_HOME";

private:
    std::string base_;
};

} // namespace quillmere::testing
