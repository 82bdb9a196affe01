/*
 * Checks the texts shown after a removal: the sentence comparing freed space with what was
 * promised, the failure lines, the headline picked from an outcome and the sheet's content, and
 * the lines naming items whose identity was checked only loosely. Each test builds a
 * Reclaimer::Outcome by hand and compares exact strings, so any change of wording or order in
 * ResultTexts must be made here too.
 */
#include "reclaim/ResultTexts.hpp"

#include "scan/TreeBuilders.hpp"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

// Fills only the two figures the free-space sentence reads; a measurement of nullopt gives the
// sentence for space that couldn't be measured.
Reclaimer::Outcome outcome(int64_t promised, std::optional<int64_t> measured) {
    Reclaimer::Outcome o;
    o.promisedBytes = promised;
    o.measuredFreedBytes = measured;
    return o;
}

// The two forms the sentence can take, so the tests below pass only the formatted sizes; the
// shortfall form adds the reminder about emptying the Trash.
std::string matching(const std::string& measured) {
    return "Free space increased by " + measured + ", matching what was promised.";
}
std::string shortfall(const std::string& measured, const std::string& promised) {
    return "Free space increased by " + measured + " so far \u2014 " + promised +
           " was promised. Items moved to the Trash don't free space until you empty it.";
}

TEST(FreeSpaceSentence, MatchesWithinOnePercentOfTheBoundaryIncluded) {
    EXPECT_EQ(freeSpaceSentence(outcome(100'000'000, 99'500'000)), matching("99.5 MB"));
    EXPECT_EQ(freeSpaceSentence(outcome(100'000'000, 98'000'000)), shortfall("98 MB", "100 MB"));
    // 1,010,000 freed against 1,000,000 promised is exactly one percent over and still matches;
    // one byte more is a shortfall, though both sizes print as "1 MB".
    EXPECT_EQ(freeSpaceSentence(outcome(1'000'000, 1'010'000)), matching("1 MB"));
    EXPECT_EQ(freeSpaceSentence(outcome(1'000'000, 1'010'001)), shortfall("1 MB", "1 MB"));
    // One percent short matches too: 990,000 against 1,000,000.
    EXPECT_EQ(freeSpaceSentence(outcome(1'000'000, 990'000)), matching("990 KB"));
}

TEST(FreeSpaceSentence, NothingPromisedMatchesOnlyNothingFreed) {
    EXPECT_EQ(freeSpaceSentence(outcome(0, 0)), matching("Zero KB"));
    EXPECT_EQ(freeSpaceSentence(outcome(0, 4096)), shortfall("4 KB", "Zero KB"));
    // A negative promise matches nothing freed, and the promise prints as "Zero KB".
    EXPECT_EQ(freeSpaceSentence(outcome(-10, 0)), matching("Zero KB"));
}

TEST(FreeSpaceSentence, ShrunkOrUnmeasuredSpace) {
    // Space that shrank is a shortfall with a negative size: -2000 bytes prints as "-2 KB".
    EXPECT_EQ(freeSpaceSentence(outcome(5000, -2000)), shortfall("-2 KB", "5 KB"));
    EXPECT_EQ(freeSpaceSentence(outcome(5000, std::nullopt)),
              "Free space couldn't be measured after the operation.");
}

TEST(FailureLines, NodesFirstThenSystemDataEntries) {
    Reclaimer::Outcome o;
    EXPECT_TRUE(failureLines(o).empty());
    // The System Data failure is added first, yet its line comes second.
    o.systemDataFailures.push_back({SystemDataReclaimEntry{"user-caches", "User caches", 1, {}}, "busy"});
    o.failures.push_back(
        {testing::file("/a/Photos", 1), "protected \u2014 Quillmere will never remove this"});
    EXPECT_EQ(failureLines(o),
              (std::vector<std::string>{"Photos: protected \u2014 Quillmere will never remove this",
                                        "User caches: busy"}));
}

// A row that moved part of its items says how many went and stayed before why, and heads the
// result as reclaimed in part; one that moved nothing, or a failed item beside it, keeps the
// failure headline.
TEST(FailureLines, ARowThatMovedPartSaysHowMuchMovedAndStayed) {
    const SystemDataReclaimEntry caches{"user-caches", "User caches", 1, {}};
    SheetContent content;
    content.successHeadline = "Reclaimed";
    content.failureHeadline = "Couldn't reclaim \u201cUser caches\u201d";
    Reclaimer::Outcome o;
    // The last two figures are the items that went and the items that stayed; 38 and 2 head the
    // result as reclaimed in part.
    o.systemDataFailures.push_back({caches, "a: busy; b: busy", 38, 2});
    EXPECT_EQ(failureLines(o),
              std::vector<std::string>{
                  "User caches: 38 items went to the Trash, 2 stayed \u2014 a: busy; b: busy"});
    EXPECT_EQ(resultHeadline(o, content), "Reclaimed part of \u201cUser caches\u201d");
    o.systemDataFailures[0] = {caches, "b: busy", 1, 1};
    // With one of each, the nouns turn singular.
    EXPECT_EQ(failureLines(o)[0], "User caches: 1 item went to the Trash, 1 stayed \u2014 b: busy");

    // Nothing went (0 and 1), so the counts are dropped, only the reason shows, and the headline
    // goes back to the failure headline.
    o.systemDataFailures[0] = {caches, "couldn't list the contents of Caches", 0, 1};
    EXPECT_EQ(failureLines(o)[0], "User caches: couldn't list the contents of Caches");
    EXPECT_EQ(resultHeadline(o, content), content.failureHeadline);
    o.systemDataFailures[0] = {caches, "b: busy", 1, 1};
    // A row that moved part, beside a failed node, still keeps the failure headline.
    o.failures.push_back({testing::file("/a/Photos", 1), "busy"});
    EXPECT_EQ(resultHeadline(o, content), content.failureHeadline);
    EXPECT_EQ(resultHeadline(Reclaimer::Outcome{}, content), content.successHeadline);
}

TEST(LooselyCheckedLines, NameWhatOnlyNameAndInodeNumberCouldTell) {
    Reclaimer::Outcome o;
    EXPECT_TRUE(looselyCheckedLines(o).empty());
    // Each entry is a name, an item count and a flag: true leaves "last change" out of what was
    // checked, and a count above one turns the line plural.
    o.looselyChecked = {{"Photos", 1, true}, {"notes.txt", 1, false}, {"User caches", 40, false}};
    EXPECT_EQ(
        looselyCheckedLines(o),
        (std::vector<std::string>{
            "Photos: moved, but its identity could only be checked by name and inode number \u2014 its "
            "disk keeps neither birth times nor file handles",
            "notes.txt: moved, but its identity could only be checked by name, inode number and last "
            "change \u2014 its disk keeps neither birth times nor file handles",
            "User caches: 40 items moved, but their identity could only be checked by name, inode number "
            "and last change \u2014 their disk keeps neither birth times nor file handles"}));
}

} // namespace
} // namespace quillmere
