#pragma once

#include <QObject>

class Tfrmmain;

// The class and subclass entry pages of the home tab and their tree commands.
class Tcategorypages : public QObject {
    Q_OBJECT
public:
    explicit Tcategorypages(Tfrmmain* main);
};
