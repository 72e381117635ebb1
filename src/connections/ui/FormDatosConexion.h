// The dialog "Datos Conexion": server, database, user and password of a SQL Server database.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

class TfrmDatosConexion : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDatosConexion(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Servidor = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* edtServer = nullptr;
    QLineEdit* edtBase = nullptr;
    QLineEdit* edtuser = nullptr;
    QLineEdit* edtPass = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
};
