#pragma once

#include "personnel/employeedialog.h"

class Dataset;

// "员工修改": edits the employee loaded into the shared row dm->ADOempcg, which the dossier, the
// print-out and the asset overview work on as well.
class Tfrmcgaddman : public TEmployeeDialog {
    Q_OBJECT
public:
    Tfrmcgaddman(int id, QWidget* parent = nullptr);
    int run();

    QPushButton* dossierButton() const { return m_dossier; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* assetsButton() const { return m_assets; }

public slots:
    void FormShow();
    // Loads the employee into dm->ADOempcg and shows it.
    void cgaddman();
    void btnDossierClick();
    void btnPrintClick();

protected:
    void save() override;

private:
    // What has been typed here and differs from the row goes into it, as typed (the dossier's post).
    void writeTyped(Dataset* row);

    int m_id;
    bool m_photoChanged = false;
    QPushButton* m_dossier;
    QPushButton* m_print;
    QPushButton* m_assets;
};
