#pragma once

#include "data/serveraddress.h"

#include <QDialog>
#include <functional>

class Tdm;

// The start on a database server: opened, the file for this run instead ("改用本机文件"), or quit.
enum class ServerStart { Opened, UseFile, Quit };

// Opens the server database for the data module with the password; throws as Connection does (WrongKeyError
// for a refused password, DbError naming the reason when the server cannot be reached).
using ServerOpener = std::function<void(Tdm& data, const ServerAddress& address, const QString& password)>;
// Tests: reaches the server through opener instead (an empty one restores the real one).
void setServerOpener(ServerOpener opener);

// Opens the server with the password kept for it (none: the server may ask for none), asking for one
// when the server refuses it, up to three times, and keeping it as the operator chooses. When the server
// cannot be reached, says so with the host and the reason and offers "重试", "改用本机文件" and "退出".
ServerStart openProgramServer(Tdm& data, const ServerAddress& address);

// "无法连接数据库服务器": the host, the reason and the three ways on.
class TServerUnreachable : public QDialog {
    Q_OBJECT
public:
    enum Choice { Quit = QDialog::Rejected, Retry = 2, UseFile = 3 };
    TServerUnreachable(const ServerAddress& address, const QString& reason, QWidget* parent = nullptr);
};
