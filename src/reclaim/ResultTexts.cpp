/*
 * Turns a Reclaimer::Outcome into the texts of the result screen: a line per failure, the
 * headline, a line per loosely checked item and a sentence on free space. Each function reads only
 * the outcome, plus the sheet content for the headline, and joins fixed sheet_text fragments with
 * names, counts and byte sizes.
 */
#include "reclaim/ResultTexts.hpp"

#include "base/Format.hpp"
#include "reclaim/SheetTexts.hpp"

#include <cmath>

namespace quillmere {

namespace st = sheet_text;

std::vector<std::string> failureLines(const Reclaimer::Outcome& outcome) {
    std::vector<std::string> lines;
    for (const Reclaimer::ItemFailure& failure : outcome.failures)
        lines.push_back(std::string(failure.node.name()) + ": " + failure.reason);
    for (const Reclaimer::SystemDataEntryFailure& failure : outcome.systemDataFailures) {
        std::string line = failure.entry.name + ": ";
        // An entry that moved some of its items states how many went and how many stayed before
        // giving the reason. When movedCount is 0, only the reason shows.
        if (failure.movedCount > 0)
            line += std::to_string(failure.movedCount) +
                    (failure.movedCount == 1 ? st::itemWent : st::itemsWent) +
                    std::to_string(failure.stayedCount) + st::stayedDash;
        lines.push_back(line + failure.reason);
    }
    return lines;
}

std::string resultHeadline(const Reclaimer::Outcome& outcome, const SheetContent& content) {
    if (outcome.failures.empty() && outcome.systemDataFailures.empty()) return content.successHeadline;
    // Only a single category's sheet names it in its headline; several keep theirs.
    const bool partOfOne = outcome.failures.empty() && outcome.systemDataFailures.size() == 1 &&
                           outcome.systemDataSucceeded.empty() &&
                           outcome.systemDataFailures[0].movedCount > 0;
    if (partOfOne) return st::reclaimedPartOf + st::quoted(outcome.systemDataFailures[0].entry.name);
    return content.failureHeadline;
}

std::vector<std::string> looselyCheckedLines(const Reclaimer::Outcome& outcome) {
    std::vector<std::string> lines;
    for (const Reclaimer::LooselyChecked& item : outcome.looselyChecked) {
        // The folder-only basis leaves out the change time that the other basis names.
        const std::string& basis = item.onlyFolders ? st::byNameAndInode : st::byNameInodeAndChange;
        if (item.count == 1)
            lines.push_back(item.name + ": " + st::looselyCheckedOne + basis + st::looseDiskOne);
        else
            lines.push_back(item.name + ": " + std::to_string(item.count) + st::looselyCheckedManyTail +
                            basis + st::looseDiskMany);
    }
    return lines;
}

std::string freeSpaceSentence(const Reclaimer::Outcome& outcome) {
    // When no measurement exists, the promise is not mentioned at all.
    if (!outcome.measuredFreedBytes) return st::notMeasured;
    const int64_t promised = outcome.promisedBytes;
    const int64_t measured = *outcome.measuredFreedBytes;
    // The tolerance is 1 % of the promise. For 1000 promised bytes, any measured value from 990 to
    // 1010 matches. A promise of zero or less matches only a measured 0.
    const bool matches = promised >= 1
                             ? std::abs(double(measured) - double(promised)) <= 0.01 * double(promised)
                             : measured == 0;
    if (matches) return st::increasedBy + formatByteCount(measured) + st::matching;
    return st::increasedBy + formatByteCount(measured) + st::soFar + formatByteCount(promised) +
           st::promisedTail;
}

} // namespace quillmere
