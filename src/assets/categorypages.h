#pragma once

#include <QModelIndex>
#include <QObject>

class DataSource;
class DepreciationTermsBox;
class QLineEdit;
class QPushButton;
class EntryPages;

// The class and subclass entry pages of the home tab and their tree commands.
class Tcategorypages : public QObject {
    Q_OBJECT
public:
    Tcategorypages(EntryPages& pages, QObject* parent);

    // Leaving for the asset page abandons what was typed into the bound boxes, so that a later post on
    // the same row (a number issued for the subclass) does not write it.
    void dropTyped();

public slots:
    // Tree commands.
    void addClass();
    void modClass();
    void addSub();
    void modSub();
    // Page buttons.
    void btnClassAddClick();
    void btnClassModClick();
    void btnSubAddClick();
    void btnSubModClick();
    void btnCancelClick();

private:
    void buildClassPage();
    void buildSubclassPage();
    QModelIndex selectedNode() const;

    EntryPages* m_pages;
    DataSource* m_source; // the bound boxes of both modify modes, over the catalogue cursor

    // Class page.
    QLineEdit* m_classCaption; // bound to caption
    QLineEdit* m_className;
    QPushButton* m_classMod;
    QPushButton* m_classAdd;
    // Subclass page.
    QLineEdit* m_subCaption; // bound to caption
    QLineEdit* m_subPrefix;  // bound to autoid
    QLineEdit* m_subName;
    QLineEdit* m_subAutoid;
    QPushButton* m_subMod;
    QPushButton* m_subAdd;
    DepreciationTermsBox* m_subDefaults; // the method, months and rate its new assets take
};
