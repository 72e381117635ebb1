/*
 * Builds and runs the modal dialog that asks which spreadsheet program receives the export. The
 * constructor places the controls at fixed coordinates, AjustarTextos then widens or lowers them
 * to suit the actual font, and only after that is the window centred. SeleccionarPrograma drives
 * the whole: it fills the list, runs the dialog and reads the choice back. The number handed back
 * is the entry's position in the given list, which travels as item data because the combo box
 * shows the names sorted.
 */
#include "export/ui/FormSelectSalidaPlanilla.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "settings/Funciones.h"
#include "shared/Interfaz.h"
#include "shared/ui/Fuente.h"

namespace {
constexpr int kAncho = 342;
constexpr int kAlto = 177;
constexpr int kAltoPanel2 = 41;
}  // namespace

// The window flags leave a title but no close button. Escape still rejects the dialog, which
// SeleccionarPrograma reports as false.
TfrmSelectSalidaPlanilla::TfrmSelectSalidaPlanilla(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmSelectSalidaPlanilla");
    setWindowTitle("Seleccione Salida");
    setAccessibleName("Seleccione Salida");
    setFont(FuentePrograma());
    setFixedSize(kAncho, kAlto);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setAccessibleName("Panel1");
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setGeometry(0, 0, kAncho, kAlto - kAltoPanel2);

    Label1 = new QLabel("Se han detectado más de un programa para el manejo de planillas.", Panel1);
    Label1->setObjectName("Label1");
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAccessibleName(Label1->text());
    Label1->move(8, 8);
    Label1->adjustSize();

    Label2 = new QLabel("Seleccione el Deseado:", Panel1);
    Label2->setObjectName("Label2");
    Label2->setTextFormat(Qt::PlainText);
    Label2->setAccessibleName(Label2->text());
    Label2->move(8, 39);
    Label2->adjustSize();

    cboProgramas = new QComboBox(Panel1);
    cboProgramas->setObjectName("cboProgramas");
    cboProgramas->setAccessibleName("Seleccione el Deseado:");
    cboProgramas->setEditable(false);
    cboProgramas->setGeometry(128, 37, 193, cboProgramas->sizeHint().height());
    Label2->setBuddy(cboProgramas);

    chkSiempre = new QCheckBox("Usar el seleccionado siempre.", Panel1);
    chkSiempre->setObjectName("chkSiempre");
    chkSiempre->setAccessibleName(chkSiempre->text());
    chkSiempre->setGeometry(10, 70, 167, chkSiempre->sizeHint().height());

    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    Panel2->setAccessibleName("Panel2");
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setGeometry(0, kAlto - kAltoPanel2, kAncho, kAltoPanel2);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", Panel2);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAccessibleName("OK");
    BitBtn1->setGeometry(252, 9, 75, 25);
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSelectSalidaPlanilla::BitBtn1Click);

    // Needs every control in its initial place, and has to run before the centring below, which
    // uses the final width and height.
    AjustarTextos();

    setTabOrder(cboProgramas, chkSiempre);
    setTabOrder(chkSiempre, BitBtn1);
    cboProgramas->setFocus();

    if (QScreen* pantalla = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen())
        move(pantalla->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// The controls stand where the dialog was laid out for a narrow 8-point font. The fonts a
// machine offers may be wider; then a text keeps the room it needs instead of being cut off:
// the first label wraps within the dialog, the list moves right of its label (its right edge
// kept), the check box widens, and the dialog grows only where that is not enough.
void TfrmSelectSalidaPlanilla::AjustarTextos() {
    // Works from the constructor's geometry and is meant to run once: the offsets below are added
    // to the current positions, while the dialog size is computed from the constants. The first
    // label gets 342 - 2 * 8 = 326 pixels.
    const int anchoLabel1 = kAncho - 2 * Label1->x();
    Label1->setWordWrap(true);
    Label1->resize(anchoLabel1, std::max(Label1->heightForWidth(anchoLabel1), 0));
    // What lies below the first label moves down when it needs more than two lines.
    const int bajar = std::max(0, Label1->geometry().bottom() + 3 - cboProgramas->y());

    Label2->adjustSize();
    Label2->move(Label2->x(), Label2->y() + bajar);
    // Taken before the list moves, since both the new width and the dialog's right margin derive
    // from it. Qt's right() is x + width - 1, here 128 + 193 - 1 = 320. If Label2 ends at 157, the
    // list starts at 163 and is 321 - 163 = 158 wide, unless its minimum asks for more.
    const int derechaLista = cboProgramas->geometry().right();
    const int xLista = std::max(cboProgramas->x(), Label2->geometry().right() + 6);
    const int anchoLista = std::max({derechaLista + 1 - xLista, cboProgramas->minimumSizeHint().width(),
                                     fontMetrics().horizontalAdvance("Microsoft Excel") + 40});
    cboProgramas->setGeometry(xLista, cboProgramas->y() + bajar, anchoLista, cboProgramas->height());
    chkSiempre->setGeometry(chkSiempre->x(), chkSiempre->y() + bajar,
                            std::max(chkSiempre->width(), chkSiempre->sizeHint().width()),
                            chkSiempre->height());

    // Keeps the list's original margin of 341 - 320 = 21 pixels on the right. A list still ending
    // at 320 gives 320 + 1 + 21 = 342, the normal width; one ending at 340 gives 362.
    const int ancho = std::max(kAncho, cboProgramas->geometry().right() + 1 + (kAncho - 1 - derechaLista));
    const int alto = kAlto + bajar;
    setFixedSize(ancho, alto);
    Panel1->setGeometry(0, 0, ancho, alto - kAltoPanel2);
    Panel2->setGeometry(0, alto - kAltoPanel2, ancho, kAltoPanel2);
    // The button shifts by the width gained, so its distance to the right edge stays the same. Its
    // y is relative to Panel2, which has already moved down.
    BitBtn1->move(BitBtn1->x() + ancho - kAncho, BitBtn1->y());
}

// Position in lista serves as the program number, and the number text in each pair is not read.
// The list therefore has to be ordered as TCeldas::Exportar expects: Excel at 0, Calc at 1.
void TfrmSelectSalidaPlanilla::CargarProgramas(const ListaProgramas& lista) {
    // The list is sorted by display text; each entry carries its position in `lista`.
    for (std::size_t i = 0; i < lista.size(); ++i) {
        const QString texto = QString::fromStdString(lista[i].second);
        int lugar = 0;
        // Insertion sort by the locale's order; the <= places equal names after those already
        // there. With "B" then "A" in lista, the box shows A (data 1), B (data 0).
        while (lugar < cboProgramas->count() &&
               QString::localeAwareCompare(cboProgramas->itemText(lugar), texto) <= 0)
            ++lugar;
        cboProgramas->insertItem(lugar, texto, static_cast<int>(i));
    }
    // Qt selects the first item added to an empty combo box; clearing that makes the user choose
    // explicitly.
    cboProgramas->setCurrentIndex(-1);
}

std::int32_t TfrmSelectSalidaPlanilla::ProgramaSeleccionado() const {
    // Without this test the missing item data would convert to 0, which is a real program number.
    if (cboProgramas->currentIndex() < 0) return -1;
    return cboProgramas->currentData().toInt();
}

void TfrmSelectSalidaPlanilla::BitBtn1Click() {
    if (cboProgramas->currentIndex() < 0) {
        interfaz::Actual().ShowMessage("Debe seleccionar un programa");
        cboProgramas->setFocus();
        return;
    }
    // Stored only on the way to accept, so a rejected dialog leaves the setting as it was. What is
    // written is the position number as text, for example "1".
    if (chkSiempre->isChecked()) EscribirIni("", "PLANILLA", "TIPO", std::to_string(ProgramaSeleccionado()));
    accept();
}

// programa is left untouched unless the dialog is accepted. BitBtn1Click accepts only with an
// entry selected, so the -1 of ProgramaSeleccionado does not reach the caller.
bool SeleccionarPrograma(QWidget* parent, const ListaProgramas& lista, std::int32_t& programa) {
    TfrmSelectSalidaPlanilla dialogo(parent);
    dialogo.CargarProgramas(lista);
    if (dialogo.exec() != QDialog::Accepted) return false;
    programa = dialogo.ProgramaSeleccionado();
    return true;
}
