// Saves a payload with io::write_file_safely and prints the outcome: the safe-save tests run it
// as a user without root rights, or with a file-size limit that stands for a full disk.
// Usage: safe_write_probe [--fsize-limit BYTES] PATH PAYLOAD_BYTES
#include "io/safe_write.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

int main(int argc, char** argv)
{
    int arg = 1;
    if (argc == 5 && std::strcmp(argv[1], "--fsize-limit") == 0) {
        // The write past the limit fails with EFBIG, as on a full disk, instead of killing us.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = std::strtoull(argv[2], nullptr, 10);
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0)
            return 3;
        arg = 3;
    } else if (argc != 3) {
        std::fprintf(stderr, "usage: safe_write_probe [--fsize-limit BYTES] PATH PAYLOAD_BYTES\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[arg]);
    const QByteArray payload(static_cast<qsizetype>(std::strtoull(argv[arg + 1], nullptr, 10)), 'n');
    const io::WriteResult result = io::write_file_safely(path, payload);
    std::printf("%s\n", result.ok ? "ok" : result.reason.toUtf8().constData());
    return result.ok ? 0 : 1;
}
