#include "widgets/chinese.h"

#include "data/convert.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool useChineseInterface()
{
    QLocale::setDefault(officeLocale());
    static QTranslator* qt = nullptr;
    if (qt)
        return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // qt_zh_CN names Qt's module catalogues (qtbase and the others) and loads them with it.
    if (!translator->load(officeLocale(), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    qt = translator;
    return true;
}
