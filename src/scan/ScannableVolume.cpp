/*
 * Turns mount table entries into the list of volumes a user can pick to scan, and orders that list
 * by name the way people expect. mountedVolumes reads the mount table, drops entries not worth
 * describing, asks the platform layer for their facts within a time limit, and hands both to
 * fromDescriptions. That keeps local, browsable volumes that report a capacity, drops bind mounts
 * and repeated volumes, and sorts the result. A volume's name is its label, else the system name
 * for the root file system, else its capacity in decimal units. Names compare case folded with
 * digit runs read as numbers, and accents only break ties.
 */
#include "scan/ScannableVolume.hpp"

#include "base/Format.hpp"
#include "base/PathText.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unordered_set>

namespace quillmere {
namespace {

// The code points compared by name order: decomposed, case folded, and at the first level
// without accents, so that "é" sorts beside "e" rather than after "z".
// ICU's decomposer, asked for once under the language's own guard: ICU starts it lazily with
// atomics of its own, which a thread checker cannot see, and volumes are sorted on several
// threads at once.
const icu::Normalizer2* decomposer() {
    // A function-local static is initialised once even when several threads arrive together; it
    // stays null if ICU fails, and sortKey then works on the undecomposed text.
    static const icu::Normalizer2* const nfd = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* made = icu::Normalizer2::getNFDInstance(status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return nfd;
}

std::u32string sortKey(std::string_view text, bool keepAccents) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = decomposer();
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (nfd) {
        icu::UnicodeString decomposed = nfd->normalize(source, status);
        // On failure the undecomposed source is kept, so a key is always produced.
        if (U_SUCCESS(status)) source = decomposed;
    }
    std::u32string key;
    // moveIndex32 steps over a whole surrogate pair, so each code point is read once.
    for (int32_t i = 0; i < source.length(); i = source.moveIndex32(i, 1)) {
        const UChar32 c = source.char32At(i);
        // Decomposition splits "é" into "e" and U+0301; skipping the mark on the first pass makes
        // the key "e".
        if (!keepAccents && u_charType(c) == U_NON_SPACING_MARK) continue;
        key += static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }
    return key;
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// Returns -1, 0 or 1; a run of digits in both keys at the same place is compared as one number
// rather than digit by digit.
int compareKeys(const std::u32string& a, const std::u32string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const size_t startA = i;
            const size_t startB = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            // Leading zeros carry no value; then the longer run is the larger number.
            std::u32string_view runA(a.data() + startA, i - startA);
            std::u32string_view runB(b.data() + startB, j - startB);
            // At least one digit is kept, so "000" becomes "0" and "007" equals "7". For "file9"
            // against "file10" the runs "9" and "10" differ in length, so the result is -1.
            while (runA.size() > 1 && runA.front() == U'0')
                runA.remove_prefix(1);
            while (runB.size() > 1 && runB.front() == U'0')
                runB.remove_prefix(1);
            if (runA.size() != runB.size()) return runA.size() < runB.size() ? -1 : 1;
            if (const int order = runA.compare(runB); order != 0) return order < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // When one key runs out first it is the prefix of the other and sorts first: "a" before "ab".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace

int localizedStandardCompare(std::string_view a, std::string_view b) {
    // A second pass with accents kept decides names equal on the first: "e" and "é" tie, then "e"
    // is shorter than "e"+U+0301 and comes first.
    if (const int order = compareKeys(sortKey(a, false), sortKey(b, false)); order != 0) return order;
    return compareKeys(sortKey(a, true), sortKey(b, true));
}

ScannableVolume fallbackStartupVolume(const std::string& systemName) {
    return ScannableVolume{.url = "/", .name = systemName, .isStartupVolume = true, .isInternal = true};
}

std::string capacityVolumeName(int64_t totalBytes) {
    // Below 1000 bytes the shared byte formatter names the volume.
    if (totalBytes < 1000) return formatByteCount(totalBytes) + " Volume";
    // Whole decimal units, as disks are sold: "250 GB", "2 TB".
    static constexpr std::array<const char*, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(totalBytes) / 1000.0;
    size_t unit = 0;
    // Rounding is tested before dividing so a value that would show as "1000" moves up a unit:
    // 999,600,000 bytes is 999,600 KB, then 999.6 MB rounds to 1000, so 0.9996 GB gives "1 GB
    // Volume". Exabytes are the last unit.
    while (std::round(value) >= 1000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    return std::to_string(static_cast<int64_t>(std::round(value))) + " " + units[unit] + " Volume";
}

std::string ScannableVolume::startupName(const platform::MountHost& host) {
    // A host without an osRelease reader, or text with no usable name, gives "Computer".
    const std::optional<std::string> text = host.osRelease ? host.osRelease() : std::nullopt;
    return (text ? platform::osReleaseName(*text) : std::nullopt).value_or("Computer");
}

std::optional<ScannableVolume> ScannableVolume::fromFacts(std::string_view mountPoint,
                                                          const platform::MountFacts& facts,
                                                          const std::string& systemName) {
    // Missing or zero capacity is rejected here, which is what makes the unchecked dereference of
    // totalBytes below reachable only when it holds a value.
    if (!facts.isBrowsable || !facts.isLocal || facts.totalBytes.value_or(0) < 1) return std::nullopt;
    // A mount point's folder name ("sdb1", "1a2b-3c4d") means nothing to a user.
    const std::string unlabelled =
        facts.isRootFileSystem ? systemName : capacityVolumeName(*facts.totalBytes);
    return ScannableVolume{.url = std::string(mountPoint),
                           .name = facts.label.value_or(unlabelled),
                           .uuid = facts.identifier,
                           .totalCapacityBytes = *facts.totalBytes,
                           .availableCapacityBytes = facts.availableBytes.value_or(0),
                           .isStartupVolume = facts.isRootFileSystem,
                           .isRemovable = facts.isRemovable || facts.isEjectable,
                           .isInternal = facts.isInternal.value_or(true),
                           .usedCapacityBytes = facts.usedBytes.value_or(0)};
}

std::optional<ScannableVolume> ScannableVolume::volume(std::string_view mountPoint,
                                                       const platform::MountHost& host,
                                                       std::chrono::milliseconds limit) {
    const std::optional<platform::MountEntry> mount =
        platform::mountContaining(platform::mountTable(host), mountPoint);
    if (!mount) return std::nullopt;
    // Only the one containing mount is described, so front() holds its facts, or nothing when none
    // came back.
    const auto facts = platform::describeMountsWithin({*mount}, host, limit);
    if (!facts.front()) return std::nullopt;
    return fromFacts(mountPoint, *facts.front(), startupName(host));
}

ScannableVolume ScannableVolume::startupVolume(const platform::MountHost& host,
                                               std::chrono::milliseconds limit) {
    // The fallback names the system's "/" but carries no capacity or identifier.
    if (std::optional<ScannableVolume> volume = ScannableVolume::volume("/", host, limit)) return *volume;
    return fallbackStartupVolume(startupName(host));
}

std::vector<ScannableVolume> ScannableVolume::mountedVolumes(const platform::MountHost& host,
                                                             std::chrono::milliseconds limit) {
    std::vector<platform::MountEntry> table = platform::mountTable(host);
    // Pseudo, hidden and network file systems never qualify: they are not even asked.
    std::erase_if(table,
                  [](const platform::MountEntry& mount) { return !platform::isWorthDescribing(mount); });
    return fromDescriptions(table, platform::describeMountsWithin(table, host, limit), startupName(host));
}

std::vector<ScannableVolume>
ScannableVolume::fromDescriptions(const std::vector<platform::MountEntry>& table,
                                  const std::vector<std::optional<platform::MountFacts>>& described,
                                  const std::string& systemName) {
    std::vector<std::pair<const platform::MountEntry*, ScannableVolume>> qualifying;
    // Entries past the shorter of the two lists are ignored.
    for (size_t i = 0; i < table.size() && i < described.size(); ++i)
        if (described[i])
            if (std::optional<ScannableVolume> volume =
                    fromFacts(table[i].mountPoint, *described[i], systemName))
                qualifying.emplace_back(&table[i], std::move(*volume));

    std::vector<ScannableVolume> volumes;
    std::unordered_set<std::string> seenKeys;
    for (auto& [mount, volume] : qualifying) {
        // A folder of a file system that another listed mount shows already is the same disk
        // seen twice (a bind mount).
        const bool seenElsewhere = std::ranges::any_of(
            qualifying, [&](const auto& other) { return platform::isFolderOf(*mount, *other.first); });
        // One volume mounted at two places is listed once, where it was mounted first.
        if (seenElsewhere || !seenKeys.insert(volume.uuid.value_or(volume.url)).second) continue;
        volumes.push_back(std::move(volume));
    }
    sortForDisplay(volumes);
    return volumes;
}

void ScannableVolume::sortForDisplay(std::vector<ScannableVolume>& volumes) {
    // stable_sort keeps table order for names that compare equal; the startup volume always leads.
    std::stable_sort(volumes.begin(), volumes.end(), [](const ScannableVolume& a, const ScannableVolume& b) {
        if (a.isStartupVolume != b.isStartupVolume) return a.isStartupVolume;
        return localizedStandardCompare(a.name, b.name) < 0;
    });
}

} // namespace quillmere
