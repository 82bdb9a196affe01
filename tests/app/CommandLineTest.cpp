/*
 * Checks the verdict readCommandLine gives for sample argument lists. Known switches and Qt's own
 * options let the program run. Help and version print their text and exit with status zero. Any
 * mistake is refused with status 2: one sentence, then the usage text. Every case goes through
 * read, so each test lists only the arguments after the program path.
 */
#include "app/CommandLine.hpp"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

using Action = CommandLineVerdict::Action;

CommandLineVerdict read(std::vector<std::string> arguments) {
    // readCommandLine gets the whole list with a program path first, as argv holds it, so the
    // first real argument is never read as the path.
    arguments.insert(arguments.begin(), "/usr/bin/quillmere");
    return readCommandLine(arguments, "1.2.3");
}

TEST(CommandLine, EveryKnownSwitchAndQtsOwnOptionsRun) {
    EXPECT_EQ(read({}).action, Action::run);
    EXPECT_EQ(read({"--scan-debug"}).action, Action::run);
    EXPECT_EQ(read({"--appearance", "dark", "--debug-section", "applications", "--debug-start-scan"}).action,
              Action::run);
    EXPECT_EQ(read({"--debug-skip-permission-gate", "--debug-select-largest", "--debug-select-first-app",
                    "--debug-select-first-orphan"})
                  .action,
              Action::run);
    // QApplication takes these itself; they must not be mistaken for unknown ones.
    EXPECT_EQ(read({"-platform", "offscreen", "-style", "fusion", "-reverse"}).action, Action::run);
}

TEST(CommandLine, HelpAndVersionWinAndExitZero) {
    // Help comes after a valid --appearance and still decides the action.
    const CommandLineVerdict help = read({"--appearance", "dark", "--help"});
    EXPECT_EQ(help.action, Action::printUsage);
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.text, commandLineUsage());
    EXPECT_EQ(read({"-h"}).action, Action::printUsage);
    const CommandLineVerdict version = read({"--version"});
    EXPECT_EQ(version.action, Action::printVersion);
    // The version text is built from the "1.2.3" that read passes in.
    EXPECT_EQ(version.text, "Quillmere 1.2.3\n");
    EXPECT_EQ(read({"-v"}).action, Action::printVersion);
}

TEST(CommandLine, MistakesAreRefusedWithASentenceThenTheUsage) {
    // Checks that a verdict has the shape of a refusal and returns its first line, the sentence
    // that comes before the usage.
    const auto sentence = [](const CommandLineVerdict& verdict) {
        EXPECT_EQ(verdict.action, Action::refuse);
        EXPECT_EQ(verdict.exitStatus, 2);
        EXPECT_TRUE(verdict.text.ends_with(commandLineUsage()));
        return verdict.text.substr(0, verdict.text.find('\n'));
    };
    EXPECT_EQ(sentence(read({"--scan-debugger"})), "Quillmere has no option \u201c--scan-debugger\u201d.");
    EXPECT_EQ(sentence(read({"-x"})), "Quillmere has no option \u201c-x\u201d.");
    EXPECT_EQ(sentence(read({"--appearance"})),
              "The option \u201c--appearance\u201d needs a value after it.");
    EXPECT_EQ(sentence(read({"--appearance", "sepia"})),
              "The appearance must be \u201clight\u201d or \u201cdark\u201d, not \u201csepia\u201d.");
    EXPECT_EQ(
        sentence(read({"--debug-section", "disk"})),
        "The section must be \u201csystem-data\u201d or \u201capplications\u201d, not \u201cdisk\u201d.");
    // A bare path is refused like an unknown option, with its own sentence.
    EXPECT_EQ(sentence(read({"/home"})),
              "Quillmere takes no file or folder names on its command line; it was given \u201c/home\u201d.");
    // A mistake is refused even beside --help, so a script never goes on with a typo.
    EXPECT_EQ(read({"--help", "--bogus"}).action, Action::refuse);
}

} // namespace
} // namespace quillmere
