// Writing builds the text directly: every string in it is one of the format's own names, and
// every number is the shortest text that reads back to the same double (or, for the camera, the
// same float), so saving the same scene twice gives the same bytes.
//
// Reading goes through the JSON library's event interface: no document tree is built, so memory
// stays near the scene's own size, and nesting the format does not have is refused at its first
// bracket. The library's input runs through a counting iterator, so that each event knows where
// it ends in the text and a fault is reported by line and column as well as by element and field.
// The document is assembled on the side and handed out only when the whole text was accepted.
#include "io/scene_file.h"

#include "core/editing.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {

namespace {

// ---- writing -----------------------------------------------------------------------------------

// A number without a point or an exponent would read back as an integer, and -0 as 0.
void finish_number(std::string& out, const char* begin, const char* end)
{
    out.append(begin, end);
    if (std::none_of(begin, end, [](char c) { return c == '.' || c == 'e'; }))
        out += ".0";
}

void put_double(std::string& out, double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    finish_number(out, buf, r.ptr);
}

void put_float(std::string& out, float v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    finish_number(out, buf, r.ptr);
}

void put_vec(std::string& out, const core::TVec3d& v)
{
    out += '[';
    put_double(out, v.x);
    out += ", ";
    put_double(out, v.y);
    out += ", ";
    put_double(out, v.z);
    out += ']';
}

// The field names of the camera and the bounds, in the order they are written.
constexpr std::array<std::string_view, 6> kCameraKeys = {"angle_x", "angle_y", "shift_x",
                                                         "shift_y", "shift_z", "perspective_z"};
constexpr std::array<std::string_view, 6> kBoundsKeys = {"min_x", "max_x", "min_y", "max_y", "min_z", "max_z"};
constexpr std::array<std::string_view, 8> kElementKeys = {"kind", "start",    "end",     "r1",
                                                          "r2",   "cap_base", "cap_top", "colour"};
constexpr std::array<std::string_view, 6> kRootKeys = {"format", "version", "camera", "bounds", "selected", "elements"};

std::array<float, 6> camera_values(const core::Camera& c, float perspective_z)
{
    return {c.angle_x, c.angle_y, c.shift_x, c.shift_y, c.shift_z, perspective_z};
}

std::array<double*, 6> bounds_fields(core::Bounds& b)
{
    return {&b.min_x, &b.max_x, &b.min_y, &b.max_y, &b.min_z, &b.max_z};
}

const char* kind_name(std::int32_t kind)
{
    return kind == core::kind_hemisphere ? "hemisphere" : "cone";
}

}  // namespace

std::string write_scene(const core::Scene& scene, const core::Camera& cam, float perspective_z)
{
    std::string out;
    out.reserve(512 + 320 * scene.size());
    out += "{\n  \"format\": \"";
    out += kFormatName;
    out += "\",\n  \"version\": ";
    out += std::to_string(kFormatVersion);

    out += ",\n  \"camera\": {";
    const auto camera = camera_values(cam, perspective_z);
    for (std::size_t i = 0; i < camera.size(); ++i) {
        out += i ? ", \"" : "\"";
        out += kCameraKeys[i];
        out += "\": ";
        put_float(out, camera[i]);
    }

    out += "},\n  \"bounds\": {";
    core::Bounds bounds = scene.bounds;
    const auto bound = bounds_fields(bounds);
    for (std::size_t i = 0; i < bound.size(); ++i) {
        out += i ? ", \"" : "\"";
        out += kBoundsKeys[i];
        out += "\": ";
        put_double(out, *bound[i]);
    }

    out += "},\n  \"selected\": ";
    const std::int32_t selected = scene.selected();
    out += selected < 0 ? "null" : std::to_string(selected);

    out += ",\n  \"elements\": [";
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const core::ElementModel& e = scene[i];
        out += i ? ",\n    {\"kind\": \"" : "\n    {\"kind\": \"";
        out += kind_name(e.kind);
        out += "\", \"start\": ";
        put_vec(out, e.p_start);
        out += ", \"end\": ";
        put_vec(out, e.p_end);
        out += ", \"r1\": ";
        put_double(out, e.r1);
        out += ", \"r2\": ";
        put_double(out, e.r2);
        out += e.cap_base ? ", \"cap_base\": true" : ", \"cap_base\": false";
        out += e.cap_top ? ", \"cap_top\": true" : ", \"cap_top\": false";
        out += ", \"colour\": ";
        put_vec(out, {e.red.value(), e.green.value(), e.blue.value()});
        out += '}';
    }
    out += scene.size() ? "\n  ]\n}\n" : "]\n}\n";
    return out;
}

namespace {

// ---- reading -----------------------------------------------------------------------------------

// Walks the text for the JSON library and leaves in *cursor where the library has read to.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* p, const char** cursor) : p_(p), cursor_(cursor) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++()
    {
        *cursor_ = ++p_;
        return *this;
    }
    CountingIterator operator++(int)
    {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.p_ == b.p_; }

private:
    const char* p_;
    const char** cursor_;
};

// What a place in the file holds or wants, for the messages.
enum class Json { null, boolean, integer, number, string, object, array };

const char* json_name(Json j)
{
    switch (j) {
        case Json::null: return "null";
        case Json::boolean: return "логическое значение";
        case Json::integer: return "целое число";
        case Json::number: return "число";
        case Json::string: return "строка";
        case Json::object: return "объект";
        case Json::array: return "массив";
    }
    return "";
}

std::string number_text(double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return {buf, r.ptr};
}

const std::string kTooManyElements =
    "в файле больше " + grouped(kMaxElements) + " элементов, больше, чем программа открывает";
const std::string kSizeLimit = "программа открывает файлы не больше " + grouped(kMaxFileBytes >> 20) + " МиБ";

// A piece of the file's text for a message: at most max_chars characters, an ellipsis where it
// was cut, control characters (NUL among them) written as \uXXXX so that nothing cuts the message.
std::string in_quotes(std::string_view s, std::size_t max_chars = 40)
{
    std::string out = "«";
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const bool starts_char = (c & 0xC0) != 0x80;
        if (starts_char && chars++ == max_chars) {
            out += "…";
            break;
        }
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "»";
}

// The containers of the format, one context each.
enum class Ctx { top, root, camera, bounds, elements, element, vec, after };

// The fields each object of the format may hold: its context's key table.
struct Fields {
    const std::string_view* names;
    std::size_t count;
};

Fields fields_of(Ctx ctx)
{
    switch (ctx) {
        case Ctx::root: return {kRootKeys.data(), kRootKeys.size()};
        case Ctx::camera: return {kCameraKeys.data(), kCameraKeys.size()};
        case Ctx::bounds: return {kBoundsKeys.data(), kBoundsKeys.size()};
        case Ctx::element: return {kElementKeys.data(), kElementKeys.size()};
        default: return {nullptr, 0};
    }
}

// Indices into the key tables, by name.
enum RootField { r_format, r_version, r_camera, r_bounds, r_selected, r_elements };
enum ElementField { e_kind, e_start, e_end, e_r1, e_r2, e_cap_base, e_cap_top, e_colour };

// A number as the library handed it over: integers exactly, decimals with their text.
struct Number {
    double value;
    std::string_view text;  ///< the decimal's own text; empty for an integer token
    std::int64_t integer;   ///< the value, when is_integer
    bool is_integer;
};

class Reader {
public:
    Reader(std::string_view text, const char* const* cursor) : text_(text), cursor_(cursor) {}

    // The library's events; false stops the parse.
    bool null() { return value(Json::null); }
    bool boolean(bool v)
    {
        flag_ = v;
        return value(Json::boolean);
    }
    bool number_integer(std::int64_t v)
    {
        number_ = {static_cast<double>(v), {}, v, true};
        return value(Json::integer);
    }
    bool number_unsigned(std::uint64_t v)
    {
        const bool fits = v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        number_ = {static_cast<double>(v), {}, fits ? static_cast<std::int64_t>(v) : 0, fits};
        return value(fits ? Json::integer : Json::number);
    }
    bool number_float(double v, const std::string& s)
    {
        number_ = {v, s, 0, false};
        return value(Json::number);
    }
    bool string(std::string& s)
    {
        string_ = std::move(s);
        return value(Json::string);
    }
    bool binary(std::vector<std::uint8_t>&) { return value(Json::string); }
    bool start_object(std::size_t) { return value(Json::object); }
    bool start_array(std::size_t) { return value(Json::array); }
    bool key(std::string& k);
    bool end_object();
    bool end_array();
    bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& ex);

    /// The document, once the parse accepted the whole text; else the first fault.
    ReadResult finish(bool parsed);

private:
    bool value(Json got);
    bool root_value(Json got);
    bool element_value(Json got);
    bool vec_value(Json got);
    bool end_element();
    bool end_root();
    bool placed_within_limits();

    // Every event moves the place a fault is reported at.
    const char* event_start();
    bool fail(std::string reason, const char* at);
    bool fail_here(std::string reason) { return fail(std::move(reason), event_start()); }
    bool wrong_type(Json want, Json got)
    {
        return fail_here("ожидается " + std::string(json_name(want)) + ", а здесь " + json_name(got));
    }
    void set_field(std::string f) { field_ = std::move(f); }

    bool take_length(double& out);
    bool take_float(float& out);

    std::string_view text_;
    const char* const* cursor_;
    const char* last_end_ = nullptr;  // where the previous event ended

    Ctx ctx_ = Ctx::top;
    std::uint32_t seen_ = 0;       // fields met in the current object, one bit each
    std::uint32_t root_seen_ = 0;  // the root's, kept while inside its members
    std::size_t root_keys_ = 0;    // how many fields of the root came so far
    std::size_t key_ = 0;          // the current field, an index into its context's table
    std::size_t vec_count_ = 0;    // numbers in the current vector
    double vec_[3] = {};
    const char* element_at_ = nullptr;

    bool flag_ = false;
    Number number_{};
    std::string string_;

    SceneDocument doc_;
    core::ElementModel element_;               // the element being read
    std::vector<const char*> element_starts_;  // where each element's object opens, for the messages
    std::array<float, 6> camera_{};
    std::int64_t selected_ = -1;

    bool format_ok_ = false;
    bool failed_ = false;
    ReadError error_;
    std::string field_;
};

const char* Reader::event_start()
{
    // The token of this event starts at the first character after the previous event that is no
    // white space or separator.
    const char* p = last_end_ ? last_end_ : text_.data();
    const char* end = text_.data() + text_.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ',' || *p == ':')) ++p;
    return p;
}

bool Reader::fail(std::string reason, const char* at)
{
    failed_ = true;
    error_.reason = std::move(reason);
    error_.field = field_;
    if (ctx_ == Ctx::element || ctx_ == Ctx::vec)
        error_.element = static_cast<std::int64_t>(doc_.scene.size());
    if (at) {
        const std::size_t offset = static_cast<std::size_t>(at - text_.data());
        const std::string_view before = text_.substr(0, std::min(offset, text_.size()));
        const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
        error_.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        // Columns count characters: every byte that does not continue a UTF-8 sequence.
        error_.column = 1 + static_cast<std::size_t>(
                                std::count_if(before.begin() + static_cast<std::ptrdiff_t>(line_start), before.end(),
                                              [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    }
    return false;
}

bool Reader::key(std::string& k)
{
    const Fields fields = fields_of(ctx_);
    const auto* found = std::find(fields.names, fields.names + fields.count, k);
    if (ctx_ == Ctx::root) {
        // The format's name and its version open the file, so that any other text, or a
        // newer version with fields this one does not know, is told apart before anything else.
        if (root_keys_ == 0 && k != kRootKeys[r_format])
            return fail_here("это не файл сцены: он должен начинаться с поля «format» со значением «" +
                             std::string(kFormatName) + "»");
        if (root_keys_ == 1 && k != kRootKeys[r_version])
            return fail_here("за полем «format» должно идти поле «version»");
        ++root_keys_;
    }
    const std::string prefix = ctx_ == Ctx::camera ? "camera." : ctx_ == Ctx::bounds ? "bounds." : "";
    set_field(prefix + k.substr(0, 256));  // a field name is quoted short; its copy need not be long
    if (found == fields.names + fields.count)
        return fail_here("неизвестное поле " + in_quotes(k));
    key_ = static_cast<std::size_t>(found - fields.names);
    if (seen_ & (1u << key_))
        return fail_here("поле " + in_quotes(k) + " повторяется");
    seen_ |= 1u << key_;
    last_end_ = *cursor_;
    return true;
}

bool Reader::value(Json got)
{
    bool ok = false;
    switch (ctx_) {
        case Ctx::top:
            if (got != Json::object)
                return fail_here("это не файл сцены: в нём нет объекта JSON");
            ctx_ = Ctx::root;
            seen_ = 0;
            ok = true;
            break;
        case Ctx::root: ok = root_value(got); break;
        case Ctx::camera:
            if (got != Json::integer && got != Json::number)
                return wrong_type(Json::number, got);
            ok = take_float(camera_[key_]);
            break;
        case Ctx::bounds: {
            if (got != Json::integer && got != Json::number)
                return wrong_type(Json::number, got);
            ok = take_length(*bounds_fields(doc_.scene.bounds)[key_]);
            break;
        }
        case Ctx::elements:
            set_field({});
            if (got != Json::object)
                return wrong_type(Json::object, got);
            if (doc_.scene.size() >= kMaxElements)
                return fail_here(kTooManyElements);
            element_at_ = event_start();
            element_starts_.push_back(element_at_);
            element_ = {};
            element_.cap_base = element_.cap_top = true;
            ctx_ = Ctx::element;
            seen_ = 0;
            ok = true;
            break;
        case Ctx::element: ok = element_value(got); break;
        case Ctx::vec: ok = vec_value(got); break;
        case Ctx::after: ok = false; break;
    }
    last_end_ = *cursor_;
    // A number's end is known only from the character after it, which the library reads and
    // then takes again as the next token's first.
    if (got == Json::integer || got == Json::number)
        --last_end_;
    return ok;
}

bool Reader::root_value(Json got)
{
    switch (key_) {
        case r_format:
            if (got != Json::string || string_ != kFormatName)
                return fail_here("это не файл сцены: поле «format» должно быть «" + std::string(kFormatName) + "»");
            format_ok_ = true;
            return true;
        case r_version:
            if (got != Json::integer || number_.integer < 1)
                return fail_here("версия формата должна быть целым числом от 1");
            if (number_.integer > kFormatVersion)
                return fail_here("файл версии " + std::to_string(number_.integer) +
                                 ", а эта программа читает файлы версии " + std::to_string(kFormatVersion) +
                                 "; откройте его более новой версией программы");
            return true;
        case r_camera:
        case r_bounds:
            if (got != Json::object)
                return wrong_type(Json::object, got);
            root_seen_ = seen_;
            seen_ = 0;
            ctx_ = key_ == r_camera ? Ctx::camera : Ctx::bounds;
            return true;
        case r_selected:
            if (got == Json::null) {
                selected_ = -1;
                return true;
            }
            if (got != Json::integer || number_.integer < 0)
                return fail_here("ожидается номер элемента от 0 или null");
            selected_ = number_.integer;
            return true;
        case r_elements:
            if (got != Json::array)
                return wrong_type(Json::array, got);
            root_seen_ = seen_;
            ctx_ = Ctx::elements;
            return true;
        default: return false;
    }
}

bool Reader::element_value(Json got)
{
    core::ElementModel& e = element_;
    switch (key_) {
        case e_kind:
            if (got != Json::string)
                return wrong_type(Json::string, got);
            if (string_ == "cone")
                e.kind = core::kind_cone;
            else if (string_ == "hemisphere")
                e.kind = core::kind_hemisphere;
            else
                return fail_here("неизвестный вид элемента " + in_quotes(string_) +
                                 ": ожидается «cone» или «hemisphere»");
            return true;
        case e_start:
        case e_end:
        case e_colour:
            if (got != Json::array)
                return fail_here("ожидается массив из трёх чисел, а здесь " + std::string(json_name(got)));
            ctx_ = Ctx::vec;
            vec_count_ = 0;
            return true;
        case e_r1:
        case e_r2:
            if (got != Json::integer && got != Json::number)
                return wrong_type(Json::number, got);
            return take_length(key_ == e_r1 ? e.r1 : e.r2);
        case e_cap_base:
        case e_cap_top:
            if (got != Json::boolean)
                return fail_here("ожидается true или false, а здесь " + std::string(json_name(got)));
            (key_ == e_cap_base ? e.cap_base : e.cap_top) = flag_;
            return true;
        default: return false;
    }
}

bool Reader::vec_value(Json got)
{
    const std::string name(kElementKeys[key_]);
    set_field(name + "[" + std::to_string(vec_count_) + "]");
    if (vec_count_ == 3)
        return fail_here("ожидается массив из трёх чисел, а здесь их больше");
    if (got != Json::integer && got != Json::number)
        return wrong_type(Json::number, got);
    double& v = vec_[vec_count_++];
    if (key_ != e_colour)
        return take_length(v);
    v = number_.value;
    if (!(v >= 0 && v <= 1))
        return fail_here("составляющая цвета " + number_text(v) + " вне диапазона от 0 до 1");
    return true;
}

bool Reader::take_length(double& out)
{
    out = number_.value;
    if (!(std::fabs(out) <= kMaxLength))
        return fail_here("число " + number_text(out) + " вне допустимого диапазона: по модулю не больше 1e15");
    return true;
}

bool Reader::take_float(float& out)
{
    // Camera values are single precision: a decimal's own text rounds once, straight to float.
    if (number_.text.empty()) {  // an integer token: one rounding from its exact value
        out = number_.is_integer ? static_cast<float>(number_.integer) : static_cast<float>(number_.value);
        return true;
    }
    const auto r = std::from_chars(number_.text.data(), number_.text.data() + number_.text.size(), out);
    if (r.ec == std::errc() && r.ptr == number_.text.data() + number_.text.size())
        return true;
    if (std::fabs(number_.value) < 1) {  // below the smallest float: rounds to a signed zero
        out = static_cast<float>(number_.value);
        return true;
    }
    return fail_here("число " + number_text(number_.value) + " не помещается в число одинарной точности");
}

bool Reader::end_array()
{
    if (ctx_ == Ctx::vec) {
        if (vec_count_ != 3) {
            set_field(std::string(kElementKeys[key_]));
            return fail_here("ожидается массив из трёх чисел, а здесь " + std::to_string(vec_count_));
        }
        core::ElementModel& e = element_;
        const core::TVec3d v{vec_[0], vec_[1], vec_[2]};
        if (key_ == e_start)
            e.p_start = v;
        else if (key_ == e_end)
            e.p_end = v;
        else
            e.red = core::Real48::from(v.x), e.green = core::Real48::from(v.y), e.blue = core::Real48::from(v.z);
        set_field(std::string(kElementKeys[key_]));
        ctx_ = Ctx::element;
    } else {  // the element list
        ctx_ = Ctx::root;
        seen_ = root_seen_;
    }
    last_end_ = *cursor_;
    return true;
}

bool Reader::end_object()
{
    bool ok = true;
    switch (ctx_) {
        case Ctx::camera:
        case Ctx::bounds: {
            const Fields fields = fields_of(ctx_);
            const std::string prefix = ctx_ == Ctx::camera ? "camera." : "bounds.";
            // The perspective's distance may be left out: it is the camera's own then.
            const std::uint32_t optional = ctx_ == Ctx::camera ? 1u << 5 : 0u;
            for (std::size_t i = 0; i < fields.count; ++i)
                if (!(seen_ & (1u << i)) && !(optional & (1u << i))) {
                    set_field(prefix + std::string(fields.names[i]));
                    return fail_here("нет поля " + in_quotes(fields.names[i]));
                }
            if (ctx_ == Ctx::camera) {
                if (!(seen_ & optional))
                    camera_[5] = camera_[4];
                doc_.camera = {camera_[0], camera_[1], camera_[2], camera_[3], camera_[4]};
                doc_.perspective_z = camera_[5];
            } else {
                const core::Bounds& b = doc_.scene.bounds;
                const char* axis = b.min_x > b.max_x   ? "x"
                                   : b.min_y > b.max_y ? "y"
                                   : b.min_z > b.max_z ? "z"
                                                       : nullptr;
                if (axis) {
                    set_field("bounds");
                    return fail_here(std::string("min_") + axis + " больше, чем max_" + axis);
                }
            }
            ctx_ = Ctx::root;
            seen_ = root_seen_;
            set_field({});
            break;
        }
        case Ctx::element: ok = end_element(); break;
        case Ctx::root: ok = end_root(); break;
        default: ok = false;
    }
    last_end_ = *cursor_;
    return ok;
}

bool Reader::end_element()
{
    core::ElementModel& e = element_;
    set_field({});
    for (const ElementField required : {e_kind, e_start, e_end, e_r1, e_colour})
        if (!(seen_ & (1u << required)))
            return fail("нет поля " + in_quotes(kElementKeys[required]), element_at_);
    if (e.kind == core::kind_cone && !(seen_ & (1u << e_r2)))
        return fail("нет поля «r2»: у конуса два радиуса", element_at_);
    switch (core::lacks_surface(e)) {
        case core::NoSurface::zero_height:
            return fail("начало и конец совпадают: у элемента высоты 0 нет поверхности", element_at_);
        case core::NoSurface::flat_hemisphere: return fail("у полусферы радиуса 0 нет поверхности", element_at_);
        case core::NoSurface::none: break;
    }
    doc_.scene.add(std::make_unique<core::TElement>(e));
    ctx_ = Ctx::elements;
    return true;
}

bool Reader::end_root()
{
    set_field({});
    for (const RootField required : {r_format, r_version, r_elements})
        if (!(seen_ & (1u << required)))
            return fail_here(required == r_format ? "это не файл сцены: в нём нет поля «format»"
                                                  : "нет поля " + in_quotes(kRootKeys[required]));
    core::Scene& scene = doc_.scene;
    if (selected_ >= static_cast<std::int64_t>(scene.size()))
        return fail_here("выбран элемент " + std::to_string(selected_) + ", а в файле элементов " +
                         std::to_string(scene.size()));
    scene.select_only(static_cast<std::int32_t>(selected_));
    // Without bounds the file opens as the program starts: bounds from the elements, which are
    // then centred, and the distance from the bounds.
    const bool centred = !(seen_ & (1u << r_bounds));
    const float distance = centred ? core::centre_scene(scene) : core::start_distance(scene.bounds);
    if (centred && !placed_within_limits())
        return false;
    if (!(seen_ & (1u << r_camera))) {
        doc_.camera = core::Camera{};
        doc_.camera.shift_z = doc_.perspective_z = distance;
    }
    ctx_ = Ctx::after;
    return true;
}

bool Reader::placed_within_limits()
{
    // Centring moves every point by half the extents: what the save writes must still be readable.
    for (std::size_t i = 0; i < doc_.scene.size(); ++i) {
        const core::TElement& e = doc_.scene[i];
        auto refuse = [&](std::string field, std::string reason) {
            field_ = std::move(field);
            fail("без поля «bounds» сцена сдвигается к середине, и " + reason, element_starts_[i]);
            error_.element = static_cast<std::int64_t>(i);
            return false;
        };
        for (const auto* name : {"start", "end"}) {
            const core::TVec3d& p = name[0] == 's' ? e.p_start : e.p_end;
            const double v[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k)
                if (!(std::fabs(v[k]) <= kMaxLength))
                    return refuse(std::string(name) + "[" + std::to_string(k) + "]",
                                  "число становится " + number_text(v[k]) + ": по модулю больше 1e15");
        }
        if (core::lacks_surface(e) == core::NoSurface::zero_height)
            return refuse("end", "его начало совпадает с концом: высота слишком мала рядом с координатами");
    }
    return true;
}

bool Reader::parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& ex)
{
    if (failed_)
        return false;  // the handler stopped the parse itself
    const std::string what = ex.what();
    auto has = [&what](const char* s) { return what.find(s) != std::string::npos; };
    // The library counts the character it failed on as read.
    const char* at = text_.data() + std::min(position > 0 ? position - 1 : 0, text_.size());
    std::string reason;
    if (text_.empty())
        reason = "файл пуст";
    else if (has("ill-formed UTF-8"))
        reason = "текст не в кодировке UTF-8";
    else if (ex.id == 406)
        reason = "число вне допустимого диапазона", at = event_start();
    else if (position >= text_.size())
        reason = "файл обрывается: его конец потерян";
    else if (has("; expected end of input"))
        reason = "после конца сцены идёт лишний текст";
    else if (has("control character"))
        reason = "в строке управляющий символ";
    else if (has("surrogate") || has("\\u"))
        reason = "неверная последовательность \\u в строке";
    else if (has("invalid number"))
        reason = "неверная запись числа";
    else if (has("invalid literal"))
        reason = "недопустимое слово в тексте JSON (NaN и бесконечность не допускаются)";
    else
        reason = "ошибка синтаксиса JSON";
    (void)last_token;
    // The place is the text's; the field last met may lie before it.
    set_field({});
    if (!format_ok_ && !text_.empty() && reason.rfind("файл обрывается", 0) != 0)
        reason = "это не файл сцены: " + reason;
    if (text_.empty())
        at = nullptr;
    return fail(std::move(reason), at);
}

ReadResult Reader::finish(bool parsed)
{
    ReadResult result;
    if (parsed && !failed_ && ctx_ == Ctx::after)
        result.document = std::move(doc_);
    else
        result.error = std::move(error_);
    return result;
}

}  // namespace

namespace {

// What a text that is not UTF-8 JSON at all is, told by its first bytes (a byte-order mark, or the
// zero bytes ASCII characters take in UTF-16 and UTF-32); empty when it is none of them.
std::string not_utf8_json(std::string_view text)
{
    auto starts = [&text](std::string_view head) { return text.substr(0, head.size()) == head; };
    using namespace std::string_view_literals;
    const char* encoding = starts("\0\0\xFE\xFF"sv)   ? "UTF-32 (BE) с меткой порядка байтов"
                           : starts("\xFF\xFE\0\0"sv) ? "UTF-32 (LE) с меткой порядка байтов"
                           : starts("\xFE\xFF"sv)     ? "UTF-16 (BE) с меткой порядка байтов"
                           : starts("\xFF\xFE"sv)     ? "UTF-16 (LE) с меткой порядка байтов"
                                                      : nullptr;
    if (!encoding && text.size() >= 4) {
        const bool z0 = text[0] == 0, z1 = text[1] == 0, z2 = text[2] == 0, z3 = text[3] == 0;
        encoding = z0 && z1 && z2 && !z3   ? "UTF-32 (BE)"
                   : !z0 && z1 && z2 && z3 ? "UTF-32 (LE)"
                   : z0 && !z1             ? "UTF-16 (BE)"
                   : !z0 && z1             ? "UTF-16 (LE)"
                                           : nullptr;
    }
    if (encoding)
        return std::string("файл в кодировке ") + encoding + ", а программа читает только UTF-8";
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (starts(bom) && text.substr(bom.size(), bom.size()) == bom)
        return "файл начинается с повторённой метки порядка байтов UTF-8 (BOM)";
    const std::string_view body = starts(bom) ? text.substr(bom.size()) : text;
    if (!text.empty() && body.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return "пустой файл: в нём одни пробелы и переводы строк";
    return {};
}

}  // namespace

ReadResult read_scene(std::string_view text)
{
    ReadResult r;
    if (text.size() > kMaxFileBytes) {
        r.error.reason = "файл слишком велик: " + kSizeLimit;
        return r;
    }
    r.error.reason = not_utf8_json(text);
    if (!r.error.reason.empty())
        return r;
    const char* cursor = text.data();
    Reader reader(text, &cursor);
    const bool parsed = nlohmann::json::sax_parse(CountingIterator(text.data(), &cursor),
                                                  CountingIterator(text.data() + text.size(), &cursor), &reader);
    return reader.finish(parsed);
}

namespace {

// Why a name that is no regular file is not read; empty for a regular file.
const char* not_a_file(mode_t mode)
{
    if (S_ISDIR(mode))
        return "это папка, а не файл";
    if (S_ISFIFO(mode))
        return "это именованный канал, а не файл";
    if (S_ISSOCK(mode))
        return "это сокет, а не файл";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "это устройство, а не файл";
    if (!S_ISREG(mode))
        return "это не обычный файл";
    return nullptr;
}

// The user's words for a failed open or stat.
std::string open_failure(int error)
{
    switch (error) {
        case ENOENT:
        case ENOTDIR: return "файла нет";
        case ELOOP: return "символические ссылки на пути к файлу замыкаются в круг";
        case EACCES:
        case EPERM: return "нет прав на чтение файла";
        case ENAMETOOLONG: return "имя файла слишком длинное";
        case ENXIO: return "это сокет или устройство без драйвера, а не файл";
        default: return "файл не открывается (ошибка " + std::to_string(error) + ")";
    }
}

// Closes the descriptor on every way out.
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

ReadResult read_scene_file(const std::filesystem::path& path)
{
    ReadResult r;
    // Only a regular file is read: the type is looked at before the open, and again on what was
    // opened, without blocking, since a FIFO's open or read would wait for a writer forever.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        r.error.reason = open_failure(errno);
        return r;
    }
    if (const char* why = not_a_file(st.st_mode)) {
        r.error.reason = why;
        return r;
    }
    const FdCloser file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
        r.error.reason = open_failure(errno);
        return r;
    }
    if (const char* why = not_a_file(st.st_mode)) {
        r.error.reason = why;
        return r;
    }
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > kMaxFileBytes) {
        r.error.reason = "файл занимает " + grouped(size) + " байт, а " + kSizeLimit;
        return r;
    }
    // Up to one byte past the limit: a file that grew since it was measured is held to it all the same.
    std::string text(std::min<std::uintmax_t>(size, kMaxFileBytes) + 1, '\0');
    std::size_t had = 0;
    while (had < text.size()) {
        const ssize_t got = ::read(file.fd, text.data() + had, text.size() - had);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            r.error.reason = "файл не читается: ошибка чтения";
            return r;
        }
        if (got == 0)
            break;
        had += static_cast<std::size_t>(got);
        if (had == text.size() && text.size() <= kMaxFileBytes)
            text.resize(std::min<std::size_t>(text.size() * 2, kMaxFileBytes + 1));
    }
    text.resize(had);
    return read_scene(text);
}

std::string grouped(std::uintmax_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ' ';
        out += digits[i];
    }
    return out;
}

std::string ReadError::message(std::string_view file_name) const
{
    std::string where;
    auto add = [&where](const std::string& part) { where += (where.empty() ? "" : ", ") + part; };
    if (element >= 0)
        add("элемент " + std::to_string(element + 1));
    if (!field.empty())
        add("поле " + in_quotes(field));
    if (line > 0)
        add("строка " + std::to_string(line) + ", столбец " + std::to_string(column));
    std::string m = "Не удалось открыть " + in_quotes(file_name, 255) + ": ";
    if (!where.empty())
        m += where + ": ";
    m += reason;
    m += '.';
    return m;
}

}  // namespace io
