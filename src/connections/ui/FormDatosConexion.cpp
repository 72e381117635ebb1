/*
 * Builds a fixed-size dialog of four one-line fields and two buttons, placed at absolute pixel
 * positions. Two helpers make the labels and the edits, and each edit gets a validator against
 * line breaks. The dialog neither connects nor checks for empty fields: it only accepts or
 * rejects, and the opener reads the texts from the public edits.
 */
#include "connections/ui/FormDatosConexion.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QValidator>

#include "connections/ui/Asteriscos.h"
#include "shared/ui/Fuente.h"

namespace {

// The position is relative to `padre`, which also owns the label. Plain text is set because a
// QLabel otherwise guesses whether its text is markup.
QLabel* Etiqueta(QWidget* padre, const char* nombre, const char* texto, int x, int y) {
    auto* etiqueta = new QLabel(texto, padre);
    etiqueta->setObjectName(nombre);
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->move(x, y);
    return etiqueta;
}

// Refuses a text holding a line break (one pasted in): a value of the connection string is
// one line, as is the entry the recent list keeps of it.
class SinSaltos : public QValidator {
public:
    using QValidator::QValidator;
    // The answer is never Intermediate. QLineEdit undoes a user's edit that turns out Invalid, so
    // a paste holding a line break is refused whole, not trimmed. Empty text is Acceptable.
    State validate(QString& texto, int&) const override {
        for (const QChar c : texto)
            if (c == '\r' || c == '\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                return Invalid;
        return Acceptable;
    }
};

QLineEdit* Edicion(QWidget* padre, const char* nombre, const char* accesible, int y) {
    auto* edicion = new QLineEdit(padre);
    // The edit is made the validator's parent because setValidator does not take ownership.
    edicion->setValidator(new SinSaltos(edicion));
    edicion->setObjectName(nombre);
    edicion->setAccessibleName(accesible);
    // Only y differs between the edits; x and width are shared, so they span 65 to 257 in a panel
    // 271 wide.
    edicion->setGeometry(65, y, 192, 21);
    return edicion;
}

}  // namespace

TfrmDatosConexion::TfrmDatosConexion(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmDatosConexion");
    setWindowTitle("Datos Conexion");
    setFont(FuentePrograma());
    setFixedSize(271, 173);
    move(587, 185);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    // The panels split the fixed height: 173 - 41 = 132 for the fields, then 41 for the buttons
    // starting at y 132. A change to the dialog's height has to be made in these figures too.
    Panel1->setGeometry(0, 0, 271, 173 - 41);
    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    Panel2->setGeometry(0, 173 - 41, 271, 41);

    Servidor = Etiqueta(Panel1, "Servidor", "Servidor:", 13, 25);
    Label1 = Etiqueta(Panel1, "Label1", "Base:", 13, 49);
    Label2 = Etiqueta(Panel1, "Label2", "User:", 13, 73);
    Label3 = Etiqueta(Panel1, "Label3", "Pass:", 13, 97);
    // Rows are 24 pixels apart, and each edit sits 3 above its label (22 against 25) so that the
    // text lines up inside the taller box.
    edtServer = Edicion(Panel1, "edtServer", "Servidor", 22);
    edtBase = Edicion(Panel1, "edtBase", "Base", 46);
    edtuser = Edicion(Panel1, "edtuser", "Usuario", 70);
    edtPass = Edicion(Panel1, "edtPass", "Password", 94);
    MostrarAsteriscos(edtPass);
    Servidor->setBuddy(edtServer);
    Label1->setBuddy(edtBase);
    Label2->setBuddy(edtuser);
    Label3->setBuddy(edtPass);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "Conectar", Panel2);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(104, 8, 75, 25);
    BitBtn1->setDefault(true);  // Enter presses it
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancelar", Panel2);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(184, 8, 75, 25);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects too

    // The pairs form one chain, down the fields and then to the buttons. A widget added in between
    // has to be linked to both neighbours.
    setTabOrder(edtServer, edtBase);
    setTabOrder(edtBase, edtuser);
    setTabOrder(edtuser, edtPass);
    setTabOrder(edtPass, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    edtServer->setFocus();
}
