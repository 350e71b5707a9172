// How many rounds a randomised comparison runs. The sanitizers look for memory faults and undefined
// behaviour, not for a wrong choice, and run such loops several times slower: under them a fifth
// of the rounds goes through the same paths with fewer random cases.
#pragma once

namespace support {

constexpr int rounds(int plain)
{
#ifdef DEMO_SANITIZED
    return plain / 5 > 0 ? plain / 5 : 1;
#else
    return plain;
#endif
}

}  // namespace support
