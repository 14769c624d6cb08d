#pragma once

#include <QDialog>

class DataSource;
class Dataset;
class QLineEdit;

// "公司信息设置": opens the company screen modally and discards it when it closes.
void openCompanyScreen(QWidget* owner);

// The company's own details: the first row of corpname, created when the table is empty.
class Tfrmcorpname : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmcorpname(QWidget* parent = nullptr);

public slots:
    void FormShow();
    void btnOkClick();
    void reject() override;

private:
    Dataset* m_table;
    DataSource* m_source;
    QList<QLineEdit*> m_boxes;
};
