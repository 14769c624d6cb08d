#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

// Asks for a database password: at start ("请输入数据库密码："), or for a backup made under another key.
class TDbKeyPrompt : public QDialog {
    Q_OBJECT
public:
    TDbKeyPrompt(const QString& question, bool offerRemember, QWidget* parent = nullptr);
    QString key() const;
    bool remember() const;
    // Says that the last key typed was wrong and empties the box.
    void showRefused();

private:
    QLineEdit* m_key;
    QCheckBox* m_remember;
    QLabel* m_refused;
};

struct AskedKey {
    QString key;           // opens the file; null when the operator quit or typed three wrong keys
    bool remember = false; // "在本机记住密码" was ticked
    bool quit = false;
};
// Asks up to three times for a key that opens the database file at path.
AskedKey askKey(const QString& path, const QString& question, bool offerRemember, QWidget* owner = nullptr);
