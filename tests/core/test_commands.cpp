// The command table: each command once, every step bound, --help's lines in their column, and the
// README's key tables saying what the table binds.
#include "core/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace core;

namespace {

// Cuts s at each occurrence of by and keeps empty parts, so n separators give n + 1 parts and an
// empty s gives one empty part. The separator must not be empty, or at would never advance.
std::vector<std::string> split(const std::string& s, const std::string& by)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = s.find(by, at);
        // On the last pass next is npos, and substr clamps the oversized length to the end of the
        // string.
        parts.push_back(s.substr(at, next - at));
        if (next == std::string::npos)
            return parts;
        at = next + by.size();
    }
}

std::string trimmed(const std::string& s)
{
    // Only spaces are trimmed. A string of nothing but spaces gives npos, which has to be caught
    // before the length is computed.
    const std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The rows of the README's tables that have a "key" column: the other cells and the keys.
struct ReadmeRow {
    std::vector<std::string> cells;
    std::vector<std::string> keys;  // "Left / Right" and "Ctrl+Shift+Z, Ctrl+Y" both list two
};

std::vector<ReadmeRow> readme_key_rows()
{
    std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "../../README.md");
    EXPECT_TRUE(in) << "README.md not found beside the tests";
    std::vector<ReadmeRow> rows;
    // Doubles as the parser's state: -1 until a header row with a "key" cell has been read. A
    // table without such a column stays at -1, so its rows are all skipped.
    int key_column = -1;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        // Any line that is not a table row ends the table, so the next one has to name its own key
        // column. The size check also keeps line.size() - 2 below from wrapping round.
        if (line.size() < 2 || line.front() != '|') {
            key_column = -1;
            continue;
        }
        std::vector<std::string> cells = split(line.substr(1, line.size() - 2), "|");
        for (auto& c : cells) c = trimmed(c);
        if (key_column < 0) {
            for (std::size_t i = 0; i < cells.size(); ++i)
                if (cells[i] == "key")
                    key_column = static_cast<int>(i);
            continue;
        }
        // Skips the rule under the header and rows too short to reach the key column, which would
        // be indexed out of range.
        if (cells[0].starts_with("---") || static_cast<int>(cells.size()) <= key_column)
            continue;
        ReadmeRow row;
        // Two splits, so that "A / B, C" gives the three keys A, B and C.
        for (const std::string& k : split(cells[static_cast<std::size_t>(key_column)], ", "))
            for (const std::string& one : split(k, " / "))
                if (!trimmed(one).empty())
                    row.keys.push_back(trimmed(one));
        // Done after the keys are read. The remaining cells close up, and the tests take the first
        // of them as the row's name.
        cells.erase(cells.begin() + key_column);
        row.cells = cells;
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> keys_of(const Command& c)
{
    // An empty key string must give no keys; split would return one empty part, which would then
    // count as a key shared by every keyless command.
    return *c.keys ? split(c.keys, ", ") : std::vector<std::string>{};
}

}  // namespace

TEST(CommandTable, EachCommandOnceEveryStepOnceAndNoKeyTwice)
{
    std::set<std::string> ids, keys;
    std::set<int> modes;
    for (const Command& c : commands()) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(ids.insert(c.id).second) << "one row per command";
        EXPECT_NE(*c.text, '\0');
        for (const std::string& k : keys_of(c)) EXPECT_TRUE(keys.insert(k).second) << k << " is bound once";
        EXPECT_EQ(c.kind == CommandKind::step, c.mode != mode_none);
        if (c.kind == CommandKind::step) {
            EXPECT_TRUE(modes.insert(c.mode).second);
            // Compared by address: the lookup has to return the table's own row, not an equal
            // copy.
            EXPECT_EQ(&step_command(c.mode), &c);
            EXPECT_NE(*c.tip, '\0') << "a step button's tooltip comes from its row";
        }
        EXPECT_EQ(&command(c.id), &c);
    }
    EXPECT_EQ(modes.size(), 10u) << "every step command has its row";
}

TEST(CommandTable, HelpPutsEachCommandsTextInOneColumn)
{
    for (bool in_menu : {false, true}) {
        SCOPED_TRACE(in_menu ? "the view's menu" : "the keys");
        const std::string help = commands_help(in_menu);
        ASSERT_FALSE(help.empty());
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);) {
            std::size_t chars = 0, at = 0;
            // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and
            // are passed over. The loop stops just after the 26th character starts, so that one
            // must be a space and the text must begin at the 27th.
            for (; at < line.size() && chars < 26; ++at) chars += (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80;
            EXPECT_EQ(line[at - 1], ' ') << line;
            EXPECT_NE(line[at], ' ') << line;
        }
    }
    // Two spaces, 20 characters of keys and four spaces make the 26 before the text.
    EXPECT_NE(commands_help(true).find("  Ctrl+Shift+Z, Ctrl+Y    повторить\n"), std::string::npos);
    EXPECT_NE(commands_help(false).find("  Delete / Insert         приблизить / отдалить\n"), std::string::npos);
    EXPECT_EQ(commands_help(true).find("Escape"), std::string::npos) << "a key of no menu command";
}

TEST(CommandTable, TheReadmesKeyTablesListWhatTheTableBinds)
{
    const std::vector<ReadmeRow> rows = readme_key_rows();
    // Ends the test at once if the tables were not parsed, instead of failing for every key.
    ASSERT_GE(rows.size(), 13u);
    std::map<std::string, const Command*> by_key;
    for (const Command& c : commands())
        for (const std::string& k : keys_of(c)) by_key[k] = &c;
    std::set<std::string> listed;
    for (const ReadmeRow& row : rows) {
        SCOPED_TRACE(row.cells.front());
        for (const std::string& k : row.keys) {
            ASSERT_TRUE(by_key.count(k)) << "the README lists " << k << ", which no command has";
            listed.insert(k);
        }
        // A document command's row names it as its menu does, and lists all its keys.
        const std::string name = split(row.cells.front(), " (").front();
        for (const Command& c : commands()) {
            if (c.kind == CommandKind::document && name == c.text) {
                // The vectors are compared in order, so the row must also give the keys in the
                // table's order.
                EXPECT_EQ(row.keys, keys_of(c)) << c.id;
                listed.insert(c.id);
            }
        }
    }
    // The other direction: what the table binds must be in the README. Only steps and document
    // commands with keys are held to this.
    for (const Command& c : commands()) {
        if (c.kind == CommandKind::step || (c.kind == CommandKind::document && *c.keys)) {
            SCOPED_TRACE(c.id);
            for (const std::string& k : keys_of(c)) EXPECT_TRUE(listed.count(k)) << "the README leaves out " << k;
        }
    }
}

TEST(CommandTable, StepTooltipsSayTheKeyInWords)
{
    EXPECT_EQ(step_tip(step_command(mode_left)), "Сдвинуть вид влево на «Шаг». Клавиша: стрелка влево");
    EXPECT_EQ(step_tip(step_command(mode_arxm)), "Повернуть вокруг оси X в минус на «Угол». Клавиша: Page Up");
}
