#include "widgets/picturebox.h"

#include "data/errors.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

PictureBox::PictureBox(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(40, 40);
}

bool PictureBox::isValidBmp(const QByteArray& bytes)
{
    // File header (14 bytes) and at least the core info header.
    if (bytes.size() < 26 || !bytes.startsWith("BM"))
        return false;
    const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 declaredSize = qFromLittleEndian<quint32>(raw + 2);
    const quint32 pixelOffset = qFromLittleEndian<quint32>(raw + 10);
    if (pixelOffset >= quint32(bytes.size()) || (declaredSize != 0 && declaredSize > quint32(bytes.size())))
        return false;
    QImage image;
    return image.loadFromData(bytes, "BMP") && !image.isNull();
}

void PictureBox::loadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (!isValidBmp(bytes))
        throw FileError(QStringLiteral("Bitmap image is not valid: \"%1\"").arg(path));
    setBytes(bytes);
    emit pictureChanged();
}

void PictureBox::setBytes(const QByteArray& bytes)
{
    m_bytes = bytes;
    m_image = QImage();
    if (!bytes.isEmpty())
        m_image.loadFromData(bytes, "BMP");
    showImage();
}

void PictureBox::clearPicture()
{
    if (m_bytes.isEmpty())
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
