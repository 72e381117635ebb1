/*
 * Asks for a password after a server refused a login, naming the user and the alias, and offers to
 * keep it. The dialog only gathers the answer: it neither retries the connection nor stores
 * anything. Once it is accepted, the opener reads edtPass and chkGuardar.
 */
#include "connections/ui/FormPassServidor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "connections/ui/Asteriscos.h"
#include "shared/ui/Fuente.h"

// The message takes the arguments in the reverse order: alias "VENTAS" and user "lector" give "El
// servidor rechazó el acceso de lector (VENTAS)."
TfrmPassServidor::TfrmPassServidor(const QString& alias, const QString& usuario, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmPassServidor");
    setWindowTitle("Password");
    setFont(FuentePrograma());
    setFixedSize(271, 132);

    // Names from the data source, shown as text, never as markup.
    lblUsuario = new QLabel(QString("El servidor rechazó el acceso de %1 (%2).").arg(usuario, alias), this);
    lblUsuario->setObjectName("lblUsuario");
    lblUsuario->setTextFormat(Qt::PlainText);
    // The size is fixed and the text does not wrap, so long names are cut off at the right edge.
    lblUsuario->setGeometry(13, 8, 245, 17);

    Label1 = new QLabel("Password:", this);
    Label1->setObjectName("Label1");
    Label1->setTextFormat(Qt::PlainText);
    Label1->move(13, 37);
    edtPass = new QLineEdit(this);
    edtPass->setObjectName("edtPass");
    edtPass->setAccessibleName("Password");
    edtPass->setGeometry(80, 34, 178, 21);
    MostrarAsteriscos(edtPass);
    Label1->setBuddy(edtPass);

    // A QCheckBox starts unticked, so keeping the password takes a deliberate choice by the user.
    chkGuardar = new QCheckBox("¿Guardar la contraseña?", this);
    chkGuardar->setObjectName("chkGuardar");
    chkGuardar->setGeometry(80, 60, 178, 21);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "Conectar", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(104, 97, 75, 25);
    BitBtn1->setDefault(true);  // Enter presses it
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancelar", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(184, 97, 75, 25);
    // Accepting does not look at the field, so an empty password can come back with an accepted
    // result.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects too

    setTabOrder(edtPass, chkGuardar);
    setTabOrder(chkGuardar, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    // The user and alias are already known, so typing can start at the password.
    edtPass->setFocus();
}
