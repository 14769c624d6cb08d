#include "widgets/picturebox.h"

#include "data/errors.h"
#include "data/files.h"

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

QImage decodeBmp(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes, "BMP");
    return image;
}

// The header checks; decoding is left to the caller.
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
        return QStringLiteral("文件不完整：文件头声明 %1 字节，文件只有 %2 字节").arg(declaredSize).arg(fileSize);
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
    if (height < 0)
        height = -height; // rows stored top-down
    if (width <= 0 || height <= 0 || planes != 1)
        return QStringLiteral("图像尺寸无效（%1×%2）").arg(width).arg(height);
    if (pixelOffset < FileHeader + infoSize || pixelOffset > fileSize)
        return QStringLiteral("像素数据的位置无效");
    const qint64 available = fileSize - pixelOffset;

    qint64 needed = 0;
    switch (compression) {
    case 0: // uncompressed
    case 3: // bit fields
    case 6: {
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return QStringLiteral("不支持的颜色位数 %1").arg(bits);
        const qint64 rowBytes = (width * bits + 31) / 32 * 4;
        needed = rowBytes * height;
        break;
    }
    case 1: // RLE8
    case 2: // RLE4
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
    return QString();
}
} // namespace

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
    m_image = QImage();
    if (!bytes.isEmpty() && headerProblem(bytes).isEmpty())
        m_image = decodeBmp(bytes);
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
    setPixmap(QPixmap::fromImage(m_image.scaled(contentsRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
