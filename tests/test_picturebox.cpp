// Picture files: the size cap and the BMP checks that every screen's picture loading goes through.
#include "fixture.h"

#include "data/errors.h"
#include "widgets/picturebox.h"

#include <QBuffer>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QtEndian>
#include <atomic>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// Writes picture files to a temporary folder, loads them through PictureBox or readPictureFile,
// and checks either the picture held afterwards or the text of the FileError. Helpers set BMP
// header fields by byte offset, so a row can make one field wrong while the others still agree.
// The tables pair file content with an expected reason, and an empty reason means the file must
// load. errorOf turns a thrown FileError into a string, which lets one test body handle both
// outcomes. Boxes and folders are local to the test bodies, so no state passes from row to row.
class TestPictureBox : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a private slot as a test and takes its rows from the slot of the same name with
    // _data added, so the two names must change together.
    void pictureFiles_data();
    void pictureFiles();
    void sizeCapHoldsBeforeReading();
    void specialFilesAreRefusedBeforeReading_data();
    void specialFilesAreRefusedBeforeReading();
    void incompleteStoredPictureShowsNothing();
    void picturesAreStoredSmall_data();
    void picturesAreStoredSmall();
};

namespace {
QByteArray smallBmp(QColor color = Qt::green)
{
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(color);
    return encodeBmp(image);
}

// Overwrites four bytes in place, low byte first as BMP stores them. There is no bounds check: the
// caller must make sure that at + 4 lies within the array.
void put32(QByteArray& bytes, int at, qint32 value)
{
    qToLittleEndian<qint32>(value, bytes.data() + at);
}

// A 24-bit header for a 1000×1000 picture with only 1 KB of pixels; its file size field is honest.
QByteArray truncatedLargeBmp()
{
    // At 24 bits a row of 1000 pixels takes 3000 bytes, so the declared picture needs 3,000,000
    // bytes and only 1024 follow the header. The filler is not zero, so header fields that must be
    // zero are written out below.
    QByteArray bytes(54 + 1024, '\x7f');
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, bytes.size());
    put32(bytes, 6, 0);
    put32(bytes, 10, 54);
    put32(bytes, 14, 40);
    put32(bytes, 18, 1000);
    put32(bytes, 22, 1000);
    // Planes and bits per pixel are 16-bit fields side by side; a 32-bit write at 26 would run
    // over the one at 28.
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(24, bytes.data() + 28);
    put32(bytes, 30, 0);
    put32(bytes, 34, 0);
    return bytes;
}

// A BMP with a 40-byte header: what goes between header and pixels (palette or masks), then the pixels as
// given (a run length stream when compressed). Sizes and offsets in the header are honest.
QByteArray rawBmp(int bits, int compression, int width, int height, const QByteArray& between,
                  const QByteArray& pixels, int paletteEntries = 0)
{
    // Zero filling covers the fields not set below, such as the reserved one at 6.
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    bytes += between + pixels;
    put32(bytes, 2, bytes.size());
    // The pixels start after whatever was put between: with the 8-byte palette of rleBmp that is
    // 62, with 12 bytes of masks 66.
    put32(bytes, 10, 54 + between.size());
    put32(bytes, 14, 40);
    put32(bytes, 18, width);
    put32(bytes, 22, height);
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(bits, bytes.data() + 28);
    put32(bytes, 30, compression);
    put32(bytes, 34, pixels.size());
    // Zero here means the full palette for the bit depth, 256 entries at 8 bits, so a file with a
    // shorter palette has to give its count.
    put32(bytes, 46, paletteEntries);
    return bytes;
}

// A 4×2 run length picture over a black and white palette.
QByteArray rleBmp(int bits, const QByteArray& stream)
{
    // Compression 1 is RLE8 and 2 is RLE4. Palette entries are four bytes each, and the explicit
    // length is needed because the literal contains zeros that would otherwise end it.
    return rawBmp(bits, bits == 8 ? 1 : 2, 4, 2, QByteArray("\0\0\0\0\xff\xff\xff\0", 8), stream, 2);
}

// Takes the bytes by value, so the caller's array stays as it was and can serve for further rows.
QByteArray withField(QByteArray bytes, int at, qint32 value)
{
    put32(bytes, at, value);
    return bytes;
}

// The image as a file of the given format ("PNG", "JPEG").
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An empty result means the action threw no FileError. Other exceptions are not caught here and
// pass on to the caller.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FileError& e) {
        return e.message();
    }
    return QString();
}
} // namespace

void TestPictureBox::pictureFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason"); // empty: the file is accepted

    const QByteArray good = smallBmp();
    QImage indexed(7, 4, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0)});
    indexed.fill(1);
    QByteArray atCap = good;
    // The padding goes in without touching the header, so this row also requires that bytes after
    // the picture's declared end are accepted.
    atCap.append(QByteArray(MaxPictureFileBytes - good.size(), '\0'));
    QByteArray overCap = atCap + '\0';

    QTest::newRow("24-bit") << good << QString();
    QTest::newRow("8-bit with palette") << encodeBmp(indexed) << QString();
    // A negative height is how BMP marks rows stored from the top down; the picture is still three
    // rows high.
    QTest::newRow("rows stored top-down") << withField(good, 22, -3) << QString();
    QTest::newRow("exactly at the cap") << atCap << QString();
    QTest::newRow("over the cap") << overCap << QStringLiteral("文件大于 20 MB");
    QTest::newRow("1000x1000 with 1 KB of pixels") << truncatedLargeBmp() << QStringLiteral("像素数据不完整");
    QTest::newRow("zero file size field") << withField(good, 2, 0) << QStringLiteral("文件大小为零");
    // The size field still gives the full length here, so the file is found to be short. The next
    // row lowers that field to match the cut, which leaves the missing pixels as the only thing to
    // find.
    QTest::newRow("cut in half") << good.left(good.size() / 2) << QStringLiteral("文件不完整");
    QTest::newRow("pixels short, size field fitted")
        << withField(good.left(good.size() - 8), 2, good.size() - 8) << QStringLiteral("像素数据不完整");
    QTest::newRow("zero width") << withField(good, 18, 0) << QStringLiteral("图像尺寸无效");
    QTest::newRow("pixel offset past the end")
        << withField(good, 10, good.size() + 10) << QStringLiteral("像素数据的位置无效");
    // Run length streams: two rows of four, then the end marker.
    const QByteArray rows8("\x04\x01\x00\x00\x04\x00\x00\x00", 8);
    const QByteArray end("\x00\x01", 2);
    // In rows8, 04 01 repeats palette index 1 four times and 00 00 ends the row. The second row
    // ends that way too, which leaves the position just past the last row; that is allowed as long
    // as nothing is drawn there.
    QTest::newRow("RLE8") << rleBmp(8, rows8 + end) << QString();
    // 00 03 announces three single pixels, 01 00 01, and a zero pads them to an even length. The
    // fourth pixel and the whole second row are left unset, which is accepted.
    QTest::newRow("RLE8, pixels given one by one")
        << rleBmp(8, QByteArray("\x00\x03\x01\x00\x01\x00\x00\x00", 8) + end) << QString();
    // An RLE4 run alternates the two halves of its second byte: 04 10 gives indexes 1 0 1 0, and
    // 04 01 gives 0 1 0 1.
    QTest::newRow("RLE4") << rleBmp(4, QByteArray("\x04\x10\x00\x00\x04\x01\x00\x00", 8) + end) << QString();
    // 00 02 01 01 moves one pixel right and one row on. The run of three from column 1 then ends
    // exactly at the row's width of four.
    QTest::newRow("RLE8 jumping inside")
        << rleBmp(8, QByteArray("\x00\x02\x01\x01\x03\x01", 6) + end) << QString();
    QTest::newRow("RLE8 without end marker") << rleBmp(8, rows8) << QStringLiteral("压缩数据没有结束标记");
    // A jump needs two bytes after 00 02, and the stream stops after the first.
    QTest::newRow("RLE8 cut inside a jump")
        << rleBmp(8, QByteArray("\x00\x02\x01", 3)) << QStringLiteral("压缩数据没有结束标记");
    QTest::newRow("RLE8 run past the row")
        << rleBmp(8, QByteArray("\x05\x01", 2) + end) << QStringLiteral("压缩数据超出图像范围");
    // After rows8 the position is already past the second row, so a run that would fit in width
    // has no row to go to.
    QTest::newRow("RLE8 rows past the image")
        << rleBmp(8, rows8 + QByteArray("\x04\x01", 2) + end) << QStringLiteral("压缩数据超出图像范围");
    QTest::newRow("RLE8 pixels one by one past the row")
        << rleBmp(8, QByteArray("\x00\x05\x01\x01\x01\x01\x01\x00", 8) + end)
        << QStringLiteral("压缩数据超出图像范围");
    QTest::newRow("RLE4 run past the row")
        << rleBmp(4, QByteArray("\x09\x11", 2) + end) << QStringLiteral("压缩数据超出图像范围");
    // The jump goes zero pixels right and five rows on, in a picture of two rows.
    QTest::newRow("RLE8 jump outside")
        << rleBmp(8, QByteArray("\x00\x02\x00\x05", 4) + end) << QStringLiteral("压缩数据的跳转超出图像范围");
    // rleBmp writes compression 2 for 4 bits; replacing the low byte at 30 makes it 1, which
    // belongs to 8 bits.
    QTest::newRow("RLE8 declared 4-bit")
        << rleBmp(4, rows8 + end).replace(30, 1, "\x01", 1) << QStringLiteral("压缩方式与颜色位数不符");
    // 32-bit bit fields: the masks after the header, or none.
    const QByteArray masks("\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00\x00", 12);
    const QByteArray pixels32(2 * 2 * 4, '\x40');
    QTest::newRow("32-bit bit fields") << rawBmp(32, 3, 2, 2, masks, pixels32) << QString();
    // Compression 3 means that channel masks follow the header. Here the pixel offset is 54, which
    // leaves no room for them; the next row has the 12 bytes, but all zero, and expects the same
    // reason.
    QTest::newRow("32-bit bit fields without masks")
        << rawBmp(32, 3, 2, 2, QByteArray(), pixels32) << QStringLiteral("缺少颜色掩码");
    QTest::newRow("32-bit bit fields with empty masks")
        << rawBmp(32, 3, 2, 2, QByteArray(12, '\0'), pixels32) << QStringLiteral("缺少颜色掩码");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("文件是空的");
}

void TestPictureBox::pictureFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("图片 1.bmp"));
    {
        // The inner block closes the file, so its content is flushed to disk before the box reads
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    PictureBox box;
    const QByteArray old = smallBmp(Qt::red);
    box.setBytes(old);
    // Attached after the old picture is set, so the count covers the load alone.
    QSignalSpy changed(&box, &PictureBox::pictureChanged);

    const QString error = errorOf([&] { box.loadFromFile(path); });
    if (reason.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // An accepted BMP is held byte for byte, including the padding of the row at the cap.
        QCOMPARE(box.bytes(), content);
        QVERIFY(!box.image().isNull());
        QCOMPARE(changed.count(), 1);
    } else {
        QVERIFY2(error.startsWith(QStringLiteral("图片文件“%1”不能使用：").arg(path)), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // The old picture stays, in the box and on screen.
        QCOMPARE(box.bytes(), old);
        QCOMPARE(box.image().pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(changed.count(), 0);
    }
}

void TestPictureBox::sizeCapHoldsBeforeReading()
{
    // A file far larger than memory is refused after the cap, not read whole.
    QTemporaryDir dir;
    QFile huge(dir.filePath(QStringLiteral("huge.bmp")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // Growing the file by resize writes no data, so a file system with sparse files spends almost
    // no space on it. The size needs 64 bits: 64 << 30 does not fit in an int.
    if (!huge.resize(qint64(64) << 30))
        QSKIP("the temporary folder takes no sparse 64 GB file");
    huge.close();
    const QString error = errorOf([&] { readPictureFile(huge.fileName()); });
    QVERIFY2(error.contains(QStringLiteral("文件大于 20 MB")), qPrintable(error));
    const QString missing = QDir::temp().filePath(QStringLiteral("没有这个.bmp"));
    const QString noFile = errorOf([&] { readPictureFile(missing); });
    QVERIFY2(noFile.startsWith(QStringLiteral("图片文件“%1”不能使用：无法打开").arg(missing)),
             qPrintable(noFile));
}

void TestPictureBox::specialFilesAreRefusedBeforeReading_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << "fifo" << QStringLiteral("不是普通文件（命名管道）");
    QTest::newRow("character device") << "device" << QStringLiteral("不是普通文件（设备文件）");
    QTest::newRow("socket") << "socket" << QStringLiteral("不是普通文件（套接字）");
    QTest::newRow("folder") << "folder" << QStringLiteral("不是普通文件（目录）");
}

// Puts the special file at the path, starts a helper thread against a hang, loads, joins the
// thread and only then compares. A failed check returns from the function at once, and destroying
// a thread that is still joinable ends the program, so no check may stand between its start and
// join.
void TestPictureBox::specialFilesAreRefusedBeforeReading()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("照片.bmp"));
    const QByteArray name = QFile::encodeName(path);
    int listening = -1;
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == QLatin1String("device")) {
        // The numbers of /dev/full: reads give zeros without end.
        if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 7)) != 0)
            QSKIP("making a device file needs root");
    } else if (kind == QLatin1String("socket")) {
        listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Cuts the name to what sun_path holds (108 bytes on Linux) and ends it with a zero. The
        // temporary path has to stay shorter than that for the socket to appear at path.
        qstrncpy(address.sun_path, name.constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        QCOMPARE(::listen(listening, 1), 0);
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    // Should the reader wait on the pipe, a writer that comes and goes lets it on, to fail below, not hang.
    std::atomic<bool> done{false};
    // Waits up to 100 × 50 ms, about 5 seconds, and looks at done after each step, so a prompt
    // refusal holds up the join by about 50 ms at most.
    std::thread unblock([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done && kind == QLatin1String("fifo")) {
            // Without O_NONBLOCK this open would itself wait for a reader. With it the call fails
            // at once when nobody reads; otherwise the close that follows gives the reader its end
            // of file.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    PictureBox box;
    box.setBytes(smallBmp(Qt::red));
    const QString error = errorOf([&] { box.loadFromFile(path); });
    done = true;
    unblock.join();
    // The socket stays open until the load is over, so the box meets one that is really listening.
    if (listening >= 0)
        ::close(listening);
    QCOMPARE(error, QStringLiteral("图片文件“%1”不能使用：%2。").arg(path, reason));
    QCOMPARE(box.image().pixelColor(0, 0), QColor(Qt::red));
}

void TestPictureBox::incompleteStoredPictureShowsNothing()
{
    // Bytes stored before the checks existed show as no picture, never as leftover memory; they are kept.
    PictureBox box;
    // setBytes takes the damaged bytes without an exception, unlike loadFromFile, and a good
    // picture set afterwards must show again.
    box.setBytes(truncatedLargeBmp());
    QVERIFY(box.image().isNull());
    QCOMPARE(box.bytes(), truncatedLargeBmp());
    box.setBytes(smallBmp());
    QVERIFY(!box.image().isNull());
}

void TestPictureBox::picturesAreStoredSmall_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored"); // what ImageMagick reads in the stored bytes; empty when refused
    QTest::addColumn<QColor>("centre");
    QTest::addColumn<QString>("reason");

    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage clear(20, 20, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // Wide and tall pictures, blue in the middle.
    const auto framed = [](int w, int h, QImage::Format format = QImage::Format_RGB32) {
        QImage image(w, h, format);
        image.fill(Qt::transparent);
        if (format == QImage::Format_RGB32)
            image.fill(Qt::yellow);
        // The painter is a temporary that ends with this statement, before the image is returned.
        // The blue covers the middle half each way, so the centre is blue and the corners keep the
        // background.
        QPainter(&image).fillRect(w / 4, h / 4, w / 2, h / 2, Qt::blue);
        return image;
    };
    // One bit per pixel keeps 72 million pixels to about 9 MB in memory, and a single colour
    // compresses to a small PNG, so the pixel count is refused and not the file size.
    QImage huge(9000, 8000, QImage::Format_Mono);
    huge.fill(0);
    const QByteArray png = encoded(red, "PNG");

    // "kept" rows store the file's bytes unchanged.
    QTest::newRow("small PNG, kept") << png << "a.png"
                                     << "kept PNG 40 30" << QColor(Qt::red) << QString();
    // The format has to come from the content, since the name claims BMP.
    QTest::newRow("PNG named .bmp, kept") << png << "a.bmp"
                                          << "kept PNG 40 30" << QColor(Qt::red) << QString();
    QTest::newRow("transparent PNG, kept") << encoded(clear, "PNG") << "a.png"
                                           << "kept PNG 20 20" << QColor(Qt::transparent) << QString();
    QTest::newRow("JPEG at the limit, kept") << encoded(framed(1600, 1200), "JPEG") << "a.jpeg"
                                             << "kept JPEG 1600 1200" << QColor(Qt::blue) << QString();
    // The longer side comes down to 1600 and the other follows in proportion: 3200×1800 is halved
    // to 1600×900, and below 1000×3200 becomes 500×1600 and 2000×1000 becomes 1600×800.
    QTest::newRow("wide JPEG, scaled down") << encoded(framed(3200, 1800), "JPEG") << "a.jpg"
                                            << "JPEG 1600 900 90" << QColor(Qt::blue) << QString();
    QTest::newRow("tall PNG, scaled down to JPEG") << encoded(framed(1000, 3200), "PNG") << "a.png"
                                                   << "JPEG 500 1600 90" << QColor(Qt::blue) << QString();
    QTest::newRow("large transparent PNG, JPEG on white")
        << encoded(framed(2000, 1000, QImage::Format_ARGB32), "PNG") << "a.png"
        << "JPEG 1600 800 90" << QColor(Qt::blue) << QString();
    QTest::newRow("damaged PNG") << png.left(png.size() / 2) << "a.png" << QString() << QColor()
                                 << QStringLiteral("图片无法解码");
    // The length of 12 takes in the literal's closing zero: four marker bytes, seven letters and
    // that zero.
    QTest::newRow("JPEG header only") << QByteArray("\xff\xd8\xff\xe0garbage", 12) << "a.jpg" << QString()
                                      << QColor() << QStringLiteral("图片无法解码");
    QTest::newRow("72 million pixels") << encoded(huge, "PNG") << "a.png" << QString() << QColor()
                                       << QStringLiteral("图像太大（9000×8000）");
}

// Stored in their own format, or scaled down as a JPEG at quality 90 (as an independent reader,
// ImageMagick, finds them); the box shows the stored bytes.
void TestPictureBox::picturesAreStoredSmall()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QColor, centre);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    PictureBox box;
    const QString error = errorOf([&] { box.loadFromFile(path); });
    if (!reason.isEmpty()) {
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(box.isEmpty());
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QByteArray bytes = box.bytes();
    const bool kept = stored.startsWith(QStringLiteral("kept "));
    // Checks both ways: a kept file must be identical, and a scaled one must differ from its
    // source.
    QCOMPARE(bytes == content, kept);
    const QString file = dir.filePath(QStringLiteral("stored"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QProcess identify;
    // Quality is asked for only when the box made the JPEG itself; the expected text of kept rows
    // has none. If identify cannot be started, the wait below returns false and the test fails
    // instead of skipping.
    identify.start(
        QStringLiteral("identify"),
        {QStringLiteral("-format"), kept ? QStringLiteral("%m %w %h") : QStringLiteral("%m %w %h %Q"), file});
    QVERIFY(identify.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), kept ? stored.mid(5) : stored);
    const QImage shown = box.image();
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    // JPEG is lossy, so each channel may be off by up to 15.
    QVERIFY2(qAbs(middle.red() - centre.red()) < 16 && qAbs(middle.green() - centre.green()) < 16 &&
                 qAbs(middle.blue() - centre.blue()) < 16 && qAbs(middle.alpha() - centre.alpha()) < 16,
             qPrintable(middle.name(QColor::HexArgb)));
    // Pixel (2, 2) lies in the frame around the blue: yellow has a grey value of 215 and white
    // 255, while transparency turned black would give 0.
    if (!kept) // transparency laid over white, not black
        QVERIFY(qGray(shown.pixel(2, 2)) > 100);
}

BRIMVALE_TEST_MAIN(TestPictureBox)

#include "test_picturebox.moc"
