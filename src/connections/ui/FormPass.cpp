#include "connections/ui/FormPass.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include "connections/ui/Asteriscos.h"
#include "shared/ui/Fuente.h"

TfrmPass::TfrmPass(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmPass");
    setWindowTitle("Password");
    setFont(FuentePrograma());
    setFixedSize(246 - 8, 75 - 27);  // outer 246 x 75 less a typical frame

    Label1 = new QLabel("Password:", this);
    Label1->setObjectName("Label1");
    Label1->setTextFormat(Qt::PlainText);
    Label1->move(8, 12);

    edtAlias = new QLineEdit(this);
    edtAlias->setObjectName("edtAlias");
    edtAlias->setAccessibleName("Alias");
    edtAlias->setGeometry(64, 8, 161, 21);
    edtAlias->hide();

    EdtPass = new QLineEdit(this);
    EdtPass->setObjectName("EdtPass");
    EdtPass->setAccessibleName("Password");
    EdtPass->setGeometry(64, 8, 161, 21);
    MostrarAsteriscos(EdtPass);
    Label1->setBuddy(EdtPass);

    setTabOrder(edtAlias, EdtPass);
    connect(EdtPass, &QLineEdit::returnPressed, this, &TfrmPass::EdtPassKeyPress);
    connect(edtAlias, &QLineEdit::returnPressed, this, &TfrmPass::edtAliasKeyPress);
    EdtPass->setFocus();

    if (const QScreen* pantalla = QGuiApplication::primaryScreen()) {
        QRect area = pantalla->availableGeometry();
        move(area.center() - QPoint(246 / 2, 75 / 2));
    }
}

void TfrmPass::ModoAlias() {
    Label1->setText("Alias: ");
    EdtPass->hide();
    edtAlias->show();
    Label1->setBuddy(edtAlias);
    edtAlias->setFocus();
}

void TfrmPass::EdtPassKeyPress() {
    accept();
}

void TfrmPass::edtAliasKeyPress() {
    accept();
}
