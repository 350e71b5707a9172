// The random-use run's actions: what a user does, kept as data so that a list of them replays on a
// fresh window. Each kind of action lives in one place in actions.cpp: its weight in the stream, how
// it is drawn from the seed, how it is applied to the window and how it reads.
#pragma once

#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace monkey {

class Driver;

/// One action a user takes.
class Step {
public:
    virtual ~Step() = default;
    /// Does it to the window through u.
    virtual void apply(Driver& u) const = 0;
    /// The action as drawn, in words.
    virtual std::string describe() const = 0;
    /// Whether the frame after it is always compared with a full redraw (it may recolour or delete).
    virtual bool repaints_in_part() const { return false; }
};

/// An action of the stream and the pick the checks run after it.
struct Action {
    std::shared_ptr<const Step> step;
    QPoint pick;
};

/// The seeded source an action is drawn from, with what earlier actions left held down, so that
/// releases often match a press.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : rng_(seed) {}

    std::uint64_t raw() { return rng_(); }
    /// A whole number from lo to hi.
    int in(int lo, int hi) { return lo + static_cast<int>(raw() % static_cast<std::uint64_t>(hi - lo + 1)); }
    /// True one time in n.
    bool chance(int n) { return in(0, n - 1) == 0; }
    /// One of the items.
    template <typename T, std::size_t N>
    const T& one_of(const T (&items)[N])
    {
        return items[in(0, int(N) - 1)];
    }

    /// Left, right or middle.
    int mouse_button();
    /// No button, or one or two held.
    int held_buttons();
    /// A window position: mostly over the view (the scene sits around its centre), sometimes over
    /// the panels, beyond the window, at negative coordinates, or far out.
    QPoint place();
    /// A text a user might type into a number field, sense and junk alike.
    std::string junk();

    int last_press = 0;
    int last_key = 0;
    int last_speed = -1, last_speed_button = 0;

private:
    std::mt19937_64 rng_;
};

/// A kind of action in the stream: how often it comes, and how one is drawn.
struct Kind {
    const char* name;
    int weight;
    std::function<std::shared_ptr<const Step>(Draw&)> draw;
};

/// Every kind, in the order they were added (which, with the weights, fixes a seed's stream).
const std::vector<Kind>& kinds();

/// Adds a kind: S is its Step, draw makes one from the seed.
template <typename S, typename DrawS>
bool add_kind(const char* name, int weight, DrawS draw);

/// count actions drawn from seed.
std::vector<Action> generate(std::uint64_t seed, std::size_t count);

// ---- implementation ----

bool add_kind(Kind kind);

template <typename S, typename DrawS>
bool add_kind(const char* name, int weight, DrawS draw)
{
    return add_kind(Kind{
        name, weight, [draw](Draw& d) -> std::shared_ptr<const Step> { return std::make_shared<const S>(draw(d)); }});
}

}  // namespace monkey
