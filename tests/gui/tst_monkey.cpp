// A seeded stream of user actions against the real main window: clicks, drags, keys, speed
// buttons, timer ticks, the add dialog, spin-edit entries and window resizes (monkey/actions.cpp
// lists them). After every action the program must still be whole (monkey/checks.h), and after
// every action that may repaint in part, and one in eight besides, the window's own frame must be
// the picture a full redraw of its state gives, byte for byte. The stream is generated up front
// from the seed, so a failing prefix replays on a fresh window, is shrunk and printed as a readable
// list of actions.
//
// DEMO_MONKEY_SEED    seed of the stream (default below)
// DEMO_MONKEY_ACTIONS number of actions (default below)
// DEMO_MONKEY_TRACE=1 prints every action and the state it leaves on stderr
#include "monkey/session.h"
#include "monkey/shrink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

constexpr std::uint64_t kDefaultSeed = 20240611;
// The length every run takes unless told otherwise: long enough to reach deep scenes, short
// enough for the sanitizer build.
constexpr std::uint64_t kDefaultActions = 2500;

std::uint64_t env_number(const char* name, std::uint64_t fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    return end && *end == '\0' ? n : fallback;
}

}  // namespace

TEST(Monkey, RandomUseLeavesTheProgramWhole)
{
    using namespace monkey;
    install_crash_report();
    const std::uint64_t seed = env_number("DEMO_MONKEY_SEED", kDefaultSeed);
    const std::vector<Action> actions = generate(seed, env_number("DEMO_MONKEY_ACTIONS", kDefaultActions));

    const auto started = std::chrono::steady_clock::now();
    const RunResult result = run_fresh(seed, actions, actions.size(), false, false);
    ASSERT_FALSE(result.aborted) << "the main window did not open with an OpenGL context";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::cout << result.passed << " passed, " << result.failed << " failed" << std::endl;
    std::cerr << "monkey: seed " << seed << ", " << actions.size() << " actions in " << seconds << " s, "
              << result.overflows_handled << " integer overflows reported and handled; " << result.attached
              << " elements attached, " << result.deleted << " deleted, " << result.selected << " selections, up to "
              << result.most_elements << " elements, " << result.empty_view << " actions with an empty view, "
              << result.frames << " frames drawn, " << result.refusals << " attaches refused; " << result.compared
              << " frames compared with a full redraw, " << result.compared_partial
              << " of them after a partial frame, " << result.compared_preview << " under an add's preview"
              << std::endl;

    EXPECT_EQ(result.failed, 0);
    if (result.failed == 0)
        return;

    // The run checked every prefix, so the first failed action ends the shortest failing prefix.
    // Replay it on a fresh window to show that it alone reproduces the fault, and walk down if a
    // fresh window fails sooner.
    std::size_t length = static_cast<std::size_t>(result.first_failure) + 1;
    RunResult replay = run_fresh(seed, actions, length, true, true);
    if (replay.first_failure >= 0)
        length = static_cast<std::size_t>(replay.first_failure) + 1;

    std::ostringstream o;
    o << "seed " << seed << ": the first failure comes after action #" << result.first_failure << ": "
      << result.first_problem << "\n";
    if (replay.first_failure < 0) {
        o << "A replay of the " << length << "-action prefix on a fresh window did NOT fail (the fault depends "
          << "on more than the actions).\n";
        replay = run_fresh(seed, actions, length, false, true);
    } else {
        o << "Shortest failing prefix: " << length << " actions (DEMO_MONKEY_SEED=" << seed
          << " DEMO_MONKEY_ACTIONS=" << length << "), failing with: " << replay.first_problem << "\n";
    }
    for (std::size_t i = 0; i < length && i < replay.resolved.size(); ++i)
        o << "  #" << i << " " << replay.resolved[i] << "\n";

    if (replay.first_failure >= 0) {
        const std::string wanted = category(replay.first_problem);
        const std::vector<Action> prefix(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(length));
        const std::vector<Action> kept = shrink(
            prefix,
            [&](const std::vector<Action>& trial) -> std::optional<std::size_t> {
                const RunResult t = run_fresh(seed, trial, trial.size(), true, true);
                if (t.first_failure < 0 || category(t.first_problem) != wanted)
                    return std::nullopt;
                return static_cast<std::size_t>(t.first_failure) + 1;
            },
            std::chrono::steady_clock::now() + std::chrono::seconds(60));
        if (kept.size() < length) {
            const RunResult t = run_fresh(seed, kept, kept.size(), true, true);
            o << "A shorter sequence of " << kept.size() << " of those actions shows the same fault ("
              << t.first_problem << "):\n";
            for (std::size_t i = 0; i < t.resolved.size(); ++i) o << "  " << (i + 1) << ". " << t.resolved[i] << "\n";
        }
    }
    ADD_FAILURE() << o.str();
}
