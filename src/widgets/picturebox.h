#pragma once

#include <QByteArray>
#include <QLabel>

// A picture box holding a whole BMP file; shows it stretched over the box.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Throws FileError when the file cannot be read or is not a valid BMP; the old picture stays.
    void loadFromFile(const QString& path);
    // Shows stored bytes; bytes that are not a valid picture show as empty.
    void setBytes(const QByteArray& bytes);
    QByteArray bytes() const { return m_bytes; }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    void clearPicture();

    static bool isValidBmp(const QByteArray& bytes);

signals:
    void pictureChanged(); // by the operator: a file loaded or the picture cleared

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showImage();

    QByteArray m_bytes;
    QImage m_image;
};
