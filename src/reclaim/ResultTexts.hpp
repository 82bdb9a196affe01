#pragma once

#include "reclaim/SheetContent.hpp"
#include "systemdata/Reclaimer.hpp"

#include <string>
#include <vector>

namespace quillmere {

// One line per item that failed, nodes first: "name: reason". Empty exactly when the outcome
// is a success.
std::vector<std::string> failureLines(const Reclaimer::Outcome& outcome);

// The headline: the content's success or failure headline, or, when every failure is a
// System Data entry that moved part of what it names, that it reclaimed part of it.
std::string resultHeadline(const Reclaimer::Outcome& outcome, const SheetContent& content);

// One line per moved item (or System Data entry) that could only be told from another by its
// name and inode number: "name: moved, but its identity could only be checked by …".
std::vector<std::string> looselyCheckedLines(const Reclaimer::Outcome& outcome);

// The measured free space against the promise: matching within 1 % of a positive promise, or
// exactly 0 for a promise of nothing.
std::string freeSpaceSentence(const Reclaimer::Outcome& outcome);

} // namespace quillmere
