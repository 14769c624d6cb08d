#include "widgets/picturebox.h"

#include "data/errors.h"
#include "data/files.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QtEndian>

namespace {
quint32 u32(const uchar* p)
{
    return qFromLittleEndian<quint32>(p);
}
qint32 s32(const uchar* p)
{
    return qFromLittleEndian<qint32>(p);
}
quint16 u16(const uchar* p)
{
    return qFromLittleEndian<quint16>(p);
}

// A decoded PNG or JPEG may take at most this many pixels (256 MB at four bytes each).
constexpr qint64 MaxDecodedPixels = 64 * 1024 * 1024;

bool isPngOrJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xff\xd8\xff");
}

// A PNG or JPEG picture decoded as every reader shows it (turned as its EXIF orientation says); null, with
// the reason, when it does not decode or would take too much memory.
QImage decodePngOrJpeg(const QByteArray& bytes, QString* problem)
{
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > MaxDecodedPixels) {
        *problem = QStringLiteral("图像太大（%1×%2）").arg(size.width()).arg(size.height());
        return QImage();
    }
    const QImage image = reader.read();
    if (image.isNull())
        *problem = QStringLiteral("图片无法解码");
    return image;
}

// A PNG or JPEG picture as it is stored: its own bytes, or, larger than MaxPictureSide on a side, scaled
// down to it and written as a JPEG (transparency laid over white). Empty, with the reason, when it does not
// decode.
QByteArray pngOrJpegStored(const QByteArray& bytes, QString* problem)
{
    const QImage image = decodePngOrJpeg(bytes, problem);
    if (image.isNull())
        return QByteArray();
    if (qMax(image.width(), image.height()) <= MaxPictureSide)
        return bytes;
    const QImage scaled =
        image.scaled(MaxPictureSide, MaxPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage opaque(scaled.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter(&opaque).drawImage(0, 0, scaled);
    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    if (!opaque.save(&output, "JPEG", ScaledJpegQuality)) {
        *problem = QStringLiteral("图片无法转换为 JPEG");
        return QByteArray();
    }
    return jpeg;
}

QImage decodeBmp(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes, "BMP");
    return image;
}

// Walks a run length stream (RLE8, or RLE4 with nibbles) to its end marker, keeping every pixel, jump
// and line inside the width × height image. Decoders differ in what they do with a stream that runs
// past the image or never ends; none of that is stored.
QString rleProblem(const uchar* data, qint64 size, qint64 width, qint64 height, bool nibbles)
{
    qint64 x = 0;
    qint64 y = 0;
    qint64 at = 0;
    const QString outside = QStringLiteral("压缩数据超出图像范围");
    while (at + 2 <= size) {
        const int count = data[at];
        const int code = data[at + 1];
        at += 2;
        if (count > 0) { // a run of one value
            x += count;
            if (y >= height || x > width)
                return outside;
            continue;
        }
        switch (code) {
        case 0: // end of line
            x = 0;
            if (++y > height)
                return outside;
            break;
        case 1: // end of picture
            return QString();
        case 2: // jump right and up
            if (at + 2 > size)
                return QStringLiteral("压缩数据没有结束标记");
            x += data[at];
            y += data[at + 1];
            at += 2;
            if (x > width || y >= height)
                return QStringLiteral("压缩数据的跳转超出图像范围");
            break;
        default: { // code pixels given one by one, padded to an even number of bytes
            x += code;
            if (y >= height || x > width)
                return outside;
            const qint64 bytes = nibbles ? (code + 1) / 2 : code;
            at += (bytes + 1) / 2 * 2;
            break;
        }
        }
    }
    return QStringLiteral("压缩数据没有结束标记");
}

// The header checks, and the walk of a compressed stream; decoding is left to the caller.
QString headerProblem(const QByteArray& bytes)
{
    constexpr int FileHeader = 14;
    if (bytes.size() < 2 || !bytes.startsWith("BM"))
        return QStringLiteral("不是 BMP 图片");
    if (bytes.size() < FileHeader + 12)
        return QStringLiteral("文件头不完整");
    const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 fileSize = bytes.size();
    const quint32 declaredSize = u32(raw + 2);
    const quint32 pixelOffset = u32(raw + 10);
    const quint32 infoSize = u32(raw + 14);
    if (declaredSize == 0)
        return QStringLiteral("文件头中的文件大小为零");
    if (declaredSize > fileSize)
        return QStringLiteral("文件不完整：文件头声明 %1 字节，文件只有 %2 字节")
            .arg(declaredSize)
            .arg(fileSize);
    if (infoSize != 12 && infoSize < 40)
        return QStringLiteral("信息头的长度 %1 无效").arg(infoSize);
    if (FileHeader + qint64(infoSize) > fileSize)
        return QStringLiteral("文件头不完整");

    qint64 width = 0;
    qint64 height = 0;
    int planes = 0;
    int bits = 0;
    quint32 compression = 0;
    quint32 imageSize = 0;
    if (infoSize == 12) {
        width = u16(raw + 18);
        height = u16(raw + 20);
        planes = u16(raw + 22);
        bits = u16(raw + 24);
    } else {
        width = s32(raw + 18);
        height = s32(raw + 22);
        planes = u16(raw + 26);
        bits = u16(raw + 28);
        compression = u32(raw + 30);
        imageSize = u32(raw + 34);
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || planes != 1)
        return QStringLiteral("图像尺寸无效（%1×%2）").arg(width).arg(height);
    if (pixelOffset < FileHeader + infoSize || pixelOffset > fileSize)
        return QStringLiteral("像素数据的位置无效");
    const qint64 available = fileSize - pixelOffset;

    qint64 needed = 0;
    switch (compression) {
    case 3:   // bit fields
    case 6: { // bit fields with alpha
        if (bits != 16 && bits != 32)
            return QStringLiteral("位域图片的颜色位数 %1 无效").arg(bits);
        // The masks follow a 40-byte header, or lie inside a longer one; they must be there and not all
        // empty.
        const int maskCount = compression == 3 ? 3 : 4;
        const qint64 masksAt = FileHeader + 40;
        if (masksAt + 4 * maskCount > (infoSize > 40 ? FileHeader + qint64(infoSize) : qint64(pixelOffset)))
            return QStringLiteral("缺少颜色掩码");
        if ((u32(raw + masksAt) | u32(raw + masksAt + 4) | u32(raw + masksAt + 8)) == 0)
            return QStringLiteral("缺少颜色掩码");
        Q_FALLTHROUGH();
    }
    case 0: { // uncompressed
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return QStringLiteral("不支持的颜色位数 %1").arg(bits);
        const qint64 rowBytes = (width * bits + 31) / 32 * 4;
        needed = rowBytes * height;
        break;
    }
    case 1: // RLE8
    case 2: // RLE4
        if (bits != (compression == 1 ? 8 : 4) || topDown)
            return QStringLiteral("压缩方式与颜色位数不符");
        // The run length data has no fixed size: the header must give it.
        if (imageSize == 0)
            return QStringLiteral("压缩图像的数据大小为零");
        needed = imageSize;
        break;
    default:
        return QStringLiteral("不支持的压缩方式 %1").arg(compression);
    }
    if (needed > available)
        return QStringLiteral("像素数据不完整：%1×%2 的图像需要 %3 字节，文件中只有 %4 字节")
            .arg(width)
            .arg(height)
            .arg(needed)
            .arg(available);
    if (compression == 1 || compression == 2)
        return rleProblem(raw + pixelOffset, needed, width, height, compression == 2);
    return QString();
}
} // namespace

QImage pictureImage(const QByteArray& bytes)
{
    if (isPngOrJpeg(bytes)) {
        QString problem;
        return decodePngOrJpeg(bytes, &problem);
    }
    if (bytes.isEmpty() || !headerProblem(bytes).isEmpty())
        return QImage();
    return decodeBmp(bytes);
}

const QString PictureFileFilter = QStringLiteral("图片文件|*.bmp *.png *.jpg *.jpeg");

QString bmpProblem(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("文件是空的");
    const QString problem = headerProblem(bytes);
    if (!problem.isEmpty())
        return problem;
    if (decodeBmp(bytes).isNull())
        return QStringLiteral("图片无法解码");
    return QString();
}

QByteArray readPictureFile(const QString& path)
{
    const auto refuse = [&path](const QString& reason) {
        return FileError(QStringLiteral("图片文件“%1”不能使用：%2。").arg(path, reason));
    };
    QByteArray bytes;
    const QString unreadable = readRegularFile(path, MaxPictureFileBytes, &bytes);
    if (!unreadable.isEmpty())
        throw refuse(unreadable);
    if (bytes.size() > MaxPictureFileBytes)
        throw refuse(QStringLiteral("文件大于 %1 MB").arg(MaxPictureFileBytes / (1024 * 1024)));
    if (isPngOrJpeg(bytes)) {
        QString problem;
        bytes = pngOrJpegStored(bytes, &problem);
        if (bytes.isEmpty())
            throw refuse(problem);
        return bytes;
    }
    const QString problem = bmpProblem(bytes);
    if (!problem.isEmpty())
        throw refuse(problem);
    return bytes;
}

PictureBox::PictureBox(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(40, 40);
}

void PictureBox::loadFromFile(const QString& path)
{
    setBytes(readPictureFile(path));
    emit pictureChanged();
}

void PictureBox::setBytesLater(std::function<QByteArray()> fetch)
{
    m_pending = std::move(fetch);
    m_bytes.clear();
    m_image = QImage();
    QLabel::clear();
    if (isVisible())
        fetchPending();
}

void PictureBox::fetchPending() const
{
    if (!m_pending)
        return;
    const auto fetch = std::move(m_pending);
    m_pending = nullptr;
    const_cast<PictureBox*>(this)->setBytes(fetch());
}

QByteArray PictureBox::bytes() const
{
    fetchPending();
    return m_bytes;
}

void PictureBox::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    fetchPending();
}

void PictureBox::setBytes(const QByteArray& bytes)
{
    m_pending = nullptr;
    m_bytes = bytes;
    m_image = pictureImage(bytes);
    showImage();
}

void PictureBox::clearPicture()
{
    if (bytes().isEmpty())
        return;
    setBytes(QByteArray());
    emit pictureChanged();
}

void PictureBox::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showImage();
}

void PictureBox::showImage()
{
    if (m_image.isNull()) {
        QLabel::clear();
        return;
    }
    setPixmap(QPixmap::fromImage(
        m_image.scaled(contentsRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
