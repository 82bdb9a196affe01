/*
 * Checks the command line before any window exists. It registers every switch the program reads,
 * and also the options QApplication consumes, so that any other option makes parsing fail and is
 * refused. It then turns the result into a verdict. A parse failure, a positional argument, or a
 * bad value for --appearance or --debug-section gives a refusal: a sentence, then the usage, with
 * exit status 2. Help and version are checked before those value checks and return their text with
 * status 0. A default verdict means run.
 */
#include "app/CommandLine.hpp"

#include <QCommandLineParser>
#include <QStringList>
#include <array>

namespace quillmere {

namespace {

// One option's name and, when the option takes a value, the value name the parser shows for it.
struct Switch {
    const char* name;
    const char* value; // nullptr for a switch without a value
};

// Every switch the program reads, so that anything else is refused rather than ignored.
constexpr std::array kSwitches{
    Switch{"help", nullptr},
    Switch{"h", nullptr},
    Switch{"version", nullptr},
    Switch{"v", nullptr},
    Switch{"appearance", "appearance"},
    Switch{"scan-debug", nullptr},
    Switch{"debug-skip-permission-gate", nullptr},
    Switch{"debug-section", "section"},
    Switch{"debug-start-scan", nullptr},
    Switch{"debug-select-largest", nullptr},
    Switch{"debug-select-first-app", nullptr},
    Switch{"debug-select-first-orphan", nullptr},
};

// The options QApplication takes out of the command line itself, with and without a value.
constexpr std::array kQtSwitches{
    Switch{"platform", "name"},
    Switch{"platformpluginpath", "path"},
    Switch{"platformtheme", "name"},
    Switch{"plugin", "name"},
    Switch{"qwindowgeometry", "geometry"},
    Switch{"qwindowtitle", "title"},
    Switch{"qwindowicon", "icon"},
    Switch{"display", "display"},
    Switch{"geometry", "geometry"},
    Switch{"style", "style"},
    Switch{"stylesheet", "file"},
    Switch{"session", "session"},
    Switch{"name", "name"},
    Switch{"title", "title"},
    Switch{"visual", "visual"},
    Switch{"qmljsdebugger", "value"},
    Switch{"reverse", nullptr},
    Switch{"widgetcount", nullptr},
    Switch{"nograb", nullptr},
    Switch{"dograb", nullptr},
    Switch{"sync", nullptr},
};

// An option given a value name must be followed by a value; one without a value name is a plain
// flag. `auto` lets both tables, which have different lengths, go through the same loop.
void addSwitches(QCommandLineParser& parser, const auto& switches) {
    for (const Switch& entry : switches) {
        QCommandLineOption option(QString::fromLatin1(entry.name));
        if (entry.value) option.setValueName(QString::fromLatin1(entry.value));
        parser.addOption(option);
    }
}

// Every refusal carries the sentence, a blank line and the full usage, with exit status 2.
CommandLineVerdict refusal(const std::string& sentence) {
    return {CommandLineVerdict::Action::refuse, sentence + "\n\n" + commandLineUsage(), 2};
}

// Wraps the text in curly quotes, so the user can see where the name they typed begins and ends,
// spaces included.
std::string quoted(const QString& text) {
    return "\u201c" + text.toStdString() + "\u201d";
}

} // namespace

std::string commandLineUsage() {
    return "Usage: quillmere [options]\n"
           "\n"
           "Quillmere shows where the space on a disk went: it scans a disk, sizes every item by\n"
           "the space it really takes up, and moves what you tick and confirm to the Trash.\n"
           "\n"
           "Options:\n"
           "  -h, --help                 Print this help and exit.\n"
           "  -v, --version              Print the version and exit.\n"
           "  --appearance light|dark    Open the window light or dark, whatever Settings say.\n"
           "  --scan-debug               Scan the startup disk, print the command-line scan report\n"
           "                             and exit; needs no graphical session.\n"
           "\n"
           "Development switches:\n"
           "  --debug-skip-permission-gate   Open without the first-run screen.\n"
           "  --debug-section system-data|applications\n"
           "                                 Open on System Data or Applications.\n"
           "  --debug-start-scan             Start a scan of the startup disk at once.\n"
           "  --debug-select-largest         Select the largest item once the scan is done.\n"
           "  --debug-select-first-app       Select the first application in Applications.\n"
           "  --debug-select-first-orphan    Select the first leftover in Applications.\n"
           "\n"
           "Qt's own options, such as -platform and -style, are taken too.\n";
}

CommandLineVerdict readCommandLine(const std::vector<std::string>& arguments, const std::string& version) {
    QCommandLineParser parser;
    // Qt's options have one dash and whole words ("-platform xcb"), so no grouping of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The Qt table is registered only so those options parse. Their values are never read here, so
    // Qt still acts on them.
    addSwitches(parser, kSwitches);
    addSwitches(parser, kQtSwitches);
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    // The parser skips the first entry as the program's name, so an empty list is given one to
    // keep real arguments from being skipped.
    if (list.isEmpty()) list << QStringLiteral("quillmere");

    if (!parser.parse(list)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString name = unknown.front();
            // The dash count is rebuilt from the name's length. An unknown "x" is reported as
            // "-x", and "frobnicate" as "--frobnicate".
            return refusal("Quillmere has no option " + quoted((name.size() == 1 ? "-" : "--") + name) + ".");
        }
        // The only other failure is a switch that needs a value and has none.
        for (const Switch& entry : kSwitches)
            if (entry.value && parser.errorText().contains(QString::fromLatin1(entry.name)))
                return refusal("The option " +
                               quoted(QStringLiteral("--") + QString::fromLatin1(entry.name)) +
                               " needs a value after it.");
        // Reached when a Qt option lacks its value, or on any other failure, which is reported in
        // the parser's own words.
        return refusal("Quillmere could not read its command line: " + parser.errorText().toStdString());
    }
    // Help is tested before version, so asking for both prints the usage. Both win over the
    // positional and value checks below, so "--help extra" still prints the usage.
    if (parser.isSet("help") || parser.isSet("h"))
        return {CommandLineVerdict::Action::printUsage, commandLineUsage(), 0};
    if (parser.isSet("version") || parser.isSet("v"))
        return {CommandLineVerdict::Action::printVersion, "Quillmere " + version + "\n", 0};
    if (!parser.positionalArguments().isEmpty())
        return refusal("Quillmere takes no file or folder names on its command line; it was given " +
                       quoted(parser.positionalArguments().front()) + ".");
    // values() returns every occurrence, so each repeat is checked. With "--appearance dark
    // --appearance blue", the line is refused on "blue".
    for (const QString& appearance : parser.values("appearance"))
        if (appearance != "light" && appearance != "dark")
            return refusal("The appearance must be \u201clight\u201d or \u201cdark\u201d, not " +
                           quoted(appearance) + ".");
    for (const QString& section : parser.values("debug-section"))
        if (section != "system-data" && section != "applications")
            return refusal("The section must be \u201csystem-data\u201d or \u201capplications\u201d, not " +
                           quoted(section) + ".");
    // The default verdict: run, with no text and status 0.
    return {};
}

} // namespace quillmere
