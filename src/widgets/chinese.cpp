#include "widgets/chinese.h"

#include "data/convert.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
// Texts of Qt's file dialog that its Chinese catalogue lacks (the file icon provider's kinds of entry).
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        static const QHash<QByteArray, QString> texts = {
            {"Folder", QStringLiteral("文件夹")},
            {"Drive", QStringLiteral("驱动器")},
            {"Shortcut", QStringLiteral("快捷方式")},
            {"Unknown", QStringLiteral("未知")},
        };
        return texts.value(QByteArray(source));
    }
};
} // namespace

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
    QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
    qt = translator;
    return true;
}
