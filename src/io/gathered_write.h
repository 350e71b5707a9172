// Pieces of a file written in order from one place on, gathered so that a few megabytes go out in
// one system call where the device is a file: the kernel takes one large write several times
// faster than as many small ones. Qt Core and POSIX only.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

namespace io {

class GatheredWrite {
public:
    /// Pieces go to out from place at on.
    GatheredWrite(QIODevice& out, qint64 at) : out_(out), at_(at) {}

    /// A piece kept by reference: it must stay as it is until the next flush().
    void view(std::string_view piece);
    /// A piece kept by value.
    void copy(std::string_view piece);
    /// Bytes given and not yet written.
    std::size_t pending() const { return pending_; }
    /// Where the next piece goes.
    qint64 end() const { return at_ + static_cast<qint64>(pending_); }
    /// Writes what was given, in order; the device's position is then end().
    bool flush();

private:
    QIODevice& out_;
    qint64 at_;
    std::size_t pending_ = 0;
    std::vector<std::string_view> pieces_;
    std::deque<std::string> owned_;
};

}  // namespace io
