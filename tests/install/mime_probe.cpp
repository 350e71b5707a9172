// Prints the MIME type the desktop's database gives a file (by name, then by content), as the
// toolkit's file dialogs and file managers on it see it: mime_probe FILE
#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    std::puts(QMimeDatabase().mimeTypeForFile(QString::fromLocal8Bit(argv[1])).name().toUtf8().constData());
    return 0;
}
