// A toolkit plug-in that drives the real program from inside its own process, for the tests
// of the installed program: loaded through QT_QPA_GENERIC_PLUGINS, it connects to the
// database file named by TV_CONDUCTOR_BASE through the open dialog and the password prompt,
// runs a query, notes the history and recent files found beside the program and in the
// folder named by TV_CONDUCTOR_ESTADO, and closes the window. What it saw goes to the file
// named by TV_CONDUCTOR_INFORME, one fact per line; every message box is noted and closed.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

namespace {

class Conductor : public QObject {
public:
    Conductor() {
        informe_.setFileName(qEnvironmentVariable("TV_CONDUCTOR_INFORME"));
        informe_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        // Modal dialogs are answered from a timer of their own: the steps below run inside
        // the nested loops of those dialogs.
        auto* dialogos = new QTimer(this);
        connect(dialogos, &QTimer::timeout, this, &Conductor::Responder);
        dialogos->start(50);
        QTimer::singleShot(200, this, &Conductor::Empezar);
        QTimer::singleShot(60000, this, [this] {
            Anotar("timeout");
            QApplication::exit(3);
        });
    }

private:
    void Anotar(const QString& linea) {
        informe_.write((linea + "\n").toUtf8());
        informe_.flush();
    }

    void Responder() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* archivos = qobject_cast<QFileDialog*>(modal)) {
            Anotar("dialog open");
            // Typed into the name field, as a user would: selectFile leaves the field as it was
            // while the field has the focus, and the dialog then has nothing to accept.
            const QString base = qEnvironmentVariable("TV_CONDUCTOR_BASE");
            if (auto* nombre = archivos->findChild<QLineEdit*>("fileNameEdit"))
                nombre->setText(base);
            else
                archivos->selectFile(base);
            static_cast<QDialog*>(archivos)->accept();  // public as a dialog
        } else if (auto* caja = qobject_cast<QMessageBox*>(modal)) {
            Anotar("message " + caja->text());
            caja->accept();
        } else if (auto* dialogo = qobject_cast<QDialog*>(modal)) {
            Anotar("dialog " + dialogo->objectName());
            dialogo->accept();  // the password prompt: an empty password
        }
    }

    QWidget* Ventana() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmMain" && w->isVisible()) return w;
        return nullptr;
    }

    void Empezar() {
        QWidget* ventana = Ventana();
        if (!ventana) {
            QTimer::singleShot(100, this, &Conductor::Empezar);
            return;
        }
        ventana->findChild<QToolButton*>("btnConn")->click();
        Anotar("title " + ventana->windowTitle());
        ventana->findChild<QPlainTextEdit*>("memSQL")->setPlainText("select 'año' as uno");
        ventana->findChild<QToolButton*>("btnBusca")->click();
        Anotar("status " + ventana->findChild<QLabel*>("sbPanel0")->text());
        QStringList carpetas{QApplication::applicationDirPath(), qEnvironmentVariable("TV_CONDUCTOR_ESTADO")};
        carpetas.removeDuplicates();
        for (const QString& carpeta : carpetas) {
            for (const QString& nombre :
                 QDir(carpeta).entryList({"Cons*.sql", "TVRecientes.tvq"}, QDir::Files, QDir::Name)) {
                QFile archivo(QDir(carpeta).filePath(nombre));
                archivo.open(QIODevice::ReadOnly);
                Anotar("file " + QDir(carpeta).filePath(nombre) + " " +
                       QString::fromUtf8(archivo.readAll().toPercentEncoding()));
            }
        }
        ventana->close();
    }

    QFile informe_;
};

class Plugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "Conductor.json")
public:
    QObject* create(const QString& clave, const QString&) override {
        return clave.compare("trevantaprueba", Qt::CaseInsensitive) == 0 ? new Conductor : nullptr;
    }
};

}  // namespace

#include "Conductor.moc"
