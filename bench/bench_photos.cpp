// The database size of an office day with ten photos: half of them 1600×1200 JPEGs as a scanner or an
// older camera writes them, half 4000×3000 phone photos. Each is stored as the program stores it, and, for
// comparison, as the BMP of the same decoded and scaled picture (the earlier way of storing photos).
// Usage: bench_photos
#include "benchdb.h"

#include "data/connection.h"
#include "data/settings.h"
#include "widgets/picturebox.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {
QByteArray asBmp(const QByteArray& stored)
{
    QImage image = pictureImage(stored);
    if (qMax(image.width(), image.height()) > MaxPictureSide)
        image = image.scaled(MaxPictureSide, MaxPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bmp;
    QBuffer out(&bmp);
    out.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&out, "BMP");
    return bmp;
}

qint64 storeAll(const QString& path, const QList<QByteArray>& pictures)
{
    {
        Connection conn;
        conn.open(path, defaultDatabasePassword());
        qint64 id = 1;
        for (const QByteArray& picture : pictures)
            conn.exec(QStringLiteral("insert into dictionary_pic (ID, pic) values (?, ?)"), {id++, picture});
    }
    return QFileInfo(path).size();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir photos;
    QList<QByteArray> stored;
    QList<QByteArray> bmps;
    qint64 fileBytes = 0;
    for (int i = 0; i < 10; ++i) {
        const QString size = i < 5 ? QStringLiteral("1600x1200") : QStringLiteral("4000x3000");
        const QString file = photos.filePath(QStringLiteral("photo%1.jpg").arg(i));
        // A photo-like picture: smooth random shapes, a little blurred, at a camera's quality.
        QProcess::execute(QStringLiteral("convert"),
                          {QStringLiteral("-size"), size, QStringLiteral("-seed"), QString::number(i + 1),
                           QStringLiteral("plasma:"), QStringLiteral("-blur"), QStringLiteral("0x2"),
                           QStringLiteral("-quality"), QStringLiteral("85"), file});
        fileBytes += QFileInfo(file).size();
        stored << readPictureFile(file);
        bmps << asBmp(stored.last());
    }
    QTemporaryDir nowDir;
    QTemporaryDir bmpDir;
    const qint64 now = storeAll(createEmptyDatabase(nowDir), stored);
    const qint64 before = storeAll(createEmptyDatabase(bmpDir), bmps);
    std::printf("photo_files_kb=%lld stored_db_kb=%lld bmp_db_kb=%lld ratio=%.1f\n", fileBytes / 1024,
                now / 1024, before / 1024, double(before) / double(qMax<qint64>(now, 1)));
    return 0;
}
