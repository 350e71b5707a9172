/*
 * Tests reading and writing of scene files in both directions. Documents built in memory are
 * written, read back and compared bit for bit, while faulty texts must be refused with an exact
 * Russian message. Texts come from literals, from a seeded generator and from the fuzz corpus in
 * the source tree, and small helpers build them so that the line and column of a fault are known
 * beforehand. A read gives either a document or an error, so a test asserts the document before it
 * looks inside. Where the file itself matters, such as its size, its kind or a read that might
 * block, the tests go through a temporary path.
 */
#include "io/scene_file.h"

#include "core/compile.h"
#include "core/history.h"
#include "recorder.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <random>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace core;
namespace fs = std::filesystem;

namespace {

const fs::path kSource = DEMO_SOURCE_DIR;

std::uint64_t bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}
// A separate overload, so that a float is compared by its own 32 bits instead of being widened to
// double first.
std::uint32_t bits(float v)
{
    return std::bit_cast<std::uint32_t>(v);
}

// Everything a document holds, every number by its bits, so that -0.0 and 0.0 differ.
std::vector<std::uint64_t> contents(const io::SceneDocument& d)
{
    std::vector<std::uint64_t> out;
    const Camera& c = d.camera;
    // The layout is fixed: 12 numbers for camera and bounds, then 12 entries for each element,
    // namely 8 doubles, one word of flags and 3 colours. One element gives 24 entries, so a lost
    // or extra element already changes the length.
    for (float v : {c.angle_x, c.angle_y, c.shift_x, c.shift_y, c.shift_z, d.perspective_z}) out.push_back(bits(v));
    const Bounds& b = d.scene.bounds;
    for (double v : {b.min_x, b.max_x, b.min_y, b.max_y, b.min_z, b.max_z}) out.push_back(bits(v));
    for (const auto& e : d.scene) {
        for (double v : {e.p_start.x, e.p_start.y, e.p_start.z, e.p_end.x, e.p_end.y, e.p_end.z, e.r1, e.r2})
            out.push_back(bits(v));
        // The kind starts at bit 8, below it come cap_base in bit 2, cap_top in bit 1 and active
        // in bit 0. Both caps without a selection add 6. The selection is compared through this
        // last bit.
        out.push_back(static_cast<std::uint64_t>(e.kind) << 8 | e.cap_base << 2 | e.cap_top << 1 | e.active);
        for (const Real48& r : {e.red, e.green, e.blue}) {
            std::uint64_t packed = 0;
            // Shifts the bytes in one after another, so two colours match only when every byte
            // matches in the same place.
            for (std::uint8_t byte : r.bytes()) packed = packed << 8 | byte;
            out.push_back(packed);
        }
    }
    return out;
}

// A grown scene as the program holds it after some use: a camera anywhere, perhaps a selection.
io::SceneDocument grown_document(std::size_t n, std::uint32_t seed)
{
    io::SceneDocument d;
    // The returned distance sets both the random camera and perspective_z.
    const float distance = support::grown_scene(d.scene, n, seed);
    std::mt19937 rng(seed);
    d.camera = support::random_camera(rng, distance);
    d.perspective_z = distance;
    // About half of the seeds get a selection. n must not be 0, since it is the divisor here.
    if (rng() % 2)
        d.scene.select_only(static_cast<std::int32_t>(rng() % n));
    return d;
}

// Numbers at the edges of what the file holds: signed zeros, the smallest and largest magnitudes,
// decimals with no short binary form.
io::SceneDocument edge_document()
{
    io::SceneDocument d;
    // 5e-324 is the smallest positive double, and 0.1 + 0.2 is 0.30000000000000004, which needs
    // all 17 digits to come back to the same bits.
    d.scene.add(support::element(kind_cone, {-0.0, 0.0, 5e-324}, {1e15, -1e15, 0.1 + 0.2}, -0.0, 2147483647,
                                 {Real48::from(0.0L), Real48::from(1.0L), Real48::from(1.0L / 3)}));
    d.scene.add(
        support::element(kind_hemisphere, {1.0 / 3, -2.5e-300, 123456789.123456789}, {0, 0, -0.0}, -1e15, -0.0));
    // Each element has a different cap switched off, so a reader or writer that swapped the two
    // flags would be caught.
    d.scene[1].cap_base = false;
    d.scene[0].cap_top = false;
    d.scene.bounds = {1e15, -0.0, 0.0, -1e15, 0.1, -0.0};
    // Holds the largest finite float and, with -1.4e-45, the smallest subnormal; perspective_z
    // below is the smallest normal one.
    d.camera = {-0.0f, 359.99997f, 3.4028235e38f, -1.4e-45f, -0.0f};
    d.perspective_z = 1.17549435e-38f;
    return d;
}

}  // namespace

TEST(SceneFile, SavedScenesReadBackExactlyAndSaveAgainToTheSameText)
{
    struct Case {
        const char* name;
        io::SceneDocument doc;
    };
    Case cases[] = {
        {"the default scene", {}},
        {"grown to 100", grown_document(100, 4)},
        {"grown to 1000", grown_document(1000, 5)},
        {"every element deleted", {}},
        {"numbers at the edges", edge_document()},
    };
    // Filled in after the table because create_list changes the scene it is given and returns the
    // distance that both fields need. The case with every element deleted stays a default document
    // with no elements.
    cases[0].doc.camera.shift_z = cases[0].doc.perspective_z = create_list(cases[0].doc.scene);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = io::write_scene(c.doc);
        const io::ReadResult read = io::read_scene(text);
        // An assertion, as the checks after it dereference the document. The text is cut to 2000
        // characters so that a failure with 1000 elements stays readable.
        ASSERT_TRUE(read.document) << read.error.message("saved") << "\n" << text.substr(0, 2000);
        EXPECT_EQ(contents(*read.document), contents(c.doc));
        // Equal contents show that nothing was lost; equal text shows in addition that saving an
        // unchanged scene again does not alter the file.
        EXPECT_EQ(io::write_scene(*read.document), text);
    }
}

TEST(SceneFile, ElementsAloneOpenAsTheProgramStarts)
{
    // The thirteen elements of the start-up scene as written down, before any centring.
    const io::ReadResult read = io::read_scene_file(kSource / "tests/fuzz/corpus/valid-default-elements-only.json");
    ASSERT_TRUE(read.document) << read.error.message("valid-default-elements-only.json");
    io::SceneDocument start;
    start.camera.shift_z = start.perspective_z = create_list(start.scene);
    // The reader has to fill in whatever the file leaves out and arrive at the same bits as
    // create_list, including the position of the elements after centring.
    EXPECT_EQ(contents(*read.document), contents(start));
}

TEST(SceneFile, AnOpenedSceneCompilesToTheSameListsAsTheSavedOne)
{
    io::SceneDocument saved = grown_document(60, 8);
    io::ReadResult read = io::read_scene(io::write_scene(saved));
    ASSERT_TRUE(read.document);
    rec::RecordingSink a, b;
    build_scene(a, saved.scene);
    build_scene(b, read.document->scene);
    // Compares what build_scene emits instead of the fields, so a difference that contents() does
    // not look at would also show.
    EXPECT_EQ(a.flatten(kSceneList), b.flatten(kSceneList));
}

namespace {

// A valid file around the given elements and extra root fields.
std::string scene_text(const std::string& elements, const std::string& extra = "")
{
    return "{\n  \"format\": \"demo-gl-scene\",\n  \"version\": 1," + extra + "\n  \"elements\": [\n" + elements +
           "\n  ]\n}\n";
}
// The four leading blanks put the brace at column 5, the value of "kind" at column 14 and that of
// "r1" at column 67. Many expected messages count on these columns, so a change to this text
// changes them too.
const std::string kCone =
    R"(    {"kind": "cone", "start": [0, 0, 0], "end": [0, 0, 10], "r1": 5, "r2": 5, "colour": [0.5, 0.5, 0.5]})";

// The cone with the value of one of its fields replaced.
std::string cone_with(const std::string& field, const std::string& value)
{
    std::string text = kCone;
    // Skips the two quotes, the colon and the blank, hence the 4: for "r1" the value begins 2 + 4
    // = 6 characters after the opening quote. The field must be one that kCone has.
    const std::size_t at = text.find("\"" + field + "\": ") + field.size() + 4;
    // An array ends after its bracket, as it contains commas itself; a plain value ends before the
    // next comma or brace.
    const std::size_t end = text[at] == '[' ? text.find(']', at) + 1 : text.find_first_of(",}", at);
    return text.replace(at, end - at, value);
}

std::string nested(std::size_t depth)
{
    // Balanced, so nested(2) is "[[]]" and the brackets themselves are valid JSON. At a depth of
    // 100,000 a reader that recursed once for each level could run out of stack.
    return std::string(depth, '[') + std::string(depth, ']');
}

}  // namespace

TEST(SceneFile, EveryFaultyTextIsRefusedWholeWithWhereAndWhy)
{
    struct Case {
        const char* name;
        std::string text;
        // The whole message, with file name, element counted from 1, field, line and column. Where
        // a text has several faults it also fixes which one wins: the file of version 2 has an
        // unknown field "lights" too, yet must be refused for its version.
        const char* message;
    };
    const std::string two = kCone + ",\n" + kCone;
    // The positions can be worked out from scene_text and kCone. For the truncated text, the first
    // four lines take 63 characters with their line ends, so a cut at 160 leaves 97 on the fifth
    // line and the text stops at column 98, inside the colour.
    const Case cases[] = {
        {"empty", "", "Не удалось открыть «сцена.json»: файл пуст."},
        {"a picture", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR",
         "Не удалось открыть «сцена.json»: строка 1, столбец 1: это не файл сцены: недопустимое слово в тексте JSON "
         "(NaN и бесконечность не допускаются)."},
        {"other JSON", R"({"name": "demo", "version": "1.0.0"})",
         "Не удалось открыть «сцена.json»: строка 1, столбец 2: это не файл сцены: он должен начинаться с поля "
         "«format» со значением «demo-gl-scene»."},
        {"a list", "[1, 2, 3]",
         "Не удалось открыть «сцена.json»: строка 1, столбец 1: это не файл сцены: в нём нет объекта JSON."},
        {"another format", R"({"format": "glTF", "version": 1, "elements": []})",
         "Не удалось открыть «сцена.json»: поле «format», строка 1, столбец 12: это не файл сцены: поле «format» "
         "должно быть «demo-gl-scene»."},
        {"truncated", scene_text(two).substr(0, 160),
         "Не удалось открыть «сцена.json»: элемент 1, строка 5, столбец 98: файл обрывается: его конец потерян."},
        {"trailing text", scene_text(kCone) + "{}",
         "Не удалось открыть «сцена.json»: строка 8, столбец 1: после конца сцены идёт лишний текст."},
        {"newer version", R"({"format": "demo-gl-scene", "version": 2, "elements": [], "lights": []})",
         "Не удалось открыть «сцена.json»: поле «version», строка 1, столбец 40: файл версии 2, а эта программа читает "
         "файлы версии 1; откройте его более новой версией программы."},
        {"version as text", R"({"format": "demo-gl-scene", "version": "1", "elements": []})",
         "Не удалось открыть «сцена.json»: поле «version», строка 1, столбец 40: версия формата должна быть целым "
         "числом от 1."},
        {"no elements", R"({"format": "demo-gl-scene", "version": 1})",
         "Не удалось открыть «сцена.json»: строка 1, столбец 41: нет поля «elements»."},
        {"element without r1",
         scene_text(kCone + ",\n" +
                    R"(    {"kind": "cone", "start": [0, 0, 0], "end": [0, 0, 10], "r2": 5, "colour": [0, 0, 0]})"),
         "Не удалось открыть «сцена.json»: элемент 2, строка 6, столбец 5: нет поля «r1»."},
        {"radius as text", scene_text(cone_with("r1", "\"5\"")),
         "Не удалось открыть «сцена.json»: элемент 1, поле «r1», строка 5, столбец 67: ожидается число, а здесь "
         "строка."},
        {"two coordinates", scene_text(cone_with("start", "[0, 0]")),
         "Не удалось открыть «сцена.json»: элемент 1, поле «start», строка 5, столбец 36: ожидается массив из трёх "
         "чисел, а здесь 2."},
        {"NaN", scene_text(cone_with("start", "[NaN, 0, 0]")),
         "Не удалось открыть «сцена.json»: элемент 1, строка 5, столбец 32: недопустимое слово в тексте JSON (NaN и "
         "бесконечность не допускаются)."},
        {"beyond double", scene_text(cone_with("start", "[1e999, 0, 0]")),
         "Не удалось открыть «сцена.json»: элемент 1, строка 5, столбец 32: число вне допустимого диапазона."},
        {"absurd coordinate", scene_text(cone_with("start", "[0, 1e300, 0]")),
         "Не удалось открыть «сцена.json»: элемент 1, поле «start[1]», строка 5, столбец 35: число 1e+300 вне "
         "допустимого диапазона: по модулю не больше 1e15."},
        {"centred past the limit",
         scene_text(cone_with("end", "[-1e15, 0, 10]") + ",\n" + cone_with("start", "[1e15, 0, 0]")),
         "Не удалось открыть «сцена.json»: элемент 1, поле «end[0]», строка 5, столбец 5: без поля «bounds» сцена "
         "сдвигается к середине, и число становится -2e+15: по модулю больше 1e15."},
        {"centred to no height",
         scene_text(cone_with("end", "[0, 0, 1e-300]") + ",\n" + cone_with("end", "[0, 0, 1e15]")),
         "Не удалось открыть «сцена.json»: элемент 1, поле «end», строка 5, столбец 5: без поля «bounds» сцена "
         "сдвигается к середине, и его начало совпадает с концом: высота слишком мала рядом с координатами."},
        {"colour above 1", scene_text(cone_with("colour", "[0, 1.5, 0]")),
         "Не удалось открыть «сцена.json»: элемент 1, поле «colour[1]», строка 5, столбец 93: составляющая цвета 1.5 "
         "вне диапазона от 0 до 1."},
        {"camera beyond float",
         scene_text(kCone,
                    R"( "camera": {"angle_x": 30, "angle_y": 30, "shift_x": 0, "shift_y": 0, "shift_z": -1e39},)"),
         "Не удалось открыть «сцена.json»: поле «camera.shift_z», строка 3, столбец 97: число -1e+39 не помещается в "
         "число одинарной точности."},
        {"unknown kind", scene_text(cone_with("kind", "\"cube\"")),
         "Не удалось открыть «сцена.json»: элемент 1, поле «kind», строка 5, столбец 14: неизвестный вид элемента "
         "«cube»: ожидается «cone» или «hemisphere»."},
        {"height 0",
         scene_text(
             kCone + ",\n" +
             R"(    {"kind": "cone", "start": [1, 2, 3], "end": [1, 2, 3], "r1": 5, "r2": 5, "colour": [0, 0, 0]})"),
         "Не удалось открыть «сцена.json»: элемент 2, строка 6, столбец 5: начало и конец совпадают: у элемента "
         "высоты 0 нет поверхности."},
        {"hemisphere of radius 0",
         scene_text(
             R"(    {"kind": "hemisphere", "start": [0, 0, 0], "end": [0, 0, 10], "r1": 0, "colour": [0, 0, 0]})"),
         "Не удалось открыть «сцена.json»: элемент 1, строка 5, столбец 5: у полусферы радиуса 0 нет поверхности."},
        {"nested 100,000 deep at the top", nested(100000),
         "Не удалось открыть «сцена.json»: строка 1, столбец 1: это не файл сцены: в нём нет объекта JSON."},
        {"nested 100,000 deep as an element", scene_text(nested(100000)),
         "Не удалось открыть «сцена.json»: строка 5, столбец 1: ожидается объект, а здесь массив."},
        {"nested in a coordinate", scene_text(R"(    {"kind": "cone", "start": [[[[[[[[0]]]]]]]]})"),
         "Не удалось открыть «сцена.json»: элемент 1, поле «start[0]», строка 5, столбец 32: ожидается число, а "
         "здесь массив."},
        {"invalid UTF-8", scene_text("    {\"kind\": \"con\xff\"}"),
         "Не удалось открыть «сцена.json»: элемент 1, строка 5, столбец 18: текст не в кодировке UTF-8."},
        {"control character", scene_text("    {\"kind\": \"co\tne\"}"),
         "Не удалось открыть «сцена.json»: элемент 1, строка 5, столбец 17: в строке управляющий символ."},
        {"repeated field", scene_text(R"(    {"kind": "cone", "kind": "hemisphere"})"),
         "Не удалось открыть «сцена.json»: элемент 1, поле «kind», строка 5, столбец 22: поле «kind» повторяется."},
        {"unknown field", scene_text(R"(    {"kind": "cone", "size": 3})"),
         "Не удалось открыть «сцена.json»: элемент 1, поле «size», строка 5, столбец 22: неизвестное поле «size»."},
        {"selection past the end", scene_text(two, R"( "selected": 2,)"),
         "Не удалось открыть «сцена.json»: строка 8, столбец 1: выбран элемент 2, а в файле элементов 2."},
        {"bounds upside down",
         scene_text(kCone, R"( "bounds": {"min_x": 0, "max_x": 1, "min_y": 5, "max_y": 4, "min_z": 0, "max_z": 0},)"),
         "Не удалось открыть «сцена.json»: поле «bounds», строка 3, столбец 98: min_y больше, чем max_y."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const io::ReadResult read = io::read_scene(c.text);
        // Refused whole means that no partly read document comes back along with the error.
        EXPECT_FALSE(read.document);
        const std::string message = read.error.message("сцена.json");
        // Prints both messages one under the other, so that a difference in a long text can be
        // found by eye.
        if (message != c.message)
            ADD_FAILURE() << "\n   got: " << message << "\n  want: " << c.message;
    }
}

TEST(SceneFile, LimitsAreCheckedBeforeTheWorkTheyWouldCost)
{
    std::string many;
    // One element takes 104 characters plus a comma and a line end, so 110 for each leaves enough
    // room to build the text without growing it.
    many.reserve(io::kMaxElements * 110);
    for (std::size_t i = 0; i <= io::kMaxElements; ++i) many += (i ? ",\n" : "") + kCone;
    io::ReadResult read = io::read_scene(scene_text(many));
    EXPECT_FALSE(read.document);
    EXPECT_EQ(read.error.message("много.json"),
              "Не удалось открыть «много.json»: строка 20005, столбец 5: в файле больше 20 000 элементов, больше, "
              "чем программа открывает.");

    // A file past the size limit is refused by its size alone: this one is sparse and never read.
    const fs::path big = fs::temp_directory_path() / "demo-gl-big-scene.json";
    {
        std::ofstream(big) << "{";
    }
    // Stretches the file to one byte past 64 MiB: 67108864 + 1 is the 67 108 865 of the message.
    fs::resize_file(big, io::kMaxFileBytes + 1);
    read = io::read_scene_file(big);
    fs::remove(big);
    EXPECT_FALSE(read.document);
    EXPECT_EQ(read.error.message("большой.json"),
              "Не удалось открыть «большой.json»: файл занимает 67 108 865 байт, а программа открывает файлы не больше "
              "64 МиБ.");
}

TEST(SceneFile, EverySeedOfTheFuzzCorpusIsReadAsItsNameSays)
{
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(kSource / "tests/fuzz/corpus")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const io::ReadResult read = io::read_scene_file(entry.path());
        // A name with neither prefix is still read, but its outcome is not judged.
        if (name.starts_with("valid-")) {
            EXPECT_TRUE(read.document) << read.error.message(name);
        } else if (name.starts_with("bad-")) {
            EXPECT_FALSE(read.document);
        }
        ++seen;
    }
    // Without this an empty corpus folder would pass with nothing read.
    EXPECT_GT(seen, 0);
}

TEST(SceneFile, EverySavedFileMatchesTheSchema)
{
    const fs::path dir = fs::temp_directory_path() / ("demo-gl-schema-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream closes within the statement, so each file is complete before the script opens it.
    auto save = [&dir](const char* name, const io::SceneDocument& doc) {
        std::ofstream(dir / name, std::ios::binary) << io::write_scene(doc);
    };
    io::SceneDocument start;
    start.camera.shift_z = start.perspective_z = create_list(start.scene);
    save("start.json", start);
    save("grown.json", grown_document(200, 3));
    save("edges.json", edge_document());
    save("empty.json", {});
    // The shell that std::system starts expands the two * patterns, so the script gets the files
    // saved here and also the valid seeds of the corpus.
    const std::string command = "python3 " + (kSource / "tests/io/check_schema.py").string() + " " +
                                (kSource / "docs/scene.schema.json").string() + " " + dir.string() + "/*.json " +
                                (kSource / "tests/fuzz/corpus").string() + "/valid-*.json";
    // Zero needs python3 to start and the script to succeed; a machine without python3 fails this
    // test.
    const int status = std::system(command.c_str());
    fs::remove_all(dir);
    EXPECT_EQ(status, 0) << command;
}

namespace {

// Files at the limits: numbers from the edges of each field, with and without bounds and camera.
std::vector<std::string> edge_texts(std::size_t count, std::uint32_t seed)
{
    // Every entry is within 1e15 in magnitude, but two of them can be further apart than that:
    // 7.5e14 and -7.5e14 differ by 1.5e15. Without bounds the reader centres the scene, which can
    // then push such a coordinate over the limit.
    const char* lengths[] = {
        "0", "-0.0", "1e15", "-1e15", "999999999999999.9", "5e-324",          "1e-300", "-1e-300", "7.5e14", "-7.5e14",
        "1", "0.1",  "1e14", "3",     "1000000000000000",  "-999999999999999"};
    const char* colours[] = {"0", "1", "0.0", "1.0", "5e-324", "0.9999999999999999", "0.5"};
    // Includes values that change on the way to float: 1e-50 is too small and becomes 0, while
    // 1e-45 is rounded to the smallest subnormal.
    const char* floats[] = {"0", "-0.0", "3.4028235e38", "-3.4028235e38", "1e-45", "1e-50", "359.99997", "-1e3"};
    std::mt19937 rng(seed);
    auto pick = [&rng](const auto& table) { return std::string(table[rng() % std::size(table)]); };
    auto vec = [&](const auto& table) { return "[" + pick(table) + ", " + pick(table) + ", " + pick(table) + "]"; };
    std::vector<std::string> out;
    for (std::size_t n = 0; n < count; ++n) {
        std::string extra;
        if (rng() % 2) {
            extra += "\n  \"camera\": {";
            const char* keys[] = {"angle_x", "angle_y", "shift_x", "shift_y", "shift_z", "perspective_z"};
            // Compares pointers, not text: only the first key goes without a leading comma.
            for (const char* key : keys)
                extra += std::string(key == keys[0] ? "\"" : ", \"") + key + "\": " + pick(floats);
            extra += "},";
        }
        if (rng() % 2)
            extra +=
                "\n  \"bounds\": {\"min_x\": -1e15, \"max_x\": 1e15, \"min_y\": 0, \"max_y\": 0, \"min_z\": "
                "-0.0, \"max_z\": 5e-324},";
        const std::size_t elements = rng() % 4;
        // A scene without elements stops at the first operand, which also avoids a division by 0.
        // The index is always below the number of elements, so the selection is valid.
        if (elements && rng() % 2)
            extra += "\n  \"selected\": " + std::to_string(rng() % elements) + ",";
        std::string list;
        for (std::size_t i = 0; i < elements; ++i) {
            // Only a cone gets an "r2"; a hemisphere is written with a single radius.
            const bool cone = rng() % 2;
            list += std::string(i ? ",\n" : "") + "    {\"kind\": \"" + (cone ? "cone" : "hemisphere") +
                    "\", \"start\": " + vec(lengths) + ", \"end\": " + vec(lengths) + ", \"r1\": " + pick(lengths) +
                    (cone ? ", \"r2\": " + pick(lengths) : "") + ", \"cap_base\": " + (rng() % 2 ? "true" : "false") +
                    ", \"colour\": " + vec(colours) + "}";
        }
        // Not every text is acceptable: start and end may be picked equal, for instance. The
        // caller has to sort the refused ones out.
        out.push_back(scene_text(list, extra));
    }
    return out;
}

}  // namespace

// Takes any text the reader accepts, whether from the corpus or generated, and demands that
// writing it and reading it again gives the same bits. Refused texts only need to give a reason.
TEST(SceneFile, WhatTheProgramSavesItOpensAsTheSameScene)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& entry : fs::directory_iterator(kSource / "tests/fuzz/corpus")) {
        std::ifstream in(entry.path(), std::ios::binary);
        texts.emplace_back(entry.path().filename().string(),
                           std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    std::size_t i = 0;
    for (std::string& text : edge_texts(4000, 26)) texts.emplace_back("edge " + std::to_string(i++), std::move(text));
    std::size_t accepted = 0, centred_out = 0;
    for (const auto& [name, text] : texts) {
        const io::ReadResult first = io::read_scene(text);
        if (!first.document) {
            // Adds 1 when the reason starts with the words for a scene without bounds. The count
            // goes into the printed summary and decides nothing.
            centred_out += first.error.reason.starts_with("без поля «bounds»");
            // A refusal says where: a placement past the limits names its element and field.
            EXPECT_FALSE(first.error.reason.empty()) << name;
            continue;
        }
        ++accepted;
        const std::string saved = io::write_scene(*first.document);
        const io::ReadResult again = io::read_scene(saved);
        // A failure here would mean that the program cannot open its own file, so the test stops
        // and prints the text that led to it.
        ASSERT_TRUE(again.document) << name << ": " << again.error.message(name) << "\n" << text;
        EXPECT_EQ(contents(*again.document), contents(*first.document)) << name;
    }
    std::cout << "[ round trip ] " << texts.size() << " files, " << accepted << " accepted and read back, "
              << centred_out << " refused because centring would leave the limits\n";
    // Keeps the test from becoming hollow: if nearly all texts were refused, the loop would
    // compare nothing. With 4000 generated texts, more than 1000 have to be accepted.
    EXPECT_GT(accepted, texts.size() / 4);
}

namespace {

// A fresh folder for one test, removed after it.
struct TempFolder {
    // The same for every instance in this process, so two of them must not be alive at once.
    fs::path path = fs::temp_directory_path() / ("demo-gl-read-" + std::to_string(::getpid()));
    TempFolder()
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // Runs as well when a failed assertion leaves the test early.
    ~TempFolder() { fs::remove_all(path); }
};

// Reads path, or fails the test instead of hanging when the read blocks.
io::ReadResult read_without_hanging(const fs::path& path)
{
    // Runs on its own thread with a copy of the path. A future from std::async waits for its
    // thread when destroyed, so returning after a timeout would not be enough to avoid a hang.
    auto reading = std::async(std::launch::async, [path] { return io::read_scene_file(path); });
    if (reading.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        ADD_FAILURE() << "the read blocked";
        // A writer lets a read blocked on a FIFO end.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    // Still waits for the read to end, so a failure reported above is followed by a result the
    // caller can use.
    return reading.get();
}

}  // namespace

TEST(SceneFile, OnlyRegularFilesAreReadAndEveryOtherNameIsRefusedAtOnce)
{
    TempFolder dir;
    // Nothing ever opens this FIFO for writing, so an ordinary blocking open for reading would
    // wait without end.
    const fs::path fifo = dir.path / "канал.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path socket_path = dir.path / "сокет.json";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
    // Binding is what creates the socket's name in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    fs::create_symlink("петля-2.json", dir.path / "петля-1.json");
    fs::create_symlink("петля-1.json", dir.path / "петля-2.json");
    fs::create_directories(dir.path / "папка.json");
    struct Case {
        const char* name;
        fs::path path;
        const char* reason;
    };
    // /dev/zero delivers bytes without end, so a reader that went by content instead of file kind
    // would not come to a finish by itself.
    const Case cases[] = {
        {"a FIFO", fifo, "это именованный канал, а не файл"},
        {"a socket", socket_path, "это сокет, а не файл"},
        {"a device", "/dev/zero", "это устройство, а не файл"},
        {"a folder", dir.path / "папка.json", "это папка, а не файл"},
        {"a symlink loop", dir.path / "петля-1.json", "символические ссылки на пути к файлу замыкаются в круг"},
        {"a missing file", dir.path / "нет.json", "файла нет"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const io::ReadResult read = read_without_hanging(c.path);
        EXPECT_FALSE(read.document);
        // Only the bare reason is compared, without the file name and position that message() puts
        // around it.
        EXPECT_EQ(read.error.reason, c.reason);
    }
    ::close(sock);
}

TEST(SceneFile, TextsInOtherEncodingsOrOfBlanksAreNamedAsSuch)
{
    using namespace std::string_literals;
    const std::string scene = scene_text(kCone);
    // Puts each character into a unit of the given width, with zeros for the rest: '{' becomes 7B
    // 00 for width 2 in little endian and 00 00 00 7B for width 4 in big endian. That is correct
    // UTF-16 or UTF-32 because the scene is pure ASCII.
    auto widen = [&scene](int width, bool big_endian) {
        std::string out;
        for (char c : scene) {
            std::string unit(static_cast<std::size_t>(width), '\0');
            unit[big_endian ? unit.size() - 1 : 0] = c;
            out += unit;
        }
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    // The s suffix keeps the zeros of the UTF-32 mark, which a plain literal would lose. That
    // mark, FF FE 00 00, begins with the UTF-16 one, FF FE, so the longer has to be tried first or
    // the file would be named UTF-16.
    const Case cases[] = {
        {"UTF-16 LE with a BOM", "\xFF\xFE"s + widen(2, false),
         "файл в кодировке UTF-16 (LE) с меткой порядка байтов, а программа читает только UTF-8"},
        {"UTF-16 BE with a BOM", "\xFE\xFF"s + widen(2, true),
         "файл в кодировке UTF-16 (BE) с меткой порядка байтов, а программа читает только UTF-8"},
        {"UTF-16 LE", widen(2, false), "файл в кодировке UTF-16 (LE), а программа читает только UTF-8"},
        {"UTF-32 LE with a BOM", "\xFF\xFE\0\0"s + widen(4, false),
         "файл в кодировке UTF-32 (LE) с меткой порядка байтов, а программа читает только UTF-8"},
        {"UTF-32 BE", widen(4, true), "файл в кодировке UTF-32 (BE), а программа читает только UTF-8"},
        {"a doubled UTF-8 BOM", "\xEF\xBB\xBF\xEF\xBB\xBF" + scene,
         "файл начинается с повторённой метки порядка байтов UTF-8 (BOM)"},
        {"blanks", " \n\t\r\n   ", "пустой файл: в нём одни пробелы и переводы строк"},
        {"a BOM and blanks", "\xEF\xBB\xBF  \n", "пустой файл: в нём одни пробелы и переводы строк"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const io::ReadResult read = io::read_scene(c.text);
        EXPECT_FALSE(read.document);
        EXPECT_EQ(read.error.reason, c.reason);
    }
    // One UTF-8 BOM is what some editors write: the scene opens.
    EXPECT_TRUE(io::read_scene("\xEF\xBB\xBF" + scene).document);
}

TEST(SceneFile, AMessageQuotesAShortPieceOfTheTextAndNothingCutsIt)
{
    TempFolder dir;
    // The rest of the text around this string takes 170 bytes, so the file stays 30 bytes below
    // the size limit. It is therefore refused for its kind, not for its size.
    const std::string huge(io::kMaxFileBytes - 200, 'x');
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Replacing the value of "r1" with a value and one more pair is how an extra key gets into the
    // element: it stands at column 70, right after "5, ". The NUL is written as a JSON escape, so
    // it only comes into being when the key is decoded.
    const Case cases[] = {
        {"a 64 MiB kind", scene_text(cone_with("kind", "\"" + huge + "\"")),
         "Не удалось открыть «сцена.json»: элемент 1, поле «kind», строка 5, столбец 14: неизвестный вид элемента "
         "«xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…»: ожидается «cone» или «hemisphere»."},
        {"a 1 MiB unknown key", scene_text(cone_with("r1", "5, \"" + huge.substr(0, 1 << 20) + "\": 1")),
         "Не удалось открыть «сцена.json»: элемент 1, поле «xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…», строка 5, "
         "столбец 70: неизвестное поле «xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…»."},
        {"a NUL in a key", scene_text(cone_with("r1", "5, \"a\\u0000b\": 1")),
         "Не удалось открыть «сцена.json»: элемент 1, поле «a\\u0000b», строка 5, столбец 70: неизвестное поле "
         "«a\\u0000b»."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Through a file, as a user opens it; a big one is made here, never kept.
        const fs::path file = dir.path / "сцена.json";
        // Opening the stream truncates, so a short text leaves nothing of the huge one before it.
        std::ofstream(file, std::ios::binary) << c.text;
        const io::ReadResult read = io::read_scene_file(file);
        EXPECT_FALSE(read.document);
        const std::string message = read.error.message("сцена.json");
        EXPECT_EQ(message, c.message);
        // A raw NUL would end the message early for code that handles it as a C string, so the key
        // must be shown with its escape.
        EXPECT_EQ(message.find('\0'), std::string::npos);
    }
}
