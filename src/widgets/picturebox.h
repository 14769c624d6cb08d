#pragma once

#include <QByteArray>
#include <QImage>
#include <QLabel>

#include <functional>

// Picture files are read whole into memory and stored whole in the database: none larger than this.
constexpr qint64 MaxPictureFileBytes = 20 * 1024 * 1024;

// PNG and JPEG pictures are stored as they are up to this many pixels on their long side; larger ones are
// scaled down to it and stored as JPEG at this quality.
constexpr int MaxPictureSide = 1600;
constexpr int ScaledJpegQuality = 90;
// What the picture choosers offer (the platform's "name|patterns" form).
extern const QString PictureFileFilter;

// Reads a BMP, PNG or JPEG picture file for storing, the one way every screen loads a picture file: the
// file's own bytes, a PNG or JPEG larger than MaxPictureSide as a scaled-down JPEG. Reads at most
// MaxPictureFileBytes before any decoding. Throws FileError, naming the file and the reason, when the file
// cannot be read, is too large, or is not a complete picture.
QByteArray readPictureFile(const QString& path);
// Stored picture bytes (BMP, PNG or JPEG) as shown and printed, the one way every reader decodes them;
// null for an empty value or bytes that are not a complete picture.
QImage pictureImage(const QByteArray& bytes);
// Why the bytes are not a complete, decodable BMP picture; empty when they are one.
QString bmpProblem(const QByteArray& bytes);

// A picture box holding a whole picture file's bytes; shows it stretched over the box.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Loads the file through readPictureFile; on an error the old picture stays and nothing is signalled.
    void loadFromFile(const QString& path);
    // Shows stored bytes; bytes that are not a complete picture show as empty (and are kept as they are).
    void setBytes(const QByteArray& bytes);
    // Bytes fetched only when the box is shown or its bytes are asked for: a bound box on a hidden page
    // reads no picture while the rows move under it.
    void setBytesLater(std::function<QByteArray()> fetch);
    QByteArray bytes() const;
    bool isEmpty() const { return bytes().isEmpty(); }
    void clearPicture();
    // What the box shows; null when it shows nothing.
    QImage image() const
    {
        fetchPending();
        return m_image;
    }

    static bool isValidBmp(const QByteArray& bytes) { return bmpProblem(bytes).isEmpty(); }

signals:
    void pictureChanged(); // by the operator: a file loaded or the picture cleared

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showImage();

    void fetchPending() const;

    mutable std::function<QByteArray()> m_pending;
    QByteArray m_bytes;
    QImage m_image;
};
