#pragma once

#include <QObject>

class Tfrmmain;

// The asset entry page of the home tab: add and modify groups, lookup lists, pictures.
class Tassetpage : public QObject {
    Q_OBJECT
public:
    explicit Tassetpage(Tfrmmain* main);
};
