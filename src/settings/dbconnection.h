#pragma once

#include "data/serveraddress.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// "数据库连接": whether this machine works on its encrypted file or on a server, and the server's address,
// kept per machine; its password goes to the keyring. Taken at the next start.
class Tdbconnection : public QDialog {
    Q_OBJECT
public:
    explicit Tdbconnection(QWidget* parent = nullptr);

    // Connects with the address and password and says why that failed; empty when it worked ("测试连接").
    std::function<QString(const ServerAddress&, const QString& password)> connectProblem;

public slots:
    void FormShow();
    void btnTestClick();
    void btnOkClick();
    void btnCaFileClick();

private:
    void showChoice();
    // The address typed in; false (after saying what is missing) when it is not complete.
    bool typedAddress(ServerAddress* address);
    QString password(const ServerAddress& address) const;

    QRadioButton* m_file;
    QRadioButton* m_server;
    QGroupBox* m_serverBox;
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_remember;
    QComboBox* m_ssl;
    QLineEdit* m_caFile;
    QPushButton* m_caButton;
    ServerAddress m_kept;
};
