#pragma once

#include "assets/labels.h"

#include <QDialog>

class QComboBox;
class QRadioButton;
class QSpinBox;

// "打印标签": picks the sheet, the first free position, the code kind and how many labels per asset, then
// shows the sheets in the print preview or writes them to a PDF file.
class Tfrmlabels : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmlabels(const QVector<LabelAsset>& assets, QWidget* parent = nullptr);

    // The job as the dialog's choices make it.
    LabelJob job() const;

public slots:
    void btnPreviewClick();
    void btnPdfClick();

private:
    void sheetChanged();

    QVector<LabelAsset> m_assets;
    QComboBox* m_sheet;
    QSpinBox* m_first;
    QComboBox* m_code;
    QRadioButton* m_perRow;
    QRadioButton* m_perUnit;
};

class AssetTree;

// Opens the dialog for the assets, or says that there are none.
void printLabels(const QVector<LabelAsset>& assets, QWidget* owner);
// The same for every asset below the tree's selected node (of a loan node: its asset); without a
// selection, for the whole catalogue.
void printTreeLabels(AssetTree* tree, QWidget* owner);
