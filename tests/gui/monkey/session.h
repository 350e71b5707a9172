// One run of the random-use stream: a list of actions applied to a fresh window, checked after
// each, with what the run reached; and a report of the action that was running should it crash.
#pragma once

#include "action.h"

#include <cstdint>
#include <string>
#include <vector>

namespace monkey {

struct RunResult {
    int passed = 0;
    int failed = 0;
    int first_failure = -1;             ///< index of the first failed action
    std::string first_problem;          ///< what its checks said
    std::vector<std::string> resolved;  ///< the actions as applied, with resolved positions
    int overflows_handled = 0;
    bool aborted = false;  ///< the window could not be opened
    // What the stream reached, to see that it exercises the program.
    int attached = 0, deleted = 0, selected = 0, empty_view = 0, frames = 0;
    int refusals = 0;                        ///< attaches refused, with the reason in the status line
    int compared = 0, compared_partial = 0;  ///< frames compared with a full redraw; of them after a partial frame
    int compared_preview = 0;                ///< of them under an add's preview
    std::size_t most_elements = 0;
};

/// Applies the first n actions to a fresh window, checking after each; stops at the first failure
/// when asked. seed and replay only name the run in a crash report.
RunResult run_fresh(std::uint64_t seed, const std::vector<Action>& actions, std::size_t n, bool stop_at_failure,
                    bool replay);

/// The kind of a problem, numbers left out, to keep a shrink on the same fault.
std::string category(const std::string& problem);

/// From now on a crash (a fatal signal, or a sanitizer's report) names the action that was running.
void install_crash_report();

}  // namespace monkey
