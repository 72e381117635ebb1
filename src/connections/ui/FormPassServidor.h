// The prompt for the password of a data source's own user, shown when the server refused the
// login: the user and data source it is for, a masked password edit, and whether to keep it.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmPassServidor : public QDialog {
    Q_OBJECT
public:
    TfrmPassServidor(const QString& alias, const QString& usuario, QWidget* parent = nullptr);

    QLabel* lblUsuario = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edtPass = nullptr;
    QCheckBox* chkGuardar = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
};
