// The recent-file list: the newest first, a file once however often it is opened, eight at most.
#include "core/recent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace core;

namespace {

using List = std::vector<std::string>;

// The list after opening or saving each name in turn, from an empty one.
List after(const List& opened)
{
    List list;
    // Each result is the input of the next call, so the last name opened ends up in front.
    for (const std::string& name : opened) list = with_recent(list, name);
    return list;
}

}  // namespace

TEST(RecentFiles, TheNewestFirstEachFileOnceAndTheOldestFallingOffAfterEight)
{
    struct Case {
        const char* name;
        List opened, expected;
    };
    // Expected lists read from newest to oldest. Opening /1 again from a full list moves it to the
    // front and leaves eight names, so /2 stays; a new ninth name pushes /1 out instead.
    const Case cases[] = {
        {"nothing opened", {}, {}},
        {"the newest first", {"/a", "/b", "/c"}, {"/c", "/b", "/a"}},
        {"opened again: to the top, not twice", {"/a", "/b", "/c", "/a"}, {"/a", "/c", "/b"}},
        {"the newest opened again", {"/a", "/b", "/b"}, {"/b", "/a"}},
        {"eight kept",
         {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"},
         {"/8", "/7", "/6", "/5", "/4", "/3", "/2", "/1"}},
        {"a ninth drops the oldest",
         {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"},
         {"/9", "/8", "/7", "/6", "/5", "/4", "/3", "/2"}},
        {"a full list's oldest opened again: nothing drops",
         {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/1"},
         {"/1", "/8", "/7", "/6", "/5", "/4", "/3", "/2"}},
        {"names that differ only in case are two files", {"/a", "/A"}, {"/A", "/a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(after(c.opened), c.expected);
    }
}

TEST(RecentFiles, AListReadBackKeepsItsOrderWithoutEmptiesRepeatsOrMoreThanEight)
{
    // Unlike opening a file, reading back keeps a repeated name at its first place: the later /b
    // and /a are skipped and /c follows.
    EXPECT_EQ(recent_list({"/b", "", "/a", "/b", "/c", "/a"}), (List{"/b", "/a", "/c"}));
    // Ten names with /1 twice leave nine different ones. Counting the repeat would lose /8; as it
    // is, /9 is the one cut off.
    EXPECT_EQ(recent_list({"/1", "/2", "/1", "/3", "/4", "/5", "/6", "/7", "/8", "/9"}),
              (List{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"}))
        << "a repeat does not take one of the eight places";
}
