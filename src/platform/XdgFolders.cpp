/*
 * Works out a user's XDG folders. The data and config homes come from an environment variable when
 * it holds an absolute path, and otherwise from a fixed folder under the home folder. A named user
 * folder is looked up in user-dirs.dirs under the config home: userDirectory reads that file with
 * a size bound, then parseUserDirectory scans it line by line for the key, unquotes the value and
 * expands a leading $HOME. The environment is read through an EnvironmentReader, so tests can pass
 * their own; processEnvironment is the one that reads the real process environment.
 */
#include "platform/XdgFolders.hpp"

#include "platform/BoundedFile.hpp"

#include <cstdlib>
#include <fstream>

namespace quillmere::platform {
namespace {

// A value that is unset, empty or relative falls back to the home folder. The slash check gives
// one result for home "/home/a" and "/home/a/": both become "/home/a/.local/share". An empty home
// gives "/.local/share".
std::string baseDirectory(const char* variable, const std::string& home, const char* fallback,
                          const EnvironmentReader& environment) {
    if (const std::optional<std::string> value = environment(variable); value && value->starts_with('/'))
        return *value;
    std::string folder = home;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + fallback;
}

// The trailing '\r' is dropped so that a file with CRLF line ends still matches keys and quotes. A
// leading '\r' is kept.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The value between double quotes with its backslash escapes undone; nothing when unquoted.
std::optional<std::string> unquoted(std::string_view value) {
    // The minimum of two characters lets `""` yield an empty string, while a lone `"` yields
    // nothing.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash makes the next character literal, so `"a\"b"` gives `a"b`. A backslash in
        // last place is kept as it is. An unescaped quote inside the value rejects the whole
        // value.
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        else if (value[i] == '"')
            return std::nullopt;
        out += value[i];
    }
    return out;
}

} // namespace

std::optional<std::string> processEnvironment(const char* name) {
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
}

std::string dataHome(const std::string& home, const EnvironmentReader& environment) {
    return baseDirectory("XDG_DATA_HOME", home, ".local/share", environment);
}

std::string configHome(const std::string& home, const EnvironmentReader& environment) {
    return baseDirectory("XDG_CONFIG_HOME", home, ".config", environment);
}

std::optional<std::string> parseUserDirectory(std::string_view fileText, std::string_view key,
                                              const std::string& home) {
    std::optional<std::string> found;
    size_t start = 0;
    while (start < fileText.size()) {
        // find gives npos on a last line with no newline, and min clamps that to the size, so the
        // last line is still read. After it, start passes the size and the loop ends.
        const size_t end = std::min(fileText.find('\n', start), fileText.size());
        const std::string_view line = trimmed(fileText.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const size_t equals = line.find('=');
        // Lines without '=' are skipped. The key must match exactly once blanks around it are
        // trimmed.
        if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != key) continue;
        const std::optional<std::string> value = unquoted(trimmed(line.substr(equals + 1)));
        // Unquoted values such as XDG_MUSIC_DIR=/x are skipped and leave any earlier match in
        // place.
        if (!value) continue;
        // A later line overrides an earlier one, as when the shell sources the file.
        if (value->starts_with("$HOME/") || *value == "$HOME") {
            std::string folder = home;
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            // Trailing slashes come off the home folder first, so home "/home/a/" with
            // "$HOME/Music" gives "/home/a/Music", and a bare "$HOME" gives "/home/a".
            found = folder + value->substr(5);
        } else if (value->starts_with('/')) {
            found = *value;
        }
    }
    return found;
}

std::optional<std::string> userDirectory(std::string_view key, const std::string& home,
                                         const EnvironmentReader& environment) {
    // The file is a few lines; a hostile giant file, or a FIFO in its place, is not read.
    constexpr size_t kLimit = 1 << 20;
    // An unreadable file gives nothing, and so does one that readBoundedFile refuses.
    const auto text = readBoundedFile(configHome(home, environment) + "/user-dirs.dirs", kLimit);
    if (!text) return std::nullopt;
    return parseUserDirectory(*text, key, home);
}

} // namespace quillmere::platform
