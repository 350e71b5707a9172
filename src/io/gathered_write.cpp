/*
 * Queues pieces of output as views and writes them in order from a tracked offset. Nothing reaches
 * the device until flush(), which uses pwritev where there is a descriptor and the device's own
 * write() otherwise. The queue is emptied even on failure, so a failed flush cannot be repeated.
 */
#include "io/gathered_write.h"

#include <QFileDevice>

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace io {

void GatheredWrite::view(std::string_view piece)
{
    // An empty piece left last would make pwritev return 0, which flush() takes for failure.
    if (piece.empty())
        return;
    pieces_.push_back(piece);
    pending_ += piece.size();
}

void GatheredWrite::copy(std::string_view piece)
{
    if (piece.empty())
        return;
    // A deque never moves its strings as it grows, so views queued earlier stay valid.
    view(owned_.emplace_back(piece));
}

bool GatheredWrite::flush()
{
    if (pieces_.empty())
        return out_.seek(at_);
    bool ok = true;
    auto* file = qobject_cast<QFileDevice*>(&out_);
    if (file && file->handle() >= 0 && file->flush()) {
        // Straight to the descriptor at our place, IOV_MAX pieces a call, a short write resumed.
        std::vector<iovec> v;
        std::size_t next = 0;
        off_t at = at_;
        while (ok && next < pieces_.size()) {
            v.clear();
            for (std::size_t k = next; k < pieces_.size() && v.size() < IOV_MAX; ++k)
                v.push_back({const_cast<char*>(pieces_[k].data()), pieces_[k].size()});
            const ssize_t n = ::pwritev(file->handle(), v.data(), static_cast<int>(v.size()), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            at += n;
            // With pieces of 5 and 8 bytes and n = 7, the first is passed and the second keeps its
            // last 6.
            for (auto left = static_cast<std::size_t>(n); left > 0;) {
                std::string_view& p = pieces_[next];
                const std::size_t taken = std::min(left, p.size());
                p.remove_prefix(taken);
                left -= taken;
                if (p.empty())
                    ++next;
            }
        }
    } else {
        ok = out_.seek(at_);
        for (const std::string_view p : pieces_) {
            if (!ok)
                break;
            ok = out_.write(p.data(), static_cast<qint64>(p.size())) == static_cast<qint64>(p.size());
        }
    }
    at_ += static_cast<qint64>(pending_);
    pending_ = 0;
    pieces_.clear();
    owned_.clear();
    // pwritev does not move the file position, hence the seek.
    return ok && out_.seek(at_);
}

}  // namespace io
