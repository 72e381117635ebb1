/*
 * One small prompt with two uses. The constructor lays two edits on the same rectangle and leaves
 * the password one visible; ModoAlias swaps them and attaches a completer filled with the data
 * sources. It has to run before the dialog is shown, because showEvent is what opens the list
 * unasked. The opener reads the result from the public edit in use.
 */
#include "connections/ui/FormPass.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>

#include "connections/ui/Asteriscos.h"
#include "platform/db/Bde.h"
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
    // Same rectangle as EdtPass below, so that ModoAlias can swap the two without moving anything.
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

    // primaryScreen gives null when there is no screen, and the placing is then left to the window
    // system.
    if (const QScreen* pantalla = QGuiApplication::primaryScreen()) {
        QRect area = pantalla->availableGeometry();
        // Half the outer size is taken from the centre: on a free area of 1920 x 1080 at the
        // origin, the centre (959, 539) less (123, 37) gives (836, 502).
        move(area.center() - QPoint(246 / 2, 75 / 2));
    }
}

void TfrmPass::ModoAlias() {
    Label1->setText("Alias: ");
    EdtPass->hide();
    edtAlias->show();
    Label1->setBuddy(edtAlias);
    edtAlias->setFocus();

    std::vector<bde::TSession::Alias> aliases;
    try {
        aliases = bde::TSession::Default().GetAliasNames();
    } catch (const std::exception&) {
        // No driver manager to ask: the name is typed, as ever.
    }
    auto* modelo = new QStandardItemModel(this);
    for (const bde::TSession::Alias& a : aliases) {
        const QString nombre = QString::fromStdString(a.name);
        // A source "VENTAS" with driver "SQLite3" is displayed as "VENTAS (SQLite3)". Both values
        // go in one arg call, so a "%2" inside a name is not replaced.
        auto* item =
            new QStandardItem(QStringLiteral("%1 (%2)").arg(nombre, QString::fromStdString(a.driver)));
        item->setData(nombre, Qt::UserRole);
        item->setEditable(false);
        modelo->appendRow(item);
    }
    fuentes_ = new QCompleter(modelo, this);
    fuentes_->setObjectName("fuentesDatos");
    // Matching and insertion use the bare name stored in this role, so picking a row puts "VENTAS"
    // in the edit, without the driver.
    fuentes_->setCompletionRole(Qt::UserRole);
    fuentes_->setCaseSensitivity(Qt::CaseInsensitive);
    // With case ignored and matches anywhere in the name, typing "ent" finds "VENTAS".
    fuentes_->setFilterMode(Qt::MatchContains);
    fuentes_->setCompletionMode(QCompleter::PopupCompletion);
    fuentes_->setMaxVisibleItems(12);
    fuentes_->popup()->setAccessibleName(QStringLiteral("Orígenes de datos"));
    edtAlias->setCompleter(fuentes_);
}

void TfrmPass::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // The data sources show at once, before anything is typed.
    if (fuentes_ && edtAlias->text().isEmpty() && fuentes_->model()->rowCount() > 0)
        QTimer::singleShot(0, this, [this] {
            // This runs later, from the event loop, so the state is checked again: the user may
            // have typed by then, or the prompt may have closed.
            if (!edtAlias->isVisible() || !edtAlias->text().isEmpty()) return;
            // An empty prefix matches every row, so the whole list is offered.
            fuentes_->setCompletionPrefix({});
            fuentes_->complete();
        });
}

void TfrmPass::EdtPassKeyPress() {
    // No check is made on the text: an empty password is accepted too.
    accept();
}

void TfrmPass::edtAliasKeyPress() {
    accept();
}
